/*
 * Turns a character's simulated state into the pose of its mesh. takeCharacterState copies stance,
 * input, position and velocity into this object and into the block shared with the movement,
 * effects and third-person components; update(fDt) then eases the blends and sets the weights and
 * times of the skeleton's animations. A seated character takes a separate, early-returning path,
 * chosen by the flag that updateSeatedRagdoll sets, so that call belongs before the update that
 * should show it. A tumbling character is blended over to a free ragdoll, which is driven by
 * request flags and reused from one fall to the next.
 */
#include "character/AnimatedCharacter.h"

#include "Resources/Skeleton.h"
#include "Resources/SkeletonResource.h"
#include "body/CharacterPhysicsProxy.h"
#include "character/AnimatedMesh.h"
#include "character/AnimationComponents.h"
#include "character/Character.h"
#include "character/CharacterDefinition.h"
#include "character/CharacterManager.h"
#include "character/CharacterSeatHooks.h"
#include "character/RagDoll3.h"

#include <LinearMath/btTransform.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

constexpr float kEpsilon = 1.1920929e-7f;
constexpr float kPi = 3.14159265f;

float clamp01(float f) { return std::clamp(f, 0.0f, 1.0f); }
// Linear ramp between 0 and 1, with rates per second. At a rate of 8 and a step of 0.025 s the
// value moves by 0.2, so a full change takes 0.125 s; the clamp absorbs any overshoot.
float blendTowards(float f, bool bUp, float fUp, float fDown, float fDt) {
  return clamp01(f + (bUp ? fUp : -fDown) * fDt);
}

} // namespace

AnimatedCharacter::AnimatedCharacter() {
  // Each later component takes the earlier ones.
  m_pShared = std::make_shared<AnimatedCharacterShared>();
  m_pMovementEffects = std::make_shared<CharacterMovementEffects>(m_pShared);
  m_pMovement = std::make_shared<AnimatedCharacterMovement>(m_pShared, m_pMovementEffects);
  m_pThirdPersonAnimation = std::make_shared<ThirdPersonAnimation>(m_pShared);
}

AnimatedCharacter::~AnimatedCharacter() {
  // The free ragdoll was given a pointer back to this object, so it goes first, while the shared
  // block and the mesh are still held.
  m_pFreeRagdoll.reset();
  m_mapAnimationCallbacks.clear();
  m_text.clear();
  m_pSeatedRagdoll.reset();
  m_pThirdPersonAnimation.reset();
  m_pMovementEffects.reset();
  m_pShared.reset();
  m_pMovement.reset();
}

// A null character leaves id -1 and world -2 and keeps the previous movement settings. The effects
// are loaded again on each call, after their owner id is set.
void AnimatedCharacter::setCharacter(const std::shared_ptr<Character>& pCharacter) {
  m_characterId = pCharacter ? pCharacter->getId() : -1;
  m_worldId = pCharacter ? int16_t(pCharacter->getWorldId()) : int16_t(-2);
  if (pCharacter && m_pShared) m_pShared->m_movementSettings = pCharacter->m_movementSettings;
  if (!m_pMovementEffects) return;
  m_pMovementEffects->m_ownerId = m_characterId;
  m_pMovementEffects->load(kMovementEffectsPath);
}

