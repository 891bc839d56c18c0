#pragma once
// The physics proxies of the body kinds, built from the body's child shapes: a dynamic body gets
// its simulated body at its centre of mass over a merged compound, a kinematic copy in the tick
// ray-cast world and a plain copy in the interpolated one over a compound of one child per shape;
// a static body three objects over the body's own compound (kinematic on a lift); a ghost only a
// tick ray-cast object. The caller (the creation manager) registers the proxy with the world.
#include "body/BodyPhysicsProxy.h"
#include "core/math/Vec3.h"

#include <LinearMath/btTransform.h>

#include <memory>
#include <vector>

class Shape;

// One child shape: its collision shape, its cell and its axes in the body's grid.
struct BodyProxyShape {
  const Shape* pShape = nullptr;
  Vec3i pos{0, 0, 0};
  Vec3i zAxis{0, 0, 1};
  Vec3i xAxis{1, 0, 0};
};

struct BodyProxyDesc {
  uint16_t uWorldId = 0;
  int32_t iBodyId = 0;
  int32_t iCreationId = 0;
  int32_t iRevision = 0;
  btTransform transform = btTransform::getIdentity(); // the body's placement
  std::vector<BodyProxyShape> vecShapes;
  Vec3i boundsMin{0, 0, 0}, boundsMax{0, 0, 0}; // the body's cells [min, max)
  bool bHasJoints = false;
  btVector3 initialLinearVelocity{0, 0, 0};
  btVector3 initialAngularVelocity{0, 0, 0};
};

namespace BodyProxyBuildFlags {
inline constexpr uint32_t Optimise = 0x01; // dynamic: merge the simulation compound
inline constexpr uint32_t OnLift = 0x02;   // static: kinematic
} // namespace BodyProxyBuildFlags

// A shape's frame in its body: basis columns x, z x x, z; origin at the cell plus the turned centre.
btTransform childLocalTransform(const BodyProxyShape& shape);

// Empty (with an error line) for a body without shapes, a shape without a collision shape, or a
// placement or velocity that is not finite.
std::shared_ptr<BodyPhysicsProxy> createDynamicBodyProxy(const BodyProxyDesc& desc, uint32_t uFlags);
// The body's own compound is shared, not owned.
std::shared_ptr<BodyPhysicsProxy> createStaticBodyProxy(const BodyProxyDesc& desc,
                                                        btCollisionShape* pBodyCompound, uint32_t uFlags);
std::shared_ptr<BodyPhysicsProxy> createGhostBodyProxy(const BodyProxyDesc& desc);
