#include "effect/CollisionEffects.h"

#include "core/Assert.h"

CollisionEffects* g_rigworkCollisionEffects = nullptr;

CollisionEffects::CollisionEffects() {
  RW_ASSERT(g_rigworkCollisionEffects == nullptr);
  g_rigworkCollisionEffects = this;
}

CollisionEffects::~CollisionEffects() {
  if (g_rigworkCollisionEffects == this) g_rigworkCollisionEffects = nullptr;
}

void CollisionEffects::init() { m_tickEvent.set(); }

void CollisionEffects::run(float /*fFrameTime*/) { m_tickEvent.set(); }
