/*
 * Simulates short-lived debris pieces as Bullet rigid bodies beside the main physics world and
 * draws them as instances. Shapes and meshes are first registered as types, and a spawn request
 * only queues a piece of a type. `run` steps the live pieces once per game tick against the
 * world's broadphase, while `update` turns the queue into bodies once per frame, ages and removes
 * pieces and rebuilds the instance lists. Bodies, visuals and body pointers sit in three parallel
 * vectors that share one index, and a map leads from a piece's id to that index, so a change to
 * one of them has to be made in all four.
 */
#include "physics/DebrisManager.h"

#include "body/ShapeCollisionManager.h"
#include "core/Assert.h"
#include "core/FrameGlobals.h"
#include "core/Util.h"
#include "physics/PhysicsBase.h"
#include "renderer/ParticleMeshRendering.h"
#include "renderer/RenderStateManager.h"
#include "renderer/Renderable.h"
#include "renderer/RenderableList.h"
#include "renderer/RenderableUtil.h"
#include "shape/ShapeManager.h"

#include <BulletCollision/BroadphaseCollision/btBroadphaseInterface.h>
#include <BulletCollision/CollisionDispatch/btCollisionWorld.h>
#include <BulletCollision/CollisionDispatch/btDefaultCollisionConfiguration.h>
#include <BulletCollision/CollisionShapes/btBoxShape.h>
#include <BulletCollision/CollisionShapes/btCollisionShape.h>
#include <BulletCollision/CollisionShapes/btConvexHullShape.h>
#include <BulletCollision/CollisionShapes/btPolyhedralConvexShape.h>
#include <BulletCollision/NarrowPhaseCollision/btPersistentManifold.h>
#include <BulletDynamics/ConstraintSolver/btSequentialImpulseConstraintSolver.h>
#include <BulletDynamics/Dynamics/btRigidBody.h>
#include <LinearMath/btTransformUtil.h>

#include <xxhash.h>

#include <json/json.h>

#include <algorithm>
#include <cstring>

DebrisManager* g_rigworkDebrisManager = nullptr;

namespace {
constexpr float kTickSeconds = 0.025f;
// The contact query and the centre ray in `stepTick` both filter with group 1 and this mask, so a
// piece is stopped by the same world objects that it can rest on.
constexpr int32_t kDebrisMask = 34695;
// Counts on for the whole process and is not reset with the manager or the world, so an id held
// from an earlier world finds nothing rather than a newer piece.
uint64_t s_uNextDebrisId = 0;

// Null without a render state manager or for a scene out of range; callers then skip the listing,
// which lets the simulation run without a renderer.
RenderableList* listOf(const Renderable& renderable) {
  if (!g_rigworkRenderStateManager || renderable.m_eScene >= RenderStateManager::Scene_COUNT) return nullptr;
  return g_rigworkRenderStateManager->getRenderableList(renderable.m_eScene);
}

// Bullet's quaternion takes w last, while `Quat` is built with w first, as `update` does on the
// way back.
btTransform toTransform(const Vec3& position, const Quat& rotation) {
  return btTransform(btQuaternion(rotation.x, rotation.y, rotation.z, rotation.w),
                     btVector3(position.x, position.y, position.z));
}
} // namespace

// One manager may exist at a time, as the global pointer is claimed here and given up in the
// destructor. The dispatcher keeps a pointer to the configuration, and the pair cache one to the
// dispatcher, so they are built in this order.
DebrisManager::DebrisManager() {
  RW_ASSERT(g_rigworkDebrisManager == nullptr);
  g_rigworkDebrisManager = this;
  m_pCollisionConfiguration = std::make_unique<btDefaultCollisionConfiguration>();
  m_pDispatcher = std::make_unique<btCollisionDispatcher>(m_pCollisionConfiguration.get());
  // A piece keeps its contacts as far out as its pairs are searched (the absolute breaking
  // threshold): relative to a chip's few centimetres it would be millimetres, and a chip resting
  // on a terrain cell's triangles lost its contacts tick after tick and sank through them.
  m_pDispatcher->setDispatcherFlags(0);
  // Pieces whose shapes have faces meet triangles face to face (clipped contacts), not at one
  // point a tick on which a thin piece rocks and slips under the surface.
  m_dispatchInfo.m_enableSatConvex = true;
  m_pPairCache = std::make_unique<DebrisPairCache>(m_pDispatcher.get());
  m_pSolver = std::make_unique<btSequentialImpulseConstraintSolver>();
  // Has to equal the step with which `stepTick` integrates: the solver turns forces into velocity
  // changes over this time.
  m_solverInfo.m_timeStep = kTickSeconds;
  m_solverInfo.m_numIterations = 10;
  m_vecDebrisBodies.reserve(kMaxDebris);
  m_vecBodyPointers.reserve(kMaxDebris);
}

