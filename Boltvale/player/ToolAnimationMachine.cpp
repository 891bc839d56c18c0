/*
 * Keeps named animation states, each with its own time and weight, and fades between them. A
 * switch only names the new current state and a blend time; the update of each view then raises
 * that state's weight, lowers the others, hands over when a state runs out, and passes the owner
 * weights divided by their sum.
 */
#include "Boltvale/player/ToolAnimationMachine.h"

#include "Boltvale/player/ClientTool.h"

#include <algorithm>

// The position in this list is the slot's index in m_arrMovement, so a tool's movement animations
// must be listed in the same order.
const std::array<const char*, ToolAnimationMachine::kMovementSlotCount>
    ToolAnimationMachine::kMovementSlotNames = {
        "idle",      "idleRelaxed", "runFwd",   "runBwd",  "sprint",  "jump",
        "jumpUp",    "jumpDown",    "land",     "landFwd", "landBwd", "crouchIdle",
        "crouchFwd", "crouchBwd",   "swimIdle", "swimFwd", "swimBwd"};

// Weights are not touched here, so the old state fades out in the updates that follow. Naming the
// current state again restarts it, and an unknown name changes nothing.
bool ToolAnimationMachine::setState(const std::string& sName, float fBlendTime) {
  auto it = m_mapStates.find(sName);
  if (it == m_mapStates.end()) return false;
  m_sCurrent = sName;
  it->second.fTime = 0.0f;
  m_fBlendTime = fBlendTime;
  return true;
}

bool ToolAnimationMachine::switchReversing(const std::string& sTarget, const std::string& sReverseFrom,
                                           float fBlendTime) {
  auto itTarget = m_mapStates.find(sTarget);
  auto itFrom = m_mapStates.find(sReverseFrom);
  if (itTarget == m_mapStates.end() || itFrom == m_mapStates.end()) return false;
  ToolAnimationState& target = itTarget->second;
  if (m_sCurrent == sReverseFrom) {
    const ToolAnimationState& from = itFrom->second;
    // The target starts at the mirrored point. With both 0.4 s long and the old one 0.1 s in, a
    // quarter is done, so the target starts three quarters in, at 0.3 s. A length of 0 would
    // divide by zero and starts it at 0.
    target.fTime = from.fDuration != 0.0f
                       ? std::clamp(1.0f - from.fTime / from.fDuration, 0.0f, 1.0f) * target.fDuration
                       : 0.0f;
    m_fBlendTime = 0.2f;
  } else {
    target.fTime = 0.0f;
    m_fBlendTime = fBlendTime;
    if (fBlendTime == 0.0f) target.fWeight = 1.0f;
  }
  m_sCurrent = sTarget;
  return true;
}

// The into state runs into a looping idle that stays until another state is set; the exit then
// leads back to the state named idle. Both handovers have no fade.
void ToolAnimationMachine::addFpSequence(const std::string& sIntoState, const std::string& sIdleState,
                                         const std::string& sExitState, const std::string& sIntoAnimation,
                                         const std::string& sIdleAnimation,
                                         const std::string& sExitAnimation) {
  ToolAnimationState into = m_owner.makeFpAnimationState(sIntoAnimation);
  into.sNext = sIdleState;
  into.fBlendTime = 0.0f;
  ToolAnimationState idle = m_owner.makeFpAnimationState(sIdleAnimation);
  idle.bLooping = true;
  ToolAnimationState exit = m_owner.makeFpAnimationState(sExitAnimation);
  exit.sNext = "idle";
  exit.fBlendTime = 0.0f;
  // A state made before its take loaded keeps the take's name, so that it gets the length (and is
  // played) once the take is there.
  into.sAnimation = sIntoAnimation;
  idle.sAnimation = sIdleAnimation;
  exit.sAnimation = sExitAnimation;
  m_mapStates[sIntoState] = std::move(into);
  m_mapStates[sIdleState] = std::move(idle);
  m_mapStates[sExitState] = std::move(exit);
}

