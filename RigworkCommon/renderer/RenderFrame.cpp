// The frame of the render state manager: the culling jobs of the view, the shadow maps, the
// G-buffer, the light accumulation, the ambient occlusion, the composition with fog and
// reflections, then the sky and forward queues, glass and water, the visualisation overlays, the
// post-processing chain and the copy to the back buffer, and the end-of-frame clean-up of every
// sub-manager. Main thread; the culling of all jobs fans out to workers.
#include "Resources/BufferResource.h"
#include "Resources/Image1D.h"
#include "Resources/MaterialManager.h"
#include "Resources/ResourceManager.h"
#include "Resources/TextureResource.h"
#include "core/Assert.h"
#include "platform/gpu/GpuContext.h"
#include "renderer/DebugDrawer.h"
#include "renderer/DecalManager.h"
#include "renderer/FrameSettings.h"
#include "renderer/Frustum.h"
#include "renderer/LightManager.h"
#include "renderer/ParticleRendering.h"
#include "renderer/ReflectionManager.h"
#include "renderer/RenderStateManager.h"
#include "renderer/RenderWaterManager.h"
#include "renderer/Renderer.h"
#include "renderer/ShadowCascades.h"
#include "renderer/ShapeRenderQueue.h"
#include "renderer/SkyResources.h"
#include "renderer/TerrainAssetInstanceBuffer.h"
#include "renderer/dx11/Pipeline.h"
#include "renderer/dx11/d3d11_device.h"
#include "renderer/dx11/d3d11_texture.h"

#include <glm/geometric.hpp>
#include <glm/gtc/matrix_inverse.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

using rend::QueueDrawParams;
using rend::RenderQueueSet;

constexpr uint64_t kMainMask = 0x3FFFFFFFFF8ull;
// The queues of what casts the sun's shadow.
constexpr uint64_t kShadowCasterMask = 0x7ull;
// Spot shadow maps draw the opaque and alpha-tested queues; at most four are rendered a frame.
constexpr uint64_t kSpotShadowCasterMask = 0x3ull;
// The first-person scene's G-buffer queues: the parts queue (2), the first-person materials' (8)
// and the characters' own (10), which a held tool's model shares with its third-person form.
constexpr uint64_t kFirstPersonDrawMask = 0x504ull;
constexpr uint32_t kSpotShadowRendersPerFrame = 4;

const char* const kShaderQualityDefines[3] = {"PS_SHADER_QUALITY_LOW", "PS_SHADER_QUALITY_MEDIUM",
                                              "PS_SHADER_QUALITY_HIGH"};
const char* const kShadowQualityDefines[3] = {"PS_SHADOW_QUALITY_LOW", "PS_SHADOW_QUALITY_MEDIUM",
                                              "PS_SHADOW_QUALITY_HIGH"};
const char* const kSsaoDefines[3] = {"PS_SSAO_QUALITY_LOW", "PS_SSAO_QUALITY_MEDIUM", "PS_SSAO_QUALITY_HIGH"};
const char* const kReflectionDefines[4] = {"PS_REFLECTION_OFF", "PS_REFLECTION_SIMPLE",
                                           "PS_REFLECTION_SINGLE", "PS_REFLECTION_MULTI"};

float drawDistanceScale(int32_t iDrawDistance) {
  switch (iDrawDistance) {
  case 1:
    return 1.2f;
  case 3:
  case 4:
    return 1.0f;
  default:
    return 1.1f;
  }
}

float clamp01(float f) { return std::isnan(f) ? 0.0f : std::clamp(f, 0.0f, 1.0f); }

// Whether any bucket of the mask of either set holds an item.
bool anyItems(const RenderQueueSet& set, uint64_t uMask) {
  // A bucket not written since the set's reset is empty.
  for (uint64_t m = uMask & set.writtenBuckets(); m != 0; m &= m - 1)
    if (!set.bucket(std::countr_zero(m)).isEmpty()) return true;
  return false;
}

void writeFloats(std::array<uint8_t, 784>& arr, size_t uOffset, std::initializer_list<float> values) {
  for (float f : values) {
    std::memcpy(arr.data() + uOffset, &f, 4);
    uOffset += 4;
  }
}

} // namespace

// The frame's steps, one object per frame on the stack: its inputs and the values the steps hand on.
class RenderFrame {
public:
  RenderFrame(RenderStateManager& manager, float fFrameTime, const Mat4& view, const Mat4& projection,
              const FrameSettings& settings)
      : m(manager), r(*manager.m_pRenderer), fs(settings), fFrameTime(fFrameTime), view(view),
        projection(projection) {}

  void run();

private:
  gpu::Context& context() { return *r.getDevice()->getContext(); }
  rend::D3D11Resource* targetOf(RenderTargetResource& target) { return target.getRenderTarget(); }
  TextureResource* texOf(RenderTargetResource& target) { return target.getTextureResource(); }
  rend::D3D11Resource* output() {
    return fs.m_pOutputTarget ? fs.m_pOutputTarget->getRenderTarget() : m.m_frame.getRenderTarget();
  }
  TextureResource* outputTexture() {
    return fs.m_pOutputTarget ? fs.m_pOutputTarget->getTextureResource() : m.m_frame.getTextureResource();
  }
  void bindTargets(std::initializer_list<rend::D3D11Resource*> targets, TextureResource* pDepth) {
    rend::D3D11Resource* arr[8] = {};
    uint32_t u = 0;
    for (rend::D3D11Resource* p : targets)
      arr[u++] = p;
    r.setRenderTargets(arr, u, pDepth, 0);
  }
  void colourPair(TextureResource* pDepth) {
    bindTargets({output(), targetOf(m.m_gBufferDiffuseGlow)}, pDepth);
  }
  void clearTarget(RenderTargetResource& target, const float arr[4]) {
    if (rend::D3D11Resource* p = target.getRenderTarget())
      if (gpu::RenderTargetView* pView = p->getRenderTargetView())
        context().clearRenderTargetView(pView, arr);
  }
  void clearDepth(TextureResource* pTexture, uint32_t uSlice = 0) {
    if (pTexture) pTexture->clearDepthStencil(0.0f, 0, uSlice);
  }
  void draw(const RenderQueueSet& set, uint64_t uMask, uint32_t uPass) {
    params.uQueueMask = uMask;
    params.uPermutation = uPass;
    r.drawRenderQueue(set, params);
  }
  void drawFullscreen(ShaderDesc& desc, uint32_t uBlend, uint32_t uDepth = 0, uint32_t uStencil = 0) {
    r.drawFullscreenShader(desc, uBlend, uDepth, uStencil);
  }
  void cameraViewProjection() {
    r.setViewProjection(&projection[0][0], &view[0][0], fs.m_fFarPlane, fs.m_fNearPlane);
  }
  // The first-person scene's own projection (46 degrees high), seen from the identity view.
  Mat4 firstPersonProjection() const {
    return Mat4::perspectiveFov(46.0f, float(std::max(m.m_uWidth, 1u)), float(std::max(m.m_uHeight, 1u)),
                                fs.m_fFarPlane, fs.m_fNearPlane);
  }
  // The first-person set over what the main set's last draw drew, with its queues, pass and
  // render states: a held glass item takes its glass from the same sub-pass as the world's.
  void firstPersonOverlay(bool bPresent) {
    if (!bPresent) return;
    const Mat4 fpProjection = firstPersonProjection();
    r.setViewProjection(&fpProjection[0][0], &Mat4::identity[0][0], fs.m_fFarPlane, fs.m_fNearPlane);
    r.drawRenderQueue(m.m_queueSets[32], params);
    cameraViewProjection();
  }
  void setViewport(uint32_t w, uint32_t h) { r.setViewport(0.0f, 0.0f, float(w), float(h)); }
  void viewportOf(RenderTargetResource& target) {
    if (TextureResource* p = target.getTextureResource()) setViewport(p->getWidth(), p->getHeight());
  }

  void prepare();
  void reflections();
  bool scheduleProbeFace(int32_t iMode);
  void renderProbeFace();
  void pushShadowCascadeJobs();
  void pushSpotShadowJobs();
  void culling();
  void shadowCascades();
  void spotShadows();
  void gBuffer();
  void decals();
  void lights();
  void ssao();
  void composition();
  void forward();
  void glass();
  void post();
  bool godraysAddLight() const;
  void finish();
  void particles(uint32_t uRenderState);
  void copyDepth(TextureResource* pDestination, TextureResource* pSource);
  void drawDepthReadingQueue(const RenderQueueSet& set, TextureResource* pDepth, TextureResource* pCopy);

  RenderStateManager& m;
  rend::Renderer& r;
  const FrameSettings& fs;
  float fFrameTime;
  Mat4 view, projection;
  uint64_t uViewMask = 0;
  QueueDrawParams params;
  Frustum mainFrustum;
  uint32_t uMainJob = 0;
  // The rooms the main view's job found in scene mode 2 (zoned worlds), through which spot lights
  // are culled; none in other modes.
  const rend::PortalCullingData* roomCulling() const {
    return m.m_eSceneMode == 2 ? m.m_queueSets[uMainJob].writtenCulling() : nullptr;
  }
  std::array<uint32_t, 4> arrCascadeJobs{};
  bool bCascadeJobs = false;
  // The shadow slots whose maps this frame renders, with their culling jobs.
  struct SpotShadowJob {
    uint32_t uSlot;
    uint32_t uJob;
  };
  std::array<SpotShadowJob, kSpotShadowRendersPerFrame> arrSpotShadowJobs{};
  uint32_t uSpotShadowJobs = 0;
  bool bCascadeShadows = false;
  bool bAdditionalShadows = false;
  uint32_t uReflectionMode = 0;
  bool bHighReflection = false;
  // The one reflection probe face this frame draws, when one was scheduled: its slot, face and
  // culling job, and its camera.
  struct ProbeFace {
    ReflectionProbeSlot* pSlot = nullptr;
    uint32_t uSlot = 0;
    uint32_t uFace = 0;
    uint32_t uJob = 0;
    Mat4 view, projection;
    float fNear = 0.0f, fFar = 0.0f;
    Frustum frustum;
  };
  ProbeFace probeFace;
  bool bProbeFace = false;
  TextureResource* pReflectionCubeMap = nullptr;
  TextureResource* pLightColorMap = nullptr;
  TextureResource* pFogTexture = nullptr;
  uint32_t uShaderQuality = 0;
  uint32_t uShadowQuality = 0;
  bool bGlass = false;
  bool bSoftParticles = false;
  bool bAmbientLights = false;
};

