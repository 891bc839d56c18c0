#pragma once
// What a character is drawn from: the renderable files of its third-person mesh (the animation and
// swimming bases, then one file per worn garment) and of the local player's first-person view, with
// the hair colours and skin index that go with them; for a fixed body type or for a player's
// customisation record (garments looked up in the catalogue). Also the pose preview of a single
// garment, shown in its category's pose.
//
// Threads: the caller's (the catalogue locks); the preview builds on the thread that draws it.
#include "character/CharacterCustomization.h"
#include "core/Uuid.h"
#include "core/math/MathTypes.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class AnimatedMesh;
struct CharacterDefinition;

struct CharacterCustomizationData {
  uint8_t characterType = 0; // 0 male, 1 female, 2 the challenge robot
  std::vector<std::string> vecThirdPerson;
  // The garment category of each third-person file (-1 for the animation and swimming bases).
  std::vector<int32_t> vecThirdPersonCategories;
  std::vector<std::string> vecFirstPerson;
  std::array<Color, 2> arrHairColors{};
  uint32_t uSkinIndex = 0;
};

namespace CustomizationRenderables {
constexpr const char* kAnimationBase = "$GAME_DATA/Character/Char_Male/Animations/char_male_tp.rend";
constexpr const char* kSwimmingBase = "$GAME_DATA/Character/Char_Male/Animations/char_male_tp_swim.rend";
constexpr const char* kFirstPersonBase = "$GAME_DATA/Character/Char_Male/Animations/char_male_fp.rend";
constexpr const char* kFirstPersonArms =
    "$GAME_DATA/Character/Char_Classic/Char_classic_shared/char_classic_shared_fp_arms.rend";
constexpr const char* kOutfitPoseBase =
    "$GAME_DATA/Character/Char_Male/Animations/char_male_outfitposes.rend";

// A fixed body without customisation (types 0 to 2; any other type draws nothing).
CharacterCustomizationData getDefaultRenderables(uint8_t uCharacterType);
// The look of a character without a player's record: the builder type's the challenge robot's;
// a type whose character set entry lists "renderables" wears those (a body of type 0, nothing in
// first person, no hair colours); any other the default body of type 0.
CharacterCustomizationData getTypeRenderables(const Uuid& uidType, const CharacterDefinition* pDefinition);
// A player's look: its garments' files for its body type (a garment the catalogue lacks is logged
// and skipped; hair under a hat that hides it is left out), gloves in first person too.
CharacterCustomizationData getRenderables(const CharacterCustomization& record);
// The look's colours on a mesh built from its third-person files (slot i from file i): the hair
// colours on hair and facial hair, the skin index on every part (the renderer shades the parts of
// skin material by it); the rest stays white (the textures' own colours).
void applyColours(AnimatedMesh& mesh, const CharacterCustomizationData& data);
// Whether the slot's file is one of the two bases (the skeleton and its animations), which a look
// with garments wears beneath them unseen.
bool isBase(const std::string& sPath);
// The pose animation of a category ("Facepose" ... "Backpackpose"); empty past the last.
const char* poseAnimationOf(int32_t iCategory);
// One garment on the outfit-pose base, posed in its category's animation, for a render scene;
// empty when the mesh cannot be allocated.
std::shared_ptr<AnimatedMesh> createOutfitPosePreview(const std::string& sGarmentPath, int32_t iCategory,
                                                      uint8_t uScene = 0);
} // namespace CustomizationRenderables
