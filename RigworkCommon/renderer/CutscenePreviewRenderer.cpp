#include "renderer/CutscenePreviewRenderer.h"

#include "Resources/BufferResource.h"
#include "Resources/ResourceManager.h"
#include "Resources/TextureResource.h"
#include "core/Assert.h"
#include "platform/gpu/GpuContext.h"
#include "renderer/DecalManager.h"
#include "renderer/FrameSettings.h"
#include "renderer/Frustum.h"
#include "renderer/LightManager.h"
#include "renderer/RenderQueue.h"
#include "renderer/Renderer.h"
#include "renderer/SkyResources.h"
#include "renderer/dx11/d3d11_device.h"
#include "renderer/dx11/d3d11_texture.h"

#include <bit>
#include <cmath>

namespace {

using rend::QueueDrawParams;
using rend::RenderQueueSet;

constexpr uint32_t kSystemDepth = 1, kSystemDefault = 2;
// What the preview's culling job collects: the world's queues past the sun's shadow casters.
constexpr uint64_t kCullMask = 0x3FFFFFFFFF8ull;
constexpr uint64_t kOverlayBuckets = 0x4002000000ull; // buckets 25 and 38

bool anyItems(const RenderQueueSet& set, uint64_t uMask) {
  for (uint64_t m = uMask; m != 0; m &= m - 1)
    if (!set.arrBuckets[std::countr_zero(m)].isEmpty()) return true;
  return false;
}

} // namespace

CutscenePreviewRenderer::CutscenePreviewRenderer() : m_pRenderQueue(std::make_unique<RenderQueueSet>()) {}

CutscenePreviewRenderer::~CutscenePreviewRenderer() {
  if (ResourceManager* pResources = g_rigworkResourceManager)
    for (TextureResource** pp : {&m_pDepth, &m_pDepthCopy, &m_pNormalCopy})
      if (*pp) {
        pResources->destroySystemTexture(*pp);
        *pp = nullptr;
      }
  for (RenderTargetResource* p :
       {&m_diffuseGlow, &m_normals, &m_reflectGlossMaterial, &m_lightAccumulation, &m_temp, &m_result})
    p->destroy();
  if (m_pRenderQueue) m_pRenderQueue->releaseTerrainBuffers();
}

void CutscenePreviewRenderer::init(uint32_t uWidth, uint32_t uHeight) {
  const auto describe = [](ShaderDesc& desc, const char* szFile) {
    desc.sPath = std::string("$GAME_DATA/Shaders/hlsl/") + szFile;
    desc.sVertexShader = "triangleVS";
    desc.sPixelShader = "mainPS";
    desc.vecDefines.clear();
  };
  describe(m_lightMainDesc, "light_main.glsl");
  describe(m_compositionDesc, "post_composition.glsl");
  describe(m_copyDepthDesc, "post_copy_depth.glsl");
  createTargets(uWidth, uHeight);
}

void CutscenePreviewRenderer::createTargets(uint32_t uWidth, uint32_t uHeight) {
  if (uWidth == m_uWidth && uHeight == m_uHeight && m_pDepth != nullptr) return;
  ResourceManager* pResources = g_rigworkResourceManager;
  if (pResources == nullptr || uWidth == 0 || uHeight == 0) return;
  ++m_uTargetBuilds;
  const struct {
    RenderTargetResource* pTarget;
    uint32_t eLayout;
    const char* szName;
  } arrTargets[] = {
      {&m_diffuseGlow, resource::TextureResourceLayout_RGBA8, "Cutscene Preview - Diffuse/Glow"},
      {&m_normals, resource::TextureResourceLayout_RG16, "Cutscene Preview - Normals"},
      {&m_reflectGlossMaterial, resource::TextureResourceLayout_RGBA8,
       "Cutscene Preview - Reflect/Gloss/Material"},
      {&m_lightAccumulation, resource::TextureResourceLayout_R11G11B10,
       "Cutscene Preview - Light Accumulation"},
      {&m_temp, resource::TextureResourceLayout_RGBA8, "Cutscene Preview - Temp"},
      {&m_result, resource::TextureResourceLayout_RGBA8, "Cutscene Preview - Result"},
  };
  for (const auto& target : arrTargets) {
    if (target.pTarget->getRenderTarget()) target.pTarget->release();
    target.pTarget->create(uWidth, uHeight, target.eLayout, target.szName);
  }
  if (m_pDepth != nullptr) {
    for (TextureResource* p : {m_pDepth, m_pDepthCopy, m_pNormalCopy})
      if (p) p->resizeSystemTexture(uWidth, uHeight, 1);
  } else {
    const int32_t w = int32_t(uWidth), h = int32_t(uHeight);
    m_pDepth = pResources->createSystemTexture(w, h, kSystemDepth, resource::TextureResourceLayout_R24G8, 0,
                                               0, "Preview - Depth");
    m_pDepthCopy = pResources->createSystemTexture(w, h, kSystemDepth, resource::TextureResourceLayout_R24G8,
                                                   0, 0, "Preview - Depth Copy");
    m_pNormalCopy = pResources->createSystemTexture(
        w, h, kSystemDefault, resource::TextureResourceLayout_RG16, 0, 0, "Normal Texture Copy");
  }
  m_uWidth = uWidth;
  m_uHeight = uHeight;
  setProjection(m_camera.fFov, m_camera.fNear, m_camera.fFar);
}

