-- The player of the survival game: its inventory and carried items are kept by the engine. On the
-- player's own client it shows the status HUD (no stats are kept yet, so its bars stay full) and
-- the quest tracker with the first quest of a new survivor.
SurvivalPlayer = class()

SurvivalPlayer.firstQuest = {
	name = "FirstShelter",
	title = "A place to start",
	tasks = {
		{ name = "Wood", text = "Chop a tree for wood" },
		{ name = "Stone", text = "Break a boulder for stone" },
		{ name = "Workbench", text = "Craft a workbench", complete = false }
	}
}

function SurvivalPlayer.client_onCreate( self )
	if self.player:getId() ~= bv.localPlayer.getId() then
		return
	end
	self.hud = bv.gui.createSurvivalHudGui()
	for _, bar in ipairs( { "Health", "Food", "Water", "Breath" } ) do
		self.hud:setSliderData( bar, 101, 100 )
	end
	self.hud:open()
	local quest = SurvivalPlayer.firstQuest
	self.questTracker = bv.gui.createQuestTrackerGui()
	self.questTracker:trackQuest( quest.name, quest.title, true, quest.tasks )
	self.questTracker:open()
end
