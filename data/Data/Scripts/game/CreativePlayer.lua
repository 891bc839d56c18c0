-- The player of the creative game kinds. An explosion close by knocks the character over: it
-- tumbles, thrown away from the blast, and gets up again once it has lain still for a moment (or
-- after a while at the latest, should it keep rolling). In the world's water the character swims,
-- and with its eyes under the surface it dives.
dofile( "$GAME_DATA/Scripts/game/world_water.lua" )

CreativePlayer = class()

CreativePlayer.tumbleThrow = 5.0 -- m/s away from the blast (and up), times the character's mass
CreativePlayer.tumbleMinTicks = 200 -- 5 s on the ground at least
CreativePlayer.tumbleMaxTicks = 400 -- 10 s at most
CreativePlayer.restingSpeed = 0.5 -- m/s: the body has come to rest

function CreativePlayer.server_onExplosion( self, center, destructionLevel )
	local character = self.player.character
	if character == nil or character:isTumbling() then
		return
	end
	local away = character.worldPosition - center
	away.z = 0
	local throw = away:safeNormalize( bv.vec3.new( 1, 0, 0 ) ) + bv.vec3.new( 0, 0, 1 )
	character:setTumbling( true )
	character:applyTumblingImpulse( throw:normalize() * ( self.tumbleThrow * character.mass ) )
	self.sv_tumbleTicks = 0
end

function CreativePlayer.server_onFixedUpdate( self, dt )
	self.sv_water = self.sv_water or {}
	WorldWater.step( self.sv_water, self.player.character )
	if self.sv_tumbleTicks == nil then
		return
	end
	local character = self.player.character
	if character == nil then
		self.sv_tumbleTicks = nil
		return
	end
	self.sv_tumbleTicks = self.sv_tumbleTicks + 1
	local resting = character:getTumblingLinearVelocity():length() < self.restingSpeed
	if ( self.sv_tumbleTicks >= self.tumbleMinTicks and resting ) or self.sv_tumbleTicks >= self.tumbleMaxTicks then
		character:setTumbling( false )
		self.sv_tumbleTicks = nil
	end
end
