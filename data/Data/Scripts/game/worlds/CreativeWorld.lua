-- The worlds of the creative game kinds. Their ground comes from the game mode's terrain; the
-- world scripts themselves only name the kind of world.
CreativeTerrainWorld = class()
CreativeTerrainWorld.terrainKind = "terrain"

CreativeFlatWorld = class( CreativeTerrainWorld )
CreativeFlatWorld.terrainKind = "flat"

ClassicCreativeTerrainWorld = class( CreativeTerrainWorld )
ClassicCreativeTerrainWorld.terrainKind = "classic"

CreativeCustomWorld = class( CreativeTerrainWorld )
CreativeCustomWorld.terrainKind = "custom"
