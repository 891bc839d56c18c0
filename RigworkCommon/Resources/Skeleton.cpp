/*
 * Turns a tree of skeleton nodes into a flat bone array, layers animation states and pose
 * overrides over the bind pose, and writes the resulting matrices for skinning. Bones are found by
 * name hash, and parents are stored before their children, which lets evaluatePose finish the
 * whole skeleton in one forward pass. A skeleton resource has to be set before another can be
 * merged into it. After evaluatePose, refreshBone can recompute one bone with its ancestors,
 * guided by the Pending flag. The write methods read the transforms as the last evaluation or
 * refresh left them.
 */
#include "Resources/Skeleton.h"

#include "Resources/SkeletonResource.h"
#include "core/Assert.h"
#include "core/Log.h"

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>

#include <cmath>
#include <cstring>

namespace {

// Weights at or below this count as zero, so such states and overrides can be skipped.
constexpr float kEpsilon = 1.1920929e-7f;
const Quat kIdentity(1.0f, 0.0f, 0.0f, 0.0f);

// Divides the conjugate by the squared length, so it also inverts quaternions that are not of unit
// length: (w 2, 0, 0, 0) has squared length 4 and gives w 0.5. A zero quaternion yields identity
// instead of a division by zero.
Quat inverseOf(const Quat& q) {
  const float fNorm = q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w;
  if (fNorm <= 0.0f) return kIdentity;
  return Quat(q.w / fNorm, -q.x / fNorm, -q.y / fNorm, -q.z / fNorm);
}

// v rotated by q without normalising: v + 2w(u x v) + 2u x (u x v).
Vec3 rotate(const Quat& q, const Vec3& v) {
  const Vec3 u(q.x, q.y, q.z);
  const Vec3 uv = glm::cross(u, v);
  return v + 2.0f * q.w * uv + 2.0f * glm::cross(u, uv);
}

// An affine product: both bottom rows are taken as (0, 0, 0, 1).
Mat4 affineProduct(const Mat4& a, const Mat4& b) {
  Mat4 out(1.0f);
  for (int c = 0; c < 4; ++c)
    for (int r = 0; r < 3; ++r)
      out[c][r] = a[0][r] * b[c][0] + a[1][r] * b[c][1] + a[2][r] * b[c][2] + (c == 3 ? a[3][r] : 0.0f);
  out[0][3] = out[1][3] = out[2][3] = 0.0f;
  out[3][3] = 1.0f;
  return out;
}

// The weight a state gives a bone: its own, times the mask factor that the bone's bits select.
float boneWeight(const SkeletonAnimation& state, uint32_t uBoneMask) {
  // With fWeight 0.5, mask bits 1, masked factor 1 and unmasked factor 0, a bone with bit 0 set
  // gets 0.5 and the others get 0. A state without mask bits ignores both factors.
  float fWeight = state.fWeight;
  if (state.uMaskBits != 0)
    fWeight *= (state.uMaskBits & uBoneMask) ? state.fMaskedWeight : state.fUnmaskedWeight;
  return fWeight;
}

// What a track adds to the bind pose. The defaults are neutral: applying them changes nothing.
struct Deltas {
  Quat rotation = kIdentity;
  Vec3 translation{0.0f};
  Vec3 scale{1.0f};
};

// Samples the track at the state's time and expresses the keys relative to the bind pose. Returns
// false without a track, so the bone keeps what earlier layers gave it. Scale is passed on as
// sampled in all three cases.
bool sampleBone(const SkeletonAnimation& state, const Skeleton::Bone& bone, const AnimationTrack* pTrack,
                Deltas& out) {
  if (!pTrack) return false;
  const AnimationTrack& track = *pTrack;
  const Vec3 p = track.samplePosition(state.fTime);
  const Quat r = track.sampleRotation(state.fTime);
  out.scale = track.sampleScale(state.fTime);
  // These keys hold the full local pose, so the bind pose is taken out of both parts, and the
  // offset from the bind translation is also turned by the inverse bind rotation. This test comes
  // first and therefore wins over a track's Relative flag.
  if (bone.uFlags & Skeleton::Bone::NodeSpaceKeys) {
    out.rotation = bone.inverseBindRotation * r;
    out.translation = rotate(bone.inverseBindRotation, p - bone.bindTranslation);
  } else if (track.m_uFlags & AnimationTrack::Relative) {
    // Relative keys are differences already, so removing the bind pose here would subtract it
    // twice.
    out.rotation = r;
    out.translation = p;
  } else {
    // Absolute keys: the bind pose is removed, but the translation offset keeps its axes. A key at
    // (0, 3, 0) over a bind translation of (0, 2, 0) gives (0, 1, 0).
    out.rotation = bone.inverseBindRotation * r;
    out.translation = p - bone.bindTranslation;
  }
  return true;
}

// Layers one state on top of what the earlier states left in local. Weights are not normalised
// across states, and because rotations are multiplied, the order in which states are applied
// matters.
void applyToBone(const SkeletonAnimation& state, const Skeleton::Bone& bone, const AnimationTrack* pTrack,
                 Skeleton::BoneLocalTransform& local) {
  // Written as a negated comparison so that a NaN weight is rejected too.
  if (!(state.fWeight > 0.0f) || !state.bActive) return;
  const float fWeight = boneWeight(state, bone.uMaskBits);
  if (!(fWeight > kEpsilon)) return;
  Deltas d;
  if (!sampleBone(state, bone, pTrack, d)) return;
  const bool bScaled = d.scale != Vec3(1.0f);
  if (fWeight == 1.0f) {
    local.rotation = local.rotation * d.rotation;
    local.translation += d.translation;
    if (bScaled) local.scale *= d.scale;
  } else {
    // A partial weight turns the bone by that share of the delta: a 90 degree delta at weight 0.5
    // adds 45 degrees.
    local.rotation = local.rotation * glm::slerp(kIdentity, d.rotation, fWeight);
    local.translation += fWeight * d.translation;
    if (bScaled) local.scale = ((local.scale - Vec3(1.0f)) * fWeight + Vec3(1.0f)) * d.scale;
  }
}

// Writes sixteen floats column by column, so the translation lands in elements 12 to 14. The
// bottom row is written as 0, 0, 0, 1 whatever the matrix holds.
void storeSlot(float* pSlot, const Mat4& m) {
  for (int c = 0; c < 4; ++c) {
    pSlot[4 * c + 0] = m[c][0];
    pSlot[4 * c + 1] = m[c][1];
    pSlot[4 * c + 2] = m[c][2];
    pSlot[4 * c + 3] = c == 3 ? 1.0f : 0.0f;
  }
}

} // namespace

