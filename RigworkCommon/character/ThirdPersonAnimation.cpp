/*
 * Drives the third-person tool animations of a character on its shared skeleton and decides which
 * renderables show. Built-in tool records play by themselves from startToolAnimation, while named
 * animations and joint turns come from outside and count only for the equipped tool. Each update
 * moves the records and fades on and returns the total weight of this layer; updateAnimation then
 * scales the named animations by the weights update left behind, and applyJointAdjustments writes
 * the joint turns into the pose override. A change of tool lets old animations fade out instead of
 * cutting them off.
 */
#include "character/ThirdPersonAnimation.h"

#include "Resources/Skeleton.h"
#include "Resources/SkeletonResource.h"
#include "character/AnimatedMesh.h"
#include "character/AnimationComponents.h"
#include "core/Assert.h"
#include "core/task/ThreadContext.h"

#include <algorithm>
#include <cmath>

#include <glm/gtc/quaternion.hpp>

namespace {

constexpr float kEpsilon = 1.1920929e-07f;
constexpr float kDegrees = 0.017453292f;

// Infinity gives 0 as well as NaN does, not 1.
float clamp01(float f) { return std::isfinite(f) ? std::clamp(f, 0.0f, 1.0f) : 0.0f; }

Skeleton* skeletonOf(const std::shared_ptr<AnimatedCharacterShared>& shared) {
  return shared && shared->m_pCharMesh ? shared->m_pCharMesh->getSkeleton() : nullptr;
}

AnimatedMesh* meshOf(const std::shared_ptr<AnimatedCharacterShared>& shared) {
  return shared ? shared->m_pCharMesh.get() : nullptr;
}

SkeletonAnimation* stateOf(Skeleton* pSkeleton, uint32_t uHash) {
  return pSkeleton ? pSkeleton->getAnimation(uHash, false) : nullptr;
}

// In these thread contexts a skeleton rebuild is run inside the call that asks for it; in others
// the callers here skip it.
bool rebuildsAtOnce() {
  const ThreadContext e = tls_threadContext;
  return e == ThreadContext::Synchronized || e == ThreadContext::PreRend || e == ThreadContext::Logic ||
         e == ThreadContext::LogicSync;
}

void removeHash(std::vector<uint32_t>& vec, uint32_t uHash) {
  vec.erase(std::remove(vec.begin(), vec.end(), uHash), vec.end());
}

} // namespace

// The rows are matched to the records by position, so their order must follow the record enum.
// Slots stay 0 until setup assigns them.
ThirdPersonAnimation::ThirdPersonAnimation(std::shared_ptr<AnimatedCharacterShared> shared)
    : m_shared(std::move(shared)) {
  struct Row {
    const char* szStanding;
    const char* szCrouching;
    float fIn, fOut;
  };
  // The crowbar's idle-in has no fade-out, the idle no fades and the idle-out no fade-in, so the
  // weight stays at full across the joins of that chain.
  static constexpr Row kRows[ToolRecordCount] = {
      {"smallhammer_use", "smallhammer_use_crouch", 0.1f, 0.1f},
      {"impactdriver_use", "impactdriver_use_crouch", 0.1f, 0.1f},
      {"crowbar_use", "crowbar_use_crouch", 0.1f, 0.1f},
      {"crowbar_idlein", "crowbar_idleincrouch", 0.1f, 0.0f},
      {"crowbar_idle", "crowbar_idlecrouch", 0.0f, 0.0f},
      {"crowbar_idleout", "crowbar_idleoutcrouch", 0.0f, 0.1f},
  };
  for (uint32_t i = 0; i < ToolRecordCount; ++i)
    m_arrRecords[i] =
        ToolAnimation{0, SkeletonResource::hashName(kRows[i].szStanding),
                      SkeletonResource::hashName(kRows[i].szCrouching), kRows[i].fIn, kRows[i].fOut};
}

