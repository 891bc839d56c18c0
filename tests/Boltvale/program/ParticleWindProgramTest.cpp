// The wind of the shown world in the whole program: a dust burst started on the ground ahead drifts
// with the world's particle wind, along it, and stays where it was born in still air.
#include "Boltvale/program/BuildingDriver.h"

#include "Boltvale/shell/ClientWorld.h"
#include "Boltvale/shell/GameInstance.h"
#include "effect/ParticleScene.h"
#include "effect/ParticleSystemManager.h"
#include "world/World.h"
#include "world/WorldManager.h"

#include <set>

namespace particle_wind_program_test {

namespace {

using namespace building_driver;

// The emitters of the world scene in use now.
std::set<uint32_t> emittersInUse() {
  // Emitters are told apart by their slot index, so a set taken before a burst can later separate
  // the burst's emitters from those already running.
  std::set<uint32_t> set;
  const ParticleScene* pScene = g_rigworkParticleSystemManager->getParticleScene(0);
  for (uint32_t e = 0; e < ParticleScene::kEmitterCapacity; ++e)
    if (pScene->getEmitters()[e].bInUse) set.insert(e);
  return set;
}

// The mean position of the live particles of the emitters not among those, and their number.
std::pair<Vec3, uint32_t> meanOfNewParticles(const std::set<uint32_t>& setBefore) {
  const ParticleScene* pScene = g_rigworkParticleSystemManager->getParticleScene(0);
  Vec3 sum(0.0f);
  uint32_t uCount = 0;
  for (uint32_t e = 0; e < ParticleScene::kEmitterCapacity; ++e) {
    const ParticleEmitterInstance& emitter = pScene->getEmitters()[e];
    if (!emitter.bInUse || setBefore.count(e) != 0) continue;
    const Particle* pLive = pScene->liveParticles(emitter);
    // The count runs on across emitters, so the mean weighs each particle equally, not each
    // emitter.
    for (uint32_t i = 0; i < emitter.uLiveCount; ++i, ++uCount)
      sum += pLive[i].position;
  }
  // With no particle the mean is NAN, so callers look at the count before they use it.
  return {uCount != 0 ? sum / float(uCount) : Vec3(NAN), uCount};
}

// Null as soon as one link from the play state to the visible world is absent; kNoWorld is ruled
// out before the id is narrowed to 16 bits.
std::shared_ptr<World> shownWorld() {
  auto* pPlay = g_rigwork ? dynamic_cast<PlayState*>(g_rigwork->getCurrentState().get()) : nullptr;
  const GameInstance* pGame = pPlay ? pPlay->getGameInstance() : nullptr;
  const ClientWorld* pClient = pGame ? pGame->getClientWorld() : nullptr;
  if (!pClient || !g_rigworkWorldManager || pClient->getVisibleWorldId() == ClientWorld::kNoWorld)
    return nullptr;
  return g_rigworkWorldManager->getWorld(uint16_t(pClient->getVisibleWorldId()));
}

TEST_F(BuildingProgram, ADustBurstDriftsWithTheShownWorldsParticleWindAndStaysInStillAir) {
  const struct {
    const char* szName;
    Vec3 wind;
  } arrCases[] = {{"still air", Vec3(0.0f)},
                  {"wind towards +x", Vec3(10.0f, 0.0f, 0.0f)},
                  {"wind towards -y", Vec3(0.0f, -10.0f, 0.0f)}};
  constexpr int kFrames = 10; // frames the burst is followed for, well inside its life
  std::string sFailed;
  Vec3 ground(NAN);
  // Reads ground by reference at each call, so it yields a usable cell only once ground no longer
  // holds NAN.
  auto cell = [&](int) { return groundCell(ground + Vec3(0.0f, 2.0f, 0.0f)); };
  // A case that is never measured keeps NAN, which fails every comparison below instead of passing
  // as no drift.
  std::vector<Vec3> vecDrift(std::size(arrCases), Vec3(NAN));
  std::vector<Step> vecSteps = lookDownAtTheFirstCell(ground, cell);
  for (size_t c = 0; c < std::size(arrCases); ++c) {
    struct Burst {
      std::set<uint32_t> setBefore;
      Vec3 start{NAN};
      int iFrames = 0;
    };
    // Shared by the lambdas of both steps, which run after this loop iteration has ended; wind and
    // c are captured by value for the same reason.
    auto pBurst = std::make_shared<Burst>();
    const Vec3 wind = arrCases[c].wind;
    vecSteps.push_back({"the last burst is gone, the world's wind is set and a dust burst starts ahead",
                        [&, pBurst, wind](MyPlayer&) {
                          const std::shared_ptr<World> pWorld = shownWorld();
                          ASSERT_NE(pWorld, nullptr) << "a world is shown";
                          pWorld->setParticleVector(wind);
                          // Taken before the burst is queued, or its own emitter would count as an
                          // old one and be left out of the mean.
                          pBurst->setBefore = emittersInUse();
                          ASSERT_TRUE(g_rigworkParticleSystemManager->queueParticleSystem(
                              "collision_dust", pWorld->getWorldId(), cell(0) + Vec3(0.0f, 0.0f, 0.5f),
                              Quat(1, 0, 0, 0), {}));
                        },
                        [&, pBurst, c](MyPlayer&) {
                          const auto [mean, uCount] = meanOfNewParticles(pBurst->setBefore);
                          if (uCount < 8) return false;
                          // Counting begins at the first call that finds 8 live particles. That
                          // call sets iFrames to 1 and the start; the tenth returns the drift, so
                          // it spans nine intervals.
                          if (pBurst->iFrames++ == 0) pBurst->start = mean;
                          if (pBurst->iFrames < kFrames) return false;
                          vecDrift[c] = mean - pBurst->start;
                          return true;
                        }});
    // The next burst starts once this one has no particle left, so that it alone is followed.
    vecSteps.push_back({"the burst dies out", [](MyPlayer&) {},
                        [pBurst](MyPlayer&) { return meanOfNewParticles(pBurst->setBefore).second == 0; }});
  }
  const int iResult = run(playSteps(vecSteps, sFailed));
  EXPECT_EQ(iResult, 0) << m_sLog;
  ASSERT_TRUE(sFailed.empty()) << "step " << sFailed;
  // The burst's own spreading and rising is in every drift; subtracting the still-air one leaves
  // the wind's share.
  const Vec3 still = vecDrift[0];
  for (size_t c = 0; c < std::size(arrCases); ++c) {
    SCOPED_TRACE(arrCases[c].szName);
    const Vec3& drift = vecDrift[c];
    // Normalizing a zero vector would give NAN, so still air gets a zero direction.
    const Vec3 along = glm::length(arrCases[c].wind) > 0.0f ? glm::normalize(arrCases[c].wind) : Vec3(0.0f);
    const float fAlong = glm::dot(drift - still, along);
    const Vec3 across = (drift - still) - along * fAlong;
    // Still air is the reference itself, so its difference is always zero; its raw drift is tested
    // instead.
    if (c == 0) {
      EXPECT_LT(glm::length(Vec3(drift.x, drift.y, 0.0f)), 0.1f)
          << "still air moves the burst no way across the ground";
      continue;
    }
    EXPECT_GT(fAlong, 0.15f) << "the burst drifts along the wind: " << drift.x << ", " << drift.y << ", "
                             << drift.z;
    // Height is ignored. For wind towards -y and a difference of (0.02, -0.4, 0.1), fAlong is 0.4
    // and across is (0.02, 0, 0.1), so 0.02 is held against 0.2.
    EXPECT_LT(glm::length(Vec3(across.x, across.y, 0.0f)), fAlong * 0.5f) << "and not across it";
  }
}

} // namespace

} // namespace particle_wind_program_test
