// Billboard particles in the whole frame of the render state manager, read back from the back
// buffer: a burst in front of the camera shows where its projection puts it, the sky stays around
// it, a block between it and the camera hides it (the particles test against the scene's depth),
// and the frame gives the particles' instance buffer back every frame. The burst's pipeline
// compiles over the first frames that draw it; the pixels are read once it has.
#include "core/FrameGlobals.h"
#include "effect/ParticleScene.h"
#include "effect/ParticleSystemManager.h"
#include "renderer/ParticleRendering.h"
#include "renderer/RenderableUtil.h"
#include "renderer/dx11/Pipeline.h"
#include "support/FrameReadBack.h"

#include <glm/gtc/matrix_transform.hpp>
#include <gtest/gtest.h>
#include <json/reader.h>

#include <array>
#include <cmath>
#include <fstream>
#include <limits>
#include <memory>

namespace frame_particles_test {

namespace {

constexpr uint32_t kWidth = 128, kHeight = 72;

// An uncompressed 32-bit white TGA (top row first).
void writeWhiteTga(const std::filesystem::path& path) {
  std::ofstream out(path, std::ios::binary);
  const uint8_t arrHeader[18] = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 8, 0, 8, 0, 32, 0x28};
  out.write(reinterpret_cast<const char*>(arrHeader), sizeof(arrHeader));
  for (int i = 0; i < 64; ++i)
    out.write("\xff\xff\xff\xff", 4);
}

const char* const kBlockJson = R"({"smallestVisibleSize": 4, "lodList": [{"mesh": "$GAME_DATA/Mesh/cube.mesh",
  "subMeshList": [{"material": "Default", "textureList": ["$GAME_DATA/Textures/white.png"]}]}]})";

class FrameParticlesTest : public FrameReadBackFixture {
protected:
  void SetUp() override {
    FrameReadBackFixture::SetUp();
    if (HasFatalFailure()) return;
    writeWhiteTga(m_dir / "white.tga");
    m_view = Mat4(glm::lookAt(glm::vec3(0, -10, 0), glm::vec3(0, 0, 0), glm::vec3(0, 0, 1)));
    ASSERT_TRUE(m_pStates->buildProjection(m_projection, 60.0f, m_frameSettings.m_fFarPlane));
    m_pParticles = std::make_unique<ParticleSystemManager>();
    m_pParticles->init();
    m_pParticles->setDrawDevice(&rend::ParticleRendering::getInstance());
    m_pParticles->m_camera3d = {Vec3(0, -10, 0), Vec3(0, 1, 0), 1000.0f};
  }
  void releaseScene() override { m_pParticles.reset(); }

