-- Crafting at a station on the host: spends a recipe's ingredients from an inventory and puts what
-- they make there, in one container transaction, so nothing changes when an ingredient is missing
-- or the result does not fit. A recipe is { itemId, quantity, ingredientList = { { itemId, quantity } } }.
-- The inventory's owner sees what was made picked up (its player script hears of the commit).
function CraftIntoInventory( inventory, recipe )
	if not bv.container.beginTransaction() then
		return false
	end
	for _, ingredient in ipairs( recipe.ingredientList or {} ) do
		local quantity = ingredient.quantity or 1
		if bv.container.spend( inventory, bv.uuid.new( ingredient.itemId ), quantity ) ~= quantity then
			bv.container.abortTransaction()
			return false
		end
	end
	local quantity = recipe.quantity or 1
	if bv.container.collect( inventory, bv.uuid.new( recipe.itemId ), quantity ) ~= quantity then
		bv.container.abortTransaction()
		return false
	end
	return bv.container.endTransaction()
end
