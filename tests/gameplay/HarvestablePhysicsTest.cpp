// Harvestables whose type has collision stand in their world's physics from the tick after they
// are added until the tick that sees them destroyed or unloaded, shaped by their definition.
#include "gameplay/CellHarvestableServices.h"
#include "gameplay/Harvestable.h"
#include "gameplay/HarvestableData.h"
#include "gameplay/HarvestableManager.h"

#include "../terrain/FakeTerrainGenerator.h"
#include "Resources/CollisionMesh.h"
#include "body/CharacterPhysicsProxy.h"
#include "body/CollisionMeshLoader.h"
#include "body/PhysicsProxy.h"
#include "body/TerraformingManager.h"
#include "core/GameMode.h"
#include "core/io/DirectoryManager.h"
#include "network/NetObjManager.h"
#include "network/UniqueIdProvider.h"
#include "physics/PhysicsBase.h"
#include "physics/TickDynamicsWorld.h"
#include "renderer/HarvestableAssetRendering.h"
#include "renderer/StaticCullingGroup.h"
#include "support/LogCapture.h"
#include "support/PhysicsTestWorld.h"
#include "support/TempDir.h"
#include "unit/AIUtil.h"
#include "world/Cell.h"
#include "world/CellParts.h"
#include "world/World.h"
#include "world/WorldManager.h"

#include <BulletDynamics/Dynamics/btDiscreteDynamicsWorld.h>
#include <BulletDynamics/Dynamics/btRigidBody.h>
#include <gtest/gtest.h>
#include <json/value.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace harvestable_physics_test {

namespace {

// Exercises a harvestable manager against a real Bullet world. The fixture writes small definition
// sets to a temporary folder, loads them, and gives one world physics. A test then places
// harvestables, runs the manager's tick, and checks what a downward ray meets, how many collision
// objects the world holds and what was logged. Placing or flagging a harvestable only records a
// wish: physics, drawing and the lists for units follow at the next tick, so the order of place,
// tick and check matters. The last part covers the shipped definitions and the lists that units
// read.
constexpr uint16_t kWorld = 3;
// These ids match the entries the fixture's constructor writes to its two sets. Types that a
// single test defines for itself use other ids, so they never replace one of these.
const Uuid kBox = Uuid::fromString("0000000b-0000-4000-8000-000000000001");
const Uuid kBall = Uuid::fromString("0000000b-0000-4000-8000-000000000002");
const Uuid kMesh = Uuid::fromString("0000000b-0000-4000-8000-000000000003");
const Uuid kGrass = Uuid::fromString("0000000b-0000-4000-8000-000000000004");
const Uuid kCart = Uuid::fromString("0000000b-0000-4000-8000-000000000005");
const Uuid kBrokenMesh = Uuid::fromString("0000000b-0000-4000-8000-000000000006");

// Each test gets a fresh manager, world and temporary folder, but the hull source and the id
// provider pointer are global, so the constructor installs them and the destructor takes them
// back.
class HarvestablePhysicsTest : public ::testing::Test {
protected:
  // The order matters: the folder key comes first because loadSet resolves $GAME_DATA paths, and
  // the world gets its physics before it is handed to the world manager. The object count is taken
  // last, so it holds what an untouched world contains.
  HarvestablePhysicsTest() {
    DirectoryManager::addKey("$GAME_DATA", m_dir.str());
    // Collision sizes are in cells: a harvestable's scale is the cell ratio.
    std::ofstream(m_dir / "set.json") << R"({"harvestableList": [
        {"uuid": ")" << kBox.toString()
                                      << R"(", "col_box": {"x": 4, "y": 4, "z": 8},
         "collides": {"body": false, "melee": false}},
        {"uuid": ")" << kBall.toString()
                                      << R"(", "col_sphere": {"diameter": 8}},
        {"uuid": ")" << kMesh.toString()
                                      << R"(", "col": "$GAME_DATA/cube.mesh", "col_box": {}},
        {"uuid": ")" << kBrokenMesh.toString()
                                      << R"(", "col": "$GAME_DATA/none.mesh"},
        {"uuid": ")" << kGrass.toString()
                                      << R"("}]})";
    // Each stream is a temporary, so it is closed and flushed at the end of its statement. That is
    // what lets loadSet read the complete file a few lines below.
    std::ofstream(m_dir / "kinematic.json") << R"({"kinematicList": [
        {"uuid": ")" << kCart.toString() << R"(", "col_box": {"x": 2, "y": 4, "z": 2}}]})";
    m_manager.loadSet("$GAME_DATA/set.json", false);
    // The second argument marks the types of a set as kinematic. place() reads that flag back from
    // the definition to choose the scale.
    m_manager.loadSet("$GAME_DATA/kinematic.json", true);
    // The mesh source: a cube of 4 cells a side; anything else does not load.
    CollisionMeshLoader::setHullSource([](const std::string& sPath, std::vector<CollisionMeshHull>& vecOut) {
      // Returning false is how a mesh reports that it cannot be loaded; the none.mesh type takes
      // this path and ends up without physics.
      if (sPath != "$GAME_DATA/cube.mesh") return false;
      CollisionMeshHull hull;
      // The three low bits of i choose the sign on x, y and z, which gives the eight corners of
      // the cube. For i = 5 (binary 101) the corner is (2, -2, 2). At the usual scale of 0.25 the
      // cube is 1 m a side, with its top 0.5 m above its centre.
      for (int i = 0; i < 8; ++i)
        hull.vecPoints.push_back(Vec3(i & 1 ? 2 : -2, i & 2 ? 2 : -2, i & 4 ? 2 : -2));
      // No margin, so the hull ends at its corners and the measured height needs no correction.
      hull.fMargin = 0.0f;
      vecOut.push_back(hull);
      return true;
    });
    g_rigworkUniqueIdProvider = &m_ids;
    auto pWorld = std::make_shared<World>(kWorld);
    pWorld->m_pPhysics = std::make_shared<PhysicsBase>();
    pWorld->m_pPhysics->createWorlds(kWorld);
    m_pPhysics = pWorld->m_pPhysics;
    m_worlds.addWorld(pWorld);
    // Tests compare against this number and not against zero, so they do not depend on what
    // createWorlds itself puts into the world.
    m_iBaseObjects = objectCount();
  }
  // Runs before the members are destroyed. Both globals are cleared here because the provider
  // pointer refers to a member of this fixture and would dangle in the next test.
  ~HarvestablePhysicsTest() override {
    CollisionMeshLoader::setHullSource(nullptr);
    g_rigworkUniqueIdProvider = nullptr;
  }

  // Creates a harvestable in kWorld and hands it to the manager, which makes no physics until its
  // next tick. The type must already be loaded, as its definition is read without a null check.
  // The returned pointer may be ignored: the manager keeps the harvestable.
  std::shared_ptr<Harvestable> place(const Uuid& type, const Vec3& position,
                                     const Quat& rotation = Quat(1, 0, 0, 0)) {
    // Kinematics use a scale of 0.5 and the others the subdivide ratio, so the same number of
    // cells gives different sizes: 4 cells are 2 m on the cart but 1 m on the box.
    const bool bKinematic = m_manager.getHarvestableData(type)->m_bKinematic;
    std::shared_ptr<Harvestable> pHarvestable = m_manager.createHarvestable(
        kWorld, type, position, rotation, bKinematic ? Vec3(0.5f) : Vec3(Harvestable::kSubdivideRatio),
        Vec3(0, 0, 1));
    m_manager.addHarvestable(pHarvestable);
    return pHarvestable;
  }
  // What a ray straight down through (x, y) meets first, and where.
  bool hitFromAbove(float x, float y, uint32_t& uId, float& fZ) {
    RaycastResult result;
    if (!m_pPhysics->raycast(btVector3(x, y, 20), btVector3(0, 0, -40), result, 0xFFFF)) return false;
    uId = result.objectId;
    fZ = float(result.pointWorld.z());
    return result.type == PhysicsProxyType::Harvestable;
  }
  int objectCount() const { return m_pPhysics->getDynamicsWorld()->getNumCollisionObjects(); }

  // Members are destroyed from the last to the first, so the manager goes while the worlds, the
  // physics and the id provider still exist, and the log outlives them all. Keep m_manager below
  // what it uses.
  LogCapture m_log{LogCapture::Asserts::Apart};
  TempDir m_dir;
  DirectoryManager m_directories;
  NetObjManager m_host; // harvestables are made on the host
  UniqueIdProvider m_ids;
  WorldManager m_worlds;
  std::shared_ptr<PhysicsBase> m_pPhysics;
  HarvestableManager m_manager;
  int m_iBaseObjects = 0;
};

