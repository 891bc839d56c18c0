#pragma once
// The four animation components of an animated character: the state they share, the movement
// effects, the movement animation and the third-person animation, and the two ragdoll kinds.
#include "character/CharacterMovementSettings.h"
#include "character/CharacterSeatHooks.h"
#include "core/math/MathTypes.h"

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class AnimatedMesh;
class ControllerBase;

struct AnimatedCharacterShared {
  std::shared_ptr<AnimatedMesh> m_pCharMesh;
  CharacterMovementSettings m_movementSettings;
  // Set while a seated ragdoll places the bones.
  bool m_bSeated = false;
  // The character's stance and water, taken once a tick by its graphics.
  bool m_bCrouching = false;
  bool m_bSwimming = false;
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

// The ragdoll of a seated character: where its bones go in the seat's frame.
class RagDoll3 {
public:
  virtual ~RagDoll3() = default;
  struct PlacedBone {
    Vec3 position{0.0f}; // metres in the seat part's frame
    bool bKeepRotation = false;
  };
  // Each bone named in the seat's pose goes to its offset; a "steers" bone turns with the wheel
  // about its axis through its pivot. A "steers" bone of a part that does not steer stays at its
  // offset, logged once per ragdoll. Bones the pose does not name are not placed.
  void placeBones(const std::vector<std::string>& vecBoneNames, const SeatPose& pose);
  std::map<std::string, PlacedBone> m_mapPlacedBones;
  std::string m_sRagdollFile;

  // The seat the ragdoll is pinned to and the bones it pins (every bone the seat names when the
  // list is empty), handed over on the main thread while no physics task runs: the seat's pose is
  // taken then, all but the wheel angle. The ragdoll keeps the seat until it is handed another, or
  // none, so that it is let go there too.
  void setPinSeat(std::shared_ptr<ControllerBase> pSeat, std::vector<std::string> vecBoneNames);
  // Before each physics step of the seat's world, in that world's physics task: the pinned bones
  // are placed by the handed-over pose and the wheel angle as that step finds it (the wheel a
  // "steers" bone turns with moves there), as placeBones places them; the step index is kept.
  // Nothing without a seat or when the seat had no pose. The ragdoll has no physics bodies: the
  // bones it does not pin and the head held up are not simulated.
  void updatePins(int32_t iStepIndex);
  // The last pinning's bones and its step (-1 before the first); read on the main thread while no
  // physics task runs.
  const std::map<std::string, PlacedBone>& getPinnedBones() const { return m_mapPinnedBones; }
  int32_t getPinnedStep() const { return m_iPinnedStep; }

private:
  static void placeInto(std::map<std::string, PlacedBone>& mapOut,
                        const std::vector<std::string>& vecBoneNames, const SeatPose& pose,
                        bool& bSteeringWarned);

  bool m_bSteeringWarned = false;
  // The physics task's side: written only there once handed over.
  std::shared_ptr<ControllerBase> m_pPinSeat;
  std::vector<std::string> m_vecPinBones;
  SeatPose m_pinPose;
  bool m_bPinPosed = false;
  std::map<std::string, PlacedBone> m_mapPinnedBones;
  int32_t m_iPinnedStep = -1;
  bool m_bPinSteeringWarned = false;
};

// The free (tumbling) ragdoll of a character.
class RagDollFree {
public:
  virtual ~RagDollFree() = default;
  int32_t m_iRagdollId = -1;
};
