-- The survival game as it ships, with two hooks for the survival tests: the last player that
-- joined, and a "run" callback that calls a function the test put into the instance as "chunk".
dofile( "$SURVIVAL_DATA/Scripts/game/SurvivalGame.lua" )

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
