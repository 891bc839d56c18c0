// The particle editor's preview in the particle system manager: the edited system played under its
// fixed name, what a reload does to the running systems, the clear of the scenes and the question
// whether the preview's system has finished. No graphics device: the scenes simulate only.
#include "effect/ParticleScene.h"
#include "effect/ParticleSystemManager.h"
#include "support/CaseNames.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>
#include <json/reader.h>

#include <limits>
#include <memory>

namespace preview_particles_test {

namespace {

Json::Value json(const std::string& sText) {
  Json::Value value;
  EXPECT_TRUE(Json::Reader().parse(sText, value)) << sText;
  return value;
}

// A looping emitter (or two) whose particles live long enough to be counted.
std::string document(int iEmitters) {
  std::string s = R"({"system": {"emitters": [)";
  for (int i = 0; i < iEmitters; ++i)
    s += std::string(i ? "," : "") + R"({"max_particles": 32, "emitter": [{"emission_mode": "loop",
        "emission_rate": 200, "time_to_live": 10, "velocity": 0}]})";
  return s + "]}}";
}

class PreviewParticles : public testing::Test {
protected:
  void SetUp() override {
    m_pManager = std::make_unique<ParticleSystemManager>();
    m_pManager->init();
    m_pManager->setDrawDevice(nullptr);
    m_pManager->registerPreviewSystem();
  }
  uint32_t create(uint8_t uScene) {
    return m_pManager->createParticleSystem(nameHash(ParticleSystemManager::kPreviewName), 0xFFFF,
                                            std::numeric_limits<float>::max(), Vec3(0.0f),
                                            Quat(1.0f, 0.0f, 0.0f, 0.0f), {}, uScene);
  }
  void frames(int n) {
    for (int i = 0; i < n; ++i)
      m_pManager->update(0.05f, Vec3(0.0f));
  }
  ParticleScene& world() { return *m_pManager->getParticleScene(0); }
  ParticleScene& screen() { return *m_pManager->getParticleScene(3); }

  LogCapture m_log;
  std::unique_ptr<ParticleSystemManager> m_pManager;
};

TEST_F(PreviewParticles, TheRegisteredPreviewIsEmptyAndPlaysWhatIsLoaded) {
  EXPECT_TRUE(world().m_mapDefinitions.count(nameHash("debug")));
  EXPECT_TRUE(screen().m_mapDefinitions.count(nameHash("debug")));
  m_pManager->loadPreviewSystem(json(document(1)), "$GAME_DATA/Particles/", false);
  const uint32_t uHandle = create(0);
  ASSERT_NE(uHandle, ParticleSystemManager::kNoHandle);
  frames(3);
  EXPECT_GT(world().getLiveParticleCount(), 0u);
  EXPECT_FALSE(m_pManager->isFinished(uHandle));
  EXPECT_TRUE(m_log.asserts().empty()) << m_log.all();
}

TEST_F(PreviewParticles, AnUnchangedReloadLeavesTheRunningSystemsAlone) {
  m_pManager->loadPreviewSystem(json(document(1)), "$GAME_DATA/Particles/", false);
  const uint32_t uHandle = create(0);
  frames(3);
  const uint32_t uParticles = world().getLiveParticleCount();
  ASSERT_GT(uParticles, 0u);
  m_pManager->loadPreviewSystem(json(document(1)), "$GAME_DATA/Particles/", false);
  EXPECT_EQ(world().getLiveParticleCount(), uParticles);
  frames(1);
  EXPECT_FALSE(m_pManager->isFinished(uHandle));
  EXPECT_GE(world().getLiveParticleCount(), uParticles);
}

struct ReloadCase {
  const char* szName;
  int iEmitters; // of the second load
  bool bForce;
};

class PreviewReload : public PreviewParticles, public testing::WithParamInterface<ReloadCase> {};

