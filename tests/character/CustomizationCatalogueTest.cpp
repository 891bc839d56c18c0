// The garment catalogue: categories and tiers by name, garments with their tiers, hair allowance,
// preview rotations and framing, free garments, duplicates, palettes and their faulty elements;
// client records repaired against it; the shipped catalogue.
#include "character/CharacterCustomizationManager.h"
#include "core/io/DirectoryManager.h"
#include "renderer/RenderStateManager.h"
#include "support/LogCapture.h"

#include <glm/gtc/quaternion.hpp>
#include <gtest/gtest.h>
#include <json/reader.h>
#include <json/value.h>

#include <cstdlib>
#include <string>

namespace customization_catalogue_test {

namespace {

// The counts asserted below depend on this text. Torso lists seven options and keeps five, since
// the second 33333333 uuid and the uuid with a trailing x are refused. With one face and two hats
// that makes eight garments in all, so an option added here for a new case can shift those
// numbers.
const char* kCatalogue = R"({"categoryList": [
  {"name": "Face", "palette": [["ff0000", "00ff00", "0000ff"], ["ffffff", "000000"]],
   "options": [{"uuid": "acc63e3d-29cf-4f4b-a515-d126d03746fa", "name": "face", "male": "m.rend", "tier": "epic"}]},
  {"name": "Hair", "palette": [["111111", "222222", "333333"]], "options": []},
  {"name": "Torso", "options": [
    {"uuid": "47ee844c-0028-404d-9293-1b4f3df8a4ea", "name": "default shirt", "tier": "rare"},
    {"uuid": "11111111-1111-4111-8111-111111111111", "name": "tier none"},
    {"uuid": "22222222-2222-4222-8222-222222222222", "name": "capital tier", "tier": "Common"},
    {"uuid": "33333333-3333-4333-8333-333333333333", "name": "rare shirt", "tier": "rare",
     "previewRotation": [1, 0, 0, 0, 1, 0, 0, 0, 1], "projection": [1, 2, 3, 4]},
    {"uuid": "33333333-3333-4333-8333-333333333333", "name": "duplicate", "tier": "epic"},
    {"uuid": "44444444-4444-4444-8444-444444444444x", "name": "bad uuid"},
    {"uuid": "55555555-5555-4555-8555-555555555555", "previewRotation": [0, 0, 0, 1], "projection": [1, 2, 3]}]},
  {"name": "Hats", "options": [{"uuid": "66666666-6666-4666-8666-666666666666", "allowHair": true, "tier": "common"},
                                {"uuid": "77777777-7777-4777-8777-777777777777", "tier": "common"}]},
  {"name": "Wings", "options": []}
]})";

Uuid u(const char* sz) { return Uuid::fromString(sz); }

