// A melee swing on the host: due on the tick after the one it is stamped with, swept as a sphere
// from the attacker, it pushes the dynamic body it strikes and may break the struck block.
#include "RequestTestWorld.h"
#include "body/BodyPhysicsProxy.h"
#include "core/FrameGlobals.h"
#include "core/task/ThreadContext.h"
#include "effect/EffectManager.h"
#include "gameplay/GameplayHooks.h"
#include "gameplay/MeleeManager.h"
#include "interactable/ControllerBase.h"
#include "physics/PhysicsBase.h"
#include "request/HitDestruction.h"
#include "request/RequestManager.h"
#include "script/LuaCallbacks.h"

#include <BulletCollision/CollisionShapes/btBoxShape.h>
#include <BulletCollision/CollisionShapes/btCompoundShape.h>
#include <BulletDynamics/Dynamics/btRigidBody.h>
#include <json/value.h>

#include <vector>

namespace {

const Uuid kSoft = Uuid::fromString("5d1c7a8e-3b2f-4c6d-9e0a-1f2b3c4d5e6f"); // quality 1
const Uuid kSwing = Uuid::fromString("6c1f0a52-7d3e-4b8a-9e21-4a5b6c7d8e01");
constexpr uint16_t kWorld = 1;
constexpr uint32_t kBody = 1;
constexpr int32_t kPlayer = 1, kCharacter = 10;

struct Call {
  uint32_t uShapeId;
  Vec3 swing;
};
std::vector<Call> s_vecCalls;

class MeleeHitTest : public ::testing::Test, public ConsoleFirst, public HostManagers {
protected:
  MeleeHitTest() {
    define(kSoft, ShapeFlag::Block | ShapeFlag::BoxCollision, 0x808080FFu).m_iQualityLevel = 1;
    auto pWorld = std::make_shared<World>(kWorld);
    pWorld->m_pPhysics = std::make_shared<PhysicsBase>();
    pWorld->m_pPhysics->createWorlds(kWorld);
    m_pPhysics = pWorld->m_pPhysics;
    m_pWorlds->addWorld(pWorld);
    m_effects.addDefinition(RequestManager::kDestructionEffectName, 8);
    m_requests.addWorld(kWorld);
    addPlayer(kPlayer, 7, kCharacter, kWorld, -1);

    // One block of mass 1 at the grid's cell (0, 0, 0), free to move.
    m_pBody = makeRigidBody(kBody, false);
    m_pBody->setWorldId(kWorld);
    const btTransform frame = btTransform::getIdentity(); // the body's frame is its grid's
    // Bodies carry their shapes as children of a compound, as the game builds them.
    m_compound.addChildShape(btTransform(btQuaternion::getIdentity(), btVector3(0.125f, 0.125f, 0.125f)),
                             &m_box);
    m_pProxy = std::make_shared<BodyPhysicsProxy>(kWorld, int32_t(kBody), &m_compound, 1.0f, frame,
                                                  BodyPhysicsProxyFlags::Dynamic);
    m_pPhysics->addBodyProxyPair(m_pProxy);
    m_pCreations->addBody(m_pBody, m_pProxy);
    m_pBlock = addChildShape(m_pBody, 100, kSoft, Vec3i(0, 0, 0), Vec3i(1, 1, 1), 0xFFFFFFFFu);

    Json::Value attack;
    attack["uuid"] = kSwing.toString();
    attack["hitSphere"]["radius"] = 0.1;
    Json::Value level;
    level["qualityLevel"] = 1;
    level["chance"] = 1.0;
    attack["destruction"]["destructionLevels"].append(level);
    m_melee.readAttack(attack);

    s_vecCalls.clear();
    GameplayHooks hooks = getGameplayHooks();
    hooks.fnDestroyShapeByHit = [](uint32_t uShapeId, const Vec3& hitPoint, const Vec3& swing,
                                   const DestructionSettings& destruction) {
      s_vecCalls.push_back({uShapeId, swing});
      HitDestructionTable table;
      table.mapChanceByLevel = destruction.mapChanceByQuality;
      table.fRadius = destruction.fRadius;
      const std::shared_ptr<ChildShape> pShape = g_rigworkCreationManager->getChildShape(uShapeId);
      return pShape && tryDestroyByHit(*pShape, hitPoint, swing, table, [] { return 0u; });
    };
    setGameplayHooks(hooks);
  }
  ~MeleeHitTest() override {
    GameplayHooks hooks = getGameplayHooks();
    hooks.fnDestroyShapeByHit = nullptr;
    setGameplayHooks(hooks);
    m_pCreations->waitForSplitChecks();
    m_pPhysics->removeBodyProxyPair(m_pProxy);
  }

  // A swing from 2 m along -x towards the block, stamped in tick 100.
  void swing(const Vec3& range, int32_t iAttacker = kPlayer, uint8_t uKind = MeleeManager::kPlayerAttacker,
             uint16_t uWorld = kWorld) {
    m_melee.setTickInProgress(100);
    m_melee.meleeAttack(kSwing, 20, uWorld, Vec3(-2.0f, 0.125f, 0.125f), range, uKind, iAttacker, 0, 5000.0f);
  }
  void resolveAt(uint32_t uTick) {
    ThreadContextScope context(ThreadContext::Logic);
    m_melee.setTickInProgress(uTick);
    m_melee.update(0);
  }
  float velocityAlongX() {
    m_pPhysics->flushRequestQueue();
    const uint32_t uTicks = g_uTickCount;
    g_uTickCount = 1;
    m_pPhysics->tick(0.025f);
    g_uTickCount = uTicks;
    return float(m_pProxy->m_pDynamicsWorldRigidBody->getLinearVelocity().x());
  }

