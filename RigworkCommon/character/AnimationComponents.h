#pragma once
// The four animation components of an animated character: the state they share, the movement
// effects, the movement animation and the third-person animation, and the two ragdoll kinds.
#include "character/CharacterMovementSettings.h"
#include "character/CharacterSeatHooks.h"
#include "character/RagDoll3.h"
#include "character/RagDollFree.h"
#include "character/ThirdPersonAnimation.h"
#include "core/math/MathTypes.h"
#include "effect/ParamValue.h"

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class AnimatedMesh;
class Effect;
class ControllerBase;

// The movement animation's results, read by the movement effects.
struct MovementAnimationOutputs {
  float fIdle = 0, fRun = 0, fRunBackward = 0, fRunPhase = 0, fSprint = 0, fSprintPhase = 0, fJump = 0,
        fJumpTime = 0, fRising = 0, fFalling = 0, fAirTime = 0, fLand = 0, fLandForward = 0,
        fLandBackward = 0, fLandTime = 0, fCrouchIdle = 0, fCrouchForward = 0, fCrouchBackward = 0,
        fCrouchPhase = 0, fSwimIdle = 0, fSwimForward = 0, fSwimBackward = 0, fSwimPhase = 0;
};

// {mask bits, masked weight, unmasked weight} of an animation state.
struct WeightMask {
  uint32_t uBits = 0;
  float fMasked = 0.0f;
  float fUnmasked = 0.0f;
};

// What the animated character, its movement blender, its effects and its third-person layer
// share; the owner (the character's graphics) writes the movement inputs each frame.
struct AnimatedCharacterShared {
  std::shared_ptr<AnimatedMesh> m_pCharMesh;
  MovementAnimationOutputs m_outputs;
  WeightMask m_thirdPersonMask;
  WeightMask m_movementMask;
  // -1, 0 or +1: the sign of the vertical input while flying or swimming.
  int32_t m_iVerticalDirection = 0;
  // The movement input's direction in the character's frame (x side, y forward); zero at rest.
  Vec3 m_movementDirection{0.0f};
  float m_fHeading = 0.0f;
  // The character's rotation (the joint adjustments of the third-person layer turn in it).
  Quat m_characterRotation{1.0f, 0.0f, 0.0f, 0.0f};
  float m_fCrouchBlend = 0.0f;
  float m_fSprintBlend = 0.0f;
  float m_fTumbleBlend = 0.0f;
  float m_fLevitateUpBlend = 0.0f;
  float m_fLevitateDownBlend = 0.0f;
  float m_fSwimUpBlend = 0.0f;
  float m_fSwimDownBlend = 0.0f;
  float m_fSwimBlend = 0.0f;
  // 0 male, 1 female, 2 the challenge robot (which never sprints or crouches in its animation).
  uint8_t m_uCharacterType = 0;
  CharacterMovementSettings m_movementSettings;
  bool m_bSwimming = false;
  bool m_bCrouching = false;
  bool m_bSprinting = false;
  // Set while a seated ragdoll places the bones.
  bool m_bSeated = false;
  bool m_bTumbling = false;

  // Mask value 1 on "jnt_spine2" and below, less "jnt_hair" and "jnt_face" and below (the upper
  // body); value 4 on the spine chain. Nothing without a mesh or skeleton.
  void markBones();
};

// The effects of a character's movement animations (clients): effects on chosen frames of the run,
// crouch, sprint and swim cycles (30 frames a second of play time), effects that keep playing while
// a cycle has enough weight, and one-shot effects on jumping, landing and starting or ending a
// crouch, all hosted by the character. Read per character type from a movement effects file.
class CharacterMovementEffects {
public:
  static constexpr const char* kStateNames[5] = {"run", "crouch", "sprint", "swim fwd", "swim bwd"};
  static constexpr const char* kEventNames[4] = {"jump", "land", "startCrouch", "stopCrouch"};
  enum State : size_t { Run = 0, Crouch, Sprint, SwimForward, SwimBackward };
  enum Event : size_t { Jump = 0, Land, StartCrouch, StopCrouch };
  // An outside file may not name more effects than this per cycle.
  static constexpr size_t kMaxEntries = 256;

  struct FrameEffect {
    int32_t iFrame = 0;
    float fMinWeight = 0.2f;
    std::string sEffect;
    std::string sJoint;
  };
  struct SustainedEffect {
    float fMinWeight = 0.2f;
    std::string sEffect;
    std::shared_ptr<Effect> pEffect; // made by the effect manager; none without one
  };
  struct StateEffects {
    int32_t iLastFrame = -1;
    std::vector<FrameEffect> vecFrameEffects;
    std::vector<SustainedEffect> vecSustainedEffects;
  };

