-- Harvestable classes for the harvestable set-up tests.
Tree = class()
Tree.poseWeightCount = 2
function Tree.server_onMelee(self) end
function Tree.server_onUnload(self) self.unloads = (self.unloads or 0) + 1 end

BadTree = class()
BadTree.poseWeightCount = 4

-- Removal requests: Crop answers from its own field, Weed leaves it to its definition.
Crop = class()
function Crop.server_canErase(self) return self.erasable == true end
function Crop.server_onRemoved(self, player) end

Weed = class()
function Weed.server_onRemoved(self, player) end
