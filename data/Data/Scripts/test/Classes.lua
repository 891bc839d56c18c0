-- Script classes whose fields and callbacks configure their objects, for the class loader tests.
OnlyInteract = class()
function OnlyInteract.client_onInteract(self, character, state) end

MeleeBase = class()
function MeleeBase.server_onMelee(self) end
MeleeChild = class(MeleeBase)

PoseThree = class()
PoseThree.poseWeightCount = 3
PoseFour = class()
PoseFour.poseWeightCount = 4
function PoseFour.client_onInteract(self) end
PoseNegative = class()
PoseNegative.poseWeightCount = -1

StringChildren = class()
StringChildren.maxChildCount = "5"
StringChildren.maxParentCount = 2
NumberColour = class()
NumberColour.colorNormal = 7

IndoorNumber = class()
IndoorNumber.isIndoor = 1
StaticFalse = class()
StaticFalse.isStatic = false
StaticFalse.cellMinX = -4
StaticFalse.terrainScript = "$CONTENT_DATA/Scripts/terrain.lua"

Rules = class()
Rules.enableLimitedInventory = true
Rules.defaultInventorySize = 30
function Rules.server_onPlayerJoined(self, player, isNew) end

NotATable = 5
