-- World script classes for the tests of the settings a world takes from its class.
FarWest = class()
FarWest.terrainScript = "$GAME_DATA/Scripts/terrain/CreativeTerrain.lua"
FarWest.cellMinX = -200
FarWest.cellMaxX = 3
FarWest.renderMode = "warehouse"
FarWest.worldBorder = false
FarWest.enableClutter = false

Dynamic = class()
Dynamic.isStatic = false

-- A content's world: its paths name the content the script lies in.
ContentWorld = class()
ContentWorld.terrainScript = "$CONTENT_DATA/Scripts/terrain/Hills.lua"
ContentWorld.groundMaterialSet = "$MOD_DATA/Terrain/ground.json"

-- A world of ground that loads cell by cell around the players.
DynamicGround = class()
DynamicGround.terrainScript = "$GAME_DATA/Scripts/terrain/CreativeTerrain.lua"
DynamicGround.isStatic = false
