-- The water of a world's ground (the volumes its terrain script gives each cell, nodes tagged
-- "WATER", each a box of its scale about its position turned by its rotation), for the world and
-- player scripts of every game kind whose ground holds water: the world makes a water area trigger
-- of each volume while its cell is loaded, so that what floats is pushed up; the player's script
-- sets its character swimming and diving by the water it stands in.

WorldWater = WorldWater or {}

-- From the character's middle (its position; the capsule is its height tall) to the surface, in
-- metres: a character starts to swim once the surface is this far above its middle (about its
-- chest) and walks again once it has sunk this far below it, on the way out of the water (apart,
-- so that a swimmer bobbing at the surface does not flicker between the two). It dives while its
-- eyes, an eighth of a metre below the top of its head, are under the surface.
WorldWater.swimDepth = 0.35
WorldWater.wadeDepth = -0.1
WorldWater.eyeBelowTop = 0.125

-- The triggers of a loaded cell go into triggers[ "x,y" ]; a cell that has them already keeps
-- them (a cell created is loaded as well).
function WorldWater.addCell( triggers, x, y )
	local key = x .. "," .. y
	if triggers[key] ~= nil then
		return
	end
	local made = {}
	for _, node in ipairs( bv.cell.getNodesByTag( x, y, "WATER" ) ) do
		made[#made + 1] = bv.areaTrigger.createBoxWater( node.scale * 0.5, node.position, node.rotation )
	end
	triggers[key] = made
end

function WorldWater.removeCell( triggers, x, y )
	local key = x .. "," .. y
	for _, trigger in ipairs( triggers[key] or {} ) do
		bv.areaTrigger.destroy( trigger )
	end
	triggers[key] = nil
end

-- The height of the water surface over a point: the top of the highest of its cell's water volumes
-- that holds the point's x and y and does not lie wholly above it; nil on dry land.
function WorldWater.surfaceAt( p )
	local cellX, cellY = math.floor( p.x / 64 ), math.floor( p.y / 64 )
	local surface = nil
	for _, node in ipairs( bv.cell.getNodesByTag( cellX, cellY, "WATER" ) ) do
		local half = node.rotation * ( node.scale * 0.5 )
		local hx, hy, hz = math.abs( half.x ), math.abs( half.y ), math.abs( half.z )
		local c = node.position
		if math.abs( p.x - c.x ) <= hx and math.abs( p.y - c.y ) <= hy and p.z >= c.z - hz - 1.0 then
			local top = c.z + hz
			if surface == nil or top > surface then
				surface = top
			end
		end
	end
	return surface
end

-- Sets a character swimming and diving by the water it is in; state = { swimming, diving } keeps
-- what the water said last. The flags are set only when that changes, so that what else sets them
-- (a script, a tool) holds while the character stays out of the water.
function WorldWater.step( state, character )
	if character == nil then
		return
	end
	local p = character:getWorldPosition()
	local surface = WorldWater.surfaceAt( p )
	local swimming, diving = false, false
	if surface ~= nil then
		local depth = surface - p.z
		swimming = depth >= WorldWater.swimDepth or ( state.swimming and depth >= WorldWater.wadeDepth )
		diving = swimming and p.z + character:getHeight() * 0.5 - WorldWater.eyeBelowTop < surface
	end
	if swimming ~= ( state.swimming == true ) then
		state.swimming = swimming
		character:setSwimming( swimming )
	end
	if diving ~= ( state.diving == true ) then
		state.diving = diving
		character:setDiving( diving )
	end
end
