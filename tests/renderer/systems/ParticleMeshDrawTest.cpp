// Mesh particles through the whole frame, read back: a burst of cubes is drawn where each live
// particle projects, in its colour, with the sky around it, and is gone once the particles' life is
// over. The particle scene hands its instances to the renderer's mesh sink, as in the game.
#include "effect/EffectHooks.h"
#include "effect/ParticleScene.h"
#include "effect/ParticleSystemManager.h"
#include "renderer/ParticleMeshRendering.h"
#include "renderer/Renderable.h"
#include "support/FrameReadBack.h"

#include <gtest/gtest.h>
#include <json/reader.h>

#include <fstream>
#include <limits>

namespace particle_mesh_draw_test {

namespace {

class ParticleMeshDrawTest : public FrameReadBackFixture {
protected:
  ParticleMeshDrawTest() : FrameReadBackFixture(160, 120) {}
  void SetUp() override {
    FrameReadBackFixture::SetUp();
    if (HasFatalFailure()) return;
    std::ofstream(m_dir / "box.rend") << R"({"lodList": [{"mesh": "$GAME_DATA/Mesh/cube.mesh",
        "subMeshList": [{"material": "Default", "textureList": ["$GAME_DATA/Textures/white.png"]}]}]})";
    m_previousHooks = getEffectHooks();
    EffectHooks hooks = m_previousHooks;
    hooks.pParticleMeshes = std::make_shared<rend::ParticleMeshRendering>();
    hooks.particleDevice = nullptr;
    setEffectHooks(hooks);
    m_pParticles = std::make_unique<ParticleSystemManager>();
    m_pParticles->init();
  }
  void releaseScene() override {
    m_pParticles.reset();
    setEffectHooks(m_previousHooks);
  }
  void addSystem(const char* szName, const char* szJson) {
    Json::Value value;
    ASSERT_TRUE(Json::Reader().parse(szJson, value));
    ParticleScene& scene = *m_pParticles->getParticleScene(0);
    auto pDefinition = std::make_unique<ParticleSystemDefinition>();
    bool bChanged = false;
    m_pParticles->readSystem(scene, pDefinition->desc, "", value, bChanged);
    scene.m_mapDefinitions[nameHash(szName)] = pDefinition.get();
    scene.m_vecDefinitions.push_back(std::move(pDefinition));
    m_pParticles->addName(nameHash(szName), szName);
  }
  // A particle frame, then the drawn frame.
  void frame(float fDt) {
    m_pParticles->update(fDt, Vec3(0.0f));
    renderFrame();
  }
  bool red(const Rgba& p) const { return p[0] > 60 && p[0] > p[1] + 40 && p[0] > p[2] + 40; }

  EffectHooks m_previousHooks;
  std::unique_ptr<ParticleSystemManager> m_pParticles;
};

// Red cubes of one metre (mesh size 4 at the block scale of a quarter), born at rest in a box two
// metres wide, living half a second.
const char* const kBurst = R"({"system": {"emitters": [{"particle": "mesh", "max_particles": 3,
    "mesh_size": [4, 4, 4], "material": {"renderable": "$TEST_DATA/box.rend"}, "emitter": [{
    "type": "box", "box": [2.4, 0, 1.2], "emission_mode": "burst", "duration": 0.01, "emission_rate": 1000,
    "time_to_live": 0.5, "velocity": 0, "size": 1, "color": [1, 0, 0, 1]}]}]}})";

