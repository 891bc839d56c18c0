#pragma once
// The run-time bone hierarchy of one animated object (an animated part so far): bones built from a
// skeleton resource, one animation state per animation bound to it, and the model-space matrix of
// every bone after the last pose evaluation. Bones and animations are looked up by the XXH32 hash
// of their names (SkeletonResource::hashName), never by text.
//
// The least of the animated skeleton: no merging of further resources, no masks, reference
// animations, pose overrides, events or skinning matrices yet.
//
// One thread at a time (the one that animates and draws the owner).
#include "Resources/AnimationCollection.h"
#include "core/math/MathTypes.h"

#include <cstdint>
#include <unordered_map>
#include <vector>

class SkeletonResource;
struct SkeletonBone;

// One animation's play state on a skeleton.
struct SkeletonAnimation {
  Animation animation; // a copy; its tracks belong to the collection's storage
  float fWeight = 1.0f;
  float fTime = 0.0f;
  float fPreviousTime = 0.0f; // -1: not set since a reset
  bool bActive = false;
  bool bLooping = false;

  uint32_t getNameHash() const { return animation.m_uNameHash; }
  // The animation's duration, 1 for a state without tracks.
  float getDuration() const { return animation.m_mapTracks.empty() ? 1.0f : animation.m_fDuration; }
  // A looping state wraps the time into [0, duration); another clamps it there (NaN gives 0).
  void setTime(float fNewTime);
};

class Skeleton {
public:
  static constexpr uint32_t kNoBone = ~0u;

  struct Bone {
    std::vector<uint32_t> vecChildren;
    Vec3 bindTranslation{0.0f};
    float fBindLength = 0.0f;
    Quat bindRotation{1.0f, 0.0f, 0.0f, 0.0f};
    Quat inverseBindRotation{1.0f, 0.0f, 0.0f, 0.0f};
    Vec3 bindScale{1.0f};
    uint32_t uNameHash = 0;
    uint32_t uParent = kNoBone;
    // Keys of skeletons read from ".mesh" files are in the bone's node space.
    bool bNodeSpaceKeys = false;
  };

  // Rebuilds the bones from the resource's hierarchy (a parent before its children); states stay.
  void setSkeletonResource(const SkeletonResource& resource);
  // A state for every animation of the collection not yet known (inactive, weight 1, time 0).
  void setAnimationCollection(const AnimationCollection& collection);

  bool hasBone(uint32_t uNameHash) const { return m_mapBoneIndices.count(uNameHash) != 0; }
  uint32_t getBoneIndex(uint32_t uNameHash) const;
  size_t getBoneCount() const { return m_vecBones.size(); }
  const Bone* findBone(uint32_t uNameHash) const;
  // The bone's model-space matrix as of the last evaluation; the identity for an unknown bone.
  Mat4 getBoneAnimatedTransform(uint32_t uNameHash) const;

  // The state of an animation; created (empty, inactive, weight 1) when asked, else null when
  // unknown. Creating states may move the others.
  SkeletonAnimation* getAnimation(uint32_t uNameHash, bool bCreate);
  const SkeletonAnimation* findAnimation(uint32_t uNameHash) const;
  size_t getAnimationCount() const { return m_vecAnimations.size(); }

  // Bind pose, then every active state with tracks added in state order (weight 1 exactly: full
  // deltas; otherwise slerped and scaled by the weight), then the model matrices root first.
  void evaluatePose();

private:
  void addBone(const SkeletonBone& source, uint32_t uParent);

  std::vector<Bone> m_vecBones;
  std::unordered_map<uint32_t, uint32_t> m_mapBoneIndices;
  std::vector<Mat4> m_vecBoneAnimatedTransforms;
  std::vector<SkeletonAnimation> m_vecAnimations;
  std::unordered_map<uint32_t, uint32_t> m_mapAnimationIndices;
};
