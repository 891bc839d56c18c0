// The scripted tool: a tool whose definition names a script class gets a LuaTool, whose script
// instance is made by the script manager and told of equips, asked for its input and its answers,
// each only while the class defines the callback and the tool lives.
#include "Boltvale/player/LuaTool.h"
#include "Boltvale/bindings/wrap_LocalPlayer.h"
#include "Boltvale/player/ClientTool.h"
#include "body/Joint.h"
#include "body/RigidBody.h"
#include "creation/ChildShape.h"
#include "creation/CreationManager.h"
#include "gameplay/Tool.h"
#include "gameplay/ToolManager.h"
#include "network/NetObj.h"
#include "renderer/TransformManager.h"
#include "script/ScriptApiPush.h"
#include "scriptapi/LuaToolScriptType.h"
#include "scriptapi/ScriptApiHandles.h"
#include "scriptapi/ScriptApiValues.h"
#include "support/ScriptManagerFixture.h"
#include "support/TempDir.h"
#include "visualization/Visualization.h"

#include <fstream>

namespace lua_tool_test {

namespace {

const Uuid kProbeKind = Uuid::fromString("e1000000-0000-4000-8000-0000000000a1");
const Uuid kEquipOnlyKind = Uuid::fromString("e1000000-0000-4000-8000-0000000000a2");
const Uuid kEmptyScriptKind = Uuid::fromString("e1000000-0000-4000-8000-0000000000a3");
const Uuid kPlainKind = Uuid::fromString("e1000000-0000-4000-8000-0000000000a4");
const Uuid kChunkKind = Uuid::fromString("e1000000-0000-4000-8000-0000000000a5");

class LuaToolTest : public ScriptManagerTest {
protected:
  void SetUp() override {
    ScriptManagerTest::SetUp();
    ScriptApi::installCommonNamespaces();
    std::ofstream(m_dir / "tools.json") << R"({"toolList": [
      {"uuid": "e1000000-0000-4000-8000-0000000000a1", "script": {"file": "$GAME_DATA/Scripts/test/ToolProbe.lua",
        "class": "ToolProbe", "data": {"reach": 7.5}}},
      {"uuid": "e1000000-0000-4000-8000-0000000000a2", "script": {"file": "$GAME_DATA/Scripts/test/ToolProbe.lua",
        "class": "EquipOnlyToolProbe"}},
      {"uuid": "e1000000-0000-4000-8000-0000000000a3", "script": {}, "connect": {}},
      {"uuid": "e1000000-0000-4000-8000-0000000000a4", "lift": {}},
      {"uuid": "e1000000-0000-4000-8000-0000000000a5", "script": {"file": "$GAME_DATA/Scripts/test/Chunk.lua",
        "class": "Chunk"}}
    ]})";
    DirectoryManager::addKey("$TOOLTEST_DATA", m_dir.str());
    m_tools.loadToolSet("$TOOLTEST_DATA/tools.json", 0);
    // The tools' scripts are in world 1 (they have no owner here to give them one).
    LuaScriptType type = LuaToolScript::scriptType();
    type.fnGetWorldId = [](int32_t, uint16_t) -> uint16_t { return 1; };
    m_mapTypeOverrides[LuaScriptClassId::Tool] = type;
    m_pExtraRegistrations = ScriptApi::getClientRegistrations();
    start(true);
  }
  void TearDown() override {
    m_tools.releaseTools();
    ScriptManagerTest::TearDown();
  }

  // A tool of the kind with its implementation made and bound, as the tool manager makes it.
  std::shared_ptr<LuaTool> makeTool(const Uuid& kind, uint32_t uId) {
    auto pTool = std::make_shared<Tool>(uId, kind);
    m_tools.addTool(pTool);
    m_vecTools.push_back(pTool);
    return std::dynamic_pointer_cast<LuaTool>(m_tools.getToolImplementation(pTool));
  }
  std::string calls(const LuaTool& tool) { return field(tool.getScriptReference(), "calls"); }
  // A tool whose script runs the chunks of the test.
  int32_t makeChunkTool(uint32_t uId) {
    registerScriptedTools(m_tools);
    const std::shared_ptr<LuaTool> pTool = makeTool(kChunkKind, uId);
    m_pManager->update();
    return pTool ? pTool->getScriptReference() : -1;
  }

  TempDir m_dir;
  ToolManager m_tools;
  std::vector<std::shared_ptr<Tool>> m_vecTools;
};

