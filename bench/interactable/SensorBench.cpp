// The host's sensor sweeps: 1,000 sensors on the blocks of a static body, each looking at a wall
// ten cells ahead, through SensorController::tick, against bare convexSweepTest calls of the same
// sphere between the same frames in the same tick ray-cast world. Goal: within 2x.
#include <benchmark/benchmark.h>

#include "body/BodyPhysicsProxy.h"
#include "body/RigidBody.h"
#include "core/task/ThreadContext.h"
#include "creation/ChildShape.h"
#include "creation/CreationManager.h"
#include "interactable/PartControllers.h"
#include "interactable/PartFrame.h"
#include "network/NetObjManager.h"
#include "physics/PhysicsBase.h"
#include "world/World.h"
#include "world/WorldManager.h"

#include <BulletCollision/CollisionDispatch/btCollisionWorld.h>
#include <BulletCollision/CollisionShapes/btBoxShape.h>
#include <BulletCollision/CollisionShapes/btCompoundShape.h>
#include <BulletCollision/CollisionShapes/btSphereShape.h>

#include <memory>
#include <vector>

namespace {

// At fifty blocks a row, the thousand sensors fill twenty rows. Index 73, for example, falls in
// column 23 of row 1. The compound's blocks and the child shapes both derive their places from
// this split, so a change reaches both.
constexpr int32_t kSensors = 1000;
constexpr int32_t kRow = 50; // blocks per row along x; rows along y

struct SensorScene {
  SensorScene() {
    tls_threadContext = ThreadContext::Synchronized;
    pPhysics = std::make_shared<PhysicsBase>();
    pPhysics->createWorlds(1);
    pWorld = std::make_shared<World>(uint16_t(1));
    worlds.addWorld(pWorld);
    pWorld->m_pPhysics = pPhysics;

    // World id 1 is given to the World, this body and both proxies; keep them in step when
    // changing it.
    auto pBody = std::make_shared<StaticBody>(1u);
    pBody->setWorldId(1);
    NetObj::setSelf(pBody);
    pCompound = std::make_unique<btCompoundShape>();
    // One box serves all thousand children. Bullet's compound stores only the pointer, so pBlock
    // has to live as long as the compound is in use.
    pBlock = std::make_unique<btBoxShape>(btVector3(0.125f, 0.125f, 0.125f));
    for (int32_t i = 0; i < kSensors; ++i) {
      btTransform local = btTransform::getIdentity();
      // Cells are 0.25 wide and a box is placed by its centre, hence the half cell of 0.125. Block
      // 73 sits at (5.875, 0.375, 0.125), and the whole grid covers 12.5 by 5.
      local.setOrigin(btVector3(0.25f * float(i % kRow) + 0.125f, 0.25f * float(i / kRow) + 0.125f, 0.125f));
      pCompound->addChildShape(local, pBlock.get());
    }
    pBodyProxy = std::make_shared<BodyPhysicsProxy>(uint16_t(1), 1, pCompound.get(), 0.0f,
                                                    btTransform::getIdentity(), uint8_t(0));
    pPhysics->addBodyProxyPair(pBodyProxy);
    creations.addBody(pBody, pBodyProxy);
    // The wall ten cells ahead.
    pWallShape = std::make_unique<btBoxShape>(btVector3(10.0f, 10.0f, 0.125f));
    btTransform wall = btTransform::getIdentity();
    // With half extents of 10 the wall spans -5 to 15 in x and y, so it overhangs the block grid
    // on every side. Its near face lies at z = 2.375.
    wall.setOrigin(btVector3(5.0f, 5.0f, 2.5f));
    pWall = std::make_shared<BodyPhysicsProxy>(uint16_t(1), 2, pWallShape.get(), 0.0f, wall, uint8_t(0));
    pPhysics->addBodyProxyPair(pWall);

    for (int32_t i = 0; i < kSensors; ++i) {
      // The cell coordinates repeat the compound's layout, so child shape i and block i share a
      // place. Shape ids run from 10 to 1009 and sensor ids from 5000 to 5999, clear of each other
      // and of the body's id 1.
      auto pShape = std::make_shared<ChildShape>(uint32_t(10 + i), Uuid(), Vec3i(i % kRow, i / kRow, 0),
                                                 Vec3i(0, 0, 1), Vec3i(1, 0, 0), Vec3i(1, 1, 1), 0xFFFFFFFFu);
      NetObj::setSelf(pShape);
      creations.addChildShape(pShape);
      creations.mergeIntoBody(pShape, pBody);
      auto pSensor = std::make_shared<SensorController>(uint32_t(5000 + i));
      NetObj::setSelf(pSensor);
      // The host is written straight into the sensor as pointer, kind and id; all three must
      // describe the same shape.
      pSensor->m_pHostShape = pShape;
      pSensor->m_uHostType = ControllerHost::ChildShape;
      pSensor->m_uHostId = pShape->getId();
      vecSensors.push_back(pSensor);
    }
  }
  // The destructor body runs before any member is destroyed, so the shapes behind the proxies' raw
  // pointers still exist while the proxies leave the physics world.
  ~SensorScene() {
    pPhysics->removeBodyProxyPair(pWall);
    pPhysics->removeBodyProxyPair(pBodyProxy);
  }

