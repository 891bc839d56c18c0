-- A world script's client side makes a long-lived effect whose definition holds a script event,
-- binds two callbacks to it (one with data) and starts it: the running effect calls both, in the
-- order they were bound, with the event's name and the bound data.
EffectEvents = class()

function EffectEvents.client_onCreate( self )
	self.calls = ""
	self.effect = bv.effect.createEffect( "Scenario - Event" )
	self.effect:setPosition( bv.vec3.new( 0, 0, 10 ) )
	self.effect:bindEventCallback( "cl_onEvent", { tag = "first" } )
	self.effect:bindEventCallback( "cl_onEvent" )
	self.effect:start()
	self.started = self.effect:isPlaying()
end

function EffectEvents.cl_onEvent( self, name, data )
	self.calls = self.calls .. name .. ":" .. tostring( data and data.tag ) .. ";"
end
