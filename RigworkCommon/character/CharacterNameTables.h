/*
 * Supplies the hashed names as compile-time constants, so comparing against one of them costs an
 * integer comparison and no string work. One constexpr function produces them, and it can also
 * hash a name at run time with the same result. Ragdoll bone names take a further step:
 * translateBoneName first gives the joint's spelling, and hashing that text yields a value
 * comparable with the joint constants. For example, "Spine2" becomes "jnt_spine3", whose hash is
 * kJntSpine3 and not kJntSpine2.
 */
#pragma once
// The names the character code addresses animation states and skeleton joints by, as the 32-bit
// hashes the skeleton keeps (XXH32 of the name's bytes, seed 0, made at compile time), and the map
// from the humanoid bone names that ragdoll definitions write to the character skeleton's joints.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace CharacterNames {

// XXH32 with seed 0.
constexpr uint32_t xxh32(std::string_view text) {
  // The algorithm's five fixed primes; altering one changes the hashes, which would then no longer
  // match those made by another XXH32. All arithmetic here is on uint32_t, so overflow wraps
  // modulo 2^32 as the algorithm requires.
  constexpr uint32_t k1 = 2654435761u, k2 = 2246822519u, k3 = 3266489917u, k4 = 668265263u, k5 = 374761393u;
  // The count must stay within 1 to 31, because 0 would shift right by 32, which is undefined. The
  // calls below use 1 to 18.
  auto rotl = [](uint32_t x, int r) { return (x << r) | (x >> (32 - r)); };
  // Needs four readable bytes from i onwards; the loop conditions below guarantee that.
  auto read32 = [&](size_t i) {
    // Assembled lowest byte first, so the result is the same on any byte order: "idle" reads as
    // 0x656c6469. The uint8_t cast keeps bytes above 127 from being sign-extended where char is
    // signed.
    return uint32_t(uint8_t(text[i])) | uint32_t(uint8_t(text[i + 1])) << 8 |
           uint32_t(uint8_t(text[i + 2])) << 16 | uint32_t(uint8_t(text[i + 3])) << 24;
  };
  // Mixes one 4-byte word into one of the four lanes; used only for text of 16 bytes or more.
  auto round = [&](uint32_t acc, uint32_t input) { return rotl(acc + input * k2, 13) * k1; };
  const size_t uLength = text.size();
  size_t i = 0;
  uint32_t h = 0;
  if (uLength >= 16) {
    // The lanes' starting values for seed 0; 0u - k1 wraps to 1640531535.
    uint32_t v1 = k1 + k2, v2 = k2, v3 = 0, v4 = 0u - k1;
    // Written as i + 16 <= uLength because uLength - 16 would wrap for short text. The index
    // carries on into the tail loops, which take the 0 to 15 bytes left over.
    for (; i + 16 <= uLength; i += 16) {
      v1 = round(v1, read32(i));
      v2 = round(v2, read32(i + 4));
      v3 = round(v3, read32(i + 8));
      v4 = round(v4, read32(i + 12));
    }
    // Different rotations keep the lanes distinguishable, so swapping two words between lanes
    // changes the sum.
    h = rotl(v1, 1) + rotl(v2, 7) + rotl(v3, 12) + rotl(v4, 18);
  } else {
    // Text under 16 bytes, the empty one included, skips the lanes and goes through the tail loops
    // alone.
    h = k5;
  }
  h += uint32_t(uLength);
  // Whole words must go before single bytes. "levitate_down" has 13 bytes: three words here, then
  // one byte below. "jnt_right_weapon" has exactly 16 and leaves nothing for either loop.
  for (; i + 4 <= uLength; i += 4)
    h = rotl(h + read32(i) * k3, 17) * k4;
  for (; i < uLength; ++i)
    h = rotl(h + uint32_t(uint8_t(text[i])) * k5, 11) * k1;
  // Final mixing: each shift folds high bits into low ones, and each multiplication spreads them
  // upwards again, so every input bit can affect the whole hash.
  h ^= h >> 15;
  h *= k2;
  h ^= h >> 13;
  h *= k3;
  h ^= h >> 16;
  return h;
}

