#include "creation/CreationHooks.h"

namespace {
// Made on first use: test programs fill the hooks from their own static initialisers, which may
// run before this file's.
CreationPhysicsHooks& physicsHooks() {
  static CreationPhysicsHooks s_hooks;
  return s_hooks;
}
CreationControllerHooks& controllerHooks() {
  static CreationControllerHooks s_hooks;
  return s_hooks;
}
CreationRuleHooks& ruleHooks() {
  static CreationRuleHooks s_hooks;
  return s_hooks;
}
} // namespace

const CreationPhysicsHooks& getCreationPhysicsHooks() { return physicsHooks(); }
void setCreationPhysicsHooks(const CreationPhysicsHooks& hooks) { physicsHooks() = hooks; }
const CreationControllerHooks& getCreationControllerHooks() { return controllerHooks(); }
void setCreationControllerHooks(const CreationControllerHooks& hooks) { controllerHooks() = hooks; }
const CreationRuleHooks& getCreationRuleHooks() { return ruleHooks(); }
void setCreationRuleHooks(const CreationRuleHooks& hooks) { ruleHooks() = hooks; }
bool creationRestrictionsEnabled() {
  const CreationRuleHooks& hooks = ruleHooks();
  return hooks.fnRestrictionsEnabled && hooks.fnRestrictionsEnabled();
}