TEST_F(HarvestablePhysicsTest, EachKindOfCollisionStandsInTheWorldWithItsShape) {
  struct Case {
    const char* szName;
    Uuid type;
    float fTop; // where a ray from above meets it; NAN: it has no physics
    int32_t iMask;
  };
  // Tops follow from the cells times 0.25, halved, as the shapes are centred on a position at z 0:
  // the box is 8 cells, so 2 m high with its top at 1.0; the ball's diameter of 8 cells gives a
  // radius of 1.0. Refusing bodies and melee takes 0x4000 and 0x01 out of the mask, leaving 0x2C.
  const Case arrCases[] = {
      {"box of 1 x 1 x 2 m, no bodies or melee", kBox, 1.0f, 0x2C},
      {"ball of 1 m radius", kBall, 1.0f, 0x4000 | 0x2D},
      {"mesh of 1 m, its box unused", kMesh, 0.5f, 0x4000 | 0x2D},
      {"mesh that does not load, nothing else", kBrokenMesh, NAN, 0},
      {"no collision", kGrass, NAN, 0},
  };
  float x = 0.0f;
  // Earlier harvestables stay in the world, so each case moves 10 m along x. A ray at the new x
  // can then only meet the one just placed.
  for (const Case& c : arrCases) {
    SCOPED_TRACE(c.szName);
    std::shared_ptr<Harvestable> pHarvestable = place(c.type, Vec3(x, 0, 0));
    ASSERT_NE(pHarvestable, nullptr);
    EXPECT_EQ(m_manager.getPhysicsProxy(pHarvestable->getId()), nullptr) << "physics waits for the tick";
    m_manager.tick();
    uint32_t uId = 0;
    float fZ = 0.0f;
    const std::shared_ptr<HarvestablePhysicsProxy> pProxy = m_manager.getPhysicsProxy(pHarvestable->getId());
    // NAN never compares equal to itself, so the marker for no physics has to be found with isnan.
    if (std::isnan(c.fTop)) {
      EXPECT_EQ(pProxy, nullptr);
      EXPECT_FALSE(hitFromAbove(x, 0, uId, fZ));
    } else {
      ASSERT_NE(pProxy, nullptr);
      EXPECT_EQ(pProxy->getCollisionMask(), c.iMask);
      ASSERT_TRUE(hitFromAbove(x, 0, uId, fZ));
      EXPECT_EQ(uId, pHarvestable->getId());
      EXPECT_NEAR(fZ, c.fTop, 0.05f);
    }
    x += 10.0f;
  }
}

TEST_F(HarvestablePhysicsTest, PhysicsLeavesWithADestroyedOrUnloadedHarvestable) {
  // The three are placed 10 m apart so that a ray over one cannot meet another, and one is left
  // alone to show that removal touches only the flagged ones.
  std::shared_ptr<Harvestable> pDestroyed = place(kBox, Vec3(0, 0, 0));
  std::shared_ptr<Harvestable> pUnloaded = place(kBall, Vec3(10, 0, 0));
  std::shared_ptr<Harvestable> pKept = place(kBall, Vec3(20, 0, 0));
  m_manager.tick();
  EXPECT_EQ(objectCount(), m_iBaseObjects + 3);
  m_manager.tick(); // nothing is added twice
  EXPECT_EQ(objectCount(), m_iBaseObjects + 3);

  pDestroyed->setWantsDestroy();
  pUnloaded->setWantsUnload();
  // Taken before the tick, because the tick clears the harvestable's own pointer. The weak pointer
  // adds no owner, so it can tell later whether anyone else still holds the proxy.
  const std::weak_ptr<HarvestablePhysicsProxy> wpProxy = pDestroyed->m_pPhysicsProxy;
  m_manager.tick();
  EXPECT_EQ(objectCount(), m_iBaseObjects + 1);
  uint32_t uId = 0;
  float fZ = 0.0f;
  EXPECT_FALSE(hitFromAbove(0, 0, uId, fZ));
  EXPECT_FALSE(hitFromAbove(10, 0, uId, fZ));
  EXPECT_TRUE(hitFromAbove(20, 0, uId, fZ));
  EXPECT_EQ(pDestroyed->m_pPhysicsProxy, nullptr);
  // The test's pointer is dropped before the check, so the proxy is seen to be gone once neither
  // the harvestable nor the test can keep it.
  pDestroyed.reset();
  EXPECT_TRUE(wpProxy.expired()) << "nothing else holds the proxy of a harvestable let go";
  EXPECT_TRUE(m_log.asserts().empty()) << m_log.all();
}

TEST_F(HarvestablePhysicsTest, AKinematicCarriesItsRotationInItsObjectsAndItsBoundsFollow) {
  // A quarter turn about z: the 1 x 2 m footprint (scale 0.5 of 2 x 4) lies along x.
  const Quat turn(std::cos(0.7853982f), 0, 0, std::sin(0.7853982f));
  // The cart is 2 x 4 x 2 cells at scale 0.5, so 1 x 2 x 1 m. Turned by 90 degrees it measures 2 m
  // along x and 1 m along y, and with its centre at z 5 its underside is at 4.5.
  std::shared_ptr<Harvestable> pCart = place(kCart, Vec3(0, 0, 5), turn);
  // A standing box is copied upright whatever its rotation, and its bounds stay so.
  std::shared_ptr<Harvestable> pBox =
      place(kBox, Vec3(10, 0, 0), Quat(std::cos(0.7853982f), std::sin(0.7853982f), 0, 0));
  m_manager.tick();
  std::shared_ptr<HarvestablePhysicsProxy> pProxy = m_manager.getPhysicsProxy(pCart->getId());
  ASSERT_NE(pProxy, nullptr);
  EXPECT_TRUE(pProxy->m_pDynamicsWorldRigidBody->isKinematicObject());
  Vec3 min, max;
  ASSERT_TRUE(m_manager.getAabb(pCart->getId(), min, max));
  EXPECT_NEAR(max.x - min.x, 2.0f, 0.1f);
  EXPECT_NEAR(max.y - min.y, 1.0f, 0.1f);
  EXPECT_NEAR(min.z, 4.5f, 0.1f);
  // The box was given a quarter turn about x. Had that reached its bounds, y would measure 2 m and
  // z 1 m; the upright copy keeps 1 m and 2 m.
  ASSERT_TRUE(m_manager.getAabb(pBox->getId(), min, max));
  EXPECT_NEAR(max.y - min.y, 1.0f, 0.1f);
  EXPECT_NEAR(max.z - min.z, 2.0f, 0.1f);
  // A type without collision has no bounds to report, and getAabb says so by returning false.
  EXPECT_FALSE(m_manager.getAabb(place(kGrass, Vec3(0))->getId(), min, max));

  pCart->setWantsDestroy();
  m_manager.tick();
  // The cart is gone and the standing box remains, hence one object above the base.
  EXPECT_EQ(objectCount(), m_iBaseObjects + 1);
  EXPECT_TRUE(m_log.asserts().empty()) << m_log.all();
}

