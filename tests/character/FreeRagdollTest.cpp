// The free ragdoll on a real physics world: a tumbling character's ragdoll is built from its
// definition in the skeleton's bind pose around the tumble body, registered with the ragdoll
// manager, which steps its limbs against the ground, while the root collider follows the body;
// its pose goes into the skeleton's ragdoll override, and the ragdoll is gone again once the
// character is up. Also the build's refusals, the definition cache, the coupling's teleport rule
// and the stretch bounds of the written pose.
#include "Resources/Skeleton.h"
#include "Resources/SkeletonResource.h"
#include "body/CharacterPhysicsProxy.h"
#include "character/AnimatedCharacter.h"
#include "character/AnimatedMesh.h"
#include "character/AnimationComponents.h"
#include "character/Character.h"
#include "core/io/DirectoryManager.h"
#include "physics/RagdollManager.h"
#include "support/CharacterRig.h"
#include "support/LogCapture.h"
#include "support/PhysicsTestWorld.h"
#include "support/TempDir.h"
#include "support/TestFiles.h"

#include <BulletDynamics/Dynamics/btRigidBody.h>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

namespace free_ragdoll_test {

namespace {

class FreeRagdoll : public ::testing::Test {
protected:
  void SetUp() override {
    DirectoryManager::addKey("$GAME_DATA", m_dir.path().string());
    writeAll(m_dir.path() / "rig.ragdoll", CharacterRig::kRagdoll);
    m_scene.addGround();
    m_ragdolls.setWorld(m_scene.m_pPhysics);
    m_pCharacter = std::make_shared<Character>(31);
    m_pCharacter->m_position = Vec3(0, 0, 3.0f);
    m_pCharacter->addToWorlds(CharacterWorlds{m_scene.physics().getDynamicsWorld(),
                                              m_scene.physics().getTickRaycastWorld(),
                                              m_scene.physics().getInterpolatedRaycastWorld(), nullptr});
    m_animated.m_sRagdollFile = "$GAME_DATA/rig.ragdoll";
    m_animated.initialise(m_rig.makeMesh(), false, 0, false);
    frames(10);
  }
  void TearDown() override { m_pCharacter->removeFromWorlds(); }

  // Frames of one tick each: the character's tick and input, the physics step, the ragdolls'
  // step, then the client's animation.
  void frames(int iCount, bool bStepRagdolls = true) {
    for (int i = 0; i < iCount; ++i) {
      m_pCharacter->tick();
      m_pCharacter->applyInput(0);
      m_scene.frame(1, 0.0125f);
      if (bStepRagdolls) m_ragdolls.run(0.025f);
      m_pCharacter->updateVelocity();
      m_animated.update(*m_pCharacter, 0.025f);
    }
  }
  // Falls over in the air; the frame builds the ragdoll without stepping it.
  void tumble() {
    m_pCharacter->m_uStateFlags |= 0x20;
    frames(1, false);
  }
  RagDollFree& ragdoll() { return *m_animated.getFreeRagdoll(); }
  btRigidBody* tumbleBody() { return m_pCharacter->getPhysicsProxy()->m_pTumbleBody; }
  Skeleton& skeleton() { return *m_animated.getMesh()->getSkeleton(); }

