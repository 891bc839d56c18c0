// Blending on a small rig (root, spine above it, arm beside the spine, leg below the root): weights,
// masks, scales and two states on one bone; reference states, pose overrides and the single-bone
// update; events fired at their frames; skinning matrices written to a shared bone buffer and read
// back; a garment's skeleton merged into the body's.
#include "Resources/Skeleton.h"
#include "Resources/SkeletonResource.h"
#include "support/LogCapture.h"

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

namespace skeleton_blend_test {

namespace {

// Skeletons, states, masks and overrides are addressed by name hash, so nearly every call in these
// tests goes through this shorthand.
uint32_t h(const char* sz) { return SkeletonResource::hashName(sz); }

// Turns the x axis onto +y, so the y component of a bone's x axis shows how much of the turn was
// applied.
const Quat kQuarterZ = glm::angleAxis(glm::radians(90.0f), Vec3(0.0f, 0.0f, 1.0f));

// Bones in a resource, linked by name; bindings (mesh bones) are the inverse bind model matrices.
struct Rig {
  // Each bone is a (name, parent name) pair. A parent must be listed before its children, because
  // only earlier bones are searched, and names must be unique, because the search does not stop at
  // the first match. The first bone becomes the root; its empty parent name matches nothing.
  Rig(const std::vector<std::pair<std::string, std::string>>& vecBones, const std::vector<Vec3>& vecPositions,
      const std::vector<std::string>& vecMeshBones) {
    // Sized once before the loop, since bones keep pointers to one another inside this storage and
    // a later growth could move them. For the same reason a copied Rig would still point into the
    // original's bones.
    resource.m_pBones.resize(vecBones.size());
    for (size_t i = 0; i < vecBones.size(); ++i) {
      SkeletonBone& bone = resource.m_pBones[i];
      bone.name = vecBones[i].first;
      bone.uNameHash = h(bone.name.c_str());
      bone.setLocalPose(vecPositions[i], Quat(1, 0, 0, 0), Vec3(1.0f));
      for (size_t j = 0; j < i; ++j)
        if (resource.m_pBones[j].name == vecBones[i].second) {
          bone.pParent = &resource.m_pBones[j];
          resource.m_pBones[j].vecChildren.push_back(&bone);
        }
    }
    resource.m_pRootBone = &resource.m_pBones[0];
    resource.m_uBoneCount = uint32_t(vecBones.size());
    resource.m_pNodes.resize(vecMeshBones.size());
    for (size_t i = 0; i < vecMeshBones.size(); ++i) {
      SkeletonNode& node = resource.m_pNodes[i];
      node.name = vecMeshBones[i];
      node.uNameHash = h(node.name.c_str());
      // Adding up translations along the parent chain gives the model position only because each
      // bind rotation is the identity and each bind scale is 1. For the arm this is (1,0,0) +
      // (0,0,1) + (0,0,0) = (1,0,1), so its inverse bind matrix moves by (-1,0,-1). If findBone
      // gives null, the loop does not run and the matrix stays the identity.
      Vec3 model(0.0f);
      for (const SkeletonBone* p = resource.findBone(node.uNameHash); p; p = p->pParent)
        model += p->translation;
      const glm::mat4 inverseBind = glm::translate(glm::mat4(1.0f), -model);
      // 64 bytes are the 16 floats of a glm matrix, column after column, with the translation in
      // the last column.
      std::memcpy(node.matrix, &inverseBind[0][0], 64);
    }
    resource.m_uNodeCount = uint32_t(vecMeshBones.size());
  }
  SkeletonResource resource;
};

// Bone order is root 0, spine 1, arm 2, leg 3, and the mesh bones use the same order. The tests
// rely on these numbers when they index local transforms and buffer slots.
Rig makeBody() {
  return Rig({{"root", ""}, {"spine", "root"}, {"arm", "spine"}, {"leg", "root"}},
             {Vec3(0.0f), Vec3(0, 0, 1), Vec3(1, 0, 0), Vec3(0, 0, -1)}, {"root", "spine", "arm", "leg"});
}

// Constant one-key tracks (position, rotation, scale), named animations of them.
struct Animations {
  // Adds a track to the named animation and creates the animation on first use. Calling it again
  // with another bone extends the same animation, while the same bone would replace its earlier
  // track; the duration is set again each time.
  AnimationTrack& track(const char* szAnimation, const char* szBone, float fDuration = 1.0f) {
    tracks.emplace_back();
    Animation& animation = collection.m_mapAnimations[h(szAnimation)];
    animation.m_uNameHash = h(szAnimation);
    animation.m_fDuration = fDuration;
    animation.m_mapTracks[h(szBone)] = &tracks.back();
    return tracks.back();
  }
  // The collection holds pointers to these tracks. A deque leaves existing elements in place when
  // it grows at the end, whereas a vector could move them and leave the pointers dangling.
  std::deque<AnimationTrack> tracks;
  AnimationCollection collection;
};

// Keys are poses relative to the parent, not offsets; a state contributes the difference between
// its key and the bind pose. For lift that is 3 - 1 = 2. Tracks meant to change only rotation or
// scale therefore repeat the bone's bind position, or they would move it as well.
Animations makeAnimations() {
  Animations a;
  a.track("lift", "spine").m_constantPosition = Vec3(0, 0, 3);  // spine up by 2
  a.track("raise", "spine").m_constantPosition = Vec3(0, 0, 2); // spine up by 1
  AnimationTrack& swing = a.track("swing", "arm");
  swing.m_constantPosition = Vec3(1, 0, 0);
  swing.m_constantRotation = kQuarterZ;
  AnimationTrack& grow = a.track("grow", "leg");
  grow.m_constantPosition = Vec3(0, 0, -1);
  grow.m_constantScale = Vec3(2.0f);
  AnimationTrack& triple = a.track("triple", "leg");
  triple.m_constantPosition = Vec3(0, 0, -1);
  triple.m_constantScale = Vec3(3.0f);
  a.track("walk", "root").m_constantPosition = Vec3(0.0f);
  a.collection.m_mapAnimations[h("walk")].m_bLooping = true;
  AnimationTrack& stance = a.track("stance", "spine");
  stance.m_constantPosition = Vec3(0, 0, 5);
  // Set after the track call, which creates the map entry. As a reference animation, stance
  // replaces the pose that other states are measured from instead of adding to it.
  a.collection.m_mapAnimations[h("stance")].m_bReference = true;
  return a;
}

void expectNear(const Vec3& actual, const Vec3& expected, const std::string& sWhat) {
  EXPECT_NEAR(actual.x, expected.x, 1e-5f) << sWhat;
  EXPECT_NEAR(actual.y, expected.y, 1e-5f) << sWhat;
  EXPECT_NEAR(actual.z, expected.z, 1e-5f) << sWhat;
}

// Reads the translation column of the animated matrix, so the result is in model space and
// includes what the parents do: lifting the spine lifts the arm too.
Vec3 position(const Skeleton& skeleton, const char* szBone) {
  return Vec3(skeleton.getBoneAnimatedTransform(h(szBone))[3]);
}

// One state's settings for a row. Left out, the mask fields are zero and the plain weight applies;
// with uMask set, bones inside the skeleton's bone mask take fMasked and the others fUnmasked.
struct Play {
  const char* szName;
  float fWeight;
  uint32_t uMask = 0;
  float fMasked = 0.0f, fUnmasked = 0.0f;
};

TEST(SkeletonBlending, WeightsMasksAndScalesGiveTheTablesPose) {
  struct Row {
    const char* szWhat;
    std::vector<Play> vecPlays;
    // Positions are in model space. Half a lift gives 1 + 0.5 * 2 = 2 for the spine, and lift with
    // raise gives 1 + 2 + 1 = 4; the arm has the same height in each row because it hangs on the
    // spine.
    Vec3 spine, arm;
    // Scale follows its own rule. Half a grow still gives the full 2. With grow at 1 and triple at
    // 0.5 the expected 4.5 is 1.5 * 3, where 1.5 lies halfway between the bind scale 1 and the 2
    // left by grow.
    float fLegScale;
  } const rows[] = {
      {"bind pose", {}, {0, 0, 1}, {1, 0, 1}, 1.0f},
      {"full weight", {{"lift", 1.0f}}, {0, 0, 3}, {1, 0, 3}, 1.0f},
      {"half weight", {{"lift", 0.5f}}, {0, 0, 2}, {1, 0, 2}, 1.0f},
      {"no weight", {{"lift", 0.0f}}, {0, 0, 1}, {1, 0, 1}, 1.0f},
      {"a negative weight", {{"lift", -1.0f}}, {0, 0, 1}, {1, 0, 1}, 1.0f},
      {"two states add in order", {{"lift", 1.0f}, {"raise", 1.0f}}, {0, 0, 4}, {1, 0, 4}, 1.0f},
      {"a turned arm", {{"swing", 1.0f}}, {0, 0, 1}, {1, 0, 1}, 1.0f},
      {"masked bones take the masked weight", {{"lift", 1.0f, 1, 0.5f, 1.0f}}, {0, 0, 2}, {1, 0, 2}, 1.0f},
      {"others take the unmasked one", {{"grow", 1.0f, 1, 1.0f, 0.0f}}, {0, 0, 1}, {1, 0, 1}, 1.0f},
      {"a negative masked weight leaves masked bones",
       {{"lift", 1.0f, 1, -1.0f, 1.0f}, {"grow", 1.0f, 1, -1.0f, 1.0f}},
       {0, 0, 1},
       {1, 0, 1},
       2.0f},
      {"a scale at half weight is the full scale", {{"grow", 0.5f}}, {0, 0, 1}, {1, 0, 1}, 2.0f},
      {"scales multiply, a weighted one from its blend",
       {{"grow", 1.0f}, {"triple", 0.5f}},
       {0, 0, 1},
       {1, 0, 1},
       4.5f},
  };
  Rig body = makeBody();
  Animations animations = makeAnimations();
  for (const Row& row : rows) {
    // A new skeleton for each row, so no weight, mask or active flag carries over, while the rig
    // and the animations are shared.
    Skeleton skeleton;
    skeleton.setSkeletonResource(body.resource);
    // States made first keep this order when the collection is bound: contributions go in it.
    for (const char* szName : {"lift", "raise", "swing", "grow", "triple"})
      skeleton.getAnimation(h(szName), true);
    skeleton.setAnimationCollection(animations.collection);
    // The mask is set around the spine. The leg hangs from the root, outside it, so grow on the
    // leg serves as the unmasked counterpart to lift on the spine.
    skeleton.setBoneMask(*skeleton.findBone(h("spine")));
    for (const Play& play : row.vecPlays) {
      // With false the call is a plain lookup of a state made above, hence the null check before
      // use.
      SkeletonAnimation* pState = skeleton.getAnimation(h(play.szName), false);
      ASSERT_NE(pState, nullptr) << row.szWhat;
      pState->bActive = true;
      pState->fWeight = play.fWeight;
      pState->setWeightMask(play.uMask, play.fMasked, play.fUnmasked);
    }
    skeleton.evaluatePose();
    expectNear(position(skeleton, "spine"), row.spine, row.szWhat);
    expectNear(position(skeleton, "arm"), row.arm, row.szWhat);
    // Index 3 is the leg. Its local scale is read directly, since a model-space position would not
    // show it.
    EXPECT_NEAR(skeleton.getLocalTransforms()[3].scale.x, row.fLegScale, 1e-5f) << row.szWhat;
  }
}

TEST(SkeletonBlending, AWeightOfExactlyOneTakesTheRotationWholeAndJustBelowSlerps) {
  Rig body = makeBody();
  Animations animations = makeAnimations();
  Skeleton skeleton;
  skeleton.setSkeletonResource(body.resource);
  skeleton.setAnimationCollection(animations.collection);
  SkeletonAnimation* pSwing = skeleton.getAnimation(h("swing"), false);
  pSwing->bActive = true;
  // The state stays active while the weight falls from 1 to 0.5. Each evaluation must start again
  // from the bind pose; if the turns piled up, the second result would already be off.
  for (float fWeight : {1.0f, 0.9999f, 0.5f}) {
    pSwing->fWeight = fWeight;
    skeleton.evaluatePose();
    // At exactly 1 the key itself is expected, otherwise the slerp from the bind rotation, for
    // instance 45 degrees at weight 0.5.
    const Quat expected = fWeight == 1.0f ? kQuarterZ : glm::slerp(Quat(1, 0, 0, 0), kQuarterZ, fWeight);
    const Quat actual = skeleton.getLocalTransforms()[2].rotation;
    // A dot product of 1 means equal quaternions. Opposite signs describe the same turn but give
    // -1, so the sign must match as well.
    EXPECT_NEAR(glm::dot(actual, expected), 1.0f, 1e-6f) << fWeight;
    // The arm's x axis turns towards +y by the blended angle.
    const Vec3 axis(skeleton.getBoneAnimatedTransform(h("arm"))[0]);
    // The axis turns in the xy plane, so its y component is the sine of the blended angle: 1 at
    // full weight and about 0.707 at half.
    EXPECT_NEAR(axis.y, std::sin(glm::radians(90.0f) * fWeight), 1e-4f) << fWeight;
  }
}

TEST(SkeletonBlending, ReferenceStatesSetTheBindPoseOnlyWhileTheyPlay) {
  Rig body = makeBody();
  Animations animations = makeAnimations();
  Skeleton skeleton;
  skeleton.setSkeletonResource(body.resource);
  skeleton.setAnimationCollection(animations.collection);
  SkeletonAnimation* pStance = skeleton.getAnimation(h("stance"), false);
  SkeletonAnimation* pLift = skeleton.getAnimation(h("lift"), false);
  pStance->bActive = true;
  // The spine reaches 5 although this weight is 0; being active is enough to make the state the
  // reference.
  pStance->fWeight = 0.0f; // a reference state's own weight is not used
  skeleton.evaluatePose();
  expectNear(position(skeleton, "spine"), Vec3(0, 0, 5), "the reference pose replaces the bind pose");
  // Deltas now count from the reference pose: lift's key at 3 moves the spine down by 2.
  pLift->bActive = true;
  // The contribution is now 3 - 5 = -2, so the spine ends at 5 - 2 = 3. Measured from the bind
  // pose it would have been +2.
  skeleton.evaluatePose();
  expectNear(position(skeleton, "spine"), Vec3(0, 0, 3), "a state adds to the reference pose");
  // With both states off the original height of 1 returns, which shows that the reference pose was
  // never written into the resource.
  pStance->bActive = false;
  pLift->bActive = false;
  skeleton.evaluatePose();
  expectNear(position(skeleton, "spine"), Vec3(0, 0, 1), "the node's pose comes back");
}

TEST(SkeletonBlending, PoseOverridesAndTheSingleBoneUpdate) {
  Rig body = makeBody();
  Skeleton skeleton;
  skeleton.setSkeletonResource(body.resource);
  PoseOverride* pOverride = skeleton.getPoseOverride();
  ASSERT_NE(pOverride, nullptr);
  EXPECT_FALSE(pOverride->bEnabled);
  // A value may be set while the override is disabled. It is kept and takes effect once bEnabled
  // is set, without setting it again.
  pOverride->setBonePosition(h("spine"), Vec3(0, 0, 4));
  skeleton.evaluatePose();
  expectNear(position(skeleton, "spine"), Vec3(0, 0, 1), "a disabled override changes nothing");
  pOverride->bEnabled = true;
  skeleton.evaluatePose();
  expectNear(position(skeleton, "spine"), Vec3(0, 0, 4), "an enabled one sets the bone");
  // An override blends from the pose so far towards its value: 1 + 0.5 * (4 - 1) = 2.5. The arm is
  // checked because it inherits the spine's height.
  pOverride->fWeight = 0.5f;
  skeleton.evaluatePose();
  expectNear(position(skeleton, "arm"), Vec3(1, 0, 2.5f), "at half weight, half way");
  // The ragdoll slot comes after the first.
  PoseOverride* pRagdoll = skeleton.getRagdollPoseOverride();
  pRagdoll->bEnabled = true;
  // The two overrides touch different bones, so the arm is turned fully while the spine keeps its
  // half-weight height.
  pRagdoll->setBoneRotation(h("arm"), kQuarterZ);
  skeleton.evaluatePose();
  EXPECT_NEAR(Vec3(skeleton.getBoneAnimatedTransform(h("arm"))[0]).y, 1.0f, 1e-5f);
  // After an evaluation every bone is pending: the arm's refresh recomputes its chain once.
  pOverride->fWeight = 1.0f;
  // Works without a new evaluatePose: refreshing the arm also recomputes the spine above it, which
  // picks up the new weight and moves to 4. Those bones then stop being pending.
  skeleton.refreshBone(h("arm"));
  expectNear(position(skeleton, "arm"), Vec3(1, 0, 4), "the refreshed chain takes the new override");
  pOverride->setBonePosition(h("spine"), Vec3(0, 0, 9));
  skeleton.refreshBone(h("arm"));
  expectNear(position(skeleton, "arm"), Vec3(1, 0, 4), "a bone already refreshed is not recomputed");
  // The spine was already recomputed as part of the arm's chain, so asking for it by name does not
  // bring in the 9 either. Only evaluatePose marks bones as pending again.
  skeleton.refreshBone(h("spine"));
  skeleton.refreshBone(h("arm"));
  expectNear(position(skeleton, "arm"), Vec3(1, 0, 4), "nothing is pending until the next evaluation");
  skeleton.evaluatePose();
  expectNear(position(skeleton, "arm"), Vec3(1, 0, 9), "which takes the override");
  skeleton.destroyPoseOverride();
  skeleton.evaluatePose();
  expectNear(position(skeleton, "spine"), Vec3(0, 0, 1), "a destroyed override is gone");
  // Null stands for two cases here: a bone without a parent and a name that is not in the
  // skeleton.
  EXPECT_EQ(skeleton.findParentBone(h("root")), nullptr);
  EXPECT_EQ(skeleton.findParentBone(h("nobody")), nullptr);
  EXPECT_EQ(skeleton.findParentBone(h("arm")), skeleton.findBone(h("spine")));
}

TEST(SkeletonEvents, EventsFireWhenThePlayTimeCrossesTheirFrame) {
  Rig body = makeBody();
  Animations animations = makeAnimations();
  Skeleton skeleton;
  skeleton.setSkeletonResource(body.resource);
  skeleton.setAnimationCollection(animations.collection);
  // The state takes its looping flag from the animation when the collection is bound, and the wrap
  // case in the last row depends on it.
  SkeletonAnimation* pWalk = skeleton.getAnimation(h("walk"), false);
  ASSERT_TRUE(pWalk->bLooping);
  auto event = [](float fTime, float fWeight, const char* szName) {
    AnimationEvent e;
    e.fTime = fTime;
    e.fWeight = fWeight;
    e.sEffectName = szName;
    return e;
  };
  // Events are put on the state after binding, since binding or rebuilding would not supply them.
  // The last one has a weight of 0.5 and fires only if the state weighs at least that much.
  pWalk->vecEvents = {event(0.25f, 0.0f, "step_left"), event(0.5f, 0.0f, "sway"),
                      event(0.75f, 0.5f, "step_right")};
  // Puts the previous time back to its "none" value, so the first setTime below has no earlier
  // time to span from. It also clears the weight, which each row sets again.
  skeleton.resetAnimations();
  pWalk->bActive = true;
  // The rows are one continuous playback, so their order matters: each starts where the last one
  // ended. From 0.2 to 0.3 passes 0.25; from 0.5 to 0.8 includes both 0.5 and 0.75; with a
  // duration of 1, from 0.8 to 1.3 wraps and runs on from 0 to 0.3, passing 0.25 again.
  struct Row {
    const char* szWhat;
    float fTime, fWeight;
    std::vector<std::string> vecFired;
  } const rows[] = {
      {"first time after a reset: raw time both ends", 0.2f, 1.0f, {}},
      {"crossing a frame", 0.3f, 1.0f, {"step_left"}},
      {"an event heavier than the state waits", 0.45f, 0.4f, {}},
      {"equal to both ends fires", 0.5f, 0.4f, {"sway"}},
      {"and again while the time stays", 0.5f, 0.4f, {"sway"}},
      {"both ends count: the last end's event again", 0.8f, 0.5f, {"sway", "step_right"}},
      {"across the loop's wrap", 1.3f, 1.0f, {"step_left"}},
  };
  for (const Row& row : rows) {
    pWalk->fWeight = row.fWeight;
    pWalk->setTime(row.fTime);
    std::vector<std::string> vecFired;
    for (const AnimationEvent& event : pWalk->collectEvents())
      vecFired.push_back(event.sEffectName);
    EXPECT_EQ(vecFired, row.vecFired) << row.szWhat;
  }
  pWalk->bActive = false;
  EXPECT_TRUE(pWalk->collectEvents().empty()) << "an inactive state fires nothing";
  // A rebuild keeps the states but drops their events.
  skeleton.setSkeletonResource(body.resource);
  EXPECT_TRUE(skeleton.getAnimation(h("walk"), false)->vecEvents.empty());
}

TEST(SkeletonStates, ResetStopAndTheActiveList) {
  Rig body = makeBody();
  Animations animations = makeAnimations();
  Skeleton skeleton;
  skeleton.setSkeletonResource(body.resource);
  skeleton.setAnimationCollection(animations.collection);
  SkeletonAnimation* pLift = skeleton.getAnimation(h("lift"), false);
  pLift->bActive = true;
  pLift->fWeight = 0.3f;
  pLift->setTime(0.7f);
  // Stopping clears the active flag alone. Time and weight stay, which is why the state still
  // shows up in the list below.
  skeleton.stopAllAnimations();
  EXPECT_FALSE(pLift->bActive);
  EXPECT_FLOAT_EQ(pLift->fTime, 0.7f);
  // An inactive state with weight is still listed.
  bool bListed = false;
  for (const auto& [uHash, fWeight] : skeleton.getActiveAnimations())
    bListed |= uHash == h("lift") && fWeight == 0.3f;
  EXPECT_TRUE(bListed);
  skeleton.resetAnimations();
  EXPECT_FLOAT_EQ(pLift->fTime, 0.0f);
  EXPECT_FLOAT_EQ(pLift->fWeight, 0.0f);
  // A negative previous time means that no time has been set since the reset, so it cannot be
  // mistaken for a real position at 0.
  EXPECT_FLOAT_EQ(pLift->fPreviousTime, -1.0f);
  EXPECT_TRUE(skeleton.getActiveAnimations().empty());
  // Rebinding a collection without an animation empties that state but keeps its slot.
  AnimationCollection empty;
  const size_t uStates = skeleton.getAnimationCount();
  skeleton.setAnimationCollection(empty);
  EXPECT_EQ(skeleton.getAnimationCount(), uStates);
  // The slot is still found under the old name, although the state's own hash has become 0. Lookup
  // therefore does not go by getNameHash, and a caller must not take a state that was found for
  // one that can play.
  EXPECT_FALSE(skeleton.getAnimation(h("lift"), false)->hasTracks());
  EXPECT_EQ(skeleton.getAnimation(h("lift"), false)->getNameHash(), 0u);
}

// The skinning matrix of a slot times the bone's bind model matrix is the bone's animated matrix.
TEST(SkeletonBoneBuffer, ThePoseReadBackFromTheBufferIsTheBlendedPose) {
  Rig body = makeBody();
  Animations animations = makeAnimations();
  Skeleton skeleton;
  skeleton.setSkeletonResource(body.resource);
  skeleton.setAnimationCollection(animations.collection);
  for (auto [szName, fWeight] : {std::pair{"lift", 0.5f}, std::pair{"swing", 1.0f}}) {
    SkeletonAnimation* pState = skeleton.getAnimation(h(szName), false);
    pState->bActive = true;
    pState->fWeight = fWeight;
  }
  skeleton.evaluatePose();
  // The fill value marks slots that were not written. The buffer has room for all kBoneBufferSlots
  // matrices of 16 floats, as the second part of the test writes near its end.
  std::vector<float> vecBuffer(Skeleton::kBoneBufferSlots * 16, -7.0f);
  // Writing starts at slot 10 and the return value is the number of matrices written, one for each
  // mesh bone: slots 10 to 13.
  ASSERT_EQ(skeleton.writeBoneMatrices(vecBuffer.data(), 10), 4u);
  EXPECT_EQ(vecBuffer[16 * 9], -7.0f) << "slots before the first are untouched";
  // The blended local poses, composed by hand: spine lifted by 1, arm turned a quarter about z.
  const glm::mat4 root(1.0f);
  // Bind height 1 plus half of lift's 2 gives 2. The matrices are composed by hand so that the
  // check does not lean on the code under test.
  const glm::mat4 spine = root * glm::translate(glm::mat4(1.0f), Vec3(0, 0, 2));
  const glm::mat4 arm = spine * glm::translate(glm::mat4(1.0f), Vec3(1, 0, 0)) * glm::mat4_cast(kQuarterZ);
  const glm::mat4 leg = root * glm::translate(glm::mat4(1.0f), Vec3(0, 0, -1));
  const std::array<glm::mat4, 4> expected{root, spine, arm, leg};
  // Bind positions in model space, so the arm already includes the spine's height. They undo the
  // inverse bind matrices that Rig stored.
  const std::array<Vec3, 4> bindPositions{Vec3(0.0f), Vec3(0, 0, 1), Vec3(1, 0, 1), Vec3(0, 0, -1)};
  for (size_t i = 0; i < 4; ++i) {
    const float* pSlot = &vecBuffer[16 * (10 + i)];
    glm::mat4 skin;
    std::memcpy(&skin[0][0], pSlot, 64);
    // Floats 3, 7, 11 and 15 form the bottom row of a matrix stored by columns. It must be exactly
    // 0 0 0 1, so these checks allow no tolerance.
    EXPECT_EQ(pSlot[3], 0.0f);
    EXPECT_EQ(pSlot[7], 0.0f);
    EXPECT_EQ(pSlot[11], 0.0f);
    EXPECT_EQ(pSlot[15], 1.0f);
    // Multiplying by the bind matrix cancels the inverse one inside skin and leaves the animated
    // matrix. For the arm the translation must come back as (1,0,2).
    const glm::mat4 readBack = skin * glm::translate(glm::mat4(1.0f), bindPositions[i]);
    for (int c = 0; c < 4; ++c)
      for (int r = 0; r < 4; ++r)
        EXPECT_NEAR(readBack[c][r], expected[i][c][r], 1e-5f)
            << "bone " << i << " column " << c << " row " << r;
  }
  // A bone buffer holds 1024 slots: 30 bindings from slot 1000 write 24.
  std::vector<std::string> vecManyBones(30, "arm");
  Rig many({{"root", ""}, {"spine", "root"}, {"arm", "spine"}}, {Vec3(0.0f), Vec3(0, 0, 1), Vec3(1, 0, 0)},
           vecManyBones);
  Skeleton manySkeleton;
  manySkeleton.setSkeletonResource(many.resource);
  manySkeleton.evaluatePose();
  // Created before the call so that the assertion expected from running past the end is recorded
  // here, where the test can ask for it by its condition text.
  LogCapture log{LogCapture::Asserts::Apart};
  // 1024 - 1000 leaves 24 slots. The other 6 matrices must be dropped, or they would land behind
  // the vector's memory.
  EXPECT_EQ(manySkeleton.writeBoneMatrices(vecBuffer.data(), 1000), 24u);
  EXPECT_TRUE(log.asserted("uBufferIdx < uBufferSize"));
}

TEST(SkeletonMerge, AGarmentAddsOnlyTheBonesTheBodyLacks) {
  Rig body = makeBody();
  // Shares root and spine with the body and brings one new bone, the cape. The mesh bone "hat" has
  // no bone in this rig on purpose, to reach the fallback case.
  Rig garment({{"root", ""}, {"spine", "root"}, {"cape", "spine"}},
              {Vec3(0.0f), Vec3(0, 0, 1), Vec3(0, -1, 0)}, {"spine", "cape", "hat"});
  Skeleton skeleton;
  skeleton.setSkeletonResource(body.resource);
  // Receives, for each mesh bone of the garment, the index of its bone in the merged skeleton. The
  // value 99 is no valid index here, so an entry left unwritten would show.
  std::array<uint32_t, 3> arrIndices{99, 99, 99};
  LogCapture log{LogCapture::Asserts::Apart};
  ASSERT_TRUE(skeleton.mergeSkeletonResource(garment.resource, arrIndices.data(), 3));
  EXPECT_EQ(skeleton.getBoneCount(), 5u);
  EXPECT_EQ(arrIndices[0], skeleton.getBoneIndex(h("spine")));
  // The body has bones 0 to 3, so the first added bone gets index 4. Existing bones keep their
  // places, and indices handed out earlier stay valid.
  EXPECT_EQ(arrIndices[1], 4u);
  EXPECT_EQ(skeleton.findParentBone(h("cape")), skeleton.findBone(h("spine")));
  EXPECT_EQ(arrIndices[2], 0u) << "an unknown mesh bone follows bone 0";
  EXPECT_NE(log.all().find("Cound not bind bone by name: hat"), std::string::npos) << log.all();
  // Merging the same again adds nothing.
  ASSERT_TRUE(skeleton.mergeSkeletonResource(garment.resource, arrIndices.data(), 2));
  EXPECT_EQ(skeleton.getBoneCount(), 5u);
  // A garment whose root the body lacks is refused and leaves the caller's array alone.
  Rig stranger({{"tail", ""}}, {Vec3(0.0f)}, {"tail"});
  std::array<uint32_t, 1> arrStranger{77};
  // The garment's root is the point where it joins the body, so without a match there is nowhere
  // to attach it. The value 77 shows that the refusal comes before anything is written.
  EXPECT_FALSE(skeleton.mergeSkeletonResource(stranger.resource, arrStranger.data(), 1));
  EXPECT_EQ(arrStranger[0], 77u);
  EXPECT_NE(log.all().find("Could not find root bone:'tail' in previously loaded bones"), std::string::npos);
  // Bind transforms compose from the root.
  EXPECT_NEAR(skeleton.getBoneBindTransform(h("cape"))[3].y, -1.0f, 1e-6f);
  EXPECT_NEAR(skeleton.getBoneBindTransform(h("cape"))[3].z, 1.0f, 1e-6f);
}

} // namespace

} // namespace skeleton_blend_test