void RenderStateManager::renderFrame(float fFrameTime, const Mat4& view, const Mat4& projection,
                                     const FrameSettings& settings) {
  RenderFrame frame(*this, fFrameTime, view, projection, settings);
  frame.run();
}

void RenderFrame::run() {
  // The cell meshes stay as they are until the frame ends: passes seeing the same cells share
  // their block stream's upload.
  rend::ShapeRenderQueue::beginStreamReuse();
  prepare();
  culling();
  if (bProbeFace) renderProbeFace();
  m.updatePerframeRenderingConstants(fFrameTime, view, fs, uint8_t(uReflectionMode), bHighReflection);
  shadowCascades();
  spotShadows();
  gBuffer();
  lights();
  ssao();
  composition();
  forward();
  glass();
  post();
  finish();
  rend::ShapeRenderQueue::endStreamReuse();
}

void RenderFrame::prepare() {
  const GraphicsSettings& s = m.m_settings;
  uViewMask = fs.renderQueueMask();
  rend::D3D11Device* pDevice = r.getDevice();
  if (bool(s.bVerticalSync) != m.m_bAppliedVerticalSync) {
    pDevice->setSyncInterval(s.bVerticalSync ? 1 : 0);
    m.m_bAppliedVerticalSync = s.bVerticalSync != 0;
  }
  static const uint32_t arrCascade[5] = {0, 512, 1024, 2048, 4096};
  static const float arrSpot[5] = {0.0f, 128.0f, 256.0f, 512.0f, 1024.0f};
  const int32_t iShadow = std::clamp(s.iShadowResolution, 0, 4);
  if (arrCascade[iShadow] != m.m_uCascadeSize) m.setShadowMapSize(arrCascade[iShadow], arrSpot[iShadow]);
  pDevice->setTextureFiltering(uint32_t(s.iTextureFiltering >= 6 ? 1 : std::max(s.iTextureFiltering, 0)));
  bCascadeShadows = false; // set once the cascade maps are drawn
  uShaderQuality = uint32_t(std::clamp(s.iShaderQuality - 1, 0, 2));
  uShadowQuality = uint32_t(std::clamp(s.iShadowQuality - 1, 0, 2));
  pLightColorMap = m.getLightColorMap();
  // The clear colour of the output.
  const int32_t iMode = m.m_eSceneMode;
  if (fs.m_bColorOverride) {
    m.m_clearColor = fs.m_arrOverrideColor;
  } else if (fs.m_environment.m_bCustomFog) {
    const float* p = fs.m_environment.fogEndColour();
    m.m_clearColor = {p[0], p[1], p[2], 1.0f};
  } else if (iMode == 1) {
    m.m_clearColor = {0.23f, 0.24f, 0.27f, 1.0f};
  } else if (iMode == 2 || iMode == 3) {
    m.m_clearColor = {0.3f, 0.3f, 0.3f, 1.0f};
  } else if (m.m_pSkyboxColors && m.m_pSkyboxColors->getWidth() > 0) {
    const std::array<float, 4> c = m.m_pSkyboxColors->sample(clamp01(fs.timeOfDay()));
    m.m_clearColor = {c[0], c[1], c[2], 1.0f};
  } else {
    m.m_clearColor = {0.45f, 0.62f, 0.85f, 1.0f};
  }
  m.m_fTime += fFrameTime;
  ++m.m_uFrameIndex;
  m.m_fTimeOfDay = fs.timeOfDay();
  mainFrustum = m.m_mainFrustum.build(view, projection, fs.m_fFarPlane, fs.m_fNearPlane, float(m.m_uHeight));
  m.m_scenes[0].collect();
  m.m_scenes[1].collect();
  m.m_impostorManager.updateGpuBuffer();
  if (m.m_pPerframeRenderingBuffer) m.m_pPerframeRenderingBuffer->bind(12);
  if (m.m_pRenderTargetBuffer) m.m_pRenderTargetBuffer->bind(10);
  m.m_uCullingJobCount = 0;
  const uint32_t uFlags = fs.altCascadeFlags() ? 428 : 384;
  Frustum cullFrustum = mainFrustum;
  if (const std::optional<RenderStateManager::CullingView>& cull = m.getCullingOverride())
    Frustum::build(cullFrustum, cull->view, cull->projection, cull->fFarPlane, cull->fNearPlane,
                   float(m.m_uHeight));
  m.pushCullingJob(cullFrustum, cullFrustum, kMainMask & uViewMask, uFlags,
                   drawDistanceScale(s.iDrawDistance), uMainJob);
  reflections();
  pushShadowCascadeJobs();
  pushSpotShadowJobs();
  params = QueueDrawParams();
  params.uVariant = uint8_t(uReflectionMode);
  params.uQuality = uint8_t(uShaderQuality);
}

void RenderFrame::reflections() {
  const int32_t R = std::clamp(m.m_settings.iReflectionQuality, 0, 3);
  const int32_t iMode = m.m_eSceneMode;
  uReflectionMode = R > 0 ? 1 : 0;
  pReflectionCubeMap = m.getSceneCubeMap();
  bProbeFace = false;
  // Probes: the boxes submitted for this frame take their slots, nearest first; one face of the
  // nearest unfinished probe is drawn this frame (outdoors, else one face of the probe refreshed
  // longest ago once the time of day moved). Complete probes replace the sky's reflections.
  bool bSkyCubeMap = R > 0;
  ReflectionManager* pProbes = m.m_pReflectionManager;
  if (R >= 2 && (iMode == 0 || iMode == 2 || iMode == 3) && pProbes) {
    if (iMode == 3)
      pProbes->setLimits(64, 64);
    else
      pProbes->setLimits(12, 12);
    pProbes->update(mainFrustum.cameraPosition);
    int32_t iPending = -1, iRefresh = -1;
    const bool bKept = pProbes->getActiveCount() != 0 || pProbes->getPendingProbe(iPending) != nullptr ||
                       pProbes->getRefreshProbe(iRefresh) != nullptr;
    if (bKept) {
      scheduleProbeFace(iMode);
      ++m.m_uFramesSinceProbeFace;
      if (pProbes->getActiveCount() != 0 && m.m_reflectionCubeMaps.getTextureResource()) {
        uReflectionMode = pProbes->getActiveCount() > 2 ? 3 : 2;
        pReflectionCubeMap = m.m_reflectionCubeMaps.getTextureResource();
        bSkyCubeMap = false;
      }
    }
  }
  // The sky cube map: re-rendered when the time of day moved by more than 0.005.
  if (bSkyCubeMap && iMode == 0 && std::fabs(m.m_fTimeOfDay - m.m_fLastProbeTime) > 0.005f &&
      m.m_fakeCubeMap.getCubeMapCount() > 0) {
    MaterialManager* pMaterials =
        g_rigworkResourceManager ? g_rigworkResourceManager->getMaterialManager() : nullptr;
    if (pMaterials && pMaterials->m_pCubeMapCompositionPipeline) {
      m.updatePerframeRenderingConstants(fFrameTime, view, fs, 0, false);
      setViewport(128, 128);
      rend::D3D11Resource* arrFaces[6];
      for (uint32_t i = 0; i < 6; ++i)
        arrFaces[i] = m.m_fakeCubeMap.getRenderTarget(i);
      r.setCubeMapRenderTargets(arrFaces, 1);
      TextureResource* arrInputs[4] = {m.m_pReflectionColorMap, pLightColorMap,
                                       m.m_cubeMapLibrary.getCubeMap("sky"),
                                       m.m_cubeMapLibrary.getCubeMap("default")};
      r.setPixelTextures(arrInputs, 4, 0);
      r.drawFullscreen(pMaterials->m_pCubeMapCompositionPipeline, 1, 0, 0);
      r.clearPixelTextures(4, 0);
      r.clearRenderTargets();
      r.generateMips(m.m_fakeCubeMap.getTextureResource());
      m.m_fLastProbeTime = m.m_fTimeOfDay;
      setViewport(m.m_uWidth, m.m_uHeight);
    }
  }
  if (bSkyCubeMap) {
    uReflectionMode = 1;
    if (iMode == 0 && m.m_fakeCubeMap.getTextureResource())
      pReflectionCubeMap = m.m_fakeCubeMap.getTextureResource();
  }
  bHighReflection = R >= 3 && uReflectionMode == 3;
}