TEST_F(HarvestablePhysicsTest, AMovedKinematicTakesItsObjectsAlongAndSleepsAHundredTicksLater) {
  std::shared_ptr<Harvestable> pCart = place(kCart, Vec3(0, 0, 5));
  m_manager.tick();
  std::shared_ptr<HarvestablePhysicsProxy> pProxy = m_manager.getPhysicsProxy(pCart->getId());
  ASSERT_NE(pProxy, nullptr);
  btRigidBody& body = *pProxy->m_pDynamicsWorldRigidBody;
  const btCollisionObject& tick = *pProxy->m_pTickRaycastCollisionObject;

  // Set by hand so the tick has a velocity to pass on. The checks below expect the same value in
  // the body's interpolation velocity and in the proxy's applied velocity.
  pProxy->m_linearVelocity = btVector3(4, 0, 0); // as the last physics tick measured it
  pCart->m_vPosition = Vec3(1, 2, 5);
  pCart->m_qRotation = Quat(std::cos(0.7853982f), 0, 0, std::sin(0.7853982f));
  // The position and rotation alone do not reach the collision objects; the flag makes the next
  // tick copy them, and that tick clears it again.
  pCart->m_bMoved = true;
  m_manager.tick();
  EXPECT_FALSE(pCart->m_bMoved) << "the move is taken once";
  // A kinematic stands in the physics as two objects, the rigid body and the one for tick
  // raycasts. Both must follow a move, or rays would meet the cart where it used to be. The
  // expected z part is the sine of half the turn, about 0.707.
  for (const btCollisionObject* pObject : {static_cast<const btCollisionObject*>(&body), &tick}) {
    EXPECT_NEAR(pObject->getWorldTransform().getOrigin().y(), 2.0f, 1e-6f);
    EXPECT_NEAR(pObject->getWorldTransform().getRotation().z(), std::sin(0.7853982f), 1e-6f);
  }
  EXPECT_EQ(body.getInterpolationLinearVelocity(), btVector3(4, 0, 0));
  EXPECT_EQ(pProxy->m_appliedLinearVelocity, btVector3(4, 0, 0));
  EXPECT_EQ(body.getActivationState(), ACTIVE_TAG);

  struct Step {
    int iTicks; // ticks without a move
    int iState; // afterwards
  };
  // The move tick starts the countdown. After 98 and then 1 more still ticks, 99 in all, the body
  // is awake; the hundredth puts it to sleep, and five more change nothing.
  for (const Step& step :
       {Step{98, ACTIVE_TAG}, Step{1, ACTIVE_TAG}, Step{1, ISLAND_SLEEPING}, Step{5, ISLAND_SLEEPING}}) {
    for (int i = 0; i < step.iTicks; ++i)
      m_manager.tick();
    EXPECT_EQ(body.getActivationState(), step.iState) << pProxy->m_iSleepCountdown;
  }
  EXPECT_EQ(pProxy->m_iSleepCountdown, 0) << "a sleeping body's countdown stands still";
  // Moved again, it wakes.
  pCart->m_bMoved = true;
  m_manager.tick();
  EXPECT_EQ(body.getActivationState(), ACTIVE_TAG);
  EXPECT_EQ(pProxy->m_iSleepCountdown, HarvestablePhysicsProxy::kAwakeTicks);
  // Checked before the last step, which raises an assert on purpose.
  EXPECT_TRUE(m_log.asserts().empty()) << m_log.all();

  // Only kinematics move.
  pProxy->updateKinematic(false, false, btTransform::getIdentity());
  EXPECT_EQ(m_log.assertCount("Only kinematics can move!"), 1u);
}

TEST_F(HarvestablePhysicsTest, AKinematicsMotionIsMeasuredInTheSyncStepNotByThePhysicsStep) {
  std::shared_ptr<Harvestable> pCart = place(kCart, Vec3(0, 0, 5));
  m_manager.tick();
  std::shared_ptr<HarvestablePhysicsProxy> pProxy = m_manager.getPhysicsProxy(pCart->getId());
  ASSERT_NE(pProxy, nullptr);
  // The first sync gives the measurement its starting transform, so the velocity found later comes
  // from the move alone and not from the placement.
  m_manager.syncTick();
  ASSERT_NEAR(pProxy->m_linearVelocity.length(), 0.0f, 1e-6f);

  // A move of 0.1 m along x in one tick is 4 m/s, measured once the physics stepped.
  pCart->m_vPosition = Vec3(0.1f, 0, 5);
  pCart->m_bMoved = true;
  m_manager.tick();
  setFrame(1);
  m_pPhysics->tick(0.025f);
  EXPECT_NEAR(pProxy->m_linearVelocity.length(), 0.0f, 1e-6f) << "the physics task leaves it alone";
  m_manager.syncTick();
  EXPECT_NEAR(pProxy->m_linearVelocity.x(), 4.0f, 1e-3f);
  EXPECT_NEAR(pProxy->m_currentTransform.getOrigin().x(), 0.1f, 1e-6f);
  // The second sync of a tick without a move: at rest.
  m_manager.syncTick();
  EXPECT_NEAR(pProxy->m_linearVelocity.length(), 0.0f, 1e-6f);
}

TEST_F(HarvestablePhysicsTest, LeavingTheGameUnloadsEveryHarvestableAndLeavesNothingBehind) {
  std::shared_ptr<Harvestable> pBox = place(kBox, Vec3(0, 0, 0));
  std::shared_ptr<Harvestable> pCart = place(kCart, Vec3(10, 0, 5));
  std::shared_ptr<Harvestable> pDoomed = place(kBox, Vec3(20, 0, 0));
  m_manager.tick();
  pDoomed->setWantsDestroy();
  // Made but only queued, with no tick afterwards, so it is still waiting when everything is
  // unloaded.
  std::shared_ptr<Harvestable> pQueued = m_manager.createHarvestable(
      kWorld, kBox, Vec3(30, 0, 0), Quat(1, 0, 0, 0), Vec3(Harvestable::kSubdivideRatio), Vec3(0, 0, 1));
  m_manager.queueHarvestable(pQueued);
  ASSERT_GT(objectCount(), m_iBaseObjects);
  // Called early on purpose: with harvestables still held it raises one assert for each of the two
  // maps. The log is then cleared, so the final check sees only what follows unloadAll.
  m_manager.reportLeftovers();
  EXPECT_EQ(m_log.exactAssertCount("m_mapCellHarvestables.empty()"), 1u);
  EXPECT_EQ(m_log.exactAssertCount("m_mapHarvestableState.empty()"), 1u);
  m_log.clear();

  // Does the removal itself, without a tick: the physics objects are gone straight after it and
  // the queue is empty. One already marked for destruction keeps that mark.
  m_manager.unloadAll();
  EXPECT_TRUE(pBox->wantsUnload());
  EXPECT_TRUE(pCart->wantsUnload());
  EXPECT_TRUE(pDoomed->wantsDestruction()) << "a harvestable going anyway stays so";
  EXPECT_EQ(m_manager.getPhysicsProxy(pCart->getId()), nullptr);
  EXPECT_EQ(objectCount(), m_iBaseObjects);
  EXPECT_EQ(m_manager.findQueuedHarvestable(int32_t(pQueued->getId())), nullptr) << "the queue is let go";
  m_manager.reportLeftovers();
  EXPECT_TRUE(m_log.asserts().empty()) << m_log.all();
}

