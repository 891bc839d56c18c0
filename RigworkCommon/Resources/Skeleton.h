#pragma once
// The run-time bone hierarchy of one animated object (an animated part, a character's mesh, its
// garments, a preview): bones built from a skeleton resource and merged with further ones, one
// animation state per animation bound to it, two optional per-bone override sets, and the
// model-space matrix of every bone after the last pose evaluation. Bones and animations are looked
// up by the XXH32 hash of their names (SkeletonResource::hashName), never by text.
//
// One thread at a time (the one that animates and draws the owner); nothing is locked.
#include "Resources/AnimationCollection.h"
#include "core/math/Aabb.h"
#include "core/math/MathTypes.h"

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

class SkeletonResource;
struct SkeletonBone;
struct SkeletonNode;

// An effect an animation state fires when its play time crosses the event's time.
struct AnimationEvent {
  float fTime = 0.0f;
  float fWeight = 0.0f; // the least state weight at which it fires
  std::string sEffectName;
  std::string sBoneName = "root_jnt";
  bool bAttached = false;
  // The owner's parameter data, handed on untouched: the animated mesh keeps the effect's
  // parameter map (`ParamMap`, by name hash) there; null without parameters.
  std::shared_ptr<const void> pParameters{};
};

// One animation's play state on a skeleton.
struct SkeletonAnimation {
  std::vector<AnimationEvent> vecEvents;
  Animation animation; // a copy; its tracks belong to the collection's storage
  // Masked blending: a bone whose mask bits share a bit with these takes the masked weight factor,
  // every other bone the unmasked one; 0 switches masking off.
  uint32_t uMaskBits = 0;
  float fMaskedWeight = 0.0f;
  float fUnmaskedWeight = 0.0f;
  float fWeight = 1.0f;
  float fTime = 0.0f;
  float fPreviousTime = 0.0f; // -1: not set since a reset
  bool bActive = false;
  bool bLooping = false;
  // The animation's track of each bone by bone index, as the skeleton last matched them: the pose
  // is evaluated every frame over every bone and state, a name look-up there costs more than the
  // sampling. Empty until matched; the skeleton drops it when its bones or the animation change.
  std::vector<const AnimationTrack*> vecBoneTracks;

  uint32_t getNameHash() const { return animation.m_uNameHash; }
  bool hasTracks() const { return !animation.m_mapTracks.empty(); }
  // The animation's duration, 1 for a state without tracks.
  float getDuration() const { return animation.m_mapTracks.empty() ? 1.0f : animation.m_fDuration; }
  // A looping state wraps the time into [0, duration); another clamps it there (NaN gives 0). The
  // previous time becomes the time before the call (the raw new time right after a reset).
  void setTime(float fNewTime);
  void setWeightMask(uint32_t uBits, float fMasked, float fUnmasked) {
    uMaskBits = uBits;
    fMaskedWeight = fMasked;
    fUnmaskedWeight = fUnmasked;
  }
  // Copies of the events whose time lies between the previous and the current time (across the
  // wrap of a looping state) and whose weight the state's reaches; none unless active with tracks.
  std::vector<AnimationEvent> collectEvents() const;
};

// Per-bone wanted local rotations and translations laid over the animated pose.
struct PoseOverride {
  std::unordered_map<uint32_t, Quat> mapRotations;
  std::unordered_map<uint32_t, Vec3> mapPositions;
  bool bEnabled = false;
  float fWeight = 1.0f;

  // The identity rotation or a zero vector removes the bone's entry.
  void setBoneRotation(uint32_t uNameHash, const Quat& rotation);
  void setBonePosition(uint32_t uNameHash, const Vec3& position);
  void removeRotation(uint32_t uNameHash) { mapRotations.erase(uNameHash); }
  void clear() { mapRotations.clear(); }
};

class Skeleton {
public:
  static constexpr uint32_t kNoBone = ~0u;
  // A shared bone buffer holds this many 64-byte skinning matrices.
  static constexpr uint32_t kBoneBufferSlots = 1024;

  struct Bone {
    enum : uint8_t { Pending = 0x1, NodeSpaceKeys = 0x2 };
    std::vector<uint32_t> vecChildren;
    Vec3 bindTranslation{0.0f};
    float fBindLength = 0.0f;
    Quat bindRotation{1.0f, 0.0f, 0.0f, 0.0f};
    Quat inverseBindRotation{1.0f, 0.0f, 0.0f, 0.0f};
    Vec3 bindScale{1.0f};
    uint32_t uMaskBits = 0;
    const SkeletonBone* pSourceNode = nullptr; // the resource outlives the skeleton's use of it
    uint32_t uNameHash = 0;
    uint32_t uParent = kNoBone;
    uint8_t uFlags = 0;
    // Keys of skeletons read from ".mesh" files are in the bone's node space.
    bool bNodeSpaceKeys = false;
  };

  struct BoneBinding {
    std::string sName;
    uint32_t uNameHash = 0;
    Mat4 offset{1.0f}; // mesh space into bone space
  };

  struct BoneLocalTransform {
    Quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
    Vec3 translation{0.0f};
    Vec3 scale{1.0f};
  };

  Skeleton() = default;
  Skeleton(const Skeleton&) = delete;
  Skeleton& operator=(const Skeleton&) = delete;

