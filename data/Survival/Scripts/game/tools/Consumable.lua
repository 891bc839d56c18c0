-- The food and drink of survival. Each kind is a stackable item and a tool of the same uuid that
-- every player owns: while the hotbar's selected slot holds the item, the player holds this tool,
-- and a click of the primary button asks the host to eat or drink one. The survival player script
-- spends it from the inventory and restores the stat (SurvivalConsumables says which and how much).
dofile( "$SURVIVAL_DATA/Scripts/game/survival_items.lua" )

Consumable = class()

-- The primary button eats (or drinks); the removal button is left alone.
function Consumable.client_onEquippedUpdate( self, primaryState, secondaryState, forceBuild )
	if primaryState == 1 and self.tool:isLocal() then
		self.network:sendToServer( "sv_n_consume" )
	end
	return true, false
end

-- Only the tool's owner consumes through it; what it consumes is the tool's own kind.
function Consumable.sv_n_consume( self, _, player )
	local owner = self.tool:getOwner()
	if player == nil or owner == nil or player:getId() ~= owner:getId() then
		return
	end
	bv.event.sendToPlayer( owner, "sv_e_onConsume", self.item )
end

Ration = class( Consumable )
Ration.item = SurvivalItems.ration

WaterBottle = class( Consumable )
WaterBottle.item = SurvivalItems.waterBottle

Berry = class( Consumable )
Berry.item = SurvivalTradeGoods.berry