TEST_F(LuaToolTest, EveryScriptDefinitionMakesALuaToolOfItsFileClassAndData) {
  EXPECT_EQ(registerScriptedTools(m_tools), 4u) << "the four definitions with a script";
  const std::shared_ptr<LuaTool> pProbe = makeTool(kProbeKind, 11);
  ASSERT_NE(pProbe, nullptr);
  EXPECT_EQ(pProbe->getFile(), "$GAME_DATA/Scripts/test/ToolProbe.lua");
  EXPECT_EQ(pProbe->getClassName(), "ToolProbe");
  EXPECT_EQ(pProbe->getData()["reach"].asDouble(), 7.5);
  // A script without file or class still makes a LuaTool, and before the other kinds it names.
  const std::shared_ptr<LuaTool> pEmpty = makeTool(kEmptyScriptKind, 12);
  ASSERT_NE(pEmpty, nullptr);
  EXPECT_EQ(pEmpty->getFile(), "");
  EXPECT_EQ(pEmpty->getClassName(), "");
  EXPECT_TRUE(pEmpty->getData().isNull());
  // The lift kind without a script has no implementation here.
  auto pPlain = std::make_shared<Tool>(13, kPlainKind);
  m_tools.addTool(pPlain);
  EXPECT_EQ(m_tools.getToolImplementation(pPlain), nullptr);
}

// A tool set naming a script no tool could run says so as the sets load: outside a Scripts folder,
// or not a Lua file; the sound ones say nothing.
TEST_F(LuaToolTest, AScriptPathNoToolCouldRunIsNamedAsTheSetsLoad) {
  std::ofstream(m_dir / "bad.json") << R"({"toolList": [
      {"uuid": "e1000000-0000-4000-8000-0000000000b1", "script": {"file": "$GAME_DATA/Tools/Probe.lua", "class": "P"}},
      {"uuid": "e1000000-0000-4000-8000-0000000000b2", "script": {"file": "$GAME_DATA/Scripts/probe.txt", "class": "P"}}
    ]})";
  m_tools.loadToolSet("$TOOLTEST_DATA/bad.json", 0);
  m_log.clear();
  registerScriptedTools(m_tools);
  EXPECT_EQ(m_log.count("LuaVM: Invalid file location: '$GAME_DATA/Tools/Probe.lua'"), 1u) << m_log.all();
  EXPECT_EQ(m_log.count("LuaVM: Invalid call point location: '$GAME_DATA/Scripts/probe.txt'"), 1u)
      << m_log.all();
  EXPECT_EQ(m_log.count("ToolProbe.lua"), 0u) << "a sound path is not named";
}

TEST_F(LuaToolTest, TheInstanceGetsItsToolAndDataAndAnEquipBeforeItExistsReachesItAtTheNextTick) {
  registerScriptedTools(m_tools);
  const std::shared_ptr<LuaTool> pTool = makeTool(kProbeKind, 21);
  ASSERT_NE(pTool, nullptr);
  EXPECT_EQ(pTool->getScriptReference(), -2) << "the instance is made when the manager runs";
  EXPECT_FALSE(pTool->onAction("equip", true)) << "a scripted tool never takes an action";
  m_pManager->update();
  ASSERT_GT(pTool->getScriptReference(), 0);
  // self.tool holds the tool's id.
  lua_rawgeti(L, LUA_REGISTRYINDEX, pTool->getScriptReference());
  lua_getfield(L, -1, "tool");
  ASSERT_EQ(lua_type(L, -1), LUA_TUSERDATA);
  EXPECT_EQ(*static_cast<const int32_t*>(lua_touserdata(L, -1)), 21);
  lua_pop(L, 2);
  EXPECT_EQ(field(pTool->getScriptReference(), "hasData"), "true");
  EXPECT_EQ(field(pTool->getScriptReference(), "dataReach"), "7.5");
  EXPECT_EQ(calls(*pTool), "") << "the equip waits for the tick";
  pTool->tick(0.025f);
  m_pManager->update();
  EXPECT_EQ(calls(*pTool), "equip true");
  EXPECT_TRUE(pTool->isScriptEquipped());
  EXPECT_FALSE(pTool->onAction("unequip", false));
  m_pManager->update();
  EXPECT_EQ(calls(*pTool), "equip true,unequip false");
  EXPECT_FALSE(pTool->isScriptEquipped());

  // An equip and an unequip both before the instance exists: the script hears of neither.
  const std::shared_ptr<LuaTool> pOther = makeTool(kProbeKind, 22);
  pOther->onAction("equip", true);
  pOther->onAction("unequip", true);
  m_pManager->update();
  pOther->tick(0.025f);
  m_pManager->update();
  EXPECT_EQ(calls(*pOther), "");
  EXPECT_FALSE(pOther->isScriptEquipped());
}

