-- The world of a challenge run: the flat build field, the creations of the level in play where the
-- level places them and its goal, a box around the pad; every player gets the level's start
-- creation on a lift of its own beside the spawn. The first player character to stand in the goal
-- tells the game, which records the completion. In the builder it also writes the level being
-- built: every creation in it as a blueprint of the level's folder (the one on a lift as the start
-- creation), the level file naming them and the pictures of the level for the menus.
ChallengeWorld = class()
ChallengeWorld.terrainKind = "flat"
ChallengeWorld.terrainScript = "$GAME_DATA/Scripts/terrain/CreativeTerrain.lua"
ChallengeWorld.enableAssets = false
ChallengeWorld.enableClutter = false
ChallengeWorld.enableHarvestables = false
-- The field reaches as far as the builder's: a level is played on the ground it was built on, and
-- the spawn at the origin stands in its middle rather than at the corner of a single cell.
ChallengeWorld.cellMinX = -6
ChallengeWorld.cellMaxX = 5
ChallengeWorld.cellMinY = -7
ChallengeWorld.cellMaxY = 6

local function vec3( list, default )
	if type( list ) ~= "table" then
		return default
	end
	return bv.vec3.new( tonumber( list[1] ) or 0.0, tonumber( list[2] ) or 0.0, tonumber( list[3] ) or 0.0 )
end

