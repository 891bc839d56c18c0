// The character's name tables: each animation and joint name's constant is the skeleton's hash of
// that name (XXH32, also through its 16-byte stripes), and the bone name map translates the
// humanoid bone names of ragdoll files, irregular rows included, leaving other names alone.
#include "character/CharacterNameTables.h"
#include "Resources/SkeletonResource.h"
#include "character/Character.h"
#include "core/UuidConstants.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace character_name_tables_test {

namespace {

TEST(CharacterNameTables, EachNameHashIsTheSkeletonsHashOfTheName) {
  namespace N = CharacterNames;
  EXPECT_EQ(N::kNames.size(), 57u);
  EXPECT_EQ(std::set<std::string_view>(N::kNames.begin(), N::kNames.end()).size(), 57u);
  for (std::string_view name : N::kNames)
    EXPECT_EQ(N::xxh32(name), SkeletonResource::hashName(std::string(name))) << name;
  // Short names take the tail steps only; "crouch_shuffle_right" (20 bytes) one stripe first.
  EXPECT_EQ(N::kIdle, SkeletonResource::hashName("idle"));
  EXPECT_EQ(N::xxh32("crouch_shuffle_right"), SkeletonResource::hashName("crouch_shuffle_right"));
  EXPECT_EQ(N::kJntRightWeapon, SkeletonResource::hashName("jnt_right_weapon"));
  EXPECT_EQ(N::kSwimDown, SkeletonResource::hashName("swim_down"));
  EXPECT_EQ(N::kNames[16], "sprint_left_45");
  EXPECT_EQ(N::kNames[24], "crouch_fwd_left45");
}

TEST(CharacterNameTables, HumanoidBoneNamesBecomeSkeletonJoints) {
  EXPECT_EQ(CharacterNames::boneNameCount(), 68u);
  const std::pair<const char*, const char*> arrCases[] = {
      {"Hips", "jnt_hips"},
      {"Spine2", "jnt_spine3"},
      {"Backpack01", "jnt_backpack"},
      {"RightForeRoll", "jnt_left_forearmroll"},
      {"RightForeArmRoll", "RightForeArmRoll"},
      {"LeftHandMiddle2", "jnt_left_handindex2"},
      {"LeftHandPinky3", "jnt_left_handring3"},
      {"RightHandPinky3", "jnt_right_handpinky3"},
      {"RightHandThumb4", "jnt_right_handthumb4"},
      {"RightToeEnd", "jnt_right_toeend"},
      {"jnt_hips", "jnt_hips"},
      {"hips", "hips"},
      {"", ""},
  };
  for (const auto& [szBone, szJoint] : arrCases)
    EXPECT_EQ(CharacterNames::translateBoneName(szBone), szJoint) << szBone;
}

// The character's own name for the special character type is the program's one.
TEST(CharacterNameTables, TheBuilderTypeIsTheSpecialCharacterType) {
  EXPECT_EQ(Character::kBuilderType, UidSpecialCharacter);
}

} // namespace

} // namespace character_name_tables_test
