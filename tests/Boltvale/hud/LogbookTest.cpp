// The logbook's entry catalogue from its data files (descriptions joined to entries by uuid, the
// first entry of a uuid kept, the defaults of missing texts, malformed uuids refused with a
// message), the shipped entries, and the day and clock texts.
#include "Boltvale/hud/LogbookGui.h"
#include "core/io/DirectoryManager.h"

#include "support/LogCapture.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace logbook_test {

namespace {

// The catalogue tests point the $GAME_DATA and $SURVIVAL_DATA keys at a directory tree, let
// rebuildCatalogue read the JSON files under it, and then check the resulting map of uuid to
// entry. One test writes its own small files into a temporary directory, the other reads the real
// data. Both keys have to be set before the rebuild. The clock test needs no files, since it calls
// static functions with plain numbers.
constexpr const char* kA = "aaaaaaaa-0000-4000-8000-000000000001";
constexpr const char* kB = "bbbbbbbb-0000-4000-8000-000000000002";
constexpr const char* kC = "cccccccc-0000-4000-8000-000000000003";

class LogbookCatalogue : public testing::Test {
protected:
  // Creates the parent directories first, because an ofstream does not. The stream is a temporary,
  // so the file is closed, with its text written out, when the statement ends.
  void write(const std::string& sRelative, const std::string& sText) {
    const std::filesystem::path path = m_dir / sRelative;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path) << sText;
  }
  std::string title(const Uuid& uuid) const {
    const auto it = m_logbook.getCatalogue().find(uuid);
    return it == m_logbook.getCatalogue().end() ? "<none>" : it->second["title"].asString();
  }

  TempDir m_dir;
  DirectoryManager m_directories;
  LogbookGui m_logbook;
};

TEST_F(LogbookCatalogue, EntriesTakeTheirTextsByUuidAndTheFirstEntryOfAUuidStays) {
  DirectoryManager::addKey("$GAME_DATA", (m_dir / "Data").string());
  DirectoryManager::addKey("$SURVIVAL_DATA", (m_dir / "Survival").string());
  write("Data/Gui/Language/English/LogEntryDescriptions.json",
        std::string("{\"") + kA + R"(": {"title": "First", "description": "The first entry"},
         ")" +
            kB + R"(": {"description": "No title here"},
         "not-a-uuid": {"title": "Refused"}})");
  // Six elements make four entries: the second A is a duplicate and "zzz" does not parse, while
  // the element without a uuid still counts.
  write("Survival/Logs/log_entries.json", std::string(R"({"logList": [
         {"uuid": ")") + kA + R"(", "photo": "first.png", "location": {"x": 1}},
         {"uuid": ")" + kB + R"("},
         {"uuid": ")" + kC + R"(", "type": "note"},
         {"uuid": ")" + kA + R"(", "photo": "second.png"},
         {"uuid": "zzz"},
         {"type": "photo"}]})");
  // Has to exist before the rebuild to catch the errors logged during it.
  LogCapture log;
  m_logbook.rebuildCatalogue();
  const auto& catalogue = m_logbook.getCatalogue();
  EXPECT_EQ(catalogue.size(), 4u) << "A, B, C and the entry without a uuid";
  EXPECT_EQ(title(Uuid::parse(kA)), "First");
  EXPECT_EQ(catalogue.at(Uuid::parse(kA))["photo"].asString(), "first.png")
      << "the first entry of a uuid stays";
  EXPECT_TRUE(catalogue.at(Uuid::parse(kA)).isMember("location"));
  // B has a description without a title and gets the placeholder; C, with no description element
  // at all, gets empty texts instead.
  EXPECT_EQ(title(Uuid::parse(kB)), "Untitled");
  EXPECT_EQ(catalogue.at(Uuid::parse(kB))["description"].asString(), "No title here");
  EXPECT_EQ(title(Uuid::parse(kC)), "") << "no description: empty texts";
  EXPECT_EQ(catalogue.at(Uuid::parse(kC))["description"].asString(), "");
  EXPECT_EQ(title(Uuid()), "") << "an entry without a uuid is kept under the nil uuid";
  bool bBadKey = false, bBadEntry = false;
  for (const std::string& sError : log.errors()) {
    bBadKey |= sError.find("Failed to parse uuid! name: 'not-a-uuid'") != std::string::npos;
    bBadEntry |=
        sError.find("Failed to parse uuid ") != std::string::npos && sError.find("zzz") != std::string::npos;
  }
  EXPECT_TRUE(bBadKey);
  EXPECT_TRUE(bBadEntry);
}

// The shipped entries all have their English title, description and photograph.
TEST(LogbookContent, EveryShippedEntryHasItsTextsAndItsPhotograph) {
  const char* szData = std::getenv("RIGWORK_TEST_DATA");
  ASSERT_NE(szData, nullptr);
  // The data directory is a sibling of the one named by the variable: /x/tests leads to /x/data.
  const std::filesystem::path root = std::filesystem::path(szData).parent_path() / "data";
  DirectoryManager directories;
  DirectoryManager::addKey("$GAME_DATA", (root / "Data").string());
  DirectoryManager::addKey("$SURVIVAL_DATA", (root / "Survival").string());
  LogbookGui logbook;
  logbook.rebuildCatalogue();
  // Without this floor an empty catalogue would pass, as the loop below would check nothing.
  ASSERT_GE(logbook.getCatalogue().size(), 3u);
  for (const auto& [uuid, entry] : logbook.getCatalogue()) {
    EXPECT_FALSE(entry["title"].asString().empty()) << uuid.toString();
    EXPECT_FALSE(entry["description"].asString().empty()) << uuid.toString();
    EXPECT_TRUE(std::filesystem::exists(root / "Data/Textures/Gui/Logbook" / entry["photo"].asString()))
        << entry["photo"].asString();
  }
}

TEST(LogbookClock, TheDayTurnsAtItsTickAndTheClockShowsHoursAndMinutes) {
  // Pairs on either side of each turn. Day 0 lasts 43200 ticks but day 1 lasts 57600, which fits
  // (tick + 14400) / 57600 rounded down: 100799 gives 1, 100800 gives 2.
  struct Day {
    uint32_t uTick, uDay;
  } arrDays[] = {{0, 0}, {43199, 0}, {43200, 1}, {100799, 1}, {100800, 2}};
  for (const Day& d : arrDays)
    EXPECT_EQ(LogbookGui::dayOfTick(d.uTick), d.uDay) << d.uTick;
  // The time is a fraction of 24 hours: 0.3 is 7.2 hours, so 07:12. Minutes are cut, not rounded:
  // 0.999 is 23 hours and 58.56 minutes, shown as 23:58.
  struct Clock {
    float fTime;
    const char* szText;
  } arrClocks[] = {{0.0f, "00:00"}, {0.5f, "12:00"}, {0.75f, "18:00"}, {0.3f, "07:12"}, {0.999f, "23:58"}};
  for (const Clock& c : arrClocks)
    EXPECT_EQ(LogbookGui::clockText(c.fTime), c.szText) << c.fTime;
}

} // namespace

} // namespace logbook_test
