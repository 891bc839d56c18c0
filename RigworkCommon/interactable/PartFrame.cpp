/*
 * Places a part in its body's grid and then in the world. The local frame comes from the part's
 * integer axes, cell and size, and the world frames multiply it, or another local frame, by the
 * body's matrix from its physics proxy. Without a proxy, partTickTransform falls back to the
 * body's grid placement, while bodyFrameInWorld fails.
 */
#include "interactable/PartFrame.h"

#include "body/BodyPhysicsProxy.h"
#include "body/RigidBody.h"
#include "creation/ChildShape.h"
#include "creation/CreationManager.h"
#include "interactable/ControllerBase.h"
#include "shape/ShapeManager.h"

#include <BulletDynamics/Dynamics/btRigidBody.h>

namespace {
Vec3 toVec(const btVector3& v) { return Vec3(v.x(), v.y(), v.z()); }
} // namespace

btTransform partLocalTransform(const ChildShape& shape) {
  const Vec3i& zi = shape.getZAxis();
  const Vec3i& xi = shape.getXAxis();
  const btVector3 z(btScalar(zi.x), btScalar(zi.y), btScalar(zi.z));
  const btVector3 x(btScalar(xi.x), btScalar(xi.y), btScalar(xi.z));
  const btVector3 y = z.cross(x);
  // btMatrix3x3 takes its elements row by row, so this order puts the three axes into the columns.
  const btMatrix3x3 basis(x.x(), y.x(), z.x(), x.y(), y.y(), z.y(), x.z(), y.z(), z.z());
  // The size registered for the part's uuid comes first; the shape's own size stands in when there
  // is no shape manager or it gives zero.
  Vec3i size = g_rigworkShapeManager ? g_rigworkShapeManager->getShapeCellSize(shape.getUuid()) : Vec3i();
  if (size == Vec3i()) size = shape.getSize();
  const Vec3i& p = shape.getPosition();
  const btVector3 centre(btScalar(size.x) * 0.125f, btScalar(size.y) * 0.125f, btScalar(size.z) * 0.125f);
  // A cell is 0.25 m, so half a cell is 0.125 m. With unturned axes, cell (4, 0, 0) and size (2,
  // 1, 1) give (1.25, 0.125, 0.125).
  return btTransform(basis, btVector3(btScalar(p.x), btScalar(p.y), btScalar(p.z)) * 0.25f + basis * centre);
}

bool partTickTransform(const ControllerBase& controller, btTransform& out) {
  const std::shared_ptr<ChildShape>& pShape = controller.getHostShape();
  std::shared_ptr<RigidBody> pBody = pShape ? controller.getBody() : nullptr;
  if (!pBody) return false;
  std::shared_ptr<BodyPhysicsProxy> pProxy =
      g_rigworkCreationManager ? g_rigworkCreationManager->getBodyProxy(pBody->getBodyId()) : nullptr;
  btTransform body;
  if (pProxy) {
    body = pProxy->computeBodyWorldMatrix();
  } else {
    const Quat& q = pBody->getGridRotation();
    const Vec3& o = pBody->getGridOrigin();
    body = btTransform(btQuaternion(q.x, q.y, q.z, q.w), btVector3(o.x, o.y, o.z));
  }
  out = body * partLocalTransform(*pShape);
  return true;
}

bool bodyFrameInWorld(const RigidBody& body, const btTransform& local, btTransform& world, Vec3& velocity) {
  std::shared_ptr<BodyPhysicsProxy> pProxy =
      g_rigworkCreationManager ? g_rigworkCreationManager->getBodyProxy(body.getBodyId()) : nullptr;
  if (!pProxy) return false;
  world = pProxy->computeBodyWorldMatrix() * local;
  velocity = Vec3(0.0f);
  // Bullet expects the point relative to the centre of mass, in world axes; the result then
  // includes the speed that the body's spin adds at that point.
  if (const btRigidBody* pRigid = pProxy->m_pDynamicsWorldRigidBody)
    velocity = toVec(pRigid->getVelocityInLocalPoint(world.getOrigin() - pRigid->getCenterOfMassPosition()));
  return true;
}
