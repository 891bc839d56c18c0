// The weld tool's two animation machines: the states each tool event picks on the local player's
// tool and another player's, how the cases' takes run out into their loops and back to idle, and
// the states and movement slots an "equip" builds.
#include "Boltvale/ToolMachineFixture.h"
#include "Boltvale/player/WeldTool.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace weld_tool_machine_test {

namespace {

const Uuid kWelder = Uuid::fromString("3cbe7ddb-f57f-43e8-b2bd-18a6df88da12");

using namespace tool_machine;

// Sets the shared fixture up with the weld tool's uuid, so the tests themselves only give an id
// and an owner for each tool.
class WeldToolMachineTest : public Fixture {
protected:
  WeldToolMachineTest() : Fixture(kWelder) {}
};

} // namespace

TEST_F(WeldToolMachineTest, EachEventPicksTheStatesAndTheyRunOutIntoTheNext) {
  struct Case {
    const char* szName;
    int32_t iOwner;
    // Sent one after another with no frame between them, so in "equip", "begin1" the pick-up is
    // replaced before it has played at all.
    std::vector<const char*> vecEvents;
    float fRunSeconds; // then the machines run this long
    const char* szTp;
    const char* szFp;
    bool bEquipped;
  };
  // Cases of 0 seconds show the state an event picks at once; those of 0.5 let a take run out into
  // the next state. The 2.5 second case shows that a loop does not end by itself. The sprint event
  // leaves the third-person machine on "equip" because that machine has no such state, just as an
  // unknown name leaves both alone. Putting the tool away clears the equipped flag with the event,
  // not when the take is over.
  const Case arrCases[] = {
      {"equip", kMe, {"equip"}, 0.0f, "equip", "equip", true},
      {"the pick-up runs into idle", kMe, {"equip"}, 0.5f, "idle", "idle", true},
      {"the first case's take runs into its loop", kMe, {"equip", "begin1"}, 0.5f, "idle1", "idle1", true},
      {"and holds it", kMe, {"equip", "begin1"}, 2.5f, "idle1", "idle1", true},
      {"its end runs back into idle", kMe, {"equip", "begin1", "end1"}, 0.5f, "idle", "idle", true},
      {"the second case's take runs into its loop", kMe, {"equip", "begin2"}, 0.5f, "idle2", "idle2", true},
      {"its end runs back into idle", kMe, {"equip", "begin2", "end2"}, 0.5f, "idle", "idle", true},
      {"a case given up goes straight to idle", kMe, {"equip", "begin2", "idle"}, 0.0f, "idle", "idle", true},
      {"an error shakes it", kMe, {"equip", "error"}, 0.0f, "error", "error", true},
      {"and runs back into idle", kMe, {"equip", "error"}, 0.5f, "idle", "idle", true},
      {"the sprint pose is first person alone",
       kMe,
       {"equip", "sprint_into"},
       0.0f,
       "equip",
       "sprint_into",
       true},
      {"put away", kMe, {"equip", "unequip"}, 0.0f, "unequip", "unequip", false},
      {"an unknown name changes nothing", kMe, {"equip", "no_such_state"}, 0.0f, "equip", "equip", true},
      {"another player's tool: third person only", kOther, {"equip", "begin1"}, 0.0f, "begin1", "", true},
  };
  for (const Case& c : arrCases) {
    SCOPED_TRACE(c.szName);
    // A new tool for each case, so that no state or equipped flag is left from the one before.
    WeldTool tool;
    const std::shared_ptr<Tool> pTool = toolOf(72, c.iOwner);
    tool.initialize(pTool);
    for (const char* szEvent : c.vecEvents) {
      // The result is false for each event listed, including the name no machine knows, so it does
      // not tell whether a state was changed.
      EXPECT_FALSE(tool.onAction(szEvent, true));
      // The states are built by "equip", so the lengths can only be given after it, and they must
      // be there before the first update for the takes to run out. The std::string makes this a
      // comparison of text, not of pointers.
      if (std::string(szEvent) == "equip") giveLengths(tool);
    }
    // Adding a half rounds to the nearest whole number of frames; plain truncation could lose one
    // when the division comes out just below a whole number. Zero seconds gives no update at all.
    for (int i = 0; i < int(c.fRunSeconds / kFrame + 0.5f); ++i)
      tool.update(kFrame);
    EXPECT_EQ(tool.getTpMachine().m_sCurrent, c.szTp);
    EXPECT_EQ(tool.getFpMachine().m_sCurrent, c.szFp);
    EXPECT_EQ(tool.isEquipped(), c.bEquipped);
  }
  EXPECT_TRUE(m_log.asserts().empty());
}

