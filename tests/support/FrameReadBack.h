#pragma once
// A fixture for the read-back tests of the render state manager's whole frame on the GPU: a small
// headless renderer over the test data, a camera, one frame drawn and the back buffer read back top
// row first, world points projected to pixels, the sky's colour recognised. Header-only: suites
// that include it link the renderer, the resources and the device.
#include "Resources/ResourceManager.h"
#include "core/io/DirectoryManager.h"
#include "platform/gpu/GpuContext.h"
#include "platform/gpu/GpuDevice.h"
#include "renderer/FrameSettings.h"
#include "renderer/RenderStateManager.h"
#include "renderer/Renderable.h"
#include "renderer/Renderer.h"
#include "renderer/dx11/d3d11_device.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

#include <glm/gtc/matrix_transform.hpp>
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

class FrameReadBackFixture : public ::testing::Test {
protected:
  using Rgba = std::array<uint8_t, 4>;

  explicit FrameReadBackFixture(uint32_t uWidth = 128, uint32_t uHeight = 72)
      : m_uWidth(uWidth), m_uHeight(uHeight) {}

  void SetUp() override {
    const char* szData = std::getenv("RIGWORK_TEST_DATA");
    ASSERT_NE(szData, nullptr);
    ASSERT_TRUE(DirectoryManager::addKey("$GAME_DATA", std::string(szData) + "/Data"));
    ASSERT_TRUE(DirectoryManager::addKey("$SURVIVAL_DATA", std::string(szData) + "/Survival"));
    ASSERT_TRUE(DirectoryManager::addKey("$CACHE_DATA", (m_dir / "Cache").string()));
    ASSERT_TRUE(DirectoryManager::addKey("$TEST_DATA", m_dir.str()));
    m_pStates = std::make_unique<RenderStateManager>();
    m_pRenderer.reset(rend::createRenderer());
    ASSERT_EQ(m_pRenderer->initHeadless(int16_t(m_uWidth), int16_t(m_uHeight)), rend::RendererResult::Ok);
    m_pStates->setRenderer(m_pRenderer.get());
    m_pStates->setViewSize(m_uWidth, m_uHeight);
    m_pResources = std::make_unique<ResourceManager>(2);
    m_pResources->m_bLoadingPhase = m_bLoadingPhase;
    try {
      ASSERT_EQ(m_pStates->init(), 0) << m_log.all();
    } catch (const std::exception& e) {
      FAIL() << e.what() << "\n" << m_log.all();
    }
    m_pResources->finishLoadTasks();
    GraphicsSettings settings;
    settings.bFxaa = settings.bDof = settings.bBloom = settings.bGodrays = 0;
    settings.iSsao = 0;
    settings.iShadowResolution = 0;
    settings.iReflectionQuality = 0;
    settings.bVerticalSync = 0;
    configure(settings);
    m_pStates->setQualitySettings(settings);
    m_frameSettings.m_fFarPlane = 100.0f;
    // Frames leave the sky dome out, so that where nothing is drawn reads back as the clear colour
    // exactly; suites about the sky turn it back on.
    m_frameSettings.m_arrFlags[2] = true;
  }
  void TearDown() override {
    releaseScene();
    for (auto& p : m_vecRenderables)
      m_pStates->getScene(0).removeRenderable(p.get());
    m_vecRenderables.clear();
    m_pStates->shutdown();
    m_pResources.reset();
    m_pRenderer.reset();
    m_pStates.reset();
  }

  // A suite's own quality settings over the read-back defaults (no post effects, no shadows).
  virtual void configure(GraphicsSettings&) {}
  // Lets go of what a suite holds of the renderer before it shuts down.
  virtual void releaseScene() {}