// Slots are handed out in sequence: with two paths, the second takes slot 1, the hammer, impact
// driver and crowbar take 2, 3 and 4, and later renderables start at 5. Without tools they start
// at 2.
void ThirdPersonAnimation::setup(uint64_t uLoadParameter, bool bToolsEnabled,
                                 const std::vector<std::string>& vecRenderablePaths) {
  m_fActiveTime = 0.0f;
  m_pActive = nullptr;
  m_uNextSlot = 0;
  m_fOneShotFade = 0.0f;
  m_bVisible = false;
  m_iEquippedTool = -1;
  m_bToolsEnabled = bToolsEnabled;
  m_vecItemSlots.clear();
  m_vecPlaying.clear();
  m_vecJoints.clear();
  m_vecFading.clear();
  m_mapToolRenderables.clear();
  m_mapExtraRenderables.clear();
  m_uLoadParameter = uLoadParameter;
  if (vecRenderablePaths.empty()) {
    RW_ASSERT_TEXT("customization.m_tpRenderablePaths.size() > 0");
    return;
  }
  AnimatedMesh* pMesh = meshOf(m_shared);
  if (!pMesh) return;
  pMesh->setBaseRenderable(vecRenderablePaths[0], uLoadParameter, false);
  for (size_t i = 1; i < vecRenderablePaths.size(); ++i)
    pMesh->addRenderable(uint32_t(i), vecRenderablePaths[i], uLoadParameter, false);
  const uint32_t n = uint32_t(vecRenderablePaths.size());
  m_uNextSlot = n;
  if (!bToolsEnabled) return;
  m_arrRecords[HammerUse].uSlot = n;
  m_arrRecords[ImpactDriverUse].uSlot = n + 1;
  // The records from CrowbarUse onwards show the same model, so they share one slot.
  for (uint32_t i = CrowbarUse; i < ToolRecordCount; ++i)
    m_arrRecords[i].uSlot = n + 2;
  m_uNextSlot = n + 3;
  const char* arrPaths[3] = {kHammerPath, kImpactDriverPath, kCrowbarPath};
  for (uint32_t i = 0; i < 3; ++i) {
    pMesh->addRenderable(n + i, arrPaths[i], uLoadParameter, false);
    // Tool models are loaded up front but stay hidden until startToolAnimation shows the one it
    // needs.
    pMesh->setRenderableVisible(n + i, false);
  }
}

// Naming the tool already equipped changes nothing. On a real change the animations in play are
// handed to the fading list, where update lowers their weight, and the turned joints lose their
// override at once.
void ThirdPersonAnimation::setEquippedTool(int32_t iToolId) {
  if (iToolId != m_iEquippedTool) {
    // Starting from 0 makes the new tool's animations fade in while the old ones fade out.
    m_fOneShotFade = 0.0f;
    m_uHold = 0;
    Skeleton* pSkeleton = skeletonOf(m_shared);
    for (uint32_t uHash : m_vecPlaying)
      if (stateOf(pSkeleton, uHash) &&
          std::find(m_vecFading.begin(), m_vecFading.end(), uHash) == m_vecFading.end())
        m_vecFading.push_back(uHash);
    m_vecPlaying.clear();
    if (pSkeleton && pSkeleton->getPoseOverride()) {
      PoseOverride& overrides = *pSkeleton->getPoseOverride();
      for (const JointAdjustment& joint : m_vecJoints)
        overrides.removeRotation(joint.uBoneHash);
      m_vecJoints.clear();
    }
  }
  m_iEquippedTool = iToolId;
}

// Calls for a tool that is no longer equipped are dropped. A path keeps its slot in
// m_mapToolRenderables, so returning to an earlier tool reuses what was added before.
void ThirdPersonAnimation::setTpRenderables(int32_t iToolId, const std::vector<std::string>& vecPaths) {
  if (iToolId != m_iEquippedTool) return;
  AnimatedMesh* pMesh = meshOf(m_shared);
  if (!pMesh) return;
  // The old slots are switched off before the new ones are switched on, so a path used by both
  // tools ends up enabled.
  for (uint32_t uSlot : m_vecItemSlots) {
    pMesh->setRenderableVisible(uSlot, false);
    pMesh->setRenderableEnabled(uSlot, false);
  }
  m_vecItemSlots.clear();
  for (const std::string& sPath : vecPaths) {
    auto it = m_mapToolRenderables.find(sPath);
    if (it == m_mapToolRenderables.end()) {
      const uint32_t uSlot = m_uNextSlot++;
      pMesh->addRenderable(uSlot, sPath, m_uLoadParameter, false);
      pMesh->setRenderableEnabled(uSlot, false);
      pMesh->setRenderableVisible(uSlot, false);
      it = m_mapToolRenderables.emplace(sPath, uSlot).first;
    }
    m_vecItemSlots.push_back(it->second);
  }
  for (uint32_t uSlot : m_vecItemSlots)
    pMesh->setRenderableEnabled(uSlot, true);
  if (rebuildsAtOnce()) pMesh->rebuildSkeleton();
  if (Skeleton* pSkeleton = pMesh->getSkeleton()) {
    // Runs after the rebuild so that the reset, the bone marks and the emptied override apply to
    // the skeleton now in use. Joint turns come back with the next applyJointAdjustments.
    pSkeleton->resetAnimations();
    m_shared->markBones();
    if (PoseOverride* pOverride = pSkeleton->getPoseOverride()) {
      pOverride->mapRotations.clear();
      pOverride->mapPositions.clear();
    }
  }
  // update compares this with the equipped tool and hides the item slots while they differ.
  m_iRenderablesTool = iToolId;
}

