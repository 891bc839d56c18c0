#pragma once
// The four animation components of an animated character: the state they share, the movement
// effects, the movement animation and the third-person animation, and the two ragdoll kinds.
#include "character/CharacterMovementSettings.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class AnimatedMesh;

struct AnimatedCharacterShared {
  std::shared_ptr<AnimatedMesh> m_pCharMesh;
  CharacterMovementSettings m_movementSettings;
};

class CharacterMovementEffects {
public:
  static constexpr const char* kStateNames[5] = {"run", "crouch", "sprint", "swim fwd", "swim bwd"};
  static constexpr const char* kEventNames[4] = {"jump", "land", "startCrouch", "stopCrouch"};

  struct StateEffects {
    std::vector<std::string> m_vecSustainedEffects;
    std::vector<std::string> m_vecFrameEffects;
  };

  explicit CharacterMovementEffects(std::shared_ptr<AnimatedCharacterShared> pShared)
      : m_pShared(std::move(pShared)) {}

  // Clears every effect, then reads the effects file (nothing when the path is empty or the file
  // cannot be read).
  void load(const std::string& sPath);

  int32_t m_ownerId = -1;
  std::array<StateEffects, 5> m_arrStateEffects;
  std::array<std::string, 4> m_arrEventEffects;
  std::shared_ptr<AnimatedCharacterShared> m_pShared;
};

class AnimatedCharacterMovement {
public:
  AnimatedCharacterMovement(std::shared_ptr<AnimatedCharacterShared> pShared,
                            std::shared_ptr<CharacterMovementEffects> pEffects)
      : m_pShared(std::move(pShared)), m_pEffects(std::move(pEffects)) {}
  std::shared_ptr<AnimatedCharacterShared> m_pShared;
  std::shared_ptr<CharacterMovementEffects> m_pEffects;
};

class ThirdPersonAnimation {
public:
  explicit ThirdPersonAnimation(std::shared_ptr<AnimatedCharacterShared> shared)
      : m_shared(std::move(shared)) {}
  std::shared_ptr<AnimatedCharacterShared> m_shared;
};

// The ragdoll of a seated character.
class RagDoll3 {
public:
  virtual ~RagDoll3() = default;
};

// The free (tumbling) ragdoll of a character.
class RagDollFree {
public:
  virtual ~RagDollFree() = default;
  int32_t m_iRagdollId = -1;
};
