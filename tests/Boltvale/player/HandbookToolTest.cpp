// The handbook tool's two machines: the eight states each event builds and picks, the events that
// leave an opening or closing book alone, the movement slots it sets, the first-person states made
// once for the local player's book and never for another player's; and the equip queue the
// handbook window uses to take the book out while another item is held.
#include "Boltvale/player/HandbookTool.h"
#include "Boltvale/player/MyPlayer.h"
#include "gameplay/Tool.h"
#include "gameplay/ToolManager.h"

#include "support/LogCapture.h"
#include "support/NetworkFakes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace handbook_tool_test {

namespace {

const Uuid kBook = Uuid::fromString("3384010e-bc1c-42bb-83ef-dbc78a1f9636");

std::shared_ptr<Tool> bookOf(uint32_t uId, int32_t iPlayer) {
  auto pTool = std::make_shared<Tool>(uId, kBook);
  ScopedRole asHost(ScopedRole::Host, 1);
  pTool->setPlayerId(iPlayer);
  return pTool;
}

} // namespace

// Each event sequence (as the tool manager and the host hand them over) leaves both machines in
// the state the book shows; an equip while the book opens or is read, and an unequip while the
// special put-away runs, change nothing.
TEST(HandbookTool, EachEventPicksItsStateExceptThoseThatWouldInterruptTheBook) {
  LogCapture log(LogCapture::Asserts::Apart);
  MyPlayer me(5);
  struct Case {
    std::vector<const char*> vecEvents;
    const char* szState;
    bool bEquipped;
  };
  const Case cases[] = {
      {{"equip"}, "equip", true},
      {{"equip", "use"}, "use", true},
      {{"equip", "use", "close"}, "close", true},
      {{"equip", "unequip"}, "unequip", false},
      {{"equip_use"}, "equip_use", true},
      {{"equip_use", "equip"}, "equip_use", true},
      {{"equip", "use", "equip"}, "use", true},
      {{"equip_use", "close_unequip"}, "close_unequip", false},
      {{"equip_use", "close_unequip", "unequip"}, "close_unequip", false},
      {{"equip", "no_such_state"}, "equip", true},
  };
  for (const Case& c : cases) {
    std::string sTrace;
    for (const char* szEvent : c.vecEvents)
      sTrace += std::string(szEvent) + " ";
    SCOPED_TRACE(sTrace);
    HandbookTool book;
    const std::shared_ptr<Tool> pBook = bookOf(70, 5); // the tool holds its implementation weakly
    book.initialize(pBook);
    for (const char* szEvent : c.vecEvents)
      EXPECT_TRUE(book.onAction(szEvent, false));
    EXPECT_EQ(book.getTpMachine().m_sCurrent, c.szState);
    EXPECT_EQ(book.getFpMachine().m_sCurrent, c.szState);
    EXPECT_EQ(book.isEquipped(), c.bEquipped);
  }
  // A state the book reads in cannot be broken into from outside: "useidle" too keeps it open.
  HandbookTool book;
  const std::shared_ptr<Tool> pBook = bookOf(70, 5);
  book.initialize(pBook);
  book.onAction("equip", false);
  book.onAction("use", false);
  book.getTpMachine().setState("useidle", 0.0f);
  book.onAction("equip", true);
  EXPECT_EQ(book.getTpMachine().m_sCurrent, "useidle");
  EXPECT_EQ(book.getTpMachine().m_mapStates.size(), 8u) << "still rebuilt";
  EXPECT_TRUE(log.asserts().empty());
}

// The states as the table gives them: next states, the two that always loop, the two pick-ups at
// full weight; the 14 movement names from "idle" on with the swimming slots kept.
TEST(HandbookTool, TheStatesAndMovementSlotsAreTheBooks) {
  LogCapture log(LogCapture::Asserts::Apart);
  MyPlayer me(5);
  HandbookTool book;
  const std::shared_ptr<Tool> pBook = bookOf(70, 5);
  book.initialize(pBook);
  ToolAnimationMachine& tp = book.getTpMachine();
  tp.m_arrMovement[ToolAnimationMachine::SwimIdle] = "kept";
  tp.m_arrMovement[ToolAnimationMachine::Idle] = "replaced";
  book.onAction("equip", false);
  struct Row {
    const char* szName;
    const char* szAnimation;
    const char* szNext;
    bool bLooping;
    float fWeight;
  };
  const Row rows[] = {
      {"equip", "handbook_pickup", "idle", false, 1.0f},
      {"equip_use", "handbook_pickup_special", "use", false, 1.0f},
      {"idle", "handbook_idle", "", true, 0.0f},
      {"use", "handbook_use_into", "useidle", false, 0.0f},
      {"useidle", "handbook_use_idle", "", true, 0.0f},
      {"unequip", "handbook_putdown", "", false, 0.0f},
      {"close", "handbook_use_exit", "idle", false, 0.0f},
      {"close_unequip", "handbook_use_exit_special", "unequip", false, 0.0f},
  };
  for (ToolAnimationMachine* pMachine : {&tp, &book.getFpMachine()}) {
    ASSERT_EQ(pMachine->m_mapStates.size(), std::size(rows));
    for (const Row& row : rows) {
      SCOPED_TRACE(row.szName);
      ASSERT_EQ(pMachine->m_mapStates.count(row.szName), 1u);
      const ToolAnimationState& s = pMachine->m_mapStates.at(row.szName);
      EXPECT_EQ(s.sAnimation, row.szAnimation);
      EXPECT_EQ(s.sNext, row.szNext);
      EXPECT_EQ(s.bLooping, row.bLooping);
      EXPECT_FLOAT_EQ(s.fBlendTime, 0.2f);
      EXPECT_FLOAT_EQ(s.fWeight, row.fWeight) << "only the pick-ups start at full weight";
    }
  }
  EXPECT_EQ(tp.m_arrMovement[ToolAnimationMachine::Idle], "handbook_idle");
  EXPECT_EQ(tp.m_arrMovement[ToolAnimationMachine::IdleRelaxed], "handbook_idle_relaxed");
  EXPECT_EQ(tp.m_arrMovement[ToolAnimationMachine::LandBwd], "handbook_jump_land_bwd");
  EXPECT_EQ(tp.m_arrMovement[ToolAnimationMachine::CrouchBwd], "handbook_crouch_bwd");
  EXPECT_EQ(tp.m_arrMovement[ToolAnimationMachine::SwimIdle], "kept");
  EXPECT_TRUE(log.asserts().empty());
}

