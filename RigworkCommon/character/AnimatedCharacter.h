#pragma once
// The client-side record that animates one character: its id and world, its four animation
// components, its ragdolls, the held tool, the mesh transform and the script animation callbacks.
// Main thread only.
#include "core/Uuid.h"
#include "core/math/MathTypes.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class Character;
class RagDoll3;
class RagDollFree;
class AnimatedCharacterMovement;
class CharacterMovementEffects;
class ThirdPersonAnimation;
struct AnimatedCharacterShared;

class AnimatedCharacter {
public:
  static constexpr const char* kMovementEffectsPath = "$GAME_DATA/Character/wrencher_movement_effects.json";

  AnimatedCharacter();
  ~AnimatedCharacter();
  AnimatedCharacter(const AnimatedCharacter&) = delete;
  AnimatedCharacter& operator=(const AnimatedCharacter&) = delete;

  // Binds the record to a character (or to none) and loads the movement effects.
  void setCharacter(const std::shared_ptr<Character>& pCharacter);
  // While the character sits in a part with a seat, the seated ragdoll places the named skeleton
  // bones by the seat's pose (CharacterSeatHooks); otherwise there is no seated ragdoll.
  void updateSeatedRagdoll(const Character& character, const std::vector<std::string>& vecBoneNames);
  // Once a frame before the animation: the same over the bones of the character's skeleton
  // (m_vecSkeletonBones); while no skeleton is loaded, every bone the seat names is placed.
  void updateSeatedRagdoll(const Character& character);
  // A seated ragdoll placing the bones is active; destroying it lets go of it and clears the
  // seated state (also without one), so that a seat shown in another world leaves no pose behind.
  bool hasActiveRagdoll() const { return m_pSeatedRagdoll != nullptr; }
  void destroyRagdoll();
  // Once a frame: the record takes where and in which world its character is now.
  void update(const Character& character, float fDt);

  int32_t m_characterId = -1;
  std::shared_ptr<AnimatedCharacterMovement> m_pMovement;
  std::shared_ptr<AnimatedCharacterShared> m_pShared;
  float m_animationFactors[3] = {1.0f, 1.0f, 1.0f};
  bool m_bFullAnimationWeight = false;
  std::shared_ptr<CharacterMovementEffects> m_pMovementEffects;
  std::shared_ptr<ThirdPersonAnimation> m_pThirdPersonAnimation;
  Uuid m_toolUuid;
  int32_t m_toolId = -1;
  Vec3 m_position{0.0f};
  Quat m_rotation{1.0f, 0.0f, 0.0f, 0.0f};
  bool m_bVisible = true;
  bool m_bJumpPending = false;
  bool m_bLandPending = false;
  std::shared_ptr<RagDoll3> m_pSeatedRagdoll;
  // The bone names of the character's skeleton; empty until its mesh is loaded.
  std::vector<std::string> m_vecSkeletonBones;
  std::unique_ptr<RagDollFree> m_pFreeRagdoll;
  uint64_t m_modelFlags = 0;
  std::string m_text;
  int16_t m_worldId = -1;
  std::map<std::string, std::vector<int32_t>> m_animationCallbacks; // callback references by animation

private:
  void updateSeatedRagdoll(const Character& character, const std::vector<std::string>* pBoneNames);
};
