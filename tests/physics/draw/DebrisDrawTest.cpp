// Debris particles through the whole frame, read back: a particle system's debris piece is a body of
// the debris manager that falls under gravity and comes to rest on the ground, the particle follows
// it, and the frame draws it where the body is, in the particle's colour, until its life is over.
// The scene reaches the debris manager through the hooks the program installs.
#include "effect/EffectHooks.h"
#include "effect/ParticleScene.h"
#include "effect/ParticleSystemManager.h"
#include "physics/DebrisManager.h"
#include "physics/ParticleDebrisHooks.h"
#include "support/FrameReadBack.h"
#include "support/PhysicsTestWorld.h"

#include <BulletDynamics/Dynamics/btRigidBody.h>
#include <gtest/gtest.h>
#include <json/reader.h>

#include <fstream>
#include <limits>

namespace debris_draw_test {

namespace {

class DebrisDrawTest : public FrameReadBackFixture {
protected:
  DebrisDrawTest() : FrameReadBackFixture(160, 120) {}
  void SetUp() override {
    FrameReadBackFixture::SetUp();
    if (HasFatalFailure()) return;
    // A cube of one metre in the file: a debris piece of a quarter of that, drawn and colliding.
    std::ofstream(m_dir / "box.rend") << R"({"lodList": [{"mesh": "$GAME_DATA/Mesh/cube.mesh",
        "subMeshList": [{"material": "Default", "textureList": ["$GAME_DATA/Textures/white.png"]}]}]})";
    m_previousHooks = getEffectHooks();
    EffectHooks hooks = m_previousHooks;
    hooks.particleDevice = nullptr;
    installParticleDebrisHooks(hooks.debris);
    setEffectHooks(hooks);
    m_world.addGround();
    m_world.frame(1);
    m_pDebris = std::make_unique<DebrisManager>();
    m_pDebris->setWorld(1, m_world.m_pPhysics);
    m_pParticles = std::make_unique<ParticleSystemManager>();
    m_pParticles->init();
    Json::Value value;
    ASSERT_TRUE(Json::Reader().parse(R"({"system": {"emitters": [{"particle": "debris", "max_particles": 1,
        "mesh_size": [1, 1, 1], "material": {"renderable": "$TEST_DATA/box.rend", "mass": 2}, "emitter": [{
        "emission_mode": "burst", "duration": 0.01, "emission_rate": 1000, "time_to_live": 2.5,
        "velocity": 0, "size": 1, "color": [1, 0, 0, 1]}]}]}})",
                                     value));
    ParticleScene& scene = *m_pParticles->getParticleScene(0);
    auto pDefinition = std::make_unique<ParticleSystemDefinition>();
    bool bChanged = false;
    m_pParticles->readSystem(scene, pDefinition->desc, "", value, bChanged);
    scene.m_mapDefinitions[nameHash("piece")] = pDefinition.get();
    scene.m_vecDefinitions.push_back(std::move(pDefinition));
    m_pParticles->addName(nameHash("piece"), "piece");
    ASSERT_TRUE(m_pParticles->finishLoading());
    // The load's frames go on until the particle pipelines are compiled.
    while (m_pParticles->finishLoading()) {
    }
  }
  void releaseScene() override {
    m_pParticles.reset();
    m_pDebris.reset();
    setEffectHooks(m_previousHooks);
  }
  // A game frame: the particles, one physics tick with the debris task, the debris update, the
  // drawn frame.
  void frame() {
    m_pParticles->update(0.025f, Vec3(0.0f));
    m_world.frame(1);
    m_pDebris->run(0.025f);
    m_pDebris->update(0.025f);
    renderFrame();
  }
  const Particle* liveParticle() {
    ParticleScene& scene = *m_pParticles->getParticleScene(0);
    for (const ParticleEmitterInstance* p = scene.getEmitters(); p != scene.getEmitters() + 4096; ++p)
      if (p->bInUse && p->uLiveCount > 0) return scene.liveParticles(*p);
    return nullptr;
  }
  bool red(const Rgba& p) const { return p[0] > 60 && p[0] > p[1] + 40 && p[0] > p[2] + 40; }
  // Drawn pixels within reach of the projection of a point, and drawn pixels beyond it.
  std::pair<uint32_t, uint32_t> drawnAround(const Vec3& centre, float fReach) {
    const std::vector<Rgba> vecPixels = backBuffer();
    const Vec3 c = project(centre);
    const float fPixels = project(centre + Vec3(fReach, 0.0f, 0.0f)).x - c.x + 1.5f;
    std::pair<uint32_t, uint32_t> counts{0, 0};
    for (uint32_t y = 0; y < m_uHeight; ++y)
      for (uint32_t x = 0; x < m_uWidth; ++x) {
        if (isSky(pixel(vecPixels, x, y))) continue;
        const bool bNear = std::hypot(float(x) + 0.5f - c.x, float(y) + 0.5f - c.y) <= fPixels;
        (bNear ? counts.first : counts.second) += 1;
      }
    return counts;
  }

  EffectHooks m_previousHooks;
  TestScene m_world;
  std::unique_ptr<DebrisManager> m_pDebris;
  std::unique_ptr<ParticleSystemManager> m_pParticles;
};

