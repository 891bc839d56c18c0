/*
 * Reduces imported keyframes, packs them into shared memory, and samples, merges and rebases the
 * result. importAnimations fills the cache object's channels through the two reduce functions;
 * buildAnimationCollection then copies those channels into one key block and one track array, and
 * indexes them by name hash. Animations hold plain pointers into that storage, so merge copies
 * pointers rather than keys, and makeRelative rewrites keys in place for whichever collections
 * share them. The storage therefore has to outlive the collections, and the flag on a track guards
 * against a second conversion. Names are reachable from their hashes only after
 * registerAnimationName, which the build calls for each animation.
 */
#include "Resources/AnimationCollection.h"

#include "Resources/MeshCache.h"
#include "Resources/MeshResource.h"
#include "Resources/SkeletonResource.h"

#include "core/Assert.h"
#include "core/Console.h"
#include "core/Log.h"

#include <assimp/scene.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <new>
#include <unordered_set>

namespace {

// Being squared, this stands for a distance of about 0.001 units; comparisons use the dot product
// of the difference and need no square root.
constexpr float kVectorTolerance = 1.0000001e-6f;    // squared distance
constexpr double kRotationTolerance = 0.00017453292; // 0.01 degree in radians

// Written as a weighted sum, so a fraction of 0 gives a and a fraction of 1 gives b without
// rounding error.
Vec3 lerp(const Vec3& a, const Vec3& b, float f) { return (1.0f - f) * a + f * b; }
Quat slerp(const Quat& a, const Quat& b, float f) { return glm::slerp(a, b, f); }

// The segment of t among n >= 2 increasing times, or n - 1 with fraction 0 when t lies before the
// first key or at or after the last.
template <typename T, typename Blend>
T sampleKeys(uint32_t uCount, const float* pTimes, const T* pValues, const T& constant, float fTime,
             Blend blend) {
  // With no key the constant is the track's default, with one key it is that key's value; the
  // pointers are unused in both cases and may be null.
  if (uCount <= 1) return constant;
  if (pTimes == nullptr || pValues == nullptr) {
    RW_ASSERT_TEXT("vecKeys != nullptr");
    return constant;
  }
  // Searches segments, not keys: segment i runs from key i up to but not including key i + 1, so
  // the last index is n - 2. The indices are signed because iHigh drops to -1 when the time lies
  // before the first key.
  int64_t iLow = 0, iHigh = int64_t(uCount) - 2;
  while (iLow <= iHigh) {
    const int64_t iMid = iLow + (iHigh - iLow) / 2;
    // With times 0, 1, 2 and t = 1.5, segment 0 fails since 1.5 is not below 1, iLow becomes 1,
    // and segment 1 matches with f = (1.5 - 1) / (2 - 1) = 0.5. The half-open test also means the
    // divisor is above 0 whenever it is reached.
    if (pTimes[iMid] <= fTime && fTime < pTimes[iMid + 1]) {
      const float f = (fTime - pTimes[iMid]) / (pTimes[iMid + 1] - pTimes[iMid]);
      return blend(pValues[iMid], pValues[iMid + 1], f);
    }
    if (fTime > pTimes[iMid])
      iLow = iMid + 1;
    else
      iHigh = iMid - 1;
  }
  return pValues[uCount - 1];
}

// The angle between two rotations, in double so that 0.01 degree is still told apart from 0.
double angleBetween(const Quat& a, const Quat& b) {
  // The cosine of 0.01 degree is about 1 - 1.5e-8, while floats just below 1 are 6e-8 apart, so a
  // float sum would round it to 1 and the angle to 0.
  const double dDot = double(a.x) * b.x + double(a.y) * b.y + double(a.z) * b.z + double(a.w) * b.w;
  const double dLengths = (double(a.x) * a.x + double(a.y) * a.y + double(a.z) * a.z + double(a.w) * a.w) *
                          (double(b.x) * b.x + double(b.y) * b.y + double(b.z) * b.z + double(b.w) * b.w);
  // A zero quaternion has no direction to compare; returning 0 makes it count as equal to the
  // other one and avoids dividing by zero.
  if (dLengths == 0.0) {
    RW_ASSERT_TEXT("fS != 0.0f");
    return 0.0;
  }
  // Dividing by the lengths lets quaternions that are not quite unit length compare correctly. The
  // clamp is needed because rounding can push the ratio just past 1, where acos returns NaN.
  return std::acos(std::clamp(dDot / std::sqrt(dLengths), -1.0, 1.0));
}

struct NameTable {
  std::mutex mutex;
  std::unordered_map<uint32_t, std::string> mapNames;
};
// A function-local static is built on first use, and the language makes that first use
// thread-safe, so names can be registered from any thread without a set-up call.
NameTable& nameTable() {
  static NameTable table;
  return table;
}

} // namespace

