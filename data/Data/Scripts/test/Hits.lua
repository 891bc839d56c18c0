-- Records the kinds of the arguments its hit callbacks receive, for the dispatcher tests.
HitProbe = class()

local function kinds(...)
  local parts = {}
  for i = 1, select("#", ...) do
    local v = select(i, ...)
    parts[#parts + 1] = type(v) == "boolean" and tostring(v) or type(v)
  end
  return table.concat(parts, ",")
end

function HitProbe.client_onProjectile(self, ...) self.projectile = kinds(...) end
function HitProbe.server_onProjectile(self, ...) self.projectile = kinds(...) end
function HitProbe.client_onCollision(self, ...) self.collision = kinds(...) end
function HitProbe.server_onCharacterChangedColor(self, ...) self.colour = kinds(...) end
function HitProbe.client_onToggle(self, on) return not on end