// Adds run before removes, so a path queued in both lists ends up removed. The skeleton is rebuilt
// once for the whole batch, and true means that something was queued, even if each entry turned
// out to be a duplicate or unknown.
bool ThirdPersonAnimation::applyRenderableChanges() {
  AnimatedMesh* pMesh = meshOf(m_shared);
  // Has to be read before the loops, since both lists are empty afterwards.
  const bool bAny = !m_vecPendingAdds.empty() || !m_vecPendingRemoves.empty();
  for (const std::string& sPath : m_vecPendingAdds) {
    if (!pMesh || m_mapExtraRenderables.count(sPath)) continue;
    const uint32_t uSlot = m_uNextSlot++;
    pMesh->addRenderable(uSlot, sPath, m_uLoadParameter, false);
    pMesh->setRenderableEnabled(uSlot, true);
    pMesh->setRenderableVisible(uSlot, true);
    m_mapExtraRenderables.emplace(sPath, uSlot);
  }
  m_vecPendingAdds.clear();
  for (const std::string& sPath : m_vecPendingRemoves) {
    auto it = m_mapExtraRenderables.find(sPath);
    if (it == m_mapExtraRenderables.end()) continue;
    if (pMesh) pMesh->removeRenderable(it->second, false);
    m_mapExtraRenderables.erase(it);
  }
  m_vecPendingRemoves.clear();
  if (!bAny) return false;
  rebuildSkeletonNow();
  return true;
}

// The bones are marked again even in a context where the rebuild itself is skipped.
void ThirdPersonAnimation::rebuildSkeletonNow() {
  AnimatedMesh* pMesh = meshOf(m_shared);
  if (!pMesh) return;
  if (rebuildsAtOnce()) pMesh->rebuildSkeleton();
  m_shared->markBones();
}

void ThirdPersonAnimation::showItemSlots(bool bVisible) {
  if (AnimatedMesh* pMesh = meshOf(m_shared))
    for (uint32_t uSlot : m_vecItemSlots)
      pMesh->setRenderableVisible(uSlot, bVisible);
}

// Starting the record that already runs only rewinds it, which is how update loops the crowbar
// idle.
void ThirdPersonAnimation::startToolAnimation(uint32_t uRecord) {
  if (!m_bToolsEnabled || uRecord >= ToolRecordCount) return;
  ToolAnimation* pRecord = &m_arrRecords[uRecord];
  AnimatedMesh* pMesh = meshOf(m_shared);
  if (m_pActive) {
    if (m_pActive == pRecord) {
      m_fActiveTime = 0.0f;
      return;
    }
    Skeleton* pSkeleton = skeletonOf(m_shared);
    for (uint32_t uHash : {m_pActive->uStandingHash, m_pActive->uCrouchingHash})
      if (SkeletonAnimation* pState = stateOf(pSkeleton, uHash)) pState->bActive = false;
    // Hiding the old slot must come before showing the new one: crowbar records share a slot, and
    // the other order would leave the crowbar hidden after a change between them.
    if (pMesh) pMesh->setRenderableVisible(m_pActive->uSlot, false);
  }
  showItemSlots(false);
  m_pActive = pRecord;
  if (pMesh) pMesh->setRenderableVisible(pRecord->uSlot, true);
  m_fActiveTime = 0.0f;
}

