#include "PlotsmithCommon/EditorPicking.h"

#include "core/memory/MemoryManager.h"

#include <btBulletCollisionCommon.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace plotsmith {

namespace {

// The closest hit that is not one of the ignored objects (a dragged selection must not pick
// itself): ignored objects neither pass the broadphase test nor count as results.
struct ClosestRayResultCallbackWithIgnore : btCollisionWorld::ClosestRayResultCallback {
  ClosestRayResultCallbackWithIgnore(const btVector3& from, const btVector3& to,
                                     const EditorCollisionWorld::IgnoreSet* pIgnore)
      : ClosestRayResultCallback(from, to), m_pIgnore(pIgnore) {}

  bool ignored(const btCollisionObject* pObject) const {
    return m_pIgnore != nullptr && m_pIgnore->count(pObject) != 0;
  }

  bool needsCollision(btBroadphaseProxy* pProxy) const override {
    if (ignored(static_cast<const btCollisionObject*>(pProxy->m_clientObject))) return false;
    return (pProxy->m_collisionFilterGroup & m_collisionFilterMask) != 0 &&
           (m_collisionFilterGroup & pProxy->m_collisionFilterMask) != 0;
  }

  btScalar addSingleResult(btCollisionWorld::LocalRayResult& result, bool bNormalInWorldSpace) override {
    if (ignored(result.m_collisionObject)) return 1.0f;
    return ClosestRayResultCallback::addSingleResult(result, bNormalInWorldSpace);
  }

  const EditorCollisionWorld::IgnoreSet* m_pIgnore;
};

} // namespace

EditorCollisionWorld::EditorCollisionWorld() {
  m_pPairCache = RW_NEW(btNullPairCache);
  m_pConfiguration = RW_NEW(btDefaultCollisionConfiguration);
  if (m_pPairCache != nullptr) {
    auto* pBroadphase = RW_NEW(btDbvtBroadphase, m_pPairCache);
    // No pair is ever kept, so an object added or moved is not collided against the others at
    // once: with the large pick spheres that made each addition cost a share of all the entities,
    // and a tile of n entities n squared.
    if (pBroadphase != nullptr) pBroadphase->m_deferedcollide = true;
    m_pBroadphase = pBroadphase;
  }
  if (m_pConfiguration != nullptr) m_pDispatcher = RW_NEW(btCollisionDispatcher, m_pConfiguration);
  if (m_pDispatcher != nullptr && m_pBroadphase != nullptr)
    m_pWorld = RW_NEW(btCollisionWorld, m_pDispatcher, m_pBroadphase, m_pConfiguration);
}

EditorCollisionWorld::~EditorCollisionWorld() {
  delete m_pWorld;
  delete m_pDispatcher;
  delete m_pBroadphase;
  delete m_pConfiguration;
  delete m_pPairCache;
}

void EditorCollisionWorld::addObject(btCollisionObject* pObject, int iGroup, int iMask) {
  if (m_pWorld == nullptr) return;
  ++m_uRevision;
  m_pWorld->addCollisionObject(pObject, iGroup, iMask);
  btDbvt& tree = static_cast<btDbvtBroadphase*>(m_pBroadphase)->m_sets[0];
  // Objects taken away since (a tile reloaded) count from what is left.
  m_iBalancedLeaves = std::min(m_iBalancedLeaves, tree.m_leaves);
  if (4 * tree.m_leaves < 5 * std::max(m_iBalancedLeaves, 8)) return;
  tree.optimizeTopDown(4);
  m_iBalancedLeaves = tree.m_leaves;
}

