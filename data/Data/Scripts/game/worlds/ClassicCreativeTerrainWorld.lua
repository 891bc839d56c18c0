-- The world of the classic creative game, and world 0 of classic saves made before worlds kept
-- their recipes: the creative ground of the game's seed.
ClassicCreativeTerrainWorld = class()
ClassicCreativeTerrainWorld.terrainKind = "classic"
ClassicCreativeTerrainWorld.terrainScript = "$GAME_DATA/Scripts/terrain/CreativeTerrain.lua"

dofile( "$GAME_DATA/Scripts/game/world_water.lua" )

-- Its pond's water pushes what floats in it, as in the other creative worlds.
function ClassicCreativeTerrainWorld.server_onCellCreated( self, x, y )
	self:server_onCellLoaded( x, y )
end

function ClassicCreativeTerrainWorld.server_onCellLoaded( self, x, y )
	self.water = self.water or {}
	WorldWater.addCell( self.water, x, y )
end

function ClassicCreativeTerrainWorld.server_onCellUnloaded( self, x, y )
	self.water = self.water or {}
	WorldWater.removeCell( self.water, x, y )
end
