// The narrow phase's dispatcher on its own: no pairs, no work; a foreign dispatcher argument is
// reported and the pairs are still handled by this one; one range of pairs goes through the near
// callback once per pair, with the dispatcher and the dispatch info it was given; small convex
// bodies find their contacts with a triangle mesh as soon as they reach its margin.
#include "physics/TickDynamicsWorld.h"
#include "support/AssertCapture.h"

#include <BulletCollision/BroadphaseCollision/btDbvtBroadphase.h>
#include <BulletCollision/CollisionDispatch/btCollisionWorld.h>
#include <BulletCollision/CollisionDispatch/btDefaultCollisionConfiguration.h>
#include <BulletCollision/CollisionShapes/btBoxShape.h>
#include <BulletCollision/CollisionShapes/btBvhTriangleMeshShape.h>
#include <BulletCollision/CollisionShapes/btCompoundShape.h>
#include <BulletCollision/CollisionShapes/btConvexHullShape.h>
#include <BulletCollision/CollisionShapes/btCylinderShape.h>
#include <BulletCollision/CollisionShapes/btSphereShape.h>
#include <BulletCollision/CollisionShapes/btTriangleIndexVertexArray.h>
#include <BulletCollision/NarrowPhaseCollision/btPersistentManifold.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <vector>

