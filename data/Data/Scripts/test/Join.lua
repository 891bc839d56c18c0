-- A game class that keeps what it was told of the players that joined and left.
JoinMode = class()
function JoinMode.server_onPlayerJoined(self, player, isNewPlayer)
	self.joined = { type(player), tostring(isNewPlayer) }
	self.joinedPlayer = player
end
function JoinMode.server_onPlayerLeft(self, player)
	self.left = { type(player) }
	self.leftPlayer = player
end