void AnimatedCharacter::initialise(std::shared_ptr<AnimatedMesh> pMesh, bool bLocalPlayer,
                                   uint8_t uCharacterType, bool bCrouching) {
  m_pShared->m_uCharacterType = uCharacterType;
  m_pShared->m_bCrouching = bCrouching;
  // The first effects update starts no crouch effect.
  if (m_pMovementEffects) m_pMovementEffects->m_uCrouching = uint8_t(bCrouching);
  m_modelFlags = bLocalPlayer ? 0x82 : 0x402;
  m_pShared->m_pCharMesh = std::move(pMesh);
  AnimatedMesh* pCharMesh = m_pShared->m_pCharMesh.get();
  // With no mesh, the type, stance and flags above are still recorded and the former mesh is
  // released, but phases, animations and the ragdoll are left as they were.
  if (!pCharMesh) return;
  pCharMesh->setVisible(true);
  // Names cached for the former skeleton may not fit the new one. While the list is empty,
  // updateSeatedRagdoll(character) places the bones that the seat's pose names.
  m_vecSkeletonBones.clear();
  m_pShared->markBones();
  m_pMovement->randomisePhases();
  if (Skeleton* pSkeleton = pCharMesh->getSkeleton()) {
    pSkeleton->resetAnimations();
    // Starts the idle at a random phase so that characters set up together do not move in step.
    // The masked random number runs from 0 to 32767, so the fraction covers 0 to 1 of the
    // duration: 16384 in a 2 s animation adds about 1 s.
    if (SkeletonAnimation* pIdle = pSkeleton->getAnimation(SkeletonResource::hashName("idle"), false))
      pIdle->setTime(float(std::rand() & 0x7fff) / 32767.0f * pIdle->getDuration() + pIdle->fTime);
  }
  // A ragdoll running on the former mesh lets go of it and becomes inactive. If the character is
  // still tumbling, the next takeCharacterState finds it inactive and arms it again with a fresh
  // body and offset.
  if (m_pFreeRagdoll && m_pFreeRagdoll->m_bActive) {
    m_pFreeRagdoll->m_bActive = false;
    m_pFreeRagdoll->m_bBuildRequested = true;
    m_pFreeRagdoll->m_bDestroyRequested = false;
    m_pFreeRagdoll->m_pOwner = this;
    m_pFreeRagdoll->m_pMesh.reset();
  }
}

void AnimatedCharacter::updateSeatedRagdoll(const Character& character,
                                            const std::vector<std::string>& vecBoneNames) {
  updateSeatedRagdoll(character, &vecBoneNames);
}

// An empty cache is passed on as null, which the common overload reads as "use the bones the seat
// names".
void AnimatedCharacter::updateSeatedRagdoll(const Character& character) {
  updateSeatedRagdoll(character, m_vecSkeletonBones.empty() ? nullptr : &m_vecSkeletonBones);
}

void AnimatedCharacter::updateSeatedRagdoll(const Character& character,
                                            const std::vector<std::string>* pBoneNames) {
  std::shared_ptr<ControllerBase> pSeat = character.isSeated() ? character.getLockingInteractable() : nullptr;
  const CharacterSeatHooks& hooks = getCharacterSeatHooks();
  SeatPose pose;
  // No seat, no installed hook and a hook that gives no pose all end here; only a seated character
  // locked to a harvestable keeps its seated state.
  if (!pSeat || !hooks.fnSeatPose || !hooks.fnSeatPose(*pSeat, SeatPoseReader::Frame, pose)) {
    // A kinematic harvestable's seat holds the character without a pose of its own.
    if (character.isSeated() && character.getLockingHarvestableId() >= 0) {
      // A ragdoll made here has no bodies, so update lets the driving animations show the sitting
      // pose.
      if (!m_pSeatedRagdoll) {
        m_pSeatedRagdoll = std::make_shared<RagDoll3>();
        if (m_pThirdPersonAnimation) m_pThirdPersonAnimation->m_fOneShotFade = 0.0f;
      }
      if (m_pShared) m_pShared->m_bSeated = true;
      return;
    }
    destroyRagdoll();
    return;
  }
  if (!m_pSeatedRagdoll) {
    m_pSeatedRagdoll = std::make_shared<RagDoll3>();
    // The tool layer's animations fade in again from nothing once the character stands.
    if (m_pThirdPersonAnimation) m_pThirdPersonAnimation->m_fOneShotFade = 0.0f;
  }
  if (m_pShared) m_pShared->m_bSeated = true;
  // The bodies are tried before the bones are placed. This may leave the ragdoll without bodies,
  // and the bones are placed all the same.
  placeSeatedBodies(character, *pSeat, pose.sRagdollFile);
  if (pBoneNames) {
    m_pSeatedRagdoll->placeBones(*pBoneNames, pose);
    return;
  }
  std::vector<std::string> vecSeatBones;
  for (const auto& [sName, bone] : pose.mapBones)
    vecSeatBones.push_back(sName);
  m_pSeatedRagdoll->placeBones(vecSeatBones, pose);
}

