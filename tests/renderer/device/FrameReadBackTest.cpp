// The whole frame of the render state manager on the GPU, read back: a block of a known colour in
// front of a fixed camera covers the pixels its projection predicts and none outside them, its
// depth reads back as the projection gives it, the sky fills what the block leaves free, the face
// turned to the sun is brighter than the one turned away, a block above a floor shadows the floor
// where the sun's direction puts the shadow, a point light brightens the floor within its radius
// and an effect's spot light within its cone, a shadowed spot light leaves the floor under a block
// in its cone dark, and a static lamp's kept map is drawn again once a region in its cone is
// reported changed,
// a debug line shows for one frame, a camera inside a frame's liquid volume sees through that
// liquid's fog and one above it sees its surface over the floor (one below it the sky tinted through
// it), godrays brighten the sky towards the sun, a
// block behind the camera is culled, and broken renderable files still draw their placeholder block.
#include "support/FrameReadBack.h"
#include "Resources/BufferResource.h"
#include "Resources/RenderTargetResource.h"
#include "Resources/TextureResource.h"
#include "platform/gpu/GpuShader.h"
#include "renderer/DebugDrawer.h"
#include "renderer/EffectPartRendering.h"
#include "renderer/LightManager.h"
#include "renderer/ReflectionManager.h"
#include "renderer/RenderableUtil.h"
#include "renderer/ShadowCascades.h"
#include "renderer/dx11/Pipeline.h"
#include "renderer/dx11/d3d11_texture.h"
#include "support/AssertCapture.h"

#include <glm/geometric.hpp>
#include <glm/gtc/quaternion.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>

namespace frame_read_back_test {

namespace {

constexpr uint32_t kWidth = 128, kHeight = 72;
constexpr uint32_t kBlockColour = 0xD23C28FFu; // red 210, green 60, blue 40

class FrameReadBackTest : public FrameReadBackFixture {
protected:
  // Sharp sun shadows of the given quality, with or without the dynamic lights.
  void useShadows(int iQuality, bool bDynamicLights = false) {
    GraphicsSettings settings = m_pStates->getQualitySettings();
    settings.iShadowResolution = 2;
    settings.iShadowQuality = iQuality;
    if (bDynamicLights) settings.bDynamicLights = 1;
    m_pStates->setQualitySettings(settings);
  }
  // A 16 x 16 m floor whose top is at height 0.
  rend::Renderable* addFloor() {
    return addBlock(Vec3(0.0f, 0.0f, -0.1f), kBlockJson, Vec3(16.0f, 16.0f, 0.2f));
  }
  // A one-metre block of the known colour at the position, from renderable JSON.
  rend::Renderable* addBlock(const Vec3& position, const std::string& sJson = kBlockJson,
                             const Vec3& scale = Vec3(1.0f)) {
    std::ofstream((m_dir / "block.rend").string()) << sJson;
    auto pRenderable =
        RenderableUtil::loadRenderable("$TEST_DATA/block.rend", rend::RenderableLoadOptions{0});
    EXPECT_TRUE(pRenderable);
    if (!pRenderable) return nullptr;
    pRenderable->m_fSmallestVisibleSize = 4.0f;
    rend::InstanceDataAsset data;
    data.uColor = kBlockColour;
    pRenderable->m_bCullInstances = 1;
    pRenderable->addInstance(Transform(position, Quat(1.0f, 0.0f, 0.0f, 0.0f), scale), data);
    m_pResources->finishLoadTasks();
    m_pStates->getScene(0).addRenderable(pRenderable.get());
    m_vecRenderables.push_back(pRenderable);
    return pRenderable.get();
  }
  // The frame's depth buffer as floats, top row first, through a pass that copies it into a float
  // target.
  std::vector<float> depthBuffer() {
    gpu::Device& device = *rend::D3D11Device::getInstance()->getGpuDevice();
    gpu::Context& context = *rend::D3D11Device::getInstance()->getContext();
    auto compile = [&](gpu::ShaderStage eStage, const char* szSource) {
      gpu::ShaderCompileRequest request;
      request.sSource = szSource;
      request.sFileName = "depth.glsl";
      request.eStage = eStage;
      auto pBlob = std::make_shared<gpu::ShaderBlob>();
      std::string sErrors;
      EXPECT_EQ(gpu::compileShader(device, request, *pBlob, &sErrors), gpu::Result::Ok) << sErrors;
      return pBlob;
    };
    rend::D3D11ShaderProgram program;
    program.m_pVertexCode = compile(gpu::ShaderStage::Vertex, R"(#version 450
void main() { vec2 p = vec2((gl_VertexID << 1) & 2, gl_VertexID & 2); gl_Position = vec4(p * 2.0 - 1.0, 0.5, 1.0); })");
    program.m_pPixelCode = compile(gpu::ShaderStage::Pixel, R"(#version 450
layout(binding = 0) uniform sampler2D depthTexture;
layout(location = 0) out vec4 colour;
void main() { colour = vec4(texelFetch(depthTexture, ivec2(gl_FragCoord.xy), 0).r); })");
    device.createVertexShader(*program.m_pVertexCode, program.m_pVertexShader);
    device.createPixelShader(*program.m_pPixelCode, program.m_pPixelShader);
    Pipeline pipeline;
    pipeline.desc.sVertexShader = "vs";
    pipeline.desc.sPixelShader = "ps";
    pipeline.pProgram = &program;
    gpu::Texture2DDesc desc;
    desc.uWidth = kWidth;
    desc.uHeight = kHeight;
    desc.eFormat = gpu::Format::R32_Float;
    desc.uBindFlags = gpu::BindFlag::RenderTarget | gpu::BindFlag::ShaderResource;
    std::shared_ptr<gpu::Texture2D> pTarget;
    std::shared_ptr<gpu::RenderTargetView> pView;
    EXPECT_EQ(device.createTexture2D(desc, nullptr, pTarget), gpu::Result::Ok);
    EXPECT_EQ(device.createRenderTargetView(pTarget, nullptr, pView), gpu::Result::Ok);
    gpu::RenderTargetView* p = pView.get();
    context.setRenderTargets(1, &p, nullptr);
    m_pRenderer->setViewport(0, 0, float(kWidth), float(kHeight));
    m_pRenderer->setPixelTexture(m_pStates->m_pDepthStencilCopy, 0);
    m_pRenderer->drawFullscreen(&pipeline, 1, 0, 0);
    m_pRenderer->clearPixelTexture(0);
    desc.eUsage = gpu::Usage::Staging;
    desc.uBindFlags = 0;
    desc.uCpuAccessFlags = gpu::CpuAccess::Read;
    std::shared_ptr<gpu::Texture2D> pStaging;
    EXPECT_EQ(device.createTexture2D(desc, nullptr, pStaging), gpu::Result::Ok);
    context.copyResource(pStaging.get(), pTarget.get());
    gpu::MappedSubresource mapped;
    EXPECT_EQ(context.map(pStaging.get(), 0, gpu::MapType::Read, &mapped), gpu::Result::Ok);
    std::vector<float> vec(size_t(kWidth) * kHeight);
    const auto* pBytes = static_cast<const uint8_t*>(mapped.pData);
    for (uint32_t y = 0; y < kHeight; ++y)
      std::memcpy(&vec[size_t(y) * kWidth], pBytes + size_t(kHeight - 1 - y) * mapped.uRowPitch, kWidth * 4);
    context.unmap(pStaging.get(), 0);
    return vec;
  }

  // The mean brightness of the 3 x 3 pixels around where a world point projects.
  float average(const std::vector<Rgba>& vec, const Vec3& p) const {
    const Vec3 s = project(p);
    float f = 0.0f;
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx)
        f += brightness(vec[size_t(int(s.y) + dy) * kWidth + size_t(int(s.x) + dx)]);
    return f / 9.0f;
  }

