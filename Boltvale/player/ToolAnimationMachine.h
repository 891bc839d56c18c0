#pragma once
// The two animation machines of a client tool: named states, each playing one animation with its
// own time and weight. The current state fades in and every other one fades out over the
// machine's blend time; a finished non-looping state hands over to its next state. In the
// third-person machine the state "idle" plays the tool's 17 movement animations instead, weighted
// by how the owner's character moves. The machine keeps the states; its owning tool plays what
// they give (ClientTool::updateTpAnimations and updateFpAnimations). Main thread, or the game
// instance's task while the main thread waits for it.
#include <array>
#include <cstdint>
#include <map>
#include <string>

class ClientTool;

struct ToolAnimationState {
  std::string sAnimation;  // in the character's (third person) or the hands' animation set
  std::string sNext;       // the state that follows a finished non-looping one; empty: none
  float fBlendTime = 0.2f; // the machine's blend time once this state hands over
  float fDuration = 0.0f;
  float fTime = 0.0f;
  float fWeight = 0.0f;
  float fSpeed = 1.0f; // first person only
  bool bLooping = false;
};

class ToolAnimationMachine {
public:
  static constexpr size_t kMovementSlotCount = 17;
  // The movement slots' names, in their order: "idle", "idleRelaxed", "runFwd", ... "swimBwd".
  static const std::array<const char*, kMovementSlotCount> kMovementSlotNames;
  enum MovementSlot : uint32_t {
    Idle,
    IdleRelaxed,
    RunFwd,
    RunBwd,
    Sprint,
    Jump,
    JumpUp,
    JumpDown,
    Land,
    LandFwd,
    LandBwd,
    CrouchIdle,
    CrouchFwd,
    CrouchBwd,
    SwimIdle,
    SwimFwd,
    SwimBwd
  };

  explicit ToolAnimationMachine(ClientTool& owner) : m_owner(owner) {}
  ToolAnimationMachine(const ToolAnimationMachine&) = delete;
  ToolAnimationMachine& operator=(const ToolAnimationMachine&) = delete;

  // False (nothing changes) for a name that is no state; else it becomes current from time 0 and
  // the machine blends over fBlendTime.
  bool setState(const std::string& sName, float fBlendTime);
  // Switches to sTarget; when sReverseFrom is current, sTarget starts where that one would be
  // reversed (at the share of its duration it had left) and blends over 0.2 s; otherwise it starts
  // at 0, over fBlendTime, at full weight at once when fBlendTime is 0. False unless both are states.
  bool switchReversing(const std::string& sTarget, const std::string& sReverseFrom, float fBlendTime);
  // First person: an into state handing over to a looping idle state, and an exit state back to
  // "idle" (the tools' "sprint_into", "sprint_idle", "sprint_exit").
  void addFpSequence(const std::string& sIntoState, const std::string& sIdleState,
                     const std::string& sExitState, const std::string& sIntoAnimation,
                     const std::string& sIdleAnimation, const std::string& sExitAnimation);
  // Third person: the sledgehammer's guard ("guard_into", "guard_idle", "guard_exit").
  void addGuardStates();

  // The per-frame steps (the owning tool's updateTpAnimations and updateFpAnimations).
  void updateThirdPerson(float fDt);
  void updateFirstPerson(float fDt);

  // Assigning a state under an existing name replaces it; updates visit the states in name order.
  std::map<std::string, ToolAnimationState> m_mapStates;
  std::string m_sCurrent;
  std::array<std::string, kMovementSlotCount> m_arrMovement;
  float m_fBlendTime = 0.2f;

private:
  ClientTool& m_owner;
};
