-- The worlds of the creative game kinds. Worlds of the tile modes take their ground from the game
-- mode's tiles; the others from the creative terrain script.
CreativeTerrainWorld = class()
CreativeTerrainWorld.terrainKind = "terrain"
CreativeTerrainWorld.terrainScript = "$GAME_DATA/Scripts/terrain/CreativeTerrain.lua"

CreativeFlatWorld = class( CreativeTerrainWorld )
CreativeFlatWorld.terrainKind = "flat"

CreativeCustomWorld = class( CreativeTerrainWorld )
CreativeCustomWorld.terrainKind = "custom"
