#pragma once
// An invisible static box of a world's border: four walls just outside its horizontal bounds and
// a ceiling above its top keep bodies and characters inside the playable volume.
#include <memory>

#include "body/PhysicsProxy.h"
#include "core/math/MathTypes.h"

class btBoxShape;

class LimiterPhysicsProxy : public PhysicsProxy {
public:
  // The box and its three collision objects at the centre with the half extents.
  LimiterPhysicsProxy(uint16_t uWorldId, const Vec3f& centre, const Vec3f& halfExtents);
  ~LimiterPhysicsProxy() override;

  PhysicsProxyType getType() const override { return PhysicsProxyType::Limiter; }
  int32_t getCollisionGroup() const override { return -1; }
  int32_t getCollisionMask() const override { return CollisionFilter::TerrainMask; }

private:
  std::unique_ptr<btBoxShape> m_pBox;
};
