-- A world script class that calls the Character handle's methods, for the binding tests:
-- run(args) calls what args.what names and keeps the answer, or the error, in self.result.
CharacterApi = class()

local calls = {
  id = function(a) return a.c:getId() end,
  lock = function(a) return a.c:setLockingInteractable(a.i) end,
  unlock = function(a) return a.c:setLockingInteractable(nil) end,
  locking = function(a) return a.c:getLockingInteractable() end,
  lockOther = function(a) return a.c:setLockingInteractable(a.c) end,
}

function CharacterApi.run(self, a)
  local ok, result = pcall(calls[a.what], a)
  self.result = ok and tostring(result) or ("error: " .. tostring(result))
end
