// The third-person layer on a small character rig: which part slots a look and the hand tools take,
// a tool animation's fades and its end (the crowbar's idle loop going on), the one-shot animations
// of the equipped tool and their fading on a tool change, and joint adjustments as overrides.
#include "character/ThirdPersonAnimation.h"
#include "Resources/Skeleton.h"
#include "Resources/SkeletonResource.h"
#include "character/AnimatedMesh.h"
#include "character/AnimationComponents.h"
#include "support/CharacterRig.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace third_person_animation_test {

namespace {

// Runs a ThirdPersonAnimation on an AnimatedMesh whose parts come from a test rig, and reads the
// results back from the mesh's skeleton. The layer and the tests hold the same
// AnimatedCharacterShared, so a weight or pose override set by the layer shows up in the states
// the tests look at. The playing tests call setup, rebuild the skeleton, create the states they
// need and only then start something. Time moves only through update, so each loop of steps stands
// for a stretch of seconds.
constexpr float kFrame = 1.0f / 60.0f;

class ThirdPersonAnimationTest : public ::testing::Test {
protected:
  // The layer is built as a member before this runs, so it exists while the shared mesh pointer is
  // still null; the mesh must be in place before any setup call.
  void SetUp() override {
    // Every path loads as the rig's mesh but the tools', which are not shipped.
    AnimatedMesh::setPartLoader([this](const std::string& sPath, uint64_t) {
      if (sPath.find("Char_Tools") != std::string::npos) return AnimatedMesh::PartSource{};
      return AnimatedMesh::PartSource{m_rig.renderable, &m_rig.resource, &m_rig.collection};
    });
    m_pShared->m_pCharMesh = std::make_shared<AnimatedMesh>();
  }
  // The loader is static and its lambda captures this fixture, so it has to be cleared before the
  // fixture is destroyed.
  void TearDown() override { AnimatedMesh::setPartLoader({}); }
  Skeleton& skeleton() { return *m_pShared->m_pCharMesh->getSkeleton(); }
  // A state without tracks (it lasts one second).
  SkeletonAnimation& state(const char* szName) {
    // States must be requested here before the layer plays them, since a name the skeleton lacks
    // is skipped.
    return *skeleton().getAnimation(SkeletonResource::hashName(szName), true);
  }

