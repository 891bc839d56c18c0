// bv.creation's argument, side and world rules as a world script calls it where no creation
// exists, and an import the importer refuses. (An export and import of a real creation:
// tests/Boltvale/shell/ScriptScenarioTest.cpp.)
#include "support/NetworkFakes.h"
#include "support/ScriptManagerFixture.h"

#include "creation/CreationManager.h"
#include "network/UniqueIdProvider.h"
#include "request/RequestManager.h"
#include "scriptapi/ScriptApiValues.h"

#include <gtest/gtest.h>

#include <string>

namespace creation_script_test {

namespace {

// Object 40 is placed in world 6 and every other id keeps the default it is asked with. SetUp
// installs this as the world lookup of the World script class, so the runner made for object 40
// has a world that a nil world argument can stand for.
uint16_t worldOfObject(int32_t iObjectId, uint16_t uDefault) { return iObjectId == 40 ? 6 : uDefault; }

class CreationScriptTest : public ScriptManagerTest {
protected:
  void SetUp() override {
    ScriptManagerTest::SetUp();
    ScriptApi::installCommonNamespaces();
    // The provider is reached through a global pointer to a member of this fixture, so TearDown
    // has to clear it before the member is destroyed, or the next test would start with a dangling
    // pointer.
    g_rigworkUniqueIdProvider = &m_ids;
    m_mapTypeOverrides[LuaScriptClassId::World] = {LuaScriptClassId::World, FakeObjects::setup,
                                                   FakeObjects::getRef, worldOfObject,
                                                   LuaClassCallbacks::getTable(LuaScriptClassId::World)};
    start(true);
    m_iRef = createChunkRunner(LuaScriptClassId::World, 40);
    // A Game script gets no world from the override above, which covers the World class alone. The
    // last check of the test needs such a runner.
    m_iNoWorldRef = createChunkRunner(LuaScriptClassId::Game, 41);
    ASSERT_GT(m_iRef, 0) << m_log.all();
  }
  void TearDown() override {
    // The base class is torn down first, while the registration list and the id provider are still
    // set; the globals are cleared after it.
    ScriptManagerTest::TearDown();
    LuaVM::setGlobalRegistrationList(nullptr);
    g_rigworkUniqueIdProvider = nullptr;
  }
  // Declared first, so the host role is in place before the managers below are constructed and
  // lasts until they are destroyed.
  ScopedRole m_host{ScopedRole::Host, 1};
  UniqueIdProvider m_ids;
  CreationManager m_creations;
  int32_t m_iRef = -1;
  int32_t m_iNoWorldRef = -1;
};

TEST_F(CreationScriptTest, ArgumentsSidesAndRefusedBlueprints) {
  // The rows also fix the order of the checks: exportToTable with a Vec3 and four arguments
  // reports the count and not the type, and seven arguments to importFromString are refused before
  // the text 'x' is looked at.
  const struct {
    const char* szChunk;
    bool bServer;
    const char* szResult; // the result, or a part of the error after "error: "
  } rows[] = {
      {"return bv.creation.exportToString(1)", false, "error: Sandbox violation: calling server function"},
      {"return bv.creation.importFromString(nil, '{}')", false,
       "error: Sandbox violation: calling server function"},
      {"return bv.creation.exportToString()", true, "error: Expected at least 1 arguments (got 0)"},
      {"return bv.creation.exportToTable(bv.vec3.zero())", true, "error: Body expected, got userdata"},
      {"return bv.creation.exportToTable(bv.vec3.zero(), true, false, 1)", true,
       "error: Expected at most 3 arguments (got 4)"},
      {"return bv.creation.importFromString(nil)", true, "error: Expected at least 2 arguments (got 1)"},
      {"return bv.creation.importFromString(nil, '{}', 1)", true, "error: Vec3 expected, got number"},
      {"return bv.creation.importFromString(nil, '{}', nil, bv.vec3.zero())", true,
       "error: Quat expected, got userdata"},
      {"return bv.creation.importFromString(nil, '{}', nil, nil, 1)", true,
       "error: boolean expected, got number"},
      {"return bv.creation.importFromString(nil, 'x', nil, nil, nil, nil, 7)", true,
       "error: Expected at most 6 arguments (got 7)"},
      {"return bv.creation.importFromString(4, '{}')", true, "error: World expected, got number"},
      {"return bv.creation.importFromString(nil, {})", true, "error: string expected, got table"},
      {"return bv.creation.importFromFile(nil, '../../../../etc/passwd')", true,
       "error: is not located in a valid directory"},
      // A blueprint the importer refuses answers nil and raises nothing.
      {"return tostring(bv.creation.importFromString(nil, '{ not json'))", true, "nil"},
      {"return tostring(bv.creation.importFromString(nil, '{\"bodies\": 5}'))", true, "nil"},
      {"return tostring(bv.creation.importFromFile(nil, '$GAME_DATA/Scripts/test/none.blueprint'))", true,
       "nil"},
  };
  for (const auto& row : rows) {
    // All rows share one Lua state, so a value left behind by one chunk, even one that raised,
    // would stay under the next.
    const int iTop = lua_gettop(L);
    const std::string sResult = runChunk(m_iRef, row.szChunk, row.bServer);
    EXPECT_EQ(lua_gettop(L), iTop) << row.szChunk;
    const std::string sExpected = row.szResult;
    // rfind with position 0 matches at the start only, which makes it a prefix test. substr(7)
    // then drops the seven characters of "error: ", so "error: Body expected, got userdata"
    // searches for "Body expected, got userdata", while "nil" is compared whole.
    if (sExpected.rfind("error: ", 0) == 0)
      EXPECT_NE(sResult.find(sExpected.substr(7)), std::string::npos) << row.szChunk << " gave " << sResult;
    else
      EXPECT_EQ(sResult, sExpected) << row.szChunk;
  }
  // A nil world is the script's own: a script without one is refused.
  EXPECT_NE(runChunk(m_iNoWorldRef, "return bv.creation.importFromString(nil, '{}')", true)
                .find("Calling world dependent functions in a no world script!"),
            std::string::npos);
}

} // namespace

} // namespace creation_script_test
