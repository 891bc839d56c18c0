// The two small forward-rendered scenes of the render state manager: the GUI-space scene over the
// back buffer (scene 3) and the previews drawn into a target their canvas has bound (scene 2).
// Both cull one job into queue set 32, fill the per-frame constants with a reduced content and
// draw without G-buffer, lights or post-processing. Main thread.
#include "Resources/BufferResource.h"
#include "Resources/ResourceManager.h"
#include "Resources/TextureResource.h"
#include "core/Assert.h"
#include "core/Log.h"
#include "effect/ParticleScene.h"
#include "effect/ParticleSystemManager.h"
#include "platform/gpu/GpuContext.h"
#include "renderer/Frustum.h"
#include "renderer/ParticleRendering.h"
#include "renderer/RenderStateManager.h"
#include "renderer/Renderer.h"
#include "renderer/dx11/d3d11_device.h"
#include "renderer/dx11/d3d11_texture.h"

#include <glm/gtc/matrix_transform.hpp>

#include <cmath>
#include <cstring>

namespace {

// Index renderGuiScene passes to getParticleScene; without a scene at this index it returns before
// drawing, meshes included.
constexpr uint32_t kGuiParticleScene = 1;

// Packs the values one after another as 4-byte floats from byte uOffset on. There is no bounds
// check, so the caller keeps uOffset plus four bytes per value within 784; the furthest write here
// starts at 224 with four values and ends at 240.
void writeFloats(std::array<uint8_t, 784>& arr, size_t uOffset, std::initializer_list<float> values) {
  for (float f : values) {
    std::memcpy(arr.data() + uOffset, &f, 4);
    uOffset += 4;
  }
}

// A null texture is skipped, so callers can pass a depth target that has not been created. The
// clear value is 0.0, not the common 1.0.
void clearDepth(TextureResource* pTexture) {
  if (pTexture) pTexture->clearDepthStencil(0.0f, 0, 0);
}

// Walks the set bits of the mask from the lowest up, since m &= m - 1 drops the lowest set bit.
// For 0x380000 the candidates are buckets 19, 20 and 21, and if only 20 was written, only that one
// is looked at.
bool anyItems(const rend::RenderQueueSet& set, uint64_t uMask) {
  // A bucket not written since the set's reset is empty.
  for (uint64_t m = uMask & set.writtenBuckets(); m != 0; m &= m - 1)
    if (!set.bucket(std::countr_zero(m)).isEmpty()) return true;
  return false;
}

// A light of the scene's own in place of the world's sun: white (dimmed by the given strength),
// from the given direction (the way it travels), over a soft ambient.
void writeOwnLight(const Mat4& view, const Vec3& direction, std::array<uint8_t, 784>& a,
                   float fStrength = 1.0f) {
  // The normalisation lets callers pass a direction of any length except zero, which has no
  // direction to keep.
  const Vec3 light = glm::normalize(glm::vec3(direction));
  // The mat3 drops the view's translation, so the direction is rotated into view space but not
  // moved.
  const Vec3 lightView = glm::mat3(view) * glm::vec3(light);
  writeFloats(a, 0, {light.x, light.y, light.z});
  writeFloats(a, 16, {lightView.x, lightView.y, lightView.z});
  // fStrength scales this colour alone, while the rows at 208 and 224 keep their values. A
  // strength of 0.38 gives 0.38, 0.3724 and 0.3572.
  writeFloats(a, 32, {1.0f * fStrength, 0.98f * fStrength, 0.94f * fStrength, 1.0f});
  writeFloats(a, 208, {1.0f, 1.0f, 1.0f, 1.0f});
  writeFloats(a, 224, {0.9f, 0.92f, 1.0f, 1.0f});
}

} // namespace

