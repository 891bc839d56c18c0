#pragma once
// The client-side animation of one character: its third-person animated mesh (in the shared
// block), the movement blender, the movement effects, the third-person tool layer, the seated and
// the free ragdoll, and the script animation callbacks. Each frame it takes its character's
// movement into the shared block and turns it into animation weights and times on the skeleton,
// in one of three regimes: standing (blended movement), seated (the seat places the bones, plus
// the two driving animations) and tumbling (the free ragdoll blended in).
//
// Main thread only (the client frame of its owner).
#include "core/Uuid.h"
#include "core/math/MathTypes.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class AnimatedMesh;
class Character;
class ControllerBase;
class RagDoll3;
class RagDollFree;
class AnimatedCharacterMovement;
class CharacterMovementEffects;
class ThirdPersonAnimation;
struct AnimatedCharacterShared;

// A script's binding to a moment of an animation.
struct AnimationCallback {
  std::string sAnimation;
  float fTime = 0.0f;
  int32_t iSandboxId = 0;
  std::string sCallback;
  bool bServerSide = false;
};

class AnimatedCharacter {
public:
  static constexpr const char* kMovementEffectsPath = "$GAME_DATA/Character/wrencher_movement_effects.json";

  AnimatedCharacter();
  ~AnimatedCharacter();
  AnimatedCharacter(const AnimatedCharacter&) = delete;
  AnimatedCharacter& operator=(const AnimatedCharacter&) = delete;

  // Binds the record to a character (or to none) and loads the movement effects.
  void setCharacter(const std::shared_ptr<Character>& pCharacter);
  // Takes a built mesh (its skeleton and animations bound): every state reset, a random idle phase,
  // the upper-body bones marked and the movement phases drawn.
  void initialise(std::shared_ptr<AnimatedMesh> pMesh, bool bLocalPlayer, uint8_t uCharacterType,
                  bool bCrouching);
  // While the character sits in a part with a seat, the seated ragdoll places the named skeleton
  // bones by the seat's pose (CharacterSeatHooks); otherwise there is no seated ragdoll.
  void updateSeatedRagdoll(const Character& character, const std::vector<std::string>& vecBoneNames);
  // Once a frame before the animation: the same over the bones of the character's skeleton
  // (m_vecSkeletonBones); while no skeleton is loaded, every bone the seat names is placed.
  void updateSeatedRagdoll(const Character& character);
  // A seated ragdoll placing the bones is active; destroying it lets go of it and clears the
  // seated state (also without one), so that a seat shown in another world leaves no pose behind.
  bool hasActiveRagdoll() const { return m_pSeatedRagdoll != nullptr; }
  RagDoll3* getSeatedRagdoll() const { return m_pSeatedRagdoll.get(); }
  void destroyRagdoll();
  // The owner's part of a frame: where the character is, its stance, input, speed, air and
  // landing and tumble (creating the free ragdoll on the first tumble) go into the shared block and
  // the blender. Seats are the owner's: updateSeatedRagdoll for the shown world's characters.
  void takeCharacterState(const Character& character, float fDt);
  // The animation step of a frame (weights and times of the states, then the mesh's update).
  void update(float fDt);
  // Both, as the character's graphics calls them once a frame, then the movement effects play with
  // the material id of the ground the character stands on.
  void update(const Character& character, float fDt, int32_t iGroundMaterial = 0);

  std::shared_ptr<AnimatedMesh> getMesh() const;
  // The item in the character's hand and its tool's id (-1 when it is no tool, or the character
  // holds none): the third-person layer takes the animations of that tool alone.
  void setHeldItem(const Uuid& uidItem, int32_t iToolId);
  RagDollFree* createFreeRagdoll();
  RagDollFree* getFreeRagdoll() const { return m_pFreeRagdoll.get(); }
  void bindAnimationCallback(const AnimationCallback& callback);
  std::vector<AnimationCallback> getAnimationCallbacks(const std::string& sAnimation) const;
  void removeAnimationCallbacks() { m_mapAnimationCallbacks.clear(); }
  // After the frame's animation: the bound callbacks whose time the play of their (active)
  // animation crossed since the last call (once per pass; across the wrap of a looping state too).
  std::vector<AnimationCallback> takeDueAnimationCallbacks();
  // The drive blend from the seated character's speed (clamp((|v| - 17) * 0.2, 0, 1)).
  static float driveBlendOf(const Vec3& velocity);
  // The model relative to the character's tumble body, as the free ragdoll is built under it.
  static Mat4 tumbleModelOffset(const Character& character);

  int32_t m_characterId = -1;
  std::shared_ptr<AnimatedCharacterMovement> m_pMovement;
  std::shared_ptr<AnimatedCharacterShared> m_pShared;
  float m_fGlowMultiplier = 1.0f;
  float m_fLowerBodyMovementWeight = 1.0f;
  float m_fUpperBodyMovementWeight = 1.0f;
  bool m_bAllowTumbleAnimations = false;
  std::shared_ptr<CharacterMovementEffects> m_pMovementEffects;
  std::shared_ptr<ThirdPersonAnimation> m_pThirdPersonAnimation;
  Uuid m_toolUuid;
  int32_t m_toolId = -1;
  Vec3 m_position{0.0f};
  Quat m_rotation{1.0f, 0.0f, 0.0f, 0.0f};
  float m_fDriveBlend = 0.0f;
  bool m_bVisible = true;
  bool m_bJumpPending = false;
  bool m_bLandPending = false;
  std::shared_ptr<RagDoll3> m_pSeatedRagdoll;
  // The bone names of the character's skeleton; empty until its mesh is loaded.
  std::vector<std::string> m_vecSkeletonBones;
  std::unique_ptr<RagDollFree> m_pFreeRagdoll;
  // The free ragdoll's definition for a character whose type no character manager knows.
  std::string m_sRagdollFile;
  uint64_t m_modelFlags = 0;
  std::string m_text;
  int16_t m_worldId = -1;
  std::map<std::string, std::vector<AnimationCallback>> m_mapAnimationCallbacks;
  // The time each bound animation was last seen at by takeDueAnimationCallbacks.
  std::map<std::string, float> m_mapCallbackTimes;

private:
  void updateSeatedRagdoll(const Character& character, const std::vector<std::string>* pBoneNames);
  // The seat's ragdoll bodies in the character's dynamics world (made once from the seat's
  // ragdoll file, put back into the world the character moved to, none without a file, a skeleton
  // or a world).
  void placeSeatedBodies(const Character& character, ControllerBase& seat, const std::string& sRagdollFile);
  void stopFreeRagdoll();
  // A looping state of the skeleton (when it exists): active when the weight is above epsilon.
  void setLoopingState(const char* szName, float fWeight, float fDt, bool bUseWeightForActive = true);
  float m_fAirTime = 0.0f;
};

// The client's animated characters by character id, for the layers above that reach a character's
// drawing (the script handle's animation, glow, renderable and bone functions). The client's
// character manager fills the lookup while it lives; without one nothing is found.
namespace AnimatedCharacters {
using Lookup = AnimatedCharacter* (*)(int32_t iCharacterId);
void setLookup(Lookup fnLookup);
AnimatedCharacter* find(int32_t iCharacterId);
} // namespace AnimatedCharacters
