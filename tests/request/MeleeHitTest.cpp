// A melee swing on the host: due on the tick after the one it is stamped with, swept as a sphere
// or a box from the attacker (with the wide search when the attack asks for it), it pushes the
// dynamic body it strikes, may break the struck block, plays its hit effects and tells the scripts
// of what it struck, of their owners and of the world.
#include "RequestTestWorld.h"
#include "body/BodyPhysicsProxy.h"
#include "body/CharacterPhysicsProxy.h"
#include "body/Joint.h"
#include "body/Lift.h"
#include "core/FrameGlobals.h"
#include "core/task/ThreadContext.h"
#include "effect/EffectManager.h"
#include "gameplay/GameplayHooks.h"
#include "gameplay/Harvestable.h"
#include "gameplay/HarvestableData.h"
#include "gameplay/HarvestableManager.h"
#include "gameplay/MeleeManager.h"
#include "interactable/ControllerBase.h"
#include "physics/PhysicsBase.h"
#include "request/HitDestruction.h"
#include "request/RequestManager.h"
#include "script/LuaCallRecord.h"
#include "script/LuaCallbacks.h"
#include "script/LuaManager.h"
#include "shape/MaterialIdManager.h"
#include "support/EffectTestSupport.h"
#include "support/NetworkFakes.h"
#include "unit/Unit.h"
#include "unit/UnitManager.h"

#include <BulletCollision/CollisionShapes/btBoxShape.h>
#include <BulletCollision/CollisionShapes/btCompoundShape.h>
#include <BulletDynamics/Dynamics/btRigidBody.h>
#include <glm/gtc/quaternion.hpp>
#include <json/value.h>

#include <cstring>
#include <map>
#include <string_view>
#include <vector>

