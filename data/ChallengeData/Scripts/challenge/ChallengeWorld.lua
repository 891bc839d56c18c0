-- The world of a challenge run: the flat build field, the creations of the level in play where the
-- level places them and its goal, a box around the pad. The first player character to stand in the
-- goal tells the game, which records the completion. In the builder it also writes the level being
-- built: every creation in it as a blueprint of the level's folder and the level file naming them.
ChallengeWorld = class()
ChallengeWorld.terrainKind = "flat"
ChallengeWorld.terrainScript = "$GAME_DATA/Scripts/terrain/CreativeTerrain.lua"
ChallengeWorld.enableAssets = false
ChallengeWorld.enableClutter = false
ChallengeWorld.enableHarvestables = false

local function vec3( list, default )
	if type( list ) ~= "table" then
		return default
	end
	return bv.vec3.new( tonumber( list[1] ) or 0.0, tonumber( list[2] ) or 0.0, tonumber( list[3] ) or 0.0 )
end

-- self.data: { flat = true, level = { uuid, goal = { position, halfSize }, placements = { { file =
-- a path the game resolved, position, transforms = the blueprint holds its bodies' places }
-- }, clearAll = every body goes when the level is built again } }
function ChallengeWorld.server_onCreate( self )
	local level = type( self.data ) == "table" and self.data.level or nil
	if type( level ) == "table" then
		self:server_loadLevel( level )
	end
end

-- The game moves on to another level (or plays this one again): the creations of the level before
-- go, the level's own are placed and its goal made.
function ChallengeWorld.server_loadLevel( self, level )
	if type( level ) ~= "table" then
		return
	end
	local old = self.bodies or {}
	if level.clearAll then
		old = bv.body.getAllBodies()
	end
	for _, body in ipairs( old ) do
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

-- The game saves the level being built: params = { data = the level's data, levelFile = its level
-- file resolved, creationPrefix = the start of the creations' blueprint names, test }. Each
-- creation is written with its bodies' places; the level data names them as its level creations
-- (in place of any placements it had, which the creations now stand for), the rest of the data
-- and of the level file is kept. The game hears back with the data as saved.
function ChallengeWorld.server_saveLevel( self, params )
	if type( params ) ~= "table" or type( params.data ) ~= "table" or type( params.levelFile ) ~= "string" then
		return
	end
	local data = params.data
	local files = {}
	for i, bodies in ipairs( bv.body.getCreationsFromBodies( bv.body.getAllBodies() ) ) do
		local blueprint = bv.creation.exportToTable( bodies[1], true )
		if blueprint == nil then
			bv.log.error( "A creation of the level could not be written" )
		else
			local file = params.creationPrefix .. tostring( i ) .. ".blueprint"
			bv.json.save( blueprint, bv.challenge.resolveContentPath( file ) )
			files[#files + 1] = file
		end
	end
	data.levelCreations = files
	data.placements = nil
	local ok, root = pcall( bv.json.open, params.levelFile )
	if not ok or type( root ) ~= "table" then
		root = {}
	end
	root.data = data
	bv.json.save( root, params.levelFile )
	bv.event.sendToGame( "server_onLevelSaved", { data = data, test = params.test == true } )
end