namespace parallel_dispatcher_test {

namespace {

struct DispatchWorld {
  explicit DispatchWorld(int iSpheres) {
    for (int i = 0; i < iSpheres; ++i) {
      auto pObject = std::make_unique<btCollisionObject>();
      pObject->setCollisionShape(&sphere);
      // Overlapping neighbours along x.
      pObject->setWorldTransform(btTransform(btQuaternion::getIdentity(), btVector3(float(i) * 0.9f, 0, 0)));
      world.addCollisionObject(pObject.get());
      vecObjects.push_back(std::move(pObject));
    }
    world.updateAabbs();
    broadphase.calculateOverlappingPairs(&dispatcher);
  }
  ~DispatchWorld() {
    for (auto& pObject : vecObjects)
      world.removeCollisionObject(pObject.get());
  }
  btDefaultCollisionConfiguration configuration;
  ParallelDispatcher dispatcher{&configuration};
  btDbvtBroadphase broadphase;
  btCollisionWorld world{&dispatcher, &broadphase, &configuration};
  btSphereShape sphere{0.5f};
  std::vector<std::unique_ptr<btCollisionObject>> vecObjects;
};

TEST(ParallelDispatcherTest, EachPairIsHandledOnceOnEitherPath) {
  AssertCapture asserts;
  struct Case {
    int iSpheres;
    int iPairs;
    bool bParallel;
  };
  for (const Case& c : {Case{0, 0, false}, Case{2, 1, false}, Case{40, 39, true}}) {
    DispatchWorld scene(c.iSpheres);
    btOverlappingPairCache* pPairs = scene.world.getPairCache();
    ASSERT_EQ(pPairs->getNumOverlappingPairs(), c.iPairs);
    scene.dispatcher.dispatchAllCollisionPairs(pPairs, scene.world.getDispatchInfo(), &scene.dispatcher);
    EXPECT_EQ(scene.dispatcher.lastPassWasParallel(), c.bParallel) << c.iSpheres;
    // Every touching pair has its manifold with a contact.
    EXPECT_EQ(scene.dispatcher.getNumManifolds(), c.iPairs) << c.iSpheres;
    for (int i = 0; i < scene.dispatcher.getNumManifolds(); ++i)
      EXPECT_GT(scene.dispatcher.getManifoldByIndexInternal(i)->getNumContacts(), 0) << c.iSpheres;
  }
  EXPECT_TRUE(asserts.texts().empty());
}

TEST(ParallelDispatcherTest, AForeignDispatcherIsReportedAndThisOneStillDispatches) {
  AssertCapture asserts;
  DispatchWorld scene(3);
  btDefaultCollisionConfiguration otherConfiguration;
  btCollisionDispatcher other(&otherConfiguration);
  scene.dispatcher.dispatchAllCollisionPairs(scene.world.getPairCache(), scene.world.getDispatchInfo(),
                                             &other);
  ASSERT_FALSE(asserts.texts().empty());
  EXPECT_EQ(asserts.texts().back(), "pDispatcher == this");
  EXPECT_EQ(scene.dispatcher.getNumManifolds(), 2);
  EXPECT_EQ(other.getNumManifolds(), 0);
}

// A flat ground as the terrain makes its cells: a 16 m square of 2 m quads, a 4 cm margin, and
// the mesh 2 cm down so that its triangles grown by the margin end 2 cm above zero. Small bodies
// (a wheel's cylinder in its body's compound, a quarter-block box, a hull) held with their lowest
// point in the margin's upper half touch it at once, their depth the distance below that surface.
// The library skips a triangle whose bare plane is farther away than the manifold's breaking
// threshold (about 1 cm for bodies this size), and with that alone none of these had a contact.
TEST(ParallelDispatcherTest, SmallBodiesTouchATriangleMeshAsSoonAsTheyReachItsMargin) {
  constexpr int kSide = 9;
  std::vector<std::array<float, 4>> vecVertices;
  for (int iRow = 0; iRow < kSide; ++iRow)
    for (int iCol = 0; iCol < kSide; ++iCol)
      vecVertices.push_back({2.0f * float(iCol), 2.0f * float(iRow), 0.0f, 0.0f});
  std::vector<uint16_t> vecIndices;
  for (int iRow = 0; iRow + 1 < kSide; ++iRow)
    for (int iCol = 0; iCol + 1 < kSide; ++iCol) {
      const uint16_t p = uint16_t(iRow * kSide + iCol), q = uint16_t(p + 1), r = uint16_t(p + kSide),
                     t = uint16_t(r + 1);
      for (uint16_t u : {p, q, r, q, t, r})
        vecIndices.push_back(u);
    }
  btIndexedMesh mesh;
  mesh.m_numTriangles = int(vecIndices.size() / 3);
  mesh.m_triangleIndexBase = reinterpret_cast<const unsigned char*>(vecIndices.data());
  mesh.m_triangleIndexStride = 6;
  mesh.m_numVertices = int(vecVertices.size());
  mesh.m_vertexBase = reinterpret_cast<const unsigned char*>(vecVertices.data());
  mesh.m_vertexStride = 16;
  mesh.m_indexType = PHY_SHORT;
  mesh.m_vertexType = PHY_FLOAT;
  btTriangleIndexVertexArray meshInterface;
  meshInterface.addIndexedMesh(mesh, PHY_SHORT);
  btBvhTriangleMeshShape ground(&meshInterface, true, true);
  ground.setMargin(0.04f);
  const float fSurface = 0.02f;

  btCylinderShapeX wheel(btVector3(0.246f, 0.371f, 0.371f));
  wheel.setMargin(0.04f);
  btBoxShape box(btVector3(0.125f, 0.125f, 0.125f));
  const btVector3 arrHull[] = {
      {-0.2f, -0.2f, -0.1f}, {0.2f, -0.2f, -0.1f}, {0.0f, 0.25f, -0.1f}, {0.0f, 0.0f, 0.2f}};
  btConvexHullShape hull(&arrHull[0].x(), 4, sizeof(btVector3));
  const struct {
    const char* szName;
    btConvexShape* pShape;
    float fLowest; // below the origin
  } arrShapes[] = {{"a wheel's cylinder", &wheel, 0.371f},
                   {"a quarter-block box", &box, 0.125f},
                   {"a hull", &hull, 0.1f + hull.getMargin()}};
  for (const auto& shape : arrShapes) {
    for (float fDepth : {0.001f, 0.01f, 0.018f}) {
      SCOPED_TRACE(std::string(shape.szName) + " " + std::to_string(fDepth) + " m into the surface");
      btDefaultCollisionConfiguration configuration;
      ParallelDispatcher dispatcher{&configuration};
      btDbvtBroadphase broadphase;
      btCollisionWorld world{&dispatcher, &broadphase, &configuration};
      btCollisionObject groundObject;
      groundObject.setCollisionShape(&ground);
      groundObject.setWorldTransform(btTransform(btQuaternion::getIdentity(), btVector3(0, 0, -0.02f)));
      groundObject.setCollisionFlags(btCollisionObject::CF_STATIC_OBJECT);
      btCompoundShape compound;
      compound.addChildShape(btTransform::getIdentity(), shape.pShape);
      btCollisionObject body;
      body.setCollisionShape(&compound);
      // Over a quad's diagonal, where two triangles meet.
      body.setWorldTransform(
          btTransform(btQuaternion::getIdentity(), btVector3(5.0f, 5.0f, fSurface - fDepth + shape.fLowest)));
      world.addCollisionObject(&groundObject);
      world.addCollisionObject(&body);
      world.performDiscreteCollisionDetection();
      float fDeepest = 1.0f;
      for (int i = 0; i < dispatcher.getNumManifolds(); ++i) {
        const btPersistentManifold* pManifold = dispatcher.getManifoldByIndexInternal(i);
        for (int k = 0; k < pManifold->getNumContacts(); ++k)
          fDeepest = std::min(fDeepest, float(pManifold->getContactPoint(k).getDistance()));
      }
      EXPECT_NEAR(fDeepest, -fDepth, 0.003f);
      world.removeCollisionObject(&body);
      world.removeCollisionObject(&groundObject);
    }
  }
}

struct NearCall {
  int iPair;
  const btCollisionDispatcher* pDispatcher;
  const btDispatcherInfo* pInfo;
};
std::vector<NearCall> g_vecNearCalls;
const btBroadphasePair* g_pFirstPair = nullptr;

void recordNearCall(btBroadphasePair& pair, btCollisionDispatcher& dispatcher, const btDispatcherInfo& info) {
  g_vecNearCalls.push_back({int(&pair - g_pFirstPair), &dispatcher, &info});
}

TEST(CollisionDispatcherUpdaterTest, ARangeCallsTheNearCallbackOncePerPairWithItsDispatcherAndInfo) {
  btDefaultCollisionConfiguration configuration;
  btCollisionDispatcher dispatcher(&configuration);
  btDispatcherInfo info;
  std::vector<btBroadphasePair> vecPairs(6);
  g_pFirstPair = vecPairs.data();
  const CollisionDispatcherUpdater updater(vecPairs.data(), &recordNearCall, &dispatcher, &info);
  struct Case {
    int iBegin;
    int iEnd;
    std::vector<int> vecPairs;
  };
  const std::vector<Case> cases = {
      {0, 6, {0, 1, 2, 3, 4, 5}}, {2, 4, {2, 3}}, {5, 6, {5}}, {3, 3, {}}, {4, 1, {}},
  };
  for (const Case& c : cases) {
    g_vecNearCalls.clear();
    updater.forLoop(c.iBegin, c.iEnd);
    std::vector<int> vecCalled;
    for (const NearCall& call : g_vecNearCalls) {
      vecCalled.push_back(call.iPair);
      EXPECT_EQ(call.pDispatcher, &dispatcher);
      EXPECT_EQ(call.pInfo, &info);
    }
    EXPECT_EQ(vecCalled, c.vecPairs) << c.iBegin << ".." << c.iEnd;
  }
}

} // namespace

} // namespace parallel_dispatcher_test