namespace melee_hit_test {

namespace {

// The block's quality must be one that kSwing's destruction level lists, or the swing that should
// break the block could not.
const Uuid kSoft = Uuid::fromString("5d1c7a8e-3b2f-4c6d-9e0a-1f2b3c4d5e6f"); // quality 1
// The five swings differ in the one property each test turns on: kSwing carries a destruction
// level, kWideSwing and kNarrowSwing differ from each other only in useWideFallback, and kBoxSwing
// is given a box in place of a sphere.
const Uuid kSwing = Uuid::fromString("6c1f0a52-7d3e-4b8a-9e21-4a5b6c7d8e01");
const Uuid kWideSwing = Uuid::fromString("6c1f0a52-7d3e-4b8a-9e21-4a5b6c7d8e03");
const Uuid kNarrowSwing = Uuid::fromString("6c1f0a52-7d3e-4b8a-9e21-4a5b6c7d8e04");
const Uuid kBoxSwing = Uuid::fromString("6c1f0a52-7d3e-4b8a-9e21-4a5b6c7d8e05");
constexpr uint16_t kWorld = 1;
constexpr uint32_t kBody = 1;
constexpr int32_t kPlayer = 1, kCharacter = 10;
// Script references are plain numbers here. They need only be distinct, so that a queued call can
// be traced to the object that was meant to hear it.
constexpr int32_t kWorldScript = 5;

// Raises the flag at the index where the name stands in the class's callback list. An unknown name
// changes nothing and reports nothing, so a misspelt one shows up later as an expected call that
// never arrives.
template <typename ScriptClass> void giveCallback(ScriptClass& scriptClass, std::string_view sName) {
  for (size_t i = 0; i < ScriptClass::kCallbacks.size(); ++i)
    if (sName == ScriptClass::kCallbacks[i]) scriptClass.arrHas[i] = 1;
}

// The lookup takes the class as well as the name, since several classes here share a name such as
// server_onMelee. An unknown pair gives 0.
uint64_t hashOf(uint8_t uClass, const char* szName) {
  const LuaCallbackDescriptor* p = LuaClassCallbacks::find(uClass, szName);
  return p ? p->uHash : 0;
}

// A queued script call: its callback, its script and its argument record.
struct QueuedCall {
  uint64_t uHash;
  int32_t iScriptRef;
  std::vector<uint8_t> vecArgs;
  template <typename Args> Args as() const {
    // The record is zeroed first and the copy is cut to the shorter of the two sizes, so a short
    // record leaves the tail at zero and a long one is truncated. This lets a caller read the
    // leading part of a larger record, provided its fields start at the same offsets.
    Args args{};
    std::memcpy(&args, vecArgs.data(), std::min(sizeof(args), vecArgs.size()));
    return args;
  }
};

// Walks the write buffer without consuming it. Calls therefore pile up over a test, and callers
// note the count before an action and look only at what lies beyond it.
std::vector<QueuedCall> queuedCalls(const LuaManager& lua) {
  const LuaManager::CallBuffer& buffer = lua.getWriteBuffer();
  std::vector<QueuedCall> vecCalls;
  for (uint64_t uAt = 0; uAt < buffer.m_uUsed;) {
    LuaCallRecordHeader header;
    // Records follow each other at whatever offset the last one's data ended, so the header is
    // copied out rather than read through a cast pointer that might be misaligned.
    std::memcpy(&header, buffer.m_pStorage + uAt, sizeof(header));
    const uint8_t* pArgs = buffer.m_pStorage + uAt + sizeof(header);
    vecCalls.push_back({header.uCallbackHash, header.iScriptRef, {pArgs, pArgs + header.uDataSize}});
    // The next header starts right after this record's data, with no padding between them. The
    // loop ends when this offset reaches the bytes used.
    uAt += sizeof(header) + header.uDataSize;
  }
  return vecCalls;
}

struct Call {
  uint32_t uShapeId;
  Vec3 swing;
};
// Static because the hook that fills it is a lambda without captures and cannot reach the
// fixture's members. The constructor empties it so that nothing carries over from an earlier test.
std::vector<Call> s_vecCalls;

// Sets up a hosted world with one player and one free block, then offers two steps: swing() queues
// an attack and resolveAt() runs the manager for a chosen tick. Results are read from the
// destruction hook's list, the script call buffer, the recorded effects and the body's velocity.
class MeleeHitTest : public ::testing::Test, public ConsoleFirst, public HostManagers {
protected:
  MeleeHitTest() {
    define(kSoft, ShapeFlag::Block | ShapeFlag::BoxCollision, 0x808080FFu).m_iQualityLevel = 1;
    auto pWorld = std::make_shared<World>(kWorld);
    pWorld->m_pPhysics = std::make_shared<PhysicsBase>();
    pWorld->m_pPhysics->createWorlds(kWorld);
    m_pPhysics = pWorld->m_pPhysics;
    pWorld->m_iScriptRef = kWorldScript;
    // The world's script listens in each test of this fixture, so a hit can be recognised by its
    // call even when the struck object has no script.
    giveCallback(pWorld->m_worldScriptSettings, "server_onMelee");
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
    // The compound goes in by raw pointer. It and its box are members, so they still exist when
    // the destructor takes the proxy out of the world.
    m_pProxy = std::make_shared<BodyPhysicsProxy>(kWorld, int32_t(kBody), &m_compound, 1.0f, frame,
                                                  BodyPhysicsProxyFlags::Dynamic);
    m_pPhysics->addBodyProxyPair(m_pProxy);
    m_pCreations->addBody(m_pBody, m_pProxy);
    // The block is 0.25 m wide and fills 0 to 0.25 on each axis, so a swing along +x at y = z =
    // 0.125 meets the middle of its face at x = 0.
    m_pBlock = addChildShape(m_pBody, 100, kSoft, Vec3i(0, 0, 0), Vec3i(1, 1, 1), 0xFFFFFFFFu);

    Json::Value attack;
    attack["uuid"] = kSwing.toString();
    attack["hitSphere"]["radius"] = 0.1;
    Json::Value level;
    level["qualityLevel"] = 1;
    level["chance"] = 1.0;
    // The level matches kSoft's quality and its chance is 1.0, so a hit by this attack is certain
    // to break the block.
    attack["destruction"]["destructionLevels"].append(level);
    m_melee.readAttack(attack);
    // Both attacks get the same radius and impact effect, so a difference between their results
    // can come only from the wide search.
    for (const auto& [uuid, bWide] : {std::pair{kWideSwing, true}, std::pair{kNarrowSwing, false}}) {
      Json::Value sphere;
      sphere["uuid"] = uuid.toString();
      sphere["hitSphere"]["radius"] = 0.1;
      sphere["useWideFallback"] = bWide;
      sphere["impactEffect"] = "Thud";
      m_melee.readAttack(sphere);
    }
    Json::Value box;
    box["uuid"] = kBoxSwing.toString();
    box["hitBox"]["halfWidth"] = 0.4;
    box["hitBox"]["halfHeight"] = 0.2;
    m_melee.readAttack(box);

    s_vecCalls.clear();
    // Saved before anything is replaced. The new set starts as a copy of the current one, so hooks
    // the fixture doesn't touch keep working.
    m_savedHooks = getGameplayHooks();
    GameplayHooks hooks = getGameplayHooks();
    // Notes the call first and then tries the break, so a test sees the offer even when the shape
    // is not found or does not break.
    hooks.fnDestroyShapeByHit = [](uint32_t uShapeId, const Vec3& hitPoint, const Vec3& swing,
                                   const DestructionSettings& destruction) {
      s_vecCalls.push_back({uShapeId, swing});
      HitDestructionTable table;
      table.mapChanceByLevel = destruction.mapChanceByQuality;
      table.fRadius = destruction.fRadius;
      const std::shared_ptr<ChildShape> pShape = g_rigworkCreationManager->getChildShape(uShapeId);
      // An id with no shape gives false. The random source always returns 0, which keeps the
      // outcome the same on each run.
      return pShape && tryDestroyByHit(*pShape, hitPoint, swing, table, [] { return 0u; });
    };
    setGameplayHooks(hooks);
  }
  // The hooks go back first, then the split checks are waited for, and only then are the bodies
  // and characters taken out of the world, so that no check is still under way during the removal.
  ~MeleeHitTest() override {
    setGameplayHooks(m_savedHooks);
    m_pCreations->waitForSplitChecks();
    // Takes out what a test left standing: the attacker's own proxy, and a target whose loop was
    // cut short by a failed ASSERT before it reached removeCharacter().
    for (const std::shared_ptr<CharacterPhysicsProxy>& pProxy : m_vecCharacterProxies)
      m_pPhysics->removeProxyFromWorlds(pProxy.get());
    m_pPhysics->removeBodyProxyPair(m_pProxy);
  }