  // A system of one billboard two units wide of the colour and blend, alive for the whole test.
  void define(const std::string& sName, const char* szBlend, const char* szColour) {
    Json::Value value;
    ASSERT_TRUE(Json::Reader().parse(std::string(R"({"system": {"emitters": [{"max_particles": 1,
        "material": {"diffuse": "$TEST_DATA/white.tga", "scene_blend": ")") +
                                         szBlend + R"("}, "emitter": [{
        "emission_mode": "burst", "duration": 0.01, "emission_rate": 1000, "time_to_live": 100,
        "velocity": 0, "size": 2, "color": )" +
                                         szColour + "}]}]}}",
                                     value));
    ParticleScene& scene = *m_pParticles->getParticleScene(0);
    auto pDefinition = std::make_unique<ParticleSystemDefinition>();
    bool bChanged = false;
    m_pParticles->readSystem(scene, pDefinition->desc, "", value, bChanged);
    scene.m_mapDefinitions[nameHash(sName)] = pDefinition.get();
    scene.m_vecDefinitions.push_back(std::move(pDefinition));
    m_pParticles->addName(nameHash(sName), sName);
  }
  void create(const std::string& sName, const Vec3& position) {
    m_pParticles->createParticleSystem(nameHash(sName), 0xFFFF, std::numeric_limits<float>::max(), position,
                                       Quat(1, 0, 0, 0), {}, 0);
  }
  // One blue opaque billboard two units wide at the origin, alive for the whole test.
  void burst() {
    define("burst", "opaque", "[0, 0, 1, 1]");
    ASSERT_TRUE(m_pParticles->finishLoading());
    // The load's frames go on until the particle pipelines are compiled.
    while (m_pParticles->finishLoading()) {
    }
    create("burst", Vec3(0));
    for (int i = 0; i < 3; ++i)
      m_pParticles->update(0.02f, Vec3(0));
    ASSERT_EQ(m_pParticles->getParticleScene(0)->getVisibleBillboardCount(), 1u);
  }
  void addBlock(const Vec3& position) {
    std::ofstream((m_dir / "block.rend").string()) << kBlockJson;
    auto pRenderable =
        RenderableUtil::loadRenderable("$TEST_DATA/block.rend", rend::RenderableLoadOptions{0});
    ASSERT_TRUE(pRenderable);
    pRenderable->m_fSmallestVisibleSize = 4.0f;
    rend::InstanceDataAsset data;
    data.uColor = 0xD23C28FFu;
    pRenderable->m_bCullInstances = 1;
    pRenderable->addInstance(Transform(position, Quat(1.0f, 0.0f, 0.0f, 0.0f), Vec3(1.0f)), data);
    m_pResources->finishLoadTasks();
    m_pStates->getScene(0).addRenderable(pRenderable.get());
    m_vecRenderables.push_back(pRenderable);
  }
  // One frame (numbered on, as the game's loop counts them); the back buffer after it, top row
  // first.
  std::vector<Rgba> frame() {
    ++g_rigworkFrameCounter;
    renderFrame();
    return backBuffer();
  }
  // The particle pipelines a frame draws with compile over the frames after the first that asks
  // for them, the particles undrawn till then: frames until none is compiling.
  void framesUntilCompiled() {
    const ParticleScene& scene = *m_pParticles->getParticleScene(0);
    rend::ParticleRendering& device = rend::ParticleRendering::getInstance();
    auto compiling = [&] {
      for (bool bFog : {false, true}) {
        if (device.isCompiling(scene.commonPipelineDefines(bFog))) return true;
        for (bool bShadows : {false, true})
          if (device.isCompiling(scene.sortedPipelineDefines(bFog, bShadows))) return true;
      }
      return false;
    };
    frame();
    for (int i = 0; i < 200 && compiling(); ++i)
      frame();
    ASSERT_FALSE(compiling());
  }
  static const Rgba& at(const std::vector<Rgba>& vec, uint32_t x, uint32_t y) {
    return vec[size_t(y) * kWidth + x];
  }
  static bool blue(const Rgba& c) { return c[2] > 150 && c[0] < 60 && c[1] < 60; }

  std::unique_ptr<ParticleSystemManager> m_pParticles;
};

TEST_F(FrameParticlesTest, ABurstShowsWhereItsProjectionPutsItAndTheSkyStaysAroundIt) {
  burst();
  framesUntilCompiled();
  const std::vector<Rgba> vecPixels = frame();
  // Two units at ten with a 60 degree view: 2 / (20 tan 30) = 17% of the height, about 12 pixels.
  EXPECT_TRUE(blue(at(vecPixels, kWidth / 2, kHeight / 2)))
      << int(at(vecPixels, kWidth / 2, kHeight / 2)[0]) << " "
      << int(at(vecPixels, kWidth / 2, kHeight / 2)[2]);
  uint32_t uCovered = 0;
  for (uint32_t y = 0; y < kHeight; ++y)
    if (blue(at(vecPixels, kWidth / 2, y))) ++uCovered;
  EXPECT_NEAR(double(uCovered), 72.0 * 2.0 / (20.0 * std::tan(glm::radians(30.0))), 3.0);
  EXPECT_FALSE(blue(at(vecPixels, 4, 4)));
  EXPECT_FALSE(blue(at(vecPixels, kWidth / 2 + 12, kHeight / 2)));
  // Every frame gives its buffer back: a second frame draws it again and nothing is reported.
  EXPECT_TRUE(blue(at(frame(), kWidth / 2, kHeight / 2)));
  EXPECT_EQ(m_pParticles->getParticleScene(0)->getBorrowedInstanceBuffer(), nullptr);
  EXPECT_TRUE(m_log.asserts().empty()) << m_log.all();
}

// The particle pipelines are made while the game loads: the first frame that shows particles,
// opaque (the common pipeline) and blended (the sorted one), only looks them up.
TEST_F(FrameParticlesTest, TheFirstFrameWithParticlesAfterTheLoadCompilesNothingAndDrawsThem) {
  define("opaque", "opaque", "[0, 0, 1, 1]");
  define("blended", "alpha_blend", "[0, 1, 0, 1]");
  const size_t uWaiting = PipelineCache::getOnDemandCount();
  ASSERT_TRUE(m_pParticles->finishLoading());
  // The load's frames go on until the particle pipelines are compiled.
  while (m_pParticles->finishLoading()) {
  }
  EXPECT_LT(PipelineCache::getOnDemandCount(), uWaiting) << "the load made some of them";
  create("opaque", Vec3(-2.5f, 0, 0));
  create("blended", Vec3(2.5f, 0, 0));
  for (int i = 0; i < 3; ++i)
    m_pParticles->update(0.02f, Vec3(0));
  ASSERT_EQ(m_pParticles->getParticleScene(0)->getVisibleBillboardCount(), 2u);
  const uint64_t uCompiles = PipelineCache::getLookUpCompileCount();
  const size_t uPipelines = PipelineCache::getPipelineCount();
  const std::vector<Rgba> vecPixels = frame();
  EXPECT_EQ(PipelineCache::getLookUpCompileCount(), uCompiles) << "a compile inside the frame";
  EXPECT_EQ(PipelineCache::getPipelineCount(), uPipelines);
  // 2.5 units aside at ten with a 60 degree view (vertical): about 16 pixels from the middle.
  const uint32_t uOffset = uint32_t(
      std::lround(64.0 * 2.5 / (10.0 * std::tan(glm::radians(30.0))) * double(kHeight) / double(kWidth)));
  const Rgba& left = at(vecPixels, kWidth / 2 - uOffset, kHeight / 2);
  const Rgba& right = at(vecPixels, kWidth / 2 + uOffset, kHeight / 2);
  EXPECT_TRUE(blue(left)) << int(left[0]) << " " << int(left[1]) << " " << int(left[2]);
  EXPECT_TRUE(right[1] > 150 && right[0] < 60 && right[2] < 60)
      << int(right[0]) << " " << int(right[1]) << " " << int(right[2]);
  EXPECT_FALSE(blue(at(vecPixels, kWidth / 2, kHeight / 2))) << "nothing between them";
  EXPECT_TRUE(m_log.asserts().empty()) << m_log.all();
}

TEST_F(FrameParticlesTest, ABlockBetweenTheCameraAndTheBurstHidesIt) {
  burst();
  addBlock(Vec3(0, -4, 0));
  framesUntilCompiled();
  const std::vector<Rgba> vecPixels = frame();
  EXPECT_FALSE(blue(at(vecPixels, kWidth / 2, kHeight / 2)));
  EXPECT_GT(at(vecPixels, kWidth / 2, kHeight / 2)[0], at(vecPixels, kWidth / 2, kHeight / 2)[2])
      << "the block's own colour";
}

} // namespace

} // namespace frame_particles_test
