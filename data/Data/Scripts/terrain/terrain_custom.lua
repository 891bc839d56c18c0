-- The ground of a laid-out world, the same in the world editor's preview and in the game: each
-- cell of the layout shows the cell of its tile that the layout names (turned by the tile's
-- rotation), a cell without a tile is flat ground at height 0 coloured and textured by the ground
-- type painted at its nearest corner, and outside the world the ground falls away to a shore 8 m
-- below. The editor hands the layout over with Create (the whole world) and LoadTerrain (the cells
-- and corners of each edit); the game hands Create the world file it opens, in the same form.

local CELL = 64
local CLUTTER_SAMPLES = 128
local SHORE_DEPTH = 8.0
local SHORE_WIDTH = 48.0

-- The standard ground material set's materials, as GetMaterialAt's weights count them.
local GRASS, DIRT, SAND = 1, 2, 3

-- Colours (r, g, b) and the ground material of each ground type the world editor paints, by the
-- value it writes in the world file; a value it does not offer reads as Clear.
local GROUND_TYPES = {
	[0] = { 0.30, 0.52, 0.22, GRASS }, -- Clear: plain grass
	[1] = { 0.47, 0.68, 0.24, GRASS }, -- Meadow: bright grass
	[2] = { 0.13, 0.33, 0.12, GRASS }, -- Forest: dark forest floor
	[3] = { 0.84, 0.73, 0.47, SAND }, -- Desert: pale sand
	[4] = { 0.64, 0.54, 0.27, DIRT }, -- Field: ochre tilled earth
	[5] = { 0.17, 0.14, 0.12, DIRT }, -- Burnt Forest: charred ground
	[6] = { 0.63, 0.37, 0.13, GRASS }, -- Autumn: orange-brown grass
	[8] = { 0.16, 0.35, 0.55, SAND }, -- Water: a blue water bed
}

