-- The worlds of the creative game kinds. Worlds of the tile modes take their ground from the game
-- mode's tiles; the others from the creative terrain script.
CreativeTerrainWorld = class()
CreativeTerrainWorld.terrainKind = "terrain"
CreativeTerrainWorld.terrainScript = "$GAME_DATA/Scripts/terrain/CreativeTerrain.lua"

-- What the game's chat commands ask of the world: an explosion that breaks what is near and pushes
-- what is further, and the world's gravity.
function CreativeTerrainWorld.sv_e_explode( self, params )
	local position = bv.vec3.new( params.x, params.y, params.z )
	bv.physics.explode( position, 5, params.radius, params.radius * 2, params.radius * 15, "Explosion - Debris" )
end

function CreativeTerrainWorld.sv_e_setGravity( self, params )
	bv.physics.setGravity( params.gravity )
end

CreativeFlatWorld = class( CreativeTerrainWorld )
CreativeFlatWorld.terrainKind = "flat"

CreativeCustomWorld = class( CreativeTerrainWorld )
CreativeCustomWorld.terrainKind = "custom"
