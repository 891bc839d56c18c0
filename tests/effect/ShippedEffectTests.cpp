// The shipped effects and particle systems: they read without a complaint, and the collision
// effect shows dust and sparks by how hard the knock was.
#include "effect/EffectInstance.h"
#include "effect/EffectManager.h"
#include "effect/ParticleSystemManager.h"

#include "core/io/DirectoryManager.h"
#include "core/task/ThreadContext.h"
#include "support/LogCapture.h"
#include "support/ShippedData.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace shipped_effect_tests {

namespace {

// Loads the shipped particle systems and effects into real managers, then plays one collision
// effect at three speeds and steps it until it ends. The fixture joins the two managers through
// hooks, so placement and release calls from the particle side reach the effect side by handle.
// The log capture is a member, so it already listens while SetUp loads, and the test can demand a
// log without errors or warnings.
class ShippedEffects : public ::testing::Test {
protected:
  void SetUp() override {
    // GTEST_SKIP returns from SetUp and the test body is not run, so the managers are never used
    // unloaded.
    if (!addShippedDataRoots()) GTEST_SKIP() << "RIGWORK_TEST_DATA is not set (CTest sets it)";
    m_particles.init();
    m_particles.loadParticles(true, false);
    m_particles.finishLoading();
    m_particles.m_fnPlacementHook = [this](uint32_t u) { m_effects.updateParticlePlacement(u); };
    m_particles.m_fnReleaseHook = [this](uint32_t u) { m_effects.releaseParticleSystem(u); };
    m_effects.loadEffects(true, false, false);
  }

  DirectoryManager m_directories;
  LogCapture m_log{LogCapture::Asserts::Apart};
  ParticleSystemManager m_particles;
  EffectManager m_effects;
};

TEST_F(ShippedEffects, EverythingReadsAndTheImpactShowsDustAndSparksByItsSpeed) {
  EXPECT_EQ(m_log.errorOrWarningCount(), 0u) << m_log.all();
  for (const char* szSystem : {"collision_dust", "collision_sparks", "thruster_smoke", "exhaust_puff"})
    EXPECT_TRUE(m_particles.hasParticleSystem(szSystem)) << szSystem;
  for (const char* szEffect :
       {"Collision - Impact", "GasEngine - Level 1", "Thruster - Level 1", "PistonExhaust"})
    EXPECT_TRUE(m_effects.hasEffect(szEffect)) << szEffect;
  ThreadContextScope context(ThreadContext::PreRend);
  struct Row {
    float fSpeed;
    size_t uSystems;
  };
  // The rows share one effect manager; speed 1 must start no system, 5 one and 20 both.
  for (const Row& row : {Row{1.0f, 0}, Row{5.0f, 1}, Row{20.0f, 2}}) {
    SCOPED_TRACE(row.fSpeed);
    std::shared_ptr<EffectInstance> pImpact = m_effects.playEffect(
        "Collision - Impact", 0xFFFF, Vec3(0), Vec3(0), Quat(1, 0, 0, 0), {{"Velocity_max_50", row.fSpeed}});
    ASSERT_TRUE(pImpact);
    m_effects.updateInstances(0.025f);
    size_t uSystems = 0;
    // An entry without a running system keeps kNoParticleSystem, so handles are counted rather
    // than entries.
    for (const EffectInstance::ParticleEntry& entry : pImpact->getParticles())
      if (entry.uHandle != EffectInstance::kNoParticleSystem) ++uSystems;
    EXPECT_EQ(uSystems, row.uSystems);
    // 120 steps of 0.025 make 3 seconds, the time within which the effect must finish.
    for (int i = 0; i < 120; ++i) {
      m_particles.update(0.025f, Vec3(0));
      m_effects.updateInstances(0.025f);
      m_effects.update();
    }
    EXPECT_TRUE(pImpact->isDone()) << "a burst of dust and sparks ends by itself";
  }
  EXPECT_TRUE(m_effects.getLiveInstances().empty());
}

} // namespace

} // namespace shipped_effect_tests