  // Rebuilds the bones and the bindings from the resource's hierarchy (a parent before its
  // children); states keep their animations, times and weights but lose their events.
  void setSkeletonResource(const SkeletonResource& resource);
  // Adds the bones of a further resource (a garment) that the skeleton lacks under its matching
  // bones and binds that resource's mesh bones into the caller's array (at most uCount). False,
  // and nothing changed, when the resource's root is no bone of the skeleton.
  bool mergeSkeletonResource(const SkeletonResource& resource, uint32_t* pBoneIndices, uint32_t uCount);
  // Each known state takes the collection's animation of its name (or an empty one); a state is
  // appended for every animation not yet known (inactive, weight 1, time 0).
  void setAnimationCollection(const AnimationCollection& collection);

  bool hasBone(uint32_t uNameHash) const { return m_mapBoneIndices.count(uNameHash) != 0; }
  uint32_t getBoneIndex(uint32_t uNameHash) const;
  size_t getBoneCount() const { return m_vecBones.size(); }
  const std::vector<Bone>& getBones() const { return m_vecBones; }
  Bone* findBone(uint32_t uNameHash);
  const Bone* findBone(uint32_t uNameHash) const;
  const Bone* findParentBone(uint32_t uNameHash) const;
  // The bone's model-space matrix as of the last evaluation; the identity for an unknown bone.
  Mat4 getBoneAnimatedTransform(uint32_t uNameHash) const;
  const std::vector<Mat4>& getBoneAnimatedTransforms() const { return m_vecBoneAnimatedTransforms; }
  const std::vector<BoneLocalTransform>& getLocalTransforms() const { return m_vecLocalTransforms; }
  // The model-space bind matrix (translation x rotation x scale from the root down).
  Mat4 getBoneBindTransform(uint32_t uNameHash) const;
  Mat4 computeBindTransform(const Bone& bone) const;
  // Mask bit 0 on the bone and all its descendants.
  void setBoneMask(Bone& bone);
  void clearBoneMask(Bone& bone);

  // The state of an animation; created (empty, inactive, weight 1) when asked, else null when
  // unknown. Creating states may move the others.
  SkeletonAnimation* getAnimation(uint32_t uNameHash, bool bCreate);
  const SkeletonAnimation* findAnimation(uint32_t uNameHash) const;
  size_t getAnimationCount() const { return m_vecAnimations.size(); }
  std::vector<SkeletonAnimation>& getAnimations() { return m_vecAnimations; }
  // Every state inactive, time 0, weight 0 and previous time -1.
  void resetAnimations();
  void stopAllAnimations();
  // (name hash, weight) of every state whose weight is above the float epsilon, in state order.
  std::vector<std::pair<uint32_t, float>> getActiveAnimations() const;

  // Reference states, bind pose, weighted states in order, the two override slots, then the
  // model matrices root first. All results are in model space.
  void evaluatePose();
  // Brings one bone (and its pending ancestors) up to date with the current overrides.
  void updateBone(uint32_t uBoneIndex);
  void refreshBone(uint32_t uNameHash);

  // The first override slot (lifts, previews, the seated ragdoll) and the second (free ragdolls),
  // created empty and disabled on first use.
  PoseOverride* getPoseOverride();
  PoseOverride* getRagdollPoseOverride();
  void destroyPoseOverride() { m_pPoseOverride.reset(); }

  // Skinning matrices of the skeleton's own bindings into a shared bone buffer of
  // kBoneBufferSlots 16-float slots from uFirstSlot on; returns how many were written.
  uint32_t writeBoneMatrices(float* pBuffer, uint32_t uFirstSlot) const;
  // Skinning matrices of one mesh part (its bindings and bone indices); bounds grow by the bones'
  // positions. Returns uCount.
  uint32_t writePartBoneMatrices(Mat4* pOut, Aabb& bounds, const BoneBinding* pBindings,
                                 const uint32_t* pBoneIndices, uint32_t uCount) const;
  const std::vector<BoneBinding>& getBindings() const { return m_vecBindings; }
  const std::vector<uint32_t>& getBindingBoneIndices() const { return m_vecBindingBoneIndices; }

  // The bindings of a resource's mesh bones (name, hash, offset matrix).
  static std::vector<BoneBinding> makeBindings(const SkeletonResource& resource);

private:
  void addNode(const SkeletonBone& node, uint32_t uParent);
  void mergeNode(const SkeletonBone& node, uint32_t uBone);
  void bindBones(const SkeletonResource& resource, uint32_t* pOut, uint32_t uCount) const;
  void applyPoseOverride(const PoseOverride& poseOverride, uint32_t uBone, BoneLocalTransform& local,
                         bool bSkipLight) const;
  void recomputeBone(uint32_t uBoneIndex);
  // The state's tracks by bone index, matched again when the bone count changed.
  const std::vector<const AnimationTrack*>& boneTracks(SkeletonAnimation& state) const;
  void markDescendantsPending(uint32_t uBoneIndex);
  Mat4 localMatrix(const BoneLocalTransform& local) const;
  static void setBindRotation(Bone& bone, const Quat& rotation);

  std::vector<Bone> m_vecBones;
  std::unordered_map<uint32_t, uint32_t> m_mapBoneIndices;
  std::vector<BoneLocalTransform> m_vecLocalTransforms;
  std::vector<Mat4> m_vecBoneAnimatedTransforms;
  std::vector<uint32_t> m_vecBindingBoneIndices;
  std::vector<BoneBinding> m_vecBindings;
  std::unique_ptr<PoseOverride> m_pPoseOverride;
  std::unique_ptr<PoseOverride> m_pRagdollPoseOverride;
  std::vector<SkeletonAnimation> m_vecAnimations;
  std::vector<uint32_t> m_vecReferenceAnimations;
  std::unordered_map<uint32_t, uint32_t> m_mapAnimationIndices;
};