TEST_F(HarvestablePhysicsTest, AHarvestableThatKeepsClutterAwayStandsInTheTerraformingIndexWhileItStands) {
  const Uuid kBush = Uuid::fromString("0000000b-0000-4000-8000-000000000013");
  // The same size as kBox, with the one flag that matters here added. The plain kBox placed later
  // is the counterpart that must not show up in the index.
  Json::Value definition;
  definition["uuid"] = kBush.toString();
  definition["col_box"]["x"] = 4;
  definition["col_box"]["y"] = 4;
  definition["col_box"]["z"] = 8;
  definition["disableClutter"] = true;
  m_manager.readHarvestableData(definition, false, Uuid());
  TerraformingManager terraforming;
  terraforming.addWorld(kWorld);
  std::shared_ptr<Harvestable> pBush = place(kBush, Vec3(10, 10, 0));
  std::shared_ptr<Harvestable> pBox = place(kBox, Vec3(20, 10, 0)); // lets clutter grow
  // The tick makes the physics, and the box enters the index with it; publish comes afterwards so
  // that containsPoint is asked about the new state. The removal at the end follows the same
  // order.
  m_manager.tick();
  terraforming.publish();
  Vec3 min, max;
  ASSERT_TRUE(m_manager.getAabb(pBush->getId(), min, max));
  struct Case {
    const char* szName;
    Vec3 point;
    bool bInside;
  };
  // The indexed box is wider than the bounds, but not taller: at about 10.5 for the side, a point
  // 0.2 m out is still inside and one 0.3 m out is not. Below, 0.2 m still counts, while 0.01 m
  // above the top is already outside.
  const Case arrCases[] = {
      {"in its box", (min + max) * 0.5f, true},
      {"a little beside it", Vec3(max.x + 0.2f, (min.y + max.y) * 0.5f, (min.z + max.z) * 0.5f), true},
      {"a little below it", Vec3(10, 10, min.z - 0.2f), true},
      {"above its top", Vec3(10, 10, max.z + 0.01f), false},
      {"further beside it", Vec3(max.x + 0.3f, 10, (min.z + max.z) * 0.5f), false},
      {"in the box of one that lets clutter grow", Vec3(20, 10, (min.z + max.z) * 0.5f), false},
  };
  for (const Case& c : arrCases)
    EXPECT_EQ(terraforming.containsPoint(kWorld, c.point), c.bInside) << c.szName;

  pBush->setWantsDestroy();
  m_manager.tick();
  terraforming.publish();
  // min and max were read while the bush stood. They are reused here, since the physics that
  // getAabb reads from has gone.
  EXPECT_FALSE(terraforming.containsPoint(kWorld, (min + max) * 0.5f)) << "it leaves with its physics";
}

TEST_F(HarvestablePhysicsTest, ACellsHarvestablesGetTheirDefinitionAndPhysicsWhenTheCellIsApplied) {
  // Connects the cell code to the manager through a global, which is why the test resets it with
  // an empty set at its end.
  registerCellHarvestableServices();
  FakeTerrainGenerator generator;
  terrain::TerrainHarvestable box, unknown;
  box.uuid = kBox;
  box.pos = Vec3(8, 8, 0);
  box.scale = Vec3(Harvestable::kSubdivideRatio);
  box.color = 0xFFFFFFFFu;
  unknown = box;
  unknown.uuid = Uuid::fromString("0000000b-0000-4000-8000-0000000000ff");
  unknown.pos = Vec3(20, 8, 0);
  // The second entry differs only in its type id and place. It has to be skipped with a log line
  // and must not stop the first one from being created.
  generator.m_harvestables = {box, unknown};
  Cell cell(0, 0, kWorld);
  cell.m_addedFeatures = CellFeature::Harvestables0;
  // Generating only prepares the cell's harvestables from the generator; applyCreations hands them
  // to the manager, and the tick after that makes their physics.
  cell.generateFeatures(generator);
  std::shared_ptr<World> pWorld = m_worlds.getWorld(kWorld);
  cell.applyCreations(*pWorld);
  m_manager.tick();
  uint32_t uId = 0;
  float fZ = 0.0f;
  ASSERT_TRUE(hitFromAbove(8, 8, uId, fZ));
  // The ray's object id is the harvestable's id, so what was hit can be looked up directly in the
  // manager.
  std::shared_ptr<Harvestable> pBox = m_manager.getHarvestable(int32_t(uId));
  ASSERT_NE(pBox, nullptr);
  EXPECT_EQ(pBox->m_pHarvestableData, m_manager.getHarvestableData(kBox));
  EXPECT_NEAR(fZ, 1.0f, 0.05f);
  EXPECT_FALSE(hitFromAbove(20, 8, uId, fZ));
  EXPECT_TRUE(m_log.contains("Failed to find harvestable type {" + unknown.uuid.toString() + "}"));
  setCellHarvestableServices({});
}

TEST_F(HarvestablePhysicsTest, AHarvestableOfAWorldWithoutPhysicsWaitsAndTheManagerCleansUpAfterItself) {
  // World 9 was never added, so there is no physics to stand in. The harvestable is still accepted
  // and simply stays without a proxy.
  std::shared_ptr<Harvestable> pElsewhere =
      m_manager.createHarvestable(9, kBall, Vec3(0), Quat(1, 0, 0, 0), Vec3(0.25f), Vec3(0, 0, 1));
  m_manager.addHarvestable(pElsewhere);
  place(kBall, Vec3(0, 0, 0));
  m_manager.tick();
  EXPECT_EQ(m_manager.getPhysicsProxy(pElsewhere->getId()), nullptr);
  EXPECT_EQ(objectCount(), m_iBaseObjects + 1);
  // Creation refuses what the host cannot make.
  EXPECT_EQ(m_manager.createHarvestable(kWorld, Uuid::fromString("0000000b-0000-4000-8000-0000000000ff"),
                                        Vec3(0), Quat(1, 0, 0, 0), Vec3(0.25f), Vec3(0, 0, 1)),
            nullptr);
  EXPECT_TRUE(m_log.contains("} not found!"));
  // A NAN coordinate passes creation and is caught when physics would be made. The message appears
  // once, although the harvestable is still held in the following tick.
  std::shared_ptr<Harvestable> pNan = place(kBall, Vec3(NAN, 0, 0));
  m_manager.tick();
  EXPECT_EQ(m_manager.getPhysicsProxy(pNan->getId()), nullptr);
  EXPECT_EQ(m_log.count("has a placement that is not finite"), 1u);
  m_manager.tick(); // refused once, not again each tick
  EXPECT_EQ(m_log.count("has a placement that is not finite"), 1u);
  // Far-out spawn positions file under the edge cells instead of overflowing the cell index.
  std::shared_ptr<Harvestable> pFar = place(kBall, Vec3(1e30f, -1e30f, 0));
  m_manager.tick();
  EXPECT_EQ(m_manager.getHarvestablesInCell(kWorld, INT32_MAX, INT32_MIN + 1, -1),
            std::vector<int32_t>{int32_t(pFar->getId())});
  // Takes the physics of the world's harvestables away at once, with no tick between the call and
  // the count.
  m_manager.removeWorld(kWorld);
  EXPECT_EQ(objectCount(), m_iBaseObjects);
}

