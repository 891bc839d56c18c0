-- The survival game as it ships, with hooks for the survival tests: the last player that joined,
-- a "run" callback that calls a function the test put into the instance as "chunk", the stations'
-- crafting and the pickup report as the survival scripts call them, and the respawns it was asked
-- for (the player ids in order, in "respawned").
dofile( "$SURVIVAL_DATA/Scripts/game/SurvivalGame.lua" )
dofile( "$SURVIVAL_DATA/Scripts/game/station_crafting.lua" )
dofile( "$SURVIVAL_DATA/Scripts/game/survival_pickups.lua" )

SurvivalProbe = class( SurvivalGame )

function SurvivalProbe.server_onPlayerJoined( self, player, isNewPlayer )
	SurvivalGame.server_onPlayerJoined( self, player, isNewPlayer )
	self.lastPlayer = player
end

function SurvivalProbe.run( self )
	local ok, result = pcall( self.chunk, self )
	if ok then
		self.result = tostring( result )
	else
		self.result = "error: " .. tostring( result )
	end
end

function SurvivalProbe.craftAtStation( self, recipe )
	return CraftIntoInventory( self.lastPlayer:getInventory(), recipe )
end

function SurvivalProbe.reportGained( self, items )
	ReportItemsGained( self.lastPlayer, items )
	return true
end

function SurvivalProbe.sv_e_respawn( self, params )
	local player = type( params ) == "table" and params.player or nil
	self.respawned = self.respawned or {}
	self.respawned[#self.respawned + 1] = player ~= nil and player:getId() or -1
	SurvivalGame.sv_e_respawn( self, params )
end