void SkeletonAnimation::setTime(float fNewTime) {
  // A negative previous time marks a state that has not been given a time yet; it then starts at
  // the new time. Otherwise the time before this call is kept, which makes the interval that
  // collectEvents searches.
  fPreviousTime = fPreviousTime < 0.0f ? fNewTime : fTime;
  const float fDuration = getDuration();
  if (bLooping && fDuration > 0.0f) {
    // With a duration of 2, a new time of 5 becomes 1. For -0.5 fmod keeps the sign, so the
    // duration is added and the result is 1.5.
    fTime = std::fmod(fNewTime, fDuration);
    if (fTime < 0.0f) fTime += fDuration;
    if (std::isnan(fTime)) fTime = 0.0f;
  } else {
    fTime = fNewTime;
    // Without looping, or with no duration, time is held between 0 and the duration. The negated
    // test also sends NaN to 0.
    if (!(fNewTime >= 0.0f)) fTime = 0.0f;
    if (fNewTime > fDuration) fTime = fDuration;
  }
}

// Returns the events passed by the last setTime call, so it belongs after setTime and before the
// next one.
std::vector<AnimationEvent> SkeletonAnimation::collectEvents() const {
  std::vector<AnimationEvent> vecOut;
  if (!hasTracks() || !bActive) return vecOut;
  const float p = fPreviousTime;
  const float c = fTime;
  for (const AnimationEvent& event : vecEvents) {
    // An event's weight is the least state weight at which it is reported.
    if (event.fWeight > fWeight) continue;
    const float e = event.fTime;
    // A previous time above the current one means the loop wrapped. Going from 1.8 to 0.2, events
    // at 1.9 and 0.1 match while one at 1.0 does not.
    if ((p <= e && e <= c) || (p > c && (e >= p || e <= c))) vecOut.push_back(event);
  }
  return vecOut;
}

void PoseOverride::setBoneRotation(uint32_t uNameHash, const Quat& rotation) {
  // Identity stands for no override and removes the entry. Keeping the map free of such entries
  // lets evaluatePose skip an override whose maps are both empty.
  if (rotation == kIdentity)
    mapRotations.erase(uNameHash);
  else
    mapRotations[uNameHash] = rotation;
}

