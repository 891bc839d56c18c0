/*
 * Renders a second camera's view as a small deferred frame into textures of its own, using the
 * main frame's renderer, managers and scene. The owner calls init once, then createTargets,
 * setView and setProjection as its window or camera changes, and render once per picture. One
 * render builds a Frame on the stack and hands it through the stages, which cull into the private
 * queue set, fill the G-buffer, light it, compose the result and draw the forward, translucent and
 * overlay buckets over it. The order is fixed, because later stages sample copies and bindings
 * that earlier ones left behind, above all m_pDepthCopy and the cube map chosen in compose.
 */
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

// Tells whether a bucket named in the mask holds items, so that a stage can skip its copies and
// target changes. Each turn of the loop clears the lowest set bit: for 0x60000 with both buckets
// written it looks at bucket 17, then 18, then stops.
bool anyItems(const RenderQueueSet& set, uint64_t uMask) {
  // A bucket not written since the set's reset is empty.
  for (uint64_t m = uMask & set.writtenBuckets(); m != 0; m &= m - 1)
    if (!set.bucket(std::countr_zero(m)).isEmpty()) return true;
  return false;
}

} // namespace

CutscenePreviewRenderer::CutscenePreviewRenderer() : m_pRenderQueue(std::make_unique<RenderQueueSet>()) {}

// The three system textures belong to the resource manager and can be given back only while it
// exists, hence the test. The render targets and the terrain buffers of the queue set are released
// in either case.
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

// The three shaders are drawn over the full screen and share entry point names, so only the file
// differs. The descriptions are filled in even when createTargets returns early, which lets a
// later createTargets call finish the setup.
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
  // m_pDepth stands for the whole set of targets: while it is null nothing has been built, so even
  // a matching size must go on.
  if (uWidth == m_uWidth && uHeight == m_uHeight && m_pDepth != nullptr) return;
  ResourceManager* pResources = g_rigworkResourceManager;
  // A zero size, such as from a collapsed window, keeps the old targets, size and projection. On
  // the first call it leaves m_pDepth null, and render then does nothing.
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
  // Colour targets are released and created again, so their inner resources may change with the
  // size. The stages therefore fetch getRenderTarget and getTextureResource anew in each render
  // and don't keep the pointers.
  for (const auto& target : arrTargets) {
    if (target.pTarget->getRenderTarget()) target.pTarget->release();
    target.pTarget->create(uWidth, uHeight, target.eLayout, target.szName);
  }
  // The depth textures and the normal copy, in contrast, are resized in place once they exist, so
  // these three pointers stay the same until the destructor.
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
  // The aspect ratio is part of the projection, so it has to be made again after the new size is
  // stored.
  setProjection(m_camera.fFov, m_camera.fNear, m_camera.fFar);
}

// Expects a unit quaternion, since a transpose inverts the matrix only when it is a pure rotation.
// With no rotation and the camera at (0, 0, 5), the last column becomes (0, 0, -5), so the world
// origin lies 5 units ahead along the camera's negative z axis.
void CutscenePreviewRenderer::setView(const Vec3& position, const Quat& orientation) {
  // The camera's world transform inverted: its rotation transposed, then its position taken away.
  const glm::mat3 rotation = glm::mat3_cast(glm::quat(orientation));
  glm::mat4 view(glm::transpose(rotation));
  view[3] = glm::vec4(-(glm::transpose(rotation) * glm::vec3(position)), 1.0f);
  m_camera.view = Mat4(view);
}

// fFar must differ from fNear and the angle must lie between 0 and 180 degrees, or the divisions
// break down.
void CutscenePreviewRenderer::setProjection(float fFovDegrees, float fNear, float fFar) {
  m_camera.fFov = fFovDegrees;
  m_camera.fNear = fNear;
  m_camera.fFar = fFar;
  Mat4 m(0.0f);
  // Dividing by 360 turns degrees to radians and halves the angle in one step: 60 degrees gives 1
  // / tan(30 degrees), about 1.732. At 1920 x 1080 the horizontal scale is then 1.732 x 1080 /
  // 1920, about 0.974.
  const float fScaleY = 1.0f / std::tan(fFovDegrees * 3.14159265f / 360.0f);
  m[1][1] = fScaleY;
  // Before the first targets exist the width is 0, so a square aspect stands in until
  // createTargets calls this again.
  m[0][0] = m_uWidth != 0 ? fScaleY * float(m_uHeight) / float(m_uWidth) : fScaleY;
  // Row-vector entries m22, m23 and m32 as the columns of a column-major matrix.
  m[2][2] = fNear / (fFar - fNear);
  m[2][3] = -1.0f;
  m[3][2] = fNear * fFar / (fFar - fNear);
  m_camera.projection = m;
}