  // The front face (y = -0.5) of a block at the origin.
  std::array<Vec3, 4> frontFace() const {
    return {project(Vec3(-0.5f, -0.5f, -0.5f)), project(Vec3(0.5f, -0.5f, -0.5f)),
            project(Vec3(0.5f, -0.5f, 0.5f)), project(Vec3(-0.5f, -0.5f, 0.5f))};
  }
  // Small views make small blocks: the smallest drawn size is lowered for the 72-pixel view.
  static inline const std::string kBlockJson =
      R"({"smallestVisibleSize": 4, "lodList": [{"mesh": "$GAME_DATA/Mesh/cube.mesh",
      "subMeshList": [{"material": "Default", "textureList": ["$GAME_DATA/Textures/white.png"]}]}]})";
};

TEST_F(FrameReadBackTest, ABlockCoversItsProjectionItsDepthIsAnalyticAndTheSkyFillsTheRest) {
  ASSERT_NE(addBlock(Vec3(0.0f)), nullptr);
  look(Vec3(0.0f, -6.0f, 0.0f), Vec3(0.0f));
  renderFrame();
  const std::vector<Rgba> vecPixels = backBuffer();
  const std::array<Vec3, 4> face = frontFace();
  uint32_t uInside = 0;
  for (uint32_t y = 0; y < kHeight; ++y)
    for (uint32_t x = 0; x < kWidth; ++x) {
      const float fx = float(x) + 0.5f, fy = float(y) + 0.5f;
      const Rgba& p = vecPixels[size_t(y) * kWidth + x];
      if (insidePolygon(face, fx, fy, 1.0f)) {
        ++uInside;
        EXPECT_FALSE(isSky(p)) << "block pixel " << x << ", " << y;
        EXPECT_GT(int(p[0]), int(p[1]) + 20) << "red dominates at " << x << ", " << y;
        EXPECT_GT(int(p[0]), int(p[2]) + 20) << "red dominates at " << x << ", " << y;
      } else if (!insidePolygon(face, fx, fy, -1.0f)) {
        EXPECT_TRUE(isSky(p)) << "sky pixel " << x << ", " << y << ": " << int(p[0]) << " " << int(p[1])
                              << " " << int(p[2]);
      }
    }
  EXPECT_GT(uInside, 80u) << "the block covers a fair part of the view";
  // Rows above the block show the sky colour of the time of day.
  for (uint32_t x = 0; x < kWidth; ++x)
    EXPECT_TRUE(isSky(vecPixels[x]));
  // The depth of the front face is the projection's depth at 5.5 m.
  const std::vector<float> vecDepth = depthBuffer();
  const float fExpected = project(Vec3(0.0f, -0.5f, 0.0f)).z;
  EXPECT_GT(fExpected, 0.0f);
  const uint32_t cx = kWidth / 2, cy = kHeight / 2;
  for (uint32_t y = cy - 5; y <= cy + 5; ++y)
    for (uint32_t x = cx - 5; x <= cx + 5; ++x)
      EXPECT_NEAR(vecDepth[size_t(y) * kWidth + x], fExpected, 2e-5f) << x << ", " << y;
  EXPECT_EQ(vecDepth[0], 0.0f) << "the cleared depth (the far plane) where nothing was drawn";
}

// The depth texture's own clears: one slice, or every slice, back to the far plane's 0; a slice
// the texture does not have is reported and clears nothing.
TEST_F(FrameReadBackTest, ADepthTexturesClearsEmptyTheSlicesTheyName) {
  ASSERT_NE(addBlock(Vec3(0.0f)), nullptr);
  look(Vec3(0.0f, -6.0f, 0.0f), Vec3(0.0f));
  TextureResource* pDepth = m_pStates->m_pDepthStencilCopy;
  ASSERT_NE(pDepth, nullptr);
  const size_t uCentre = size_t(kHeight / 2) * kWidth + kWidth / 2;
  auto cleared = [](const std::vector<float>& vec) {
    return std::all_of(vec.begin(), vec.end(), [](float f) { return f == 0.0f; });
  };
  // The block's pipeline may still be compiling on a loaded machine: frames until it is drawn.
  const auto renderUntilDrawn = [&] {
    for (int i = 0; i < 300; ++i) {
      renderFrame();
      if (depthBuffer()[uCentre] > 0.0f) return;
    }
  };
  renderUntilDrawn();
  ASSERT_GT(depthBuffer()[uCentre], 0.0f) << "the block's depth";
  {
    AssertCapture asserts;
    pDepth->clearDepthStencil(0.0f, 0, 1);
    EXPECT_TRUE(
        asserts.saw("!m_pDepthStencilViews.empty() && uSubResource < m_textureDescription.uArraySize && "
                    "m_pDepthStencilViews[uSubResource]"));
  }
  EXPECT_GT(depthBuffer()[uCentre], 0.0f) << "a slice it does not have clears nothing";
  pDepth->clearDepthStencil(0.0f, 0, 0);
  EXPECT_TRUE(cleared(depthBuffer())) << "one slice";
  renderUntilDrawn();
  ASSERT_GT(depthBuffer()[uCentre], 0.0f);
  pDepth->clearAllDepthStencils(0.0f);
  EXPECT_TRUE(cleared(depthBuffer())) << "every slice";
}

TEST_F(FrameReadBackTest, TheFaceTurnedToTheSunIsBrighterThanTheOneTurnedAway) {
  ASSERT_NE(addBlock(Vec3(0.0f)), nullptr);
  // The sun shines from -y and above (towards +y, +x and down): the -y face is lit, the +x face
  // is turned away from it.
  look(Vec3(3.0f, -4.0f, 0.6f), Vec3(0.0f));
  renderFrame();
  const std::vector<Rgba> vecPixels = backBuffer();
  const std::array<Vec3, 4> lit = frontFace();
  const std::array<Vec3, 4> away = {project(Vec3(0.5f, -0.5f, -0.5f)), project(Vec3(0.5f, 0.5f, -0.5f)),
                                    project(Vec3(0.5f, 0.5f, 0.5f)), project(Vec3(0.5f, -0.5f, 0.5f))};
  float fLit = 0.0f, fAway = 0.0f;
  uint32_t uLit = 0, uAway = 0;
  for (uint32_t y = 0; y < kHeight; ++y)
    for (uint32_t x = 0; x < kWidth; ++x) {
      const Rgba& p = vecPixels[size_t(y) * kWidth + x];
      if (insidePolygon(lit, float(x) + 0.5f, float(y) + 0.5f, 1.5f)) fLit += brightness(p), ++uLit;
      if (insidePolygon(away, float(x) + 0.5f, float(y) + 0.5f, 1.5f)) fAway += brightness(p), ++uAway;
    }
  ASSERT_GT(uLit, 20u);
  ASSERT_GT(uAway, 20u);
  EXPECT_GT(fLit / float(uLit), fAway / float(uAway) * 1.3f);
}

TEST_F(FrameReadBackTest, ABlockAboveTheFloorShadowsItWhereTheSunsDirectionPutsTheShadow) {
  useShadows(3);
  // A floor whose top is at height 0, and a 2 x 2 x 1 m block whose middle is 1.5 m above it.
  ASSERT_NE(addFloor(), nullptr);
  rend::Renderable* pCaster = addBlock(Vec3(0.0f, 0.0f, 1.5f), kBlockJson, Vec3(2.0f, 2.0f, 1.0f));
  ASSERT_NE(pCaster, nullptr);
  // The sun's light runs along its direction: the block's middle falls on the floor there.
  const Vec3 sun = m_pStates->getSunDirection();
  ASSERT_LT(sun.z, -0.1f);
  const Vec3 shadowed = Vec3(0.0f, 0.0f, 1.5f) + sun * (1.5f / -sun.z);
  // A floor point as far from the block on the other side of the shadow's line, in the light.
  const Vec3 lit = shadowed + Vec3(-3.0f, 0.0f, 0.0f);
  // Seen from above on the shadow's side of the block, so that the block hides neither point.
  look(Vec3(-1.0f, 7.0f, 7.0f), (shadowed + lit) * 0.5f);
  renderFrame();
  const std::vector<Rgba> vecWith = backBuffer();
  m_pStates->getScene(0).removeRenderable(pCaster);
  renderFrame();
  const std::vector<Rgba> vecWithout = backBuffer();
  m_pStates->getScene(0).addRenderable(pCaster);
  for (const Vec3& p : {shadowed, lit}) {
    const Vec3 s = project(p);
    ASSERT_TRUE(s.x >= 2.0f && s.x < float(kWidth) - 2.0f && s.y >= 2.0f && s.y < float(kHeight) - 2.0f);
    EXPECT_FALSE(isSky(vecWith[size_t(s.y) * kWidth + size_t(s.x)])) << "the floor is in view";
  }
  const float fShadowed = average(vecWith, shadowed), fLit = average(vecWith, lit);
  EXPECT_LT(fShadowed, fLit * 0.7f)
      << "the floor in the block's shadow is darker than the lit floor beside it";
  EXPECT_LT(fShadowed, average(vecWithout, shadowed) * 0.7f) << "the same floor without the block is lit";
  EXPECT_NEAR(fLit, average(vecWithout, lit), 3.0f) << "the block changes nothing outside its shadow";
}