void PoseOverride::setBonePosition(uint32_t uNameHash, const Vec3& position) {
  // Zero likewise removes the entry, which leaves the bone's translation to the animation.
  if (position == Vec3(0.0f))
    mapPositions.erase(uNameHash);
  else
    mapPositions[uNameHash] = position;
}

// Bindings keep the order of the resource's nodes. That order decides the slot in
// writeBoneMatrices and has to match the index table filled by bindBones.
std::vector<Skeleton::BoneBinding> Skeleton::makeBindings(const SkeletonResource& resource) {
  std::vector<BoneBinding> vecOut(resource.m_pNodes.size());
  for (size_t i = 0; i < resource.m_pNodes.size(); ++i) {
    vecOut[i].sName = resource.m_pNodes[i].name;
    vecOut[i].uNameHash = resource.m_pNodes[i].uNameHash;
    // Relies on the offset being sixteen contiguous floats, 64 bytes.
    std::memcpy(&vecOut[i].offset[0][0], resource.m_pNodes[i].matrix, 64);
  }
  return vecOut;
}

// Returns one track pointer per bone, null where the animation has none, and caches the list in
// the state. The list is rebuilt when its length differs from the bone count, as after a merge
// that added bones. Code that changes tracks or bones without changing the count must clear it.
const std::vector<const AnimationTrack*>& Skeleton::boneTracks(SkeletonAnimation& state) const {
  if (state.vecBoneTracks.size() != m_vecBones.size()) {
    state.vecBoneTracks.assign(m_vecBones.size(), nullptr);
    const auto& mapTracks = state.animation.m_mapTracks;
    if (!mapTracks.empty())
      for (size_t i = 0; i < m_vecBones.size(); ++i) {
        auto it = mapTracks.find(m_vecBones[i].uNameHash);
        if (it != mapTracks.end()) state.vecBoneTracks[i] = it->second;
      }
  }
  return state.vecBoneTracks;
}

// Replaces the bones but keeps the animation states with their tracks, times and weights. The
// cached track lists are dropped explicitly because a new skeleton may have the same bone count in
// another order.
void Skeleton::setSkeletonResource(const SkeletonResource& resource) {
  for (SkeletonAnimation& state : m_vecAnimations) {
    state.vecEvents.clear();
    state.vecBoneTracks.clear();
  }
  m_vecBones.clear();
  m_vecLocalTransforms.clear();
  m_vecBoneAnimatedTransforms.clear();
  m_mapBoneIndices.clear();
  if (resource.m_pRootBone) addNode(*resource.m_pRootBone, kNoBone);
  m_vecBindings = makeBindings(resource);
  m_vecBindingBoneIndices.assign(m_vecBindings.size(), 0);
  // Runs after addNode, since it looks names up in the index map which that fills.
  bindBones(resource, m_vecBindingBoneIndices.data(), uint32_t(m_vecBindingBoneIndices.size()));
}

void Skeleton::setBindRotation(Bone& bone, const Quat& rotation) {
  bone.bindRotation = rotation;
  bone.inverseBindRotation = inverseOf(rotation);
}

// Appends the node and then its children, depth first. A child's index is therefore greater than
// its parent's, the order evaluatePose depends on.
void Skeleton::addNode(const SkeletonBone& node, uint32_t uParent) {
  // Names must be unique. A duplicate is dropped together with the whole subtree below it.
  if (m_mapBoneIndices.count(node.uNameHash)) {
    RW_LOG_ERROR("There is already a bone with the name: '", node.name, "' in this skeleton!");
    return;
  }
  const uint32_t uIndex = uint32_t(m_vecBones.size());
  m_vecBones.emplace_back();
  m_vecLocalTransforms.emplace_back();
  m_vecBoneAnimatedTransforms.push_back(Mat4(1.0f));
  if (uParent != kNoBone) {
    if (!(uParent < uIndex)) RW_ASSERT_TEXT("uParentBoneIndex < uNewIndex");
    m_vecBones[uParent].vecChildren.push_back(uIndex);
  }
  // This reference must not be used once the recursion below starts, because adding bones may
  // reallocate the array.
  Bone& bone = m_vecBones.back();
  bone.uParent = uParent;
  // The node is not copied. evaluatePose reads it again to restore the bind pose, so the resource
  // must outlive these bones.
  bone.pSourceNode = &node;
  bone.bNodeSpaceKeys = node.bFromMeshFile;
  bone.uFlags = Bone::Pending | (node.bFromMeshFile ? Bone::NodeSpaceKeys : 0);
  bone.uNameHash = node.uNameHash;
  bone.bindTranslation = node.translation;
  bone.fBindLength = glm::length(node.translation);
  bone.bindRotation = node.rotation;
  bone.inverseBindRotation = node.inverseRotation;
  bone.bindScale = Vec3(1.0f);
  m_mapBoneIndices[node.uNameHash] = uIndex;
  m_vecLocalTransforms.back() = {bone.bindRotation, bone.bindTranslation, Vec3(1.0f)};
  for (const SkeletonBone* pChild : node.vecChildren)
    if (pChild) addNode(*pChild, uIndex);
}

