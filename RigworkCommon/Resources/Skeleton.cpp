#include "Resources/Skeleton.h"

#include "Resources/SkeletonResource.h"
#include "core/Log.h"

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>

#include <cmath>

namespace {

constexpr float kEpsilon = 1.1920929e-7f;

Quat inverseOf(const Quat& q) {
  const float fNorm = q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w;
  if (fNorm <= 0.0f) return Quat(1.0f, 0.0f, 0.0f, 0.0f);
  return Quat(q.w / fNorm, -q.x / fNorm, -q.y / fNorm, -q.z / fNorm);
}

} // namespace

void SkeletonAnimation::setTime(float fNewTime) {
  fPreviousTime = fPreviousTime < 0.0f ? fNewTime : fTime;
  const float fDuration = getDuration();
  if (bLooping && fDuration > 0.0f) {
    fTime = std::fmod(fNewTime, fDuration);
    if (fTime < 0.0f) fTime += fDuration;
    if (std::isnan(fTime)) fTime = 0.0f;
  } else {
    fTime = fNewTime;
    if (!(fNewTime >= 0.0f)) fTime = 0.0f;
    if (fNewTime > fDuration) fTime = fDuration;
  }
}

void Skeleton::setSkeletonResource(const SkeletonResource& resource) {
  m_vecBones.clear();
  m_mapBoneIndices.clear();
  m_vecBoneAnimatedTransforms.clear();
  if (resource.m_pRootBone) addBone(*resource.m_pRootBone, kNoBone);
}

void Skeleton::addBone(const SkeletonBone& source, uint32_t uParent) {
  if (m_mapBoneIndices.count(source.uNameHash)) {
    RW_LOG_ERROR("There is already a bone with the name: '", source.name, "' in this skeleton!");
    return;
  }
  const uint32_t uIndex = uint32_t(m_vecBones.size());
  m_vecBones.emplace_back();
  m_vecBoneAnimatedTransforms.push_back(Mat4(1.0f));
  if (uParent != kNoBone) m_vecBones[uParent].vecChildren.push_back(uIndex);
  Bone& bone = m_vecBones.back();
  bone.uParent = uParent;
  bone.uNameHash = source.uNameHash;
  bone.bindTranslation = source.translation;
  bone.fBindLength = glm::length(source.translation);
  bone.bindRotation = source.rotation;
  bone.inverseBindRotation = inverseOf(source.rotation);
  bone.bNodeSpaceKeys = source.bFromMeshFile;
  m_mapBoneIndices[source.uNameHash] = uIndex;
  for (const SkeletonBone* pChild : source.vecChildren)
    if (pChild) addBone(*pChild, uIndex);
}

void Skeleton::setAnimationCollection(const AnimationCollection& collection) {
  m_vecAnimations.reserve(m_vecAnimations.size() + collection.m_mapAnimations.size());
  for (const auto& [uHash, animation] : collection.m_mapAnimations) {
    if (m_mapAnimationIndices.count(uHash)) continue;
    SkeletonAnimation state;
    state.animation = animation;
    state.animation.m_uNameHash = uHash;
    state.bLooping = animation.m_bLooping;
    m_mapAnimationIndices[uHash] = uint32_t(m_vecAnimations.size());
    m_vecAnimations.push_back(std::move(state));
  }
}

uint32_t Skeleton::getBoneIndex(uint32_t uNameHash) const {
  auto it = m_mapBoneIndices.find(uNameHash);
  return it == m_mapBoneIndices.end() ? kNoBone : it->second;
}

const Skeleton::Bone* Skeleton::findBone(uint32_t uNameHash) const {
  const uint32_t uIndex = getBoneIndex(uNameHash);
  return uIndex == kNoBone ? nullptr : &m_vecBones[uIndex];
}

Mat4 Skeleton::getBoneAnimatedTransform(uint32_t uNameHash) const {
  const uint32_t uIndex = getBoneIndex(uNameHash);
  return uIndex < m_vecBoneAnimatedTransforms.size() ? m_vecBoneAnimatedTransforms[uIndex] : Mat4(1.0f);
}

