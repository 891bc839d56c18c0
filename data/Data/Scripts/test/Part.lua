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

-- Turns the bearings it drives at its own speed, faster every tick, and tells its children so.
Turner = class()
Turner.maxChildCount = 2
Turner.connectionOutput = 6
function Turner.server_onCreate(self) self.speed = 0 end
function Turner.server_onFixedUpdate(self, dt)
  self.speed = self.speed + 1
  for _, joint in ipairs(self.interactable:getJoints()) do
    joint:setMotorVelocity(self.speed, 250)
  end
  self.interactable:setActive(self.speed >= 3)
  self.interactable:setPower(0.5)
end

-- Hands its bearing a speed that is not a number.
BadTurner = class()
function BadTurner.server_onFixedUpdate(self, dt)
  for _, joint in ipairs(self.interactable:getJoints()) do
    joint:setMotorVelocity(0 / 0, 250)
  end
end

-- Points the part's gyro where it is told; "record" keeps the error of a bad call.
Pointer = class()
function Pointer.point(self, direction) self.interactable:setGyroDirection(direction) end
function Pointer.tryPoint(self, direction)
  local ok, err = pcall(function() self.interactable:setGyroDirection(direction) end)
  self.error = ok and "" or tostring(err)
end
