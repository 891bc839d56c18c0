// Animations: key reduction at import, the import of a scene's channels (missing nodes, combined
// Collada animations, filler tracks of unanimated bones), the packed run-time collection with its
// one key block, sampling, merging, making relative and the name table.
#include "Resources/AnimationCollection.h"
#include "Resources/MeshCache.h"
#include "Resources/MeshResource.h"

#include "support/LogCapture.h"

#include <assimp/scene.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace animation_collection_test {

namespace {

// Single precision serves both glm and the float arithmetic of the scene builder, so angles given
// here agree with the imported ones to the tolerances used below.
constexpr float kPi = 3.14159265358979f;

// glm::angleAxis takes radians, so the degrees are converted first. The result has x = y = 0, z =
// sin(half the angle) and w = cos(half the angle): 90 degrees gives z and w of about 0.7071.
Quat aroundZ(float fDegrees) { return glm::angleAxis(fDegrees * kPi / 180.0f, Vec3(0.0f, 0.0f, 1.0f)); }

TEST(AnimationKeys, VectorKeysThatInterpolationReproducesAreDropped) {
  struct Row {
    const char* szName;
    std::vector<ImportedVectorKey> vecKeys;
    std::vector<float> vecTimes;
  };
  // The middle key of "collinear" is exactly the blend of its neighbours, (1, 0, 0), and goes. For
  // "a corner" the blend would be (0.5, 0.5, 0), far from the key (1, 0, 0), so all three stay.
  // The wobble misses its blend by 0.0005 and still goes, so the comparison has a tolerance. Where
  // no key differs from the first, even the last one is dropped and one key at the first time is
  // left.
  const Row rows[] = {
      {"collinear", {{0, Vec3(0, 0, 0)}, {1, Vec3(1, 0, 0)}, {2, Vec3(2, 0, 0)}}, {0, 2}},
      {"equal values", {{0, Vec3(5, 5, 5)}, {1, Vec3(5, 5, 5)}, {2, Vec3(5, 5, 5)}}, {0}},
      {"a corner", {{0, Vec3(0, 0, 0)}, {1, Vec3(1, 0, 0)}, {2, Vec3(1, 1, 0)}}, {0, 1, 2}},
      {"a long straight run", {{0, Vec3(0)}, {1, Vec3(1)}, {2, Vec3(2)}, {3, Vec3(3)}, {4, Vec3(4)}}, {0, 4}},
      {"a tiny wobble", {{0, Vec3(0, 0, 0)}, {1, Vec3(1, 0.0005f, 0)}, {2, Vec3(2, 0, 0)}}, {0, 2}},
      {"two equal keys", {{0, Vec3(1, 2, 3)}, {3, Vec3(1, 2, 3)}}, {0}},
      {"one key", {{7, Vec3(1, 2, 3)}}, {7}},
      {"none", {}, {}},
  };
  for (const Row& row : rows) {
    std::vector<float> vecTimes, vecValues;
    reducePositionKeys(row.vecKeys, vecTimes, vecValues);
    EXPECT_EQ(vecTimes, row.vecTimes) << row.szName;
    // Values are a flat array of three floats per kept key, so both outputs must shrink together.
    EXPECT_EQ(vecValues.size(), 3 * vecTimes.size()) << row.szName;
  }
  // The kept keys are the originals, not blends.
  std::vector<float> vecTimes, vecValues;
  reducePositionKeys({{0, Vec3(0, 0, 0)}, {1, Vec3(1, 0, 0)}, {2, Vec3(2, 0, 0)}}, vecTimes, vecValues);
  EXPECT_EQ(vecValues, (std::vector<float>{0, 0, 0, 2, 0, 0}));
}

TEST(AnimationKeys, RotationKeysWithinAHundredthOfADegreeAreDropped) {
  struct Row {
    const char* szName;
    float fMiddle; // degrees about z of the middle key, between 0 and 20
    size_t uKept;
  };
  // Halfway in time between 0 and 20 degrees the blend stands at 10 degrees, so the rows miss it
  // by 0, 0.005, 0.05 and 20 degrees. The limit of 0.01 degree falls between the second and the
  // third row. Kept counts are 2 for the two ends alone and 3 when the middle key stays.
  const Row rows[] = {
      {"on the arc", 10.0f, 2},
      {"0.005 degree off", 10.005f, 2},
      {"0.05 degree off", 10.05f, 3},
      {"far off", 30.0f, 3},
  };
  for (const Row& row : rows) {
    std::vector<float> vecTimes, vecValues;
    reduceRotationKeys({{0, aroundZ(0)}, {1, aroundZ(row.fMiddle)}, {2, aroundZ(20)}}, vecTimes, vecValues);
    EXPECT_EQ(vecTimes.size(), row.uKept) << row.szName;
  }
  // Still rotations become one key, stored x, y, z, w; a negated key is not the same rotation here.
  std::vector<float> vecTimes, vecValues;
  reduceRotationKeys({{0, aroundZ(40)}, {1, aroundZ(40)}, {2, aroundZ(40)}}, vecTimes, vecValues);
  ASSERT_EQ(vecTimes.size(), 1u);
  EXPECT_FLOAT_EQ(vecValues[2], aroundZ(40).z);
  EXPECT_FLOAT_EQ(vecValues[3], aroundZ(40).w);
  // The vectors still hold the one key of the call before. A count of 2 shows both that the
  // negated key is kept and that the output is replaced; appending would give 3.
  reduceRotationKeys({{0, aroundZ(40)}, {1, -aroundZ(40)}}, vecTimes, vecValues);
  EXPECT_EQ(vecTimes.size(), 2u);
}

// A scene by hand: root -> Hip -> Knee, with a mesh-bone table naming Hip, Knee and Toe.
struct SceneBuilder {
  // Nodes are made with plain new because the aiScene owns its root and each aiNode deletes its
  // children, so releasing pScene frees the whole tree.
  SceneBuilder() {
    pScene = std::make_unique<aiScene>();
    pScene->mRootNode = new aiNode("root");
    aiNode* pHip = new aiNode("Hip");
    aiNode* pKnee = new aiNode("Knee");
    // Knee is the one node with a rest pose other than the identity: scale 2, a quarter turn about
    // z and a move of (0, 1, 0). Three distinct parts let a test tell that each was taken from the
    // node and put in the right track.
    pKnee->mTransformation =
        aiMatrix4x4(aiVector3D(2, 2, 2), aiQuaternion(aiVector3D(0, 0, 1), kPi / 2), aiVector3D(0, 1, 0));
    pScene->mRootNode->addChildren(1, &pHip);
    pHip->addChildren(1, &pKnee);
    // Toe is a bone without a node in the tree, so there is no rest pose from which a filler track
    // could be made for it.
    for (const char* szBone : {"Hip", "Knee", "Toe"})
      mco.m_vecNodes.push_back({szBone, {}});
  }
  // Makes a channel with position keys alone, their times in ticks; the rotation and scale counts
  // stay zero as aiNodeAnim sets them. An empty list gives a channel without any keys. The caller
  // passes the result to animation(), which puts it under the ownership of an aiAnimation.
  aiNodeAnim* channel(const char* szNode, std::vector<std::pair<double, aiVector3D>> vecPositions) {
    auto* pChannel = new aiNodeAnim;
    pChannel->mNodeName = szNode;
    pChannel->mNumPositionKeys = unsigned(vecPositions.size());
    // The array comes from new[] because the destructor of aiNodeAnim releases it with delete[].
    pChannel->mPositionKeys = vecPositions.empty() ? nullptr : new aiVectorKey[vecPositions.size()];
    for (size_t i = 0; i < vecPositions.size(); ++i)
      pChannel->mPositionKeys[i] = aiVectorKey(vecPositions[i].first, vecPositions[i].second);
    return pChannel;
  }
  // The duration is in ticks, at a fixed 30 ticks a second, so 48 ticks last 1.6 seconds. The
  // animation takes over the channels, but belongs to the scene only once scene() has run.
  void animation(const char* szName, double dDuration, std::vector<aiNodeAnim*> vecChannels) {
    auto* pAnimation = new aiAnimation;
    pAnimation->mName = szName;
    pAnimation->mDuration = dDuration;
    pAnimation->mTicksPerSecond = 30.0;
    pAnimation->mNumChannels = unsigned(vecChannels.size());
    pAnimation->mChannels = new aiNodeAnim*[vecChannels.size()];
    for (size_t i = 0; i < vecChannels.size(); ++i)
      pAnimation->mChannels[i] = vecChannels[i];
    vecAnimations.push_back(pAnimation);
  }
  // Call this once, after the last animation(): it moves the collected pointers into the aiScene,
  // whose destructor then deletes the animations and their channels. An animation added later
  // would not be in the scene's array.
  const aiScene& scene() {
    pScene->mNumAnimations = unsigned(vecAnimations.size());
    pScene->mAnimations = new aiAnimation*[vecAnimations.size()];
    for (size_t i = 0; i < vecAnimations.size(); ++i)
      pScene->mAnimations[i] = vecAnimations[i];
    return *pScene;
  }