  LogCapture m_log{LogCapture::Asserts::Apart};
  DirectoryManager m_directories;
  TempDir m_dir;
  TestScene m_scene;
  RagdollManager m_ragdolls;
  CharacterRig m_rig;
  std::shared_ptr<Character> m_pCharacter;
  AnimatedCharacter m_animated;
};

TEST_F(FreeRagdoll, ATumblingCharacterFallsAsItsRagdollAndGetsUpWithoutIt) {
  tumble();
  ASSERT_NE(m_animated.getFreeRagdoll(), nullptr) << m_log.all();
  ASSERT_TRUE(ragdoll().isRunning()) << m_log.all();
  EXPECT_EQ(m_ragdolls.getRagdollCount(), 1u);
  EXPECT_EQ(ragdoll().getColliders().size(), 6u) << "one per bone; the arm's extra name is ignored";
  EXPECT_EQ(ragdoll().getJoints().size(), 5u) << "the leg's second joint has no collider";
  // Links only where joints sit, in the skeleton's bone order.
  std::vector<uint32_t> vecLinked;
  for (const RagDollFree::BoneLink& link : ragdoll().getBoneLinks())
    vecLinked.push_back(skeleton().getBoneIndex(link.uBoneHash));
  EXPECT_EQ(vecLinked, (std::vector<uint32_t>{1, 2, 3, 7, 8}));
  for (const RagdollColliderBody& collider : ragdoll().getColliders()) {
    const PhysicsProxy* pProxy = PhysicsProxy::fromObject(collider.pBody);
    ASSERT_NE(pProxy, nullptr);
    EXPECT_EQ(pProxy->getType(), PhysicsProxyType::Ragdoll);
    EXPECT_EQ(pProxy->m_iObjectId, 31);
  }
  EXPECT_TRUE(skeleton().getRagdollPoseOverride()->bEnabled);

  // Built in the bind pose placed by the model: the collider from jnt_spine1 to jnt_spine2 (limbs
  // go by name: the arm's collider, the leg's, then the spine's four) lies halfway between the two.
  const Mat4 model = transformToMat4(tumbleBody()->getWorldTransform()) *
                     AnimatedCharacter::tumbleModelOffset(*m_pCharacter);
  const auto bindAt = [&](const char* szBone) {
    return Vec3(glm::mat4(model) *
                glm::mat4(skeleton().getBoneBindTransform(SkeletonResource::hashName(szBone)))[3]);
  };
  const btVector3& centre = ragdoll().getColliders()[3].pBody->getWorldTransform().getOrigin();
  EXPECT_LT(glm::length(Vec3(float(centre.x()), float(centre.y()), float(centre.z())) -
                        0.5f * (bindAt("jnt_spine1") + bindAt("jnt_spine2"))),
            1e-4f);

  // A second of falling: the limbs are simulated and come to rest on the ground, never through it,
  // while the root collider stays pinned to the tumble body.
  std::vector<Vec3> vecStart;
  for (const RagdollColliderBody& collider : ragdoll().getColliders()) {
    const btVector3& o = collider.pBody->getWorldTransform().getOrigin();
    vecStart.emplace_back(float(o.x()), float(o.y()), float(o.z()));
  }
  frames(80);
  ASSERT_TRUE(ragdoll().isRunning());
  size_t uMoved = 0;
  for (size_t i = 0; i < ragdoll().getColliders().size(); ++i) {
    const btVector3& o = ragdoll().getColliders()[i].pBody->getWorldTransform().getOrigin();
    ASSERT_TRUE(std::isfinite(float(o.x())) && std::isfinite(float(o.y())) && std::isfinite(float(o.z())));
    if (ragdoll().getColliders()[i].pBody != ragdoll().m_pRootBody) {
      EXPECT_GT(float(o.z()), -0.15f) << "collider " << i << " kept above the ground";
    }
    if (glm::length(Vec3(float(o.x()), float(o.y()), float(o.z())) - vecStart[i]) > 0.5f) ++uMoved;
  }
  EXPECT_EQ(uMoved, ragdoll().getColliders().size()) << "every collider fell with the body";
  EXPECT_LT(tumbleBody()->getWorldTransform().getOrigin().z(), 1.0f) << "the body itself fell too";

  // The pose override carries every linked bone, the weight the tumble blend.
  const PoseOverride& pose = *skeleton().getRagdollPoseOverride();
  EXPECT_FLOAT_EQ(pose.fWeight, 1.0f);
  for (const RagDollFree::BoneLink& link : ragdoll().getBoneLinks())
    EXPECT_TRUE(pose.mapPositions.count(link.uBoneHash) || pose.mapRotations.count(link.uBoneHash));

  // Up again: the blend goes, and with it the ragdoll.
  m_pCharacter->m_uStateFlags &= uint8_t(~0x20);
  frames(40);
  EXPECT_NE(m_pCharacter->getStance(), Character::kStanceTumbling);
  EXPECT_FALSE(ragdoll().isRunning());
  EXPECT_EQ(m_ragdolls.getRagdollCount(), 0u);
  EXPECT_TRUE(ragdoll().getColliders().empty());
  EXPECT_FALSE(skeleton().getRagdollPoseOverride()->bEnabled);
  EXPECT_FALSE(m_log.contains("ragdoll")) << m_log.all();
}

TEST_F(FreeRagdoll, TheRootColliderFollowsTheBodyAndABigJumpCarriesTheLimbsAlong) {
  tumble();
  ASSERT_TRUE(ragdoll().isRunning()) << m_log.all();
  // The root collider's offset in the body's frame is fixed at the build.
  const btTransform offset =
      tumbleBody()->getWorldTransform().inverse() * ragdoll().m_pRootBody->getWorldTransform();
  frames(5);
  const btTransform expected = tumbleBody()->getWorldTransform() * offset;
  EXPECT_LT((ragdoll().m_pRootBody->getWorldTransform().getOrigin() - expected.getOrigin()).length(), 1e-4f);

  struct Row {
    float fJump;
    bool bCarried;
  };
  for (const Row& row : {Row{9.99f, false}, Row{10.5f, true}}) {
    SCOPED_TRACE(row.fJump);
    RagdollRigidBody* pLimb = ragdoll().getColliders()[0].pBody; // the arm's, not the root
    const float fBefore = float(pLimb->getWorldTransform().getOrigin().y());
    btTransform moved = tumbleBody()->getWorldTransform();
    moved.setOrigin(moved.getOrigin() + btVector3(0, row.fJump, 0));
    tumbleBody()->setWorldTransform(moved);
    setFrame(1);
    ragdoll().update();
    const float fShift = float(pLimb->getWorldTransform().getOrigin().y()) - fBefore;
    EXPECT_NEAR(fShift, row.bCarried ? row.fJump : 0.0f, 1e-3f);
  }
}

TEST_F(FreeRagdoll, TheWrittenPoseKeepsEachBoneWithinItsStretch) {
  tumble();
  ASSERT_TRUE(ragdoll().isRunning()) << m_log.all();
  // The joints let the bones part by up to 0.2 m; "stiff" colliders write their bones at exactly
  // their bind length (1) from the parent, while the links keep what the bodies give.
  frames(30);
  const PoseOverride& pose = *skeleton().getRagdollPoseOverride();
  bool bStretched = false;
  for (const RagDollFree::BoneLink& link : ragdoll().getBoneLinks()) {
    auto it = pose.mapPositions.find(link.uBoneHash);
    ASSERT_NE(it, pose.mapPositions.end());
    if (link.uBoneHash == SkeletonResource::hashName("jnt_spine1") ||
        link.uBoneHash == SkeletonResource::hashName("jnt_spine2")) {
      EXPECT_NEAR(glm::length(it->second), 1.0f, 1e-4f);
      bStretched = bStretched || std::abs(glm::length(link.position) - 1.0f) > 1e-3f;
    }
  }
  EXPECT_TRUE(bStretched) << "the bodies did part from their bind distance";
  // With dt 0 the pose does not move.
  const auto before = pose.mapPositions;
  ragdoll().applyToSkeleton(0.0f, 1.0f);
  for (const auto& [uHash, position] : before)
    EXPECT_EQ(pose.mapPositions.at(uHash), position);
}

struct RefusalCase {
  const char* szWhat;
  std::string sFind, sReplace;
  const char* szMessage;
};

TEST_F(FreeRagdoll, AFaultyDefinitionIsRefusedWithItsMessageAndLeavesNothingBuilt) {
  const std::string sGood = CharacterRig::kRagdoll;
  std::string sHugeLimb = "\"bones\": [";
  for (int i = 0; i < 600; ++i)
    sHugeLimb += std::string(i ? ", " : "") + "\"jnt_leg_l\"";
  sHugeLimb += "], \"colliders\": [";
  for (int i = 0; i < 600; ++i)
    sHugeLimb += std::string(i ? ", " : "") + "\"tip\"";
  sHugeLimb += "],";
  const RefusalCase rows[] = {
      {"too many colliders", "\"bones\": [\"jnt_leg_l\"], \"colliders\": [\"tip\"],", sHugeLimb,
       "needs more than 512 colliders; refused."},
      {"no settings", "\"settings\"", "\"unused\"", "Could not find 'settings' while building ragdoll"},
      {"no root limb", "\"root\": { \"limb\": \"spine\", \"colliderIndex\": 0 }", "\"root\": {}",
       "has no root collider defined!"},
      {"no limbs", "\"limbs\"", "\"unused\"", "Could not find 'limbs' while building ragdoll"},
      {"bones not an array", "\"bones\": [\"jnt_leg_l\"]", "\"bones\": 3",
       "Could not find 'bones' node for limb: leg' while building ragdoll"},
      {"colliders not an array", "\"colliders\": [\"tip\"],", "\"colliders\": {},",
       "Could not find 'colliders' node for limb: leg'"},
      {"unknown bone", "\"jnt_leg_l\"", "\"jnt_tail\"", "Could not find bone by name 'jnt_tail'"},
      {"unknown collider setting", "[\"tip\"]", "[\"fin\"]", "Could not find collider setting by name 'fin'"},
      {"root index past the limb", "\"colliderIndex\": 0 }\n  },", "\"colliderIndex\": 9 }\n  },",
       "Could not find root ( limb 'spine' colliderIndex '9' )"},
      {"joints not an array", "\"joints\": [\"loose\", \"loose\"]", "\"joints\": null",
       "Could not find 'joints' node for limb: leg'"},
      {"limb root unknown", "\"limb\": \"spine\", \"colliderIndex\": 3",
       "\"limb\": \"tail\", \"colliderIndex\": 3", "Could not find root collider for limb: arm'"},
      {"unknown joint setting", "[\"loose\"]", "[\"tight\"]", "Could not find joint setting by name 'tight'"},
  };
  int iFile = 0;
  for (const RefusalCase& row : rows) {
    SCOPED_TRACE(row.szWhat);
    std::string sText = sGood;
    const size_t uAt = sText.find(row.sFind);
    ASSERT_NE(uAt, std::string::npos) << row.sFind;
    sText.replace(uAt, row.sFind.size(), row.sReplace);
    const std::string sName = "bad" + std::to_string(iFile++) + ".ragdoll";
    writeAll(m_dir.path() / sName, sText);
    RagDollFree free;
    free.m_sDefinitionPath = "$GAME_DATA/" + sName;
    free.m_pOwner = &m_animated;
    free.m_pRequestedBody = tumbleBody();
    free.m_bActive = true;
    free.m_bBuildRequested = true;
    m_log.clear();
    free.update();
    EXPECT_TRUE(m_log.contains(row.szMessage)) << m_log.all();
    EXPECT_FALSE(free.isRunning());
    EXPECT_TRUE(free.getColliders().empty());
    EXPECT_TRUE(free.getJoints().empty());
    EXPECT_EQ(m_ragdolls.getRagdollCount(), 0u);
    EXPECT_FALSE(skeleton().getRagdollPoseOverride()->bEnabled);
  }
}

TEST_F(FreeRagdoll, ADefinitionIsParsedOnceAndAnUnreadableOneIsTriedAgain) {
  const size_t uCached = RagDollFree::getCachedDefinitionCount();
  writeAll(m_dir.path() / "shared.ragdoll", CharacterRig::kRagdoll);
  RagDollFree first, second;
  for (RagDollFree* pFree : {&first, &second}) {
    pFree->m_sDefinitionPath = "$GAME_DATA/shared.ragdoll";
    pFree->m_pOwner = &m_animated;
    pFree->m_pRequestedBody = tumbleBody();
    pFree->m_bActive = true;
    pFree->m_bBuildRequested = true;
  }
  first.update();
  // The file changes on disk; the second build still reads the parsed copy.
  writeAll(m_dir.path() / "shared.ragdoll", "not json");
  second.update();
  EXPECT_TRUE(first.isRunning());
  EXPECT_TRUE(second.isRunning()) << m_log.all();
  EXPECT_EQ(RagDollFree::getCachedDefinitionCount(), uCached + 1);
  EXPECT_EQ(m_ragdolls.getRagdollCount(), 2u);

  RagDollFree missing;
  missing.m_sDefinitionPath = "$GAME_DATA/missing.ragdoll";
  missing.m_pOwner = &m_animated;
  missing.m_pRequestedBody = tumbleBody();
  missing.m_bActive = true;
  missing.m_bBuildRequested = true;
  missing.update();
  EXPECT_FALSE(missing.isRunning());
  EXPECT_EQ(RagDollFree::getCachedDefinitionCount(), uCached + 1) << "not cached";
  writeAll(m_dir.path() / "missing.ragdoll", CharacterRig::kRagdoll);
  missing.m_bBuildRequested = true;
  missing.update();
  EXPECT_TRUE(missing.isRunning()) << "loaded on the next request";
}

} // namespace

} // namespace free_ragdoll_test