// The cascades' culling follows the camera: after frames seen from far off and looking away from
// the block (its caster outside every cascade), the first frame that looks at the floor under it draws its
// shadow.
TEST_F(FrameReadBackTest, TheBlocksShadowAppearsInTheFirstFrameThatLooksAtItAfterLookingAway) {
  useShadows(3);
  ASSERT_NE(addFloor(), nullptr);
  ASSERT_NE(addBlock(Vec3(0.0f, 0.0f, 1.5f), kBlockJson, Vec3(2.0f, 2.0f, 1.0f)), nullptr);
  const Vec3 sun = m_pStates->getSunDirection();
  ASSERT_LT(sun.z, -0.1f);
  const Vec3 shadowed = Vec3(0.0f, 0.0f, 1.5f) + sun * (1.5f / -sun.z);
  const Vec3 lit = shadowed + Vec3(-3.0f, 0.0f, 0.0f);
  const Vec3 eye(-1.0f, 7.0f, 7.0f), target = (shadowed + lit) * 0.5f;
  look(eye + Vec3(400.0f, 0.0f, 0.0f), eye + Vec3(500.0f, 0.0f, 0.0f));
  renderFrame();
  renderFrame();
  look(eye, target);
  renderFrame();
  const std::vector<Rgba> vecFrame = backBuffer();
  EXPECT_LT(average(vecFrame, shadowed), average(vecFrame, lit) * 0.7f)
      << "the floor in the block's shadow is darker than the lit floor beside it";
}

// The frame's cascades follow its settings' height offset and first split: each cascade holds
// what those settings give the camera's frustum, the first the slice up to the first split and the
// second the slice from there to 17 m.
TEST_F(FrameReadBackTest, TheShadowCascadesFollowTheFrameSettingsOffsetAndFirstSplit) {
  useShadows(2);
  ASSERT_NE(addFloor(), nullptr);
  look(Vec3(-1.0f, 7.0f, 7.0f), Vec3(0.0f));
  struct Case {
    const char* szName;
    float fOffset, fFirstSplit;
  };
  const Case arrCases[] = {{"Defaults", 200.0f, 4.2f}, {"Menu", 40.0f, 2.1f}, {"Wide", 120.0f, 9.0f}};
  for (const Case& c : arrCases) {
    SCOPED_TRACE(c.szName);
    m_frameSettings.m_arrValues1[14] = c.fOffset;
    m_frameSettings.m_arrValues1[15] = c.fFirstSplit;
    renderFrame();
    const rend::ShadowCascades& drawn = *m_pStates->m_pShadowCascades;
    rend::ShadowCascades expected;
    expected.m_uShadowMapSize = drawn.m_uShadowMapSize;
    expected.update(m_pStates->getSunDirection(), m_view, m_projection, c.fOffset, c.fFirstSplit, 2);
    for (uint32_t i = 0; i < rend::ShadowCascades::kCascadeCount; ++i) {
      SCOPED_TRACE(i);
      EXPECT_NEAR(drawn.getFar(i), expected.getFar(i), 1e-3f);
      for (int col = 0; col < 4; ++col)
        for (int row = 0; row < 4; ++row) {
          EXPECT_NEAR(drawn.getViewMatrix(i)[col][row], expected.getViewMatrix(i)[col][row], 1e-4f);
          EXPECT_NEAR(drawn.getProjectionMatrix(i)[col][row], expected.getProjectionMatrix(i)[col][row],
                      1e-4f);
        }
    }
    // The first cascade holds only the near slice: its sphere is far smaller than the second's, so
    // its texels are the densest.
    EXPECT_GT(drawn.getProjectionMatrix(0)[0][0], drawn.getProjectionMatrix(1)[0][0] * 1.5f);
  }
  EXPECT_EQ(m_log.errorCount(), 0u) << m_log.all();
}

TEST_F(FrameReadBackTest, APointLightBrightensTheFloorWithinItsRadiusAndNothingBeyond) {
  ASSERT_NE(addFloor(), nullptr);
  ASSERT_NE(m_pStates->m_pLightManager, nullptr);
  rend::LightManager& lights = *m_pStates->m_pLightManager;
  look(Vec3(0.0f, -6.0f, 5.0f), Vec3(0.0f, 0.0f, 0.0f));
  const Vec3 under(0.0f, 0.0f, 0.0f), beyond(4.0f, 1.0f, 0.0f);
  renderFrame();
  const std::vector<Rgba> vecDark = backBuffer();
  rend::LightDesc desc;
  desc.position = Vec3(0.0f, 0.0f, 1.0f);
  desc.colour = Vec3(1.0f, 0.9f, 0.7f);
  desc.fRadius = 3.0f;
  desc.fIntensity = 8.0f;
  desc.bAmbient = false;
  const uint32_t uLight = lights.addPointLight(desc);
  renderFrame();
  const std::vector<Rgba> vecLit = backBuffer();
  EXPECT_GT(average(vecLit, under), average(vecDark, under) + 25.0f)
      << "the floor under the light is brighter";
  EXPECT_NEAR(average(vecLit, beyond), average(vecDark, beyond), 2.0f) << "beyond its radius nothing changes";
  // Switched off (removed), the floor is as it was.
  lights.removePointLight(uLight);
  renderFrame();
  EXPECT_NEAR(average(backBuffer(), under), average(vecDark, under), 2.0f);
}

TEST_F(FrameReadBackTest, AnEffectsSpotLightLightsTheFloorInsideItsConeAndNotBesideIt) {
  ASSERT_NE(addFloor(), nullptr);
  look(Vec3(0.0f, -6.0f, 5.0f), Vec3(0.0f, 0.0f, 0.0f));
  // A headlight's beam as its effect hands it on: 3 m up, straight down, 30 degrees wide.
  rend::EffectPartRendering sink;
  EffectLightDesc desc;
  desc.position = Vec3(0.0f, 0.0f, 3.0f);
  desc.direction = Vec3(0.0f, 0.0f, -1.0f);
  desc.fOuterAngle = 0.5235988f;
  desc.fInnerAngle = 0.35f;
  desc.fRange = 8.0f;
  desc.fIntensity = 8.0f;
  desc.bAmbient = false;
  const Vec3 inside(0.0f, 0.0f, 0.0f), beside(3.0f, 0.0f, 0.0f);
  renderFrame();
  const std::vector<Rgba> vecDark = backBuffer();
  const int32_t iLight = sink.createLight(rend::EffectPartRendering::kSpotLight, desc);
  ASSERT_GE(iLight, 0);
  renderFrame();
  const std::vector<Rgba> vecLit = backBuffer();
  EXPECT_GT(average(vecLit, inside), average(vecDark, inside) + 25.0f) << "the floor in the cone is lit";
  EXPECT_NEAR(average(vecLit, beside), average(vecDark, beside), 2.0f) << "beside the cone nothing changes";
  sink.removeLight(rend::EffectPartRendering::kSpotLight, iLight);
  renderFrame();
  EXPECT_NEAR(average(backBuffer(), inside), average(vecDark, inside), 2.0f) << "the light is gone";
}

