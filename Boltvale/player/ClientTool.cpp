/*
 * Links a client-side tool to the character that holds it, going from tool to player to character
 * to animated character anew on each call. Through that chain it sets third-person animations,
 * colours and renderables; the first-person hands get the same after a check that the tool is the
 * local player's. A missing link makes a call do nothing or return an empty value, and
 * catchUpLoadedAnimations later fills in what was not ready. updateMovementAnimation and
 * updateSprintState read the character's movement to drive the tool's animations.
 */
#include "Boltvale/player/ClientTool.h"

#include "Boltvale/net/CharacterManagerClient.h"
#include "Boltvale/player/MyPlayer.h"
#include "Resources/Skeleton.h"
#include "character/AnimatedCharacter.h"
#include "character/AnimatedMesh.h"
#include "character/AnimationComponents.h"
#include "character/Character.h"
#include "character/ThirdPersonAnimation.h"
#include "core/Assert.h"
#include "core/Log.h"
#include "core/blob/BlobDataManager.h"
#include "gameplay/Player.h"
#include "gameplay/PlayerManager.h"
#include "gameplay/Tool.h"
#include "gameplay/ToolManagerBase.h"
#include "visualization/FirstPersonHands.h"

#include <algorithm>
#include <cmath>
#include <functional>

// True means the action was handled. Other names, among them the "sprint_into" and "sprint_exit"
// that updateSprintState sends, return false here.
bool ClientTool::onAction(const std::string& sName, bool /*bFromServer*/) {
  if (sName == "equip") {
    m_bEquipped = true;
    return true;
  }
  if (sName == "unequip") {
    m_bEquipped = false;
    return true;
  }
  return false;
}

void ClientTool::sendEvent(const std::string& sName) const {
  constexpr uint16_t kNoWorld = 0xFFFE;
  const std::shared_ptr<Tool> pTool = getTool();
  if (!pTool || g_rigworkGenericDataManager == nullptr) return;
  // The name goes out as raw bytes without a terminating zero, so the receiver has to take its
  // length from the blob's size.
  g_rigworkGenericDataManager->sendToServer(
      BlobDataKey(ToolManagerBase::kToolEventChannel, int32_t(pTool->getId())), kNoWorld, sName.data(),
      uint32_t(sName.size()));
}

// Treats a missing tool or local player as an error and asserts, so the first-person methods below
// test for the tool before they call it.
bool ClientTool::isLocalPlayerTool() const {
  const std::shared_ptr<Tool> pTool = getTool();
  if (!pTool) {
    RW_ASSERT_TEXT("getTool()");
    return false;
  }
  if (g_rigworkMyPlayer == nullptr) {
    RW_ASSERT_TEXT("PlayCore::getMyPlayer()");
    return false;
  }
  return pTool->getPlayerId() == g_rigworkMyPlayer->getPlayerId();
}

// Returns null at the first gap: no tool, a manager that does not exist, an unknown player or a
// player without a character.
std::shared_ptr<Character> ClientTool::ownerCharacter() const {
  const std::shared_ptr<Tool> pTool = getTool();
  if (!pTool || g_rigworkPlayerManager == nullptr || g_rigworkCharacterManagerClient == nullptr)
    return nullptr;
  const std::shared_ptr<Player> pPlayer = g_rigworkPlayerManager->getPlayer(pTool->getPlayerId());
  return pPlayer ? g_rigworkCharacterManagerClient->getCharacter(pPlayer->m_iCharacterId) : nullptr;
}

void ClientTool::setTpColor(const Vec4& colour) const {
  AnimatedCharacter* pAnimated = ownerAnimated();
  const std::shared_ptr<AnimatedMesh> pMesh = pAnimated ? pAnimated->getMesh() : nullptr;
  if (pMesh && pAnimated->m_pThirdPersonAnimation)
    for (uint32_t uSlot : pAnimated->m_pThirdPersonAnimation->getItemSlots())
      pMesh->setRenderableColor(uSlot, colour);
}

