// The client's tick histories of a character: rings of the latest ten host ticks and where an
// asked tick lies among them.
#include "character/CharacterHistory.h"
#include "support/CaseNames.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

namespace character_history_test {

namespace {

// Pushes values under rising tick numbers into the input, position and tumble histories, then asks
// for a tick and checks both the HistoryLookup result and the entry handed back. An exact tick
// returns its own entry, and a tick outside the held range returns the nearest end. Between two
// held ticks, positions are interpolated while inputs and tumble states take the older entry. An
// empty input history leaves the output untouched.
CharacterInputHistory inputsAt(std::initializer_list<uint32_t> ticks) {
  CharacterInputHistory history;
  for (uint32_t uTick : ticks) {
    CharacterInput input;
    input.uFlags = uint8_t(uTick); // the tick tells which entry came back
    history.push(uTick, input);
  }
  return history;
}

// One lookup: the ticks pushed in order, the tick asked for and the expected answer. Ticks stay
// below 256 because the entry is recognised by an eight-bit flags value.
struct LookupCase {
  const char* pName;
  std::vector<uint32_t> written;
  uint32_t uAsked;
  HistoryLookup expected;
  uint8_t uReturnedTick; // the entry handed back (by its tick); unused for Empty
};

class InputLookup : public testing::TestWithParam<LookupCase> {};

TEST_P(InputLookup, FindsWhereTheTickLies) {
  const LookupCase& c = GetParam();
  CharacterInputHistory history;
  for (uint32_t uTick : c.written) {
    CharacterInput input;
    input.uFlags = uint8_t(uTick);
    history.push(uTick, input);
  }
  CharacterInput out;
  // A marker that matches no tick in the cases, so an output left alone can be told from one that
  // was written.
  out.uFlags = 0xEE;
  EXPECT_EQ(history.getInputAtTick(c.uAsked, out), c.expected);
  if (c.expected == HistoryLookup::Empty)
    EXPECT_EQ(out.uFlags, 0xEE) << "nothing is handed back from an empty history";
  else
    EXPECT_EQ(out.uFlags, c.uReturnedTick);
}

// In the Gap case 17 lies midway between 14 and 20 and yields 14, the older one. After twelve
// pushes the ring holds 3 to 12, so asking for 2 is TooOld and yields 3.
INSTANTIATE_TEST_SUITE_P(
    Cases, InputLookup,
    testing::Values(
        LookupCase{"Empty", {}, 5, HistoryLookup::Empty, 0},
        LookupCase{"OneExact", {7}, 7, HistoryLookup::Exact, 7},
        LookupCase{"OneOlder", {7}, 9, HistoryLookup::TooNew, 7},
        LookupCase{"OneNewer", {7}, 3, HistoryLookup::TooOld, 7},
        LookupCase{"AfterAll", {10, 11, 12}, 13, HistoryLookup::TooNew, 12},
        LookupCase{"Middle", {10, 11, 12}, 11, HistoryLookup::Exact, 11},
        LookupCase{"Oldest", {10, 11, 12}, 10, HistoryLookup::Exact, 10},
        LookupCase{"BeforeAll", {10, 11, 12}, 9, HistoryLookup::TooOld, 10},
        LookupCase{"Gap", {10, 14, 20}, 17, HistoryLookup::Between, 14},
        // Twelve written: the first two fell out of the ring.
        LookupCase{"Overwritten", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, 2, HistoryLookup::TooOld, 3},
        LookupCase{"WrappedExact", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, 11, HistoryLookup::Exact, 11}),
    NameField<&LookupCase::pName>());

TEST(CharacterHistory, TheRingHoldsTheLatestTen) {
  CharacterInputHistory history = inputsAt({});
  // Twenty-five pushes, 100 to 124, wrap the ring more than twice. The last ten remain, and newest
  // counts back from the latest: index 0 is 124 and index 9 is 115.
  for (uint32_t uTick = 100; uTick < 125; ++uTick)
    history.push(uTick, CharacterInput{});
  EXPECT_EQ(history.size(), 10u);
  EXPECT_EQ(history.newest(0).uTick, 124u);
  EXPECT_EQ(history.newest(9).uTick, 115u);
}

TEST(CharacterHistory, PositionBetweenTwoTicksIsInterpolated) {
  CharacterPositionHistory history;
  history.push(10, Vec3(0.0f, 0.0f, 0.0f));
  history.push(14, Vec3(4.0f, -8.0f, 2.0f));
  Vec3 out(99.0f);
  // Tick 11 is a quarter of the way from 10 to 14, so each axis takes a quarter of its change: 4
  // gives 1, -8 gives -2 and 2 gives 0.5.
  EXPECT_EQ(history.getPositionAtTick(11, out), HistoryLookup::Between);
  EXPECT_FLOAT_EQ(out.x, 1.0f);
  EXPECT_FLOAT_EQ(out.y, -2.0f);
  EXPECT_FLOAT_EQ(out.z, 0.5f);
  EXPECT_EQ(history.getPositionAtTick(14, out), HistoryLookup::Exact);
  EXPECT_EQ(out, Vec3(4.0f, -8.0f, 2.0f));
  EXPECT_EQ(history.getPositionAtTick(20, out), HistoryLookup::TooNew);
  EXPECT_EQ(out, Vec3(4.0f, -8.0f, 2.0f)) << "past the newest the newest stands, not an extrapolation";
}

// A blended state would put x at 2, halfway between 1 and 3; the expected 1 shows that the state
// of tick 10 is returned whole.
TEST(CharacterHistory, TumbleBetweenTwoTicksTakesTheOlder) {
  CharacterTumbleHistory history;
  CharacterTumbleState a, b;
  a.position = Vec3(1.0f, 0.0f, 0.0f);
  b.position = Vec3(3.0f, 0.0f, 0.0f);
  history.push(10, a);
  history.push(12, b);
  CharacterTumbleState out;
  EXPECT_EQ(history.getStateAtTick(11, out), HistoryLookup::Between);
  EXPECT_EQ(out.position, a.position);
}

} // namespace

} // namespace character_history_test
