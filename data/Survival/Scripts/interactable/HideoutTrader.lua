-- The hideout trader: trades the items of hideout.json for trade goods out of the hideout's stock
-- (a container of the trader's own) and items out of the player's inventory. Its window shows the
-- trades against both; Trade asks the host, which takes the price and gives the item in one
-- transaction (nothing changes when part of the price is missing or the item does not fit).
dofile( "$SURVIVAL_DATA/Scripts/game/survival_items.lua" )

HideoutTrader = class()
HideoutTrader.maxParentCount = 0
HideoutTrader.maxChildCount = 0
HideoutTrader.stockSlots = 20

local function trades()
	HideoutTrader.tradeList = HideoutTrader.tradeList or bv.json.open( SurvivalRecipeFiles.hideout ) or {}
	return HideoutTrader.tradeList
end

local function isTradeGood( itemId )
	for _, good in pairs( SurvivalTradeGoods ) do
		if good == itemId then
			return true
		end
	end
	return false
end

function HideoutTrader.server_onCreate( self )
	local stock = self.interactable:getContainer( 0 )
	if stock == nil then
		stock = self.interactable:addContainer( 0, self.stockSlots, 256 )
	end
	local saved = self.storage:load()
	-- A new hideout starts with the stock of the trade goods its first trades take.
	if stock ~= nil and not ( type( saved ) == "table" and saved.stocked ) then
		if bv.container.beginTransaction() then
			for _, entry in ipairs( SurvivalHideoutStock ) do
				bv.container.collect( stock, bv.uuid.new( entry.item ), entry.quantity )
			end
			if bv.container.endTransaction() then
				self.storage:save( { stocked = true } )
			end
		end
	end
	-- The stock is the trader's own: no player's move puts items into it or takes them out; only a
	-- trade spends from it, and opens it for that alone.
	if stock ~= nil then
		stock:setAllowSpend( false )
		stock:setAllowCollect( false )
	end
end

-- Takes the trade's price and gives its item in one transaction; nothing changes on a failure.
-- True when the trade was made.
local function makeTrade( trade, inventory, stock )
	if not bv.container.beginTransaction() then
		return false
	end
	for _, ingredient in ipairs( trade.ingredientList or {} ) do
		local quantity = ingredient.quantity or 0
		local from = isTradeGood( ingredient.itemId ) and stock or inventory
		if quantity > 0 and bv.container.spend( from, bv.uuid.new( ingredient.itemId ), quantity ) ~= quantity then
			bv.container.abortTransaction()
			return false
		end
	end
	local quantity = trade.quantity or 1
	if bv.container.collect( inventory, bv.uuid.new( trade.itemId ), quantity ) ~= quantity then
		bv.container.abortTransaction()
		return false
	end
	return bv.container.endTransaction()
end

-- How far from the trader a player's character may trade: the reach of an interaction and the
-- trader's own size.
HideoutTrader.tradeReach = 10.0

-- Whether the player's character stands at the trader: in its world and within reach. A client may
-- send the request from anywhere; only one at the trader takes from its stock.
local function isAtTrader( self, player )
	local character = player.character
	if character == nil or not bv.exists( character ) or not bv.exists( self.shape ) then
		return false
	end
	if character:getWorld() ~= self.shape.body:getWorld() then
		return false
	end
	local offset = character.worldPosition - self.shape.worldPosition
	return offset:length() <= HideoutTrader.tradeReach
end

-- The window's Trade: { index = the trade's position from 0 }.
function HideoutTrader.sv_n_trade( self, params, player )
	if type( params ) ~= "table" or type( params.index ) ~= "number" or player == nil then
		return
	end
	if not isAtTrader( self, player ) then
		bv.log.warning( "HideoutTrader: a trade asked by a player away from the trader was refused" )
		return
	end
	local trade = trades()[math.floor( params.index ) + 1]
	local inventory = player:getInventory()
	local stock = self.interactable:getContainer( 0 )
	if trade == nil or inventory == nil or stock == nil then
		return
	end
	stock:setAllowSpend( true )
	makeTrade( trade, inventory, stock )
	stock:setAllowSpend( false )
end

function HideoutTrader.client_onCreate( self )
	self.gui = bv.gui.createHideoutGui()
	if self.gui ~= nil then
		self.gui:addGridItemsFromFile( "TradeGrid", SurvivalRecipeFiles.hideout )
		self.gui:setGridButtonCallback( "Trade", "cl_onTrade" )
	end
end

function HideoutTrader.client_onDestroy( self )
	if self.gui ~= nil then
		self.gui:destroy()
		self.gui = nil
	end
end

function HideoutTrader.client_onInteract( self, character, state )
	if not state or self.gui == nil then
		return
	end
	local stock = self.interactable:getContainer( 0 )
	if stock ~= nil then
		self.gui:setContainer( "Hideout", stock )
	end
	local inventory = bv.localPlayer.getPlayer():getInventory()
	if inventory ~= nil then
		self.gui:setContainer( "Inventory", inventory )
	end
	self.gui:open()
end

function HideoutTrader.cl_onTrade( self, button, index, data )
	self.network:sendToServer( "sv_n_trade", { index = index } )
end