bool EditorCollisionWorld::pickRay(Vec3& vHitPoint, Vec4& vHitNormal, const Vec3& vRayFrom,
                                   const Vec3& vRayTo, const IgnoreSet& ignore) const {
  if (m_pWorld != nullptr) {
    const btVector3 from(vRayFrom.x, vRayFrom.y, vRayFrom.z);
    const btVector3 to(vRayTo.x, vRayTo.y, vRayTo.z);
    ClosestRayResultCallbackWithIgnore callback(from, to, &ignore);
    callback.m_collisionFilterGroup = 1;
    callback.m_collisionFilterMask = 3;
    callback.m_flags = 0;
    m_pWorld->rayTest(from, to, callback);
    if (callback.hasHit()) {
      const btVector3& point = callback.m_hitPointWorld;
      const btVector3& normal = callback.m_hitNormalWorld;
      vHitPoint = Vec3(point.x(), point.y(), point.z());
      vHitNormal = Vec4(normal.x(), normal.y(), normal.z(), normal.w());
      return true;
    }
  }
  if (!m_bGridShown) return false;
  const Vec3 vDelta = vRayTo - vRayFrom;
  if (vDelta == Vec3(0.0f)) return false;
  const Vec3 vDirection = glm::normalize(vDelta);
  // A ray along the grid never meets it, and one that meets it behind its start points away.
  if (vDirection.z == 0.0f) return false;
  const float fT = (m_fGridHeight - vRayFrom.z) / vDirection.z;
  if (!(fT >= 0.0f) || !std::isfinite(fT)) return false;
  vHitPoint = vRayFrom + vDirection * fT;
  vHitNormal = Vec4(0.0f, 0.0f, 1.0f, 0.0f);
  return true;
}

} // namespace plotsmith

namespace plotsmith {

namespace {

// A click's measure of a swept hit: how far along the ray it lies and how far from the ray's line.
// A hit counts when it lies within (along / length) x 100 + 0.75 of the line; the nearest to the
// line wins, and of hits equally near the one met last in the sweep's own order.
struct ClickRay {
  btVector3 m_start;
  btVector3 m_direction;
  float m_fLength;
  float m_fTolerancePerMetre;

  ClickRay(const Vec3& vFrom, const Vec3& vTo) {
    m_start = btVector3(vFrom.x, vFrom.y, vFrom.z);
    const btVector3 ray = btVector3(vTo.x, vTo.y, vTo.z) - m_start;
    m_direction = ray.length2() < 1.4210855e-14f ? btVector3(1, 0, 0) : ray.normalized();
    m_fLength = std::max(float(ray.length()), 0.01f);
    m_fTolerancePerMetre = 100.0f / m_fLength;
  }
  // The hit's distance from the line, or a negative number when it does not count.
  float measure(const btVector3& hitPoint) const {
    const btVector3 offset = hitPoint - m_start;
    const float fAlong = float(offset.dot(m_direction));
    const float fLine = float((offset - m_direction * fAlong).length());
    return fLine <= fAlong / m_fLength * 100.0f + 0.75f ? fLine : -1.0f;
  }
};

// Collects the hits of the swept sphere against one object: the nearest to the line that counts.
struct ObjectSweepResult : btCollisionWorld::ConvexResultCallback {
  const ClickRay& m_ray;
  float m_fBest = std::numeric_limits<float>::max();
  bool m_bHit = false;