// Poses both variants at the same time and splits the weight by the crouch blend: weight 0.8 at a
// crouch of 0.25 gives 0.6 standing and 0.2 crouching. It does not move the time on; update does
// that.
void ThirdPersonAnimation::advance(const ToolAnimation& record, float fTime, float fWeight,
                                   bool& bFinished) const {
  Skeleton* pSkeleton = skeletonOf(m_shared);
  const float fCrouch = m_shared ? clamp01(m_shared->m_fCrouchBlend) : 0.0f;
  SkeletonAnimation* pStanding = stateOf(pSkeleton, record.uStandingHash);
  SkeletonAnimation* pCrouching = stateOf(pSkeleton, record.uCrouchingHash);
  bFinished = false;
  const auto drive = [&](SkeletonAnimation* pState, float fShare) {
    if (!pState) return;
    pState->setTime(fTime);
    pState->fWeight = std::max(std::min(fWeight * fShare, 1.0f), 0.0f);
    pState->bActive = pState->fWeight > 0.0f;
    // Either variant running past its end finishes the record, even one whose weight is 0. With
    // neither animation on the skeleton the record never finishes here.
    if (fTime > pState->getDuration()) bFinished = true;
  };
  drive(pStanding, 1.0f - fCrouch);
  drive(pCrouching, fCrouch);
}

// The order inside matters: the record is posed at the current time before the time moves on, so
// its first frame shows time 0. A time step that is not finite counts as 0.
float ThirdPersonAnimation::update(float fDt) {
  if (!std::isfinite(fDt)) fDt = 0.0f;
  float fSum = 0.0f;
  AnimatedMesh* pMesh = meshOf(m_shared);
  Skeleton* pSkeleton = skeletonOf(m_shared);
  if (m_bToolsEnabled && m_pActive) {
    ToolAnimation& record = *m_pActive;
    float c = 1.0f;
    if (record.fFadeIn > kEpsilon) c = clamp01(m_fActiveTime / record.fFadeIn);
    float d = 0.0f;
    if (record.fFadeOut > kEpsilon) {
      float fDuration = 0.0f;
      for (uint32_t uHash : {record.uStandingHash, record.uCrouchingHash})
        if (SkeletonAnimation* pState = stateOf(pSkeleton, uHash))
          fDuration = std::max(fDuration, pState->getDuration());
      // The fade-out is timed from the end of the longer variant: with a duration of 1.0 and a
      // fade-out of 0.1, time 0.95 gives 0.5, and the weight drops from 1 to 0.5.
      d = clamp01((m_fActiveTime - (fDuration - record.fFadeOut)) / record.fFadeOut);
    }
    m_fToolWeight = clamp01(c - d);
    bool bFinished = false;
    advance(record, m_fActiveTime, m_fToolWeight, bFinished);
    if (bFinished) {
      // Idle-in leads into idle, and idle into itself, until another record is started. The extra
      // advance poses the new start within the same frame, so there is no gap between the two.
      if (m_pActive == &m_arrRecords[CrowbarIdleIn] || m_pActive == &m_arrRecords[CrowbarIdle]) {
        startToolAnimation(CrowbarIdle);
        advance(*m_pActive, m_fActiveTime, m_fToolWeight, bFinished);
      } else {
        if (pMesh) pMesh->setRenderableVisible(record.uSlot, false);
        for (uint32_t uHash : {record.uStandingHash, record.uCrouchingHash})
          if (SkeletonAnimation* pState = stateOf(pSkeleton, uHash)) pState->bActive = false;
        m_pActive = nullptr;
        m_fToolWeight = 0.0f;
        // With the record over, the equipped tool's own renderables take the place of the tool
        // model.
        showItemSlots(true);
      }
    }
    fSum = m_fToolWeight;
    m_fActiveTime += fDt;
  } else {
    m_fToolWeight = 0.0f;
  }
  m_fOverrideWeight = clamp01(m_fRequestedWeight);
  if (m_fOverrideWeight >= kEpsilon) {
    showItemSlots(false);
    fSum += m_fOverrideWeight;
  }
  // The request lasts for a single update; whoever wants the override to stay has to ask again
  // before the next one.
  m_fRequestedWeight = 0.0f;
  // A rate of 5 per second brings new animations to full in 0.2 s; a step of 0.02 s adds 0.1.
  m_fOneShotFade = clamp01(m_fOneShotFade + 5.0f * fDt);
  // Walking backwards keeps the indices still to be visited valid when an entry is erased.
  for (size_t i = m_vecFading.size(); i-- > 0;) {
    SkeletonAnimation* pState = stateOf(pSkeleton, m_vecFading[i]);
    if (!pState) {
      m_vecFading.erase(m_vecFading.begin() + std::ptrdiff_t(i));
      continue;
    }
    pState->fWeight = std::max(pState->fWeight - 5.0f * fDt, 0.0f);
    fSum += pState->fWeight;
    if (pState->fWeight <= 0.0f) {
      pState->bActive = false;
      m_vecFading.erase(m_vecFading.begin() + std::ptrdiff_t(i));
    }
  }
  // The previous tool stays visible until its last animation has faded out, and is hidden then
  // unless renderables for the new tool have been set.
  if (m_vecFading.empty() && m_iRenderablesTool != m_iEquippedTool) showItemSlots(false);
  // These are the weights from the latest updateAnimation calls; nothing in update changes them.
  for (uint32_t uHash : m_vecPlaying)
    if (SkeletonAnimation* pState = stateOf(pSkeleton, uHash)) fSum += pState->fWeight;
  // Without a hold the weight runs down from full to 0 in an eighth of a second.
  if (m_uHold == 0) m_fHoldWeight = clamp01(m_fHoldWeight - 8.0f * fDt);
  return clamp01(fSum);
}

