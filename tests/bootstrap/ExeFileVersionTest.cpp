/*
 * Checks how four-part version texts are parsed, how two versions are ranked, and how a tool's
 * version is compared with the stamp file beside a game. Two parameterised suites feed tables of
 * cases to parseVersion and compare. The tests after them write stamp files into a temporary
 * folder and read both the result and the captured log. The last one reads the stamp that the
 * build produced and expects the tool's own version in it.
 */
#include "bootstrap/ExeFileVersion.h"
#include "support/CaseNames.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <fstream>

namespace exe_file_version_test {

namespace {

using ExeFileVersion::FileVersion;

// The version field counts only when bValid is true; refused rows leave it at zeros and the test
// does not look at it.
struct ParseCase {
  const char* szName;
  std::string sText;
  bool bValid;
  FileVersion version;
};

class ParseVersion : public testing::TestWithParam<ParseCase> {};

TEST_P(ParseVersion, ReadsFourPartsOrRefuses) {
  FileVersion version{7, 7, 7, 7};
  EXPECT_EQ(ExeFileVersion::parseVersion(GetParam().sText, version), GetParam().bValid);
  // A refused text leaves the version as it was.
  const FileVersion unchanged{7, 7, 7, 7};
  EXPECT_EQ(version, GetParam().bValid ? GetParam().version : unchanged);
}

// A part may reach 65535, the top of 16 bits, and 65536 is refused, not wrapped to 0. One line end
// after the last part is accepted, a blank before the first is not. "0000001" is refused although
// its value is 1, so the number of digits counts as well.
INSTANTIATE_TEST_SUITE_P(Cases, ParseVersion,
                         testing::Values(ParseCase{"Plain", "1.2.3.4", true, {1, 2, 3, 4}},
                                         ParseCase{"TrailingLineEnd", "0.1.0.0\n", true, {0, 1, 0, 0}},
                                         ParseCase{"Largest", "65535.0.0.65535", true, {65535, 0, 0, 65535}},
                                         ParseCase{"PartTooLarge", "65536.0.0.0", false, {}},
                                         ParseCase{"ThreeParts", "1.2.3", false, {}},
                                         ParseCase{"FiveParts", "1.2.3.4.5", false, {}},
                                         ParseCase{"EmptyPart", "1..3.4", false, {}},
                                         ParseCase{"Letters", "1.2.x.4", false, {}},
                                         ParseCase{"Negative", "-1.2.3.4", false, {}},
                                         ParseCase{"Empty", "", false, {}},
                                         ParseCase{"LeadingBlank", " 1.2.3.4", false, {}},
                                         ParseCase{"LongDigits", "0000001.2.3.4", false, {}}),
                         NameField<&ParseCase::szName>());

struct CompareCase {
  FileVersion tool, game;
  int32_t iResult;
};

class CompareVersions : public testing::TestWithParam<CompareCase> {};

TEST_P(CompareVersions, MajorWeighsMost) {
  EXPECT_EQ(ExeFileVersion::compare(GetParam().tool, GetParam().game), GetParam().iResult);
}

INSTANTIATE_TEST_SUITE_P(Cases, CompareVersions,
                         testing::Values(CompareCase{{1, 0, 0, 5}, {1, 0, 0, 5}, ExeFileVersion::Equal},
                                         // A higher build never outweighs a lower major.
                                         CompareCase{{1, 0, 0, 5}, {2, 0, 0, 4}, ExeFileVersion::ToolOlder},
                                         CompareCase{{2, 0, 0, 4}, {1, 0, 0, 5}, ExeFileVersion::ToolNewer},
                                         CompareCase{{1, 3, 0, 0}, {1, 2, 9, 9}, ExeFileVersion::ToolNewer},
                                         CompareCase{{1, 2, 3, 4}, {1, 2, 4, 0}, ExeFileVersion::ToolOlder},
                                         CompareCase{{1, 2, 3, 4}, {1, 2, 3, 5}, ExeFileVersion::ToolOlder}),
                         namedBy([](const CompareCase& c) {
                           return "Tool " + testing::PrintToString(c.tool) + " Game " +
                                  testing::PrintToString(c.game);
                         }));

// The temporary stream closes at the end of the statement, so the file is complete before the
// caller reads it. Binary mode keeps a line end as the one byte given.
void writeStamp(const std::filesystem::path& path, const std::string& sText) {
  std::ofstream(path, std::ios::binary) << sText;
}

TEST(CompareWithGame, LogsBothVersionsAndComparesWithTheStamp) {
  TempDir dir;
  writeStamp(dir / "Boltvale.version", "1.2.0.9\n");
  LogCapture log;
  EXPECT_EQ(ExeFileVersion::compareWithGame({1, 2, 0, 9}, (dir / "Boltvale.version").string()),
            ExeFileVersion::Equal);
  // The numbers are equal on both sides, so only the prefix tells the tool's line from the game's.
  EXPECT_TRUE(log.contains("Application Version Major: 1 Minor: 2 Revision: 0 Build: 9"));
  EXPECT_TRUE(log.contains("Boltvale Version Major: 1 Minor: 2 Revision: 0 Build: 9"));
  EXPECT_EQ(ExeFileVersion::compareWithGame({1, 3, 0, 0}, (dir / "Boltvale.version").string()),
            ExeFileVersion::ToolNewer);
}

TEST(CompareWithGame, MissingOrMalformedStampIsUnreadable) {
  TempDir dir;
  LogCapture log;
  EXPECT_EQ(ExeFileVersion::compareWithGame({1, 0, 0, 0}, (dir / "Boltvale.version").string()),
            ExeFileVersion::Unreadable);
  writeStamp(dir / "Boltvale.version", "version one");
  EXPECT_EQ(ExeFileVersion::compareWithGame({1, 0, 0, 0}, (dir / "Boltvale.version").string()),
            ExeFileVersion::Unreadable);
  // A single run of 4096 digits without a dot: oversized content has to end in the same result as
  // a missing file.
  writeStamp(dir / "Boltvale.version", std::string(4096, '1'));
  EXPECT_EQ(ExeFileVersion::compareWithGame({1, 0, 0, 0}, (dir / "Boltvale.version").string()),
            ExeFileVersion::Unreadable);
  // The capture spans all three calls, so a game version logged by any of them would show here.
  EXPECT_FALSE(log.contains("Boltvale Version"));
}

TEST(GameStamp, TheBuildWritesTheToolsOwnVersionBesideTheGame) {
  FileVersion game{};
  ASSERT_TRUE(ExeFileVersion::readGameVersion(RIGWORK_GAME_STAMP, game)) << RIGWORK_GAME_STAMP;
  EXPECT_EQ(game, ExeFileVersion::ownVersion());
}

} // namespace

} // namespace exe_file_version_test