  // A character standing in the world as a box of half size fHalf about its centre.
  std::shared_ptr<CharacterPhysicsProxy> standCharacter(int32_t iId, const Vec3& centre, float fHalf) {
    auto pProxy = std::make_shared<CharacterPhysicsProxy>();
    pProxy->m_iObjectId = iId;
    // Bullet keeps a raw pointer to the shape. Each box is allocated on its own so that it stays
    // put when the vector grows, and it lives until the fixture ends, even after its character is
    // removed.
    m_vecBoxes.push_back(std::make_unique<btBoxShape>(btVector3(fHalf, fHalf, fHalf)));
    pProxy->m_pTickRaycastCollisionObject = new btCollisionObject();
    pProxy->m_pTickRaycastCollisionObject->setCollisionShape(m_vecBoxes.back().get());
    pProxy->m_pTickRaycastCollisionObject->setWorldTransform(
        btTransform(btQuaternion::getIdentity(), btVector3(centre.x, centre.y, centre.z)));
    // The collision object's way back to its proxy, and so to the object id, for whoever finds the
    // object in a sweep.
    pProxy->m_pTickRaycastCollisionObject->setUserPointer(pProxy.get());
    EXPECT_TRUE(m_pPhysics->addProxyToWorlds(pProxy.get()));
    m_vecCharacterProxies.push_back(pProxy);
    return pProxy;
  }
  // The proxy must be one that standCharacter() returned and that has not been removed yet,
  // because erasing at end() is undefined.
  void removeCharacter(const std::shared_ptr<CharacterPhysicsProxy>& pProxy) {
    m_pPhysics->removeProxyFromWorlds(pProxy.get());
    m_vecCharacterProxies.erase(
        std::find(m_vecCharacterProxies.begin(), m_vecCharacterProxies.end(), pProxy));
  }
  // The world script's melee calls since the call buffer held uFrom calls: target kind and id.
  std::vector<std::pair<int, int32_t>> worldTargets(size_t uFrom = 0) const {
    std::vector<std::pair<int, int32_t>> vecTargets;
    const std::vector<QueuedCall> vecCalls = queuedCalls(m_lua);
    for (size_t i = uFrom; i < vecCalls.size(); ++i)
      if (vecCalls[i].iScriptRef == kWorldScript) {
        const auto args = vecCalls[i].as<LuaWorldMeleeArgs>();
        vecTargets.emplace_back(args.uHitKind, args.iHitId);
      }
    return vecTargets;
  }

  // A swing from 2 m along -x towards the block, stamped in tick 100.
  void swing(const Vec3& range, int32_t iAttacker = kPlayer, uint8_t uKind = MeleeManager::kPlayerAttacker,
             uint16_t uWorld = kWorld, const Uuid& attack = kSwing,
             const Vec3& origin = Vec3(-2.0f, 0.125f, 0.125f)) {
    // The tick must be set before the attack is queued, because the attack is stamped with it.
    // Each swing goes back to tick 100, so a test can repeat swing() and resolveAt(101) any number
    // of times.
    m_melee.setTickInProgress(100);
    m_melee.meleeAttack(attack, 20, uWorld, origin, range, uKind, iAttacker, 0, 5000.0f);
  }
  // Runs the update in the logic thread's context for the given tick. For a swing queued by
  // swing(), 100 is too early and 101 is when it falls due.
  void resolveAt(uint32_t uTick) {
    ThreadContextScope context(ThreadContext::Logic);
    m_melee.setTickInProgress(uTick);
    m_melee.update(0);
  }
  float velocityAlongX() {
    // Pushes wait in the physics request queue, so it is flushed before the step. Without the
    // flush and the step the velocity would still be the old one.
    m_pPhysics->flushRequestQueue();
    const uint32_t uTicks = g_uTickCount;
    // The global tick counter is borrowed for one step of 0.025 s and put back, so that later code
    // sees the value it had before.
    g_uTickCount = 1;
    m_pPhysics->tick(0.025f);
    g_uTickCount = uTicks;
    return float(m_pProxy->m_pDynamicsWorldRigidBody->getLinearVelocity().x());
  }