  // Keeps the renderable listed in the world scene until the test ends.
  rend::Renderable* show(std::shared_ptr<rend::Renderable> pRenderable) {
    if (!pRenderable) return nullptr;
    m_pResources->finishLoadTasks();
    m_pStates->getScene(0).addRenderable(pRenderable.get());
    m_vecRenderables.push_back(pRenderable);
    return pRenderable.get();
  }
  void look(const Vec3& eye, const Vec3& at) {
    m_view = Mat4(glm::lookAt(glm::vec3(eye), glm::vec3(at), glm::vec3(0.0f, 0.0f, 1.0f)));
    ASSERT_TRUE(m_pStates->buildProjection(m_projection, 60.0f, m_frameSettings.m_fFarPlane));
  }
  void renderFrame(float fFrameTime = 0.016f) {
    const float arrBlack[4] = {0, 0, 0, 1};
    rend::D3D11Device::getInstance()->clearBackBuffer(arrBlack);
    m_pStates->render(fFrameTime, m_view, m_projection, m_frameSettings);
    m_pResources->finishLoadTasks();
    m_pResources->update();
  }
  // The back buffer, top row first.
  std::vector<Rgba> backBuffer() { return readPixels(rend::D3D11Device::getInstance()->getBackBuffer()); }
  std::vector<Rgba> readPixels(const std::shared_ptr<gpu::Texture2D>& pTexture) {
    gpu::Device& device = *rend::D3D11Device::getInstance()->getGpuDevice();
    gpu::Context& context = *rend::D3D11Device::getInstance()->getContext();
    gpu::Texture2DDesc desc = pTexture->getDesc();
    desc.eUsage = gpu::Usage::Staging;
    desc.uBindFlags = 0;
    desc.uCpuAccessFlags = gpu::CpuAccess::Read;
    desc.uMiscFlags = 0;
    std::shared_ptr<gpu::Texture2D> pStaging;
    EXPECT_EQ(device.createTexture2D(desc, nullptr, pStaging), gpu::Result::Ok);
    context.copyResource(pStaging.get(), pTexture.get());
    gpu::MappedSubresource mapped;
    EXPECT_EQ(context.map(pStaging.get(), 0, gpu::MapType::Read, &mapped), gpu::Result::Ok);
    std::vector<Rgba> vec(size_t(desc.uWidth) * desc.uHeight);
    const auto* pBytes = static_cast<const uint8_t*>(mapped.pData);
    for (uint32_t y = 0; y < desc.uHeight; ++y)
      for (uint32_t x = 0; x < desc.uWidth; ++x)
        std::memcpy(vec[size_t(y) * desc.uWidth + x].data(),
                    pBytes + size_t(desc.uHeight - 1 - y) * mapped.uRowPitch + x * 4, 4);
    context.unmap(pStaging.get(), 0);
    return vec;
  }

  // A world point on screen: pixel x from the left, y from the top, and its depth (1 near, 0 far).
  Vec3 project(const Vec3& p) const {
    const glm::vec4 clip = glm::mat4(m_projection) * glm::mat4(m_view) * glm::vec4(p, 1.0f);
    const glm::vec3 ndc = glm::vec3(clip) / clip.w;
    return Vec3((ndc.x * 0.5f + 0.5f) * float(m_uWidth), (0.5f - ndc.y * 0.5f) * float(m_uHeight), ndc.z);
  }
  // Whether a pixel centre lies inside the projected convex polygon (corners in order) by at least
  // margin pixels (a negative margin widens it).
  template <size_t N>
  static bool insidePolygon(const std::array<Vec3, N>& poly, float x, float y, float fMargin) {
    float fSign = 0.0f;
    for (size_t i = 0; i < N; ++i) {
      const Vec3& a = poly[i];
      const Vec3& b = poly[(i + 1) % N];
      const float fCross = (b.x - a.x) * (y - a.y) - (b.y - a.y) * (x - a.x);
      const float fLength = std::hypot(b.x - a.x, b.y - a.y);
      if (fLength < 1e-6f) continue;
      const float fDistance = fCross / fLength;
      if (fSign == 0.0f) fSign = fDistance >= 0.0f ? 1.0f : -1.0f;
      if (fDistance * fSign < fMargin) return false;
    }
    return true;
  }
  bool isSky(const Rgba& p) const {
    const std::array<float, 4>& c = m_pStates->getClearColor();
    for (int i = 0; i < 3; ++i)
      if (std::abs(int(p[size_t(i)]) - int(std::lround(c[size_t(i)] * 255.0f))) > 2) return false;
    return true;
  }
  static float brightness(const Rgba& p) { return 0.2126f * p[0] + 0.7152f * p[1] + 0.0722f * p[2]; }
  const Rgba& pixel(const std::vector<Rgba>& vec, uint32_t x, uint32_t y) const {
    return vec[size_t(y) * m_uWidth + x];
  }

  uint32_t m_uWidth, m_uHeight;
  // Set by a suite's constructor: every texture streams in at once from the start.
  bool m_bLoadingPhase = false;
  LogCapture m_log{LogCapture::Asserts::Apart};
  DirectoryManager m_directories;
  TempDir m_dir;
  std::unique_ptr<RenderStateManager> m_pStates;
  std::unique_ptr<rend::Renderer> m_pRenderer;
  std::unique_ptr<ResourceManager> m_pResources;
  std::vector<std::shared_ptr<rend::Renderable>> m_vecRenderables;
  FrameSettings m_frameSettings;
  Mat4 m_view = Mat4::identity, m_projection = Mat4::identity;
};