TEST(CustomizationCatalogue, TheCatalogueReadsItsGarmentsTiersAndPalettes) {
  LogCapture log{LogCapture::Asserts::Apart};
  // Nothing hands this object to the manager, yet reading the catalogue fills its
  // m_characterPalette, so it has to be alive before readCatalogue runs.
  RenderStateManager states;
  CharacterCustomizationManager manager;
  Json::Value root;
  ASSERT_TRUE(Json::Reader().parse(kCatalogue, root));
  manager.readCatalogue(root);
  // For a row with bKnown false the loop stops before the other two columns, so their values there
  // are placeholders. CustomizationTier_COUNT stands for "no valid tier" in the rows that are
  // found.
  struct Row {
    const char* szUuid;
    bool bKnown, bFree;
    int32_t iTier;
  } const rows[] = {
      {"acc63e3d-29cf-4f4b-a515-d126d03746fa", true, true, CustomizationTier_Epic},   // a face is free
      {"47ee844c-0028-404d-9293-1b4f3df8a4ea", true, true, CustomizationTier_Rare},   // the torso default
      {"11111111-1111-4111-8111-111111111111", true, false, CustomizationTier_COUNT}, // no tier
      {"22222222-2222-4222-8222-222222222222", true, false, CustomizationTier_COUNT}, // tiers are lowercase
      {"33333333-3333-4333-8333-333333333333", true, false, CustomizationTier_Rare},  // the first of a uuid
      {"44444444-4444-4444-8444-444444444444", false, false, CustomizationTier_COUNT},
  };
  for (const Row& row : rows) {
    const CustomizationItem* pItem = manager.findItem(u(row.szUuid));
    // A mismatch ends the test here, so the lines below never dereference a null item. The
    // continue after it covers the row whose item is rightly absent.
    ASSERT_EQ(pItem != nullptr, row.bKnown) << row.szUuid;
    if (!pItem) continue;
    EXPECT_EQ(pItem->unlockedByDefault, row.bFree) << row.szUuid;
    EXPECT_EQ(pItem->tier, row.iTier) << row.szUuid;
  }
  // The table proves the first entry won, as its tier stayed rare and did not become epic; this
  // proves the second one was also reported.
  EXPECT_TRUE(
      log.contains("Customization item {33333333-3333-4333-8333-333333333333} already exists! Ignoring."));
  EXPECT_TRUE(log.contains("Failed to parse uuid"));
  EXPECT_TRUE(log.contains("Invalid category 'Wings'"));
  // Tier lists hold the garments handed out by play only: not the free ones.
  std::vector<std::string> vecRare;
  // Two kept garments are rare, the default shirt and the rare shirt. The first is free and so
  // left out, which leaves one name. The epic list is empty for the same reason: its one candidate
  // is the face.
  for (const CustomizationItem* p : manager.getTierItems(CustomizationTier_Rare))
    vecRare.push_back(p->name);
  EXPECT_EQ(vecRare, std::vector<std::string>{"rare shirt"});
  EXPECT_TRUE(manager.getTierItems(CustomizationTier_Epic).empty());
  EXPECT_EQ(manager.getCategoryItems(CustomizationCategory_Torso).size(), 5u);
  // Every option, category by category: a copy of each catalogue entry.
  const std::vector<CustomizationItemPreview> vecAll = manager.getAllOptions();
  // Runs through vecAll in step with the nested loops, so the copies must come in category order
  // and, within a category, in the order getCategoryItems gives.
  size_t uListed = 0;
  for (int32_t iCategory = 0; iCategory < CustomizationCategory_COUNT; ++iCategory) {
    for (const CustomizationItem* pItem : manager.getCategoryItems(iCategory)) {
      // Guards the indexing below: a list that is too short ends the test instead of being read
      // past its end.
      ASSERT_LT(uListed, vecAll.size());
      EXPECT_EQ(vecAll[uListed].uuid, pItem->uuid);
      EXPECT_EQ(vecAll[uListed].category, iCategory);
      EXPECT_EQ(vecAll[uListed].malePath, pItem->malePath);
      EXPECT_EQ(vecAll[uListed].previewRotation, pItem->previewRotation);
      ++uListed;
    }
  }
  // Catches surplus entries at the end of vecAll, which the loop would never reach.
  EXPECT_EQ(uListed, vecAll.size());
  // One face, five torso garments and two hats. Without this bound, two empty lists would agree
  // and pass.
  EXPECT_GE(vecAll.size(), 8u);
  // Hats and hair; rotations and framing.
  EXPECT_TRUE(manager.findItem(u("66666666-6666-4666-8666-666666666666"))->allowHair);
  // This hat has no allowHair member, so a missing flag reads as false and the hair is hidden by
  // default.
  EXPECT_FALSE(manager.findItem(u("77777777-7777-4777-8777-777777777777"))->allowHair);
  const CustomizationItem* pRare = manager.findItem(u("33333333-3333-4333-8333-333333333333"));
  // Nine numbers are read as a 3x3 rotation matrix. Quat takes w first, so (1, 0, 0, 0) is no
  // rotation, and the dot product of two equal unit quaternions is 1.
  EXPECT_NEAR(glm::dot(pRare->previewRotation, Quat(1, 0, 0, 0)), 1.0f, 1e-6f) << "the identity matrix";
  EXPECT_EQ(pRare->projection, (std::array<float, 4>{1, 2, 3, 4}));
  const CustomizationItem* pOther = manager.findItem(u("55555555-5555-4555-8555-555555555555"));
  // The numbers 0, 0, 0, 1 come out as a 90 degree turn about x, where w and x are both cos 45 =
  // 0.7071. The absolute value is taken because a quaternion and its negative are the same
  // rotation.
  EXPECT_NEAR(std::fabs(glm::dot(pOther->previewRotation, Quat(0.70710677f, 0.70710677f, 0, 0))), 1.0f, 1e-6f)
      << "four numbers keep the quarter turn";
  EXPECT_EQ(pOther->projection, (std::array<float, 4>{})) << "three numbers are no framing";
  // An unknown uuid still gives a usable preview with no rotation, so callers of getItemPreview
  // get no null to test for, unlike those of findItem.
  EXPECT_EQ(manager.getItemPreview(u("99999999-9999-4999-8999-999999999999")).previewRotation,
            Quat(1, 0, 0, 0));
  // Palettes: a faulty element counts but stays white.
  EXPECT_EQ(manager.getSkinPalette().uCount, 2u);
  // An element holds three colours: the first goes to arrFirst and the third to arrSwatches. Six
  // hex digits give an alpha of 1, so ff0000 becomes (1, 0, 0, 1).
  EXPECT_EQ(manager.getSkinPalette().arrFirst[0], (Color{1, 0, 0, 1}));
  EXPECT_EQ(manager.getSkinPalette().arrSwatches[0], (Color{0, 0, 1, 1}));
  // The second element has two colours instead of three. It keeps its place, so palette indices
  // stored in records still point at the same entries.
  EXPECT_EQ(manager.getSkinPalette().arrFirst[1], (Color{1, 1, 1, 1}));
  EXPECT_TRUE(log.contains("Skin color palette element at index 1 invalid, defaulting to white"));
  // The renderer shades skin from its copy: the first colours, then the second ones.
  using Entry = std::array<float, 4>;
  EXPECT_EQ(states.m_characterPalette[0], (Entry{1, 0, 0, 1}));
  EXPECT_EQ(states.m_characterPalette[1], (Entry{1, 1, 1, 1})) << "the faulty element is white";
  // Second colours start at index 16, so entry i has its first colour at i and its second at 16 +
  // i. Here 00ff00 of entry 0 gives green.
  EXPECT_EQ(states.m_characterPalette[16], (Entry{0, 1, 0, 1}));
  EXPECT_EQ(manager.getHairPalette().uCount, 1u);
  // Category and tier names.
  EXPECT_EQ(CharacterCustomizationManager::categoryFromName("Backpack"), CustomizationCategory_Backpack);
  EXPECT_EQ(CharacterCustomizationManager::categoryFromName("backpack"), CustomizationCategory_COUNT);
  // The spelling differs from the catalogue's: the JSON tier "epic" is accepted there and "Common"
  // is not, while this function takes "Epic" and refuses "epic". The two forms cannot be swapped.
  EXPECT_EQ(CharacterCustomizationManager::tierFromName("Epic"), CustomizationTier_Epic);
  EXPECT_EQ(CharacterCustomizationManager::tierFromName("epic"), CustomizationTier_COUNT);

  // A client's record: an unknown garment and a palette index past the palette are repaired.
  CharacterCustomization received = CharacterCustomization::makeDefault();
  received.garments[CustomizationCategory_Torso] = u("99999999-9999-4999-8999-999999999999");
  received.colourIndex[CustomizationCategory_Face] = 1;
  // The hair palette has one entry, so only index 0 is valid and 5 is reset. Face index 1 stays,
  // because the faulty skin element still counts towards the two entries.
  received.colourIndex[CustomizationCategory_Hair] = 5;
  CharacterCustomization worn;
  manager.copyCustomization(worn, received, false);
  // The 3 is the torso's slot number; slots are numbered like the categories, as the shipped
  // catalogue's test also checks.
  EXPECT_EQ(worn.garments[CustomizationCategory_Torso], CharacterCustomization::defaultGarment(3));
  EXPECT_EQ(worn.colourIndex[CustomizationCategory_Face], 1u);
  EXPECT_EQ(worn.colourIndex[CustomizationCategory_Hair], 0u) << "the hair palette has one entry";
}