void ClientTool::setFpColor(const Vec4& colour) const {
  const std::shared_ptr<Tool> pTool = getTool();
  if (!pTool || !isLocalPlayerTool() || g_rigworkMyPlayer == nullptr) return;
  FirstPersonHands* pHands = g_rigworkMyPlayer->getHands().get();
  // Uuid and id both have to match, so the colour does not land on another tool the hands show by
  // now.
  if (pHands == nullptr || !pHands->getMesh() ||
      pHands->getLoadedTool() != FirstPersonHands::ToolRef{pTool->getToolUuid(), int32_t(pTool->getId())})
    return;
  for (int32_t iSlot : pHands->getEquippedToolParts())
    pHands->getMesh()->setRenderableColor(uint32_t(iSlot), colour);
}

AnimatedCharacter* ClientTool::ownerAnimated() const {
  const std::shared_ptr<Character> pCharacter = ownerCharacter();
  return pCharacter ? g_rigworkCharacterManagerClient->getAnimatedCharacter(pCharacter->getId()) : nullptr;
}

bool ClientTool::isCrouching() const {
  const std::shared_ptr<Character> pCharacter = ownerCharacter();
  return pCharacter && pCharacter->isCrouching();
}

// Reads a bit of the character's input, so it tells what is asked of the character rather than how
// fast it moves.
bool ClientTool::isSprinting() const {
  const std::shared_ptr<Character> pCharacter = ownerCharacter();
  return pCharacter && (pCharacter->getInput().uFlags & 0x08) != 0;
}

bool ClientTool::isOnGround() const {
  const std::shared_ptr<Character> pCharacter = ownerCharacter();
  return pCharacter && pCharacter->m_bOnGround;
}

// Points into the character's own state, not at a copy; use it at once and do not store it.
const MovementAnimationOutputs* ClientTool::getMovementBlendState() const {
  const AnimatedCharacter* pAnimated = ownerAnimated();
  return pAnimated && pAnimated->m_pShared ? &pAnimated->m_pShared->m_outputs : nullptr;
}

// A state with an empty sAnimation means the animation or the mesh is not there;
// fillMissingDurations relies on this to try again later.
ToolAnimationState ClientTool::makeTpAnimationState(const std::string& sAnimation) const {
  ToolAnimationState state;
  const AnimatedCharacter* pAnimated = ownerAnimated();
  if (!pAnimated || !pAnimated->m_pThirdPersonAnimation || !pAnimated->m_pShared ||
      !pAnimated->m_pShared->m_pCharMesh)
    return state;
  if (const SkeletonAnimation* pAnimation = pAnimated->m_pThirdPersonAnimation->getAnimation(sAnimation)) {
    state.sAnimation = sAnimation;
    state.fDuration = pAnimation->getDuration();
    state.bLooping = pAnimation->bLooping;
  }
  return state;
}

ToolAnimationState ClientTool::makeFpAnimationState(const std::string& sAnimation) const {
  ToolAnimationState state;
  const FirstPersonHands* pHands = g_rigworkMyPlayer ? g_rigworkMyPlayer->getHands().get() : nullptr;
  if (const SkeletonAnimation* pAnimation = pHands ? pHands->getAnimation(sAnimation) : nullptr) {
    state.sAnimation = sAnimation;
    state.fDuration = pAnimation->getDuration();
    state.bLooping = pAnimation->bLooping;
  }
  return state;
}

void ClientTool::updateAnimation(const std::string& sAnimation, float fTime, float fWeight) const {
  const std::shared_ptr<Tool> pTool = getTool();
  AnimatedCharacter* pAnimated = ownerAnimated();
  if (!pTool || !pAnimated || !pAnimated->m_pThirdPersonAnimation) return;
  pAnimated->m_pThirdPersonAnimation->updateAnimation(int32_t(pTool->getId()), sAnimation, fTime, fWeight);
}

