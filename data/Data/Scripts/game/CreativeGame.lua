-- The creative game kinds: unlimited building in a world the game makes when it starts. Every
-- player who joins for the first time gets a character at the spawn point of the world.
CreativeGame = class()
CreativeGame.enableLimitedInventory = false
CreativeGame.enableRestrictions = false
CreativeGame.enableFuelConsumption = false
CreativeGame.enableAmmoConsumption = false
CreativeGame.enableUpgrade = false
CreativeGame.enableAggro = false
CreativeGame.worldScriptFilename = "$GAME_DATA/Scripts/game/worlds/CreativeWorld.lua"
CreativeGame.worldScriptClass = "CreativeTerrainWorld"
CreativeGame.spawnPoint = { 0.0, 0.0, 0.7 }
-- The terrain parameters of the game's world (see the creative terrain script): its pond beyond
-- the build field holds water up to half a metre below the field, deep enough to swim and dive in.
CreativeGame.worldData = { pond = { water = 0.5 } }

-- A game made before keeps its world: the saved value names it, and the world is made again from
-- its recipe. A new game makes its world and saves which one it is.
function CreativeGame.server_onCreate( self )
	local saved = self.storage:load()
	if type( saved ) == "table" and saved.world ~= nil and bv.world.loadWorld( saved.world ) then
		self.world = saved.world
	end
	if self.world == nil then
		local seed = 0
		if type( self.data ) == "table" and type( self.data.seed ) == "number" then
			seed = math.floor( self.data.seed )
		end
		self.world = bv.world.createWorld( self.worldScriptFilename, self.worldScriptClass, self.worldData, seed )
		self.storage:save( { world = self.world } )
	end
	bv.game.bindChatCommand( "/explode", { { "number", "x" }, { "number", "y" }, { "number", "z" }, { "number", "radius", true } },
		"server_onExplodeCommand", "Sets off an explosion at a place of the world" )
	bv.game.bindChatCommand( "/gravity", { { "number", "gravity" } }, "server_onGravityCommand",
		"Sets the world's gravity (metres a second squared, 10 by default)" )
end

-- The chat commands hand the world what to do: explosions and gravity belong to a world.
function CreativeGame.server_onExplodeCommand( self, params )
	local radius = params[5] or 2
	if radius > 0 and radius <= 16 then
		bv.event.sendToWorld( self.world, "sv_e_explode", { x = params[2], y = params[3], z = params[4], radius = radius } )
	end
end

function CreativeGame.server_onGravityCommand( self, params )
	bv.event.sendToWorld( self.world, "sv_e_setGravity", { gravity = params[2] } )
end

-- Characters made inside one another are thrown apart, so each player's character spawns on a spot
-- of its own: the first player's at the spawn point, the others on rings around it (8 spots on the
-- first ring, 16 on the second, 24 on the third, the rings a spacing apart), then round again.
CreativeGame.spawnSpacing = 1.0
CreativeGame.spawnRings = 3

function CreativeGame.getSpawnPosition( self, player )
	local p = self.spawnPoint
	local spots = 1 + 4 * self.spawnRings * ( self.spawnRings + 1 )
	local k = ( player.id - 1 ) % spots
	if k == 0 then
		return p[1], p[2], p[3]
	end
	local ring = 1
	while k >= 1 + 4 * ring * ( ring + 1 ) do
		ring = ring + 1
	end
	local angle = 2.0 * math.pi * ( k - 1 - 4 * ( ring - 1 ) * ring ) / ( 8 * ring )
	local r = ring * self.spawnSpacing
	return p[1] + r * math.cos( angle ), p[2] + r * math.sin( angle ), p[3]
end

function CreativeGame.server_onPlayerJoined( self, player, isNewPlayer )
	if isNewPlayer or player:getCharacter() == nil then
		local x, y, z = self:getSpawnPosition( player )
		bv.character.createCharacter( player, self.world, bv.vec3.new( x, y, z ), 0.0, 0.0 )
	end
end

CreativeFlatGame = class( CreativeGame )
CreativeFlatGame.worldScriptClass = "CreativeFlatWorld"
-- The whole world is the build field.
CreativeFlatGame.worldData = { flat = true }

ClassicCreativeGame = class( CreativeGame )
ClassicCreativeGame.worldScriptFilename = "$GAME_DATA/Scripts/game/worlds/ClassicCreativeTerrainWorld.lua"
ClassicCreativeGame.worldScriptClass = "ClassicCreativeTerrainWorld"

CreativeCustomGame = class( CreativeGame )
CreativeCustomGame.worldScriptClass = "CreativeCustomWorld"

-- The world file the player chose comes in the game's data; the new world lays its cells out after
-- it (a loaded world keeps its own recipe).
function CreativeCustomGame.server_onCreate( self )
	if type( self.data ) == "table" and type( self.data.worldFile ) == "string" and self.data.worldFile ~= "" then
		self.worldData = { pond = CreativeGame.worldData.pond, worldFile = self.data.worldFile }
	end
	CreativeGame.server_onCreate( self )
end

CreativeTerrainGame = class( CreativeGame )