// Fills at most uCount entries and leaves those beyond the node count untouched. A name that is
// not found is logged and falls back to bone 0, so the entry remains a usable index.
void Skeleton::bindBones(const SkeletonResource& resource, uint32_t* pOut, uint32_t uCount) const {
  const size_t uBones = std::min<size_t>(resource.m_pNodes.size(), uCount);
  for (size_t i = 0; i < uBones; ++i) {
    const uint32_t uIndex = getBoneIndex(resource.m_pNodes[i].uNameHash);
    if (uIndex == kNoBone) {
      pOut[i] = 0;
      RW_LOG_ERROR("Cound not bind bone by name: ", resource.m_pNodes[i].name);
    } else {
      pOut[i] = uIndex;
    }
  }
}

// Adds the bones that this skeleton lacks and gives the caller an index table for the merged
// resource; the skeleton's own bindings stay as they were. The resource's root must already exist
// here by name, otherwise nothing changes and the result is false. True does not mean that each
// bone was bound, as bindBones only logs a miss.
bool Skeleton::mergeSkeletonResource(const SkeletonResource& resource, uint32_t* pBoneIndices,
                                     uint32_t uCount) {
  if (!resource.m_pRootBone) return false;
  const uint32_t uRoot = getBoneIndex(resource.m_pRootBone->uNameHash);
  if (uRoot == kNoBone) {
    RW_LOG_WARNING("Could not find root bone:'", resource.m_pRootBone->name, "' in previously loaded bones");
    return false;
  }
  mergeNode(*resource.m_pRootBone, uRoot);
  if (pBoneIndices) bindBones(resource, pBoneIndices, uCount);
  return true;
}

// Walks both trees together, matching children by name hash. Matched bones keep their bind pose,
// and unmatched subtrees are appended at the end of the array, which keeps parents ahead of
// children.
void Skeleton::mergeNode(const SkeletonBone& node, uint32_t uBone) {
  for (const SkeletonBone* pChild : node.vecChildren) {
    if (!pChild) continue;
    // The bone is indexed afresh on each pass rather than held by reference, because addNode may
    // move the array.
    if (m_vecBones[uBone].vecChildren.empty()) {
      addNode(*pChild, uBone);
      continue;
    }
    uint32_t uFound = kNoBone;
    for (uint32_t uChild : m_vecBones[uBone].vecChildren)
      if (m_vecBones[uChild].uNameHash == pChild->uNameHash) {
        uFound = uChild;
        break;
      }
    if (uFound != kNoBone)
      mergeNode(*pChild, uFound);
    else
      addNode(*pChild, uBone);
  }
}

// Existing states keep their index, time, weight and looping flag and receive the new tracks, or
// an empty animation if the collection has none for them. Names not seen before get a new state
// that takes its looping flag from the animation.
void Skeleton::setAnimationCollection(const AnimationCollection& collection) {
  for (const auto& [uHash, uIndex] : m_mapAnimationIndices) {
    SkeletonAnimation& state = m_vecAnimations[uIndex];
    const Animation* pAnimation = collection.find(uHash);
    if (pAnimation && !pAnimation->m_mapTracks.empty()) {
      state.animation = *pAnimation;
      state.animation.m_uNameHash = uHash;
    } else {
      state.animation = Animation();
    }
    // The cached pointers belong to the replaced animation, and an unchanged bone count would not
    // trigger a rebuild.
    state.vecBoneTracks.clear();
  }
  m_vecAnimations.reserve(m_vecAnimations.size() + collection.m_mapAnimations.size());
  for (const auto& [uHash, animation] : collection.m_mapAnimations) {
    if (m_mapAnimationIndices.count(uHash)) continue;
    SkeletonAnimation state;
    state.animation = animation;
    state.animation.m_uNameHash = uHash;
    state.bLooping = animation.m_bLooping;
    const uint32_t uIndex = uint32_t(m_vecAnimations.size());
    // Indices are stored rather than pointers, so the list stays valid when the state array is
    // reallocated.
    if (!animation.m_mapTracks.empty() && animation.m_bReference) m_vecReferenceAnimations.push_back(uIndex);
    m_mapAnimationIndices[uHash] = uIndex;
    m_vecAnimations.push_back(std::move(state));
  }
  m_vecAnimations.shrink_to_fit();
  m_vecReferenceAnimations.shrink_to_fit();
}

