// A host script's settings of a container: the filters it accepts, whether items may be put in or
// taken out, and whether it changed after a tick (a committed transaction or new filters); the
// wrong side, counts, types and a gone container are refused and change nothing.
#include "support/NetworkFakes.h"
#include "support/ScriptManagerFixture.h"

#include "core/FrameGlobals.h"
#include "gameplay/ContainerManager2.h"
#include "script/ScriptApiPush.h"
#include "scriptapi/ScriptApiHandles.h"
#include "scriptapi/ScriptApiValues.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

namespace {

const Uuid kWood = testUuid(0x61), kStone = testUuid(0x62);

class ContainerSettingsScriptTest : public ScriptManagerTest {
protected:
  void SetUp() override {
    ScriptManagerTest::SetUp();
    ScriptApi::installCommonNamespaces();
    m_saved = {g_uCurrentTick, g_uTickCount, g_uSyncedTicks};
    atTick(10);
    m_containers.createContainer(7, 4, 10);
    start(true);
    m_iRef = createChunkRunner(LuaScriptClassId::Game, 70);
    const std::pair<const char*, int32_t> handles[] = {{"box", 7}, {"gone", 8}};
    for (const auto& [szName, iId] : handles) {
      ScriptApi::pushContainer(L, iId);
      lua_setglobal(L, szName);
    }
    const std::pair<const char*, Uuid> items[] = {{"wood", kWood}, {"stone", kStone}};
    for (const auto& [szName, uuid] : items) {
      ScriptApi::pushUuid(L, uuid);
      lua_setglobal(L, szName);
    }
  }
  void TearDown() override {
    g_uCurrentTick = m_saved[0];
    g_uTickCount = m_saved[1];
    g_uSyncedTicks = m_saved[2];
    ScriptManagerTest::TearDown();
    LuaVM::setGlobalRegistrationList(nullptr);
  }
  static void atTick(uint32_t uTick) {
    g_uCurrentTick = uTick;
    g_uTickCount = 1;
    g_uSyncedTicks = 0;
  }
  ScopedRole m_host{ScopedRole::Host, 1};
  ContainerManager2 m_containers;
  std::array<uint32_t, 3> m_saved{};
  int32_t m_iRef = -1;
};

TEST_F(ContainerSettingsScriptTest, FiltersAllowFlagsAndChangeTicksAnswerAndRefuseAsTheyShould) {
  const struct {
    uint32_t uTick;
    const char* szChunk;
    bool bServer;
    const char* szResult; // the result, or a part of the error after "error: "
  } rows[] = {
      {10, "return tostring(box:hasChanged(0))", true, "false"},
      // New filters at tick 10: only wood may go in, and the container changed after tick 9.
      {10,
       "box:setFilters({ wood }) return tostring(box:canCollect(wood, 1)) .. tostring(box:canCollect(stone, "
       "1)) "
       ".. tostring(box:hasChanged(9)) .. tostring(bv.container.hasChanged(box, 10))",
       true, "truefalsetruefalse"},
      {11, "bv.container.setFilters(box, {}) return tostring(box:canCollect(stone, 1))", true, "true"},
      // A transaction committed at tick 20.
      {20,
       "bv.container.beginTransaction() bv.container.collect(box, wood, 3) bv.container.endTransaction() "
       "return tostring(box:hasChanged(19)) .. tostring(box:hasChanged(20))",
       true, "truefalse"},
      {20,
       "box:setAllowSpend(false) box:setAllowCollect(nil) return tostring(box:getAllowSpend()) .. "
       "tostring(box:getAllowCollect()) .. tostring(box:canSpend(wood, 1))",
       true, "falsefalsefalse"},
      {20, "box:setAllowSpend(true) return tostring(box:getAllowSpend()) .. tostring(box:canSpend(wood, 3))",
       true, "truetrue"},
      {20, "return box:setFilters({ wood })", false,
       "error: Sandbox violation: calling server function from client callback."},
      {20, "return box:getAllowSpend()", false,
       "error: Sandbox violation: calling server function from client"},
      {20, "return box:hasChanged(1)", false,
       "error: Sandbox violation: calling server function from client"},
      {20, "return box:setFilters({ 5 })", true, "error: Uuid expected, got number"},
      {20, "return box:setFilters(wood)", true, "error: table expected, got Uuid"},
      {20, "return box:hasChanged()", true, "error: Expected 2 arguments (got 1)"},
      {20, "return box:setAllowSpend(true, 1)", true, "error: Expected 2 arguments (got 3)"},
      {20, "return box:setAllowSpend(1)", true, "error: boolean expected, got number"},
      {20, "return gone:setFilters({})", true, "error: Container does not exist"},
      {20, "return gone:getAllowCollect()", true, "error: Container does not exist"},
  };
  for (const auto& row : rows) {
    atTick(row.uTick);
    const int iTop = lua_gettop(L);
    const std::string sResult = runChunk(m_iRef, row.szChunk, row.bServer);
    EXPECT_EQ(lua_gettop(L), iTop) << row.szChunk;
    const std::string sExpected = row.szResult;
    if (sExpected.rfind("error: ", 0) == 0)
      EXPECT_NE(sResult.find(sExpected.substr(7)), std::string::npos) << row.szChunk << " gave " << sResult;
    else
      EXPECT_EQ(sResult, sExpected) << row.szChunk;
  }
  // The refused calls left the settings as the last good ones made them.
  Container* pBox = m_containers.getContainer(7);
  ASSERT_NE(pBox, nullptr);
  EXPECT_TRUE(pBox->m_vecFilters.empty());
  EXPECT_TRUE(pBox->m_bAllowSpend);
  EXPECT_FALSE(pBox->m_bAllowCollect);
  EXPECT_EQ(pBox->m_uChangeTick, 20u);
}

} // namespace