void AnimatedCharacter::placeSeatedBodies(const Character& character, ControllerBase& seat,
                                          const std::string& sRagdollFile) {
  RagDoll3& ragdoll = *m_pSeatedRagdoll;
  btDynamicsWorld* pWorld = character.getPhysicsWorld();
  AnimatedMesh* pMesh = m_pShared ? m_pShared->m_pCharMesh.get() : nullptr;
  // The bodies stay in the world they were put into while the character is in it.
  if (ragdoll.getWorld() != nullptr && ragdoll.getWorld() == pWorld) return;
  // Reached when the character's world has changed or is null, or when the bodies were never
  // added. They leave the old world before anything else can return early, so none stay behind in
  // it.
  ragdoll.removeFromWorld();
  if (!pWorld || sRagdollFile.empty() || !pMesh || !pMesh->getSkeleton()) return;
  if (!ragdoll.m_bDefinitionRead) {
    // Set before the read, so a definition that fails is not read again on every call. Only a new
    // ragdoll, made after destroyRagdoll, tries once more.
    ragdoll.m_bDefinitionRead = true;
    const bool bMale = !m_pShared || m_pShared->m_uCharacterType != 1;
    if (!ragdoll.readDefinition(pMesh, sRagdollFile, bMale, m_characterId)) return;
  }
  if (ragdoll.getBodies().empty()) return;
  const CharacterSeatHooks& hooks = getCharacterSeatHooks();
  btTransform frame;
  // Without a seat frame the bodies stay out of the world, and the next call tries again.
  if (!hooks.fnSeatTransform || !hooks.fnSeatTransform(seat, frame)) return;
  ragdoll.addToWorld(pWorld, frame);
}

void AnimatedCharacter::destroyRagdoll() {
  // The ragdoll is held by a shared pointer, so the reset below need not destroy it; its bodies
  // are therefore taken out of the world explicitly.
  if (m_pSeatedRagdoll) m_pSeatedRagdoll->removeFromWorld();
  // Done only when there was a seated ragdoll. updateSeatedRagdoll comes here on every call for a
  // standing character, and the pose override is then left alone because the equipped tool's joint
  // adjustments use it.
  if (m_pSeatedRagdoll && m_pShared && m_pShared->m_pCharMesh)
    if (Skeleton* pSkeleton = m_pShared->m_pCharMesh->getSkeleton()) pSkeleton->destroyPoseOverride();
  m_pSeatedRagdoll.reset();
  if (m_pShared) m_pShared->m_bSeated = false;
}

void AnimatedCharacter::setHeldItem(const Uuid& uidItem, int32_t iToolId) {
  m_toolUuid = uidItem;
  m_toolId = iToolId;
  if (m_pThirdPersonAnimation) m_pThirdPersonAnimation->setEquippedTool(iToolId);
}

// Replaces any earlier free ragdoll, so a pointer from a previous call is dead afterwards. The
// object keeps ownership.
RagDollFree* AnimatedCharacter::createFreeRagdoll() {
  m_pFreeRagdoll = std::make_unique<RagDollFree>();
  return m_pFreeRagdoll.get();
}

std::shared_ptr<AnimatedMesh> AnimatedCharacter::getMesh() const {
  return m_pShared ? m_pShared->m_pCharMesh : nullptr;
}

// Callbacks add up: binding the same one twice makes it due twice.
void AnimatedCharacter::bindAnimationCallback(const AnimationCallback& callback) {
  m_mapAnimationCallbacks[callback.sAnimation].push_back(callback);
}

std::vector<AnimationCallback> AnimatedCharacter::getAnimationCallbacks(const std::string& sAnimation) const {
  auto it = m_mapAnimationCallbacks.find(sAnimation);
  return it == m_mapAnimationCallbacks.end() ? std::vector<AnimationCallback>() : it->second;
}

