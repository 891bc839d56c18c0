-- The bed: a survivor lies down in it with the interact key and gets up again with the interact or
-- the jump key. Lying down makes the bed that survivor's respawn point: the host tells the player's
-- script, which keeps it with the player. The bed remembers whom it is the respawn point of, so that
-- when it is taken down (not when its cell only unloads) those survivors wake at the spawn again.

Bed = class()
Bed.maxParentCount = 0
Bed.maxChildCount = 0

-- Server ------------------------------------------------------------------------------------------

function Bed.server_onCreate( self )
	local saved = self.storage:load()
	self.sv = { sleepers = {} }
	if type( saved ) == "table" and type( saved.sleepers ) == "table" then
		for _, id in ipairs( saved.sleepers ) do
			if type( id ) == "number" then
				self.sv.sleepers[#self.sv.sleepers + 1] = id
			end
		end
	end
end

-- Where a survivor who wakes here stands: above the mattress's middle.
function Bed.sv_wakePosition( self )
	local p = self.shape:getWorldPosition()
	return bv.vec3.new( p.x, p.y, p.z + 1.0 )
end

-- The lying survivor's client asks for the bed to become its respawn point.
function Bed.sv_n_liedDown( self, _, player )
	if player == nil then
		return
	end
	local id = player:getId()
	local known = false
	for _, sleeper in ipairs( self.sv.sleepers ) do
		known = known or sleeper == id
	end
	if not known then
		self.sv.sleepers[#self.sv.sleepers + 1] = id
		self.storage:save( { sleepers = self.sv.sleepers } )
	end
	-- With its shape the player's script finds the bed again where it has gone by then, on a creation
	-- that moves.
	bv.event.sendToPlayer( player, "sv_e_setBed",
		{ bed = self.interactable.id, position = self:sv_wakePosition(), shape = self.shape } )
end

function Bed.server_onUnload( self )
	self.sv.unloading = true
end

function Bed.server_onDestroy( self )
	if self.sv == nil or self.sv.unloading then
		return
	end
	for _, player in ipairs( bv.player.getAllPlayers() ) do
		for _, id in ipairs( self.sv.sleepers ) do
			if player:getId() == id then
				bv.event.sendToPlayer( player, "sv_e_bedRemoved", self.interactable.id )
			end
		end
	end
end

-- Client ------------------------------------------------------------------------------------------

function Bed.client_canInteract( self, character )
	local occupant = self.interactable:getSeatCharacter()
	return occupant == nil or occupant:getId() == character:getId()
end

function Bed.client_onInteract( self, character, state )
	if not state then
		return
	end
	local occupant = self.interactable:getSeatCharacter()
	if occupant ~= nil and occupant:getId() ~= character:getId() then
		return
	end
	-- The same request lies a survivor down or lets the one lying here get up.
	self.interactable:setSeatCharacter( character )
	if occupant == nil then
		self.network:sendToServer( "sv_n_liedDown" )
	end
end

-- Lying here, the interact and jump keys get the survivor up; the others do nothing.
function Bed.client_onAction( self, action, state )
	if state and ( action == bv.interactable.actions.use or action == bv.interactable.actions.jump ) then
		local occupant = self.interactable:getSeatCharacter()
		if occupant ~= nil then
			self.interactable:setSeatCharacter( occupant )
		end
	end
	return true
end
