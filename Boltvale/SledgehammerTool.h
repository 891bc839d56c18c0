#pragma once
// The local player's sledgehammer: the primary button swings, pressing or holding it late in a
// swing chains the next (the two swings alternate while the chain goes on), the secondary button
// raises a guard while it is held. Each swing makes one melee attack at its hit time, from the look
// ray's start along the look ray, through the melee manager, which sends it to every peer; a
// swing whose own short sweep meets something solid freezes for a moment (the hit pause).
//
// So far the least of it: no animations (a swing and its exit last fixed times), no tool events to
// other clients, no sounds, no sprint poses. Driven by the local player on its logic update.
#include "core/Uuid.h"
#include "core/math/MathTypes.h"

#include <cstdint>

struct RaycastResult;

class SledgehammerTool {
public:
  enum State : uint8_t { Idle, Attack, Exit, Guard };
  // Button states, as the local player's input gives them.
  enum Button : int32_t { Released = 0, Pressed = 1, Held = 2, ReleasedNow = 3 };

  static constexpr int32_t kDamage = 20;
  static constexpr float kReach = 2.4f;
  static constexpr float kPower = 5000.0f;
  static constexpr float kHitTime = 0.14f;    // seconds into a swing
  static constexpr float kHitPause = 0.075f;  // seconds
  static constexpr float kChainAfter = 0.25f; // a press this far into a swing chains the next
  static constexpr float kSwingDuration = 0.6f;
  static constexpr float kExitDuration = 0.2f;
  static constexpr float kSweepRadius = 0.1f;
  // The melee attack the hammer swings, and the item the hotbar holds it as.
  static const Uuid kAttack;
  static const Uuid kItem;

  explicit SledgehammerTool(int32_t iPlayerId) : m_iPlayerId(iPlayerId) {}

  // Counts the swing timer down.
  void tick(float fDt);
  // Advances the current state (slowed while a hit pause lasts) and starts a chained swing when an
  // attack runs out into its exit.
  void update(float fDt);
  // The buttons and the look ray (start, vector) of this frame.
  void onEquippedUpdate(int32_t iSecondaryState, int32_t iPrimaryState, const Vec3& rayStart,
                        const Vec3& rayVector);
  // Put away: a swing in flight makes no attack.
  void deactivate();

  State getState() const { return m_eState; }
  uint32_t getSwingIndex() const { return m_uSwingIndex; }
  float getHitPause() const { return m_fHitPause; }
  bool blocksSprint() const { return m_eState == Attack || m_eState == Guard; }
  // Whether a hit of the pause sweep counts as something solid.
  static bool countsForHitPause(const RaycastResult& hit);

private:
  void startSwing(uint32_t uIndex);
  void strike(const Vec3& rayStart, const Vec3& rayVector);

  int32_t m_iPlayerId;
  State m_eState = Idle;
  float m_fStateTime = 0.0f;
  float m_fSwingTimer = 0.0f;
  float m_fHitPause = 0.0f;
  bool m_bHitPending = false;
  bool m_bComboQueued = false;
  uint32_t m_uSwingIndex = 0;
};
