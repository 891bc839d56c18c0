-- The survival game: items are counted. A new player starts with a few blocks and resources in an
-- inventory of 40 slots; everything else is gathered from the world's trees, boulders and metal heaps and
-- crafted at a workbench or a craft bot from the recipes of $SURVIVAL_DATA/CraftingRecipes.
dofile( "$SURVIVAL_DATA/Scripts/game/survival_items.lua" )

SurvivalGame = class()
SurvivalGame.enableLimitedInventory = true
SurvivalGame.enableRestrictions = true
SurvivalGame.enableFuelConsumption = false
SurvivalGame.enableAmmoConsumption = false
SurvivalGame.enableUpgrade = true
SurvivalGame.enableAggro = true
SurvivalGame.worldScriptFilename = "$SURVIVAL_DATA/Scripts/game/worlds/SurvivalWorld.lua"
SurvivalGame.worldScriptClass = "SurvivalWorld"
SurvivalGame.spawnPoint = { 0.0, 0.0, 0.7 }
-- The ground's parameters: a pond a short walk south of the spawn, clear of the stations and of
-- the harvestables' places, its bowl 3 m deep and filled to 0.3 m below the field, deep enough to
-- swim and dive in.
SurvivalGame.terrainParams = { pond = { x = 6.0, y = -18.0, radius = 10.0, depth = 3.0, water = 0.3 } }

-- A saved game keeps its world; a new one makes it from the game's seed and saves which it is.
function SurvivalGame.server_onCreate( self )
	local saved = self.storage:load()
	if type( saved ) == "table" and saved.world ~= nil and bv.world.loadWorld( saved.world ) then
		self.world = saved.world
	end
	if self.world == nil then
		local seed = 0
		if type( self.data ) == "table" and type( self.data.seed ) == "number" then
			seed = math.floor( self.data.seed )
		end
		self.world = bv.world.createWorld( self.worldScriptFilename, self.worldScriptClass, self.terrainParams, seed )
		self.storage:save( { world = self.world } )
	end
end

-- Puts the starting items into the player's inventory in one transaction: all of them or none.
function SurvivalGame.giveStartingItems( self, player )
	local inventory = player:getInventory()
	if inventory == nil then
		return false
	end
	if not bv.container.beginTransaction() then
		return false
	end
	for _, entry in ipairs( SurvivalStartingItems ) do
		bv.container.collect( inventory, bv.uuid.new( entry.item ), entry.quantity )
	end
	return bv.container.endTransaction()
end

function SurvivalGame.server_onPlayerJoined( self, player, isNewPlayer )
	if isNewPlayer then
		self:giveStartingItems( player )
	end
	if isNewPlayer or player:getCharacter() == nil then
		local x, y, z = self:spawnPosition( player )
		bv.character.createCharacter( player, self.world, bv.vec3.new( x, y, z ), 0.0, 0.0 )
	end
end

-- The spawn point of a player (each a little apart from the others).
function SurvivalGame.spawnPosition( self, player )
	local p = self.spawnPoint
	local k = player.id - 1
	return p[1] + 1.5 * ( k % 4 ), p[2] + 1.5 * math.floor( k / 4 ), p[3]
end

-- A survivor's player script stood it up again after it was downed: { player = Player, position =
-- where its bed has it wake, or nil }. Its character goes to its bed, or back to its spawn point
-- without one (a survivor without a character gets a new one there).
function SurvivalGame.sv_e_respawn( self, params )
	local player = type( params ) == "table" and params.player or nil
	if player == nil then
		return
	end
	local x, y, z = self:spawnPosition( player )
	local bed = params.position
	if type( bed ) == "Vec3" then
		x, y, z = bed.x, bed.y, bed.z
	end
	local character = player:getCharacter()
	if character ~= nil then
		character:setWorldPosition( bv.vec3.new( x, y, z ) )
	else
		bv.character.createCharacter( player, self.world, bv.vec3.new( x, y, z ), 0.0, 0.0 )
	end
end

-- Crafting: one craft of a recipe spends its ingredients from the player's inventory and collects
-- what it makes there, in one transaction. False, with nothing changed, when an ingredient is
-- missing or the result does not fit.
function SurvivalGame.loadRecipes( self, station )
	self.recipes = self.recipes or {}
	if self.recipes[station] == nil then
		local path = SurvivalRecipeFiles[station]
		self.recipes[station] = path ~= nil and bv.json.open( path ) or {}
	end
	return self.recipes[station]
end

function SurvivalGame.craft( self, player, station, index )
	local recipe = self:loadRecipes( station )[index]
	local inventory = player:getInventory()
	if recipe == nil or inventory == nil then
		return false
	end
	if not bv.container.beginTransaction() then
		return false
	end
	for _, ingredient in ipairs( recipe.ingredientList or {} ) do
		bv.container.spend( inventory, bv.uuid.new( ingredient.itemId ), ingredient.quantity or 1 )
	end
	bv.container.collect( inventory, bv.uuid.new( recipe.itemId ), recipe.quantity or 1 )
	return bv.container.endTransaction()
end

-- A station part or window asks the game to craft for a player: { player = Player, station =
-- "workbench" or "craftbot", index = the recipe's position from 1 }.
function SurvivalGame.sv_craft( self, params )
	if type( params ) == "table" and params.player ~= nil and type( params.index ) == "number" then
		self:craft( params.player, params.station or "workbench", params.index )
	end
end