// The three samplers share one search and differ only in arrays and blend: positions and scales
// blend linearly, rotations along the arc. Each kind has its own key count and times, so one may
// be constant while another moves.
Vec3 AnimationTrack::samplePosition(float fTime) const {
  return sampleKeys(m_uPositionCount, m_pPositionTimes, m_pPositions, m_constantPosition, fTime, lerp);
}
Quat AnimationTrack::sampleRotation(float fTime) const {
  return sampleKeys(m_uRotationCount, m_pRotationTimes, m_pRotations, m_constantRotation, fTime, slerp);
}
Vec3 AnimationTrack::sampleScale(float fTime) const {
  return sampleKeys(m_uScaleCount, m_pScaleTimes, m_pScales, m_constantScale, fTime, lerp);
}

// Allocation failure gives a null pointer and a log line instead of an exception, so callers have
// to test the result.
std::unique_ptr<AnimationCollection> AnimationCollection::create(const char* szFile, int iLine) {
  std::unique_ptr<AnimationCollection> pCollection(new (std::nothrow) AnimationCollection);
  if (!pCollection)
    RW_LOG_ERROR("Single memory allocation failed (", sizeof(AnimationCollection), " bytes) at ", szFile, ":",
                 iLine);
  return pCollection;
}

// The pointer stays valid while further animations are merged in, since unordered_map does not
// move its elements on a rehash; it ends with the entry or the collection.
const Animation* AnimationCollection::find(uint32_t uNameHash) const {
  const auto it = m_mapAnimations.find(uNameHash);
  return it == m_mapAnimations.end() ? nullptr : &it->second;
}

// Returns 0 for an empty source. The map has no defined order, so without an override the returned
// key is only meaningful for a source with one animation; with an override, which of several
// source animations supplies a bone both have is equally undefined.
uint32_t AnimationCollection::merge(AnimationCollection& destination, const AnimationCollection& source,
                                    uint32_t uNameOverride) {
  uint32_t uKey = 0;
  for (const auto& [uSourceKey, animation] : source.m_mapAnimations) {
    uKey = uNameOverride != 0 ? uNameOverride : uSourceKey;
    // Copying the animation copies its track pointers, not the tracks. If the key exists, nothing
    // is copied here and the destination keeps its own duration and flags; the loop below only
    // fills in missing bones.
    auto [it, bNew] = destination.m_mapAnimations.try_emplace(uKey, animation);
    if (!bNew)
      for (const auto& [uBone, pTrack] : animation.m_mapTracks)
        it->second.m_mapTracks.try_emplace(uBone, pTrack);
    // The copy carries the source's hash, which differs from the key under an override, so it is
    // set again to keep hash and key equal.
    it->second.m_uNameHash = uKey;
  }
  return uKey;
}