// Gathers the callbacks whose time lies after the last seen time and up to the current one. The
// start is excluded and the end included, so a callback sitting exactly on a boundary is taken
// once and not in two successive calls. The times are remembered between calls, so calling this
// consumes the events.
std::vector<AnimationCallback> AnimatedCharacter::takeDueAnimationCallbacks() {
  std::vector<AnimationCallback> vecDue;
  const std::shared_ptr<AnimatedMesh> pMesh = getMesh();
  const Skeleton* pSkeleton = pMesh ? pMesh->getSkeleton() : nullptr;
  if (!pSkeleton) return vecDue;
  for (const auto& [sAnimation, vecCallbacks] : m_mapAnimationCallbacks) {
    const SkeletonAnimation* pState = pSkeleton->findAnimation(SkeletonResource::hashName(sAnimation));
    if (!pState || !pState->bActive || !std::isfinite(pState->fTime)) {
      // Forgetting the time of a stopped animation makes its next run begin from that run's own
      // previous time instead of a stale one.
      m_mapCallbackTimes.erase(sAnimation);
      continue;
    }
    const float fTime = pState->fTime;
    // The animation's previous time is used only when nothing is remembered yet; otherwise the
    // stored time wins, which also covers several animation steps between two calls.
    auto [it, bFirst] = m_mapCallbackTimes.try_emplace(sAnimation, pState->fPreviousTime);
    const float fFrom = it->second;
    it->second = fTime;
    if (!bFirst && fFrom == fTime) continue;
    // A looping animation that went from 0.9 to 0.1 has passed its end, so times above 0.9 or up
    // to 0.1 are due. If a non-looping one jumps back, the range is empty and nothing is due.
    const bool bWrapped = pState->bLooping && fTime < fFrom;
    for (const AnimationCallback& callback : vecCallbacks) {
      const float t = callback.fTime;
      if (bWrapped ? (t > fFrom || t <= fTime) : (t > fFrom && t <= fTime)) vecDue.push_back(callback);
    }
  }
  return vecDue;
}

Mat4 AnimatedCharacter::tumbleModelOffset(const Character& character) {
  // The model stands on its feet half the body's height below the tumble body's centre, turned up
  // a quarter turn about X as every character model is drawn.
  const float fHeight = character.isCrouching() ? character.m_movementSettings.crouchHeight
                                                : character.m_movementSettings.height;
  Mat4 offset(1.0f);
  // A height of 1.8 puts the model 0.9 below the body's centre; a height that is not finite gives
  // no drop.
  offset[3] = Vec4(0.0f, 0.0f, -0.5f * (std::isfinite(fHeight) ? fHeight : 0.0f), 1.0f);
  // The quarter turn acts on the model first and the offset second, so the drop stays along the
  // body's own Z axis and is not turned with the model.
  return glm::mat4(offset) * glm::mat4_cast(glm::angleAxis(1.5707964f, Vec3(1.0f, 0.0f, 0.0f)));
}

// Speed to share of the fast driving pose: 17 and below give 0, 19.5 gives 0.5, 22 and above give
// 1.
float AnimatedCharacter::driveBlendOf(const Vec3& velocity) {
  return clamp01((glm::length(velocity) - 17.0f) * 0.2f);
}