// What the stages of one render share: the managers, the preview's queues and draw parameters, the
// view's frustum and the cube map the composition picked.
struct CutscenePreviewRenderer::Frame {
  const Context& context;
  RenderStateManager& m;
  rend::Renderer& r;
  const FrameSettings& fs;
  RenderQueueSet& set;
  const ShaderDesc& copyDepthDesc;
  const uint64_t uMask;
  const int32_t iMode;
  QueueDrawParams params;
  Frustum frustum;
  TextureResource* pCubeMap = nullptr;

  // Binds up to eight colour targets, the size of the array, over a depth texture. An empty list
  // gives a depth-only pass.
  void bind(std::initializer_list<rend::D3D11Resource*> targets, TextureResource* pDepth) {
    rend::D3D11Resource* arr[8] = {};
    uint32_t u = 0;
    for (rend::D3D11Resource* p : targets)
      arr[u++] = p;
    r.setRenderTargets(arr, u, pDepth, 0);
  }
  // Draws the chosen buckets with one shader pass. The params live as long as the Frame, so state
  // presets set earlier still apply to every later draw until they are changed.
  void draw(uint64_t uQueues, uint32_t uPass) {
    params.uQueueMask = uQueues;
    params.uPermutation = uPass;
    r.drawRenderQueue(set, params);
  }
  // Without dedicated video memory the depth is written by a full-screen shader that reads the
  // source; otherwise the texture is copied, after the depth target is unbound. Both ways change
  // the bound targets, so a caller must bind its own again before it draws.
  void copyDepth(TextureResource* pDestination, TextureResource* pSource) {
    if (m.m_bNoDedicatedVideoMemory) {
      r.setDepthTarget(pDestination);
      r.setPixelTexture(pSource, 0);
      r.drawFullscreenShader(copyDepthDesc, 0, 1, 0);
      r.clearPixelTexture(0);
    } else {
      r.setDepthTarget(nullptr);
      r.copyTexture(pDestination, pSource);
    }
  }
  void presets(std::initializer_list<uint32_t> queues, uint32_t uPreset) {
    for (uint32_t q : queues)
      params.arrStatePresets[q] = uPreset;
  }
};

// Returns without drawing or counting when the render state manager, its renderer, the frame
// settings or the targets are absent. The stages rely on these tests and don't repeat them.
void CutscenePreviewRenderer::render(const Context& context) {
  RenderStateManager* pManager = RenderStateManager::s_pInstance;
  if (pManager == nullptr || pManager->m_pRenderer == nullptr || m_pDepth == nullptr ||
      context.pFrameSettings == nullptr || m_result.getRenderTarget() == nullptr)
    return;
  RenderStateManager& m = *pManager;
  const FrameSettings& fs = *context.pFrameSettings;
  Frame f{.context = context,
          .m = m,
          .r = *m.m_pRenderer,
          .fs = fs,
          .set = *m_pRenderQueue,
          .copyDepthDesc = m_copyDepthDesc,
          .uMask = m_uPassMask & fs.renderQueueMask(),
          .iMode = context.iSceneMode,
          .params = {},
          .frustum = {}};
  f.params.uQuality = 0; // low shader quality
  cullView(f);
  clearTargets(f);
  drawGeometry(f);
  drawDecals(f);
  drawLighting(f);
  compose(f);
  drawForward(f);
  drawTranslucent(f);
  drawOverlays(f);
  ++m_uRenders;
}