void ClientTool::updateFpAnimation(const std::string& sAnimation, float fTime, float fWeight,
                                   bool bLooping) const {
  FirstPersonHands* pHands = g_rigworkMyPlayer ? g_rigworkMyPlayer->getHands().get() : nullptr;
  const std::shared_ptr<Tool> pTool = getTool();
  if (!pHands || !pTool || !isLocalPlayerTool()) return;
  // Only while the hands show this very tool and play nothing of their own or of the script's.
  const FirstPersonHands::ToolRef self{pTool->getToolUuid(), int32_t(pTool->getId())};
  if (!(pHands->getLoadedTool() == self) || !pHands->getPlayingAnimation().empty() ||
      pHands->getPlayerAnimationWeight() >= FirstPersonHands::kEpsilon)
    return;
  SkeletonAnimation* pAnimation = pHands->getAnimation(sAnimation);
  if (!pAnimation || !std::isfinite(fTime)) return;
  pAnimation->bLooping = bLooping;
  pAnimation->setTime(fTime);
  // A negative or non-finite weight keeps the weight set before; 0 is accepted and switches the
  // animation off on the next line.
  if (fWeight >= 0.0f && std::isfinite(fWeight)) pAnimation->fWeight = fWeight;
  pAnimation->bActive = pAnimation->fWeight > FirstPersonHands::kEpsilon;
  if (pAnimation->bActive) pHands->m_bAnimatedThisFrame = true;
}

void ClientTool::setTpRenderables(const std::vector<std::string>& vecPaths) const {
  const std::shared_ptr<Tool> pTool = getTool();
  AnimatedCharacter* pAnimated = ownerAnimated();
  if (!pTool || !pAnimated || !pAnimated->m_pThirdPersonAnimation) return;
  pAnimated->m_pThirdPersonAnimation->setTpRenderables(int32_t(pTool->getId()), vecPaths);
}

void ClientTool::setFpRenderables(const std::vector<std::string>& vecPaths) const {
  FirstPersonHands* pHands = g_rigworkMyPlayer ? g_rigworkMyPlayer->getHands().get() : nullptr;
  const std::shared_ptr<Tool> pTool = getTool();
  if (!pHands || !pTool || !isLocalPlayerTool()) return;
  pHands->setToolRenderables(FirstPersonHands::ToolRef{pTool->getToolUuid(), int32_t(pTool->getId())},
                             vecPaths);
}

// Applies the paths now and, if the owner's character does not hold this tool yet, keeps them so
// that catchUpLoadedAnimations can apply them again once it does.
void ClientTool::giveTpRenderables(const std::vector<std::string>& vecPaths) {
  setTpRenderables(vecPaths);
  m_vecOwedTpRenderables.clear();
  if (!isHeldByOwnerCharacter()) m_vecOwedTpRenderables = vecPaths;
}

bool ClientTool::isHeldByOwnerCharacter() const {
  const std::shared_ptr<Tool> pTool = getTool();
  const AnimatedCharacter* pAnimated = pTool ? ownerAnimated() : nullptr;
  return pAnimated && pAnimated->m_pThirdPersonAnimation &&
         pAnimated->m_pThirdPersonAnimation->getEquippedTool() == int32_t(pTool->getId());
}

namespace {
// Completes states that were made before their animation was loaded. A state with duration 0 whose
// animation turns out to last 1.5 takes 1.5; one that already has a duration is skipped, and one
// that still fails to load is left for the next call.
void fillMissingDurations(ToolAnimationMachine& machine, bool bTakeLooping,
                          const std::function<ToolAnimationState(const std::string&)>& load) {
  for (auto& [sName, state] : machine.m_mapStates) {
    if (state.fDuration > 0.0f || state.sAnimation.empty()) continue;
    const ToolAnimationState loaded = load(state.sAnimation);
    if (loaded.sAnimation.empty()) continue;
    state.fDuration = loaded.fDuration;
    // Looping is only ever switched on here, so a state already set to loop keeps it.
    if (bTakeLooping && !state.bLooping) state.bLooping = loaded.bLooping;
  }
}
} // namespace

void ClientTool::catchUpLoadedAnimations(bool bTakeLooping) {
  if (!m_vecOwedTpRenderables.empty() && isHeldByOwnerCharacter()) {
    setTpRenderables(m_vecOwedTpRenderables);
    m_vecOwedTpRenderables.clear();
  }
  fillMissingDurations(m_tpMachine, bTakeLooping,
                       [this](const std::string& sAnimation) { return makeTpAnimationState(sAnimation); });
  fillMissingDurations(m_fpMachine, bTakeLooping,
                       [this](const std::string& sAnimation) { return makeFpAnimationState(sAnimation); });
}