uint32_t Skeleton::getBoneIndex(uint32_t uNameHash) const {
  auto it = m_mapBoneIndices.find(uNameHash);
  return it == m_mapBoneIndices.end() ? kNoBone : it->second;
}

Skeleton::Bone* Skeleton::findBone(uint32_t uNameHash) {
  const uint32_t uIndex = getBoneIndex(uNameHash);
  return uIndex == kNoBone ? nullptr : &m_vecBones[uIndex];
}

const Skeleton::Bone* Skeleton::findBone(uint32_t uNameHash) const {
  const uint32_t uIndex = getBoneIndex(uNameHash);
  return uIndex == kNoBone ? nullptr : &m_vecBones[uIndex];
}

const Skeleton::Bone* Skeleton::findParentBone(uint32_t uNameHash) const {
  const Bone* pBone = findBone(uNameHash);
  if (!pBone || pBone->uParent >= m_vecBones.size()) return nullptr;
  return &m_vecBones[pBone->uParent];
}

Mat4 Skeleton::getBoneAnimatedTransform(uint32_t uNameHash) const {
  const uint32_t uIndex = getBoneIndex(uNameHash);
  // The range test also handles an unknown name, which relies on kNoBone lying above the bone
  // indices.
  return uIndex < m_vecBoneAnimatedTransforms.size() ? m_vecBoneAnimatedTransforms[uIndex] : Mat4(1.0f);
}

// Collects the chain from the bone up to its root, then multiplies it root first using
// translation, rotation and scale. It reads the current bind fields, so poses set by reference
// animations are included. A parent index out of range gives identity.
Mat4 Skeleton::computeBindTransform(const Bone& bone) const {
  std::vector<const Bone*> vecChain;
  for (const Bone* p = &bone; p;) {
    vecChain.push_back(p);
    if (p->uParent == kNoBone) break;
    if (p->uParent >= m_vecBones.size()) return Mat4(1.0f);
    p = &m_vecBones[p->uParent];
  }
  glm::mat4 m(1.0f);
  for (auto it = vecChain.rbegin(); it != vecChain.rend(); ++it) {
    const Bone& b = **it;
    m = m * glm::translate(glm::mat4(1.0f), b.bindTranslation) * glm::mat4_cast(b.bindRotation) *
        glm::scale(glm::mat4(1.0f), b.bindScale);
  }
  return Mat4(m);
}

Mat4 Skeleton::getBoneBindTransform(uint32_t uNameHash) const {
  const Bone* pBone = findBone(uNameHash);
  return pBone ? computeBindTransform(*pBone) : Mat4(1.0f);
}

// Sets bit 0 on the bone and its whole subtree. Setting it on a chest and then clearing it on one
// arm leaves the chest's subtree without that arm.
void Skeleton::setBoneMask(Bone& bone) {
  bone.uMaskBits |= 1u;
  for (uint32_t uChild : bone.vecChildren)
    if (uChild < m_vecBones.size()) setBoneMask(m_vecBones[uChild]);
}

void Skeleton::clearBoneMask(Bone& bone) {
  bone.uMaskBits &= ~1u;
  for (uint32_t uChild : bone.vecChildren)
    if (uChild < m_vecBones.size()) clearBoneMask(m_vecBones[uChild]);
}

// The pointer refers into the state array, so it should not be kept across calls that add states
// or set a collection.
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

void Skeleton::resetAnimations() {
  for (SkeletonAnimation& state : m_vecAnimations) {
    state.bActive = false;
    state.setTime(0.0f);
    state.fWeight = 0.0f;
    // Has to follow setTime, which writes the previous time itself. The negative value makes the
    // next setTime start a new interval.
    state.fPreviousTime = -1.0f;
  }
}

