// The item texts a reload gathers: the game's, the survival data's and, in the challenge modes,
// the challenge data's files, English first and the current language over it item by item, then
// each active content's own; and what a broken file costs (only itself).
#include "gameplay/InventoryItemDescriptions.h"
#include "core/io/DirectoryManager.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"
#include "support/TestFiles.h"
#include "ugc/UgcBase.h"
#include "ugc/UgcManager.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace inventory_item_descriptions_test {

namespace {

const Uuid kBlock = Uuid::fromString("0a000000-0000-4000-8000-000000000001");
const Uuid kWood = Uuid::fromString("0a000000-0000-4000-8000-000000000002");
const Uuid kStone = Uuid::fromString("0a000000-0000-4000-8000-000000000003");
const Uuid kLever = Uuid::fromString("0a000000-0000-4000-8000-000000000004");
const Uuid kBolt = Uuid::fromString("0a000000-0000-4000-8000-000000000005");
constexpr const char* kMod = "0b000000-0000-4000-8000-0000000000aa";

std::string entry(const Uuid& uuid, const std::string& sBody) {
  return "\"" + uuid.toString() + "\": {" + sBody + "}";
}

class ItemDescriptionSources : public ::testing::Test {
protected:
  void SetUp() override {
    DirectoryManager::addKey("$GAME_DATA", (m_dir / "Game").string());
    DirectoryManager::addKey("$SURVIVAL_DATA", (m_dir / "Survival").string());
    DirectoryManager::addKey("$CHALLENGE_DATA", (m_dir / "Challenge").string());
    write("Game/Gui/Language/English/InventoryItemDescriptions.json",
          "{" + entry(kBlock, R"("title": "Block", "description": "A block.")") + "}");
    write("Game/Gui/Language/German/InventoryItemDescriptions.json",
          "{" + entry(kBlock, R"("title": "Klotz", "description": "Ein Klotz.")") + "}");
    write("Survival/Gui/Language/English/inventoryDescriptions.json",
          "{" + entry(kWood, R"("title": "Wood", "description": "Logs.", "keywords": ["timber"])") + "," +
              entry(kStone, R"("title": "Stone", "description": "A chunk.")") + "}");
    // Only a title for the wood: the whole entry is replaced, its description and words go.
    write("Survival/Gui/Language/German/inventoryDescriptions.json",
          "{" + entry(kWood, R"("title": "Holz")") + "}");
    write("Challenge/Gui/Language/English/inventoryDescriptions.json",
          "{" + entry(kLever, R"("title": "Lever", "description": "Pull it.")") + "}");
  }
  void write(const std::string& sPath, const std::string& sText) {
    const std::filesystem::path path = m_dir / sPath;
    std::filesystem::create_directories(path.parent_path());
    writeAll(path, sText);
  }
  // A blocks and parts mod named "Bolts" with texts of its own; registered with the content manager
  // and, with bInstalled, installed as the game's content.
  void addMod(const std::string& sEnglish, const std::string& sGerman, bool bInstalled = true) {
    write("Mods/Bolts/description.json",
          std::string(R"({"name": "Bolts", "type": 2, "version": 1, "localId": ")") + kMod + "\"}");
    if (!sEnglish.empty()) write("Mods/Bolts/Gui/Language/English/inventoryDescriptions.json", sEnglish);
    if (!sGerman.empty()) write("Mods/Bolts/Gui/Language/German/inventoryDescriptions.json", sGerman);
    m_pUgc = std::make_unique<UgcManager>("", "");
    ASSERT_NE(m_pUgc->addContentItem((m_dir / "Mods/Bolts").generic_string(), 0), nullptr) << m_log.all();
    if (bInstalled) {
      ASSERT_EQ(m_pUgc->installContents({UgcIdPair{0, Uuid::fromString(kMod)}}), 0) << m_log.all();
    }
  }
  struct Texts {
    std::string sTitle, sDescription;
    std::vector<std::string> vecKeywords;
    bool operator==(const Texts&) const = default;
  };
  Texts textsOf(const Uuid& uuid) const {
    return {m_texts.getTitle(uuid), m_texts.getDescription(uuid), m_texts.getKeywords(uuid)};
  }