// The view, its frustum, the culling of the world's scene into the preview's own queues and the
// frame constants of this camera.
void CutscenePreviewRenderer::cullView(Frame& f) {
  const Mat4& view = m_camera.view;
  const Mat4& projection = m_camera.projection;
  const float fHeight = float(m_uHeight);
  f.r.setViewport(0.0f, 0.0f, float(m_uWidth), fHeight);
  f.r.setViewProjection(&projection[0][0], &view[0][0], m_camera.fFar, m_camera.fNear);
  Frustum::build(f.frustum, view, projection, m_camera.fFar, m_camera.fNear, fHeight);
  // The set is reused from render to render, so the previous picture's items must go before
  // culling fills it again.
  f.set.reset();
  rend::CullingJob job;
  job.cullFrustum = f.frustum;
  // The same frustum serves for detail choices, so they follow the preview's own height and angle
  // and not those of the main view.
  job.lodFrustum = f.frustum;
  job.renderQueueMask = kCullMask & f.uMask;
  // 384 is 0x180, CullFlag_SeenByCamera plus CullFlag_Clutter: this counts as a camera pass, and
  // ground clutter is culled as well.
  job.cullFlags = 384;
  f.m.m_scenes[0].cullJob(&job, &f.set, 0);
  f.m.updatePerframeRenderingConstants(f.context.fFrameTime, view, f.fs, 1, false);
  // Slot 12 stays bound for all the stages; drawOverlays unbinds it at the end.
  if (f.m.m_pPerframeRenderingBuffer) f.m.m_pPerframeRenderingBuffer->bind(12);
  f.m.updateRenderTargetConstants(m_uWidth, m_uHeight);
}

// m_temp and m_pNormalCopy are left out because a full copy overwrites each of them before it is
// read.
void CutscenePreviewRenderer::clearTargets(Frame& f) {
  gpu::Context& gpuContext = *f.r.getDevice()->getContext();
  const auto clear = [&](RenderTargetResource& target, const std::array<float, 4>& colour) {
    if (rend::D3D11Resource* p = target.getRenderTarget())
      if (gpu::RenderTargetView* pView = p->getRenderTargetView())
        gpuContext.clearRenderTargetView(pView, colour.data());
  };
  clear(m_result, f.context.arrClearColour);
  // Light accumulation has to start at black: in scene mode 2 the full-screen light pass can be
  // skipped, and the composition reads the target all the same.
  for (RenderTargetResource* p : {&m_diffuseGlow, &m_normals, &m_reflectGlossMaterial, &m_lightAccumulation})
    clear(*p, {0.0f, 0.0f, 0.0f, 0.0f});
  // With reversed depth, 0 is the far plane, so anything drawn lies nearer than the cleared value.
  for (TextureResource* p : {m_pDepth, m_pDepthCopy})
    p->clearDepthStencil(0.0f, 0, 0);
}

void CutscenePreviewRenderer::bindGBuffer(Frame& f) {
  f.bind({m_diffuseGlow.getRenderTarget(), m_normals.getRenderTarget(),
          m_reflectGlossMaterial.getRenderTarget()},
         m_pDepth);
}

void CutscenePreviewRenderer::bindColourPair(Frame& f) {
  f.bind({m_result.getRenderTarget(), m_diffuseGlow.getRenderTarget()}, m_pDepth);
}

// The depth pre-pass, then the G-buffer with the queue that reads the depth so far.
void CutscenePreviewRenderer::drawGeometry(Frame& f) {
  rend::Renderer& r = f.r;
  f.bind({}, m_pDepth);
  // Bucket 5 goes into the depth alone, with no colour target bound, before buckets 8 to 15 fill
  // the G-buffer.
  f.draw(f.uMask & 0x20, 0);
  bindGBuffer(f);
  r.setPixelTexture(f.m.m_pDitherNoise, 6);
  f.draw(f.uMask & 0xFF00, 1);
  // Bucket 16 samples the scene depth while drawing into it. Direct3D 11 can't read a texture that
  // is bound for depth writing, so the shader gets a copy, and the G-buffer is bound again because
  // copyDepth changed the targets.
  if (!f.set.bucket(16).isEmpty()) {
    f.copyDepth(m_pDepthCopy, m_pDepth);
    bindGBuffer(f);
    r.setPixelTexture(m_pDepthCopy, 7);
    f.draw(f.uMask & 0x10000, 1);
    r.clearPixelTexture(7);
  }
  r.clearPixelTexture(6);
  r.clearRenderTargets();
  // Taken again so that the copy includes bucket 16. Decals, lighting, composition and the
  // translucent passes all read this copy, while m_pDepth stays free to be bound as a target.
  f.copyDepth(m_pDepthCopy, m_pDepth);
}