  std::unique_ptr<aiScene> pScene;
  // Plain pointers, collected here because the scene needs an array of the final size.
  std::vector<aiAnimation*> vecAnimations;
  MCO mco;
};

// Gives the first channel of that name, or null. The pointer leads into the animation's own
// vector, so it holds only while that vector is left unchanged.
const McoChannel* findChannel(const McoAnimation& animation, const std::string& sName) {
  for (const McoChannel& channel : animation.vecChannels)
    if (channel.sName == sName) return &channel;
  return nullptr;
}

TEST(AnimationImport, ChannelsFillersAndSkippedAnimations) {
  LogCapture log;
  SceneBuilder builder;
  // Each channel is a case of its own: Hip has keys, Ghost names no node of the scene, and Knee
  // names a node but brings no keys. Ghost's place in the list matters, since the warning expected
  // below gives its index, 1.
  builder.animation("walk", 48.0,
                    {builder.channel("Hip", {{0, {0, 0, 0}}, {24, {0, 1, 0}}, {48, {0, 0, 0}}}),
                     builder.channel("Ghost", {{0, {1, 1, 1}}}), builder.channel("Knee", {})});
  // With the Collada argument set to true this one is left out by its name, although its Hip
  // channel could be imported.
  builder.animation("combinedAnim_0", 10.0, {builder.channel("Hip", {{0, {0, 0, 0}}})});
  // Its only channel has no node, so no bone track remains and the animation is dropped with a
  // message.
  builder.animation("empty", 5.0, {builder.channel("Ghost", {{0, {0, 0, 0}}})});
  ASSERT_TRUE(importAnimations(builder.mco, builder.scene(), true));

  ASSERT_EQ(builder.mco.m_vecAnimations.size(), 1u);
  const McoAnimation& walk = builder.mco.m_vecAnimations[0];
  EXPECT_EQ(walk.sName, "walk");
  EXPECT_FLOAT_EQ(walk.fDuration, 1.6f); // seconds: 48 ticks at 30 a second
  const McoChannel* pHip = findChannel(walk, "Hip");
  ASSERT_NE(pHip, nullptr);
  // The ticks 0, 24 and 48 become 0, 0.8 and 1.6 seconds. Key reduction leaves the middle key
  // alone: the blend of the ends is y = 0, while the key has y = 1.
  ASSERT_EQ(pHip->vecPositionTimes.size(), 3u);
  for (size_t i = 0; i < 3; ++i)
    EXPECT_NEAR(pHip->vecPositionTimes[i], 0.8f * float(i), 1e-6f) << "key " << i << " in seconds";
  // Fillers are made per bone, not per kind of key: Hip has a track, so its missing rotations stay
  // missing instead of being taken from the node.
  EXPECT_TRUE(pHip->vecRotationTimes.empty());
  // Knee's channel has no keys at all, so it is skipped and filled from its node's rest pose.
  const McoChannel* pKnee = findChannel(walk, "Knee");
  ASSERT_NE(pKnee, nullptr);
  EXPECT_EQ(pKnee->vecPositionTimes, (std::vector<float>{0}));
  // The arrays are flat, so index 1 is the y of the first position, and index 2 of the rotations
  // is z.
  EXPECT_NEAR(pKnee->vecPositions[1], 1.0f, 1e-5f);
  EXPECT_NEAR(pKnee->vecScales[0], 2.0f, 1e-5f);
  // The quarter turn has z = sin(45 degrees), about 0.7071. The sign is ignored because a
  // quaternion and its negative describe the same rotation, and taking a matrix apart may give
  // either.
  EXPECT_NEAR(std::abs(pKnee->vecRotations[2]), std::sin(kPi / 4), 1e-5f);
  // Toe has no node: no track. Ghost is not in the scene.
  EXPECT_EQ(findChannel(walk, "Toe"), nullptr);
  EXPECT_EQ(findChannel(walk, "Ghost"), nullptr);
  EXPECT_EQ(walk.vecChannels.size(), 2u);

  EXPECT_TRUE(log.warned("Animation: walk channel: 1 could not find node : 'Ghost"));
  EXPECT_TRUE(log.contains("Skiped to import animation 'empty' it has no bone tracks."));
  // A missing node or an animation without tracks is reported but does not count as an error.
  EXPECT_EQ(log.errorCount(), 0u);

  // Outside Collada a "combinedAnim_" animation is an animation like any other.
  SceneBuilder other;
  other.animation("combinedAnim_0", 10.0, {other.channel("Hip", {{0, {0, 0, 0}}})});
  importAnimations(other.mco, other.scene(), false);
  EXPECT_EQ(other.mco.m_vecAnimations.size(), 1u);
}

TEST(AnimationImport, AnAnimationWithKeysThatAreNotFiniteIsRefusedNamingItsFile) {
  LogCapture log;
  SceneBuilder builder;
  const float fNan = std::numeric_limits<float>::quiet_NaN();
  // One NaN in one key is enough to refuse the whole animation, not just that key or channel.
  builder.animation("walk", 48.0, {builder.channel("Hip", {{0, {0, 0, 0}}, {24, {0, fNan, 0}}})});
  // Stands between the two refused ones, so its survival shows that a refusal neither ends the
  // import nor touches its neighbours.
  builder.animation("wave", 10.0, {builder.channel("Hip", {{0, {0, 0, 0}}, {5, {0, 1, 0}}})});
  // Here the keys are finite and the duration is not: the duration is checked as well.
  builder.animation("stretch", std::numeric_limits<double>::infinity(),
                    {builder.channel("Hip", {{0, {0, 0, 0}}})});
  importAnimations(builder.mco, builder.scene(), false, "$GAME_DATA/Mesh/bad.dae");
  ASSERT_EQ(builder.mco.m_vecAnimations.size(), 1u);
  EXPECT_EQ(builder.mco.m_vecAnimations[0].sName, "wave");
  EXPECT_TRUE(log.contains("Refused the animation 'walk' of '$GAME_DATA/Mesh/bad.dae'")) << log.all();
  EXPECT_TRUE(log.contains("Refused the animation 'stretch'")) << log.all();
}

// An animation record with tracks of the given position keys, x as value.
McoAnimation record(const std::string& sName,
                    std::vector<std::pair<std::string, std::vector<float>>> vecTracks) {
  McoAnimation animation;
  animation.sName = sName;
  animation.fDuration = 2.0f;
  for (auto& [sBone, vecX] : vecTracks) {
    McoChannel channel;
    channel.sName = sBone;
    // Key i lies at i seconds, so {0, 10, 20} means x = 0, 10 and 20 at 0, 1 and 2 seconds. The
    // keys go straight into the record without passing the import's reduction, which is why a
    // straight run like this keeps its middle key.
    for (size_t i = 0; i < vecX.size(); ++i) {
      channel.vecPositionTimes.push_back(float(i));
      channel.vecPositions.insert(channel.vecPositions.end(), {vecX[i], 0.0f, 0.0f});
    }
    animation.vecChannels.push_back(std::move(channel));
  }
  return animation;
}

// Animations and tracks are both looked up by this hash, so one helper serves both maps.
uint32_t hashOf(const std::string& sName) { return SkeletonResource::hashName(sName); }

TEST(AnimationCollectionBuild, OneKeyBlockAndSampling) {
  MCO mco;
  mco.m_vecAnimations.push_back(record("run", {{"Hip", {0, 10, 20}}, {"Knee", {7}}}));
  McoChannel& hip = mco.m_vecAnimations[0].vecChannels[0];
  // Times and values must match in number: two times need eight floats, in the order x, y, z, w.
  // The track turns from the identity at 0 to 90 degrees at 2 seconds.
  hip.vecRotationTimes = {0, 2};
  hip.vecRotations = {0, 0, 0, 1, aroundZ(90).x, aroundZ(90).y, aroundZ(90).z, aroundZ(90).w};
  mco.m_vecAnimations.push_back(record("run", {{"Hip", {1, 2}}})); // same name: the later one wins
  mco.m_vecAnimations.push_back(record("idle", {{"Hip", {3}}}));

  std::unique_ptr<AnimationCollection> pCollection;
  std::unique_ptr<AnimationTrackStorage> pStorage;
  buildAnimationCollection(mco, pCollection, pStorage);
  ASSERT_TRUE(pCollection && pStorage);
  // The tracks are Hip and Knee of the first "run", Hip of the second and Hip of "idle"; a
  // replaced animation leaves its tracks in the storage. The block size below comes to 48 + 40 +
  // 32 = 120 bytes, as a key is a float time plus three or four floats. Knee and the Hip of "idle"
  // have one key each and add nothing.
  EXPECT_EQ(pStorage->m_uTrackCount, 4u);
  // 16 per position key and 20 per rotation key of kinds with two or more keys.
  EXPECT_EQ(pStorage->m_uKeyBlockSize, uint64_t(16 * 3 + 20 * 2 + 16 * 2));
  ASSERT_EQ(pCollection->m_mapAnimations.size(), 2u);

  const Animation* pRun = pCollection->find(hashOf("run"));
  ASSERT_NE(pRun, nullptr);
  // The later "run" replaces the earlier one as a whole: Knee is not carried over.
  EXPECT_EQ(pRun->m_mapTracks.size(), 1u);
  // Halfway between 1 and 2 is 1.5; the first "run" would have given 5 here.
  EXPECT_FLOAT_EQ(pRun->m_mapTracks.at(hashOf("Hip"))->samplePosition(0.5f).x, 1.5f);
  EXPECT_EQ(getAnimationName(hashOf("run")), "run");

  // The first "run", through its track in the storage.
  const AnimationTrack& first = pStorage->m_pTracks[0];
  struct Row {
    float fTime;
    float fX;
  };
  // At 1.75 the sample lies three quarters of the way from 10 to 20, so 17.5. Times past the last
  // key hold its value, 20.
  const Row rows[] = {{0.0f, 0.0f},  {0.5f, 5.0f},  {1.0f, 10.0f}, {1.75f, 17.5f},
                      {2.0f, 20.0f}, {5.0f, 20.0f}, {-1.0f, 20.0f}}; // before the first: the last
  for (const Row& row : rows)
    EXPECT_FLOAT_EQ(first.samplePosition(row.fTime).x, row.fX) << row.fTime;
  // One second is half of the two-second turn, so 45 of the 90 degrees.
  EXPECT_NEAR(first.sampleRotation(1.0f).z, aroundZ(45).z, 1e-6f);
  EXPECT_EQ(first.sampleScale(1.0f), Vec3(1.0f)); // no scale keys: the constant
  // One key: inline, whatever the time.
  const AnimationTrack& knee = pStorage->m_pTracks[1];
  // A single key needs no arrays: the count is 1, the time pointer is null and the value sits in
  // the track itself. Code that reads the arrays directly has to check for this first.
  EXPECT_EQ(knee.m_uPositionCount, 1u);
  EXPECT_EQ(knee.m_pPositionTimes, nullptr);
  EXPECT_EQ(knee.samplePosition(100.0f), Vec3(7, 0, 0));
  EXPECT_EQ(knee.sampleRotation(1.0f), Quat(1, 0, 0, 0));
  // Every array lies in the one block.
  const auto* pBegin = reinterpret_cast<const uint8_t*>(pStorage->m_pKeyBlock.get());
  const auto* pTimes = reinterpret_cast<const uint8_t*>(first.m_pRotations);
  EXPECT_GE(pTimes, pBegin);
  // The block's end is one past its last byte, hence "less than" here and "at least" for the
  // start.
  EXPECT_LT(pTimes, pBegin + pStorage->m_uKeyBlockSize);
}

TEST(AnimationCollectionBuild, MergeKeepsTheFirstTrackAndSharesIt) {
  MCO a, b;
  a.m_vecAnimations.push_back(record("wave", {{"Arm", {1, 2}}}));
  b.m_vecAnimations.push_back(record("wave", {{"Arm", {5, 6}}, {"Hand", {9}}}));
  b.m_vecAnimations.push_back(record("nod", {{"Head", {4}}}));
  std::unique_ptr<AnimationCollection> pA, pB;
  std::unique_ptr<AnimationTrackStorage> pStorageA, pStorageB;
  buildAnimationCollection(a, pA, pStorageA);
  buildAnimationCollection(b, pB, pStorageB);

  std::unique_ptr<AnimationCollection> pMerged = AnimationCollection::create(__FILE__, __LINE__);
  // An override of 0 keeps the animations' own names. The order of the two calls matters: for a
  // bone found in both sources, the track merged first stays.
  AnimationCollection::merge(*pMerged, *pA, 0);
  AnimationCollection::merge(*pMerged, *pB, 0);
  ASSERT_EQ(pMerged->m_mapAnimations.size(), 2u);
  const Animation* pWave = pMerged->find(hashOf("wave"));
  ASSERT_NE(pWave, nullptr);
  // Equal addresses show that merge passes on the pointer and copies no keys. The storages must
  // therefore outlive the merged collection.
  EXPECT_EQ(pWave->m_mapTracks.at(hashOf("Arm")), &pStorageA->m_pTracks[0]); // shared, the first's
  EXPECT_EQ(pWave->m_mapTracks.size(), 2u);                                  // Hand added

  // Under an override, every source animation becomes the one named animation.
  std::unique_ptr<AnimationCollection> pOne = AnimationCollection::create(__FILE__, __LINE__);
  // The return value is the hash the animations were stored under.
  EXPECT_EQ(AnimationCollection::merge(*pOne, *pB, 77u), 77u);
  ASSERT_EQ(pOne->m_mapAnimations.size(), 1u);
  EXPECT_EQ(pOne->find(77u)->m_uNameHash, 77u);
  // Arm and Hand of "wave" and Head of "nod" end up side by side in the one animation.
  EXPECT_EQ(pOne->find(77u)->m_mapTracks.size(), 3u);
  // Names come from a table looked up by hash. Zero and unknown hashes get a readable placeholder,
  // so the result can go straight into a message.
  EXPECT_EQ(getAnimationName(0), "<empty>");
  EXPECT_EQ(getAnimationName(12345u), "<Unknown animation name hash>");
}

TEST(AnimationCollectionBuild, MakeRelativeConvertsOnceAgainstTheReferenceSkeleton) {
  MeshResource reference;
  reference.m_bManagerDestruction = true;
  MCO skeleton;
  McoBone bone;
  bone.sName = "Arm";
  bone.matrix = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 3, 0, 0, 1}; // translation (3, 0, 0)
  skeleton.m_vecBones.push_back(bone);
  reference.m_pSkeleton = SkeletonResource::createFromMco(skeleton);