// Time and weight are kept, so a state made active again continues from where it stood.
void Skeleton::stopAllAnimations() {
  for (SkeletonAnimation& state : m_vecAnimations)
    state.bActive = false;
}

std::vector<std::pair<uint32_t, float>> Skeleton::getActiveAnimations() const {
  std::vector<std::pair<uint32_t, float>> vecOut;
  // Selection is by weight alone; a stopped state that still has weight is listed.
  for (const SkeletonAnimation& state : m_vecAnimations)
    if (state.fWeight > kEpsilon) vecOut.emplace_back(state.getNameHash(), state.fWeight);
  return vecOut;
}

// Created on first request and owned by the skeleton. Until then the pointer is null and pose
// evaluation skips it.
PoseOverride* Skeleton::getPoseOverride() {
  if (!m_pPoseOverride) m_pPoseOverride = std::make_unique<PoseOverride>();
  return m_pPoseOverride.get();
}

PoseOverride* Skeleton::getRagdollPoseOverride() {
  if (!m_pRagdollPoseOverride) m_pRagdollPoseOverride = std::make_unique<PoseOverride>();
  return m_pRagdollPoseOverride.get();
}

// Stored values are local targets, applied as their difference from the bind pose on top of the
// animated pose. A bone still at bind therefore reaches the target exactly at weight 1, while an
// animated one keeps its animation underneath. With bind height 1, target height 1.5 and weight
// 0.5, the translation gains 0.25.
void Skeleton::applyPoseOverride(const PoseOverride& poseOverride, uint32_t uBone, BoneLocalTransform& local,
                                 bool bSkipLight) const {
  const float fWeight = poseOverride.fWeight;
  if (bSkipLight && !(fWeight > kEpsilon)) return;
  const Bone& bone = m_vecBones[uBone];
  auto itRotation = poseOverride.mapRotations.find(bone.uNameHash);
  if (itRotation != poseOverride.mapRotations.end()) {
    const Quat dr = bone.inverseBindRotation * itRotation->second;
    local.rotation = local.rotation * (fWeight == 1.0f ? dr : glm::slerp(kIdentity, dr, fWeight));
  }
  auto itPosition = poseOverride.mapPositions.find(bone.uNameHash);
  if (itPosition != poseOverride.mapPositions.end()) {
    const Vec3 dp = itPosition->second - bone.bindTranslation;
    local.translation += fWeight == 1.0f ? dp : fWeight * dp;
  }
}

Mat4 Skeleton::localMatrix(const BoneLocalTransform& local) const {
  glm::mat4 m = glm::mat4_cast(local.rotation);
  if (local.scale != Vec3(1.0f)) m = m * glm::scale(glm::mat4(1.0f), local.scale);
  // Writing the translation last leaves it unscaled, so the matrix is translation times rotation
  // times scale.
  m[3] = Vec4(local.translation, 1.0f);
  return Mat4(m);
}