  // Members are destroyed in reverse order: the sensors go first, then this scene's references to
  // the proxies, then the shapes, with host last. Keep new members in an order that respects this.
  NetObjManager host;
  CreationManager creations;
  WorldManager worlds;
  std::shared_ptr<World> pWorld;
  std::shared_ptr<PhysicsBase> pPhysics;
  std::unique_ptr<btCompoundShape> pCompound;
  std::unique_ptr<btBoxShape> pBlock, pWallShape;
  std::shared_ptr<BodyPhysicsProxy> pBodyProxy, pWall;
  std::vector<std::shared_ptr<SensorController>> vecSensors;
};

void BM_SensorSweeps(benchmark::State& state) {
  SensorScene scene;
  uint32_t uSeen = 0;
  for (auto _ : state) {
    for (const auto& pSensor : scene.vecSensors) {
      pSensor->tick();
      uSeen += pSensor->m_bSweepDetected ? 1u : 0u;
      // Clearing the flag after counting makes the next pass's count depend on its own tick, not
      // on a detection left from this one.
      pSensor->m_bSweepDetected = false;
    }
  }
  // Each sensor must detect the wall once per iteration. Both sides are 32-bit unsigned, so on a
  // very long run they wrap alike and the comparison still holds.
  if (uSeen != uint32_t(state.iterations()) * kSensors) state.SkipWithError("a sensor missed the wall");
  state.SetItemsProcessed(int64_t(state.iterations()) * kSensors);
}
BENCHMARK(BM_SensorSweeps);

// Works out every start and end frame before the timed loop, so that the loop holds just the
// callback set-up and the sweep itself.
void BM_BareConvexSweeps(benchmark::State& state) {
  SensorScene scene;
  btCollisionWorld* pWorld = scene.pPhysics->getTickRaycastWorld();
  std::vector<std::pair<btTransform, btTransform>> vecFrames;
  for (const auto& pSensor : scene.vecSensors) {
    const btTransform part =
        scene.pBodyProxy->getWorldMatrix() * partLocalTransform(*pSensor->getHostShape());
    const btVector3 z = part.getBasis().getColumn(2);
    // The sphere's centre starts one radius along the part's z axis, so its back touches the
    // part's origin. The end lies ten cells of 0.25, or 2.5, plus the extra beyond that start.
    const btVector3 from = part.getOrigin() + SensorController::kSweepRadius * z;
    const btVector3 to = from + (10.0f * 0.25f + SensorController::kSweepExtra) * z;
    vecFrames.emplace_back(btTransform(part.getBasis(), from), btTransform(btMatrix3x3::getIdentity(), to));
  }
  btSphereShape sphere(SensorController::kSweepRadius);
  uint32_t uSeen = 0;
  for (auto _ : state) {
    for (const auto& [from, to] : vecFrames) {
      // The callback keeps the closest hit found so far, so every sweep needs a fresh one; a
      // reused one would still report the previous hit.
      btCollisionWorld::ClosestConvexResultCallback callback(from.getOrigin(), to.getOrigin());
      callback.m_collisionFilterMask = SensorController::kSweepMask;
      pWorld->convexSweepTest(&sphere, from, to, callback, 0.0f);
      uSeen += callback.hasHit() ? 1u : 0u;
    }
  }
  benchmark::DoNotOptimize(uSeen);
  state.SetItemsProcessed(int64_t(state.iterations()) * kSensors);
}
BENCHMARK(BM_BareConvexSweeps);

} // namespace
