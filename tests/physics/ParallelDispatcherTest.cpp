// The narrow phase's dispatcher on its own: no pairs, no work; a foreign dispatcher argument is
// reported and the pairs are still handled by this one; one range of pairs goes through the near
// callback once per pair, with the dispatcher and the dispatch info it was given.
#include "physics/TickDynamicsWorld.h"
#include "support/AssertCapture.h"

#include <BulletCollision/BroadphaseCollision/btDbvtBroadphase.h>
#include <BulletCollision/CollisionDispatch/btCollisionWorld.h>
#include <BulletCollision/CollisionDispatch/btDefaultCollisionConfiguration.h>
#include <BulletCollision/CollisionShapes/btSphereShape.h>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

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