  LogCapture m_log;
  CharacterRig m_rig;
  std::shared_ptr<AnimatedCharacterShared> m_pShared = std::make_shared<AnimatedCharacterShared>();
  // Declared after m_pShared because members are initialised in declaration order and the layer
  // takes that pointer.
  ThirdPersonAnimation m_layer{m_pShared};
};

TEST_F(ThirdPersonAnimationTest, TheLookTakesTheFirstSlotsAndTheToolsTheNextThree) {
  struct Row {
    const char* szWhat;
    std::vector<std::string> vecPaths;
    bool bTools;
    uint32_t uNextSlot;
    // The first three records get a slot each and the last three share the third one: after three
    // parts that is 3, 4, 5, 5, 5, 5. Without tools, or without any part, the records stay at 0.
    std::vector<uint32_t> vecRecordSlots;
  };
  const Row rows[] = {
      {"three parts, tools", {"$A/base.rend", "$A/swim.rend", "$A/legs.rend"}, true, 6, {3, 4, 5, 5, 5, 5}},
      {"three parts, no tools",
       {"$A/base.rend", "$A/swim.rend", "$A/legs.rend"},
       false,
       3,
       {0, 0, 0, 0, 0, 0}},
      {"the base alone, tools", {"$A/base.rend"}, true, 4, {1, 2, 3, 3, 3, 3}},
      {"nothing", {}, true, 0, {0, 0, 0, 0, 0, 0}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.szWhat);
    // A new layer and mesh for each row keep slots and parts of the previous row out of the
    // counts.
    ThirdPersonAnimation layer(m_pShared);
    m_pShared->m_pCharMesh = std::make_shared<AnimatedMesh>();
    layer.setup(7, row.bTools, row.vecPaths);
    EXPECT_EQ(layer.getNextSlot(), row.uNextSlot);
    // Each row must list as many slots as there are records, because the expected vector is
    // indexed without a bounds check.
    for (uint32_t i = 0; i < ThirdPersonAnimation::ToolRecordCount; ++i)
      EXPECT_EQ(layer.getToolRecord(i).uSlot, row.vecRecordSlots[i]) << "record " << i;
    // Tool slots are reserved even when their files load nothing, so the part count follows the
    // paths and not the next slot.
    EXPECT_EQ(m_pShared->m_pCharMesh->getParts().size(), row.vecPaths.size())
        << "the unshipped tools load nothing";
  }
}

TEST_F(ThirdPersonAnimationTest, AToolAnimationFadesInAndOutAndTheCrowbarsIdleLoopGoesOn) {
  m_layer.setup(0, true, {"$A/base.rend"});
  m_pShared->m_pCharMesh->rebuildSkeleton();
  SkeletonAnimation& hammer = state("smallhammer_use");
  // The crowbar states are created now so that the lead-in and the loop further down have
  // something to play.
  state("crowbar_idlein");
  state("crowbar_idle");
  m_layer.startToolAnimation(ThirdPersonAnimation::HammerUse);
  ASSERT_EQ(m_layer.getActiveRecord(), int32_t(ThirdPersonAnimation::HammerUse));
  struct Sample {
    float fAt;
    float fWeight;
  };
  // A one-second state: a tenth to fade in, its last tenth to fade out.
  float fTime = 0.0f, fReturned = 0.0f;
  for (const Sample& sample : {Sample{0.05f, 0.5f}, Sample{0.5f, 1.0f}, Sample{0.95f, 0.5f}}) {
    // Quarter frames of 1/240 s reach 0.05 s in 12 steps; the small tolerance stops rounding from
    // adding a thirteenth.
    while (fTime + 1e-4f < sample.fAt) {
      fReturned = m_layer.update(kFrame / 4.0f);
      fTime += kFrame / 4.0f;
    }
    // At 0.05 s half of the tenth has passed, giving 0.5; at 0.95 s half of the last tenth is
    // left, giving 0.5 again. One step changes the weight by about 0.042, which the tolerance
    // covers.
    EXPECT_NEAR(hammer.fWeight, sample.fWeight, 0.05f) << "at " << sample.fAt;
    EXPECT_NEAR(fReturned, sample.fWeight, 0.05f) << "the layer takes the upper body by as much";
    EXPECT_TRUE(hammer.bActive);
  }
  // Ten frames add about 0.17 s to 0.95 s, which passes the one-second end.
  for (int i = 0; i < 10; ++i)
    m_layer.update(kFrame);
  EXPECT_EQ(m_layer.getActiveRecord(), -1) << "finished past its duration";
  EXPECT_FALSE(hammer.bActive);
  EXPECT_EQ(m_layer.update(kFrame), 0.0f);

  // Starting the active record again only restarts its time.
  m_layer.startToolAnimation(ThirdPersonAnimation::CrowbarIdleIn);
  m_layer.update(0.5f);
  m_layer.startToolAnimation(ThirdPersonAnimation::CrowbarIdleIn);
  EXPECT_EQ(m_layer.m_fActiveTime, 0.0f);
  // 1.5 s outlasts the one-second lead-in; the 3 s after it outlast the idle state several times
  // over, so only a loop can still be active.
  for (int i = 0; i < 90; ++i)
    m_layer.update(kFrame);
  EXPECT_EQ(m_layer.getActiveRecord(), int32_t(ThirdPersonAnimation::CrowbarIdle))
      << "the idle follows its lead-in";
  for (int i = 0; i < 180; ++i)
    m_layer.update(kFrame);
  EXPECT_EQ(m_layer.getActiveRecord(), int32_t(ThirdPersonAnimation::CrowbarIdle)) << "and loops";

  // With tools disabled nothing starts.
  ThirdPersonAnimation without(m_pShared);
  without.setup(0, false, {"$A/base.rend"});
  without.startToolAnimation(ThirdPersonAnimation::HammerUse);
  EXPECT_EQ(without.getActiveRecord(), -1);
}

TEST_F(ThirdPersonAnimationTest, TheEquippedToolsOneShotsPlayAndFadeOutWhenTheToolChanges) {
  m_layer.setup(0, false, {"$A/base.rend"});
  m_pShared->m_pCharMesh->rebuildSkeleton();
  SkeletonAnimation& swing = state("drive_fast");
  m_layer.setEquippedTool(4);
  m_layer.updateAnimation(5, "drive_fast", 0.3f, 1.0f);
  EXPECT_TRUE(m_layer.getPlayingAnimations().empty()) << "another tool's call is ignored";
  // Twenty frames are a third of a second, so the exact weights below are not lowered by a fade
  // still under way.
  for (int i = 0; i < 20; ++i)
    m_layer.update(kFrame); // the one-shot fade comes back to 1 within 0.2 s
  m_layer.updateAnimation(4, "drive_fast", 0.3f, 0.8f);
  ASSERT_EQ(m_layer.getPlayingAnimations().size(), 1u);
  EXPECT_NEAR(swing.fWeight, 0.8f, 1e-5f);
  EXPECT_NEAR(swing.fTime, 0.3f, 1e-5f);
  m_layer.updateAnimation(4, "drive_fast", 0.4f, -1.0f);
  EXPECT_NEAR(swing.fWeight, 0.8f, 1e-5f) << "-1 keeps the weight";
  EXPECT_NEAR(swing.fTime, 0.4f, 1e-5f) << "and sets the time";
  EXPECT_NEAR(m_layer.update(kFrame), 0.8f, 1e-5f) << "a playing one-shot weighs on the upper body";
  m_layer.updateAnimation(4, "drive_fast", 0.5f, 0.0f);
  EXPECT_FALSE(swing.bActive) << "weight 0 stops it";
  m_layer.updateAnimation(4, "missing", 0.5f, 1.0f);
  // The one entry left is drive_fast: weight 0 deactivates its state but keeps it in the list.
  EXPECT_EQ(m_layer.getPlayingAnimations().size(), 1u) << "a state the skeleton lacks is skipped";

  // Started again so that the tool change has an active animation to move to the fading list.
  m_layer.updateAnimation(4, "drive_fast", 0.5f, 1.0f);
  m_layer.setEquippedTool(6);
  EXPECT_TRUE(m_layer.getPlayingAnimations().empty());
  ASSERT_EQ(m_layer.getFadingAnimations().size(), 1u);
  const float fBefore = swing.fWeight;
  // 0.1 s at 5 a second takes off 0.5; the next 0.2 s would take off 1.0, more than remains, so
  // the entry is dropped and its state stopped.
  m_layer.update(0.1f);
  EXPECT_NEAR(swing.fWeight, fBefore - 0.5f, 1e-4f) << "fading at 5 a second";
  m_layer.update(0.2f);
  EXPECT_TRUE(m_layer.getFadingAnimations().empty());
  EXPECT_FALSE(swing.bActive);
}

TEST_F(ThirdPersonAnimationTest, JointAdjustmentsBecomeOverridesAndWeightZeroRemovesThem) {
  m_layer.setup(0, false, {"$A/base.rend"});
  m_pShared->m_pCharMesh->rebuildSkeleton();
  m_pShared->m_pCharMesh->update();
  m_layer.setEquippedTool(2);
  const uint32_t uHead = SkeletonResource::hashName("jnt_head");
  const auto stored = [&] { return skeleton().getPoseOverride()->mapRotations.count(uHead) == 1; };
  struct Row {
    const char* szWhat;
    int32_t iTool;
    Vec3 angles;
    float fWeight;
    bool bStored;
  };
  // The rows run in order on one layer and build on each other: the second expects the override
  // left by the first, since a call for tool 3 changes nothing while tool 2 is equipped.
  const Row rows[] = {
      {"turned, full weight", 2, Vec3(30.0f, 0.0f, 10.0f), 1.0f, true},
      {"another tool's call", 3, Vec3(0.0f), 0.0f, true},
      {"weight 0", 2, Vec3(30.0f, 0.0f, 10.0f), 0.0f, false},
      {"no angle, full weight: the identity", 2, Vec3(0.0f), 1.0f, false},
      {"not a number", 2, Vec3(std::nanf(""), 0.0f, 0.0f), 1.0f, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.szWhat);
    m_layer.updateJoint(row.iTool, "jnt_head", row.angles, row.fWeight);
    m_layer.applyJointAdjustments(0.0f);
    EXPECT_EQ(stored(), row.bStored);
    // The adjustment itself stays listed at weight 0 or with a rejected angle; only its override
    // goes.
    ASSERT_EQ(m_layer.getJointAdjustments().size(), 1u) << "one adjustment per joint";
    for (const auto& [uHash, q] : skeleton().getPoseOverride()->mapRotations)
      EXPECT_TRUE(std::isfinite(q.x) && std::isfinite(q.w));
  }
  // The last rows left no override, so one is put back for the tool change to remove.
  m_layer.updateJoint(2, "jnt_head", Vec3(30.0f, 0.0f, 0.0f), 1.0f);
  m_layer.applyJointAdjustments(0.0f);
  ASSERT_TRUE(stored());
  // The override must go within this call, as applyJointAdjustments is not run again before the
  // check.
  m_layer.setEquippedTool(-1);
  EXPECT_FALSE(stored()) << "a tool change drops its adjustments";
  EXPECT_TRUE(m_layer.getJointAdjustments().empty());
}

} // namespace

} // namespace third_person_animation_test