// The next probe face: a face of the nearest probe still being built, in order; else, outdoors,
// the next face of the probe refreshed longest ago when its time of day is behind and a frame has
// passed since the last face. A face's counter moves on only once its culling job is pushed, so a
// full job list leaves the face for a later frame; a face whose box wall lies nearer than the near
// plane sees nothing and is only cleared.
bool RenderFrame::scheduleProbeFace(int32_t iMode) {
  ReflectionManager& probes = *m.m_pReflectionManager;
  if (m.m_reflectionCubeMaps.getCubeMapCount() == 0) return false;
  auto push = [&](ReflectionProbeSlot& slot, int32_t iSlot, uint32_t uFace) {
    if (iSlot < 0 || uint32_t(iSlot) >= m.m_reflectionCubeMaps.getCubeMapCount()) return false;
    ProbeFace& face = probeFace;
    ReflectionManager::getFaceMatrices(slot, uFace, face.view, face.projection, face.fNear, face.fFar);
    if (!(face.fFar > face.fNear)) {
      const uint32_t uLayer = uint32_t(iSlot) * 6 + ReflectionManager::getFaceLayer(uFace);
      if (rend::D3D11Resource* pFace = m.m_reflectionCubeMaps.getRenderTarget(uLayer))
        if (gpu::RenderTargetView* pView = pFace->getRenderTargetView())
          context().clearRenderTargetView(pView, m.m_clearColor.data());
      return true;
    }
    Frustum::build(face.frustum, face.view, face.projection, face.fFar, face.fNear, 128.0f);
    if (!m.pushCullingJob(face.frustum, face.frustum, 0x2000000FF00ull & uViewMask,
                          rend::CullFlag_SkipPickable | rend::CullFlag_CoarsestLod, 1.0f, face.uJob))
      return false;
    face.pSlot = &slot;
    face.uSlot = uint32_t(iSlot);
    face.uFace = uFace;
    bProbeFace = true;
    return true;
  };
  int32_t iSlot = -1;
  if (ReflectionProbeSlot* pPending = probes.getPendingProbe(iSlot); pPending && pPending->uFacesDone <= 5) {
    if (!push(*pPending, iSlot, pPending->uFacesDone)) return false;
    if (++pPending->uFacesDone == 6) {
      pPending->uStamp = m.m_uFrameIndex;
      pPending->fStampTimeOfDay = m.m_fTimeOfDay;
    }
    return true;
  }
  if (iMode != 0) return false;
  ReflectionProbeSlot* pRefresh = probes.getRefreshProbe(iSlot);
  if (!pRefresh || m.m_uFramesSinceProbeFace <= 1 ||
      !(std::fabs(pRefresh->fStampTimeOfDay - m.m_fTimeOfDay) > 0.005f))
    return false;
  const uint32_t uFace = pRefresh->uRefreshFace % 6;
  if (!push(*pRefresh, iSlot, uFace)) return false;
  if (uFace == 5) {
    pRefresh->uStamp = m.m_uFrameIndex;
    pRefresh->fStampTimeOfDay = m.m_fTimeOfDay;
  }
  pRefresh->uRefreshFace = (uFace + 1) % 6;
  m.m_uFramesSinceProbeFace = 0;
  return true;
}

// One face of a probe at 128 x 128 through a small deferred pipeline of its own: the probe's
// G-buffer, the local lights, the sun and ambient light composed into the face, then the sky queue
// and the dome over what nothing covered; the cube's mips follow.
void RenderFrame::renderProbeFace() {
  ProbeFace& face = probeFace;
  const RenderQueueSet& set = m.m_queueSets[face.uJob];
  const int32_t iMode = m.m_eSceneMode;
  const uint32_t uLayer = face.uSlot * 6 + ReflectionManager::getFaceLayer(face.uFace);
  rend::D3D11Resource* pFace = m.m_reflectionCubeMaps.getRenderTarget(uLayer);
  if (!pFace || !pFace->getRenderTargetView()) return;
  const QueueDrawParams frameParams = params;
  params = QueueDrawParams();
  params.uVariant = uint8_t(uReflectionMode);
  params.uQuality = uint8_t(uShaderQuality);
  setViewport(128, 128);
  r.setViewProjection(&face.projection[0][0], &face.view[0][0], face.frustum.fFarDistance,
                      face.frustum.fNearDistance);
  const float arrZero[4] = {0, 0, 0, 0};
  for (RenderTargetResource* pTarget :
       {&m.m_reflectionDiffuseGlow, &m.m_reflectionNormals, &m.m_reflectionReflectGlossMaterial,
        &m.m_reflectionLightAccumulation})
    clearTarget(*pTarget, arrZero);
  clearDepth(m.m_pReflectionDepth);
  context().clearRenderTargetView(pFace->getRenderTargetView(), m.m_clearColor.data());
  rend::D3D11Resource* arrGBuffer[3] = {targetOf(m.m_reflectionDiffuseGlow), targetOf(m.m_reflectionNormals),
                                        targetOf(m.m_reflectionReflectGlossMaterial)};
  r.setRenderTargets(arrGBuffer, 3, m.m_pReflectionDepth, 0);
  m.updateRenderTargetConstants(m.m_reflectionDiffuseGlow);
  r.setPixelTexture(m.m_pDitherNoise, 6);
  draw(set, uViewMask & 0x7F00, 1);
  r.clearPixelTexture(6);
  r.clearRenderTargets();
  m.updatePerframeRenderingConstants(fFrameTime, face.view, fs, 0, false);
  // The composition tells the drawn texels from the empty ones by the depth, so the copy is taken
  // whether or not local lights read it.
  copyDepth(m.m_pReflectionDepthCopy, m.m_pReflectionDepth);
  r.clearRenderTargets();
  rend::LightManager* pLights = m.m_pLightManager.get();
  bool bDynamic = false, bAmbient = false;
  TextureResource* arrInputs[4] = {texOf(m.m_reflectionDiffuseGlow), texOf(m.m_reflectionNormals),
                                   texOf(m.m_reflectionReflectGlossMaterial), m.m_pReflectionDepthCopy};
  if (pLights) {
    pLights->m_bLightsEnabled = m.m_settings.bDynamicLights != 0;
    const rend::PortalCullingData* pRooms = iMode == 2 ? set.writtenCulling() : nullptr;
    pLights->prepareLights(face.frustum, pRooms, face.view, face.pSlot->centre, false);
    const bool bLightBuffer = pLights->bindLightBuffer();
    bAmbient = pLights->hasAmbientLights();
    if (bLightBuffer && pLights->m_bLightsEnabled && pLights->hasLights()) {
      bindTargets({targetOf(m.m_reflectionLightAccumulation)}, m.m_pReflectionDepth);
      r.setPixelTextures(arrInputs, 4, 0);
      m.updateRenderTargetConstants(m.m_reflectionLightAccumulation);
      pLights->drawLightVolumes(r, kShaderQualityDefines[0], false, {});
      r.clearPixelTextures(4, 0);
      r.clearRenderTargets();
      bDynamic = true;
    }
  }
  // The face's own light over its G-buffer.
  if (face.uFace > 5) RW_ASSERT_TEXT("uFaceIndex <= 5");
  bindTargets({pFace}, nullptr);
  r.setPixelTextures(arrInputs, 4, 0);
  const bool bDirectional = iMode == 0 || iMode == 1;
  if (bDynamic) r.setPixelTexture(texOf(m.m_reflectionLightAccumulation), 4);
  if (bDirectional) r.setPixelTexture(pLightColorMap, 5);
  ShaderDesc& composition =
      m.m_arrProbeFaceCompositionShaders[(bDynamic ? 1 : 0) | (bDirectional ? 2 : 0) | (bAmbient ? 4 : 0)];
  if (composition.sPath.empty()) {
    composition = m.m_cubeMapFaceCompositionShader;
    DefineList defines;
    if (bDynamic) defines.add("PS_DYNAMIC_LIGHT");
    if (bDirectional) defines.add("PS_DIRECTIONAL_LIGHT");
    if (bAmbient) defines.add("PS_AMBIENT_LIGHT");
    defines.applySorted(composition.vecDefines);
  }
  drawFullscreen(composition, 1);
  r.clearPixelTextures(6, 0);
  // The sky where the probe saw nothing.
  bindTargets({pFace, targetOf(m.m_reflectionDiffuseGlow)}, m.m_pReflectionDepth);
  if (!set.isBucketEmpty(41)) {
    r.setPixelTexture(m.getSceneCubeMap(), 6);
    draw(set, uViewMask & 0x20000000000ull, 2);
    r.clearPixelTexture(6);
  }
  if (!fs.skipSky() && iMode == 0 && m.m_pSky) m.m_pSky->draw(r);
  r.clearRenderTargets();
  if (rend::D3D11ResourceView* pCube = m.m_reflectionCubeMaps.getView(face.uSlot))
    if (gpu::ShaderResourceView* pView = pCube->getShaderResourceView()) context().generateViewMips(pView);
  params = frameParams;
  setViewport(m.m_uWidth, m.m_uHeight);
  m.updateRenderTargetConstants(m.m_uWidth, m.m_uHeight);
  cameraViewProjection();
}

void RenderFrame::culling() {
  m.m_scenes[0].cullJobs(m.m_cullingJobs.data(), m.m_queueSets.data(), m.m_uCullingJobCount);
  // The first-person scene: its own projection, drawn from the identity view.
  rend::CullingJob firstPerson;
  const Mat4 fpProjection = firstPersonProjection();
  firstPerson.cullFrustum = m.m_firstPersonFrustum.build(Mat4::identity, fpProjection, fs.m_fFarPlane,
                                                         fs.m_fNearPlane, float(m.m_uHeight));
  firstPerson.lodFrustum = firstPerson.cullFrustum;
  firstPerson.renderQueueMask = fs.drawFirstPerson() ? 0x1980104ull | kFirstPersonDrawMask : 0;
  firstPerson.cullFlags = 128;
  m.m_scenes[1].cullJob(&firstPerson, &m.m_queueSets[32], 0);
}

