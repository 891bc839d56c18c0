-- The challenge game: plays one level of a challenge pack. The menu hands the pack's level list and
-- the level to start from ({ levelList = { entries }, startLevelIndex = from 1 }); each level entry
-- names its world script and carries its data (creations, where they stand, the goal). The level's
-- world is made flat around the spawn; the player's character starts at the level's spawn facing the
-- goal, and reaching the goal records the level as completed with the time it took.
ChallengeGame = class()
ChallengeGame.enableLimitedInventory = false
ChallengeGame.enableRestrictions = true
ChallengeGame.enableFuelConsumption = false
ChallengeGame.enableAmmoConsumption = false
ChallengeGame.enableUpgrade = false
ChallengeGame.enableAggro = false
ChallengeGame.defaultWorldFile = "$CHALLENGE_DATA/Scripts/challenge/ChallengeWorld.lua"
ChallengeGame.defaultWorldClass = "ChallengeWorld"
ChallengeGame.ticksPerSecond = 40

-- A level's path: "$CONTENT_DATA" stands for the challenge content in play.
local function resolve( path )
	if type( path ) ~= "string" then
		return nil
	end
	return bv.challenge.resolveContentPath( path )
end

function ChallengeGame.server_onCreate( self )
	local data = type( self.data ) == "table" and self.data or {}
	local levels = type( data.levelList ) == "table" and data.levelList or {}
	local index = type( data.startLevelIndex ) == "number" and math.floor( data.startLevelIndex ) or 1
	self.entry = levels[index]
	if type( self.entry ) ~= "table" or type( self.entry.uuid ) ~= "string" then
		bv.log.error( "The challenge has no level " .. tostring( index ) )
		return
	end
	self.levelIndex = index
	self.levelUuid = bv.uuid.new( self.entry.uuid )
	local level = type( self.entry.data ) == "table" and self.entry.data or {}
	local world = type( level.world ) == "table" and level.world or {}
	local placements = {}
	for _, placement in ipairs( level.placements or {} ) do
		if type( placement ) == "table" and type( placement.file ) == "string" then
			placements[#placements + 1] = { file = resolve( placement.file ), position = placement.position }
		end
	end
	self.spawn = type( level.spawn ) == "table" and level.spawn or { 0.0, 0.0, 0.7 }
	local worldData = { flat = true, level = { uuid = self.entry.uuid, goal = level.goal, placements = placements } }
	self.world = bv.world.createWorld( resolve( world.filename ) or self.defaultWorldFile,
		world.classname or self.defaultWorldClass, worldData, 0 )
	bv.challenge.start( self.world )
	self.startTick = bv.game.getCurrentTick()
	self.completed = false
end

function ChallengeGame.server_onPlayerJoined( self, player, isNewPlayer )
	if self.world ~= nil and ( isNewPlayer or player:getCharacter() == nil ) then
		local p = self.spawn
		bv.character.createCharacter( player, self.world, p[1] or 0.0, p[2] or 0.0, p[3] or 0.7, 0.0, 0.0 )
	end
end

-- The level's world reports its goal reached: { uuid = the level's uuid text, player }.
function ChallengeGame.server_onLevelCompleted( self, params )
	if self.completed or type( params ) ~= "table" or params.uuid ~= ( self.entry and self.entry.uuid ) then
		return
	end
	self.completed = true
	local seconds = ( bv.game.getCurrentTick() - self.startTick ) / self.ticksPerSecond
	bv.challenge.levelCompleted( self.levelUuid, seconds )
	bv.log.info( "Challenge level '" .. tostring( self.entry.name ) .. "' completed in " .. string.format( "%.2f", seconds ) .. " s" )
	bv.challenge.stop()
end