// The set-up fills in the tool's fields on the instance table and runs none of the script on the
// way: a reference that holds no table (released, or of a VM that was reset) is refused with a
// logged error and leaves the tool as it was; a table whose metatable refuses new fields still
// gets them, without an error thrown through the engine.
TEST_F(LuaToolTest, TheSetUpRefusesAReferenceWithoutATableAndRunsNoScriptOnTheTable) {
  registerScriptedTools(m_tools);
  const std::shared_ptr<LuaTool> pTool = makeTool(kProbeKind, 31);
  ASSERT_NE(pTool, nullptr);
  lua_pushnumber(L, 5.0);
  const int iNumber = luaL_ref(L, LUA_REGISTRYINDEX);
  EXPECT_FALSE(LuaToolScript::setup(*m_pManager, 31, iNumber, 1));
  EXPECT_TRUE(m_log.contains("has no script table under reference")) << m_log.all();
  EXPECT_EQ(pTool->getScriptReference(), -2);
  EXPECT_EQ(lua_gettop(L), 0);
  ASSERT_EQ(luaL_dostring(L, "return setmetatable({}, {__newindex = function() error('no new fields') end})"),
            0);
  const int iGuarded = luaL_ref(L, LUA_REGISTRYINDEX);
  EXPECT_TRUE(LuaToolScript::setup(*m_pManager, 31, iGuarded, 1));
  EXPECT_EQ(pTool->getScriptReference(), iGuarded);
  lua_rawgeti(L, LUA_REGISTRYINDEX, iGuarded);
  for (const char* szField : {"tool", "network", "data"}) {
    lua_pushstring(L, szField);
    lua_rawget(L, -2);
    EXPECT_FALSE(lua_isnil(L, -1)) << szField;
    lua_pop(L, 1);
  }
  lua_pop(L, 1);
  EXPECT_EQ(lua_gettop(L), 0);
  pTool->setScriptReference(-2);
  luaL_unref(L, LUA_REGISTRYINDEX, iNumber);
  luaL_unref(L, LUA_REGISTRYINDEX, iGuarded);
}

TEST_F(LuaToolTest, TheEquippedUpdateAnswersWhatTheScriptSaysAndBothTrueWhenItFails) {
  registerScriptedTools(m_tools);
  const std::shared_ptr<LuaTool> pTool = makeTool(kProbeKind, 31);
  m_pManager->update();
  const int32_t iRef = pTool->getScriptReference();
  ASSERT_GT(iRef, 0);
  EXPECT_EQ(pTool->onEquippedUpdate(3, 1, true, 0.025f).bTookOver, false) << "not equipped: not asked";
  pTool->onAction("equip", true);
  m_pManager->update();
  struct Row {
    const char* szAnswer;
    bool bTookOver, bSuppress;
  } const rows[] = {
      {"true false", true, false}, {"false true", false, true}, {"error", true, true}, {"none", true, true}};
  for (const Row& row : rows) {
    lua_rawgeti(L, LUA_REGISTRYINDEX, iRef);
    lua_pushstring(L, row.szAnswer);
    lua_setfield(L, -2, "answer");
    lua_pop(L, 1);
    const ClientTool::EquippedUpdate result = pTool->onEquippedUpdate(3, 1, true, 0.025f);
    EXPECT_EQ(result.bTookOver, row.bTookOver) << row.szAnswer;
    EXPECT_EQ(result.bSuppressDestruction, row.bSuppress) << row.szAnswer;
  }
  // Create pressed is the first argument, Attack released the second.
  EXPECT_NE(calls(*pTool).find("update 1 3 true"), std::string::npos) << calls(*pTool);
  lua_rawgeti(L, LUA_REGISTRYINDEX, iRef);
  lua_pushstring(L, "false true");
  lua_setfield(L, -2, "answer");
  lua_pop(L, 1);
  EXPECT_FALSE(pTool->onToggle(true)) << "the script said false";
  EXPECT_FALSE(pTool->canEquip());

  // A tool that is being destroyed asks nothing.
  m_vecTools.front()->setWantsDestroy();
  const std::string sBefore = calls(*pTool);
  const ClientTool::EquippedUpdate gone = pTool->onEquippedUpdate(1, 1, false, 0.025f);
  EXPECT_FALSE(gone.bTookOver);
  EXPECT_FALSE(gone.bSuppressDestruction);
  EXPECT_EQ(calls(*pTool), sBefore);
}

TEST_F(LuaToolTest, AClassWithoutTheCallbacksTakesNoInputAndMayAlwaysBeEquipped) {
  registerScriptedTools(m_tools);
  const std::shared_ptr<LuaTool> pTool = makeTool(kEquipOnlyKind, 41);
  m_pManager->update();
  pTool->onAction("equip", false);
  m_pManager->update();
  EXPECT_EQ(calls(*pTool), "equip false");
  const ClientTool::EquippedUpdate result = pTool->onEquippedUpdate(1, 1, false, 0.025f);
  EXPECT_FALSE(result.bTookOver) << "the player's own building runs";
  EXPECT_FALSE(result.bSuppressDestruction);
  EXPECT_FALSE(pTool->onToggle(false));
  EXPECT_FALSE(pTool->onReload());
  EXPECT_TRUE(pTool->canEquip());
  EXPECT_EQ(field(pTool->getScriptReference(), "hasData"), "") << "no data, no field";
}