void RenderFrame::copyDepth(TextureResource* pDestination, TextureResource* pSource) {
  if (!pDestination || !pSource) return;
  if (m.m_bNoDedicatedVideoMemory) {
    r.setDepthTarget(pDestination);
    r.setPixelTexture(pSource, 0);
    drawFullscreen(m.m_copyDepthShader, 0, 1);
    r.clearPixelTexture(0);
  } else {
    r.setDepthTarget(nullptr);
    r.copyTexture(pDestination, pSource);
  }
}

void RenderFrame::drawDepthReadingQueue(const RenderQueueSet& set, TextureResource* pDepth,
                                        TextureResource* pCopy) {
  if (set.isBucketEmpty(16)) return;
  copyDepth(pCopy, pDepth);
  r.setDepthTarget(pDepth);
  r.setPixelTexture(pCopy, 7);
  const uint8_t uImpostors = params.bImpostors;
  params.bImpostors = 0;
  draw(set, 0x10000, params.uPermutation);
  params.bImpostors = uImpostors;
  r.clearPixelTexture(7);
}

// The sun's four shadow cascades, outdoors with a shadow resolution: one culling job each, of the
// shadow-casting queues (0-2) at the coarsest level of detail.
void RenderFrame::pushShadowCascadeJobs() {
  static_assert(rend::ShadowCascades::kCascadeCount == std::tuple_size_v<decltype(m.m_arrCascadeFrustums)>);
  bCascadeJobs = false;
  const int32_t iMode = m.m_eSceneMode;
  if (!m.m_pShadowCascades || !m.m_pCascadeShadowTexture || m.m_uCascadeSize == 0 || iMode == 2 ||
      iMode == 3 || (uViewMask & kShadowCasterMask) == 0)
    return;
  rend::ShadowCascades& cascades = *m.m_pShadowCascades;
  cascades.m_uShadowMapSize = m.m_uCascadeSize;
  cascades.update(m.getSunDirection(), view, projection, fs.cascadeOffset(), fs.firstCascadeSplit(),
                  std::clamp(m.m_settings.iShadowQuality, 1, 4));
  for (uint32_t i = 0; i < rend::ShadowCascades::kCascadeCount; ++i) {
    const Frustum& cull =
        m.m_arrCascadeFrustums[i].build(cascades.getViewMatrix(i), cascades.getProjectionMatrix(i),
                                        cascades.getFar(i), cascades.getNear(i), float(m.m_uCascadeSize));
    if (!m.pushCullingJob(cull, cull, kShadowCasterMask, rend::CullFlag_CoarsestLod, 1.0f, arrCascadeJobs[i]))
      return;
  }
  bCascadeJobs = true;
}

// Each cascade's casters into its slice of the cascade map (depth cleared to the far value 0), and
// the cascades' light view-projections and far distances into the shadow block (slot 9).
void RenderFrame::shadowCascades() {
  if (!bCascadeJobs) return;
  rend::ShadowCascades& cascades = *m.m_pShadowCascades;
  std::array<uint8_t, 272> arrBlock{};
  const std::array<float, 4> arrSplits = rend::ShadowCascades::splitDistances(
      fs.firstCascadeSplit(), std::clamp(m.m_settings.iShadowQuality, 1, 4));
  setViewport(m.m_uCascadeSize, m.m_uCascadeSize);
  for (uint32_t i = 0; i < rend::ShadowCascades::kCascadeCount; ++i) {
    const Mat4& lightView = cascades.getViewMatrix(i);
    const Mat4& lightProjection = cascades.getProjectionMatrix(i);
    const Mat4 viewProjection = Mat4(glm::mat4(lightProjection) * glm::mat4(lightView));
    std::memcpy(arrBlock.data() + i * 64, &viewProjection[0][0], 64);
    clearDepth(m.m_pCascadeShadowTexture, i);
    r.setRenderTargets(nullptr, 0, m.m_pCascadeShadowTexture, i);
    r.setViewProjection(&lightProjection[0][0], &lightView[0][0], cascades.getFar(i), cascades.getNear(i));
    draw(m.m_queueSets[arrCascadeJobs[i]], kShadowCasterMask, 0);
  }
  std::memcpy(arrBlock.data() + 256, arrSplits.data(), 16);
  if (m.m_pShadowCascadeBuffer) {
    m.m_pShadowCascadeBuffer->writeData(arrBlock.data(), arrBlock.size());
    m.m_pShadowCascadeBuffer->bind(9);
  }
  r.clearRenderTargets();
  setViewport(m.m_uWidth, m.m_uHeight);
  cameraViewProjection();
  bCascadeShadows = true;
}

// The spot lights' shadow slots that need a new map (assigned or moved, or a changed bound in their
// cone; lights of the "Dynamic" shadow mode every frame), at most four a frame, newly assigned ones
// first: each refreshes its camera and gets a culling job of the shadow casters in its cone.
void RenderFrame::pushSpotShadowJobs() {
  uSpotShadowJobs = 0;
  rend::LightManager* pLights = m.m_pLightManager.get();
  if (!pLights || !m.m_pSpotLightShadowTexture || m.m_fSpotSize <= 0.0f || !m.m_settings.bDynamicLights ||
      m.m_settings.iShadowResolution < 1 || (uViewMask & kSpotShadowCasterMask) == 0)
    return;
  // Without spot lights no slot holds one: the slots' walk below would pass over every one.
  if (pLights->m_spotLights.vecLights.empty()) return;
  using rend::ShadowSlot;
  const uint32_t uCount = std::min(pLights->m_uShadowSlotCount, rend::LightManager::kSpotShadowSlots);
  for (uint32_t uPass = 0; uPass < 2; ++uPass) {
    for (uint32_t i = 0; i < uCount && uSpotShadowJobs < kSpotShadowRendersPerFrame; ++i) {
      ShadowSlot& slot = pLights->m_arrShadowSlots[i];
      if (slot.iLightIndex < 0 || uint32_t(slot.iLightIndex) >= pLights->m_spotLights.vecLights.size())
        continue;
      const rend::SpotLight& light = pLights->m_spotLights.vecLights[size_t(slot.iLightIndex)];
      const bool bStale = (slot.uFlags & (ShadowSlot::kFlagRender | ShadowSlot::kFlagBoundsChanged)) != 0;
      // The light's own mode decides, so that a light switched to dynamic keeps its slot and follows.
      const bool bDynamic = (slot.uFlags & ShadowSlot::kFlagDynamic) != 0 || light.iShadowMode == 2;
      if (uPass == 0 ? !bStale : (bStale || !bDynamic)) continue;
      pLights->computeShadowCamera(light, slot);
      Frustum cull;
      Frustum::build(cull, slot.view, slot.projection, slot.cone.fFar, slot.cone.fNear, m.m_fSpotSize);
      uint32_t uJob = 0;
      if (!m.pushCullingJob(cull, cull, kSpotShadowCasterMask & uViewMask, rend::CullFlag_CoarsestLod, 1.0f,
                            uJob))
        return;
      arrSpotShadowJobs[uSpotShadowJobs++] = {i, uJob};
    }
  }
}

// Each chosen slot's casters into its slice of the spot shadow array (depth cleared to the far value
// 0); the slot then holds a rendered map until its light or the bounds in its cone change.
void RenderFrame::spotShadows() {
  if (uSpotShadowJobs == 0) return;
  rend::LightManager& lights = *m.m_pLightManager;
  const uint32_t uSize = uint32_t(m.m_fSpotSize);
  setViewport(uSize, uSize);
  for (uint32_t u = 0; u < uSpotShadowJobs; ++u) {
    rend::ShadowSlot& slot = lights.m_arrShadowSlots[arrSpotShadowJobs[u].uSlot];
    clearDepth(m.m_pSpotLightShadowTexture, arrSpotShadowJobs[u].uSlot);
    r.setRenderTargets(nullptr, 0, m.m_pSpotLightShadowTexture, arrSpotShadowJobs[u].uSlot);
    r.setViewProjection(&slot.projection[0][0], &slot.view[0][0], slot.cone.fFar, slot.cone.fNear);
    draw(m.m_queueSets[arrSpotShadowJobs[u].uJob], kSpotShadowCasterMask, 0);
    slot.uLastRenderFrame = m.m_uFrameIndex;
    slot.uFlags = (slot.uFlags & ~(rend::ShadowSlot::kFlagRender | rend::ShadowSlot::kFlagBoundsChanged)) |
                  rend::ShadowSlot::kFlagRendered;
  }
  r.clearRenderTargets();
  setViewport(m.m_uWidth, m.m_uHeight);
  cameraViewProjection();
}

