#pragma once
// The drawn form of one lift of the shown world: the lift model listed in the main scene at the
// lift's cell while a lift is set, its bone "Top" raised to the lift's level, and its opening
// animation (the model's first), which plays once on the bones unless bodies already stand on the
// lift when it starts. The client eases the shown level toward the lift's level once a frame.
// Main thread.
#include "core/math/MathTypes.h"
#include "core/math/Vec3.h"

#include <cstdint>
#include <memory>

class AnimatedMesh;
class Lift;
struct SkeletonAnimation;
class RenderHandle;
class SkinnedModel;

class LiftGraphics {
public:
  static constexpr const char* kModelPath = "$GAME_DATA/Character/Char_Tools/Char_lift/char_lift.rend";
  // The opening's length when the model does not load (its animation's own length otherwise).
  static constexpr float kOpeningDuration = 1.0f;

  LiftGraphics();
  // initialize, then setLift.
  explicit LiftGraphics(const std::shared_ptr<Lift>& pLift);
  ~LiftGraphics();
  LiftGraphics(const LiftGraphics&) = delete;
  LiftGraphics& operator=(const LiftGraphics&) = delete;

  // Loads the model (a model that does not load is logged and leaves the lift undrawn) and starts
  // its first animation, the opening, playing once.
  void initialize();
  // With a lift the model stands at its cell (x 0.25 m) at its level and is listed in the scene;
  // without one it is hidden.
  void setLift(const std::shared_ptr<Lift>& pLift);
  // Empty once detached or once the lift is gone.
  std::shared_ptr<Lift> getLift() const { return m_pLift.lock(); }
  void detach() { setLift(nullptr); }
  // A lift that is not there yet (the lift tool's ghost of where it would go): the model stands at
  // the cell (whole cells) with its top at the level and is listed in the scene, blue where the
  // lift may go and red where it may not; hideGhost takes it out again.
  void placeGhost(const Vec3i& cell, int32_t iLevel, bool bValid = true);
  void hideGhost();
  // The model's paint: steel grey for a lift, the ghost's two looks.
  static inline const Vec4 kLiftColour{0.42f, 0.45f, 0.5f, 1.0f};
  static inline const Vec4 kValidGhostColour{0.3f, 0.5f, 0.7f, 1.0f};
  static inline const Vec4 kInvalidGhostColour{0.7f, 0.18f, 0.14f, 1.0f};
  // Once a frame: the opening animation runs on to its end (it stops at its start while the lift
  // carries bodies), and the top takes the shown level over the animated pose.
  void update(float fDt);

  void setShownLevel(float fLevel) { m_fShownLevel = fLevel; }
  float getShownLevel() const { return m_fShownLevel; }
  int32_t getLevel() const { return m_iLevel; }
  bool isVisible() const { return m_pListed != nullptr; }
  const RenderHandle* getRenderHandle() const;
  bool isOpening() const { return m_bOpening; }
  float getOpeningTime() const { return m_fOpeningTime; }
  // The top's offset from its rest place, at the shown level (zero: at rest).
  const Vec3& getTopOffset() const { return m_topOffset; }
  const std::shared_ptr<AnimatedMesh>& getModel() const { return m_pModel; }

private:
  SkeletonAnimation* openingAnimation() const;

  std::weak_ptr<Lift> m_pLift;
  int32_t m_iLevel = 0;
  float m_fShownLevel = 0.0f;
  std::shared_ptr<AnimatedMesh> m_pModel;
  std::unique_ptr<SkinnedModel> m_pListed;
  Vec3 m_position{0.0f};
  bool m_bOpening = false;
  float m_fOpeningTime = 0.0f;
  Vec3 m_topOffset{0.0f};
};
