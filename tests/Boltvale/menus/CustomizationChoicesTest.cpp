// The character screen's garments come from the garment catalogue: per category the garments the
// user has unlocked, "Empty" first where the slot may stay bare; a saved look that wears a locked
// garment comes back with the slot's default. The menu scene dresses a character in the renderables
// of the record's garments for its body type.
#include "Boltvale/hud/CharacterCustomizationGui.h"
#include "Boltvale/menus/MenuScene.h"
#include "character/CharacterCustomizationManager.h"
#include "character/GarmentUnlocks.h"
#include "core/io/PathGlobals.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"
#include "visualization/CharacterGraphics.h"

#include <gtest/gtest.h>
#include <json/reader.h>
#include <json/value.h>

#include <filesystem>
#include <string>
#include <vector>

namespace customization_choices_test {

namespace {

const char* kFace = "acc63e3d-29cf-4f4b-a515-d126d03746fa";
const char* kShirt = "47ee844c-0028-404d-9293-1b4f3df8a4ea";
const char* kJacket = "33333333-3333-4333-8333-333333333333";
const char* kCap = "66666666-6666-4666-8666-666666666666";

const char* kCatalogue = R"({"categoryList": [
  {"name": "Face", "palette": [["ff0000", "00ff00", "0000ff"], ["ffffff", "000000", "111111"]],
   "options": [{"uuid": "acc63e3d-29cf-4f4b-a515-d126d03746fa", "name": "face", "male": "$GAME_DATA/m_face.rend",
                "female": "$GAME_DATA/f_face.rend"}]},
  {"name": "Torso", "options": [
    {"uuid": "47ee844c-0028-404d-9293-1b4f3df8a4ea", "name": "shirt", "male": "$GAME_DATA/m_shirt.rend",
     "female": "$GAME_DATA/f_shirt.rend"},
    {"uuid": "33333333-3333-4333-8333-333333333333", "name": "jacket", "male": "$GAME_DATA/m_jacket.rend"}]},
  {"name": "Hats", "options": [{"uuid": "66666666-6666-4666-8666-666666666666", "name": "cap",
                                "female": "$GAME_DATA/f_cap.rend"}]}
]})";

Uuid u(const char* sz) { return sz == nullptr ? Uuid{} : Uuid::fromString(sz); }

class CustomizationChoices : public testing::Test {
protected:
  void SetUp() override {
    m_sSavedUserPath = g_sUserPath;
    m_sSavedCharacterPath = g_sCharacterPath;
    g_sUserPath = m_dir.path().string();
    g_sCharacterPath = (m_dir.path() / "character").string();
    GarmentUnlocks::setUserIdSource([] { return uint64_t(0x0123456789abcdefull); });
    Json::Value root;
    ASSERT_TRUE(Json::Reader().parse(kCatalogue, root));
    m_manager.readCatalogue(root);
    // The jacket and the cap are earned garments: this user has earned both.
    ASSERT_TRUE(GarmentUnlocks::grantItem(u(kJacket))) << m_log.all();
    ASSERT_TRUE(GarmentUnlocks::grantItem(u(kCap))) << m_log.all();
  }
  void TearDown() override {
    GarmentUnlocks::setUserIdSource({});
    g_sUserPath = m_sSavedUserPath;
    g_sCharacterPath = m_sSavedCharacterPath;
  }
  LogCapture m_log{LogCapture::Asserts::Apart};
  TempDir m_dir;
  std::string m_sSavedUserPath, m_sSavedCharacterPath;
  CharacterCustomizationManager m_manager;
};

std::vector<Uuid> optionsOf(int32_t iCategory) {
  std::vector<Uuid> vec;
  for (const CustomizationOption& option : GarmentUnlocks::getOptions(iCategory))
    vec.push_back(option.uuid);
  return vec;
}

