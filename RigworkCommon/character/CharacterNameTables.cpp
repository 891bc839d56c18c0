/*
 * Turns a bone name from a ragdoll definition into a skeleton joint name by exact lookup in one
 * fixed table. The table is built on first use and only read afterwards, so both public functions
 * work from the same data and no setup call has to come first. A name without a row passes through
 * unchanged, so a caller cannot tell a miss from a hit by the result alone. Several bone names may
 * lead to one joint, which means the mapping cannot be run backwards.
 */
#include "character/CharacterNameTables.h"

#include <unordered_map>

namespace CharacterNames {

namespace {
// In table order; the irregular rows are as the ragdoll files have always been read: "Spine2" is
// the third spine joint, "RightForeRoll" the left forearm roll, the left middle and little fingers
// the left index and ring joints.
const std::unordered_map<std::string, std::string>& boneMap() {
  // A function-local static is built once, even when several threads make the first call together,
  // and avoids depending on the initialisation order of other globals. Keys must stay unique: with
  // a repeated key, the map would keep one row and ignore the other.
  static const std::unordered_map<std::string, std::string> s_map = {
      {"Hips", "jnt_hips"},
      {"Spine", "jnt_spine1"},
      {"Spine2", "jnt_spine3"},
      {"Backpack01", "jnt_backpack"},
      {"Neck", "jnt_neck"},
      {"Head", "jnt_head"},
      {"LeftShoulder", "jnt_left_shoulder"},
      {"LeftArm", "jnt_left_arm"},
      {"LeftForeArmRoll", "jnt_left_forearmroll"},
      {"LeftForeArm", "jnt_left_forearm"},
      {"RightShoulder", "jnt_right_shoulder"},
      {"RightArm", "jnt_right_arm"},
      {"RightForeRoll", "jnt_left_forearmroll"},
      {"RightForeArm", "jnt_right_forearm"},
      {"LeftUpLeg", "jnt_left_upleg"},
      {"LeftLeg", "jnt_left_leg"},
      {"LeftFoot", "jnt_left_foot"},
      {"LeftToeBase", "jnt_left_toebase"},
      {"LeftToeEnd", "jnt_left_toeend"},
      {"RightUpLeg", "jnt_right_upleg"},
      {"RightLeg", "jnt_right_leg"},
      {"RightFoot", "jnt_right_foot"},
      {"RightToeBase", "jnt_right_toebase"},
      {"RightToeEnd", "jnt_right_toeend"},
      {"LeftWeapon", "jnt_left_weapon"},
      {"RightWeapon", "jnt_right_weapon"},
      {"LeftHand", "jnt_left_hand"},
      {"RightHand", "jnt_right_hand"},
      {"LeftHandThumb1", "jnt_left_handthumb1"},
      {"LeftHandThumb2", "jnt_left_handthumb2"},
      {"LeftHandThumb3", "jnt_left_handthumb3"},
      {"LeftHandThumb4", "jnt_left_handthumb4"},
      {"RightHandThumb1", "jnt_right_handthumb1"},
      {"RightHandThumb2", "jnt_right_handthumb2"},
      {"RightHandThumb3", "jnt_right_handthumb3"},
      {"RightHandThumb4", "jnt_right_handthumb4"},
      {"LeftHandIndex1", "jnt_left_handindex1"},
      {"LeftHandIndex2", "jnt_left_handindex2"},
      {"LeftHandIndex3", "jnt_left_handindex3"},
      {"LeftHandIndex4", "jnt_left_handindex4"},
      {"RightHandIndex1", "jnt_right_handindex1"},
      {"RightHandIndex2", "jnt_right_handindex2"},
      {"RightHandIndex3", "jnt_right_handindex3"},
      {"RightHandIndex4", "jnt_right_handindex4"},
      {"LeftHandMiddle1", "jnt_left_handindex1"},
      {"LeftHandMiddle2", "jnt_left_handindex2"},
      {"LeftHandMiddle3", "jnt_left_handindex3"},
      {"LeftHandMiddle4", "jnt_left_handindex4"},
      {"RightHandMiddle1", "jnt_right_handmiddle1"},
      {"RightHandMiddle2", "jnt_right_handmiddle2"},
      {"RightHandMiddle3", "jnt_right_handmiddle3"},
      {"RightHandMiddle4", "jnt_right_handmiddle4"},
      {"LeftHandRing1", "jnt_left_handring1"},
      {"LeftHandRing2", "jnt_left_handring2"},
      {"LeftHandRing3", "jnt_left_handring3"},
      {"LeftHandRing4", "jnt_left_handring4"},
      {"RightHandRing1", "jnt_right_handring1"},
      {"RightHandRing2", "jnt_right_handring2"},
      {"RightHandRing3", "jnt_right_handring3"},
      {"RightHandRing4", "jnt_right_handring4"},
      {"LeftHandPinky1", "jnt_left_handring1"},
      {"LeftHandPinky2", "jnt_left_handring2"},
      {"LeftHandPinky3", "jnt_left_handring3"},
      {"LeftHandPinky4", "jnt_left_handring4"},
      {"RightHandPinky1", "jnt_right_handpinky1"},
      {"RightHandPinky2", "jnt_right_handpinky2"},
      {"RightHandPinky3", "jnt_right_handpinky3"},
      {"RightHandPinky4", "jnt_right_handpinky4"},
  };
  return s_map;
}
} // namespace

std::string translateBoneName(const std::string& sBone) {
  // Bound by reference; plain auto would copy the whole table on every call.
  const auto& map = boneMap();
  const auto it = map.find(sBone);
  // Matching is case-sensitive: "Head" gives "jnt_head", while "head" comes back as "head". No
  // joint name is itself a key, so translating an already translated name changes nothing.
  return it != map.end() ? it->second : sBone;
}

// Counts keys, not distinct joints: "LeftHandIndex1" and "LeftHandMiddle1" share a joint but count
// as two.
size_t boneNameCount() { return boneMap().size(); }

} // namespace CharacterNames
