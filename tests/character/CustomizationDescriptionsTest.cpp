// Customisation texts: the English file first, the language's file over it, and a reload for
// another language that drops the old language's texts.
#include "character/CustomizationDescriptions.h"
#include "core/io/DirectoryManager.h"

#include "support/TempDir.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace {

TEST(CustomizationDescriptionsTest, LanguageFileTranslatesOverEnglishAndReloads) {
  DirectoryManager directoryManager;
  TempDir dir;
  DirectoryManager::addKey("$GAME_DATA", dir.str());
  auto write = [&](const std::string& sLanguage, const std::string& sText) {
    std::filesystem::create_directories(dir / ("Gui/Language/" + sLanguage));
    std::ofstream(dir / ("Gui/Language/" + sLanguage + "/CustomizationDescriptions.json")) << sText;
  };
  write("English", R"({ "hat": "Hat", "boots": "Boots", "count": 3 })");
  write("German", R"({ "hat": "Hut" })");
  write("Broken", R"({ "hat": )");
  write("Deep", "{\"hat\": " + std::string(5000, '[') + std::string(5000, ']') + "}");

  const std::string sEnglish = "$GAME_DATA/Gui/Language/English/CustomizationDescriptions.json";
  const std::string sLocal = "$GAME_DATA/Gui/Language/#{LANGUAGE}/CustomizationDescriptions.json";
  CustomizationDescriptions descriptions;
  ASSERT_TRUE(descriptions.load(sEnglish, "German"));
  ASSERT_TRUE(descriptions.load(sLocal, "German"));
  EXPECT_EQ(descriptions.getText("hat"), "Hut");
  EXPECT_EQ(descriptions.getText("boots"), "Boots");
  EXPECT_EQ(descriptions.getText("count"), "");
  EXPECT_EQ(descriptions.getCount(), 2u);

  descriptions.reloadTexts("English");
  EXPECT_EQ(descriptions.getText("hat"), "Hat");
  // A broken translation leaves the English texts in place.
  descriptions.reloadTexts("Broken");
  EXPECT_EQ(descriptions.getText("hat"), "Hat");
  // So does one nested past the reader's limit, without an exception escaping.
  EXPECT_NO_THROW(descriptions.reloadTexts("Deep"));
  EXPECT_EQ(descriptions.getText("hat"), "Hat");
  // No language set reads the English file.
  CustomizationDescriptions fallback;
  EXPECT_TRUE(fallback.load(sLocal, ""));
  EXPECT_EQ(fallback.getText("hat"), "Hat");
}

} // namespace