TEST_F(FrameReadBackTest, AShadowedSpotLightLeavesTheFloorUnderABlockInItsConeDark) {
  useShadows(3, true);
  ASSERT_NE(addFloor(), nullptr);
  ASSERT_NE(m_pStates->m_pLightManager, nullptr);
  rend::LightManager& lights = *m_pStates->m_pLightManager;
  ASSERT_EQ(lights.m_uShadowSlotCount, rend::LightManager::kSpotShadowSlots)
      << "a shadow resolution switches spot shadows on";
  // A lamp 4 m up shining straight down with a 45 degree cone (4 m round on the floor); a 1 m block
  // 2 m under it and 1 m off its axis throws its shadow 1 to 3 m out, inside the cone.
  rend::LightDesc desc;
  desc.position = Vec3(0.0f, 0.0f, 4.0f);
  desc.direction = Vec3(0.0f, 0.0f, -1.0f);
  desc.colour = Vec3(1.0f);
  desc.fConeAngle = 0.7853982f;
  desc.fInnerAngle = 0.6f;
  desc.fRange = 10.0f;
  desc.fIntensity = 40.0f;
  desc.iShadowMode = 1;
  rend::Renderable* pCaster = addBlock(Vec3(1.0f, 0.0f, 2.0f));
  ASSERT_NE(pCaster, nullptr);
  const Vec3 shadowed(2.0f, 0.0f, 0.0f), lit(-2.0f, 0.0f, 0.0f);
  look(Vec3(0.0f, -7.0f, 6.0f), Vec3(0.0f, 0.0f, 0.0f));
  // Enough frames for the exposure to settle; with a lamp, for its slot to be chosen (one frame),
  // its map drawn (the next) and its shadow faded in.
  auto settle = [&] {
    for (int i = 0; i < 40; ++i)
      renderFrame();
    return backBuffer();
  };
  const std::vector<Rgba> vecDark = settle();
  const uint32_t uLight = lights.addSpotLight(desc);
  const std::vector<Rgba> vecStatic = settle();
  const rend::SpotLight& light = lights.m_spotLights.vecLights[uLight];
  ASSERT_GE(light.iShadowSlot, 0) << "the lamp owns a shadow slot";
  EXPECT_NE(lights.m_arrShadowSlots[size_t(light.iShadowSlot)].uFlags & rend::ShadowSlot::kFlagRendered, 0u);
  for (const Vec3& p : {shadowed, lit})
    EXPECT_FALSE(isSky(vecStatic[size_t(project(p).y) * kWidth + size_t(project(p).x)]))
        << "the floor is in view";
  EXPECT_GT(average(vecStatic, lit), average(vecDark, lit) + 20.0f) << "the lamp lights the floor";
  EXPECT_LT(average(vecStatic, shadowed), average(vecStatic, lit) - 15.0f)
      << "the block's shadow darkens the floor behind it";
  EXPECT_NEAR(average(vecStatic, shadowed), average(vecDark, shadowed), 6.0f) << "no lamp light reaches it";
  // A lamp of the dynamic shadow mode draws its map again every frame: without the block, both
  // sides are lit alike.
  desc.iShadowMode = 2;
  lights.updateSpotLight(uLight, desc);
  m_pStates->getScene(0).removeRenderable(pCaster);
  const std::vector<Rgba> vecDynamic = settle();
  EXPECT_NEAR(average(vecDynamic, shadowed), average(vecDynamic, lit), 6.0f)
      << "the shadow went with the block";
  EXPECT_GT(average(vecDynamic, shadowed), average(vecStatic, shadowed) + 15.0f);
  lights.removeSpotLight(uLight);
}

// A static lamp keeps its shadow map until something in its cone is reported changed: a block
// put in its light later throws no shadow until its sphere is reported to the world scene, and
// then does.
TEST_F(FrameReadBackTest, AStaticLampsShadowFollowsABlockOnceItsRegionIsReportedChanged) {
  useShadows(3, true);
  ASSERT_NE(addFloor(), nullptr);
  ASSERT_NE(m_pStates->m_pLightManager, nullptr);
  rend::LightManager& lights = *m_pStates->m_pLightManager;
  rend::LightDesc desc;
  desc.position = Vec3(0.0f, 0.0f, 4.0f);
  desc.direction = Vec3(0.0f, 0.0f, -1.0f);
  desc.colour = Vec3(1.0f);
  desc.fConeAngle = 0.7853982f;
  desc.fInnerAngle = 0.6f;
  desc.fRange = 10.0f;
  desc.fIntensity = 40.0f;
  desc.iShadowMode = 1;
  const Vec3 shadowed(2.0f, 0.0f, 0.0f), lit(-2.0f, 0.0f, 0.0f);
  look(Vec3(0.0f, -7.0f, 6.0f), Vec3(0.0f, 0.0f, 0.0f));
  auto settle = [&] {
    for (int i = 0; i < 40; ++i)
      renderFrame();
    return backBuffer();
  };
  const uint32_t uLight = lights.addSpotLight(desc);
  const std::vector<Rgba> vecBare = settle();
  EXPECT_NEAR(average(vecBare, shadowed), average(vecBare, lit), 6.0f) << "nothing shadows the floor yet";
  ASSERT_NE(addBlock(Vec3(1.0f, 0.0f, 2.0f)), nullptr);
  const std::vector<Rgba> vecStale = settle();
  EXPECT_NEAR(average(vecStale, shadowed), average(vecStale, lit), 6.0f)
      << "the kept map does not know the block";
  // The block's sphere: its centre, the radius half its box's diagonal, stored negated.
  m_pStates->addChangedRegion(Vec4(1.0f, 0.0f, 2.0f, -0.5f * std::sqrt(3.0f)));
  const std::vector<Rgba> vecFresh = settle();
  EXPECT_LT(average(vecFresh, shadowed), average(vecFresh, lit) - 15.0f)
      << "the map drawn again holds the block's shadow";
  EXPECT_TRUE(m_pStates->getChangedRegions().empty()) << "the frame empties the list";
  lights.removeSpotLight(uLight);
}

TEST_F(FrameReadBackTest, ADebugLineIsDrawnOverTheFrameAfterTheSwap) {
  ASSERT_NE(rend::DebugDrawer::getInstance(), nullptr);
  look(Vec3(0.0f, -6.0f, 0.0f), Vec3(0.0f));
  // Drawn during the game's update, shown by the frame after the swap; gone the frame after.
  rend::DebugDrawer::getInstance()->drawLine(Vec3(-2.0f, 0.0f, 0.0f), Vec3(2.0f, 0.0f, 0.0f),
                                             Vec4(0.0f, 1.0f, 0.0f, 1.0f));
  m_pStates->swapDebugDrawLists();
  renderFrame();
  const std::vector<Rgba> vecLine = backBuffer();
  m_pStates->swapDebugDrawLists();
  renderFrame();
  const std::vector<Rgba> vecAfter = backBuffer();
  const Vec3 middle = project(Vec3(0.0f));
  uint32_t uGreen = 0;
  for (int dy = -1; dy <= 1; ++dy) {
    const Rgba& p = vecLine[size_t(int(middle.y) + dy) * kWidth + size_t(middle.x)];
    uGreen += p[1] > 200 && p[0] < 100 && p[2] < 100 ? 1u : 0u;
  }
  EXPECT_GE(uGreen, 1u) << "the line crosses the middle of the view in its colour";
  for (const Rgba& p : vecAfter)
    EXPECT_TRUE(isSky(p)) << "a line lives one frame";
}

