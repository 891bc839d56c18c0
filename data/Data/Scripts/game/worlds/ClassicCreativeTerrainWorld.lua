-- The world of the classic creative game, and world 0 of classic saves made before worlds kept
-- their recipes: the creative ground of the game's seed.
ClassicCreativeTerrainWorld = class()
ClassicCreativeTerrainWorld.terrainKind = "classic"
ClassicCreativeTerrainWorld.terrainScript = "$GAME_DATA/Scripts/terrain/CreativeTerrain.lua"
