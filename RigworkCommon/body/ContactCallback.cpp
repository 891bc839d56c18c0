#include "body/ContactCallback.h"

#include "body/BodyHooks.h"
#include "body/BodyPhysicsProxy.h"
#include "body/TerrainProxies.h"

#include <BulletCollision/BroadphaseCollision/btBroadphaseProxy.h>
#include <BulletCollision/CollisionDispatch/btCollisionObject.h>
#include <BulletCollision/CollisionDispatch/btCollisionObjectWrapper.h>
#include <BulletCollision/CollisionDispatch/btInternalEdgeUtility.h>
#include <BulletCollision/CollisionShapes/btCollisionShape.h>
#include <BulletCollision/NarrowPhaseCollision/btManifoldPoint.h>

#include <utility>

namespace {

PhysicsProxy* proxyOf(const btCollisionObjectWrapper* pWrapper) {
  return pWrapper ? PhysicsProxy::fromObject(pWrapper->getCollisionObject()) : nullptr;
}

const BodyPhysicsProxy* bodyProxyOf(const PhysicsProxy* pProxy) {
  return pProxy && pProxy->getType() == PhysicsProxyType::Body ? static_cast<const BodyPhysicsProxy*>(pProxy)
                                                               : nullptr;
}

bool isTriangle(const btCollisionObjectWrapper* pWrapper) {
  return pWrapper && pWrapper->getCollisionShape() &&
         pWrapper->getCollisionShape()->getShapeType() == TRIANGLE_SHAPE_PROXYTYPE;
}

bool isTerrainSurface(const PhysicsProxy* pProxy) {
  return pProxy && pProxy->getType() == PhysicsProxyType::TerrainSurface;
}

// Factors of one side of the contact; 1 without a body proxy, a body or a child.
void materialOf(const PhysicsProxy* pProxy, const btVector3& localPoint, int iIndex, float& fFriction,
                float& fRestitution) {
  fFriction = 1.0f;
  fRestitution = 1.0f;
  const BodyPhysicsProxy* pBody = bodyProxyOf(pProxy);
  const IContactMaterialSource* pSource = getBodyHooks().pContactMaterials;
  if (!pBody || !pSource) return;
  float fF = 1.0f, fR = 1.0f;
  bool bFound = false;
  if (pBody->m_uFlags & BodyPhysicsProxyFlags::Dynamic) {
    // Dynamic bodies collide with their compound around the centre of mass: the contact's local
    // point is taken back into the body's own frame before the child is looked up.
    const btTransform& offset = pBody->m_localOffset;
    const btVector3 bodyPoint = offset.getBasis().transpose() * (localPoint - offset.getOrigin());
    bFound = pSource->getChildMaterialAtPoint(pBody->getBodyId(), bodyPoint, fF, fR);
  } else {
    bFound = pSource->getChildMaterialByIndex(pBody->getBodyId(), iIndex, fF, fR);
  }
  if (bFound) {
    fFriction = fF;
    fRestitution = fR;
  }
}

// A contact point seen from its other side: A and B trade places and the normal on B turns round.
void turnRound(btManifoldPoint& point) {
  std::swap(point.m_localPointA, point.m_localPointB);
  std::swap(point.m_positionWorldOnA, point.m_positionWorldOnB);
  point.m_normalWorldOnB = -point.m_normalWorldOnB;
}

// The library's inner-edge adjustment takes the mesh's side of the point to be B: it looks up the
// edge at the local point on B and writes the point on B again in the mesh's frame. A mesh on side
// A has its point turned round for it and back, so that the other body's local point stays in
// that body's frame (else the manifold would carry the body's contact to wherever the mesh's
// coordinates fall in the body, and push it there).
void adjustTerrainEdge(btManifoldPoint& point, const btCollisionObjectWrapper* pMesh,
                       const btCollisionObjectWrapper* pOther, int iPart, int iIndex, bool bMeshIsA) {
  if (bMeshIsA) turnRound(point);
  btAdjustInternalEdgeContacts(point, pMesh, pOther, iPart, iIndex, 0);
  if (bMeshIsA) turnRound(point);
}

} // namespace

bool onContactAdded(btManifoldPoint& point, const btCollisionObjectWrapper* pObject0, int iPart0, int iIndex0,
                    const btCollisionObjectWrapper* pObject1, int iPart1, int iIndex1) {
  const PhysicsProxy* pProxy0 = proxyOf(pObject0);
  const PhysicsProxy* pProxy1 = proxyOf(pObject1);

  const BodyPhysicsProxy* pBody0 = bodyProxyOf(pProxy0);
  const BodyPhysicsProxy* pBody1 = bodyProxyOf(pProxy1);
  if (pBody0 && pBody1 && pBody0->m_iGroup != 0 && pBody0->m_iGroup == pBody1->m_iGroup) {
    point.m_combinedFriction = 0.0f;
    point.m_combinedRestitution = 0.0f;
    return true;
  }

  // Contacts with the inner edges of the terrain mesh get the triangle's normal, pointing away
  // from the ground on the other object.
  if (isTriangle(pObject0)) {
    if (isTerrainSurface(pProxy0)) {
      adjustTerrainEdge(point, pObject0, pObject1, iPart0, iIndex0, true);
      if (point.m_normalWorldOnB.z() > 0.0f) point.m_normalWorldOnB = -point.m_normalWorldOnB;
    }
  } else if (isTriangle(pObject1) && isTerrainSurface(pProxy1)) {
    adjustTerrainEdge(point, pObject1, pObject0, iPart1, iIndex1, false);
    if (point.m_normalWorldOnB.z() < 0.0f) point.m_normalWorldOnB = -point.m_normalWorldOnB;
  }

  float fFriction0, fRestitution0, fFriction1, fRestitution1;
  materialOf(pProxy0, point.m_localPointA, iIndex0, fFriction0, fRestitution0);
  materialOf(pProxy1, point.m_localPointB, iIndex1, fFriction1, fRestitution1);
  const float fFriction = fFriction0 * fFriction1;
  const float fRestitution = fRestitution0 * fRestitution1;
  point.m_combinedFriction *= fFriction;
  point.m_combinedRestitution *= fRestitution;
  return fFriction != 1.0f || fRestitution != 1.0f;
}