TEST_F(ParticleMeshDrawTest, ABurstOfCubesShowsWhereItsParticlesProjectAndIsGoneAfterTheirLife) {
  addSystem("burst", kBurst);
  // A second technique of the same file shares its drawable.
  addSystem("again", kBurst);
  ASSERT_TRUE(m_pParticles->finishLoading());
  // The load's frames go on until the particle pipelines are compiled.
  while (m_pParticles->finishLoading()) {
  }
  ParticleScene& scene = *m_pParticles->getParticleScene(0);
  EXPECT_EQ(scene.getRenderableCount(), 1u);
  look(Vec3(0.0f, -6.0f, 0.0f), Vec3(0.0f));
  m_pParticles->createParticleSystem(nameHash("burst"), 0xFFFF, std::numeric_limits<float>::max(), Vec3(0.0f),
                                     Quat(1, 0, 0, 0), {}, 0);
  frame(0.02f);
  frame(0.02f);
  ASSERT_EQ(scene.getActiveRenderables().size(), 1u);
  const ParticleRenderable& mesh = *scene.getActiveRenderables().front();
  ASSERT_EQ(mesh.vecInstances.size(), 3u) << m_log.all();
  rend::Renderable* pDrawn = rend::ParticleMeshRendering::renderableOf(mesh);
  ASSERT_NE(pDrawn, nullptr);
  EXPECT_EQ(pDrawn->m_vecInstances.size(), 3u);

  const std::vector<Rgba> vecPixels = backBuffer();
  // Each cube covers its centre's pixel in red.
  std::vector<Vec3> vecCentres;
  for (const ParticleRenderable::Instance& instance : mesh.vecInstances) {
    EXPECT_NEAR(instance.scale.x, 1.0f, 1e-5f);
    const Vec3 p = project(instance.position);
    vecCentres.push_back(p);
    EXPECT_TRUE(red(pixel(vecPixels, uint32_t(p.x), uint32_t(p.y))))
        << p.x << "," << p.y << " " << int(pixel(vecPixels, uint32_t(p.x), uint32_t(p.y))[0]);
  }
  // Nothing is drawn farther from every centre than a cube's projected reach (its half diagonal).
  const float fReach = project(Vec3(0.87f, 0.0f, 0.0f)).x - project(Vec3(0.0f)).x + 2.0f;
  uint32_t uDrawn = 0, uStray = 0;
  for (uint32_t y = 0; y < m_uHeight; ++y)
    for (uint32_t x = 0; x < m_uWidth; ++x) {
      if (isSky(pixel(vecPixels, x, y))) continue;
      ++uDrawn;
      bool bNear = false;
      for (const Vec3& c : vecCentres)
        bNear = bNear || std::hypot(float(x) + 0.5f - c.x, float(y) + 0.5f - c.y) <= fReach;
      uStray += !bNear;
    }
  EXPECT_EQ(uStray, 0u);
  // And each cube's near face fills the square its projection gives it.
  for (const ParticleRenderable::Instance& instance : mesh.vecInstances) {
    const Vec3 a = project(instance.position + Vec3(-0.5f, -0.5f, 0.5f));
    const Vec3 b = project(instance.position + Vec3(0.5f, -0.5f, -0.5f));
    uint32_t uInside = 0, uInsideDrawn = 0;
    for (uint32_t y = uint32_t(a.y + 1.5f); float(y) < b.y - 1.5f; ++y)
      for (uint32_t x = uint32_t(a.x + 1.5f); float(x) < b.x - 1.5f; ++x) {
        ++uInside;
        uInsideDrawn += !isSky(pixel(vecPixels, x, y));
      }
    EXPECT_GT(uInside, 100u);
    EXPECT_EQ(uInsideDrawn, uInside);
  }
  EXPECT_GT(uDrawn, 150u);

  // Past their half second the particles are gone, and so is every drawn cube.
  for (int i = 0; i < 12; ++i)
    frame(0.05f);
  EXPECT_EQ(scene.getLiveParticleCount(), 0u);
  EXPECT_TRUE(pDrawn->m_vecInstances.empty());
  for (const Rgba& p : backBuffer())
    ASSERT_TRUE(isSky(p));
  EXPECT_TRUE(m_log.asserts().empty()) << m_log.all();
}

// A mesh technique whose drawable cannot be made ends its emitters at once; nothing is drawn.
TEST_F(ParticleMeshDrawTest, AMeshThatCannotBeMadeEndsItsEmittersAndDrawsNothing) {
  addSystem("missing", R"({"system": {"emitters": [{"particle": "mesh", "max_particles": 2,
      "material": {"renderable": "$TEST_DATA/none.rend"}, "emitter": [{"emission_mode": "loop",
      "emission_rate": 100, "time_to_live": 5}]}]}})");
  ASSERT_TRUE(m_pParticles->finishLoading());
  // The load's frames go on until the particle pipelines are compiled.
  while (m_pParticles->finishLoading()) {
  }
  ParticleScene& scene = *m_pParticles->getParticleScene(0);
  EXPECT_EQ(scene.getRenderableCount(), 0u);
  look(Vec3(0.0f, -6.0f, 0.0f), Vec3(0.0f));
  m_pParticles->createParticleSystem(nameHash("missing"), 0xFFFF, std::numeric_limits<float>::max(),
                                     Vec3(0.0f), Quat(1, 0, 0, 0), {}, 0);
  frame(0.02f);
  frame(0.02f);
  EXPECT_EQ(scene.getLiveEmitters(), 0u);
  for (const Rgba& p : backBuffer())
    ASSERT_TRUE(isSky(p));
}

} // namespace

} // namespace particle_mesh_draw_test