void RenderFrame::gBuffer() {
  const RenderQueueSet& main = m.m_queueSets[uMainJob];
  const RenderQueueSet& fp = m.m_queueSets[32];
  setViewport(m.m_uWidth, m.m_uHeight);
  const float arrZero[4] = {0, 0, 0, 0};
  const float* pClear = m.m_clearColor.data();
  if (rend::D3D11Resource* pOut = output())
    if (gpu::RenderTargetView* pView = pOut->getRenderTargetView())
      context().clearRenderTargetView(pView, pClear);
  gpu::RenderTargetView* arrViews[6];
  uint32_t uViews = 0;
  for (RenderTargetResource* pTarget :
       {&m.m_gBufferDiffuseGlow, &m.m_gBufferNormals, &m.m_gBufferReflectGlossMaterial, &m.m_bloom,
        &m.m_lightAccumulation, &m.m_shadowAccumulation})
    if (rend::D3D11Resource* p = pTarget->getRenderTarget())
      if (gpu::RenderTargetView* pView = p->getRenderTargetView()) arrViews[uViews++] = pView;
  context().clearRenderTargetViews(arrViews, uViews, arrZero);
  clearDepth(m.m_pDepthStencil);
  clearDepth(m.m_pDepthStencilCopy);
  auto gTargets = [&](TextureResource* pDepth) {
    bindTargets({targetOf(m.m_gBufferDiffuseGlow), targetOf(m.m_gBufferNormals),
                 targetOf(m.m_gBufferReflectGlossMaterial)},
                pDepth);
  };
  // The first-person view first.
  if (!fp.isBucketEmpty(2) || !fp.isBucketEmpty(8) || !fp.isBucketEmpty(10)) {
    gTargets(m.m_pDepthStencil);
    m.updateRenderTargetConstants(m.m_gBufferDiffuseGlow);
    const Mat4 fpProjection = firstPersonProjection();
    r.setViewProjection(&fpProjection[0][0], &Mat4::identity[0][0], fs.m_fFarPlane, fs.m_fNearPlane);
    draw(fp, uViewMask & kFirstPersonDrawMask, 1);
  }
  cameraViewProjection();
  // Forward-first queues, then the depth-only queues.
  colourPair(m.m_pDepthStencil);
  draw(main, uViewMask & 0x18, 2);
  bindTargets({}, m.m_pDepthStencil);
  draw(main, uViewMask & 0x60, 0);
  // The G-buffer.
  gTargets(m.m_pDepthStencil);
  r.setPixelTexture(m.m_pDitherNoise, 6);
  params.bImpostors = 1;
  draw(main, uViewMask & 0xFF80, 1);
  drawDepthReadingQueue(main, m.m_pDepthStencil, m.m_pDepthStencilCopy);
  r.clearPixelTexture(6);
  params.bImpostors = 0;
  r.clearRenderTargets();
  copyDepth(m.m_pDepthStencilCopy, m.m_pDepthStencil);
  decals();
  // Decal queues write into the G-buffer with a copy of its normals.
  if (!main.isBucketEmpty(17) || !main.isBucketEmpty(18)) {
    r.copyTexture(m.m_pNormalTextureCopy, texOf(m.m_gBufferNormals));
    gTargets(m.m_pDepthStencil);
    r.setPixelTexture(m.m_pNormalTextureCopy, 8);
    draw(main, uViewMask & 0x60000, 1);
    r.clearPixelTexture(8);
    r.clearRenderTargets();
  }
}

// The frame's decals, projected onto the G-buffer surfaces that take them. Every decal writes the
// normal target's two channels, so the normal copy it reads is made whenever one is drawn.
void RenderFrame::decals() {
  DecalManager* pDecals = m.m_pDecalManager;
  if (!pDecals) return;
  // The ground decals of the drawn terrain's visible cells, nearest cells first.
  if (const terrain::TerrainAssetInstanceBuffer* pGround = m.m_pTerrainAssetInstances.get())
    if (pDecals->m_uDecalsSize != 0)
      for (uint32_t i = 0; i < pGround->getCount(); ++i) {
        const terrain::TerrainDecalRecord& record = pGround->at(i);
        CPUDecal decal;
        decal.transform = Transform(record.position, record.rotation, record.scale);
        decal.uColor = record.uColor;
        decal.uDecalId = std::min(record.uDecalIndex, pDecals->m_uDecalsSize - 1);
        decal.uOrder = uint32_t(record.iLayer);
        if (!pDecals->submit(decal)) break;
      }
  bool bNormals = false;
  pDecals->prepare(mainFrustum, view, bNormals);
  if (pDecals->m_uVisibleDecalCount == 0) return;
  r.copyTexture(m.m_pNormalTextureCopy, texOf(m.m_gBufferNormals));
  bindTargets({targetOf(m.m_gBufferDiffuseGlow), targetOf(m.m_gBufferNormals),
               targetOf(m.m_gBufferReflectGlossMaterial)},
              m.m_pDepthStencil);
  m.updateRenderTargetConstants(m.m_gBufferDiffuseGlow);
  r.setPixelTexture(m.m_pDepthStencilCopy, 0);
  r.setPixelTexture(m.m_pNormalTextureCopy, 1);
  pDecals->render(r);
  r.clearPixelTextures(2, 0);
  r.clearRenderTargets();
}

// The sun (with its cascades), camera and ambient light over the whole G-buffer, then the light
// manager's point and spot lights as instanced volumes into the same accumulation; the light
// manager ends its frame and chooses the next frame's spot shadow slots.
void RenderFrame::lights() {
  const int32_t iMode = m.m_eSceneMode;
  rend::LightManager* pLights = m.m_pLightManager.get();
  if (pLights) {
    pLights->m_bLightsEnabled = m.m_settings.bDynamicLights != 0;
    // The main frustum's camera position is the view's inverse translation, taken once per frame.
    pLights->prepareLights(mainFrustum, roomCulling(), view, mainFrustum.cameraPosition, true);
    pLights->bindLightBuffer();
    bAmbientLights = pLights->hasAmbientLights();
  }
  TextureResource* arrGBuffer[4] = {texOf(m.m_gBufferDiffuseGlow), texOf(m.m_gBufferNormals),
                                    texOf(m.m_gBufferReflectGlossMaterial), m.m_pDepthStencilCopy};
  r.setPixelTextures(arrGBuffer, 4, 0);
  ShaderDesc& light = m.m_lightShader;
  DefineList defines;
  defines.add(kShaderQualityDefines[uShaderQuality]);
  const bool bAmbient = bAmbientLights;
  const bool bCamera = m.m_fCameraLightIntensity > 0.0f;
  if (bCamera) defines.add("PS_CAMERA_LIGHT");
  if (bAmbient) defines.add("PS_AMBIENT_LIGHT");
  if (iMode == 2 || iMode == 3) {
    if (bAmbient || bCamera) {
      bindTargets({targetOf(m.m_lightAccumulation)}, nullptr);
      defines.applySorted(light.vecDefines);
      drawFullscreen(light, 1, 26, 8);
    }
  } else {
    defines.add("PS_DIRECTIONAL_LIGHT");
    if (!bCascadeShadows) {
      bindTargets({targetOf(m.m_lightAccumulation)}, m.m_pDepthStencil);
      r.setPixelTexture(pLightColorMap, 4);
      defines.add("PS_SHADOW_QUALITY_OFF");
      defines.applySorted(light.vecDefines);
      drawFullscreen(light, 1, 26, 8);
      r.clearPixelTexture(4);
    } else {
      bindTargets({targetOf(m.m_lightAccumulation), targetOf(m.m_shadowAccumulation)}, m.m_pDepthStencil);
      r.setPixelTexture(pLightColorMap, 4);
      r.setPixelTexture(m.m_pCascadeShadowTexture, 5);
      defines.add(kShadowQualityDefines[uShadowQuality]);
      defines.applySorted(light.vecDefines);
      drawFullscreen(light, 12, 26, 8);
      r.clearPixelTextures(2, 4);
      bAdditionalShadows = true;
    }
  }
  if (pLights) {
    if (pLights->m_bLightsEnabled && pLights->hasLights()) {
      bindTargets({targetOf(m.m_lightAccumulation)}, m.m_pDepthStencil);
      r.setPixelTextures(arrGBuffer, 4, 0);
      r.setPixelTexture(m.m_pSpotLightShadowTexture, 4);
      pLights->drawLightVolumes(r, kShaderQualityDefines[uShaderQuality], true,
                                kShadowQualityDefines[uShadowQuality]);
      r.clearPixelTexture(4);
    }
    pLights->endFrame();
    // Instance bounds that changed since the last frame, and the regions other systems reported
    // to the world scene (an editor's preview, say), mark the cached spot shadows they touch; the
    // list is taken here so that it never outgrows one frame's changes.
    std::vector<Vec4>& vecChanged = m.m_scenes[0].getStaticCullingGroups().getChangedBounds();
    const std::vector<Vec4>& vecRegions = m.m_scenes[0].getChangedRegions();
    vecChanged.insert(vecChanged.end(), vecRegions.begin(), vecRegions.end());
    pLights->assignShadowSlots(mainFrustum, roomCulling(), fFrameTime, m.m_uFrameIndex, &vecChanged);
    vecChanged.clear();
  }
  m.m_scenes[1].getStaticCullingGroups().getChangedBounds().clear();
  r.clearRenderTargets();
  r.clearPixelTextures(4, 0);
}

void RenderFrame::ssao() {
  const int32_t iSsao = m.m_settings.iSsao;
  if (iSsao <= 0) return;
  bindTargets({targetOf(m.m_ssao)}, nullptr);
  m.updateRenderTargetConstants(m.m_gBufferNormals);
  viewportOf(m.m_ssao);
  r.setPixelTexture(texOf(m.m_gBufferNormals), 0);
  r.setPixelTexture(m.m_pDepthStencil, 1);
  setDefines(m.m_ssaoShader.vecDefines, {kSsaoDefines[std::min(iSsao, 3) - 1]});
  drawFullscreen(m.m_ssaoShader, 1, 0);
  r.clearPixelTextures(2, 0);
  setViewport(m.m_uWidth, m.m_uHeight);
  if (!m.m_bFullScreenSsao) {
    bindTargets({targetOf(m.m_fullScreenR8Temp)}, nullptr);
    m.updateRenderTargetConstants(m.m_ssao);
    r.setPixelTexture(texOf(m.m_ssao), 0);
    r.setPixelTexture(m.m_pDepthStencil, 1);
    drawFullscreen(m.m_smartBlurHorizontalShader, 1, 0);
    r.clearPixelTextures(2, 0);
    bindTargets({targetOf(m.m_fullscreenSsao)}, nullptr);
    m.updateRenderTargetConstants(m.m_fullScreenR8Temp);
    r.setPixelTexture(texOf(m.m_fullScreenR8Temp), 0);
    r.setPixelTexture(m.m_pDepthStencil, 1);
    drawFullscreen(m.m_smartBlurVerticalShader, 1, 0);
    r.clearPixelTextures(2, 0);
  } else {
    bindTargets({targetOf(m.m_fullscreenSsao)}, nullptr);
    m.updateRenderTargetConstants(m.m_fullscreenSsao);
    r.setPixelTexture(texOf(m.m_ssao), 0);
    drawFullscreen(m.m_addBloomShader, 1, 0);
    r.clearPixelTexture(0);
  }
  r.clearRenderTargets();
}