// Pieces go first, because their bodies hold plain pointers to the types' collision shapes and
// their contacts live in the dispatcher. The renderables are then taken off the scene lists, which
// were given raw pointers, and the Bullet objects fall in the reverse order of their creation.
DebrisManager::~DebrisManager() {
  clearPieces();
  for (DebrisType& type : m_vecDebrisTypes)
    if (type.pRenderable)
      if (RenderableList* pList = listOf(*type.pRenderable)) pList->removeRenderable(type.pRenderable.get());
  m_pSolver.reset();
  m_pPairCache.reset();
  m_pDispatcher.reset();
  m_pCollisionConfiguration.reset();
  RW_ASSERT(g_rigworkDebrisManager == this);
  g_rigworkDebrisManager = nullptr;
}

// A size of 1, 1, 1 gives the bare hash of the uuid; another size is hashed with that value as
// seed, so 2, 1, 1 and 1, 2, 1 of the same shape are separate types.
uint64_t DebrisManager::shapeTypeKey(const uint8_t (&arrUuid)[16], int32_t iX, int32_t iY, int32_t iZ) {
  const uint64_t uHash = XXH3_64bits(arrUuid, 16);
  if (iX == 1 && iY == 1 && iZ == 1) return uHash;
  const int32_t arrSize[3] = {iX, iY, iZ};
  return XXH3_64bits_withSeed(arrSize, sizeof(arrSize), uHash);
}

// Returns the index of the type, building it on the first call for a uuid and size. A failure
// gives -1 and is not remembered, so a later call tries again, for instance once the shape manager
// exists.
int64_t DebrisManager::registerShapeType(const Uuid& shapeUuid, int32_t iX, int32_t iY, int32_t iZ) {
  uint8_t arrUuid[16];
  std::copy(shapeUuid.m_arrBytes.begin(), shapeUuid.m_arrBytes.end(), arrUuid);
  const uint64_t uKey = shapeTypeKey(arrUuid, iX, iY, iZ);
  if (auto it = m_mapTypeKeyToIndex.find(uKey); it != m_mapTypeKeyToIndex.end()) return it->second;
  if (shapeUuid.isNil() || !g_rigworkShapeManager) return -1;
  Aabb bounds;
  std::shared_ptr<Renderable> pRenderable = g_rigworkShapeManager->createShapeRenderable(shapeUuid, bounds);
  if (!pRenderable) return -1;
  // The render flag is the shape's own (a lone slant's texture layer); a lone block is one cube.
  const uint8_t uRenderFlag = pRenderable->m_eMaterialCategory == MaterialCategory_SlantsFulltransform
                                  ? static_cast<uint8_t>(pRenderable->m_uKindValue & 0xFF)
                                  : 0;
  pRenderable = rend::drawableShapeRenderable(std::move(pRenderable));
  const Vec3i size(iX, iY, iZ);
  const PooledCollisionShape handle = g_rigworkShapeManager->getPooledCollisionShape(shapeUuid, size);
  if (handle.m_uKind == PooledShapeKind::None || !handle.m_pShape) return -1;
  pRenderable->m_fSmallestVisibleSize = 6.0f;
  DebrisType type;
  type.pRenderable = pRenderable;
  const uint32_t uKind = handle.m_uKind;
  // The shape is borrowed from a pool, so the deleter hands it back with its kind instead of
  // deleting it. At shutdown the pool's manager may already be gone, and then nothing is released.
  type.pShape = std::shared_ptr<btCollisionShape>(handle.m_pShape, [uKind](btCollisionShape* pShape) {
    if (g_rigworkShapeCollisionManager) g_rigworkShapeCollisionManager->releaseShape(uKind, pShape);
  });
  const uint32_t uColor = g_rigworkShapeManager->getDefaultColor(shapeUuid);
  // Reverses the byte order: 0x11223344 becomes 0x44332211.
  type.uColor =
      ((uColor & 0xFF) << 24) | ((uColor & 0xFF00) << 8) | ((uColor >> 8) & 0xFF00) | (uColor >> 24);
  type.fMass = g_rigworkShapeManager->getMass(shapeUuid, size);
  // One cell is 0.25 units long, so a size of 4, 1, 2 is drawn at scale 1.0, 0.25, 0.5.
  type.scale = Vec3(static_cast<float>(iX), static_cast<float>(iY), static_cast<float>(iZ)) * 0.25f;
  type.uRenderFlag = uRenderFlag;
  // The pooled shape is shared with the bodies of the world and stays as it is.
  return addType(uKey, std::move(type));
}

