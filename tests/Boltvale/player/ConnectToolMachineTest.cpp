// The connect tool's two animation machines: the states each tool event picks on the local
// player's tool and another player's, how they run out into the next ones (the reversal's turn
// into the way the bearing runs, then out and back to idle), and the states and movement slots an
// "equip" builds.
#include "Boltvale/ToolMachineFixture.h"
#include "Boltvale/player/ConnectTool.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace connect_tool_machine_test {

namespace {

using namespace tool_machine;

class ConnectToolMachineTest : public Fixture {
protected:
  ConnectToolMachineTest() : Fixture(ConnectTool::kItem) {}
};

} // namespace

TEST_F(ConnectToolMachineTest, EachEventPicksTheStatesAndTheyRunOutIntoTheNext) {
  struct Case {
    const char* szName;
    int32_t iOwner;
    std::vector<const char*> vecEvents;
    float fRunSeconds; // then the machines run this long
    const char* szTp;
    const char* szFp;
    bool bEquipped;
  };
  const Case arrCases[] = {
      {"equip", kMe, {"equip"}, 0.0f, "equip", "equip", true},
      {"the pick-up runs into idle", kMe, {"equip"}, 0.5f, "idle", "idle", true},
      {"a selection holds the tool out", kMe, {"equip", "use_idle"}, 2.5f, "use_idle", "use_idle", true},
      {"a link flicks it", kMe, {"equip", "use_connect"}, 0.0f, "use_connect", "use_connect", true},
      {"and it runs back into idle", kMe, {"equip", "use_connect"}, 0.5f, "idle", "idle", true},
      {"an undone link runs back into idle", kMe, {"equip", "use_disconnect"}, 0.5f, "idle", "idle", true},
      {"a reversal's turn is first person alone",
       kMe,
       {"equip", "rotate_in"},
       0.0f,
       "equip",
       "rotate_in",
       true},
      {"a turn runs out", kMe, {"equip", "rotate_right"}, 0.35f, "idle", "rotate_out", true},
      {"the sprint pose is first person alone",
       kMe,
       {"equip", "sprint_into"},
       0.0f,
       "equip",
       "sprint_into",
       true},
      {"put away", kMe, {"equip", "unequip"}, 0.0f, "unequip", "unequip", false},
      {"an unknown name changes nothing", kMe, {"equip", "no_such_state"}, 0.0f, "equip", "equip", true},
      {"another player's tool: third person only", kOther, {"equip", "use_idle"}, 0.0f, "use_idle", "", true},
  };
  for (const Case& c : arrCases) {
    SCOPED_TRACE(c.szName);
    ConnectTool tool;
    std::vector<std::string> vecSent;
    tool.setEventSink([&](const std::string& sName) { vecSent.push_back(sName); });
    const std::shared_ptr<Tool> pTool = toolOf(72, c.iOwner);
    tool.initialize(pTool);
    for (const char* szEvent : c.vecEvents) {
      EXPECT_TRUE(tool.onAction(szEvent, true));
      if (std::string(szEvent) == "equip") giveLengths(tool);
    }
    for (int i = 0; i < int(c.fRunSeconds / kFrame + 0.5f); ++i)
      tool.update(kFrame);
    EXPECT_EQ(tool.getTpMachine().m_sCurrent, c.szTp);
    EXPECT_EQ(tool.getFpMachine().m_sCurrent, c.szFp);
    EXPECT_EQ(tool.isEquipped(), c.bEquipped);
    EXPECT_TRUE(vecSent.empty()) << "events alone send nothing";
  }
  EXPECT_TRUE(m_log.asserts().empty());
}

// The reversal's turn in hands over to the turn the reversal set it to, which runs out into idle.
TEST_F(ConnectToolMachineTest, TheTurnInRunsIntoTheTurnItWasSetToThenOutToIdle) {
  ConnectTool tool;
  tool.setEventSink([](const std::string&) {});
  const std::shared_ptr<Tool> pTool = toolOf(72, kMe);
  tool.initialize(pTool);
  tool.onAction("equip", true);
  giveLengths(tool);
  ToolAnimationMachine& fp = tool.getFpMachine();
  fp.m_mapStates["rotate_in"].sNext = "rotate_left";
  tool.onAction("rotate_in", true);
  std::vector<std::string> vecSeen{fp.m_sCurrent};
  for (int i = 0; i < 60; ++i) {
    tool.update(kFrame);
    if (fp.m_sCurrent != vecSeen.back()) vecSeen.push_back(fp.m_sCurrent);
  }
  EXPECT_EQ(vecSeen, (std::vector<std::string>{"rotate_in", "rotate_left", "rotate_out", "idle"}));
}