// Mesh decals and decals.
void CutscenePreviewRenderer::drawDecals(Frame& f) {
  rend::Renderer& r = f.r;
  bool bDecals = false;
  if (DecalManager* pDecals = f.m.m_pDecalManager) {
    bool bNormals = false;
    // Runs even when nothing turns out visible, since the decal count tested next must belong to
    // this camera's frustum. The bNormals argument isn't used afterwards.
    pDecals->prepare(f.frustum, m_camera.view, bNormals);
    bDecals = pDecals->m_uVisibleDecalCount != 0;
  }
  const bool bMeshDecals = anyItems(f.set, 0x60000);
  if (bDecals || bMeshDecals) {
    // Both kinds of decal read the normals beneath them while the normals target is bound for
    // writing, so they sample a copy.
    r.copyTexture(m_pNormalCopy, m_normals.getTextureResource());
    bindGBuffer(f);
  }
  if (bMeshDecals) {
    r.setPixelTexture(m_pNormalCopy, 8);
    f.draw(f.uMask & 0x60000, 1);
    r.clearPixelTexture(8);
    // Mesh decals may have changed the normals, so the copy is renewed for the decals that are
    // drawn on top of them.
    if (bDecals) r.copyTexture(m_pNormalCopy, m_normals.getTextureResource());
  }
  if (bDecals) {
    bindGBuffer(f);
    r.setPixelTexture(m_pDepthCopy, 0);
    r.setPixelTexture(m_pNormalCopy, 1);
    f.m.m_pDecalManager->render(r);
    r.clearPixelTextures(2, 0);
  }
  r.clearRenderTargets();
}

// The lights this camera sees, without shadows: full-screen lighting at low quality, then the point
// and spot light volumes.
void CutscenePreviewRenderer::drawLighting(Frame& f) {
  rend::Renderer& r = f.r;
  const Mat4& view = m_camera.view;
  rend::LightManager* pLights = f.m.m_pLightManager.get();
  bool bAmbient = false;
  // The last column of the inverted view is the camera's world position, the value that setView
  // was given.
  const Vec3 cameraPosition = Vec3(glm::inverse(glm::mat4(view))[3]);
  if (pLights) {
    pLights->prepareLights(f.frustum, f.iMode == 2 ? f.set.writtenCulling() : nullptr, view, cameraPosition,
                           false);
    pLights->bindLightBuffer();
    bAmbient = pLights->hasAmbientLights();
  }

  TextureResource* arrGBuffer[4] = {m_diffuseGlow.getTextureResource(), m_normals.getTextureResource(),
                                    m_reflectGlossMaterial.getTextureResource(), m_pDepthCopy};
  r.setPixelTextures(arrGBuffer, 4, 0);
  DefineList defines;
  defines.add("PS_SHADER_QUALITY_LOW");
  const bool bCamera = f.context.fCameraLightIntensity > 0.0f;
  if (bAmbient) defines.add("PS_AMBIENT_LIGHT");
  if (bCamera) defines.add("PS_CAMERA_LIGHT");
  f.bind({m_lightAccumulation.getRenderTarget()}, nullptr);
  // Outside scene mode 2 the full-screen pass always runs, with a directional light and shadows
  // off. In mode 2 it runs only if there is ambient or camera light to add; otherwise the target
  // keeps its cleared black.
  if (f.iMode != 2) {
    defines.add("PS_DIRECTIONAL_LIGHT");
    defines.add("PS_SHADOW_QUALITY_OFF");
    r.setPixelTexture(f.m.getLightColorMap(), 4);
    defines.applySorted(m_lightMainDesc.vecDefines);
    r.drawFullscreenShader(m_lightMainDesc, 1, 26, 8);
    r.clearPixelTexture(4);
  } else if (bAmbient || bCamera) {
    defines.applySorted(m_lightMainDesc.vecDefines);
    r.drawFullscreenShader(m_lightMainDesc, 1, 26, 8);
  }

  if (pLights && f.context.pSettings && f.context.pSettings->bDynamicLights != 0 && pLights->hasLights()) {
    // The light volumes are drawn against the real depth, while their shader reads the copy from
    // slot 3 of the G-buffer inputs.
    f.bind({m_lightAccumulation.getRenderTarget()}, m_pDepth);
    r.setPixelTextures(arrGBuffer, 4, 0);
    pLights->drawLightVolumes(r, "PS_SHADER_QUALITY_LOW", false, "");
  }
  r.clearRenderTargets();
  r.clearPixelTextures(5, 0);
}

