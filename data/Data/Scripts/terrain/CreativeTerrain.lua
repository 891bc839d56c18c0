-- The ground of the creative worlds: a flat field around the spawn to build on, rolling hills
-- beyond it and a pond to the east. Heights are in metres, coordinates in metres from the world
-- origin; every answer depends only on the position and the world's seed.
--
-- Parameters (the table given when the world was created, all optional):
--   flat = true       the whole world is the build field
--   flatRadius = m    half the side of the build field (default 160)
--   hillHeight = m    the height of the tallest hills (default 24)
--   pond = { x = m, y = m, radius = m, depth = m, water = m }
--                     where the pond's bowl lies, how wide and deep it is (default 420, 0, 72, 6, no
--                     water); with water, the bowl holds water up to that far below the field, as
--                     a water volume of each cell it reaches (a node tagged "WATER") and one
--                     reflection probe over the bowl (a node tagged "REFLECTION")

local FLAT_HEIGHT = 0.0
local BLEND = 96.0
local CELL_SIZE = 64

local g = {
	seed = 0,
	flat = false,
	flatRadius = 160.0,
	hillHeight = 24.0,
	phases = {},
	worldId = -1,
	pond = { x = 420.0, y = 0.0, radius = 72.0, depth = 6.0, water = nil },
}

-- A pond table from the parameters or a save: each value a number, the radius and depth above 0,
-- the water level not below the field nor under the bowl's bottom; anything else keeps the default.
local function readPond( t )
	if type( t ) ~= "table" then return end
	local pond = g.pond
	local function number( v ) return type( v ) == "number" and v == v and math.abs( v ) < 1e6 end
	if number( t.x ) then pond.x = t.x end
	if number( t.y ) then pond.y = t.y end
	if number( t.radius ) and t.radius > 0 then pond.radius = t.radius end
	if number( t.depth ) and t.depth > 0 then pond.depth = t.depth end
	if number( t.water ) and t.water >= 0 and t.water < pond.depth then pond.water = t.water end
end

local function clamp01( v )
	if v < 0 then return 0 end
	if v > 1 then return 1 end
	return v
end

local function smooth( t )
	t = clamp01( t )
	return t * t * ( 3 - 2 * t )
end

-- Seeded phases of the wave sum: the same seed always gives the same hills.
local function setSeed( seed )
	g.seed = seed
	local state = ( seed % 2147483647 + 2147483647 ) % 2147483647 + 1
	for i = 1, 8 do
		state = ( state * 16807 ) % 2147483647
		g.phases[i] = ( state / 2147483647 ) * 2 * math.pi
	end
end
setSeed( 0 )

local function hills( x, y )
	local p = g.phases
	local h = math.sin( x / 97 + p[1] ) * math.cos( y / 113 + p[2] )
	h = h + 0.5 * math.sin( ( x + y ) / 53 + p[3] ) * math.sin( ( x - y ) / 61 + p[4] )
	h = h + 0.25 * math.cos( x / 29 + p[5] ) * math.sin( y / 31 + p[6] )
	-- 0 to 1, so the hills rise from the build field's height.
	return ( h / 1.75 + 1 ) * 0.5 * g.hillHeight
end

-- 0 inside the build field, 1 where the hills are at their full height.
local function hilliness( x, y )
	if g.flat then return 0 end
	local d = math.max( math.abs( x ), math.abs( y ) ) - g.flatRadius
	return smooth( d / BLEND )
end

local function pondDepth( x, y )
	if g.flat then return 0 end
	local pond = g.pond
	local dx, dy = x - pond.x, y - pond.y
	local d = math.sqrt( dx * dx + dy * dy )
	if d >= pond.radius then return 0 end
	local t = 1 - d / pond.radius
	return pond.depth * smooth( t * 2 )
end

local function height( x, y )
	local h = FLAT_HEIGHT + hills( x, y ) * hilliness( x, y )
	local depth = pondDepth( x, y )
	if depth > 0 then
		-- The pond's bowl replaces the hills around it.
		h = h * ( 1 - smooth( depth / g.pond.depth * 4 ) ) - depth
	end
	return h
end

function Init( world, index )
	g.worldId = world.id
end