void RenderFrame::composition() {
  const int32_t iMode = m.m_eSceneMode;
  const EnvironmentSettings& env = fs.m_environment;
  bindTargets({output()}, m.m_pDepthStencil);
  TextureResource* arrInputs[5] = {texOf(m.m_gBufferDiffuseGlow), texOf(m.m_gBufferNormals),
                                   texOf(m.m_gBufferReflectGlossMaterial), m.m_pDepthStencilCopy,
                                   texOf(m.m_lightAccumulation)};
  r.setPixelTextures(arrInputs, 5, 0);
  ShaderDesc& comp = m.m_compositionShader;
  DefineList defines;
  int32_t iWater = -1;
  if (m.m_pWaterManager) iWater = m.m_pWaterManager->findWaterAt(mainFrustum.cameraPosition);
  pFogTexture = nullptr;
  if (env.m_bNoFog) {
    defines.add("NO_FOG");
  } else if (iWater >= 0) {
    defines.add("PS_UNDER_WATER_FOG");
    r.setPixelTexture(m.m_pWaterManager->getFogTexture(uint32_t(iWater)), 5);
  } else if (env.m_bCustomFog) {
    defines.add(env.verticalFogOpacity() > 1.1920929e-7f ? "PS_CUSTOM_AND_VERTICAL_FOG" : "PS_CUSTOM_FOG");
  } else if (iMode == 2 || iMode == 3) {
    defines.add("NO_FOG");
  } else if (iMode == 1) {
    defines.add("PS_CHALLENGE_FOG");
  } else {
    defines.add("PS_OUTDOOR_FOG");
    pFogTexture = m.m_pFogColorMap;
    r.setPixelTexture(m.m_pFogColorMap, 5);
  }
  defines.add(kReflectionDefines[uReflectionMode]);
  r.setPixelTexture(pReflectionCubeMap, 6);
  if (bHighReflection) defines.add("PS_GLOBAL_ILLUMINATION");
  if (m.m_settings.iSsao > 0) {
    defines.add("PS_AMBIENT_OCCLUSION");
    r.setPixelTexture(texOf(m.m_fullscreenSsao), 7);
  }
  if (bAdditionalShadows) {
    defines.add("PS_ADDITIONAL_SHADOWS");
    r.setPixelTexture(texOf(m.m_shadowAccumulation), 8);
  }
  defines.applySorted(comp.vecDefines);
  drawFullscreen(comp, 1, 26, 8);
  r.clearPixelTextures(10, 0);
  // The sky dome where no geometry marked the stencil: outdoors only (the other modes keep their
  // clear colour there), and not in views that leave it out.
  if (m.m_pSky && iMode == 0 && !fs.skipSky()) m.m_pSky->draw(r);
}

void RenderFrame::forward() {
  const RenderQueueSet& main = m.m_queueSets[uMainJob];
  // The world's billboards of this frame into their buffer; drawn over water, with glass and last.
  const int32_t iParticleLevel = std::clamp(m.m_settings.iParticleQuality - 1, 0, 2);
  bSoftParticles = iParticleLevel == 2;
  // Soft particles (level 2) fade against the scene's depth; without it nothing fades.
  rend::ParticleRendering::getInstance().setFrameInputs(bAmbientLights, m.m_pCascadeShadowTexture,
                                                        bSoftParticles ? m.m_pDepthStencilCopy : nullptr);
  rend::prepareWorldParticles(r, iParticleLevel);
  m.updateRenderTargetConstants(m.m_uWidth, m.m_uHeight);
  if (!main.isBucketEmpty(41)) {
    colourPair(m.m_pDepthStencil);
    r.setPixelTexture(m.getSceneCubeMap(), 6);
    draw(main, uViewMask & 0x20000000000ull, 2);
    r.clearPixelTexture(6);
  }
}

void RenderFrame::glass() {
  const RenderQueueSet& main = m.m_queueSets[uMainJob];
  const RenderQueueSet& fp = m.m_queueSets[32];
  auto present = [&](uint64_t uMask) { return anyItems(main, uMask) || anyItems(fp, uMask); };
  const bool bA = present(0x1800000), bB = present(0x380000) || present(0x580000);
  // The groups the first-person set holds: each glass draw of the main set is followed by it.
  const bool bFirstPersonA = anyItems(fp, 0x1800000), bFirstPersonB = anyItems(fp, 0x780000);
  auto setPresets = [&](std::initializer_list<uint32_t> queues, uint32_t uPreset) {
    for (uint32_t q : queues)
      params.arrStatePresets[q] = uPreset;
  };
  // A glass group's draw of the main set and then of the first-person set.
  auto drawA = [&](uint32_t uPass) {
    draw(main, uViewMask & 0x1800000, uPass);
    firstPersonOverlay(bFirstPersonA);
  };
  auto drawB = [&](uint64_t uMask, uint32_t uPass) {
    draw(main, uViewMask & uMask, uPass);
    firstPersonOverlay(bFirstPersonB);
  };
  if (bA || bB) {
    bGlass = true;
    copyDepth(m.m_pDepthStencilBaseCopy, m.m_pDepthStencil);
    bindTargets({}, m.m_pDepthStencil);
    if (bA) {
      setPresets({23, 24}, 55);
      drawA(0);
    }
    if (bB) {
      setPresets({19, 20, 22}, 29);
      drawB(0x580000, 0);
    }
    if (bA) {
      colourPair(m.m_pDepthStencil);
      particles(22);
      r.setPixelTexture(m.m_pDepthStencilCopy, 7);
      setPresets({38}, 24);
      setPresets({25}, 23);
      draw(main, 0x4002000000ull, 2);
      r.clearPixelTexture(7);
      bindTargets({}, m.m_pDepthStencil);
      r.setPixelTexture(m.m_pDepthStencilCopy, 0);
      drawFullscreen(m.m_copyDepthShader, 0, 2, 18);
      r.clearPixelTexture(0);
      setPresets({19, 20, 22}, 25);
      drawB(0x580000, 0);
      colourPair(m.m_pDepthStencil);
      r.setPixelTexture(m.m_pDepthStencilCopy, 7);
      setPresets({19, 20, 21}, 26);
      drawB(0x380000, 5);
      r.clearPixelTexture(7);
      r.setPixelTexture(pReflectionCubeMap, 6);
      r.setPixelTexture(pLightColorMap, 9);
      setPresets({19, 20, 21}, 27);
      drawB(0x380000, 6);
      r.clearPixelTexture(6);
      r.clearPixelTexture(9);
      r.clearRenderTargets();
      r.copyTexture(texOf(m.m_temp), outputTexture());
      bindTargets({}, m.m_pDepthStencil);
      setPresets({23, 24}, 56);
      drawA(0);
      colourPair(m.m_pDepthStencil);
      TextureResource* arrWater[4] = {texOf(m.m_temp), pReflectionCubeMap, m.m_pDepthStencilCopy,
                                      m.m_pFogColorMap};
      r.setPixelTextures(arrWater, 4, 5);
      setPresets({23, 24}, 54);
      drawA(7);
      r.clearPixelTextures(4, 5);
      bindTargets({}, m.m_pDepthStencilCopy);
      setPresets({23, 24}, 56);
      drawA(0);
      bindTargets({}, m.m_pDepthStencil);
      setPresets({19, 20, 22}, 28);
      drawB(0x580000, 0);
    }
    colourPair(m.m_pDepthStencil);
    particles(19);
    r.setPixelTexture(m.m_pDepthStencilCopy, 7);
    setPresets({38}, 21);
    setPresets({25}, 20);
    draw(main, 0x4002000000ull, 2);
    r.clearPixelTexture(7);
    colourPair(m.m_pDepthStencil);
    r.setPixelTexture(m.m_pDepthStencilCopy, 7);
    setPresets({19, 20, 21}, 30);
    drawB(0x380000, 5);
    r.clearPixelTexture(7);
    r.setPixelTexture(pReflectionCubeMap, 6);
    r.setPixelTexture(pLightColorMap, 9);
    setPresets({19, 20, 21}, 31);
    drawB(0x380000, 6);
    r.clearPixelTexture(6);
    r.clearPixelTexture(9);
  }
  colourPair(m.m_pDepthStencil);
  particles(32);
  rend::releaseWorldParticles();
  // The visualisation overlays.
  if (anyItems(main, 0x3FFC000000ull)) {
    if (anyItems(main, 0x3C000000ull)) {
      colourPair(bGlass ? m.m_pDepthStencilBaseCopy : m.m_pDepthStencilCopy);
      r.setPixelTexture(m.m_pDepthStencil, 7);
      for (uint32_t q = 26; q <= 29; ++q)
        params.arrStatePresets[q] = 35 + (q - 26);
      draw(main, 0x3C000000ull, 0);
      for (uint32_t q = 26; q <= 29; ++q)
        params.arrStatePresets[q] = 43 + (q - 26);
      draw(main, 0x3C000000ull, 3);
      r.clearPixelTexture(7);
    }
    if (anyItems(main, 0x3FC0000000ull)) {
      clearDepth(m.m_pDepthStencilBaseCopy);
      colourPair(m.m_pDepthStencilBaseCopy);
      r.setPixelTexture(m.m_pDepthStencil, 7);
      const struct {
        uint32_t q0, p0, p3;
      } arrPairs[] = {{36, 41, 49}, {34, 41, 49}, {32, 39, 47}, {30, 37, 45}};
      for (const auto& pair : arrPairs) {
        const uint64_t uPair = 3ull << pair.q0;
        if (!anyItems(main, uPair)) continue;
        params.arrStatePresets[pair.q0] = pair.p0;
        params.arrStatePresets[pair.q0 + 1] = pair.p0 + 1;
        draw(main, uPair, 0);
        params.arrStatePresets[pair.q0] = pair.p3;
        params.arrStatePresets[pair.q0 + 1] = pair.p3 + 1;
        draw(main, uPair, 3);
      }
      r.clearPixelTexture(7);
    }
  }
  // The final forward queues.
  colourPair(m.m_pDepthStencil);
  r.setPixelTexture(m.m_pDepthStencilCopy, 7);
  setPresets({38}, 34);
  setPresets({25}, 33);
  draw(main, 0x4002000000ull, 2);
  r.clearPixelTexture(7);
  for (uint32_t& uPreset : params.arrStatePresets)
    uPreset = 0;
}

