// The narrow phase's dispatcher on its own: no pairs, no work; a foreign dispatcher argument is
// reported and the pairs are still handled by this one.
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

} // namespace
