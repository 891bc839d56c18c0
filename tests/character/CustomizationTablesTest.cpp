// The customisation tables: the nine categories in slot order with their label tags and default
// options, the three rarities, and the out-of-range answers of names the tables do not hold (the
// names are case-sensitive).
#include "character/CustomizationTables.h"
#include "character/CharacterCustomization.h"
#include "character/CharacterCustomizationManager.h"

#include <gtest/gtest.h>

#include <string>

namespace customization_tables_test {

namespace {

namespace T = customization_tables;

// Holds the name tables to one hand-written list whose row order is the expected slot index. Each
// row is checked through the name array, the index, manager and label lookups, the default options
// and a freshly made default record, so one table reordered without the others shows up as a
// mismatch. The second test covers the rarities and names that must not match.
TEST(CustomizationTables, TheNineCategoriesWithTheirIndexLabelAndDefaultOption) {
  struct Row {
    const char* szName;
    const char* szLabel;
    const char* szDefault; // empty: no option
  };
  const Row arrRows[] = {
      {"Face", "#{CHARACTER_CUSTOMIZATION_CATEGORY_FACE}", "acc63e3d-29cf-4f4b-a515-d126d03746fa"},
      {"Hair", "#{CHARACTER_CUSTOMIZATION_CATEGORY_HAIR}", "c429607b-4386-4058-982f-0dab6f210439"},
      {"FacialHair", "#{CHARACTER_CUSTOMIZATION_CATEGORY_HAIR_FACIAL}", ""},
      {"Torso", "#{CHARACTER_CUSTOMIZATION_CATEGORY_TORSO}", "47ee844c-0028-404d-9293-1b4f3df8a4ea"},
      {"Gloves", "#{CHARACTER_CUSTOMIZATION_CATEGORY_GLOVES}", "9dbfa9f8-8b6c-4ad8-8961-439c12f4912a"},
      {"Shoes", "#{CHARACTER_CUSTOMIZATION_CATEGORY_SHOES}", "6dd931e7-29c4-4b33-a14b-b4916c64f05d"},
      {"Legs", "#{CHARACTER_CUSTOMIZATION_CATEGORY_LEGS}", "4eec76c1-5b84-4940-8814-afd113d2d63f"},
      {"Hats", "#{CHARACTER_CUSTOMIZATION_CATEGORY_HATS}", ""},
      {"Backpack", "#{CHARACTER_CUSTOMIZATION_CATEGORY_BACKPACK}", "d4007071-37e9-4003-82f5-708c6262c7a2"},
  };
  // Stops the test on a mismatch, since the loop below indexes the rows up to the tables' own
  // count.
  ASSERT_EQ(std::size(arrRows), size_t(T::kCategoryCount));
  const CharacterCustomization record = CharacterCustomization::makeDefault();
  for (int32_t i = 0; i < T::kCategoryCount; ++i) {
    const Row& row = arrRows[i];
    EXPECT_STREQ(T::categoryNames()[size_t(i)], row.szName);
    EXPECT_EQ(T::categoryIndex(row.szName), i);
    EXPECT_EQ(CharacterCustomizationManager::categoryFromName(row.szName), i);
    EXPECT_EQ(T::categoryLabel(row.szName), row.szLabel);
    // FacialHair and Hats have no default, so their expected value is a default-constructed Uuid,
    // in the table and in the record's slot alike.
    const Uuid expected = *row.szDefault != '\0' ? Uuid::fromString(row.szDefault) : Uuid();
    EXPECT_EQ(T::defaultOptions()[size_t(i)], expected) << row.szName;
    EXPECT_EQ(record.garments[size_t(i)], expected) << "the default customisation, " << row.szName;
  }
}

TEST(CustomizationTables, RaritiesAndNamesTheTablesDoNotHold) {
  EXPECT_EQ(T::rarityIndex("Common"), 0);
  EXPECT_EQ(T::rarityIndex("Rare"), 1);
  EXPECT_EQ(T::rarityIndex("Epic"), 2);
  EXPECT_EQ(CharacterCustomizationManager::tierFromName("Epic"), CustomizationTier_Epic);
  // An unknown rarity answers 3, one past Epic's 2. "common" differs from a real name in its case
  // alone.
  for (const char* szName : {"common", "", "Legendary"})
    EXPECT_EQ(T::rarityIndex(szName), 3) << szName;
  for (const char* szName : {"face", "Facial hair", ""}) {
    // Nine is one past Backpack's index 8, so a caller must check the range before using the
    // answer as a slot.
    EXPECT_EQ(T::categoryIndex(szName), 9) << szName;
    EXPECT_EQ(T::categoryLabel(szName), "") << szName;
  }
}

} // namespace

} // namespace customization_tables_test