function Create( xMin, xMax, yMin, yMax, seed, params )
	if type( params ) == "table" then
		if params.flat == true then g.flat = true end
		if type( params.flatRadius ) == "number" then g.flatRadius = params.flatRadius end
		if type( params.hillHeight ) == "number" then g.hillHeight = params.hillHeight end
		readPond( params.pond )
	end
	setSeed( seed )
	-- Kept with the world, so that it loads the same ground; a client stores nothing.
	local pond = g.pond
	pcall( bv.terrainData.save, { seed = seed, flat = g.flat, flatRadius = g.flatRadius, hillHeight = g.hillHeight,
		pond = { x = pond.x, y = pond.y, radius = pond.radius, depth = pond.depth, water = pond.water } } )
end

function Load()
	local ok, saved = pcall( bv.terrainData.exists )
	if not ok or not saved then return false end
	local data = bv.terrainData.load()
	if type( data ) ~= "table" or type( data.seed ) ~= "number" then return false end
	g.flat = data.flat == true
	g.flatRadius = type( data.flatRadius ) == "number" and data.flatRadius or g.flatRadius
	g.hillHeight = type( data.hillHeight ) == "number" and data.hillHeight or g.hillHeight
	readPond( data.pond )
	setSeed( data.seed )
	return true
end

function GetHeightAt( x, y, lod )
	return height( x, y )
end

function GetColorAt( x, y, lod )
	local h = height( x, y )
	if pondDepth( x, y ) > 0.2 then
		return 0.76, 0.70, 0.50 -- sand around and under the water
	end
	local rock = smooth( ( h - g.hillHeight * 0.7 ) / ( g.hillHeight * 0.3 + 0.001 ) )
	local r = 0.30 + 0.20 * rock
	local gr = 0.52 - 0.10 * rock
	local b = 0.22 + 0.22 * rock
	return r, gr, b
end

function GetMaterialAt( x, y, lod )
	if pondDepth( x, y ) > 0.2 then
		return 0, 1, 0, 0, 0, 0, 0, 0
	end
	return 1, 0, 0, 0, 0, 0, 0, 0
end

-- The square around the spawn stays bare: a pad to build on without plants in the way.
local PAD = 32.0

local function onPad( x, y )
	return math.abs( x ) < PAD and math.abs( y ) < PAD
end

-- A seeded, repeatable random stream per cell and list: the same cell always grows the same.
local function cellRandom( cellX, cellY, salt )
	local state = ( ( cellX * 7919 + cellY * 104729 + salt * 1299709 + g.seed ) % 2147483646 + 2147483646 ) % 2147483646 + 1
	return function()
		state = ( state * 16807 ) % 2147483647
		return state / 2147483647
	end
end

-- Clutter kinds in the order of the clutter list: grass tufts, flowers, pebbles.
local CLUTTER_GRASS, CLUTTER_FLOWERS, CLUTTER_PEBBLES = 0, 1, 2

-- x and y count half metres. Tufts with a few flowers on grass, sparse pebbles where the hills
-- turn to rock, nothing on sand or on the pad.
function GetClutterIdxAt( x, y )
	local wx, wy = x * 0.5, y * 0.5
	if g.flat or onPad( wx, wy ) or pondDepth( wx, wy ) > 0.2 then return -1 end
	local r = ( ( x * 92821 + y * 68917 + g.seed ) % 1000 + 1000 ) % 1000 / 1000
	local h = height( wx, wy )
	if h > g.hillHeight * 0.7 then
		if r < 0.25 then return CLUTTER_PEBBLES end
		return -1
	end
	if r < 0.04 then return CLUTTER_FLOWERS end
	if r < 0.85 then return CLUTTER_GRASS end
	return -1
end

local ROCK = "7d1a0c00-3b5e-4e11-9a40-2c7f00000001"
local TREE = "7d1a0c00-3b5e-4e11-9a40-2c7f00000002"
local BUSH = "7d1a0c00-3b5e-4e11-9a40-2c7f00000003"

-- Each detail level holds what is seen from farther: trees at level 2, rocks at 1, bushes at 0;
-- the hills grow more than the build field. Counts are per 64 m cell.
local ASSET_KINDS = {
	[0] = { uuid = BUSH, field = 2, hills = 4, minScale = 0.2, maxScale = 0.3 },
	[1] = { uuid = ROCK, field = 1, hills = 3, minScale = 0.15, maxScale = 0.35 },
	[2] = { uuid = TREE, field = 2, hills = 4, minScale = 0.22, maxScale = 0.32 },
}