  MCO mco;
  // The tracks cover both ways of storing positions, since "wave" has Arm keys in the block and
  // "hold" has a single inline one. Other has no bone in the reference skeleton.
  mco.m_vecAnimations.push_back(record("wave", {{"Arm", {5, 6}}, {"Other", {9}}}));
  mco.m_vecAnimations.push_back(record("hold", {{"Arm", {4}}}));
  std::unique_ptr<AnimationCollection> pCollection;
  std::unique_ptr<AnimationTrackStorage> pStorage;
  buildAnimationCollection(mco, pCollection, pStorage);
  // A second collection sharing the wave track.
  std::unique_ptr<AnimationCollection> pShared = AnimationCollection::create(__FILE__, __LINE__);
  AnimationCollection::merge(*pShared, *pCollection, 0);

  LogCapture log(LogCapture::Asserts::Apart);
  ASSERT_TRUE(AnimationCollection::makeRelative(*pCollection, reference));
  const AnimationTrack* pArm = pCollection->find(hashOf("wave"))->m_mapTracks.at(hashOf("Arm"));
  // The bone's translation is subtracted from each key: 5 - 3 = 2 and 6 - 3 = 3.
  EXPECT_EQ(pArm->m_pPositions[0].x, 2.0f);
  EXPECT_EQ(pArm->m_pPositions[1].x, 3.0f);
  // The inline constant has to be converted too: 4 - 3 = 1.
  EXPECT_EQ(pCollection->find(hashOf("hold"))->m_mapTracks.at(hashOf("Arm"))->m_constantPosition.x, 1.0f);
  // Without a matching bone there is nothing to subtract, so the track keeps its 9.
  EXPECT_EQ(pCollection->find(hashOf("wave"))->m_mapTracks.at(hashOf("Other"))->m_constantPosition.x, 9.0f);
  // The mark sits on the track itself, so that every collection sharing the track can see it.
  EXPECT_TRUE(pArm->m_uFlags & AnimationTrack::Relative);
  // A second time: refused, nothing changes.
  EXPECT_FALSE(AnimationCollection::makeRelative(*pCollection, reference));
  EXPECT_EQ(pArm->m_pPositions[0].x, 2.0f);
  // The other collection's copy of the animation is not relative yet, but its shared track is and
  // is not converted again.
  ASSERT_TRUE(AnimationCollection::makeRelative(*pShared, reference));
  // The call succeeds because this collection's animation was not yet converted, while the marked
  // track is passed over. Subtracting a second time would give 2 - 3 = -1.
  EXPECT_EQ(pArm->m_pPositions[0].x, 2.0f);
  EXPECT_TRUE(log.asserts().empty());
}