// The key chains the renderable path, the collision path and the clamped mass. The same mesh with
// masses 0.2 and 1 therefore shares one type, since both clamp to 1, while a mass of 5 makes
// another. A missing or unreadable renderable gives -1; a collision mesh that does not load does
// not.
int64_t DebrisManager::registerMeshType(const std::string& sRenderablePath, const std::string& sCollisionPath,
                                        float fMass) {
  uint64_t uKey = sRenderablePath.empty() ? 0 : XXH3_64bits(sRenderablePath.data(), sRenderablePath.size());
  if (!sCollisionPath.empty())
    uKey = XXH3_64bits_withSeed(sCollisionPath.data(), sCollisionPath.size(), uKey);
  const float fClamped = fMass <= 1.0f ? 1.0f : (fMass >= 100000.0f ? 100000.0f : fMass);
  uKey = XXH3_64bits_withSeed(&fClamped, sizeof(fClamped), uKey);
  if (auto it = m_mapTypeKeyToIndex.find(uKey); it != m_mapTypeKeyToIndex.end()) return it->second;

  Json::Value root;
  if (sRenderablePath.empty() || !loadJsonFile(sRenderablePath, root)) return -1;
  std::shared_ptr<Renderable> pRenderable = RenderableUtil::parseRenderable(
      root, rend::RenderableLoadOptions{MaterialCategory_PartsFulltransform}, sRenderablePath);
  if (!pRenderable) return -1;
  pRenderable->m_uPassMask &= ~rend::kVisualizationPassMask;
  pRenderable->m_fSmallestVisibleSize = 6.0f;
  // A collision mesh gives a hull at the debris scale; without one, or when it does not load,
  // the box of the renderable's bounds stands in.
  std::shared_ptr<btCollisionShape> pShape;
  if (!sCollisionPath.empty() && m_fnLoadCollisionPoints) {
    const std::vector<Vec3> vecPoints = m_fnLoadCollisionPoints(sCollisionPath);
    // Fewer than four points cannot enclose a volume, so the box is used instead.
    if (vecPoints.size() >= 4) {
      auto pHull = std::make_shared<btConvexHullShape>();
      // The false argument puts off the bounds update for each point; the single recalculation
      // after the loop is what makes the hull's bounds valid.
      for (const Vec3& p : vecPoints)
        pHull->addPoint(btVector3(p.x, p.y, p.z) * 0.25f, false);
      pHull->recalcLocalAabb();
      pShape = std::move(pHull);
    }
  }
  Aabb bounds;
  if (!pRenderable->m_vecLods.empty()) {
    for (const Aabb& box : rend::lodBounds(pRenderable->m_vecLods.front()))
      bounds.merge(box);
  }
  // Only the first level of detail is measured. Without finite bounds the size falls back to 1 on
  // each axis.
  const Vec3 size = bounds.m_uState == Aabb::Finite ? bounds.m_max - bounds.m_min : Vec3(1.0f);
  DebrisType type;
  type.pRenderable = pRenderable;
  // Bullet's box takes half extents, so 0.125 is the 0.25 debris scale halved: a mesh 2 units wide
  // gets a half extent of 0.25 and a box 0.5 wide.
  type.pShape =
      pShape ? std::move(pShape)
             : std::make_shared<btBoxShape>(btVector3(size.x * 0.125f, size.y * 0.125f, size.z * 0.125f));
  type.uColor = 0xFFFFFFFF;
  type.fMass = fClamped;
  type.scale = Vec3(0.25f);
  type.uRenderFlag = 0;
  return registerType(uKey, std::move(type));
}

