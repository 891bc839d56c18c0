-- The challenge game: plays the levels of a challenge pack one after the other. The menu hands the
-- pack's level list and the level to start from ({ levelList = { entries }, startLevelIndex = from
-- 1 }); each level entry names its world script and carries its data (creations, where they stand,
-- the goal). The run's world is made flat around the spawn with the first level in it; the player's
-- character starts at the level's spawn facing the goal. Reaching the goal records the level as
-- completed with the time it took and shows the level-won pop-up: "Next" builds the next level in
-- the same world and puts the player back at its spawn (after the pack's last level it leaves to the
-- menu), "Reset" plays the level again. The pause menu's Reset plays the level again as well and its
-- Restart goes back to the level the run started with. The challenge HUD at the top of the screen
-- names the level in play and counts its time.
--
-- A level's start creations are handed to every player as the level begins, each player's own
-- copy on the player's lift beside the spawn (a lift holds one creation: the first of them).
--
-- The builder (game mode 6) hands one level being built: that level's entry itself, its uuid, name
-- and data. Its world holds the level's saved creations and the player builds in it with the
-- builder's flying character, no clock running. The pause menu's Save writes every creation of the world as a blueprint of the level's
-- folder (the one on the builder's lift as the level's start creation), the level file naming them
-- and the level's pictures for the menus, and removes the blueprints of creations the level no
-- longer holds; Save and Test saves, builds the level again from what was saved and plays it as a
-- run with the character the level plays with (the goal counts, the clock runs); Stop Test ends the
-- run and builds the saved level again for building, the builder's character back.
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

-- The minutes, seconds and milliseconds of a time, as the challenge menus show it.
local function timeText( seconds )
	local whole = math.floor( seconds )
	return string.format( "%02d:%02d:%03d", math.floor( whole / 60 ), whole % 60,
		math.floor( ( seconds - whole ) * 1000 ) )
end

