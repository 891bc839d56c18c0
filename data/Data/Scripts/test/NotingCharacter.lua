-- A character class that notes what reached it: its creation with its type's data, collisions,
-- who asked to interact, and its end.
NotingCharacter = class()

local function note(self, text)
  self.log = self.log or {}
  self.log[#self.log + 1] = text
end

function NotingCharacter.client_onCreate(self)
  note(self, "create:" .. tostring(self.data and self.data.greeting))
end

function NotingCharacter.client_onCollision(self, other, position)
  note(self, "collision")
end

function NotingCharacter.client_canInteract(self, character)
  note(self, "canInteract")
  return self.data ~= nil and self.data.friendly == true
end

function NotingCharacter.client_onInteract(self, character, state)
  note(self, "interact")
end

-- The instance's own fields are cleared after this: the note goes into its data table.
function NotingCharacter.client_onDestroy(self)
  self.data.destroyed = #self.log
end
