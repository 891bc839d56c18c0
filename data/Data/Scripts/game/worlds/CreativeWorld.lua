-- The worlds of the creative game kinds. Worlds of the tile modes take their ground from the game
-- mode's tiles; a laid-out world from its world file's tiles; the others from the creative terrain
-- script.
dofile( "$GAME_DATA/Scripts/game/world_water.lua" )

CreativeTerrainWorld = class()
CreativeTerrainWorld.terrainKind = "terrain"
CreativeTerrainWorld.terrainScript = "$GAME_DATA/Scripts/terrain/CreativeTerrain.lua"

-- The pond's water pushes what floats in it: one water area trigger for each of a loaded cell's
-- water volumes.
function CreativeTerrainWorld.server_onCellCreated( self, x, y )
	self:server_onCellLoaded( x, y )
end

function CreativeTerrainWorld.server_onCellLoaded( self, x, y )
	self.water = self.water or {}
	WorldWater.addCell( self.water, x, y )
end

function CreativeTerrainWorld.server_onCellUnloaded( self, x, y )
	self.water = self.water or {}
	WorldWater.removeCell( self.water, x, y )
end

-- What the game's chat commands ask of the world: an explosion that breaks what is near and pushes
-- what is further, and the world's gravity.
function CreativeTerrainWorld.sv_e_explode( self, params )
	local position = bv.vec3.new( params.x, params.y, params.z )
	bv.physics.explode( position, 5, params.radius, params.radius * 2, params.radius * 15, "Explosion - Debris" )
end

function CreativeTerrainWorld.sv_e_setGravity( self, params )
	bv.physics.setGravity( params.gravity )
end

-- A new terrain world has a crawler of the default unit kind roaming behind the spawn point (the
-- character sets' unit type); it is saved with the world, so a loaded world keeps its own.
CreativeTerrainWorld.unitType = "7d3f0c4e-2a51-4b8e-9f06-1c2d3e4f5a6b"
CreativeTerrainWorld.unitPosition = { 0.0, -20.0, 0.8 }

function CreativeTerrainWorld.server_onFixedUpdate( self, dt )
	if self.unitsChecked or self.unitType == nil then
		return
	end
	self.unitsChecked = true
	local saved = self.storage:load()
	if type( saved ) == "table" and saved.unitsPlaced then
		return
	end
	local p = self.unitPosition
	bv.unit.createUnit( bv.uuid.new( self.unitType ), bv.vec3.new( p[1], p[2], p[3] ), 0.0 )
	self.storage:save( { unitsPlaced = true } )
end

-- The flat and custom grounds have no unit of their own.
-- The flat world states what it is, so that a custom game that plays it (its config naming the
-- flat creative game) gets the same world as the creative menu's: the whole ground generated once
-- within its walls, lit as outdoors (the flat ground has no terrain assets).
CreativeFlatWorld = class( CreativeTerrainWorld )
CreativeFlatWorld.terrainKind = "flat"
CreativeFlatWorld.unitType = nil
CreativeFlatWorld.enableAssets = false
CreativeFlatWorld.isStatic = true
CreativeFlatWorld.cellMinX = -16
CreativeFlatWorld.cellMaxX = 15
CreativeFlatWorld.cellMinY = -16
CreativeFlatWorld.cellMaxY = 15

-- A world laid out in the world editor: its file's tiles, with the ground the editor previews.
CreativeCustomWorld = class( CreativeTerrainWorld )
CreativeCustomWorld.terrainKind = "custom"
CreativeCustomWorld.terrainScript = "$GAME_DATA/Scripts/terrain/terrain_custom.lua"
CreativeCustomWorld.unitType = nil
