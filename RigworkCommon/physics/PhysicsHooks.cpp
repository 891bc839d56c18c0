/*
 * Keeps the three hook tables as file-local globals, each replaced whole by its setter and handed
 * out by const reference, and passes the contact hook through to Bullet.
 */
#include "physics/PhysicsHooks.h"

#include <BulletCollision/NarrowPhaseCollision/btPersistentManifold.h>

namespace {
PhysicsHooks s_hooks;
ProjectileHooks s_projectileHooks;
} // namespace

void setPhysicsHooks(const PhysicsHooks& hooks) { s_hooks = hooks; }

const PhysicsHooks& getPhysicsHooks() { return s_hooks; }

void setProjectileHooks(const ProjectileHooks& hooks) { s_projectileHooks = hooks; }

const ProjectileHooks& getProjectileHooks() { return s_projectileHooks; }

namespace {
SensorHooks s_sensorHooks;
}

void setSensorHooks(const SensorHooks& hooks) { s_sensorHooks = hooks; }
const SensorHooks& getSensorHooks() { return s_sensorHooks; }

// Bullet's own global holds the pointer, so no copy is kept here.
void setContactProcessedHook(ContactProcessedHook fnHook) { gContactProcessedCallback = fnHook; }
ContactProcessedHook getContactProcessedHook() { return gContactProcessedCallback; }