void CutscenePreviewRenderer::setView(const Vec3& position, const Quat& orientation) {
  // The camera's world transform inverted: its rotation transposed, then its position taken away.
  const glm::mat3 rotation = glm::mat3_cast(glm::quat(orientation));
  glm::mat4 view(glm::transpose(rotation));
  view[3] = glm::vec4(-(glm::transpose(rotation) * glm::vec3(position)), 1.0f);
  m_camera.view = Mat4(view);
}

void CutscenePreviewRenderer::setProjection(float fFovDegrees, float fNear, float fFar) {
  m_camera.fFov = fFovDegrees;
  m_camera.fNear = fNear;
  m_camera.fFar = fFar;
  Mat4 m(0.0f);
  const float fScaleY = 1.0f / std::tan(fFovDegrees * 3.14159265f / 360.0f);
  m[1][1] = fScaleY;
  m[0][0] = m_uWidth != 0 ? fScaleY * float(m_uHeight) / float(m_uWidth) : fScaleY;
  // Row-vector entries m22, m23 and m32 as the columns of a column-major matrix.
  m[2][2] = fNear / (fFar - fNear);
  m[2][3] = -1.0f;
  m[3][2] = fNear * fFar / (fFar - fNear);
  m_camera.projection = m;
}

void CutscenePreviewRenderer::render(const Context& context) {
  RenderStateManager* pManager = RenderStateManager::s_pInstance;
  if (pManager == nullptr || pManager->m_pRenderer == nullptr || m_pDepth == nullptr ||
      context.pFrameSettings == nullptr || m_result.getRenderTarget() == nullptr)
    return;
  RenderStateManager& m = *pManager;
  rend::Renderer& r = *m.m_pRenderer;
  gpu::Context& gpuContext = *r.getDevice()->getContext();
  const FrameSettings& fs = *context.pFrameSettings;
  const uint64_t uMask = m_uPassMask & fs.renderQueueMask();
  const int32_t iMode = context.iSceneMode;
  RenderQueueSet& set = *m_pRenderQueue;
  const Mat4& view = m_camera.view;
  const Mat4& projection = m_camera.projection;
  const float fWidth = float(m_uWidth), fHeight = float(m_uHeight);

  const auto bindTargets = [&](std::initializer_list<rend::D3D11Resource*> targets, TextureResource* pDepth) {
    rend::D3D11Resource* arr[8] = {};
    uint32_t u = 0;
    for (rend::D3D11Resource* p : targets)
      arr[u++] = p;
    r.setRenderTargets(arr, u, pDepth, 0);
  };
  const auto texOf = [](RenderTargetResource& target) { return target.getTextureResource(); };
  const auto targetOf = [](RenderTargetResource& target) { return target.getRenderTarget(); };
  QueueDrawParams params;
  params.uQuality = 0; // low shader quality
  const auto draw = [&](uint64_t uQueues, uint32_t uPass) {
    params.uQueueMask = uQueues;
    params.uPermutation = uPass;
    r.drawRenderQueue(set, params);
  };
  const auto copyDepth = [&](TextureResource* pDestination, TextureResource* pSource) {
    if (m.m_bNoDedicatedVideoMemory) {
      r.setDepthTarget(pDestination);
      r.setPixelTexture(pSource, 0);
      r.drawFullscreenShader(m_copyDepthDesc, 0, 1, 0);
      r.clearPixelTexture(0);
    } else {
      r.setDepthTarget(nullptr);
      r.copyTexture(pDestination, pSource);
    }
  };

  // 1. The view, its frustum, the culling of the world's scene into the preview's own queues and
  // the frame constants of this camera.
  r.setViewport(0.0f, 0.0f, fWidth, fHeight);
  r.setViewProjection(&projection[0][0], &view[0][0], m_camera.fFar, m_camera.fNear);
  Frustum frustum;
  Frustum::build(frustum, view, projection, m_camera.fFar, m_camera.fNear, fHeight);
  set.reset();
  rend::CullingJob job;
  job.cullFrustum = frustum;
  job.lodFrustum = frustum;
  job.renderQueueMask = kCullMask & uMask;
  job.cullFlags = 384;
  m.m_scenes[0].cullJob(&job, &set, 0);
  m.updatePerframeRenderingConstants(context.fFrameTime, view, fs, 1, false);
  if (m.m_pPerframeRenderingBuffer) m.m_pPerframeRenderingBuffer->bind(12);
  m.updateRenderTargetConstants(m_uWidth, m_uHeight);

  // 2. Clears.
  const auto clear = [&](RenderTargetResource& target, const std::array<float, 4>& colour) {
    if (rend::D3D11Resource* p = target.getRenderTarget())
      if (gpu::RenderTargetView* pView = p->getRenderTargetView())
        gpuContext.clearRenderTargetView(pView, colour.data());
  };
  clear(m_result, context.arrClearColour);
  for (RenderTargetResource* p : {&m_diffuseGlow, &m_normals, &m_reflectGlossMaterial, &m_lightAccumulation})
    clear(*p, {0.0f, 0.0f, 0.0f, 0.0f});
  for (TextureResource* p : {m_pDepth, m_pDepthCopy})
    if (p->getTexture() && !p->getTexture()->getDepthStencilViews().empty() &&
        p->getTexture()->getDepthStencilViews()[0])
      gpuContext.clearDepthStencilView(p->getTexture()->getDepthStencilViews()[0].get(),
                                       gpu::ClearFlag::Depth | gpu::ClearFlag::Stencil, 0.0f, 0);

  // 3. Depth pre-pass.
  bindTargets({}, m_pDepth);
  draw(uMask & 0x20, 0);

  // 4. The G-buffer, with the queue that reads the depth so far.
  const auto gTargets = [&] {
    bindTargets({targetOf(m_diffuseGlow), targetOf(m_normals), targetOf(m_reflectGlossMaterial)}, m_pDepth);
  };
  gTargets();
  r.setPixelTexture(m.m_pDitherNoise, 6);
  draw(uMask & 0xFF00, 1);
  if (!set.arrBuckets[16].isEmpty()) {
    copyDepth(m_pDepthCopy, m_pDepth);
    gTargets();
    r.setPixelTexture(m_pDepthCopy, 7);
    draw(uMask & 0x10000, 1);
    r.clearPixelTexture(7);
  }
  r.clearPixelTexture(6);
  r.clearRenderTargets();
  copyDepth(m_pDepthCopy, m_pDepth);

  // 5. Mesh decals and decals.
  bool bDecals = false;
  if (DecalManager* pDecals = m.m_pDecalManager) {
    bool bNormals = false;
    pDecals->prepare(frustum, view, bNormals);
    bDecals = pDecals->m_uVisibleDecalCount != 0;
  }
  const bool bMeshDecals = anyItems(set, 0x60000);
  if (bDecals || bMeshDecals) {
    r.copyTexture(m_pNormalCopy, texOf(m_normals));
    gTargets();
  }
  if (bMeshDecals) {
    r.setPixelTexture(m_pNormalCopy, 8);
    draw(uMask & 0x60000, 1);
    r.clearPixelTexture(8);
    if (bDecals) r.copyTexture(m_pNormalCopy, texOf(m_normals));
  }
  if (bDecals) {
    gTargets();
    r.setPixelTexture(m_pDepthCopy, 0);
    r.setPixelTexture(m_pNormalCopy, 1);
    m.m_pDecalManager->render(r);
    r.clearPixelTextures(2, 0);
  }
  r.clearRenderTargets();

  // 6. The lights this camera sees, without shadows.
  rend::LightManager* pLights = m.m_pLightManager.get();
  bool bAmbient = false;
  const Vec3 cameraPosition = Vec3(glm::inverse(glm::mat4(view))[3]);
  if (pLights) {
    pLights->prepareLights(frustum, iMode == 2 ? set.writtenCulling() : nullptr, view, cameraPosition, false);
    pLights->bindLightBuffer();
    bAmbient = pLights->hasAmbientLights();
  }

  // 7. Full-screen lighting at low quality.
  TextureResource* arrGBuffer[4] = {texOf(m_diffuseGlow), texOf(m_normals), texOf(m_reflectGlossMaterial),
                                    m_pDepthCopy};
  r.setPixelTextures(arrGBuffer, 4, 0);
  DefineList defines;
  defines.add("PS_SHADER_QUALITY_LOW");
  const bool bCamera = context.fCameraLightIntensity > 0.0f;
  if (bAmbient) defines.add("PS_AMBIENT_LIGHT");
  if (bCamera) defines.add("PS_CAMERA_LIGHT");
  bindTargets({targetOf(m_lightAccumulation)}, nullptr);
  if (iMode != 2) {
    defines.add("PS_DIRECTIONAL_LIGHT");
    defines.add("PS_SHADOW_QUALITY_OFF");
    r.setPixelTexture(m.getLightColorMap(), 4);
    defines.applySorted(m_lightMainDesc.vecDefines);
    r.drawFullscreenShader(m_lightMainDesc, 1, 26, 8);
    r.clearPixelTexture(4);
  } else if (bAmbient || bCamera) {
    defines.applySorted(m_lightMainDesc.vecDefines);
    r.drawFullscreenShader(m_lightMainDesc, 1, 26, 8);
  }

  // 8. Point and spot light volumes.
  if (pLights && context.pSettings && context.pSettings->bDynamicLights != 0 && pLights->hasLights()) {
    bindTargets({targetOf(m_lightAccumulation)}, m_pDepth);
    r.setPixelTextures(arrGBuffer, 4, 0);
    pLights->drawLightVolumes(r, "PS_SHADER_QUALITY_LOW", false, "");
  }
  r.clearRenderTargets();
  r.clearPixelTextures(5, 0);

  // 9. Composition with fog.
  bindTargets({targetOf(m_result)}, m_pDepth);
  TextureResource* arrInputs[5] = {texOf(m_diffuseGlow), texOf(m_normals), texOf(m_reflectGlossMaterial),
                                   m_pDepthCopy, texOf(m_lightAccumulation)};
  r.setPixelTextures(arrInputs, 5, 0);
  const EnvironmentSettings& env = fs.m_environment;
  DefineList composition;
  if (env.m_bNoFog) {
    composition.add("NO_FOG");
  } else if (env.m_bCustomFog) {
    composition.add(env.verticalFogOpacity() > 1.1920929e-7f ? "PS_CUSTOM_AND_VERTICAL_FOG"
                                                             : "PS_CUSTOM_FOG");
  } else if (iMode == 1) {
    composition.add("PS_CHALLENGE_FOG");
  } else if (iMode == 2 || iMode == 3) {
    composition.add("NO_FOG");
  } else {
    composition.add("PS_OUTDOOR_FOG");
    r.setPixelTexture(m.m_pFogColorMap, 5);
  }
  composition.add("PS_REFLECTION_SIMPLE");
  TextureResource* pCubeMap =
      m.m_cubeMapLibrary.getCubeMap(iMode >= 1 && iMode <= 3 ? "challenge_indoor" : "legacy_flat");
  if (pCubeMap == nullptr) pCubeMap = m.getSceneCubeMap();
  r.setPixelTexture(pCubeMap, 6);
  composition.applySorted(m_compositionDesc.vecDefines);
  r.drawFullscreenShader(m_compositionDesc, 1, 26, 8);
  r.clearPixelTextures(7, 0);

  // 10. Forward queue and the sky.
  bindTargets({targetOf(m_result), targetOf(m_diffuseGlow)}, m_pDepth);
  if (!set.arrBuckets[41].isEmpty()) {
    r.setPixelTexture(pCubeMap, 6);
    draw(uMask & 0x20000000000ull, 2);
    r.clearPixelTexture(6);
  }
  if (iMode == 0 && !fs.skipSky() && m.m_pSky) m.m_pSky->draw(r);

  // 11. The translucent buckets: water (23, 24) and glass (19, 20, 21), in the main frame's order of
  // depth passes, colour passes and the water's copy of what lies behind it.
  const bool bWater = anyItems(set, 0x1800000), bGlass = anyItems(set, 0x380000);
  if (bWater || bGlass) {
    const auto presets = [&](std::initializer_list<uint32_t> queues, uint32_t uPreset) {
      for (uint32_t q : queues)
        params.arrStatePresets[q] = uPreset;
    };
    const auto colourPair = [&] { bindTargets({targetOf(m_result), targetOf(m_diffuseGlow)}, m_pDepth); };
    TextureResource* pLightColorMap = m.getLightColorMap();
    if (bWater) {
      bindTargets({}, m_pDepth);
      presets({23, 24}, 55);
      draw(uMask & 0x1800000, 0);
    }
    if (bGlass) {
      bindTargets({}, m_pDepth);
      presets({19, 20, 22}, 29);
      draw(uMask & 0x580000, 0);
    }
    if (bWater) {
      colourPair();
      r.setPixelTexture(m_pDepthCopy, 7);
      presets({38}, 24);
      presets({25}, 23);
      draw(kOverlayBuckets & uMask, 2);
      r.clearPixelTexture(7);
      bindTargets({}, m_pDepth);
      r.setPixelTexture(m_pDepthCopy, 0);
      r.drawFullscreenShader(m_copyDepthDesc, 0, 2, 18);
      r.clearPixelTexture(0);
      presets({19, 20, 22}, 25);
      draw(uMask & 0x580000, 0);
      colourPair();
      r.setPixelTexture(m_pDepthCopy, 7);
      presets({19, 20, 21}, 26);
      draw(uMask & 0x380000, 5);
      r.clearPixelTexture(7);
      r.setPixelTexture(pCubeMap, 6);
      r.setPixelTexture(pLightColorMap, 9);
      presets({19, 20, 21}, 27);
      draw(uMask & 0x380000, 6);
      r.clearPixelTexture(6);
      r.clearPixelTexture(9);
      r.clearRenderTargets();
      r.copyTexture(texOf(m_temp), texOf(m_result));
      bindTargets({}, m_pDepth);
      presets({23, 24}, 56);
      draw(uMask & 0x1800000, 0);
      colourPair();
      TextureResource* arrWater[4] = {texOf(m_temp), pCubeMap, m_pDepthCopy, m.m_pFogColorMap};
      r.setPixelTextures(arrWater, 4, 5);
      presets({23, 24}, 54);
      draw(uMask & 0x1800000, 7);
      r.clearPixelTextures(4, 5);
      bindTargets({}, m_pDepthCopy);
      presets({23, 24}, 56);
      draw(uMask & 0x1800000, 0);
      bindTargets({}, m_pDepth);
      presets({19, 20, 22}, 28);
      draw(uMask & 0x580000, 0);
    }
    colourPair();
    r.setPixelTexture(m_pDepthCopy, 7);
    presets({38}, 21);
    presets({25}, 20);
    draw(kOverlayBuckets & uMask, 2);
    r.clearPixelTexture(7);
    r.setPixelTexture(m_pDepthCopy, 7);
    presets({19, 20, 21}, 30);
    draw(uMask & 0x380000, 5);
    r.clearPixelTexture(7);
    r.setPixelTexture(pCubeMap, 6);
    r.setPixelTexture(pLightColorMap, 9);
    presets({19, 20, 21}, 31);
    draw(uMask & 0x380000, 6);
    r.clearPixelTexture(6);
    r.clearPixelTexture(9);
    presets({19, 20, 21, 22, 23, 24, 25, 38}, 0);
  }

  // 12. The overlays last.
  bindTargets({targetOf(m_result), targetOf(m_diffuseGlow)}, m_pDepth);
  r.setPixelTexture(m_pDepthCopy, 7);
  params.arrStatePresets[38] = 34;
  params.arrStatePresets[25] = 33;
  draw(kOverlayBuckets & uMask, 2);
  params.arrStatePresets[38] = 0;
  params.arrStatePresets[25] = 0;
  r.clearPixelTexture(7);
  r.clearRenderTargets();
  if (m.m_pPerframeRenderingBuffer) m.m_pPerframeRenderingBuffer->unbind(12);
  ++m_uRenders;
}
