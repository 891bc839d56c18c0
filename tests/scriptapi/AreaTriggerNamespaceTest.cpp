// bv.areaTrigger in a game script: triggers made in the script's world, their callbacks through a
// real physics step, contents, user data, filters, errors, and the trigger's end with its value.
#include "body/AreaTrigger.h"
#include "body/AreaTriggerManager.h"
#include "body/RigidBody.h"
#include "creation/ChildShape.h"
#include "creation/CreationManager.h"
#include "interactable/PartControllers.h"
#include "physics/PhysicsTypes.h"
#include "script/LuaObjectSerializer.h"
#include "script/ScriptApiPush.h"
#include "scriptapi/ScriptApiAreaTrigger.h"
#include "scriptapi/ScriptApiRaycastResult.h"
#include "scriptapi/ScriptApiValues.h"
#include "support/PhysicsTestWorld.h"
#include "support/ScriptManagerFixture.h"

#include <BulletCollision/CollisionDispatch/btGhostObject.h>
#include <gtest/gtest.h>
#include <lua.hpp>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace area_trigger_namespace_test {

namespace {

// Runs game scripts that make, question and destroy area triggers, and checks both what the
// scripts see and what the trigger manager holds. A script call creates a trigger in the manager
// at once, but it enters the physics, moves, resizes or leaves only with a world update. tick()
// does that update, steps the physics, whose post-tick callback detects contents, then dispatches
// the callbacks and lets the script manager run them. Scripts report through a comma-separated log
// field or through a chunk's returned text. Tests that skip tick() do so on purpose, to look at
// triggers the physics has not yet received.
constexpr uint16_t kWorld = 1;
// Scripts created on this object belong to kWorld; the tests use kObject + 1 for a script without
// a world.
constexpr int32_t kObject = 42;

// Installed as the World type's world lookup. Object 42 resolves to world 1 and any other id falls
// back to the caller's default, so object 43 gets no world and its world-dependent calls raise.
uint16_t worldOfObject(int32_t iObjectId, uint16_t uDefault) {
  return iObjectId == kObject ? kWorld : uDefault;
}

// Joins a script manager, a trigger manager and a physics scene for one world, with the helpers
// that move data between them.
class AreaTriggerNamespace : public ScriptManagerTest {
protected:
  // Everything start() picks up, namely the World type override and the extra namespaces, has to
  // be in place before it is called. The script instance comes last because creating it needs the
  // running manager.
  void SetUp() override {
    ScriptManagerTest::SetUp();
    m_triggers.addWorld(kWorld);
    m_triggers.setCallbackSink(&ScriptApi::queueAreaTriggerCallback);
    AreaTrigger::setProjectileSink(&ScriptApi::callAreaTriggerProjectile);
    // Contents are detected inside the physics step, once its contacts are up to date. Without
    // this hook the triggers would sit in the physics but no enter, stay or exit would come of it.
    m_scene.physics().m_postTickCallback = [this](int32_t) {
      m_triggers.detectContents(kWorld, *m_scene.physics().getDynamicsWorld());
    };
    LuaScriptType type{LuaScriptClassId::World, FakeObjects::setup, FakeObjects::getRef, worldOfObject,
                       LuaClassCallbacks::getTable(LuaScriptClassId::World)};
    m_mapTypeOverrides[LuaScriptClassId::World] = type;
    // Static because only a pointer to it is stored in the fixture, which outlives this function.
    // The null entry ends the list.
    static const LuaRegistrationFn arrValues[] = {ScriptApi::registerVec3Namespace,
                                                  ScriptApi::registerQuatNamespace, nullptr};
    m_pExtraRegistrations = arrValues;
    start(true);
    m_iRef = create(LuaScriptClassId::World, kObject, "Trigger", "$GAME_DATA/Scripts/test/Trigger.lua");
    ASSERT_GT(m_iRef, 0);
  }
  // Triggers still in the physics are taken out while the scene exists: m_scene is destroyed
  // before m_triggers, so ghost objects left in it would outlive their world. A null broadphase
  // handle marks a trigger that never got into the physics or has already left it. The projectile
  // sink is static and would otherwise carry over into the next test.
  void TearDown() override {
    for (AreaTrigger* p : m_triggers.getTriggers(kWorld))
      if (p->getGhostObject()->getBroadphaseHandle()) m_scene.physics().removeAreaTrigger(p);
    AreaTrigger::setProjectileSink(nullptr);
    ScriptManagerTest::TearDown();
  }
  // Calls a method of the script instance with one argument built by fnPush (none without).
  void call(const char* szMethod, const std::function<void()>& fnPush = {}) {
    // The argument takes the route of a real callback: built on the Lua stack, serialized to
    // bytes, popped, and read back by the script manager. Without fnPush the stream stays empty.
    BitStream stream;
    if (fnPush) {
      fnPush();
      LuaObjectSerializer::Serialize(L, stream, -1);
      lua_pop(L, 1);
    }
    // This only queues the call; the update() after it runs the method, so the script's effects
    // are visible when call() returns.
    m_pManager->pushGenericCallback(szMethod, m_iRef, stream.GetNumberOfBytesUsed(), stream.GetData(), true);
    m_pManager->update();
  }
  // Sends the script one table with all it needs to make its four triggers. The size is the same
  // in every test, so only the position changes the expected numbers, and the method itself runs
  // before make() returns.
  void make(const Vec3& position) {
    call("make", [&] {
      lua_newtable(L);
      ScriptApi::pushVec3(L, Vec3(1.0f, 2.0f, 3.0f));
      lua_setfield(L, -2, "size");
      ScriptApi::pushVec3(L, position);
      lua_setfield(L, -2, "position");
      ScriptApi::pushVec3(L, Vec3(100.0f, 100.0f, 100.0f));
      lua_setfield(L, -2, "elsewhere");
      // A table within the table: the first setfield below stores answer in the inner one, the
      // second hangs the inner one on the outer as userData and pops it.
      lua_newtable(L);
      lua_pushinteger(L, 42);
      lua_setfield(L, -2, "answer");
      lua_setfield(L, -2, "userData");
    });
  }
  // A physics tick with its world update first and the callbacks' dispatch after, as a game tick.
  void tick() {
    // Has to come before the step, so that a trigger made since the last tick is already in the
    // physics when contents are detected. It is also where triggers marked for removal leave.
    m_triggers.updateWorld(
        kWorld, [this](AreaTrigger* p) { m_scene.physics().addAreaTrigger(p); },
        [this](AreaTrigger* p) { m_scene.physics().removeAreaTrigger(p); });
    m_scene.frame();
    // Hands the events of this step to the callback sink, which queues them for scripts. The
    // update() that follows runs them in the same tick; in the reverse order they would wait for
    // the next one.
    m_triggers.dispatchCallbacks();
    m_pManager->update();
  }
  // Splits the script's log at commas, so "a,b" gives two entries. An empty field gives an empty
  // list rather than one empty entry, and an entry must not contain a comma itself or it would
  // count as two.
  std::vector<std::string> log() {
    std::vector<std::string> vecOut;
    const std::string sLog = field(m_iRef, "log");
    size_t uStart = 0;
    while (uStart <= sLog.size() && !sLog.empty()) {
      const size_t uEnd = sLog.find(',', uStart);
      vecOut.push_back(sLog.substr(uStart, uEnd == std::string::npos ? std::string::npos : uEnd - uStart));
      if (uEnd == std::string::npos) break;
      uStart = uEnd + 1;
    }
    return vecOut;
  }

