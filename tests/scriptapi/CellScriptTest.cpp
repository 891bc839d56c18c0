// bv.cell's lookups of a cell's interactables by tag as scripts call them: only the host's world
// scripts may, with three arguments and tags that are text; a world whose terrain is not there
// answers an empty table. Which interactables match is the cell records' own test.
#include "support/ScriptManagerFixture.h"

#include "scriptapi/ScriptApiCell.h"

#include <string>

namespace {

constexpr int32_t kWorldScriptObject = 77;
constexpr uint16_t kWorld = 5;

uint16_t worldOf(int32_t iObjectId, uint16_t uDefault) {
  return iObjectId == kWorldScriptObject ? kWorld : uDefault;
}

class CellScriptTest : public ScriptManagerTest {
protected:
  void startAs(bool bHost) {
    m_mapTypeOverrides[LuaScriptClassId::World] = {LuaScriptClassId::World, FakeObjects::setup,
                                                   FakeObjects::getRef, worldOf,
                                                   LuaClassCallbacks::getTable(LuaScriptClassId::World)};
    start(bHost);
    ScriptApi::registerCellNamespace(*m_pManager->getLuaVM());
  }
  // Runs the code inside a server or client callback of the instance; the error text, empty when
  // it ran.
  std::string run(const std::string& sCode, int32_t iRef, bool bServerCallback) {
    auto* pInstance = const_cast<LuaScriptInstance*>(m_pManager->findInstance(iRef));
    EXPECT_NE(pInstance, nullptr);
    m_pManager->beginGenericCallback(pInstance, "test", 1, bServerCallback ? 1 : 0);
    std::string sError;
    if (luaL_dostring(L, sCode.c_str()) != 0) sError = lua_tostring(L, -1);
    lua_settop(L, 0);
    m_pManager->endCallback();
    return sError;
  }
};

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
    if (c.szError)
      EXPECT_NE(sError.find(c.szError), std::string::npos) << sError;
    else
      EXPECT_EQ(sError, "");
  }
}

TEST_F(CellScriptTest, AClientsScriptsCannotLookUpInteractables) {
  startAs(false);
  const int32_t iWorldRef = create(LuaScriptClassId::World, kWorldScriptObject);
  ASSERT_GT(iWorldRef, 0) << m_log.all();
  EXPECT_NE(run("bv.cell.getInteractablesByTag(0, 0, 'door')", iWorldRef, true)
                .find("Sandbox violation: calling server function from client."),
            std::string::npos);
}

} // namespace
