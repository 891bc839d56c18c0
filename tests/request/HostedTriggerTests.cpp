// An area trigger hosted by a part stands at its offset from the part, follows the part's body
// while that body moves, stays while it sleeps, and goes when the part's controller goes.
#include "RequestTestWorld.h"

#include "body/AreaTriggerManager.h"
#include "body/BodyPhysicsProxy.h"
#include "body/BodyProxyBuilder.h"
#include "body/ShapeCollisionManager.h"
#include "creation/CreationPhysicsProxies.h"
#include "interactable/PartControllers.h"

#include <BulletCollision/CollisionDispatch/btGhostObject.h>
#include <BulletDynamics/Dynamics/btRigidBody.h>

#include <vector>

namespace hosted_trigger_tests {

namespace {

constexpr uint16_t kWorld = 1;
const Uuid kBlock = Uuid::fromString("c1000000-0000-4000-8000-000000000001");

class HostedTriggerTest : public ::testing::Test, public ConsoleFirst, public HostManagers {
protected:
  // Body, part and controller are wired by hand: the part is merged into the body, and the
  // controller names the part as its host while the part carries the controller's id. The id 300
  // is the one both tests pass to createBox.
  void SetUp() override {
    define(kBlock, ShapeFlag::Block | ShapeFlag::BoxCollision, 0xFFFFFFFFu);
    // A block at cell (2, 0, 0) of a body at (10, 0, 0) turned a quarter about +z.
    auto pShape = std::make_shared<ChildShape>(100, kBlock, Vec3i(2, 0, 0), Vec3i(0, 0, 1), Vec3i(1, 0, 0),
                                               Vec3i(1, 1, 1), 0xFFFFFFFFu);
    // The descriptor below takes this shape as a raw pointer, so the fixture keeps the owning
    // pointer in a member.
    m_pCollision = CreationPhysicsProxies::collisionShapeOf(*pShape);
    ASSERT_TRUE(m_pCollision);
    BodyProxyDesc desc;
    desc.uWorldId = kWorld;
    desc.iBodyId = 1;
    desc.transform = btTransform(btQuaternion(btVector3(0, 0, 1), SIMD_HALF_PI), btVector3(10, 0, 0));
    desc.vecShapes.push_back(
        {m_pCollision.get(), pShape->getPosition(), pShape->getZAxis(), pShape->getXAxis()});
    desc.boundsMin = Vec3i(2, 0, 0);
    desc.boundsMax = Vec3i(3, 1, 1);
    m_pProxy = createDynamicBodyProxy(desc, 0);
    ASSERT_TRUE(m_pProxy);
    auto pBody = makeRigidBody(1, false);
    pBody->setWorldId(kWorld);
    m_pCreations->addBody(pBody, m_pProxy);
    m_pCreations->addChildShape(pShape);
    m_pCreations->mergeIntoBody(pShape, pBody);
    m_pController = std::make_shared<ScriptController>(300);
    NetObj::setSelf(m_pController);
    m_pController->m_pHostShape = pShape;
    m_pController->m_uHostType = ControllerHost::ChildShape;
    m_pController->m_uHostId = pShape->getId();
    pShape->m_uControllerId = 300;
    m_pCreations->addController(300, m_pController);
    m_triggers.addWorld(kWorld);
  }
  // The split checks must end before the fixture's members are destroyed.
  void TearDown() override { m_pCreations->waitForSplitChecks(); }

  // One host update of the world's triggers. The ids reported as entering and leaving the physics
  // pile up over all calls of a test.
  void update() {
    m_triggers.updateWorld(
        kWorld, [this](AreaTrigger* p) { m_vecAdded.push_back(p->getId()); },
        [this](AreaTrigger* p) { m_vecRemoved.push_back(p->getId()); });
  }
  static Vec3 positionOf(const AreaTrigger& trigger) {
    const btVector3& o = trigger.getGhostObject()->getWorldTransform().getOrigin();
    return Vec3(float(o.x()), float(o.y()), float(o.z()));
  }
  static void expectNear(const Vec3& a, const Vec3& b, const char* szWhat) {
    EXPECT_NEAR(a.x, b.x, 1e-4f) << szWhat;
    EXPECT_NEAR(a.y, b.y, 1e-4f) << szWhat;
    EXPECT_NEAR(a.z, b.z, 1e-4f) << szWhat;
  }