local g = {
	xMin = 0, xMax = -1, yMin = 0, yMax = -1,
	corners = {},
	-- Per cell key: { uid = tile uuid, ox = , oy = (the tile's own cell), rotation = 0-3 }.
	cells = {},
	-- Tile paths by the text of their uuid, and tile uuids by path (nil: not read yet, false: no tile).
	tilePaths = {},
	tileIds = {},
}

local function cellKey( x, y )
	return x * 65536 + y
end

local function integer( v )
	return type( v ) == "number" and v == v and v == math.floor( v ) and math.abs( v ) < 2147483648
end

local function readCorners( list )
	if type( list ) ~= "table" then return end
	for _, corner in ipairs( list ) do
		if type( corner ) == "table" and integer( corner.x ) and integer( corner.y ) then
			g.corners[cellKey( corner.x, corner.y )] = integer( corner.type ) and corner.type or 0
		end
	end
end

-- The uuid of the tile file at a path, read once per path; nil for no tile.
local function tileOf( path )
	if type( path ) ~= "string" or path == "" then return nil end
	local known = g.tileIds[path]
	if known ~= nil then return known or nil end
	local ok, uid = pcall( bv.terrainTile.getTileUuid, path )
	if not ok or uid == nil or uid:isNil() then
		g.tileIds[path] = false
		return nil
	end
	g.tileIds[path] = uid
	g.tilePaths[tostring( uid )] = path
	return uid
end

local function readCells( list )
	if type( list ) ~= "table" then return end
	for _, cell in ipairs( list ) do
		if type( cell ) == "table" and integer( cell.x ) and integer( cell.y ) then
			local uid = tileOf( cell.path )
			local rotation = integer( cell.rotation ) and cell.rotation % 4 or 0
			if uid and integer( cell.offsetX ) and integer( cell.offsetY ) and cell.offsetX >= 0 and cell.offsetY >= 0 then
				g.cells[cellKey( cell.x, cell.y )] = { uid = uid, ox = cell.offsetX, oy = cell.offsetY, rotation = rotation }
			else
				g.cells[cellKey( cell.x, cell.y )] = nil
			end
		end
	end
end

-- The tile cell that serves a point and the point inside that tile cell. span: a cell's side in
-- the point's units; last: the highest coordinate inside a cell (span for the surface's corner
-- samples, span - 1 for the clutter's). The layout turns a tile by quarter turns, so a point of a
-- world cell is a turned point of the tile's cell.
local function tilePoint( x, y, span, last )
	local cx, cy = math.floor( x / span ), math.floor( y / span )
	local cell = g.cells[cellKey( cx, cy )]
	if cell == nil then return nil end
	local lx, ly = x - cx * span, y - cy * span
	local r = cell.rotation
	if r == 1 then
		lx, ly = ly, last - lx
	elseif r == 2 then
		lx, ly = last - lx, last - ly
	elseif r == 3 then
		lx, ly = last - ly, lx
	end
	return cell, lx, ly
end

-- How far (metres) a point lies outside the world's cells; 0 inside.
local function outside( x, y )
	local dx = math.max( g.xMin * CELL - x, x - ( g.xMax + 1 ) * CELL, 0 )
	local dy = math.max( g.yMin * CELL - y, y - ( g.yMax + 1 ) * CELL, 0 )
	return math.sqrt( dx * dx + dy * dy )
end

local function groundType( x, y )
	local t = g.corners[cellKey( math.floor( x / CELL + 0.5 ), math.floor( y / CELL + 0.5 ) )]
	return GROUND_TYPES[t or 0] or GROUND_TYPES[0]
end

function Init( world, index )
end

-- The editor passes 0 and the world; the game its seed and the world file it opened.
function Create( xMin, xMax, yMin, yMax, seed, world )
	g.xMin, g.xMax, g.yMin, g.yMax = xMin, xMax, yMin, yMax
	g.corners = {}
	g.cells = {}
	if type( world ) == "table" then
		readCorners( world.cornerData )
		readCells( world.cellData )
	end
end

function LoadTerrain( update )
	if type( update ) == "table" then
		readCorners( update.cornerData )
		readCells( update.cellData )
	end
end

function GetHeightAt( x, y, lod )
	local cell, lx, ly = tilePoint( x, y, CELL, CELL )
	if cell then return bv.terrainTile.getHeightAt( cell.uid, cell.ox, cell.oy, lod, lx, ly ) end
	local t = math.min( outside( x, y ) / SHORE_WIDTH, 1 )
	return -SHORE_DEPTH * t * t * ( 3 - 2 * t )
end

function GetColorAt( x, y, lod )
	local cell, lx, ly = tilePoint( x, y, CELL, CELL )
	if cell then return bv.terrainTile.getColorAt( cell.uid, cell.ox, cell.oy, lod, lx, ly ) end
	if outside( x, y ) > 0 then return 0.76, 0.70, 0.50 end
	local ground = groundType( x, y )
	return ground[1], ground[2], ground[3]
end

function GetMaterialAt( x, y, lod )
	local cell, lx, ly = tilePoint( x, y, CELL, CELL )
	if cell then return bv.terrainTile.getMaterialAt( cell.uid, cell.ox, cell.oy, lod, lx, ly ) end
	local weights = { 0, 0, 0, 0, 0, 0, 0, 0 }
	weights[outside( x, y ) > 0 and SAND or groundType( x, y )[4]] = 1
	return unpack( weights )
end

-- x and y count half metres: 128 clutter samples per cell side, 0 to 127.
function GetClutterIdxAt( x, y )
	local cell, lx, ly = tilePoint( x, y, CLUTTER_SAMPLES, CLUTTER_SAMPLES - 1 )
	if cell == nil then return -1 end
	return bv.terrainTile.getClutterIdxAt( cell.uid, cell.ox, cell.oy, lx, ly )
end

-- The lists of a cell's tile cell (assets, harvestables, kinematics, creations, nodes, decals):
-- positions from the cell's corner, turned with the cell as its ground is, rotations turned a quarter
-- per step about the vertical.
local function turnedList( cell, list )
	local r = cell.rotation
	if r == 0 or type( list ) ~= "table" then return list end
	local half = r * math.pi / 4
	local turn = bv.quat.new( 0, 0, math.sin( half ), math.cos( half ) )
	for _, entry in ipairs( list ) do
		local p = entry.pos
		if p then
			local x, y = p.x, p.y
			if r == 1 then
				x, y = CELL - y, x
			elseif r == 2 then
				x, y = CELL - x, CELL - y
			else
				x, y = y, CELL - x
			end
			entry.pos = bv.vec3.new( x, y, p.z )
		end
		if entry.rot then entry.rot = turn * entry.rot end
	end
	return list
end

local function cellList( cellX, cellY, read, level )
	local cell = g.cells[cellKey( cellX, cellY )]
	if cell == nil then return {} end
	if level == nil then return turnedList( cell, read( cell.uid, cell.ox, cell.oy ) ) end
	return turnedList( cell, read( cell.uid, cell.ox, cell.oy, level ) )
end

function GetAssetsForCell( cellX, cellY, level )
	return cellList( cellX, cellY, bv.terrainTile.getAssetsForCell, level )
end

function GetHarvestablesForCell( cellX, cellY, level )
	return cellList( cellX, cellY, bv.terrainTile.getHarvestablesForCell, level )
end

function GetKinematicsForCell( cellX, cellY, level )
	return cellList( cellX, cellY, bv.terrainTile.getKinematicsForCell, level )
end

function GetCreationsForCell( cellX, cellY )
	return cellList( cellX, cellY, bv.terrainTile.getCreationsForCell )
end

function GetNodesForCell( cellX, cellY )
	return cellList( cellX, cellY, bv.terrainTile.getNodesForCell )
end

function GetDecalsForCell( cellX, cellY )
	return cellList( cellX, cellY, bv.terrainTile.getDecalsForCell )
end

function GetEffectMaterialAt( x, y )
	if outside( x, y ) > 0 then return "Sand" end
	return "Grass"
end

function GetTilePath( uid )
	return g.tilePaths[tostring( uid )] or ""
end
