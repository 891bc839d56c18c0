-- The player of the survival game: its inventory and carried items are kept by the engine. The host
-- keeps the survivor's health, food, water and breath and the logbook entries it has found, saves
-- them with the player and sends them to the player's own client, whose status HUD shows the bars,
-- the items gained and the unread logbook mark. The client also tracks the first quest of a new
-- survivor. Eating and drinking restore food and water; a survivor whose health runs out is downed
-- and, a few seconds later, stands up again with every stat full and its items kept: at the bed it
-- last lay in, or at the spawn when it has none. In the world's water the survivor swims, and with
-- its eyes under the surface it dives: breath runs out under water and comes back above it.
dofile( "$SURVIVAL_DATA/Scripts/game/survival_items.lua" )
dofile( "$GAME_DATA/Scripts/game/world_water.lua" )

SurvivalPlayer = class()

SurvivalPlayer.firstQuest = {
	name = "FirstShelter",
	title = "A place to start",
	tasks = {
		{ name = "Wood", text = "Chop a tree for wood" },
		{ name = "Stone", text = "Break a boulder for stone" },
		{ name = "Workbench", text = "Craft a workbench", complete = false }
	}
}

SurvivalPlayer.ticksPerSecond = 40

-- Each stat runs from 0 to its maximum, which its bar shows at a range of maximum + 1. Health is
-- kept in tenths of a percent, so that its loss caption reads in percent; the others in percent.
SurvivalPlayer.maxHealth = 1000
SurvivalPlayer.maxFood = 100
SurvivalPlayer.maxWater = 100
SurvivalPlayer.maxBreath = 100

-- Rates in units a second. Food lasts 20 minutes, water 12; breath 30 seconds under water and
-- comes back within 3 above it. An empty food or water bar costs health over 5 minutes, no breath
-- within 20 seconds; fed and watered above a fifth, health comes back over 10 minutes.
SurvivalPlayer.foodLoss = 100 / 1200
SurvivalPlayer.waterLoss = 100 / 720
SurvivalPlayer.breathLoss = 100 / 30
SurvivalPlayer.breathGain = 100 / 3
SurvivalPlayer.starvingLoss = 1000 / 300
SurvivalPlayer.drowningLoss = 1000 / 20
SurvivalPlayer.healthGain = 1000 / 600
SurvivalPlayer.wellFedFraction = 0.2

SurvivalPlayer.bars = { "Health", "Food", "Water", "Breath" }

-- How long a downed survivor lies before it respawns, in seconds.
SurvivalPlayer.respawnDelay = 5

-- The logbook entries a survivor can find: the crash site's from the start, the others by coming
-- within reach of where they lie (x, y in metres). Their texts come from the logbook's catalogue.
SurvivalPlayer.logFinds = {
	{ uuid = "6c0f1d52-3b7e-4a61-9a0c-1f3e5d7b9a01", atStart = true },
	-- The note pinned to the storage chest beside the spawn.
	{ uuid = "6c0f1d52-3b7e-4a61-9a0c-1f3e5d7b9a02", x = 5.0, y = 5.0, reach = 2.0 },
	{ uuid = "6c0f1d52-3b7e-4a61-9a0c-1f3e5d7b9a03", x = -60.0, y = 84.0, reach = 16.0 },
}
-- How often, in ticks, the host looks whether the character came near an entry.
SurvivalPlayer.findInterval = 20

local function clamp( value, high )
	return math.max( 0, math.min( high, value ) )
end

-- What a bar shows: a whole number that reads empty only when the stat is all gone.
local function shown( value )
	return math.ceil( value - 1e-6 )
end

-- Host ---------------------------------------------------------------------------------------------