// What an "equip" builds: the third-person states every time, the first-person ones once and only
// for the local player's tool; the turns blend in at once, the rest over the default.
TEST_F(ConnectToolMachineTest, TheStatesAndMovementSlotsAreTheConnectTools) {
  struct Row {
    const char* szName;
    const char* szAnimation;
    const char* szNext;
    float fBlendTime;
    bool bLooping;
  };
  const Row arrTp[] = {
      {"equip", "connecttool_pickup", "idle", 0.2f, false},
      {"unequip", "connecttool_putdown", "", 0.2f, false},
      {"idle", "connecttool_idle", "", 0.2f, true},
      {"use_idle", "connecttool_use_idle", "", 0.2f, true},
      {"use_connect", "connecttool_use_connect", "idle", 0.2f, false},
      {"use_disconnect", "connecttool_use_disconnect", "idle", 0.2f, false},
  };
  const Row arrFp[] = {
      {"rotate_in", "connecttool_rotate_in", "", 0.0f, false},
      {"rotate_out", "connecttool_rotate_out", "idle", 0.0f, false},
      {"rotate_right", "connecttool_rotate_right", "rotate_out", 0.0f, false},
      {"rotate_left", "connecttool_rotate_left", "rotate_out", 0.0f, false},
      {"sprint_idle", "connecttool_sprint_idle", "", 0.2f, true},
  };
  ConnectTool mine, theirs;
  const std::shared_ptr<Tool> pMine = toolOf(72, kMe), pTheirs = toolOf(73, kOther);
  mine.initialize(pMine);
  theirs.initialize(pTheirs);
  mine.onAction("equip", true);
  theirs.onAction("equip", true);
  const auto check = [](ToolAnimationMachine& machine, const Row& row) {
    SCOPED_TRACE(row.szName);
    ASSERT_EQ(machine.m_mapStates.count(row.szName), 1u);
    const ToolAnimationState& state = machine.m_mapStates[row.szName];
    EXPECT_EQ(state.sAnimation, row.szAnimation);
    EXPECT_EQ(state.sNext, row.szNext);
    EXPECT_FLOAT_EQ(state.fBlendTime, row.fBlendTime);
    EXPECT_EQ(state.bLooping, row.bLooping);
  };
  for (const Row& row : arrTp) {
    check(mine.getTpMachine(), row);
    check(mine.getFpMachine(), row);
    check(theirs.getTpMachine(), row);
  }
  for (const Row& row : arrFp)
    check(mine.getFpMachine(), row);
  EXPECT_EQ(mine.getTpMachine().m_mapStates.count("rotate_in"), 0u) << "the turns are first person alone";
  EXPECT_TRUE(theirs.getFpMachine().m_mapStates.empty()) << "another player's tool has no hands";
  EXPECT_TRUE(mine.areFpAnimationsReady());
  EXPECT_FLOAT_EQ(mine.getTpMachine().m_mapStates["equip"].fWeight, 1.0f) << "nothing blends into a pick-up";
  using M = ToolAnimationMachine;
  EXPECT_EQ(mine.getTpMachine().m_arrMovement[M::Idle], "connecttool_idle");
  EXPECT_EQ(mine.getTpMachine().m_arrMovement[M::CrouchBwd], "connecttool_crouch_bwd");
  EXPECT_EQ(mine.getTpMachine().m_arrMovement[M::SwimIdle], "") << "the swimming slots keep what they hold";
  // The first-person states are built once: a later pick-up keeps a changed one.
  mine.getFpMachine().m_mapStates["rotate_in"].sNext = "rotate_right";
  mine.onAction("equip", true);
  EXPECT_EQ(mine.getFpMachine().m_mapStates["rotate_in"].sNext, "rotate_right");
}

} // namespace connect_tool_machine_test
