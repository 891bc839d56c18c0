#pragma once
// Bone keyframe animations of model files. The import turns a scene's animations into the cache
// object's records (keys reduced, every mesh bone covered); a finished mesh resource packs them
// into an AnimationCollection (name hash -> Animation, each bone name hash -> AnimationTrack) over
// one AnimationTrackStorage that owns every track and one block with all key data. Collections
// merged from it only point at its tracks, so the mesh resource outlives them. Key times and
// durations are in the file's own key units.
//
// Import and build run inside a mesh load (any thread, each on its own data); merging and making
// relative on the thread that builds renderables; the animation name table from any thread.
#include "core/math/MathTypes.h"

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class MCO;
class MeshResource;
struct McoChannel;
struct aiScene;

// One bone in one animation. A kind with one key keeps it inline without its time; a kind with
// two or more points at its times and values in the storage's key block.
struct AnimationTrack {
  enum : uint32_t { Relative = 0x1 }; // the keys are deltas against a reference skeleton

  uint32_t m_uFlags = 0;
  uint32_t m_uPositionCount = 0;
  uint32_t m_uRotationCount = 0;
  uint32_t m_uScaleCount = 0;
  float* m_pPositionTimes = nullptr;
  float* m_pRotationTimes = nullptr;
  float* m_pScaleTimes = nullptr;
  Vec3 m_constantPosition{0.0f};
  Vec3* m_pPositions = nullptr;
  Quat m_constantRotation{1.0f, 0.0f, 0.0f, 0.0f};
  Quat* m_pRotations = nullptr;
  Vec3 m_constantScale{1.0f};
  Vec3* m_pScales = nullptr;

  // Before the first key, and at or after the last, the last key's value.
  Vec3 samplePosition(float fTime) const;
  Quat sampleRotation(float fTime) const;
  Vec3 sampleScale(float fTime) const;
};

struct Animation {
  std::unordered_map<uint32_t, AnimationTrack*> m_mapTracks; // by bone name hash; not owned
  uint32_t m_uNameHash = 0;
  float m_fDuration = 0.0f;
  bool m_bLooping = false;
  bool m_bReference = false; // replaces the bind pose instead of adding to it
  bool m_bRelative = false;
};

// Every track of one build and the one block that holds all their keys.
struct AnimationTrackStorage {
  std::unique_ptr<AnimationTrack[]> m_pTracks;
  uint32_t m_uTrackCount = 0;
  std::unique_ptr<float[]> m_pKeyBlock; // every size is a whole number of floats
  uint64_t m_uKeyBlockSize = 0;         // bytes
};

class AnimationCollection {
public:
  // A new, empty collection; the caller's place names it in a failure message.
  static std::unique_ptr<AnimationCollection> create(const char* szFile, int iLine);
  // Adds the source's animations to the destination, each under the override when it is not 0
  // (so all of them become one animation), else under its own key. An animation the destination
  // has gains only the bone tracks it lacks. Tracks are shared. Returns the last key used.
  static uint32_t merge(AnimationCollection& destination, const AnimationCollection& source,
                        uint32_t uNameOverride);
  // Makes every track a delta against the reference mesh's skeleton, once: false, and nothing
  // changed, when the collection already has a relative reference.
  static bool makeRelative(AnimationCollection& collection, const MeshResource& reference);

  const Animation* find(uint32_t uNameHash) const;

  const MeshResource* m_pRelativeReference = nullptr;
  std::unordered_map<uint32_t, Animation> m_mapAnimations;
};

// The import's key reduction: keys that interpolation of their neighbours reproduces are dropped
// (squared distance below 1.0000001e-6 for vectors, 0.01 degree for rotations); a kind that does
// not move keeps one key. Output times as floats, values appended to the flat value list (three
// floats a vector, x, y, z, w a rotation).
struct ImportedVectorKey {
  double dTime = 0.0;
  Vec3 value{0.0f};
};
struct ImportedRotationKey {
  double dTime = 0.0;
  Quat value{1.0f, 0.0f, 0.0f, 0.0f};
};
void reducePositionKeys(const std::vector<ImportedVectorKey>& vecKeys, std::vector<float>& vecTimes,
                        std::vector<float>& vecValues);
void reduceRotationKeys(const std::vector<ImportedRotationKey>& vecKeys, std::vector<float>& vecTimes,
                        std::vector<float>& vecValues);

// Appends the scene's animations to the cache object (skipping "combinedAnim_" ones when asked,
// as for Collada files); every mesh bone without a channel gets a one-key track of its node's rest
// transform. Channels whose node is not in the scene are left out with a warning; an animation with
// a duration, key time or key value that is not finite is refused whole (logged naming the file).
bool importAnimations(MCO& mco, const aiScene& scene, bool bSkipCombined, const std::string& sFile = {});

// The run-time form of the cache object's animations; both results are the caller's. Looping and
// reference flags are false.
void buildAnimationCollection(const MCO& mco, std::unique_ptr<AnimationCollection>& pCollection,
                              std::unique_ptr<AnimationTrackStorage>& pStorage);

// The program-wide animation name table (its own lock).
void registerAnimationName(const std::string& sName);
// "<empty>" for 0, "<Unknown animation name hash>" for a hash never registered.
std::string getAnimationName(uint32_t uNameHash);