void RenderFrame::particles(uint32_t uRenderState) {
  rend::drawWorldParticles(r, uRenderState, bSoftParticles, pFogTexture);
}

// Whether the godrays pass adds any light to the bloom target: its shader adds the godrays colour
// of the time of day, nothing where the colour is black or while the sun lies behind the camera
// (the pass writes zero then; the bloom chain that follows runs all the same).
bool RenderFrame::godraysAddLight() const {
  float arrColour[3];
  std::memcpy(arrColour, m.m_arrPerframe.data() + 176, sizeof(arrColour));
  if (arrColour[0] == 0.0f && arrColour[1] == 0.0f && arrColour[2] == 0.0f) return false;
  const glm::vec4 sun =
      glm::mat4(projection) * glm::mat4(view) * glm::vec4(-glm::vec3(m.getSunDirection()) * 1000.0f, 0.0f);
  // A margin for the shader's own rounding near the camera plane.
  return sun.w > -1.0f;
}

void RenderFrame::post() {
  const GraphicsSettings& s = m.m_settings;
  const RenderQueueSet& main = m.m_queueSets[uMainJob];
  RenderTargetResource* pOutputTarget = fs.m_pOutputTarget ? fs.m_pOutputTarget : &m.m_frame;
  RenderTargetResource* pCurrent = pOutputTarget;
  RenderTargetResource* pSpare = &m.m_temp;
  if (s.bFxaa) {
    m.updateRenderTargetConstants(m.m_temp);
    bindTargets({targetOf(m.m_temp)}, nullptr);
    r.setPixelTexture(texOf(*pCurrent), 0);
    drawFullscreen(m.m_fxaaShader, 1);
    r.clearPixelTexture(0);
    std::swap(pCurrent, pSpare);
  }
  if (s.bDof) {
    m.updateRenderTargetConstants(*pSpare);
    bindTargets({targetOf(*pSpare)}, nullptr);
    r.setPixelTexture(texOf(*pCurrent), 0);
    r.setPixelTexture(m.m_pDepthStencil, 1);
    drawFullscreen(m.m_dofHorizontalShader, 1);
    r.clearPixelTextures(2, 0);
    bindTargets({targetOf(*pCurrent)}, nullptr);
    r.setPixelTexture(texOf(*pSpare), 0);
    r.setPixelTexture(m.m_pDepthStencil, 1);
    drawFullscreen(m.m_dofVerticalShader, 1);
    r.clearPixelTextures(2, 0);
  }
  const bool bGodrays =
      s.bGodrays && s.iShadowResolution > 0 && m.m_eSceneMode == 0 && m.m_pCascadeShadowTexture;
  if (s.bBloom) {
    m.updateRenderTargetConstants(m.m_gBufferDiffuseGlow);
    bindTargets({targetOf(m.m_bloom)}, nullptr);
    viewportOf(m.m_bloom);
    r.setPixelTexture(texOf(m.m_gBufferDiffuseGlow), 0);
    r.setPixelTexture(texOf(*pCurrent), 1);
    drawFullscreen(m.m_bloomShader, 11);
    r.clearPixelTextures(2, 0);
  }
  if (bGodrays && godraysAddLight()) {
    m.updateRenderTargetConstants(m.m_gBufferDiffuseGlow);
    bindTargets({targetOf(m.m_bloom)}, nullptr);
    viewportOf(m.m_bloom);
    r.setPixelTexture(m.m_pDepthStencil, 0);
    r.setPixelTexture(m.m_pCascadeShadowTexture, 1);
    drawFullscreen(m.m_godraysShader, 5);
    r.clearPixelTextures(2, 0);
  }
  if (s.bBloom || bGodrays) {
    if (!m.m_bSkipBloomBlur) {
      m.updateRenderTargetConstants(m.m_bloom);
      bindTargets({targetOf(m.m_bloomTemp)}, nullptr);
      viewportOf(m.m_bloomTemp);
      r.setPixelTexture(texOf(m.m_bloom), 0);
      drawFullscreen(m.m_blurHorizontalShader, 1);
      r.clearPixelTexture(0);
      m.updateRenderTargetConstants(m.m_bloomTemp);
      bindTargets({targetOf(m.m_bloom)}, nullptr);
      viewportOf(m.m_bloom);
      r.setPixelTexture(texOf(m.m_bloomTemp), 0);
      drawFullscreen(m.m_blurVerticalShader, 1);
      r.clearPixelTexture(0);
    }
    setViewport(m.m_uWidth, m.m_uHeight);
    m.updateRenderTargetConstants(m.m_bloom);
    bindTargets({targetOf(*pCurrent)}, nullptr);
    r.setPixelTexture(texOf(m.m_bloom), 0);
    r.setPixelTexture(m.m_pUpscaleNoise, 1);
    drawFullscreen(m.m_addBloomNoiseShader, 5);
    r.clearPixelTextures(2, 0);
  }
  // Overlay queues.
  bindTargets({targetOf(*pCurrent)}, m.m_pDepthStencil);
  draw(main, uViewMask & 0x8000000000ull, 9);
  bindTargets({targetOf(*pCurrent)}, nullptr);
  draw(main, uViewMask & 0x10000000000ull, 2);
  // The frame's debug lines over the finished image, faded where the scene's depth hides them:
  // drawn after the post chain so that FXAA and bloom leave them one crisp pixel in their colour.
  if (m.m_pDebugDrawer) {
    bindTargets({targetOf(*pCurrent)}, nullptr);
    if (rend::D3D11Device* pDevice = r.getDevice()) {
      pDevice->setDepthStencilState(0, 0);
      pDevice->setBlendState(8, nullptr);
    }
    m.m_pDebugDrawer->render(fFrameTime, r, m.m_pDepthStencilCopy);
  }
  // The blurred quarter-size copy of the image is made when a GUI panel first asks for it
  // (getGuiBlurTexture): a frame that shows no blurred panel, and a picture, skip its passes.
  m.m_pGuiBlurSource = fs.m_pOutputTarget ? nullptr : pCurrent;
  m.m_uGuiBlurSourceFrame = m.m_uFrameIndex;
  // A chain that ended in the spare target (after FXAA) hands its image to the frame's own output
  // target, which is what a caller drawing a picture reads.
  if (fs.m_pOutputTarget && pCurrent != pOutputTarget) {
    r.clearRenderTargets();
    r.copyTexture(texOf(*pOutputTarget), texOf(*pCurrent));
  }
  // The back buffer.
  if (!fs.m_pOutputTarget) {
    rend::D3D11Device* pDevice = r.getDevice();
    gpu::RenderTargetView* pBack = pDevice->getBackBufferView();
    context().setRenderTargets(1, &pBack, nullptr);
    pDevice->setViewport(0.0f, 0.0f, float(pDevice->getBackBufferWidth()),
                         float(pDevice->getBackBufferHeight()));
    r.setPixelTexture(texOf(*pCurrent), 0);
    drawFullscreen(m.m_copyBrightnessShader, 1);
    r.clearPixelTexture(0);
    setViewport(m.m_uWidth, m.m_uHeight);
  }
}

TextureResource* RenderStateManager::getGuiBlurTexture() {
  if (m_pGuiBlurSource && m_uGuiBlurSourceFrame == m_uFrameIndex && m_pRenderer && m_pRenderer->getDevice())
    makeGuiBlur(*m_pGuiBlurSource);
  m_pGuiBlurSource = nullptr;
  return m_guiBlur.getTextureResource();
}

