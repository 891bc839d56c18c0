-- The dress bot: a station that turns a garment box into a garment. Its window shows the boxes the
-- player holds; a box dragged into the slot shows what it costs in fabric, and Craft asks the host,
-- which takes the box and the fabric from that player's inventory in one transaction (nothing
-- changes when either is short) and starts the craft. The host counts the craft down and every
-- client's window shows the progress it publishes; once done, Unbox opens the box for the player
-- (the window unlocks a garment of its tier) and tells the host, which empties the station.
dofile( "$SURVIVAL_DATA/Scripts/game/survival_items.lua" )

Dressbot = class()
Dressbot.maxParentCount = 0
Dressbot.maxChildCount = 0
Dressbot.ticksPerSecond = 40
-- While a box is being crafted, the host publishes its progress this often (ticks).
Dressbot.publishInterval = 10

local function recipes()
	Dressbot.recipeList = Dressbot.recipeList or bv.json.open( SurvivalRecipeFiles.dressbot ) or {}
	return Dressbot.recipeList
end

local function recipeOf( itemId )
	if type( itemId ) ~= "string" then
		return nil
	end
	for _, recipe in ipairs( recipes() ) do
		if recipe.itemId == itemId then
			return recipe
		end
	end
	return nil
end

-- Server ------------------------------------------------------------------------------------------

function Dressbot.server_onCreate( self )
	local saved = self.storage:load()
	self.sv = type( saved ) == "table" and saved or {}
	self.sv.ticks = 0
	self:sv_publish()
end

function Dressbot.sv_save( self )
	self.storage:save( { craft = self.sv.craft } )
end

function Dressbot.sv_publish( self )
	local craft = self.sv.craft
	if craft then
		self.network:setClientData( { itemId = craft.itemId, craftTime = craft.craftTime, elapsedTime = craft.elapsedTime } )
	else
		self.network:setClientData( { idle = true } )
	end
end

-- The window's Craft: { itemId = the placed box's uuid text }. One craft at a time.
function Dressbot.sv_n_craft( self, params, player )
	if type( params ) ~= "table" or player == nil or self.sv.craft then
		return
	end
	local recipe = recipeOf( params.itemId )
	local inventory = player:getInventory()
	if recipe == nil or inventory == nil then
		return
	end
	if not bv.container.beginTransaction() then
		return
	end
	local costs = { { itemId = recipe.itemId, quantity = 1 } }
	for _, ingredient in ipairs( recipe.ingredientList or {} ) do
		costs[#costs + 1] = ingredient
	end
	for _, cost in ipairs( costs ) do
		local quantity = cost.quantity or 1
		if bv.container.spend( inventory, bv.uuid.new( cost.itemId ), quantity ) ~= quantity then
			bv.container.abortTransaction()
			return
		end
	end
	if not bv.container.endTransaction() then
		return
	end
	local ticks = math.max( 1, math.ceil( ( recipe.craftTime or 0 ) * self.ticksPerSecond ) )
	self.sv.craft = { itemId = recipe.itemId, craftTime = ticks, elapsedTime = 0 }
	self:sv_save()
	self:sv_publish()
end

-- The window's Unbox: the finished box was opened, the station is empty again.
function Dressbot.sv_n_unbox( self, params, player )
	local craft = self.sv.craft
	if not craft or craft.elapsedTime < craft.craftTime then
		return
	end
	self.sv.craft = nil
	self:sv_save()
	self:sv_publish()
end

function Dressbot.server_onFixedUpdate( self, dt )
	local craft = self.sv.craft
	if not craft or craft.elapsedTime >= craft.craftTime then
		return
	end
	craft.elapsedTime = craft.elapsedTime + 1
	self.sv.ticks = self.sv.ticks + 1
	if craft.elapsedTime >= craft.craftTime then
		self:sv_save()
		self:sv_publish()
	elseif self.sv.ticks % self.publishInterval == 0 then
		self:sv_publish()
	end
end

-- Client ------------------------------------------------------------------------------------------

function Dressbot.client_onCreate( self )
	self.cl = { gui = bv.gui.createDressBotGui() }
	if self.cl.gui == nil then
		return
	end
	self.cl.gui:addGridItemsFromFile( "", SurvivalRecipeFiles.dressbot )
	self.cl.gui:setGridButtonCallback( "CraftButton", "cl_onCraft" )
	self.cl.gui:setButtonCallback( "UnboxButton", "cl_onUnbox" )
end

function Dressbot.client_onDestroy( self )
	if self.cl ~= nil and self.cl.gui ~= nil then
		self.cl.gui:destroy()
		self.cl.gui = nil
	end
end

function Dressbot.client_onInteract( self, character, state )
	if not state or self.cl == nil or self.cl.gui == nil then
		return
	end
	self.cl.gui:open()
end

-- The host's craft: { itemId, craftTime, elapsedTime } in ticks, or { idle = true }.
function Dressbot.client_onClientDataUpdate( self, data )
	if type( data ) ~= "table" or self.cl == nil or self.cl.gui == nil then
		return
	end
	if data.itemId == nil then
		-- Emptied on the host: a finished box still waiting in the slot goes (a shown garment stays
		-- until it is collected).
		if self.cl.crafting then
			self.cl.gui:clearGrid( "ProcessGrid" )
		end
		self.cl.crafting = false
		return
	end
	-- A craft another player started, or one saved before this client came, stands in the slot.
	self.cl.gui:setGridItem( "ProcessGrid", 0, { itemId = data.itemId } )
	self.cl.gui:setData( "Progress", { craftTime = data.craftTime, elapsedTime = data.elapsedTime } )
	self.cl.crafting = true
end

function Dressbot.cl_onCraft( self, button, index, data )
	if type( data ) == "table" and type( data.itemId ) == "string" then
		self.network:sendToServer( "sv_n_craft", { itemId = data.itemId } )
	end
end

function Dressbot.cl_onUnbox( self, button )
	self.cl.crafting = false
	self.network:sendToServer( "sv_n_unbox" )
end