void AnimatedCharacter::takeCharacterState(const Character& character, float fDt) {
  m_characterId = character.getId();
  m_worldId = int16_t(character.getWorldId());
  m_position = character.getWorldPosition();
  // Ids and position are taken over even when the time step is not finite; the shared state,
  // timers and ragdoll then stay as they were.
  if (!m_pShared || !m_pMovement || !std::isfinite(fDt)) return;
  AnimatedCharacterShared& shared = *m_pShared;
  shared.m_movementSettings = character.m_movementSettings;
  const CharacterInput& input = character.getInput();
  // A move angle that is not finite counts as standing still, which also turns sprinting off
  // below.
  const bool bMoving = (input.uFlags & 0x04) != 0 && std::isfinite(input.fMoveAngle);
  shared.m_bCrouching = character.isCrouching();
  shared.m_bSwimming = character.isSwimming();
  shared.m_bSprinting = bMoving && (input.uFlags & 0x08) != 0;
  // The move angle is measured in the view frame from +x (the character's right) towards +y
  // (forward).
  shared.m_movementDirection =
      bMoving ? Vec3(std::cos(input.fMoveAngle), std::sin(input.fMoveAngle), 0.0f) : Vec3(0.0f);
  shared.m_fHeading = std::isfinite(character.m_fYaw) ? character.m_fYaw : 0.0f;
  const bool bFlying = character.isBuilder() || character.isSwimming();
  // Only builders and swimmers get a vertical direction. With both flags set, up wins.
  shared.m_iVerticalDirection = bFlying ? ((input.uFlags & 0x01) ? 1 : ((input.uFlags & 0x02) ? -1 : 0)) : 0;

  // Tumbling (the owner seats the character through updateSeatedRagdoll for the world it shows).
  const bool bTumbling = character.isTumbling() && !character.isSeated();
  shared.m_bTumbling = bTumbling;
  if (bTumbling) {
    // A character whose definition names a ragdoll falls as one, on its tumble body.
    const CharacterDefinition* pDefinition =
        g_rigworkCharacterManager
            ? g_rigworkCharacterManager->getCharacterDefinition(character.m_uidCharacterType)
            : nullptr;
    // The fallback name is used only when there is no definition; a definition with an empty name
    // means no ragdoll.
    const std::string sRagdoll = pDefinition ? pDefinition->sRagdollFile : m_sRagdollFile;
    btRigidBody* pBody = character.getPhysicsProxy() ? character.getPhysicsProxy()->m_pTumbleBody : nullptr;
    // Without a skeleton drawn there is nothing for the ragdoll to pose.
    const bool bPosable = !sRagdoll.empty() && pBody && getMesh() && getMesh()->getSkeleton();
    if (!m_pFreeRagdoll && bPosable) createFreeRagdoll();
    // Arms the ragdoll once per fall: setting m_bActive at the end keeps later calls from
    // requesting another build while it runs.
    if (m_pFreeRagdoll && !m_pFreeRagdoll->m_bActive && bPosable) {
      m_pFreeRagdoll->m_sDefinitionPath = sRagdoll;
      m_pFreeRagdoll->m_pOwner = this;
      m_pFreeRagdoll->m_requestedModelOffset = tumbleModelOffset(character);
      m_pFreeRagdoll->m_pRequestedBody = pBody;
      m_pFreeRagdoll->m_bBuildRequested = true;
      m_pFreeRagdoll->m_bDestroyRequested = false;
      m_pFreeRagdoll->m_uRequestedWorldId = character.getWorldId();
      m_pFreeRagdoll->m_bActive = true;
    }
  }
  // Called whether or not the character is tumbling, so that a destroy request left by
  // stopFreeRagdoll still gets to the ragdoll after the fall.
  if (m_pFreeRagdoll) m_pFreeRagdoll->update();

  // Jump and landing events, the air time and the velocity sample.
  const bool bOnGround = character.m_bOnGround || character.isSeated();
  if (character.m_bJumped) m_bJumpPending = true;
  m_fAirTime = bOnGround ? 0.0f : m_fAirTime + fDt;
  if (m_bJumpPending) {
    // A jump discards a landing that was still pending from before.
    m_bJumpPending = false;
    m_bLandPending = false;
    m_pMovement->onJump();
  }
  m_pMovement->trackAir(m_fAirTime, bOnGround, character.m_groundVelocity);
  if (m_bLandPending) {
    m_bLandPending = false;
    m_pMovement->land();
  }
  m_pMovement->addVelocitySample(character.m_velocity);
  m_fDriveBlend = driveBlendOf(character.m_velocity);
}

