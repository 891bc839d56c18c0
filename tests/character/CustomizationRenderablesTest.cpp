// What a character is drawn from: the default record's renderables from the shipped catalogue, the
// fixed bodies, hair hidden by a hat that does not allow it, a garment the catalogue lacks, and the
// hair colours and skin index a record picks.
#include "character/CustomizationRenderables.h"
#include "character/Character.h"
#include "character/CharacterCustomizationManager.h"
#include "character/CharacterDefinition.h"
#include "core/io/DirectoryManager.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>
#include <json/reader.h>
#include <json/value.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace customization_renderables_test {

namespace {

using namespace CustomizationRenderables;

// The folder name starts with a capital and the file name does not: classic("male", "head") gives
// $GAME_DATA/Character/Char_Classic/Char_classic_male/char_classic_male_head.rend. The difference
// matters on file systems that tell case apart.
std::string classic(const char* szBody, const char* szPart) {
  return std::string("$GAME_DATA/Character/Char_Classic/Char_classic_") + szBody + "/char_classic_" + szBody +
         "_" + szPart + ".rend";
}

TEST(CustomizationRenderables, TheDefaultRecordWearsTheShippedDefaultsInSlotOrder) {
  const char* szData = std::getenv("RIGWORK_TEST_DATA");
  if (!szData) GTEST_SKIP() << "RIGWORK_TEST_DATA is not set (CTest sets it)";
  LogCapture log{LogCapture::Asserts::Apart};
  DirectoryManager directories;
  DirectoryManager::addKey("$GAME_DATA", std::string(szData) + "/Data");
  // getRenderables is not given the catalogue but takes its garments from it, so this object must
  // exist before the call and outlive it.
  CharacterCustomizationManager catalogue(CharacterCustomizationManager::kCataloguePath);
  const CharacterCustomizationData data = getRenderables(CharacterCustomization::makeDefault());
  EXPECT_EQ(data.characterType, 0);
  // The two animation bases come first, then one path for each slot that has a default garment.
  // Slots left bare, such as the hat, add nothing.
  EXPECT_EQ(data.vecThirdPerson,
            (std::vector<std::string>{kAnimationBase, kSwimmingBase, classic("male", "head"),
                                      classic("male", "hair"), classic("male", "chest"),
                                      classic("male", "hands"), classic("male", "feet"),
                                      classic("male", "legs"), classic("male", "backpack")}));
  // First person shows the base, the arms and whatever covers the hands; other garments stay out
  // of it.
  EXPECT_EQ(data.vecFirstPerson,
            (std::vector<std::string>{kFirstPersonBase, kFirstPersonArms, classic("male", "hands")}));
  // The first index of arrColors picks the palette entry and the second the colour within it. The
  // default record uses entry 0.
  EXPECT_EQ(data.arrHairColors[0], catalogue.getHairPalette().arrColors[0][0]);
  EXPECT_EQ(log.errorCount(), 0u) << log.all();
}

TEST(CustomizationRenderables, FixedBodiesAndTheirHands) {
  // No catalogue is created in this test: the fixed bodies are there without one, which is what
  // lets them serve as a fallback.
  const CharacterCustomizationData male = getDefaultRenderables(0);
  const CharacterCustomizationData female = getDefaultRenderables(1);
  // Stops the test before the indexing below if the list is short. Nine is two animation bases
  // plus seven parts.
  ASSERT_EQ(female.vecThirdPerson.size(), 9u);
  EXPECT_EQ(female.vecThirdPerson[2], classic("female", "head"));
  // Hair is at index 7 here, while a record's renderables have it at 3, right after the head. Code
  // that needs a certain part should not rely on one position for both lists.
  EXPECT_EQ(female.vecThirdPerson[7], classic("female", "hair"));
  EXPECT_EQ(female.vecFirstPerson.back(), classic("male", "hands")) << "both bodies hold the male hands";
  EXPECT_EQ(male.vecFirstPerson, female.vecFirstPerson);
  // Type 2 has a single third person renderable but still two for first person. It is the look the
  // builder gets in the next test.
  EXPECT_EQ(getDefaultRenderables(2).vecThirdPerson.size(), 1u);
  EXPECT_EQ(getDefaultRenderables(2).vecFirstPerson.size(), 2u);
  // A type without a fixed body gives empty lists and does not fall back to type 0.
  EXPECT_TRUE(getDefaultRenderables(3).vecThirdPerson.empty());
  EXPECT_TRUE(getDefaultRenderables(3).vecFirstPerson.empty());
}

// The order of choice is the builder's own look, then the renderables the definition lists, then
// fixed body 0. The last row shows the first rule winning even when a definition with renderables
// is passed.
TEST(CustomizationRenderables, ACharacterWithoutARecordWearsItsTypesLook) {
  CharacterDefinition listed;
  listed.vecRenderables = {"$CONTENT_DATA/Pet/pet_body.rend", "$CONTENT_DATA/Pet/pet_tail.rend"};
  const CharacterDefinition bare;
  const Uuid type = Uuid::fromString("11111111-2222-4333-8444-555555555555");
  struct Row {
    const char* szName;
    Uuid uidType;
    const CharacterDefinition* pDefinition;
    CharacterCustomizationData expected;
  };
  CharacterCustomizationData pet;
  // Only the third person list is filled, so the row also demands an empty first person list and
  // the default characterType.
  pet.vecThirdPerson = listed.vecRenderables;
  const Row arrRows[] = {
      {"listed renderables", type, &listed, pet},
      {"an entry without renderables", type, &bare, getDefaultRenderables(0)},
      {"no entry", type, nullptr, getDefaultRenderables(0)},
      {"the builder", Character::kBuilderType, &listed, getDefaultRenderables(2)},
  };
  for (const Row& row : arrRows) {
    SCOPED_TRACE(row.szName);
    const CharacterCustomizationData data = getTypeRenderables(row.uidType, row.pDefinition);
    EXPECT_EQ(data.characterType, row.expected.characterType);
    EXPECT_EQ(data.vecThirdPerson, row.expected.vecThirdPerson);
    // The two vectors run in parallel, one category per renderable, so whatever adds to one must
    // add to the other.
    EXPECT_EQ(data.vecThirdPerson.size(), data.vecThirdPersonCategories.size());
    EXPECT_EQ(data.vecFirstPerson, row.expected.vecFirstPerson);
  }
}

TEST(CustomizationRenderables, AHatMayHideTheHairAndAnUnknownGarmentIsSkipped) {
  LogCapture log{LogCapture::Asserts::Apart};
  CharacterCustomizationManager catalogue;
  Json::Value root;
  ASSERT_TRUE(Json::Reader().parse(R"({"categoryList": [
    {"name": "Hair", "palette": [["111111ff", "222222ff", "333333ff"], ["aa0000ff", "00bb00ff", "0000ccff"]],
     "options": [{"uuid": "c429607b-4386-4058-982f-0dab6f210439", "male": "m_hair", "female": "f_hair"}]},
    {"name": "Torso", "options": [{"uuid": "47ee844c-0028-404d-9293-1b4f3df8a4ea", "male": "m_shirt",
                                   "female": "f_shirt"}]},
    {"name": "Hats", "options": [
      {"uuid": "66666666-6666-4666-8666-666666666666", "male": "m_helmet", "female": "f_helmet"},
      {"uuid": "77777777-7777-4777-8777-777777777777", "male": "m_cap", "female": "f_cap", "allowHair": true}]}
  ]})",
                                   root));
  // Until this call the catalogue is empty and no garment of the record could be found.
  catalogue.readCatalogue(root);
  CharacterCustomization record;
  // Type 1 picks the "female" path of each garment, hence the f_ names in the rows below.
  record.characterType = 1;
  record.garments[CustomizationCategory_Hair] = Uuid::fromString("c429607b-4386-4058-982f-0dab6f210439");
  record.garments[CustomizationCategory_Torso] = Uuid::fromString("47ee844c-0028-404d-9293-1b4f3df8a4ea");
  record.colourIndex[CustomizationCategory_Hair] = 1;
  // This catalogue has no Face palette, yet the 3 is expected back unchanged in uSkinIndex. The
  // hair index, in contrast, is checked against its palette.
  record.colourIndex[CustomizationCategory_Face] = 3;
  // The helmet lacks allowHair, so f_hair disappears; the cap sets it, so all three are drawn.
  // Hats follow the torso in slot order.
  struct Row {
    const char* szHat;
    std::vector<std::string> vecGarments;
  } const rows[] = {
      {"", {"f_hair", "f_shirt"}},
      {"66666666-6666-4666-8666-666666666666", {"f_shirt", "f_helmet"}},
      {"77777777-7777-4777-8777-777777777777", {"f_hair", "f_shirt", "f_cap"}},
      {"88888888-8888-4888-8888-888888888888", {"f_hair", "f_shirt"}}, // unknown: logged, hair kept
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.szHat);
    record.garments[CustomizationCategory_Hats] = Uuid::fromString(row.szHat);
    // Clearing on each pass leaves only the last row's messages for the check after the loop, so
    // the unknown hat must stay the last row.
    log.clear();
    const CharacterCustomizationData data = getRenderables(record);
    // Skips the two animation bases at the front and leaves just the garments.
    std::vector<std::string> vecGarments(data.vecThirdPerson.begin() + 2, data.vecThirdPerson.end());
    EXPECT_EQ(vecGarments, row.vecGarments);
    EXPECT_EQ(data.vecFirstPerson.size(), 2u) << "no gloves";
    EXPECT_EQ(data.uSkinIndex, 3u);
    // Index 1 selects the second hair entry, whose first colour is aa0000ff. It differs from
    // 111111ff in entry 0, so a wrongly ignored index would show.
    EXPECT_EQ(data.arrHairColors[0], catalogue.getHairPalette().arrColors[1][0]);
  }
  // The text is matched letter for letter, spelling included, so a change to the logged message
  // has to be made here too.
  EXPECT_TRUE(
      log.contains("Failed to retreive item {88888888-8888-4888-8888-888888888888} at customization slot "
                   "'Hats'"))
      << log.all();
  // A hair colour past the palette takes its first entry.
  record.colourIndex[CustomizationCategory_Hair] = 40;
  // The palette has two entries, so 40 falls back to entry 0. The second colour is compared this
  // time: 222222ff, not 00bb00ff.
  EXPECT_EQ(getRenderables(record).arrHairColors[1], catalogue.getHairPalette().arrColors[0][1]);
}

} // namespace

} // namespace customization_renderables_test
