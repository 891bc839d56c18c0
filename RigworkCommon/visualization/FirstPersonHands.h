#pragma once
// The local player's arms, hands and held tool in first-person view: one animated mesh listed in
// the first-person scene (drawn from the identity view with its own projection) whose skeleton the
// tools' and the player script's first-person animations drive, placed in view space with a
// walking bob, a look sway, a velocity lag and a camera shake. It also plays the short built-in
// use animations of the small hammer, the impact driver and the crowbar when the host reports a
// tool use of the local character.
//
// The local player owns exactly one and calls, each frame in this order, flushPendingRenderables,
// (the character graphics' frame update), update and updateTransform. Main thread; not locked.
#include "core/Uuid.h"
#include "core/math/MathTypes.h"

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class AnimatedMesh;
class Character;
class SkinnedModel;
struct SkeletonAnimation;

class FirstPersonHands {
public:
  // A tool as the hands know it: its type and its instance id; the null reference is (nil, -1).
  struct ToolRef {
    Uuid uuid;
    int32_t iId = -1;
    friend bool operator==(const ToolRef&, const ToolRef&) = default;
  };
  // The path string hashed with 64-bit FNV-1a (the slot maps' hash).
  struct PathHash {
    size_t operator()(const std::string& s) const;
  };

  static constexpr const char* kDefaultBase = "$GAME_DATA/Character/Char_Male/Animations/char_male_fp.rend";
  static constexpr const char* kDefaultArms =
      "$GAME_DATA/Character/Char_Classic/Char_classic_shared/char_classic_shared_fp_arms.rend";
  static constexpr const char* kDefaultHands =
      "$GAME_DATA/Character/Char_Classic/Char_classic_male/char_classic_male_hands.rend";
  static constexpr const char* kHammerPath =
      "$GAME_DATA/Character/Char_Tools/Char_smallhammer/char_smallhammer_fp.rend";
  static constexpr const char* kImpactDriverPath =
      "$GAME_DATA/Character/Char_Tools/Char_impactdriver/char_impactdriver_fp.rend";
  static constexpr const char* kCrowbarPath =
      "$GAME_DATA/Character/Char_Tools/Char_crowbar/char_crowbar_fp.rend";
  // Parts are loaded with these flags.
  static constexpr uint64_t kLoadFlags = 4;
  // The scene the hands are listed in.
  static constexpr uint16_t kScene = 1;
  static constexpr float kEpsilon = 1.1920929e-7f;

  FirstPersonHands();
  virtual ~FirstPersonHands();
  FirstPersonHands(const FirstPersonHands&) = delete;
  FirstPersonHands& operator=(const FirstPersonHands&) = delete;

  // The default male arms and hands in slots 0 to 2, the three tool models in 3 to 5 (disabled);
  // the mesh hidden.
  void setDefaultModel();
  // The mesh rebuilt from the local character's first-person renderables (paths[0] the base, the
  // others in slots 1 ... n - 1), the three tool models after them. An empty list keeps the
  // default base alone. The look's skin index shades the parts of skin material.
  void setCustomization(const std::vector<std::string>& vecPaths, uint32_t uSkinIndex = 0);
  // The equipped tool. bPreviousExists: whether the tool current until now still exists with an
  // instance (when not, the loaded tool is forgotten).
  void setTool(const ToolRef& tool, bool bPreviousExists = true);
  // The tool's first-person models, each path loaded once into a slot of its own; dropped unless
  // the tool is the current or the loaded one.
  void setToolRenderables(const ToolRef& tool, const std::vector<std::string>& vecPaths);
  // The skeleton's state of that name; null without a skeleton or such an animation.
  SkeletonAnimation* getAnimation(const std::string& sName) const;
  // A tool event of the local character (1 the hammer, 2 the impact driver, 3 the crowbar raised,
  // 4 and 5 lowered, 6 its use); other kinds play nothing.
  void playToolEvent(uint8_t uKind);
  void playToolAnimation(int32_t iSlot, const std::string& sName);
  // The script's queued additions and removals; then a pending bone mapping rebuild.
  void flushPendingRenderables();
  void update(float fDt);
  // View-space placement. lookDelta: the look input since the last frame (horizontal, vertical,
  // 0); velocityStep: the character's last change of velocity over a tick in camera space, times
  // dt.
  void updateTransform(float fDt, const Character& character, const Vec3& lookDelta,
                       const Vec3& velocityStep);

