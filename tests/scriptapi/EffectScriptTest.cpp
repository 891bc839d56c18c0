// Effects from scripts: one-shots played here from a client callback and sent to every game from a
// server one, hosted one-shots, the long-lived effects a client script creates, starts, stops,
// moves and parameterises (hosted ones take only offsets), their script events, the reach estimate,
// parameters read from script values, debris, and the refusals of sides, counts, types and names.
#include "support/NetworkFakes.h"
#include "support/ScriptManagerFixture.h"

#include "character/Character.h"
#include "character/CharacterManager.h"
#include "core/MessageManager.h"
#include "effect/Effect.h"
#include "effect/EffectDefinition.h"
#include "effect/EffectInstance.h"
#include "effect/EffectManager.h"
#include "script/ScriptApiPush.h"
#include "scriptapi/ScriptApiEffect.h"
#include "scriptapi/ScriptApiValues.h"
#include "world/WorldManager.h"

#include <gtest/gtest.h>
#include <lua.hpp>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace effect_script_test {

namespace {

// Object 40 is in world 6 and any other id keeps the default. The last test relies on both: its
// second World runner, object 41, comes out as a script without a world.
uint16_t worldOfObject(int32_t iObjectId, uint16_t uDefault) { return iObjectId == 40 ? 6 : uDefault; }

// Holds a host with real effect, message and character managers, and one World script runner
// through which the tests run their chunks. Results come back as text, and the tests then look at
// the managers directly to see what the call did or left alone.
class EffectScriptTest : public ScriptManagerTest {
protected:
  void SetUp() override {
    ScriptManagerTest::SetUp();
    ScriptApi::installCommonNamespaces();
    m_effects.addDefinition("Smoke", 8);
    // This default is what the reach estimate falls back on: estimateSize('Smoke', {}) gives 3
    // because of it.
    m_effects.setParameterDefault("Smoke", "radius", ParamValue::makeFloat(3.0f));
    m_effects.addDefinition("Beam", 8);
    m_messages.setServerUser(1);
    // The receiver only counts arrivals and leaves the stream unread. networkedPlays() collects
    // the count and sets it back to zero.
    m_messages.registerReceiver(MessageManager::Effect, [this](BitStream&) { ++m_iNetworkedPlays; });
    m_mapTypeOverrides[LuaScriptClassId::World] = {LuaScriptClassId::World, FakeObjects::setup,
                                                   FakeObjects::getRef, worldOfObject,
                                                   LuaClassCallbacks::getTable(LuaScriptClassId::World)};
    auto pCharacter = std::make_shared<Character>(21);
    m_characters.addCharacter(pCharacter);
    start(true);
    m_iRef = createChunkRunner(LuaScriptClassId::World, 40);
    ASSERT_GT(m_iRef, 0) << m_log.all();
    // Puts the character into the global bv table, where every later chunk finds it as bv.guy.
    // Once the character is pushed the table is at -2; lua_setfield pops the character and lua_pop
    // the table, so the stack ends as it began.
    lua_getglobal(L, "bv");
    ScriptApi::pushCharacter(L, 21);
    lua_setfield(L, -2, "guy");
    lua_pop(L, 1);
  }
  void TearDown() override {
    // The base class goes first, while the registration list is still set, and the members, the
    // effect manager among them, are destroyed only after TearDown has returned.
    ScriptManagerTest::TearDown();
    LuaVM::setGlobalRegistrationList(nullptr);
  }
  // Runs a chunk in the World runner, on the client side unless bServer is set, and gives its
  // result or error as text; a chunk that returns nothing gives "nil". The prefix names the
  // chunk's first argument self. The stack check covers chunks that raise as well.
  std::string call(const std::string& sChunk, bool bServer = false) {
    const int iTop = lua_gettop(L);
    std::string sResult = runChunk(m_iRef, "local self = ... " + sChunk, bServer);
    EXPECT_EQ(lua_gettop(L), iTop) << sChunk;
    return sResult;
  }
  // Counts the effect messages the host has sent to itself since the last call. Writing the client
  // messages fills the local stream, and dispatching that stream runs the receiver set in SetUp;
  // what goes to the recording send is dropped.
  int networkedPlays() {
    RecordingSend send;
    m_messages.writeClientMessages(send);
    m_messages.dispatch(m_messages.getLocalStream());
    // Emptied so that the next call counts new messages only.
    m_messages.getLocalStream().Reset();
    return std::exchange(m_iNetworkedPlays, 0);
  }
  // The chunk must have returned an effect id as a number. On "nil" or an error text std::stoul
  // throws, which fails the test at this point; a null result means the number was read but the
  // manager has no such effect. The shared pointer lets a test go on reading an effect after the
  // script has destroyed it.
  std::shared_ptr<Effect> effectOf(const std::string& sResult) {
    return m_effects.getEffect(uint32_t(std::stoul(sResult)));
  }