// The 57 names, in their order: movement, joints, swimming.
inline constexpr std::array<std::string_view, 57> kNames = {"idle",
                                                            "levitate_up",
                                                            "levitate_down",
                                                            "jump",
                                                            "jump_land",
                                                            "jump_land_fwd",
                                                            "jump_land_bwd",
                                                            "jump_up",
                                                            "jump_down",
                                                            "run",
                                                            "run_left",
                                                            "run_right",
                                                            "run_bwd",
                                                            "run_bwd_left",
                                                            "run_bwd_right",
                                                            "sprint",
                                                            "sprint_left_45",
                                                            "sprint_right_45",
                                                            "shuffle_left",
                                                            "shuffle_right",
                                                            "crouch_shuffle_left",
                                                            "crouch_shuffle_right",
                                                            "crouch_idle",
                                                            "crouch_fwd",
                                                            "crouch_fwd_left45",
                                                            "crouch_fwd_right45",
                                                            "crouch_left",
                                                            "crouch_right",
                                                            "crouch_bwd",
                                                            "crouch_bwd_left45",
                                                            "crouch_bwd_right45",
                                                            "spine_turn",
                                                            "drive_idle",
                                                            "drive_fast",
                                                            "jnt_spine1",
                                                            "jnt_spine2",
                                                            "jnt_spine3",
                                                            "jnt_neck",
                                                            "jnt_head",
                                                            "jnt_hair",
                                                            "jnt_hips",
                                                            "jnt_right_weapon",
                                                            "jnt_face",
                                                            "swim_idle",
                                                            "swim_fwd",
                                                            "swim_left",
                                                            "swim_right",
                                                            "swim_bwd",
                                                            "swim_bwd_left",
                                                            "swim_bwd_right",
                                                            "swim_up",
                                                            "swim_down",
                                                            "swim_bwd_up",
                                                            "swim_bwd_down",
                                                            "swim_shuffle_left",
                                                            "swim_shuffle_right",
                                                            "swim_ko"};

// The constants hash their own literals and do not read kNames, so a renamed entry has to be
// changed in both places.
inline constexpr uint32_t kIdle = xxh32("idle");
inline constexpr uint32_t kLevitateUp = xxh32("levitate_up");
inline constexpr uint32_t kLevitateDown = xxh32("levitate_down");
inline constexpr uint32_t kCrouchIdle = xxh32("crouch_idle");
inline constexpr uint32_t kSpineTurn = xxh32("spine_turn");
inline constexpr uint32_t kDriveIdle = xxh32("drive_idle");
inline constexpr uint32_t kDriveFast = xxh32("drive_fast");
inline constexpr uint32_t kSwimIdle = xxh32("swim_idle");
inline constexpr uint32_t kSwimUp = xxh32("swim_up");
inline constexpr uint32_t kSwimDown = xxh32("swim_down");
inline constexpr uint32_t kJntSpine1 = xxh32("jnt_spine1");
// No row of the bone map leads to this joint; a definition reaches it by writing "jnt_spine2"
// itself, which passes through untranslated.
inline constexpr uint32_t kJntSpine2 = xxh32("jnt_spine2");
inline constexpr uint32_t kJntSpine3 = xxh32("jnt_spine3");
inline constexpr uint32_t kJntNeck = xxh32("jnt_neck");
inline constexpr uint32_t kJntHead = xxh32("jnt_head");
inline constexpr uint32_t kJntHair = xxh32("jnt_hair");
inline constexpr uint32_t kJntHips = xxh32("jnt_hips");
// The bone map reaches this joint from "RightWeapon".
inline constexpr uint32_t kJntRightWeapon = xxh32("jnt_right_weapon");
inline constexpr uint32_t kJntFace = xxh32("jnt_face");

// The skeleton joint of a humanoid bone name as ragdoll definitions write it ("LeftHandPinky3" is
// "jnt_left_handring3"); a name the map does not hold comes back as it is.
std::string translateBoneName(const std::string& sBone);
// How many bone names the map holds.
size_t boneNameCount();

} // namespace CharacterNames
