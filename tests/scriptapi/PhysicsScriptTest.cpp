// bv.physics.explode as the host's world scripts call it: what reaches the explosion and the push,
// and what the binding refuses (side, world, counts, types, ranges, positions that are not
// numbers).
#include "support/ScriptManagerFixture.h"

#include "effect/EffectManager.h"
#include "script/ScriptApiPush.h"
#include "scriptapi/ScriptApiGame.h"
#include "scriptapi/ScriptApiPhysics.h"

#include <optional>
#include <string>

namespace physics_script_test {

namespace {

struct ExplodeCall {
  uint16_t uWorldId;
  Vec3 position;
  int32_t iLevel;
  float fRadius;
  int32_t iSource;
};
struct ImpulseCall {
  uint16_t uWorldId;
  Vec3 position;
  float fRadius, fMagnitude;
};
std::optional<ExplodeCall> s_explode;
std::optional<ImpulseCall> s_impulse;

constexpr int32_t kWorldScriptObject = 77;
constexpr uint16_t kWorld = 5;

uint16_t worldOf(int32_t iObjectId, uint16_t uDefault) {
  return iObjectId == kWorldScriptObject ? kWorld : uDefault;
}

int luaVec(lua_State* L) {
  ScriptApi::pushVec3(L,
                      Vec3(float(lua_tonumber(L, 1)), float(lua_tonumber(L, 2)), float(lua_tonumber(L, 3))));
  return 1;
}
int luaShape(lua_State* L) {
  ScriptApi::pushShape(L, int32_t(lua_tointeger(L, 1)));
  return 1;
}

class PhysicsScriptTest : public ScriptManagerTest {
protected:
  void SetUp() override {
    ScriptManagerTest::SetUp();
    s_explode.reset();
    s_impulse.reset();
    ScriptApi::ScriptPhysicsServices services;
    services.fnExplode = [](uint16_t uWorldId, const Vec3& position, int32_t iLevel, float fRadius,
                            int32_t iSource) {
      s_explode = ExplodeCall{uWorldId, position, iLevel, fRadius, iSource};
    };
    services.fnQueueImpulse = [](uint16_t uWorldId, const Vec3& position, float fRadius, float fMagnitude) {
      s_impulse = ImpulseCall{uWorldId, position, fRadius, fMagnitude};
    };
    ScriptApi::setScriptPhysicsServices(services);
    m_effects.addDefinition("Explosion - Big", 4);
  }
  void TearDown() override {
    ScriptApi::setScriptPhysicsServices({});
    ScriptManagerTest::TearDown();
  }
  void startAs(bool bHost) {
    // The world script's type answers its world; the fake types answer none.
    m_mapTypeOverrides[LuaScriptClassId::World] = {LuaScriptClassId::World, FakeObjects::setup,
                                                   FakeObjects::getRef, worldOf,
                                                   LuaClassCallbacks::getTable(LuaScriptClassId::World)};
    start(bHost);
    ScriptApi::registerPhysicsServices(*m_pManager->getLuaVM());
    lua_register(L, "vec", luaVec);
    lua_register(L, "shape", luaShape);
  }
  // Runs the code inside a callback of the instance (or outside any callback); the error text,
  // empty when it ran.
  std::string run(const std::string& sCode, int32_t iRef, bool bServerCallback) {
    if (iRef >= 0) {
      auto* pInstance = const_cast<LuaScriptInstance*>(m_pManager->findInstance(iRef));
      EXPECT_NE(pInstance, nullptr);
      m_pManager->beginGenericCallback(pInstance, "test", 1, bServerCallback ? 1 : 0);
    }
    std::string sError;
    if (luaL_dostring(L, sCode.c_str()) != 0) sError = lua_tostring(L, -1);
    lua_settop(L, 0);
    if (iRef >= 0) m_pManager->endCallback();
    return sError;
  }