  explicit CharacterMovementEffects(std::shared_ptr<AnimatedCharacterShared> pShared)
      : m_pShared(std::move(pShared)) {}
  ~CharacterMovementEffects();
  CharacterMovementEffects(const CharacterMovementEffects&) = delete;
  CharacterMovementEffects& operator=(const CharacterMovementEffects&) = delete;

  // Destroys the sustained effects, clears every list and name, then reads the file (nothing more
  // when the path is empty or the file cannot be read).
  void load(const std::string& sPath);
  // Once a frame after the animation: the cycles' frame and sustained effects by their play times
  // and weights, and the crouch effects when the crouch state changed.
  void update(float fSurface, bool bCrouching);
  void playJump();
  void playLand();

  int32_t m_ownerId = -1;
  uint8_t m_uCrouching = 0;
  std::map<std::string, ParamValue> m_mapParameters;
  std::array<StateEffects, 5> m_arrStateEffects;
  std::array<std::string, 4> m_arrEventEffects;
  std::shared_ptr<AnimatedCharacterShared> m_pShared;

private:
  void clearEffects();
  void stepState(StateEffects& state, float fTime, float fWeight, uint16_t uWorldId);
  void playOnce(const std::string& sEffect, uint16_t uWorldId, const std::string& sJoint);
  bool ownerWorld(uint16_t& uWorldId) const;
};

// Turns the character's movement into the weights and play times of the movement animation
// states: standing locomotion in eight directions, sprinting, crouch walking, turning on the spot,
// jumping, falling and landing, and swimming.
class AnimatedCharacterMovement {
public:
  AnimatedCharacterMovement(std::shared_ptr<AnimatedCharacterShared> pShared,
                            std::shared_ptr<CharacterMovementEffects> pEffects)
      : m_pShared(std::move(pShared)), m_pEffects(std::move(pEffects)) {}

  // The durations of the families' lead states, and one random start phase for them.
  void randomisePhases();
  // Once a frame with the character's velocity: the 12-sample ring and its average and steadiness.
  void addVelocitySample(const Vec3& velocity);
  // dt, the standing weight S and the lower- and upper-body weights; the total movement weight.
  float update(float fDt, float fStanding, float fLowerWeight, float fUpperWeight);
  void deactivateAll();
  // The owner's jump and landing events.
  void onJump();
  void land();
  // The owner's per-frame air tracking before update (airborne velocity, landing).
  void trackAir(float fAirTime, bool bOnGround, const Vec3& groundVelocity);

  std::shared_ptr<AnimatedCharacterShared> m_pShared;
  std::shared_ptr<CharacterMovementEffects> m_pEffects;
  float m_fAirTime = 0.0f;
  bool m_bOnGround = false;
  Vec3 m_groundVelocity{0.0f};
  float m_fLastAirTime = 0.0f;
  float m_fTimeOnGround = 0.0f;
  Vec3 m_lastVelocity{0.0f};
  Vec3 m_velocityChange{0.0f};
  Vec3 m_averageVelocity{0.0f};
  Vec3 m_verticalSteadiness{0.0f};
  Vec3 m_airborneVelocity{0.0f};
  float m_fRecoveryTimer = 0.0f;
  bool m_bJumped = true;
  std::array<Vec3, 12> m_arrVelocitySamples{};
  uint32_t m_uSampleCount = 0;
  float m_fJumpDuration = 0.0f, m_fLandDuration = 0.0f, m_fRunDuration = 0.0f, m_fSprintDuration = 0.0f,
        m_fCrouchDuration = 0.0f, m_fShuffleDuration = 0.0f;
  Vec3 m_smoothedDirection{0.0f};
  float m_fSmoothedHeading = 0.0f;
  float m_fPreviousHeading = 0.0f;
  float m_fTurnOffset = 0.0f;
  float m_fTurnFactor = 0.0f;
  float m_fRunPhase = 0.0f, m_fCrouchPhase = 0.0f, m_fSprintPhase = 0.0f, m_fShufflePhase = 0.0f;
  float m_fJumpTimer = -1.0f;
  float m_fLandTimer = -1.0f;
  float m_fInAirBlend = 0.0f;
  float m_fLandingStrength = 0.0f;
  float m_fForwardBlend = 0.0f;
  float m_fTotalAirWeight = 0.0f;
  float m_fSwimDuration = 0.0f;
  float m_fSwimPhase = 0.0f;
  bool m_bWasInAir = false;

private:
  void airWeights(float fDt, float& fJump, float& fLand, float& fFall);
  void groundLocomotion(float fDt, float g);
  void airStates(float fM, float fJump, float fFall, float fLand);
  void turnOnTheSpot(float g);
  void swimming(float fDt, float g);
  void swimTurning(float g);
  // Looks the state up (made when missing) and sets it; the movement mask unless one is given.
  void setState(const char* szName, bool bActive, float fWeight, float fTime,
                const WeightMask* pMask = nullptr);
  bool m_bZeroMask = false;
};