  ObjectSweepResult(const ClickRay& ray, int32_t iMask) : m_ray(ray) {
    m_collisionFilterGroup = -1;
    m_collisionFilterMask = iMask;
  }
  btScalar addSingleResult(btCollisionWorld::LocalConvexResult& result,
                           bool /*bNormalInWorldSpace*/) override {
    // Bullet hands the world hit point in the field named local.
    const float fLine = m_ray.measure(result.m_hitPointLocal);
    if (fLine >= 0.0f && fLine <= m_fBest) {
      m_fBest = fLine;
      m_bHit = true;
    }
    // Every hit is looked at, not only the first along the sweep.
    return btScalar(1.0);
  }
};

// Whether the sweep of the whole world meets leaf a after leaf b of the same tree: it walks each
// tree depth first, the second child's branch before the first's.
bool metLater(const btDbvtNode* pA, const btDbvtNode* pB) {
  std::vector<const btDbvtNode*> pathA, pathB;
  for (const btDbvtNode* p = pA; p != nullptr; p = p->parent)
    pathA.push_back(p);
  for (const btDbvtNode* p = pB; p != nullptr; p = p->parent)
    pathB.push_back(p);
  size_t a = pathA.size(), b = pathB.size();
  while (a > 0 && b > 0 && pathA[a - 1] == pathB[b - 1]) {
    --a;
    --b;
  }
  if (a == 0 || b == 0 || a == pathA.size()) return false;
  const btDbvtNode* pFork = pathA[a]; // the last node both paths share
  return pFork->childs[0] == pathA[a - 1];
}

// A part of the broadphase still to look at: a node, its tree, and the least distance from the
// ray's line at which a hit inside it can lie.
struct PickNode {
  float fLeast;
  int iSet;
  const btDbvtNode* pNode;
  bool operator<(const PickNode& other) const { return fLeast > other.fLeast; } // a min-heap
};

} // namespace

// The answer is the one sweeping the sphere through the whole world would give, found without
// sweeping it against everything the sphere reaches. A hit lies on the object it hits, so inside its
// broadphase box, and a box's least distance from the ray's line bounds every hit in it from below:
// the boxes are looked at nearest the line first, a box whose hits could not count (too far from the
// line for their distance along it) or could not beat the best found so far is passed over, and
// only the objects in the boxes left are swept, one by one, exactly as the world's sweep would.
const btCollisionObject* EditorCollisionWorld::pickClosestToRay(const Vec3& vRayFrom, const Vec3& vRayTo,
                                                                int32_t iMask) const {
  if (m_pWorld == nullptr) return nullptr;
  const btSphereShape sphere(100.0f);
  btTransform from, to;
  from.setIdentity();
  to.setIdentity();
  from.setOrigin(btVector3(vRayFrom.x, vRayFrom.y, vRayFrom.z));
  to.setOrigin(btVector3(vRayTo.x, vRayTo.y, vRayTo.z));
  const ClickRay ray(vRayFrom, vRayTo);

  // The world's sweep asks the broadphase for the boxes its ray test meets with the sphere's box
  // around the ray; only those are looked at here too.
  btVector3 sphereMin, sphereMax;
  sphere.calculateTemporalAabb(btTransform::getIdentity(), btVector3(0, 0, 0), btVector3(0, 0, 0), 1.0f,
                               sphereMin, sphereMax);
  const btVector3 rayDelta = to.getOrigin() - from.getOrigin();
  const btVector3 rayDirection = rayDelta.fuzzyZero() ? btVector3(0, 0, 0) : rayDelta.normalized();
  btVector3 inverse;
  unsigned int signs[3];
  for (int i = 0; i < 3; ++i) {
    inverse[i] =
        rayDirection[i] == btScalar(0.0) ? btScalar(BT_LARGE_FLOAT) : btScalar(1.0) / rayDirection[i];
    signs[i] = inverse[i] < btScalar(0.0);
  }
  const btScalar lambdaMax = rayDirection.dot(rayDelta);
  const auto sweepMeets = [&](const btDbvtNode* pNode) {
    const btVector3 bounds[2] = {pNode->volume.Mins() - sphereMax, pNode->volume.Maxs() - sphereMin};
    btScalar tmin = 1.0f;
    return btRayAabb2(from.getOrigin(), inverse, signs, bounds, tmin, 0.0f, lambdaMax);
  };

  // The least distance from the line of a point of a box (or sphere) around the centre, and
  // false when no hit there could count, even at the box's far end along the ray. The slack covers
  // the sweep's own tolerance in placing its hit points.
  const auto least = [&](const btVector3& centre, const btVector3& extent, bool bSphere, float& fLeast) {
    const btVector3 offset = centre - ray.m_start;
    const float fAlong = float(offset.dot(ray.m_direction));
    const btVector3 across = offset - ray.m_direction * fAlong;
    const float fAcross = float(across.length());
    // A box reaches towards the line by its extent across it, a sphere by its radius.
    const btVector3 towards = fAcross > 0.0f ? across / fAcross : btVector3(0, 0, 0);
    const float fReachAcross = bSphere ? float(extent.x()) : float(extent.dot(towards.absolute()));
    const float fReachAlong = bSphere ? float(extent.x()) : float(extent.dot(ray.m_direction.absolute()));
    const float fSlack = 0.01f + 1e-5f * std::fabs(fAlong);
    fLeast = std::max(fAcross - fReachAcross - fSlack, 0.0f);
    return fLeast <= (fAlong + fReachAlong) * ray.m_fTolerancePerMetre + 0.75f + fSlack;
  };

  const ObjectSweepResult filter(ray, iMask);
  const auto* pBroadphase = static_cast<const btDbvtBroadphase*>(m_pBroadphase);
  std::vector<PickNode> heap;
  const auto visit = [&](const btDbvtNode* pNode, int iSet) {
    if (!sweepMeets(pNode)) return;
    float fLeast = 0.0f;
    if (pNode->isleaf()) {
      const auto* pObject =
          static_cast<const btCollisionObject*>(static_cast<const btDbvtProxy*>(pNode->data)->m_clientObject);
      if (!filter.needsCollision(const_cast<btBroadphaseProxy*>(pObject->getBroadphaseHandle()))) return;
      // A sphere's hits lie on the sphere, nearer the centre than its box's corners.
      const btCollisionShape* pShape = pObject->getCollisionShape();
      if (pShape->getShapeType() == SPHERE_SHAPE_PROXYTYPE) {
        const btScalar radius = static_cast<const btSphereShape*>(pShape)->getRadius();
        if (!least(pObject->getWorldTransform().getOrigin(), btVector3(radius, radius, radius), true, fLeast))
          return;
        heap.push_back({fLeast, iSet, pNode});
        std::push_heap(heap.begin(), heap.end());
        return;
      }
    }
    if (!least(pNode->volume.Center(), pNode->volume.Extents(), false, fLeast)) return;
    heap.push_back({fLeast, iSet, pNode});
    std::push_heap(heap.begin(), heap.end());
  };
  for (int iSet = 0; iSet < 2; ++iSet)
    if (pBroadphase->m_sets[iSet].m_root != nullptr) visit(pBroadphase->m_sets[iSet].m_root, iSet);

  float fBest = std::numeric_limits<float>::max();
  const btCollisionObject* pBest = nullptr;
  const btDbvtNode* pBestLeaf = nullptr;
  int iBestSet = -1;
  while (!heap.empty() && heap.front().fLeast <= fBest) {
    std::pop_heap(heap.begin(), heap.end());
    const PickNode next = heap.back();
    heap.pop_back();
    if (next.pNode->isinternal()) {
      visit(next.pNode->childs[0], next.iSet);
      visit(next.pNode->childs[1], next.iSet);
      continue;
    }
    auto* pObject =
        static_cast<btCollisionObject*>(static_cast<btDbvtProxy*>(next.pNode->data)->m_clientObject);
    ObjectSweepResult result(ray, iMask);
    btCollisionWorld::objectQuerySingle(&sphere, from, to, pObject, pObject->getCollisionShape(),
                                        pObject->getWorldTransform(), result, 0.0f);
    if (!result.m_bHit || result.m_fBest > fBest) continue;
    // Of two objects equally near the line, the one the world's sweep meets last is its answer.
    if (result.m_fBest == fBest &&
        (next.iSet < iBestSet || (next.iSet == iBestSet && !metLater(next.pNode, pBestLeaf))))
      continue;
    fBest = result.m_fBest;
    pBest = pObject;
    pBestLeaf = next.pNode;
    iBestSet = next.iSet;
  }
  return pBest;
}

} // namespace plotsmith