TEST_F(LuaToolTest, TheLiftToolsCallsTestThePlaceAndSetTheGhostFromAToolsClientCallbackOnly) {
  const int32_t iRef = makeChunkTool(51);
  ASSERT_GT(iRef, 0);
  Visualization visualization;
  struct Row {
    const char* szChunk;
    bool bServer;
    const char* szResult; // the first result, or a piece of the error
  } const rows[] = {
      // Nothing in the way (this world has no physics): the lowest level is free.
      {"local free, level = bv.tool.checkLiftCollision({}, bv.vec3.new(4, 8, 0), 0) "
       "return tostring(free) .. ' ' .. level",
       false, "true 0"},
      {"return bv.tool.checkLiftCollision({5}, bv.vec3.new(4, 8, 0), 0)", false, "Body expected, got number"},
      {"return bv.tool.checkLiftCollision({}, bv.vec3.new(4, 8, 0))", false, "Expected 3 arguments (got 2)"},
      {"bv.visualization.setLiftPosition(bv.vec3.new(4.7, -8.2, 1)) bv.visualization.setLiftLevel(3) "
       "bv.visualization.setLiftValid(true) bv.visualization.setLiftVisible(true) return 'set'",
       false, "set"},
      {"bv.visualization.setLiftVisible('yes')", false, "boolean expected, got string"},
      {"bv.visualization.setLiftLevel(1, 2)", false, "Expected 1 arguments (got 2)"},
      {"bv.visualization.setLiftLevel(1)", true,
       "Sandbox violation: calling client function from server callback."},
  };
  for (const Row& row : rows) {
    const std::string sResult = runChunk(iRef, row.szChunk, row.bServer);
    EXPECT_NE(sResult.find(row.szResult), std::string::npos) << row.szChunk << ": " << sResult;
  }
  // The ghost keeps what the tool set last; the cells are cut toward zero.
  const Visualization::LiftGhost& ghost = visualization.getLiftGhost();
  EXPECT_EQ(ghost.cell, Vec3i(4, -8, 1));
  EXPECT_EQ(ghost.iLevel, 3);
  EXPECT_TRUE(ghost.bValid);
  EXPECT_TRUE(ghost.bVisible);
  // A script of another kind may not set the tool's ghost.
  const int32_t iShape = createChunkRunner(LuaScriptClassId::Shape, 52);
  EXPECT_NE(runChunk(iShape, "bv.visualization.setLiftVisible(false)", false)
                .find("Sandbox violation: mismatching scriptTypeID."),
            std::string::npos);
  EXPECT_TRUE(visualization.getLiftGhost().bVisible);
}

