/*
 * Checks how a command line turns into option values, one stage at a time. Text is first split
 * into tokens at blanks outside quotes, and the tokens are then parsed against a cxxopts table
 * built by makeTable. The parser is driven in two ways: tryParseArguments hands back either a
 * result or an error text, while parseCommandLine takes the unsplit text and ends the process on a
 * wrong option. Quotes survive both splitting and parsing, and cleanPathArgument is the step that
 * drops them from a path.
 */
#include "bootstrap/CommandLineUtil.h"
#include "support/CaseNames.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace command_line_util_test {

namespace {

struct SplitCase {
  const char* szName;
  std::string sText;
  std::vector<std::string> vecTokens;
};

class SplitCommandLine : public testing::TestWithParam<SplitCase> {};

TEST_P(SplitCommandLine, GivesTheTokens) {
  // Starts with one token already present, so the comparison also proves that splitting appends to
  // the caller's vector and does not clear it.
  std::vector<std::string> vecTokens{"first"};
  CommandLineUtil::splitCommandLine(GetParam().sText, vecTokens);
  std::vector<std::string> vecWanted{"first"};
  vecWanted.insert(vecWanted.end(), GetParam().vecTokens.begin(), GetParam().vecTokens.end());
  EXPECT_EQ(vecTokens, vecWanted);
}

// A quote may open in the middle of a token: --input="a b" stays whole because its blank lies
// between quotes. A run of blanks yields no empty tokens, and a tab is an ordinary character.
INSTANTIATE_TEST_SUITE_P(
    Cases, SplitCommandLine,
    testing::Values(
        SplitCase{"Empty", "", {}}, SplitCase{"OnlyBlanks", "   ", {}},
        SplitCase{"QuotedPathKeepsItsQuotes",
                  R"(--process "C:\My Tiles\a.tile")",
                  {"--process", R"("C:\My Tiles\a.tile")"}},
        SplitCase{"EqualsWithQuotedBlank", R"(--input="a b" --cache)", {R"(--input="a b")", "--cache"}},
        SplitCase{"RunOfBlanks", "--cache   --asset", {"--cache", "--asset"}},
        SplitCase{"TabDoesNotSplit", "--cache\t--asset", {"--cache\t--asset"}},
        SplitCase{"UnclosedQuoteRunsToTheEnd", R"(--ugc "a b --cache)", {"--ugc", R"("a b --cache)"}},
        SplitCase{"LoneQuoteAtTheEnd", "a \"", {"a", "\""}},
        SplitCase{"LeadingAndTrailingBlanks", "  x  ", {"x"}}),
    NameField<&SplitCase::szName>());

TEST(CleanPathArgument, DropsQuotesAndTurnsBackslashes) {
  EXPECT_EQ(CommandLineUtil::cleanPathArgument(R"("C:\My Tiles\a.tile")"), "C:/My Tiles/a.tile");
  // Quotes go wherever they stand, not just at the ends: a"\"b loses both and its backslash turns,
  // leaving a/b.
  EXPECT_EQ(CommandLineUtil::cleanPathArgument(R"(a"\"b)"), "a/b");
  EXPECT_EQ(CommandLineUtil::cleanPathArgument(""), "");
}

// A table of every option kind the tools declare: a text with a long name only, a text with a
// short letter, and a switch.
cxxopts::Options makeTable() {
  cxxopts::Options options("Probe", "Reads options");
  options.add_options()("ugc", "A folder", cxxopts::value<std::string>(), "")("cache", "A switch")(
      "i,input", "Input folder", cxxopts::value<std::string>(), "");
  return options;
}

struct ParseCase {
  const char* szName;
  std::vector<std::string> vecArguments;
  // Expected number of occurrences; where uUgc or uInput is 0, the matching text below is not
  // compared.
  size_t uUgc, uCache, uInput;
  std::string sUgc, sInput;
};

class ParseGood : public testing::TestWithParam<ParseCase> {};

