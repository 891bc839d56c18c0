/*
 * Decides by chance whether a hit destroys what it struck, and queues the destruction. The shape's
 * quality level picks a chance from the table and one random draw is held against it. With a
 * radius of practically zero a single block cell or the whole shape is requested, located through
 * the body's tick frame; with a larger one an Explosion is generated and applied on the spot. True
 * means that this stage was reached, not that anything is gone yet.
 */
#include "request/HitDestruction.h"

#include "body/BodyPhysicsProxy.h"
#include "body/RigidBody.h"
#include "creation/ChildShape.h"
#include "creation/CreationManager.h"
#include "network/NetObjManager.h"
#include "request/Explosion.h"
#include "request/RequestManager.h"
#include "shape/ShapeDefinition.h"
#include "shape/ShapeManager.h"

#include <BulletCollision/CollisionDispatch/btCollisionObject.h>
#include <BulletDynamics/Dynamics/btRigidBody.h>

#include <cmath>
#include <mutex>
#include <random>

namespace {

btVector3 toBt(const Vec3& v) { return btVector3(v.x, v.y, v.z); }
Vec3 toVec3(const btVector3& v) { return Vec3(float(v.x()), float(v.y()), float(v.z())); }

// The body's frame in the tick ray-cast world; its grid placement while it has no proxy.
btTransform tickFrame(const RigidBody& body) {
  if (g_rigworkCreationManager)
    if (std::shared_ptr<BodyPhysicsProxy> pProxy = g_rigworkCreationManager->getBodyProxy(body.getBodyId())) {
      // The ray-cast object is preferred over the dynamics body. The offset is multiplied on the
      // right, so it acts in that object's own frame.
      const btCollisionObject* pObject =
          pProxy->m_pTickRaycastCollisionObject
              ? pProxy->m_pTickRaycastCollisionObject
              : static_cast<const btCollisionObject*>(pProxy->m_pDynamicsWorldRigidBody);
      if (pObject) return pObject->getWorldTransform() * pProxy->m_localOffset;
    }
  return body.getPlacementTransform();
}

uint32_t sharedDraw() {
  static std::mutex s_mutex;
  // The generator's state is shared by all callers, hence the lock; the fixed seed gives the same
  // sequence of draws in each run.
  static std::mt19937 s_generator(0x5eed1234u);
  std::lock_guard<std::mutex> lock(s_mutex);
  return uint32_t(s_generator());
}

} // namespace

bool tryDestroyByHit(const ChildShape& shape, const Vec3& hitPoint, const Vec3& hitDirection,
                     const HitDestructionTable& table, const HitRandomSource& fnRandom) {
  const ShapeDefinition* pDefinition =
      g_rigworkShapeManager ? g_rigworkShapeManager->findDefinition(shape.getUuid()) : nullptr;
  if (!pDefinition) return false;
  const int32_t iLevel = pDefinition->m_iQualityLevel;
  if (iLevel <= 0) return false;
  auto it = table.mapChanceByLevel.find(iLevel);
  if (it == table.mapChanceByLevel.end()) return false;
  // Drawn only once a chance is found, so shapes without a table entry use up no random number.
  const uint32_t uDraw = fnRandom ? fnRandom() : sharedDraw();
  // The draw is scaled into [0, 1): a chance of 1 always passes, 0 never does, and 0.25 passes for
  // draws below 1073741824. The negated test also rejects a chance that is not a number.
  if (!(double(uDraw) * 0x1p-32 < double(it->second))) return false;
  std::shared_ptr<RigidBody> pBody = shape.getBody();
  if (!pBody || !g_rigworkRequestManager) return false;
  // A hit from outside (a point or direction that is not a number) destroys nothing.
  if (!std::isfinite(hitPoint.x) || !std::isfinite(hitPoint.y) || !std::isfinite(hitPoint.z) ||
      !std::isfinite(hitDirection.x) || !std::isfinite(hitDirection.y) || !std::isfinite(hitDirection.z))
    return false;

  if (table.fRadius < 1.1920929e-7f) {
    const btTransform frame = tickFrame(*pBody);
    if (pDefinition->m_uFlags & ShapeFlag::Block) {
      // The cell the hit enters: a little way on from the local hit point along the hit.
      const btVector3 local = frame.inverse() * toBt(hitPoint);
      const btVector3 localDirection = frame.getBasis().transpose() * toBt(hitDirection);
      // A hit point lies on a face between two cells, where rounding would choose. At local x =
      // 0.5, moving along -x gives 0.49 and cell 1, moving along +x gives 0.51 and cell 2. A zero
      // direction cannot be normalized, so it adds nothing.
      const btVector3 inside =
          local + (localDirection.length2() > 0 ? localDirection.normalized() * 0.01f : btVector3(0, 0, 0));
      // Floor rather than a plain cast, which would put -0.1 m into cell 0 instead of -1.
      const Vec3i cell(int32_t(std::floor(inside.x() * 4.0f)), int32_t(std::floor(inside.y() * 4.0f)),
                       int32_t(std::floor(inside.z() * 4.0f)));
      DestroyBlockRequest request;
      request.bodyId = uint32_t(pBody->getBodyId());
      request.shapeId = shape.getId();
      request.min = cell;
      request.max = Vec3i(cell + Vec3i(1, 1, 1));
      request.level = uint8_t(iLevel);
      request.shapeUuid = shape.getUuid();
      request.position =
          toVec3(frame.getBasis() * toBt(Vec3(cell) * 0.25f) + frame.getOrigin()) + Vec3(0.125f);
      request.direction = hitDirection;
      request.source = DestructionSource(2);
      g_rigworkRequestManager->requestDestroyBlock(request);
    } else {
      Vec3i min, max;
      shape.getCellBounds(min, max);
      DestroyShapeRequest request;
      request.bodyId = uint32_t(pBody->getBodyId());
      request.shapeId = shape.getId();
      request.level = uint8_t(iLevel);
      request.shapeUuid = shape.getUuid();
      // Half the sum of the bounds times the 0.25 m cell: bounds 0 and 4 on an axis give 0.5 m.
      request.position = toVec3(frame * toBt(Vec3(min + max) * 0.125f));
      request.direction = hitDirection;
      request.source = DestructionSource(2);
      g_rigworkRequestManager->requestDestroyShape(request);
    }
    return true;
  }
  Explosion explosion;
  if (!explosion.generateUniform(hitPoint, table.fRadius, iLevel, pBody->getWorldId())) return false;
  explosion.applyDestruction(2, hitDirection);
  return true;
}
