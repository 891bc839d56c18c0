/*
 * Gathers the renderable files, hair colours and skin index a character is drawn with, starting
 * from a body type, a character definition or a customisation record, and later puts the colours
 * on the finished mesh. The third-person files and their categories are parallel vectors: each
 * file added needs a category at the same position, because applyColours uses that position as the
 * mesh slot. The catalogue is reached through a global that may be null; the hair colours then
 * keep their defaults and worn garments are skipped.
 */
#include "character/CustomizationRenderables.h"

#include "Resources/Skeleton.h"
#include "Resources/SkeletonResource.h"
#include "character/AnimatedMesh.h"
#include "character/Character.h"
#include "character/CharacterCustomizationManager.h"
#include "character/CharacterDefinition.h"
#include "core/Log.h"
#include "core/memory/MemoryManager.h"

#include <algorithm>
#include <cstdint>

namespace CustomizationRenderables {
namespace {

// Indexed by garment slot, so the order must be that of the CustomizationCategory values; used for
// the log message in getRenderables.
constexpr const char* kSlotNames[CharacterCustomization::kSlotCount] = {
    "Face", "Hair", "FacialHair", "Torso", "Gloves", "Shoes", "Legs", "Hats", "Backpack"};
// Indexed by category through poseAnimationOf, in the same order as the slot names.
constexpr const char* kPoses[CustomizationCategory_COUNT] = {"Facepose",  "Hairpose",  "Facehairpose",
                                                             "Torsopose", "Glovepose", "Shoepose",
                                                             "Legpose",   "Hatpose",   "Backpackpose"};
constexpr const char* kMaleHands =
    "$GAME_DATA/Character/Char_Classic/Char_classic_male/char_classic_male_hands.rend";

// Sets the two bases and then adds seven body parts, nine files in all. For "male" and "head" the
// path ends in "Char_classic_male/char_classic_male_head.rend". There is no part for facial hair
// or hats.
void classicBody(CharacterCustomizationData& data, const char* szBody) {
  data.vecThirdPerson = {kAnimationBase, kSwimmingBase};
  data.vecThirdPersonCategories = {-1, -1};
  const std::pair<const char*, int32_t> arrParts[] = {
      {"head", CustomizationCategory_Face},        {"chest", CustomizationCategory_Torso},
      {"hands", CustomizationCategory_Gloves},     {"feet", CustomizationCategory_Shoes},
      {"legs", CustomizationCategory_Legs},        {"hair", CustomizationCategory_Hair},
      {"backpack", CustomizationCategory_Backpack}};
  for (const auto& [szPart, iCategory] : arrParts) {
    data.vecThirdPerson.push_back(std::string("$GAME_DATA/Character/Char_Classic/Char_classic_") + szBody +
                                  "/char_classic_" + szBody + "_" + szPart + ".rend");
    data.vecThirdPersonCategories.push_back(iCategory);
  }
}

void fillPalettes(CharacterCustomizationData& data, uint32_t uHairIndex) {
  const CharacterCustomizationManager* pCatalogue = g_rigworkCharacterCustomizationManager;
  if (!pCatalogue) return;
  // An index past the palette's entries takes its first entry (or nothing in an empty one).
  const HairPalette& hair = pCatalogue->getHairPalette();
  // Limited to the array's capacity, so a larger stored count cannot lead to a read past
  // arrColors.
  const uint32_t uCount = std::min(hair.uCount, HairPalette::kCapacity);
  if (uHairIndex >= uCount) uHairIndex = 0;
  if (uCount > 0) data.arrHairColors = hair.arrColors[uHairIndex];
}

} // namespace

CharacterCustomizationData getTypeRenderables(const Uuid& uidType, const CharacterDefinition* pDefinition) {
  // Tested before the definition, so renderables listed for the builder type have no effect.
  if (uidType == Character::kBuilderType) return getDefaultRenderables(2);
  if (!pDefinition || pDefinition->vecRenderables.empty()) return getDefaultRenderables(0);
  CharacterCustomizationData data;
  data.vecThirdPerson = pDefinition->vecRenderables;
  // One -1 per file keeps the two vectors the same length, and applyColours then sets only the
  // skin index on these parts.
  data.vecThirdPersonCategories.assign(data.vecThirdPerson.size(), -1);
  return data;
}

CharacterCustomizationData getDefaultRenderables(uint8_t uCharacterType) {
  CharacterCustomizationData data;
  data.characterType = uCharacterType;
  switch (uCharacterType) {
  case 0:
    classicBody(data, "male");
    fillPalettes(data, 0);
    data.vecFirstPerson = {kFirstPersonBase, kFirstPersonArms, kMaleHands};
    break;
  case 1:
    classicBody(data, "female");
    fillPalettes(data, 0);
    // Both bodies hold the same hands in first person.
    data.vecFirstPerson = {kFirstPersonBase, kFirstPersonArms, kMaleHands};
    break;
  case 2:
    data.vecThirdPerson = {"$CHALLENGE_DATA/Character/Char_builderbot/Animations/char_builderbot_tp.rend"};
    data.vecThirdPersonCategories = {-1};
    data.vecFirstPerson = {
        "$CHALLENGE_DATA/Character/Char_builderbot/Animations/char_builderbot_fp.rend",
        "$CHALLENGE_DATA/Character/Char_builderbot/Animations/char_builderbot_fp_arms.rend"};
    break;
  // Other types return empty file lists, though characterType still holds the value asked for.
  default:
    break;
  }
  return data;
}

// Walks the slots in order, so the files after the two bases follow the slot order. Skipped
// garments leave no gap, which is why a file's category must be looked up in the vector and not
// worked out from its position.
CharacterCustomizationData getRenderables(const CharacterCustomization& record) {
  CharacterCustomizationData data;
  data.characterType = record.characterType;
  const CharacterCustomizationManager* pCatalogue = g_rigworkCharacterCustomizationManager;
  // The hair slot's colour index selects the pair used for both hair and facial hair; the face
  // slot's colour index serves as the skin index.
  fillPalettes(data, record.colourIndex[CustomizationCategory_Hair]);
  data.uSkinIndex = record.colourIndex[CustomizationCategory_Face];
  data.vecThirdPerson = {kAnimationBase, kSwimmingBase};
  data.vecThirdPersonCategories = {-1, -1};
  data.vecFirstPerson = {kFirstPersonBase, kFirstPersonArms};
  for (uint32_t i = 0; i < CharacterCustomization::kSlotCount; ++i) {
    const Uuid& garment = record.garments[i];
    if (garment.isNil()) continue;
    // Without a catalogue every worn garment ends up in the error branch below.
    const CustomizationItem* pItem = pCatalogue ? pCatalogue->findItem(garment) : nullptr;
    if (!pItem) {
      RW_LOG_ERROR("Failed to retreive item {", garment.toString(), "} at customization slot '",
                   kSlotNames[i], "'");
      continue;
    }
    if (i == CustomizationCategory_Hair) {
      const Uuid& hat = record.garments[CustomizationCategory_Hats];
      // The catalogue cannot be null here, since the hair item was just found in it. A hat it does
      // not know leaves the hair visible.
      const CustomizationItem* pHat = hat.isNil() ? nullptr : pCatalogue->findItem(hat);
      if (pHat && !pHat->allowHair) continue;
    }
    // Any type other than 0 takes the female file.
    const std::string& sPath = record.characterType != 0 ? pItem->femalePath : pItem->malePath;
    data.vecThirdPerson.push_back(sPath);
    data.vecThirdPersonCategories.push_back(int32_t(i));
    if (i == CustomizationCategory_Gloves) data.vecFirstPerson.push_back(sPath);
  }
  return data;
}

void applyColours(AnimatedMesh& mesh, const CharacterCustomizationData& data) {
  // Skin is shaded by the renderer from its palette entry: every part carries the skin index, and
  // the parts of skin material take that entry's colour (the head, the hands).
  const auto vec = [](const Color& c) { return Vec4(c.r, c.g, c.b, 1.0f); };
  // Stops at the shorter vector, so a file without a category is left alone. The mesh must hold
  // the files in the order of vecThirdPerson, or colours land on the wrong parts.
  for (size_t i = 0; i < data.vecThirdPerson.size() && i < data.vecThirdPersonCategories.size(); ++i) {
    const uint32_t uSlot = uint32_t(i);
    // Limited before the cast so that a huge index cannot turn negative.
    mesh.setRenderableParameter(uSlot, int32_t(std::min<uint32_t>(data.uSkinIndex, uint32_t(INT32_MAX))));
    switch (data.vecThirdPersonCategories[i]) {
    case CustomizationCategory_Hair:
    case CustomizationCategory_FacialHair:
      // The first hair colour is set as the single colour and again as the first of the pair.
      mesh.setRenderableColor(uSlot, vec(data.arrHairColors[0]));
      mesh.setRenderableColors(uSlot, vec(data.arrHairColors[0]), vec(data.arrHairColors[1]));
      break;
    default:
      break;
    }
  }
}

bool isBase(const std::string& sPath) { return sPath == kAnimationBase || sPath == kSwimmingBase; }

// The range check also covers the -1 of the bases, which gives an empty name.
const char* poseAnimationOf(int32_t iCategory) {
  return iCategory >= 0 && iCategory < CustomizationCategory_COUNT ? kPoses[iCategory] : "";
}

// The pose base takes slot 0 and the garment slot 1. Both are added before the colours and the
// pose, which need the part and the skeleton to exist.
std::shared_ptr<AnimatedMesh> createOutfitPosePreview(const std::string& sGarmentPath, int32_t iCategory,
                                                      uint8_t uScene) {
  std::shared_ptr<AnimatedMesh> pMesh = RW_NEW_SHARED(AnimatedMesh, uScene);
  if (!pMesh) return pMesh;
  pMesh->setBaseRenderable(kOutfitPoseBase, 1024, false, true);
  pMesh->addRenderable(1, sGarmentPath, 1024, true, true);
  // The colours are set only when the garment's part is there; otherwise the preview is still
  // returned, without them.
  if (g_rigworkCharacterCustomizationManager && pMesh->getPart(1)) {
    pMesh->setRenderableColors(1, Vec4(0.0f, 0.0f, 0.0f, 1.0f), Vec4(1.0f, 1.0f, 1.0f, 1.0f));
    pMesh->setRenderableParameter(1, 0);
  }
  // A missing skeleton or animation leaves the garment unposed and is not treated as a failure.
  if (Skeleton* pSkeleton = pMesh->getSkeleton())
    if (SkeletonAnimation* pPose =
            pSkeleton->getAnimation(SkeletonResource::hashName(poseAnimationOf(iCategory)), false))
      pPose->bActive = true;
  // Runs last so that the update already sees the pose switched on.
  pMesh->update();
  return pMesh;
}

} // namespace CustomizationRenderables