// Composition with fog; picks the cube map the later passes reflect.
void CutscenePreviewRenderer::compose(Frame& f) {
  rend::Renderer& r = f.r;
  const int32_t iMode = f.iMode;
  f.bind({m_result.getRenderTarget()}, m_pDepth);
  TextureResource* arrInputs[5] = {m_diffuseGlow.getTextureResource(), m_normals.getTextureResource(),
                                   m_reflectGlossMaterial.getTextureResource(), m_pDepthCopy,
                                   m_lightAccumulation.getTextureResource()};
  r.setPixelTextures(arrInputs, 5, 0);
  const EnvironmentSettings& env = f.fs.m_environment;
  DefineList composition;
  // The first match wins: the no-fog setting, then custom fog, then the scene mode. Custom fog
  // adds the vertical part only when its opacity is above about 1.2e-7, in effect above zero.
  // Outdoor fog is the one case that needs the fog colour map in slot 5.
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
    r.setPixelTexture(f.m.m_pFogColorMap, 5);
  }
  composition.add("PS_REFLECTION_SIMPLE");
  f.pCubeMap = f.m.m_cubeMapLibrary.getCubeMap(iMode >= 1 && iMode <= 3 ? "challenge_indoor" : "legacy_flat");
  // Falls back to the scene's cube map if the library has none of that name. The choice stays in
  // the Frame, since the forward, water and glass passes reflect the same map.
  if (f.pCubeMap == nullptr) f.pCubeMap = f.m.getSceneCubeMap();
  r.setPixelTexture(f.pCubeMap, 6);
  composition.applySorted(m_compositionDesc.vecDefines);
  r.drawFullscreenShader(m_compositionDesc, 1, 26, 8);
  r.clearPixelTextures(7, 0);
}

// The forward queue and the sky.
void CutscenePreviewRenderer::drawForward(Frame& f) {
  bindColourPair(f);
  if (!f.set.bucket(41).isEmpty()) {
    f.r.setPixelTexture(f.pCubeMap, 6);
    f.draw(f.uMask & 0x20000000000ull, 2);
    f.r.clearPixelTexture(6);
  }
  // Drawn after the composition and the forward queue into the targets bound above, and in scene
  // mode 0 only.
  if (f.iMode == 0 && !f.fs.skipSky() && f.m.m_pSky) f.m.m_pSky->draw(f.r);
}

// The translucent buckets: water (23, 24) and glass (19, 20, 21), in the main frame's order of depth
// passes, colour passes and the water's copy of what lies behind it.
void CutscenePreviewRenderer::drawTranslucent(Frame& f) {
  const bool bWater = anyItems(f.set, 0x1800000), bGlass = anyItems(f.set, 0x380000);
  if (!bWater && !bGlass) return;
  rend::Renderer& r = f.r;
  const uint64_t uMask = f.uMask;
  if (bWater) {
    f.bind({}, m_pDepth);
    f.presets({23, 24}, 55);
    f.draw(uMask & 0x1800000, 0);
  }
  if (bGlass) {
    f.bind({}, m_pDepth);
    f.presets({19, 20, 22}, 29);
    f.draw(uMask & 0x580000, 0);
  }
  // Must come before the passes below: it draws what is seen through the water, then the water
  // itself, and leaves m_pDepthCopy changed for the shaders that sample it from here on.
  if (bWater) drawWater(f);
  bindColourPair(f);
  r.setPixelTexture(m_pDepthCopy, 7);
  f.presets({38}, 21);
  f.presets({25}, 20);
  f.draw(kOverlayBuckets & uMask, 2);
  r.clearPixelTexture(7);
  r.setPixelTexture(m_pDepthCopy, 7);
  f.presets({19, 20, 21}, 30);
  // Glass is coloured in two passes over the same buckets: pass 5 reads the depth copy, pass 6 the
  // cube map and the light colour map.
  f.draw(uMask & 0x380000, 5);
  r.clearPixelTexture(7);
  r.setPixelTexture(f.pCubeMap, 6);
  r.setPixelTexture(f.m.getLightColorMap(), 9);
  f.presets({19, 20, 21}, 31);
  f.draw(uMask & 0x380000, 6);
  r.clearPixelTexture(6);
  r.clearPixelTexture(9);
  // The presets are kept in the Frame, so they are put back to 0 to keep these choices out of
  // later draws.
  f.presets({19, 20, 21, 22, 23, 24, 25, 38}, 0);
}

