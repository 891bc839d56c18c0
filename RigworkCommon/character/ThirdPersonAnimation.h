#pragma once
// What the third-person view of one character shows on top of its movement animations: the
// renderables of its mesh (its look's parts, the three hand tools, the renderables the equipped
// tool asks for and those its owner adds), the hand-tool animations with their fades (hammer,
// impact driver, crowbar and the crowbar's idle loop), the one-shot animations the equipped
// tool's script plays, the joint adjustments it sets (rotation overrides of the skeleton's first
// override slot) and the per-bone weighting that lets these take over the upper body.
//
// Owned by the character's AnimatedCharacter, which feeds it each frame and scales the movement
// animations down by the weight update returns. Called on the thread that updates the character;
// nothing is locked.
#include "core/math/MathTypes.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

struct AnimatedCharacterShared;
struct SkeletonAnimation;

class ThirdPersonAnimation {
public:
  // The six hand-tool animation records, in order.
  enum ToolRecord : uint32_t {
    HammerUse = 0,
    ImpactDriverUse,
    CrowbarUse,
    CrowbarIdleIn,
    CrowbarIdle,
    CrowbarIdleOut,
    ToolRecordCount
  };
  static constexpr const char* kHammerPath =
      "$GAME_DATA/Character/Char_Tools/Char_smallhammer/char_smallhammer_tp.rend";
  static constexpr const char* kImpactDriverPath =
      "$GAME_DATA/Character/Char_Tools/Char_impactdriver/char_impactdriver_tp.rend";
  static constexpr const char* kCrowbarPath =
      "$GAME_DATA/Character/Char_Tools/Char_crowbar/char_crowbar_tp.rend";

  struct ToolAnimation {
    uint32_t uSlot = 0; // part slot of its renderable, 0: none
    uint32_t uStandingHash = 0;
    uint32_t uCrouchingHash = 0;
    float fFadeIn = 0.0f;
    float fFadeOut = 0.0f;
  };
  struct JointAdjustment {
    uint32_t uBoneHash = 0;
    Quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
    float fWeight = 0.0f;
  };

  explicit ThirdPersonAnimation(std::shared_ptr<AnimatedCharacterShared> shared);

  // Starts clean and loads the look's third-person renderables (the first as the mesh's base, the
  // others into slots 1, 2, ...) and, with tools enabled, the three tool renderables after them
  // (hidden). A look without renderables loads nothing.
  void setup(uint64_t uLoadParameter, bool bToolsEnabled, const std::vector<std::string>& vecRenderablePaths);
  // The tool whose calls are accepted (-1: none). A change fades the old tool's one-shot
  // animations out and drops its joint adjustments.
  void setEquippedTool(int32_t iToolId);
  // The equipped tool's own renderables, loaded once per path (hidden until setVisible shows them).
  void setTpRenderables(int32_t iToolId, const std::vector<std::string>& vecPaths);
  // The owner's added and removed renderables; true when any were pending.
  bool applyRenderableChanges();
  void startToolAnimation(uint32_t uRecord);
  void setVisible(bool bVisible);
  // Advances the tool animations and fades; the upper body's weight in [0, 1].
  float update(float fDt);
  void setLayerWeights(float fOtherWeight, float fMaskedWeight);
  // A one-shot animation of the equipped tool: its time, and its weight (-1 keeps the weight).
  void updateAnimation(int32_t iToolId, const std::string& sName, float fTime, float fWeight);
  // A joint adjustment of the equipped tool: rotations about x, then y, then z, in degrees.
  void updateJoint(int32_t iToolId, const std::string& sJointName, const Vec3& anglesDegrees, float fWeight);
  // The adjustments as rotation overrides of the skeleton's first override slot, each turned by
  // the angle (radians) about z times its weight.
  void applyJointAdjustments(float fAngle);
  SkeletonAnimation* getAnimation(const std::string& sName) const;

  const ToolAnimation& getToolRecord(uint32_t uRecord) const {
    return m_arrRecords[uRecord % ToolRecordCount];
  }
  int32_t getActiveRecord() const { return m_pActive ? int32_t(m_pActive - m_arrRecords.data()) : -1; }
  const std::vector<uint32_t>& getItemSlots() const { return m_vecItemSlots; }
  const std::vector<uint32_t>& getPlayingAnimations() const { return m_vecPlaying; }
  const std::vector<uint32_t>& getFadingAnimations() const { return m_vecFading; }
  const std::vector<JointAdjustment>& getJointAdjustments() const { return m_vecJoints; }
  uint32_t getNextSlot() const { return m_uNextSlot; }
  int32_t getEquippedTool() const { return m_iEquippedTool; }
  bool areToolsEnabled() const { return m_bToolsEnabled; }

  std::shared_ptr<AnimatedCharacterShared> m_shared;
  float m_fActiveTime = 0.0f;
  float m_fToolWeight = 0.0f;
  // Written by the owner before an update, which takes it and sets it back to 0.
  float m_fRequestedWeight = 0.0f;
  float m_fOverrideWeight = 0.0f;
  // Kept for the owner; of these the update touches only the hold weight.
  uint32_t m_uOwnerValue = 0;
  float m_fOwnerDistance = 55.0f;
  float m_fHoldWeight = 0.0f;
  Vec3 m_ownerVector{0.0f, 0.0f, 1.0f};
  uint32_t m_uHold = 0;
  // 0 after a tool change or on sitting down, back to 1 within 0.2 s.
  float m_fOneShotFade = 0.0f;
  std::vector<std::string> m_vecPendingAdds;
  std::vector<std::string> m_vecPendingRemoves;
  // Animation name hashes driven by character scripts.
  std::vector<uint32_t> m_vecScriptAnimations;

private:
  void advance(const ToolAnimation& record, float fTime, float fWeight, bool& bFinished) const;
  void showItemSlots(bool bVisible);
  void rebuildSkeletonNow();

  std::array<ToolAnimation, ToolRecordCount> m_arrRecords{};
  ToolAnimation* m_pActive = nullptr;
  std::unordered_map<std::string, uint32_t> m_mapToolRenderables;
  std::unordered_map<std::string, uint32_t> m_mapExtraRenderables;
  uint32_t m_uNextSlot = 0;
  std::vector<uint32_t> m_vecItemSlots;
  std::vector<uint32_t> m_vecPlaying;
  std::vector<JointAdjustment> m_vecJoints;
  std::vector<uint32_t> m_vecFading;
  int32_t m_iEquippedTool = -1;
  int32_t m_iRenderablesTool = -1;
  uint64_t m_uLoadParameter = 0;
  bool m_bVisible = false;
  bool m_bToolsEnabled = false;
};
