#pragma once
// A large static box without contact response under the terrain: whatever falls through the
// ground meets it, and the physics tick puts it back on top.
#include "body/PhysicsProxy.h"

class btBoxShape;

class TunnelCatcherPhysicsProxy final : public PhysicsProxy {
public:
  ~TunnelCatcherPhysicsProxy() override;
  PhysicsProxyType getType() const override { return PhysicsProxyType::TunnelCatcher; }
  int32_t getCollisionGroup() const override { return -1; }
  int32_t getCollisionMask() const override { return CollisionFilter::TerrainMask; }

  btCollisionObject* m_pCollisionObject = nullptr; // owned; the box in the dynamics world
  btBoxShape* m_pBoxShape = nullptr;               // owned
};
