// Engine functions of the bv API whose work grows with an argument, as a world script calls them
// under the time bound: an oversized table is stopped by the bound or refused by the call's count,
// with one line naming the mod and the call, and a table of normal size still works.
#include "support/NetworkFakes.h"
#include "support/ScriptManagerFixture.h"

#include "script/LuaVM.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace script_call_bounds_test {

namespace {

uint16_t worldOfObject(int32_t iObjectId, uint16_t uDefault) { return iObjectId == 40 ? 6 : uDefault; }

class ScriptCallBoundsTest : public ScriptManagerTest {
protected:
  void SetUp() override {
    ScriptManagerTest::SetUp();
    ScriptApi::installCommonNamespaces();
    m_mapTypeOverrides[LuaScriptClassId::World] = {LuaScriptClassId::World, FakeObjects::setup,
                                                   FakeObjects::getRef, worldOfObject,
                                                   LuaClassCallbacks::getTable(LuaScriptClassId::World)};
    start(true);
    m_iRef = createChunkRunner(LuaScriptClassId::World, 40);
    ASSERT_GT(m_iRef, 0) << m_log.all();
  }
  void TearDown() override {
    ScriptManagerTest::TearDown();
    LuaVM::setGlobalRegistrationList(nullptr);
  }
  void setCallMilliseconds(uint32_t uMilliseconds) {
    LuaVM::Limits limits;
    limits.uCallMilliseconds = uMilliseconds;
    limits.uMemoryBytes = 0;
    m_pManager->getLuaVM()->setLimits(limits);
  }
  ScopedRole m_host{ScopedRole::Host, 1};
  int32_t m_iRef = -1;
};

// 1025 strings at the keys 1 to 1025, or at string keys (no list part to measure).
const char* const kTags = "local t = {} for i = 1, 1025 do t[i] = 'tag' .. i end ";
const char* const kKeyedTags = "local t = {} for i = 1, 1025 do t['k' .. i] = 'tag' .. i end ";

TEST_F(ScriptCallBoundsTest, OversizedTablesAreStoppedOrRefusedAndNamedWhileNormalOnesWork) {
  const struct Row {
    const char* szSetup;  // run without a bound first; keeps what the call needs in (...)
    std::string sChunk;   // run under a bound of 20 ms
    const char* szResult; // the result, a part of the error after "error: ", or "ended"
    const char* szLine;   // the one line that names the call, or null
  } rows[] = {
      // Stopped by the bound: one cast description of two million keys, read inside one call.
      {"local d = { endPoint = bv.vec3.one() } for i = 1, 2^21 do d['k' .. i] = i end (...).big = d",
       "return #bv.physics.multicast({ (...).big })", "ended", "bv.physics.multicast was stopped"},
      // Octaves past the 129th change nothing: two thousand million of them answer at once.
      {nullptr,
       "return tostring(bv.noise.octaveNoise2d(1.5, 2.5, 2^31 - 1, 7)) == "
       "tostring(bv.noise.octaveNoise2d(1.5, 2.5, 129, 7))",
       "true", nullptr},
      {nullptr, "return bv.noise.octaveNoise2d(1.5, 2.5, 4, 7) ~= bv.noise.octaveNoise2d(1.5, 2.5, 5, 7)",
       "true", nullptr},
      // Refused by count: the list is measured before it is read, a keyed table as it is read.
      {nullptr, std::string(kTags).append("return bv.cell.getNodesByTags(0, 0, t)"),
       "error: bv.cell.getNodesByTags takes at most 1024 entries (got 1025)",
       "bv.cell.getNodesByTags of 1025 entries refused (at most 1024)"},
      {nullptr, std::string(kKeyedTags).append("return bv.cell.getInteractablesByTags(0, 0, t)"),
       "error: bv.cell.getInteractablesByTags takes at most 1024 entries (got more than 1024)",
       "bv.cell.getInteractablesByTags of more than 1024 entries refused (at most 1024)"},
      {nullptr,
       "local t = {} for i = 1, 1025 do t[i] = bv.uuid.generateRandom() end "
       "return bv.cell.getInteractablesByAnyUuid(0, 0, t)",
       "error: bv.cell.getInteractablesByAnyUuid takes at most 1024 entries (got 1025)",
       "bv.cell.getInteractablesByAnyUuid of 1025 entries refused"},
      {nullptr,
       "local p = {} for i = 1, 257 do p['p' .. i] = i end "
       "return bv.physics.explode(bv.vec3.zero(), 1, 1, 1, 1, nil, nil, p)",
       "error: bv.physics.explode takes at most 256 entries (got more than 256)",
       "bv.physics.explode of more than 256 entries refused (at most 256)"},
      {nullptr, "return bv.json.parseJsonString(string.rep(' ', 2^22) .. '12')",
       "error: bv.json.parseJsonString takes at most 4194304 bytes (got 4194306)",
       "bv.json.parseJsonString of 4194306 bytes refused (at most 4194304)"},
      {nullptr, "return bv.json.parseJsonString(string.rep(' ', 2^22 - 2) .. '12')", "12", nullptr},
      // One line for a call refused again and again in one callback.
      {nullptr,
       std::string(kTags).append(
           "for i = 1, 50 do pcall(bv.cell.getNodesByTags, 0, 0, t) end return 'caught'"),
       "caught", "bv.cell.getNodesByTags of 1025 entries refused"},
      // Normal sizes work as before.
      {nullptr,
       "local t = {} for i = 1, 1024 do t[i] = 'tag' .. i end "
       "return type(bv.cell.getNodesByTags(0, 0, t)) .. type(bv.cell.getNodesByTags(0, 0, { 'a', '~b' }))",
       "tabletable", nullptr},
      {nullptr,
       "bv.physics.explode(bv.vec3.zero(), 1, 1, 1, 1, nil, nil, { size = 2, offset = bv.vec3.one() }) "
       "return 'exploded'",
       "exploded", nullptr},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.sChunk);
    if (row.szSetup) {
      setCallMilliseconds(0);
      ASSERT_EQ(runChunk(m_iRef, std::string(row.szSetup) + " return 'ready'", true), "ready");
    }
    setCallMilliseconds(20);
    m_log.clear();
    const auto start = std::chrono::steady_clock::now();
    const std::string sResult = runChunk(m_iRef, row.sChunk, true);
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 5.0);
    const std::string sExpected = row.szResult;
    if (sExpected == "ended") {
      EXPECT_EQ(sResult, "");
      EXPECT_TRUE(m_log.contains("Script callback 'run' ran longer than 20 ms and was ended")) << m_log.all();
    } else if (sExpected.rfind("error: ", 0) == 0)
      EXPECT_NE(sResult.find(sExpected.substr(7)), std::string::npos) << sResult << "\n" << m_log.all();
    else
      EXPECT_EQ(sResult, sExpected);
    if (row.szLine) {
      EXPECT_EQ(m_log.count(row.szLine), 1u) << m_log.all();
      EXPECT_TRUE(m_log.contains("Mod ")) << m_log.all();
    }
  }
}

} // namespace

} // namespace script_call_bounds_test
