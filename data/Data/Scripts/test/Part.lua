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

-- Calls one Interactable method of its part with the arguments in call[1..call.n] ("joint" stands
-- for the part's first joint, "nan" for 0/0), keeping what it returned (self.result) or the error
-- (self.error). call.target, an Interactable, is called in place of the part.
Probe = class()
Probe.poseWeightCount = 2
Probe.maxChildCount = 7
function Probe.try(self, call)
  local args = {}
  for i = 1, call.n or 0 do
    if call[i] == "joint" then
      args[i] = self.interactable:getJoints()[1]
    elseif call[i] == "nan" then
      args[i] = 0 / 0
    else
      args[i] = call[i]
    end
  end
  local target = call.target or self.interactable
  local ok, result = pcall(function()
    return target[call.fn](target, unpack(args, 1, call.n or 0))
  end)
  self.error = ok and "" or tostring(result)
  if ok then self.result = result else self.result = nil end
end
-- Public data set and read back: the same table.
function Probe.publish(self, value)
  self.interactable:setPublicData(value)
  self.same = self.interactable:getPublicData() == value
end