TEST_F(DebrisDrawTest, ADebrisPieceFallsRestsOnTheGroundAndIsDrawnWhereItsBodyIsUntilItsLifeEnds) {
  look(Vec3(0.0f, -3.0f, 0.6f), Vec3(0.0f, 0.0f, 0.5f));
  m_pParticles->createParticleSystem(nameHash("piece"), 1, std::numeric_limits<float>::max(),
                                     Vec3(0.0f, 0.0f, 1.0f), Quat(1, 0, 0, 0), {}, 0);
  frame();
  frame();
  ASSERT_EQ(m_pDebris->getDebrisCount(), 1u) << m_log.all();
  // Falling: the particle stands where its body is drawn, below where it was born.
  for (int i = 0; i < 6; ++i)
    frame();
  const Particle* pParticle = liveParticle();
  ASSERT_NE(pParticle, nullptr);
  const uint64_t uHandle = pParticle->uDebrisHandle;
  const VisualDebris* pVisual = m_pDebris->findVisualDebris(uHandle);
  ASSERT_NE(pVisual, nullptr);
  EXPECT_LT(pVisual->position.z, 0.95f);
  EXPECT_GT(pVisual->position.z, 0.3f);
  EXPECT_EQ(pVisual->uColor, 0xFF0000FFu);
  frame();
  pParticle = liveParticle();
  ASSERT_NE(pParticle, nullptr);
  // The particle read the position its body had at the start of this frame's update.
  EXPECT_LT(pParticle->position.z, 0.95f);
  auto [uNear, uFar] = drawnAround(pVisual->position, 0.25f);
  EXPECT_GT(uNear, 20u);
  EXPECT_EQ(uFar, 0u);
  EXPECT_TRUE(red(
      pixel(backBuffer(), uint32_t(project(pVisual->position).x), uint32_t(project(pVisual->position).y))));
  // Resting: a quarter-metre cube on the ground, its centre an eighth above it.
  for (int i = 0; i < 50; ++i)
    frame();
  pVisual = m_pDebris->findVisualDebris(uHandle);
  ASSERT_NE(pVisual, nullptr);
  EXPECT_NEAR(pVisual->position.z, 0.125f, 0.03f);
  EXPECT_NEAR(m_pDebris->findBody(uHandle)->getLinearVelocity().length(), 0.0f, 0.05f);
  EXPECT_TRUE(m_pDebris->isTouched(uHandle));
  std::tie(uNear, uFar) = drawnAround(Vec3(0.0f, 0.0f, 0.125f), 0.25f);
  EXPECT_GT(uNear, 20u);
  EXPECT_EQ(uFar, 0u);
  EXPECT_TRUE(
      isSky(pixel(backBuffer(), uint32_t(project(Vec3(0, 0, 1)).x), uint32_t(project(Vec3(0, 0, 1)).y))));
  // Its two and a half seconds over, the particle and its body are gone and nothing is drawn.
  for (int i = 0; i < 50; ++i)
    frame();
  EXPECT_EQ(liveParticle(), nullptr);
  EXPECT_EQ(m_pDebris->getDebrisCount(), 0u);
  for (const Rgba& p : backBuffer())
    ASSERT_TRUE(isSky(p));
  EXPECT_TRUE(m_log.asserts().empty()) << m_log.all();
}

} // namespace

} // namespace debris_draw_test