-- self.data: { flat = true, level = { uuid, goal = { position, halfSize }, placements = { { file =
-- a path the game resolved, position, transforms = the blueprint holds its bodies' places } },
-- startCreations = { paths the game resolved }, spawn = { x, y, z } } }
function ChallengeWorld.server_onCreate( self )
	local level = type( self.data ) == "table" and self.data.level or nil
	if type( level ) == "table" then
		self:server_loadLevel( level )
	end
end

-- The game moves on to another level (or plays this one again): every creation of the level before
-- goes (the level's, the players' and what their lifts hold), the level's own are placed and its
-- goal made; the players get its start creation again.
function ChallengeWorld.server_loadLevel( self, level )
	if type( level ) ~= "table" then
		return
	end
	for _, body in ipairs( bv.body.getAllBodies() ) do
		-- A body the player took apart is gone already.
		local found, shapes = pcall( body.getShapes, body )
		if found then
			for _, shape in ipairs( shapes ) do
				shape:destroyShape()
			end
		end
	end
	if self.goal ~= nil then
		bv.areaTrigger.destroy( self.goal )
		self.goal = nil
	end
	self.level = level
	self.bodies = {}
	for _, placement in ipairs( level.placements or {} ) do
		if type( placement.file ) == "string" then
			local bodies = bv.creation.importFromFile( nil, placement.file,
				vec3( placement.position, bv.vec3.new( 0, 0, 0 ) ), nil, placement.transforms == true )
			if bodies == nil then
				bv.log.error( "The level creation '" .. placement.file .. "' could not be placed" )
			else
				for _, body in ipairs( bodies ) do
					self.bodies[#self.bodies + 1] = body
				end
			end
		end
	end
	local goal = level.goal or {}
	self.goal = bv.areaTrigger.createBox( vec3( goal.halfSize, bv.vec3.new( 1.5, 1.5, 1.0 ) ),
		vec3( goal.position, bv.vec3.new( 0, 8, 1 ) ), nil, bv.areaTrigger.filter.character )
	self.goal:bindOnEnter( "server_onGoalEntered" )
	self.reached = false
	-- Players are handed the start creation once their character is there (server_onFixedUpdate).
	self.handedOut = {}
	local starts = level.startCreations or {}
	if #starts > 1 then
		bv.log.warning( "The level names " .. tostring( #starts ) .. " start creations: a player's lift " ..
			"holds one, only '" .. tostring( starts[1] ) .. "' is handed out" )
	end
end

-- The lift of the k-th player stands 3 m beside the spawn, each next one 3 m further: the cell of
-- its foot on the ground.
local function liftCell( spawn, k )
	local x = ( tonumber( spawn[1] ) or 0.0 ) + 3.0 * k
	local y = tonumber( spawn[2] ) or 0.0
	return bv.vec3.new( math.floor( x * 4 + 0.5 ), math.floor( y * 4 + 0.5 ), 0 )
end

-- The player's own copy of the level's start creation, on a lift of the player's beside the spawn
-- (the player's lift before lets go of what it held).
function ChallengeWorld.server_handOutStartCreation( self, player, k )
	local file = self.level.startCreations[1]
	local cell = liftCell( self.level.spawn or {}, k )
	local bodies = bv.creation.importFromFile( nil, file,
		bv.vec3.new( cell.x * 0.25, cell.y * 0.25, 2.0 ) )
	if bodies == nil or #bodies == 0 then
		bv.log.error( "The level's start creation '" .. file .. "' could not be handed out" )
		return
	end
	local _, level = bv.tool.checkLiftCollision( {}, cell, 0 )
	bv.player.placeLift( player, bodies, cell, level or 0, 0 )
end

function ChallengeWorld.server_onFixedUpdate( self )
	if self.level ~= nil and #( self.level.startCreations or {} ) > 0 then
		for k, player in ipairs( bv.player.getAllPlayers() ) do
			if not self.handedOut[player.id] and player:getCharacter() ~= nil then
				self.handedOut[player.id] = true
				self:server_handOutStartCreation( player, k )
			end
		end
	end
	-- A save followed by a test run is reported once the pictures of the level as it was saved are
	-- taken (the picture jobs run after the frame's ticks).
	if self.savedReport ~= nil then
		self.savedReport.ticks = self.savedReport.ticks - 1
		if self.savedReport.ticks <= 0 then
			local report = self.savedReport
			self.savedReport = nil
			bv.event.sendToGame( "server_onLevelSaved", { data = report.data, test = report.test } )
		end
	end
end

function ChallengeWorld.server_onGoalEntered( self, trigger, objects )
	if self.reached or not bv.challenge.hasStarted() then
		return
	end
	for _, object in ipairs( objects ) do
		if object:isPlayer() then
			self.reached = true
			bv.event.sendToGame( "server_onLevelCompleted", { uuid = self.level.uuid } )
			return
		end
	end
end

-- Whether a body of the creation stands on a lift.
local function onLift( bodies )
	for _, body in ipairs( bodies ) do
		if body:isOnLift() then
			return true
		end
	end
	return false
end

-- The builder's blueprints that the level named before the save, or that its numbering left past
-- the files it writes now, and that the saved level no longer names, go; files of other names and
-- every file the level names stay.
local function removeStaleFiles( before, data, prefixes )
	local kept = {}
	for _, key in ipairs( { "levelCreations", "startCreations" } ) do
		for _, file in ipairs( data[key] or {} ) do
			kept[file] = true
		end
	end
	local stale = {}
	for _, file in ipairs( before ) do
		stale[#stale + 1] = file
	end
	for prefix, count in pairs( prefixes ) do
		local n = count + 1
		while bv.json.fileExists( bv.challenge.resolveContentPath( prefix .. tostring( n ) .. ".blueprint" ) ) do
			stale[#stale + 1] = prefix .. tostring( n ) .. ".blueprint"
			n = n + 1
		end
	end
	for _, file in ipairs( stale ) do
		if type( file ) == "string" and not kept[file] and file:sub( 1, 14 ) == "$CONTENT_DATA/" and
			file:sub( -10 ) == ".blueprint" then
			kept[file] = true
			local ok, result = pcall( bv.challenge.removeCreationFile, file )
			if not ok then
				bv.log.error( "The level's old blueprint '" .. file .. "' was not removed: " .. tostring( result ) )
			end
		end
	end
end

-- The game saves the level being built: params = { data = the level's data, levelFile = its level
-- file resolved, creationPrefix and startCreationPrefix = the start of the creations' and the start
-- creations' blueprint names, test }. A creation on a lift is the level's start creation, written
-- without its place (it is handed out on a lift); every other creation is written with its bodies'
-- places. The level data names them as its level creations (in place of any placements it had,
-- which the creations now stand for) and start creations, the rest of the data and of the level
-- file is kept. The blueprints of creations the level no longer holds go, the menus' pictures of the
-- level are taken, and the game hears back with the data as saved.
function ChallengeWorld.server_saveLevel( self, params )
	if type( params ) ~= "table" or type( params.data ) ~= "table" or type( params.levelFile ) ~= "string" or
		type( params.creationPrefix ) ~= "string" or type( params.startCreationPrefix ) ~= "string" then
		return
	end
	local data = params.data
	local before = {}
	for _, key in ipairs( { "levelCreations", "startCreations" } ) do
		for _, file in ipairs( type( data[key] ) == "table" and data[key] or {} ) do
			before[#before + 1] = file
		end
	end
	local levelFiles, startFiles = {}, {}
	for _, bodies in ipairs( bv.body.getCreationsFromBodies( bv.body.getAllBodies() ) ) do
		local lifted = onLift( bodies )
		-- A start creation is written as moving bodies: on a lift it stands only as they do.
		local blueprint = lifted and bv.creation.exportToTable( bodies[1], false, true ) or
			bv.creation.exportToTable( bodies[1], true )
		if blueprint == nil then
			bv.log.error( "A creation of the level could not be written" )
		else
			local files = lifted and startFiles or levelFiles
			local file = ( lifted and params.startCreationPrefix or params.creationPrefix ) ..
				tostring( #files + 1 ) .. ".blueprint"
			bv.json.save( blueprint, bv.challenge.resolveContentPath( file ) )
			files[#files + 1] = file
		end
	end
	data.levelCreations = levelFiles
	data.startCreations = startFiles
	data.placements = nil
	local ok, root = pcall( bv.json.open, params.levelFile )
	if not ok or type( root ) ~= "table" then
		root = {}
	end
	root.data = data
	bv.json.save( root, params.levelFile )
	removeStaleFiles( before, data, { [params.creationPrefix] = #levelFiles,
		[params.startCreationPrefix] = #startFiles } )
	local taken, problem = pcall( bv.challenge.takePicturesForMenu )
	if not taken then
		bv.log.error( "The level's pictures for the menus were not taken: " .. tostring( problem ) )
	end
	if params.test == true then
		self.savedReport = { data = data, test = true, ticks = 10 }
	else
		bv.event.sendToGame( "server_onLevelSaved", { data = data, test = false } )
	end
end
