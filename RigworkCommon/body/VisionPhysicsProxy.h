#pragma once
// The view of a sensor: a box in front of its part in the tick ray-cast world, which projectiles
// test against (they find the sensor by the id the proxy holds). It has no other object.
#include "body/PhysicsProxy.h"

#include <cstdint>

class btBoxShape;

class VisionPhysicsProxy final : public PhysicsProxy {
public:
  // A box of half extents 0.125 m scaled along z by the range (cells), not yet in any world.
  VisionPhysicsProxy(uint16_t uWorldId, uint32_t uSensorId, uint32_t uRange);
  // The collision object goes first, then the box it uses.
  ~VisionPhysicsProxy() override;

  PhysicsProxyType getType() const override { return PhysicsProxyType::Vision; }
  int32_t getCollisionGroup() const override { return CollisionFilter::Vision; }
  int32_t getCollisionMask() const override { return CollisionFilter::Projectile; }

  uint32_t getSensorId() const { return static_cast<uint32_t>(m_iObjectId); }
  // The box reaches uRange cells along z; a range of 0 keeps one cell (a flat box has no volume).
  void setRange(uint32_t uRange);
  btBoxShape* getBoxShape() const { return m_pBoxShape; }

private:
  btBoxShape* m_pBoxShape = nullptr; // owned
};
