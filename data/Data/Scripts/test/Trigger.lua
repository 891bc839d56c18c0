-- A script class that makes area triggers and records what they report, for the binding tests.
Trigger = class()

local function note(self, text)
  self.log = self.log or {}
  self.log[#self.log + 1] = text
end

-- args: size, position, elsewhere (Vec3), userData (any); only the first box stands at position.
function Trigger.make(self, args)
  self.box = bv.areaTrigger.createBox(args.size, args.position, nil, nil, args.userData)
  self.box:bindOnEnter("onEnter")
  self.box:bindOnEnter("onEnter")
  self.box:bindOnStay("onStay")
  self.box:bindOnExit("onExit")
  self.plain = bv.areaTrigger.createSphere(2.5, args.elsewhere)
  self.filtered = bv.areaTrigger.createBox(args.size, args.elsewhere, nil, 65535)
  self.nothing = bv.areaTrigger.createBox(args.size, args.elsewhere, nil, 0)
  note(self, "made " .. self.box:getId() .. " " .. self.plain:getId())
end

local function names(objects)
  local out = {}
  for i = 1, #objects do out[#out + 1] = tostring(type(objects[i])) end
  return table.concat(out, "+")
end

function Trigger.onEnter(self, trigger, objects)
  note(self, "enter " .. tostring(trigger == self.box) .. " " .. #objects)
end
function Trigger.onStay(self, trigger, objects) note(self, "stay " .. #objects) end
function Trigger.onExit(self, trigger, objects) note(self, "exit " .. #objects) end

function Trigger.inspect(self)
  note(self, "contents " .. #self.box:getContents())
  local data = self.box:getUserData()
  local again = self.box:getUserData()
  note(self, "userData " .. tostring(data and data.answer) .. " " .. tostring(data ~= again))
  note(self, "none " .. tostring(self.plain:getUserData()))
end

-- Each call is one error case; the message is noted.
function Trigger.misuse(self, which)
  local ok, err = pcall(function()
    if which == 1 then bv.areaTrigger.createBox(self.box:getSize()) end
    if which == 2 then bv.areaTrigger.createBox(1, 2) end
    if which == 3 then bv.areaTrigger.destroy(self.box) ; self.box:getContents() end
    if which == 4 then self.plain:setShapeDetection(5) end
  end)
  note(self, "error " .. tostring(err):gsub(",", ";"))
end

-- The sphere's only value goes; the next collection takes it.
function Trigger.drop(self)
  self.plain = nil
end

-- which: "pass" binds a shot callback that lets projectiles through, "stop" adds one that stops them.
function Trigger.bindShots(self, which)
  self.box:bindOnProjectile("onShotPass")
  if which == "stop" then self.box:bindOnProjectile("onShotStop") end
end
function Trigger.onShotPass(self, trigger, position, airTime, velocity, name, shooter, damage, data, normal, uuid)
  note(self, "shot " .. tostring(trigger == self.box) .. " " .. type(position) .. " " .. airTime .. " " ..
    type(velocity) .. " " .. name .. " " .. type(shooter) .. " " .. damage .. " " .. tostring(data) .. " " ..
    type(normal) .. " " .. type(uuid))
  return false
end
function Trigger.onShotStop(self, trigger) note(self, "stop " .. tostring(trigger == self.box)) return true end