void ToolAnimationMachine::addGuardStates() {
  ToolAnimationState into = m_owner.makeTpAnimationState("sledgehammer_guard_into");
  into.sNext = "guard_idle";
  into.fBlendTime = 0.0f;
  ToolAnimationState idle = m_owner.makeTpAnimationState("sledgehammer_guard_idle");
  idle.bLooping = true;
  ToolAnimationState exit = m_owner.makeTpAnimationState("sledgehammer_guard_exit");
  exit.sNext = "idle";
  exit.fBlendTime = 0.0f;
  into.sAnimation = "sledgehammer_guard_into";
  idle.sAnimation = "sledgehammer_guard_idle";
  exit.sAnimation = "sledgehammer_guard_exit";
  m_mapStates["guard_into"] = std::move(into);
  m_mapStates["guard_idle"] = std::move(idle);
  m_mapStates["guard_exit"] = std::move(exit);
}

void ToolAnimationMachine::updateThirdPerson(float fDt) {
  if (!m_owner.isEquipped()) return;
  // The weight change for this frame: 0.02 s with a blend time of 0.2 gives 0.1, so a full fade
  // takes ten such frames. A blend time of 0 switches in one.
  const float fStep = m_fBlendTime != 0.0f ? fDt / m_fBlendTime : 1.0f;
  // A state that becomes current in this pass counts as another until the next frame.
  const std::string sCurrent = m_sCurrent;
  float fSum = 0.0f;
  std::string sHandOver;
  bool bHandOver = false;
  for (auto& [sName, state] : m_mapStates) {
    state.fTime += fDt;
    if (sName == sCurrent) {
      state.fWeight = std::min(state.fWeight + fStep, 1.0f);
      if (!state.bLooping && state.fTime >= state.fDuration) {
        // The leaving state's blend time governs the fade from the next frame on, as this frame's
        // step is already fixed.
        m_fBlendTime = state.fBlendTime;
        m_sCurrent = state.sNext;
        sHandOver = state.sNext;
        bHandOver = true;
      }
    } else {
      state.fWeight = std::max(state.fWeight - fStep, 0.0f);
    }
    fSum += state.fWeight;
  }
  // The next state (made when the map has none of that name) starts from 0; added after the pass,
  // so that the walk is not disturbed, and at weight 0 it adds nothing to the sum.
  if (bHandOver) m_mapStates[sHandOver].fTime = 0.0f;
  if (fSum == 0.0f) fSum = 1.0f;
  for (auto& [sName, state] : m_mapStates) {
    const float fWeight = state.fWeight / fSum;
    if (sName == "idle") {
      m_owner.updateMovementAnimation(state.fTime, fWeight);
      // While idle is all but invisible its clock is held at 0, so the movement animation begins
      // at its start when it fades in again.
      if (fWeight <= 0.01f) state.fTime = 0.0f;
    } else {
      m_owner.updateAnimation(state.sAnimation, state.fTime, fWeight);
    }
  }
}

void ToolAnimationMachine::updateFirstPerson(float fDt) {
  if (!m_owner.isLocalPlayerTool()) return;
  const float fStep = m_fBlendTime != 0.0f ? fDt / m_fBlendTime : 1.0f;
  const std::string sCurrent = m_sCurrent;
  float fSum = 0.0f;
  std::string sHandOver;
  bool bHandOver = false;
  for (auto& [sName, state] : m_mapStates) {
    // The speed scales the clock but not the fades, so a swing frozen at speed 0 keeps its weight.
    state.fTime += fDt * state.fSpeed;
    if (sName == sCurrent) {
      state.fWeight = std::min(state.fWeight + fStep, 1.0f);
      if (state.fTime >= state.fDuration && !state.bLooping) {
        if (!state.sNext.empty()) {
          m_fBlendTime = state.fBlendTime;
          m_sCurrent = state.sNext;
          sHandOver = state.sNext;
          bHandOver = true;
        } else {
          // With no next state it stays current but is given weight 0 on each pass, so a finished
          // put-down is not shown again.
          state.fWeight = 0.0f;
        }
      }
    } else {
      state.fWeight = std::max(state.fWeight - fStep, 0.0f);
    }
    fSum += state.fWeight;
  }
  if (bHandOver) m_mapStates[sHandOver].fTime = 0.0f;
  if (fSum == 0.0f) fSum = 1.0f;
  for (const auto& [sName, state] : m_mapStates)
    m_owner.updateFpAnimation(state.sAnimation, state.fTime, state.fWeight / fSum, state.bLooping);
}
