// bv.pathNode, the PathNode handle and bv.pathfinder as a world script on the host calls them:
// nodes made in the script's world and taken into the graph on the pathfinder's next update, links
// with their actions, conditions and penalty, nodes around a place by world, a character's path as
// steps to nodes, and the argument, side and lookup errors.
#include "support/NetworkFakes.h"
#include "support/ScriptManagerFixture.h"

#include "character/Character.h"
#include "character/CharacterManager.h"
#include "network/UniqueIdProvider.h"
#include "script/ScriptApiPush.h"
#include "scriptapi/ScriptApiValues.h"
#include "unit/PathNode.h"
#include "unit/Pathfinder.h"

#include <gtest/gtest.h>
#include <lua.hpp>

#include <string>

namespace pathfinder_script_test {

namespace {

// Builds a small graph by running Lua chunks in a world script, then checks it from C++ through
// the Pathfinder and from Lua through further chunks. Nodes made or destroyed by a chunk enter or
// leave the graph at synchronise, so the tests call it between such a change and the checks that
// rely on it. Handles survive from one chunk to the next in the bv table. A second script in a
// neighbouring world shows that lookups stay within the caller's world.
constexpr uint16_t kWorld = 6;
constexpr int32_t kWorldObject = 40;
constexpr int32_t kOtherWorldObject = 41;

// Serves as the world lookup in the World type's table: object 40 is in world 6, object 41 in
// world 7, and another id gets the default passed in.
uint16_t worldOfObject(int32_t iObjectId, uint16_t uDefault) {
  return iObjectId == kWorldObject ? kWorld : iObjectId == kOtherWorldObject ? kWorld + 1 : uDefault;
}

class PathfinderScriptTest : public ScriptManagerTest {
protected:
  void SetUp() override {
    ScriptManagerTest::SetUp();
    ScriptApi::installCommonNamespaces();
    // The global points at a member of this fixture and is set before any chunk can make a node or
    // a character.
    g_rigworkUniqueIdProvider = &m_ids;
    // Walking between two places is answered with true whatever they are, so the paths below do
    // not depend on terrain or obstacles.
    m_pathfinder.setWalkTest([](const Vec3&, const Vec3&, float, float, const Character&) { return true; });
    m_mapTypeOverrides[LuaScriptClassId::World] = {LuaScriptClassId::World, FakeObjects::setup,
                                                   FakeObjects::getRef, worldOfObject,
                                                   LuaClassCallbacks::getTable(LuaScriptClassId::World)};
    start(true);
    m_iRef = createChunkRunner(LuaScriptClassId::World, kWorldObject);
    m_iOtherRef = createChunkRunner(LuaScriptClassId::World, kOtherWorldObject);
    ASSERT_GT(m_iRef, 0) << m_log.all();
  }
  // The id provider is a member, so the global pointer is cleared here; it would dangle once the
  // fixture is destroyed.
  void TearDown() override {
    g_rigworkUniqueIdProvider = nullptr;
    ScriptManagerTest::TearDown();
    LuaVM::setGlobalRegistrationList(nullptr);
  }
  // Defaults to the server side, because the path node calls are refused on the client side.
  std::string call(const std::string& sChunk, bool bServer = true) {
    return runChunk(m_iRef, sChunk, bServer);
  }