// Shapes kept by name are drawn by every frame, in the frame that renders them, until their name
// is removed; timed shapes until the frame times add up to their seconds.
TEST_F(FrameReadBackTest, KeptDebugShapesStayUntilRemovedAndTimedOnesUntilTheirTimeIsUp) {
  rend::DebugDrawer* pDrawer = rend::DebugDrawer::getInstance();
  ASSERT_NE(pDrawer, nullptr);
  look(Vec3(0.0f, -6.0f, 0.0f), Vec3(0.0f));
  const Vec4 green(0.0f, 1.0f, 0.0f, 1.0f);
  const Quat turned = glm::angleAxis(0.5f, glm::vec3(0.0f, 0.0f, 1.0f));
  auto drawnPixels = [&](float fFrameTime) {
    renderFrame(fFrameTime);
    uint32_t uDrawn = 0;
    for (const Rgba& p : backBuffer())
      uDrawn += isSky(p) ? 0u : 1u;
    return uDrawn;
  };
  ASSERT_EQ(drawnPixels(0.016f), 0u) << "an empty sky to begin with";

  const struct {
    const char* szKind;
    std::function<void(const std::string&)> fnSet;
  } arrKept[] = {
      {"box", [&](const std::string& s) { pDrawer->setBox(s, Vec3(-1.0f), Vec3(1.0f), green); }},
      {"oriented box",
       [&](const std::string& s) {
         pDrawer->setOrientedBox(s, Vec3(-1.0f), Vec3(1.0f), Vec3(0.5f), turned, green);
       }},
      {"line",
       [&](const std::string& s) {
         pDrawer->setLine(s, Vec3(-2.0f, 0.0f, 0.0f), Vec3(2.0f, 0.0f, 0.5f), green);
       }},
      {"sphere", [&](const std::string& s) { pDrawer->setSphere(s, Vec3(0.0f), 1.5f, green); }},
      {"axis cross", [&](const std::string& s) { pDrawer->setAxisCross(s, Vec3(-0.5f, 0.0f, -0.5f)); }},
      {"axis frame", [&](const std::string& s) { pDrawer->setAxisFrame(s, Vec3(0.0f), turned, 1.5f); }},
  };
  for (const auto& c : arrKept) {
    SCOPED_TRACE(c.szKind);
    c.fnSet("kept");
    c.fnSet("other");
    EXPECT_GT(drawnPixels(0.016f), kWidth / 8) << "drawn in the frame after it was set";
    EXPECT_GT(drawnPixels(0.5f), kWidth / 8) << "and in every frame after";
    pDrawer->removeShapes("kept");
    EXPECT_GT(drawnPixels(0.016f), kWidth / 8) << "another name's shape stays";
    pDrawer->clearShapes();
    EXPECT_EQ(pDrawer->getPersistentShapeCount(), 0u);
    EXPECT_EQ(drawnPixels(0.016f), 0u) << "gone once removed";
  }

  const struct {
    const char* szKind;
    float fSeconds, fFrameTime;
    int iFramesDrawn;
    std::function<void(float)> fnDraw;
  } arrTimed[] = {
      {"line with 0.05 s in frames of 0.05 s", 0.05f, 0.05f, 1,
       [&](float f) { pDrawer->drawTimedLine(Vec3(-2.0f, 0.0f, 0.0f), Vec3(2.0f, 0.0f, 0.0f), green, f); }},
      {"sphere with 0.05 s in frames of 0.016 s", 0.05f, 0.016f, 4,
       [&](float f) { pDrawer->drawTimedSphere(Vec3(0.0f), 1.5f, green, f); }},
      {"oriented box with 0.1 s in frames of 0.04 s", 0.1f, 0.04f, 3,
       [&](float f) {
         pDrawer->drawTimedOrientedBox(Vec3(-1.0f), Vec3(1.0f), Vec3(0.0f), turned, green, f);
       }},
  };
  for (const auto& c : arrTimed) {
    SCOPED_TRACE(c.szKind);
    c.fnDraw(c.fSeconds);
    for (int i = 0; i < c.iFramesDrawn; ++i)
      EXPECT_GT(drawnPixels(c.fFrameTime), kWidth / 8) << "frame " << i;
    EXPECT_EQ(pDrawer->getTimedShapeCount(), 0u) << "dropped once its time ran out";
    EXPECT_EQ(drawnPixels(c.fFrameTime), 0u) << "and no longer drawn";
  }
  EXPECT_EQ(m_log.errorCount(), 0u) << m_log.all();
}

// Debug lines go over the finished image: whatever post passes run, a line changes exactly the
// pixels it changes with none of them, to exactly the same colours, and nothing around it.
TEST_F(FrameReadBackTest, ADebugLineStaysCrispWhateverPostPassesRun) {
  ASSERT_NE(rend::DebugDrawer::getInstance(), nullptr);
  ASSERT_NE(addBlock(Vec3(0.0f, 0.0f, 1.2f)), nullptr) << "an edge for FXAA to smooth";
  look(Vec3(0.0f, -6.0f, 0.0f), Vec3(0.0f));
  auto frame = [&](bool bFxaa, bool bDof, bool bBloom, bool bLine) {
    GraphicsSettings settings = m_pStates->getQualitySettings();
    settings.bFxaa = bFxaa ? 1 : 0;
    settings.bDof = bDof ? 1 : 0;
    settings.bBloom = bBloom ? 1 : 0;
    m_pStates->setQualitySettings(settings);
    if (bLine)
      rend::DebugDrawer::getInstance()->drawLine(Vec3(-4.0f, 0.0f, -0.3f), Vec3(4.0f, 0.0f, 0.3f),
                                                 Vec4(1.0f, 0.25f, 1.0f, 1.0f));
    m_pStates->swapDebugDrawLists();
    renderFrame();
    return backBuffer();
  };
  // The line's own pixels, drawn with every post pass off.
  const std::vector<Rgba> vecPlain = frame(false, false, false, false);
  const std::vector<Rgba> vecPlainLine = frame(false, false, false, true);
  std::vector<size_t> vecLinePixels;
  for (size_t i = 0; i < vecPlain.size(); ++i)
    if (vecPlain[i] != vecPlainLine[i]) vecLinePixels.push_back(i);
  ASSERT_GT(vecLinePixels.size(), size_t(kWidth / 2)) << "the line crosses the view";

  const struct {
    const char* szName;
    bool bFxaa, bDof, bBloom;
  } arrCases[] = {{"FXAA", true, false, false},
                  {"depth of field", false, true, false},
                  {"bloom", false, false, true},
                  {"FXAA, depth of field and bloom", true, true, true}};
  for (const auto& c : arrCases) {
    SCOPED_TRACE(c.szName);
    const std::vector<Rgba> vecBase = frame(c.bFxaa, c.bDof, c.bBloom, false);
    const std::vector<Rgba> vecLine = frame(c.bFxaa, c.bDof, c.bBloom, true);
    std::vector<size_t> vecChanged;
    for (size_t i = 0; i < vecBase.size(); ++i)
      if (vecBase[i] != vecLine[i]) vecChanged.push_back(i);
    EXPECT_EQ(vecChanged, vecLinePixels) << "the line touches its own pixels and no others";
    uint32_t uOff = 0;
    for (size_t i : vecLinePixels)
      uOff += vecLine[i] == vecPlainLine[i] ? 0u : 1u;
    EXPECT_EQ(uOff, 0u) << "pixels of the line not in its own colour";
  }
  EXPECT_EQ(m_log.errorCount(), 0u) << m_log.all();
}