// Rewrites the shared tracks in place, so other collections that point at them see the deltas too.
// Scale keys are left as they are, as are the tracks of bones the skeleton does not have; those
// also stay without the Relative flag. The reference is kept as a plain pointer and not owned.
bool AnimationCollection::makeRelative(AnimationCollection& collection, const MeshResource& reference) {
  if (collection.m_pRelativeReference != nullptr) return false;
  collection.m_pRelativeReference = &reference;
  const SkeletonResource* pSkeleton = reference.m_pSkeleton.get();
  for (auto& [uKey, animation] : collection.m_mapAnimations) {
    // merge copies this flag along with the animation, so an animation taken from a collection
    // that was already converted arrives here with it set.
    if (animation.m_bRelative) {
      RW_ASSERT_TEXT("!animation.m_bRelative");
      continue;
    }
    // Set before the skeleton test: without a skeleton the animation is still marked relative
    // although its keys stay unchanged.
    animation.m_bRelative = true;
    if (pSkeleton == nullptr) continue;
    for (auto& [uBone, pTrack] : animation.m_mapTracks) {
      const SkeletonBone* pNode = pSkeleton->findBone(uBone);
      // A track shared with another collection is converted once.
      if (pNode == nullptr || (pTrack->m_uFlags & AnimationTrack::Relative)) continue;
      pTrack->m_uFlags |= AnimationTrack::Relative;
      // The key count decides where the values live: two or more are in the key block, one is
      // inline, and none leaves only the default constant, which is not converted. A bone
      // translation of (0, 2, 0) turns a key of (0, 2.5, 0) into (0, 0.5, 0).
      if (pTrack->m_uPositionCount >= 2) {
        for (uint32_t i = 0; i < pTrack->m_uPositionCount; ++i)
          pTrack->m_pPositions[i] -= pNode->translation;
      } else if (pTrack->m_uPositionCount == 1) {
        pTrack->m_constantPosition -= pNode->translation;
      }
      if (pTrack->m_uRotationCount >= 2) {
        // The inverse is multiplied on the left, so the delta is expressed in the bone's own
        // reference frame. Quaternion products do not commute; swapping the operands would give a
        // different delta.
        for (uint32_t i = 0; i < pTrack->m_uRotationCount; ++i)
          pTrack->m_pRotations[i] = pNode->inverseRotation * pTrack->m_pRotations[i];
      } else if (pTrack->m_uRotationCount == 1) {
        pTrack->m_constantRotation = pNode->inverseRotation * pTrack->m_constantRotation;
      }
    }
  }
  return true;
}

// Drops every key that interpolating its neighbours reproduces within tolerance, and a second key
// equal to the first. fnKeeps(a, b, next, f) says whether b must stay between a and next; fnSame
// compares the two keys of a two-key track.
template <typename Value, typename Imported, typename Keeps, typename Same, typename Append>
void reduceKeys(const std::vector<Imported>& vecKeys, std::vector<float>& vecTimes,
                std::vector<float>& vecValues, Keeps fnKeeps, Same fnSame, Append fnAppend) {
  // Time and value travel together so that replacing or removing a key cannot put the two output
  // lists out of step.
  struct Key {
    float fTime;
    Value value;
  };
  std::vector<Key> vecOut;
  vecOut.reserve(vecKeys.size());
  for (size_t i = 0; i < vecKeys.size(); ++i) {
    const Key key{float(vecKeys[i].dTime), vecKeys[i].value};
    // The first two keys go in untested, because a test needs a key on both sides of the one in
    // question.
    if (i < 2 || vecOut.size() < 2) {
      vecOut.push_back(key);
      continue;
    }
    const Key& a = vecOut[vecOut.size() - 2];
    const Key& b = vecOut.back();
    // Where b lies between a and the new key, as a fraction of time. For x = 0, 1, 2, 5 at times
    // 0, 1, 2, 3, the third key gives f = 0.5 and an interpolated 1, equal to b, so it replaces b.
    // The fourth gives f = 2/3 and 3.33 against 2, so b stays; the output holds times 0, 2, 3.
    const float f = (b.fTime - a.fTime) / (key.fTime - a.fTime);
    if (fnKeeps(a.value, b.value, key.value, f))
      vecOut.push_back(key);
    else
      vecOut.back() = key; // b is what interpolating a and the new key gives
  }
  // A channel that does not move has shrunk to its first and last key by now. Dropping the second
  // leaves one key, which the build stores inline without using the key block.
  if (vecOut.size() == 2 && fnSame(vecOut[0].value, vecOut[1].value)) vecOut.pop_back();
  // Whatever the caller's lists held is discarded, so an empty input gives empty lists.
  vecTimes.clear();
  vecValues.clear();
  for (const Key& key : vecOut) {
    vecTimes.push_back(key.fTime);
    fnAppend(vecValues, key.value);
  }
}

