// The run-time skeleton: bones from a resource, animation states and their times, and the pose
// they give each bone.
#include "Resources/Skeleton.h"
#include "support/LogCapture.h"
#include "support/TestSkeletons.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace skeleton_test {

namespace {

// Bones and animations are looked up by the hash of their name, so the tests keep the two bone
// hashes they need most and hash the rest on the spot.
const uint32_t kRoot = SkeletonResource::hashName("j_root");
const uint32_t kLid = SkeletonResource::hashName("j_lid");

// Compares each component with a small tolerance, since a turned bone's position comes out of
// float rotation maths and need not be exact. The label names the row that failed.
void expectNear(const Vec3& actual, const Vec3& expected, const char* szWhat) {
  EXPECT_NEAR(actual.x, expected.x, 1e-5f) << szWhat;
  EXPECT_NEAR(actual.y, expected.y, 1e-5f) << szWhat;
  EXPECT_NEAR(actual.z, expected.z, 1e-5f) << szWhat;
}

TEST(Skeleton, AStateTimeWrapsWhenLoopingAndIsClampedOtherwise) {
  TestSkeleton test;
  Skeleton skeleton;
  skeleton.setSkeletonResource(test.resource);
  skeleton.setAnimationCollection(test.collection);
  struct Row {
    const char* szWhat;
    const char* szAnimation;
    bool bLooping;
    float fTime, fExpected;
  } const rows[] = {
      {"looping past the end", "open", true, 3.0f, 1.0f},
      {"looping before the start", "open", true, -0.5f, 1.5f},
      {"clamped past the end", "open", false, 3.0f, 2.0f},
      {"clamped before the start", "open", false, -1.0f, 0.0f},
      {"not a number", "open", false, std::numeric_limits<float>::quiet_NaN(), 0.0f},
      {"inside", "open", false, 0.5f, 0.5f},
      {"a state without tracks lasts 1", "made", false, 1.5f, 1.0f},
  };
  // The second argument asks for a missing state to be created. The loop passes false, so the row
  // for "made" would get a null pointer without this call.
  ASSERT_NE(skeleton.getAnimation(SkeletonResource::hashName("made"), true), nullptr);
  for (const Row& row : rows) {
    SkeletonAnimation* pState = skeleton.getAnimation(SkeletonResource::hashName(row.szAnimation), false);
    ASSERT_NE(pState, nullptr) << row.szWhat;
    // The looping flag is set before the time, because setTime picks wrapping or clamping when it
    // is called. With a duration of 2, a time of 3 wraps to 1 when looping and stops at 2
    // otherwise; -0.5 wraps to 1.5.
    pState->bLooping = row.bLooping;
    pState->setTime(row.fTime);
    EXPECT_FLOAT_EQ(pState->fTime, row.fExpected) << row.szWhat;
  }
  // The rows above rest on this length of 2. An animation that the collection lacks gives null
  // when creation is not asked for.
  EXPECT_FLOAT_EQ(skeleton.findAnimation(SkeletonResource::hashName("open"))->getDuration(), 2.0f);
  EXPECT_EQ(skeleton.getAnimation(SkeletonResource::hashName("shut"), false), nullptr);
}

TEST(Skeleton, ActiveStatesMoveTheBonesByTheirWeight) {
  TestSkeleton test;
  struct Row {
    const char* szWhat;
    bool bOpenActive;
    float fOpenWeight, fOpenTime;
    bool bTipActive;
    // The lid rests 4 above the root and "open" lifts it by 4 more over its 2 seconds. Half the
    // time at full weight and the full time at half weight both add 2, giving 6. "tip" turns up
    // into minus y, so a height of 4 becomes y = -4 and the fully lifted 8 becomes y = -8.
    Vec3 lid; // in the model
  } const rows[] = {
      {"nothing plays: the bind pose", false, 1.0f, 2.0f, false, {1.0f, 0.0f, 4.0f}},
      {"halfway open", true, 1.0f, 1.0f, false, {1.0f, 0.0f, 6.0f}},
      {"fully open at half weight", true, 0.5f, 2.0f, false, {1.0f, 0.0f, 6.0f}},
      {"no weight, no move", true, 0.0f, 2.0f, false, {1.0f, 0.0f, 4.0f}},
      {"a turned root takes its child along", false, 1.0f, 0.0f, true, {1.0f, -4.0f, 0.0f}},
      {"both: the lifted lid turned with the root", true, 1.0f, 2.0f, true, {1.0f, -8.0f, 0.0f}},
  };
  // A new skeleton for each row, so that weights, times and active flags cannot carry over from
  // the row before.
  for (const Row& row : rows) {
    Skeleton skeleton;
    skeleton.setSkeletonResource(test.resource);
    skeleton.setAnimationCollection(test.collection);
    SkeletonAnimation* pOpen = skeleton.getAnimation(SkeletonResource::hashName("open"), false);
    SkeletonAnimation* pTip = skeleton.getAnimation(SkeletonResource::hashName("tip"), false);
    ASSERT_NE(pOpen, nullptr);
    ASSERT_NE(pTip, nullptr);
    pOpen->bActive = row.bOpenActive;
    pOpen->fWeight = row.fOpenWeight;
    pOpen->setTime(row.fOpenTime);
    pTip->bActive = row.bTipActive;
    skeleton.evaluatePose();
    // Column 3 of a glm matrix holds the translation, which is the bone's position in the model.
    expectNear(Vec3(skeleton.getBoneAnimatedTransform(kLid)[3]), row.lid, row.szWhat);
    // The root's own position is the same in each row: turning a bone moves what hangs below it,
    // not the bone itself.
    expectNear(Vec3(skeleton.getBoneAnimatedTransform(kRoot)[3]), Vec3(1.0f, 0.0f, 0.0f), row.szWhat);
  }
}

// The pose follows the tracks the states hold now: a collection set again, or the bones set again,
// after poses were evaluated.
TEST(Skeleton, ThePoseFollowsACollectionOrBonesSetAgain) {
  TestSkeleton test;
  Skeleton skeleton;
  skeleton.setSkeletonResource(test.resource);
  skeleton.setAnimationCollection(test.collection);
  // Fetches the state again on each call, so no pointer is held across a change of collection or
  // bones, and sets its flag, weight and time afresh.
  const auto openHalfway = [&] {
    SkeletonAnimation* pOpen = skeleton.getAnimation(SkeletonResource::hashName("open"), false);
    ASSERT_NE(pOpen, nullptr);
    pOpen->bActive = true;
    pOpen->fWeight = 1.0f;
    pOpen->setTime(1.0f);
    skeleton.evaluatePose();
  };
  openHalfway();
  expectNear(Vec3(skeleton.getBoneAnimatedTransform(kLid)[3]), {1.0f, 0.0f, 6.0f}, "opened");

  // The same animation turning the root as "tip" does, without its lid track: the lid is turned
  // along, not lifted.
  AnimationCollection turned = test.collection;
  // The edits go into a copy, because test.collection is set again further down and must still
  // have its lid track then.
  Animation& open = turned.m_mapAnimations[SkeletonResource::hashName("open")];
  open.m_mapTracks.clear();
  open.m_mapTracks[kRoot] =
      test.collection.m_mapAnimations[SkeletonResource::hashName("tip")].m_mapTracks[kRoot];
  skeleton.setAnimationCollection(turned);
  openHalfway();
  // A lid track left over from the first collection would still add its halfway lift of 2 and put
  // the lid at y = -6.
  expectNear(Vec3(skeleton.getBoneAnimatedTransform(kLid)[3]), {1.0f, -4.0f, 0.0f}, "turned, not lifted");

  // The first collection again, then the bones again: the lid opens as before.
  skeleton.setAnimationCollection(test.collection);
  // Here the bones are set after the collection, the reverse of the order at the start, and the
  // tracks must still find their bones.
  skeleton.setSkeletonResource(test.resource);
  openHalfway();
  expectNear(Vec3(skeleton.getBoneAnimatedTransform(kLid)[3]), {1.0f, 0.0f, 6.0f}, "opened again");
}

TEST(Skeleton, UnknownBonesAndRepeatedNames) {
  TestSkeleton test;
  // A second bone named like the root: it and what hangs below it are left out, with a message.
  SkeletonBone twin = test.resource.m_pBones[0];
  // The copy brings the root's child list along. Left in place, it would lead from the lid to the
  // twin and back to the lid, a loop without end.
  twin.vecChildren.clear();
  test.resource.m_pBones[1].vecChildren.push_back(&twin);
  LogCapture log{LogCapture::Asserts::Apart};
  Skeleton skeleton;
  skeleton.setSkeletonResource(test.resource);
  skeleton.evaluatePose();
  EXPECT_EQ(skeleton.getBoneCount(), 2u);
  EXPECT_NE(log.all().find("There is already a bone with the name: 'j_root' in this skeleton!"),
            std::string::npos)
      << log.all();
  EXPECT_TRUE(skeleton.hasBone(kLid));
  EXPECT_EQ(skeleton.getBoneIndex(kLid), 1u);
  EXPECT_FALSE(skeleton.hasBone(SkeletonResource::hashName("j_handle")));
  // An unknown bone gets the kNoBone index and an identity transform, so callers can use the
  // matrix without asking hasBone first.
  EXPECT_EQ(skeleton.getBoneIndex(SkeletonResource::hashName("j_handle")), Skeleton::kNoBone);
  EXPECT_EQ(glm::mat4(skeleton.getBoneAnimatedTransform(SkeletonResource::hashName("j_handle"))),
            glm::mat4(1.0f));
}

} // namespace

} // namespace skeleton_test