TEST_F(HarvestablePhysicsTest, ACellDropsTheHarvestablesOfItsLevelAndAWorldAllOfItsOwn) {
  registerCellHarvestableServices();
  Uuid arrLevels[4];
  // Makes four types that differ in id and size level, 0 to 3. The empty col_sphere object is
  // enough to give them collision.
  for (uint32_t u = 0; u < 4; ++u) {
    Json::Value definition;
    arrLevels[u] = Uuid::fromString("0000000c-0000-4000-8000-00000000000" + std::to_string(u));
    definition["uuid"] = arrLevels[u].toString();
    definition["size"] = u;
    definition["col_sphere"] = Json::Value(Json::objectValue);
    m_manager.readHarvestableData(definition, false, Uuid());
  }
  std::shared_ptr<Harvestable> arrInCell[4];
  for (uint32_t u = 0; u < 4; ++u)
    arrInCell[u] = place(arrLevels[u], Vec3(10.0f + 10.0f * float(u), 5, 0));
  std::shared_ptr<Harvestable> pNextCell = place(arrLevels[1], Vec3(70, 5, 0));
  std::shared_ptr<Harvestable> pDestroyed = place(arrLevels[2], Vec3(5, 60, 0));
  m_manager.tick();
  // A level of -1 asks for every level: the four plus the one about to be destroyed make 5. A
  // level from 0 up lists only types of that size.
  EXPECT_EQ(m_manager.getHarvestablesInCell(kWorld, 0, 0, -1).size(), 5u);
  EXPECT_EQ(m_manager.getHarvestablesInCell(kWorld, 0, 0, 1),
            std::vector<int32_t>{int32_t(arrInCell[1]->getId())});

  // A destroyed harvestable leaves its cell once it is removed.
  pDestroyed->setWantsDestroy();
  m_manager.tick();
  EXPECT_EQ(m_manager.getHarvestablesInCell(kWorld, 0, 0, -1).size(), 4u);

  // The cell drops level 1 as the terrain applies it.
  Cell cell(0, 0, kWorld);
  cell.m_removedFeatures = CellFeature::Harvestables1;
  // Applying the cell only marks the harvestables for unloading; they leave the manager, their
  // cell and the physics at the tick that follows.
  cell.applyCreations(*m_worlds.getWorld(kWorld));
  for (uint32_t u = 0; u < 4; ++u)
    EXPECT_EQ(arrInCell[u]->wantsUnload(), u == 1) << u;
  EXPECT_FALSE(pNextCell->wantsUnload()) << "another cell's level 1 stays";
  m_manager.tick();
  EXPECT_EQ(m_manager.getHarvestable(arrInCell[1]->getId()), nullptr);
  EXPECT_EQ(arrInCell[1]->m_pPhysicsProxy, nullptr);
  EXPECT_EQ(m_manager.getHarvestablesInCell(kWorld, 0, 0, -1).size(), 3u);

  // The world goes: every harvestable of it is unloaded, and its physics taken away.
  m_worlds.getWorld(kWorld)->removeFromManagers();
  m_manager.tick();
  for (uint32_t u : {0u, 2u, 3u})
    EXPECT_EQ(m_manager.getHarvestable(arrInCell[u]->getId()), nullptr) << u;
  EXPECT_EQ(m_manager.getHarvestable(pNextCell->getId()), nullptr);
  EXPECT_EQ(objectCount(), m_iBaseObjects);
  EXPECT_TRUE(m_manager.getHarvestablesInCell(kWorld, 1, 0, -1).empty());
  EXPECT_TRUE(m_log.contains("Removed world 3 from HarvestableManager"));
  EXPECT_TRUE(m_log.asserts().empty()) << m_log.all();
  setCellHarvestableServices({});
}

TEST_F(HarvestablePhysicsTest, QueuedHarvestablesJoinAtTheNextTickWhenTheirWorldIsThere) {
  std::shared_ptr<Harvestable> pQueued = m_manager.createHarvestable(
      kWorld, kBox, Vec3(8, 8, 0), Quat(1, 0, 0, 0), Vec3(Harvestable::kSubdivideRatio), Vec3(0, 0, 1));
  // Creation does not ask whether the world exists. That is found out when the queue is worked
  // off, and this one is then logged and dropped.
  std::shared_ptr<Harvestable> pNoWorld = m_manager.createHarvestable(
      9, kBall, Vec3(8, 8, 0), Quat(1, 0, 0, 0), Vec3(Harvestable::kSubdivideRatio), Vec3(0, 0, 1));
  m_manager.queueHarvestable(pQueued);
  m_manager.queueHarvestable(pNoWorld);
  const int32_t iQueued = int32_t(pQueued->getId());
  EXPECT_EQ(m_manager.getHarvestable(iQueued), nullptr) << "not held before the tick";
  EXPECT_EQ(m_manager.findQueuedHarvestable(iQueued), pQueued);
  // Cell listings include what is still queued, so a caller sees the harvestable before it is
  // added. After the tick it must appear once, not from both the queue and the cell.
  EXPECT_EQ(m_manager.getHarvestablesInCell(kWorld, 0, 0, -1), std::vector<int32_t>{iQueued});
  EXPECT_EQ(m_manager.getHarvestablesInCell(kWorld, 0, 0, 0), std::vector<int32_t>{iQueued});
  EXPECT_TRUE(m_manager.getHarvestablesInCell(kWorld, 0, 0, 1).empty()) << "its type is of size level 0";

  m_manager.tick();
  EXPECT_EQ(m_manager.getHarvestable(iQueued), pQueued);
  EXPECT_EQ(m_manager.findQueuedHarvestable(iQueued), nullptr);
  EXPECT_EQ(m_manager.getQueuedHarvestableCount(), 0u);
  EXPECT_EQ(m_manager.getHarvestablesInCell(kWorld, 0, 0, -1), std::vector<int32_t>{iQueued})
      << "listed once, now from its cell";
  EXPECT_NE(m_manager.getPhysicsProxy(iQueued), nullptr) << "added before physics is made in the same tick";
  EXPECT_EQ(m_manager.getHarvestable(int32_t(pNoWorld->getId()), true), nullptr);
  EXPECT_EQ(m_log.count("Couldn't add harvestable: " + std::to_string(pNoWorld->getId()) + ", to world: 9"),
            1u);
  m_manager.tick();
  EXPECT_EQ(m_log.count("Couldn't add harvestable: "), 1u) << "a dropped harvestable is not tried again";
}