  LogCapture m_log;
  DirectoryManager m_directories;
  TempDir m_dir;
  std::unique_ptr<UgcManager> m_pUgc;
  InventoryItemDescriptions m_texts;
};

TEST_F(ItemDescriptionSources, EachDataRootsFilesAreReadEnglishFirstAndTheLanguageOverIt) {
  const std::string sMissing = InventoryItemDescriptions::kMissingItemText;
  struct Case {
    const char* szLanguage;
    uint32_t uGameMode;
    Uuid item;
    Texts expected;
  };
  const Case arrCases[] = {
      {"English", 14, kWood, {"Wood", "Logs.", {"timber"}}},
      {"English", 1, kStone, {"Stone", "A chunk.", {}}}, // the survival texts in every game
      {"German", 14, kBlock, {"Klotz", "Ein Klotz.", {}}},
      {"German", 14, kWood, {"Holz", "", {}}},
      {"German", 14, kStone, {"Stone", "A chunk.", {}}}, // no German text: the English one stays
      {"English", 1, kLever, {sMissing, "", {}}},        // the challenge texts only in its modes
      {"English", 5, kLever, {"Lever", "Pull it.", {}}},
      {"German", 6, kLever, {"Lever", "Pull it.", {}}},
  };
  for (const Case& c : arrCases) {
    m_texts.loadLanguage(c.szLanguage, c.uGameMode);
    EXPECT_EQ(textsOf(c.item), c.expected)
        << c.szLanguage << " in game mode " << c.uGameMode << " for " << c.item.toString();
  }
  EXPECT_EQ(m_log.errorOrWarningCount(), 0u) << m_log.all();
}

// A content's texts follow the data roots' and carry its name as their first search word; one
// with only a file of the current language is read too.
TEST_F(ItemDescriptionSources, AContentsTextsCarryItsNameAsFirstSearchWord) {
  addMod("{" + entry(kBolt, R"("title": "Bolt", "description": "M8.", "keywords": ["fastener"])") + "," +
             entry(kWood, R"("title": "Bolt wood")") + "}",
         "{" + entry(kStone, R"("title": "Bolzenstein")") + "}");
  m_texts.loadLanguage("German", 14);
  EXPECT_EQ(textsOf(kBolt), (Texts{"Bolt", "M8.", {"Bolts", "fastener"}}));
  EXPECT_EQ(textsOf(kWood), (Texts{"Bolt wood", "", {"Bolts"}})) << "the content's over the survival data's";
  EXPECT_EQ(textsOf(kStone), (Texts{"Bolzenstein", "", {"Bolts"}}));
}

// A mod the player has but the game does not use tells nothing.
TEST_F(ItemDescriptionSources, AModTheGameDoesNotInstallAddsNoTexts) {
  addMod("{" + entry(kBolt, R"("title": "Bolt")") + "," + entry(kWood, R"("title": "Bolt wood")") + "}", "",
         false);
  m_texts.loadLanguage("English", 14);
  EXPECT_EQ(textsOf(kBolt).sTitle, InventoryItemDescriptions::kMissingItemText);
  EXPECT_EQ(textsOf(kWood), (Texts{"Wood", "Logs.", {"timber"}}));
}

// A broken file is logged and read as nothing; every other file still tells, and within a file an
// entry under a key that is no uuid (or no object) is passed over with a warning.
TEST_F(ItemDescriptionSources, ABrokenFileIsLoggedAndRefusedAndTheRestIsKept) {
  struct Case {
    const char* szWhat;
    std::string sGermanSurvival;
    const char* szLogged;
    Texts wood;
  };
  const std::vector<Case> vecCases = {
      {"not JSON", "{ \"title\": ", "Failed to parse", {"Wood", "Logs.", {"timber"}}},
      {"no object", "[1, 2]", "root was not an object.", {"Wood", "Logs.", {"timber"}}},
      {"a bad key",
       "{\"wood\": {\"title\": \"Holz\"}, " + entry(kWood, R"("title": "Holz")") + "}",
       "Invalid UUID: 'wood' in file '",
       {"Holz", "", {}}},
      {"an entry that is no object",
       "{\"" + kWood.toString() + "\": 3}",
       "is not an object",
       {"Wood", "Logs.", {"timber"}}},
  };
  for (const Case& c : vecCases) {
    SCOPED_TRACE(c.szWhat);
    write("Survival/Gui/Language/German/inventoryDescriptions.json", c.sGermanSurvival);
    m_log.clear();
    m_texts.loadLanguage("German", 14);
    EXPECT_TRUE(m_log.contains(c.szLogged)) << m_log.all();
    EXPECT_TRUE(m_log.contains("$SURVIVAL_DATA/Gui/Language/German/inventoryDescriptions.json"))
        << "names the file";
    EXPECT_EQ(textsOf(kWood), c.wood);
    EXPECT_EQ(m_texts.getTitle(kStone), "Stone") << "the English file's other entries";
    EXPECT_EQ(m_texts.getTitle(kBlock), "Klotz") << "the game's own files";
  }
}

} // namespace

} // namespace inventory_item_descriptions_test
