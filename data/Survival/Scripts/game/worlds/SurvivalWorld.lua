-- The world of the survival game: the creative ground (a flat field around the spawn, hills beyond,
-- a pond south of it) with trees, boulders, metal heaps and berry bushes on the cells around the
-- spawn, and the stations and a bench beside it. A harvestable broken by a player asks this world to
-- grow it again after its definition's respawn time.
dofile( "$SURVIVAL_DATA/Scripts/game/survival_items.lua" )
dofile( "$GAME_DATA/Scripts/game/world_water.lua" )

SurvivalWorld = class()
SurvivalWorld.terrainKind = "terrain"
SurvivalWorld.terrainScript = "$GAME_DATA/Scripts/terrain/CreativeTerrain.lua"
-- The creative ground has no terrain assets; a survival world without them is lit as outdoors.
SurvivalWorld.enableAssets = false
SurvivalWorld.harvestableRadius = 1
-- As far as the creative ground reaches: the survival game's own default is the spawn's cell alone,
-- whose border would wall the survivor in and keep the neighbouring cells' harvestables from growing.
SurvivalWorld.cellMinX = -16
SurvivalWorld.cellMaxX = 15
SurvivalWorld.cellMinY = -16
SurvivalWorld.cellMaxY = 15
SurvivalWorld.kinds = {
	tree = "hvs_survival_tree",
	boulder = "hvs_survival_boulder",
	metalheap = "hvs_survival_metalheap",
	berrybush = "hvs_farmables_berrybush",
}
-- Places of each cell's harvestables in metres from its corner (cells are 64 m); the spawn's own
-- corner stays free to build on, but for the craft bot, the station hub and the trader that stand
-- a few steps from the spawn.
SurvivalWorld.layout = {
	{ "tree", 12.0, 20.0 }, { "tree", 40.0, 9.0 }, { "tree", 52.0, 44.0 },
	{ "boulder", 24.0, 50.0 }, { "boulder", 46.0, 28.0 }, { "metalheap", 30.0, 36.0 },
	{ "berrybush", 4.0, 30.0 }, { "berrybush", 58.0, 14.0 },
}

function SurvivalWorld.server_onCreate( self )
	self.respawns = {}
	self.ticks = 0
	self.water = {}
end

-- The water of a cell pushes what floats in it: one water area trigger for each of the cell's
-- water volumes, made while the cell is loaded.
function SurvivalWorld.server_onCellLoaded( self, x, y )
	self.water = self.water or {}
	WorldWater.addCell( self.water, x, y )
end

function SurvivalWorld.server_onCellUnloaded( self, x, y )
	self.water = self.water or {}
	WorldWater.removeCell( self.water, x, y )
end

-- A harvestable's uuid by its definition name (the generated item table holds them).
local function harvestableUuid( name )
	return SurvivalHarvestables ~= nil and SurvivalHarvestables[name] or nil
end

-- Every station stands inside the spawn's own cell (x and y from 0 to 64): a part made in a
-- neighbouring cell that has not loaded yet would be unloaded the moment it is made.
SurvivalWorld.stations = {
	{ item = "craftbot", position = { 0.0, 2.5, 0.0 } },
	{ item = "wrencherStation", position = { 2.0, 2.5, 0.0 } },
	{ item = "trader", position = { 4.0, 2.5, 0.0 } },
	{ item = "workbench", position = { 6.0, 2.5, 0.0 } },
	{ item = "dressbot", position = { 3.0, 5.0, 0.0 } },
	{ item = "chest", position = { 5.0, 5.0, 0.0 } },
	{ item = "recipeboard", position = { 1.5, 5.0, 0.0 } },
}

-- The kinematics that stand near the spawn: a bench beside the stations, placed by its seat's top
-- (its origin), 0.45 m over the field.
SurvivalWorld.kinematics = {
	{ kind = "kin_survival_bench", position = { 9.0, 3.5, 0.45 } },
}

function SurvivalWorld.server_onCellCreated( self, x, y )
	self:server_onCellLoaded( x, y )
	if math.abs( x ) > self.harvestableRadius or math.abs( y ) > self.harvestableRadius then
		return
	end
	if x == 0 and y == 0 and SurvivalItems ~= nil then
		for _, station in ipairs( self.stations ) do
			local uuid = SurvivalItems[station.item]
			local p = station.position
			if uuid ~= nil then
				bv.shape.createPart( bv.uuid.new( uuid ), bv.vec3.new( p[1], p[2], p[3] ), bv.quat.identity(), false )
			end
		end
		for _, kinematic in ipairs( self.kinematics ) do
			local uuid = SurvivalKinematics ~= nil and SurvivalKinematics[kinematic.kind] or nil
			local p = kinematic.position
			if uuid ~= nil then
				bv.harvestable.create( bv.uuid.new( uuid ), bv.vec3.new( p[1], p[2], p[3] ) )
			end
		end
	end
	for _, place in ipairs( self.layout ) do
		local uuid = harvestableUuid( self.kinds[place[1]] )
		if uuid ~= nil then
			bv.harvestable.create( bv.uuid.new( uuid ), bv.vec3.new( x * 64.0 + place[2], y * 64.0 + place[3], 0.0 ) )
		end
	end
end

-- { uuid = text, position = Vec3, ticks = respawn time }
function SurvivalWorld.sv_respawnHarvestable( self, params )
	if type( params ) == "table" and params.uuid ~= nil and params.position ~= nil then
		self.respawns = self.respawns or {}
		self.respawns[#self.respawns + 1] = { uuid = params.uuid, position = params.position,
			due = ( self.ticks or 0 ) + math.max( 1, params.ticks or 2400 ) }
	end
end

function SurvivalWorld.server_onFixedUpdate( self )
	self.ticks = ( self.ticks or 0 ) + 1
	local respawns = self.respawns or {}
	local kept = {}
	for _, entry in ipairs( respawns ) do
		if entry.due <= self.ticks then
			bv.harvestable.create( bv.uuid.new( entry.uuid ), entry.position )
		else
			kept[#kept + 1] = entry
		end
	end
	self.respawns = kept
end