  // The captured engine messages, one per line, as failure text. These are not the entries of the
  // script's own log field that log() returns.
  std::string logText() const {
    std::string sOut;
    for (const std::string& s : m_log.texts())
      sOut += s + "\n";
    return sOut;
  }

  // Declared before the scene so that it outlives it: the scene's post-tick callback calls into
  // this manager.
  AreaTriggerManager m_triggers;
  TestScene m_scene{kWorld};
  int32_t m_iRef = 0;
};

// No tick is run: shape, mask and world are set when the script makes the trigger, before the
// physics knows of it.
TEST_F(AreaTriggerNamespace, TriggersAreMadeInTheScriptsWorldWithTheirShapeAndFilter) {
  make(Vec3(10.0f, 0.0f, 5.0f));
  ASSERT_EQ(m_triggers.getTriggers(kWorld).size(), 4u) << logText();
  EXPECT_EQ(log().front(), "made 1 2");
  const AreaTrigger& box = *m_triggers.findAreaTrigger(1);
  // The size is the box's half extents.
  Vec3 min, max;
  // With half extents (1, 2, 3) around (10, 0, 5), the smallest x is 10 - 1 = 9, the largest y is
  // 0 + 2 = 2 and the largest z is 5 + 3 = 8.
  box.getWorldAabb(min, max);
  EXPECT_NEAR(min.x, 9.0f, 1e-4f);
  EXPECT_NEAR(max.y, 2.0f, 1e-4f);
  EXPECT_NEAR(max.z, 8.0f, 1e-4f);
  struct Row {
    uint32_t uId;
    AreaTriggerShapeKind eKind;
    int32_t iMask;
  };
  // 0x060F is the mask a trigger gets when no filter is given: every filter constant except voxel
  // terrain. The third trigger adds that bit, 0x8000, which makes it the "all" filter. The fourth
  // has an empty mask, so 0 must be kept and not replaced by the default.
  for (const Row& row :
       {Row{1, AreaTriggerShapeKind::Box, 0x060F}, Row{2, AreaTriggerShapeKind::Sphere, 0x060F},
        Row{3, AreaTriggerShapeKind::Box, 0x860F}, Row{4, AreaTriggerShapeKind::Box, 0}}) {
    const AreaTrigger* p = m_triggers.findAreaTrigger(row.uId);
    ASSERT_TRUE(p) << row.uId;
    EXPECT_EQ(p->getShapeKind(), row.eKind) << row.uId;
    EXPECT_EQ(p->getMask(), row.iMask) << row.uId;
    EXPECT_EQ(p->getWorldId(), kWorld);
  }
  EXPECT_FLOAT_EQ(m_triggers.findAreaTrigger(2)->getSize().y, 2.5f);
}

// The first three ticks with the body inside give one round of enter and two of stay; the two
// ticks after its removal give a single exit.
TEST_F(AreaTriggerNamespace, ABodyInsideEntersOnceStaysAndExitsThroughTheScript) {
  make(Vec3(0.0f, 0.0f, 5.0f));
  // The trigger reaches from z = 2 to z = 8 and is centred on the body, so the small box lies well
  // inside it from the first tick on.
  auto pBody = m_scene.addBody(7, m_scene.box(0.2f, 0.2f, 0.2f), at(0, 0, 5), 0.0f, 0);
  tick();
  tick();
  tick();
  // Runs without a tick in between, so the script reads the contents found by the third step.
  call("inspect");
  // The body leaves the world.
  m_scene.physics().removeBodyProxyPair(pBody);
  // The scene's own hold on the proxies is dropped only after the physics has let the body go.
  m_scene.m_vecProxies.clear();
  tick();
  tick();
  const std::vector<std::string> vecLog = log();
  // Bound twice, the enter callback runs twice; the trigger comes back as the very value made.
  const std::vector<std::string> vecWanted = {"made 1 2",         "enter true 1", "enter true 1",
                                              "stay 1",           "stay 1",       "contents 1",
                                              "userData 42 true", "none nil",     "exit 1"};
  EXPECT_EQ(vecLog, vecWanted) << logText();
}

// Each misuse call must leave exactly one log entry, and a failed call must not stop the script
// from answering the next one.
TEST_F(AreaTriggerNamespace, MisuseRaisesAndAGoneTriggerIsNoLongerThere) {
  make(Vec3(0.0f, 0.0f, 5.0f));
  for (int i = 1; i <= 4; ++i)
    call("misuse", [&] { lua_pushinteger(L, i); });
  const std::vector<std::string> vecLog = log();
  // Five entries are "made" plus the four errors. The assertion also guards the indexing up to
  // vecLog[4] below.
  ASSERT_EQ(vecLog.size(), 5u) << logText() << field(m_iRef, "log");
  EXPECT_NE(vecLog[1].find("Expected at least 2 arguments (got 1)"), std::string::npos) << vecLog[1];
  EXPECT_NE(vecLog[2].find("Vec3 expected"), std::string::npos) << vecLog[2];
  EXPECT_NE(vecLog[3].find("AreaTrigger does not exist"), std::string::npos) << vecLog[3];
  EXPECT_NE(vecLog[4].find("boolean expected"), std::string::npos) << vecLog[4];
  // Destroyed before it reached the physics, the box went at once.
  EXPECT_EQ(m_triggers.findAreaTrigger(1), nullptr);
}

// The Lua value owns its trigger: once the script lets go of it, garbage collection destroys the
// trigger. A script therefore has to store a trigger it wants to keep, as the chunks further down
// do with self.box.
TEST_F(AreaTriggerNamespace, CollectingTheValueDestroysTheTriggerItMade) {
  make(Vec3(0.0f, 0.0f, 5.0f));
  tick(); // every trigger is in the physics now
  ASSERT_NE(m_triggers.findAreaTrigger(2), nullptr);
  call("drop");
  // A full collection makes the finalizer run here and not at some later allocation.
  lua_gc(L, LUA_GCCOLLECT, 0);
  // In the physics, it waits for the next world update.
  EXPECT_TRUE(m_triggers.isPendingRemoval(2)) << logText() << field(m_iRef, "log");
  // With true as the second argument, a trigger marked for removal counts as absent already,
  // although the physics still has it until the tick below.
  EXPECT_EQ(m_triggers.findAreaTrigger(2, true), nullptr);
  tick();
  EXPECT_EQ(m_triggers.findAreaTrigger(2), nullptr);
  EXPECT_NE(m_triggers.findAreaTrigger(1), nullptr); // still held by the script
}

// make() addresses whatever m_iRef names, so pointing it at the script on object 43 reuses the
// whole helper. The error stops the script before any trigger is made.
TEST_F(AreaTriggerNamespace, AScriptWithoutAWorldCannotMakeTriggers) {
  const int32_t iOther =
      create(LuaScriptClassId::World, kObject + 1, "Trigger", "$GAME_DATA/Scripts/test/Trigger.lua");
  ASSERT_GT(iOther, 0);
  m_iRef = iOther;
  make(Vec3(0.0f));
  EXPECT_TRUE(m_triggers.getTriggers(kWorld).empty());
  EXPECT_TRUE(m_log.contains("Calling world dependent functions in a no world script!")) << logText();
}

// onProjectile() needs its answer at once, so it calls the bindings directly through the static
// sink, with no tick or queue between. True means that a binding stopped the projectile.
TEST_F(AreaTriggerNamespace, AProjectileCallsTheShotBindingsUntilOneStopsIt) {
  make(Vec3(0.0f, 0.0f, 5.0f));
  ProjectileTriggerContact contact;
  contact.point = Vec3(0.5f, 0.0f, 5.0f);
  contact.fTime = 0.25f;
  contact.velocity = Vec3(-20.0f, 0.0f, 0.0f);
  contact.normal = Vec3(0.75f, 0.0f, 0.0f);
  contact.sProjectileName = "potato";
  contact.uSourceKind = 4; // a player
  contact.uSourceId = 3;
  contact.uDamage = 12;
  contact.projectileUuid = testUuid(0x21);
  const AreaTrigger& box = *m_triggers.findAreaTrigger(1);
  EXPECT_FALSE(box.onProjectile(contact)); // nothing bound yet
  // A binding that lets the projectile pass is still called, so this shot leaves its log entry
  // although the result stays false.
  call("bindShots", [&] { lua_pushstring(L, "pass"); });
  EXPECT_FALSE(box.onProjectile(contact));
  contact.uSourceKind = 3; // a character: scripts get no shooter
  // Added to the first binding, not in place of it: the second projectile leaves two shot entries
  // before "stop true".
  call("bindShots", [&] { lua_pushstring(L, "stop"); });
  EXPECT_TRUE(box.onProjectile(contact));
  const std::vector<std::string> vecWanted = {
      "made 1 2", "shot true Vec3 0.25 Vec3 potato Player 12 nil Vec3 Uuid",
      "shot true Vec3 0.25 Vec3 potato nil 12 nil Vec3 Uuid",
      "shot true Vec3 0.25 Vec3 potato nil 12 nil Vec3 Uuid", "stop true"};
  EXPECT_EQ(log(), vecWanted) << logText();

  // The values themselves, as the script side reads them.
  BitStream stream;
  // The log above shows mostly the types of the arguments, so here the same arguments are written
  // and read back to compare their values.
  ScriptApi::writeAreaTriggerProjectileArguments(stream, box, contact);
  BitStream in(stream.GetData(), stream.GetNumberOfBytesUsed(), false);
  const int iTop = lua_gettop(L);
  ASSERT_TRUE(LuaObjectSerializer::Deserialize(L, in, true));
  // Ten values land above iTop, so argument n sits at iTop + n. The first is the trigger; the
  // checks below start at the second.
  ASSERT_EQ(lua_gettop(L) - iTop, 10);
  // A Vec3 on the Lua side is a userdata of three floats. For anything that is not a userdata the
  // pointer is null and the result is (-1, -1, -1), which matches none of the expected vectors, so
  // the check fails instead of crashing.
  const auto vec3At = [&](int i) {
    const float* p = static_cast<const float*>(lua_touserdata(L, iTop + i));
    return p ? Vec3(p[0], p[1], p[2]) : Vec3(-1.0f);
  };
  EXPECT_EQ(vec3At(2), contact.point);
  EXPECT_FLOAT_EQ(float(lua_tonumber(L, iTop + 3)), 0.25f);
  EXPECT_EQ(vec3At(4), contact.velocity);
  EXPECT_STREQ(lua_tostring(L, iTop + 5), "potato");
  EXPECT_TRUE(lua_isnil(L, iTop + 6)); // a character shot it
  EXPECT_EQ(lua_tointeger(L, iTop + 7), 12);
  EXPECT_TRUE(lua_isnil(L, iTop + 8));
  EXPECT_EQ(vec3At(9), contact.normal);
  Uuid uid;
  std::memcpy(uid.m_arrBytes.data(), lua_touserdata(L, iTop + 10), 16);
  EXPECT_EQ(uid, contact.projectileUuid);
  // Drops all ten values, leaving the stack as it was for the fixture's teardown.
  lua_settop(L, iTop);
}

// A box's world box is its placement widened by the half extents; a new size counts from the next
// world update, and a bad size or a gone trigger is refused in the calling script.
TEST_F(AreaTriggerNamespace, AResizedTriggersWorldBoxFollowsItsNewSize) {
  // A second script on the same object, hence in the same world, that runs chunks of text. Each
  // chunk receives the script instance as its vararg and stores triggers on it, which keeps them
  // from being collected between chunks.
  const int32_t iRunner =
      create(LuaScriptClassId::World, kObject, "Chunk", "$GAME_DATA/Scripts/test/Chunk.lua");
  ASSERT_GT(iRunner, 0);
  const auto run = [&](const std::string& sChunk) { return runChunk(iRunner, sChunk, true); };
  ASSERT_EQ(
      run("local self = ... self.box = bv.areaTrigger.createBox(bv.vec3.new(1, 2, 3), bv.vec3.new(10, 0, 5)) "
          "self.ball = bv.areaTrigger.createSphere(2.5, bv.vec3.new(-4, 1, 0)) return 'ok'"),
      "ok")
      << logText();
  // Puts both triggers into the physics, so that the size change below has to go through a world
  // update to count.
  tick();
  // Passed through snprintf first: the two %s take the quoted key, and each doubled percent sign
  // shrinks to the single one that Lua's string.format needs.
  const char* szBounds = "local self = ... local a, b = self[%s]:getWorldMin(), self[%s]:getWorldMax() "
                         "return string.format('%%g %%g %%g / %%g %%g %%g', a.x, a.y, a.z, b.x, b.y, b.z)";
  const auto bounds = [&](const char* szWhich) {
    char szChunk[512];
    std::snprintf(szChunk, sizeof szChunk, szBounds, szWhich, szWhich);
    return run(szChunk);
  };
  // The box at (10, 0, 5) with half extents (1, 2, 3) runs from (9, -2, 2) to (11, 2, 8). The
  // sphere reaches its radius of 2.5 from (-4, 1, 0) on every axis, for example -4 - 2.5 = -6.5.
  EXPECT_EQ(bounds("'box'"), "9 -2 2 / 11 2 8");
  EXPECT_EQ(bounds("'ball'"), "-6.5 -1.5 -2.5 / -1.5 3.5 2.5");

  // getSize() returns the new size straight away, while the world box changes only with the tick.
  // A zero extent is accepted and gives a flat box, from z = 5 to z = 5; only negative sizes are
  // refused.
  EXPECT_EQ(run("local self = ... self.box:setSize(bv.vec3.new(2, 0.5, 0)) local s = self.box:getSize() "
                "return s.x .. ' ' .. s.y .. ' ' .. s.z"),
            "2 0.5 0");
  tick();
  EXPECT_EQ(bounds("'box'"), "8 -0.5 5 / 12 0.5 5");
  EXPECT_EQ(m_triggers.findAreaTrigger(1)->getSize(), Vec3(2.0f, 0.5f, 0.0f));

  struct Row {
    const char* szChunk;
    const char* szError;
  };
  // Counts include the trigger passed by the colon, so setSize() without a size has 1 argument.
  // Vectors hold 32-bit floats, so scaling by 1e30 twice overflows to infinity, which is how the
  // finite check is reached. Calls with a dot put a wrong value in the trigger's place.
  const Row arrRows[] = {
      {"self.box:setSize()", "Expected 2 arguments (got 1)"},
      {"self.box:setSize(bv.vec3.new(1, 1, 1), 2)", "Expected 2 arguments (got 3)"},
      {"self.box:setSize(3)", "Vec3 expected"},
      {"self.box:setSize(bv.vec3.new(1, 1, 1) * 1e30 * 1e30)", "Expected a finite Vec3 as argument 2"},
      {"self.box:setSize(bv.vec3.new(1, -1, 1))", "An area trigger's size cannot be negative"},
      {"self.box.getWorldMin(nil)", "AreaTrigger expected"},
      {"self.box.getWorldMax(bv.vec3.new(0, 0, 0))", "AreaTrigger expected"},
      {"self.box:getWorldMin(1)", "Expected 1 arguments (got 2)"},
  };
  for (const Row& row : arrRows) {
    const std::string sResult = run(std::string("local self = ... ") + row.szChunk);
    EXPECT_NE(sResult.find(row.szError), std::string::npos) << row.szChunk << ": " << sResult;
  }
  // None of the refused calls touched the trigger.
  EXPECT_EQ(m_triggers.findAreaTrigger(1)->getSize(), Vec3(2.0f, 0.5f, 0.0f));

  // Destroyed, the trigger's handle raises in every one of them.
  ASSERT_EQ(run("local self = ... bv.areaTrigger.destroy(self.ball) return 'gone'"), "gone");
  // No tick has run since the destroy call, so the handle raises from that moment on, not from the
  // next world update.
  for (const char* szChunk : {"self.ball:getWorldMin()", "self.ball:getWorldMax()",
                              "self.ball:setSize(bv.vec3.new(1, 1, 1))", "self.ball:getSize()"}) {
    const std::string sResult = run(std::string("local self = ... ") + szChunk);
    EXPECT_NE(sResult.find("AreaTrigger does not exist"), std::string::npos) << szChunk << ": " << sResult;
  }
}

// A ray that hit a trigger hands that trigger back while it is there; hits of other kinds, unknown
// ids and a trigger destroyed since give nil, and a call without its result raises.
TEST_F(AreaTriggerNamespace, ARaysResultHandsBackTheTriggerItHit) {
  const int32_t iRunner =
      create(LuaScriptClassId::World, kObject, "Chunk", "$GAME_DATA/Scripts/test/Chunk.lua");
  ASSERT_GT(iRunner, 0);
  ASSERT_EQ(
      runChunk(iRunner,
               "local self = ... self.box = bv.areaTrigger.createBox(bv.vec3.new(1, 1, 1), bv.vec3.new(0, 0, "
               "5)) return self.box:getId()",
               true),
      "1")
      << logText();
  // Builds a ray result by hand and stores it as self.hit on the script instance, so kind and id
  // can be chosen freely without casting a ray. setfield pops the result and the final pop removes
  // the instance, leaving the stack balanced.
  const auto give = [&](PhysicsProxyType eType, uint32_t uId) {
    RaycastResult hit;
    hit.valid = 1;
    hit.type = eType;
    hit.objectId = uId;
    hit.fraction = 0.5f;
    lua_rawgeti(L, LUA_REGISTRYINDEX, iRunner);
    ScriptApi::pushRaycastResult(L, hit);
    lua_setfield(L, -2, "hit");
    lua_pop(L, 1);
  };
  struct Row {
    PhysicsProxyType eType;
    uint32_t uId;
    const char* szChunk;
    const char* szResult;
  };
  // Id 1 exists as a trigger, yet hits of kind Harvestable or Body with that id give nil: the kind
  // decides before the id is looked up. The value handed back compares equal to the one the script
  // made.
  const Row arrRows[] = {
      {PhysicsProxyType::AreaTrigger, 1,
       "return self.hit.type .. ' ' .. tostring(self.hit:getAreaTrigger() == self.box)", "areaTrigger true"},
      {PhysicsProxyType::AreaTrigger, 1, "return self.hit:getAreaTrigger():getSize().x", "1"},
      {PhysicsProxyType::AreaTrigger, 99, "return tostring(self.hit:getAreaTrigger())", "nil"},
      {PhysicsProxyType::Harvestable, 1, "return tostring(self.hit:getAreaTrigger())", "nil"},
      {PhysicsProxyType::Body, 1, "return tostring(self.hit:getAreaTrigger())", "nil"},
      {PhysicsProxyType::AreaTrigger, 1, "return self.hit.getAreaTrigger()",
       "error: Expected 1 arguments (got 0)"},
      {PhysicsProxyType::AreaTrigger, 1, "return self.hit:getAreaTrigger(1)",
       "error: Expected 1 arguments (got 2)"},
      {PhysicsProxyType::AreaTrigger, 1, "return self.hit.getAreaTrigger(self.box)",
       "error: RaycastResult expected"},
  };
  for (const Row& row : arrRows) {
    // Every row gets a fresh result, so none depends on the hit of the row before.
    give(row.eType, row.uId);
    const std::string sResult = runChunk(iRunner, std::string("local self = ... ") + row.szChunk, true);
    const std::string sWanted = row.szResult;
    if (sWanted.rfind("error: ", 0) == 0)
      EXPECT_NE(sResult.find(sWanted.substr(7)), std::string::npos) << row.szChunk << ": " << sResult;
    else
      EXPECT_EQ(sResult, sWanted) << row.szChunk;
  }
  // The result holds only kind and id, and the trigger is looked up when asked for. That is why
  // destroying it after the hit turns the answer into nil without an error.
  give(PhysicsProxyType::AreaTrigger, 1);
  // Destroyed since the ray, the trigger is no longer handed back.
  EXPECT_EQ(
      runChunk(iRunner,
               "local self = ... bv.areaTrigger.destroy(self.box) return tostring(self.hit:getAreaTrigger())",
               true),
      "nil");
}

// A turned box turns its world box with it from the next world update; without voxel terrain it
// touches none.
TEST_F(AreaTriggerNamespace, ATurnedTriggerTurnsItsWorldBox) {
  const int32_t iRunner =
      create(LuaScriptClassId::World, kObject, "Chunk", "$GAME_DATA/Scripts/test/Chunk.lua");
  ASSERT_GT(iRunner, 0);
  const auto run = [&](const std::string& sChunk) {
    return runChunk(iRunner, "local self = ... " + sChunk, true);
  };
  ASSERT_EQ(
      run("self.box = bv.areaTrigger.createBox(bv.vec3.new(1, 2, 3), bv.vec3.new(0, 0, 5)) return 'ok'"),
      "ok")
      << logText();
  tick();
  // The setter returns nothing, hence "nil". The tick after it applies the turn to the world box.
  EXPECT_EQ(run("self.box:setWorldRotation(bv.quat.angleAxis(math.pi / 2, bv.vec3.new(0, 0, 1)))"), "nil");
  tick();
  // Rounds to three decimals so that float noise does not reach the text: 0.70710678 becomes
  // 0.707, and a tiny negative value becomes 0.
  const char* szRound = "local function r(x) return math.floor(x * 1000 + 0.5) / 1000 end ";
  EXPECT_EQ(run(std::string(szRound) + "local q = self.box:getWorldRotation() "
                                       "return r(q.x) .. ' ' .. r(q.y) .. ' ' .. r(q.z) .. ' ' .. r(q.w)"),
            "0 0 0.707 0.707");
  // A quarter turn about z swaps the half extents of x and y: 1 by 2 becomes 2 by 1, so the box
  // spans -2 to 2 in x and -1 to 1 in y.
  EXPECT_EQ(run(std::string(szRound) + "local a, b = self.box:getWorldMin(), self.box:getWorldMax() "
                                       "return r(a.x) .. ' ' .. r(a.y) .. ' ' .. r(b.x) .. ' ' .. r(b.y)"),
            "-2 -1 2 1");
  EXPECT_EQ(run("return tostring(self.box:hasVoxelTerrainContact())"), "false");
  // The order of these rows matters. The next to last destroys the box and expects its second
  // statement to raise, and the last relies on the box being gone.
  for (const auto& [szChunk, szError] : std::initializer_list<std::pair<const char*, const char*>>{
           {"self.box:setWorldRotation()", "Expected 2 arguments (got 1)"},
           {"self.box:hasVoxelTerrainContact(1)", "Expected 1 arguments (got 2)"},
           {"self.box.hasVoxelTerrainContact(bv.vec3.zero())", "AreaTrigger expected"},
           {"bv.areaTrigger.destroy(self.box) self.box:setWorldRotation(bv.quat.identity())",
            "AreaTrigger does not exist"},
           {"self.box:hasVoxelTerrainContact()", "AreaTrigger does not exist"},
       }) {
    const std::string sResult = run(szChunk);
    EXPECT_NE(sResult.find(szError), std::string::npos) << szChunk << ": " << sResult;
  }
}

// Triggers carried by a part keep the part as their host while its controller is there, have no
// world placement of their own, and refuse bad hosts and arguments without making anything; a
// water box is a box that holds water; the filter's constants are the kinds' bits.
TEST_F(AreaTriggerNamespace, AttachedTriggersFollowTheirHostAndWaterBoxesHoldWater) {
  CreationManager creations;
  // Controller 7 is what makes part 7 exist for scripts. It has to be there before the triggers
  // are attached, since attaching to a part without one raises.
  ASSERT_TRUE(creations.addController(7, std::make_shared<ButtonController>(7)));
  const int32_t iRunner =
      create(LuaScriptClassId::World, kObject, "Chunk", "$GAME_DATA/Scripts/test/Chunk.lua");
  const int32_t iNoWorld =
      create(LuaScriptClassId::World, kObject + 1, "Chunk", "$GAME_DATA/Scripts/test/Chunk.lua");
  ASSERT_GT(iRunner, 0);
  ASSERT_GT(iNoWorld, 0);
  // Both handles can be pushed, as a handle is made from an id alone. Id 8 has no controller, and
  // that shows only when a script uses the handle.
  for (const auto& [szName, iId] : {std::pair{"part", 7}, std::pair{"gonePart", 8}}) {
    lua_rawgeti(L, LUA_REGISTRYINDEX, iRunner);
    ScriptApi::pushInteractable(L, iId);
    lua_setfield(L, -2, szName);
    lua_pop(L, 1);
  }
  const auto run = [&](const std::string& sChunk) {
    return runChunk(iRunner, "local self = ... " + sChunk, true);
  };
  // The ids are joined without a separator, so "1234" shows that the four triggers were numbered
  // in the order they were made. A nil host is allowed and makes a trigger without one.
  ASSERT_EQ(run("self.box = bv.areaTrigger.createAttachedBox(self.part, bv.vec3.new(1, 2, 3)) "
                "self.ball = bv.areaTrigger.createAttachedSphere(self.part, 1.5, bv.vec3.new(0, 0, 1), nil, "
                "bv.areaTrigger.filter.character, { answer = 42 }) "
                "self.loose = bv.areaTrigger.createAttachedBox(nil, bv.vec3.new(1, 1, 1), nil) "
                "self.water = bv.areaTrigger.createBoxWater(bv.vec3.new(4, 4, 1), bv.vec3.new(0, 0, -1)) "
                "return self.box:getId() .. self.ball:getId() .. self.loose:getId() .. self.water:getId()"),
            "1234")
      << logText();
  // A host of -1 means none. For an attached trigger the position is its offset from the host, so
  // the ball keeps (0, 0, 1).
  struct Made {
    uint32_t uId;
    AreaTriggerShapeKind eKind;
    int32_t iHost;
    int32_t iMask;
    Vec3 position;
    bool bWater;
  };
  for (const Made& made : {Made{1, AreaTriggerShapeKind::Box, 7, 0x060F, Vec3(0.0f), false},
                           Made{2, AreaTriggerShapeKind::Sphere, 7, 4, Vec3(0, 0, 1), false},
                           Made{3, AreaTriggerShapeKind::Box, -1, 0x060F, Vec3(0.0f), false},
                           Made{4, AreaTriggerShapeKind::Box, -1, 0x060F, Vec3(0, 0, -1), true}}) {
    const AreaTrigger* p = m_triggers.findAreaTrigger(made.uId);
    ASSERT_NE(p, nullptr) << made.uId;
    EXPECT_EQ(p->getShapeKind(), made.eKind) << made.uId;
    EXPECT_EQ(p->m_iHostId, made.iHost) << made.uId;
    EXPECT_EQ(p->getMask(), made.iMask) << made.uId;
    EXPECT_EQ(p->m_position, made.position) << made.uId;
    EXPECT_EQ(p->m_bWater, made.bWater) << made.uId;
  }
  tick();

  struct Row {
    const char* szChunk;
    const char* szResult; // "error: ..." for a raised error
    const char* szLogged; // a warning logged by the call, or null
  };
  // Asking an attached trigger for its world position gives zeros and a warning instead of its
  // offset, and setting one only warns. The filter constants are single bits whose sum is "all": 1
  // + 2 + 4 + 8 + 512 + 1024 + 32768 = 34319. Optional arguments may be nil but not of a wrong
  // type, and a nil host differs from a host that is gone, which raises.
  const Row arrRows[] = {
      {"return tostring(self.box:getHostInteractable() == self.part)", "true", nullptr},
      {"return type(self.ball:getHostInteractable()) .. ' ' .. self.ball:getUserData().answer",
       "Interactable 42", nullptr},
      {"return tostring(self.loose:getHostInteractable())", "nil", nullptr},
      {"return tostring(self.water:getHostInteractable())", "nil", nullptr},
      {"local s = self.box:getSize() return s.x .. ' ' .. s.y .. ' ' .. s.z", "1 2 3", nullptr},
      {"local p = self.ball:getWorldPosition() return p.x .. ' ' .. p.y .. ' ' .. p.z", "0 0 0",
       "getWorldPosition does nothing on areaTrigger bound to a host interactable"},
      {"self.box:setWorldPosition(bv.vec3.new(5, 5, 5))", "nil",
       "setWorldPosition does nothing on areaTrigger bound to a host interactable"},
      {"self.water:setWorldPosition(bv.vec3.new(2, 3, -1))", "nil", nullptr},
      {"local f = bv.areaTrigger.filter return f.dynamicBody .. ' ' .. f.staticBody .. ' ' .. f.character .. "
       "' ' "
       ".. f.areaTrigger .. ' ' .. f.harvestable .. ' ' .. f.lift .. ' ' .. f.voxelTerrain .. ' ' .. f.all",
       "1 2 4 8 512 1024 32768 34319", nullptr},
      {"return bv.areaTrigger.createAttachedBox()", "error: Expected at least 2 arguments (got 0)", nullptr},
      {"return bv.areaTrigger.createAttachedBox(self.part, bv.vec3.new(1, 1, 1), nil, nil, nil, nil, 1)",
       "error: Expected at most 6 arguments (got 7)", nullptr},
      {"return bv.areaTrigger.createBoxWater(bv.vec3.new(1, 1, 1), bv.vec3.zero(), nil, nil, nil, 1)",
       "error: Expected at most 5 arguments (got 6)", nullptr},
      {"return bv.areaTrigger.createAttachedBox(bv.vec3.zero(), bv.vec3.new(1, 1, 1))",
       "error: Interactable expected", nullptr},
      {"return bv.areaTrigger.createAttachedBox(self.gonePart, bv.vec3.new(1, 1, 1))",
       "error: Interactable does not exist", nullptr},
      {"return bv.areaTrigger.createAttachedSphere(self.part, 'big')", "error: number expected", nullptr},
      {"return bv.areaTrigger.createAttachedSphere(self.part, 0 / 0)", "error: finite number expected",
       nullptr},
      {"return bv.areaTrigger.createAttachedSphere(self.part, -1)",
       "error: An area trigger's size cannot be negative", nullptr},
      {"return bv.areaTrigger.createAttachedBox(self.part, bv.vec3.new(1, 1, 1), 5)", "error: Vec3 expected",
       nullptr},
      {"return bv.areaTrigger.createAttachedBox(self.part, bv.vec3.new(1, 1, 1), nil, 5)",
       "error: Quat expected", nullptr},
      {"return bv.areaTrigger.createAttachedBox(self.part, bv.vec3.new(1, 1, 1), nil, nil, 'x')",
       "error: integer expected", nullptr},
      {"return bv.areaTrigger.createBoxWater(1, bv.vec3.zero())", "error: Vec3 expected", nullptr},
      {"return bv.areaTrigger.createBoxWater(bv.vec3.new(1, 1, 1))",
       "error: Expected at least 2 arguments (got 1)", nullptr},
      {"return self.box:getHostInteractable(1)", "error: Expected 1 arguments (got 2)", nullptr},
      {"return self.box.getHostInteractable(self.part)", "error: AreaTrigger expected", nullptr},
  };
  for (const Row& row : arrRows) {
    // Emptied before each call, so a warning left by an earlier row cannot satisfy this one.
    m_log.clear();
    const std::string sResult = run(row.szChunk);
    const std::string sWanted = row.szResult;
    if (sWanted.rfind("error: ", 0) == 0)
      EXPECT_NE(sResult.find(sWanted.substr(7)), std::string::npos) << row.szChunk << ": " << sResult;
    else
      EXPECT_EQ(sResult, sWanted) << row.szChunk << "\n" << logText();
    if (row.szLogged) {
      EXPECT_TRUE(m_log.contains(row.szLogged)) << row.szChunk << "\n" << logText();
    }
  }
  // The refusals made nothing, and the host-bound placement moved nothing; the free box moves at
  // the next world update.
  EXPECT_EQ(m_triggers.getTriggers(kWorld).size(), 4u);
  // The attempt to move the attached box to (5, 5, 5) left its offset at zero.
  EXPECT_EQ(m_triggers.findAreaTrigger(1)->m_position, Vec3(0.0f));
  // Needed for the free water box, whose new position is applied in the world update.
  tick();
  EXPECT_EQ(run("local p = self.water:getWorldPosition() return p.x .. ' ' .. p.y .. ' ' .. p.z"), "2 3 -1");
  // A nil host does not get round the need for a world: the creating script must have one for
  // attached triggers as well.
  EXPECT_NE(runChunk(iNoWorld, "return bv.areaTrigger.createAttachedBox(nil, bv.vec3.new(1, 1, 1))", true)
                .find("Calling world dependent functions in a no world script!"),
            std::string::npos);
  EXPECT_NE(
      runChunk(iNoWorld, "return bv.areaTrigger.createBoxWater(bv.vec3.new(1, 1, 1), bv.vec3.zero())", true)
          .find("Calling world dependent functions in a no world script!"),
      std::string::npos);
  EXPECT_EQ(m_triggers.getTriggers(kWorld).size(), 4u);

  // Its part's controller gone, a trigger has no host to hand back; a gone trigger raises.
  creations.removeController(7);
  EXPECT_EQ(run("return tostring(self.box:getHostInteractable())"), "nil");
  EXPECT_NE(run("bv.areaTrigger.destroy(self.loose) return self.loose:getHostInteractable()")
                .find("AreaTrigger does not exist"),
            std::string::npos);
}

// With shape detection on, a trigger names each part of a body inside it, with the contact's
// place on the part and on the trigger, each in the world and in its own frame; off (the start, or nil), it
// names none, and in developer mode the read says how to turn it on.
TEST_F(AreaTriggerNamespace, ShapeDetectionNamesThePartsInsideATrigger) {
  // The creation side says which parts body 7 has; the physics side, set up after it, gives that
  // body a place and a shape.
  CreationManager creations;
  auto pBody = std::make_shared<StaticBody>(7);
  pBody->setWorldId(kWorld);
  creations.addBody(pBody, nullptr);
  auto pShape = std::make_shared<ChildShape>(61);
  ASSERT_TRUE(creations.addShapeToBody(pShape, pBody));
  creations.addChildShape(pShape);
  ASSERT_EQ(creations.getBodyChildShapes(7).size(), 1u);
  // Carries the same id as the StaticBody above, so that a contact with this body can be traced to
  // part 61.
  m_scene.addBody(7, m_scene.compoundBox(0.2f, 0.2f, 0.2f), at(0, 0, 5), 0.0f, 0);
  const int32_t iRunner =
      create(LuaScriptClassId::World, kObject, "Chunk", "$GAME_DATA/Scripts/test/Chunk.lua");
  ASSERT_GT(iRunner, 0);
  const auto run = [&](const std::string& sChunk) {
    return runChunk(iRunner, "local self = ... " + sChunk, true);
  };
  // Two boxes in the same place, from z = 4.5 to 6.5, so the body from 4.8 to 5.2 is inside both
  // and shape detection is the only difference between them.
  ASSERT_EQ(
      run("self.box = bv.areaTrigger.createBox(bv.vec3.new(1, 1, 1), bv.vec3.new(0, 0, 5.5)) "
          "self.box:setShapeDetection(true) "
          "self.blind = bv.areaTrigger.createBox(bv.vec3.new(1, 1, 1), bv.vec3.new(0, 0, 5.5)) return 'ok'"),
      "ok")
      << logText();
  for (int i = 0; i < 3; ++i)
    tick();
  // The exact contact point is left open and only bounded. On the part it must lie within 0.25 of
  // the body's centre, 0.2 of half extent plus slack. On the trigger it lies around (0, 0, -0.5),
  // the body's centre seen from the trigger. Nothing is turned, so a world position minus its
  // owner's centre must equal the local position to within 0.001.
  const char* szShapes =
      "local s = self.%s:getShapes() if #s == 0 then return 'none' end local c = s[1] "
      "local function inBox(v, r) return math.abs(v.x) <= r and math.abs(v.y) <= r and math.abs(v.z) <= r "
      "end "
      "return #s .. ' ' .. c.shape.id .. ' ' .. tostring(inBox(c.shapeWorldPosition - bv.vec3.new(0, 0, 5), "
      "0.25)) "
      ".. ' ' .. tostring(inBox(c.triggerLocalPosition + bv.vec3.new(0, 0, 0.5), 1.01)) .. ' ' .. "
      "tostring(inBox(c.triggerWorldPosition - bv.vec3.new(0, 0, 5.5) - c.triggerLocalPosition, 0.001)) .. ' "
      "' .. "
      "tostring(inBox(c.shapeWorldPosition - bv.vec3.new(0, 0, 5) - c.shapeLocalPosition, 0.001))";
  const auto shapes = [&](const char* szWhich) {
    // snprintf cuts off what does not fit, so a longer template needs a bigger buffer. A percent
    // sign added to its Lua code would have to be doubled.
    char szChunk[1024];
    std::snprintf(szChunk, sizeof szChunk, szShapes, szWhich);
    return run(szChunk);
  };
  EXPECT_EQ(shapes("box"), "1 61 true true true true") << logText();
  // A global that later tests would see as well. The checks up to its reset are expectations and
  // not assertions, so a failure among them cannot leave the function with the mode still on.
  g_bDevMode = true;
  m_log.clear();
  EXPECT_EQ(shapes("blind"), "none");
  EXPECT_TRUE(
      m_log.contains("No shapes can be detected. Use 'bv.areaTrigger.setShapeDetection' first to enable "
                     "shape detection!"))
      << logText();
  g_bDevMode = false;
  // An explicit nil counts as an argument and turns detection off, while leaving the argument out
  // raises, as the rows below show.
  EXPECT_EQ(run("self.box:setShapeDetection(nil) return 'off'"), "off");
  // The contacts found earlier have to be gone after these steps, although the body has not moved.
  tick();
  tick();
  EXPECT_EQ(shapes("box"), "none");
  // The last row destroys the blind trigger first, so the error comes from its second statement.
  for (const auto& [szChunk, szError] : std::initializer_list<std::pair<const char*, const char*>>{
           {"return self.box:getShapes(1)", "Expected 1 arguments (got 2)"},
           {"return self.box.getShapes(bv.vec3.zero())", "AreaTrigger expected"},
           {"self.box:setShapeDetection()", "Expected 2 arguments (got 1)"},
           {"bv.areaTrigger.destroy(self.blind) return self.blind:getShapes()", "AreaTrigger does not exist"},
       }) {
    const std::string sResult = run(szChunk);
    EXPECT_NE(sResult.find(szError), std::string::npos) << szChunk << ": " << sResult;
  }
}

} // namespace

} // namespace area_trigger_namespace_test