// The range check also takes the -1 of a failed registration, so a caller may pass that index on
// and gets an empty pointer.
std::shared_ptr<Renderable> DebrisManager::getTypeRenderable(int64_t iTypeIndex) const {
  if (iTypeIndex < 0 || iTypeIndex >= static_cast<int64_t>(m_vecDebrisTypes.size())) return {};
  return m_vecDebrisTypes[static_cast<size_t>(iTypeIndex)].pRenderable;
}

std::shared_ptr<btCollisionShape> DebrisManager::getTypeShape(int64_t iTypeIndex) const {
  if (iTypeIndex < 0 || iTypeIndex >= static_cast<int64_t>(m_vecDebrisTypes.size())) return {};
  return m_vecDebrisTypes[static_cast<size_t>(iTypeIndex)].pShape;
}

// Prepares the shape's faces and edges before the type is stored, as the face clipping switched on
// in the constructor works on them. This writes to the shape, so it is meant for shapes that
// belong to the type alone.
int64_t DebrisManager::registerType(uint64_t uKey, DebrisType type) {
  if (auto it = m_mapTypeKeyToIndex.find(uKey); it != m_mapTypeKeyToIndex.end()) return it->second;
  if (auto* pPolyhedral = dynamic_cast<btPolyhedralConvexShape*>(type.pShape.get()))
    if (!pPolyhedral->getConvexPolyhedron()) pPolyhedral->initializePolyhedralFeatures();
  return addType(uKey, std::move(type));
}

// The first registration of a key wins, and a type without a collision shape is refused with -1.
// Types are appended and not erased here, so an index stays good, but a reference into the vector
// may dangle after the next addition.
int64_t DebrisManager::addType(uint64_t uKey, DebrisType type) {
  auto it = m_mapTypeKeyToIndex.find(uKey);
  if (it != m_mapTypeKeyToIndex.end()) return it->second;
  if (!type.pShape) return -1;
  m_vecDebrisTypes.push_back(std::move(type));
  const int64_t iIndex = static_cast<int64_t>(m_vecDebrisTypes.size() - 1);
  m_mapTypeKeyToIndex.emplace(uKey, iIndex);
  return iIndex;
}

// Only reserves an id; the body appears in the next `update`. An id is no promise of a piece: the
// request is dropped if its world is not the current one or the limit is reached, and lookups by
// that id then find nothing. A bad type index gives -1.
int64_t DebrisManager::queueDebris(int64_t iTypeIndex, const DebrisSpawnRequest& request) {
  if (iTypeIndex < 0 || iTypeIndex >= static_cast<int64_t>(m_vecDebrisTypes.size())) return -1;
  const uint64_t uId = s_uNextDebrisId++;
  m_vecQueuedDebris.push_back({request, iTypeIndex, uId});
  return static_cast<int64_t>(uId);
}

// The cached pairs go before the bodies, since their contact manifolds point at them. Registered
// types and queued requests stay.
void DebrisManager::clearPieces() {
  m_pPairCache->removeStalePairs(true);
  for (DebrisBody& body : m_vecDebrisBodies)
    delete body.pBody;
  m_vecDebrisBodies.clear();
  m_vecVisualDebris.clear();
  m_vecBodyPointers.clear();
  m_mapDebrisIdToIndex.clear();
}