// The Tool a tool script holds: its id and member, the client-only methods with their argument
// rules, what they leave in the client tool and the tool, and the bv.tool functions.
TEST_F(LuaToolTest, TheToolsMethodsAndTheToolNamespaceKeepTheirArgumentAndSideRules) {
  const int32_t iRef = makeChunkTool(61);
  ASSERT_GT(iRef, 0);
  const std::shared_ptr<Tool> pTool = m_tools.getToolById(61);
  ASSERT_NE(pTool, nullptr);
  const std::shared_ptr<ClientTool> pImplementation =
      std::dynamic_pointer_cast<ClientTool>(pTool->getToolImplementation());
  ASSERT_NE(pImplementation, nullptr);
  // A tool of an id the manager does not know.
  ScriptApi::pushIdUserdata(L, "Tool", 999);
  lua_setglobal(L, "gone");
  struct Row {
    const char* szChunk;
    bool bServer;
    const char* szResult; // the first result as text, or (from "error: " on) a piece of the error
  } const rows[] = {
      {"return (...).tool:getId()", false, "61"},
      {"return (...).tool:getId()", true, "61"},
      {"return (...).tool.id", false, "61"},
      {"(...).tool.id = 3", false, "error: Cannot modify member 'id' in userdata"},
      {"(...).tool.other = 3", false, "error: Unknown member 'other' in userdata"},
      {"return (...).tool.other", false, "error: Unknown member 'other' in userdata"},
      {"return type((...).tool.getId)", false, "function"},
      {"return gone:getId()", false, "999"},
      {"return gone:isEquipped()", false, "error: Tool does not exist"},
      {"return gone:getOwner()", false, "error: Tool does not exist"},
      {"return (...).tool:getOwner()", false, "nil"},
      {"return (...).tool:isEquipped()", false, "false"},
      {"return (...).tool:isEquipped()", true,
       "error: Sandbox violation: calling client function from server callback."},
      {"return (...).tool:isEquipped(1)", false, "error: Expected 1 arguments (got 2)"},
      {"(...).tool:updateAnimation('a')", false, "error: Expected at least 3 arguments (got 2)"},
      {"(...).tool:updateAnimation('a', 1, 2, 3)", false, "error: Expected at most 4 arguments (got 5)"},
      {"(...).tool:updateAnimation('a', 'x')", false, "error: number expected, got string"},
      {"(...).tool:updateAnimation(4, 1)", false, "error: string expected, got number"},
      {"(...).tool:updateFpAnimation('a', 1, 1, 'yes')", false, "error: boolean expected, got string"},
      {"(...).tool:updateJoint('jnt_head', 5)", false, "error: Vec3 expected"},
      {"(...).tool:updateCamera(2, 60, bv.vec3.new(0, 0, 1), 5) return select(1, "
       "(...).tool:getCameraWeights())",
       false, "1"},
      {"(...).tool:updateCamera(2, 60, bv.vec3.new(0, 0, 1), -3) return select(1, "
       "(...).tool:getCameraWeights())",
       false, "0"},
      {"(...).tool:updateCamera(2, 60, bv.vec3.new(0, 0, 1))", false, "error: Expected 5 arguments (got 4)"},
      {"(...).tool:setTpRenderables({5})", false, "error: string expected, got number"},
      {"(...).tool:setTpRenderables({'/etc/passwd'})", false, "error: is not located in a valid directory"},
      {"(...).tool:setFpColor('red')", false, "error: Color expected"},
      {"(...).tool:setMovementAnimation('walk', 'x') return 'kept'", false, "kept"},
      {"return (...).tool:getDirection().z", false, "1"},
      {"return (...).tool:getPosition().z", false, "0"},
      {"return (...).tool:getMovementSpeedFraction()", false, "0"},
      {"return (...).tool:getTpBonePos('jnt_head').x", false, "0"},
      {"local t = (...).tool; t:setDispersionFraction(0.5); t:setCrossHairAlpha(0.25); "
       "t:setBlockSprint(true); "
       "t:setInteractionTextSuppressed(true); t:setMovementSlowDown(true); return 'set'",
       false, "set"},
      {"(...).tool:setBlockSprint('no')", false, "error: boolean expected, got string"},
      {"return bv.tool.uuidExists(bv.uuid.new('e1000000-0000-4000-8000-0000000000a1'))", true, "true"},
      {"return bv.tool.uuidExists(bv.uuid.new('e1000000-0000-4000-8000-0000000000ff'))", false, "false"},
      {"return bv.tool.uuidExists('e1000000-0000-4000-8000-0000000000a1')", false, "error: Uuid expected"},
      {"return bv.tool.interactState.null .. bv.tool.interactState.start .. bv.tool.interactState.hold .. "
       "bv.tool.interactState.stop",
       false, "0123"},
      {"bv.tool.forceTool(nil)", false, "error: Local player doesn't exist"},
      {"bv.tool.forceTool(nil)", true,
       "error: Sandbox violation: calling client function from server callback."},
      {"bv.tool.preloadRenderables({'/etc/passwd'})", false, "error: is not located in a valid directory"},
      {"bv.tool.preloadRenderables('x')", false, "error: table expected, got string"},
  };
  for (const Row& row : rows) {
    const std::string sResult = runChunk(iRef, row.szChunk, row.bServer);
    const std::string sExpected = row.szResult;
    if (sExpected.rfind("error: ", 0) == 0)
      EXPECT_TRUE(sResult.rfind("error: ", 0) == 0 && sResult.find(sExpected.substr(7)) != std::string::npos)
          << row.szChunk << ": " << sResult;
    else
      EXPECT_EQ(sResult, sExpected) << row.szChunk;
  }
  EXPECT_FLOAT_EQ(pImplementation->getDispersionFraction(), 0.5f);
  EXPECT_FLOAT_EQ(pImplementation->getCrossHairAlpha(), 0.25f);
  EXPECT_TRUE(pImplementation->blocksSprint());
  EXPECT_TRUE(pImplementation->isInteractionTextSuppressed());
  EXPECT_TRUE(pTool->isMovementSlowDown());
  EXPECT_EQ(pImplementation->getCameraOverride().fWeight, 0.0f) << "the last camera asked for";
  EXPECT_EQ(pImplementation->getCameraOverride().fFieldOfView, 60.0f);
  EXPECT_NE(m_log.all().find("There is no movement animation by the name: walk"), std::string::npos);
}