-- Positions are metres from the cell's corner, heights absolute.
function GetAssetsForCell( cellX, cellY, level )
	local kind = ASSET_KINDS[level]
	-- Without the game's value constructors (a bare terrain host) there is nothing to place.
	if g.flat or not kind or not ( bv.uuid and bv.vec3 and bv.quat ) then return {} end
	local random = cellRandom( cellX, cellY, level + 1 )
	local centreX, centreY = cellX * CELL_SIZE + 32, cellY * CELL_SIZE + 32
	local count = hilliness( centreX, centreY ) > 0.5 and kind.hills or kind.field
	local list = {}
	for n = 1, count do
		local lx, ly = 3 + random() * 58, 3 + random() * 58
		local scale = kind.minScale + random() * ( kind.maxScale - kind.minScale )
		local angle = random() * 2 * math.pi
		local x, y = cellX * CELL_SIZE + lx, cellY * CELL_SIZE + ly
		if not onPad( x, y ) and pondDepth( x, y ) <= 0.2 then
			local h = height( x, y )
			local dx = height( x + 0.5, y ) - height( x - 0.5, y )
			local dy = height( x, y + 0.5 ) - height( x, y - 0.5 )
			local len = math.sqrt( dx * dx + dy * dy + 1 )
			list[#list + 1] = {
				uuid = bv.uuid.new( kind.uuid ),
				pos = bv.vec3.new( lx, ly, h ),
				rot = bv.quat.new( 0, 0, math.sin( angle * 0.5 ), math.cos( angle * 0.5 ) ),
				scale = bv.vec3.new( scale, scale, scale ),
				slopeNormal = bv.vec3.new( -dx / len, -dy / len, 1 / len ),
			}
		end
	end
	return list
end

-- How far the pond's reflection probe reaches above its surface, and across in radii of the bowl:
-- the shore's slopes and trees beyond the bowl's rim stand inside its box (the cube shows nothing
-- past its walls but the sky), which is drawn from the box's middle, a few metres above the water.
local PROBE_HEIGHT = 16.0
local PROBE_REACH = 2.0

-- The pond's water: the square around its bowl, from below the bottom up to the surface, cut to
-- the cell (positions from the cell's corner, heights absolute). Where the square's corners reach
-- past the bowl the ground stands above the surface, so the water shows only in the bowl. The cell
-- that holds the pond's middle also holds its reflection probe (a node tagged "REFLECTION", its
-- scale the half size of the probe's box): the bowl, its shore and the air above them, which the
-- water and what floats on it reflect.
function GetNodesForCell( cellX, cellY )
	local pond = g.pond
	if g.flat or pond.water == nil or not ( bv.vec3 and bv.quat ) then return {} end
	local x0, y0 = cellX * CELL_SIZE, cellY * CELL_SIZE
	local top, bottom = FLAT_HEIGHT - pond.water, FLAT_HEIGHT - pond.depth - 1.0
	local nodes = {}
	local minX, maxX = math.max( pond.x - pond.radius, x0 ), math.min( pond.x + pond.radius, x0 + CELL_SIZE )
	local minY, maxY = math.max( pond.y - pond.radius, y0 ), math.min( pond.y + pond.radius, y0 + CELL_SIZE )
	if minX < maxX and minY < maxY then
		nodes[#nodes + 1] = {
			pos = bv.vec3.new( ( minX + maxX ) * 0.5 - x0, ( minY + maxY ) * 0.5 - y0, ( top + bottom ) * 0.5 ),
			rot = bv.quat.new( 0, 0, 0, 1 ),
			scale = bv.vec3.new( maxX - minX, maxY - minY, top - bottom ),
			tags = { "WATER" },
		}
	end
	if math.floor( pond.x / CELL_SIZE ) == cellX and math.floor( pond.y / CELL_SIZE ) == cellY then
		local high = top + PROBE_HEIGHT
		nodes[#nodes + 1] = {
			pos = bv.vec3.new( pond.x - x0, pond.y - y0, ( high + bottom ) * 0.5 ),
			rot = bv.quat.new( 0, 0, 0, 1 ),
			scale = bv.vec3.new( pond.radius * PROBE_REACH, pond.radius * PROBE_REACH, ( high - bottom ) * 0.5 ),
			tags = { "REFLECTION" },
		}
	end
	return nodes
end

function GetEffectMaterialAt( x, y )
	if pondDepth( x, y ) > 0.2 then return "Sand" end
	return "Grass"
end

function GetTilePath( uid )
	return ""
end
