-- Keeps the arguments of its last callback, for the dispatcher tests.
ArgProbe = class()

local names = {
  "client_onCollision", "server_onCollision", "client_onProjectile", "server_onProjectile",
  "server_onProjectileFire", "client_onMelee", "server_onMelee", "server_onExplosion",
  "client_onInteract", "client_onTinker", "client_onInteractThroughJoint", "server_onSledgehammer",
  "server_onCellLoaded", "server_onInteractableCreated", "client_onEvent", "server_onUnitUpdate",
  "server_onCharacterChangedColor", "client_onEquip", "client_canInteract", "client_canErase",
  "client_onAction", "client_getAvailableParentConnectionCount", "client_onEquippedUpdate",
  "client_onToggle", "server_onPlayerJoined", "server_onPlayerLeft", "server_onShapeRemoved",
  "server_onRemoved", "server_onInventoryChanges", "client_onClientDataUpdate", "fromNetwork",
}
for _, name in ipairs(names) do
  ArgProbe[name] = function(self, ...)
    self.args = { n = select("#", ...), ... }
    return true
  end
end