// A tool script shows a creation as a ghost: the bodies it names (gone ones skipped), visible in
// the frames it asks, valid or not, and, placed freely, at its position and turn with the lift's
// anchor on it.
TEST_F(LuaToolTest, AToolScriptSetsTheCreationGhostsBodiesValidityAndFreePlacement) {
  const int32_t iRef = makeChunkTool(71);
  ASSERT_GT(iRef, 0);
  CreationManager creations;
  TransformManager transforms;
  Visualization visualization;
  visualization.setWorld(1);
  std::shared_ptr<RigidBody> pBody = makeRigidBody(72, false);
  pBody->setWorldId(1);
  NetObj::setSelf(pBody);
  creations.addBody(pBody, nullptr);
  ScriptApi::pushBody(L, 72);
  lua_setglobal(L, "body");
  ScriptApi::pushBody(L, 999);
  lua_setglobal(L, "gone");
  const CreationVisualization& creation = visualization.getCreationVisualization();
  struct Row {
    const char* szChunk;
    bool bServer;
    const char* szResult;
  } const rows[] = {
      {"bv.visualization.setCreationBodies({body, gone}) return 'bodies'", false, "bodies"},
      {"bv.visualization.setCreationBodies({5})", false, "error: Body expected, got number"},
      {"bv.visualization.setCreationBodies(body)", false, "error: table expected"},
      {"bv.visualization.setCreationValid(true, false, 1)", false,
       "error: Expected at most 2 arguments (got 3)"},
      {"bv.visualization.setCreationValid(false) return 'invalid'", false, "invalid"},
      {"bv.visualization.setCreationFreePlacementPosition(1)", false, "error: Vec3 expected"},
      {"bv.visualization.setCreationFreePlacementRotation('x')", false, "error: "},
      {"bv.visualization.setCreationFreePlacement(true); "
       "bv.visualization.setCreationFreePlacementRotation(0); "
       "bv.visualization.setCreationFreePlacementPosition(bv.vec3.new(2, 3, 4)); "
       "bv.visualization.setCreationVisible(true) return 'placed'",
       false, "placed"},
      {"bv.visualization.setCreationVisible(true)", true,
       "error: Sandbox violation: calling client function from server callback."},
  };
  for (const Row& row : rows) {
    const std::string sResult = runChunk(iRef, row.szChunk, row.bServer);
    const std::string sExpected = row.szResult;
    if (sExpected.rfind("error: ", 0) == 0)
      EXPECT_TRUE(sResult.rfind("error: ", 0) == 0 && sResult.find(sExpected.substr(7)) != std::string::npos)
          << row.szChunk << ": " << sResult;
    else
      EXPECT_EQ(sResult, sExpected) << row.szChunk;
  }
  ASSERT_EQ(creation.getBodies().size(), 1u) << "the gone body is skipped";
  EXPECT_EQ(creation.getBodies()[0].iBodyId, 72);
  EXPECT_EQ(creation.getBodyListHash(), CreationVisualization::listHash(creation.getBodies()));
  EXPECT_TRUE(creation.isValidityKnown());
  EXPECT_EQ(creation.getInvalidCode(), 3) << "not valid, second not given";
  EXPECT_EQ(creation.getMode(), CreationVisualization::kFreePlacement);
  EXPECT_TRUE(visualization.isCreationVisible());
  visualization.update(0.02);
  EXPECT_TRUE(creation.isDrawn());
  // The body has no shapes: its anchor is the origin, and the slot stands at the position.
  EXPECT_EQ(Vec3(transforms.getMatrix(uint32_t(CreationVisualization::kFreePlacement))[3]),
            Vec3(2.0f, 3.0f, 4.0f));
  EXPECT_FALSE(visualization.isCreationVisible()) << "asked again every frame";
  // A script of another kind may not.
  const int32_t iShape = createChunkRunner(LuaScriptClassId::Shape, 73);
  EXPECT_NE(runChunk(iShape, "bv.visualization.setCreationVisible(true)", false)
                .find("Sandbox violation: mismatching scriptTypeID."),
            std::string::npos);
}

