-- The station hub: builds the station bots. Its window shows, per bot, what building it takes
-- against what the player holds; Craft asks the host, which spends the materials from that
-- player's inventory and puts the bot into it, in one transaction (nothing changes when a material
-- is missing or the bot does not fit).
dofile( "$SURVIVAL_DATA/Scripts/game/survival_items.lua" )
dofile( "$SURVIVAL_DATA/Scripts/game/station_crafting.lua" )

WrencherStation = class()
WrencherStation.maxParentCount = 0
WrencherStation.maxChildCount = 0

local function entries()
	WrencherStation.entryList = WrencherStation.entryList or bv.json.open( SurvivalRecipeFiles.wrencherstation ) or {}
	return WrencherStation.entryList
end

-- The window's Craft: { index = the entry's position from 0 }.
function WrencherStation.sv_n_craft( self, params, player )
	if type( params ) ~= "table" or type( params.index ) ~= "number" or player == nil then
		return
	end
	local entry = entries()[math.floor( params.index ) + 1]
	local inventory = player:getInventory()
	if entry == nil or entry.locked or inventory == nil then
		return
	end
	CraftIntoInventory( inventory, entry )
end

function WrencherStation.client_onCreate( self )
	self.gui = bv.gui.createWrencherStationGui()
	if self.gui ~= nil then
		self.gui:addGridItemsFromFile( "", SurvivalRecipeFiles.wrencherstation )
		self.gui:setGridButtonCallback( "Craft", "cl_onCraft" )
	end
end

function WrencherStation.client_onDestroy( self )
	if self.gui ~= nil then
		self.gui:destroy()
		self.gui = nil
	end
end

function WrencherStation.client_onInteract( self, character, state )
	if not state or self.gui == nil then
		return
	end
	local inventory = bv.localPlayer.getPlayer():getInventory()
	if inventory ~= nil then
		self.gui:setContainer( "", inventory )
	end
	self.gui:open()
end

function WrencherStation.cl_onCraft( self, button, index, data )
	self.network:sendToServer( "sv_n_craft", { index = index } )
end
