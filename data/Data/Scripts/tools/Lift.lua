-- The lift tool. Aimed at the ground (or any face that looks up), a click of the build button puts
-- the player's lift there, at the lowest level where it is clear (its ghost shows where while the
-- tool is held); a lift the player had before lets go of what stood on it. The arrow keys raise and lower the lift (the local player's own keys).
Lift = class()

-- The cell the lift's foot stands on: the aimed point stepped out along the face a little, taken
-- to the nearest cell corner across and to the cell boundary at the ground (never deeper into it
-- than the placement test allows).
local function footCell( point, normal )
	local x = point.x + normal.x * 0.125
	local y = point.y + normal.y * 0.125
	return bv.vec3.new( math.floor( x * 4 + 0.5 ), math.floor( y * 4 + 0.5 ), math.ceil( point.z * 4 - 0.15 ) )
end

function Lift.client_onCreate( self )
	self.placeable = false
end

function Lift.client_onEquip( self )
	self.placeable = false
end

-- Put away, the tool shows no lift.
function Lift.client_onUnequip( self )
	self.placeable = false
	if self.tool ~= nil then
		bv.visualization.setLiftVisible( false )
	end
end

-- The build button places the lift; the tool takes it from the player's building while held, and
-- leaves the removal button alone.
function Lift.client_onEquippedUpdate( self, primaryState, secondaryState, forceBuild )
	local hit, result = bv.localPlayer.getRaycast( 7.5 )
	self.placeable = false
	if hit and result.normalWorld.z > 0.7 then
		local cell = footCell( result.pointWorld, result.normalWorld )
		local free, level = bv.tool.checkLiftCollision( {}, cell, 0 )
		self.placeable = free
		-- The ghost of the lift shows where it goes, and whether it may.
		bv.visualization.setLiftPosition( cell )
		bv.visualization.setLiftLevel( level )
		bv.visualization.setLiftValid( free )
		bv.visualization.setLiftVisible( true )
		if free and primaryState == 1 then
			self.network:sendToServer( "server_placeLift", { position = cell, level = level } )
		end
	else
		bv.visualization.setLiftVisible( false )
	end
	return true, false
end

-- The host places the lift of whoever sent it, after the same test in its own world.
function Lift.server_placeLift( self, params, player )
	if player == nil or type( params ) ~= "table" or type( params.level ) ~= "number" then
		return
	end
	local ok, position = pcall( function() return bv.vec3.new( params.position.x, params.position.y, params.position.z ) end )
	if not ok then
		return
	end
	local free, level = bv.tool.checkLiftCollision( {}, position, 0 )
	if free then
		bv.player.placeLift( player, {}, position, level, 0 )
	end
end