// The frame's items are the cells' liquid volumes: a camera inside one (minimum inclusive, maximum
// exclusive) sees the block through that liquid's fog, one outside it sees it clear; the fog lasts
// the frame the volume was added for.
TEST_F(FrameReadBackTest, ACameraInsideAFramesLiquidVolumeSeesThroughItsFog) {
  ASSERT_NE(addBlock(Vec3(0.0f)), nullptr);
  const Vec3 eye(0.0f, -6.0f, 0.0f);
  look(eye, Vec3(0.0f));
  const auto blockColour = [&] {
    const std::vector<Rgba> vec = backBuffer();
    const Vec3 s = project(Vec3(0.0f, -0.5f, 0.0f));
    return vec[size_t(s.y) * kWidth + size_t(s.x)];
  };
  const auto difference = [](const Rgba& a, const Rgba& b) {
    return std::abs(int(a[0]) - int(b[0])) + std::abs(int(a[1]) - int(b[1])) +
           std::abs(int(a[2]) - int(b[2]));
  };
  renderFrame();
  const Rgba dry = blockColour();
  struct Case {
    const char* szName;
    uint32_t uKind;
    Vec3 min, max;
    bool bFogged;
  };
  const Case arrCases[] = {
      {"AroundTheCamera", 0, eye - Vec3(2.0f), eye + Vec3(2.0f), true},
      {"Chemicals", 1, eye - Vec3(2.0f), eye + Vec3(2.0f), true},
      {"Oil", 2, eye - Vec3(2.0f), eye + Vec3(2.0f), true},
      {"BesideTheCamera", 0, eye + Vec3(1.0f, -2.0f, -2.0f), eye + Vec3(3.0f, 2.0f, 2.0f), false},
      {"EndingAtTheCamera", 0, eye - Vec3(2.0f), eye, false},
      {"StartingAtTheCamera", 0, eye, eye + Vec3(2.0f), true},
  };
  std::vector<Rgba> vecFogged;
  for (const Case& c : arrCases) {
    SCOPED_TRACE(c.szName);
    ASSERT_TRUE(m_pStates->addFrameItem({c.uKind, c.min, c.max}));
    renderFrame();
    const Rgba seen = blockColour();
    if (c.bFogged) {
      EXPECT_GT(difference(seen, dry), 60) << "the liquid's fog veils the block";
      if (c.uKind != 0 || vecFogged.empty()) vecFogged.push_back(seen);
    } else {
      EXPECT_LE(difference(seen, dry), 3);
    }
    // The next frame without the volume is dry again.
    renderFrame();
    EXPECT_LE(difference(blockColour(), dry), 3);
  }
  ASSERT_EQ(vecFogged.size(), 3u);
  EXPECT_GT(difference(vecFogged[0], vecFogged[2]), 20) << "water and oil have fogs of their own";
  EXPECT_EQ(m_log.errorCount(), 0u) << m_log.all();
  EXPECT_FALSE(m_pStates->addFrameItem({3, eye - Vec3(2.0f), eye + Vec3(2.0f)})) << "no liquid of kind 3";
  EXPECT_EQ(m_log.errorCount(), 1u);
}

// The frame's liquid volumes show their top faces: seen from above, the floor under a volume's top
// changes where the top projects and nowhere else, its red lowered (water keeping a larger share of
// its blue); oil hides more of the floor than water; the next frame without the volume
// shows the dry floor. Boxes that are not finite or inside out are refused with a logged line.
TEST_F(FrameReadBackTest, ALiquidVolumesTopIsDrawnOverTheFloorWhereItProjectsAndNowhereElse) {
  ASSERT_NE(addFloor(), nullptr);
  look(Vec3(0.0f, -7.0f, 6.0f), Vec3(0.0f));
  const Vec3 min(-2.0f, -1.5f, -1.0f), max(1.5f, 2.0f, 0.5f);
  const std::array<Vec3, 4> arrTop = {project(Vec3(min.x, min.y, max.z)), project(Vec3(max.x, min.y, max.z)),
                                      project(Vec3(max.x, max.y, max.z)), project(Vec3(min.x, max.y, max.z))};
  const auto difference = [](const Rgba& a, const Rgba& b) {
    return std::abs(int(a[0]) - int(b[0])) + std::abs(int(a[1]) - int(b[1])) +
           std::abs(int(a[2]) - int(b[2]));
  };
  renderFrame();
  const std::vector<Rgba> vecDry = backBuffer();
  std::array<float, 2> arrMeanBrightness{};
  for (uint32_t uKind : {0u, 2u}) {
    SCOPED_TRACE(uKind == 0 ? "water" : "oil");
    ASSERT_TRUE(m_pStates->addFrameItem({uKind, min, max}));
    renderFrame();
    const std::vector<Rgba> vecWet = backBuffer();
    if (const char* szShots = std::getenv("RIGWORK_TEST_SHOTS")) {
      std::ofstream out((std::string(szShots) + "/liquid-surface-" + std::to_string(uKind) + ".ppm").c_str(),
                        std::ios::binary);
      out << "P6\n" << kWidth << " " << kHeight << "\n255\n";
      for (const Rgba& pixel : vecWet)
        out.write(reinterpret_cast<const char*>(pixel.data()), 3);
    }
    uint32_t uInside = 0, uInsideChanged = 0, uOutsideChanged = 0, uLessRed = 0;
    float fBrightness = 0.0f;
    for (uint32_t y = 0; y < kHeight; ++y)
      for (uint32_t x = 0; x < kWidth; ++x) {
        const size_t i = size_t(y) * kWidth + x;
        const float fx = float(x) + 0.5f, fy = float(y) + 0.5f;
        if (insidePolygon(arrTop, fx, fy, 1.5f)) {
          ++uInside;
          uInsideChanged += difference(vecDry[i], vecWet[i]) > 24 ? 1u : 0u;
          // Water keeps more of the floor's blue than of its red; oil takes everything.
          const bool bBluer = float(vecWet[i][2]) / (1.0f + brightness(vecWet[i])) >
                              float(vecDry[i][2]) / (1.0f + brightness(vecDry[i]));
          uLessRed += int(vecWet[i][0]) < int(vecDry[i][0]) - 24 && (bBluer || uKind != 0) ? 1u : 0u;
          fBrightness += brightness(vecWet[i]);
        } else if (!insidePolygon(arrTop, fx, fy, -3.0f)) {
          uOutsideChanged += difference(vecDry[i], vecWet[i]) > 24 ? 1u : 0u;
        }
      }
    ASSERT_GT(uInside, 200u) << "the surface covers a good part of the view";
    EXPECT_GT(uInsideChanged, uInside * 9 / 10) << "drawn over the floor it covers";
    EXPECT_GT(uLessRed, uInside * 9 / 10) << "the liquid takes the floor's red";
    EXPECT_LT(uOutsideChanged, 10u) << "and nothing beside it";
    arrMeanBrightness[uKind == 0 ? 0 : 1] = fBrightness / float(uInside);
    renderFrame();
    const std::vector<Rgba> vecAfter = backBuffer();
    uint32_t uStillChanged = 0;
    for (size_t i = 0; i < vecAfter.size(); ++i)
      uStillChanged += difference(vecDry[i], vecAfter[i]) > 6 ? 1u : 0u;
    EXPECT_EQ(uStillChanged, 0u) << "a surface lasts the frame of its volume";
  }
  EXPECT_LT(arrMeanBrightness[1], arrMeanBrightness[0] * 0.7f) << "oil is darker than water";
  EXPECT_EQ(m_log.errorCount(), 0u) << m_log.all();
  const float fNan = std::nanf("");
  EXPECT_FALSE(m_pStates->addFrameItem({0, max, min})) << "inside out";
  EXPECT_FALSE(m_pStates->addFrameItem({0, min, Vec3(1.0f, fNan, 0.0f)})) << "not finite";
  EXPECT_EQ(m_log.errorCount(), 2u);
}

// From inside a liquid the surface is seen from below: looking up past it at the sky, the sky
// seen through the surface is tinted by the liquid between the eye and the surface, and the sky
// beyond the surface's far edge is not (the under-water fog veils the lit world, not the sky).
TEST_F(FrameReadBackTest, FromInsideALiquidTheSkyThroughItsSurfaceIsTintedAndBeyondItsEdgeIsNot) {
  const Vec3 eye(0.0f, -3.0f, 0.0f);
  look(eye, Vec3(0.0f, 6.0f, 4.0f));
  const Vec3 min(-20.0f, -20.0f, -5.0f), max(20.0f, 8.0f, 1.5f);
  const Vec3 arrThrough[] = {Vec3(0.0f, 4.0f, max.z), Vec3(-2.0f, 6.0f, max.z)};
  // Along a ray that rises too little to meet the surface before its edge at y = 8.
  const Vec3 beyond = eye + glm::normalize(Vec3(0.0f, 40.0f, 2.0f)) * 60.0f;
  renderFrame();
  const std::vector<Rgba> vecDry = backBuffer();
  ASSERT_TRUE(m_pStates->addFrameItem({0, min, max}));
  renderFrame();
  const std::vector<Rgba> vecWet = backBuffer();
  const auto pixel = [&](const std::vector<Rgba>& vec, const Vec3& p) {
    const Vec3 s = project(p);
    EXPECT_TRUE(s.x >= 0.0f && s.x < float(kWidth) && s.y >= 0.0f && s.y < float(kHeight));
    return vec[size_t(std::clamp(s.y, 0.0f, float(kHeight - 1))) * kWidth +
               size_t(std::clamp(s.x, 0.0f, float(kWidth - 1)))];
  };
  for (const Vec3& p : arrThrough) {
    const Rgba dry = pixel(vecDry, p), wet = pixel(vecWet, p);
    EXPECT_TRUE(isSky(dry));
    EXPECT_LT(brightness(wet), brightness(dry) - 20.0f) << "the liquid darkens the sky seen through it";
    EXPECT_LT(int(wet[0]), int(dry[0]) - 20) << "and takes its red first";
  }
  const Rgba dry = pixel(vecDry, beyond), wet = pixel(vecWet, beyond);
  EXPECT_TRUE(isSky(dry));
  EXPECT_LE(std::abs(int(wet[0]) - int(dry[0])) + std::abs(int(wet[1]) - int(dry[1])) +
                std::abs(int(wet[2]) - int(dry[2])),
            6)
      << "the sky beyond the surface's edge";
  EXPECT_EQ(m_log.errorCount(), 0u) << m_log.all();
}

