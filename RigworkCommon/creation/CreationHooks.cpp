#include "creation/CreationHooks.h"

namespace {
CreationPhysicsHooks s_physicsHooks;
CreationControllerHooks s_controllerHooks;
} // namespace

const CreationPhysicsHooks& getCreationPhysicsHooks() { return s_physicsHooks; }
void setCreationPhysicsHooks(const CreationPhysicsHooks& hooks) { s_physicsHooks = hooks; }
const CreationControllerHooks& getCreationControllerHooks() { return s_controllerHooks; }
void setCreationControllerHooks(const CreationControllerHooks& hooks) { s_controllerHooks = hooks; }
