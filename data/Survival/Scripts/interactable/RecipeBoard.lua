-- The recipe board: a window of the board's own layout with a row for each of the craftbot's
-- recipes. Clicking a row shows its item turning in the preview and its materials with what the player carries of
-- each (the window counts the player's inventory itself and follows its changes); when the player
-- holds all of them the board says so and sparkles over the preview. Client side only: the board
-- changes nothing in the world.
dofile( "$SURVIVAL_DATA/Scripts/game/survival_items.lua" )

RecipeBoard = class()
RecipeBoard.maxParentCount = 0
RecipeBoard.maxChildCount = 0
RecipeBoard.layout = "$GAME_DATA/Gui/Layouts/Interactable/Interactable_RecipeBoard.layout"
RecipeBoard.recipeCell = "$GAME_DATA/Gui/Layouts/Interactable/Interactable_RecipeBoard_RecipeItem.layout"
RecipeBoard.materialCell = "$GAME_DATA/Gui/Layouts/Interactable/Interactable_RecipeBoard_MaterialItem.layout"
RecipeBoard.materialSlots = 8
RecipeBoard.readyEffect = "Gui - RecipeReady"

local function recipes()
	RecipeBoard.recipeList = RecipeBoard.recipeList or bv.json.open( SurvivalRecipeFiles.craftbot ) or {}
	return RecipeBoard.recipeList
end

local function title( itemId )
	local text = SurvivalItemTitles[itemId] or bv.shape.getShapeTitle( bv.uuid.new( itemId ) )
	if text == nil or text == "" then
		return itemId
	end
	return text
end

function RecipeBoard.client_onCreate( self )
	self.gui = bv.gui.createGuiFromLayout( self.layout, false, { backgroundAlpha = 0.4 } )
	if self.gui == nil then
		return
	end
	self.gui:createGridFromJson( "MaterialGrid", {
		type = "materialGrid", layout = self.materialCell,
		itemWidth = 44, itemHeight = 60, itemCount = self.materialSlots
	} )
	-- One row a recipe (its button is selected once the player clicks it); the rows are drawn
	-- again with the mark of the chosen one whenever the choice changes.
	self.gui:createGridFromJson( "RecipeGrid", {
		type = "itemGrid", layout = self.recipeCell,
		itemWidth = 280, itemHeight = 56, itemCount = #recipes()
	} )
	self:cl_drawRecipes()
	self.gui:setGridButtonCallback( "Choose", "cl_onRecipeChosen", "RecipeGrid" )
	self.gui:setButtonCallback( "Close", "cl_onClose" )
	self.chosen = nil
end

function RecipeBoard.client_onDestroy( self )
	if self.gui ~= nil then
		self.gui:destroy()
		self.gui = nil
	end
end

function RecipeBoard.client_onInteract( self, character, state )
	if not state or self.gui == nil then
		return
	end
	local inventory = bv.localPlayer.getPlayer():getInventory()
	if inventory ~= nil then
		self.gui:setContainer( "MaterialGrid", inventory )
	end
	if self.chosen == nil and recipes()[1] ~= nil then
		self:cl_show( 1 )
	else
		self:cl_updateReady()
	end
	self.gui:open()
end

-- Whether the player's inventory holds every material of the chosen recipe.
function RecipeBoard.cl_holdsAll( self )
	local recipe = self.chosen ~= nil and recipes()[self.chosen] or nil
	local inventory = bv.localPlayer.getPlayer():getInventory()
	if recipe == nil or inventory == nil then
		return false
	end
	for _, ingredient in ipairs( recipe.ingredientList or {} ) do
		if not bv.container.canSpend( inventory, bv.uuid.new( ingredient.itemId ), ingredient.quantity or 0 ) then
			return false
		end
	end
	return true
end

function RecipeBoard.cl_updateReady( self )
	local ready = self:cl_holdsAll()
	self.gui:setVisible( "Ready", ready )
	if ready then
		self.gui:playEffect( "Preview", self.readyEffect, false )
	else
		self.gui:stopEffect( "Preview", self.readyEffect )
	end
end

-- The recipe rows, the chosen one marked.
function RecipeBoard.cl_drawRecipes( self )
	for index, recipe in ipairs( recipes() ) do
		self.gui:setGridItem( "RecipeGrid", index - 1, {
			itemId = recipe.itemId, RecipeName = title( recipe.itemId ),
			Chosen = index == self.chosen and ">" or "", index = index
		} )
	end
end

function RecipeBoard.cl_show( self, index )
	local recipe = recipes()[index]
	if recipe == nil then
		return
	end
	self.chosen = index
	self:cl_drawRecipes()
	self.gui:setMeshPreview( "Preview", bv.uuid.new( recipe.itemId ) )
	self.gui:setText( "ItemName", title( recipe.itemId ) )
	self.gui:setText( "Makes", tostring( recipe.quantity or 1 ) )
	local ingredients = recipe.ingredientList or {}
	for slot = 1, self.materialSlots do
		local ingredient = ingredients[slot]
		if ingredient ~= nil then
			self.gui:setGridItem( "MaterialGrid", slot - 1,
				{ itemId = ingredient.itemId, quantity = ingredient.quantity or 0, selectable = false } )
		else
			-- An empty cell: no icon and no count.
			self.gui:setGridItem( "MaterialGrid", slot - 1, { selectable = false } )
		end
	end
	self:cl_updateReady()
end

function RecipeBoard.cl_onRecipeChosen( self, button, cell, data, grid )
	if type( data ) == "table" and type( data.index ) == "number" and data.index ~= self.chosen then
		self:cl_show( math.floor( data.index ) )
	end
end

function RecipeBoard.cl_onClose( self, button )
	self.gui:close()
end
