// A host script's settings of a container: the filters it accepts, whether items may be put in or
// taken out, and whether it changed after a tick (a committed transaction or new filters); its
// slots changed, moved and read; the wrong side, counts, types and a gone container are refused
// and change nothing.
#include "support/NetworkFakes.h"
#include "support/ScriptManagerFixture.h"

#include "core/FrameGlobals.h"
#include "gameplay/ContainerManager2.h"
#include "gameplay/Player.h"
#include "gameplay/PlayerManager.h"
#include "script/ScriptApiPush.h"
#include "scriptapi/ScriptApiHandles.h"
#include "scriptapi/ScriptApiValues.h"
#include "shape/ShapeManager.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

namespace container_settings_script_test {

namespace {

const Uuid kWood = testUuid(0x61), kStone = testUuid(0x62);

// The fixture gives one game script handles to a container, a player's hands, a player and two
// items, next to handles of a container and a player that do not exist. The tests drive the
// container calls from Lua and look at the managers from C++.
class ContainerSettingsScriptTest : public ScriptManagerTest {
protected:
  void SetUp() override {
    ScriptManagerTest::SetUp();
    ScriptApi::installCommonNamespaces();
    // The tick counters are globals shared with other tests, so they are kept here in the order in
    // which the teardown puts them back.
    m_saved = {g_uCurrentTick, g_uTickCount, g_uSyncedTicks};
    atTick(10);
    // The box has 4 slots of up to 10 items, and the hands, container 9, a single slot for one
    // item. The numbers in the tests' rows follow from these sizes.
    m_containers.createContainer(7, 4, 10);
    m_containers.createContainer(9, 1, 1);
    m_pPlayer = m_players.addPlayer(3);
    // Links player 3 to container 9, so a move to ada's carry container ends up in the container
    // the chunks know as hands.
    m_pPlayer->m_iCarryContainerId = 9;
    start(true);
    m_iRef = createChunkRunner(LuaScriptClassId::Game, 70);
    // No container has the id 8. The handle gone is of the right type, so calls on it get past the
    // type check and fail because the container is not there.
    const std::pair<const char*, int32_t> handles[] = {{"box", 7}, {"gone", 8}, {"hands", 9}};
    for (const auto& [szName, iId] : handles) {
      ScriptApi::pushContainer(L, iId);
      lua_setglobal(L, szName);
    }
    // Player 4 is never added, which makes nobody a well-formed handle without a player behind it.
    for (const auto& [szName, iId] : {std::pair{"ada", 3}, {"nobody", 4}}) {
      ScriptApi::pushPlayer(L, iId);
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
  // Sets all three counters, so the tick that a change is marked with depends on uTick alone and
  // not on what an earlier row or test left in them.
  static void atTick(uint32_t uTick) {
    g_uCurrentTick = uTick;
    g_uTickCount = 1;
    g_uSyncedTicks = 0;
  }
  ScopedRole m_host{ScopedRole::Host, 1};
  ContainerManager2 m_containers;
  PlayerManager m_players;
  std::shared_ptr<Player> m_pPlayer;
  std::array<uint32_t, 3> m_saved{};
  int32_t m_iRef = -1;
};

// canCollect counts room in a slot up to the item's own stack size (wood stacks 2 here, in slots
// of 10), while the shape database lists items; without the listing only the container's counts.
TEST_F(ContainerSettingsScriptTest, CanCollectCountsRoomUpToTheItemsOwnStackSize) {
  // The box is empty in every row. Listed wood stacks to 2, so four slots take 4 * 2 = 8 and a
  // ninth is too many; without the listing the container's own 10 counts, so 40 fit and 41 do not.
  const struct {
    bool bListed;
    const char* szChunk;
    const char* szResult;
  } rows[] = {
      {true, "return tostring(box:canCollect(wood, 8))", "true"},
      {true, "return tostring(box:canCollect(wood, 9))", "false"},
      {false, "return tostring(box:canCollect(wood, 40))", "true"},
      {false, "return tostring(box:canCollect(wood, 41))", "false"},
  };
  for (const auto& row : rows) {
    // A new shape manager for each row, so the listing made for one row is not there in the next.
    ShapeManager shapes;
    // The stack size is set in the unlisted rows as well, so the listing is the one thing that
    // makes the difference.
    shapes.m_shapeMap[kWood].m_iStackSize = 2;
    if (row.bListed) shapes.m_vecRenderEntries = {{kWood, Uuid(), 0, 1}};
    EXPECT_EQ(runChunk(m_iRef, row.szChunk, true), row.szResult) << row.szChunk;
  }
}

// canCollect answers as a collect would place the items: a stack above the item's own size (wood
// stacks 5 here) gives its excess to the rest, and a box with no slot for the item has no room even
// for none of it.
TEST_F(ContainerSettingsScriptTest, CanCollectAnswersAsACollectWouldPlaceTheItems) {
  // A single stone is enough to close a slot to wood, even though the stack itself is far from
  // full.
  const ContainerSlot kEmpty{}, kStones{kStone, 1};
  // Wood stacks to 5. A slot with 8 has an excess of 3, and the empty slot takes 5, so 3 + 2 fits
  // and 3 + 3 does not. With stacks of 4 and 2 and an empty slot there is room for 1 + 3 + 5 = 9.
  // Asking for 0 is true when some slot could hold wood and false when stones fill all four.
  const struct {
    const char* szWhat;
    ContainerSlot arrSlots[4];
    int64_t iQuantity;
    const char* szResult;
  } rows[] = {
      {"none, into a box full of other items", {kStones, kStones, kStones, kStones}, 0, "false"},
      {"none, into a box with an empty slot", {kStones, kEmpty, kStones, kStones}, 0, "true"},
      {"none, onto a stack of wood", {{kWood, 5}, kStones, kStones, kStones}, 0, "true"},
      {"an excess of 3 and 2 more fill an empty slot", {{kWood, 8}, kEmpty, kStones, kStones}, 2, "true"},
      {"an excess of 3 and 3 more overflow it", {{kWood, 8}, kEmpty, kStones, kStones}, 3, "false"},
      {"room on two stacks and an empty slot", {{kWood, 4}, {kWood, 2}, kEmpty, kStones}, 9, "true"},
      {"one more than that", {{kWood, 4}, {kWood, 2}, kEmpty, kStones}, 10, "false"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.szWhat);
    ShapeManager shapes;
    // Lower than the 10 of the container's slots, so the item's own size is the limit that
    // decides.
    shapes.m_shapeMap[kWood].m_iStackSize = 5;
    shapes.m_shapeMap[kStone].m_iStackSize = 5;
    shapes.m_vecRenderEntries = {{kWood, Uuid(), 0, 1}};
    Container* pBox = m_containers.getContainer(7);
    ASSERT_NE(pBox, nullptr);
    // The slots are written directly and not through a collect, which lets a stack stand above the
    // item's size. All four are written each time, so nothing remains from the row before.
    for (uint16_t u = 0; u < 4; ++u)
      pBox->setSlot(u, row.arrSlots[u]);
    const std::string sChunk = "return tostring(box:canCollect(wood, " + std::to_string(row.iQuantity) + "))";
    EXPECT_EQ(runChunk(m_iRef, sChunk, true), row.szResult);
  }
}

TEST_F(ContainerSettingsScriptTest, FiltersAllowFlagsAndChangeTicksAnswerAndRefuseAsTheyShould) {
  // The rows share one box and run in order. A change at tick t answers true to hasChanged(t - 1)
  // and false to hasChanged(t): the filters set at 10 count after 9 but not after 10. Creating the
  // box is no change, as the first row shows. An empty filter list accepts everything, so stone
  // fits again at tick 11. The 3 wood collected at tick 20 are what canSpend(wood, 3) later finds,
  // once spending is allowed again.
  const struct {
    // The tick the row runs at; it does not go back from one row to the next.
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
    // Set before the chunk runs, since a change made in it is marked with the current tick.
    atTick(row.uTick);
    const int iTop = lua_gettop(L);
    const std::string sResult = runChunk(m_iRef, row.szChunk, row.bServer);
    EXPECT_EQ(lua_gettop(L), iTop) << row.szChunk;
    const std::string sExpected = row.szResult;
    // The "error: " prefix marks a refusal, where a part of the message is enough; any other
    // result has to match as a whole.
    if (sExpected.rfind("error: ", 0) == 0)
      EXPECT_NE(sResult.find(sExpected.substr(7)), std::string::npos) << row.szChunk << " gave " << sResult;
    else
      EXPECT_EQ(sResult, sExpected) << row.szChunk;
  }
  // The refused calls left the settings as the last good ones made them.
  Container* pBox = m_containers.getContainer(7);
  ASSERT_NE(pBox, nullptr);
  // The accepted calls, traced: the filters were emptied at tick 11, spending was switched off and
  // on again, and collecting was switched off with nil.
  EXPECT_TRUE(pBox->m_vecFilters.empty());
  EXPECT_TRUE(pBox->m_bAllowSpend);
  EXPECT_FALSE(pBox->m_bAllowCollect);
  // The tick of the committed transaction, later than that of the two filter changes.
  EXPECT_EQ(pBox->m_uChangeTick, 20u);
}

// Slots filled and emptied by slot within transactions, everything moved to another container, and
// the reads of slots (one, the first filled, every quantity and item): each reads what the last
// change left; a change outside a transaction is logged and changes nothing; the wrong side,
// counts, types, slots past the container and a gone container are answered or refused.
TEST_F(ContainerSettingsScriptTest, SlotChangesMovesAndSlotReadsAnswerAndRefuseAsTheyShould) {
  // A second container of the same size as the box, so what fills the box also fits into it. It is
  // made in this test because the others do not need it.
  m_containers.createContainer(11, 4, 10);
  ScriptApi::pushContainer(L, 11);
  lua_setglobal(L, "crate");
  // The rows carry on from one another, and slots count from 0 while the Lua lists count from 1,
  // so slot 2 is q[3]. It gets 4 wood. Spending 3 and then 5 fails, and the failed transaction
  // brings the 4 back. Spending 3 alone leaves 1. Asking for 5 with false as the last argument
  // takes the 1 there is and empties the box. Then 6 stone and 2 wood go in and move to the crate,
  // 8 in all.
  const struct {
    const char* szChunk;
    bool bServer;
    const char* szResult; // the result, or a part of the error after "error: "
  } rows[] = {
      {"return tostring(bv.container.getFirstItem(box))", false, "nil"},
      {"bv.container.beginTransaction() local n = bv.container.collectToSlot(box, 2, wood, 4) "
       "local s = box:getItem(2) bv.container.endTransaction() "
       "return n .. ' ' .. s.quantity .. ' ' .. tostring(s.uuid == wood) .. ' ' .. s.instance",
       true, "4 4 true -1"},
      {"local s = bv.container.getFirstItem(box) return s.quantity .. ' ' .. tostring(s.uuid == wood)", false,
       "4 true"},
      {"local q = bv.container.quantity(box) return #q .. ' ' .. q[1] .. ' ' .. q[3]", false, "4 0 4"},
      {"local u = bv.container.itemUuid(box) return tostring(u[3] == wood) .. ' ' .. tostring(u[1] == "
       "bv.uuid.getNil())",
       true, "true true"},
      // A slot past the container, or past any, reads empty.
      {"local s = box:getItem(9) return s.quantity .. ' ' .. s.instance .. ' ' .. tostring(s.uuid == "
       "bv.uuid.getNil())",
       false, "0 -1 true"},
      {"return box:getItem(70000).quantity .. ' ' .. box:getItem(-1).quantity", true, "0 0"},
      // Spent from its slot: all of it or nothing, unless some will do; a change that fails fails
      // its transaction, which puts every slot back.
      {"bv.container.beginTransaction() local a = bv.container.spendFromSlot(box, 2, wood, 3) "
       "local b = bv.container.spendFromSlot(box, 2, wood, 5) local c = bv.container.endTransaction() "
       "return a .. ' ' .. b .. ' ' .. tostring(c) .. ' ' .. box:getItem(2).quantity",
       true, "3 0 false 4"},
      {"bv.container.beginTransaction() local a = bv.container.spendFromSlot(box, 2, wood, 3) "
       "local c = bv.container.endTransaction() return a .. ' ' .. tostring(c) .. ' ' .. "
       "box:getItem(2).quantity",
       true, "3 true 1"},
      {"bv.container.beginTransaction() local a = bv.container.spendFromSlot(box, 2, wood, 5, false) "
       "local c = bv.container.endTransaction() return a .. ' ' .. tostring(c) .. ' ' .. "
       "tostring(box:isEmpty())",
       true, "1 true true"},
      {"bv.container.beginTransaction() bv.container.collectToSlot(box, 0, stone, 6) "
       "bv.container.collectToSlot(box, 3, wood, 2) bv.container.endTransaction() "
       "bv.container.beginTransaction() bv.container.moveAll(box, crate) bv.container.endTransaction() "
       "local q = bv.container.quantity(crate) return tostring(box:isEmpty()) .. ' ' .. q[1] + q[2] + q[3] + "
       "q[4]",
       true, "true 8"},
      // Outside a transaction nothing changes.
      {"return bv.container.spendFromSlot(crate, 0, stone, 1) .. ' ' .. "
       "bv.container.getFirstItem(crate).quantity",
       true, "0 6"},
      {"bv.container.moveAll(crate, box) return tostring(box:isEmpty())", true, "true"},
      {"return bv.container.spendFromSlot(crate, 0, stone, 1)", false,
       "error: Sandbox violation: calling server function from client callback."},
      {"return bv.container.moveAll(crate, box)", false,
       "error: Sandbox violation: calling server function from client callback."},
      {"return box:getItem()", true, "error: Expected 2 arguments (got 1)"},
      {"return bv.container.getFirstItem(box, 1)", true, "error: Expected 1 arguments (got 2)"},
      {"return bv.container.spendFromSlot(box, 2, wood)", true,
       "error: Expected at least 4 arguments (got 3)"},
      {"return bv.container.moveAll(box)", true, "error: Expected at least 2 arguments (got 1)"},
      {"return box:getItem('first')", true, "error: integer expected, got string"},
      {"return bv.container.spendFromSlot(box, 2, 5, 1)", true, "error: Uuid expected, got number"},
      {"return bv.container.itemUuid(5)", true, "error: Container expected, got number"},
      {"return gone:getItem(0)", true, "error: Container does not exist"},
      {"return bv.container.quantity(gone)", false, "error: Container does not exist"},
      {"return bv.container.moveAll(box, gone)", true, "error: Container does not exist"},
  };
  // The order matters, as a row reads what the ones before it left; a row put in between has to
  // leave the slots as the next expects them.
  for (const auto& row : rows) {
    // Compared after the call, so a chunk that raised an error must leave the stack as it found it
    // too.
    const int iTop = lua_gettop(L);
    const std::string sResult = runChunk(m_iRef, row.szChunk, row.bServer);
    EXPECT_EQ(lua_gettop(L), iTop) << row.szChunk;
    const std::string sExpected = row.szResult;
    if (sExpected.rfind("error: ", 0) == 0)
      EXPECT_NE(sResult.find(sExpected.substr(7)), std::string::npos) << row.szChunk << " gave " << sResult;
    else
      EXPECT_EQ(sResult, sExpected) << row.szChunk;
  }
  // Outside a transaction the script sees a result of 0 or none at all, so the log is where the
  // reason can be read.
  EXPECT_TRUE(m_log.contains("No pending container transaction! spendFromSlot ignored")) << m_log.all();
  EXPECT_TRUE(m_log.contains("No pending container transaction! moveAll ignored")) << m_log.all();
  // The failed transaction was closed by its end call like the good ones; one left open would have
  // let the calls meant to be outside a transaction change slots.
  EXPECT_FALSE(m_containers.isTransactionOpen());
}

// Inside a transaction a slot is set to an item and two slots of two containers swap what they
// hold; a slot past a container refuses, outside a transaction nothing changes, and the host's
// calls are refused to clients and to wrong arguments.
TEST_F(ContainerSettingsScriptTest, ASlotIsSetAndTwoSlotsSwapInsideATransaction) {
  // The swap needs a second container. It has the box's size, so slots 0 to 3 exist in both and 4
  // is the first one past either.
  m_containers.createContainer(11, 4, 10);
  ScriptApi::pushContainer(L, 11);
  lua_setglobal(L, "crate");
  // Put in front of each chunk to show a slot as its quantity and a letter: "3w" is three wood,
  // "2s" two stone and "0-" an empty slot. The space at the end keeps it apart from the chunk that
  // follows.
  const char* szSlots =
      "local function at(c, i) local s = c:getItem(i) return s.quantity .. (s.uuid == wood and 'w' "
      "or s.uuid == stone and 's' or '-') end ";
  // Traced: the box gets 3 wood in slot 1 and 2 stone in slot 3. The first swap trades the wood
  // for the crate's empty slot 0, the second trades the stone for that wood, so box slot 3 ends as
  // "3w" and crate slot 0 as "2s". The rows after these leave both as they are. A slot past the
  // container makes its call answer false but does not fail the transaction, unlike a spend that
  // asks for too much.
  const struct {
    const char* szChunk;
    bool bServer;
    const char* szResult; // the result, or a part of the error after "error: "
  } rows[] = {
      {"bv.container.beginTransaction() local a = bv.container.setItem(box, 1, wood, 3) "
       "local b = box:setItem(3, stone, 2) local c = bv.container.endTransaction() "
       "return tostring(a) .. ' ' .. tostring(b) .. ' ' .. tostring(c) .. ' ' .. at(box, 1) .. ' ' .. "
       "at(box, 3)",
       true, "true true true 3w 2s"},
      {"bv.container.beginTransaction() local a = bv.container.swap(box, 1, crate, 0) "
       "local c = bv.container.endTransaction() "
       "return tostring(a) .. ' ' .. tostring(c) .. ' ' .. at(box, 1) .. ' ' .. at(crate, 0)",
       true, "true true 0- 3w"},
      {"bv.container.beginTransaction() local a = bv.container.swap(box, 3, crate, 0) "
       "bv.container.endTransaction() "
       "return tostring(a) .. ' ' .. at(box, 3) .. ' ' .. at(crate, 0)",
       true, "true 3w 2s"},
      // Slots past the container: refused, the transaction's other changes kept.
      {"bv.container.beginTransaction() local a = bv.container.setItem(box, 4, wood, 1) "
       "local c = bv.container.endTransaction() return tostring(a) .. ' ' .. tostring(c) .. ' ' .. at(box, "
       "0)",
       true, "false true 0-"},
      {"bv.container.beginTransaction() local a = bv.container.swap(box, 3, crate, 9) "
       "bv.container.endTransaction() return tostring(a) .. ' ' .. at(box, 3) .. ' ' .. at(crate, 0)",
       true, "false 3w 2s"},
      // Outside a transaction: false, and nothing changes.
      {"return tostring(bv.container.setItem(box, 0, stone, 5)) .. ' ' .. at(box, 0)", true, "false 0-"},
      {"return tostring(bv.container.swap(box, 3, crate, 0)) .. ' ' .. at(box, 3)", true, "false 3w"},
      {"return bv.container.setItem(box, 0, stone, 5)", false,
       "error: Sandbox violation: calling server function from client callback."},
      {"return bv.container.swap(box, 3, crate, 0)", false,
       "error: Sandbox violation: calling server function from client callback."},
      {"return bv.container.setItem(box, 0, stone)", true, "error: Expected at least 4 arguments (got 3)"},
      {"return bv.container.swap(box, 3, crate)", true, "error: Expected 4 arguments (got 3)"},
      {"return bv.container.setItem(box, 0, 5, 1)", true, "error: Uuid expected, got number"},
      {"return bv.container.setItem(box, 'first', stone, 1)", true, "error: integer expected, got string"},
      {"return bv.container.swap(box, 3, 5, 0)", true, "error: Container expected, got number"},
      {"return bv.container.swap(box, 3, gone, 0)", true, "error: Container does not exist"},
      {"return gone:setItem(0, stone, 1)", true, "error: Container does not exist"},
  };
  for (const auto& row : rows) {
    const int iTop = lua_gettop(L);
    // The helper is a local function and ends with its chunk, so it has to be added to every one.
    const std::string sResult = runChunk(m_iRef, std::string(szSlots) + row.szChunk, row.bServer);
    EXPECT_EQ(lua_gettop(L), iTop) << row.szChunk;
    const std::string sExpected = row.szResult;
    if (sExpected.rfind("error: ", 0) == 0)
      EXPECT_NE(sResult.find(sExpected.substr(7)), std::string::npos) << row.szChunk << " gave " << sResult;
    else
      EXPECT_EQ(sResult, sExpected) << row.szChunk << "\n" << m_log.all();
  }
  // The script gets a plain false here, the same as for a slot past the container; the log tells
  // the two apart.
  EXPECT_TRUE(m_log.contains("No pending container transaction! setItem ignored")) << m_log.all();
  EXPECT_TRUE(m_log.contains("No pending container transaction! swap ignored")) << m_log.all();
  EXPECT_FALSE(m_containers.isTransactionOpen());
}

TEST_F(ContainerSettingsScriptTest, MembersReadAndWriteAsTheirMethodsDo) {
  // Reading gone.id gives 8 although the container is missing, since the id is in the handle,
  // while gone.size has to find the container and fails. Assigning nil to a flag makes it false,
  // as the setter does. The flags are switched off and on within the rows, so their order matters.
  const struct {
    const char* szChunk;
    bool bServer;
    const char* szResult; // the result, or a part of the error after "error: "
  } rows[] = {
      {"return box.id .. ' ' .. box.size .. ' ' .. gone.id", true, "7 4 8"},
      {"box.allowSpend = false return tostring(box.allowSpend) .. tostring(box:getAllowSpend())", true,
       "falsefalse"},
      {"box.allowCollect = nil return tostring(box.allowCollect)", true, "false"},
      {"box.allowCollect = true box.allowSpend = true return tostring(box.allowCollect)", true, "true"},
      {"return box.allowCollect", false, "error: Sandbox violation: calling server function from client"},
      {"box.size = 3", true, "error: Cannot modify member 'size' in userdata"},
      {"box.id = 1", true, "error: Cannot modify member 'id' in userdata"},
      {"return box.count", true, "error: Unknown member 'count' in userdata"},
      {"return gone.size", true, "error: Container does not exist"},
      {"return tostring(box == bv.c) .. tostring(box ~= gone)", true, "truetrue"},
  };
  // Makes a second handle to container 7 as bv.c. It is another userdata than box, so the last row
  // shows that handles are equal when they name the same container. Setting the field takes the
  // handle off the stack, and the pop removes the bv table.
  lua_getglobal(L, "bv");
  ScriptApi::pushContainer(L, 7);
  lua_setfield(L, -2, "c");
  lua_pop(L, 1);
  for (const auto& row : rows) {
    const std::string sResult = runChunk(m_iRef, row.szChunk, row.bServer);
    const std::string sExpected = row.szResult;
    if (sExpected.rfind("error: ", 0) == 0)
      EXPECT_NE(sResult.find(sExpected.substr(7)), std::string::npos) << row.szChunk << " gave " << sResult;
    else
      EXPECT_EQ(sResult, sExpected) << row.szChunk;
  }
}

TEST_F(ContainerSettingsScriptTest, TheHandsTakeAContainersContentsAndItsColourWhenEmpty) {
  // Fills three of the four slots: 3 wood in one, and 12 stone as 10 and 2, since a slot takes 10.
  // The rest of the test moves these amounts, so it stops here if they did not go in.
  ASSERT_EQ(runChunk(m_iRef,
                     "bv.container.beginTransaction() bv.container.collect(box, wood, 3) "
                     "bv.container.collect(box, stone, 12) return bv.container.endTransaction()",
                     true),
            "true");
  // Without a transaction only the colour changes.
  EXPECT_EQ(
      runChunk(m_iRef, "bv.container.moveAllToCarryContainer(box, ada, bv.color.new(0, 0, 1, 1))", true),
      "nil");
  // The call returned nil, so the log is the sign that the items were not moved.
  EXPECT_NE(m_log.all().find("No pending container transaction! moveAll ignored"), std::string::npos);
  // Pure blue with full alpha: alpha is in the highest byte and blue in the one below it.
  EXPECT_EQ(m_pPlayer->m_uCarryColor, 0xFFFF0000u);
  // The hands keep their single slot, because they take on another size only when the contents are
  // moved.
  EXPECT_EQ(m_containers.getContainer(9)->getSize(), 1u);

  // The empty hands take over the box's shape with its contents: one slot for one item becomes 4
  // slots of 10, which is what gives the 3 wood and 12 stone room.
  EXPECT_EQ(
      runChunk(m_iRef,
               "bv.container.beginTransaction() "
               "bv.container.moveAllToCarryContainer(box, ada, bv.color.new(1, 0.5, 0, 1)) "
               "return tostring(bv.container.endTransaction()) .. ' ' .. tostring(box:isEmpty()) .. ' ' .. "
               "hands:getSize() .. ' ' .. hands:getMaxStackSize() .. ' ' .. "
               "bv.container.totalQuantity(hands, wood) .. ' ' .. bv.container.totalQuantity(hands, stone)",
               true),
      "true true 4 10 3 12");
  // Traced from the top: alpha 1 is FF, blue 0 is 00, green 0.5 is 127.5 cut to 127 or 7F, and red
  // 1 is FF.
  EXPECT_EQ(m_pPlayer->m_uCarryColor, 0xFF007FFFu) << "red in the low byte";

  // Full hands keep what they hold; the colour is set all the same.
  EXPECT_EQ(
      runChunk(
          m_iRef,
          "bv.container.beginTransaction() bv.container.collect(box, wood, 1) "
          "bv.container.moveAllToCarryContainer(box, ada, bv.color.new(0, 1, 0, 1)) "
          "return tostring(bv.container.endTransaction()) .. ' ' .. bv.container.totalQuantity(box, wood)"
          " .. ' ' .. bv.container.totalQuantity(hands, wood)",
          true),
      "true 1 3");
  // The move into full hands did not fail the transaction, which still ended with true: the 1 wood
  // just collected stayed in the box, and the hands kept their 3.
  EXPECT_EQ(m_pPlayer->m_uCarryColor, 0xFF00FF00u);

  // The rows with a colour ask for white, which differs from the green set last, so a refused call
  // that still set the colour would show in the check at the end. The handles gone and nobody test
  // the lookup, while box in the player's place tests the type.
  const struct {
    const char* szChunk;
    bool bServer;
    const char* szError;
  } rows[] = {
      {"bv.container.moveAllToCarryContainer(box, ada)", true, "Expected 3 arguments (got 2)"},
      {"bv.container.moveAllToCarryContainer(box, nobody, bv.color.new(1, 1, 1, 1))", true,
       "Player does not exist"},
      {"bv.container.moveAllToCarryContainer(box, box, bv.color.new(1, 1, 1, 1))", true, "Player expected"},
      {"bv.container.moveAllToCarryContainer(gone, ada, bv.color.new(1, 1, 1, 1))", true,
       "Container does not exist"},
      {"bv.container.moveAllToCarryContainer(box, ada, 5)", true, "Color expected"},
      {"bv.container.moveAllToCarryContainer(box, ada, bv.color.new(1, 1, 1, 1))", false,
       "Sandbox violation: calling server function from client callback."},
  };
  // The chunks open no transaction, so the refusals come from the checks on side, count, type and
  // handle and do not depend on one being open.
  for (const auto& row : rows) {
    const std::string sResult = runChunk(m_iRef, row.szChunk, row.bServer);
    EXPECT_NE(sResult.find(row.szError), std::string::npos) << row.szChunk << " gave " << sResult;
  }
  EXPECT_EQ(m_pPlayer->m_uCarryColor, 0xFF00FF00u) << "a refused call changes no colour";
}

} // namespace

} // namespace container_settings_script_test
