#include "character/AnimatedCharacter.h"

#include "character/AnimationComponents.h"
#include "character/Character.h"
#include "character/CharacterSeatHooks.h"

AnimatedCharacter::AnimatedCharacter() {
  // Each later component takes the earlier ones.
  m_pShared = std::make_shared<AnimatedCharacterShared>();
  m_pMovementEffects = std::make_shared<CharacterMovementEffects>(m_pShared);
  m_pMovement = std::make_shared<AnimatedCharacterMovement>(m_pShared, m_pMovementEffects);
  m_pThirdPersonAnimation = std::make_shared<ThirdPersonAnimation>(m_pShared);
}

AnimatedCharacter::~AnimatedCharacter() {
  m_pFreeRagdoll.reset();
  m_animationCallbacks.clear();
  m_text.clear();
  m_pSeatedRagdoll.reset();
  m_pThirdPersonAnimation.reset();
  m_pMovementEffects.reset();
  m_pShared.reset();
  m_pMovement.reset();
}

void AnimatedCharacter::setCharacter(const std::shared_ptr<Character>& pCharacter) {
  m_characterId = pCharacter ? pCharacter->getId() : -1;
  m_worldId = pCharacter ? int16_t(pCharacter->getWorldId()) : int16_t(-2);
  if (pCharacter && m_pShared) m_pShared->m_movementSettings = pCharacter->m_movementSettings;
  if (!m_pMovementEffects) return;
  m_pMovementEffects->m_ownerId = m_characterId;
  m_pMovementEffects->load(kMovementEffectsPath);
}

void AnimatedCharacter::updateSeatedRagdoll(const Character& character,
                                            const std::vector<std::string>& vecBoneNames) {
  updateSeatedRagdoll(character, &vecBoneNames);
}

void AnimatedCharacter::updateSeatedRagdoll(const Character& character) {
  updateSeatedRagdoll(character, m_vecSkeletonBones.empty() ? nullptr : &m_vecSkeletonBones);
}

void AnimatedCharacter::updateSeatedRagdoll(const Character& character,
                                            const std::vector<std::string>* pBoneNames) {
  std::shared_ptr<ControllerBase> pSeat = character.isSeated() ? character.getLockingInteractable() : nullptr;
  const CharacterSeatHooks& hooks = getCharacterSeatHooks();
  SeatPose pose;
  if (!pSeat || !hooks.fnSeatPose || !hooks.fnSeatPose(*pSeat, SeatPoseReader::Frame, pose)) {
    destroyRagdoll();
    return;
  }
  if (!m_pSeatedRagdoll) m_pSeatedRagdoll = std::make_shared<RagDoll3>();
  if (m_pShared) m_pShared->m_bSeated = true;
  if (pBoneNames) {
    m_pSeatedRagdoll->placeBones(*pBoneNames, pose);
    return;
  }
  std::vector<std::string> vecSeatBones;
  for (const auto& [sName, bone] : pose.mapBones)
    vecSeatBones.push_back(sName);
  m_pSeatedRagdoll->placeBones(vecSeatBones, pose);
}

void AnimatedCharacter::destroyRagdoll() {
  m_pSeatedRagdoll.reset();
  if (m_pShared) m_pShared->m_bSeated = false;
}

void AnimatedCharacter::update(const Character& character, float /*fDt*/) {
  m_characterId = character.getId();
  m_worldId = int16_t(character.getWorldId());
  m_position = character.getWorldPosition();
}
