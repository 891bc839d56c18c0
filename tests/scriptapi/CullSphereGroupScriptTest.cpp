// A cull sphere group as scripts use it: the spheres that overlap a sphere, the ones that enter
// and leave the range of a moving point (a leave radius keeps a sphere inside further out than it
// entered), leaving the group, and the errors of duplicates, arguments and groups that are gone.
#include "support/ScriptManagerFixture.h"

#include "core/math/Vec3.h"
#include "script/ScriptApiPush.h"
#include "scriptapi/ScriptApiCullSphereGroup.h"
#include "scriptapi/ScriptApiValues.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace cull_sphere_group_script_test {

namespace {

using Ids = std::vector<int32_t>;

// Spheres of radius 1 at x = 0, 5 and 10 (ids 3, 1, 2: kept by id), the point moving along x.
TEST(CullSphereGroupTest, EnterAndLeaveFollowThePointWithTheLeaveRadius) {
  ScriptApi::CullSphereGroup group;
  ASSERT_TRUE(group.addSphere(3, Vec3(0, 0, 0), 1.0f));
  ASSERT_TRUE(group.addSphere(1, Vec3(5, 0, 0), 1.0f));
  ASSERT_TRUE(group.addSphere(2, Vec3(10, 0, 0), 1.0f));
  EXPECT_FALSE(group.addSphere(1, Vec3(7, 0, 0), 1.0f)) << "an id is in a group once";
  EXPECT_EQ(group.getOverlaps(Vec3(4, 0, 0), 1.0f), (Ids{1}));
  EXPECT_EQ(group.getOverlaps(Vec3(3, 0, 0), 1.0f), (Ids{})) << "touching is no overlap";
  EXPECT_EQ(group.getOverlaps(Vec3(5, 0, 0), 6.0f), (Ids{1, 2, 3}));
  const struct {
    float fX, fEnter, fLeave;
    Ids left, entered;
  } rows[] = {
      {0.0f, 2.0f, 4.0f, {}, {3}},  // within reach of the first only
      {0.0f, 2.0f, 4.0f, {}, {}},   // the same look again: no change
      {3.5f, 2.0f, 4.0f, {}, {1}},  // the second enters; the first (3.5 away) stays inside
      {5.5f, 2.0f, 4.0f, {3}, {}},  // 5.5 from the first: beyond 4 + 1, it leaves
      {8.0f, 2.0f, 2.0f, {1}, {2}}, // a leave radius no larger than the enter radius
      {20.0f, 2.0f, 4.0f, {2}, {}},
  };
  for (const auto& row : rows) {
    Ids left, entered;
    group.getDelta(Vec3(row.fX, 0, 0), row.fEnter, row.fLeave, left, entered);
    EXPECT_EQ(left, row.left) << row.fX;
    EXPECT_EQ(entered, row.entered) << row.fX;
  }
  Ids left, entered;
  group.getDelta(Vec3(5, 0, 0), 6.0f, 6.0f, left, entered);
  EXPECT_EQ(entered, (Ids{1, 2, 3}));
  group.removeSphere(2);
  EXPECT_EQ(group.leave(), (Ids{1, 3})) << "a removed sphere is no longer inside";
  EXPECT_EQ(group.leave(), (Ids{}));
}

class CullSphereGroupScriptTest : public ScriptManagerTest {
protected:
  void SetUp() override {
    ScriptManagerTest::SetUp();
    ScriptApi::installCommonNamespaces();
    start(false);
    m_iRef = createChunkRunner(LuaScriptClassId::Game, 41);
    ASSERT_GT(m_iRef, 0) << m_log.all();
    ScriptApi::pushIdUserdata(L, "CullSphereGroup", 99999);
    lua_setglobal(L, "gone");
  }
  void TearDown() override {
    ScriptManagerTest::TearDown();
    LuaVM::setGlobalRegistrationList(nullptr);
  }
  int32_t m_iRef = -1;
};

TEST_F(CullSphereGroupScriptTest, ScriptsUseGroupsOnEitherSideAndAreRefusedWhatIsWrong) {
  const std::string sMake = "local v = bv.vec3.new local g = bv.cullSphereGroup.newCullSphereGroup() "
                            "g:addSphere(3, v(0, 0, 0), 1) g:addSphere(1, v(5, 0, 0), 1) ";
  const struct {
    std::string sChunk;
    bool bServer;
    std::string sResult; // the result, or a part of the error after "error: "
  } rows[] = {
      {sMake + "return table.concat(g:getOverlaps(v(4, 0, 0), 1), ',')", false, "1"},
      {sMake + "local l, e = g:getDelta(v(0, 0, 0), 2, 4) local l2, e2 = g:getDelta(v(4, 0, 0), 2, 4) "
               "return #l .. table.concat(e, ',') .. '|' .. #l2 .. table.concat(e2, ',') .. '|' .. "
               "table.concat(g:leave(), ',')",
       false, "03|01|1,3"},
      {sMake +
           "local a, b = bv.cullSphereGroup.newCullSphereGroup(), bv.cullSphereGroup.newCullSphereGroup() "
           "return tostring(b.id == a.id + 1) .. ' ' .. tostring(a == a) .. ' ' .. tostring(a == b) .. ' ' "
           ".. "
           "tostring(bv.exists(a))",
       false, "true true false true"},
      {sMake + "g:addSphere(1, v(7, 0, 0), 2)", false,
       "error: Failed to add Sphere to group, shpere already in the set"},
      {sMake + "g:addSphere(4, v(7, 0, 0), 0/0)", false, "error: finite number expected"},
      {sMake + "g:addSphere(4, v(7, 0, 0))", false, "error: Expected 4 arguments (got 3)"},
      {sMake + "g:getDelta(v(0, 0, 0), 1)", false, "error: Expected 4 arguments (got 3)"},
      {sMake + "g:removeSphere('x')", false, "error: integer expected"},
      {sMake + "g.id = 4", false, "error: Cannot modify member 'id' in userdata"},
      {"return gone:leave()", false, "error: CullSphereGroup does not exist"},
      {"return bv.cullSphereGroup.newCullSphereGroup(1)", false, "error: Expected 0 arguments (got 1)"},
  };
  for (const auto& row : rows) {
    const int iTop = lua_gettop(L);
    const std::string sResult = runChunk(m_iRef, row.sChunk, row.bServer);
    EXPECT_EQ(lua_gettop(L), iTop) << row.sChunk;
    if (row.sResult.rfind("error: ", 0) == 0)
      EXPECT_NE(sResult.find(row.sResult.substr(7)), std::string::npos) << row.sChunk << " gave " << sResult;
    else
      EXPECT_EQ(sResult, row.sResult) << row.sChunk;
  }
}

} // namespace

} // namespace cull_sphere_group_script_test