// Serves scale keys as well as positions, with the same tolerance for both.
void reducePositionKeys(const std::vector<ImportedVectorKey>& vecKeys, std::vector<float>& vecTimes,
                        std::vector<float>& vecValues) {
  reduceKeys<Vec3>(
      vecKeys, vecTimes, vecValues,
      [](const Vec3& a, const Vec3& b, const Vec3& next, float f) {
        const Vec3 error = b - lerp(a, next, f);
        // This test and the one for two-key tracks split at the same value: an error exactly at
        // the tolerance counts as movement in both.
        return glm::dot(error, error) >= kVectorTolerance;
      },
      [](const Vec3& a, const Vec3& b) { return glm::dot(b - a, b - a) < kVectorTolerance; },
      [](std::vector<float>& vec, const Vec3& v) {
        vec.insert(vec.end(), {v.x, v.y, v.z});
      });
}

void reduceRotationKeys(const std::vector<ImportedRotationKey>& vecKeys, std::vector<float>& vecTimes,
                        std::vector<float>& vecValues) {
  reduceKeys<Quat>(
      vecKeys, vecTimes, vecValues,
      // Not made absolute: a key that is the negation of the interpolated one is kept.
      [](const Quat& a, const Quat& b, const Quat& next, float f) {
        return angleBetween(slerp(a, next, f), b) >= kRotationTolerance;
      },
      [](const Quat& a, const Quat& b) { return angleBetween(a, b) < kRotationTolerance; },
      [](std::vector<float>& vec, const Quat& q) {
        // The flat list puts w last, while the Quat constructor takes it first; the build reorders
        // the four when it reads them back.
        vec.insert(vec.end(), {q.x, q.y, q.z, q.w});
      });
}

namespace {

// Whether every key time and value of the channel, and so every pose it gives, is a number.
bool channelIsFinite(const aiNodeAnim& channel) {
  const auto finite = [](double d) { return std::isfinite(d); };
  for (unsigned k = 0; k < channel.mNumPositionKeys; ++k) {
    const aiVectorKey& key = channel.mPositionKeys[k];
    if (!finite(key.mTime) || !finite(key.mValue.x) || !finite(key.mValue.y) || !finite(key.mValue.z))
      return false;
  }
  for (unsigned k = 0; k < channel.mNumRotationKeys; ++k) {
    const aiQuatKey& key = channel.mRotationKeys[k];
    if (!finite(key.mTime) || !finite(key.mValue.w) || !finite(key.mValue.x) || !finite(key.mValue.y) ||
        !finite(key.mValue.z))
      return false;
  }
  for (unsigned k = 0; k < channel.mNumScalingKeys; ++k) {
    const aiVectorKey& key = channel.mScalingKeys[k];
    if (!finite(key.mTime) || !finite(key.mValue.x) || !finite(key.mValue.y) || !finite(key.mValue.z))
      return false;
  }
  return true;
}

} // namespace