TEST_F(HarvestablePhysicsTest, HarvestablesAreDrawnOnlyInTheVisibleWorldWithTheirColour) {
  const Uuid kFlower = Uuid::fromString("0000000b-0000-4000-8000-000000000010");
  Json::Value definition;
  definition["uuid"] = kFlower.toString();
  definition["name"] = "Flower";
  definition["renderable"]["lodList"][0]["mesh"] = "$GAME_DATA/Mesh/plant.mesh";
  definition["renderable"]["lodList"][0]["subMeshList"][0]["material"] = "Plant";
  // Two sub-meshes give the instance two draw records, so the colour can be checked on a record
  // other than the first.
  definition["renderable"]["lodList"][0]["subMeshList"][1]["material"] = "Plant";
  m_manager.readHarvestableData(definition, false, Uuid());
  // Comes after the definition is read, because the render assets of the known types are loaded
  // when the world is added.
  m_manager.addWorld(kWorld);
  EXPECT_TRUE(m_log.contains("Added world 3 to HarvestableManager"));
  std::shared_ptr<HarvestableAssetRendering> pRendering = m_manager.getAssetRendering(kWorld);
  ASSERT_NE(pRendering, nullptr);
  ASSERT_NE(pRendering->findAsset(kFlower), nullptr) << "the type's render asset is loaded with the world";
  StaticCullingGroupMap groups;
  pRendering->setCullingGroups(&groups);

  std::shared_ptr<Harvestable> pFlower = place(kFlower, Vec3(40, 8, 0));
  pFlower->m_vColour = Color{1.0f, 0.5f, 0.0f, 1.0f};
  std::shared_ptr<Harvestable> pBox = place(kBox, Vec3(0, 0, 0));
  m_manager.tick();
  EXPECT_FALSE(m_manager.hasGraphics(int32_t(pFlower->getId()))) << "its world is not the visible one";
  EXPECT_TRUE(m_manager.hasGraphics(int32_t(pBox->getId()))) << "nothing to draw counts as drawn";
  EXPECT_EQ(pRendering->findInstance(pBox->getId()), nullptr);

  m_manager.setVisibleWorld(kWorld);
  m_manager.tick();
  ASSERT_TRUE(m_manager.hasGraphics(int32_t(pFlower->getId())));
  const terrain::AssetRendering::Instance* pInstance = pRendering->findInstance(pFlower->getId());
  ASSERT_NE(pInstance, nullptr);
  ASSERT_NE(pInstance->iSlot, -1);
  StaticCullingGroup* pGroup = groups.find(pInstance->uGroupId);
  ASSERT_NE(pGroup, nullptr);
  const uint32_t uSlot = uint32_t(pInstance->iSlot);
  // Each channel is scaled to 255 and cut down, so 0.5 becomes 127, or 0x7F. The draw colour holds
  // red, green, blue and alpha from the top byte down; the tint has the same three colours with a
  // zero low byte.
  EXPECT_EQ(pGroup->m_instance.vecRecord[uSlot].uTint, 0xFF7F0000u);
  ASSERT_EQ(pGroup->m_instance.draws.level(uSlot, 0).size(), 2u);
  EXPECT_EQ(pGroup->m_instance.draws.level(uSlot, 0)[1].uColor, 0xFF7F00FFu);

  // Changing the visible world takes effect at once, without a tick. The instance is taken out of
  // its culling group but kept by the rendering, so it can return without being made again.
  m_manager.setVisibleWorld(0xFFFF);
  EXPECT_EQ(pGroup->m_instance.uCount, 0u) << "hidden with its world";
  EXPECT_NE(pRendering->findInstance(pFlower->getId()), nullptr) << "but kept";
  m_manager.setVisibleWorld(kWorld);
  EXPECT_EQ(pGroup->m_instance.uCount, 1u);
  // Asking for the world that is already visible raises an assert; the earlier calls each changed
  // the world and raised none.
  m_manager.setVisibleWorld(kWorld);
  EXPECT_EQ(m_log.assertCount("uWorldId != m_uVisibleWorldId"), 1u);

  // A new colour reaches the instance with the frame's update.
  pFlower->m_vColour = Color{0.0f, 0.0f, 1.0f, 1.0f};
  m_manager.updateRenderInstances();
  EXPECT_EQ(pGroup->m_instance.draws.level(uSlot, 0)[0].uColor, 0x0000FFFFu);
  EXPECT_EQ(pGroup->m_instance.vecRecord[uSlot].uTint, 0x0000FF00u);

  pFlower->setWantsDestroy();
  m_manager.tick();
  EXPECT_EQ(pRendering->findInstance(pFlower->getId()), nullptr);
  EXPECT_EQ(pGroup->m_instance.uCount, 0u);
  m_manager.setVisibleWorld(9);
  EXPECT_TRUE(m_log.contains("Harvestable rendering not found for world id: 9"));
}

TEST_F(HarvestablePhysicsTest, UvFrameAndPoseWeightsReachEveryDrawRecordOnceTheyChange) {
  const Uuid kFern = Uuid::fromString("0000000b-0000-4000-8000-000000000012");
  Json::Value definition;
  definition["uuid"] = kFern.toString();
  definition["renderable"]["lodList"][0]["mesh"] = "$GAME_DATA/Mesh/plant.mesh";
  definition["renderable"]["lodList"][0]["subMeshList"][0]["material"] = "Plant";
  definition["renderable"]["lodList"][0]["subMeshList"][1]["material"] = "Plant";
  m_manager.readHarvestableData(definition, false, Uuid());
  m_manager.addWorld(kWorld);
  std::shared_ptr<HarvestableAssetRendering> pRendering = m_manager.getAssetRendering(kWorld);
  StaticCullingGroupMap groups;
  pRendering->setCullingGroups(&groups);
  m_manager.setVisibleWorld(kWorld);
  std::shared_ptr<Harvestable> pFern = place(kFern, Vec3(4, 4, 0));
  pFern->setPoseWeightCount(3);
  pFern->setUvFrameIndex(5);
  m_manager.tick();
  terrain::AssetRendering::Instance* pInstance = pRendering->findInstance(pFern->getId());
  ASSERT_NE(pInstance, nullptr);
  StaticCullingGroup* pGroup = groups.find(pInstance->uGroupId);
  ASSERT_NE(pGroup, nullptr);
  const uint32_t uSlot = uint32_t(pInstance->iSlot);
  // Reads the records afresh at each call and copies them, so a check never looks at values from
  // before the last update.
  auto draws = [&] {
    const std::span<const StaticDrawRecord> level = pGroup->m_instance.draws.level(uSlot, 0);
    return std::vector<StaticDrawRecord>(level.begin(), level.end());
  };
  ASSERT_EQ(draws().size(), 2u);
  EXPECT_EQ(draws()[1].uUvFrame, 5u) << "a new instance is written whole";
  EXPECT_FALSE(pFern->m_bUvFrameChanged);

  struct Case {
    const char* szName;
    float arrWeights[3];
    uint8_t uFrame;
    uint16_t arrExpected[3];
  };
  // Weights are held to 0 to 1, scaled to 65535 and cut down: 0.5 gives 32767 and 0.25 gives
  // 16383. 2.0 becomes 65535, -1.0 becomes 0, and NAN counts as 0.
  const Case arrCases[] = {
      {"full and half", {1.0f, 0.5f, 0.0f}, 5, {65535, 32767, 0}},
      {"held to the range", {2.0f, -1.0f, 0.25f}, 9, {65535, 0, 16383}},
      {"not a number counts as none", {std::nanf(""), 1.0f, 1.0f}, 255, {0, 65535, 65535}},
  };
  for (const Case& c : arrCases) {
    SCOPED_TRACE(c.szName);
    for (size_t u = 0; u < 3; ++u)
      EXPECT_TRUE(pFern->setPoseWeight(u, c.arrWeights[u]));
    pFern->setUvFrameIndex(c.uFrame);
    m_manager.updateRenderInstances();
    for (const StaticDrawRecord& draw : draws()) {
      EXPECT_EQ(draw.uUvFrame, c.uFrame);
      for (size_t u = 0; u < 3; ++u)
        EXPECT_EQ(draw.arrParams[u], c.arrExpected[u]) << u;
    }
    // The update clears the change flags it has served. A flag left set would make the next update
    // write again and spoil the check with the scribbled record below.
    EXPECT_FALSE(pFern->m_bPoseWeightsChanged || pFern->m_bUvFrameChanged || pFern->m_bColorChanged);
  }
  EXPECT_FALSE(pFern->setPoseWeight(3, 1.0f)) << "only as many weights as its class asks for";

  // Unchanged, nothing is written: a record scribbled on stays as it is.
  pGroup->m_instance.draws.level(uSlot, 0)[0].arrParams[1] = 7;
  m_manager.updateRenderInstances();
  EXPECT_EQ(draws()[0].arrParams[1], 7u);
  // Shown again, the instance draws with what it had.
  m_manager.setVisibleWorld(0xFFFF);
  m_manager.setVisibleWorld(kWorld);
  // Hiding took the instance out of its group, so the group and slot are looked up again and the
  // earlier uSlot is not reused.
  pGroup = groups.find(pInstance->uGroupId);
  ASSERT_NE(pGroup, nullptr);
  ASSERT_NE(pInstance->iSlot, -1);
  // Looks at the second record, as the first is the one that was scribbled on. The values are
  // those of the last case: frame 255 and a full second weight.
  const StaticDrawRecord& shown = pGroup->m_instance.draws.level(uint32_t(pInstance->iSlot), 0)[1];
  EXPECT_EQ(shown.uUvFrame, 255u);
  EXPECT_EQ(shown.arrParams[1], 65535u);
  // The groups are a local of this test and end before the fixture's manager. The test's share of
  // the rendering is dropped and the world removed while the groups the rendering points to still
  // exist.
  pRendering.reset(); // the groups go before the manager
  m_manager.removeWorld(kWorld);
}

