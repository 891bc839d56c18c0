// bv.physics's casts and pushes and the Body kind's queries as a world script calls them, where
// no physics runs: what a cast answers when it cannot hit anything, and the argument, kind and
// side errors. (The hits and pushes themselves: tests/Boltvale/shell/ScriptScenarioTest.cpp.)
#include "support/NetworkFakes.h"
#include "support/ScriptManagerFixture.h"

#include "physics/PhysicsTypes.h"
#include "script/ScriptApiPush.h"
#include "scriptapi/ScriptApiRaycastResult.h"
#include "scriptapi/ScriptApiValues.h"

#include <gtest/gtest.h>

#include <string>

namespace physics_queries_script_test {

namespace {

// Runs tables of short Lua chunks against bv.physics and compares each answer as text. An expected
// text that begins with "error: " is looked for inside the result, and other texts must match it
// whole. The lookup below puts object 40 in world 6 and leaves other ids at the default; the
// fixture makes one script for that object and another without a world. As no cast here can hit,
// the second test fills a RaycastResult in C++, stores it on the script instance and reads it back
// through Lua.
uint16_t worldOfObject(int32_t iObjectId, uint16_t uDefault) { return iObjectId == 40 ? 6 : uDefault; }

// Keeps two scripts side by side, one in a world and one outside, so the same call can be shown to
// work in the first and to be refused in the second.
class PhysicsQueriesScriptTest : public ScriptManagerTest {
protected:
  // The namespaces and the World type are in place before start, and both scripts are made after
  // it.
  void SetUp() override {
    ScriptManagerTest::SetUp();
    ScriptApi::installCommonNamespaces();
    // The type's last two entries decide where a script lives and which callbacks it has:
    // worldOfObject answers for the world, and the callbacks are the World class's own table.
    m_mapTypeOverrides[LuaScriptClassId::World] = {LuaScriptClassId::World, FakeObjects::setup,
                                                   FakeObjects::getRef, worldOfObject,
                                                   LuaClassCallbacks::getTable(LuaScriptClassId::World)};
    start(true);
    // Object 40 is the id worldOfObject knows, so this script runs in world 6 and may cast.
    m_iRef = createChunkRunner(LuaScriptClassId::World, 40);
    // A Game script has no world here. Casting calls from it must raise, even multicast with an
    // empty list, which in the world script simply answers an empty table.
    m_iNoWorldRef = createChunkRunner(LuaScriptClassId::Game, 41);
    ASSERT_GT(m_iRef, 0) << m_log.all();
  }
  // Clears the static registration list after the base fixture is down, so the next test in this
  // process starts without it.
  void TearDown() override {
    ScriptManagerTest::TearDown();
    LuaVM::setGlobalRegistrationList(nullptr);
  }
  ScopedRole m_host{ScopedRole::Host, 1};
  int32_t m_iRef = -1;
  int32_t m_iNoWorldRef = -1;
};

// A cast that misses still gives a complete answer: false, and a result that is not valid, with
// fraction 1 and type unknown. With multicast each entry of the answer is a pair, so r[1][1] is
// the first cast's hit flag and r[1][2] its result. A cast in the list may leave out its type or
// its start point.
TEST_F(PhysicsQueriesScriptTest, CastsThatCannotHitAndWrongArgumentsAnswerAsTheyShould) {
  // The NaN rows get their vector from a rotation looking along a zero vector, and the multicast
  // row first proves that it is NaN by comparing it with itself. The limit of 4096 casts is
  // inclusive: 4096 give 4096 answers, 4097 raise. For the type names, "14bodyjointvision" is the
  // length 14 followed by entries 4, 8 and 12.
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
      // A target cast too short to hit anything does not look at its target.
      {"local hit, r = bv.physics.raycastTarget(bv.vec3.one(), bv.vec3.one(), 5) "
       "return tostring(hit) .. ' ' .. r.type",
       false, "false unknown"},
      {"return bv.physics.raycastTarget(bv.vec3.zero(), bv.vec3.one(), bv.vec3.zero())", true,
       "error: Unsupported userdata: Vec3"},
      {"return bv.physics.raycastTarget(bv.vec3.zero(), bv.vec3.one(), 5)", true,
       "error: Unsupported userdata: number"},
      {"return bv.physics.raycastTarget(bv.vec3.zero(), bv.vec3.one())", true,
       "error: Expected 3 arguments (got 2)"},
      {"return #bv.physics.multicast({})", true, "0"},
      {"local r = bv.physics.multicast({ { type = 'box', startPoint = bv.vec3.zero(), endPoint = "
       "bv.vec3.one() "
       "}, { startPoint = bv.vec3.zero(), endPoint = bv.vec3.one() } }) "
       "return #r .. ' ' .. tostring(r[1][1]) .. ' ' .. tostring(r[1][2].valid) .. ' ' .. r[2][2].fraction",
       true, "2 false false 1"},
      // One point with a NaN voids the whole batch.
      {"local nan = bv.quat.lookRotation(bv.vec3.zero(), bv.vec3.zero()) * bv.vec3.one() "
       "return tostring(nan.x ~= nan.x) .. #bv.physics.multicast({ { endPoint = bv.vec3.one() }, { "
       "startPoint = nan } })",
       true, "true0"},
      {"return bv.physics.multicast({ { 2 } })", true,
       "error: Expected a table with string keys. Found a number key."},
      {"return bv.physics.multicast({ { type = 5 } })", true, "error: string expected, got number"},
      {"return bv.physics.multicast({ { mask = 'x' } })", true, "error: integer expected, got string"},
      {"return bv.physics.multicast({ { radius = 1/0 } })", true, "error: finite number expected"},
      {"return bv.physics.multicast({ { ignoreObject = bv.quat.identity() } })", true,
       "error: Unsupported userdata: Quat"},
      {"return bv.physics.multicast({ 5 })", true, "error: table expected, got number"},
      {"return bv.physics.multicast(5)", true, "error: table expected, got number"},
      // The casts of one call are bounded by count.
      {"local t = {} for i = 1, 4096 do t[i] = { endPoint = bv.vec3.one() } end return "
       "#bv.physics.multicast(t)",
       true, "4096"},
      {"local t = {} for i = 1, 4097 do t[i] = { endPoint = bv.vec3.one() } end return "
       "#bv.physics.multicast(t)",
       true, "error: bv.physics.multicast takes at most 4096 casts (got 4097)"},
      {"return bv.physics.sphereContactCount(bv.quat.lookRotation(bv.vec3.zero(), bv.vec3.zero()) * "
       "bv.vec3.one(), 1)",
       false, "0"},
      {"return bv.physics.sphereContactCount(bv.vec3.zero(), 1, 1)", true, "error: boolean expected"},
      {"local c = bv.physics.getSphereContacts(bv.vec3.zero(), 1) "
       "return #c.bodies .. #c.characters .. #c.harvestables .. #c.lifts",
       true, "0000"},
      {"return bv.physics.getSphereContacts(bv.vec3.zero(), 1)", false,
       "error: Sandbox violation: calling server function from client"},
      {"return bv.physics.getSphereContacts(bv.vec3.zero(), 0/0)", true, "error: finite number expected"},
      {"return type(bv.physics.getGroundMaterial(bv.vec3.zero()))", false, "string"},
      {"return bv.physics.getGroundMaterial(1)", true, "error: Vec3 expected, got number"},
  };
  // All rows run in the same instance. They keep their values in locals, so no row depends on an
  // earlier one.
  for (const auto& row : rows) {
    // The side is part of each case: raycast, sphereContactCount and getGroundMaterial answer on
    // the client side too, while getGravity and getSphereContacts are refused there.
    const std::string sResult = runChunk(m_iRef, row.szChunk, row.bServer);
    const std::string sExpected = row.szResult;
    // Searching backwards from position 0 can match at the start alone, so this is a prefix test.
    // The prefix is 7 characters long, and substr(7) leaves the bare message: "error: Body
    // expected, got userdata" is searched for as "Body expected, got userdata".
    if (sExpected.rfind("error: ", 0) == 0)
      EXPECT_NE(sResult.find(sExpected.substr(7)), std::string::npos) << row.szChunk << " gave " << sResult;
    else
      EXPECT_EQ(sResult, sExpected) << row.szChunk;
  }
  // The casts belong to a world: a script without one is refused.
  for (const char* szChunk :
       {"return bv.physics.raycast(bv.vec3.zero(), bv.vec3.one())", "return bv.physics.multicast({})",
        "return bv.physics.sphereContactCount(bv.vec3.zero(), 1)",
        "return bv.physics.getGroundMaterial(bv.vec3.zero())"})
    EXPECT_NE(runChunk(m_iNoWorldRef, szChunk, true)
                  .find("Calling world dependent functions in a no world script!"),
              std::string::npos)
        << szChunk;
}

// The filter's masks and the list of object type names, as every script reads them; and a cast's
// result: each member reads its own part of the record the cast filled (the start, the way, the
// hit in the world and in the hit object's frame), none may be written.
TEST_F(PhysicsQueriesScriptTest, FilterMasksTypeNamesAndTheMembersOfACastsResult) {
  // Every vector gets a value of its own, so a member that read another one's field would give a
  // different text.
  RaycastResult hit;
  // The flag is a number here and reaches Lua as a boolean: the row below expects "true".
  hit.valid = 1;
  hit.originWorld = btVector3(1, 2, 3);
  hit.directionWorld = btVector3(0, 0, -10);
  hit.normalWorld = btVector3(0, 0, 1);
  // Differs from the world normal on purpose of the check: for an unrotated object the two would
  // be equal, and a mix-up would pass unnoticed.
  hit.normalLocal = btVector3(1, 0, 0);
  // Agrees with the other fields: half of the way (0, 0, -10) from the start (1, 2, 3) is z = 3 -
  // 5 = -2.
  hit.pointWorld = btVector3(1, 2, -2);
  // Halves, quarters and eighths are exact in a float, so Lua prints them back without rounding
  // digits.
  hit.pointLocal = btVector3(0.5f, -0.25f, 0.125f);
  // Reaches Lua as the name "body", the fourth entry in the list of type names.
  hit.type = PhysicsProxyType::Body;
  hit.fraction = 0.5f;
  // The record becomes a field of the instance's own table, so chunks on either side read it as
  // self.hit. The setfield pops the pushed record, and the last pop removes the table.
  lua_rawgeti(L, LUA_REGISTRYINDEX, m_iRef);
  ScriptApi::pushRaycastResult(L, hit);
  lua_setfield(L, -2, "hit");
  lua_pop(L, 1);
  // Builds a chunk that joins one member's x, y and z with spaces: for "pointWorld" it returns "1
  // 2 -2".
  const auto vector = [](const char* szMember) {
    return std::string("local self = ... local v = self.hit.") + szMember +
           " return v.x .. ' ' .. v.y .. ' ' .. v.z";
  };
  // The masks are single bits that combine by addition. The default filter of the test above,
  // 38791, exceeds static's 34690 by 4101, which is 1 + 4 + 4096: dynamicBody, character and
  // joints. The name "joint" stands twice in the type list, at 5 and at 8, so a name does not
  // identify one entry. Writing a known member and reading an unknown one raise different errors.
  const struct {
    std::string sChunk;
    bool bServer;
    const char* szResult; // the result, or a part of the error after "error: "
  } rows[] = {
      {"local f = bv.physics.filter return f.dynamicBody .. ' ' .. f.staticBody .. ' ' .. f.character .. ' ' "
       ".. "
       "f.areaTrigger .. ' ' .. f.joints .. ' ' .. f.terrainSurface .. ' ' .. f.terrainAsset .. ' ' .. "
       "f.harvestable .. ' ' .. f.voxelTerrain",
       false, "1 2 4 8 4096 128 256 512 32768"},
      {"return table.concat(bv.physics.types, ' ')", false,
       "limiter terrainSurface terrainAsset body joint lift character joint harvestable ragdoll areaTrigger "
       "vision voxelTerrain tunnelCatcher"},
      {vector("originWorld"), true, "1 2 3"},
      {vector("directionWorld"), true, "0 0 -10"},
      {vector("normalWorld"), true, "0 0 1"},
      {vector("normalLocal"), false, "1 0 0"},
      {vector("pointWorld"), true, "1 2 -2"},
      {vector("pointLocal"), false, "0.5 -0.25 0.125"},
      {"local self = ... return tostring(self.hit.valid) .. ' ' .. self.hit.type .. ' ' .. self.hit.fraction",
       true, "true body 0.5"},
      {"local self = ... self.hit.pointWorld = bv.vec3.zero()", true,
       "error: Cannot modify member 'pointWorld' in userdata"},
      {"local self = ... self.hit.normalLocal = bv.vec3.zero()", true,
       "error: Cannot modify member 'normalLocal' in userdata"},
      {"local self = ... return self.hit.height", true, "error: Unknown member 'height' in userdata"},
  };
  // The two writing rows must raise and leave the record alone, because the check after the loop
  // reads pointWorld and normalLocal again from the same self.hit.
  for (const auto& row : rows) {
    const std::string sResult = runChunk(m_iRef, row.sChunk, row.bServer);
    const std::string sExpected = row.szResult;
    // As above, an expected error is matched as a part of the result, while the values must match
    // in full, including the spaces between them.
    if (sExpected.rfind("error: ", 0) == 0)
      EXPECT_NE(sResult.find(sExpected.substr(7)), std::string::npos) << row.sChunk << " gave " << sResult;
    else
      EXPECT_EQ(sResult, sExpected) << row.sChunk;
  }
  // The refused writes left the result as the cast made it.
  EXPECT_EQ(runChunk(m_iRef, "local self = ... return self.hit.pointWorld.z .. ' ' .. self.hit.normalLocal.x",
                     true),
            "-2 1");
}

} // namespace

} // namespace physics_queries_script_test