// The reduced constants: the light direction of the scene mode (and in the scene's view), the time,
// the time of day and the palette.
static void writeReducedConstants(RenderStateManager& m, const Mat4& view, std::array<uint8_t, 784>& a,
                                  float fTime, float fTimeOfDay) {
  // The callers hand in an uninitialised array, so whatever is not written below must read as
  // zero. This also wipes earlier content, which is why writeOwnLight has to run after this
  // function; it then replaces both sun directions.
  a.fill(0);
  const Vec3 sun = m.getSunDirection();
  const Vec3 sunView = glm::mat3(view) * glm::vec3(sun);
  writeFloats(a, 0, {sun.x, sun.y, sun.z});
  writeFloats(a, 16, {sunView.x, sunView.y, sunView.z});
  writeFloats(a, 48, {fTime, std::clamp(fTimeOfDay, 0.0f, 1.0f)});
  // The palette fills bytes 272 to 783, exactly up to the end of the 784-byte array, so it cannot
  // grow without enlarging the array and the buffer's layout.
  std::memcpy(a.data() + 272, m.m_characterPalette.data(), 512);
}

// fHeight is the visible height in scene units; the width follows from the window's aspect ratio.
// The solid buckets are drawn first, then bucket 16, then the layered passes for buckets 19 to 22,
// and last buckets 25 and 38 with the particles. Later passes read depth from a copy, so the order
// of copies and draws matters.
void RenderStateManager::renderGuiScene(float fHeight) {
  rend::RenderScene& scene = m_scenes[3];
  // Runs before the device check, so the scene is collected even when nothing can be drawn.
  scene.collect();
  if (!m_pRenderer || !m_pRenderer->getDevice() || !m_pPerframeRenderingBuffer) return;
  const float half = fHeight * 0.5f;
  // Half the visible width. With fHeight 100 on a 1920 by 1080 window, half is 50 and this is
  // about 88.9. The max avoids a division by zero when the window has no height.
  const float a = half * float(m_uWidth) / float(std::max(m_uHeight, 1u));
  // The camera looks along +Y with Z up and is centred on (a, half), so the visible rectangle runs
  // from 0 to 2a in x and from 0 to fHeight in z, with the origin in the lower left corner.
  // Standing 500 units back with a far plane of 1000 shows y from about -500 to 500.
  const Mat4 view(
      glm::lookAt(glm::vec3(a, -500.0f, half), glm::vec3(a, 0.0f, half), glm::vec3(0.0f, 0.0f, 1.0f)));
  const Mat4 projection = Mat4::orthographic(-a, a, -half, half, 0.01f, 1000.0f);
  rend::CullingJob job;
  // The far plane comes before the near plane here and in setViewProjection, the reverse of the
  // orthographic call above.
  Frustum::build(job.cullFrustum, view, projection, 1000.0f, 0.01f, float(m_uHeight));
  job.lodFrustum = job.cullFrustum;
  // Bits 3 to 41, so buckets 0 to 2 are left out of the cull.
  job.renderQueueMask = 0x3FFFFFFFFF8ull;
  job.cullFlags = 44;
  job.lodScale = 1.0f;
  scene.cullJob(&job, &m_queueSets[32], 0);
  ParticleSystemManager* pParticles = g_rigworkParticleSystemManager;
  ParticleScene* pGuiParticles = pParticles ? pParticles->getParticleScene(kGuiParticleScene) : nullptr;
  if (!pGuiParticles) return;
  const rend::RenderQueueSet& set = m_queueSets[32];
  // With neither meshes nor live particles the method leaves before it touches the constants, the
  // depth textures or the render targets.
  if (!anyItems(set, ~0ull) && pGuiParticles->getLiveParticleCount() == 0) return;
  std::array<uint8_t, 784> arrConstants;
  writeReducedConstants(*this, view, arrConstants, m_fTime, m_fTimeOfDay);
  // Meshes over the interface (items shown by their widgets' effects) are lit by a light of their
  // own falling from above the viewer's left into the screen: the world's sun would leave the
  // faces they turn to the viewer dark. Its strength brings a face turned to the viewer to about
  // its own colour (the forward light scales the sun's colour by 2.2 over an ambient of a third):
  // at full strength an orange garment's front reads yellow.
  writeOwnLight(view, Vec3(0.35f, 0.8f, -0.5f), arrConstants, 0.38f);
  m_pPerframeRenderingBuffer->writeData(arrConstants.data(), arrConstants.size());
  m_pPerframeRenderingBuffer->bind(12);
  rend::D3D11Device* pDevice = m_pRenderer->getDevice();
  gpu::Context& context = *pDevice->getContext();
  // The copy is cleared as well because the last pass binds it to slot 7 even when no earlier pass
  // has copied depth into it; it then reads as the clear value.
  clearDepth(m_pDepthStencil);
  clearDepth(m_pDepthStencilCopy);
  m_pRenderer->setTopology(0);
  m_pRenderer->setViewport(0.0f, 0.0f, float(m_uWidth), float(m_uHeight));
  m_pRenderer->setViewProjection(&projection[0][0], &view[0][0], 1000.0f, 0.01f);
  // Binds the back buffer with the first depth view of the given texture, or with no depth at all
  // when the texture is missing or has no view. It is called again after depth copies and after
  // the depth-only target.
  auto backBufferWithDepth = [&](TextureResource* pDepth) {
    gpu::RenderTargetView* pBack = pDevice->getBackBufferView();
    gpu::DepthStencilView* pView = nullptr;
    if (pDepth && pDepth->getTexture() && !pDepth->getTexture()->getDepthStencilViews().empty())
      pView = pDepth->getTexture()->getDepthStencilViews()[0].get();
    context.setRenderTargets(1, &pBack, pView);
  };
  backBufferWithDepth(m_pDepthStencil);
  m_pRenderer->setPixelTexture(m_cubeMapLibrary.getCubeMap("preview"), 6);
  m_pRenderer->setPixelTexture(m_pPreviewLightColorMap, 9);
  rend::QueueDrawParams params;
  params.uVariant = 1;
  // Maps the setting to the range 0 to 2: 0 and 1 give 0, 2 gives 1, and 3 or more gives 2.
  params.uQuality = uint8_t(std::clamp(m_settings.iShaderQuality - 1, 0, 2));
  // Buckets 8 to 11 and 14.
  params.uQueueMask = 0x4F00;
  params.uPermutation = 4;
  m_pRenderer->drawRenderQueue(set, params);
  // Must come before both drawGuiParticles calls; releaseGuiParticles ends the pair after the
  // second.
  rend::prepareGuiParticles(*m_pRenderer);
  if (!set.bucket(16).isEmpty()) {
    // Direct3D 11 does not let a texture be written as depth target and read by a shader at once,
    // so bucket 16 reads the copy in slot 7 while the original stays bound.
    m_pRenderer->copyTexture(m_pDepthStencilCopy, m_pDepthStencil);
    backBufferWithDepth(m_pDepthStencil);
    m_pRenderer->setPixelTexture(m_pDepthStencilCopy, 7);
    params.uQueueMask = 0x10000;
    m_pRenderer->drawRenderQueue(set, params);
    m_pRenderer->clearPixelTexture(7);
  }
  // Tests buckets 19 to 21, while the depth pass inside draws 19, 20 and 22. Bucket 22 is
  // therefore drawn only when one of the other three holds something.
  if (anyItems(set, 0x380000)) {
    // Taken before the depth pass below, so the copy read through slot 7 does not contain the
    // depth of buckets 19, 20 and 22.
    m_pRenderer->copyTexture(m_pDepthStencilCopy, m_pDepthStencil);
    m_pRenderer->setDepthTarget(m_pDepthStencil);
    for (uint32_t q : {19u, 20u, 22u})
      params.arrStatePresets[q] = 29;
    // Permutation 0 is the depth pass, drawn here into the depth target before any colour of these
    // buckets.
    params.uQueueMask = 0x580000;
    params.uPermutation = 0;
    m_pRenderer->drawRenderQueue(set, params);
    backBufferWithDepth(m_pDepthStencil);
    m_pRenderer->setPixelTexture(m_pDepthStencilCopy, 7);
    params.arrStatePresets[38] = 21;
    params.arrStatePresets[25] = 20;
    // Buckets 25 and 38, the two whose presets were just set.
    params.uQueueMask = 0x4002000000ull;
    params.uPermutation = 4;
    m_pRenderer->drawRenderQueue(set, params);
    m_pRenderer->clearPixelTexture(7);
    rend::drawGuiParticles(*m_pRenderer, 19);
    // Buckets 19 to 21 are drawn twice, first with preset 30 and permutation 5, then with preset
    // 31 and permutation 6. The presets stay in params between draws, so each pass has to
    // overwrite them.
    for (uint32_t q : {19u, 20u, 21u})
      params.arrStatePresets[q] = 30;
    params.uQueueMask = 0x380000;
    params.uPermutation = 5;
    m_pRenderer->drawRenderQueue(set, params);
    for (uint32_t q : {19u, 20u, 21u})
      params.arrStatePresets[q] = 31;
    // uQueueMask still holds 0x380000 from the pass before, so the same buckets are drawn again.
    params.uPermutation = 6;
    m_pRenderer->drawRenderQueue(set, params);
  }
  m_pRenderer->setPixelTexture(m_pDepthStencilCopy, 7);
  params.uQueueMask = 0x4002000000ull;
  params.uPermutation = 4;
  m_pRenderer->drawRenderQueue(set, params);
  m_pRenderer->clearPixelTexture(7);
  rend::drawGuiParticles(*m_pRenderer, 32);
  rend::releaseGuiParticles();
  m_pRenderer->clearPixelTexture(6);
  m_pRenderer->clearPixelTexture(9);
  m_pPerframeRenderingBuffer->unbind(12);
  scene.getChangedRegions().clear();
}

