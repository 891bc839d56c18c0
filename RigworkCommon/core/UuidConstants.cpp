/*
 * Defines the uuids that the header declares, each parsed from text by Uuid::parse while the
 * program's static objects are initialised. The header has to come first: a const at namespace
 * scope has internal linkage unless an extern declaration precedes it, so other units could not
 * link to these without it. Within this unit they are built from top to bottom, but the order
 * relative to other units is not fixed, so a static initialiser elsewhere must not read them. Two
 * lookups test an item against the arrays.
 */
#include "core/UuidConstants.h"

#include <algorithm>
#include <unordered_set>

const Uuid UidGameContent = Uuid::parse("855f5364-46be-4bbc-a533-4b7ae0a07f1f");
const Uuid UidSpecialCharacter = Uuid::parse("b6cafd3e-970b-4974-bb9f-ba7184b02797");
const Uuid UidPlayerLookCharacter = Uuid::parse("a1be3ed5-4af6-4e4a-ac09-1bdd09275656");

const Uuid UidGuideTool = Uuid::parse("8c7efc37-cd7c-4262-976e-39585f8527bf");
const Uuid UidTool20001 = Uuid::parse("ed185725-ea12-43fc-9cd7-4295d0dbf88b");
const Uuid UidModeTool = Uuid::parse("5cc12f03-275e-4c8e-b013-79fc0f913e1b");
const Uuid UidPaintTool = Uuid::parse("c60b9627-fc2b-4319-97c5-05921cb976c6");
const Uuid UidTool20004 = Uuid::parse("fdb8b8be-96e7-4de0-85c7-d2f42e4f33ce");
const Uuid UidHandbookTool = Uuid::parse("3384010e-bc1c-42bb-83ef-dbc78a1f9636");

const Uuid UidCarryTool = Uuid::parse("262aa73a-ca62-4d27-8c96-c3566352bd8a");
const Uuid UidUnstorableItem = Uuid::parse("bb641a4f-e391-441c-bc6d-0ae21a069476");
const Uuid UidChallengeModeTool = Uuid::parse("43562d7c-d1a8-4cea-98e0-ad791320729b");
const Uuid UidSurvivalModeTool = Uuid::parse("8f190ce2-3a59-423e-8483-a7aa67bd5bc0");
const Uuid UidLogbookTool = Uuid::parse("a6113860-f4d4-42df-b8f9-129efdbaf777");
const Uuid UidPaintAmmo = Uuid::parse("c7322cd1-3158-41d9-b15a-eff2f2f8d9f7");
const Uuid UidSwimCarryItem = Uuid::parse("f2aa1e44-aea8-4431-9b7e-f7e35163dd7c");

// Change the array size together with the entries: with fewer than 4 entries the rest would be nil
// uuids, and isRestrictedItem would answer true for UidNil.
const std::array<Uuid, 4> g_arrRestrictedItems = {
    Uuid::parse("448f7c93-699d-47b4-8e3e-296971067ef4"), Uuid::parse("c5ea0c2f-185b-48d6-b4df-45c386a575cc"),
    Uuid::parse("9fde0601-c2ba-4c70-8d5c-2a7a9fdd122b"), Uuid::parse("f6250bf4-9726-406f-a29a-945c06e460e5")};

bool isRestrictedItem(const Uuid& item) {
  return std::find(g_arrRestrictedItems.begin(), g_arrRestrictedItems.end(), item) !=
         g_arrRestrictedItems.end();
}

const std::array<Uuid, 9> g_arrHideoutItems = {
    Uuid::parse("0bc74539-df8a-47c7-aad8-d55d809a01e4"), Uuid::parse("e77d9577-589a-446b-96c1-f6d0d7495489"),
    Uuid::parse("99477093-e819-4199-b62a-fda6143aae89"), Uuid::parse("c10a77d5-3357-4cb4-8113-a2cbe69c7ff2"),
    Uuid::parse("bc69cb3b-7e0c-4c36-805d-f8d89fcfced3"), Uuid::parse("628fd350-577d-413f-82a8-7f08a83de3d8"),
    Uuid::parse("1dcd74ca-39ba-4b00-a36a-3381b25055f4"), Uuid::parse("9cd8288c-5a19-479f-af47-9eb55230ade2"),
    Uuid::parse("8d601982-4608-4d5e-bb9e-e4041486f7c7")};

bool isHideoutItem(const Uuid& item) {
  // Built from the array on the first call and kept, so later calls cost one hash lookup. That
  // first call must come after g_arrHideoutItems is initialised, because the set is not filled
  // again.
  static const std::unordered_set<Uuid> s_setItems(g_arrHideoutItems.begin(), g_arrHideoutItems.end());
  return s_setItems.count(item) != 0;
}

const Uuid UidGasItem = Uuid::parse("d4d68946-aa03-4b8f-b1af-96b81ad4e305");
const std::array<Uuid, 4> g_arrToneBots = {
    Uuid::parse("a052e116-f273-4d73-872c-924a97b86720"), Uuid::parse("161786c1-1290-4817-8f8b-7f80de755a06"),
    Uuid::parse("1c04327f-1de4-4b06-92a8-2c9b40e491aa"), Uuid::parse("4c6e27a2-4c35-4df3-9794-5e206fef9012")};
const Uuid UidMenuTerrainTile = Uuid::parse("b3eaa2c5-49c1-417e-8e5a-ee20f2ed880a");