// Only animations listed or active at the time of the call are marked, so one that starts later
// needs another call. The mask takes the masked weight first, the reverse of this parameter order.
void ThirdPersonAnimation::setLayerWeights(float fOtherWeight, float fMaskedWeight) {
  if (!m_shared) return;
  m_shared->m_thirdPersonMask = WeightMask{1u, fMaskedWeight, fOtherWeight};
  Skeleton* pSkeleton = skeletonOf(m_shared);
  const auto mark = [&](uint32_t uHash) {
    if (SkeletonAnimation* pState = stateOf(pSkeleton, uHash))
      pState->setWeightMask(1u, fMaskedWeight, fOtherWeight);
  };
  for (const std::vector<uint32_t>* pList : {&m_vecPlaying, &m_vecScriptAnimations, &m_vecFading})
    for (uint32_t uHash : *pList)
      mark(uHash);
  if (m_bToolsEnabled && m_pActive) {
    mark(m_pActive->uStandingHash);
    mark(m_pActive->uCrouchingHash);
  }
}

// Ignored without a name, for a tool that is not equipped, or when the skeleton has no such
// animation. A time that is not finite becomes 0.
void ThirdPersonAnimation::updateAnimation(int32_t iToolId, const std::string& sName, float fTime,
                                           float fWeight) {
  if (sName.empty() || iToolId != m_iEquippedTool) return;
  const uint32_t uHash = SkeletonResource::hashName(sName);
  SkeletonAnimation* pState = stateOf(skeletonOf(m_shared), uHash);
  if (!pState) return;
  pState->setTime(std::isfinite(fTime) ? fTime : 0.0f);
  if (std::find(m_vecPlaying.begin(), m_vecPlaying.end(), uHash) == m_vecPlaying.end()) {
    pState->bActive = true;
    m_vecPlaying.push_back(uHash);
    // Taken off the fading list, or update would go on lowering the weight of an animation that is
    // playing again.
    removeHash(m_vecFading, uHash);
  }
  // A weight of -1 moves only the time and leaves weight and active flag as they are.
  if (fWeight == -1.0f) return;
  const float fShown = std::isfinite(fWeight) ? fWeight : 0.0f;
  // Each competing source takes its share away: with a tool weight of 0.25, a finished fade-in and
  // an override of 0.5, a requested 1 becomes 0.75 * 1 * 0.5 = 0.375.
  pState->fWeight = (1.0f - m_fToolWeight) * m_fOneShotFade * (1.0f - m_fOverrideWeight) * fShown;
  // The flag follows the requested weight and not the product, so an animation stays active while
  // a tool record covers it completely.
  pState->bActive = fShown != 0.0f;
}