// Setting the same world again keeps the pieces; a change of id or physics drops them. They are
// cleared before the old physics is let go, so the objects their contacts refer to can still be
// there. Without physics the id is forced to -2.
void DebrisManager::setWorld(int16_t iWorldId, std::shared_ptr<PhysicsBase> pPhysics) {
  if (!pPhysics) iWorldId = -2;
  if (pPhysics != m_pPhysics || iWorldId != m_iWorldId) clearPieces();
  m_iWorldId = iWorldId;
  m_pPhysics = std::move(pPhysics);
}

// To be called before the world object is freed: a pair left behind would bring a manifold with a
// dangling pointer into the next solve.
void DebrisManager::removeWorldObject(const btCollisionObject* pObject) {
  m_pPairCache->removePairsOfWorldObject(pObject);
}

void DebrisManager::run(float) {
  if (!m_pPhysics || g_uTickCount == 0) return;
  // Steps each tick of this frame under its own number, oldest first: at current tick 100 with 3
  // ticks, these are 98, 99 and 100.
  for (uint32_t i = 0; i < g_uTickCount; ++i)
    stepTick(g_uCurrentTick - g_uTickCount + 1 + i);
}

// Works in three passes: every piece gathers its contacts, one solve turns forces and contacts
// into velocities, and only then do the pieces move. Moving a piece in the first pass would have
// the solver work on contacts of an old position.
void DebrisManager::stepTick(uint32_t uTick) {
  m_pPairCache->m_uCurrentTick = uTick;
  btBroadphaseInterface* pBroadphase = m_pPhysics->getTickRaycastWorld()->getBroadphase();
  for (DebrisBody& piece : m_vecDebrisBodies) {
    btRigidBody* pBody = piece.pBody;
    // Adds to the body's force accumulator, which the solver reads. `clearForces` at the end of
    // the tick is needed, or gravity would pile up from tick to tick.
    pBody->applyGravity();
    // With a damping of 0.3 per second a tick keeps 0.7 to the power of 0.025, about 99.1 percent
    // of the speed.
    pBody->applyDamping(kTickSeconds);
    pBody->predictIntegratedTransform(kTickSeconds, pBody->getInterpolationWorldTransform());
    btVector3 boxMin, boxMax;
    pBody->getCollisionShape()->getAabb(pBody->getWorldTransform(), boxMin, boxMax);
    const btVector3 grow(gContactBreakingThreshold, gContactBreakingThreshold, gContactBreakingThreshold);
    // Emptied for each piece, so that the check below sees this piece's contacts alone. The solver
    // takes its manifolds from the dispatcher, not from this list.
    m_manifolds.resize(0);
    DebrisContactTestCallback callback(pBody, 1, kDebrisMask, &m_dispatchInfo, m_pPairCache.get(),
                                       &m_manifolds);
    pBroadphase->aabbTest(boxMin - grow, boxMax + grow, callback);
    for (int m = 0; m < m_manifolds.size(); ++m) {
      if (m_manifolds[m]->getNumContacts() > 0) piece.bTouched = 1;
    }
  }
  if (!m_vecBodyPointers.empty()) {
    const int iManifolds = m_pDispatcher->getNumManifolds();
    m_pSolver->solveGroup(m_vecBodyPointers.data(), static_cast<int>(m_vecBodyPointers.size()),
                          iManifolds > 0 ? m_pDispatcher->getInternalManifoldPointer() : nullptr, iManifolds,
                          nullptr, 0, m_solverInfo, nullptr, m_pDispatcher.get());
  }
  btCollisionWorld* pTickWorld = m_pPhysics->getTickRaycastWorld();
  for (DebrisBody& piece : m_vecDebrisBodies) {
    btRigidBody* pBody = piece.pBody;
    btTransform next;
    pBody->predictIntegratedTransform(kTickSeconds, next);
    // A piece thinner than its step would pass through a thin surface (a terrain's triangles) between
    // two ticks without a contact: a step longer than its half thickness stops where the ray of its
    // centre meets the world, and loses the speed it had into that surface.
    btVector3 boxMin, boxMax;
    // Measured without the piece's rotation, since the bounds of a tilted thin plate would hide
    // how thin it is.
    pBody->getCollisionShape()->getAabb(btTransform::getIdentity(), boxMin, boxMax);
    const btVector3 extent = boxMax - boxMin;
    const btScalar fHalf = 0.5f * std::min(extent.x(), std::min(extent.y(), extent.z()));
    const btVector3 from = pBody->getWorldTransform().getOrigin();
    const btVector3 to = next.getOrigin();
    // Compares squares to save the root. For a piece 0.1 thick the half is 0.05: at 4 units per
    // second it moves 0.1 in a tick and casts the ray, at 1 unit per second it moves 0.025 and
    // does not.
    if ((to - from).length2() > fHalf * fHalf) {
      btCollisionWorld::ClosestRayResultCallback hit(from, to);
      hit.m_collisionFilterGroup = 1;
      hit.m_collisionFilterMask = kDebrisMask;
      pTickWorld->rayTest(from, to, hit);
      if (hit.hasHit()) {
        const btVector3 normal = hit.m_hitNormalWorld.normalized();
        next.setOrigin(hit.m_hitPointWorld + normal * fHalf);
        const btVector3 velocity = pBody->getLinearVelocity();
        const btScalar fInto = velocity.dot(normal);
        // The normal faces the piece, so a negative dot product means motion into the surface.
        // Velocity (3, 0, -4) on a floor with normal (0, 0, 1) gives -4 and leaves (3, 0, 0): the
        // slide along the surface is kept.
        if (fInto < 0.0f) pBody->setLinearVelocity(velocity - normal * fInto);
        piece.bTouched = 1;
      }
    }
    // Also copies the velocities into the body's interpolation state, from which `update` draws,
    // so the velocity has to be corrected before this call.
    pBody->setCenterOfMassTransform(next);
    pBody->clearForces();
  }
  m_pPairCache->removeStalePairs(false);
}

