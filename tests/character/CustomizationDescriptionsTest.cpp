// Garment titles by uuid: the English file first, the language's file over it, a reload for
// another language that drops the old language's titles, and a member that is no uuid refused
// with the member and the file named.
#include "character/CustomizationDescriptions.h"
#include "core/RigworkException.h"
#include "core/Util.h"
#include "core/io/DirectoryManager.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <json/value.h>

#include <cstdlib>
#include <string>

namespace customization_descriptions_test {

namespace {

// These three must match the uuids spelled out in the JSON texts below, as titles are looked up by
// uuid alone.
const Uuid kHat = Uuid::fromString("11111111-2222-4333-8444-555555555555");
const Uuid kBoots = Uuid::fromString("22222222-2222-4333-8444-555555555555");
const Uuid kScarf = Uuid::fromString("33333333-2222-4333-8444-555555555555");

// GoogleTest builds a new fixture object for each test, so the files one test writes and the
// titles it loads do not reach the next.
class CustomizationDescriptionsTest : public ::testing::Test {
protected:
  // Runs once the members are built, so m_dir already has its path. From here on $GAME_DATA means
  // the temporary directory and not the shipped data.
  void SetUp() override { DirectoryManager::addKey("$GAME_DATA", m_dir.str()); }
  void write(const std::string& sLanguage, const std::string& sText) {
    std::filesystem::create_directories(m_dir / ("Gui/Language/" + sLanguage));
    // The stream is a temporary that closes at the end of the statement, so the whole text is on
    // disk before load reads it.
    std::ofstream(m_dir / ("Gui/Language/" + sLanguage + "/CustomizationDescriptions.json")) << sText;
  }
  DirectoryManager m_directoryManager;
  TempDir m_dir;
  CustomizationDescriptions m_descriptions;
};

TEST_F(CustomizationDescriptionsTest, TheLanguageTranslatesOverEnglishAndAReloadDropsIt) {
  write("English", R"({ "11111111-2222-4333-8444-555555555555": { "title": "Hat" },
                        "22222222-2222-4333-8444-555555555555": { "title": "Boots", "note": 1 } })");
  // Three cases in one file: a title that replaces the English one, a uuid English lacks, and an
  // empty object. The last shows that a translation replaces the whole member and does not merge
  // field by field.
  write("German", R"({ "11111111-2222-4333-8444-555555555555": { "title": "Hut" },
                       "33333333-2222-4333-8444-555555555555": { "title": "Schal" },
                       "22222222-2222-4333-8444-555555555555": { } })");
  write("Broken", R"({ "11111111-2222-4333-8444-555555555555": )");
  // The brackets balance, so this is well-formed JSON and its depth alone makes the reader refuse
  // it. "Broken" fails on syntax instead.
  write("Deep", "{\"11111111-2222-4333-8444-555555555555\": " + std::string(5000, '[') +
                    std::string(5000, ']') + "}");
  m_descriptions.load("German");
  EXPECT_EQ(m_descriptions.getTitle(kHat), "Hut");
  EXPECT_EQ(m_descriptions.getTitle(kScarf), "Schal") << "only in the translation: added";
  EXPECT_EQ(m_descriptions.getTitle(kBoots), "") << "a member without a title hides the English one";
  // A uuid that neither file holds gives an empty title and no exception.
  EXPECT_EQ(m_descriptions.getTitle(Uuid::fromString("44444444-2222-4333-8444-555555555555")), "");

  m_descriptions.load("English");
  EXPECT_EQ(m_descriptions.getTitle(kHat), "Hat");
  EXPECT_EQ(m_descriptions.getTitle(kBoots), "Boots");
  EXPECT_EQ(m_descriptions.getTitle(kScarf), "") << "the old language's titles went";
  // A broken translation, or one nested past the reader's limit, leaves the English titles.
  for (const char* szLanguage : {"Broken", "Deep", "Missing"}) {
    LogCapture log;
    EXPECT_NO_THROW(m_descriptions.load(szLanguage)) << szLanguage;
    EXPECT_EQ(m_descriptions.getTitle(kHat), "Hat") << szLanguage;
  }
  m_descriptions.load("");
  EXPECT_EQ(m_descriptions.getTitle(kHat), "Hat") << "no language reads the English file";
}

TEST_F(CustomizationDescriptionsTest, AMemberThatIsNoUuidThrowsNamingItAndTheFile) {
  write("English", R"({ "11111111-2222-4333-8444-555555555555": { "title": "Hat" },
                        "hat": { "title": "Hat" } })");
  LogCapture log;
  // A plain try is used because the message is checked too. FAIL is reached only if load returns
  // normally.
  try {
    m_descriptions.load("English");
    FAIL() << "no exception";
  } catch (const BadUuidException& e) {
    const std::string sMessage = e.what();
    // Only the start and the end of the message are compared, as the temporary directory's path
    // lies between them.
    EXPECT_NE(sMessage.find("Invalid UUID: 'hat' in file '\""), std::string::npos) << sMessage;
    EXPECT_NE(sMessage.find("English/CustomizationDescriptions.json\"'"), std::string::npos) << sMessage;
  }
  // Json::Value keeps object members sorted by key, and "1" sorts before "h", so the hat is stored
  // before "hat" throws. A load that throws therefore leaves the titles partly filled.
  EXPECT_EQ(m_descriptions.getTitle(kHat), "Hat") << "what came before the bad member stays";
}

TEST(ShippedCustomizationDescriptions, EveryGarmentOfTheCatalogueHasAnEnglishTitle) {
  const char* szData = std::getenv("RIGWORK_TEST_DATA");
  if (!szData) GTEST_SKIP() << "RIGWORK_TEST_DATA is not set (CTest sets it)";
  DirectoryManager directoryManager;
  DirectoryManager::addKey("$GAME_DATA", std::string(szData) + "/Data");
  CustomizationDescriptions descriptions;
  LogCapture log;
  ASSERT_NO_THROW(descriptions.load("English"));
  Json::Value catalogue;
  ASSERT_TRUE(loadJsonFile("$GAME_DATA/Character/customization_options.json", catalogue));
  size_t uGarments = 0;
  // Reads the raw JSON and not the manager's items, so an option the manager would refuse is
  // counted here as well.
  for (const Json::Value& jCategory : catalogue["categoryList"])
    for (const Json::Value& jOption : jCategory["options"]) {
      ++uGarments;
      EXPECT_FALSE(descriptions.getTitle(Uuid::fromString(jOption["uuid"].asString())).empty())
          << jOption["name"].asString();
    }
  // Besides the garments, "no garment" has its title (the customisation window's "Empty").
  EXPECT_EQ(descriptions.getTitle(Uuid::fromString("4fd6672e-27b6-42c6-8ba6-60837087a641")), "None");
  // The extra one is the "None" title. The sum also fails if a title outlives its garment or two
  // options share a uuid, since a uuid holds one title.
  EXPECT_EQ(descriptions.getCount(), uGarments + 1);
}

} // namespace

} // namespace customization_descriptions_test