// Rebuilds the pose from the bind pose upwards: reference keys, active states in index order, the
// pose override, the ragdoll override, and then the product with the parent. Bones are left
// Pending, so a following refreshBone recomputes them and picks up changes made in between.
void Skeleton::evaluatePose() {
  const size_t uBones = m_vecBones.size();
  // Reference pass: the reference states' keys become the bind pose of the bones they cover.
  if (!m_vecReferenceAnimations.empty()) {
    for (size_t i = 0; i < uBones; ++i) {
      Bone& bone = m_vecBones[i];
      bool bSet = false;
      // When several reference states cover a bone, the last one in the list wins, since each
      // overwrites the bind fields.
      for (uint32_t uState : m_vecReferenceAnimations) {
        if (!(uState < m_vecAnimations.size())) {
          RW_ASSERT_TEXT("poseIdx < m_vecAnimations.size()");
          continue;
        }
        const SkeletonAnimation& state = m_vecAnimations[uState];
        if (!state.bActive) continue;
        // A negative mask factor excludes the bone from this reference state; a factor of zero
        // does not.
        if (state.uMaskBits != 0 &&
            ((state.uMaskBits & bone.uMaskBits) ? state.fMaskedWeight : state.fUnmaskedWeight) < 0.0f)
          continue;
        auto it = state.animation.m_mapTracks.find(bone.uNameHash);
        if (it == state.animation.m_mapTracks.end() || !it->second) continue;
        bone.bindTranslation = it->second->samplePosition(state.fTime);
        bone.fBindLength = glm::length(bone.bindTranslation);
        setBindRotation(bone, it->second->sampleRotation(state.fTime));
        bone.bindScale = it->second->sampleScale(state.fTime);
        bSet = true;
      }
      // A bone that no reference state covers returns to its source node's pose, so an earlier
      // reference pose does not linger.
      if (!bSet && bone.pSourceNode) {
        bone.bindTranslation = bone.pSourceNode->translation;
        bone.fBindLength = glm::length(bone.bindTranslation);
        setBindRotation(bone, bone.pSourceNode->rotation);
        bone.bindScale = Vec3(1.0f);
      }
    }
  }

  m_vecLocalTransforms.resize(uBones);
  for (size_t i = 0; i < uBones; ++i)
    m_vecLocalTransforms[i] = {m_vecBones[i].bindRotation, m_vecBones[i].bindTranslation,
                               m_vecBones[i].bindScale};

  for (SkeletonAnimation& state : m_vecAnimations) {
    // Reference states are already part of the bind pose, and layering them here would count them
    // twice.
    if (!state.bActive || !state.hasTracks() || state.animation.m_bReference) continue;
    const std::vector<const AnimationTrack*>& vecTracks = boneTracks(state);
    for (size_t i = 0; i < uBones; ++i)
      applyToBone(state, m_vecBones[i], vecTracks[i], m_vecLocalTransforms[i]);
  }

  for (const PoseOverride* pOverride : {m_pPoseOverride.get(), m_pRagdollPoseOverride.get()}) {
    if (!pOverride || !pOverride->bEnabled) continue;
    if (pOverride->mapRotations.empty() && pOverride->mapPositions.empty()) continue;
    for (size_t i = 0; i < uBones; ++i)
      applyPoseOverride(*pOverride, uint32_t(i), m_vecLocalTransforms[i], false);
  }

  m_vecBoneAnimatedTransforms.resize(uBones);
  for (size_t i = 0; i < uBones; ++i) {
    Bone& bone = m_vecBones[i];
    const Mat4 m = localMatrix(m_vecLocalTransforms[i]);
    bone.uFlags |= Bone::Pending;
    const uint32_t uParent = bone.uParent;
    if (uParent == kNoBone) {
      m_vecBoneAnimatedTransforms[i] = m;
    } else if (uParent < i) {
      // The parent's entry was computed earlier in this same loop, which is why its index must be
      // lower.
      m_vecBoneAnimatedTransforms[i] = affineProduct(m_vecBoneAnimatedTransforms[uParent], m);
    } else {
      RW_ASSERT_TEXT("i > uParentIdx");
      m_vecBoneAnimatedTransforms[i] = Mat4(1.0f);
    }
  }
}

// Repeats the layering of evaluatePose for one bone, without the reference pass. It multiplies by
// the parent's stored transform, so the parent must be up to date; updateBone sees to that.
void Skeleton::recomputeBone(uint32_t uBoneIndex) {
  const Bone& bone = m_vecBones[uBoneIndex];
  BoneLocalTransform local{bone.bindRotation, bone.bindTranslation, bone.bindScale};
  for (SkeletonAnimation& state : m_vecAnimations)
    if (state.bActive && (!state.hasTracks() || !state.animation.m_bReference))
      applyToBone(state, bone, boneTracks(state)[uBoneIndex], local);
  for (const PoseOverride* pOverride : {m_pPoseOverride.get(), m_pRagdollPoseOverride.get()})
    if (pOverride && pOverride->bEnabled) applyPoseOverride(*pOverride, uBoneIndex, local, true);
  if (uBoneIndex < m_vecLocalTransforms.size()) m_vecLocalTransforms[uBoneIndex] = local;
  const Mat4 m = localMatrix(local);
  if (bone.uParent == kNoBone) {
    m_vecBoneAnimatedTransforms[uBoneIndex] = m;
  } else if (bone.uParent < m_vecBoneAnimatedTransforms.size()) {
    m_vecBoneAnimatedTransforms[uBoneIndex] = affineProduct(m_vecBoneAnimatedTransforms[bone.uParent], m);
  } else {
    RW_ASSERT_TEXT("uParentIdx < m_vecBoneAnimatedTransforms.size()");
    m_vecBoneAnimatedTransforms[uBoneIndex] = m;
  }
}