// Spawns the queued pieces, then ages, draws or removes the live ones. The queue is emptied in
// every call, so requests for another world, beyond the limit or without physics are lost rather
// than delayed.
void DebrisManager::update(float fFrameSeconds) {
  if (m_pPhysics) {
    for (const QueuedDebris& queued : m_vecQueuedDebris) {
      if (static_cast<int32_t>(queued.request.uWorldId) != m_iWorldId) continue;
      if (m_vecVisualDebris.size() >= m_uMaxDebris) break;
      const DebrisSpawnRequest& request = queued.request;
      const DebrisType& type = m_vecDebrisTypes[static_cast<size_t>(queued.iTypeIndex)];
      VisualDebris visual;
      visual.iTypeIndex = queued.iTypeIndex;
      visual.uDebrisId = queued.uDebrisId;
      visual.uColor = request.uColor;
      visual.uInstanceParamA = request.uInstanceParamA;
      visual.uInstanceParamB = request.uInstanceParamB;
      visual.uInstanceParamC = request.uInstanceParamC;
      // Capped at 30 seconds. Zero or less becomes 0, and such a piece is removed further down in
      // this same call without being drawn.
      visual.fLifetime = request.fLifetime > 0.0f ? std::min(request.fLifetime, 30.0f) : 0.0f;
      visual.fContactLifetimeFactor = request.fContactLifetimeFactor;
      visual.rotation = request.rotation;
      visual.position = request.position;
      visual.scale = request.scale;

      btVector3 inertia(0, 0, 0);
      type.pShape->calculateLocalInertia(type.fMass, inertia);
      // There is no motion state, as the transform is set and read directly. The shape is passed
      // as a plain pointer, so the type has to outlive the body.
      btRigidBody::btRigidBodyConstructionInfo info(type.fMass, nullptr, type.pShape.get(), inertia);
      info.m_linearDamping = 0.3f;
      info.m_angularDamping = 0.3f;
      info.m_friction = 1.0f;
      info.m_rollingFriction = 0.0f;
      info.m_spinningFriction = 0.0f;
      info.m_restitution = 0.0f;
      info.m_linearSleepingThreshold = 0.8f;
      info.m_angularSleepingThreshold = 1.0f;
      info.m_additionalDamping = false;
      auto* pBody = new btRigidBody(info);
      pBody->setLinearVelocity(
          btVector3(request.linearVelocity.x, request.linearVelocity.y, request.linearVelocity.z));
      pBody->setAngularVelocity(
          btVector3(request.angularVelocity.x, request.angularVelocity.y, request.angularVelocity.z));
      // Follows the velocities because it copies them into the interpolation state; the first
      // drawn frame reads that state before any tick has run.
      pBody->setCenterOfMassTransform(toTransform(request.position, request.rotation));
      pBody->setGravity(btVector3(0, 0, -10));
      pBody->setCollisionFlags(pBody->getCollisionFlags() | btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK);

      // Entered before the vectors grow, so the size is the index the new piece will get: with 5
      // pieces present it is 5.
      m_mapDebrisIdToIndex.emplace(queued.uDebrisId, m_vecVisualDebris.size());
      m_vecDebrisBodies.push_back({0, pBody});
      m_vecVisualDebris.push_back(visual);
      m_vecBodyPointers.push_back(pBody);
    }
  }
  m_vecQueuedDebris.clear();
  // One instance list per type renderable, listed in its scene only while it has instances (also
  // when the world went: its pieces were dropped and must not stay drawn).
  for (DebrisType& type : m_vecDebrisTypes) {
    if (!type.pRenderable) continue;
    if (RenderableList* pList = listOf(*type.pRenderable)) pList->removeRenderable(type.pRenderable.get());
    type.pRenderable->m_vecInstances.clear();
    type.pRenderable->m_instanceData.clear();
  }
  if (!m_pPhysics) return;

  // The draw time runs from the last tick backwards: with 0.010 seconds left over, the pose is
  // integrated by -0.015, so a piece moving at 2 units per second is drawn 0.03 behind its body.
  // The cap limits the pose to one tick ahead.
  const float fLeftover = std::min(g_fTickRemainder, 0.05f);
  // Runs from the end because a removal moves the last piece into the freed slot. With 4 pieces
  // and slot 1 expiring, piece 3 moves to slot 1; it has been handled already, and the loop goes
  // on with slot 0.
  for (size_t i = m_vecVisualDebris.size(); i-- > 0;) {
    VisualDebris& visual = m_vecVisualDebris[i];
    DebrisBody& piece = m_vecDebrisBodies[i];
    if (visual.fLifetime > 0.0f) {
      if (piece.bTouched) visual.fLifetime *= visual.fContactLifetimeFactor;
      btTransform drawn;
      btTransformUtil::integrateTransform(
          piece.pBody->getInterpolationWorldTransform(), piece.pBody->getInterpolationLinearVelocity(),
          piece.pBody->getInterpolationAngularVelocity(), fLeftover - kTickSeconds, drawn);
      const btQuaternion rotation = drawn.getRotation();
      visual.rotation = Quat(rotation.w(), rotation.x(), rotation.y(), rotation.z());
      visual.position = Vec3(drawn.getOrigin().x(), drawn.getOrigin().y(), drawn.getOrigin().z());
      // Taken off after the check, so a piece whose time runs out in this frame is still drawn and
      // goes in the next call.
      visual.fLifetime -= fFrameSeconds;
      addInstance(visual);
      continue;
    }
    m_pPairCache->removePairsOfObject(piece.pBody);
    delete piece.pBody;
    const size_t uLast = m_vecVisualDebris.size() - 1;
    // The order of these lines matters. If the expired piece is itself the last one, this writes
    // its own entry and the erase removes it; the other way round the entry would come back. The
    // erase must also precede the copy, because `visual` refers to the slot being overwritten.
    m_mapDebrisIdToIndex[m_vecVisualDebris[uLast].uDebrisId] = i;
    m_mapDebrisIdToIndex.erase(visual.uDebrisId);
    m_vecVisualDebris[i] = m_vecVisualDebris[uLast];
    m_vecDebrisBodies[i] = m_vecDebrisBodies[uLast];
    m_vecBodyPointers[i] = m_vecBodyPointers[uLast];
    m_vecVisualDebris.pop_back();
    m_vecDebrisBodies.pop_back();
    m_vecBodyPointers.pop_back();
  }
  for (DebrisType& type : m_vecDebrisTypes)
    if (type.pRenderable && !type.pRenderable->m_vecInstances.empty())
      if (RenderableList* pList = listOf(*type.pRenderable)) pList->addRenderable(type.pRenderable.get());
  RW_ASSERT(m_mapDebrisIdToIndex.size() == m_vecVisualDebris.size());
}

