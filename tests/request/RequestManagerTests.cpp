// The request manager: the order in which one frame's requests are applied, destruction by level,
// quality and restrictions, the impulse fan of explosions and the effects sent to players.
#include "RequestTestWorld.h"

#include "body/BodyPhysicsProxy.h"
#include "body/Joint.h"
#include "body/Lift.h"
#include "body/TerraformingManager.h"
#include "core/task/ThreadContext.h"
#include "creation/CreationHooks.h"
#include "creation/ShapeGroup.h"
#include "effect/EffectManager.h"
#include "interactable/PartControllers.h"
#include "network/NetObjManager.h"
#include "physics/PhysicsBase.h"
#include "request/RequestManager.h"
#include "support/CaseNames.h"

#include <BulletCollision/BroadphaseCollision/btDbvtBroadphase.h>
#include <BulletCollision/CollisionDispatch/btCollisionDispatcher.h>
#include <BulletCollision/CollisionDispatch/btCollisionWorld.h>
#include <BulletCollision/CollisionDispatch/btDefaultCollisionConfiguration.h>
#include <BulletCollision/CollisionShapes/btBoxShape.h>
#include <BulletDynamics/Dynamics/btRigidBody.h>

#include <cmath>

namespace request_manager_tests {

namespace {

// These ids mean nothing until the fixture's constructor defines them: three blocks of quality 3,
// 4 and 0, and three parts of quality 1. A destroy level of 3 therefore breaks kBlock but not
// kHardBlock, and a test that changes a quality shifts the expectations of the destruction cases.
const Uuid kBlock = Uuid::fromString("a6c6ce30-dd47-4587-b475-085d55c6a3b4");
const Uuid kHardBlock = Uuid::fromString("0603b36e-0bdb-4828-b90c-ff19abcdfe34");
const Uuid kNoQualityBlock = Uuid::fromString("f0cba95b-2dc4-4492-8fd9-36546a4cb5aa");
const Uuid kPart = Uuid::fromString("b2a1e3f5-6f48-4d4a-b0c1-1e2f9a7c8d01");
const Uuid kOtherPart = Uuid::fromString("c3b2f406-7059-4e5b-a1d2-2f3a0b8d9e12");
const Uuid kRoundPart = Uuid::fromString("c3b2f406-7059-4e5b-a1d2-2f3a0b8d9e13");
constexpr uint16_t kWorld = 1;

// The dynamics world the placement tests ask: one box per block of each standing body, found as
// that body's proxy, installed as every world's dynamics world while it lives.
class StandingBlocksWorld {
public:
  StandingBlocksWorld() : m_savedHooks(getCreationPhysicsHooks()) {
    // Starting from a copy of the installed hooks replaces only the dynamics world lookup; the
    // other hooks keep working while this object lives.
    CreationPhysicsHooks hooks = m_savedHooks;
    // The lambda keeps this object's address, so the object must stay where it is until the
    // destructor puts the saved hooks back. The world id is ignored: whichever world is asked for,
    // the answer is m_world.
    hooks.fnDynamicsWorld = [this](uint16_t) { return &m_world; };
    setCreationPhysicsHooks(hooks);
  }
  // The collision objects leave m_world before any member goes. m_vecProxies is declared last and
  // so is destroyed first, while the Bullet world's own destructor still walks whatever objects
  // are left in it.
  ~StandingBlocksWorld() {
    for (const auto& pProxy : m_vecProxies)
      m_world.removeCollisionObject(pProxy->m_pTickRaycastCollisionObject);
    setCreationPhysicsHooks(m_savedHooks);
  }
  // A copy would restore the hooks a second time, and the installed lambda would still point at
  // the first object.
  StandingBlocksWorld(const StandingBlocksWorld&) = delete;
  StandingBlocksWorld& operator=(const StandingBlocksWorld&) = delete;

  // A block of the body in its cell, its body's grid at the world's.
  void stand(const RigidBody& body, const Vec3i& cell) {
    // A cell is 0.25 m wide and a Bullet box is placed by its centre, hence the extra half cell.
    // Cell (2, 0, 0) gives centre (0.625, 0.125, 0.125), so the box spans 0.5 to 0.75 m along x.
    // This holds only for a body whose grid origin is zero.
    const btVector3 centre =
        btVector3(float(cell.x), float(cell.y), float(cell.z)) * 0.25f + btVector3(0.125f, 0.125f, 0.125f);
    // The body id is the one link between the box and its body, which is read here and not
    // changed. All proxies share m_blockShape, so a larger block needs one call per cell.
    auto pProxy = std::make_shared<BodyPhysicsProxy>(0, body.getBodyId(), &m_blockShape, 0.0f,
                                                     btTransform(btQuaternion::getIdentity(), centre),
                                                     uint8_t(0), btTransform::getIdentity());
    m_world.addCollisionObject(pProxy->m_pTickRaycastCollisionObject, pProxy->getCollisionGroup(),
                               CollisionFilter::All);
    m_vecProxies.push_back(std::move(pProxy));
  }

private:
  CreationPhysicsHooks m_savedHooks;
  btBoxShape m_blockShape{btVector3(0.125f, 0.125f, 0.125f)};
  // The order of these members matters: the dispatcher takes the configuration's address, and the
  // world takes the addresses of the dispatcher, the broadphase and the configuration. Members are
  // built in this order and destroyed in reverse, so the world goes before what it points to.
  btDefaultCollisionConfiguration m_configuration;
  btCollisionDispatcher m_dispatcher{&m_configuration};
  btDbvtBroadphase m_broadphase;
  btCollisionWorld m_world{&m_dispatcher, &m_broadphase, &m_configuration};
  std::vector<std::shared_ptr<BodyPhysicsProxy>> m_vecProxies;
};

// Base of the tests that need a host with one registered world. ConsoleFirst is listed before
// HostManagers, so it is built before the managers and destroyed after them.
class RequestManagerTest : public ::testing::Test, public ConsoleFirst, public HostManagers {
protected:
  RequestManagerTest() {
    define(kBlock, ShapeFlag::Block | ShapeFlag::BoxCollision, 0x808080FFu).m_iQualityLevel = 3;
    define(kHardBlock, ShapeFlag::Block | ShapeFlag::BoxCollision, 0x808080FFu).m_iQualityLevel = 4;
    // Quality 0 is not the easiest block to break but one that no level breaks without force, as
    // the case with level 255 shows.
    define(kNoQualityBlock, ShapeFlag::Block | ShapeFlag::BoxCollision, 0x808080FFu).m_iQualityLevel = 0;
    define(kPart, ShapeFlag::BoxCollision, 0xFF0000FFu).m_iQualityLevel = 1;
    define(kOtherPart, ShapeFlag::BoxCollision, 0x00FF00FFu).m_iQualityLevel = 1;
    // It differs from the other two parts only in colour and collision kind, so a refused
    // replacement by it can be put down to the collision kind alone.
    define(kRoundPart, ShapeFlag::CylinderCollision, 0x0000FFFFu).m_iQualityLevel = 1;
    m_pWorlds->addWorld(std::make_shared<World>(kWorld));
    // New bodies, shapes and lifts take ids above those the tests choose.
    for (uint32_t uKind : {0u, 2u, 4u})
      while (m_pIds->getNextId(uKind) < 1000) {
      }
    m_effects.addDefinition("Projectile - Destroy", 8);
    m_effects.addDefinition("Sledgehammer - Destroy", 8);
    m_effects.addDefinition(RequestManager::kDestructionEffectName, 8);
    // Tests dereference getWorldInstance(kWorld) without a check, which relies on this
    // registration.
    m_requests.addWorld(kWorld);
  }
  // This body runs before the members and the base classes are destroyed, so a split check still
  // under way ends while the managers it may use are alive.
  ~RequestManagerTest() override { m_pCreations->waitForSplitChecks(); }

