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
-- The terrain parameters of the game's world (see the creative terrain script).
CreativeGame.worldData = nil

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
end

function CreativeGame.server_onPlayerJoined( self, player, isNewPlayer )
	if isNewPlayer or bv.player.getCharacter( player ) == nil then
		local p = self.spawnPoint
		bv.character.createCharacter( player, self.world, p[1], p[2], p[3], 0.0, 0.0 )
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

CreativeTerrainGame = class( CreativeGame )