// Under water: the overlays and glass seen through it, then the water over a copy of what lies
// behind it.
void CutscenePreviewRenderer::drawWater(Frame& f) {
  rend::Renderer& r = f.r;
  const uint64_t uMask = f.uMask;
  TextureResource* pLightColorMap = f.m.getLightColorMap();
  bindColourPair(f);
  r.setPixelTexture(m_pDepthCopy, 7);
  f.presets({38}, 24);
  f.presets({25}, 23);
  f.draw(kOverlayBuckets & uMask, 2);
  r.clearPixelTexture(7);
  // The reverse of Frame::copyDepth: the copy, which has no water or glass in it yet, is the
  // source, and the main depth, which has been through their depth passes, is the target.
  f.bind({}, m_pDepth);
  r.setPixelTexture(m_pDepthCopy, 0);
  r.drawFullscreenShader(m_copyDepthDesc, 0, 2, 18);
  r.clearPixelTexture(0);
  f.presets({19, 20, 22}, 25);
  f.draw(uMask & 0x580000, 0);
  bindColourPair(f);
  r.setPixelTexture(m_pDepthCopy, 7);
  f.presets({19, 20, 21}, 26);
  f.draw(uMask & 0x380000, 5);
  r.clearPixelTexture(7);
  r.setPixelTexture(f.pCubeMap, 6);
  r.setPixelTexture(pLightColorMap, 9);
  f.presets({19, 20, 21}, 27);
  f.draw(uMask & 0x380000, 6);
  r.clearPixelTexture(6);
  r.clearPixelTexture(9);
  // m_result is still bound as a colour target and is about to be the source of a copy, so it is
  // unbound first.
  r.clearRenderTargets();
  // The water shader reads the picture behind the surface while it writes to m_result, so it needs
  // this copy. It must be taken after the overlays and glass above, or they would be missing from
  // the view through the water.
  r.copyTexture(m_temp.getTextureResource(), m_result.getTextureResource());
  f.bind({}, m_pDepth);
  f.presets({23, 24}, 56);
  f.draw(uMask & 0x1800000, 0);
  bindColourPair(f);
  TextureResource* arrWater[4] = {m_temp.getTextureResource(), f.pCubeMap, m_pDepthCopy, f.m.m_pFogColorMap};
  // Four textures from slot 5 on: the picture behind in 5, the cube map in 6, the depth copy in 7
  // and the fog colour map in 8.
  r.setPixelTextures(arrWater, 4, 5);
  f.presets({23, 24}, 54);
  f.draw(uMask & 0x1800000, 7);
  r.clearPixelTextures(4, 5);
  // Draws the water into the depth copy too, so that the glass and overlay shaders that run later
  // sample a depth that has had the water pass. Slot 7 had to be cleared first, because the copy
  // is now the target.
  f.bind({}, m_pDepthCopy);
  f.presets({23, 24}, 56);
  f.draw(uMask & 0x1800000, 0);
  f.bind({}, m_pDepth);
  f.presets({19, 20, 22}, 28);
  f.draw(uMask & 0x580000, 0);
}

// The overlays last.
void CutscenePreviewRenderer::drawOverlays(Frame& f) {
  bindColourPair(f);
  f.r.setPixelTexture(m_pDepthCopy, 7);
  f.params.arrStatePresets[38] = 34;
  f.params.arrStatePresets[25] = 33;
  f.draw(kOverlayBuckets & f.uMask, 2);
  f.params.arrStatePresets[38] = 0;
  f.params.arrStatePresets[25] = 0;
  f.r.clearPixelTexture(7);
  // Unbinds m_result, so that the owner's window can sample it as a texture.
  f.r.clearRenderTargets();
  if (f.m.m_pPerframeRenderingBuffer) f.m.m_pPerframeRenderingBuffer->unbind(12);
}
