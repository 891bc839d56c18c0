// bv.physics's casts and pushes and the Body kind's queries as a world script calls them, where
// no physics runs: what a cast answers when it cannot hit anything, and the argument, kind and
// side errors. (The hits and pushes themselves: tests/Boltvale/ScriptScenarioTest.cpp.)
#include "support/NetworkFakes.h"
#include "support/ScriptManagerFixture.h"

#include "scriptapi/ScriptApiValues.h"

#include <gtest/gtest.h>

#include <string>

namespace {

uint16_t worldOfObject(int32_t iObjectId, uint16_t uDefault) { return iObjectId == 40 ? 6 : uDefault; }

class PhysicsQueriesScriptTest : public ScriptManagerTest {
protected:
  void SetUp() override {
    ScriptManagerTest::SetUp();
    ScriptApi::installCommonNamespaces();
    m_mapTypeOverrides[LuaScriptClassId::World] = {LuaScriptClassId::World, FakeObjects::setup,
                                                   FakeObjects::getRef, worldOfObject,
                                                   LuaClassCallbacks::getTable(LuaScriptClassId::World)};
    start(true);
    m_iRef = createChunkRunner(LuaScriptClassId::World, 40);
    m_iNoWorldRef = createChunkRunner(LuaScriptClassId::Game, 41);
    ASSERT_GT(m_iRef, 0) << m_log.all();
  }
  void TearDown() override {
    ScriptManagerTest::TearDown();
    LuaVM::setGlobalRegistrationList(nullptr);
  }
  ScopedRole m_host{ScopedRole::Host, 1};
  int32_t m_iRef = -1;
  int32_t m_iNoWorldRef = -1;
};

TEST_F(PhysicsQueriesScriptTest, CastsThatCannotHitAndWrongArgumentsAnswerAsTheyShould) {
  const struct {
    const char* szChunk;
    bool bServer;
    const char* szResult; // the result, or a part of the error after "error: "
  } rows[] = {
      {"local hit, r = bv.physics.raycast(bv.vec3.one(), bv.vec3.one()) "
       "return tostring(hit) .. ' ' .. tostring(r.valid) .. ' ' .. r.fraction .. ' ' .. r.type",
       true, "false false 1 unknown"},
      {"local hit = bv.physics.raycast(bv.vec3.zero(), bv.vec3.one(), 5) return hit", false, "false"},
      {"local hit, r = bv.physics.spherecast(bv.vec3.one(), bv.vec3.one(), 0.5) return tostring(hit) .. "
       "r.fraction",
       true, "false1"},
      {"return bv.physics.spherecast(bv.vec3.zero(), bv.vec3.one(), 1/0)", true,
       "error: finite number expected"},
      {"return bv.physics.spherecast(bv.vec3.zero(), bv.vec3.one(), 1, bv.quat.identity())", true,
       "error: Unsupported userdata: Quat"},
      {"local hit, f = bv.physics.distanceRaycast(bv.vec3.one(), bv.vec3.zero()) return tostring(hit) .. f",
       true, "false1"},
      {"return bv.physics.distanceRaycast(bv.vec3.one())", true, "error: Expected 2 arguments (got 1)"},
      {"return bv.physics.filter.default .. ' ' .. bv.physics.filter.static .. ' ' .. bv.physics.filter.all",
       true, "38791 34690 -1"},
      {"return #bv.physics.types .. bv.physics.types[4] .. bv.physics.types[8] .. bv.physics.types[12]", true,
       "14bodyjointvision"},
      {"return bv.physics.raycast(bv.vec3.zero(), bv.vec3.one(), bv.vec3.zero())", true,
       "error: Unsupported userdata: Vec3"},
      {"return bv.physics.raycast(bv.vec3.zero())", true, "error: Expected at least 2 arguments (got 1)"},
      {"return bv.physics.raycast(bv.vec3.zero(), 1)", true, "error: Vec3 expected, got number"},
      {"return bv.physics.raycast(bv.vec3.zero(), bv.vec3.one(), nil, 'x')", true, "error: integer expected"},
      {"return bv.physics.applyImpulse(bv.vec3.zero(), bv.vec3.one())", true,
       "error: cannot apply impulse on 'Vec3'"},
      {"return bv.physics.applyImpulse(1, bv.vec3.one())", true, "error: userdata expected, got number"},
      {"return bv.physics.applyTorque(bv.vec3.zero(), bv.vec3.one())", true,
       "error: Body expected, got userdata"},
      {"return bv.physics.getGravity()", false,
       "error: Sandbox violation: calling server function from client"},
      {"return bv.physics.setGravity(1/0)", true, "error: finite number expected, got inf"},
      {"return bv.body.getVelocity(bv.vec3.zero())", true, "error: Body expected, got userdata"},
  };
  for (const auto& row : rows) {
    const std::string sResult = runChunk(m_iRef, row.szChunk, row.bServer);
    const std::string sExpected = row.szResult;
    if (sExpected.rfind("error: ", 0) == 0)
      EXPECT_NE(sResult.find(sExpected.substr(7)), std::string::npos) << row.szChunk << " gave " << sResult;
    else
      EXPECT_EQ(sResult, sExpected) << row.szChunk;
  }
  // The casts belong to a world: a script without one is refused.
  EXPECT_NE(runChunk(m_iNoWorldRef, "return bv.physics.raycast(bv.vec3.zero(), bv.vec3.one())", true)
                .find("Calling world dependent functions in a no world script!"),
            std::string::npos);
}

} // namespace
