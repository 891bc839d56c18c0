// The animated character's blending on a small character rig: a table of movement inputs (still,
// walking, sprinting, diagonal, crouching, the robot type, levitating, swimming, jumping, tumbling,
// seated) with the state weights each gives; the upper- and lower-body layers; the heading's wrap;
// and the pose read back from a part's bone buffer against the blended local poses.
#include "Resources/SkeletonResource.h"
#include "character/AnimatedCharacter.h"
#include "character/AnimatedMesh.h"
#include "character/AnimationComponents.h"
#include "core/io/DirectoryManager.h"
#include "support/CharacterRig.h"
#include "support/TempDir.h"
#include "support/TestFiles.h"

#include <BulletCollision/CollisionShapes/btBoxShape.h>
#include <BulletDynamics/Dynamics/btRigidBody.h>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <string>

namespace animation_blending_test {

namespace {

constexpr float kFrame = 1.0f / 60.0f;

const SkeletonAnimation* stateOf(const AnimatedCharacter& animated, const char* szName) {
  const Skeleton* pSkeleton = animated.getMesh()->getSkeleton();
  return pSkeleton->findAnimation(SkeletonResource::hashName(szName));
}

// The weight a state contributes with: 0 when inactive.
float weightOf(const AnimatedCharacter& animated, const char* szName) {
  const SkeletonAnimation* pState = stateOf(animated, szName);
  return pState && pState->bActive ? pState->fWeight : 0.0f;
}

// An animated character of the rig standing on the ground, stepped at 60 frames a second.
struct Blender {
  Blender() {
    m_animated.initialise(m_rig.makeMesh(), false, 0, false);
    m_animated.m_pMovement->m_bOnGround = true;
  }
  void run(float fSeconds, const std::function<void()>& fnEachFrame = {}) {
    for (int i = 0; i < int(std::lround(fSeconds / kFrame)); ++i) {
      if (fnEachFrame) fnEachFrame();
      m_animated.update(kFrame);
    }
  }
  AnimatedCharacterShared& shared() { return *m_animated.m_pShared; }