TEST(AnimationCollectionBuild, AMeshKeepsItsCollectionWithTheFlagWordsMarks) {
  struct Row {
    uint64_t uFlags;
    bool bLooping, bReference;
  };
  // The two marks are separate bits of the flag word and can be set together.
  const Row rows[] = {
      {0, false, false},
      {MeshFlags::MESH_ANIM_LOOPING, true, false},
      {MeshFlags::MESH_ANIM_REFERENCE | MeshFlags::MESH_ANIM_LOOPING, true, true},
  };
  for (const Row& row : rows) {
    // The flag word travels in the MCO, so it is given at construction, before buildFromMco reads
    // it.
    MCO mco(row.uFlags);
    mco.m_vecAnimations.push_back(record("spin", {{"Hub", {0, 1}}}));
    mco.m_vecAnimations.push_back(record("stop", {{"Hub", {1}}}));
    MeshResource mesh;
    mesh.m_bManagerDestruction = true;
    ASSERT_TRUE(mesh.buildFromMco(mco, "$GAME_DATA/Mesh/hub.dae"));
    ASSERT_NE(mesh.m_pAnimations, nullptr);
    ASSERT_EQ(mesh.m_pAnimations->m_mapAnimations.size(), 2u);
    // The flags belong to the whole mesh file, so each of its animations must carry the same
    // marks.
    for (const auto& [uKey, animation] : mesh.m_pAnimations->m_mapAnimations) {
      EXPECT_EQ(animation.m_bLooping, row.bLooping) << row.uFlags;
      EXPECT_EQ(animation.m_bReference, row.bReference) << row.uFlags;
    }
  }
  MeshResource still;
  still.m_bManagerDestruction = true;
  ASSERT_TRUE(still.buildFromMco(MCO(0), "$GAME_DATA/Mesh/still.dae"));
  // A mesh without animations builds successfully and has no collection at all, so users of
  // m_pAnimations must be ready for null.
  EXPECT_EQ(still.m_pAnimations, nullptr);
}

} // namespace

} // namespace animation_collection_test