// Adds one drawn instance to the renderable of the piece's type. The request's scale enters only
// here, while the body keeps the type's shape. Material categories other than the two below draw
// nothing.
void DebrisManager::addInstance(const VisualDebris& visual) {
  const DebrisType& type = m_vecDebrisTypes[static_cast<size_t>(visual.iTypeIndex)];
  Renderable* pRenderable = type.pRenderable.get();
  if (!pRenderable) return;
  const Transform transform(visual.position, visual.rotation, type.scale * visual.scale);
  if (pRenderable->m_eMaterialCategory == MaterialCategory_SlantsFulltransform) {
    // The slant's program shapes the wedge from the size code: the piece keeps only its own scale.
    const Transform slant(visual.position, visual.rotation, visual.scale);
    auto cells = [](float f, int32_t iMax) { return std::clamp(static_cast<int32_t>(f * 4.0f), 1, iMax); };
    // Packs the size in cells, each less one, as x in two bits and y and z in three bits each. A
    // slant of 2, 3, 4 cells has scale 0.5, 0.75, 1.0 and gives 1 + 4 * 2 + 32 * 3 = 105; the
    // largest code, for 4, 8, 8, is 255. Longer sides are clamped.
    const uint16_t uSizeCode = static_cast<uint16_t>(
        (cells(type.scale.x, 4) - 1) + 4 * (cells(type.scale.y, 8) - 1) + 32 * (cells(type.scale.z, 8) - 1));
    rend::InstanceDataEffect data;
    std::memcpy(data.arrBytes.data(), &visual.uColor, 4);
    std::memcpy(data.arrBytes.data() + 4, &uSizeCode, 2);
    const uint16_t uFlag = type.uRenderFlag;
    std::memcpy(data.arrBytes.data() + 6, &uFlag, 2);
    pRenderable->addInstance(slant, data);
  } else if (pRenderable->m_eMaterialCategory == MaterialCategory_PartsFulltransform) {
    // As a mesh particle's: colour, then the pose weights and the frame.
    rend::InstanceDataPartsFulltransform data;
    std::memcpy(data.arrBytes.data(), &visual.uColor, 4);
    std::memcpy(data.arrBytes.data() + 8, &visual.uInstanceParamB, 4);
    std::memcpy(data.arrBytes.data() + 12, &visual.uInstanceParamC, 2);
    std::memcpy(data.arrBytes.data() + 14, &visual.uInstanceParamA, 2);
    pRenderable->addInstance(transform, data);
  }
}

