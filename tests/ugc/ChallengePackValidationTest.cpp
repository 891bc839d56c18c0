// A challenge pack's checks before play, over real pack folders: each broken pack file is refused
// with its error pop-up, the findings that are only warnings are shown but let the pack play, and
// the levels' icons are found in the pack's own folder.
#include "core/io/DirectoryManager.h"
#include "gui/PopUpManager.h"
#include "ugc/UgcContentKinds.h"
#include "ugc/UgcManager.h"

#include "support/LogCapture.h"
#include "support/TempDir.h"

#include <json/json.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace challenge_pack_validation_test {

namespace {

// The pack's id goes into description.json as its localId and is the tail of its "$CONTENT_" key.
// The level's id is deliberately a different one, so looking up a level by the pack's id has to
// miss.
constexpr const char* kPack = "0d000000-0000-4000-8000-0000000000c1";
constexpr const char* kLevel = "0d000000-0000-4000-8000-0000000000d1";

// The parent folders are created first because an ofstream does not make them. Binary mode keeps
// line ends as given, and the temporary stream closes at the end of its statement, so the text is
// on disk when the function returns.
void writeFile(const std::filesystem::path& path, const std::string& sText) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << sText;
}

// Stores each pop-up instead of showing it. Title and text are joined with "|", so one string
// comparison can check both.
class RecordedPopUps : public PopUpManager {
public:
  void postMessage(const std::string& sTitle, const std::string& sMessage, bool bLarge, Action) override {
    vecMessages.push_back(sTitle + "|" + sMessage);
    vecLarge.push_back(bLarge);
  }
  std::vector<std::string> vecMessages;
  std::vector<bool> vecLarge;
};

// A level entry that passes every check, with the members given laid over it.
std::string entry(const std::string& sMembers = {}, const std::string& sData = {}) {
  // sMembers is appended after the defaults, so overriding a member leaves its key in the text
  // twice and relies on the parser keeping the later value: with "name": 4 given, the entry reads
  // "Ramp" first and ends up as 4. sData replaces the whole data object rather than merging into
  // it, so a caller must spell out each array it wants present.
  return std::string(R"({"uuid": ")") + kLevel +
         R"(", "name": "Ramp", "largeIcon": "$CONTENT_DATA/icon_large.png", "smallIcon": "$CONTENT_DATA/icon_small.png")" +
         (sMembers.empty() ? "" : ", " + sMembers) +
         (sData.empty()
              ? R"(, "data": {"levelCreations": [], "startCreations": [], "tiles": ["$CONTENT_DATA/ramp.tile"]}})"
              : ", \"data\": " + sData + "}");
}

class ChallengePackValidation : public testing::Test {
protected:
  // The pack folder with its files and the pack file's text (none when null).
  std::shared_ptr<UgcChallengePack> pack(const char* szPackFile) {
    // Each call gets a folder of its own, Pack1, Pack2 and so on, so a pack without a pack file
    // cannot pick up the challengePack.json of the case before.
    const std::filesystem::path folder = m_dir.path() / ("Pack" + std::to_string(++m_iPacks));
    writeFile(folder / "description.json",
              std::string(R"({"name": "Trials", "type": "Challenge Pack", "version": 1, "localId": ")") +
                  kPack + "\"}");
    // The files a default entry refers to only have to exist; a single letter is enough content
    // for the checks to pass.
    for (const char* szFile : {"icon_large.png", "icon_small.png", "ramp.tile"})
      writeFile(folder / szFile, "x");
    if (szPackFile != nullptr) writeFile(folder / "challengePack.json", szPackFile);
    // Each pack carries the same localId, so a new manager is made for each one and the previous
    // manager goes away with its content.
    m_pUgc = std::make_unique<UgcManager>("", "");
    // The cast gives null if the folder was not taken in as a challenge pack, which is why callers
    // assert on the result before using it.
    return std::dynamic_pointer_cast<UgcChallengePack>(m_pUgc->addContentItem(folder.generic_string(), 0));
  }

  // Members are destroyed in reverse order, so the manager goes first, while the pop-ups, the
  // folder, the directory keys and the log are still there.
  LogCapture m_log{LogCapture::Asserts::Apart};
  DirectoryManager m_directories;
  TempDir m_dir;
  RecordedPopUps m_popUps;
  std::unique_ptr<UgcManager> m_pUgc;
  int m_iPacks = 0;
};