TEST_F(CustomizationChoices,
       EachCategoryOffersItsUnlockedGarmentsInCatalogueOrderEmptyFirstWhereBareIsAllowed) {
  struct Row {
    int32_t iCategory;
    std::vector<Uuid> vecOptions;
  } const rows[] = {
      {CustomizationCategory_Face, {u(kFace)}},
      // Nothing catalogued: nothing offered.
      {CustomizationCategory_Hair, {}},
      // Facial hair and hats may stay bare: "Empty" (the nil garment) comes first.
      {CustomizationCategory_FacialHair, {Uuid{}}},
      {CustomizationCategory_Torso, {u(kShirt), u(kJacket)}},
      {CustomizationCategory_Hats, {Uuid{}, u(kCap)}},
  };
  for (const Row& row : rows)
    EXPECT_EQ(optionsOf(row.iCategory), row.vecOptions) << "category " << row.iCategory;
  EXPECT_EQ(GarmentUnlocks::getOptions(CustomizationCategory_Hats).front().sName, "Empty");
}

// Garments the user has not earned are neither offered nor worn: the screen leaves them out, and a
// saved look that wears one (a file edited by hand, or saved on a machine that had earned it) comes
// back with the slot's default garment in its place.
TEST_F(CustomizationChoices, LockedGarmentsAreNeitherOfferedNorWorn) {
  std::filesystem::remove(m_dir.path() / "unlock");
  EXPECT_EQ(optionsOf(CustomizationCategory_Torso), std::vector<Uuid>{u(kShirt)});
  EXPECT_EQ(optionsOf(CustomizationCategory_Hats), std::vector<Uuid>{Uuid{}});
  CharacterCustomization saved = CharacterCustomization::makeDefault();
  saved.garments[CustomizationCategory_Torso] = u(kJacket);
  saved.colourIndex[CustomizationCategory_Torso] = 2;
  saved.garments[CustomizationCategory_Face] = u(kFace);
  ASSERT_TRUE(CharacterCustomizationGui::saveUserCustomization(saved));
  const CharacterCustomization loaded = CharacterCustomizationGui::loadUserCustomization();
  EXPECT_EQ(loaded.garments[CustomizationCategory_Torso],
            CharacterCustomization::defaultGarment(CustomizationCategory_Torso));
  EXPECT_EQ(loaded.colourIndex[CustomizationCategory_Torso], 0u);
  EXPECT_EQ(loaded.garments[CustomizationCategory_Face], u(kFace)) << "a free garment stays";
  EXPECT_TRUE(m_log.contains(std::string("Invalid item {") + kJacket + "} replacing with default"));
  // Earned, it is offered and worn.
  ASSERT_TRUE(GarmentUnlocks::grantItem(u(kJacket)));
  EXPECT_EQ(CharacterCustomizationGui::loadUserCustomization().garments[CustomizationCategory_Torso],
            u(kJacket));
}

TEST_F(CustomizationChoices, ACharacterWearsTheRenderablesOfItsGarmentsForItsBodyType) {
  CharacterCustomization record;
  record.garments[CustomizationCategory_Face] = u(kFace);
  record.garments[CustomizationCategory_Torso] = u(kJacket);
  record.garments[CustomizationCategory_Hats] = u(kCap);
  record.garments[CustomizationCategory_Legs] = u("12345678-1234-4234-8234-123456789abc");
  struct Row {
    uint8_t uType;
    std::vector<std::string> vecPaths;
  } const rows[] = {
      // A garment without a renderable for the body, or unknown to the catalogue, adds nothing.
      {0, {"$GAME_DATA/m_face.rend", "$GAME_DATA/m_jacket.rend"}},
      {1, {"$GAME_DATA/f_face.rend", "$GAME_DATA/f_cap.rend"}},
  };
  for (const Row& row : rows) {
    record.characterType = row.uType;
    EXPECT_EQ(MenuScene::getGarmentRenderables(record), row.vecPaths) << int(row.uType);
  }
  // Nothing left to wear: the default body stands in.
  EXPECT_EQ(MenuScene::getGarmentRenderables(CharacterCustomization{}),
            std::vector<std::string>{CharacterGraphics::kBodyRenderablePath});
}

} // namespace

} // namespace customization_choices_test
