-- The player of the survival game: its inventory and carried items are kept by the engine. On the
-- player's own client it shows the status HUD; no stats are kept yet, so its bars stay full.
SurvivalPlayer = class()

function SurvivalPlayer.client_onCreate( self )
	if self.player:getId() ~= bv.localPlayer.getId() then
		return
	end
	self.hud = bv.gui.createSurvivalHudGui()
	for _, bar in ipairs( { "Health", "Food", "Water", "Breath" } ) do
		self.hud:setSliderData( bar, 101, 100 )
	end
	self.hud:open()
end