  // Written by others each frame or on events.
  bool m_bEnabled = false;
  float m_fShake = 0.0f;
  float m_fFieldOfView = 55.0f;
  float m_fCameraWeight = 0.0f;
  Vec3 m_cameraOffset{0.0f};
  bool m_bCameraRequested = false;
  float m_fBobScale = 1.0f;
  bool m_bAnimatedThisFrame = false;
  float m_fPlayerAnimationSum = 0.0f;
  std::vector<std::string> m_vecPendingAdditions;
  std::vector<std::string> m_vecPendingRemovals;

  const std::shared_ptr<AnimatedMesh>& getMesh() const { return m_pMesh; }
  const SkinnedModel* getModel() const { return m_pModel.get(); }
  const ToolRef& getCurrentTool() const { return m_currentTool; }
  const ToolRef& getLoadedTool() const { return m_loadedTool; }
  float getCameraBlend() const { return m_fCameraBlend; }
  float getPlayerAnimationWeight() const { return m_fPlayerAnimationWeight; }
  int32_t getPlayingSlot() const { return m_iPlayingSlot; }
  const std::string& getPlayingAnimation() const { return m_sPlayingAnimation; }
  int32_t getHammerSlot() const { return m_iHammerSlot; }
  int32_t getImpactDriverSlot() const { return m_iImpactDriverSlot; }
  int32_t getCrowbarSlot() const { return m_iCrowbarSlot; }
  int32_t getNextFreeSlot() const { return m_iNextFreeSlot; }
  const std::vector<int32_t>& getEquippedToolParts() const { return m_vecEquippedParts; }
  bool areBonesDirty() const { return m_bBonesDirty; }
  float getBobSpeed() const { return m_fBobSpeed; }
  float getBobPhase() const { return m_fBobPhase; }
  const Vec3& getSway() const { return m_sway; }
  const Vec3& getVelocityLag() const { return m_velocityLag; }
  // The view-space placement of the last updateTransform.
  const Vec3& getViewPosition() const { return m_viewPosition; }

private:
  bool buildMesh(const std::string& sBase, const std::vector<std::string>& vecOthers);
  void hideAllParts();
  void showAllParts();
  void poseBones();
  void resetAnimations();
  void rebuildBonesIfAllowed();

  std::shared_ptr<AnimatedMesh> m_pMesh;
  std::unique_ptr<SkinnedModel> m_pModel;
  float m_fCameraBlend = 0.0f;
  bool m_bBonesDirty = false;
  float m_fBobSpeed = 0.0f;
  float m_fBobPhase = 0.0f;
  Vec3 m_sway{0.0f};
  Vec3 m_velocityLag{0.0f};
  float m_fShakeClock = 0.0f; // game time in ticks, 40 a second
  ToolRef m_currentTool;
  ToolRef m_loadedTool;
  std::unordered_map<std::string, int32_t, PathHash> m_mapToolSlots;
  std::unordered_map<std::string, int32_t, PathHash> m_mapExtraSlots;
  int32_t m_iNextFreeSlot = 0;
  std::vector<int32_t> m_vecEquippedParts;
  float m_fPlayerAnimationWeight = 0.0f;
  bool m_bPlayerAnimationWasOn = false;
  int32_t m_iHammerSlot = 3, m_iImpactDriverSlot = 4, m_iCrowbarSlot = 5;
  bool m_bHammerToggle = false, m_bImpactDriverToggle = false, m_bCrowbarToggle = false;
  int32_t m_iPlayingSlot = 0;
  std::string m_sPlayingAnimation;
  float m_fPlayingTime = 0.0f; // of the built-in animation, unwrapped
  Vec3 m_viewPosition{0.0f};
};