  EffectManager m_effects;
};

TEST_F(PhysicsScriptTest, ExplodeHandsTheExplosionAndItsPushToTheRequestSide) {
  startAs(true);
  const int32_t iWorldRef = create(LuaScriptClassId::World, kWorldScriptObject);
  const int32_t iGameRef = create(LuaScriptClassId::Game, 3);
  ASSERT_GT(iWorldRef, 0) << m_log.all();
  ASSERT_GT(iGameRef, 0) << m_log.all();

  struct Case {
    const char* szName;
    const char* szCode;
    int32_t iRef; // -1: no callback runs
    bool bServerCallback;
    const char* szError; // part of the error text; null: runs
    bool bExplodes;
  };
  const char* const kCall = "bv.physics.explode(vec(1, 2, 3), 4, 2.5, 6, 100)";
  const Case arrCases[] = {
      {"the five arguments", kCall, iWorldRef, true, nullptr, true},
      {"nil effect, a source shape", "bv.physics.explode(vec(1, 2, 3), 4, 2.5, 6, 100, nil, shape(12))",
       iWorldRef, true, nullptr, true},
      {"a known effect with its parameters",
       "bv.physics.explode(vec(1, 2, 3), 4, 2.5, 6, 100, 'Explosion - Big', nil, {Size = 2})", iWorldRef,
       true, nullptr, true},
      {"an unknown effect: logged, still explodes",
       "bv.physics.explode(vec(1, 2, 3), 4, 2.5, 6, 100, 'Nope')", iWorldRef, true, nullptr, true},
      {"a position that is not a number", "bv.physics.explode(vec(0/0, 2, 3), 4, 2.5, 6, 100)", iWorldRef,
       true, nullptr, false},
      {"an infinite position", "bv.physics.explode(vec(1/0, 2, 3), 4, 2.5, 6, 100)", iWorldRef, true, nullptr,
       false},
      {"a radius past 64 m", "bv.physics.explode(vec(1, 2, 3), 4, 65, 6, 100)", iWorldRef, true,
       "radius must lie in [0, 64]", false},
      {"a negative impulse radius", "bv.physics.explode(vec(1, 2, 3), 4, 2.5, -1, 100)", iWorldRef, true,
       "radius must lie in [0, 64]", false},
      {"an infinite magnitude", "bv.physics.explode(vec(1, 2, 3), 4, 2.5, 6, 1/0)", iWorldRef, true,
       "finite number expected", false},
      {"a level that is no number", "bv.physics.explode(vec(1, 2, 3), 'four', 2.5, 6, 100)", iWorldRef, true,
       "integer expected, got string", false},
      {"a level past 32 bits", "bv.physics.explode(vec(1, 2, 3), 2^40, 2.5, 6, 100)", iWorldRef, true,
       "level must not be negative", false},
      {"a table where the position goes", "bv.physics.explode({}, 4, 2.5, 6, 100)", iWorldRef, true,
       "Vec3 expected", false},
      {"four arguments", "bv.physics.explode(vec(1, 2, 3), 4, 2.5, 6)", iWorldRef, true,
       "Expected at least 5 arguments", false},
      {"number keys in the parameters", "bv.physics.explode(vec(1, 2, 3), 4, 2.5, 6, 100, nil, nil, {1})",
       iWorldRef, true, "string keys", false},
      {"from a client callback", kCall, iWorldRef, false, "calling server function from client callback",
       false},
      {"outside any callback", kCall, -1, true, "no sandbox is present", false},
      {"from the game script, which has no world", kCall, iGameRef, true,
       "Calling world dependent functions in a no world script!", false},
  };
  for (const Case& c : arrCases) {
    s_explode.reset();
    s_impulse.reset();
    m_effects.takePlayedEffects();
    const std::string sError = run(c.szCode, c.iRef, c.bServerCallback);
    if (c.szError) {
      EXPECT_NE(sError.find(c.szError), std::string::npos) << c.szName << ": " << sError;
    } else {
      EXPECT_EQ(sError, "") << c.szName;
    }
    ASSERT_EQ(s_explode.has_value(), c.bExplodes) << c.szName;
    ASSERT_EQ(s_impulse.has_value(), c.bExplodes) << c.szName;
    if (!c.bExplodes) continue;
    EXPECT_EQ(s_explode->uWorldId, kWorld) << c.szName;
    EXPECT_EQ(s_explode->position, Vec3(1, 2, 3)) << c.szName;
    EXPECT_EQ(s_explode->iLevel, 4) << c.szName;
    EXPECT_FLOAT_EQ(s_explode->fRadius, 2.5f) << c.szName;
    EXPECT_EQ(s_impulse->uWorldId, kWorld) << c.szName;
    EXPECT_FLOAT_EQ(s_impulse->fRadius, 6.0f) << c.szName;
    EXPECT_FLOAT_EQ(s_impulse->fMagnitude, 100.0f) << c.szName;
  }

  // The source shape and the effect of the cases above, once more on their own.
  run("bv.physics.explode(vec(1, 2, 3), 4, 2.5, 6, 100, 'Explosion - Big', shape(12), {Size = 2})", iWorldRef,
      true);
  ASSERT_TRUE(s_explode.has_value());
  EXPECT_EQ(s_explode->iSource, 12);
  const std::vector<PlayedEffect> vecPlayed = m_effects.takePlayedEffects();
  ASSERT_EQ(vecPlayed.size(), 1u);
  EXPECT_EQ(vecPlayed[0].uNameHash, hashEffectName("Explosion - Big"));
  EXPECT_EQ(vecPlayed[0].uWorldId, kWorld);
  ASSERT_EQ(vecPlayed[0].vecParams.size(), 1u);
  EXPECT_EQ(vecPlayed[0].vecParams[0].uNameHash, hashEffectName("Size"));
  run("bv.physics.explode(vec(1, 2, 3), 4, 2.5, 6, 100, 'Nope')", iWorldRef, true);
  EXPECT_NE(m_log.all().find("Failed to network play effect with hash name: '"), std::string::npos);
}

TEST_F(PhysicsScriptTest, AClientsScriptsCannotExplode) {
  startAs(false);
  const int32_t iWorldRef = create(LuaScriptClassId::World, kWorldScriptObject);
  ASSERT_GT(iWorldRef, 0) << m_log.all();
  const std::string sError = run("bv.physics.explode(vec(1, 2, 3), 4, 2.5, 6, 100)", iWorldRef, true);
  EXPECT_NE(sError.find("Sandbox violation: calling server function from client."), std::string::npos)
      << sError;
  EXPECT_FALSE(s_explode.has_value());
  EXPECT_FALSE(s_impulse.has_value());
}

} // namespace

} // namespace physics_script_test