  CharacterRig m_rig;
  AnimatedCharacter m_animated;
};

class AnimationBlending : public ::testing::Test, public Blender {};

TEST_F(AnimationBlending, EachMovementGivesItsStateWeights) {
  struct Row {
    const char* szWhat;
    std::function<void(Blender&)> fnSet;
    float fSeconds;
    std::map<std::string, float> mapWeights; // every state of the rig not named is expected at 0
  };
  const float d = 0.70710677f;
  const Row rows[] = {
      {"standing still", [](Blender&) {}, 1.0f, {{"idle", 1.0f}, {"spine_turn", 1.0f}}},
      {"walking ahead",
       [](Blender& t) { t.shared().m_movementDirection = Vec3(0, 1, 0); },
       2.0f,
       {{"run", 1.0f}, {"spine_turn", 1.0f}}},
      {"walking back",
       [](Blender& t) { t.shared().m_movementDirection = Vec3(0, -1, 0); },
       2.0f,
       {{"run_bwd", 1.0f}, {"spine_turn", 1.0f}}},
      {"sprinting ahead",
       [](Blender& t) {
         t.shared().m_movementDirection = Vec3(0, 1, 0);
         t.shared().m_bSprinting = true;
       },
       2.0f,
       {{"sprint", 1.0f}, {"spine_turn", 1.0f}}},
      {"sprinting on the diagonal: only the 45-degree state",
       [d](Blender& t) {
         t.shared().m_movementDirection = Vec3(d, d, 0);
         t.shared().m_bSprinting = true;
       },
       2.0f,
       {{"sprint_right_45", 1.0f}, {"spine_turn", 1.0f}}},
      {"crouching still",
       [](Blender& t) { t.shared().m_bCrouching = true; },
       1.0f,
       {{"crouch_idle", 1.0f}, {"spine_turn", 1.0f}}},
      {"crouch walking",
       [](Blender& t) {
         t.shared().m_bCrouching = true;
         t.shared().m_movementDirection = Vec3(0, 1, 0);
       },
       2.0f,
       {{"crouch_fwd", 1.0f}, {"spine_turn", 1.0f}}},
      {"the robot never crouches",
       [](Blender& t) {
         t.shared().m_bCrouching = true;
         t.shared().m_uCharacterType = 2;
       },
       1.0f,
       {{"idle", 1.0f}, {"spine_turn", 1.0f}}},
      {"levitating up for 0.2 s",
       [](Blender& t) { t.shared().m_iVerticalDirection = 1; },
       0.2f,
       {{"idle", 1.0f}, {"levitate_up", 1.0f}, {"spine_turn", 1.0f}}},
      {"swimming still",
       [](Blender& t) { t.shared().m_bSwimming = true; },
       1.0f,
       {{"swim_idle", 1.0f}, {"spine_turn", 1.0f}}},
      {"swimming ahead",
       [](Blender& t) {
         t.shared().m_bSwimming = true;
         t.shared().m_movementDirection = Vec3(0, 1, 0);
       },
       2.0f,
       {{"swim_fwd", 1.0f}, {"spine_turn", 1.0f}}},
  };
  for (const Row& row : rows) {
    Blender fresh;
    row.fnSet(fresh);
    fresh.run(row.fSeconds);
    for (const char* szName : CharacterRig::kAnimations) {
      auto it = row.mapWeights.find(szName);
      const float fExpected = it == row.mapWeights.end() ? 0.0f : it->second;
      EXPECT_NEAR(weightOf(fresh.m_animated, szName), fExpected, 0.01f) << row.szWhat << ": " << szName;
    }
  }
}

TEST_F(AnimationBlending, AJumpPlaysForItsDurationAndTheTumbleBlendsInAndOut) {
  m_animated.m_pMovement->onJump();
  run(0.25f);
  EXPECT_FLOAT_EQ(weightOf(m_animated, "jump"), 1.0f);
  EXPECT_NEAR(stateOf(m_animated, "jump")->fTime, 0.25f, 0.02f) << "the jump timer is its time";
  run(0.35f);
  EXPECT_EQ(weightOf(m_animated, "jump"), 0.0f) << "over after its 0.5 s";

  // Tumbling: the free ragdoll takes over at 7 per second, the standing states fade with it.
  DirectoryManager directories;
  TempDir dir;
  DirectoryManager::addKey("$GAME_DATA", dir.path().string());
  writeAll(dir.path() / "rig.ragdoll", CharacterRig::kRagdoll);
  btBoxShape shape(btVector3(0.2f, 0.2f, 0.7f));
  btRigidBody body(btRigidBody::btRigidBodyConstructionInfo(1.0f, nullptr, &shape));
  RagDollFree* pFree = m_animated.createFreeRagdoll();
  pFree->m_sDefinitionPath = "$GAME_DATA/rig.ragdoll";
  pFree->m_pRequestedBody = &body;
  pFree->m_pOwner = &m_animated;
  pFree->m_bBuildRequested = true;
  pFree->m_bActive = true;
  pFree->update();
  shared().m_bTumbling = true;
  run(0.1f);
  EXPECT_NEAR(shared().m_fTumbleBlend, 0.7f, 0.02f);
  run(0.1f);
  EXPECT_FLOAT_EQ(shared().m_fTumbleBlend, 1.0f);
  EXPECT_EQ(weightOf(m_animated, "idle"), 0.0f);
  EXPECT_EQ(weightOf(m_animated, "spine_turn"), 0.0f) << "inactive once the blend is whole";
  const PoseOverride* pOverride = m_animated.getMesh()->getSkeleton()->getRagdollPoseOverride();
  EXPECT_TRUE(pOverride->bEnabled);
  EXPECT_FLOAT_EQ(pOverride->fWeight, 1.0f);
  // Getting up: back to standing, and the ragdoll stops once the blend is gone.
  shared().m_bTumbling = false;
  run(0.2f);
  EXPECT_EQ(shared().m_fTumbleBlend, 0.0f);
  EXPECT_FALSE(pFree->m_bActive);
  EXPECT_NEAR(weightOf(m_animated, "idle"), 1.0f, 1e-5f);
  pFree->update();
  EXPECT_FALSE(pOverride->bEnabled) << "the stopped ragdoll clears its pose";
  EXPECT_TRUE(pFree->getColliders().empty());
}

TEST_F(AnimationBlending, SeatedOnlyTheDrivingStatesPlay) {
  for (float fDrive : {0.0f, 1.0f, 0.25f}) {
    shared().m_bSeated = true;
    m_animated.m_fDriveBlend = fDrive;
    run(0.1f);
    EXPECT_NEAR(weightOf(m_animated, "drive_idle"), fDrive < 1.0f ? 1.0f - fDrive : 0.0f, 1e-6f) << fDrive;
    EXPECT_NEAR(weightOf(m_animated, "drive_fast"), fDrive, 1e-6f) << fDrive;
    EXPECT_EQ(weightOf(m_animated, "idle"), 0.0f);
    EXPECT_EQ(weightOf(m_animated, "run"), 0.0f);
  }
  shared().m_bSeated = false;
  run(0.1f);
  EXPECT_EQ(weightOf(m_animated, "drive_idle"), 0.0f) << "standing, neither plays";
  EXPECT_NEAR(weightOf(m_animated, "idle"), 1.0f, 1e-5f);
}

TEST_F(AnimationBlending, TheLayersKeepTheUpperBodyOutOfTheMovementWhenAsked) {
  shared().m_movementDirection = Vec3(0, 1, 0);
  m_animated.m_fUpperBodyMovementWeight = 0.0f;
  run(2.0f);
  const Skeleton& skeleton = *m_animated.getMesh()->getSkeleton();
  const auto angleOf = [&](const char* szBone) {
    const uint32_t uIndex = skeleton.getBoneIndex(SkeletonResource::hashName(szBone));
    return glm::angle(skeleton.getLocalTransforms()[uIndex].rotation);
  };
  // "run" is the rig's second animation: it turns its bones by 0.02.
  EXPECT_NEAR(angleOf("jnt_leg_l"), 0.02f * weightOf(m_animated, "run"), 1e-4f);
  EXPECT_GT(angleOf("jnt_leg_l"), 0.019f);
  EXPECT_NEAR(angleOf("jnt_arm_l"), 0.0f, 1e-5f) << "the upper body's arm keeps its bind pose";
  const SkeletonAnimation* pRun = stateOf(m_animated, "run");
  EXPECT_EQ(pRun->uMaskBits, 1u);
  EXPECT_EQ(pRun->fMaskedWeight, 0.0f);
  EXPECT_EQ(pRun->fUnmaskedWeight, 1.0f);
  // The spine chain alone follows the turn pose.
  const SkeletonAnimation* pTurn = stateOf(m_animated, "spine_turn");
  EXPECT_EQ(pTurn->uMaskBits, 4u);
  EXPECT_EQ(skeleton.findBone(SkeletonResource::hashName("jnt_neck"))->uMaskBits, 5u);
  EXPECT_EQ(skeleton.findBone(SkeletonResource::hashName("jnt_hair"))->uMaskBits, 0u)
      << "hair is not upper body";
  EXPECT_EQ(skeleton.findBone(SkeletonResource::hashName("jnt_spine1"))->uMaskBits, 4u);
}

TEST_F(AnimationBlending, TheHeadingSmoothsWithoutSpinningAcrossTheWrap) {
  shared().m_fHeading = 3.1f;
  run(2.0f);
  EXPECT_NEAR(m_animated.m_pMovement->m_fSmoothedHeading, 3.1f, 1e-4f);
  // One frame later the heading reads 2 pi less: the smoothed heading moves by 2 pi with it.
  shared().m_fHeading = 3.1f - 6.2831855f + 0.05f;
  m_animated.update(kFrame);
  EXPECT_LT(std::fabs(m_animated.m_pMovement->m_fTurnOffset), 0.06f);
  // A turn of more than pi/3 is cut to pi/3 behind before it is smoothed.
  shared().m_fHeading += 1.5f;
  m_animated.update(kFrame);
  const float fOffset = m_animated.m_pMovement->m_fTurnOffset;
  EXPECT_LT(fOffset, 1.0471976f);
  EXPECT_GT(fOffset, 0.8f);
  // The turn pose is scrubbed by the offset: h - T * 2/pi * h.
  const SkeletonAnimation* pTurn = stateOf(m_animated, "spine_turn");
  EXPECT_NEAR(pTurn->fTime, 1.0f - fOffset * 0.63661975f, 1e-4f);
}

TEST_F(AnimationBlending, ThePoseReadBackFromTheBoneBufferIsTheBlendedLocalPose) {
  shared().m_movementDirection = Vec3(0.3f, 0.9f, 0);
  shared().m_bCrouching = true;
  run(0.5f);
  const AnimatedMesh& mesh = *m_animated.getMesh();
  const Skeleton& skeleton = *mesh.getSkeleton();
  const AnimatedMesh::Part* pBody = mesh.getPart(0);
  ASSERT_NE(pBody, nullptr);
  ASSERT_EQ(pBody->vecBoneMatrices.size(), CharacterRig::kBones.size());
  const std::vector<Skeleton::BoneLocalTransform>& vecLocal = skeleton.getLocalTransforms();
  for (size_t i = 0; i < CharacterRig::kBones.size(); ++i) {
    // The blended local poses composed by hand from the root.
    glm::mat4 expected(1.0f);
    std::vector<uint32_t> vecChain;
    for (uint32_t b = skeleton.getBoneIndex(SkeletonResource::hashName(CharacterRig::kBones[i].first));
         b != Skeleton::kNoBone; b = skeleton.getBones()[b].uParent)
      vecChain.insert(vecChain.begin(), b);
    for (uint32_t b : vecChain)
      expected = expected * glm::translate(glm::mat4(1.0f), vecLocal[b].translation) *
                 glm::mat4_cast(vecLocal[b].rotation);
    // The slot times the bone's bind model matrix (the inverse of its offset).
    glm::mat4 offset;
    std::memcpy(&offset[0][0], m_rig.resource.m_pNodes[i].matrix, 64);
    const glm::mat4 readBack = glm::mat4(pBody->vecBoneMatrices[i]) * glm::inverse(offset);
    for (int c = 0; c < 4; ++c)
      for (int r = 0; r < 4; ++r)
        EXPECT_NEAR(readBack[c][r], expected[c][r], 1e-5f) << CharacterRig::kBones[i].first << " " << c << r;
  }
  // Several states did play: the leg is not in its bind pose.
  EXPECT_GT(glm::angle(vecLocal[8].rotation), 0.01f);
}

} // namespace

} // namespace animation_blending_test
