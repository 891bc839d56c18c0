#include "physics/PhysicsHooks.h"

namespace {
PhysicsHooks s_hooks;
} // namespace

void setPhysicsHooks(const PhysicsHooks& hooks) { s_hooks = hooks; }

const PhysicsHooks& getPhysicsHooks() { return s_hooks; }