// Probe boxes submitted for a frame take reflection slots from reflection quality 2 on, the nearest
// unfinished one the next to build, its box as submitted; at quality 1 no slot is given.
TEST_F(FrameReadBackTest, SubmittedProbesTakeReflectionSlotsFromQualityTwoOn) {
  ReflectionManager* pReflections = m_pStates->getReflectionManager();
  ASSERT_NE(pReflections, nullptr);
  look(Vec3(0.0f, -6.0f, 0.0f), Vec3(0.0f));
  GraphicsSettings settings = m_pStates->getQualitySettings();
  for (int32_t iQuality : {1, 2}) {
    SCOPED_TRACE(iQuality);
    settings.iReflectionQuality = iQuality;
    m_pStates->setQualitySettings(settings);
    pReflections->addProbe(Vec3(0.0f, 40.0f, 0.0f), Vec3(3.0f), 8);
    pReflections->addProbe(Vec3(0.0f, 10.0f, 1.0f), Vec3(2.0f, 2.0f, 1.0f), 7);
    renderFrame();
    int32_t iSlot = -1;
    const ReflectionProbeSlot* pPending = pReflections->getPendingProbe(iSlot);
    if (iQuality == 1) {
      EXPECT_EQ(pPending, nullptr);
      continue;
    }
    ASSERT_NE(pPending, nullptr);
    EXPECT_EQ(pPending->uId, 7u) << "the nearer probe is built first";
    EXPECT_EQ(pPending->boxMin, Vec3(-2.0f, 8.0f, 0.0f));
    EXPECT_EQ(pPending->boxMax, Vec3(2.0f, 12.0f, 2.0f));
  }
  EXPECT_EQ(m_log.errorCount(), 0u) << m_log.all();
}

// Godrays add the light of the sky towards the sun: looking at the sun past a block, the sky
// brightens with them on; they stay off without shadows, whatever their setting.
TEST_F(FrameReadBackTest, GodraysBrightenTheSkyTowardsTheSunOnlyWithShadows) {
  const Vec3 toSun = -m_pStates->getSunDirection();
  ASSERT_NE(addBlock(toSun * 6.0f + Vec3(1.2f, 0.0f, 0.0f)), nullptr);
  look(Vec3(0.0f), toSun * 6.0f);
  struct Case {
    const char* szName;
    int32_t iShadowResolution;
    bool bGodrays;
    bool bBrighter;
  };
  const Case arrCases[] = {
      {"On", 1, true, true}, {"Off", 1, false, false}, {"OnWithoutShadows", 0, true, false}};
  const auto skyBrightness = [&](const std::vector<Rgba>& vec, const std::vector<Rgba>& vecBase) {
    double fSum = 0.0;
    uint32_t uCount = 0;
    for (size_t i = 0; i < vec.size(); ++i)
      if (isSky(vecBase[i])) {
        fSum += brightness(vec[i]);
        ++uCount;
      }
    return uCount ? fSum / uCount : 0.0;
  };
  GraphicsSettings settings = m_pStates->getQualitySettings();
  settings.bGodrays = 0;
  m_pStates->setQualitySettings(settings);
  renderFrame();
  const std::vector<Rgba> vecPlain = backBuffer();
  const double fPlain = skyBrightness(vecPlain, vecPlain);
  ASSERT_GT(fPlain, 0.0) << "sky in view";
  for (const Case& c : arrCases) {
    SCOPED_TRACE(c.szName);
    settings.iShadowResolution = c.iShadowResolution;
    settings.bGodrays = c.bGodrays ? 1 : 0;
    m_pStates->setQualitySettings(settings);
    renderFrame();
    const double fSky = skyBrightness(backBuffer(), vecPlain);
    if (c.bBrighter)
      EXPECT_GT(fSky, fPlain + 5.0);
    else
      EXPECT_NEAR(fSky, fPlain, 1.0);
  }
  EXPECT_EQ(m_log.errorCount(), 0u) << m_log.all();
}

// The godrays pass is drawn only where it adds light: looking towards the sun it brightens the
// sky, with the sun behind the camera it would add nothing and is left out, the picture the same.
TEST_F(FrameReadBackTest, GodraysAreDrawnOnlyWhenTheSunIsAheadOfTheCamera) {
  const Vec3 toSun = -m_pStates->getSunDirection();
  struct Case {
    const char* szName;
    Vec3 at;
    bool bBrighter;
  };
  const Case arrCases[] = {{"TowardsTheSun", toSun * 6.0f, true}, {"AwayFromTheSun", -toSun * 6.0f, false}};
  GraphicsSettings settings = m_pStates->getQualitySettings();
  settings.iShadowResolution = 1;
  // The draws the godrays setting adds: its pass and the bloom chain that carries it.
  uint32_t arrAdded[2] = {};
  for (size_t i = 0; i < std::size(arrCases); ++i) {
    const Case& c = arrCases[i];
    SCOPED_TRACE(c.szName);
    look(Vec3(0.0f), c.at);
    auto frame = [&](bool bGodrays, uint32_t& uDraws) {
      settings.bGodrays = bGodrays ? 1 : 0;
      m_pStates->setQualitySettings(settings);
      renderFrame();
      const uint32_t uBefore = m_pRenderer->getDrawCallCount();
      renderFrame();
      uDraws = m_pRenderer->getDrawCallCount() - uBefore;
      double fSum = 0.0;
      for (const Rgba& p : backBuffer())
        fSum += brightness(p);
      return fSum / double(kWidth * kHeight);
    };
    uint32_t uOff = 0, uOn = 0;
    const double fOff = frame(false, uOff);
    const double fOn = frame(true, uOn);
    arrAdded[i] = uOn - uOff;
    if (c.bBrighter)
      EXPECT_GT(fOn, fOff + 2.0);
    else
      EXPECT_NEAR(fOn, fOff, 0.01);
  }
  EXPECT_EQ(arrAdded[0], arrAdded[1] + 1) << "the godrays pass itself only towards the sun";
  EXPECT_EQ(m_log.errorCount(), 0u) << m_log.all();
}