  NetObjManager m_netObjects;
  ShapeCollisionManager m_pools;
  AreaTriggerManager m_triggers;
  std::shared_ptr<Shape> m_pCollision;
  std::shared_ptr<BodyPhysicsProxy> m_pProxy;
  std::shared_ptr<ScriptController> m_pController;
  std::vector<uint32_t> m_vecAdded, m_vecRemoved;
};

TEST_F(HostedTriggerTest, ATriggerFollowsItsPartWhileTheBodyMovesAndGoesWithTheController) {
  // Expected place: the quarter turn takes the centre's (0.625, 0.125) to (-0.125, 0.625), and the
  // body's x of 10 makes that (9.875, 0.625). Height is 0.125 + 1 = 1.125, as a turn about z
  // leaves z alone.
  AreaTrigger* pTrigger =
      m_triggers.createBox(kWorld, Vec3(2.0f), Vec3(0, 0, 1), Quat(1, 0, 0, 0), 0x60F, 300, false);
  update();
  ASSERT_EQ(m_vecAdded.size(), 1u);
  // The block's centre (0.625, 0.125, 0.125) plus the offset (0, 0, 1), turned and moved with the body.
  expectNear(positionOf(*pTrigger), Vec3(9.875f, 0.625f, 1.125f), "placed");

  btRigidBody& body = *m_pProxy->m_pDynamicsWorldRigidBody;
  // The shift multiplies from the left, so it acts in world space and adds 5 to y. From the right
  // it would be turned with the body and move it by -5 in x.
  const btTransform moved =
      btTransform(btQuaternion::getIdentity(), btVector3(0, 5, 0)) * body.getWorldTransform();
  body.setWorldTransform(moved);
  m_triggers.dispatchCallbacks();
  expectNear(positionOf(*pTrigger), Vec3(9.875f, 5.625f, 1.125f), "following a moving body");

  // A sleeping body stands still: the trigger stays, until its own offset changes.
  body.setActivationState(ISLAND_SLEEPING);
  // The body now stands 10 from its start while the trigger is still expected at 5.625.
  body.setWorldTransform(btTransform(btQuaternion::getIdentity(), btVector3(0, 5, 0)) * moved);
  m_triggers.dispatchCallbacks();
  expectNear(positionOf(*pTrigger), Vec3(9.875f, 5.625f, 1.125f), "a sleeping body");
  pTrigger->m_position = Vec3(0, 0, 2);
  // The flag makes the trigger be placed afresh even though the body sleeps, from the body's
  // present frame: y is 0.625 + 10 = 10.625 and z is 0.125 + 2 = 2.125.
  pTrigger->m_bTransformChanged = true;
  m_triggers.dispatchCallbacks();
  expectNear(positionOf(*pTrigger), Vec3(9.875f, 10.625f, 2.125f), "a new offset");

  // The controller goes: the trigger leaves the physics at the next update.
  const uint32_t uId = pTrigger->getId();
  m_pController->setWantsDestroy();
  update();
  EXPECT_EQ(m_vecRemoved, std::vector<uint32_t>{uId});
  EXPECT_EQ(m_triggers.findAreaTrigger(uId), nullptr);
}

// With no update between creation and the controller's end, the trigger was never reported as
// added, so no removal may be reported either.
TEST_F(HostedTriggerTest, ATriggerOfAGoneControllerThatNeverEnteredThePhysicsJustGoes) {
  const uint32_t uId =
      m_triggers.createBox(kWorld, Vec3(2.0f), Vec3(0.0f), Quat(1, 0, 0, 0), 0x60F, 300, false)->getId();
  m_pController->setWantsDestroy();
  update();
  EXPECT_TRUE(m_vecAdded.empty());
  EXPECT_TRUE(m_vecRemoved.empty());
  EXPECT_EQ(m_triggers.findAreaTrigger(uId), nullptr);
}

} // namespace

} // namespace hosted_trigger_tests