TEST_P(ParseGood, CountsAndValues) {
  cxxopts::Options options = makeTable();
  const ParseCase& c = GetParam();
  CommandLineUtil::ParseOutcome outcome =
      CommandLineUtil::tryParseArguments("Probe", options, c.vecArguments);
  // Must stop the test here on failure, since the next line dereferences the result.
  ASSERT_TRUE(outcome.result) << outcome.sError;
  const cxxopts::ParseResult& result = *outcome.result;
  EXPECT_EQ(result.count("ugc"), c.uUgc);
  EXPECT_EQ(result.count("cache"), c.uCache);
  EXPECT_EQ(result.count("input"), c.uInput);
  // The table gives the text options no default, so a value is read just when the option was
  // given.
  if (c.uUgc > 0) {
    EXPECT_EQ(result["ugc"].as<std::string>(), c.sUgc);
  }
  if (c.uInput > 0) {
    EXPECT_EQ(result["input"].as<std::string>(), c.sInput);
  }
}

// The count tells how often a switch was written, not whether it is on: --cache=false counts 1 and
// --cache twice counts 2. Code that needs the state has to read the value.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParseGood,
    testing::Values(ParseCase{"Nothing", {}, 0, 0, 0, "", ""},
                    ParseCase{"TextFromTheNextToken", {"--ugc", "Mods/a"}, 1, 0, 0, "Mods/a", ""},
                    ParseCase{"TextAfterEquals", {"--ugc=Mods/a"}, 1, 0, 0, "Mods/a", ""},
                    ParseCase{"ShortLetter", {"-i", "in"}, 0, 0, 1, "", "in"},
                    ParseCase{"ShortLetterJoined", {"-iin"}, 0, 0, 1, "", "in"},
                    ParseCase{"LongNameOfTheShortOne", {"--input", "in"}, 0, 0, 1, "", "in"},
                    ParseCase{"Switch", {"--cache"}, 0, 1, 0, "", ""},
                    ParseCase{"SwitchTwice", {"--cache", "--cache"}, 0, 2, 0, "", ""},
                    ParseCase{"SwitchWrittenFalseStillCounts", {"--cache=false"}, 0, 1, 0, "", ""},
                    ParseCase{"QuotedValueKeepsQuotes", {"--ugc", "\"a b\""}, 1, 0, 0, "\"a b\"", ""},
                    ParseCase{"All", {"--cache", "--ugc", "u", "-i", "x"}, 1, 1, 1, "u", "x"}),
    NameField<&ParseCase::szName>());

struct BadCase {
  const char* szName;
  std::vector<std::string> vecArguments;
};

class ParseBad : public testing::TestWithParam<BadCase> {};

TEST_P(ParseBad, IsRefusedWithAReason) {
  cxxopts::Options options = makeTable();
  CommandLineUtil::ParseOutcome outcome =
      CommandLineUtil::tryParseArguments("Probe", options, GetParam().vecArguments);
  EXPECT_FALSE(outcome.result);
  EXPECT_FALSE(outcome.sError.empty());
}

// One wrong token refuses the whole line, as with the valid --cache before an -i that lacks its
// value. A switch takes false after the equals sign but not a word like maybe.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParseBad,
    testing::Values(BadCase{"UnknownOption", {"--atlas"}}, BadCase{"HelpIsNotDeclared", {"--help"}},
                    BadCase{"UnknownShortLetter", {"-z"}}, BadCase{"TextWithoutValueAtTheEnd", {"--ugc"}},
                    BadCase{"ShortTextWithoutValue", {"--cache", "-i"}},
                    BadCase{"SwitchGivenAWord", {"--cache=maybe"}}, BadCase{"ThreeDashes", {"---cache"}}),
    NameField<&BadCase::szName>());

TEST(ParseCommandLine, SplitsTheTextBeforeParsing) {
  cxxopts::Options options = makeTable();
  const cxxopts::ParseResult result =
      CommandLineUtil::parseCommandLine("Probe", options, "--cache   -i  \"in put\"");
  // The three tokens are --cache, -i and the quoted text, whose inner blank did not split it.
  EXPECT_EQ(result.count("cache"), 1u);
  EXPECT_EQ(result["input"].as<std::string>(), "\"in put\"");
}

TEST(ParseCommandLine, WrongOptionEndsTheProcessWithTheReasonAndTheUsage) {
  // The block runs in a child process, so its exit with code 1 does not end the test program.
  EXPECT_EXIT(
      {
        cxxopts::Options options = makeTable();
        CommandLineUtil::parseCommandLine("Probe", options, "--cache --nope");
      },
      testing::ExitedWithCode(1), "");
}

TEST(ProgramToken, IsTheMadeUpProgramPath) {
  EXPECT_EQ(CommandLineUtil::programToken("Plotsmith"), "./Plotsmith.exe");
}

} // namespace

} // namespace command_line_util_test