bool importAnimations(MCO& mco, const aiScene& scene, bool bSkipCombined, const std::string& sFile) {
  for (unsigned a = 0; a < scene.mNumAnimations; ++a) {
    const aiAnimation* pAnimation = scene.mAnimations[a];
    if (pAnimation == nullptr) continue;
    McoAnimation animation;
    animation.sName = pAnimation->mName.C_Str();
    // Key times are kept in seconds: a file's ticks (milliseconds for Collada) over its ticks a
    // second (one tick a second when the file gives none).
    const double dTicksPerSecond =
        std::isfinite(pAnimation->mTicksPerSecond) && pAnimation->mTicksPerSecond > 0.0
            ? pAnimation->mTicksPerSecond
            : 1.0;
    // One factor is applied to the duration and to the key times alike, which keeps them on the
    // same scale. At 24 ticks a second, a duration of 48 ticks becomes 2 seconds.
    const double dSeconds = 1.0 / dTicksPerSecond;
    animation.fDuration = float(pAnimation->mDuration * dSeconds);
    // Tested before the finiteness check, so a combined animation is passed over without an error
    // in the log, even if its data is bad.
    if (bSkipCombined && animation.sName.find("combinedAnim_") != std::string::npos) continue;
    // A time or value that is not a number would reach every pose the animation gives.
    bool bFinite = std::isfinite(animation.fDuration) && animation.fDuration >= 0.0f;
    for (unsigned h = 0; bFinite && h < pAnimation->mNumChannels; ++h)
      bFinite = pAnimation->mChannels[h] == nullptr || channelIsFinite(*pAnimation->mChannels[h]);
    if (!bFinite) {
      RW_LOG_ERROR("Refused the animation '", animation.sName, "' of '", sFile,
                   "': a duration, key time or key value is not a finite number");
      continue;
    }
    // Node names that already have a channel. The rest-pose pass below consults it so that an
    // animated bone is not given a second, still track.
    std::unordered_set<std::string> setTracks;
    for (unsigned h = 0; h < pAnimation->mNumChannels; ++h) {
      const aiNodeAnim* pChannel = pAnimation->mChannels[h];
      if (pChannel == nullptr) continue;
      const std::string sNode = pChannel->mNodeName.C_Str();
      if (scene.mRootNode == nullptr || scene.mRootNode->FindNode(pChannel->mNodeName) == nullptr) {
        RW_LOG_WARNING("Animation: ", animation.sName, " channel: ", h, " could not find node : '", sNode);
        continue;
      }
      // A channel without keys is not entered in the set, so a mesh bone of that name still gets
      // its rest transform below.
      if (pChannel->mNumPositionKeys == 0 && pChannel->mNumRotationKeys == 0 &&
          pChannel->mNumScalingKeys == 0)
        continue;
      McoChannel channel;
      channel.sName = sNode;
      std::vector<ImportedVectorKey> vecVectors;
      for (unsigned k = 0; k < pChannel->mNumPositionKeys; ++k) {
        const aiVectorKey& key = pChannel->mPositionKeys[k];
        vecVectors.push_back({key.mTime * dSeconds, Vec3(key.mValue.x, key.mValue.y, key.mValue.z)});
      }
      reducePositionKeys(vecVectors, channel.vecPositionTimes, channel.vecPositions);
      std::vector<ImportedRotationKey> vecRotations;
      for (unsigned k = 0; k < pChannel->mNumRotationKeys; ++k) {
        const aiQuatKey& key = pChannel->mRotationKeys[k];
        vecRotations.push_back(
            {key.mTime * dSeconds, Quat(key.mValue.w, key.mValue.x, key.mValue.y, key.mValue.z)});
      }
      reduceRotationKeys(vecRotations, channel.vecRotationTimes, channel.vecRotations);
      // The vector is shared with the position keys; without clearing it they would be reduced
      // again as scale keys.
      vecVectors.clear();
      for (unsigned k = 0; k < pChannel->mNumScalingKeys; ++k) {
        const aiVectorKey& key = pChannel->mScalingKeys[k];
        vecVectors.push_back({key.mTime * dSeconds, Vec3(key.mValue.x, key.mValue.y, key.mValue.z)});
      }
      reducePositionKeys(vecVectors, channel.vecScaleTimes, channel.vecScales);
      setTracks.insert(channel.sName);
      animation.vecChannels.push_back(std::move(channel));
    }
    // Has to come before the rest-pose pass, which would otherwise fill the list and let an
    // animation with no usable channel through.
    if (animation.vecChannels.empty()) {
      UTILS::logInfo(UTILS::LogColour::Progress, UTILS::concat("Skiped to import animation '",
                                                               animation.sName, "' it has no bone tracks."));
      continue;
    }
    // Every mesh bone is driven: one without a channel holds its node's rest transform. A bone
    // without a node in the scene gets no track.
    for (const McoNode& bone : mco.m_vecNodes) {
      if (bone.sName.empty() || setTracks.count(bone.sName)) continue;
      const aiNode* pNode = scene.mRootNode ? scene.mRootNode->FindNode(bone.sName.c_str()) : nullptr;
      if (pNode == nullptr) continue;
      aiVector3D scale, position;
      aiQuaternion rotation;
      // The node's transform is relative to its parent. Splitting it gives one key of each kind at
      // time 0, which the build turns into inline constants.
      pNode->mTransformation.Decompose(scale, rotation, position);
      McoChannel channel;
      channel.sName = bone.sName;
      channel.vecPositionTimes = {0.0f};
      channel.vecPositions = {position.x, position.y, position.z};
      channel.vecRotationTimes = {0.0f};
      channel.vecRotations = {rotation.x, rotation.y, rotation.z, rotation.w};
      channel.vecScaleTimes = {0.0f};
      channel.vecScales = {scale.x, scale.y, scale.z};
      // Entered so that a second mesh bone of the same name does not add another track.
      setTracks.insert(bone.sName);
      animation.vecChannels.push_back(std::move(channel));
    }
    mco.m_vecAnimations.push_back(std::move(animation));
  }
  // Refused and skipped animations do not change the result; they show only in the log.
  return true;
}