// A changed document, or a forced reload, stops every running system and empties the world scene;
// the 2D scene keeps its particles.
TEST_P(PreviewReload, StopsTheRunningSystemsAndEmptiesTheWorldScene) {
  m_pManager->loadPreviewSystem(json(document(1)), "$GAME_DATA/Particles/", false);
  const uint32_t uWorld = create(0);
  create(3);
  frames(3);
  ASSERT_GT(world().getLiveParticleCount(), 0u);
  const uint32_t uScreenParticles = screen().getLiveParticleCount();
  ASSERT_GT(uScreenParticles, 0u);
  m_pManager->loadPreviewSystem(json(document(GetParam().iEmitters)), "$GAME_DATA/Particles/",
                                GetParam().bForce);
  EXPECT_EQ(world().getLiveParticleCount(), 0u);
  EXPECT_EQ(world().getLiveEmitters(), 0u);
  EXPECT_EQ(screen().getLiveParticleCount(), uScreenParticles);
  frames(1);
  EXPECT_TRUE(m_pManager->isFinished(uWorld));
  // The emptied scene takes new systems again.
  const uint32_t uAgain = create(0);
  ASSERT_NE(uAgain, ParticleSystemManager::kNoHandle);
  frames(2);
  EXPECT_GT(world().getLiveParticleCount(), 0u);
  EXPECT_EQ(world().getLiveEmitters(), uint32_t(GetParam().iEmitters));
  EXPECT_TRUE(m_log.asserts().empty()) << m_log.all();
}

INSTANTIATE_TEST_SUITE_P(Cases, PreviewReload,
                         testing::Values(ReloadCase{"Changed", 2, false}, ReloadCase{"Forced", 1, true}),
                         NameField<&ReloadCase::szName>());

TEST_F(PreviewParticles, ClearAllStopsEverySystemAndEmptiesBothScenes) {
  // Nothing running: nothing changes and nothing is reported.
  m_pManager->clearAll();
  EXPECT_EQ(m_log.errorOrWarningCount(), 0u) << m_log.all();
  EXPECT_TRUE(m_log.asserts().empty());

  m_pManager->loadPreviewSystem(json(document(2)), "$GAME_DATA/Particles/", false);
  const uint32_t uWorld = create(0), uScreen = create(3);
  frames(3);
  ASSERT_GT(world().getLiveParticleCount(), 0u);
  m_pManager->clearAll();
  EXPECT_EQ(world().getLiveEmitters(), 0u);
  EXPECT_EQ(screen().getLiveEmitters(), 0u);
  EXPECT_EQ(world().getLiveParticleCount(), 0u);
  EXPECT_EQ(screen().getLiveParticleCount(), 0u);
  frames(1);
  EXPECT_TRUE(m_pManager->isFinished(uWorld));
  EXPECT_TRUE(m_pManager->isFinished(uScreen));
  EXPECT_TRUE(m_pManager->getActiveHandles().empty());
  // Cleared twice over, the scenes' buffer chain still holds every emitter the pool allows.
  for (int i = 0; i < 2; ++i) {
    for (int j = 0; j < 8; ++j)
      create(0);
    frames(1);
    EXPECT_EQ(world().getLiveEmitters(), 16u);
    m_pManager->clearAll();
    frames(1);
  }
  EXPECT_TRUE(m_log.asserts().empty()) << m_log.all();
}

TEST_F(PreviewParticles, IsFinishedAnswersForLiveGoneReusedAndInvalidHandles) {
  m_pManager->loadPreviewSystem(json(document(1)), "$GAME_DATA/Particles/", false);
  const uint32_t uHandle = create(0);
  frames(1);
  EXPECT_FALSE(m_pManager->isFinished(uHandle));
  // Another generation of the same slot.
  EXPECT_TRUE(m_pManager->isFinished(uHandle + 0x10000u));
  // Its particles stopped: gone after the next update.
  m_pManager->resetWorldScene();
  EXPECT_FALSE(m_pManager->isFinished(uHandle));
  frames(1);
  EXPECT_TRUE(m_pManager->isFinished(uHandle));
  // The slot given to a new system: the old handle stays finished.
  const uint32_t uNext = create(0);
  EXPECT_EQ(uNext & 0xFFFFu, uHandle & 0xFFFFu);
  EXPECT_TRUE(m_pManager->isFinished(uHandle));
  EXPECT_FALSE(m_pManager->isFinished(uNext));
  // No slot of that index: reported, and not finished, so the caller keeps its handle.
  EXPECT_TRUE(m_log.asserts().empty());
  EXPECT_FALSE(m_pManager->isFinished(ParticleSystemManager::kNoHandle));
  ASSERT_EQ(m_log.asserts().size(), 1u);
  EXPECT_EQ(m_log.asserts()[0], "false && \"Invalid Handle\"");
}

} // namespace

} // namespace preview_particles_test