// What an "equip" builds: the same ten states in both machines (the first-person ones once and only
// for the local player's tool, with its sprint sequence), the fourteen movement slots in third
// person.
TEST_F(WeldToolMachineTest, TheStatesAndMovementSlotsAreTheWeldTools) {
  struct Row {
    const char* szName;
    const char* szAnimation;
    const char* szNext;
    bool bLooping;
  };
  // The next state is what links a case together: "begin1" runs into "idle1", which loops until
  // "end1" is sent, and that runs into "idle". The looping states name no next one, and neither
  // does "unequip", which ends the sequence.
  const Row arrBoth[] = {
      {"equip", "weldtool_pickup", "idle", false},     {"idle", "weldtool_idle", "", true},
      {"unequip", "weldtool_putdown", "", false},      {"begin1", "weldtool_use_lift_into", "idle1", false},
      {"idle1", "weldtool_use_lift_idle", "", true},   {"end1", "weldtool_use_lift_exit", "idle", false},
      {"begin2", "weldtool_use_into", "idle2", false}, {"idle2", "weldtool_use_idle", "", true},
      {"end2", "weldtool_use_exit", "idle", false},    {"error", "weldtool_use_error", "idle", false},
  };
  WeldTool mine, theirs;
  const std::shared_ptr<Tool> pMine = toolOf(72, kMe), pTheirs = toolOf(73, kOther);
  mine.initialize(pMine);
  theirs.initialize(pTheirs);
  // Both tools get the same event, so the differences checked below come from their owners.
  mine.onAction("equip", true);
  theirs.onAction("equip", true);
  // The machine is not const because operator[] on a map needs it so, and that operator adds a
  // missing key. The count is asserted first, which leaves the lambda before an entry could be
  // added and upset the size check further down.
  const auto check = [](ToolAnimationMachine& machine, const Row& row) {
    SCOPED_TRACE(row.szName);
    ASSERT_EQ(machine.m_mapStates.count(row.szName), 1u);
    const ToolAnimationState& state = machine.m_mapStates[row.szName];
    EXPECT_EQ(state.sAnimation, row.szAnimation);
    EXPECT_EQ(state.sNext, row.szNext);
    EXPECT_EQ(state.bLooping, row.bLooping);
  };
  for (const Row& row : arrBoth) {
    check(mine.getTpMachine(), row);
    check(mine.getFpMachine(), row);
    check(theirs.getTpMachine(), row);
  }
  // Each of the ten names was found above, so an equal size means that there is no other state.
  EXPECT_EQ(mine.getTpMachine().m_mapStates.size(), std::size(arrBoth)) << "third person has no sprint";
  for (const char* szSprint : {"sprint_into", "sprint_idle", "sprint_exit"})
    EXPECT_EQ(mine.getFpMachine().m_mapStates.count(szSprint), 1u) << szSprint;
  EXPECT_EQ(mine.getFpMachine().m_mapStates["sprint_idle"].sAnimation, "weldtool_sprint_idle");
  EXPECT_FLOAT_EQ(mine.getFpMachine().m_mapStates["sprint_exit"].fBlendTime, 0.2f);
  EXPECT_TRUE(theirs.getFpMachine().m_mapStates.empty()) << "another player's tool has no hands";
  // Being ready goes with the first-person states here: mine has them, while the other player's
  // machine is empty.
  EXPECT_TRUE(mine.areAnimationsReady());
  EXPECT_FALSE(theirs.areAnimationsReady());
  for (WeldTool* pTool : {&mine, &theirs})
    EXPECT_FLOAT_EQ(pTool->getTpMachine().m_mapStates["equip"].fWeight, 1.0f)
        << "nothing blends into a pick-up";
  using M = ToolAnimationMachine;
  // The order is that of the machine's movement slots, since the loop below compares by index; a
  // name moved here would be expected in another slot.
  const char* arrMovement[] = {"weldtool_idle",          "weldtool_idle_relaxed",  "weldtool_run_fwd",
                               "weldtool_run_bwd",       "weldtool_sprint",        "weldtool_jump",
                               "weldtool_jump_up",       "weldtool_jump_down",     "weldtool_jump_land",
                               "weldtool_jump_land_fwd", "weldtool_jump_land_bwd", "weldtool_crouch_idle",
                               "weldtool_crouch_fwd",    "weldtool_crouch_bwd"};
  for (size_t i = 0; i < std::size(arrMovement); ++i)
    EXPECT_EQ(mine.getTpMachine().m_arrMovement[i], arrMovement[i]) << i;
  // This slot lies beyond the fourteen above, as each of those has a name.
  EXPECT_EQ(mine.getTpMachine().m_arrMovement[M::SwimIdle], "") << "the swimming slots stay empty";
  // Each machine's states are built once: a later pick-up keeps a changed one.
  mine.getFpMachine().m_mapStates["begin1"].sNext = "idle2";
  // The built value is "idle1", so a second "equip" that built the states again would put it back
  // and be noticed. Both machines are changed because each could be rebuilt separately.
  mine.getTpMachine().m_mapStates["begin1"].sNext = "idle2";
  mine.onAction("equip", true);
  EXPECT_EQ(mine.getFpMachine().m_mapStates["begin1"].sNext, "idle2");
  EXPECT_EQ(mine.getTpMachine().m_mapStates["begin1"].sNext, "idle2");
}

} // namespace weld_tool_machine_test