// A frame drawn into an output target of its own (a picture) keeps what the post passes add after
// FXAA: the smoothed edges, and the godrays' light towards the sun.
TEST_F(FrameReadBackTest, APictureDrawnIntoItsOwnTargetKeepsThePostPasses) {
  const Vec3 toSun = -m_pStates->getSunDirection();
  ASSERT_NE(addBlock(toSun * 6.0f + Vec3(1.2f, 0.0f, 0.0f)), nullptr);
  look(Vec3(0.0f), toSun * 6.0f);
  RenderTargetResource target;
  target.create(kWidth, kHeight, 7, "Picture");
  ASSERT_NE(target.getTextureResource(), nullptr);
  m_frameSettings.m_pOutputTarget = &target;
  auto picture = [&](bool bFxaa, bool bGodrays) {
    GraphicsSettings settings = m_pStates->getQualitySettings();
    settings.iShadowResolution = 1;
    settings.bFxaa = bFxaa ? 1 : 0;
    settings.bGodrays = bGodrays ? 1 : 0;
    m_pStates->setQualitySettings(settings);
    renderFrame();
    return readPixels(target.getTextureResource()->getTexture()->getTexture());
  };
  const std::vector<Rgba> vecPlain = picture(false, false);
  const std::vector<Rgba> vecFxaa = picture(true, false);
  const std::vector<Rgba> vecFxaaGodrays = picture(true, true);
  m_frameSettings.m_pOutputTarget = nullptr;
  target.destroy();
  if (const char* szShots = std::getenv("RIGWORK_TEST_SHOTS")) {
    std::ofstream out((std::string(szShots) + "/picture-post-passes.ppm").c_str(), std::ios::binary);
    out << "P6\n" << kWidth << " " << kHeight << "\n255\n";
    for (const Rgba& pixel : vecFxaaGodrays)
      out.write(reinterpret_cast<const char*>(pixel.data()), 3);
  }

  uint32_t uSky = 0, uBlock = 0, uSmoothed = 0;
  double fSky = 0.0, fSkyGodrays = 0.0;
  for (size_t i = 0; i < vecPlain.size(); ++i) {
    if (isSky(vecPlain[i])) {
      ++uSky;
      fSky += brightness(vecFxaa[i]);
      fSkyGodrays += brightness(vecFxaaGodrays[i]);
    } else {
      ++uBlock;
    }
    if (vecPlain[i] != vecFxaa[i]) ++uSmoothed;
  }
  ASSERT_GT(uSky, 0u);
  ASSERT_GT(uBlock, 0u) << "the block is in the picture";
  EXPECT_GT(uSmoothed, 0u) << "FXAA changed the picture's edges";
  EXPECT_GT(fSkyGodrays / uSky, fSky / uSky + 5.0) << "the godrays after FXAA are in the picture";
  EXPECT_EQ(m_log.errorCount(), 0u) << m_log.all();
}

// The GUI's blurred copy of the frame: a frame no panel asks about, and a picture, draw none of
// its passes; the first ask after a frame drawn to the back buffer makes it from that frame's image,
// and asking again in the same frame makes nothing more.
TEST_F(FrameReadBackTest, TheGuiBlurIsMadeAtAPanelsAskFromTheFrameJustDrawn) {
  look(Vec3(0.0f, -6.0f, 0.0f), Vec3(0.0f));
  auto drawsOf = [&](auto&& step) {
    const uint32_t uBefore = m_pRenderer->getDrawCallCount();
    step();
    return m_pRenderer->getDrawCallCount() - uBefore;
  };
  // Red less blue at the copy's centre: the sky's blue there, the block's red blurred with it.
  auto redness = [&]() {
    TextureResource* pBlur = m_pStates->getGuiBlurTexture();
    EXPECT_NE(pBlur, nullptr);
    if (!pBlur) return 0;
    const std::vector<Rgba> vec = readPixels(pBlur->getTexture()->getTexture());
    const Rgba& p = vec[size_t(pBlur->getHeight() / 2) * pBlur->getWidth() + pBlur->getWidth() / 2];
    return int(p[0]) - int(p[2]);
  };
  renderFrame();
  const uint32_t uFrame = drawsOf([&] { renderFrame(); });
  const int iSky = redness();
  EXPECT_LT(iSky, -60) << "the sky alone";
  ASSERT_NE(addBlock(Vec3(0.0f)), nullptr);
  renderFrame();
  const uint32_t uBlockFrame = drawsOf([&] { renderFrame(); });
  EXPECT_EQ(drawsOf([&] { EXPECT_GT(redness(), iSky + 60) << "the block drawn last is in the copy"; }), 3u)
      << "the downsample and its two blur passes, at the ask";
  EXPECT_EQ(drawsOf([&] { EXPECT_GT(redness(), iSky + 60); }), 0u) << "one copy a frame";
  EXPECT_EQ(uBlockFrame, uFrame + 1) << "the block's own draw and no blur passes in the frame";

  // A picture is not the screen: no passes in its frame, and the copy stays that of the screen.
  RenderTargetResource target;
  target.create(kWidth, kHeight, 7, "Picture");
  m_frameSettings.m_pOutputTarget = &target;
  look(Vec3(0.0f, -6.0f, 0.0f), Vec3(0.0f, -12.0f, 0.0f));
  const uint32_t uPicture = drawsOf([&] { renderFrame(); });
  m_frameSettings.m_pOutputTarget = nullptr;
  target.destroy();
  EXPECT_EQ(uPicture, uFrame - 1) << "the frame without the block (behind) less the copy to the screen";
  EXPECT_EQ(drawsOf([&] { EXPECT_GT(redness(), iSky + 60) << "still the screen's last frame"; }), 0u);
  EXPECT_EQ(m_log.errorCount(), 0u) << m_log.all();
}

TEST_F(FrameReadBackTest, ABlockBehindTheCameraIsCulled) {
  ASSERT_NE(addBlock(Vec3(0.0f)), nullptr);
  look(Vec3(0.0f, -6.0f, 0.0f), Vec3(0.0f));
  renderFrame();
  EXPECT_GT(m_pStates->getMainQueueSet().vecDrawItems.size(), 0u);
  const uint32_t uDrawnInFront = m_pRenderer->getDrawCallCount();
  look(Vec3(0.0f, 6.0f, 0.0f), Vec3(0.0f, 12.0f, 0.0f));
  renderFrame();
  EXPECT_EQ(m_pStates->getMainQueueSet().vecDrawItems.size(), 0u) << "culled: no draw item of the block";
  for (const Rgba& p : backBuffer())
    EXPECT_TRUE(isSky(p));
  EXPECT_GT(uDrawnInFront, 0u);
}

TEST_F(FrameReadBackTest, BrokenFilesAreLoggedAndDrawTheirPlaceholderBlock) {
  struct Case {
    const char* szName;
    std::string sJson;
    const char* szLine;
  };
  const Case cases[] = {
      {"missing mesh",
       R"({"lodList": [{"mesh": "$GAME_DATA/Mesh/missing.mesh", "subMeshList": [{"material": "Default"}]}]})",
       "Could not load mesh '$GAME_DATA/Mesh/missing.mesh' defaults to cube.mesh"},
      {"missing texture",
       R"({"lodList": [{"mesh": "$GAME_DATA/Mesh/cube.mesh", "subMeshList": [{"material": "Default",
           "textureList": ["$GAME_DATA/Textures/missing_dif.tga"]}]}]})",
       "missing_dif.tga"},
      {"unknown material",
       R"({"lodList": [{"mesh": "$GAME_DATA/Mesh/cube.mesh", "subMeshList": [{"material": "Nope"}]}]})",
       "Could not find material: 'Nope'. renderable: $TEST_DATA/block.rend:0:#0"},
  };
  for (const Case& c : cases) {
    LogCapture log{LogCapture::Asserts::Apart};
    ASSERT_NE(addBlock(Vec3(0.0f), c.sJson), nullptr) << c.szName;
    EXPECT_TRUE(log.contains(c.szLine)) << c.szName << "\n" << log.all();
    look(Vec3(0.0f, -6.0f, 0.0f), Vec3(0.0f));
    renderFrame();
    const std::vector<Rgba> vecPixels = backBuffer();
    const std::array<Vec3, 4> face = frontFace();
    uint32_t uCovered = 0, uInside = 0;
    for (uint32_t y = 0; y < kHeight; ++y)
      for (uint32_t x = 0; x < kWidth; ++x)
        if (insidePolygon(face, float(x) + 0.5f, float(y) + 0.5f, 1.0f)) {
          ++uInside;
          uCovered += !isSky(vecPixels[size_t(y) * kWidth + x]);
        }
    EXPECT_EQ(uCovered, uInside) << c.szName << ": the placeholder block is drawn";
    m_pStates->getScene(0).removeRenderable(m_vecRenderables.back().get());
    m_vecRenderables.pop_back();
  }
}

} // namespace

} // namespace frame_read_back_test
