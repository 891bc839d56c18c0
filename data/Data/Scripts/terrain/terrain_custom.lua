-- The ground of a laid-out world as the world editor previews it: flat ground at height 0 over
-- the world's cells, falling away to a shore 8 m below outside them, coloured and textured by the
-- ground type painted at the nearest cell corner. The editor hands the layout over with Create
-- (the whole world) and LoadTerrain (the cells and corners of each edit).

local CELL = 64
local SHORE_DEPTH = 8.0
local SHORE_WIDTH = 48.0

-- Colours (r, g, b) and the ground material of each painted ground type.
local GROUND_TYPES = {
	[0] = { 0.30, 0.52, 0.22, 1 }, -- grass
	[1] = { 0.76, 0.70, 0.50, 2 }, -- sand
	[2] = { 0.45, 0.42, 0.40, 3 }, -- rock
	[3] = { 0.36, 0.27, 0.18, 4 }, -- earth
}

local g = {
	xMin = 0, xMax = -1, yMin = 0, yMax = -1,
	corners = {},
}

local function cornerKey( x, y )
	return x * 65536 + y
end

local function readCorners( list )
	if type( list ) ~= "table" then return end
	for _, corner in ipairs( list ) do
		if type( corner ) == "table" and type( corner.x ) == "number" and type( corner.y ) == "number" then
			g.corners[cornerKey( corner.x, corner.y )] = type( corner.type ) == "number" and corner.type or 0
		end
	end
end

-- How far (metres) a point lies outside the world's cells; 0 inside.
local function outside( x, y )
	local dx = math.max( g.xMin * CELL - x, x - ( g.xMax + 1 ) * CELL, 0 )
	local dy = math.max( g.yMin * CELL - y, y - ( g.yMax + 1 ) * CELL, 0 )
	return math.sqrt( dx * dx + dy * dy )
end

local function groundType( x, y )
	local t = g.corners[cornerKey( math.floor( x / CELL + 0.5 ), math.floor( y / CELL + 0.5 ) )]
	return GROUND_TYPES[t or 0] or GROUND_TYPES[0]
end

function Init( world, index )
end

function Create( xMin, xMax, yMin, yMax, zero, world )
	g.xMin, g.xMax, g.yMin, g.yMax = xMin, xMax, yMin, yMax
	g.corners = {}
	if type( world ) == "table" then readCorners( world.cornerData ) end
end

function LoadTerrain( update )
	if type( update ) == "table" then readCorners( update.cornerData ) end
end

function GetHeightAt( x, y, lod )
	local t = math.min( outside( x, y ) / SHORE_WIDTH, 1 )
	return -SHORE_DEPTH * t * t * ( 3 - 2 * t )
end

function GetColorAt( x, y, lod )
	if outside( x, y ) > 0 then return 0.76, 0.70, 0.50 end
	local ground = groundType( x, y )
	return ground[1], ground[2], ground[3]
end

function GetMaterialAt( x, y, lod )
	local weights = { 0, 0, 0, 0, 0, 0, 0, 0 }
	weights[outside( x, y ) > 0 and 2 or groundType( x, y )[4]] = 1
	return unpack( weights )
end

function GetClutterIdxAt( x, y )
	return -1
end

function GetEffectMaterialAt( x, y )
	if outside( x, y ) > 0 then return "Sand" end
	return "Grass"
end

function GetTilePath( uid )
	return ""
end