-- What the level's world needs of entry i: its uuid, the goal, the spawn, the creations and the
-- start creations with their paths resolved. A level that says where its creations stand places
-- them there; the level creations of a level saved in the builder carry their bodies' places
-- themselves. The world clears every body when it builds a level again, the players' own among
-- them, and hands each player the start creations afresh.
function ChallengeGame.server_levelData( self, index )
	local entry = self.levels[index]
	local level = type( entry.data ) == "table" and entry.data or {}
	local placements = {}
	if type( level.placements ) == "table" then
		for _, placement in ipairs( level.placements ) do
			if type( placement ) == "table" and type( placement.file ) == "string" then
				placements[#placements + 1] = { file = resolve( placement.file ), position = placement.position }
			end
		end
	elseif type( level.levelCreations ) == "table" then
		for _, file in ipairs( level.levelCreations ) do
			if type( file ) == "string" then
				placements[#placements + 1] = { file = resolve( file ), transforms = true }
			end
		end
	end
	local startCreations = {}
	if type( level.startCreations ) == "table" then
		for _, file in ipairs( level.startCreations ) do
			if type( file ) == "string" then
				startCreations[#startCreations + 1] = resolve( file )
			end
		end
	end
	return { uuid = entry.uuid, goal = level.goal, placements = placements, startCreations = startCreations,
		spawn = type( level.spawn ) == "table" and level.spawn or { 0.0, 0.0, 0.7 } }
end

-- The world script and class of a level: its own, or the challenge world when it names none or
-- names a script its content does not hold (a new level names "$CONTENT_DATA/Scripts/
-- ChallengeWorld.lua" until its maker writes one there).
function ChallengeGame.server_worldScript( self, level )
	local world = type( level.world ) == "table" and level.world or {}
	local file = resolve( world.filename )
	if file == nil then
		return self.defaultWorldFile, self.defaultWorldClass
	end
	local ok, exists = pcall( bv.json.fileExists, file )
	if not ok or not exists then
		bv.log.warning( "The level's world script '" .. file .. "' is missing; the challenge world is used" )
		return self.defaultWorldFile, self.defaultWorldClass
	end
	return file, type( world.classname ) == "string" and world.classname or self.defaultWorldClass
end

function ChallengeGame.server_onCreate( self )
	local data = type( self.data ) == "table" and self.data or {}
	local list = data.levelList
	if type( list ) ~= "table" and type( data.uuid ) == "string" then
		list = { data }
		self.building = true
		self.testing = false
	end
	self.levels = {}
	for _, entry in ipairs( type( list ) == "table" and list or {} ) do
		if type( entry ) == "table" and type( entry.uuid ) == "string" then
			self.levels[#self.levels + 1] = entry
		end
	end
	local index = type( data.startLevelIndex ) == "number" and math.floor( data.startLevelIndex ) or 1
	if self.levels[index] == nil then
		bv.log.error( "The challenge has no level " .. tostring( index ) )
		return
	end
	self.firstIndex = index
	local level = type( self.levels[index].data ) == "table" and self.levels[index].data or {}
	local file, class = self:server_worldScript( level )
	self.world = bv.world.createWorld( file, class, { flat = true, level = self:server_levelData( index ) }, 0 )
	self:server_beginLevel( index, false )
end

-- Entry i becomes the level in play: its world is built unless it was made with it, every player's
-- character goes to its spawn, the clock starts again.
function ChallengeGame.server_beginLevel( self, index, rebuild )
	self.levelIndex = index
	self.entry = self.levels[index]
	self.levelUuid = bv.uuid.new( self.entry.uuid )
	local level = type( self.entry.data ) == "table" and self.entry.data or {}
	self.spawn = type( level.spawn ) == "table" and level.spawn or { 0.0, 0.0, 0.7 }
	if rebuild then
		bv.event.sendToWorld( self.world, "server_loadLevel", self:server_levelData( index ) )
		local p = self.spawn
		for _, player in ipairs( bv.player.getAllPlayers() ) do
			local character = player:getCharacter()
			if character ~= nil and self.building then
				-- The builder's flying character while building, the level's own in a test run.
				bv.character.createCharacter( player, self.world, bv.vec3.new( p[1] or 0.0, p[2] or 0.0, p[3] or 0.7 ), 0.0, 0.0 )
			elseif character ~= nil then
				character:setWorldPosition( bv.vec3.new( p[1] or 0.0, p[2] or 0.0, p[3] or 0.7 ) )
			end
		end
	end
	self.completed = false
	if self.building and not self.testing then
		-- Building: the goal does not count and the HUD names the level without a clock.
		bv.challenge.stop()
		self.startTick = nil
		self.network:setClientData( { name = self.entry.name or "", building = true } )
		return
	end
	bv.challenge.start( self.world )
	self.startTick = bv.game.getCurrentTick()
	-- The players' challenge HUD names the level and counts its time from here.
	self.network:setClientData( { name = self.entry.name or "", startTick = self.startTick, testing = self.testing } )
end

-- The level file of the level being built and the start of its creations' and start creations'
-- blueprint names.
local kLevelFile = "$CONTENT_DATA/challengeLevel.json"
local kCreationPrefix = "$CONTENT_DATA/levelCreation"
local kStartCreationPrefix = "$CONTENT_DATA/startCreation"

-- The pause menu's Save, and the saving half of Save and Test: the world writes its creations and
-- the level file, then reports back (server_onLevelSaved).
function ChallengeGame.server_saveLevel( self, test )
	if not self.building or self.world == nil or self.entry == nil then
		return
	end
	if self.testing then
		bv.log.warning( "The level is not saved during its test run" )
		return
	end
	bv.event.sendToWorld( self.world, "server_saveLevel", {
		data = type( self.entry.data ) == "table" and self.entry.data or {},
		levelFile = resolve( kLevelFile ),
		creationPrefix = kCreationPrefix,
		startCreationPrefix = kStartCreationPrefix,
		test = test == true
	} )
end

function ChallengeGame.server_onSaveLevel( self )
	self:server_saveLevel( false )
end

function ChallengeGame.server_onTestLevel( self )
	-- The run begins once the world reports the save; a Stop Test before that calls it off.
	self.testPending = not self.testing
	self:server_saveLevel( true )
end

-- The world wrote the level: { data = the level data as saved, test = whether a test run follows }.
function ChallengeGame.server_onLevelSaved( self, params )
	if not self.building or type( params ) ~= "table" or type( params.data ) ~= "table" then
		return
	end
	self.entry.data = params.data
	bv.log.info( "Challenge level '" .. tostring( self.entry.name ) .. "' saved with " ..
		tostring( #( params.data.levelCreations or {} ) ) .. " creations and " ..
		tostring( #( params.data.startCreations or {} ) ) .. " start creations" )
	if params.test and self.testPending then
		self.testPending = false
		self.testing = true
		self:server_beginLevel( self.levelIndex, true )
	end
end

-- Back to building the level as it was saved: what the run changed goes.
function ChallengeGame.server_onStopTest( self )
	self.testPending = false
	if not self.building or not self.testing then
		return
	end
	self.testing = false
	self:server_beginLevel( self.levelIndex, true )
end

function ChallengeGame.server_onPlayerJoined( self, player, isNewPlayer )
	if self.world ~= nil and ( isNewPlayer or player:getCharacter() == nil ) then
		local p = self.spawn
		bv.character.createCharacter( player, self.world, bv.vec3.new( p[1] or 0.0, p[2] or 0.0, p[3] or 0.7 ), 0.0, 0.0 )
	end
end

-- The level's world reports its goal reached: { uuid = the level's uuid text }.
function ChallengeGame.server_onLevelCompleted( self, params )
	if self.completed or type( params ) ~= "table" or params.uuid ~= ( self.entry and self.entry.uuid ) then
		return
	end
	self.completed = true
	local seconds = ( bv.game.getCurrentTick() - self.startTick ) / self.ticksPerSecond
	bv.challenge.levelCompleted( self.levelUuid, seconds )
	bv.log.info( "Challenge level '" .. tostring( self.entry.name ) .. "' completed in " .. string.format( "%.2f", seconds ) .. " s" )
	bv.challenge.stop()
	-- The HUD's clock stops at the recorded time.
	self.network:setClientData( { name = self.entry.name or "", startTick = self.startTick, time = timeText( seconds ) } )
	self.network:sendToClients( "client_onLevelCompleted", {
		name = self.entry.name or "",
		-- The texts are made here, from the times as they are recorded, so that the pop-up shows
		-- what the menu will show.
		time = timeText( seconds ),
		best = timeText( bv.challenge.getCompletionTime( self.levelUuid ) ),
		hasNext = self.levels[self.levelIndex + 1] ~= nil
	} )
end

-- A player's choice on the level-won pop-up.
function ChallengeGame.server_onMessageChoice( self, choice )
	if not self.completed then
		return
	end
	if choice == "Next" and self.levels[self.levelIndex + 1] ~= nil then
		self:server_beginLevel( self.levelIndex + 1, true )
	elseif choice == "Reset" then
		self:server_beginLevel( self.levelIndex, true )
	end
end

function ChallengeGame.server_onReset( self )
	if self.building and not self.testing then
		return
	end
	if self.levelIndex ~= nil then
		self:server_beginLevel( self.levelIndex, true )
	end
end

function ChallengeGame.server_onRestart( self )
	if self.building and not self.testing then
		return
	end
	if self.firstIndex ~= nil then
		self:server_beginLevel( self.firstIndex, true )
	end
end

-- The challenge HUD at the top of the screen: the level's name and the time since it began.
function ChallengeGame.client_onCreate( self )
	self.hud = bv.gui.createChallengeHUDGui()
	self.hud:setVisible( "Time", true )
	self.hud:open()
end

function ChallengeGame.client_onClientDataUpdate( self, data )
	if type( data ) ~= "table" then
		return
	end
	self.level = data
	if self.hud ~= nil then
		self.hud:setText( "LevelName", tostring( data.name or "" ) )
		-- No clock while the level is being built; a test run starts it from nought.
		self.hud:setVisible( "Time", data.building ~= true )
		self.shownTime = nil
	end
end

function ChallengeGame.client_onUpdate( self, dt )
	if self.hud == nil or self.level == nil then
		return
	end
	local text = self.level.time
	if text == nil and type( self.level.startTick ) == "number" then
		text = timeText( math.max( bv.game.getServerTick() - self.level.startTick, 0 ) / self.ticksPerSecond )
	end
	if text ~= nil and text ~= self.shownTime then
		self.shownTime = text
		self.hud:setText( "Time", text )
	end
end

function ChallengeGame.client_onLevelCompleted( self, info )
	if type( info ) ~= "table" then
		return
	end
	if self.message == nil then
		self.message = bv.gui.createChallengeMessageGui()
		self.message:setButtonCallback( "Next", "client_onMessageButton" )
		self.message:setButtonCallback( "Reset", "client_onMessageButton" )
	end
	self.hasNext = info.hasNext == true
	self.message:setText( "LevelName", tostring( info.name or "" ) )
	self.message:setText( "Time", tostring( info.time or "" ) )
	self.message:setText( "Record", "#{CHALLENGE_RECORD} " .. tostring( info.best or "" ) )
	self.message:setText( "Title", self.hasNext and "#{CHALLENGE_LEVEL_COMPLETE}" or "#{CHALLENGE_PACK_COMPLETE}" )
	self.message:setText( "Next", self.hasNext and "#{CHALLENGE_NEXT}" or "#{CHALLENGE_TO_MENU}" )
	self.message:open()
end

function ChallengeGame.client_onMessageButton( self, button )
	if self.message ~= nil then
		self.message:close()
	end
	if button == "Next" and not self.hasNext then
		bv.gui.exitToMenu()
		return
	end
	self.network:sendToServer( "server_onMessageChoice", button )
end