void Skeleton::markDescendantsPending(uint32_t uBoneIndex) {
  for (uint32_t uChild : m_vecBones[uBoneIndex].vecChildren) {
    if (!(uChild < m_vecBones.size())) {
      RW_ASSERT_TEXT("uChildBoneIdx < m_vecBones.size()");
      return;
    }
    m_vecBones[uChild].uFlags |= Bone::Pending;
    markDescendantsPending(uChild);
  }
}

// Brings a bone up to date, ancestors first. Checking the direct parent is enough, because a bone
// loses Pending only after its parent has and a recomputed bone marks its whole subtree. In a
// fully pending chain 0, 1, 2, updating 2 recomputes 0, then 1, then 2.
void Skeleton::updateBone(uint32_t uBoneIndex) {
  if (!(uBoneIndex < m_vecBones.size())) {
    RW_ASSERT_TEXT("uBoneIndex < m_vecBones.size()");
    return;
  }
  const uint32_t uParent = m_vecBones[uBoneIndex].uParent;
  if (uParent != kNoBone) {
    if (!(uParent < m_vecBones.size()))
      RW_ASSERT_TEXT("uParentIdx < m_vecBones.size()");
    else if (m_vecBones[uParent].uFlags & Bone::Pending)
      updateBone(uParent);
  }
  // Tested after the parent's update, which may have just marked this bone. A bone that is not
  // Pending is left alone, so repeated refreshes cost little but also do not notice newer state
  // changes.
  if (!(m_vecBones[uBoneIndex].uFlags & Bone::Pending)) return;
  if (uBoneIndex < m_vecBoneAnimatedTransforms.size()) recomputeBone(uBoneIndex);
  m_vecBones[uBoneIndex].uFlags &= uint8_t(~Bone::Pending);
  markDescendantsPending(uBoneIndex);
}

void Skeleton::refreshBone(uint32_t uNameHash) {
  const uint32_t uIndex = getBoneIndex(uNameHash);
  if (uIndex != kNoBone) updateBone(uIndex);
}

// Binding i goes to slot uFirstSlot + i, sixteen floats each: with first slot 10, binding 2 starts
// at float 192. Returns the number of slots used up, which is smaller than the binding count when
// the buffer ends first.
uint32_t Skeleton::writeBoneMatrices(float* pBuffer, uint32_t uFirstSlot) const {
  for (uint32_t i = 0; i < m_vecBindings.size(); ++i) {
    const uint32_t uSlot = uFirstSlot + i;
    if (!(uSlot < kBoneBufferSlots)) {
      RW_ASSERT_TEXT("uBufferIdx < uBufferSize");
      return i;
    }
    const uint32_t b = i < m_vecBindingBoneIndices.size() ? m_vecBindingBoneIndices[i] : kNoBone;
    if (!(b < m_vecBoneAnimatedTransforms.size())) {
      RW_LOG_ERROR("Failed to access bone animation transform at index: ", b);
      // The slot is left unwritten but still counted, so later bindings keep their positions.
      continue;
    }
    storeSlot(pBuffer + 16 * size_t(uSlot),
              affineProduct(m_vecBoneAnimatedTransforms[b], m_vecBindings[i].offset));
  }
  return uint32_t(m_vecBindings.size());
}

// Does the same for a merged part, using the caller's bindings and the index table from
// mergeSkeletonResource. Both arrays and pOut need uCount entries in the same order.
uint32_t Skeleton::writePartBoneMatrices(Mat4* pOut, Aabb& bounds, const BoneBinding* pBindings,
                                         const uint32_t* pBoneIndices, uint32_t uCount) const {
  for (uint32_t i = 0; i < uCount; ++i) {
    const uint32_t b = pBoneIndices[i];
    if (!(b < m_vecBoneAnimatedTransforms.size())) {
      RW_LOG_ERROR("Failed to access bone bone animation transform at index: ", b);
      continue;
    }
    const Mat4 m = affineProduct(m_vecBoneAnimatedTransforms[b], pBindings[i].offset);
    storeSlot(&pOut[i][0][0], m);
    // Bounds grow by the bone's origin, not by the geometry around it, and are extended rather
    // than reset, so the caller chooses the starting box.
    const Vec3 p(m_vecBoneAnimatedTransforms[b][3]);
    bounds.merge(Aabb::fromMinMax(p, p));
  }
  return uCount;
}