// Keeps one entry per bone, and a later call replaces the earlier turn. Nothing reaches the
// skeleton until applyJointAdjustments runs.
void ThirdPersonAnimation::updateJoint(int32_t iToolId, const std::string& sJointName,
                                       const Vec3& anglesDegrees, float fWeight) {
  if (iToolId != m_iEquippedTool) return;
  const uint32_t uHash = SkeletonResource::hashName(sJointName);
  Quat q(1.0f, 0.0f, 0.0f, 0.0f);
  const Vec3 arrAxes[3] = {Vec3(1, 0, 0), Vec3(0, 1, 0), Vec3(0, 0, 1)};
  for (int i = 0; i < 3; ++i)
    if (anglesDegrees[i] != 0.0f && std::isfinite(anglesDegrees[i]))
      q = q * glm::angleAxis(anglesDegrees[i] * kDegrees, arrAxes[i]);
  const float fClamped = clamp01(fWeight);
  for (JointAdjustment& joint : m_vecJoints)
    if (joint.uBoneHash == uHash) {
      joint.rotation = q;
      joint.fWeight = fClamped;
      return;
    }
  m_vecJoints.push_back(JointAdjustment{uHash, q, fClamped});
}

void ThirdPersonAnimation::applyJointAdjustments(float fAngle) {
  Skeleton* pSkeleton = skeletonOf(m_shared);
  if (!pSkeleton) return;
  PoseOverride* pOverride = pSkeleton->getPoseOverride();
  if (!pOverride) return;
  if (!std::isfinite(fAngle)) fAngle = 0.0f;
  const Quat rc = m_shared->m_characterRotation;
  for (const JointAdjustment& joint : m_vecJoints) {
    const Skeleton::Bone* pBone = pSkeleton->findBone(joint.uBoneHash);
    if (!pBone) continue;
    // Last frame's turn is taken out and the bone refreshed before its pose is read; otherwise
    // each frame would build on its own earlier result. With weight 0 the removal is all that
    // happens.
    pOverride->removeRotation(joint.uBoneHash);
    if (joint.fWeight == 0.0f) continue;
    pSkeleton->refreshBone(joint.uBoneHash);
    // A root bone has no parent, so the identity stands in for the parent's rotation.
    Quat qP(1.0f, 0.0f, 0.0f, 0.0f);
    if (pBone->uParent != Skeleton::kNoBone) {
      if (pBone->uParent < pSkeleton->getBoneCount())
        qP =
            glm::normalize(glm::quat_cast(glm::mat3(pSkeleton->getBoneAnimatedTransforms()[pBone->uParent])));
      else
        RW_ASSERT_TEXT("uParentIdx < m_vecBones.size()");
    }
    const Quat qB =
        glm::normalize(glm::quat_cast(glm::mat3(pSkeleton->getBoneAnimatedTransform(joint.uBoneHash))));
    const Quat qZ = glm::angleAxis(fAngle * joint.fWeight, Vec3(0.0f, 0.0f, 1.0f));
    const Quat r0 = pBone->bindRotation;
    const Quat r1 = pBone->inverseBindRotation;
    const Quat h = glm::inverse(qP) * r1 * qB;
    const Quat w = rc * qP;
    // The product inverse(w) * turn * w carries the turn from the axes of the character's rotation
    // into those of the parent bone. The inverse of h cancels what the animation adds to the bone,
    // and r0 puts the bind rotation back.
    const Quat target = glm::inverse(h) * glm::inverse(w) * joint.rotation * qZ * w * r0;
    // Blends from the bind rotation, so a small weight leaves the bone near its bind pose.
    const Quat shown = glm::slerp(r0, target, joint.fWeight);
    // A result that is not finite is not written; the override was removed above, so the bone then
    // has no override rotation.
    if (std::isfinite(shown.x) && std::isfinite(shown.y) && std::isfinite(shown.z) && std::isfinite(shown.w))
      pOverride->setBoneRotation(joint.uBoneHash, glm::normalize(shown));
  }
}

// While a tool record runs only its model is switched, because the item slots have to stay hidden
// until the record ends. Without tools the wish is merely stored.
void ThirdPersonAnimation::setVisible(bool bVisible) {
  m_bVisible = bVisible;
  if (!m_bToolsEnabled) return;
  if (m_pActive) {
    if (AnimatedMesh* pMesh = meshOf(m_shared)) pMesh->setRenderableVisible(m_pActive->uSlot, bVisible);
  } else {
    showItemSlots(bVisible);
  }
}

// The result is null when the skeleton lacks the animation, so callers have to check it.
SkeletonAnimation* ThirdPersonAnimation::getAnimation(const std::string& sName) const {
  if (!m_shared || !m_shared->m_pCharMesh) RW_ASSERT_TEXT("m_shared->m_pCharMesh");
  return stateOf(skeletonOf(m_shared), SkeletonResource::hashName(sName));
}
