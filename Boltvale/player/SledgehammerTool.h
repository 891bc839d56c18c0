#pragma once
// The sledgehammer as a client tool: the primary button swings, pressing or holding it late in a
// swing chains the next (the two swings alternate while the chain goes on), the secondary button
// raises a guard while it is held. Each swing makes one melee attack at its hit time, from the look
// ray's start 2.4 m along it, through the melee manager, which resolves it on the host; a swing
// whose own short sweep meets something solid freezes the first-person swing for a moment (the
// hit pause).
//
// Swings and guards are tool events: the local hammer sends the state's name, the host hands it to
// every machine, this one too, and each plays it through onAction (the third-person swing on every
// machine, the first-person one here). Only the local player's hammer reads input, builds
// first-person states, attacks and blocks sprinting; a swing's length and its chain window come
// from the first-person swing's animation. Sprint poses are played here alone. Main thread, or the
// game instance's task while the main thread waits for it.
#include "Boltvale/player/ClientTool.h"
#include "core/Uuid.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

class ToolManagerBase;
struct RaycastResult;

class SledgehammerTool : public ClientTool {
public:
  static constexpr int32_t kDamage = 20;
  static constexpr float kReach = 2.4f;
  static constexpr float kPower = 5000.0f;
  static constexpr float kHitPause = 0.075f;  // seconds
  static constexpr float kChainAfter = 0.25f; // a press this far into a swing chains the next
  static constexpr float kSweepRadius = 0.1f;
  static constexpr float kDispersion = 0.001f;
  // The melee attack the hammer swings, and the item the hotbar holds it as (its tool kind).
  static const Uuid kAttack;
  static const Uuid kItem;

  // The two swings by index: the attack state, the exit it runs into, and its hit time (seconds
  // into the attack state).
  struct Swing {
    const char* szAttack;
    const char* szExit;
    float fHitTime;
  };
  static const std::array<Swing, 2> kSwings;
  // A state of a machine: its name, its animation, the state after it, its blend time into that
  // state, and whether it loops whatever its animation says (the others loop as it was loaded).
  struct StateRow {
    const char* szName;
    const char* szAnimation;
    const char* szNext;
    float fBlendTime;
    bool bLooping;
  };
  // The third-person states besides the guard's three (addGuardStates), and the first-person
  // states besides the sprint's and the guard's three (addFpSequence).
  static const std::array<StateRow, 10> kTpStates;
  static const std::array<StateRow, 9> kFpStates;
  // The third-person movement slots the hammer sets, from "idle" on (the swimming ones keep what
  // they hold).
  static const std::array<const char*, 14> kMovement;

  SledgehammerTool() { setDispersionFraction(kDispersion); }

  // Counts the swing timer down, held or not.
  void tick(float fDt) override;
  // Both machines' fades (after the models and lengths the loading owed); for the local hammer the
  // hit pause slows its swing, and a swing that ran into its exit with the next one queued starts
  // that one.
  void update(float fDt) override;
  // "equip" builds the states (third person once, first person once for the local hammer) and
  // gives the models; every event picks its state in both machines. Always answers false.
  bool onAction(const std::string& sName, bool bFromServer) override;
  // The buttons of this frame with the local player's look ray (step).
  EquippedUpdate onEquippedUpdate(int32_t iSecondaryState, int32_t iPrimaryState, bool bForceBuild,
                                  float fDt) override;
  // The same with the look target given: the hit of a pending swing, a swing started or queued, the
  // guard raised or lowered, the sprint pose. Takes the buttons and the removal every frame.
  EquippedUpdate step(int32_t iSecondaryState, int32_t iPrimaryState, const RaycastResult& look);
  // Put away: a swing in flight makes no attack.
  void deactivate() override;

  // Whether a hit of the pause sweep counts as something solid.
  static bool countsForHitPause(const RaycastResult& hit);
  // Loads each of the hammer's renderable files once a run so that the cache holds them; a file not
  // shipped is logged and skipped. Answers how many loaded (0 after the first call).
  static size_t preloadRenderables();

  float getSwingTimer() const { return m_fSwingTimer; }
  float getSwingDuration(uint32_t uIndex) const { return m_arrSwingDuration[uIndex & 1u]; }
  float getHitPause() const { return m_fHitPause; }
  bool isHitPending() const { return m_bHitPending; }
  bool isComboQueued() const { return m_bComboQueued; }
  uint32_t getSwingIndex() const { return m_uSwingIndex; }
  bool areFpAnimationsReady() const { return m_bFpAnimationsReady; }
  // The first-person machine is in one of the two attack states.
  bool isSwinging() const;

private:
  void buildTpStates();
  void buildFpStates();
  // A swing of index uIndex: its tool event, its sound, the attack pending and its timer.
  void startSwing(uint32_t uIndex);
  void strike(const RaycastResult& look);
  void playAtOwner(const char* szEvent) const;
  // The first-person swing lengths, from the attack states' animations (known once loaded).
  void takeSwingDurations();

  std::array<float, 2> m_arrSwingDuration{0.0f, 0.0f};
  float m_fSwingTimer = 0.0f;
  float m_fHitPause = 0.0f;
  bool m_bHitPending = false;
  bool m_bComboQueued = false;
  uint32_t m_uSwingIndex = 0;
  bool m_bFpAnimationsReady = false;
};

// Every tool definition of the kind "sledgehammer" (ToolManagerBase::kindOf) gets a
// SledgehammerTool for each of its tools; the hammer's models are preloaded when any does.
// Answers how many kinds it registered.
size_t registerSledgehammerTools(ToolManagerBase& tools);
