#include "physics/PhysicsHooks.h"

namespace {
PhysicsHooks s_hooks;
ProjectileHooks s_projectileHooks;
} // namespace

void setPhysicsHooks(const PhysicsHooks& hooks) { s_hooks = hooks; }

const PhysicsHooks& getPhysicsHooks() { return s_hooks; }

void setProjectileHooks(const ProjectileHooks& hooks) { s_projectileHooks = hooks; }

const ProjectileHooks& getProjectileHooks() { return s_projectileHooks; }