function SurvivalPlayer.server_onCreate( self )
	local saved = self.storage:load()
	self.sv = { stats = {}, logs = {}, sent = {}, ticks = 0, water = { swimming = false, diving = false } }
	local stats = type( saved ) == "table" and type( saved.stats ) == "table" and saved.stats or {}
	for _, bar in ipairs( self.bars ) do
		local high = self["max" .. bar]
		self.sv.stats[bar] = type( stats[bar] ) == "number" and clamp( stats[bar], high ) or high
	end
	if type( saved ) == "table" and type( saved.logs ) == "table" then
		for _, entry in ipairs( saved.logs ) do
			if type( entry ) == "table" and type( entry.uuid ) == "string" then
				self.sv.logs[#self.sv.logs + 1] = { uuid = entry.uuid, read = entry.read == true }
			end
		end
	else
		for _, find in ipairs( self.logFinds ) do
			if find.atStart then
				self.sv.logs[#self.sv.logs + 1] = { uuid = find.uuid, read = false }
			end
		end
	end
	local bed = type( saved ) == "table" and saved.bed or nil
	if type( bed ) == "table" and type( bed.id ) == "number" and type( bed.x ) == "number"
		and type( bed.y ) == "number" and type( bed.z ) == "number" then
		self.sv.bed = { id = bed.id, x = bed.x, y = bed.y, z = bed.z }
		if type( bed.shape ) == "Shape" and type( bed.offset ) == "Vec3" then
			self.sv.bed.shape, self.sv.bed.offset = bed.shape, bed.offset
		end
	end
	self:sv_save()
end

function SurvivalPlayer.sv_save( self )
	local stats = {}
	for _, bar in ipairs( self.bars ) do
		stats[bar] = self.sv.stats[bar]
	end
	self.storage:save( { stats = stats, logs = self.sv.logs, bed = self.sv.bed } )
end

function SurvivalPlayer.sv_isUnderWater( self )
	local character = self.player:getCharacter()
	return character ~= nil and character:isDiving()
end

-- Sets the character swimming and diving by the water it is in.
function SurvivalPlayer.sv_stepWater( self )
	WorldWater.step( self.sv.water, self.player:getCharacter() )
end

-- One tick of the stats: food and water run down, breath follows the water, and health pays for
-- what is missing or slowly comes back.
function SurvivalPlayer.sv_stepStats( self, dt )
	local s = self.sv.stats
	s.Food = clamp( s.Food - self.foodLoss * dt, self.maxFood )
	s.Water = clamp( s.Water - self.waterLoss * dt, self.maxWater )
	if self:sv_isUnderWater() then
		s.Breath = clamp( s.Breath - self.breathLoss * dt, self.maxBreath )
	else
		s.Breath = clamp( s.Breath + self.breathGain * dt, self.maxBreath )
	end
	local health = s.Health
	if s.Food <= 0 or s.Water <= 0 then
		health = health - self.starvingLoss * dt
	end
	if s.Breath <= 0 then
		health = health - self.drowningLoss * dt
	end
	if health == s.Health and s.Food >= self.maxFood * self.wellFedFraction
		and s.Water >= self.maxWater * self.wellFedFraction then
		health = health + self.healthGain * dt
	end
	s.Health = clamp( health, self.maxHealth )
end

-- The bars whose shown value changed since they were last sent (all of them when asked).
function SurvivalPlayer.sv_sendStats( self, all )
	local changed = {}
	local any = false
	for _, bar in ipairs( self.bars ) do
		local value = shown( self.sv.stats[bar] )
		if all or self.sv.sent[bar] ~= value then
			changed[bar] = value
			self.sv.sent[bar] = value
			any = true
		end
	end
	if any then
		self.network:sendToClient( self.player, "cl_n_onStats", changed )
	end
	return any
end

function SurvivalPlayer.sv_sendLogs( self )
	self.network:sendToClient( self.player, "cl_n_onLogs", self.sv.logs )
end

function SurvivalPlayer.sv_hasLog( self, uuid )
	for _, entry in ipairs( self.sv.logs ) do
		if entry.uuid == uuid then
			return true
		end
	end
	return false
end

-- Finds the entries the character has come near; true when one was new.
function SurvivalPlayer.sv_findLogs( self )
	local character = self.player:getCharacter()
	if character == nil then
		return false
	end
	local p = character:getWorldPosition()
	local found = false
	for _, find in ipairs( self.logFinds ) do
		if find.reach ~= nil and not self:sv_hasLog( find.uuid ) then
			local dx, dy = p.x - find.x, p.y - find.y
			if dx * dx + dy * dy <= find.reach * find.reach then
				self.sv.logs[#self.sv.logs + 1] = { uuid = find.uuid, read = false }
				found = true
			end
		end
	end
	return found
end

-- Health gone: the character is downed and the respawn counted down. The stats stand still
-- meanwhile.
function SurvivalPlayer.sv_down( self )
	self.sv.downedTicks = self.respawnDelay * self.ticksPerSecond
	local character = self.player:getCharacter()
	if character ~= nil then
		character:setDowned( true )
	end
end

-- Back on its feet at its bed, or at the spawn without one (the game knows where), every stat
-- full; the inventory stays as it was.
function SurvivalPlayer.sv_respawn( self )
	self.sv.downedTicks = nil
	for _, bar in ipairs( self.bars ) do
		self.sv.stats[bar] = self["max" .. bar]
	end
	local character = self.player:getCharacter()
	if character ~= nil then
		character:setDowned( false )
	end
	bv.event.sendToGame( "sv_e_respawn", { player = self.player, position = self:sv_bedWakePosition() } )
end

-- Where the survivor wakes at its bed, nil without one: as far from the bed's shape as when it lay
-- down, from wherever the shape is now (a bed on a creation that drove off), or where the bed
-- stood then when its shape is not there (its cell unloaded, a save that kept no shape).
function SurvivalPlayer.sv_bedWakePosition( self )
	local bed = self.sv.bed
	if bed == nil then
		return nil
	end
	local position = bv.vec3.new( bed.x, bed.y, bed.z )
	if bed.shape ~= nil and bed.offset ~= nil and bv.exists( bed.shape ) then
		position = bed.shape:getWorldPosition() + bed.offset
	end
	return position
end

-- A bed the survivor lay down in: { bed = its interactable id, position = where to wake, shape = the
-- bed's shape (optional) }.
function SurvivalPlayer.sv_e_setBed( self, params )
	if self.sv == nil or type( params ) ~= "table" or type( params.bed ) ~= "number"
		or type( params.position ) ~= "Vec3" then
		return
	end
	local p = params.position
	self.sv.bed = { id = params.bed, x = p.x, y = p.y, z = p.z }
	if type( params.shape ) == "Shape" and bv.exists( params.shape ) then
		self.sv.bed.shape = params.shape
		self.sv.bed.offset = p - params.shape:getWorldPosition()
	end
	self:sv_save()
end

-- A bed was taken down: when it was the survivor's, it wakes at the spawn again.
function SurvivalPlayer.sv_e_bedRemoved( self, id )
	if self.sv ~= nil and self.sv.bed ~= nil and self.sv.bed.id == id then
		self.sv.bed = nil
		self:sv_save()
	end
end

function SurvivalPlayer.sv_isDowned( self )
	return self.sv ~= nil and self.sv.downedTicks ~= nil
end

function SurvivalPlayer.server_onFixedUpdate( self )
	if self.sv == nil then
		return
	end
	self.sv.ticks = self.sv.ticks + 1
	self:sv_stepWater()
	if self:sv_isDowned() then
		self.sv.downedTicks = self.sv.downedTicks - 1
		if self.sv.downedTicks > 0 then
			return
		end
		self:sv_respawn()
	else
		-- A survivor saved with no health left goes down at once rather than heal.
		if self.sv.stats.Health > 0 then
			self:sv_stepStats( 1 / self.ticksPerSecond )
		end
		if self.sv.stats.Health <= 0 then
			self:sv_down()
		end
	end
	local changed = self:sv_sendStats( false )
	if self.sv.ticks % self.findInterval == 0 and self:sv_findLogs() then
		self:sv_sendLogs()
		changed = true
	end
	if changed then
		self:sv_save()
	end
end

-- The owning client asks for everything once its HUD is up.
function SurvivalPlayer.sv_n_requestState( self, _, player )
	if player == nil or player:getId() ~= self.player:getId() then
		return
	end
	self:sv_sendStats( true )
	self:sv_sendLogs()
end

-- The owning client has read its logbook.
function SurvivalPlayer.sv_n_markLogsRead( self, _, player )
	if player == nil or player:getId() ~= self.player:getId() then
		return
	end
	for _, entry in ipairs( self.sv.logs ) do
		entry.read = true
	end
	self:sv_save()
	self:sv_sendLogs()
end

-- Eats or drinks one of the item (a uuid text naming one of SurvivalConsumables) from the
-- inventory: the item is spent in one transaction and only then is the stat raised. Nothing happens
-- while downed, while that stat is full or when the inventory holds none.
function SurvivalPlayer.sv_e_onConsume( self, item )
	local effect = type( item ) == "string" and SurvivalConsumables[item] or nil
	if effect == nil or self.sv == nil or self:sv_isDowned() then
		return
	end
	local stats, high = self.sv.stats, self["max" .. effect.stat]
	local inventory = self.player:getInventory()
	if stats[effect.stat] >= high or inventory == nil or not bv.container.beginTransaction() then
		return
	end
	bv.container.spend( inventory, bv.uuid.new( item ), 1 )
	if not bv.container.endTransaction() then
		return
	end
	stats[effect.stat] = clamp( stats[effect.stat] + effect.amount, high )
	self:sv_sendStats( false )
	self:sv_save()
end

-- What a committed transaction changed in the survivor's inventory: every item that came in
-- (harvested, crafted, traded, taken from a chest, given back by a removed block) shows as a pickup
-- row on the owning client. The hands' container is not shown.
function SurvivalPlayer.server_onInventoryChanges( self, container, changes )
	local inventory = self.player:getInventory()
	if inventory == nil or container == nil or container.id ~= inventory.id or type( changes ) ~= "table" then
		return
	end
	local rows = {}
	for _, change in ipairs( changes ) do
		if change.difference > 0 then
			rows[#rows + 1] = { uuid = tostring( change.uuid ), quantity = change.difference }
		end
	end
	if #rows > 0 then
		self.network:sendToClient( self.player, "cl_n_onPickups", rows )
	end
end

-- Host scripts that give the survivor items its inventory does not show report them here:
-- { { uuid = text, quantity = n }, ... }. The owning client shows one pickup row each.
function SurvivalPlayer.sv_e_onItemsGained( self, items )
	if type( items ) ~= "table" then
		return
	end
	local rows = {}
	for _, item in ipairs( items ) do
		if type( item ) == "table" and type( item.uuid ) == "string" and type( item.quantity ) == "number"
			and item.quantity > 0 then
			rows[#rows + 1] = { uuid = item.uuid, quantity = math.floor( item.quantity ) }
		end
	end
	if #rows > 0 then
		self.network:sendToClient( self.player, "cl_n_onPickups", rows )
	end
end

-- Owning client ------------------------------------------------------------------------------------

function SurvivalPlayer.client_onCreate( self )
	if self.player:getId() ~= bv.localPlayer.getId() then
		return
	end
	self.cl = { logs = {} }
	self.hud = bv.gui.createSurvivalHudGui()
	for _, bar in ipairs( self.bars ) do
		local high = self["max" .. bar]
		self.hud:setSliderData( bar, high + 1, high )
	end
	self.hud:open()
	local quest = SurvivalPlayer.firstQuest
	self.questTracker = bv.gui.createQuestTrackerGui()
	self.questTracker:trackQuest( quest.name, quest.title, true, quest.tasks )
	self.questTracker:open()
	-- The logbook tool reads the found entries here and says when they have been read. It runs in
	-- its own callbacks, which may not use this instance's network: the mark waits for this
	-- instance's next update.
	local logbook = { entries = self.cl.logs, readPending = false }
	function logbook.markRead()
		logbook.readPending = true
	end
	self.cl.logbook = logbook
	self.player:setClientPublicData( { logbook = logbook } )
	self.network:sendToServer( "sv_n_requestState" )
end

function SurvivalPlayer.cl_n_onStats( self, stats )
	if self.hud == nil or type( stats ) ~= "table" then
		return
	end
	for _, bar in ipairs( self.bars ) do
		if type( stats[bar] ) == "number" then
			self.hud:setSliderPosition( bar, stats[bar] )
		end
	end
end

function SurvivalPlayer.cl_n_onLogs( self, logs )
	if self.cl == nil or type( logs ) ~= "table" then
		return
	end
	local entries = self.cl.logs
	for i = #entries, 1, -1 do
		entries[i] = nil
	end
	local unread = false
	for _, entry in ipairs( logs ) do
		entries[#entries + 1] = { uuid = entry.uuid, read = entry.read == true }
		unread = unread or entry.read ~= true
	end
	self.hud:setVisible( "LogbookNotification", unread )
end

function SurvivalPlayer.cl_n_onPickups( self, rows )
	if self.hud == nil or type( rows ) ~= "table" then
		return
	end
	for _, row in ipairs( rows ) do
		self.hud:addToPickupDisplay( bv.uuid.new( row.uuid ), row.quantity )
	end
end

function SurvivalPlayer.client_onFixedUpdate( self )
	if self.cl ~= nil and self.cl.logbook.readPending then
		self.cl.logbook.readPending = false
		self:cl_markLogsRead()
	end
end

function SurvivalPlayer.cl_markLogsRead( self )
	for _, entry in ipairs( self.cl.logs ) do
		entry.read = true
	end
	self.hud:setVisible( "LogbookNotification", false )
	self.network:sendToServer( "sv_n_markLogsRead" )
end
