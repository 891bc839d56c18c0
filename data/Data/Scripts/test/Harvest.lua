-- Harvestable classes for the harvestable set-up tests.
Tree = class()
Tree.poseWeightCount = 2
function Tree.server_onMelee(self) end

BadTree = class()
BadTree.poseWeightCount = 4