// The caller binds the colour target first; only the depth target is set here. Queue set 32 is
// shared with renderGuiScene, so the culled items must be drawn before this returns, as the next
// cull into the set replaces them.
void RenderStateManager::renderPreview(const PreviewRequest& request) {
  ResourceManager* pResources = g_rigworkResourceManager;
  if (!m_pRenderer || !m_pRenderer->getDevice() || !pResources || !m_pPerframeRenderingBuffer) return;
  // One depth pair serves previews of every size and is resized whenever the size differs from the
  // last request: 256, 512, 256 resizes each time. Checking one texture is enough because both are
  // sized together.
  if (!m_pPreviewDepth || m_pPreviewDepth->getWidth() != request.uWidth ||
      m_pPreviewDepth->getHeight() != request.uHeight) {
    if (m_pPreviewDepth && m_pPreviewDepthCopy) {
      m_pPreviewDepth->resizeSystemTexture(request.uWidth, request.uHeight, 1);
      m_pPreviewDepthCopy->resizeSystemTexture(request.uWidth, request.uHeight, 1);
    } else {
      m_pPreviewDepth =
          pResources->createSystemTexture(int32_t(request.uWidth), int32_t(request.uHeight), 1,
                                          resource::TextureResourceLayout_R24G8, 0, 0, "Preview - Depth");
      m_pPreviewDepthCopy = pResources->createSystemTexture(int32_t(request.uWidth), int32_t(request.uHeight),
                                                            1, resource::TextureResourceLayout_R24G8, 0, 0,
                                                            "Preview - Depth Copy");
    }
    UTILS::logText(UTILS::concat("Resized preview depth to ", request.uWidth, "x", request.uHeight),
                   UTILS::LogColour::Progress, UTILS::LogFlag::Default);
  }
  // Drawn before the depth target is bound and the meshes follow, so it lies behind them. It needs
  // its own viewport call because the shared one comes later. Without a background the target
  // keeps its content.
  if (request.pBackground) {
    m_pRenderer->setViewport(0.0f, 0.0f, float(request.uWidth), float(request.uHeight));
    m_pRenderer->setPixelTexture(request.pBackground, 0);
    m_pRenderer->drawFullscreenShader(m_copyShader, 1, 0, 0);
    m_pRenderer->clearPixelTexture(0);
  }
  TextureResource* pCubeMap = m_cubeMapLibrary.getCubeMap(request.sCubeMap);
  // An unknown name is reported, then replaced by the default map so that drawing can go on.
  if (!pCubeMap) {
    RW_ASSERT_TEXT("pCubeMap");
    pCubeMap = m_cubeMapLibrary.getCubeMap("default");
  }
  m_pRenderer->setPixelTexture(pCubeMap, 6);
  m_pRenderer->setPixelTexture(m_pPreviewLightColorMap, 9);
  rend::RenderScene& scene = m_scenes[2];
  scene.collect();
  rend::CullingJob job;
  Frustum::build(job.cullFrustum, request.view, request.projection, request.fFarPlane, request.fNearPlane,
                 request.fTargetHeight);
  job.lodFrustum = job.cullFrustum;
  // Buckets 8 to 11, 14, 16 and 19 to 22, exactly those the passes below draw. A new pass needs
  // its bucket added here too.
  job.renderQueueMask = 0x794F00;
  job.cullFlags = 44;
  job.lodScale = 1.0f;
  scene.cullJob(&job, &m_queueSets[32], 0);
  std::array<uint8_t, 784> arrConstants;
  writeReducedConstants(*this, request.view, arrConstants, m_fTime, m_fTimeOfDay);
  // A preview is lit by a light of its own, not by the world's sun (the request's direction).
  writeOwnLight(request.view, request.lightDirection, arrConstants);
  m_pPerframeRenderingBuffer->writeData(arrConstants.data(), arrConstants.size());
  m_pPerframeRenderingBuffer->bind(12);
  // The copy needs no clear here, since each pass that binds it to slot 7 copies depth into it
  // first.
  clearDepth(m_pPreviewDepth);
  m_pRenderer->setDepthTarget(m_pPreviewDepth);
  m_pRenderer->setTopology(0);
  m_pRenderer->setViewport(0.0f, 0.0f, float(request.uWidth), float(request.uHeight));
  m_pRenderer->setViewProjection(&request.projection[0][0], &request.view[0][0], request.fFarPlane,
                                 request.fNearPlane);
  const rend::RenderQueueSet& set = m_queueSets[32];
  rend::QueueDrawParams params;
  params.uVariant = 1;
  params.uQuality = uint8_t(std::clamp(m_settings.iShaderQuality - 1, 0, 2));
  params.uQueueMask = 0x4F00;
  // The request's pass serves the solid buckets and bucket 16; the layered passes below set
  // permutations of their own.
  params.uPermutation = request.uPass;
  m_pRenderer->drawRenderQueue(set, params);
  if (!set.bucket(16).isEmpty()) {
    m_pRenderer->copyTexture(m_pPreviewDepthCopy, m_pPreviewDepth);
    m_pRenderer->setDepthTarget(m_pPreviewDepth);
    m_pRenderer->setPixelTexture(m_pPreviewDepthCopy, 7);
    params.uQueueMask = 0x10000;
    m_pRenderer->drawRenderQueue(set, params);
    m_pRenderer->clearPixelTexture(7);
  }
  if (anyItems(set, 0x380000)) {
    // As in the GUI scene, the copy is taken before the depth pass, so buckets 19 to 21 are shaded
    // against the depth of what lies behind them.
    m_pRenderer->copyTexture(m_pPreviewDepthCopy, m_pPreviewDepth);
    m_pRenderer->setDepthTarget(m_pPreviewDepth);
    for (uint32_t q : {19u, 20u, 22u})
      params.arrStatePresets[q] = 29;
    params.uQueueMask = 0x580000;
    params.uPermutation = 0;
    m_pRenderer->drawRenderQueue(set, params);
    m_pRenderer->setPixelTexture(m_pPreviewDepthCopy, 7);
    for (uint32_t q : {19u, 20u, 21u})
      params.arrStatePresets[q] = 30;
    params.uQueueMask = 0x380000;
    params.uPermutation = 5;
    m_pRenderer->drawRenderQueue(set, params);
    for (uint32_t q : {19u, 20u, 21u})
      params.arrStatePresets[q] = 31;
    params.uPermutation = 6;
    m_pRenderer->drawRenderQueue(set, params);
    m_pRenderer->clearPixelTexture(7);
  }
  m_pRenderer->clearPixelTexture(6);
  m_pRenderer->clearPixelTexture(9);
  m_pPerframeRenderingBuffer->unbind(12);
  scene.getChangedRegions().clear();
}
