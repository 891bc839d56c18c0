-- The craft bot: a station that crafts the recipes of craftbot.json for the player who uses it. Its
-- window lists the recipes against what the player holds; Craft asks the host, which spends the
-- ingredients from that player's inventory in one transaction and starts the recipe in a free
-- unlocked slot. A slot counts down on the host and is then collected into the collecting player's
-- inventory (in one transaction, only when it all fits). Upgrading spends metal salvage and opens two
-- more slots. Every client's window shows the slots the host last published.
dofile( "$SURVIVAL_DATA/Scripts/game/survival_items.lua" )

Craftbot = class()
Craftbot.maxParentCount = 0
Craftbot.maxChildCount = 0
Craftbot.slotCount = 8
Craftbot.ticksPerSecond = 40
-- Slots open at level 1, and two more at each level after it.
Craftbot.maxLevel = 4
Craftbot.upgradeCost = 5
-- While a slot crafts, the host publishes the slots this often (ticks).
Craftbot.publishInterval = 10

local function recipes()
	Craftbot.recipeList = Craftbot.recipeList or bv.json.open( SurvivalRecipeFiles.craftbot ) or {}
	return Craftbot.recipeList
end

local function unlockedSlots( level )
	return math.min( Craftbot.slotCount, 2 * level )
end

-- Server ------------------------------------------------------------------------------------------

function Craftbot.server_onCreate( self )
	local saved = self.storage:load()
	self.sv = type( saved ) == "table" and saved or {}
	self.sv.level = self.sv.level or 1
	-- One entry a slot (false while empty), so that the list stays an array on the wire.
	local processes = {}
	for s = 1, self.slotCount do
		processes[s] = type( self.sv.processes ) == "table" and self.sv.processes[s] or false
	end
	self.sv.processes = processes
	self.sv.ticks = 0
	self:sv_publish()
end

function Craftbot.sv_save( self )
	self.storage:save( { level = self.sv.level, processes = self.sv.processes } )
end

function Craftbot.sv_publish( self )
	self.network:setClientData( { level = self.sv.level, processes = self.sv.processes } )
end

-- The window's Craft: { index = the recipe's position from 0 }.
function Craftbot.sv_n_craft( self, params, player )
	if type( params ) ~= "table" or type( params.index ) ~= "number" or player == nil then
		return
	end
	local recipe = recipes()[math.floor( params.index ) + 1]
	local inventory = player:getInventory()
	if recipe == nil or inventory == nil then
		return
	end
	local slot = nil
	for s = 0, unlockedSlots( self.sv.level ) - 1 do
		if slot == nil and not self.sv.processes[s + 1] then
			slot = s
		end
	end
	if slot == nil then
		return
	end
	if not bv.container.beginTransaction() then
		return
	end
	for _, ingredient in ipairs( recipe.ingredientList or {} ) do
		local quantity = ingredient.quantity or 1
		if bv.container.spend( inventory, bv.uuid.new( ingredient.itemId ), quantity ) ~= quantity then
			bv.container.abortTransaction()
			return
		end
	end
	if not bv.container.endTransaction() then
		return
	end
	local ticks = math.max( 1, math.floor( ( recipe.craftTime or 0 ) * self.ticksPerSecond ) )
	self.sv.processes[slot + 1] = { itemId = recipe.itemId, quantity = recipe.quantity or 1,
		remainingTicks = ticks, craftTime = ticks }
	self:sv_save()
	self:sv_publish()
end

-- The window's Collect: { slot = the slot's number from 0 }.
function Craftbot.sv_n_collect( self, params, player )
	if type( params ) ~= "table" or type( params.slot ) ~= "number" or player == nil then
		return
	end
	local slot = math.floor( params.slot )
	local process = self.sv.processes[slot + 1]
	local inventory = player:getInventory()
	if not process or process.remainingTicks > 0 or inventory == nil then
		return
	end
	if not bv.container.beginTransaction() then
		return
	end
	if bv.container.collect( inventory, bv.uuid.new( process.itemId ), process.quantity ) ~= process.quantity then
		bv.container.abortTransaction()
		return
	end
	if bv.container.endTransaction() then
		self.sv.processes[slot + 1] = false
		self:sv_save()
		self:sv_publish()
	end
end

