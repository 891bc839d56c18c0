-- The workbench: a station that crafts the recipes of workbench.json on the spot for the player who
-- uses it. Its window lists the recipes against what the player holds; Craft asks the host, which
-- spends the ingredients from that player's inventory and puts what they make there, in one
-- transaction (nothing changes when an ingredient is missing or the result does not fit).
dofile( "$SURVIVAL_DATA/Scripts/game/survival_items.lua" )
dofile( "$SURVIVAL_DATA/Scripts/game/station_crafting.lua" )

Workbench = class()
Workbench.maxParentCount = 0
Workbench.maxChildCount = 0

local function recipes()
	Workbench.recipeList = Workbench.recipeList or bv.json.open( SurvivalRecipeFiles.workbench ) or {}
	return Workbench.recipeList
end

-- Server ------------------------------------------------------------------------------------------

-- The window's Craft: { index = the recipe's position from 0 }.
function Workbench.sv_n_craft( self, params, player )
	if type( params ) ~= "table" or type( params.index ) ~= "number" or player == nil then
		return
	end
	local recipe = recipes()[math.floor( params.index ) + 1]
	local inventory = player:getInventory()
	if recipe == nil or inventory == nil then
		return
	end
	CraftIntoInventory( inventory, recipe )
end

-- Client ------------------------------------------------------------------------------------------

function Workbench.client_onCreate( self )
	self.cl = { gui = bv.gui.createWorkbenchGui() }
	if self.cl.gui == nil then
		return
	end
	self.cl.gui:addGridItemsFromFile( "RecipeGrid", SurvivalRecipeFiles.workbench )
	self.cl.gui:setGridButtonCallback( "Craft", "cl_onCraft" )
end

function Workbench.client_onDestroy( self )
	if self.cl ~= nil and self.cl.gui ~= nil then
		self.cl.gui:destroy()
		self.cl.gui = nil
	end
end

function Workbench.client_onInteract( self, character, state )
	if not state or self.cl == nil or self.cl.gui == nil then
		return
	end
	local inventory = bv.localPlayer.getPlayer():getInventory()
	if inventory ~= nil then
		self.cl.gui:setContainer( "", inventory )
	end
	self.cl.gui:open()
end

function Workbench.cl_onCraft( self, button, index, data )
	self.network:sendToServer( "sv_n_craft", { index = index } )
end