// Null for an id that is still queued, was dropped or has expired. The pointer goes into a vector
// that `update` and `clearPieces` rearrange, so look the piece up again instead of keeping it.
const VisualDebris* DebrisManager::findVisualDebris(uint64_t uDebrisId) const {
  auto it = m_mapDebrisIdToIndex.find(uDebrisId);
  if (it == m_mapDebrisIdToIndex.end()) return nullptr;
  RW_ASSERT(it->second < m_vecVisualDebris.size());
  return &m_vecVisualDebris[it->second];
}

VisualDebris* DebrisManager::findVisualDebris(uint64_t uDebrisId) {
  return const_cast<VisualDebris*>(static_cast<const DebrisManager*>(this)->findVisualDebris(uDebrisId));
}

// The manager keeps ownership: the body is deleted when its piece expires or the world changes.
btRigidBody* DebrisManager::findBody(uint64_t uDebrisId) const {
  auto it = m_mapDebrisIdToIndex.find(uDebrisId);
  return it == m_mapDebrisIdToIndex.end() ? nullptr : m_vecDebrisBodies[it->second].pBody;
}

// False also for an unknown id, so it does not tell a piece in flight from one that is gone.
bool DebrisManager::isTouched(uint64_t uDebrisId) const {
  auto it = m_mapDebrisIdToIndex.find(uDebrisId);
  return it != m_mapDebrisIdToIndex.end() && m_vecDebrisBodies[it->second].bTouched;
}
