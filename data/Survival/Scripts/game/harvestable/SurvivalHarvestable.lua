-- The survival harvestables: each blow takes one of its health (the "health" of its definition's
-- data); the blow that breaks it puts its "amount" of its "harvest" item into the inventory of the
-- player who struck it (whose player script hears of it and shows it picked up) and asks its world
-- to grow it again after "respawnTicks", or, with a "regrow" harvestable in its data, stands that
-- one in its place at once (a berry bush picked clean stands bare). A growing harvestable (the bare
-- bush) counts its "growTicks" and then becomes its "grown" harvestable; the count is kept with it,
-- so that a save goes on growing where it was.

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
	if data.regrow ~= nil then
		bv.harvestable.create( bv.uuid.new( data.regrow ), harvestable:getPosition(), harvestable:getRotation() )
	else
		bv.event.sendToWorld( harvestable:getWorld(), "sv_respawnHarvestable",
			{ uuid = tostring( harvestable:getUuid() ), position = harvestable:getPosition(), ticks = data.respawnTicks } )
	end
	harvestable:destroy()
end

TreeHarvestable = class( SurvivalHarvestable )
StoneHarvestable = class( SurvivalHarvestable )
MetalHeapHarvestable = class( SurvivalHarvestable )
BerryBush = class( SurvivalHarvestable )

-- How often, in ticks, a growing harvestable keeps its count.
local growSaveInterval = 40

GrowingHarvestable = class()

-- Blows do nothing to a growing harvestable: there is nothing on it yet.
function GrowingHarvestable.server_onMelee( self )
end

function GrowingHarvestable.server_onCreate( self )
	local saved = self.storage:load()
	self.grown = type( saved ) == "table" and type( saved.grown ) == "number" and math.max( 0, saved.grown ) or 0
end

function GrowingHarvestable.server_onFixedUpdate( self )
	if self.done then
		return
	end
	local data = self.data or {}
	self.grown = self.grown + 1
	if self.grown >= math.max( 1, data.growTicks or 2400 ) then
		self.done = true
		local harvestable = self.harvestable
		if data.grown ~= nil then
			bv.harvestable.create( bv.uuid.new( data.grown ), harvestable:getPosition(), harvestable:getRotation() )
		end
		harvestable:destroy()
	elseif self.grown % growSaveInterval == 0 then
		self.storage:save( { grown = self.grown } )
	end
end

GrowingBush = class( GrowingHarvestable )