// The state is taken first so that the pose is built from this step's values and not the previous
// ones.
void AnimatedCharacter::update(const Character& character, float fDt, int32_t iGroundMaterial) {
  takeCharacterState(character, fDt);
  update(fDt);
  if (m_pMovementEffects) m_pMovementEffects->update(float(iGroundMaterial), character.isCrouching());
}

// Leaves requests only: the ragdoll object stays and sees them at its next update(), called from
// takeCharacterState. With no active ragdoll this does nothing, so it may be called on every
// update.
void AnimatedCharacter::stopFreeRagdoll() {
  if (!m_pFreeRagdoll || !m_pFreeRagdoll->m_bActive) return;
  m_pFreeRagdoll->m_bActive = false;
  m_pFreeRagdoll->m_bBuildRequested = false;
  m_pFreeRagdoll->m_bDestroyRequested = true;
}

// Does nothing when the mesh, skeleton or animation is absent, but m_pShared must be set. The time
// advances even at zero weight, so an animation that fades in is already running. With
// bUseWeightForActive false the active flag is left as it was.
void AnimatedCharacter::setLoopingState(const char* szName, float fWeight, float fDt,
                                        bool bUseWeightForActive) {
  Skeleton* pSkeleton = m_pShared->m_pCharMesh ? m_pShared->m_pCharMesh->getSkeleton() : nullptr;
  SkeletonAnimation* pState =
      pSkeleton ? pSkeleton->getAnimation(SkeletonResource::hashName(szName), false) : nullptr;
  if (!pState) return;
  pState->bLooping = true;
  pState->fWeight = fWeight;
  if (bUseWeightForActive) pState->bActive = fWeight > kEpsilon;
  pState->setTime(pState->fTime + fDt);
}

