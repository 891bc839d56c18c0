-- Harvestable classes for the harvestable set-up tests.
Tree = class()
Tree.poseWeightCount = 2
function Tree.server_onMelee(self) end
function Tree.server_onUnload(self) self.unloads = (self.unloads or 0) + 1 end
function Tree.server_onReceiveUpdate(self) self.updates = (self.updates or 0) + 1 end

BadTree = class()
BadTree.poseWeightCount = 4

-- Removal requests: Crop answers from its own field, Weed leaves it to its definition.
Crop = class()
function Crop.server_canErase(self) return self.erasable == true end
function Crop.server_onRemoved(self, player) end

Weed = class()
function Weed.server_onRemoved(self, player) end

-- Client questions: Gate and Latch answer each themselves (against what their other callbacks
-- would imply), Door only says it can be used, Stump defines none.
Gate = class()
function Gate.client_canInteract(self, character) return character == nil end
function Gate.client_canErase(self) return true end
function Gate.client_onAction(self, action, pressed)
  self.actions = (self.actions or "") .. action .. (pressed and "+" or "-")
  return action ~= 3
end
function Gate.client_onInteract(self, character, state) end

Latch = class()
function Latch.client_canInteract(self, character) return character ~= nil end

Door = class()
function Door.client_onInteract(self, character, state) end

Stump = class()