  NetObjManager m_netObjects; // this process hosts
  // The general hit effect and the impact effect of the two sphere attacks, the names that the
  // tests look for among the recorded effects.
  DefinedEffectManager m_effects{{"Sledgehammer - Hit", "Thud"}};
  RequestManager m_requests;
  LuaManager m_lua;
  GameplayHooks m_savedHooks; // the program's, put back after each test
  UnitManager m_units;
  MeleeManager m_melee;
  std::vector<std::unique_ptr<btBoxShape>> m_vecBoxes;
  std::vector<std::shared_ptr<CharacterPhysicsProxy>> m_vecCharacterProxies;
  // Half extents, so the box has edges of 0.25 m. It is declared before the compound that points
  // to it and is therefore destroyed after it.
  btBoxShape m_box{btVector3(0.125f, 0.125f, 0.125f)};
  btCompoundShape m_compound;
  std::shared_ptr<PhysicsBase> m_pPhysics;
  std::shared_ptr<RigidBody> m_pBody;
  std::shared_ptr<BodyPhysicsProxy> m_pProxy;
  std::shared_ptr<ChildShape> m_pBlock;
};

TEST_F(MeleeHitTest, AStruckBlockIsPushedAndBrokenOnTheTickAfterItsOwn) {
  // The sphere of radius 0.1 starts at x = -2 and touches the face at x = 0 after 1.9 m, well
  // within the 3 m of range.
  swing(Vec3(3, 0, 0));
  resolveAt(100);
  EXPECT_TRUE(s_vecCalls.empty()) << "stamped with tick 100: not due in it";
  EXPECT_EQ(m_melee.getQueuedCount(), 1u);
  resolveAt(101);
  EXPECT_EQ(m_melee.getQueuedCount(), 0u);
  ASSERT_EQ(s_vecCalls.size(), 1u);
  EXPECT_EQ(s_vecCalls[0].uShapeId, 100u);
  // The hook is given the direction at unit length, not the range of 3.
  EXPECT_NEAR(s_vecCalls[0].swing.x, 1.0f, 1e-5f);
  // Mass 1, power 5000: min(5000, 12 + 10) = 22, under the cap of 50.
  EXPECT_NEAR(velocityAlongX(), 22.0f, 0.5f);
  // The break asked for in the hook is carried out by the request manager, so the block is looked
  // at after it has run.
  m_requests.processRequests();
  EXPECT_TRUE(m_pBlock->wantsDestroyOrUnload());
}

// Each case breaks a single condition of the working swing. The short one ends at x = -0.5 and,
// with its radius of 0.1, reaches x = -0.4, still short of the face at x = 0.
TEST_F(MeleeHitTest, SwingsThatMissOrHaveNoAttackerInTheWorldDoNothing) {
  auto otherWorld = std::make_shared<World>(2);
  m_pWorlds->addWorld(otherWorld);
  // For the unit case the player's id 1 is used with the unit kind. No unit has been added, so the
  // id must be looked up among units and not among players.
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
    // A swing that strikes nothing is still taken off the queue, and is not tried again on a later
    // tick.
    EXPECT_EQ(m_melee.getQueuedCount(), 0u);
    EXPECT_TRUE(s_vecCalls.empty());
  }
  // Checked once after all the swings. A push from any of them would have been waiting in the
  // physics queue and would show here.
  EXPECT_NEAR(velocityAlongX(), 0.0f, 1e-4f);
  m_requests.processRequests();
  EXPECT_FALSE(m_pBlock->wantsDestroyOrUnload());
}

// A swing along +x at y = 5 past a character standing at various places: the narrow swing strikes
// only what lies on its line; the wide search strikes a character near the line with its wider
// sphere, failing that what its box holds within 60 degrees of the swing and within reach. The
// attacker's own character, standing where the swing starts, is never struck.
TEST_F(MeleeHitTest, TheWideSearchStrikesCharactersBesideTheSwingWithinItsAngleAndReach) {
  // The target's script differs from the attacker's 9, so the list of calls heard tells which of
  // the two was struck.
  constexpr int32_t kTarget = 20, kTargetScript = 6;
  std::shared_ptr<Character> pTarget = addCharacter(kTarget, kWorld);
  pTarget->m_iScriptRef = kTargetScript;
  giveCallback(pTarget->m_scriptClass, "client_onMelee");
  std::shared_ptr<Character> pAttacker = m_pCharacters->getCharacter(kCharacter);
  ASSERT_TRUE(pAttacker);
  pAttacker->m_iScriptRef = 9;
  // The attacker can hear melee calls too. If the swing struck its own box, which surrounds the
  // origin, the call would appear and the comparison would fail.
  giveCallback(pAttacker->m_scriptClass, "client_onMelee");
  const Vec3 origin(-2.0f, 5.0f, 0.5f);
  pAttacker->m_pPhysicsProxy = standCharacter(kCharacter, origin, 0.3f);

  // The line runs at y = 5 from x = -2 to x = 1. A target centred at y = 5.4 has its near side at
  // 5.2: the narrow sphere reaches only 5.1 and misses, while the wide one touches it. At y = 5.5
  // the near side is 5.3, beyond the wide sphere, and the box has to find it.
  struct Case {
    const char* szName;
    Uuid attack;
    Vec3 target; // the centre of a box of half size 0.2
    bool bStruck;
  };
  // Angle and reach are taken to the target's centre. At (-1.8, 5.5) the offset is (0.2, 0.5),
  // about 68 degrees, so it is refused. At (1.0, 5.5) the distance is sqrt(9 + 0.25) = 3.04, past
  // the reach of 3. The target below the line is 28 degrees off and 1.7 m away, so there the box
  // alone rules it out.
  const Case arrCases[] = {
      {"on the line", kNarrowSwing, Vec3(-0.5f, 5.0f, 0.5f), true},
      {"beside the line, a narrow swing", kNarrowSwing, Vec3(-0.5f, 5.4f, 0.5f), false},
      {"beside the line, the wide sphere", kWideSwing, Vec3(-0.5f, 5.4f, 0.5f), true},
      {"farther off, the wide box", kWideSwing, Vec3(-0.5f, 5.5f, 0.5f), true},
      {"beside the far end, only the wide sphere reaches", kWideSwing, Vec3(1.05f, 5.4f, 0.5f), true},
      {"beside the attacker, over 60 degrees off", kWideSwing, Vec3(-1.8f, 5.5f, 0.5f), false},
      {"at the far end, out of reach", kWideSwing, Vec3(1.0f, 5.5f, 0.5f), false},
      {"below the line, out of the box", kWideSwing, Vec3(-0.5f, 5.0f, -0.3f), false},
  };
  for (const Case& c : arrCases) {
    SCOPED_TRACE(c.szName);
    // The same id stands in a new place for each case. It has to be removed at the end of the
    // pass, or the next swing could strike the old box.
    std::shared_ptr<CharacterPhysicsProxy> pProxy = standCharacter(kTarget, c.target, 0.2f);
    const size_t uBefore = queuedCalls(m_lua).size();
    // Discards effects left from earlier, so that the later call returns those of this swing
    // alone.
    m_effects.takeLocalEffects();
    swing(Vec3(3, 0, 0), kPlayer, MeleeManager::kPlayerAttacker, kWorld, c.attack, origin);
    resolveAt(101);
    const std::vector<QueuedCall> vecCalls = queuedCalls(m_lua);
    std::vector<std::pair<uint64_t, int32_t>> vecHeard;
    for (size_t i = uBefore; i < vecCalls.size(); ++i)
      vecHeard.emplace_back(vecCalls[i].uHash, vecCalls[i].iScriptRef);
    const std::vector<LocalEffect> vecEffects = m_effects.takeLocalEffects();
    if (c.bStruck) {
      // Order counts in this comparison: the struck character's script comes first and the world's
      // script after it, with no further calls.
      EXPECT_EQ(vecHeard, (std::vector<std::pair<uint64_t, int32_t>>{
                              {hashOf(LuaScriptClassId::Character, "client_onMelee"), kTargetScript},
                              {hashOf(LuaScriptClassId::World, "server_onMelee"), kWorldScript}}));
      EXPECT_EQ(worldTargets(uBefore), (std::vector<std::pair<int, int32_t>>{{3, kTarget}}));
      // The wide attack has an impact effect of its own, so a count of one shows that it was held
      // back for a character.
      ASSERT_EQ(vecEffects.size(), 1u) << "a character is struck without the attack's impact effect";
      EXPECT_EQ(vecEffects[0].sName, "Sledgehammer - Hit");
    } else {
      EXPECT_TRUE(vecHeard.empty());
      EXPECT_TRUE(vecEffects.empty());
    }
    removeCharacter(pProxy);
  }
}

// A box swing through three blocks of one dynamic body strikes each of them, and the three share
// the push: each hit's magnitude is the uncapped one divided by three.
TEST_F(MeleeHitTest, ABoxSwingThroughThreeBlocksSharesItsPushAmongThem) {
  constexpr uint32_t kWide = 2;
  std::shared_ptr<RigidBody> pBody = makeRigidBody(kWide, false);
  pBody->setWorldId(kWorld);
  // The shapes are locals that Bullet refers to by pointer, so the proxy must leave the world
  // before this test returns.
  btBoxShape block(btVector3(0.125f, 0.125f, 0.125f));
  btCompoundShape compound;
  // Child i is centred at y = 0.125 + 0.25 i, giving 0.125, 0.375 and 0.625, the middle of grid
  // cell (0, i, 0). These must agree with the shapes 200 to 202 added below.
  for (int i = 0; i < 3; ++i)
    compound.addChildShape(
        btTransform(btQuaternion::getIdentity(), btVector3(0.125f, 0.125f + 0.25f * float(i), 0.125f)),
        &block);
  auto pProxy = std::make_shared<BodyPhysicsProxy>(
      kWorld, int32_t(kWide), &compound, 3.0f, btTransform(btQuaternion::getIdentity(), btVector3(0, 10, 0)),
      BodyPhysicsProxyFlags::Dynamic);
  m_pPhysics->addBodyProxyPair(pProxy);
  m_pCreations->addBody(pBody, pProxy);
  for (int i = 0; i < 3; ++i)
    addChildShape(pBody, 200 + uint32_t(i), kSoft, Vec3i(0, i, 0), Vec3i(1, 1, 1), 0xFFFFFFFFu);

  // With the body at y = 10 the blocks span 10 to 10.75, and the swing is centred on them at
  // 10.375. Even the box's smaller half size of 0.2 covers 10.175 to 10.575 and so touches all
  // three.
  swing(Vec3(3, 0, 0), kPlayer, MeleeManager::kPlayerAttacker, kWorld, kBoxSwing,
        Vec3(-2.0f, 10.375f, 0.125f));
  resolveAt(101);
  const std::vector<std::pair<int, int32_t>> vecTargets = worldTargets();
  ASSERT_EQ(vecTargets.size(), 3u);
  for (const auto& [iKind, iId] : vecTargets) {
    EXPECT_EQ(iKind, 1) << "a shape";
    EXPECT_GE(iId, 200);
    EXPECT_LE(iId, 202);
  }
  EXPECT_EQ(s_vecCalls.size(), 3u) << "each struck block is offered its destruction";
  m_pPhysics->flushRequestQueue();
  // The same single step as velocityAlongX(), written out because that helper reads the fixture's
  // own body.
  const uint32_t uTicks = g_uTickCount;
  g_uTickCount = 1;
  m_pPhysics->tick(0.025f);
  g_uTickCount = uTicks;
  // Mass 3, power 5000: (sqrt(3) x 12 + 30) / 3 = 16.9 for each of three hits, 50.8 in all.
  EXPECT_NEAR(float(pProxy->m_pDynamicsWorldRigidBody->getLinearVelocity().x()), 16.9f, 1.0f);
  m_pCreations->waitForSplitChecks();
  m_pPhysics->removeBodyProxyPair(pProxy);
}

// What the host does with one hit by the kind of thing struck: whose scripts hear of it, what the
// world's script is told was struck, what happens to a lift; a struck part hears of it through its
// controller.
TEST_F(MeleeHitTest, EachStruckKindTellsItsScriptsAndTheWorldOfTheHit) {
  // Each listener gets its own reference, so an expected pair of hash and reference stands for
  // exactly one script.
  constexpr int32_t kPlayerScript = 11, kPlayerCharacterScript = 12, kUnitScript = 13,
                    kUnitCharacterScript = 14, kHarvestableScript = 15;
  std::shared_ptr<Character> pOwn = m_pCharacters->getCharacter(kCharacter);
  // This flag decides whether the owner id is looked up as a player or as a unit. The monster
  // below leaves it unset, and its owner id 4 leads to the unit.
  pOwn->m_bIsPlayer = true;
  pOwn->m_iOwnerId = kPlayer;
  pOwn->m_iScriptRef = kPlayerCharacterScript;
  giveCallback(pOwn->m_scriptClass, "client_onMelee");
  std::shared_ptr<Player> pPlayer = m_pPlayers->getPlayer(kPlayer);
  pPlayer->m_iScriptRef = kPlayerScript;
  giveCallback(pPlayer->m_scriptClass, "server_onMelee");
  std::shared_ptr<Character> pMonster = addCharacter(21, kWorld);
  pMonster->m_iOwnerId = 4;
  pMonster->m_iScriptRef = kUnitCharacterScript;
  giveCallback(pMonster->m_scriptClass, "client_onMelee");
  auto pUnit = std::make_shared<Unit>(4, 21);
  pUnit->m_iScriptRef = kUnitScript;
  giveCallback(pUnit->m_scriptClass, "server_onMelee");
  m_units.addUnit(pUnit);
  HarvestableManager harvestables;
  auto pTree = std::make_shared<Harvestable>(30, kWorld);
  pTree->m_iScriptRef = kHarvestableScript;
  giveCallback(pTree->m_scriptClass, "server_onMelee");
  giveCallback(pTree->m_scriptClass, "client_onMelee");
  harvestables.addHarvestable(pTree);
  auto pLow = std::make_shared<Lift>(40, kWorld, 7), pHigh = std::make_shared<Lift>(41, kWorld, 8);
  // The second argument is the lift's level: 0 leaves it lowered and 2 raises it, which changes
  // what a unit's blow does to it.
  pLow->place(Vec3i(0, 0, 0), 0);
  pHigh->place(Vec3i(0, 40, 0), 2);
  ASSERT_TRUE(m_pLifts->addLift(pLow));
  ASSERT_TRUE(m_pLifts->addLift(pHigh));
  auto pJoint = std::make_shared<Joint>(50, kSoft, 0xFFFFFFFFu); // nothing to hold
  m_pCreations->addJoint(pJoint);
  // A joint on the part's block: a blow on it is a blow on that block, and its part hears it.
  auto pHeldJoint = std::make_shared<Joint>(51, kSoft, 0xFFFFFFFFu);
  pHeldJoint->setChildShapeA(100);
  pHeldJoint->setBodyA(m_pBody);
  m_pCreations->addJoint(pHeldJoint);
  // No controller with id 60 is registered. The hook below stands in for the part and records the
  // id it is called with.
  m_pBlock->m_uControllerId = 60;
  // Static for the same reason as s_vecCalls. They outlive the test, so they are emptied before
  // use in case it runs more than once in the process.
  static std::vector<std::pair<uint32_t, LuaMeleeArgs>> s_vecControllerHits;
  static std::vector<int32_t> s_vecRemovedLifts;
  s_vecControllerHits.clear();
  s_vecRemovedLifts.clear();
  GameplayHooks hooks = getGameplayHooks();
  hooks.fnMeleeHitPart = [](uint32_t uId, const LuaMeleeArgs& hit) {
    s_vecControllerHits.push_back({uId, hit});
  };
  // Only records the id. The lift stays in its manager, so it can be struck again and is removed
  // by hand at the end.
  hooks.fnRemoveLift = [](int32_t iId) { s_vecRemovedLifts.push_back(iId); };
  setGameplayHooks(hooks);

  const uint64_t kServer = hashOf(LuaScriptClassId::Player, "server_onMelee");
  const uint64_t kUnitServer = hashOf(LuaScriptClassId::Unit, "server_onMelee");
  const uint64_t kCharacterClient = hashOf(LuaScriptClassId::Character, "client_onMelee");
  const uint64_t kTreeServer = hashOf(LuaScriptClassId::Harvestable, "server_onMelee");
  const uint64_t kTreeClient = hashOf(LuaScriptClassId::Harvestable, "client_onMelee");
  const uint64_t kWorldCall = hashOf(LuaScriptClassId::World, "server_onMelee");
  using Heard = std::vector<std::pair<uint64_t, int32_t>>;
  struct Case {
    const char* szName;
    PhysicsProxyType eKind;
    uint32_t uId;
    uint8_t uAttacker;
    Heard heard;
    std::pair<int, int32_t> target; // as the world's script hears it; kind -1: it hears nothing
  };
  // An object that is gone is still reported to the world, as kind 0 with id -1, whereas a joint
  // that holds nothing is reported to nobody. A joint on a block is passed on as that block, so
  // the world hears of shape 100 and not of joint 51.
  const Case arrCases[] = {
      {"a player's character",
       PhysicsProxyType::Character,
       kCharacter,
       MeleeManager::kUnitAttacker,
       {{kServer, kPlayerScript}, {kCharacterClient, kPlayerCharacterScript}, {kWorldCall, kWorldScript}},
       {3, kCharacter}},
      {"a unit's character",
       PhysicsProxyType::Character,
       21,
       MeleeManager::kPlayerAttacker,
       {{kUnitServer, kUnitScript}, {kCharacterClient, kUnitCharacterScript}, {kWorldCall, kWorldScript}},
       {3, 21}},
      {"a harvestable",
       PhysicsProxyType::Harvestable,
       30,
       MeleeManager::kPlayerAttacker,
       {{kTreeServer, kHarvestableScript}, {kTreeClient, kHarvestableScript}, {kWorldCall, kWorldScript}},
       {2, 30}},
      {"a part with a controller",
       PhysicsProxyType::Body,
       kBody,
       MeleeManager::kPlayerAttacker,
       {{kWorldCall, kWorldScript}},
       {1, 100}},
      {"a lift struck by a player",
       PhysicsProxyType::Lift,
       40,
       MeleeManager::kPlayerAttacker,
       {{kWorldCall, kWorldScript}},
       {6, 40}},
      {"a raised lift struck by a unit",
       PhysicsProxyType::Lift,
       41,
       MeleeManager::kUnitAttacker,
       {{kWorldCall, kWorldScript}},
       {6, 41}},
      {"a lowered lift struck by a unit",
       PhysicsProxyType::Lift,
       40,
       MeleeManager::kUnitAttacker,
       {{kWorldCall, kWorldScript}},
       {6, 40}},
      {"voxel terrain",
       PhysicsProxyType::VoxelTerrain,
       0,
       MeleeManager::kPlayerAttacker,
       {{kWorldCall, kWorldScript}},
       {7, -1}},
      {"a body that is gone",
       PhysicsProxyType::Body,
       99,
       MeleeManager::kPlayerAttacker,
       {{kWorldCall, kWorldScript}},
       {0, -1}},
      {"a character that is gone",
       PhysicsProxyType::Character,
       98,
       MeleeManager::kPlayerAttacker,
       {{kWorldCall, kWorldScript}},
       {0, -1}},
      {"a joint holding nothing", PhysicsProxyType::Joint, 50, MeleeManager::kPlayerAttacker, {}, {-1, 0}},
      {"a joint on the part's block",
       PhysicsProxyType::Joint,
       51,
       MeleeManager::kPlayerAttacker,
       {{kWorldCall, kWorldScript}},
       {1, 100}},
      {"the same joint in its body's joint shape",
       PhysicsProxyType::BodyJoint,
       51,
       MeleeManager::kPlayerAttacker,
       {{kWorldCall, kWorldScript}},
       {1, 100}},
  };
  // The hits are handed straight to applyHit(), with no queue and no sweep, so kinds that have no
  // physics body in this world can be tried as well. The range has length 2 so that the check on
  // direction can tell a normalised vector from a copied one.
  MeleeAttackRecord record;
  record.uAttackKey = MeleeManager::attackKey(kSwing);
  record.iDamage = 20;
  record.uWorldId = kWorld;
  record.range = Vec3(0, 0, -2);
  record.fPower = 700.0f;
  record.iAttackerId = 3;
  for (const Case& c : arrCases) {
    SCOPED_TRACE(c.szName);
    const size_t uBefore = queuedCalls(m_lua).size();
    RaycastResult hit;
    hit.valid = 1;
    hit.type = c.eKind;
    hit.objectId = c.uId;
    hit.pointWorld = btVector3(1, 2, 3);
    hit.normalWorld = btVector3(0, 0, 1);
    record.uAttackerKind = c.uAttacker;
    m_melee.applyHit(hit, record, 1);
    const std::vector<QueuedCall> vecCalls = queuedCalls(m_lua);
    Heard heard;
    for (size_t i = uBefore; i < vecCalls.size(); ++i) {
      heard.emplace_back(vecCalls[i].uHash, vecCalls[i].iScriptRef);
      // The world's record is read as LuaMeleeArgs too. This works because the fields shared with
      // LuaWorldMeleeArgs come first, and as() ignores the rest.
      const auto args = vecCalls[i].as<LuaMeleeArgs>();
      // Scripts get their own numbering of the attacker's kind, 5 for a unit and 4 for a player,
      // and not the manager's constants.
      EXPECT_EQ(args.uAttackerKind, c.uAttacker == MeleeManager::kUnitAttacker ? 5 : 4);
      EXPECT_EQ(args.iAttackerId, 3);
      EXPECT_EQ(args.position, Vec3(1, 2, 3));
      EXPECT_EQ(args.normal, Vec3(0, 0, 1));
      EXPECT_EQ(args.direction, Vec3(0, 0, -1)) << "the swing's direction, normalised";
      EXPECT_EQ(args.iDamage, 20);
      EXPECT_EQ(args.fPower, 700.0f);
    }
    EXPECT_EQ(heard, c.heard);
    const std::vector<std::pair<int, int32_t>> vecTargets = worldTargets(uBefore);
    // A negative kind marks the case in which the world must hear nothing. It is never compared
    // with a real target.
    if (c.target.first < 0) {
      EXPECT_TRUE(vecTargets.empty());
    } else {
      EXPECT_EQ(vecTargets, (std::vector<std::pair<int, int32_t>>{c.target}));
    }
  }
  ASSERT_EQ(s_vecControllerHits.size(), 3u) << "the block, then through each of the joint's kinds";
  for (const auto& [uController, hit] : s_vecControllerHits) {
    EXPECT_EQ(uController, 60u);
    EXPECT_EQ(hit.iDamage, 20);
  }
  // One blow from a unit takes the counter of the raised lift from 0 to -1. The lowered lift is
  // struck by a player and by a unit, and its counter stays at 0.
  EXPECT_EQ(pHigh->getHitCounter(), -1) << "a unit's blow counts against a raised lift";
  EXPECT_EQ(pLow->getHitCounter(), 0);
  EXPECT_EQ(s_vecRemovedLifts, std::vector<int32_t>{40}) << "only a unit takes a lowered lift down";
  // Checked before the missing world is tried, so the message found afterwards must come from that
  // hit.
  EXPECT_FALSE(m_console.contains("non-existent world"));

  record.uWorldId = 9;
  RaycastResult hit;
  hit.type = PhysicsProxyType::VoxelTerrain;
  m_melee.applyHit(hit, record, 1);
  EXPECT_TRUE(m_console.contains("A client tried to do a melee hit in a non-existent world: 9"));
  m_pLifts->removeLift(pLow);
  m_pLifts->removeLift(pHigh);
}

// The hit effect takes what it can tell of the struck object, turned onto the hit normal; the
// attack's own impact effect follows except on characters, and kinds that are not struck play
// nothing.
TEST_F(MeleeHitTest, HitEffectsCarryTheStruckMaterialColourAndSize) {
  MaterialIdManager materials("$GAME_DATA/none.json");
  // The table is filled by hand, so the ids expected below depend on these three entries: Rock for
  // the block, Metal for lifts and Default for terrain.
  materials.m_mapMaterialIds = {{"Default", 1}, {"Metal", 3}, {"Rock", 6}};
  m_pShapes->m_shapeMap[kSoft].m_physicsMaterial = "Rock";
  // Drops whatever was logged during setup, so the last check of the test covers just the hits.
  m_console.clear();
  using Parameters = std::map<std::string, float>;
  struct Case {
    const char* szName;
    PhysicsProxyType eKind;
    uint32_t uId;
    Parameters parameters; // besides the two every hit carries
    bool bColour;
    size_t uEffects;
  };
  const float fBlockMass = m_pShapes->getMass(kSoft, Vec3i(1, 1, 1));
  // A missing block still plays both effects, but without material, size or colour. No lift 40
  // exists in this test either, yet its values are expected in full, so they must not depend on
  // finding the lift.
  const Case arrCases[] = {
      {"a block",
       PhysicsProxyType::Body,
       kBody,
       {{"Material", 6.0f}, {"Size", fBlockMass / 76800.0f}},
       true,
       2},
      {"a block that is gone", PhysicsProxyType::Body, 99, {}, false, 2},
      {"a lift", PhysicsProxyType::Lift, 40, {{"Material", 3.0f}, {"Size", 0.0f}}, false, 2},
      {"voxel terrain",
       PhysicsProxyType::VoxelTerrain,
       0,
       {{"Material", 1.0f}, {"Size", 1.0f / 38.4f}},
       false,
       2},
      {"a character", PhysicsProxyType::Character, kCharacter, {}, false, 1},
      {"an area trigger", PhysicsProxyType::AreaTrigger, 1, {}, false, 0},
  };
  MeleeAttackRecord record;
  record.uAttackKey = MeleeManager::attackKey(kWideSwing); // its impact effect is "Thud"
  record.uWorldId = kWorld;
  for (const Case& c : arrCases) {
    SCOPED_TRACE(c.szName);
    RaycastResult hit;
    hit.type = c.eKind;
    hit.objectId = c.uId;
    hit.pointWorld = btVector3(1, 2, 3);
    hit.normalWorld = btVector3(1, 0, 0);
    m_melee.playHitEffects(hit, record);
    const std::vector<LocalEffect> vecEffects = m_effects.takeLocalEffects();
    ASSERT_EQ(vecEffects.size(), c.uEffects);
    // With no effects there is no first element to look at. For the other cases the size check
    // above makes the indexing below valid.
    if (c.uEffects == 0) continue;
    const LocalEffect& effect = vecEffects[0];
    EXPECT_EQ(effect.sName, "Sledgehammer - Hit");
    EXPECT_EQ(effect.position, Vec3(1, 2, 3));
    Parameters expected = c.parameters;
    expected["Velocity_max_50"] = 10.0f;
    expected["Phys_energy"] = 12.5f;
    Parameters got(effect.vecParameters.begin(), effect.vecParameters.end());
    // The sizes are compared first because got[sName] would quietly add a missing name with the
    // value 0.
    ASSERT_EQ(got.size(), expected.size());
    for (const auto& [sName, fValue] : expected)
      EXPECT_NEAR(got[sName], fValue, 1e-6f) << sName;
    EXPECT_EQ(effect.vecColourParameters.size(), c.bColour ? 1u : 0u);
    // The reference up vector is turned onto the normal.
    const Vec3 turned = effect.rotation * glm::normalize(Vec3(0.0f, 0.0001f, 0.9999f));
    // The vector has unit length, so an x close to 1 also means that y and z are close to 0.
    EXPECT_NEAR(turned.x, 1.0f, 1e-4f);
    if (c.uEffects == 2) {
      EXPECT_EQ(vecEffects[1].sName, "Thud");
      // The impact effect keeps the identity rotation, w first. Only the general hit effect is
      // turned onto the normal.
      EXPECT_EQ(vecEffects[1].rotation, Quat(1, 0, 0, 0));
    }
  }
  ASSERT_EQ(m_console.lines().size(), 0u);
}

// A part that keeps the melee hits it hears of.
class MeleeProbe : public ControllerBase {
public:
  explicit MeleeProbe(uint32_t uId) : ControllerBase(uId, ControllerType_Script) {}
  // The hit arrives by reference, so a copy is kept for the test to read after the call has
  // returned.
  void onMelee(const LuaMeleeArgs& hit) override { vecHits.push_back(hit); }
  std::vector<LuaMeleeArgs> vecHits;
};

TEST_F(MeleeHitTest, AStruckPartHearsOfTheHit) {
  auto pPart = std::make_shared<MeleeProbe>(55);
  NetObj::setSelf(pPart);
  ASSERT_TRUE(m_pCreations->addController(55, pPart));
  // The block names its controller by id, and this must match the id under which the part was
  // added.
  m_pBlock->m_uControllerId = 55;
  swing(Vec3(-3, 0, 0)); // away: nothing struck, nothing heard
  resolveAt(101);
  EXPECT_TRUE(pPart->vecHits.empty());

  // The whole path is run here, from the queue through the sweep to the part, unlike the test that
  // calls applyHit() directly.
  swing(Vec3(3, 0, 0));
  resolveAt(101);
  ASSERT_EQ(pPart->vecHits.size(), 1u);
  const LuaMeleeArgs& hit = pPart->vecHits[0];
  EXPECT_EQ(hit.uAttackerKind, uint8_t(CallbackObjectKind::Player));
  EXPECT_EQ(hit.iAttackerId, kPlayer);
  // The position is the point of contact. The sphere's centre is 0.1 short of the face at that
  // moment and would give x = -0.1.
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

} // namespace melee_hit_test