function Craftbot.sv_n_upgrade( self, params, player )
	local inventory = player ~= nil and player:getInventory() or nil
	if inventory == nil or self.sv.level >= self.maxLevel then
		return
	end
	local cost = self.upgradeCost * self.sv.level
	if not bv.container.beginTransaction() then
		return
	end
	if bv.container.spend( inventory, bv.uuid.new( SurvivalItems.metal ), cost ) ~= cost then
		bv.container.abortTransaction()
		return
	end
	if bv.container.endTransaction() then
		self.sv.level = self.sv.level + 1
		self:sv_save()
		self:sv_publish()
	end
end

function Craftbot.server_onFixedUpdate( self, dt )
	local crafting, finished = false, false
	for s = 1, self.slotCount do
		local process = self.sv.processes[s]
		if process and process.remainingTicks > 0 then
			process.remainingTicks = process.remainingTicks - 1
			crafting = true
			finished = finished or process.remainingTicks == 0
		end
	end
	self.sv.ticks = self.sv.ticks + 1
	if finished then
		self:sv_save()
	end
	if finished or ( crafting and self.sv.ticks % self.publishInterval == 0 ) then
		self:sv_publish()
	end
end

-- Client ------------------------------------------------------------------------------------------

function Craftbot.client_onCreate( self )
	self.cl = self.cl or { level = 1, processes = {} }
	self.cl.gui = bv.gui.createCraftBotGui()
	if self.cl.gui == nil then
		return
	end
	self.cl.gui:addGridItemsFromFile( "RecipeGrid", SurvivalRecipeFiles.craftbot )
	self.cl.gui:setGridButtonCallback( "Craft", "cl_onCraft" )
	self.cl.gui:setGridButtonCallback( "Collect", "cl_onCollect" )
	self.cl.gui:setButtonCallback( "Upgrade", "cl_onUpgrade" )
	self:cl_showSlots()
end

function Craftbot.client_onDestroy( self )
	if self.cl ~= nil and self.cl.gui ~= nil then
		self.cl.gui:destroy()
		self.cl.gui = nil
	end
end

function Craftbot.client_onInteract( self, character, state )
	if not state or self.cl == nil or self.cl.gui == nil then
		return
	end
	local inventory = bv.localPlayer.getPlayer():getInventory()
	if inventory ~= nil then
		self.cl.gui:setContainers( "", { inventory } )
	end
	self:cl_showUpgrade()
	self.cl.gui:open()
	-- Drawn again while the window shows: a slot that finished while it was closed sparkles.
	self:cl_showSlots()
end

function Craftbot.client_onClientDataUpdate( self, data )
	if type( data ) ~= "table" then
		return
	end
	self.cl = self.cl or { level = 1, processes = {} }
	self.cl.level = data.level or 1
	self.cl.processes = data.processes or {}
	self:cl_showSlots()
	self:cl_showUpgrade()
end

function Craftbot.cl_showSlots( self )
	if self.cl == nil or self.cl.gui == nil then
		return
	end
	local open = unlockedSlots( self.cl.level )
	for s = 0, self.slotCount - 1 do
		local slot = { locked = s >= open, unlockLevel = math.floor( s / 2 ) + 1 }
		local process = self.cl.processes[s + 1]
		if process and s < open then
			slot.itemId = process.itemId
			slot.remainingTicks = process.remainingTicks
			slot.craftTime = process.craftTime
		end
		self.cl.gui:setGridItem( "ProcessGrid", s, slot )
	end
end

function Craftbot.cl_showUpgrade( self )
	if self.cl == nil or self.cl.gui == nil then
		return
	end
	local inventory = bv.localPlayer.getPlayer():getInventory()
	local available = inventory ~= nil and bv.container.totalQuantity( inventory, bv.uuid.new( SurvivalItems.metal ) ) or 0
	local cost = self.cl.level < self.maxLevel and self.upgradeCost * self.cl.level or 0
	self.cl.gui:setData( "Upgrade", { cost = cost, available = self.cl.level < self.maxLevel and available or 0 } )
end

function Craftbot.cl_onCraft( self, button, index, data )
	self.network:sendToServer( "sv_n_craft", { index = index } )
end

function Craftbot.cl_onCollect( self, button, slot, data )
	self.network:sendToServer( "sv_n_collect", { slot = slot } )
end

function Craftbot.cl_onUpgrade( self, button )
	self.network:sendToServer( "sv_n_upgrade" )
end
