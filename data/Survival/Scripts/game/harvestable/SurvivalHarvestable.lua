-- The survival harvestables: each blow takes one of its health (the "health" of its definition's
-- data); the blow that breaks it puts its "amount" of its "harvest" item into the inventory of the
-- player who struck it (whose player script hears of it and shows it picked up) and asks its world
-- to grow it again after "respawnTicks".

SurvivalHarvestable = class()

function SurvivalHarvestable.server_onCreate( self )
	local data = self.data or {}
	self.health = data.health or 1
end

function SurvivalHarvestable.server_onMelee( self, position, attacker, damage, power, direction, normal )
	if self.broken then
		return
	end
	self.health = ( self.health or 1 ) - 1
	if self.health > 0 then
		return
	end
	self.broken = true
	local data = self.data or {}
	if type( attacker ) == "Player" and data.harvest ~= nil then
		local inventory = attacker:getInventory()
		if inventory ~= nil and bv.container.beginTransaction() then
			-- Whatever does not fit stays in the harvestable's yield: nothing is made from nothing.
			bv.container.collect( inventory, bv.uuid.new( data.harvest ), data.amount or 1, false )
			bv.container.endTransaction()
		end
	end
	local harvestable = self.harvestable
	bv.event.sendToWorld( harvestable:getWorld(), "sv_respawnHarvestable",
		{ uuid = tostring( harvestable:getUuid() ), position = harvestable:getPosition(), ticks = data.respawnTicks } )
	harvestable:destroy()
end

TreeHarvestable = class( SurvivalHarvestable )
StoneHarvestable = class( SurvivalHarvestable )
ScrapHarvestable = class( SurvivalHarvestable )