// Any client script marks single cells for one frame: at the cell's centre, or on a shape's or a
// joint's body in that body's frame and turned with it (a lift is no body); the next update draws
// each as a one-cell box ghost in its style and the one after, without a new call, takes it away.
// The placement ghost reads back while it shows a placement. Each call's argument and side rules
// come with the table.
TEST_F(LuaToolTest, ABlockMarkerStandsOnItsHostForOneFrameAndThePlacementGhostReadsBack) {
  const int32_t iTool = makeChunkTool(81);
  ASSERT_GT(iTool, 0);
  // A client script that is not a tool's may call them too.
  const int32_t iShapeScript = createChunkRunner(LuaScriptClassId::Shape, 82);
  ASSERT_GT(iShapeScript, 0);
  CreationManager creations;
  // A body turned a quarter round z and lifted, its shape and a bearing on the shape.
  const btTransform placement(btQuaternion(btVector3(0, 0, 1), SIMD_HALF_PI), btVector3(10, 0, 2));
  auto pBody = std::make_shared<DynamicBody>(500u, uint16_t(1), placement);
  NetObj::setSelf(pBody);
  creations.addBody(pBody, nullptr);
  auto pShape = std::make_shared<ChildShape>(300u, Uuid(), Vec3i(0, 0, 0), Vec3i(0, 0, 1), Vec3i(1, 0, 0),
                                             Vec3i(1, 1, 1), 0xFFFFFFFFu);
  NetObj::setSelf(pShape);
  creations.addChildShape(pShape);
  creations.mergeIntoBody(pShape, pBody);
  auto pJoint = std::make_shared<RotationalJoint>(90u, Uuid(), 0u);
  NetObj::setSelf(std::static_pointer_cast<NetObj>(pJoint));
  pJoint->attachChildA(300u, Vec3i(0, 0, 0), Vec3i(0, 0, 1), Vec3i(1, 0, 0));
  pJoint->setBodyA(pBody);
  creations.addJoint(pJoint);
  ScriptApi::pushShape(L, 300);
  lua_setglobal(L, "shape");
  ScriptApi::pushShape(L, 301);
  lua_setglobal(L, "goneShape");
  ScriptApi::pushJoint(L, 90);
  lua_setglobal(L, "joint");
  ScriptApi::pushLift(L, 7);
  lua_setglobal(L, "lift");
  ScriptApi::pushPlayer(L, 3);
  lua_setglobal(L, "player");
  ScriptApi::pushBody(L, 500);
  lua_setglobal(L, "body");

  auto* pVisualization = new Visualization;
  pVisualization->setWorld(1);
  const Quat kQuarter = glm::angleAxis(glm::radians(90.0f), Vec3(0.0f, 0.0f, 1.0f));
  const Quat kNone(1.0f, 0.0f, 0.0f, 0.0f);
  struct Row {
    const char* szChunk;
    bool bServer;
    const char* szResult;
    bool bMarked = false; // a marker is listed, as below
    Vec3 centre{0.0f};
    bool bTurned = false, bInvalid = false;
  } const rows[] = {
      {"bv.visualization.setBlockVisualization(bv.vec3.new(0, 0, 0)) return 'marked'", false, "marked", true,
       Vec3(0.125f)},
      {"bv.visualization.setBlockVisualization(bv.vec3.new(-4, 1, 2), true) return 'marked'", false, "marked",
       true, Vec3(-0.875f, 0.375f, 0.625f), false, true},
      // Cell (1, 2, 3)'s centre (0.375, 0.625, 0.875), turned a quarter and lifted with the body.
      {"bv.visualization.setBlockVisualization(bv.vec3.new(1, 2, 3), true, shape) return 'marked'", false,
       "marked", true, Vec3(9.375f, 0.375f, 2.875f), true, true},
      {"bv.visualization.setBlockVisualization(bv.vec3.new(1, 2, 3), nil, joint) return 'marked'", false,
       "marked", true, Vec3(9.375f, 0.375f, 2.875f), true},
      {"bv.visualization.setBlockVisualization(bv.vec3.new(0, 0, 0), false, lift) return 'marked'", false,
       "marked", true, Vec3(0.125f)},
      {"bv.visualization.setBlockVisualization(bv.vec3.new(0, 0, 0), false, player)", false,
       "error: Invalid userdata passed in, expected Shape, Joint or Lift"},
      {"bv.visualization.setBlockVisualization(bv.vec3.new(0, 0, 0), false, body)", false,
       "error: Invalid userdata passed in, expected Shape, Joint or Lift"},
      {"bv.visualization.setBlockVisualization(bv.vec3.new(0, 0, 0), false, 5)", false,
       "error: Expected userdata, got number"},
      {"bv.visualization.setBlockVisualization(bv.vec3.new(0, 0, 0), false, goneShape)", false,
       "error: Shape does not exist"},
      {"bv.visualization.setBlockVisualization()", false, "error: Expected at least 1 arguments (got 0)"},
      {"bv.visualization.setBlockVisualization(bv.vec3.new(0, 0, 0), false, shape, 4)", false,
       "error: Expected at most 3 arguments (got 4)"},
      {"bv.visualization.setBlockVisualization({1, 2, 3})", false, "error: Vec3 expected"},
      {"bv.visualization.setBlockVisualization(bv.vec3.new(0, 0, 0), 1)", false,
       "error: boolean expected, got number"},
      {"bv.visualization.setBlockVisualization(bv.vec3.new(0, 0, 0))", true,
       "error: Sandbox violation: calling client function from server callback."},
      {"return bv.visualization.getShapePlacementVisualization()", false, "nil"},
      {"return bv.visualization.getShapePlacementVisualization(1)", false,
       "error: Expected 0 arguments (got 1)"},
      {"return bv.visualization.getShapePlacementVisualization()", true,
       "error: Sandbox violation: calling client function from server callback."},
  };
  std::vector<const Row*> vecMarked;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.szChunk);
    const size_t uBefore = pVisualization->getBlockRequests().size();
    const std::string sResult = runChunk(iTool, row.szChunk, row.bServer);
    const std::string sExpected = row.szResult;
    if (sExpected.rfind("error: ", 0) == 0)
      EXPECT_TRUE(sResult.rfind("error: ", 0) == 0 && sResult.find(sExpected.substr(7)) != std::string::npos)
          << sResult;
    else
      EXPECT_EQ(sResult, sExpected);
    ASSERT_EQ(pVisualization->getBlockRequests().size(), uBefore + (row.bMarked ? 1 : 0))
        << "only a call that passes its checks lists a marker";
    if (!row.bMarked) continue;
    vecMarked.push_back(&row);
    const Visualization::BlockRequest& request = pVisualization->getBlockRequests().back();
    EXPECT_NEAR(glm::distance(request.position, row.centre), 0.0f, 1e-5f);
    EXPECT_NEAR(std::fabs(glm::dot(request.rotation, row.bTurned ? kQuarter : kNone)), 1.0f, 1e-5f);
    EXPECT_EQ(request.bInvalid, row.bInvalid);
  }
  EXPECT_EQ(runChunk(iShapeScript,
                     "bv.visualization.setBlockVisualization(bv.vec3.new(0, 0, 0)) return 'marked'", false),
            "marked");
  ASSERT_EQ(pVisualization->getBlockRequests().size(), vecMarked.size() + 1);

  // The next update draws each marker as its own one-cell ghost in its style and empties the list.
  pVisualization->update(0.02);
  EXPECT_TRUE(pVisualization->getBlockRequests().empty());
  const std::vector<BlockBoxVisualization>& boxes = pVisualization->getBlockBoxes();
  ASSERT_EQ(boxes.size(), vecMarked.size() + 1);
  std::vector<uint32_t> vecHandles;
  for (size_t u = 0; u < vecMarked.size(); ++u) {
    SCOPED_TRACE(vecMarked[u]->szChunk);
    const BlueprintVisualization* pGhost = pVisualization->getBlueprints().get(boxes[u].getHandle());
    ASSERT_NE(pGhost, nullptr);
    EXPECT_EQ(boxes[u].getShownSize(), Vec3i(1, 1, 1));
    EXPECT_EQ(pGhost->getPendingSet().uStyle, vecMarked[u]->bInvalid ? 6 : 4);
    EXPECT_NEAR(glm::distance(boxes[u].position, vecMarked[u]->centre), 0.0f, 1e-5f);
    vecHandles.push_back(boxes[u].getHandle());
  }
  // Not asked again: the following update takes every marker away.
  pVisualization->update(0.02);
  EXPECT_TRUE(pVisualization->getBlockBoxes().empty());
  for (uint32_t uHandle : vecHandles)
    EXPECT_EQ(pVisualization->getBlueprints().get(uHandle), nullptr);

  // The placement ghost: read back while it shows a placement, nil otherwise.
  const Uuid kBlock = Uuid::fromString("a6c6ce30-dd47-4587-b475-085d55c6a3b4");
  const char* const kRead =
      "local p = bv.visualization.getShapePlacementVisualization() if p == nil then return 'nil' end "
      "return string.format('%.3f %.3f %.3f|%.3f %.3f %.3f %.3f|%s|%s', p.worldPosition.x, "
      "p.worldPosition.y, p.worldPosition.z, p.worldRotation.x, p.worldRotation.y, p.worldRotation.z, "
      "p.worldRotation.w, tostring(p.shapeUuid), tostring(p.isLegalPlacement))";
  struct Placement {
    bool bShown;
    int32_t iState;
    bool bBlocked;
    const char* szResult;
  } const placements[] = {
      {true, 1, false,
       "1.125 -2.000 0.375|0.000 0.000 0.707 0.707|a6c6ce30-dd47-4587-b475-085d55c6a3b4|true"},
      {true, 1, true,
       "1.125 -2.000 0.375|0.000 0.000 0.707 0.707|a6c6ce30-dd47-4587-b475-085d55c6a3b4|false"},
      {true, 0, false, "nil"},
      {false, 1, false, "nil"},
  };
  for (const Placement& placement : placements) {
    Visualization::ShapePreview preview;
    preview.bShown = placement.bShown;
    preview.iState = placement.iState;
    preview.bBlocked = placement.bBlocked;
    preview.shapeUuid = kBlock;
    preview.position = Vec3(1.125f, -2.0f, 0.375f);
    preview.rotation = kQuarter;
    pVisualization->setShapePreview(preview);
    EXPECT_EQ(runChunk(iShapeScript, kRead, false), placement.szResult);
  }
  // Without the visualisation (no client game): a script error, and a marker goes nowhere.
  delete pVisualization;
  EXPECT_NE(runChunk(iTool, "return bv.visualization.getShapePlacementVisualization()", false)
                .find("Failed to get the construction visualization"),
            std::string::npos);
  EXPECT_EQ(
      runChunk(iTool, "bv.visualization.setBlockVisualization(bv.vec3.new(0, 0, 0)) return 'marked'", false),
      "marked");
}

} // namespace

} // namespace lua_tool_test
