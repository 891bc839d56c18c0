-- A game class that keeps what it was told of the players that joined and left.
JoinMode = class()
function JoinMode.server_onPlayerJoined(self, player, isNewPlayer)
	self.joined = { tostring(player), tostring(isNewPlayer) }
end
function JoinMode.server_onPlayerLeft(self, player)
	self.left = { tostring(player) }
end