  ScopedRole m_host{ScopedRole::Host, 1};
  MessageManager m_messages;
  int m_iNetworkedPlays = 0;
  // Held by pointer so that a test can take the manager away in mid-run. m_effects is bound to the
  // object it points to, so it has to be declared after it and must not be used once m_pEffects is
  // reset.
  std::unique_ptr<EffectManager> m_pEffects = std::make_unique<EffectManager>();
  EffectManager& m_effects = *m_pEffects;
  CharacterManager m_characters;
  int32_t m_iRef = -1;
};

// The two sides are told apart by where a play shows up: a client call adds a pending start in the
// effect manager and sends nothing, a server call sends one message and adds no pending start.
TEST_F(EffectScriptTest, OneShotsPlayHereFromClientsAndEverywhereFromTheServer) {
  EXPECT_EQ(call("bv.effect.playEffect('Smoke', bv.vec3.new(1, 2, 3))"), "nil");
  // Nothing in this test consumes the pending starts, so the count stays at 1, and the later
  // checks against 1 show that the server call and the unknown name added none.
  EXPECT_EQ(m_effects.getPendingStarts(), 1u);
  EXPECT_EQ(networkedPlays(), 0);
  EXPECT_EQ(
      call("bv.effect.playEffect('Smoke', bv.vec3.new(1, 2, 3), nil, nil, nil, { size = 2, on = true })",
           true),
      "nil");
  EXPECT_EQ(m_effects.getPendingStarts(), 1u) << "a server callback plays nothing here";
  EXPECT_EQ(networkedPlays(), 1);
  // An unknown name is only logged: the call returns nil as a successful one does, so a script
  // goes on after it.
  EXPECT_EQ(call("bv.effect.playEffect('Nothing', bv.vec3.zero())"), "nil");
  EXPECT_EQ(m_effects.getPendingStarts(), 1u);
  EXPECT_NE(m_log.all().find("Effect not found: \"Nothing\""), std::string::npos) << m_log.all();

  EXPECT_EQ(call("bv.effect.playHostedEffect('Beam', bv.guy, 'j_head', { level = 0.5 })"), "nil");
  ASSERT_EQ(m_effects.getHostedEffects().size(), 1u);
  const HostedEffect& hosted = m_effects.getHostedEffects().back();
  EXPECT_EQ(hosted.uHostKind, EffectHost::Character);
  EXPECT_EQ(hosted.iHostId, 21);
  EXPECT_EQ(hosted.sBone, "j_head");
  // 6 is the world that worldOfObject gives object 40, the calling script.
  EXPECT_EQ(hosted.uWorldId, 6);
  // A Vec3 is userdata of a kind that cannot be a host, and it is passed over without an error. A
  // plain number in the same place raises, as the refusal rows below show.
  EXPECT_EQ(call("bv.effect.playHostedEffect('Beam', bv.vec3.zero())"), "nil")
      << "another kind plays nothing";
  EXPECT_EQ(m_effects.getHostedEffects().size(), 1u);
}

// Takes one free and one hosted effect through the calls of their scripts, then shows the two ways
// an effect ends: by destroy() and by the collection of its handle.
TEST_F(EffectScriptTest, ALongLivedEffectFollowsItsScript) {
  // The handle is kept in bv.kept because collecting a handle destroys its effect; held only by
  // the local e, the effect could be gone before the next chunk runs.
  const std::string sId = call("local e = bv.effect.createEffect('Smoke') bv.kept = e "
                               "e:setPosition(bv.vec3.new(4, 5, 6)) e:setParameter('size', 2.5) "
                               "e:setParameter('tint', bv.color.new(1, 0, 0, 1)) e:setParameter('bad', {}) "
                               "e:start() return e.id");
  const std::shared_ptr<Effect> pEffect = effectOf(sId);
  ASSERT_NE(pEffect, nullptr) << sId;
  EXPECT_EQ(pEffect->getPosition(), Vec3(4, 5, 6));
  EXPECT_EQ(pEffect->getWorldId(), 6) << "the script's world at start";
  ASSERT_EQ(pEffect->getInstances().size(), 1u);
  const ParamMap& parameters = pEffect->getParameters();
  ASSERT_EQ(parameters.count(nameHash("size")), 1u);
  EXPECT_FLOAT_EQ(parameters.at(nameHash("size")).asFloat(), 2.5f);
  EXPECT_EQ(parameters.at(nameHash("tint")).getType(), ParamType::Color);
  // A table is no parameter type. The value is dropped with a warning and the chunk carries on,
  // which is why the effect still started and its id came back.
  EXPECT_EQ(parameters.count(nameHash("bad")), 0u);
  EXPECT_NE(m_log.all().find("playEffect does not support this parameter data type."), std::string::npos);

  // The two answers are joined into one text, "true" followed by "false".
  EXPECT_EQ(call("return tostring(bv.kept:isPlaying()) .. tostring(bv.kept:isDone())"), "truefalse");
  EXPECT_EQ(call("bv.kept:stop() return bv.kept:isPlaying()"), "false");
  // Stopping marks the instance and does not remove it: the list still has its one entry, now with
  // the stop flag and no other, while isPlaying() already answers false.
  EXPECT_EQ(pEffect->getInstanceFlags(), std::vector<uint8_t>{Effect::Flag_Stop});
  // The start distance has to be below the stop distance, so an equal pair is refused. The refusal
  // is a warning in the log, and the call still returns nil.
  EXPECT_EQ(call("bv.kept:setStartStopDistance(5, 5)"), "nil");
  EXPECT_NE(
      m_log.all().find("setAutoPlayDistance invalid parameters. Expected 0 < startDistance < stopDistance"),
      std::string::npos);
  EXPECT_EQ(call("bv.kept:setStartStopDistance(0, 5)"), "nil");
  // The distance is kept squared: a stop distance of 5 is stored as 25. A start distance of 0 is
  // accepted.
  EXPECT_FLOAT_EQ(pEffect->getStopDistanceSq(), 25.0f);
  EXPECT_EQ(call("bv.kept:setOffsetPosition(bv.vec3.one())"), "nil");
  EXPECT_NE(m_log.all().find("setOffsetPosition does nothing on effects that are not bound to a host"),
            std::string::npos);

  // Hosted: the place stays the host's, offsets and scale are taken.
  const std::string sHosted = call("local e = bv.effect.createEffect('Beam', bv.guy, 'j_hand') bv.hosted = e "
                                   "e:setPosition(bv.vec3.new(9, 9, 9)) e:setVelocity(bv.vec3.one()) "
                                   "e:setScale(bv.vec3.new(2, 2, 2)) return e:getId()");
  const std::shared_ptr<Effect> pHosted = effectOf(sHosted);
  ASSERT_NE(pHosted, nullptr) << sHosted;
  EXPECT_EQ(pHosted->getHostKind(), EffectHost::Character);
  EXPECT_EQ(pHosted->getBoneName(), "j_hand");
  // The chunk set (9, 9, 9) and a velocity of one, and neither was taken; the scale of 2 was.
  EXPECT_EQ(pHosted->getPosition(), Vec3(0.0f));
  EXPECT_EQ(pHosted->getVelocity(), Vec3(0.0f));
  EXPECT_EQ(pHosted->getScale(), Vec3(2.0f));
  EXPECT_NE(m_log.all().find("setPosition does nothing on effects bound to a host interactable"),
            std::string::npos);
  // The log covers the whole test up to here, so this shows that a velocity on a hosted effect is
  // ignored without a warning, unlike a position.
  EXPECT_EQ(m_log.all().find("setVelocity does nothing"), std::string::npos);
  EXPECT_EQ(call("local e = bv.effect.createEffect('Beam', nil, 'j_hand') return e:getId()") != "", true);

  // Destroyed: gone for the script, and collecting a handle destroys its effect.
  EXPECT_EQ(call("bv.kept:destroy() return bv.exists(bv.kept)"), "true");
  // pEffect still owns a share of the object, so its state can be read after the script's
  // destroy().
  EXPECT_TRUE(pEffect->isDestroyed());
  // The handle is a temporary that nothing refers to once getId() has returned, so the full
  // collection below is free to take it. bv.kept and bv.hosted stay reachable through bv.
  const std::string sDropped = call("return bv.effect.createEffect2D('Smoke'):getId()");
  const std::shared_ptr<Effect> pDropped = effectOf(sDropped);
  ASSERT_NE(pDropped, nullptr);
  EXPECT_EQ(pDropped->getLayer(), 3);
  // A full cycle also runs the finalizers of what it finds dead, and the handle's finalizer
  // destroys the effect. The shared pointer pDropped does not prevent that; it only keeps the
  // object readable.
  lua_gc(L, LUA_GCCOLLECT, 0);
  EXPECT_TRUE(pDropped->isDestroyed());
}

// A given parameter replaces the definition's default: radius 1 gives 1, although the default is
// 3. Between radius and cone the larger wins: range 10 at 60 degrees gives 20 against the default
// radius of 3, and the same cone beside a radius of 30 gives 30. At 90 degrees the result is the
// range itself, 10.
TEST_F(EffectScriptTest, TheReachEstimateTakesTheDefinitionsDefaultsAndTheGivenParameters) {
  const struct {
    const char* szTable;
    const char* szResult;
  } rows[] = {
      {"{}", "3"},
      {"{ radius = 1 }", "1"},
      {"{ range = 10, coneAngle = 60 }", "20"},
      {"{ range = 10, coneAngle = 90 }", "10"},
      {"{ radius = 30, range = 10, coneAngle = 60 }", "30"},
  };
  // '%g' prints whole numbers without a decimal part, so the estimate can be compared as the text
  // "20".
  for (const auto& row : rows)
    EXPECT_EQ(
        call(std::string("return string.format('%g', bv.effect.estimateSize('Smoke', ") + row.szTable + "))"),
        row.szResult)
        << row.szTable;
}

TEST_F(EffectScriptTest, RefusalsRaiseInTheCallerAndChangeNothing) {
  // Calls made with a colon count the effect itself as an argument, so setTimeOfDay(true, 0, 1) is
  // reported as four. In the parameter table { 1 } it is the key that is refused: the entry has
  // the number 1 as its key, where a name is required.
  const struct {
    const char* szChunk;
    bool bServer;
    const char* szError;
  } rows[] = {
      {"bv.effect.createEffect('Smoke')", true,
       "Sandbox violation: calling client function from server callback."},
      {"bv.effect.playHostedEffect('Beam', bv.guy)", true,
       "Sandbox violation: calling client function from server"},
      {"bv.effect.playEffect('Smoke')", false, "Expected at least 2 arguments (got 1)"},
      {"bv.effect.playEffect(5, bv.vec3.zero())", false, "string expected, got number"},
      {"bv.effect.playEffect('Smoke', bv.vec3.zero(), nil, nil, nil, { 1 })", false,
       "string expected, got number"},
      {"bv.effect.playEffect('Smoke', bv.vec3.zero(), nil, nil, nil, { a = 1 / 0 })", false,
       "finite number expected, got inf"},
      {"bv.effect.playHostedEffect('Beam', 5)", false, "No host provided for effect"},
      {"bv.effect.createEffect('Beam', bv.vec3.zero())", false, "Failed to create effect: 'Beam'"},
      {"bv.effect.createEffect2D('Beam', 1)", false, "Expected 1 arguments (got 2)"},
      {"bv.effect.estimateSize('Smoke', 5)", false, "table expected, got number"},
      {"bv.effect.createEffect('Smoke'):setTimeOfDay(true, 0, 1)", false, "Expected 5 arguments (got 4)"},
      {"bv.effect.createEffect('Smoke'):setParameter(5, 1)", false, "string expected, got number"},
      {"local e = bv.effect.createEffect('Smoke') e.id = 3", false, "Cannot modify member 'id' in userdata"},
      {"bv.debris.createDebris(bv.uuid.new(), bv.vec3.zero())", false,
       "Expected at least 3 arguments (got 2)"},
      {"bv.debris.createDebris(bv.uuid.generateNamed(bv.uuid.getNil(), 'x'), bv.vec3.zero(), "
       "bv.quat.identity())",
       false, "Failed to create debris of shape {"},
  };
  for (const auto& row : rows) {
    const std::string sResult = call(row.szChunk, row.bServer);
    EXPECT_NE(sResult.find(row.szError), std::string::npos) << row.szChunk << " gave " << sResult;
  }
  // Several rows do create an effect before their failing call, but none of them starts it, so
  // nothing may be pending, sent or hosted after the loop.
  EXPECT_EQ(m_effects.getPendingStarts(), 0u);
  EXPECT_EQ(networkedPlays(), 0);
  EXPECT_TRUE(m_effects.getHostedEffects().empty());

  // Without an effect manager every named call says so.
  m_pEffects.reset();
  // The call has to raise an error the script can see and not reach for the missing manager. From
  // here on m_effects refers to a destroyed object, so no check may go through it.
  EXPECT_NE(call("bv.effect.playEffect('Smoke', bv.vec3.zero())").find("No effect manager initialzied"),
            std::string::npos);
}

// The camera reads follow the newest instance: nothing before the effect starts, the instance's
// camera after. Stopping at once and auto play are client calls like the rest.
TEST_F(EffectScriptTest, CameraReadsStopImmediateAndAutoPlayActOnTheNewestInstance) {
  // Created but not started, so the first pass over the rows meets an effect without instances.
  const std::string sId = call("bv.cam = bv.effect.createEffect('Smoke') return bv.cam.id");
  const std::shared_ptr<Effect> pEffect = effectOf(sId);
  ASSERT_NE(pEffect, nullptr) << sId;
  // Each chunk is run twice, before and after start(). A "nil" in szAfter does not mean that nil
  // is expected: it asks only for some result other than nil, for the rows whose text form is not
  // fixed here. The rows that join x, y and z check the values themselves.
  struct Row {
    const char* szChunk;
    const char* szBefore; // before the start
    const char* szAfter;  // with an instance
  };
  // The "p and (...)" form hands on the nil of an effect without a camera; indexing p directly
  // would raise before the start.
  const Row arrRows[] = {
      {"return tostring(bv.cam:getCameraPosition())", "nil", "nil"},
      {"return tostring(bv.cam:getCameraRotation())", "nil", "nil"},
      {"return tostring(bv.cam:getCameraFov())", "nil", "60"},
      {"return tostring(bv.cam:hasActiveCamera())", "false", "false"},
      {"local p = bv.cam:getCameraPosition() return p and (p.x .. ' ' .. p.y .. ' ' .. p.z)", "nil", "0 0 0"},
      {"local q = bv.cam:getCameraRotation() return q and (q.x .. ' ' .. q.y .. ' ' .. q.z .. ' ' .. q.w)",
       "nil", "0 0 0 1"},
  };
  for (const Row& row : arrRows)
    EXPECT_EQ(call(row.szChunk), row.szBefore) << row.szChunk;
  // This is the step between the two passes: it gives the effect the instance that the camera
  // reads then follow.
  ASSERT_EQ(call("bv.cam:start()"), "nil");
  ASSERT_EQ(pEffect->getInstances().size(), 1u);
  for (const Row& row : arrRows) {
    const std::string sResult = call(row.szChunk);
    if (std::string(row.szAfter) == "nil")
      EXPECT_NE(sResult, "nil") << row.szChunk;
    else
      EXPECT_EQ(sResult, row.szAfter) << row.szChunk;
  }

  EXPECT_EQ(call("bv.cam:setAutoPlay(true)"), "nil");
  EXPECT_EQ(call("bv.cam:stopImmediate()"), "nil");
  ASSERT_EQ(pEffect->getInstanceFlags().size(), 1u);
  // The flag is tested by mask, so other flags on the instance do not matter. The entry being
  // there at all shows that the instance is still listed after an immediate stop.
  EXPECT_NE(pEffect->getInstanceFlags()[0] & Effect::Flag_StopImmediate, 0);

  // With a colon the effect counts as the first argument, so setAutoPlay() has one of two. With a
  // dot nothing is passed for it: hasActiveCamera() has zero, and a Vec3 or nil given in its place
  // is refused by type.
  const struct {
    const char* szChunk;
    bool bServer;
    const char* szError;
  } arrErrors[] = {
      {"bv.cam:setAutoPlay()", false, "Expected 2 arguments (got 1)"},
      {"bv.cam:setAutoPlay(true, 1)", false, "Expected 2 arguments (got 3)"},
      {"bv.cam:setAutoPlay(true)", true, "Sandbox violation"},
      {"bv.cam:stopImmediate(1)", false, "Expected 1 arguments (got 2)"},
      {"bv.cam:stopImmediate()", true, "Sandbox violation"},
      {"bv.cam:getCameraFov(1)", false, "Expected 1 arguments (got 2)"},
      {"bv.cam.hasActiveCamera()", false, "Expected 1 arguments (got 0)"},
      {"bv.cam.getCameraPosition(bv.vec3.zero())", false, "Effect"},
      {"bv.cam.stopImmediate(nil)", false, "Effect"},
  };
  for (const auto& row : arrErrors) {
    const std::string sResult = call(row.szChunk, row.bServer);
    EXPECT_NE(sResult.find(row.szError), std::string::npos) << row.szChunk << " gave " << sResult;
  }
  // The refused calls left the instance as it was.
  ASSERT_EQ(pEffect->getInstanceFlags().size(), 1u);
  EXPECT_NE(pEffect->getInstanceFlags()[0] & Effect::Flag_StopImmediate, 0);
}

// A hosted effect takes an offset turn (one without a host warns and keeps its own), a started
// effect is told to stop and break its sustain, event callbacks are cleared, and an effect's world
// is the one given or the calling script's; all of them are client calls, and refusals change
// nothing.
TEST_F(EffectScriptTest, OffsetTurnSustainBreakCallbackClearingAndTheWorldOfAnEffect) {
  // Lives until the end of the test body, since setWorld(bv.w) must find the world made here.
  // World 999 is never created in it and serves as the one that is gone.
  WorldManager worlds;
  const std::shared_ptr<World> pWorld = worlds.createWorld(WorldInfo{});
  ASSERT_NE(pWorld, nullptr);
  lua_getglobal(L, "bv");
  // The handle is made from an id alone. Whether the id still names a world is found out when the
  // handle is used, which is how the handle to 999 can exist and then be refused.
  ScriptApi::pushIdUserdata(L, "World", pWorld->getWorldId());
  lua_setfield(L, -2, "w");
  ScriptApi::pushIdUserdata(L, "World", 999);
  lua_setfield(L, -2, "goneWorld");
  lua_pop(L, 1);
  // The same script class as the fixture's runner, but worldOfObject places only object 40, so
  // this script has no world to fall back on.
  const int32_t iNoWorld = createChunkRunner(LuaScriptClassId::World, 41);
  ASSERT_GT(iNoWorld, 0);
  const std::shared_ptr<Effect> pHosted =
      effectOf(call("bv.h = bv.effect.createEffect('Beam', bv.guy, 'j_hand') "
                    "return bv.h.id"));
  const std::shared_ptr<Effect> pFree =
      effectOf(call("bv.f = bv.effect.createEffect('Smoke') bv.f:start() "
                    "bv.f:bindEventCallback('onPuff') "
                    "bv.f:bindEventCallback('onPuff', { n = 1 }) return bv.f.id"));
  ASSERT_NE(pHosted, nullptr);
  ASSERT_NE(pFree, nullptr);
  ASSERT_EQ(pFree->getInstanceFlags().size(), 1u);
  // The same event name bound twice, once with a table, makes two callbacks; the second does not
  // replace the first.
  ASSERT_EQ(pFree->getEventCallbackCount(), 2u);
  // A quarter turn about z, the cosine and sine of 45 degrees being 0.7071. The constructor takes
  // w first, while bv.quat.new in the chunks takes x, y, z, w, so the same turn is written (0, 0,
  // 0.7071, 0.7071) there.
  const Quat turn(0.70710677f, 0.0f, 0.0f, 0.70710677f);

  // The calls that must be ignored pass a half turn, (0, 0, 1, 0), which equals neither the
  // identity nor the quarter turn of the accepted calls. Had it been stored, the comparisons after
  // the loop would show it.
  const struct {
    const char* szChunk;
    bool bServer;
    const char* szError; // null: the call gives nil
  } rows[] = {
      {"bv.h:setOffsetRotation(bv.quat.new(0, 0, 0.70710677, 0.70710677))", false, nullptr},
      {"bv.f:setOffsetRotation(bv.quat.new(0, 0, 1, 0))", false, nullptr},
      {"bv.f:setRotation(bv.quat.new(0, 0, 0.70710677, 0.70710677))", false, nullptr},
      {"bv.h:setRotation(bv.quat.new(0, 0, 1, 0))", false, nullptr},
      {"bv.f:setRotation(bv.quat.identity())", true, "Sandbox violation: calling client function"},
      {"bv.f:setRotation(bv.vec3.zero())", false, "Quat expected"},
      {"bv.h:setOffsetRotation(bv.quat.identity())", true, "Sandbox violation: calling client function"},
      {"bv.h:setOffsetRotation()", false, "Expected 2 arguments (got 1)"},
      {"bv.h:setOffsetRotation(bv.vec3.zero())", false, "Quat expected"},
      {"bv.f:stopBreakSustain()", true, "Sandbox violation: calling client function"},
      {"bv.f:stopBreakSustain(1)", false, "Expected 1 arguments (got 2)"},
      {"bv.f.stopBreakSustain(bv.vec3.zero())", false, "Effect"},
      {"bv.f:clearEventCallbacks()", true, "Sandbox violation: calling client function"},
      {"bv.f:clearEventCallbacks(1)", false, "Expected 1 arguments (got 2)"},
      {"bv.f:setWorld(bv.w)", true, "Sandbox violation: calling client function"},
      {"bv.f:setWorld(bv.w, 1)", false, "Expected at most 2 arguments (got 3)"},
      {"bv.f:setWorld(5)", false, "World expected"},
      {"bv.f:setWorld(bv.goneWorld)", false, "World does not exist"},
  };
  for (const auto& row : rows) {
    const std::string sResult = call(row.szChunk, row.bServer);
    if (row.szError)
      EXPECT_NE(sResult.find(row.szError), std::string::npos) << row.szChunk << " gave " << sResult;
    else
      EXPECT_EQ(sResult, "nil") << row.szChunk;
  }
  EXPECT_EQ(pHosted->getOffsetRotation(), turn);
  EXPECT_EQ(pFree->getOffsetRotation(), Quat(1, 0, 0, 0)) << "no host, no offset";
  EXPECT_EQ(pFree->getRotation(), turn);
  EXPECT_EQ(pHosted->getRotation(), Quat(1, 0, 0, 0)) << "a hosted effect turns with its host";
  EXPECT_TRUE(m_log.contains("setRotation does nothing on effects bound to a host interactable"))
      << m_log.all();
  EXPECT_TRUE(
      m_log.contains("setOffsetRotation does nothing on effects that are not bound to a host interactable"))
      << m_log.all();
  // All stopBreakSustain, clearEventCallbacks and setWorld rows above were refusals, so flag,
  // callbacks and world must be as they were before the loop. The accepted calls come only after
  // these checks.
  EXPECT_EQ(pFree->getInstanceFlags()[0] & Effect::Flag_StopBreakSustain, 0) << "refused: not told to stop";
  EXPECT_EQ(pFree->getEventCallbackCount(), 2u);
  EXPECT_EQ(pFree->getPlacedWorldId(), 6) << "started in the script's world";

  EXPECT_EQ(call("bv.f:stopBreakSustain()"), "nil");
  EXPECT_NE(pFree->getInstanceFlags()[0] & Effect::Flag_StopBreakSustain, 0);
  EXPECT_EQ(call("bv.f:clearEventCallbacks()"), "nil");
  EXPECT_EQ(pFree->getEventCallbackCount(), 0u);
  EXPECT_EQ(call("bv.f:setWorld(bv.w)"), "nil");
  EXPECT_EQ(pFree->getPlacedWorldId(), pWorld->getWorldId());
  // Without an argument the effect goes back from pWorld to world 6, the world of object 40.
  EXPECT_EQ(call("bv.f:setWorld()"), "nil");
  EXPECT_EQ(pFree->getPlacedWorldId(), 6) << "none given: the calling script's";
  // Goes through runChunk because call() is tied to the fixture's runner. An explicit nil counts
  // as no world given, and with no script world to take instead the call raises and leaves the
  // effect where it was.
  EXPECT_NE(runChunk(iNoWorld, "bv.f:setWorld(nil)", false).find("no world script"), std::string::npos);
  EXPECT_EQ(pFree->getPlacedWorldId(), 6);

  // An effect the manager does not know raises in each.
  lua_getglobal(L, "bv");
  ScriptApi::pushIdUserdata(L, "Effect", 999);
  lua_setfield(L, -2, "unknown");
  lua_pop(L, 1);
  // The arguments are otherwise valid and the calls are made on the client side, so the unknown
  // effect is the one thing left to refuse. It is an error even for setOffsetRotation, which
  // merely warns on an effect without a host.
  for (const char* szChunk : {"bv.unknown:stopBreakSustain()", "bv.unknown:clearEventCallbacks()",
                              "bv.unknown:setWorld()", "bv.unknown:setOffsetRotation(bv.quat.identity())"}) {
    const std::string sResult = call(szChunk);
    EXPECT_NE(sResult.find("Effect does not exist"), std::string::npos) << szChunk << " gave " << sResult;
  }
}

} // namespace

} // namespace effect_script_test