  std::shared_ptr<RigidBody> addBlockBody(uint32_t uBodyId, uint32_t uShapeId, const Uuid& uuid,
                                          const Vec3i& size) {
    std::shared_ptr<RigidBody> pBody = addBody(uBodyId, kWorld);
    addChildShape(pBody, uShapeId, uuid, Vec3i(0, 0, 0), size, 0x102030FFu);
    return pBody;
  }
  // Counts what the creation manager holds. A shape still waiting in a request is not included,
  // and one that was destroyed is gone from the count at once, even if its body is only marked.
  size_t shapeCount(uint32_t uBodyId) const {
    return m_pCreations->getBodyChildShapes(int32_t(uBodyId)).size();
  }
  // Sums volumes, so the result does not depend on how the cells are divided into shapes: one
  // 4x1x1 block counts 4, and after its two middle cells are cut the two single cells left count
  // 2. Use it where blocks may be merged or split, and shapeCount where the number of pieces
  // matters.
  int64_t cellCount(uint32_t uBodyId) const {
    int64_t n = 0;
    for (const auto& pShape : m_pCreations->getBodyChildShapes(int32_t(uBodyId)))
      n += int64_t(pShape->getSize().x) * pShape->getSize().y * pShape->getSize().z;
    return n;
  }

  NetObjManager m_netObjects; // this process hosts
  EffectManager m_effects;
  // Declared last, so it is destroyed first, while the effect manager and the net object manager
  // still exist.
  RequestManager m_requests;
};

// ---- the order of one frame ----

TEST_F(RequestManagerTest, DestructionRunsBeforeAdditionsAndEmptiedBodiesGoInTheSameFrame) {
  // The destroy passes see the world as it was: a shape added this frame is not there yet, so a
  // destroy request for it finds nothing; the body that lost its only block goes in step 12.
  std::shared_ptr<RigidBody> pBody = addBlockBody(1, 10, kBlock, Vec3i(1, 1, 1));
  // makeRigidBody only creates the object; unlike addBody it leaves the creation manager unaware
  // of it. Until the request is processed the body can be found only through findPendingBody.
  auto pNewBody = makeRigidBody(2, false);
  pNewBody->setWorldId(kWorld);
  auto pNewShape = std::make_shared<ChildShape>(20, kPart, Vec3i(0, 0, 0), Vec3i(0, 0, 1), Vec3i(1, 0, 0),
                                                Vec3i(1, 1, 1), 0u);
  pNewShape->setBody(pNewBody, 0);
  // The second field is the force flag: 1 here, 0 in the tests that expect a placement to be
  // refused.
  m_requests.requestAddShapes({pNewBody, 1, {pNewShape}, {}});
  EXPECT_EQ(m_requests.findPendingShape(20), pNewShape);
  EXPECT_EQ(m_requests.findPendingBody(2), pNewBody);
  // The request is forced, so neither level nor restrictions could save shape 20. It survives only
  // because destruction runs before additions, although the addition was requested first.
  m_requests.requestDestroyShape({2, 20, 0, 1, kPart, Vec3(0.0f), Vec3(0.0f), DestructionSource::Script});
  m_requests.requestDestroyBlock({1, 10, Vec3i(0, 0, 0), Vec3i(1, 1, 1), 0, 1, kBlock, Vec3(0.0f), Vec3(0.0f),
                                  DestructionSource::Script});

  m_requests.processRequests();

  EXPECT_EQ(m_pCreations->getChildShape(20), pNewShape);
  EXPECT_EQ(shapeCount(2), 1u);
  EXPECT_EQ(m_requests.findPendingShape(20), nullptr);
  EXPECT_EQ(shapeCount(1), 0u);
  // An emptied body is marked rather than erased on the spot, so the test reads the mark through
  // the pointer it kept.
  EXPECT_TRUE(pBody->wantsDestroyOrUnload());
  // The destroy request that found nothing is used up as well; it does not wait for shape 20 to
  // appear.
  EXPECT_TRUE(m_requests.isQueueEmpty());
}

TEST_F(RequestManagerTest, ARefusedShapeFreesTheJointEndingOnItAndTakesItsControllerAlong) {
  std::shared_ptr<RigidBody> pBody = addBody(1, kWorld, true);
  // Two cells long, it fills cells 0 and 1 along x, and the new shape below asks for cell 1.
  addChildShape(pBody, 10, kBlock, Vec3i(0, 0, 0), Vec3i(2, 1, 1), 0x102030FFu);
  auto pJoint = std::make_shared<RotationalJoint>(30, kPart, 0u);
  NetObj::setSelf(pJoint);
  pJoint->setBodyA(pBody);
  pJoint->setChildShapeA(10);
  // The link is stored on both sides: the joint names the shape and the shape lists the joint. The
  // same is done for the far end below.
  m_pCreations->getChildShape(10)->addJoint(30, Vec3i(0, 0, 0));
  m_pCreations->addJoint(pJoint);
  // A new shape on the joint's far end, in a place the block already fills, without force.
  auto pNewBody = makeRigidBody(2, false);
  pNewBody->setWorldId(kWorld);
  auto pNewShape = std::make_shared<ChildShape>(20, kPart, Vec3i(1, 0, 0), Vec3i(0, 0, 1), Vec3i(1, 0, 0),
                                                Vec3i(1, 1, 1), 0u);
  pNewShape->setBody(pNewBody, 0);
  pNewShape->addJoint(30, Vec3i(1, 0, 0));
  // The joint already names shape 20, which is not in the world yet. If the shape is refused this
  // end must go back to 0, or the joint would keep the id of a shape that never arrived.
  pJoint->setChildShapeB(20);
  pJoint->m_posB = Vec3i(1, 0, 0);
  auto pController = std::make_shared<LogicController>(40);
  // The controller belongs to the shape through this id and travels in the same request, so it has
  // to share the shape's fate.
  pNewShape->m_uControllerId = 40;
  m_requests.requestAddShapes({pNewBody, 0, {pNewShape}, {pController}});

  m_requests.processRequests();

  EXPECT_TRUE(pNewShape->wantsDestroyOrUnload());
  // The body was made for this request alone and would be left without shapes.
  EXPECT_TRUE(pNewBody->wantsDestroyOrUnload());
  EXPECT_EQ(pJoint->m_uShapeBId, 0u);
  EXPECT_TRUE(pNewShape->getJoints().empty());
  EXPECT_TRUE(pController->wantsDestroyOrUnload());
  // Only the far end is freed. The joint still sits on block 10, which was not touched, so it
  // stays.
  EXPECT_FALSE(pJoint->wantsDestroyOrUnload());
}

TEST_F(RequestManagerTest, ShapesAddedTogetherMustNotSinkIntoEachOther) {
  // A 2-cell block from cell 0 and a block in cell `second`, added in one request without force.
  struct Case {
    const char* szName;
    Vec3i second;
    // One flag serves both shapes because the request is placed as a whole: if either shape cannot
    // be placed, neither is.
    bool bPlaced;
  } arrCases[] = {
      {"inside the long block", Vec3i(1, 0, 0), false},
      {"face to face with its end", Vec3i(2, 0, 0), true},
      {"beside it", Vec3i(0, 1, 0), true},
  };
  // Nothing is ever stood in this world, so a refusal can come only from the two shapes of the
  // request meeting each other.
  StandingBlocksWorld world;
  uint32_t uId = 50;
  for (const Case& c : arrCases) {
    // Ids run 51, 52, 53 and the shapes take 510 and 511 up to 530 and 531, which stays under the
    // 1000 from which the managers hand out their own.
    auto pNewBody = makeRigidBody(++uId, false);
    pNewBody->setWorldId(kWorld);
    // The origins are 204, 208 and 212 m. Three cells in a row reach only 0.75 m, so a case cannot
    // touch the one before it.
    pNewBody->setGridOrigin(Vec3(float(uId) * 4.0f, 0.0f, 0.0f)); // away from every other case
    // It covers cells 0 and 1 along x. A second block in cell 1 lies inside it, while one in cell
    // 2 shares only the end face, which is allowed.
    auto pLong = std::make_shared<ChildShape>(uId * 10, kBlock, Vec3i(0, 0, 0), Vec3i(0, 0, 1),
                                              Vec3i(1, 0, 0), Vec3i(2, 1, 1), 0u);
    auto pSecond = std::make_shared<ChildShape>(uId * 10 + 1, kBlock, c.second, Vec3i(0, 0, 1),
                                                Vec3i(1, 0, 0), Vec3i(1, 1, 1), 0u);
    pLong->setBody(pNewBody, 0);
    pSecond->setBody(pNewBody, 1);
    m_requests.requestAddShapes({pNewBody, 0, {pLong, pSecond}, {}});
    m_requests.processRequests();
    EXPECT_EQ(shapeCount(uId), c.bPlaced ? 2u : 0u) << c.szName;
    EXPECT_EQ(pLong->wantsDestroyOrUnload(), !c.bPlaced) << c.szName;
    EXPECT_EQ(pSecond->wantsDestroyOrUnload(), !c.bPlaced) << c.szName;
  }
}

TEST_F(RequestManagerTest, ShapesAddedToAStaticBodyKeepTheGroundClutterOutOfTheirBox) {
  TerraformingManager terraforming;
  terraforming.addWorld(kWorld);
  auto pStatic = makeRigidBody(2, true);
  pStatic->setWorldId(kWorld);
  pStatic->setGridOrigin(Vec3(40.0f, 8.0f, 2.0f));
  // Cells [4, 8) x [0, 4) x [0, 2): metres [41, 42) x [8, 9) x [2, 2.5) in the world.
  auto pShape = std::make_shared<ChildShape>(20, kBlock, Vec3i(4, 0, 0), Vec3i(0, 0, 1), Vec3i(1, 0, 0),
                                             Vec3i(4, 4, 2), 0u);
  pShape->setBody(pStatic, 0);
  m_requests.requestAddShapes({pStatic, 1, {pShape}, {}});
  // The counterpart: a dynamic body with a shape of the same size, which must leave no box because
  // the body can move away from it.
  auto pDynamic = makeRigidBody(3, false);
  pDynamic->setWorldId(kWorld);
  pDynamic->setGridOrigin(Vec3(100.0f, 8.0f, 2.0f));
  auto pMoving = std::make_shared<ChildShape>(21, kBlock, Vec3i(0, 0, 0), Vec3i(0, 0, 1), Vec3i(1, 0, 0),
                                              Vec3i(4, 4, 2), 0u);
  pMoving->setBody(pDynamic, 0);
  m_requests.requestAddShapes({pDynamic, 1, {pMoving}, {}});
  {
    // Both the adding and the removing of the shape run under the synchronized context, and the
    // boxes are looked at only after the publish() that follows.
    ThreadContextScope context(ThreadContext::Synchronized);
    m_requests.processRequests();
  }
  terraforming.publish();

  ASSERT_EQ(m_pCreations->getChildShape(20), pShape);
  const TerraformingManager::WorldInstance& world = *terraforming.findWorld(kWorld);
  ASSERT_EQ(world.mapPublished.size(), 1u);
  const auto& [key, entry] = *world.mapPublished.at({1, 0}).begin();
  EXPECT_EQ(key.uKind, TerraformingManager::ChildShapeKind);
  EXPECT_EQ(key.iId, 20);
  // The box is the shape grown by 0.25 m on the sides and at the bottom: x starts at 41 - 0.25 =
  // 40.75, y ends at 9 + 0.25 = 9.25 and z starts at 2 - 0.25 = 1.75. The top stays at 2 + 8 / 4 /
  // 4 = 2.5.
  EXPECT_NEAR(entry.box.min.x, 40.75f, 1e-5f);
  EXPECT_NEAR(entry.box.max.y, 9.25f, 1e-5f);
  EXPECT_NEAR(entry.box.min.z, 1.75f, 1e-5f);
  EXPECT_NEAR(entry.box.max.z, 2.5f, 1e-5f);
  // The point is outside the shape on all three axes (42.1 is past 42, 7.8 is before 8, 1.8 is
  // below 2), so only the margin can contain it.
  EXPECT_TRUE(terraforming.containsPoint(kWorld, Vec3(42.1f, 7.8f, 1.8f)));
  // The height equals the box's upper limit exactly, so this also fixes that the limit itself
  // counts as outside.
  EXPECT_FALSE(terraforming.containsPoint(kWorld, Vec3(41.5f, 8.5f, 2.5f))); // the top is not grown
  // This point is inside the dynamic body's shape, which fills x 100 to 101, y 8 to 9 and z 2 to
  // 2.5.
  EXPECT_FALSE(terraforming.containsPoint(kWorld, Vec3(100.5f, 8.5f, 2.2f)));

  // Removing the shape takes its box out again.
  std::set<std::shared_ptr<Joint>> setJoints;
  {
    ThreadContextScope context(ThreadContext::Synchronized);
    // The shape is taken out through the creation manager directly, without a request, so the
    // clean-up of the box does not depend on the request manager.
    ASSERT_TRUE(m_pCreations->removeShape(pStatic, 20, setJoints));
  }
  terraforming.publish();
  EXPECT_FALSE(terraforming.containsPoint(kWorld, Vec3(42.1f, 7.8f, 1.8f)));
}

TEST_F(RequestManagerTest, ReplacementsApplyInTheOrderTheyWereMadeAndLiftsArePlacedBeforeRemovals) {
  std::shared_ptr<RigidBody> pBody = addBody(1, kWorld);
  addChildShape(pBody, 10, kPart, Vec3i(0, 0, 0), Vec3i(1, 1, 1), 0u);
  // The last accepted replacement decides: kPart becomes kOtherPart and then kPart again. Applied
  // in reverse, the shape would end as kOtherPart. The two refused requests that follow must
  // change nothing.
  m_requests.requestReplaceShape({10, kOtherPart});
  m_requests.requestReplaceShape({10, kPart});
  m_requests.requestReplaceShape({10, kBlock}); // a block cannot take a part's place
  // Nor can a part of another collision kind, though it is a part of the same size.
  m_requests.requestReplaceShape({10, kRoundPart});
  // Two placements of one player: only the second lift stays; a removal queued in the same frame
  // then finds that lift.
  LiftPlacementRequest place;
  place.worldId = kWorld;
  place.owner = 77;
  m_requests.requestLiftPlacement(place);
  // Only the position differs between the two placements, which is how the test later tells which
  // lift stayed.
  place.position = Vec3i(8, 0, 0);
  m_requests.requestLiftPlacement(place);

  m_requests.processRequests();

  EXPECT_EQ(m_pCreations->getChildShape(10)->getUuid(), kPart);
  EXPECT_TRUE(m_console.contains("Failed to upgrade shape is not a part {" + kBlock.toString() + "}"));
  EXPECT_TRUE(m_console.contains("Failed to upgrade shape to {" + kRoundPart.toString() +
                                 "}: Mismatching shape type."));
  int iAlive = 0;
  std::shared_ptr<Lift> pKept;
  // The manager still lists lifts that are marked for destruction, so counting the list as it
  // stands would include the replaced one.
  for (const auto& [uId, pLift] : m_pLifts->getLifts())
    if (!pLift->wantsDestroyOrUnload()) {
      ++iAlive;
      pKept = pLift;
    }
  ASSERT_EQ(iAlive, 1);
  EXPECT_EQ(pKept->getPosition(), Vec3i(8, 0, 0));

  m_requests.requestLiftRemoval(int32_t(pKept->getId()));
  m_requests.processRequests();
  EXPECT_TRUE(pKept->wantsDestroyOrUnload());

  // A lift an explosion reached goes with the next pass, once; an unknown id is skipped.
  place.owner = 78;
  // Another owner, so this lift does not replace an earlier one. The first owner's lift is already
  // marked, which leaves this as the only unmarked lift for the loop below.
  m_requests.requestLiftPlacement(place);
  m_requests.processRequests();
  std::shared_ptr<Lift> pHit;
  for (const auto& [uId, pLift] : m_pLifts->getLifts())
    if (!pLift->wantsDestroyOrUnload()) pHit = pLift;
  ASSERT_NE(pHit, nullptr);
  m_requests.addLiftHitByExplosion(int32_t(pHit->getId()));
  m_requests.addLiftHitByExplosion(9999);
  // No request is queued at this point; lifts hit by explosions alone must keep the queue from
  // counting as empty, or the pass that removes them could be skipped.
  EXPECT_FALSE(m_requests.isQueueEmpty());
  m_requests.processRequests();
  EXPECT_TRUE(pHit->wantsDestroyOrUnload());
  // The unknown id is dropped along with the one that was found, so it is not tried again every
  // frame.
  EXPECT_TRUE(m_requests.getLiftsHitByExplosions().empty());
  EXPECT_TRUE(m_requests.isQueueEmpty());
}

TEST_F(RequestManagerTest, ABuiltBlockStandsOnItsOwnBodyOrJoinsTheStandingBodiesItTouches) {
  // Alone: the body's origin is the cell cut to whole multiples of 16 towards zero.
  m_requests.requestBuildBlock({kBlock, kWorld, -1, Vec3i(-3, 20, 35), 0});
  m_requests.processRequests();
  std::vector<std::shared_ptr<RigidBody>> vecBodies = m_pCreations->getBodiesInWorld(kWorld);
  ASSERT_EQ(vecBodies.size(), 1u);
  EXPECT_TRUE(vecBodies[0]->isStaticBody());
  EXPECT_EQ(vecBodies[0]->getGridOrigin(), Vec3(0.0f, 4.0f, 8.0f));
  ASSERT_EQ(shapeCount(vecBodies[0]->getBodyId()), 1u);
  EXPECT_EQ(m_pCreations->getBodyChildShapes(vecBodies[0]->getBodyId())[0]->getPosition(), Vec3i(-3, 4, 3));

  // Next to standing bodies: those sharing a face with the new block and agreeing in the
  // convert-to-dynamic bit join it (the larger body takes the smaller, a tie goes to the neighbour);
  // a body that meets it only at an edge, one that differs in that bit and one on a lift stay apart.
  std::shared_ptr<RigidBody> pStanding = addBody(1, kWorld, true);
  addChildShape(pStanding, 10, kBlock, Vec3i(0, 0, 0), Vec3i(1, 1, 1), 0x102030FFu);
  addChildShape(pStanding, 11, kBlock, Vec3i(0, 2, 0), Vec3i(1, 1, 1), 0x102030FFu);
  std::shared_ptr<RigidBody> pOther = addBody(2, kWorld, true);
  addChildShape(pOther, 20, kBlock, Vec3i(2, 0, 0), Vec3i(1, 1, 1), 0x102030FFu);
  pOther->m_uRestrictions = 0x40; // differs only outside the compared bit
  std::shared_ptr<RigidBody> pEdge = addBody(3, kWorld, true);
  // This block shares faces with both blocks of body 1, yet stays apart: joining is decided by
  // contact with the new block, and cells (0, 1, 0) and (1, 0, 0) meet only along an edge.
  addChildShape(pEdge, 30, kBlock, Vec3i(0, 1, 0), Vec3i(1, 1, 1), 0x102030FFu);
  std::shared_ptr<RigidBody> pDynamicBit = addBody(4, kWorld, true);
  // It shares a face with the new block from below in y, so only the restriction bit set next
  // keeps it out.
  addChildShape(pDynamicBit, 40, kBlock, Vec3i(1, -1, 0), Vec3i(1, 1, 1), 0x102030FFu);
  pDynamicBit->m_uRestrictions = 0x80;
  // What touches is what the world's physics holds.
  StandingBlocksWorld world;
  // The bodies and the physics boxes are set up separately and must agree by hand: each block
  // added above needs a stand() in the same cell, or it would not be found as a neighbour.
  world.stand(*pStanding, Vec3i(0, 0, 0));
  world.stand(*pStanding, Vec3i(0, 2, 0));
  world.stand(*pOther, Vec3i(2, 0, 0));
  world.stand(*pEdge, Vec3i(0, 1, 0));
  world.stand(*pDynamicBit, Vec3i(1, -1, 0));
  m_requests.requestBuildBlock({kBlock, kWorld, -1, Vec3i(1, 0, 0), 0});
  m_requests.processRequests();

  EXPECT_FALSE(pStanding->wantsDestroyOrUnload());
  EXPECT_EQ(cellCount(1), 4); // its two blocks, the new one and body 2's
  // Body 2's cell moved into body 1, so the emptied body is marked for destruction.
  EXPECT_TRUE(pOther->wantsDestroyOrUnload());
  EXPECT_FALSE(pEdge->wantsDestroyOrUnload());
  EXPECT_EQ(shapeCount(3), 1u);
  EXPECT_FALSE(pDynamicBit->wantsDestroyOrUnload());
  EXPECT_EQ(shapeCount(4), 1u);
  int iStanding = 0;
  for (const auto& pBody : m_pCreations->getBodiesInWorld(kWorld))
    if (!pBody->wantsDestroyOrUnload()) ++iStanding;
  EXPECT_EQ(iStanding, 4); // the first block's, body 1, body 3 and body 4

  // Built onto body 1's shape, the block becomes part of body 1 without another body.
  m_requests.requestBuildBlock({kBlock, kWorld, 11, Vec3i(0, 3, 0), 0});
  m_requests.processRequests();
  EXPECT_EQ(cellCount(1), 5);
}

TEST_F(RequestManagerTest, ABlockBuiltOnAnEmptyLiftStandsOnItAndAnOccupiedLiftTakesNone) {
  std::shared_ptr<Lift> pLift = m_pLifts->createLift(77, kWorld, Vec3(0.0f), 0);
  ASSERT_TRUE(pLift);
  // A standing body touching the built block stays apart: nothing is welded on a lift.
  std::shared_ptr<RigidBody> pNeighbour = addBody(1, kWorld, true);
  addChildShape(pNeighbour, 10, kBlock, Vec3i(0, 0, 0), Vec3i(1, 1, 1), 0x102030FFu);
  // The last field tells what the id in the third means: 1 for a lift, 0 for a shape or for
  // nothing.
  m_requests.requestBuildBlock({kBlock, kWorld, int32_t(pLift->getId()), Vec3i(1, 0, 0), 1});
  m_requests.processRequests();
  ASSERT_EQ(pLift->getBodies().size(), 1u);
  const std::shared_ptr<RigidBody> pCarried = *pLift->getBodies().begin();
  EXPECT_NE(pCarried, pNeighbour);
  EXPECT_EQ(shapeCount(pCarried->getBodyId()), 1u);
  EXPECT_FALSE(pNeighbour->wantsDestroyOrUnload());

  // Cell 5 is well away from the first block, so the refusal comes from the lift being occupied
  // and not from a lack of room.
  m_requests.requestBuildBlock({kBlock, kWorld, int32_t(pLift->getId()), Vec3i(5, 0, 0), 1});
  m_requests.processRequests();
  EXPECT_EQ(pLift->getBodies().size(), 1u);
  // The neighbour and the carried body: the refused build must not leave an empty body behind.
  EXPECT_EQ(m_pCreations->getBodiesInWorld(kWorld).size(), 2u);
}

TEST_F(RequestManagerTest, ABlockIsNotBuiltOnAForbiddingShapeOrOfAnUnknownUuid) {
  addBlockBody(1, 10, kBlock, Vec3i(1, 1, 1));
  m_pGameScript->m_gameClass.bEnableRestrictions = 1;
  // The bit is set on the definition of the shape being built onto, and it counts only because
  // restrictions were switched on in the line before.
  forbidByDefinition(kBlock, 0x02);
  m_requests.requestBuildBlock({kBlock, kWorld, 10, Vec3i(1, 0, 0), 0});
  // kPart is defined, but not as a block, so for building it is as good as unknown. It aims at an
  // empty place, which leaves the uuid as the reason for failing.
  m_requests.requestBuildBlock({kPart, kWorld, -1, Vec3i(5, 0, 0), 0});
  m_requests.processRequests();
  EXPECT_EQ(shapeCount(1), 1u);
  EXPECT_EQ(m_pCreations->getBodiesInWorld(kWorld).size(), 1u);
  EXPECT_TRUE(m_console.contains("Could not create shape with uuid: "));
}

TEST_F(RequestManagerTest, ImpulsePointsWaitOneFrameAndImportsForAMissingWorldAreDropped) {
  // A point passes through two lists: a request puts it in the delayed one, processRequests moves
  // it to the queued one, and processImpulsePoints uses that up.
  m_requests.requestImpulsePoint({kWorld, Vec3(0.0f), 4.0f, 1.0f});
  EXPECT_EQ(m_requests.getDelayedImpulsePoints(), 1u);
  m_requests.processRequests(); // step 13 hands the point to this frame's logic tick
  EXPECT_EQ(m_requests.getDelayedImpulsePoints(), 0u);
  EXPECT_EQ(m_requests.getQueuedImpulsePoints(), 1u);
  // Requested between the two calls, the point must land in the delayed list. If it joined the
  // queued one, the tick now running would already use it.
  m_requests.requestImpulsePoint({kWorld, Vec3(0.0f), 4.0f, 1.0f}); // during the logic tick
  m_requests.processImpulsePoints();
  EXPECT_EQ(m_requests.getQueuedImpulsePoints(), 0u);
  EXPECT_EQ(m_requests.getDelayedImpulsePoints(), 1u);

  CreationImport import;
  import.worldId = 9;
  import.vecBodies.push_back(makeRigidBody(5, false));
  // Even an import bound to fail is found as pending until its frame is processed; afterwards it
  // must be in neither place.
  m_requests.requestImport(std::move(import));
  EXPECT_NE(m_requests.findPendingBody(5), nullptr);
  m_requests.processRequests();
  EXPECT_TRUE(m_console.contains("Failed to import creation, world: 9 does not exist."));
  EXPECT_EQ(m_pCreations->getBody(5), nullptr);
  EXPECT_EQ(m_requests.findPendingBody(5), nullptr);
}

TEST_F(RequestManagerTest, AClientQueuesNoDestructionAndWorldsRegisterOnce) {
  {
    auto* pHost = g_rigworkNetObjManager;
    // With this pointer null the process does not count as a host, so the three calls must return
    // without queuing. It is put back before the block ends because later code, including the
    // teardown, expects a host.
    g_rigworkNetObjManager = nullptr;
    m_requests.requestDestroyBlock({});
    m_requests.requestDestroyShape({});
    m_requests.requestReplaceShape({});
    g_rigworkNetObjManager = pHost;
  }
  EXPECT_TRUE(m_requests.isQueueEmpty());

  // The entry is a marker: if the second addWorld built a fresh instance, the list would be empty
  // afterwards.
  m_requests.getWorldInstance(kWorld)->pendingImpulses[3].push_back({});
  m_requests.addWorld(kWorld);
  EXPECT_EQ(m_requests.getWorldInstance(kWorld)->pendingImpulses.size(), 1u);
  EXPECT_EQ(m_console.count("Added world 1 to RequestManager"), 1);
  m_requests.removeWorld(kWorld);
  // Removing is not symmetrical with adding: a repeated addWorld logs nothing new, while a
  // repeated removeWorld logs again and otherwise has no effect.
  m_requests.removeWorld(kWorld);
  EXPECT_EQ(m_requests.getWorldInstance(kWorld), nullptr);
  EXPECT_EQ(m_console.count("Removed world 1 from RequestManager"), 2);
}

// ---- destruction by level, quality and restrictions ----

struct DestroyCase {
  // One row of the decision table. A level is compared with the block's quality, restriction bits
  // can come from the shape's definition or from its body, and the two last flags give the
  // expected result of each pass.
  const char* szName;
  Uuid uuid;
  uint8_t uLevel;
  bool bForce;
  DestructionSource source;
  uint8_t uShapeRestrictions;
  uint8_t uBodyRestrictions;
  bool bRestrictionsOn;
  bool bBlockCut;
  bool bShapeDestroyed;
};
// GoogleTest finds this by argument lookup and prints the case's name in place of the raw bytes of
// the struct.
void PrintTo(const DestroyCase& c, std::ostream* pOut) { *pOut << c.szName; }

// The fixture already derives from Test, so only the parameter interface is added; TestWithParam
// would bring in a second Test base.
class DestroyCases : public RequestManagerTest, public ::testing::WithParamInterface<DestroyCase> {};

TEST_P(DestroyCases, BlockAndShapePassesDecideAlike) {
  const DestroyCase& c = GetParam();
  m_pGameScript->m_gameClass.bEnableRestrictions = c.bRestrictionsOn ? 1 : 0;
  forbidByDefinition(c.uuid, c.uShapeRestrictions);
  for (bool bWholeShape : {false, true}) {
    SCOPED_TRACE(bWholeShape ? "destroy shape" : "destroy block");
    // Each pass gets a body and shape of its own, since the first may have been cut by the time
    // the second runs.
    const uint32_t uBody = bWholeShape ? 2 : 1, uShape = bWholeShape ? 20 : 10;
    // Two cells let the results be told apart: a cut leaves 1, a destroyed shape leaves 0 and a
    // refusal leaves 2.
    std::shared_ptr<RigidBody> pBody = addBlockBody(uBody, uShape, c.uuid, Vec3i(2, 1, 1));
    pBody->m_uRestrictions = c.uBodyRestrictions;
    if (bWholeShape)
      m_requests.requestDestroyShape(
          {uBody, uShape, c.uLevel, uint8_t(c.bForce), c.uuid, Vec3(0.0f), Vec3(0.0f), c.source});
    else
      m_requests.requestDestroyBlock({uBody, uShape, Vec3i(0, 0, 0), Vec3i(1, 1, 1), c.uLevel,
                                      uint8_t(c.bForce), c.uuid, Vec3(0.0f), Vec3(0.0f, 0.0f, 1.0f),
                                      c.source});
    m_requests.processRequests();
    // The cut takes one cell of two.
    if (bWholeShape)
      EXPECT_EQ(cellCount(uBody), c.bShapeDestroyed ? 0 : 2);
    else
      EXPECT_EQ(cellCount(uBody), c.bBlockCut ? 1 : 2);
  }
}

// Force lets a request through whatever the level and the bits. Without it the level must be at
// least the quality, which must not be 0, and with restrictions on, bit 0x40 on either the
// definition or the body stops a sledgehammer. The sledgehammer rows use level 5 against quality
// 3, so there only the bits decide.
INSTANTIATE_TEST_SUITE_P(
    RequestManager, DestroyCases,
    ::testing::Values(DestroyCase{"ForcedScriptIgnoresEverything", kHardBlock, 0, true,
                                  DestructionSource::Script, 0x40, 0x40, true, true, true},
                      DestroyCase{"LevelReachesQuality", kBlock, 3, false, DestructionSource::Projectile, 0,
                                  0, true, true, true},
                      DestroyCase{"LevelBelowQuality", kHardBlock, 3, false, DestructionSource::Projectile, 0,
                                  0, true, false, false},
                      DestroyCase{"NoQualityNeverUnforced", kNoQualityBlock, 255, false,
                                  DestructionSource::Explosion, 0, 0, true, false, false},
                      DestroyCase{"PartForbidsHammer", kBlock, 5, false, DestructionSource::Sledgehammer,
                                  0x40, 0, true, false, false},
                      DestroyCase{"PartRestrictionIgnoredWhenOff", kBlock, 5, false,
                                  DestructionSource::Sledgehammer, 0x40, 0, false, true, true},
                      DestroyCase{"BodyForbidsHammerWithRestrictions", kBlock, 5, false,
                                  DestructionSource::Sledgehammer, 0, 0x40, true, false, false},
                      DestroyCase{"BodyRestrictionIgnoredWhenOff", kBlock, 5, false,
                                  DestructionSource::Sledgehammer, 0, 0x40, false, true, true}),
    NameField<&DestroyCase::szName>());

TEST_F(RequestManagerTest, AnExplosionCutLeavesOneDebrisRecordAndAPointPerCell) {
  std::shared_ptr<RigidBody> pBody = addBlockBody(1, 10, kBlock, Vec3i(4, 1, 1));
  pBody->setGridOrigin(Vec3(10.0f, 0.0f, 0.0f));
  // The upper corner is exclusive: from cell 1 up to 3 means cells 1 and 2, which leaves cells 0
  // and 3 as two separate shapes.
  m_requests.requestDestroyBlock({1, 10, Vec3i(1, 0, 0), Vec3i(3, 1, 1), 5, 0, kBlock,
                                  Vec3(10.5f, 0.0f, 1.0f), Vec3(0.0f), DestructionSource::Explosion});
  m_requests.processRequests();

  ASSERT_EQ(m_requests.getDebrisEffects().size(), 1u);
  EXPECT_EQ(m_requests.getDebrisEffects()[0].position, Vec3(10.5f, 0.0f, 1.0f));
  ASSERT_EQ(m_requests.getDebrisPoints().size(), 2u);
  // A debris point is the cell's lower corner, not its centre: 10 + 1 * 0.25 = 10.25, then 10 + 2
  // * 0.25 = 10.5. The single record above holds the centre of the explosion instead.
  EXPECT_EQ(m_requests.getDebrisPoints()[0].position, Vec3(10.25f, 0.0f, 0.0f));
  EXPECT_EQ(m_requests.getDebrisPoints()[1].position, Vec3(10.5f, 0.0f, 0.0f));
  EXPECT_EQ(cellCount(1), 2);
  EXPECT_EQ(shapeCount(1), 2u); // the cells on either side of the cut
  // An explosion only fills the two debris lists, which are sent to players later; nothing is
  // played during the cut.
  EXPECT_TRUE(m_effects.getPlayedEffects().empty());
}

TEST_F(RequestManagerTest, HitsPlayTheirEffectPerCutCellAndScriptsPlayNone) {
  addBlockBody(1, 10, kBlock, Vec3i(3, 1, 1));
  m_requests.requestDestroyBlock({1, 10, Vec3i(0, 0, 0), Vec3i(2, 1, 1), 5, 0, kBlock, Vec3(0.0f),
                                  Vec3(1.0f, 0.0f, 0.0f), DestructionSource::Sledgehammer});
  m_requests.processRequests();
  ASSERT_EQ(m_effects.getPlayedEffects().size(), 2u);
  EXPECT_EQ(m_effects.getPlayedEffects()[0].uNameHash, hashEffectName("Sledgehammer - Destroy"));
  // Played effects sit at the centre of the cell, here cell 1: 0.25 + 0.125 = 0.375. This differs
  // from the debris points of an explosion, which use the corner.
  EXPECT_EQ(m_effects.getPlayedEffects()[1].position, Vec3(0.375f, 0.125f, 0.125f));

  // Empties the list, so that the check after the script's request sees only what that request
  // played.
  m_effects.takePlayedEffects();
  // Shape id 0 names no single shape. The box covers all three original cells, of which only cell
  // 2 is still there, and the force flag makes level 0 enough.
  m_requests.requestDestroyBlock({1, 0, Vec3i(0, 0, 0), Vec3i(3, 1, 1), 0, 1, kBlock, Vec3(0.0f), Vec3(0.0f),
                                  DestructionSource::Script});
  m_requests.processRequests();
  EXPECT_TRUE(m_effects.getPlayedEffects().empty());
  EXPECT_EQ(cellCount(1), 0);
}

TEST_F(RequestManagerTest, AGroupedShapeTakesItsWholeGroupAndLeavesAnExplosionEffect) {
  std::shared_ptr<RigidBody> pBody = addBody(1, kWorld);
  auto pA = addChildShape(pBody, 10, kPart, Vec3i(0, 0, 0), Vec3i(1, 1, 1), 0u);
  auto pB = addChildShape(pBody, 11, kPart, Vec3i(1, 0, 0), Vec3i(1, 1, 1), 0u);
  addChildShape(pBody, 12, kPart, Vec3i(2, 0, 0), Vec3i(1, 1, 1), 0u);
  auto pGroup = std::make_shared<ShapeGroup>(5);
  pGroup->m_iRootId = 10;
  pGroup->m_vecChildIds = {10, 11};
  m_pCreations->addShapeGroup(pGroup);
  // Membership is stored twice, as a list of ids in the group and as the group id in each shape,
  // and both must be set for the group to hang together.
  pA->m_iShapeGroupId = pB->m_iShapeGroupId = 5;
  // The hit is on shape 11, not on the root, so the group has to be found from any member. Shape
  // 12 touches 11 but has no group and stays.
  m_requests.requestDestroyShape(
      {1, 11, 5, 0, kPart, Vec3(1.0f), Vec3(0.0f, 0.0f, 1.0f), DestructionSource::Explosion});
  m_requests.processRequests();
  EXPECT_EQ(m_pCreations->getChildShape(10), nullptr);
  EXPECT_EQ(m_pCreations->getChildShape(11), nullptr);
  EXPECT_NE(m_pCreations->getChildShape(12), nullptr);
  // One effect for the shape that was hit, not one for each member that went with it.
  ASSERT_EQ(m_requests.getDestroyedShapeEffects().size(), 1u);
  EXPECT_EQ(m_requests.getDestroyedShapeEffects()[0].position, Vec3(1.0f));
}

// ---- the impulse fan ----

TEST(RequestManagerFan, EveryDirectionLiesInItsOctantOnce) {
  size_t uTotal = 0;
  const auto& table = RequestManager::sphereDirections();
  for (int iOctant = 0; iOctant < 8; ++iOctant) {
    EXPECT_FALSE(table[size_t(iOctant)].empty());
    for (const Vec3& d : table[size_t(iOctant)]) {
      // As octantIndex gives one answer per direction, a direction stored under two octants would
      // fail here for one of them.
      EXPECT_EQ(RequestManager::octantIndex(d), iOctant);
      EXPECT_NEAR(glm::length(d), 1.0f, 1e-4f);
    }
    uTotal += table[size_t(iOctant)].size();
  }
  EXPECT_EQ(uTotal, 1352u);
  // The plane normals themselves lie on the non-negative side of their own plane.
  EXPECT_EQ(RequestManager::octantIndex(Vec3(0.87758255f, 0.22984886f, -0.42073551f)) % 4, 0);
}

TEST(RequestManagerFan, TheVisitingOrderStridesByTheNextPrime) {
  // The stride is 3 and wraps at 10: 3, 6, 9, then 12 - 10 = 2, and so on until it ends at 0.
  // Since 3 and 10 share no factor, each index comes up once.
  EXPECT_EQ(RequestManager::visitingOrder(10, 4), (std::vector<uint32_t>{3, 6, 9, 2, 5, 8, 1, 4, 7, 0}));
  EXPECT_EQ(RequestManager::visitingOrder(1, 1), (std::vector<uint32_t>{0}));
  EXPECT_TRUE(RequestManager::visitingOrder(0, 4).empty());
  // The order itself is not fixed here, only that sorting gives 0 to 999 without gaps. A stride
  // sharing a factor with 1000, such as 2 or 5, would repeat some indices and miss others.
  std::vector<uint32_t> order = RequestManager::visitingOrder(1000, 1);
  std::sort(order.begin(), order.end());
  for (uint32_t i = 0; i < 1000; ++i)
    ASSERT_EQ(order[i], i);
}

// Gives the world real physics so that the rays of an explosion have bodies to hit. The tests
// drive the stages by hand: request, hand over, gather, swap, apply.
class ImpulseFanTest : public RequestManagerTest {
protected:
  ImpulseFanTest() {
    auto pWorld = m_pWorlds->getWorld(kWorld);
    pWorld->m_pPhysics = std::make_shared<PhysicsBase>();
    pWorld->m_pPhysics->createWorlds(kWorld);
    m_pPhysics = pWorld->m_pPhysics;
  }
  // The proxies are taken out of the physics worlds while the shape, the worlds and the proxies
  // themselves are all still alive.
  ~ImpulseFanTest() override {
    for (const auto& pProxy : m_vecProxies)
      m_pPhysics->removeProxyFromWorlds(pProxy.get());
  }
  // A body of 1 m cubed at the position, dynamic or static.
  std::shared_ptr<RigidBody> body(uint32_t uId, const Vec3& position, bool bDynamic) {
    std::shared_ptr<RigidBody> pBody = makeRigidBody(uId, !bDynamic);
    pBody->setWorldId(kWorld);
    btTransform frame(btQuaternion::getIdentity(), btVector3(position.x, position.y, position.z));
    // Bullet treats a mass of 0 as immovable, so the mass has to agree with the flag passed at the
    // end.
    auto pProxy = std::make_shared<BodyPhysicsProxy>(kWorld, int32_t(uId), &m_box, bDynamic ? 10.0f : 0.0f,
                                                     frame, bDynamic ? BodyPhysicsProxyFlags::Dynamic : 0);
    m_pPhysics->addProxyToWorlds(pProxy.get());
    m_pCreations->addBody(pBody, pProxy);
    m_vecProxies.push_back(pProxy);
    return pBody;
  }
  // A body without impulses gives a shared empty list instead of a new map entry, so asking does
  // not change what is tested. The reference ends with the map entry: do not keep it across
  // swapWorldQueues.
  const std::vector<ImpulseAtPoint>& gathered(int32_t iBodyId) {
    static const std::vector<ImpulseAtPoint> s_none;
    auto& map = m_requests.getWorldInstance(kWorld)->gatheredImpulses;
    auto it = map.find(iBodyId);
    return it == map.end() ? s_none : it->second;
  }
  // This only brings the point to the queued list. Nothing is gathered until the test calls
  // processImpulsePoints.
  void explode(const Vec3& position, float fRadius, float fStrength) {
    m_requests.requestImpulsePoint({kWorld, position, fRadius, fStrength});
    m_requests.processRequests();
  }