SkeletonAnimation* Skeleton::getAnimation(uint32_t uNameHash, bool bCreate) {
  auto it = m_mapAnimationIndices.find(uNameHash);
  if (it != m_mapAnimationIndices.end()) return &m_vecAnimations[it->second];
  if (!bCreate) return nullptr;
  SkeletonAnimation state;
  state.animation.m_uNameHash = uNameHash;
  m_mapAnimationIndices[uNameHash] = uint32_t(m_vecAnimations.size());
  m_vecAnimations.push_back(std::move(state));
  return &m_vecAnimations.back();
}

const SkeletonAnimation* Skeleton::findAnimation(uint32_t uNameHash) const {
  auto it = m_mapAnimationIndices.find(uNameHash);
  return it == m_mapAnimationIndices.end() ? nullptr : &m_vecAnimations[it->second];
}

void Skeleton::evaluatePose() {
  struct Local {
    Quat rotation;
    Vec3 translation;
    Vec3 scale;
  };
  std::vector<Local> vecLocal(m_vecBones.size());
  for (size_t i = 0; i < m_vecBones.size(); ++i)
    vecLocal[i] = {m_vecBones[i].bindRotation, m_vecBones[i].bindTranslation, m_vecBones[i].bindScale};

  for (const SkeletonAnimation& state : m_vecAnimations) {
    if (!state.bActive || state.animation.m_mapTracks.empty() || state.animation.m_bReference) continue;
    const float fWeight = state.fWeight;
    if (!(fWeight > kEpsilon)) continue;
    for (size_t i = 0; i < m_vecBones.size(); ++i) {
      const Bone& bone = m_vecBones[i];
      auto itTrack = state.animation.m_mapTracks.find(bone.uNameHash);
      if (itTrack == state.animation.m_mapTracks.end() || !itTrack->second) continue;
      const AnimationTrack& track = *itTrack->second;
      const Vec3 p = track.samplePosition(state.fTime);
      const Quat r = track.sampleRotation(state.fTime);
      const Vec3 s = track.sampleScale(state.fTime);
      Quat dr;
      Vec3 dp;
      if (bone.bNodeSpaceKeys) {
        dr = bone.inverseBindRotation * r;
        dp = bone.inverseBindRotation * (p - bone.bindTranslation);
      } else if (track.m_uFlags & AnimationTrack::Relative) {
        dr = r;
        dp = p;
      } else {
        dr = bone.inverseBindRotation * r;
        dp = p - bone.bindTranslation;
      }
      Local& local = vecLocal[i];
      const bool bScaled = s != Vec3(1.0f);
      if (fWeight == 1.0f) {
        local.rotation = local.rotation * dr;
        local.translation += dp;
        if (bScaled) local.scale *= s;
      } else {
        local.rotation = local.rotation * glm::slerp(Quat(1.0f, 0.0f, 0.0f, 0.0f), dr, fWeight);
        local.translation += fWeight * dp;
        if (bScaled) local.scale = ((local.scale - Vec3(1.0f)) * fWeight + Vec3(1.0f)) * s;
      }
    }
  }

  m_vecBoneAnimatedTransforms.resize(m_vecBones.size());
  for (size_t i = 0; i < m_vecBones.size(); ++i) {
    const Local& local = vecLocal[i];
    glm::mat4 m = glm::mat4_cast(local.rotation);
    if (local.scale != Vec3(1.0f)) m = m * glm::scale(glm::mat4(1.0f), local.scale);
    m[3] = Vec4(local.translation, 1.0f);
    const uint32_t uParent = m_vecBones[i].uParent;
    if (uParent == kNoBone)
      m_vecBoneAnimatedTransforms[i] = Mat4(m);
    else if (uParent < i)
      m_vecBoneAnimatedTransforms[i] = Mat4(glm::mat4(m_vecBoneAnimatedTransforms[uParent]) * m);
    else
      m_vecBoneAnimatedTransforms[i] = Mat4(1.0f);
  }
}
