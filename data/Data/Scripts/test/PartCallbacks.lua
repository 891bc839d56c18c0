-- Scripted part classes for the callback forwarding tests: each call is noted in self.log, and the
-- queries answer what the test put in self.answers.
local function note(self, text)
  self.log = self.log or {}
  self.log[#self.log + 1] = text
end
local function answer(self, name)
  return self.answers and self.answers[name]
end

Answers = class()
Answers.maxParentCount = 2
Answers.maxChildCount = 3
Answers.connectionInput = 1
Answers.connectionOutput = 3
function Answers.client_onInteract(self, character, state) note(self, "interact " .. tostring(state)) end
function Answers.client_canInteract(self, character) return answer(self, "canInteract") end
function Answers.client_onTinker(self, character, state) note(self, "tinker " .. tostring(state)) end
function Answers.client_canTinker(self, character) return answer(self, "canTinker") end
function Answers.client_onInteractThroughJoint(self, character, state, joint)
  note(self, "joint " .. tostring(state))
end
function Answers.client_onAction(self, action, state)
  note(self, "action " .. action .. " " .. tostring(state))
  return answer(self, "action")
end
function Answers.client_canErase(self) return answer(self, "canErase") end
function Answers.server_canErase(self) return answer(self, "serverCanErase") end
function Answers.client_canCarry(self) return answer(self, "canCarry") end
function Answers.client_getAvailableParentConnectionCount(self, kind) return answer(self, "parents") end
function Answers.client_getAvailableChildConnectionCount(self, kind)
  note(self, "children " .. kind)
  return answer(self, "children")
end
function Answers.server_onProjectile(self) note(self, "server projectile") end
function Answers.client_onProjectile(self) note(self, "client projectile") end
function Answers.server_onSledgehammer(self) note(self, "sledgehammer") end
function Answers.server_onMelee(self) note(self, "server melee") end
function Answers.client_onMelee(self) note(self, "client melee") end
function Answers.server_onExplosion(self, centre, level) note(self, "explosion " .. level) end
function Answers.server_onCollision(self) note(self, "server collision") end
function Answers.client_onCollision(self) note(self, "client collision") end
function Answers.server_onUnload(self) note(self, "unload") end
-- An event another script sends (bv.event.sendToInteractable): notes the value it got.
function Answers.onPing(self, value)
  if type(value) == "table" then value = "{" .. tostring(value.n) .. "}" end
  note(self, "ping " .. tostring(value))
end

-- Defines nothing but its limits.
Bare = class()
Bare.maxParentCount = 1
Bare.maxChildCount = 1
Bare.connectionInput = 1
Bare.connectionOutput = 1
