// bv.game's tick numbers, time of day and difficulty as a world script calls them on a host and
// on a client: the running tick counts the frame's ticks already synchronised, a client's server
// tick adds its tick lag, and the wrong counts, types and sides are refused.
#include "support/NetworkFakes.h"
#include "support/ScriptManagerFixture.h"

#include "core/FrameGlobals.h"
#include "core/GameSettings.h"
#include "network/TickLag.h"
#include "scriptapi/ScriptApiValues.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

namespace game_ticks_script_test {

namespace {

class GameTicksScriptTest : public ScriptManagerTest {
protected:
  void SetUp() override {
    ScriptManagerTest::SetUp();
    ScriptApi::installCommonNamespaces();
    m_saved = {g_uCurrentTick, g_uTickCount, g_uSyncedTicks};
  }
  void TearDown() override {
    g_uCurrentTick = m_saved[0];
    g_uTickCount = m_saved[1];
    g_uSyncedTicks = m_saved[2];
    g_rigworkTickLag = nullptr;
    ScriptManagerTest::TearDown();
    LuaVM::setGlobalRegistrationList(nullptr);
  }
  // A frame whose last tick is uLast, of uTicks ticks, while the tick of index uIndex runs.
  static void runningTick(uint32_t uLast, uint32_t uTicks, uint32_t uIndex) {
    g_uCurrentTick = uLast;
    g_uTickCount = uTicks;
    g_uSyncedTicks = uIndex;
  }
  std::string run(const char* szChunk, bool bServer) {
    if (m_iRef <= 0) m_iRef = createChunkRunner(LuaScriptClassId::World, 60);
    return runChunk(m_iRef, szChunk, bServer);
  }
  std::array<uint32_t, 3> m_saved{};
  int32_t m_iRef = -1;
};

void expectRow(const std::string& sResult, const std::string& sExpected, const char* szChunk) {
  if (sExpected.rfind("error: ", 0) == 0)
    EXPECT_NE(sResult.find(sExpected.substr(7)), std::string::npos) << szChunk << " gave " << sResult;
  else
    EXPECT_EQ(sResult, sExpected) << szChunk;
}

TEST_F(GameTicksScriptTest, TheHostsTicksTimeOfDayAndDifficultyAnswerAndRefuseAsTheyShould) {
  ScopedRole host(ScopedRole::Host, 1);
  start(true);
  GameSettings settings;
  const struct {
    uint32_t uLast, uTicks, uIndex;
    const char* szChunk;
    bool bServer;
    const char* szResult; // the result, or a part of the error after "error: "
  } rows[] = {
      // The second tick of a frame whose last tick is 102, then its first.
      {102, 2, 1, "return bv.game.getCurrentTick()", true, "102"},
      {102, 2, 0, "return bv.game.getCurrentTick()", true, "101"},
      {102, 1, 0, "return bv.game.getServerTick()", true, "102"},
      {102, 1, 0, "return bv.game.getCurrentTick(1)", true, "error: Expected 0 arguments (got 1)"},
      {0, 0, 0, "return bv.game.getDifficulty()", true, "-1"},
      {0, 0, 0, "return bv.game.getTimeOfDay()", false, "0"},
      {0, 0, 0, "bv.game.setTimeOfDay(0.25) return bv.game.getTimeOfDay()", false, "0.25"},
      {0, 0, 0, "return bv.game.getTimeOfDay()", true, "0.25"},
      {0, 0, 0, "return bv.game.setTimeOfDay(0.5)", true,
       "error: Sandbox violation: calling client function from server callback."},
      {0, 0, 0, "return bv.game.setTimeOfDay(1/0)", false, "error: finite number expected, got inf"},
      {0, 0, 0, "return bv.game.setTimeOfDay('x')", false, "error: number expected, got string"},
      {0, 0, 0, "return bv.game.setTimeOfDay()", false, "error: Expected 1 arguments (got 0)"},
  };
  for (const auto& row : rows) {
    runningTick(row.uLast, row.uTicks, row.uIndex);
    expectRow(run(row.szChunk, row.bServer), row.szResult, row.szChunk);
  }
  settings.setInt("Difficulty", 2);
  EXPECT_EQ(run("return bv.game.getDifficulty()", false), "2");
}

TEST_F(GameTicksScriptTest, AClientsServerTickIsAheadByItsTickLag) {
  ScopedRole client(ScopedRole::Client, 2);
  start(false);
  TickLag lag;
  lag.m_iTickOffset = 5;
  g_rigworkTickLag = &lag;
  runningTick(40, 1, 0);
  EXPECT_EQ(run("return bv.game.getCurrentTick()", false), "40");
  EXPECT_EQ(run("return bv.game.getServerTick()", false), "45");
  lag.m_iTickOffset = -3;
  EXPECT_EQ(run("return bv.game.getServerTick()", false), "37");
}

} // namespace

} // namespace game_ticks_script_test