TEST_F(HarvestablePhysicsTest, AKinematicWithoutPhysicsIsDrawnWhereItIsEachFrame) {
  const Uuid kBalloon = Uuid::fromString("0000000b-0000-4000-8000-000000000011");
  Json::Value definition;
  definition["uuid"] = kBalloon.toString();
  definition["renderable"]["lodList"][0]["mesh"] = "$GAME_DATA/Mesh/plant.mesh";
  definition["renderable"]["lodList"][0]["subMeshList"][0]["material"] = "Cloth";
  m_manager.readHarvestableData(definition, true, Uuid());
  m_manager.addWorld(kWorld);
  std::shared_ptr<HarvestableAssetRendering> pRendering = m_manager.getAssetRendering(kWorld);
  StaticCullingGroupMap groups;
  pRendering->setCullingGroups(&groups);
  m_manager.setVisibleWorld(kWorld);
  std::shared_ptr<Harvestable> pBalloon = place(kBalloon, Vec3(8, 8, 2));
  m_manager.tick();
  ASSERT_EQ(m_manager.getPhysicsProxy(int32_t(pBalloon->getId())), nullptr) << "no collision, no physics";
  const terrain::AssetRendering::Instance* pInstance = pRendering->findInstance(pBalloon->getId());
  ASSERT_NE(pInstance, nullptr);
  StaticCullingGroup* pGroup = groups.find(pInstance->uGroupId);
  ASSERT_NE(pGroup, nullptr);
  const uint32_t uSlot = uint32_t(pInstance->iSlot);
  EXPECT_EQ(pGroup->m_instance.vecRecord[uSlot].fTranslationX, 8.0f);
  // Only the position is changed and m_bMoved stays untouched. The frame update still picks it up,
  // as this kinematic has no physics to carry its transform.
  pBalloon->m_vPosition = Vec3(20, 9, 5);
  m_manager.updateRenderInstances();
  EXPECT_EQ(pInstance->position, Vec3(20, 9, 5));
  EXPECT_EQ(pGroup->m_instance.vecRecord[uSlot].fTranslationX, 20.0f);
  EXPECT_EQ(pGroup->m_instance.vecRecord[uSlot].fTranslationY, 9.0f);
  // The placement reports one set of bounds and the move two, where it was and where it is now,
  // which gives 3.
  EXPECT_EQ(groups.getChangedBounds().size(), 3u) << "placed once, moved once (old and new bounds)";
  // The world's rendering goes with the world, and its instances leave the groups.
  pRendering.reset();
  m_manager.removeWorld(kWorld);
  // The group belongs to the local map and not to the rendering, so it can still be read after the
  // world has gone.
  EXPECT_EQ(pGroup->m_instance.uCount, 0u);
}

TEST_F(HarvestablePhysicsTest, ACreatedWorldGetsItsHarvestablePrototypes) {
  // With the services registered, adding a world to the world manager reaches the harvestable
  // manager too, and removeFromManagers takes it out again. No direct call to m_manager is needed.
  registerCellHarvestableServices();
  EXPECT_FALSE(m_manager.hasWorld(7));
  m_worlds.addWorld(std::make_shared<World>(7));
  EXPECT_TRUE(m_manager.hasWorld(7));
  m_worlds.getWorld(7)->removeFromManagers();
  EXPECT_FALSE(m_manager.hasWorld(7));
  setCellHarvestableServices({});
}

} // namespace

namespace {

// The default content: every type loads, and each with collision stands in a world, the mesh one
// through the resource side's collision meshes as the game installs them.
TEST(DefaultHarvestables, EveryShippedTypeLoadsAndThoseWithCollisionStandInTheWorld) {
  // The folder with the shipped content comes from the environment; without it the test fails here
  // and does not pass without having checked anything.
  const char* szData = std::getenv("RIGWORK_TEST_DATA");
  ASSERT_NE(szData, nullptr);
  LogCapture log{LogCapture::Asserts::Apart};
  DirectoryManager directories;
  ASSERT_TRUE(DirectoryManager::addKey("$GAME_DATA", std::string(szData) + "/Data"));
  CollisionMeshLoader::setHullSource([](const std::string& sPath, std::vector<CollisionMeshHull>& vecOut) {
    const std::shared_ptr<const CollisionMesh> pMesh = CollisionMeshes::load(sPath);
    if (!pMesh) return false;
    // A mesh may consist of several hulls, and each is passed on with a margin of 0.04. A mesh
    // that does not load returns false, as in the fixture.
    for (const CollisionHull& hull : pMesh->m_vecHulls)
      vecOut.push_back(CollisionMeshHull{hull.m_vecVertices, 0.04f});
    return true;
  });
  NetObjManager host;
  UniqueIdProvider ids;
  g_rigworkUniqueIdProvider = &ids;
  WorldManager worlds;
  auto pWorld = std::make_shared<World>(kWorld);
  pWorld->m_pPhysics = std::make_shared<PhysicsBase>();
  pWorld->m_pPhysics->createWorlds(kWorld);
  worlds.addWorld(pWorld);
  {
    // The inner block ends the manager's life before the log is checked, so errors from its
    // destruction count too, and before the world, the ids and the global pointer go.
    HarvestableManager manager;
    ASSERT_TRUE(manager.loadDefinitions(EGameMode::FlatTerrain));
    // The last two digits of the type ids. The count check means a type added to or removed from
    // the default content must be changed here as well.
    const char* arrTypes[] = {"01", "02", "03", "04", "05", "06"};
    ASSERT_EQ(manager.getHarvestableDataCount(), std::size(arrTypes));
    std::vector<std::pair<std::shared_ptr<Harvestable>, bool>> vecPlaced;
    float x = 0.0f;
    for (const char* szType : arrTypes) {
      const Uuid type = Uuid::fromString(std::string("3f6b2c10-8a4e-4d2b-9c71-5e0a1b2c3d") + szType);
      std::shared_ptr<Harvestable> pHarvestable = manager.createHarvestable(
          kWorld, type, Vec3(x, 0, 0), Quat(1, 0, 0, 0), Vec3(Harvestable::kSubdivideRatio), Vec3(0, 0, 1));
      ASSERT_NE(pHarvestable, nullptr) << szType;
      manager.addHarvestable(pHarvestable);
      // Keeps what the definition promises next to the harvestable, so that after the tick having
      // a proxy can be compared with having collision for each type.
      vecPlaced.emplace_back(pHarvestable, manager.getHarvestableData(type)->m_bHasCollision);
      x += 10.0f;
    }
    manager.tick();
    for (const auto& [pHarvestable, bCollision] : vecPlaced) {
      SCOPED_TRACE(pHarvestable->m_pHarvestableData->m_strName);
      EXPECT_EQ(manager.getPhysicsProxy(pHarvestable->getId()) != nullptr, bCollision);
      Vec3 min, max;
      if (bCollision) {
        ASSERT_TRUE(manager.getAabb(pHarvestable->getId(), min, max));
        // Wide limits that catch a wrong scale: cells taken as metres would make a shape four
        // times too large.
        EXPECT_GT(max.z - min.z, 0.2f);
        EXPECT_LT(max.z - min.z, 10.0f);
      }
    }
  }
  EXPECT_EQ(log.errorCount(), 0u) << log.all();
  EXPECT_TRUE(log.asserts().empty());
  CollisionMeshLoader::setHullSource(nullptr);
  g_rigworkUniqueIdProvider = nullptr;
}

} // namespace

