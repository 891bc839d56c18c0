/*
 * Checks two readers of the same kind of command line: CommandLineOptions::parse, which fills a
 * record and may write a usage text to a stream, and parseSteamJoinArguments, which gets two ids
 * out of the text. Each has a table of lines with expected results, run row by row through a
 * parameterized test, and the line also supplies the test's name. A separate test covers what the
 * join parser leaves in its outputs on failure. No state is shared between rows, so they can run
 * in any order.
 */
#include "Boltvale/shell/CommandLineOptions.h"
#include "Boltvale/shell/SteamJoin.h"
#include "support/CaseNames.h"

#include <gtest/gtest.h>
#include <sstream>

namespace command_line_options_test {

namespace {

// The raw line in expected stays unset, since the test compares the stored line with szLine
// directly. szOutput is the exact text parse must write, so "" means it must stay silent.
struct CommandLineCase {
  const char* szLine;
  CommandLineOptions expected;
  const char* szOutput;
};

// The five flags are adjacent bools, so swapped arguments still compile. Their order is windowed,
// dev, plotsmith, last save, ugc: true, true, false, false, false is the result for "-w -dev".
CommandLineOptions make(std::string sOpen, std::string sUgc, bool bWindowed, bool bDev, bool bPlotsmith,
                        bool bLastSave, bool bUgc) {
  CommandLineOptions options;
  options.m_strOpenPath = std::move(sOpen);
  options.m_strUgcArgument = std::move(sUgc);
  options.m_bWindowed = bWindowed;
  options.m_bDev = bDev;
  options.m_bPlotsmith = bPlotsmith;
  options.m_bLastSave = bLastSave;
  options.m_bUgc = bUgc;
  return options;
}

class CommandLineTable : public testing::TestWithParam<CommandLineCase> {};

TEST_P(CommandLineTable, FillsTheRecord) {
  const CommandLineCase& c = GetParam();
  CommandLineOptions options;
  std::ostringstream out;
  options.parse(c.szLine, out);
  // The line must be kept whole, including words that parse ignores or reports as incomplete.
  EXPECT_EQ(options.m_strCommandLine, c.szLine);
  EXPECT_EQ(options.m_strOpenPath, c.expected.m_strOpenPath);
  EXPECT_EQ(options.m_strUgcArgument, c.expected.m_strUgcArgument);
  EXPECT_EQ(options.m_bWindowed, c.expected.m_bWindowed);
  EXPECT_EQ(options.m_bDev, c.expected.m_bDev);
  EXPECT_EQ(options.m_bPlotsmith, c.expected.m_bPlotsmith);
  EXPECT_EQ(options.m_bLastSave, c.expected.m_bLastSave);
  EXPECT_EQ(options.m_bUgc, c.expected.m_bUgc);
  EXPECT_EQ(out.str(), c.szOutput);
}

// The last row shows that the Steam ids leave this record untouched; they are read by
// parseSteamJoinArguments, tested below. The empty line gets a fixed name because googletest does
// not accept an empty test name.
INSTANTIATE_TEST_SUITE_P(
    Words, CommandLineTable,
    testing::Values(
        CommandLineCase{"", make("", "", false, false, false, false, false), ""},
        CommandLineCase{"-window", make("", "", true, false, false, false, false), ""},
        CommandLineCase{"-w -dev", make("", "", true, true, false, false, false), ""},
        CommandLineCase{"-plotsmith -last_save", make("", "", false, false, true, true, false), ""},
        CommandLineCase{"-open saves/a.db", make("saves/a.db", "", false, false, false, false, false), ""},
        CommandLineCase{"-open RANDOM", make("RANDOM", "", false, false, false, false, false), ""},
        // The path given as the last word is missing: usage, nothing stored.
        CommandLineCase{"-dev -open", make("", "", false, true, false, false, false),
                        "Usage: -open <path>\n"},
        // A quoted path with a blank is joined back without its quotes.
        CommandLineCase{"-open \"my saves/a b.db\" -dev",
                        make("my saves/a b.db", "", false, true, false, false, false), ""},
        // An opening quote without a closing one takes every remaining word.
        CommandLineCase{"-open \"a b -window", make("a b -window", "", false, false, false, false, false),
                        ""},
        // A quote further on is kept.
        CommandLineCase{"-open a\"b", make("a\"b", "", false, false, false, false, false), ""},
        // "--ugc" also turns on the developer flag.
        CommandLineCase{"--ugc 8a0f8c6b-4c55-4f0e-9d3b-2a7d3b9f2e11",
                        make("", "8a0f8c6b-4c55-4f0e-9d3b-2a7d3b9f2e11", false, true, false, false, true),
                        ""},
        CommandLineCase{"--ugc", make("", "", false, true, false, false, true), ""},
        // Options are case-sensitive; unknown words (and words after option flags) are ignored.
        CommandLineCase{"-Window -DEV stray -window extra", make("", "", true, false, false, false, false),
                        ""},
        CommandLineCase{"-connect_steam_id 76561198000000001 -friend_steam_id 5",
                        make("", "", false, false, false, false, false), ""}),
    namedBy([](const CommandLineCase& c) { return *c.szLine ? commandLineName(c.szLine) : "NoArguments"; }));

// uConnect and uFriend count only when bResult is true; in the rejected rows their zeros are
// fillers that are not compared.
struct JoinCase {
  const char* szLine;
  bool bResult;
  uint64_t uConnect;
  uint64_t uFriend;
};

class JoinArguments : public testing::TestWithParam<JoinCase> {};

TEST_P(JoinArguments, NeedBothIdsNonZero) {
  const JoinCase& c = GetParam();
  // No row expects 99, so an id that the parser reports as found but never writes fails the
  // comparison.
  uint64_t uConnect = 99, uFriend = 99;
  EXPECT_EQ(parseSteamJoinArguments(c.szLine, uConnect, uFriend), c.bResult);
  if (c.bResult) {
    EXPECT_EQ(uConnect, c.uConnect);
    EXPECT_EQ(uFriend, c.uFriend);
  }
}

// The limits are those of uint64_t: 18446744073709551615 is the largest value and is accepted,
// while one more is rejected rather than wrapped to 0 or clamped. "-5" must likewise fail instead
// of turning into a huge unsigned id, and "12x" shows that leading digits are not enough.
INSTANTIATE_TEST_SUITE_P(
    Texts, JoinArguments,
    testing::Values(JoinCase{"", false, 0, 0},
                    JoinCase{"-connect_steam_id 76561198000000001 -friend_steam_id 76561198000000002", true,
                             76561198000000001ull, 76561198000000002ull},
                    JoinCase{"-dev -friend_steam_id 7 -open x -connect_steam_id 18446744073709551615", true,
                             18446744073709551615ull, 7},
                    // A later occurrence replaces an earlier one.
                    JoinCase{"-connect_steam_id 1 -friend_steam_id 2 -connect_steam_id 3", true, 3, 2},
                    // A zero id counts as missing.
                    JoinCase{"-connect_steam_id 0 -friend_steam_id 5", false, 0, 0},
                    // Not a number: the parse error ends it, even when a valid friend id follows.
                    JoinCase{"-connect_steam_id abc -friend_steam_id 5", false, 0, 0},
                    JoinCase{"-connect_steam_id 12x -friend_steam_id 5", false, 0, 0},
                    JoinCase{"-connect_steam_id -5 -friend_steam_id 5", false, 0, 0},
                    JoinCase{"-connect_steam_id 1 -friend_steam_id", false, 0, 0},
                    JoinCase{"-connect_steam_id 18446744073709551616 -friend_steam_id 5", false, 0, 0}),
    namedBy([](const JoinCase& c) { return *c.szLine ? commandLineName(c.szLine) : "NoArguments"; }));

// The friend option is absent from this line, so its 6 can become 0 only if the parser clears both
// outputs itself, whatever it then finds.
TEST(JoinArguments, ZeroesBothIdsFirst) {
  uint64_t uConnect = 5, uFriend = 6;
  EXPECT_FALSE(parseSteamJoinArguments("-connect_steam_id x", uConnect, uFriend));
  EXPECT_EQ(uConnect, 0u);
  EXPECT_EQ(uFriend, 0u);
}

} // namespace

} // namespace command_line_options_test
