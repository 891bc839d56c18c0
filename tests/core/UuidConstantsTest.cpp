// The fixed uuids the program recognises: each constant holds its text, and the restricted items and
// the hideout items answer membership.
#include "core/UuidConstants.h"

#include <gtest/gtest.h>

#include <string>

namespace uuid_constants_test {

namespace {

// The pointers go to the constants themselves, and each row gives the text that toString must
// print, in lower case because that is how it prints. The arrays are sampled at their ends: 0 and
// 3 of the four restricted items, 0 and 8 of the nine hideout items.
TEST(UuidConstants, EachConstantHoldsTheUuidOfItsRole) {
  const std::pair<const Uuid*, const char*> arrCases[] = {
      {&UidGameContent, "855f5364-46be-4bbc-a533-4b7ae0a07f1f"},
      {&UidSpecialCharacter, "b6cafd3e-970b-4974-bb9f-ba7184b02797"},
      {&UidPlayerLookCharacter, "a1be3ed5-4af6-4e4a-ac09-1bdd09275656"},
      {&UidGuideTool, "8c7efc37-cd7c-4262-976e-39585f8527bf"},
      {&UidTool20001, "ed185725-ea12-43fc-9cd7-4295d0dbf88b"},
      {&UidModeTool, "5cc12f03-275e-4c8e-b013-79fc0f913e1b"},
      {&UidPaintTool, "c60b9627-fc2b-4319-97c5-05921cb976c6"},
      {&UidTool20004, "fdb8b8be-96e7-4de0-85c7-d2f42e4f33ce"},
      {&UidHandbookTool, "3384010e-bc1c-42bb-83ef-dbc78a1f9636"},
      {&UidCarryTool, "262aa73a-ca62-4d27-8c96-c3566352bd8a"},
      {&UidUnstorableItem, "bb641a4f-e391-441c-bc6d-0ae21a069476"},
      {&UidChallengeModeTool, "43562d7c-d1a8-4cea-98e0-ad791320729b"},
      {&UidSurvivalModeTool, "8f190ce2-3a59-423e-8483-a7aa67bd5bc0"},
      {&UidLogbookTool, "a6113860-f4d4-42df-b8f9-129efdbaf777"},
      {&UidPaintAmmo, "c7322cd1-3158-41d9-b15a-eff2f2f8d9f7"},
      {&UidSwimCarryItem, "f2aa1e44-aea8-4431-9b7e-f7e35163dd7c"},
      {&UidGasItem, "d4d68946-aa03-4b8f-b1af-96b81ad4e305"},
      {&UidMenuTerrainTile, "b3eaa2c5-49c1-417e-8e5a-ee20f2ed880a"},
      {&g_arrRestrictedItems[0], "448f7c93-699d-47b4-8e3e-296971067ef4"},
      {&g_arrRestrictedItems[3], "f6250bf4-9726-406f-a29a-945c06e460e5"},
      {&g_arrHideoutItems[0], "0bc74539-df8a-47c7-aad8-d55d809a01e4"},
      {&g_arrHideoutItems[8], "8d601982-4608-4d5e-bb9e-e4041486f7c7"},
      {&g_arrToneBots[0], "a052e116-f273-4d73-872c-924a97b86720"},
      {&g_arrToneBots[3], "4c6e27a2-4c35-4df3-9794-5e206fef9012"},
  };
  // toString returns a std::string, so the comparison with szText is by content and not by
  // address.
  for (const auto& [pConstant, szText] : arrCases)
    EXPECT_EQ(pConstant->toString(), szText);
}

TEST(UuidConstants, TheRestrictedAndTheHideoutItemsAreKnownByMembership) {
  // The sizes are pinned first: an emptied array would let the loops below pass without checking
  // anything, and a longer one would make index 3 or 8 above stop being the last.
  EXPECT_EQ(g_arrRestrictedItems.size(), 4u);
  EXPECT_EQ(g_arrHideoutItems.size(), 9u);
  for (const Uuid& item : g_arrRestrictedItems) {
    EXPECT_TRUE(isRestrictedItem(item));
    // The two sets must stay disjoint, so each loop also asks the other set's question.
    EXPECT_FALSE(isHideoutItem(item));
  }
  for (const Uuid& item : g_arrHideoutItems) {
    EXPECT_TRUE(isHideoutItem(item));
    EXPECT_FALSE(isRestrictedItem(item));
  }
  // Nil matters here because Uuid::fromString returns it for malformed text, so a bad uuid must
  // not count as a member of either set.
  for (const Uuid* pOther : {&UidNil, &UidCarryTool, &UidSwimCarryItem}) {
    EXPECT_FALSE(isRestrictedItem(*pOther));
    EXPECT_FALSE(isHideoutItem(*pOther));
  }
}

} // namespace

} // namespace uuid_constants_test