TEST(CustomizationCatalogue, TheShippedCatalogueHasEveryDefaultGarmentAndBothPalettes) {
  const char* szData = std::getenv("RIGWORK_TEST_DATA");
  if (!szData) GTEST_SKIP() << "RIGWORK_TEST_DATA is not set (CTest sets it)";
  DirectoryManager directories;
  // The key must be set before the manager is built, since its constructor reads the catalogue
  // through this path.
  DirectoryManager::addKey("$GAME_DATA", std::string(szData) + "/Data");
  LogCapture log{LogCapture::Asserts::Apart};
  CharacterCustomizationManager manager(CharacterCustomizationManager::kCataloguePath);
  EXPECT_EQ(log.errorCount(), 0u) << log.all();
  EXPECT_TRUE(log.asserts().empty());
  for (uint32_t uSlot = 0; uSlot < CharacterCustomization::kSlotCount; ++uSlot) {
    const Uuid garment = CharacterCustomization::defaultGarment(uSlot);
    // A nil default means the slot starts out bare, so there is no garment to look up.
    if (garment.isNil()) continue;
    const CustomizationItem* pItem = manager.findItem(garment);
    ASSERT_NE(pItem, nullptr) << uSlot;
    // A default filed under another category would be found by its uuid and still be worn in the
    // wrong slot.
    EXPECT_EQ(pItem->category, int32_t(uSlot));
    EXPECT_FALSE(pItem->malePath.empty());
    EXPECT_FALSE(pItem->femalePath.empty());
  }
  EXPECT_GT(manager.getSkinPalette().uCount, 0u);
  EXPECT_GT(manager.getHairPalette().uCount, 0u);
}

} // namespace

} // namespace customization_catalogue_test