bool ClientTool::isLocalBuilderBot() {
  const std::shared_ptr<Character> pCharacter =
      g_rigworkMyPlayer ? g_rigworkMyPlayer->getCharacter() : nullptr;
  return pCharacter && pCharacter->m_uidCharacterType == Character::kBuilderType;
}

void ClientTool::setMovementAnimation(const std::string& sSlot, const std::string& sAnimation) {
  const auto& names = ToolAnimationMachine::kMovementSlotNames;
  // The position in kMovementSlotNames is the index into m_arrMovement, so the names have to keep
  // the order of the slot constants that updateMovementAnimation uses.
  const auto it =
      std::find_if(names.begin(), names.end(), [&](const char* szName) { return sSlot == szName; });
  if (it == names.end()) {
    RW_LOG_WARNING("There is no movement animation by the name: ", sSlot);
    return;
  }
  m_tpMachine.m_arrMovement[size_t(it - names.begin())] = sAnimation;
}

void ClientTool::updateMovementAnimation(float fTime, float fWeight) const {
  const MovementAnimationOutputs* pBlend = getMovementBlendState();
  if (!pBlend) return;
  const MovementAnimationOutputs& b = *pBlend;
  using M = ToolAnimationMachine;
  const auto& slots = m_tpMachine.m_arrMovement;
  const bool bRelaxed = !slots[M::IdleRelaxed].empty();
  // Share of the relaxed idle: 0 up to a time of 6, then rising to 1 at 6.2, so 6.1 gives 0.5.
  // Without a relaxed animation it stays 0 and the plain idle gets the full weight.
  const float g = bRelaxed ? std::min(std::max(fTime - 6.0f, 0.0f) * 5.0f, 1.0f) : 0.0f;
  const auto play = [&](uint32_t uSlot, float fSlotTime, float fSlotWeight) {
    updateAnimation(slots[uSlot], fSlotTime, fSlotWeight);
  };
  // Slots with weight 0 are passed on too, so a movement that has faded out is told so. Forward
  // and backward share a phase, which keeps both at the same point of the stride while they blend.
  play(M::RunFwd, b.fRunPhase, fWeight * b.fRun);
  play(M::RunBwd, b.fRunPhase, fWeight * b.fRunBackward);
  play(M::Sprint, b.fSprintPhase, fWeight * b.fSprint);
  play(M::Jump, b.fJumpTime, fWeight * b.fJump);
  play(M::JumpUp, b.fAirTime, fWeight * b.fRising);
  play(M::JumpDown, b.fAirTime, fWeight * b.fFalling);
  play(M::Land, b.fLandTime, fWeight * b.fLand);
  play(M::LandFwd, b.fLandTime, fWeight * b.fLandForward);
  play(M::LandBwd, b.fLandTime, fWeight * b.fLandBackward);
  play(M::CrouchFwd, b.fCrouchPhase, fWeight * b.fCrouchForward);
  play(M::CrouchBwd, b.fCrouchPhase, fWeight * b.fCrouchBackward);
  // The two idles split one weight: with fIdle 0.8, fWeight 1 and g 0.5 each gets 0.4, so the sum
  // does not jump during the change.
  if (bRelaxed) play(M::IdleRelaxed, fTime, g * b.fIdle * fWeight);
  play(M::Idle, fTime, (1.0f - g) * b.fIdle * fWeight);
  play(M::CrouchIdle, b.fCrouchPhase, fWeight * b.fCrouchIdle);
  play(M::SwimIdle, fTime, (1.0f - g) * b.fSwimIdle * fWeight);
  play(M::SwimFwd, b.fSwimPhase, fWeight * b.fSwimForward);
  play(M::SwimBwd, b.fSwimPhase, fWeight * b.fSwimBackward);
}

void ClientTool::updateSprintState() {
  // Sprinting starts only from "idle" and ends only from the two sprint states, so other
  // animations are not cut short. This method does not change m_sCurrent itself, so the action
  // repeats on each call until the machine has moved on.
  if (isSprinting() && m_fpMachine.m_sCurrent == "idle") onAction("sprint_into", true);
  if (!isSprinting() && (m_fpMachine.m_sCurrent == "sprint_into" || m_fpMachine.m_sCurrent == "sprint_idle"))
    onAction("sprint_exit", true);
}
