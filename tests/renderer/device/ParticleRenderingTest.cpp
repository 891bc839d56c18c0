// Billboard particles drawn on the GPU: a particle system's billboards go through the particle
// atlas, the technique records and a borrowed instance buffer into the forward particle shader,
// and the pixels read back show them, each blend doing to the target what it should.
#include "renderer/ParticleRendering.h"
#include "DeviceFixture.h"
#include "Resources/MaterialManager.h"
#include "core/io/DirectoryManager.h"
#include "effect/ParticleSystemManager.h"
#include "renderer/RenderQueue.h"
#include "renderer/TextureArrayAtlasPacker.h"
#include "renderer/dx11/d3d11_shadercompiler.h"
#include "support/TempDir.h"

#include <gmock/gmock.h>
#include <json/reader.h>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include <cstdlib>
#include <fstream>
#include <limits>

namespace particle_rendering_test {

namespace {

// An uncompressed 32-bit TGA of one colour (top row first).
void writeTga(const std::filesystem::path& path, int iSide, Rgba colour) {
  std::ofstream out(path, std::ios::binary);
  const uint8_t arrHeader[18] = {0, 0,  2,   0, 0, 0, 0, 0, 0, 0, 0, 0, uint8_t(iSide), 0, uint8_t(iSide),
                                 0, 32, 0x28};
  out.write(reinterpret_cast<const char*>(arrHeader), sizeof(arrHeader));
  for (int i = 0; i < iSide * iSide; ++i) {
    const char arrPixel[4] = {char(colour[2]), char(colour[1]), char(colour[0]), char(colour[3])};
    out.write(arrPixel, 4);
  }
}

class ParticleRenderingTest : public DeviceTest {
protected:
  static constexpr uint32_t kTarget = 32;

  void SetUp() override {
    const char* szData = std::getenv("RIGWORK_TEST_DATA");
    if (!szData) GTEST_SKIP() << "RIGWORK_TEST_DATA is not set (CTest sets it)";
    ASSERT_TRUE(DirectoryManager::addKey("$GAME_DATA", std::string(szData) + "/Data"));
    ASSERT_TRUE(DirectoryManager::addKey("$CACHE_DATA", (m_dir / "Cache").string()));
    ASSERT_TRUE(DirectoryManager::addKey("$PARTICLE_TEST_DATA", m_dir.path().string()));
    writeTga(m_dir / "white.tga", 8, {255, 255, 255, 255});
    DeviceTest::SetUp();
    ASSERT_EQ(rend::ShaderCompiler::scanShaderFiles(*m_pDevice), 0);
    rend::ParticleRendering::getInstance().setRenderer(m_pRenderer.get());
    // The camera block the frame keeps.
    m_pCamera =
        m_pResources->createBuffer(nullptr, sizeof(rend::CameraConstants), 0, resource::BufferType_Constant,
                                   "ProjectionViewBuffer", resource::BufferUsage_Dynamic);
    ASSERT_NE(m_pCamera, nullptr);
    m_pRenderer->setProjectionViewBuffer(m_pCamera);
    freshParticles();
  }
  void TearDown() override {
    if (!m_pDevice) return;
    rend::ShaderCompiler::waitForShaders(*m_pDevice);
    m_pParticles.reset();
    rend::ParticleRendering::getInstance().setRenderer(nullptr);
    m_pRenderer->setProjectionViewBuffer(nullptr);
    DeviceTest::TearDown();
  }