TEST_F(HarvestablePhysicsTest, CropsAndTreesAreListedForTheUnitsWhileTheirPhysicsStands) {
  const Uuid kTree = Uuid::fromString("0000000b-0000-4000-8000-000000000011");
  const Uuid kFarm = Uuid::fromString("0000000b-0000-4000-8000-000000000012");
  const Uuid kMature = Uuid::fromString("0000000b-0000-4000-8000-000000000013");
  const Uuid kLeftAlone = Uuid::fromString("b39349ae-9b7e-48e2-8e9d-6f9dc6472fd6");
  const Uuid kStone = Uuid::fromString("0000000b-0000-4000-8000-000000000014");
  const Uuid kGhostTree = Uuid::fromString("0000000b-0000-4000-8000-000000000015");
  std::ofstream file(m_dir / "gameplay.json");
  file << R"({"harvestableList": [)";
  // Trees go to one list, farm and mature types to the other, and stone to neither. kLeftAlone has
  // the farm type but is kept out of the crops by its id.
  const std::pair<Uuid, const char*> arrTypes[] = {
      {kTree, "tree"}, {kFarm, "farm"}, {kMature, "mature"}, {kLeftAlone, "farm"}, {kStone, "stone"}};
  for (const auto& [uuid, szType] : arrTypes)
    file << R"({"uuid": ")" << uuid.toString() << R"(", "type": ")" << szType
         << R"(", "col_box": {"x": 4, "y": 4, "z": 4}},)";
  // Every entry written by the loop ends in a comma, so this one has to close the list. It has no
  // collision, which makes it a tree without physics.
  file << R"({"uuid": ")" << kGhostTree.toString() << R"(", "type": "tree"}]})";
  // This stream has a name and would stay open to the end of the test, so it is closed to get the
  // text to disk before loadSet reads it.
  file.close();
  m_manager.loadSet("$GAME_DATA/gameplay.json", false);

  const std::shared_ptr<Harvestable> pNearTree = place(kTree, Vec3(0, 0, 0));
  const std::shared_ptr<Harvestable> pFarTree = place(kTree, Vec3(10, 0, 0));
  const std::shared_ptr<Harvestable> pFarm = place(kFarm, Vec3(20, 0, 0));
  const std::shared_ptr<Harvestable> pMature = place(kMature, Vec3(30, 0, 1));
  for (const Uuid& type : {kLeftAlone, kStone, kGhostTree})
    place(type, Vec3(40, 0, 0));
  EXPECT_TRUE(m_manager.getTrees().empty()) << "listed with their physics, at the tick";
  m_manager.tick();

  auto idOf = [](const std::shared_ptr<Harvestable>& p) { return int32_t(p->getId()); };
  // Sorts the ids because the order of the lists is not kept: a removal lets another record take
  // the free place. Works for trees and crops alike, as both records carry the harvestable id.
  auto ids = [](const auto& vecRecords) {
    std::vector<int32_t> vecIds;
    for (const auto& record : vecRecords)
      vecIds.push_back(record.iHarvestableId);
    std::sort(vecIds.begin(), vecIds.end());
    return vecIds;
  };
  EXPECT_EQ(ids(m_manager.getTrees()), (std::vector<int32_t>{idOf(pNearTree), idOf(pFarTree)}))
      << "a tree without collision has no physics and no record";
  EXPECT_EQ(ids(m_manager.getCrops()), (std::vector<int32_t>{idOf(pFarm), idOf(pMature)}));
  for (const AiCropRecord& crop : m_manager.getCrops()) {
    const std::shared_ptr<Harvestable> pCrop = m_manager.getHarvestable(crop.iHarvestableId);
    EXPECT_EQ(crop.uWorldId, kWorld);
    // The mature crop stands at z 1, so its record says 1.25.
    EXPECT_EQ(crop.position, pCrop->m_vPosition + Vec3(0, 0, 0.25f)) << "sight aims a little above it";
    // The record names the crop's own raycast object, the same one its proxy holds, so that it can
    // be left out of a sight test towards it.
    EXPECT_EQ(crop.pIgnoreObject, pCrop->m_pPhysicsProxy->m_pTickRaycastCollisionObject);
  }

  // The units read the lists through the AI's view of the manager.
  const AiHarvestables* pView = getAiHarvestables();
  ASSERT_NE(pView, nullptr);
  // The addresses are compared: the view returns the manager's own list and not a copy, so changes
  // made by a tick are seen through it.
  EXPECT_EQ(&pView->getTreeRecords(), &m_manager.getTrees());
  // From x 2 the near tree is 2 m away and the far one 8 m. With no tree in the world asked for,
  // the answer is -1.
  EXPECT_EQ(AIUtil::getClosestTree(kWorld, Vec3(2, 0, 0)), idOf(pNearTree));
  EXPECT_EQ(AIUtil::getClosestTree(kWorld + 1, Vec3(2, 0, 0)), -1) << "another world has none";
  AiHarvestableTarget target;
  ASSERT_TRUE(pView->getHarvestableTarget(idOf(pFarTree), target));
  EXPECT_EQ(target.position, pFarTree->m_vPosition);
  EXPECT_TRUE(target.bHasBounds);
  // 4 cells at 0.25 make the tree 1 m high.
  EXPECT_NEAR(target.max.z - target.min.z, 1.0f, 1e-4f);
  EXPECT_EQ(target.pObject, pFarTree->m_pPhysicsProxy->m_pTickRaycastCollisionObject);

  // The first tree goes: the other takes its place in the list, and the nearest is the other.
  pNearTree->setWantsDestroy();
  // Refused as soon as destruction is asked for, while the record in the tree list stays until the
  // tick removes the physics.
  EXPECT_FALSE(pView->getHarvestableTarget(idOf(pNearTree), target)) << "its removal is requested";
  m_manager.tick();
  EXPECT_EQ(ids(m_manager.getTrees()), std::vector<int32_t>{idOf(pFarTree)});
  EXPECT_EQ(AIUtil::getClosestTree(kWorld, Vec3(2, 0, 0)), idOf(pFarTree));
  pFarm->setWantsUnload();
  m_manager.tick();
  EXPECT_EQ(ids(m_manager.getCrops()), std::vector<int32_t>{idOf(pMature)});
  EXPECT_TRUE(m_log.asserts().empty()) << m_log.all();
}

} // namespace harvestable_physics_test