// The first-person states are made once, for the local player's book alone; the third-person ones
// again on every pick-up, for every player's book.
TEST(HandbookTool, OnlyTheLocalPlayersBookBuildsFirstPersonStatesAndOnlyOnce) {
  LogCapture log(LogCapture::Asserts::Apart);
  MyPlayer me(5);
  HandbookTool mine, theirs;
  const std::shared_ptr<Tool> pMine = bookOf(70, 5), pTheirs = bookOf(71, 6);
  mine.initialize(pMine);
  theirs.initialize(pTheirs);
  for (HandbookTool* pBook : {&mine, &theirs})
    pBook->onAction("equip_use", true);
  EXPECT_TRUE(mine.areFpAnimationsReady());
  EXPECT_FALSE(theirs.areFpAnimationsReady());
  EXPECT_TRUE(theirs.getFpMachine().m_mapStates.empty());
  EXPECT_EQ(theirs.getTpMachine().m_sCurrent, "equip_use");
  EXPECT_EQ(theirs.getFpMachine().m_sCurrent, "");
  for (HandbookTool* pBook : {&mine, &theirs}) {
    pBook->getTpMachine().m_mapStates.at("idle").fTime = 0.5f;
    pBook->getFpMachine().m_mapStates["idle"].fTime = 0.5f;
    pBook->onAction("close_unequip", false);
    pBook->onAction("equip", true);
    EXPECT_FLOAT_EQ(pBook->getTpMachine().m_mapStates.at("idle").fTime, 0.0f) << "rebuilt";
  }
  EXPECT_FLOAT_EQ(mine.getFpMachine().m_mapStates.at("idle").fTime, 0.5f) << "made once";
  EXPECT_EQ(mine.getTpMachine().m_sCurrent, "equip");
  EXPECT_TRUE(log.asserts().empty());
}

// The equip queue forces the tool it names at the next update and sends it the queued event; an id
// no tool has is dropped.
TEST(HandbookTool, TheEquipQueueForcesTheBookAndSendsItsEvent) {
  LogCapture log(LogCapture::Asserts::Apart);
  ToolManager tools;
  ToolDefinition definition;
  definition.uuid = kBook;
  definition.element["uuid"] = kBook.toString();
  definition.element["handbook"] = Json::objectValue;
  tools.addToolDefinition(definition);
  ToolDefinition scripted = definition;
  scripted.uuid = Uuid::fromString("e0000000-0000-4000-8000-00000000000f");
  scripted.element["script"]["file"] = "$GAME_DATA/Scripts/tools/Lift.lua";
  tools.addToolDefinition(scripted);
  EXPECT_EQ(registerHandbookTools(tools), 1u) << "a scripted book is the script's";
  const std::shared_ptr<Tool> pBook = bookOf(70, 5);
  ASSERT_TRUE(tools.addTool(pBook));
  ASSERT_NE(tools.getToolImplementation(pBook), nullptr);
  EXPECT_NE(std::dynamic_pointer_cast<HandbookTool>(pBook->getToolImplementation()), nullptr);
  MyPlayer me(5);
  me.queueEquip(99, "equip_use");
  me.queueEquip(70, "equip_use");
  EXPECT_EQ(me.getQueuedEquipCount(), 2u);
  EXPECT_EQ(me.getForcedTool(), nullptr) << "not before the update";
  me.update(1.0f / 60.0f);
  EXPECT_EQ(me.getQueuedEquipCount(), 0u);
  EXPECT_EQ(me.getForcedTool(), pBook);
  EXPECT_EQ(me.getHeldItem().uuid, kBook);
  EXPECT_EQ(me.getHeldItem().uInstance, 70u);
  EXPECT_TRUE(log.asserts().empty());
}

} // namespace handbook_tool_test