// Works in two passes: the first adds up the exact size, the second hands out pieces of a single
// block in the same order. When an allocation here is reported as failed, pCollection is null and
// pStorage is present but empty.
void buildAnimationCollection(const MCO& mco, std::unique_ptr<AnimationCollection>& pCollection,
                              std::unique_ptr<AnimationTrackStorage>& pStorage) {
  uint32_t uTotalTrackCount = 0;
  uint64_t uSize = 0;
  for (const McoAnimation& animation : mco.m_vecAnimations)
    for (const McoChannel& channel : animation.vecChannels) {
      ++uTotalTrackCount;
      // A vector key takes 4 bytes of time and 12 of value, a rotation key 4 and 16. Three
      // position keys and two rotation keys need 48 + 40 = 88 bytes, or 22 floats. Kinds with
      // fewer than two keys take nothing.
      if (channel.vecPositionTimes.size() >= 2) uSize += 16 * channel.vecPositionTimes.size();
      if (channel.vecRotationTimes.size() >= 2) uSize += 20 * channel.vecRotationTimes.size();
      if (channel.vecScaleTimes.size() >= 2) uSize += 16 * channel.vecScaleTimes.size();
    }
  pCollection = AnimationCollection::create(__FILE__, __LINE__);
  pStorage = std::make_unique<AnimationTrackStorage>();
  if (!pCollection) return;
  // Every size is a whole number of floats, so the block is one float array.
  std::unique_ptr<float[]> pBlock(new (std::nothrow) float[std::max<uint64_t>(uSize / 4, 1)]());
  // At least one element is requested even when there are no tracks, so a null pointer can only
  // mean failure.
  std::unique_ptr<AnimationTrack[]> pTracks(new (std::nothrow)
                                                AnimationTrack[std::max(uTotalTrackCount, 1u)]);
  if (!pBlock || !pTracks) {
    RW_LOG_ERROR("Linear memory allocation failed (", uSize, " bytes of animation keys)");
    pCollection.reset();
    return;
  }
  uint64_t uOffset = 0; // bytes handed out
  // Hands out the next bytes of the block. The offset is in bytes but the pointer steps in floats,
  // hence the division by 4; requests must be multiples of 4.
  auto take = [&](size_t uBytes) -> float* {
    float* p = pBlock.get() + uOffset / 4;
    uOffset += uBytes;
    if (uOffset > uSize) RW_ASSERT_TEXT("m_uOffset <= m_uSize");
    return p;
  };
  auto fillVectors = [&](const std::vector<float>& vecTimes, const std::vector<float>& vecValues,
                         uint32_t& uCount, float*& pTimes, Vec3*& pValues, Vec3& constant) {
    // The shorter list decides the count, so lists of unequal length are not read past their end.
    uCount = uint32_t(std::min(vecTimes.size(), vecValues.size() / 3));
    if (uCount == 1) constant = Vec3(vecValues[0], vecValues[1], vecValues[2]);
    if (uCount < 2) return;
    pTimes = take(size_t(uCount) * 4);
    std::memcpy(pTimes, vecTimes.data(), size_t(uCount) * 4);
    // Times are laid out first and values straight after them. The cast relies on Vec3 being three
    // packed floats, 12 bytes in all.
    pValues = reinterpret_cast<Vec3*>(take(size_t(uCount) * 12));
    std::memcpy(static_cast<void*>(pValues), vecValues.data(), size_t(uCount) * 12);
  };
  uint32_t uTotalTrackOffset = 0;
  for (const McoAnimation& imported : mco.m_vecAnimations) {
    Animation animation;
    for (const McoChannel& channel : imported.vecChannels) {
      if (uTotalTrackOffset >= uTotalTrackCount) {
        RW_ASSERT_TEXT("uTotalTrackOffset < uTotalTrackCount");
        break;
      }
      AnimationTrack& track = pTracks[uTotalTrackOffset++];
      fillVectors(channel.vecPositionTimes, channel.vecPositions, track.m_uPositionCount,
                  track.m_pPositionTimes, track.m_pPositions, track.m_constantPosition);
      // A kind without keys keeps the track's default: no translation, the identity rotation or a
      // scale of 1, not the node's rest value.
      track.m_uRotationCount =
          uint32_t(std::min(channel.vecRotationTimes.size(), channel.vecRotations.size() / 4));
      const float* pRotation = channel.vecRotations.data();
      if (track.m_uRotationCount == 1)
        track.m_constantRotation = Quat(pRotation[3], pRotation[0], pRotation[1], pRotation[2]);
      if (track.m_uRotationCount >= 2) {
        track.m_pRotationTimes = take(size_t(track.m_uRotationCount) * 4);
        std::memcpy(track.m_pRotationTimes, channel.vecRotationTimes.data(),
                    size_t(track.m_uRotationCount) * 4);
        track.m_pRotations = reinterpret_cast<Quat*>(take(size_t(track.m_uRotationCount) * 16));
        // Copied one at a time, not as a block, because the list is ordered x, y, z, w and the
        // constructor expects w first.
        for (uint32_t i = 0; i < track.m_uRotationCount; ++i)
          track.m_pRotations[i] =
              Quat(pRotation[4 * i + 3], pRotation[4 * i], pRotation[4 * i + 1], pRotation[4 * i + 2]);
      }
      fillVectors(channel.vecScaleTimes, channel.vecScales, track.m_uScaleCount, track.m_pScaleTimes,
                  track.m_pScales, track.m_constantScale);
      // If two channels name the same bone, the later one takes the entry; the earlier track keeps
      // its place in the array but is not reachable from the map.
      animation.m_mapTracks[SkeletonResource::hashName(channel.sName)] = &track;
    }
    registerAnimationName(imported.sName);
    animation.m_uNameHash = SkeletonResource::hashName(imported.sName);
    animation.m_fDuration = imported.fDuration;
    // Animations of the same name share a hash, and the last one replaces those before it.
    pCollection->m_mapAnimations[animation.m_uNameHash] = std::move(animation);
  }
  if (uOffset != uSize) RW_ASSERT_TEXT("trackAllocator.m_uSize == trackAllocator.m_uOffset");
  // Moving the owners does not move the arrays, so the track pointers in the maps and the key
  // pointers in the tracks remain valid.
  pStorage->m_pTracks = std::move(pTracks);
  pStorage->m_uTrackCount = uTotalTrackCount;
  pStorage->m_pKeyBlock = std::move(pBlock);
  pStorage->m_uKeyBlockSize = uSize;
}

void registerAnimationName(const std::string& sName) {
  NameTable& table = nameTable();
  std::lock_guard<std::mutex> lock(table.mutex);
  table.mapNames[SkeletonResource::hashName(sName)] = sName;
}

// Returns a copy because the table's string may be overwritten by another thread once the lock is
// released.
std::string getAnimationName(uint32_t uNameHash) {
  if (uNameHash == 0) return "<empty>";
  NameTable& table = nameTable();
  std::lock_guard<std::mutex> lock(table.mutex);
  const auto it = table.mapNames.find(uNameHash);
  return it == table.mapNames.end() ? std::string("<Unknown animation name hash>") : it->second;
}
