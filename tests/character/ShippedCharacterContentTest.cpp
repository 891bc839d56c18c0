// The shipped player character: its third-person renderable loads into an animated mesh with its
// skeleton and every movement animation its list names, a garment merges into its skeleton without
// new bones, and walking poses the legs and writes the parts' bone buffers. The shipped catalogue
// holds the six garments the first challenge pack rewards: locked until granted, then offered.
#include "Resources/MeshVertexFormat.h"
#include "Resources/ResourceManager.h"
#include "Resources/SkeletonResource.h"
#include "character/AnimatedCharacter.h"
#include "character/AnimatedMesh.h"
#include "character/AnimationComponents.h"
#include "character/CharacterCustomizationManager.h"
#include "character/CustomizationRenderables.h"
#include "character/GarmentUnlocks.h"
#include "core/io/DirectoryManager.h"
#include "core/io/PathGlobals.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

#include <BulletCollision/CollisionShapes/btBoxShape.h>
#include <BulletDynamics/Dynamics/btRigidBody.h>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

namespace shipped_character_content_test {

namespace {

// Passed to every direct renderable load in these tests. The checks concern skeletons, binding and
// bone matrices, so no other vertex data is asked for.
const uint64_t kSkinned = MeshFlags::MESH_POSITION | MeshFlags::MESH_SKIN;

// Gives each test the path keys, a cache folder of its own and a resource manager before any mesh
// is loaded. The log is declared first, so it is constructed before the other members, destroyed
// after them, and can hold what they report. A skip in SetUp keeps the test body from running, so
// the bodies may use the environment variable without a null check.
class ShippedCharacter : public ::testing::Test {
protected:
  void SetUp() override {
    const char* szData = std::getenv("RIGWORK_TEST_DATA");
    if (!szData) GTEST_SKIP() << "RIGWORK_TEST_DATA is not set (CTest sets it)";
    DirectoryManager::addKey("$GAME_DATA", std::string(szData) + "/Data");
    // Cached files go to a temporary folder, so one run neither reads another's cache nor writes
    // beside the test data.
    DirectoryManager::addKey("$CACHE_DATA", m_cache.path().string());
  }
  LogCapture m_log{LogCapture::Asserts::Apart};
  DirectoryManager m_directories;
  TempDir m_cache;
  ResourceManager m_resources{0};
};

TEST_F(ShippedCharacter, TheBodyLoadsWithItsSkeletonAndMovementAnimations) {
  auto pMesh = std::make_shared<AnimatedMesh>();
  ASSERT_TRUE(
      pMesh->setBaseRenderable("$GAME_DATA/Character/Char_Male/Animations/char_male_tp.rend", kSkinned, true))
      << m_log.all();
  ASSERT_NE(pMesh->getSkeleton(), nullptr);
  // The skeleton is asked by hashed name, so a bone that was renamed in the content shows up here
  // as missing.
  for (const char* szBone :
       {"root_jnt", "jnt_hips", "jnt_spine2", "jnt_head", "jnt_left_upleg", "jnt_right_foot"})
    EXPECT_TRUE(pMesh->getSkeleton()->hasBone(SkeletonResource::hashName(szBone))) << szBone;
  for (const char* szAnimation : {"idle", "walk", "run", "sprint", "jump", "crouch_idle", "crouch_fwd",
                                  "climb", "drive_idle", "tumble"})
    EXPECT_TRUE(pMesh->hasAnimation(szAnimation)) << szAnimation << "\n" << m_log.all();
  // Taken before the garment is added, as the count to compare with afterwards. A garment joint
  // whose name did not match the body's tree would raise it.
  const size_t uBones = pMesh->getSkeleton()->getBoneCount();

  // A garment of the same joint tree adds no bone and binds to the body's.
  ASSERT_TRUE(pMesh->addRenderable(
      1, "$GAME_DATA/Character/Char_Classic/Char_classic_male/char_classic_male_legs.rend", kSkinned, true))
      << m_log.all();
  EXPECT_EQ(pMesh->getSkeleton()->getBoneCount(), uBones);
  const AnimatedMesh::Part* pLegs = pMesh->getPart(1);
  ASSERT_NE(pLegs, nullptr);
  EXPECT_TRUE(pLegs->bBound);
  EXPECT_GT(pLegs->uBoneCount, 0u);
  EXPECT_EQ(m_log.errorCount(), 0u) << m_log.all();

  // Walking turns the left leg; the body's and the garment's bone buffers both carry it.
  AnimatedCharacter animated;
  animated.initialise(pMesh, false, 0, false);
  // Grounded and with a full-length movement direction, the character is expected to settle in the
  // run take rather than in walk.
  animated.m_pMovement->m_bOnGround = true;
  animated.m_pShared->m_movementDirection = Vec3(0.0f, 1.0f, 0.0f);
  // 120 steps of 1/60 s make two seconds, which leaves the blend time to bring the run weight
  // above 0.9.
  for (int i = 0; i < 120; ++i)
    animated.update(1.0f / 60.0f);
  const SkeletonAnimation* pRun = pMesh->getSkeleton()->findAnimation(SkeletonResource::hashName("run"));
  ASSERT_NE(pRun, nullptr);
  EXPECT_TRUE(pRun->bActive);
  EXPECT_GT(pRun->fWeight, 0.9f);
  // At the start of the cycle the leg is off its bind pose.
  const uint32_t uLeg = pMesh->getSkeleton()->getBoneIndex(SkeletonResource::hashName("jnt_left_upleg"));
  pMesh->getSkeleton()->getAnimations();
  SkeletonAnimation* pRunState = pMesh->getAnimation("run", false);
  // After two seconds the cycle could stand anywhere, even where the leg passes its rest angle, so
  // the time is pinned to a known key. The transforms follow only with the next mesh update.
  pRunState->setTime(0.0f); // the first key: the leg forward by 25 degrees
  pMesh->update();
  // The angle is in radians: 0.1 is about 5.7 degrees, well under the 25 degrees of the key, so
  // partial weight from another take does not fail the check.
  EXPECT_GT(glm::angle(pMesh->getSkeleton()->getLocalTransforms()[uLeg].rotation), 0.1f);
  for (uint32_t uSlot : {0u, 1u}) {
    const AnimatedMesh::Part* pPart = pMesh->getPart(uSlot);
    ASSERT_NE(pPart, nullptr);
    // One matrix away from identity is enough for a slot. A buffer that is empty or was left all
    // identity fails, which is how a part that missed the update would look.
    bool bMoved = false;
    for (const Mat4& m : pPart->vecBoneMatrices)
      bMoved |= glm::mat4(m) != glm::mat4(1.0f);
    EXPECT_TRUE(bMoved) << "slot " << uSlot;
  }
}

// The challenge robot, the builder's look: its body loads on the character's joint tree and plays
// the character's movement animations; its first-person hands and arms load too.
TEST_F(ShippedCharacter, TheRobotLoadsOnTheCharactersJointsWithItsAnimations) {
  const char* szData = std::getenv("RIGWORK_TEST_DATA");
  // The robot's files lie under a second root that the fixture does not register, so the key has
  // to exist before its renderables are loaded.
  DirectoryManager::addKey("$CHALLENGE_DATA", std::string(szData) + "/ChallengeData");
  const CharacterCustomizationData robot = CustomizationRenderables::getDefaultRenderables(2);
  // The next load reads element 0, so the count is asserted and not merely expected.
  ASSERT_EQ(robot.vecThirdPerson.size(), 1u);
  auto pMesh = std::make_shared<AnimatedMesh>();
  ASSERT_TRUE(pMesh->setBaseRenderable(robot.vecThirdPerson[0], kSkinned, true)) << m_log.all();
  ASSERT_NE(pMesh->getSkeleton(), nullptr);
  for (const char* szBone : {"root_jnt", "jnt_hips", "jnt_head", "jnt_left_hand", "jnt_right_foot"})
    EXPECT_TRUE(pMesh->getSkeleton()->hasBone(SkeletonResource::hashName(szBone))) << szBone;
  for (const char* szAnimation : {"idle", "walk", "run", "sprint", "jump", "swim", "drive_idle", "tumble"})
    EXPECT_TRUE(pMesh->hasAnimation(szAnimation)) << szAnimation << "\n" << m_log.all();
  for (const std::string& sPath : robot.vecFirstPerson) {
    // Every first-person part gets a mesh of its own and a non-fatal check, so one that fails to
    // load does not hide the result of the next.
    auto pHands = std::make_shared<AnimatedMesh>();
    EXPECT_TRUE(pHands->setBaseRenderable(sPath, kSkinned, true)) << sPath << "\n" << m_log.all();
  }
  // A load can return true and still have logged an error on the way, so the log is checked as
  // well.
  EXPECT_EQ(m_log.errorCount(), 0u) << m_log.all();
}

// Each movement take alone, at one of its keys, leans and reaches the way a body does: into the
// crouch and the sprint, hands forward to the wheel and legs forward on a seat, arms up in a jump
// and on a ladder. A take authored with the turn's sign the other way round leans the character back.
TEST_F(ShippedCharacter, EachMovementTakeLeansAndReachesTheWayTheBodyFaces) {
  auto pMesh = std::make_shared<AnimatedMesh>();
  ASSERT_TRUE(
      pMesh->setBaseRenderable("$GAME_DATA/Character/Char_Male/Animations/char_male_tp.rend", kSkinned, true))
      << m_log.all();
  // Must name every take used in the rows below, because pose switches off only the takes listed
  // here. One left out would stay active and blend into the poses after it.
  const std::vector<const char*> vecTakes = {"idle",        "walk",       "run",   "sprint",     "jump",
                                             "crouch_idle", "crouch_fwd", "climb", "drive_idle", "tumble"};
  // Model space: up is +y, the character faces +z.
  auto at = [&](const char* szBone) {
    // Column 3 of the bone's animated matrix is its position. It reflects the latest mesh update,
    // so it is read only after pose has run.
    return Vec3(pMesh->getSkeleton()->getBoneAnimatedTransform(SkeletonResource::hashName(szBone))[3]);
  };
  // Leaves exactly one listed take active at full weight, sets its time and then updates the mesh;
  // the update comes last because it turns these states into bone transforms. Returns false when
  // the mesh lacks the take.
  auto pose = [&](const char* szTake, float fTime) {
    for (const char* szOther : vecTakes) {
      SkeletonAnimation* pState = pMesh->getAnimation(szOther, false);
      if (pState) pState->bActive = false;
    }
    SkeletonAnimation* pState = pMesh->getAnimation(szTake, false);
    if (!pState) return false;
    pState->bActive = true;
    pState->fWeight = 1.0f;
    pState->setTime(fTime);
    pMesh->update();
    return true;
  };
  // The margin is a function and not a number because the rows are built before any pose is set.
  // It measures the skeleton when called, after the row's own take has been applied.
  struct Row {
    const char* szTake;
    float fTime;
    const char* szWhat;
    std::function<float()> margin; // positive when the pose is as it should be
  };
  // The constants inside the margins add to the common threshold of 0.02: a hand must be more than
  // 0.32 ahead of its arm joint, and the foot more than 0.62 ahead of the upper leg.
  const std::vector<Row> vecRows = {
      {"crouch_idle", 0.0f, "the head leans ahead of the hips",
       [&] { return at("jnt_head").z - at("jnt_hips").z; }},
      {"crouch_fwd", 0.0f, "the head leans ahead of the hips",
       [&] { return at("jnt_head").z - at("jnt_hips").z; }},
      {"sprint", 0.0f, "the head leans ahead of the hips",
       [&] { return at("jnt_head").z - at("jnt_hips").z; }},
      {"drive_idle", 0.0f, "the right hand reaches ahead to the wheel",
       [&] { return at("jnt_right_hand").z - at("jnt_right_arm").z - 0.3f; }},
      {"drive_idle", 0.0f, "the left hand reaches ahead to the wheel",
       [&] { return at("jnt_left_hand").z - at("jnt_left_arm").z - 0.3f; }},
      {"drive_idle", 0.0f, "the legs lie forward on the seat",
       [&] { return at("jnt_left_foot").z - at("jnt_left_upleg").z - 0.6f; }},
      {"jump", 0.25f, "the arms swing up ahead of the body",
       [&] {
         // The smaller of the two distances decides, so the hand has to be both above and ahead of
         // the arm joint. An arm swung up behind the body fails on z.
         return std::min(at("jnt_right_hand").y - at("jnt_right_arm").y,
                         at("jnt_right_hand").z - at("jnt_right_arm").z);
       }},
      {"climb", 0.5f, "the hands reach up the ladder ahead of the head",
       [&] {
         // Height is measured against the head but reach against the arm joint, and again both
         // must hold.
         return std::min(at("jnt_left_hand").y - at("jnt_head").y,
                         at("jnt_left_hand").z - at("jnt_left_arm").z);
       }},
  };
  for (const Row& row : vecRows) {
    // Stops the test if the take is missing, since the margin would otherwise measure the pose
    // left by the row before.
    ASSERT_TRUE(pose(row.szTake, row.fTime)) << row.szTake << "\n" << m_log.all();
    EXPECT_GT(row.margin(), 0.02f) << row.szTake << ": " << row.szWhat;
  }
}

TEST_F(ShippedCharacter, TheDefaultRagdollBuildsOnTheBodysSkeleton) {
  auto pMesh = std::make_shared<AnimatedMesh>();
  ASSERT_TRUE(
      pMesh->setBaseRenderable("$GAME_DATA/Character/Char_Male/Animations/char_male_tp.rend", kSkinned, true))
      << m_log.all();
  AnimatedCharacter animated;
  animated.initialise(pMesh, false, 0, false);
  // Shape, body and animated character are declared before the ragdoll, which is handed plain
  // pointers to the last two, so they are still there when it is destroyed.
  btBoxShape shape(btVector3(0.24f, 0.18f, 0.62f));
  btRigidBody body(btRigidBody::btRigidBodyConstructionInfo(75.0f, nullptr, &shape));
  // A place well away from the origin, about 7.07 from it, so colliders built without the body's
  // transform would fail the 1.2 distance check below.
  body.getWorldTransform().setOrigin(btVector3(3, 4, 5));
  RagDollFree free;
  free.m_sDefinitionPath = "$GAME_DATA/Character/Ragdolls/default_ragdoll.json";
  free.m_pOwner = &animated;
  free.m_pRequestedBody = &body;
  // Stood up as the game draws it: feet half the 1.4 m height below the body's centre.
  free.m_requestedModelOffset = glm::translate(glm::mat4(1.0f), Vec3(0.0f, 0.0f, -0.7f)) *
                                glm::mat4_cast(glm::angleAxis(1.5707964f, Vec3(1.0f, 0.0f, 0.0f)));
  free.m_bActive = true;
  free.m_bBuildRequested = true;
  // The build happens in this call, from the request made above: path, owner, body, offset and
  // both flags have to be set before it.
  free.update();
  ASSERT_TRUE(free.isRunning()) << m_log.all();
  EXPECT_EQ(free.getColliders().size(), 11u) << "pelvis, chest, head, two arms and two legs of two each";
  // Eleven colliders joined as one tree without loops need ten joints, one for each collider but
  // the first.
  EXPECT_EQ(free.getJoints().size(), 10u);
  EXPECT_EQ(free.getBoneLinks().size(), 10u);
  // The chest is pinned to the body, every collider lies about the upright body.
  EXPECT_EQ(free.m_pRootBody, free.getColliders()[9].pBody) << "limbs by name: arms, legs, then the torso";
  for (const RagdollColliderBody& collider : free.getColliders()) {
    const btVector3& o = collider.pBody->getWorldTransform().getOrigin();
    EXPECT_LT((o - btVector3(3, 4, 5)).length(), 1.2f);
    // The determinant draws on all nine entries of the basis, so a NaN in one of them makes it NaN
    // too.
    EXPECT_TRUE(std::isfinite(float(collider.pBody->getWorldTransform().getBasis().determinant())));
  }
  // Fills the skeleton's pose override from the colliders, so it has to run before the loop reads
  // the positions.
  free.applyToSkeleton(0.025f, 1.0f);
  for (const auto& [uHash, position] : pMesh->getSkeleton()->getRagdollPoseOverride()->mapPositions)
    EXPECT_TRUE(std::isfinite(position.x) && std::isfinite(position.y) && std::isfinite(position.z));
  EXPECT_EQ(m_log.errorCount(), 0u) << m_log.all();
}

TEST_F(ShippedCharacter, AGarmentPreviewWearsItOnTheOutfitPoseBaseInItsCategorysPose) {
  const std::shared_ptr<AnimatedMesh> pPreview = CustomizationRenderables::createOutfitPosePreview(
      "$GAME_DATA/Character/Char_Classic/Char_classic_male/char_classic_male_legs.rend",
      CustomizationCategory_Legs);
  ASSERT_TRUE(pPreview);
  ASSERT_NE(pPreview->getSkeleton(), nullptr) << m_log.all();
  // The garment sits in slot 1 over the base, so a null part means that the base loaded but the
  // garment did not.
  ASSERT_NE(pPreview->getPart(1), nullptr) << m_log.all();
  const Skeleton& skeleton = *pPreview->getSkeleton();
  int iActive = 0;
  // Every category's pose must exist on the base, and only the one for legs may be active; a
  // second active pose would blend with it.
  for (const char* szPose : {"Facepose", "Hairpose", "Facehairpose", "Torsopose", "Glovepose", "Shoepose",
                             "Legpose", "Hatpose", "Backpackpose"}) {
    const SkeletonAnimation* pPose = skeleton.findAnimation(SkeletonResource::hashName(szPose));
    ASSERT_NE(pPose, nullptr) << szPose;
    iActive += pPose->bActive ? 1 : 0;
    EXPECT_EQ(pPose->bActive, std::string(szPose) == "Legpose") << szPose;
  }
  EXPECT_EQ(iActive, 1);
  EXPECT_EQ(m_log.errorCount(), 0u) << m_log.all();
}

TEST_F(ShippedCharacter, TheChallengeRewardGarmentsAreInTheCatalogueLockedUntilGrantedAndWearable) {
  TempDir user;
  const std::string sSavedUser = g_sUserPath;
  // The user path is global. Pointing it at an empty temporary folder keeps earlier grants out of
  // the test and its own grants out of the real user's folder.
  g_sUserPath = user.path().string();
  GarmentUnlocks::setUserIdSource([] { return uint64_t(0x1234); });
  CharacterCustomizationManager catalogue(std::string(std::getenv("RIGWORK_TEST_DATA")) +
                                          "/Data/Character/customization_options.json");
  const std::pair<const char*, int32_t> arrRewards[] = {
      {"420ea3ba-f09b-44ce-9e4c-7040ef057a0c", CustomizationCategory_Hats},
      {"6413e3f6-1eb9-4bf4-8c17-88f32e31f458", CustomizationCategory_Torso},
      {"000487f4-7843-4f0a-8052-ff79f2072d1d", CustomizationCategory_Legs},
      {"472dcc0f-64c2-493a-abdf-39c3a5f4133f", CustomizationCategory_Gloves},
      {"6d8ecd00-0b01-48e9-900a-e222d3933515", CustomizationCategory_Shoes},
      {"7ea91f3c-bf9b-42b6-b19b-3e8cd112c205", CustomizationCategory_Backpack}};
  // Asks for the options afresh on every call, so the same question gives the locked answer before
  // the grant and the unlocked one after it.
  const auto offered = [](const Uuid& uuid, int32_t iCategory) {
    for (const CustomizationOption& option : GarmentUnlocks::getOptions(iCategory))
      if (option.uuid == uuid) return true;
    return false;
  };
  for (const auto& [szUuid, iCategory] : arrRewards) {
    SCOPED_TRACE(szUuid);
    const Uuid uuid = Uuid::fromString(szUuid);
    const CustomizationItem* pItem = catalogue.findItem(uuid);
    ASSERT_NE(pItem, nullptr);
    EXPECT_EQ(pItem->category, iCategory);
    EXPECT_EQ(pItem->tier, CustomizationTier_Epic);
    // The locked checks must come before the grant. Without them, a garment that was free from the
    // start would pass the rest of the loop.
    EXPECT_FALSE(GarmentUnlocks::isUnlocked(*pItem));
    EXPECT_FALSE(offered(uuid, iCategory));
    EXPECT_TRUE(GarmentUnlocks::grantItem(uuid)) << m_log.all();
    EXPECT_TRUE(offered(uuid, iCategory));
    // Each reward has a model for either body, and both must load as a preview with the garment in
    // slot 1.
    for (const std::string& sPath : {pItem->malePath, pItem->femalePath}) {
      const std::shared_ptr<AnimatedMesh> pPreview =
          CustomizationRenderables::createOutfitPosePreview(sPath, CustomizationCategory(iCategory));
      ASSERT_TRUE(pPreview);
      EXPECT_NE(pPreview->getPart(1), nullptr) << sPath << "\n" << m_log.all();
    }
  }
  EXPECT_EQ(m_log.errorCount(), 0u) << m_log.all();
  // The id source and the user path outlive this test's objects, so both are put back for the
  // tests that follow in the same process.
  GarmentUnlocks::setUserIdSource({});
  g_sUserPath = sSavedUser;
}

} // namespace

} // namespace shipped_character_content_test
