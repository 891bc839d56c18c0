#include "character/CustomizationRenderables.h"

#include "Resources/Skeleton.h"
#include "Resources/SkeletonResource.h"
#include "character/AnimatedMesh.h"
#include "character/CharacterCustomizationManager.h"
#include "core/Log.h"
#include "core/memory/MemoryManager.h"

namespace CustomizationRenderables {
namespace {

constexpr const char* kSlotNames[CharacterCustomization::kSlotCount] = {
    "Face", "Hair", "FacialHair", "Torso", "Gloves", "Shoes", "Legs", "Hats", "Backpack"};
constexpr const char* kPoses[CustomizationCategory_COUNT] = {"Facepose",  "Hairpose",  "Facehairpose",
                                                             "Torsopose", "Glovepose", "Shoepose",
                                                             "Legpose",   "Hatpose",   "Backpackpose"};
constexpr const char* kMaleHands =
    "$GAME_DATA/Character/Char_Classic/Char_classic_male/char_classic_male_hands.rend";

std::vector<std::string> classicBody(const char* szBody) {
  std::vector<std::string> vecOut = {kAnimationBase, kSwimmingBase};
  for (const char* szPart : {"head", "chest", "hands", "feet", "legs", "hair", "backpack"})
    vecOut.push_back(std::string("$GAME_DATA/Character/Char_Classic/Char_classic_") + szBody +
                     "/char_classic_" + szBody + "_" + szPart + ".rend");
  return vecOut;
}

} // namespace

CharacterCustomizationData getDefaultRenderables(uint8_t uCharacterType) {
  CharacterCustomizationData data;
  data.characterType = uCharacterType;
  switch (uCharacterType) {
  case 0:
    data.vecThirdPerson = classicBody("male");
    data.vecFirstPerson = {kFirstPersonBase, kFirstPersonArms, kMaleHands};
    break;
  case 1:
    data.vecThirdPerson = classicBody("female");
    // Both bodies hold the same hands in first person.
    data.vecFirstPerson = {kFirstPersonBase, kFirstPersonArms, kMaleHands};
    break;
  case 2:
    data.vecThirdPerson = {"$CHALLENGE_DATA/Character/Char_builderbot/Animations/char_builderbot_tp.rend"};
    data.vecFirstPerson = {
        "$CHALLENGE_DATA/Character/Char_builderbot/Animations/char_builderbot_fp.rend",
        "$CHALLENGE_DATA/Character/Char_builderbot/Animations/char_builderbot_fp_arms.rend"};
    break;
  default:
    break;
  }
  return data;
}

CharacterCustomizationData getRenderables(const CharacterCustomization& record) {
  CharacterCustomizationData data;
  data.characterType = record.characterType;
  const CharacterCustomizationManager* pCatalogue = g_rigworkCharacterCustomizationManager;
  if (pCatalogue) {
    // An index past the palette's entries takes its first entry (or nothing in an empty one).
    const HairPalette& hair = pCatalogue->getHairPalette();
    const uint32_t uCount = std::min(hair.uCount, HairPalette::kCapacity);
    uint32_t uHair = record.colourIndex[CustomizationCategory_Hair];
    if (uHair >= uCount) uHair = 0;
    if (uCount > 0) data.arrHairColors = hair.arrColors[uHair];
  }
  data.uSkinIndex = record.colourIndex[CustomizationCategory_Face];
  data.vecThirdPerson = {kAnimationBase, kSwimmingBase};
  data.vecFirstPerson = {kFirstPersonBase, kFirstPersonArms};
  for (uint32_t i = 0; i < CharacterCustomization::kSlotCount; ++i) {
    const Uuid& garment = record.garments[i];
    if (garment.isNil()) continue;
    const CustomizationItem* pItem = pCatalogue ? pCatalogue->findItem(garment) : nullptr;
    if (!pItem) {
      RW_LOG_ERROR("Failed to retreive item {", garment.toString(), "} at customization slot '",
                   kSlotNames[i], "'");
      continue;
    }
    if (i == CustomizationCategory_Hair) {
      const Uuid& hat = record.garments[CustomizationCategory_Hats];
      const CustomizationItem* pHat = hat.isNil() ? nullptr : pCatalogue->findItem(hat);
      if (pHat && !pHat->allowHair) continue;
    }
    const std::string& sPath = record.characterType != 0 ? pItem->femalePath : pItem->malePath;
    data.vecThirdPerson.push_back(sPath);
    if (i == CustomizationCategory_Gloves) data.vecFirstPerson.push_back(sPath);
  }
  return data;
}

const char* poseAnimationOf(int32_t iCategory) {
  return iCategory >= 0 && iCategory < CustomizationCategory_COUNT ? kPoses[iCategory] : "";
}

std::shared_ptr<AnimatedMesh> createOutfitPosePreview(const std::string& sGarmentPath, int32_t iCategory) {
  std::shared_ptr<AnimatedMesh> pMesh = RW_NEW_SHARED(AnimatedMesh, uint8_t(0));
  if (!pMesh) return pMesh;
  pMesh->setBaseRenderable(kOutfitPoseBase, 1024, false);
  pMesh->addRenderable(1, sGarmentPath, 1024, true);
  if (g_rigworkCharacterCustomizationManager && pMesh->getPart(1)) {
    pMesh->setRenderableColors(1, Vec4(0.0f, 0.0f, 0.0f, 1.0f), Vec4(1.0f, 1.0f, 1.0f, 1.0f));
    pMesh->setRenderableParameter(1, 0);
  }
  if (Skeleton* pSkeleton = pMesh->getSkeleton())
    if (SkeletonAnimation* pPose =
            pSkeleton->getAnimation(SkeletonResource::hashName(poseAnimationOf(iCategory)), false))
      pPose->bActive = true;
  pMesh->update();
  return pMesh;
}

} // namespace CustomizationRenderables