  btBoxShape m_box{btVector3(0.5f, 0.5f, 0.5f)};
  std::shared_ptr<PhysicsBase> m_pPhysics;
  std::vector<std::shared_ptr<BodyPhysicsProxy>> m_vecProxies;
};

TEST_F(ImpulseFanTest, ADynamicBodyInReachGathersImpulsesAndAStaticOneNone) {
  body(1, Vec3(2.0f, 0.0f, 0.0f), true);
  // At the same distance on the other side, so being static is the only reason for it to gather
  // nothing.
  body(2, Vec3(-2.0f, 0.0f, 0.0f), false);
  explode(Vec3(0.0f), 4.0f, 2.0f);
  m_requests.processImpulsePoints();
  const std::vector<ImpulseAtPoint>& vecHits = gathered(1);
  ASSERT_FALSE(vecHits.empty());
  for (const ImpulseAtPoint& hit : vecHits) {
    // The length equals the full strength although the face is 1.5 m away within a radius of 4 m:
    // the impulse does not fade with distance.
    EXPECT_NEAR(glm::length(Vec3(hit.impulse)), 2.0f, 1e-4f);
    EXPECT_GT(hit.impulse.x, 0.0f);        // away from the centre
    EXPECT_NEAR(hit.point.x, 1.5f, 0.02f); // the face, within the collision margin
  }
  EXPECT_TRUE(gathered(2).empty());
}

TEST_F(ImpulseFanTest, TheFirstPointToReachABodyKeepsItsListAndTheZeroRadiusPushesNothing) {
  body(1, Vec3(2.0f, 0.0f, 0.0f), true);
  m_requests.requestImpulsePoint({kWorld, Vec3(0.0f), 4.0f, 1.0f});
  // The strengths differ so that the lengths checked below tell whose impulses were kept: all 1
  // means the second point neither replaced nor added any.
  m_requests.requestImpulsePoint({kWorld, Vec3(0.0f), 4.0f, 3.0f});
  m_requests.requestImpulsePoint({kWorld, Vec3(0.0f), 0.0f, 9.0f});
  m_requests.processRequests();
  m_requests.processImpulsePoints();
  ASSERT_FALSE(gathered(1).empty());
  for (const ImpulseAtPoint& hit : gathered(1))
    EXPECT_NEAR(glm::length(Vec3(hit.impulse)), 1.0f, 1e-4f);
  EXPECT_TRUE(m_console.contains("Failed to use non-positive radius: 0"));
}

TEST_F(ImpulseFanTest, PendingImpulsesAreAppliedOnceAndTheVelocitiesClamped) {
  body(1, Vec3(1.0f, 0.0f, 0.0f), true);
  // One impulse of 1000 on a mass of 10 would change the speed by 100 m/s, far beyond the limit of
  // 15, so the clamp has to act.
  explode(Vec3(0.0f), 4.0f, 1000.0f);
  m_requests.processImpulsePoints();
  ASSERT_FALSE(gathered(1).empty());
  WorldInstance& instance = *m_requests.getWorldInstance(kWorld);
  m_requests.processRequests();
  ASSERT_FALSE(gathered(1).empty()) << "the frame's requests leave the tick's impulses alone";
  // A list the last step did not apply is of an older tick: it goes with the swap.
  instance.pendingImpulses[7].push_back({});
  // The gathered impulses become the pending ones and replace what was there, which is why the
  // entry for body 7 disappears instead of being merged.
  m_requests.swapWorldQueues(); // the synchronised step after the tick
  EXPECT_TRUE(instance.gatheredImpulses.empty());
  ASSERT_EQ(instance.pendingImpulses.count(1), 1u);
  EXPECT_EQ(instance.pendingImpulses.count(7), 0u);
  m_requests.applyPendingImpulses(kWorld);
  EXPECT_TRUE(instance.pendingImpulses.empty());
  btRigidBody* pBody = m_vecProxies[0]->m_pDynamicsWorldRigidBody;
  // The linear velocity is limited by its length and the angular one, below, separately on each
  // axis. The small allowance covers rounding when the vector is scaled.
  EXPECT_LE(pBody->getLinearVelocity().length(), 15.0f + 1e-3f);
  // Clamping shortens the velocity but must keep it pointing away from the explosion.
  EXPECT_GT(pBody->getLinearVelocity().x(), 0.0f);
  for (int i = 0; i < 3; ++i)
    EXPECT_LE(std::abs(pBody->getAngularVelocity()[i]), 6.2831855f);
}

// ---- effects sent to players ----

TEST_F(RequestManagerTest, EffectsGoToNearbyPlayersOfTheWorldUpToTheCap) {
  auto pNear = addPlayer(1, 101, 11, kWorld, -1);
  auto pFar = addPlayer(2, 102, 12, kWorld, -1);
  auto pElsewhere = addPlayer(3, 103, 13, kWorld + 1, -1);
  m_pCharacters->getCharacter(12)->m_position = Vec3(41.0f, 0.0f, 0.0f);
  // Forty explosion hits at the centre: each player may receive the cap.
  for (uint32_t i = 0; i < 40; ++i) {
    std::shared_ptr<RigidBody> pBody = addBody(100 + i, kWorld);
    addChildShape(pBody, 200 + i, kPart, Vec3i(0, 0, 0), Vec3i(1, 1, 1), 0u);
    m_requests.requestDestroyShape(
        {100 + i, 200 + i, 5, 0, kPart, Vec3(0.0f), Vec3(1.0f, 0.0f, 0.0f), DestructionSource::Explosion});
  }
  m_requests.processRequests();
  // All forty are recorded; the cap takes effect only when they are sent.
  ASSERT_EQ(m_requests.getDestroyedShapeEffects().size(), 40u);
  m_requests.sendDestroyedShapeEffects({pNear, pFar, pElsewhere});
  // The list is emptied in one go, so effects beyond a player's cap are dropped and not sent in a
  // later frame.
  EXPECT_TRUE(m_requests.getDestroyedShapeEffects().empty());
  size_t uNear = 0;
  for (const UserEffect& sent : m_effects.getUserEffects()) {
    // The second argument of addPlayer is the user id, so any effect for 102, too far away, or
    // 103, in another world, would fail here.
    EXPECT_EQ(sent.uUserId, 101u);
    ++uNear;
  }
  EXPECT_EQ(uNear, RequestManager::kMaxEffectsPerPlayer);
}

TEST_F(RequestManagerTest, ADebrisPointAtTheCentrePointsAlongX) {
  auto pPlayer = addPlayer(1, 101, 11, kWorld, -1);
  addBlockBody(1, 10, kBlock, Vec3i(1, 1, 1));
  // The explosion's centre is the corner of cell 0, which is also its debris point. The direction
  // between them has no length and cannot be normalised, so the x axis stands in for it.
  m_requests.requestDestroyBlock({1, 10, Vec3i(0, 0, 0), Vec3i(1, 1, 1), 5, 0, kBlock, Vec3(0.0f), Vec3(0.0f),
                                  DestructionSource::Explosion});
  m_requests.processRequests();
  m_requests.sendDebrisEffects({pPlayer});
  ASSERT_EQ(m_effects.getUserEffects().size(), 1u);
  const Quat expected = RequestManager::effectOrientation(Vec3(1.0f, 0.0f, 0.0f));
  const Quat& got = m_effects.getUserEffects()[0].effect.rotation;
  // A quaternion and its negative are the same rotation, so the sign of the dot product is
  // ignored.
  EXPECT_NEAR(std::abs(glm::dot(got, expected)), 1.0f, 1e-5f);
  EXPECT_TRUE(m_requests.getDebrisPoints().empty());
  EXPECT_TRUE(m_requests.getDebrisEffects().empty());
}

} // namespace

} // namespace request_manager_tests
