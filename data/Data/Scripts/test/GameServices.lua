-- A game class that binds a chat command and sets a rule when it starts, and keeps what its
-- callbacks were told.
ServicesGame = class()
function ServicesGame.server_onCreate(self)
	bv.game.bindChatCommand("/tp", { { "int", "x" }, { "n" }, { "s", "who", true } }, "server_onTeleport",
		"Moves a player")
	bv.game.setEnableRestrictions(true)
	self.restrictions = tostring(bv.game.getEnableRestrictions())
end
function ServicesGame.server_onTeleport(self, params)
	self.teleport = { params[1], params[2], params[3], tostring(params[4]), #params }
end
-- Bindings that must be refused, by name.
local refused = {
	missing = function() bv.game.bindChatCommand("", {}, "server_onTeleport", "") end,
	noSlash = function() bv.game.bindChatCommand("tp", {}, "server_onTeleport", "") end,
	again = function() bv.game.bindChatCommand("/tp", {}, "server_onTeleport", "") end,
	float = function() bv.game.bindChatCommand("/a", { { "float" } }, "server_onTeleport", "") end,
	fourth = function() bv.game.bindChatCommand("/b", { { "int", "x", false, 1 } }, "server_onTeleport", "") end,
	optional = function() bv.game.bindChatCommand("/c", { { "int", "x", 1 } }, "server_onTeleport", "") end,
	key = function() bv.game.bindChatCommand("/d", { x = { "int" } }, "server_onTeleport", "") end,
}
function ServicesGame.server_onTry(self, name)
	local ok, message = pcall(refused[name])
	self.tried = ok and "ok" or message
end
function ServicesGame.client_onLanguageChange(self, language)
	self.language = language
end
function ServicesGame.client_onLoadingScreenLifted(self)
	self.lifted = "yes"
end
-- The builder's test run, as the pause menu asks for it.
function ServicesGame.server_onTestLevel(self)
	self.run = (self.run or "") .. "test,"
end
function ServicesGame.server_onStopTest(self)
	self.run = (self.run or "") .. "stop,"
end
