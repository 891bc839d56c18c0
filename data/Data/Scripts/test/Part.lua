-- Scripted part and game classes for the shape and game set-up tests.
Switch = class()
Switch.maxChildCount = 4
Switch.connectionOutput = 1
function Switch.client_onInteract(self) end

Mode = class()
Mode.enableRestrictions = true
Mode.defaultInventorySize = 12
function Mode.server_onPlayerJoined(self) end

Wide = class()
Wide.maxParentCount = 300
Wide.maxChildCount = -4
Wide.connectionInput = 6
Wide.connectionOutput = 9
