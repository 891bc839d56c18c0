// bv.cell's lookups of a cell's interactables by tag as scripts call them: only the host's world
// scripts may, with three arguments and tags that are text; a world whose terrain is not there
// answers an empty table. Which interactables match is the cell records' own test.
#include "support/ScriptManagerFixture.h"

#include "script/ScriptApiPush.h"
#include "scriptapi/ScriptApiCell.h"

#include <memory>
#include <string>
#include <vector>

namespace cell_script_test {

namespace {

// Only this object id maps to kWorld in worldOf, so the World scripts the tests create use it. The
// Game script is created with id 3 instead.
constexpr int32_t kWorldScriptObject = 77;
constexpr uint16_t kWorld = 5;

// Stands in for the World class's own lookup of an object's world. Id 77 gives 5, and any other id
// gives back the default passed in.
uint16_t worldOf(int32_t iObjectId, uint16_t uDefault) {
  return iObjectId == kWorldScriptObject ? kWorld : uDefault;
}

// Each test calls startAs first, because create and run need a running manager. Tests that run
// scripts then create instances and hand their refs to run.
class CellScriptTest : public ScriptManagerTest {
protected:
  // The World override is stored before start, and bv.cell is registered after it, on the VM the
  // started manager holds. bHost is what separates the host tests from the client one.
  void startAs(bool bHost) {
    // Setup, reference and world lookup are test functions. The last slot keeps the World class's
    // real table from LuaClassCallbacks.
    m_mapTypeOverrides[LuaScriptClassId::World] = {LuaScriptClassId::World, FakeObjects::setup,
                                                   FakeObjects::getRef, worldOf,
                                                   LuaClassCallbacks::getTable(LuaScriptClassId::World)};
    start(bHost);
    ScriptApi::registerCellNamespace(*m_pManager->getLuaVM());
  }
  // Runs the code inside a server or client callback of the instance; the error text, empty when
  // it ran.
  std::string run(const std::string& sCode, int32_t iRef, bool bServerCallback) {
    // The cast is needed because beginGenericCallback is given a non-const instance. The code then
    // runs between begin and end, so the bindings see this instance and side as the caller.
    auto* pInstance = const_cast<LuaScriptInstance*>(m_pManager->findInstance(iRef));
    // A fatal ASSERT can't be used in a function that returns a string, so this check doesn't stop
    // the run. Callers first make sure with ASSERT_GT that the ref came from a successful create.
    EXPECT_NE(pInstance, nullptr);
    m_pManager->beginGenericCallback(pInstance, "test", 1, bServerCallback ? 1 : 0);
    std::string sError;
    // luaL_dostring runs the chunk protected, so a Lua error comes back as a nonzero result and
    // endCallback is still reached. The message is copied before lua_settop clears the stack,
    // since the pointer from lua_tostring holds only while the value is there.
    if (luaL_dostring(L, sCode.c_str()) != 0) sError = lua_tostring(L, -1);
    lua_settop(L, 0);
    m_pManager->endCallback();
    return sError;
  }
};

// The instance and the callback side vary separately, so each refusal has one cause: the World
// script in a client callback fails on the side, the Game script in a server callback fails on its
// type.
TEST_F(CellScriptTest, OnlyTheHostsWorldScriptsLookUpACellsInteractables) {
  startAs(true);
  const int32_t iWorldRef = create(LuaScriptClassId::World, kWorldScriptObject);
  const int32_t iGameRef = create(LuaScriptClassId::Game, 3);
  ASSERT_GT(iWorldRef, 0) << m_log.all();
  ASSERT_GT(iGameRef, 0) << m_log.all();
  struct Case {
    const char* szName;
    const char* szCode;
    int32_t iRef;
    bool bServerCallback;
    const char* szError; // part of the error text; null: runs
  };
  // A Lua assert that fails surfaces as error text, so the cases that should run also check their
  // result. Taking the length of nil raises too, so "#... == 0" fails if no table is returned.
  const Case cases[] = {
      {"by tag, no terrain", "assert(#bv.cell.getInteractablesByTag(0, 0, 'door') == 0)", iWorldRef, true,
       nullptr},
      {"by tags, no terrain", "assert(#bv.cell.getInteractablesByTags(0, 0, {'door', '~north'}) == 0)",
       iWorldRef, true, nullptr},
      {"from a client callback", "bv.cell.getInteractablesByTag(0, 0, 'door')", iWorldRef, false,
       "calling server function from client callback"},
      {"from the game script", "bv.cell.getInteractablesByTag(0, 0, 'door')", iGameRef, true,
       "Sandbox violation: mismatching scriptTypeID."},
      {"two arguments", "bv.cell.getInteractablesByTag(0, 0)", iWorldRef, true, "argument"},
      {"a tag that is no text", "bv.cell.getInteractablesByTags(0, 0, {'door', 4})", iWorldRef, true,
       "string expected, got number"},
      {"tags that are no table", "bv.cell.getInteractablesByTags(0, 0, 'door')", iWorldRef, true, "table"},
      {"a cell that is no number", "bv.cell.getInteractablesByTag('a', 0, 'door')", iWorldRef, true,
       "integer expected, got string"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.szName);
    const std::string sError = run(c.szCode, c.iRef, c.bServerCallback);
    // Refusals are matched by a part of the text, because Lua may put the chunk name and line in
    // front of the message.
    if (c.szError)
      EXPECT_NE(sError.find(c.szError), std::string::npos) << sError;
    else
      EXPECT_EQ(sError, "");
  }
}

TEST_F(CellScriptTest, TheOtherLookupsCheckTheirSideAndArguments) {
  startAs(true);
  const int32_t iWorldRef = create(LuaScriptClassId::World, kWorldScriptObject);
  const int32_t iGameRef = create(LuaScriptClassId::Game, 3);
  ASSERT_GT(iWorldRef, 0) << m_log.all();
  ASSERT_GT(iGameRef, 0) << m_log.all();
  // A part uuid as scripts hold one.
  ScriptApi::pushUuid(L, Uuid::fromString("c0000000-0000-4000-8000-000000000001"));
  // This pops the uuid off the stack and makes it a global that the chunks below can name.
  lua_setglobal(L, "lampUuid");
  // Spliced in without quotes, this reads as the variable, as in "getInteractablesByUuid(0, 0,
  // lampUuid)". The quoted 'lamp' in other cases is plain text and must be refused.
  const char* const szUuid = "lampUuid";
  struct Case {
    const char* szName;
    // Owns its text, since the uuid chunks are built by concatenation and a pointer into the
    // temporary string would dangle.
    std::string sCode;
    int32_t iRef;
    bool bServerCallback;
    const char* szError; // part of the error text; null: runs
  };
  // The refused sizes include values that narrowing would turn into accepted ones: 4294967299 is
  // 2^32 + 3, which cut to 32 bits is 3, and -1 cut to 8 bits is 255. The range must therefore be
  // checked on the full number.
  const Case cases[] = {
      // Nodes and tags: any callback of a script in a world; a world without terrain answers empty
      // tables.
      {"nodes by tag", "assert(#bv.cell.getNodesByTag(0, 0, 'spawn') == 0)", iWorldRef, false, nullptr},
      {"nodes by tags", "assert(#bv.cell.getNodesByTags(0, 0, {'spawn', '~north'}) == 0)", iWorldRef, true,
       nullptr},
      {"nodes of a script in no world", "bv.cell.getNodesByTag(0, 0, 'spawn')", iGameRef, true,
       "Calling world dependent functions in a no world script!"},
      {"tags", "assert(#bv.cell.getTags(0, 0) == 0)", iWorldRef, false, nullptr},
      {"nodes, two arguments", "bv.cell.getNodesByTag(0, 0)", iWorldRef, true, "argument"},
      {"node tags that are no text", "bv.cell.getNodesByTags(0, 0, {'spawn', true})", iWorldRef, true,
       "string expected, got boolean"},
      {"tags, three arguments", "bv.cell.getTags(0, 0, 0)", iWorldRef, true, "argument"},
      {"tags of a cell that is no number", "bv.cell.getTags(0, 'b')", iWorldRef, true,
       "integer expected, got string"},
      // Interactables by part and harvestables: the host's world scripts only.
      {"by uuid", std::string("assert(#bv.cell.getInteractablesByUuid(0, 0, ") + szUuid + ") == 0)",
       iWorldRef, true, nullptr},
      {"by any uuid", std::string("assert(#bv.cell.getInteractablesByAnyUuid(0, 0, {") + szUuid + "}) == 0)",
       iWorldRef, true, nullptr},
      {"by uuid from the game script", std::string("bv.cell.getInteractablesByUuid(0, 0, ") + szUuid + ")",
       iGameRef, true, "Sandbox violation: mismatching scriptTypeID."},
      {"by uuid given text", "bv.cell.getInteractablesByUuid(0, 0, 'lamp')", iWorldRef, true, "Uuid"},
      {"by any uuid with text among them",
       std::string("bv.cell.getInteractablesByAnyUuid(0, 0, {") + szUuid + ", 'lamp'})", iWorldRef, true,
       "Uuid"},
      {"harvestables of any size", "assert(#bv.cell.getHarvestables(0, 0) == 0)", iWorldRef, true, nullptr},
      {"harvestables, size nil", "assert(#bv.cell.getHarvestables(0, 0, nil) == 0)", iWorldRef, true,
       nullptr},
      {"harvestables of size 3", "assert(#bv.cell.getHarvestables(0, 0, 3) == 0)", iWorldRef, true, nullptr},
      {"harvestables of size 255", "assert(#bv.cell.getHarvestables(0, 0, 255) == 0)", iWorldRef, true,
       nullptr},
      {"harvestables of size 4", "bv.cell.getHarvestables(0, 0, 4)", iWorldRef, true, "Invalid size value"},
      {"harvestables of size -1", "bv.cell.getHarvestables(0, 0, -1)", iWorldRef, true, "Invalid size value"},
      {"harvestables of a size past 32 bits", "bv.cell.getHarvestables(0, 0, 4294967299)", iWorldRef, true,
       "Invalid size value"},
      {"harvestables of a size that is text", "bv.cell.getHarvestables(0, 0, 'big')", iWorldRef, true,
       "integer expected, got string"},
      {"harvestables, one argument", "bv.cell.getHarvestables(0)", iWorldRef, true, "at least 2"},
      {"harvestables from a client callback", "bv.cell.getHarvestables(0, 0)", iWorldRef, false,
       "calling server function from client callback"},
      {"harvestables from the game script", "bv.cell.getHarvestables(0, 0)", iGameRef, true,
       "Sandbox violation: mismatching scriptTypeID."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.szName);
    const std::string sError = run(c.sCode, c.iRef, c.bServerCallback);
    if (c.szError)
      EXPECT_NE(sError.find(c.szError), std::string::npos) << sError;
    else
      EXPECT_EQ(sError, "");
  }
}

// Calls pushCellNode on the Lua state directly, so no script instance or open callback is needed.
TEST_F(CellScriptTest, ANodeReachesScriptsWithItsPlacementTagsAndParameters) {
  startAs(true);
  // The parameters a terrain script gave the node, as its blob holds them.
  ASSERT_EQ(luaL_dostring(L, "return {kind = 'door', size = 3}"), 0);
  auto pParams = std::make_shared<BitStream>();
  // Index -1 is the table the chunk returned, still on the stack, so the stack may be cleared only
  // after this.
  LuaObjectSerializer::Serialize(L, *pParams, -1);
  lua_settop(L, 0);
  terrain::TerrainNode node;
  // The position and scale numbers all differ, so swapped components or fields would show.
  node.pos = Vec3(1.0f, 2.0f, 3.0f);
  node.rot = Quat(0.0f, 0.0f, 0.0f, 1.0f);
  node.scale = Vec3(4.0f, 5.0f, 6.0f);
  node.tags = {"spawn", "north"};
  node.params = pParams;
  // No parameters are set here, which covers the case where scripts must see params as nil.
  terrain::TerrainNode bare;
  bare.tags = {"lamp"};
  // The floats of a Vec3 or Quat field of the table on top.
  const auto floats = [&](const char* szField, const char* szKind, size_t uCount) {
    // Expects the node table on top and leaves it there, so the calls can follow one another.
    // uCount must match the kind: 3 for a Vec3, 4 for a Quat.
    lua_getfield(L, -1, szField);
    const float* p = static_cast<const float*>(luaL_checkudata(L, -1, szKind));
    std::vector<float> vec(p, p + uCount);
    lua_pop(L, 1);
    return vec;
  };
  // Twice the same node: the blob is read again from its start.
  for (const terrain::TerrainNode* pNode : {&node, &node, &bare}) {
    SCOPED_TRACE(pNode == &bare ? "bare" : "with parameters");
    ScriptApi::pushCellNode(L, *pNode);
    // Exact float comparison is fine, as the values are expected to arrive unchanged. The bare
    // node is compared with its own defaults.
    EXPECT_EQ(floats("position", "Vec3", 3), (std::vector<float>{pNode->pos.x, pNode->pos.y, pNode->pos.z}));
    EXPECT_EQ(floats("rotation", "Quat", 4),
              (std::vector<float>{pNode->rot.x, pNode->rot.y, pNode->rot.z, pNode->rot.w}));
    EXPECT_EQ(floats("scale", "Vec3", 3),
              (std::vector<float>{pNode->scale.x, pNode->scale.y, pNode->scale.z}));
    // Pops the node table and replaces the global of the previous round, so the check reads the
    // node just pushed.
    lua_setglobal(L, "node");
    const char* szCheck =
        pNode->params ? "assert(#node.tags == 2 and node.tags[1] == 'spawn' and node.tags[2] == 'north')\n"
                        "assert(node.params.kind == 'door' and node.params.size == 3)"
                      : "assert(#node.tags == 1 and node.tags[1] == 'lamp' and node.params == nil)";
    // The streamed lua_tostring is evaluated only on failure, when the error message is on top of
    // the stack. Clearing the stack has to wait until after it.
    EXPECT_EQ(luaL_dostring(L, szCheck), 0) << lua_tostring(L, -1);
    lua_settop(L, 0);
  }
}

// The callback is marked as a server one, so the refusal comes from the manager not being a host.
// The full stop in the expected text matters: it keeps the "from client callback" message from
// matching.
TEST_F(CellScriptTest, AClientsScriptsCannotLookUpInteractables) {
  startAs(false);
  const int32_t iWorldRef = create(LuaScriptClassId::World, kWorldScriptObject);
  ASSERT_GT(iWorldRef, 0) << m_log.all();
  EXPECT_NE(run("bv.cell.getInteractablesByTag(0, 0, 'door')", iWorldRef, true)
                .find("Sandbox violation: calling server function from client."),
            std::string::npos);
}

} // namespace

} // namespace cell_script_test