  NetObjManager m_netObjects; // this process hosts
  EffectManager m_effects;
  RequestManager m_requests;
  MeleeManager m_melee;
  btBoxShape m_box{btVector3(0.125f, 0.125f, 0.125f)};
  btCompoundShape m_compound;
  std::shared_ptr<PhysicsBase> m_pPhysics;
  std::shared_ptr<RigidBody> m_pBody;
  std::shared_ptr<BodyPhysicsProxy> m_pProxy;
  std::shared_ptr<ChildShape> m_pBlock;
};

TEST_F(MeleeHitTest, AStruckBlockIsPushedAndBrokenOnTheTickAfterItsOwn) {
  swing(Vec3(3, 0, 0));
  resolveAt(100);
  EXPECT_TRUE(s_vecCalls.empty()) << "stamped with tick 100: not due in it";
  EXPECT_EQ(m_melee.getQueuedCount(), 1u);
  resolveAt(101);
  EXPECT_EQ(m_melee.getQueuedCount(), 0u);
  ASSERT_EQ(s_vecCalls.size(), 1u);
  EXPECT_EQ(s_vecCalls[0].uShapeId, 100u);
  EXPECT_NEAR(s_vecCalls[0].swing.x, 1.0f, 1e-5f);
  // Mass 1, power 5000: min(5000, 12 + 10) = 22, under the cap of 50.
  EXPECT_NEAR(velocityAlongX(), 22.0f, 0.5f);
  m_requests.processRequests();
  EXPECT_TRUE(m_pBlock->wantsDestroyOrUnload());
}

TEST_F(MeleeHitTest, SwingsThatMissOrHaveNoAttackerInTheWorldDoNothing) {
  auto otherWorld = std::make_shared<World>(2);
  m_pWorlds->addWorld(otherWorld);
  struct Case {
    const char* szName;
    Vec3 range;
    int32_t iAttacker;
    uint8_t uKind;
    uint16_t uWorld;
  };
  const Case arrCases[] = {
      {"swung away", Vec3(-3, 0, 0), kPlayer, MeleeManager::kPlayerAttacker, kWorld},
      {"too short to reach", Vec3(1.5f, 0, 0), kPlayer, MeleeManager::kPlayerAttacker, kWorld},
      {"no such player", Vec3(3, 0, 0), 99, MeleeManager::kPlayerAttacker, kWorld},
      {"no such unit", Vec3(3, 0, 0), kPlayer, MeleeManager::kUnitAttacker, kWorld},
      {"an attacker of no kind", Vec3(3, 0, 0), kPlayer, 7, kWorld},
      {"the attacker stands in another world", Vec3(3, 0, 0), kPlayer, MeleeManager::kPlayerAttacker, 2},
      {"a world that does not exist", Vec3(3, 0, 0), kPlayer, MeleeManager::kPlayerAttacker, 9},
  };
  for (const Case& c : arrCases) {
    SCOPED_TRACE(c.szName);
    swing(c.range, c.iAttacker, c.uKind, c.uWorld);
    resolveAt(101);
    EXPECT_EQ(m_melee.getQueuedCount(), 0u);
    EXPECT_TRUE(s_vecCalls.empty());
  }
  EXPECT_NEAR(velocityAlongX(), 0.0f, 1e-4f);
  m_requests.processRequests();
  EXPECT_FALSE(m_pBlock->wantsDestroyOrUnload());
}

// A part that keeps the melee hits it hears of.
class MeleeProbe : public ControllerBase {
public:
  explicit MeleeProbe(uint32_t uId) : ControllerBase(uId, ControllerType_Script) {}
  void onMelee(const LuaMeleeArgs& hit) override { vecHits.push_back(hit); }
  std::vector<LuaMeleeArgs> vecHits;
};

TEST_F(MeleeHitTest, AStruckPartHearsOfTheHit) {
  auto pPart = std::make_shared<MeleeProbe>(55);
  NetObj::setSelf(pPart);
  ASSERT_TRUE(m_pCreations->addController(55, pPart));
  m_pBlock->m_uControllerId = 55;
  swing(Vec3(-3, 0, 0)); // away: nothing struck, nothing heard
  resolveAt(101);
  EXPECT_TRUE(pPart->vecHits.empty());

  swing(Vec3(3, 0, 0));
  resolveAt(101);
  ASSERT_EQ(pPart->vecHits.size(), 1u);
  const LuaMeleeArgs& hit = pPart->vecHits[0];
  EXPECT_EQ(hit.uAttackerKind, uint8_t(CallbackObjectKind::Player));
  EXPECT_EQ(hit.iAttackerId, kPlayer);
  EXPECT_NEAR(hit.position.x, 0.0f, 1e-3f); // on the block's face the swing meets
  EXPECT_NEAR(hit.normal.x, -1.0f, 1e-3f);
  EXPECT_NEAR(hit.direction.x, 1.0f, 1e-5f) << "the swing's direction, not its reach";
  EXPECT_EQ(hit.iDamage, 20);
  EXPECT_FLOAT_EQ(hit.fPower, 5000.0f);
  ASSERT_EQ(s_vecCalls.size(), 1u) << "the block is still offered the hit";

  // A part on its way out hears nothing.
  pPart->setWantsDestroy();
  swing(Vec3(3, 0, 0));
  resolveAt(101);
  EXPECT_EQ(pPart->vecHits.size(), 1u);
}

} // namespace