// The frame's final image downsampled into the bloom target and blurred there at quarter size,
// then kept in a target of its own (the bloom target is drawn over by the next frame and remade by
// pictures). Runs while the GUI draws: its targets and viewport are put back after.
void RenderStateManager::makeGuiBlur(RenderTargetResource& source) {
  rend::Renderer& r = *m_pRenderer;
  gpu::Context& context = *r.getDevice()->getContext();
  gpu::RenderTargetView* arrSaved[8] = {};
  gpu::DepthStencilView* pSavedDepth = nullptr;
  context.getRenderTargets(8, arrSaved, &pSavedDepth);
  gpu::Viewport savedViewport;
  const bool bViewport = context.getViewport(savedViewport);
  auto pass = [&](RenderTargetResource& target, RenderTargetResource& input, ShaderDesc& shader) {
    rend::D3D11Resource* pTarget = target.getRenderTarget();
    r.setRenderTargets(&pTarget, 1, nullptr, 0);
    if (TextureResource* p = target.getTextureResource())
      r.setViewport(0.0f, 0.0f, float(p->getWidth()), float(p->getHeight()));
    r.setPixelTexture(input.getTextureResource(), 0);
    r.drawFullscreenShader(shader, 1, 0, 0);
  };
  pass(m_bloom, source, m_downsampleShader);
  pass(m_bloomTemp, m_bloom, m_downsampleHorizontalShader);
  pass(m_bloom, m_bloomTemp, m_downsampleVerticalShader);
  r.clearPixelTexture(0);
  r.clearRenderTargets();
  TextureResource* pBlurred = m_bloom.getTextureResource();
  if (pBlurred && pBlurred->getTexture()) {
    TextureResource* pKept = m_guiBlur.getTextureResource();
    if (!pKept || !m_guiBlur.getRenderTarget() || pKept->getWidth() != pBlurred->getWidth() ||
        pKept->getHeight() != pBlurred->getHeight()) {
      if (m_guiBlur.getRenderTarget()) m_guiBlur.release();
      m_guiBlur.create(pBlurred->getWidth(), pBlurred->getHeight(), resource::TextureResourceLayout_RGBA8,
                       "GUI Blur");
      pKept = m_guiBlur.getTextureResource();
    }
    if (pKept) r.copyTexture(pKept, pBlurred);
    ++m_uGuiBlurCopies;
  }
  context.setRenderTargets(8, arrSaved, pSavedDepth);
  if (bViewport) context.setViewports(1, &savedViewport);
}

void RenderFrame::finish() {
  if (m.m_pDecalManager) m.m_pDecalManager->endFrame();
  if (!m.m_secondaryViews.empty()) {
    SecondaryView::Context context;
    context.fFrameTime = fFrameTime;
    context.arrClearColour = m.m_clearColor;
    context.fCameraLightIntensity = m.m_fCameraLightIntensity;
    context.iSceneMode = m.m_eSceneMode;
    context.pSettings = &m.m_settings;
    context.pFrameSettings = &fs;
    for (SecondaryView* pView : m.m_secondaryViews)
      if (pView && pView->m_bEnabled) pView->render(context);
    setViewport(m.m_uWidth, m.m_uHeight);
    cameraViewProjection();
  }
  if (m.m_pReflectionManager) m.m_pReflectionManager->unbind();
  if (m.m_pPerframeRenderingBuffer) m.m_pPerframeRenderingBuffer->unbind(12);
  if (m.m_pRenderTargetBuffer) m.m_pRenderTargetBuffer->unbind(10);
  if (m.m_pWaterManager) m.m_pWaterManager->endFrame();
  for (rend::ShapeRenderSystem* pSystem : m.m_scenes[0].getRenderSystems())
    pSystem->endFrame();
  m.m_scenes[0].getChangedRegions().clear();
  m.m_scenes[1].getChangedRegions().clear();
  r.clearRenderTargets();
}

void RenderStateManager::updatePerframeRenderingConstants(float fFrameTime, const Mat4& view,
                                                          const FrameSettings& fs, uint8_t uReflectionKind,
                                                          bool bHighReflection) {
  std::array<uint8_t, 784>& a = m_arrPerframe;
  a.fill(0);
  const Vec3 sun = getSunDirection();
  const Vec3 sunView = glm::mat3(view) * glm::vec3(sun);
  writeFloats(a, 0, {sun.x, sun.y, sun.z});
  writeFloats(a, 16, {sunView.x, sunView.y, sunView.z});
  const int32_t iMode = m_eSceneMode;
  Vec3 sunColour(0.0f);
  float fFourth = 0.0f, fDefaultCamera = 0.4f;
  Vec3 godrays(0.0f);
  const Vec3 oldSky = m_skyColor;
  if (iMode == 0) {
    const float t = clamp01(m_fTimeOfDay);
    const float h = 1.0f - std::fabs(t - 0.5f) * 2.0f;
    m_fDaylightFactor = h;
    if (m_pGodraysColors && m_pGodraysColors->getWidth() > 0) {
      const std::array<float, 4> g = m_pGodraysColors->sample(t);
      godrays = Vec3(g[0] * g[3], g[1] * g[3], g[2] * g[3]);
    }
    if (m_pDirectionalLightColors && m_pDirectionalLightColors->getWidth() > 0) {
      const std::array<float, 4> c = m_pDirectionalLightColors->sample(t);
      sunColour = Vec3(c[0] * c[3], c[1] * c[3], c[2] * c[3]);
    } else {
      sunColour = Vec3(1.0f, 0.96f, 0.88f);
    }
    fFourth = h;
    const Vec3 daylight = h * sunColour;
    fDefaultCamera = (daylight.x >= 0.4f && daylight.y >= 0.4f && daylight.z >= 0.4f) ? 0.0f : 0.4f;
  } else if (iMode == 2) {
    sunColour = oldSky;
    fFourth = 1.0f;
  } else {
    sunColour = Vec3(m_indoorLightColor[0], m_indoorLightColor[1], m_indoorLightColor[2]);
    fFourth = m_indoorLightColor[3];
  }
  writeFloats(a, 32, {sunColour.x, sunColour.y, sunColour.z, fFourth});
  writeFloats(a, 48, {m_fTime, iMode == 0 ? clamp01(m_fTimeOfDay) : 0.0f});
  const bool bGi = fs.giOverride();
  writeFloats(a, 56,
              {bGi ? std::clamp(fs.giWeight(), 0.0f, 10.0f) : 0.27f,
               bGi ? std::clamp(fs.giBlur(), 0.0f, 7.0f) : 6.4f, 1.0f});
  const EnvironmentSettings& env = fs.m_environment;
  if (env.m_bCustomFog) {
    const float* s = env.fogStartColour();
    const float* e = env.fogEndColour();
    writeFloats(a, 80, {clamp01(s[0]), clamp01(s[1]), clamp01(s[2]), clamp01(s[3])});
    writeFloats(a, 96, {clamp01(e[0]), clamp01(e[1]), clamp01(e[2]), clamp01(e[3])});
    const float fStart = std::clamp(env.fogStart(), 0.0f, 2000.0f);
    const float fRange = std::clamp(env.fogEnd(), fStart, 2000.0f) - fStart;
    writeFloats(
        a, 112,
        {fStart, fRange > 1.1920929e-7f ? 1.0f / fRange : 0.0f, std::clamp(env.fogFalloff(), 0.01f, 100.0f)});
    const float* vs = env.verticalFogStartColour();
    const float* ve = env.verticalFogEndColour();
    const float fOpacity = clamp01(env.verticalFogOpacity());
    writeFloats(a, 128, {clamp01(vs[0]), clamp01(vs[1]), clamp01(vs[2]), clamp01(vs[3]) * fOpacity});
    writeFloats(a, 144, {clamp01(ve[0]), clamp01(ve[1]), clamp01(ve[2]), clamp01(ve[3]) * fOpacity});
    const float fVStart = std::clamp(env.verticalFogStart(), -4000.0f, 4000.0f);
    const float fVRange = std::clamp(env.verticalFogEnd(), fVStart, 4000.0f) - fVStart;
    writeFloats(a, 160,
                {1.0f / std::clamp(env.verticalFogFadeDistance(), 0.01f, 2000.0f),
                 std::clamp(env.verticalFogFalloff(), 0.01f, 100.0f), fVStart,
                 fVRange > 1.1920929e-7f ? 1.0f / fVRange : 0.0f});
  }
  writeFloats(a, 176, {godrays.x, godrays.y, godrays.z});
  float fIntensity = fDefaultCamera, fRange = 13.5f;
  Vec3 cameraColour(1.0f);
  if (fs.cameraLightOverride()) {
    fIntensity = std::clamp(fs.cameraLightIntensity(), 0.0f, 10.0f);
    const float* c = fs.cameraLightColour();
    cameraColour = Vec3(clamp01(c[0]), clamp01(c[1]), clamp01(c[2]));
    fRange = fs.cameraLightRange();
  }
  m_fCameraLightIntensity = fIntensity;
  writeFloats(a, 188,
              {fIntensity, cameraColour.x, cameraColour.y, cameraColour.z,
               fRange != 0.0f ? fs.m_fFarPlane / fRange : 0.0f});
  writeFloats(
      a, 208,
      {m_previewLightColor[0], m_previewLightColor[1], m_previewLightColor[2], m_settings.fBrightness});
  // The ambient colour follows its target, the visible ambient lights (and outdoors the sun), at a
  // rate of 5 a second.
  const Vec3 ambient = m_pLightManager ? m_pLightManager->getAmbientTotal() : Vec3(0.0f);
  const Vec3 target = ambient + (iMode == 0 ? sunColour : Vec3(0.0f));
  const float w = std::clamp(fFrameTime * 5.0f, 0.0f, 1.0f);
  m_skyColor = w * target + (1.0f - w) * oldSky;
  writeFloats(a, 224, {m_skyColor.x, m_skyColor.y, m_skyColor.z});
  writeFloats(a, 240, {m_fTime, m_fTimeOfDay});
  std::memcpy(a.data() + 248, &m_uFrameIndex, 4);
  const uint32_t uLevel = uReflectionKind == 0 ? 0 : uReflectionKind <= 2 ? 1 : (bHighReflection ? 3 : 2);
  const float* level = fs.reflectionLevel(uLevel);
  const float fMin = std::clamp(level[0], 0.0f, 2.0f);
  writeFloats(a, 256, {fMin, std::clamp(level[1], fMin, 2.0f) - fMin, std::clamp(level[2], 0.0f, 2.0f)});
  std::memcpy(a.data() + 272, m_characterPalette.data(), 512);
  if (m_pPerframeRenderingBuffer) m_pPerframeRenderingBuffer->writeData(a.data(), a.size());
}