  // One billboard of the blend and colour, two units wide, at the origin, seen from 10 units away.
  void billboard(const char* szBlend, const char* szColour) {
    Json::Value value;
    ASSERT_TRUE(Json::Reader().parse(std::string(R"({"system": {"emitters": [{"max_particles": 1,
        "material": {"diffuse": "$PARTICLE_TEST_DATA/white.tga", "scene_blend": ")") +
                                         szBlend + R"("}, "emitter": [{"emission_mode": "burst",
        "duration": 0.01, "emission_rate": 1000, "time_to_live": 100, "velocity": 0, "size": 2,
        "color": )" + szColour + R"(}]}]}})",
                                     value));
    ParticleScene& scene = *m_pParticles->getParticleScene(0);
    auto pDefinition = std::make_unique<ParticleSystemDefinition>();
    bool bChanged = false;
    m_pParticles->readSystem(scene, pDefinition->desc, "", value, bChanged);
    const std::string sName = std::string("b") + std::to_string(scene.m_vecDefinitions.size());
    scene.m_mapDefinitions[nameHash(sName)] = pDefinition.get();
    scene.m_vecDefinitions.push_back(std::move(pDefinition));
    m_pParticles->addName(nameHash(sName), sName);
    ASSERT_TRUE(m_pParticles->finishLoading());
    // The load's frames go on until the particle pipelines are compiled.
    while (m_pParticles->finishLoading()) {
    }
    m_pParticles->createParticleSystem(nameHash(sName), 0xFFFF, std::numeric_limits<float>::max(), Vec3(0),
                                       Quat(1, 0, 0, 0), {}, 0);
    for (int i = 0; i < 3; ++i)
      m_pParticles->update(0.02f, Vec3(0));
    scene.waitForSort();
    ASSERT_EQ(scene.getVisibleBillboardCount(), 1u);
    // The pipelines the frame will look up, compiled as start-up would.
    std::vector<ShaderDesc> vecDescs;
    for (const std::vector<std::string>& vecDefines :
         {scene.commonPipelineDefines(false), scene.sortedPipelineDefines(false, false)}) {
      ShaderDesc desc;
      desc.sVertexShader = "mainVS";
      desc.sPixelShader = "mainPS";
      desc.sPath = "$GAME_DATA/Shaders/hlsl/forward_particles.glsl";
      desc.vecDefines = vecDefines;
      desc.vecInputElements = MaterialManager::particleLayout();
      PipelineCache::createPipeline(desc);
    }
    rend::ShaderCompiler::waitForShaders(*m_pDevice);
    PipelineCache::createLayouts();
  }

  // The frame's forward pass over a target cleared to the colour; the pixels after it.
  std::vector<Rgba> draw(const float (&arrClear)[4]) {
    const auto pTarget = bindTarget(kTarget);
    context().clearRenderTargetView(m_pTargetView.get(), arrClear);
    const glm::mat4 view = glm::lookAt(glm::vec3(0, -10, 0), glm::vec3(0, 0, 0), glm::vec3(0, 0, 1));
    const glm::mat4 projection = glm::perspective(glm::radians(30.0f), 1.0f, 0.5f, 100.0f);
    m_pRenderer->setViewProjection(glm::value_ptr(projection), glm::value_ptr(view), 0.5f, 100.0f);
    rend::prepareWorldParticles(*m_pRenderer, 2);
    rend::drawWorldParticles(*m_pRenderer, 32, false, nullptr);
    rend::releaseWorldParticles();
    // No depth target: the depth state of the forward pass compares against nothing.
    return readPixels(pTarget);
  }
  static Rgba at(const std::vector<Rgba>& vec, uint32_t x, uint32_t y) {
    return vec[size_t(y) * kTarget + x];
  }

  // A fresh manager (the frame finds it through its global), on the renderer's device.
  void freshParticles() {
    m_pParticles.reset();
    m_pParticles = std::make_unique<ParticleSystemManager>();
    m_pParticles->init();
    m_pParticles->setDrawDevice(&rend::ParticleRendering::getInstance());
    m_pParticles->m_camera3d = {Vec3(0, -10, 0), Vec3(0, 1, 0), 1000.0f};
  }

  DirectoryManager m_directories;
  TempDir m_dir;
  std::unique_ptr<ParticleSystemManager> m_pParticles;
  BufferResource* m_pCamera = nullptr;
};

MATCHER_P2(Near, expected, tolerance, "") {
  for (int c = 0; c < 3; ++c)
    if (std::abs(int(arg[c]) - int(expected[c])) > tolerance) return false;
  return true;
}

TEST_F(ParticleRenderingTest, EachBlendDoesToTheTargetWhatItShould) {
  struct Row {
    const char* szBlend;
    const char* szColour;
    float arrClear[4];
    Rgba centre;
  };
  const Row rows[] = {
      {"opaque", "[1, 0, 0, 1]", {0, 0, 0, 1}, {255, 0, 0, 255}},
      {"alpha_blend", "[0, 0, 1, 0.5]", {1, 1, 1, 1}, {128, 128, 255, 255}},
      {"addative", "[0, 0.5, 0, 1]", {0.5, 0, 0, 1}, {128, 128, 0, 255}},
      {"subtract", "[1, 0, 0, 1]", {1, 1, 1, 1}, {0, 255, 255, 255}},
      {"multiply", "[0.5, 1, 0.25, 1]", {0.4f, 0.4f, 0.4f, 1}, {153, 204, 128, 255}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.szBlend);
    freshParticles();
    billboard(row.szBlend, row.szColour);
    const std::vector<Rgba> vecPixels = draw(row.arrClear);
    const Rgba clear = {uint8_t(row.arrClear[0] * 255.0f + 0.5f), uint8_t(row.arrClear[1] * 255.0f + 0.5f),
                        uint8_t(row.arrClear[2] * 255.0f + 0.5f), 255};
    EXPECT_THAT(at(vecPixels, kTarget / 2, kTarget / 2), Near(row.centre, 3)) << "the billboard's middle";
    EXPECT_THAT(at(vecPixels, 1, 1), Near(clear, 1)) << "outside it the target is untouched";
    EXPECT_THAT(at(vecPixels, kTarget - 2, kTarget / 2), Near(clear, 1));
  }
  EXPECT_EQ(m_log.errorCount(), 0u) << m_log.all();
}

TEST_F(ParticleRenderingTest, TheBillboardCoversItsSizeOnScreen) {
  billboard("opaque", "[1, 1, 1, 1]");
  const float arrBlack[4] = {0, 0, 0, 1};
  const std::vector<Rgba> vecPixels = draw(arrBlack);
  // Two units at ten units' distance with a 30 degree view: 2 / (2 x 10 x tan 15) = 37% of the width.
  uint32_t uCovered = 0;
  for (uint32_t x = 0; x < kTarget; ++x)
    if (at(vecPixels, x, kTarget / 2)[0] > 128) ++uCovered;
  EXPECT_NEAR(double(uCovered) / kTarget, 2.0 / (20.0 * std::tan(glm::radians(15.0))), 0.07);
  ASSERT_NE(m_pParticles->getAtlas(), nullptr);
  EXPECT_EQ(static_cast<TextureArrayAtlasPacker*>(m_pParticles->getAtlas())->getLayerCount(), 1);
}

} // namespace

} // namespace particle_rendering_test