TEST_F(ChallengePackValidation, EachFindingIsShownAndOnlyThoseThatMatterRefuseThePack) {
  const std::string sList = "{\"levelList\": [";
  // A null list or array counts as empty and passes, while a missing key refuses the pack. Entry
  // numbers in the messages start at one: the 5 placed after a good entry is reported as entry no
  // 2. Rows that are valid yet have a text are the warnings.
  const struct {
    std::string sFile; // "-" for no pack file
    bool bValid;
    const char* szShown; // a part of the last pop-up's text, null for none at all
  } kCases[] = {
      {"-", false, "\nFile does not exist:\n"},
      {"{broken", false, "\nFailed to parse:\n"},
      {"{}", false, "\\n\"levelList\" array missing"},
      {"{\"levelList\": 3}", false, "\\n\"levelList\" is not an array"},
      {"{\"levelList\": null}", true, nullptr},
      {"{\"levelList\": []}", true, nullptr},
      {sList + entry() + "]}", true, nullptr},
      {sList + entry() + ", 5]}", false, "\\n\"levelList\" entry no 2\nEntry is not an object"},
      {sList + "{}]}", false, "\"data\" section is missing"},
      {sList + entry({}, "7") + "]}", false, "\"data\" is not an object"},
      {sList + entry({}, R"({"levelCreations": [], "startCreations": []})") + "]}", false,
       "\"data\":\\n\"tiles\" array is missing\""},
      {sList + entry({}, R"({"levelCreations": [], "startCreations": [], "tiles": null})") + "]}", true,
       nullptr},
      {sList + entry({}, R"({"levelCreations": [1], "startCreations": [], "tiles": []})") + "]}", false,
       "\"levelCreations\":\\n\"Entry no 1 is not a string"},
      {sList +
           entry(
               {},
               R"({"levelCreations": ["$CONTENT_DATA/gone.blueprint"], "startCreations": [], "tiles": []})") +
           "]}",
       false, "\"levelCreations\":\\nUnable to find file:\\n\"$CONTENT_DATA/gone.blueprint"},
      {sList +
           entry({}, R"({"levelCreations": [], "startCreations": [], "tiles": [], "settings": {"x": 1}})") +
           "]}",
       true, "\"settings\":\\nx is not a boolean value"},
      {sList + entry({}, R"({"levelCreations": [], "startCreations": [], "tiles": [], "settings": 2})") +
           "]}",
       false, "\"settings\" is not an object"},
      {sList + entry(R"("smallIcon": "")") + "]}", true, "\"smallIcon\" is an empty string"},
      {sList + entry(R"("largeIcon": "$CONTENT_DATA/none.png")") + "]}", false,
       "\"largeIcon\"\nUnable to find file:\n$CONTENT_DATA/none.png"},
      {sList + entry(R"("name": 4)") + "]}", false, "\"name\" is not a string value"},
      {sList + entry(R"("uuid": "0D000000-0000-4000-8000-0000000000D1")") + "]}", false,
       "\"uuid\" is not a valid uuid"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.sFile);
    // Cleared before the pack is made, so a pop-up raised while adding it would count for this
    // case too.
    m_popUps.vecMessages.clear();
    const std::shared_ptr<UgcChallengePack> pPack = pack(c.sFile == "-" ? nullptr : c.sFile.c_str());
    ASSERT_NE(pPack, nullptr);
    EXPECT_EQ(pPack->validate(), c.bValid);
    if (c.szShown == nullptr) {
      // The streamed part is evaluated only when the check fails, so front() is never called on an
      // empty list.
      EXPECT_TRUE(m_popUps.vecMessages.empty()) << m_popUps.vecMessages.front();
      continue;
    }
    ASSERT_FALSE(m_popUps.vecMessages.empty());
    const std::string& sShown = m_popUps.vecMessages.back();
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // test.
    EXPECT_EQ(sShown.rfind("ERROR_MESSAGE|Challenge Pack: Trials", 0), 0u) << sShown;
    EXPECT_NE(sShown.find(c.szShown), std::string::npos) << sShown;
  }
}

TEST_F(ChallengePackValidation, TheLevelsIconsAreThePacksOwnPicturesAndAnUnknownLevelHasTheMissingOne) {
  // The temporary string behind c_str() lives until the end of this statement, long enough for
  // pack() to write it out.
  const std::shared_ptr<UgcChallengePack> pPack = pack(("{\"levelList\": [" + entry() + "]}").c_str());
  ASSERT_NE(pPack, nullptr);
  const std::string sKey = std::string("$CONTENT_") + kPack;
  // The stored "$CONTENT_DATA" prefix has meaning only within the pack, so the icon paths are
  // expected with the pack's own key in its place.
  EXPECT_EQ(pPack->getLargeIcon(Uuid::fromString(kLevel)), sKey + "/icon_large.png");
  EXPECT_EQ(pPack->getSmallIcon(Uuid::fromString(kLevel)), sKey + "/icon_small.png");
  EXPECT_EQ(pPack->getLargeIcon(Uuid::fromString(kPack)), "challenge_missing_icon_large.png");
  EXPECT_TRUE(DirectoryManager::pathExists(pPack->getLargeIcon(Uuid::fromString(kLevel))));
  // A field check's findings and how they count: a warning passes unless the reporter says otherwise.
  std::vector<std::pair<std::string, bool>> vecFound;
  // Returning bFatal unchanged keeps each check's own grading; returning true for a warning would
  // make that field fail as well.
  const UgcChallengePack::EntryReporter record = [&](const std::string& sMessage, bool bFatal) {
    vecFound.emplace_back(sMessage, bFatal);
    return bFatal;
  };
  // The "id" member is left out on purpose, for the uuid check below.
  Json::Value level;
  level["mode"] = "hard";
  level["icon"] = "";
  EXPECT_FALSE(UgcChallengePack::checkStringField(level, "mode", record, {"easy", "normal"}));
  EXPECT_TRUE(UgcChallengePack::checkStringField(level, "mode", record, {"hard"}));
  EXPECT_TRUE(UgcChallengePack::checkFileField(level, "icon", sKey, record));
  EXPECT_FALSE(UgcChallengePack::checkUuidField(level, "id", record));
  // Four checks leave three findings, since "hard" is accepted silently the second time. The size
  // is asserted because the indexing below depends on it.
  ASSERT_EQ(vecFound.size(), 3u);
  EXPECT_EQ(vecFound[0].first, "Invalid value for \"mode\"\nValid values: \"easy\" | \"normal\"");
  EXPECT_EQ(vecFound[1], std::make_pair(std::string("\"icon\" is an empty string"), false));
  EXPECT_EQ(vecFound[2].first, "\"id\" value is missing");
}

} // namespace

} // namespace challenge_pack_validation_test