  ScopedRole m_host{ScopedRole::Host, 1};
  UniqueIdProvider m_ids;
  CharacterManager m_characters;
  Pathfinder m_pathfinder;
  int32_t m_iRef = -1;
  int32_t m_iOtherRef = -1;
};

TEST_F(PathfinderScriptTest, NodesLinksAndPathsGoThroughThePathfinder) {
  // A row of nodes along y, linked one way, the middle link with an action, a condition and a
  // penalty.
  EXPECT_EQ(call("bv.nodes = {} for i = 0, 3 do bv.nodes[i] = bv.pathNode.createPathNode(bv.vec3.new(0, i * "
                 "4, 0), i) "
                 "end return bv.exists(bv.nodes[0]) and type(bv.nodes[0])"),
            "PathNode")
      << "a new node exists before the graph takes it in";
  // The four nodes already have handles in Lua but still wait outside the graph.
  EXPECT_EQ(m_pathfinder.getNodeCount(), 0u);
  // Links can be made while the nodes are waiting; they are found on the nodes after the update
  // below.
  EXPECT_EQ(call("bv.nodes[0]:connect(bv.nodes[1]) "
                 "bv.nodes[1]:connect(bv.nodes[2], { { name = 0 } }, { { variable = 0, condition = 1, value "
                 "= 2 } }, 3) "
                 "bv.nodes[2]:connect(bv.nodes[3], nil, nil) return 'linked'"),
            "linked");
  m_pathfinder.synchronise();
  EXPECT_EQ(m_pathfinder.getNodeCount(), 4u);
  // Nodes stand 4 apart, so a range of 0 to 0.1 around (0, 4, 0) picks out just the second one,
  // from which the middle link starts.
  const std::shared_ptr<PathNode> pMiddle =
      m_pathfinder.getSortedNodes(kWorld, Vec3(0, 4, 0), 0.0f, 0.1f).front();
  ASSERT_EQ(pMiddle->m_vecPathLinks.size(), 1u);
  const PathLink& link = pMiddle->m_vecPathLinks[0];
  EXPECT_FLOAT_EQ(link.fPenalty, 3.0f);
  // The length is the plain distance from y = 4 to y = 8; the penalty of 3 is kept apart and not
  // multiplied in.
  EXPECT_FLOAT_EQ(link.fLength, 4.0f);
  ASSERT_EQ(link.vecActions.size(), 1u);
  EXPECT_EQ(link.vecActions[0].m_eActionType, 0);
  // The chunk gave the action a name and no times, so 0.15 and 0.5 are the defaults for start and
  // end.
  EXPECT_FLOAT_EQ(link.vecActions[0].fStart, 0.15f);
  EXPECT_FLOAT_EQ(link.vecActions[0].fEnd, 0.5f);
  ASSERT_EQ(link.vecConditions.size(), 1u);
  EXPECT_EQ(link.vecConditions[0].uCondition, 1);
  EXPECT_FLOAT_EQ(link.vecConditions[0].fValue, 2.0f);

  // From y = 9 the nodes at 0, 4, 8 and 12 are 9, 5, 1 and 3 away. Three lie within 6, and nearest
  // first gives 8, 12, 4.
  EXPECT_EQ(call("local n = bv.pathfinder.getSortedNodes(bv.vec3.new(0, 9, 0), 0, 6) "
                 "return #n .. ' ' .. n[1]:getPosition().y .. ' ' .. n[2]:getPosition().y"),
            "3 8 12");
  // The range of 100 would cover all four nodes, but this script is in world 7 and they are in
  // world 6.
  EXPECT_EQ(runChunk(m_iOtherRef, "return #bv.pathfinder.getSortedNodes(bv.vec3.zero(), 0, 100)", true), "0");
  // Height is property 0, which is what variable = 0 means in the link's condition above and in
  // the path calls below.
  EXPECT_EQ(call("return bv.pathfinder.conditionProperty.height .. bv.pathfinder.conditionProperty.target .. "
                 "bv.pathfinder.conditionProperty.none"),
            "012");

  // A character at the first node: the path's steps end at the last; a height below the
  // middle link's condition (height >= 2) finds no way.
  CharacterCreateInfo info;
  info.position = Vec3(0, 0, 0);
  std::shared_ptr<Character> pWalker = m_characters.createCharacter(info, true);
  ASSERT_NE(pWalker, nullptr);
  // The character is passed to Lua as a handle made from its id, kept as bv.walker for the two
  // path calls.
  lua_getglobal(L, "bv");
  ScriptApi::pushCharacter(L, pWalker->getId());
  lua_setfield(L, -2, "walker");
  lua_pop(L, 1);
  // The given height of 5 meets the middle link's condition, so the whole row can be walked.
  EXPECT_EQ(
      call("local steps = bv.pathfinder.getPath(bv.walker, bv.vec3.new(0, 12, 0), true, "
           "{ { variable = 0, value = 5 } }) return #steps .. ' ' .. steps[#steps].toNode:getPosition().y"),
      "4 12"); // the first step is to the node the walker starts at
  // A height of 1 fails that condition, and the one-way row offers no detour round the middle
  // link. The answer is an empty table and not an error.
  EXPECT_EQ(call("return #bv.pathfinder.getPath(bv.walker, bv.vec3.new(0, 12, 0), true, { { variable = 0, "
                 "value = 1 } })"),
            "0");

  // Removal waits for the next update too.
  EXPECT_EQ(call("bv.nodes[3]:destroy() return bv.exists(bv.nodes[3])"), "true");
  m_pathfinder.synchronise();
  EXPECT_EQ(call("return bv.exists(bv.nodes[3])"), "false");
  // The Lua handle outlives its node: exists answers false for it, while a method call raises.
  EXPECT_NE(call("return bv.nodes[3]:getPosition()").find("PathNode does not exist"), std::string::npos);
}

TEST_F(PathfinderScriptTest, ArgumentsAndSidesAreChecked) {
  // Two valid nodes for the rows to work on, at (0, 0, 0) and (1, 1, 1).
  ASSERT_EQ(call("bv.a = bv.pathNode.createPathNode(bv.vec3.zero(), 0) bv.b = "
                 "bv.pathNode.createPathNode(bv.vec3.one(), "
                 "0) return 'made'"),
            "made");
  // The chunks write NaN as 0/0 and infinity as 1/0. The penalty's bound is strict: 0 is refused,
  // and so is a negative number as small as -1e-30.
  const struct {
    const char* szChunk;
    bool bServer;
    const char* szError;
  } rows[] = {
      {"return bv.pathNode.createPathNode(bv.vec3.zero(), 0)", false,
       "Sandbox violation: calling server function from client callback."},
      {"return bv.a:getPosition()", false,
       "Sandbox violation: calling server function from client callback."},
      {"return bv.pathNode.createPathNode(0, 0)", true, "Vec3 expected, got number"},
      {"return bv.pathNode.createPathNode(bv.vec3.zero(), 0/0)", true, "finite number expected, got"},
      {"return bv.pathNode.createPathNode(bv.vec3.zero())", true, "Expected 2 arguments (got 1)"},
      {"return bv.a:connect()", true, "Expected at least 2 arguments (got 1)"},
      {"return bv.a:connect(bv.vec3.zero())", true, "PathNode expected, got userdata"},
      {"return bv.a:connect(bv.b, 3)", true, "table expected, got number"},
      {"return bv.a:connect(bv.b, { 3 })", true, "table expected, got number"},
      {"return bv.a:connect(bv.b, nil, { { [1] = 2 } })", true, "string expected, got number"},
      {"return bv.a:connect(bv.b, nil, { { variable = 'x' } })", true, "integer expected, got string"},
      {"return bv.a:connect(bv.b, { { start = 1/0 } })", true, "finite number expected, got inf"},
      {"return bv.a:connect(bv.b, nil, nil, 1/0)", true, "finite number expected, got inf"},
      {"return bv.a:connect(bv.b, nil, nil, 0)", true, "The link penalty must be greater than 0"},
      {"return bv.a:connect(bv.b, nil, nil, -1)", true, "The link penalty must be greater than 0"},
      {"return bv.a:connect(bv.b, nil, nil, -1e-30)", true, "The link penalty must be greater than 0"},
      {"return bv.pathfinder.getPath(bv.a, bv.vec3.zero())", true, "Character expected, got userdata"},
      {"bv.a.x = 1", true, "Unknown member 'x' in userdata"},
  };
  for (const auto& row : rows) {
    const std::string sResult = call(row.szChunk, row.bServer);
    EXPECT_NE(sResult.find(row.szError), std::string::npos) << row.szChunk << " gave " << sResult;
  }
  m_pathfinder.synchronise();
  // The two nodes are bv.a and bv.b, so the refused createPathNode rows left nothing waiting for
  // the update.
  EXPECT_EQ(m_pathfinder.getNodeCount(), 2u) << "nothing made or linked by a failing call";
  // Two handles to the same node compare equal, although one was kept from its creation and the
  // other comes from the lookup. The other node is about 1.73 away and so outside the range of
  // 0.1.
  EXPECT_EQ(call("return bv.a == bv.pathfinder.getSortedNodes(bv.vec3.zero(), 0, 0.1)[1]"), "true");
}

} // namespace

} // namespace pathfinder_script_test