void AnimatedCharacter::update(float fDt) {
  // A NaN step would pass through the clamps and remain in the stored blends for good.
  if (!m_pShared || !std::isfinite(fDt)) return;
  AnimatedCharacterShared& shared = *m_pShared;
  AnimatedMesh* pMesh = shared.m_pCharMesh.get();
  if (pMesh) pMesh->setVisible(m_bVisible);
  if (const std::shared_ptr<Character> pCharacter =
          g_rigworkCharacterManager ? g_rigworkCharacterManager->getCharacter(m_characterId, true)
                                    : nullptr) {
    const CharacterDefinition* pDefinition =
        g_rigworkCharacterManager->getCharacterDefinition(pCharacter->m_uidCharacterType);
    // The colour is applied anew on each update, so a changed character colour shows at the next
    // one.
    if (pMesh && pDefinition && pDefinition->bPaintEnable)
      for (const auto& [uSlot, part] : pMesh->getParts())
        pMesh->setRenderableColor(
            uSlot, Vec4(pCharacter->m_color.r, pCharacter->m_color.g, pCharacter->m_color.b, 1));
  }
  Skeleton* pSkeleton = pMesh ? pMesh->getSkeleton() : nullptr;
  const auto state = [&](const char* szName) {
    return pSkeleton ? pSkeleton->getAnimation(SkeletonResource::hashName(szName), false) : nullptr;
  };
  const Transform transform(m_position, m_rotation, Vec3(0.25f));

  // The seated path returns before the blends further down, so sprint, crouch, swim and tumble
  // blends stand still in the seat and continue from their old values afterwards.
  if (shared.m_bSeated) {
    stopFreeRagdoll();
    m_pThirdPersonAnimation->setVisible(false);
    m_pMovement->deactivateAll();
    if (pMesh) pMesh->setTransform(transform);
    if (pSkeleton) {
      pSkeleton->resetAnimations();
      for (const char* szName : {"idle", "crouch_idle"})
        if (SkeletonAnimation* p = state(szName)) p->bActive = false;
      // Our driving animations are whole sitting poses: where the seat's ragdoll bodies pose the
      // bones, they stay off so as not to bend them twice.
      const bool bBodies = m_pSeatedRagdoll && !m_pSeatedRagdoll->getBodies().empty();
      // The two driving animations share one weight of 1: at a drive blend of 0.3, drive_idle gets
      // 0.7 and drive_fast 0.3. Each is switched off when its share is practically zero.
      if (SkeletonAnimation* p = state("drive_idle")) {
        p->bLooping = true;
        p->bActive = !bBodies && m_fDriveBlend < 0.9999999f;
        p->fWeight = 1.0f - m_fDriveBlend;
        p->setTime(p->fTime + fDt);
      }
      if (SkeletonAnimation* p = state("drive_fast")) {
        p->bLooping = true;
        p->bActive = !bBodies && m_fDriveBlend > kEpsilon;
        p->fWeight = m_fDriveBlend;
        p->setTime(p->fTime + fDt);
      }
      // The seat's ragdoll bodies pose the bones they drive.
      if (m_pSeatedRagdoll) m_pSeatedRagdoll->applyToSkeleton();
    }
    if (pMesh) pMesh->update();
    return;
  }

  RagDollFree* pFree = m_pFreeRagdoll && m_pFreeRagdoll->m_bActive ? m_pFreeRagdoll.get() : nullptr;
  // The tumble blend needs about 0.14 s either way, and rises only while an active ragdoll exists;
  // a tumble without one keeps the ordinary animations.
  shared.m_fTumbleBlend = clamp01(shared.m_fTumbleBlend + fDt * (pFree && shared.m_bTumbling ? 7.0f : -7.0f));
  // s is the share left to the animations as the ragdoll takes over. The tool layer uses a
  // instead, which stays at 1 when tumble animations are allowed.
  const float s = 1.0f - shared.m_fTumbleBlend;
  const float a = m_bAllowTumbleAnimations ? 1.0f : s;
  m_pThirdPersonAnimation->setVisible(m_bVisible);
  // Undoes what the seated path switched on; otherwise the sitting pose would linger after
  // standing up.
  for (const char* szName : {"drive_idle", "drive_fast"})
    if (SkeletonAnimation* p = state(szName)) p->bActive = false;

  // Character type 2 never blends towards sprinting or crouching.
  const bool bTypeTwo = shared.m_uCharacterType == 2;
  shared.m_fSprintBlend =
      blendTowards(shared.m_fSprintBlend, shared.m_bSprinting && !bTypeTwo, 8.0f, 8.0f, fDt);
  shared.m_fCrouchBlend =
      blendTowards(shared.m_fCrouchBlend, shared.m_bCrouching && !bTypeTwo, 8.0f, 8.0f, fDt);
  shared.m_fSwimBlend = blendTowards(shared.m_fSwimBlend, shared.m_bSwimming, 2.0f, 2.0f, fDt);
  const int32_t v = shared.m_iVerticalDirection;
  const float w = shared.m_fSwimBlend;
  // The same up and down request feeds either the levitate or the swim pair, depending on the swim
  // blend just eased above. On entering water, levitate falls at 3 per second while swim rises at
  // 5, so the two cross-fade.
  shared.m_fLevitateUpBlend = blendTowards(shared.m_fLevitateUpBlend, v > 0 && w < kEpsilon, 5.0f, 3.0f, fDt);
  shared.m_fLevitateDownBlend =
      blendTowards(shared.m_fLevitateDownBlend, v < 0 && w < kEpsilon, 5.0f, 3.0f, fDt);
  shared.m_fSwimUpBlend = blendTowards(shared.m_fSwimUpBlend, v > 0 && w >= kEpsilon, 5.0f, 3.0f, fDt);
  shared.m_fSwimDownBlend = blendTowards(shared.m_fSwimDownBlend, v < 0 && w >= kEpsilon, 5.0f, 3.0f, fDt);

  // The tool layer goes first because its weight j is taken from the upper body's movement: at j =
  // 1 that share is 0 while the lower body's is untouched. The movement's own weight k then limits
  // the tool layer's first weight, which is 0 while crouching.
  const float j = m_pThirdPersonAnimation->update(fDt) * a;
  const float k = m_pMovement->update(fDt, s, s * m_fLowerBodyMovementWeight,
                                      (1.0f - j) * m_fUpperBodyMovementWeight * s);
  m_pThirdPersonAnimation->setLayerWeights((1.0f - (shared.m_bCrouching ? 1.0f : k)) * a, a);
  // The equipped tool's joint adjustments turn their bones from the pose the animations give.
  if (pSkeleton && !m_pThirdPersonAnimation->getJointAdjustments().empty())
    if (PoseOverride* pOverride = pSkeleton->getPoseOverride()) {
      pOverride->bEnabled = true;
      pOverride->fWeight = a;
      pSkeleton->evaluatePose();
      m_pThirdPersonAnimation->applyJointAdjustments(0.0f);
    }
  const float t = m_pMovement->m_fTurnOffset;
  if (pMesh) pMesh->setTransform(transform);
  // The crouching idle fills what movement and swimming leave: with crouch at 1, k at 0.3 and no
  // swimming it gets 0.7, scaled by s.
  const float n = clamp01(shared.m_fCrouchBlend - k - shared.m_fSwimBlend) * s;

  // Starts fast and settles gently: 0 gives 0, 0.5 gives 0.75 and 1 gives 1.
  const auto squaredRise = [](float f) { return clamp01(1.0f - (f - 1.0f) * (f - 1.0f)); };
  setLoopingState("swim_up", squaredRise(shared.m_fSwimUpBlend) * s, fDt);
  setLoopingState("swim_down", squaredRise(shared.m_fSwimDownBlend) * s, fDt);
  setLoopingState("swim_idle", clamp01(shared.m_fSwimBlend - k - n - j) * s, fDt);
  if (SkeletonAnimation* p = state("crouch_idle")) p->setWeightMask(1, 1.0f - j, 1.0f);
  setLoopingState("crouch_idle", n, fDt);
  // The plain idle takes whatever weight is left over, and the clamp keeps it from going negative
  // when the others together exceed 1.
  setLoopingState("idle", clamp01(clamp01(1.0f - k - n - j - shared.m_fSwimBlend) * s), fDt);
  setLoopingState("levitate_up", squaredRise(shared.m_fLevitateUpBlend) * s, fDt);
  setLoopingState("levitate_down", squaredRise(shared.m_fLevitateDownBlend) * s, fDt);
  // This animation is used as a dial and not played: its time comes from the turn offset and never
  // from fDt. No offset selects the middle, a quarter turn either way one of the ends. With a 2 s
  // duration, h is 1 and an offset of 0.785 selects about 0.5 s.
  if (SkeletonAnimation* p = state("spine_turn")) {
    const float h = p->getDuration() / 2.0f;
    p->setTime(h - t * 0.63661975f * h);
    p->setWeightMask(4, 1.0f, 0.0f);
    p->fWeight = s;
    p->bActive = shared.m_fTumbleBlend < 0.9999999f;
  }
  if (m_pFreeRagdoll && m_pFreeRagdoll->m_bActive) {
    // The ragdoll stays on after the tumble until its blend has run out, so the body eases back
    // instead of snapping. The m_bTumbling test protects the start of a fall, when the blend can
    // still be zero.
    if (shared.m_fTumbleBlend < kEpsilon && !shared.m_bTumbling)
      stopFreeRagdoll();
    else
      m_pFreeRagdoll->applyToSkeleton(fDt, shared.m_fTumbleBlend);
  }
  // Comes last so that the mesh updates with the weights, times and ragdoll pose set above.
  if (pMesh) pMesh->update();
}

namespace AnimatedCharacters {
namespace {
Lookup s_fnLookup = nullptr;
}
// One lookup serves the whole program: a later call replaces it, and null removes it, after which
// find answers null.
void setLookup(Lookup fnLookup) { s_fnLookup = fnLookup; }
AnimatedCharacter* find(int32_t iCharacterId) { return s_fnLookup ? s_fnLookup(iCharacterId) : nullptr; }
} // namespace AnimatedCharacters
