/*
 * Implements the particle draw device on top of the renderer, the resource manager and the
 * pipeline cache, and gives the frame its entry points for world and GUI particles. Atlases,
 * buffers and pipelines cross the interface as untyped pointers, so each must come back to the
 * kind of method that made it. A frame runs prepare, then one or more draws, then release; the
 * scene fills its instance buffer and issues its draws back through the one shared instance. The
 * renderer and the frame's textures are borrowed state that those draws have in common. Without a
 * scene on a device the entry points draw nothing.
 */
#include "renderer/ParticleRendering.h"

#include "Resources/BufferResource.h"
#include "Resources/MaterialManager.h"
#include "Resources/ResourceManager.h"
#include "core/Assert.h"
#include "effect/ParticleScene.h"
#include "effect/ParticleSystemManager.h"
#include "platform/gpu/GpuContext.h"
#include "renderer/RenderQueue.h"
#include "renderer/RenderStateManager.h"
#include "renderer/Renderer.h"
#include "renderer/TextureArrayAtlasPacker.h"
#include "renderer/dx11/Pipeline.h"
#include "renderer/dx11/d3d11_device.h"

#include <algorithm>

namespace rend {

namespace {

constexpr const char* kParticleShader = "$GAME_DATA/Shaders/hlsl/forward_particles.glsl";
// The fixed blend states of the two special lists (the device's table).
constexpr uint8_t kSubtractBlend = 7; // zero, inverse source colour; alpha one, zero
constexpr uint8_t kMultiplyBlend = 3; // destination colour, one; alpha one, zero

// The handle carries no type, so the cast is right only for a pointer that createTechniqueBuffer
// or borrowInstanceBuffer returned.
BufferResource* buffer(void* p) { return static_cast<BufferResource*>(p); }
TextureArrayAtlasPacker* atlas(void* p) { return static_cast<TextureArrayAtlasPacker*>(p); }

} // namespace

ParticleRendering::ParticleRendering() = default;

ParticleRendering::~ParticleRendering() = default;

ParticleRendering& ParticleRendering::getInstance() {
  static ParticleRendering s_instance;
  return s_instance;
}

// A renderer that was set wins; after releaseWorldParticles has cleared it, the render state
// manager's is used. The result is null when neither exists, so every caller tests it.
Renderer* ParticleRendering::renderer() const {
  if (m_pRenderer) return m_pRenderer;
  return g_rigworkRenderStateManager ? g_rigworkRenderStateManager->getRenderer() : nullptr;
}

// The textures are kept as plain pointers and not owned, so they must outlive the draws that
// follow, until releaseWorldParticles sets them back to null.
void ParticleRendering::setFrameInputs(bool bAmbientLight, TextureResource* pShadowMap,
                                       TextureResource* pDepthCopy) {
  m_bAmbientLight = bAmbientLight;
  m_pShadowMap = pShadowMap;
  m_pDepthCopy = pDepthCopy;
}

// ---- the atlas ----

void* ParticleRendering::createAtlas() {
  return new TextureArrayAtlasPacker("ParticlesTextureAtlas", 4096, 4);
}

uint64_t ParticleRendering::addAtlasImage(void* pAtlas, const std::string& sPath) {
  return pAtlas ? atlas(pAtlas)->addImage(sPath) : 0;
}

// arrRect receives the origin and then the size, not two corners: u 0.25 with width 0.5 ends at
// 0.75. On a null atlas or an unknown key the outputs stay untouched, so the result has to be
// tested first.
bool ParticleRendering::findAtlasImage(const void* pAtlas, uint64_t uKey, float (&arrRect)[4],
                                       int32_t& iPage) const {
  const AtlasImage* pImage =
      pAtlas ? static_cast<const TextureArrayAtlasPacker*>(pAtlas)->find(uKey) : nullptr;
  if (!pImage) return false;
  arrRect[0] = pImage->fU;
  arrRect[1] = pImage->fV;
  arrRect[2] = pImage->fUWidth;
  arrRect[3] = pImage->fVHeight;
  iPage = pImage->iLayer;
  return true;
}

bool ParticleRendering::buildAtlas(void* pAtlas) { return pAtlas && atlas(pAtlas)->build(); }

// The packer gives its texture back to the resource manager as it goes.
void ParticleRendering::releaseAtlas(void* pAtlas) { delete atlas(pAtlas); }

// ---- buffers ----

void* ParticleRendering::createTechniqueBuffer(uint32_t uBytes) {
  // Null is an ordinary answer here: writing, binding and releasing all skip a null handle, so a
  // run without graphics needs no special case.
  if (!g_rigworkResourceManager || !D3D11Device::getInstance()) return nullptr;
  return g_rigworkResourceManager->createBuffer(nullptr, uBytes, 0, resource::BufferType_Constant,
                                                "CB_TECHNIQUEDATA", resource::BufferUsage_Default);
}

void ParticleRendering::writeTechniqueBuffer(void* pBuffer, const void* pData, uint32_t uBytes) {
  if (pBuffer && buffer(pBuffer)->getBuffer()) buffer(pBuffer)->getBuffer()->updateSubresource(pData, uBytes);
}

void ParticleRendering::releaseTechniqueBuffer(void* pBuffer) {
  if (pBuffer && g_rigworkResourceManager) g_rigworkResourceManager->destroyBuffer(buffer(pBuffer));
}

// The buffer is on loan and goes back through returnInstanceBuffer, not through the destroy call
// that technique buffers take.
void* ParticleRendering::borrowInstanceBuffer(uint32_t uBytes, uint32_t uStride) {
  if (!g_rigworkResourceManager || !D3D11Device::getInstance()) return nullptr;
  return g_rigworkResourceManager->borrowBuffer(uBytes, uStride, resource::BufferType_Vertex);
}

uint8_t* ParticleRendering::mapInstanceBuffer(void* pBuffer) {
  if (!pBuffer || !buffer(pBuffer)->getBuffer()) return nullptr;
  void* pData = nullptr;
  uint32_t uPitch = 0;
  // Write-discard drops the former contents, so every instance that will be drawn has to be
  // written again after each map. Null means that nothing was mapped.
  if (buffer(pBuffer)->getBuffer()->map(&pData, &uPitch, uint32_t(gpu::MapType::WriteDiscard)) !=
      DeviceResult::Ok)
    return nullptr;
  return static_cast<uint8_t*>(pData);
}

void ParticleRendering::unmapInstanceBuffer(void* pBuffer) {
  if (pBuffer && buffer(pBuffer)->getBuffer()) buffer(pBuffer)->getBuffer()->unmap();
}

void ParticleRendering::returnInstanceBuffer(void* pBuffer) {
  if (pBuffer && g_rigworkResourceManager) g_rigworkResourceManager->returnBorrowedBuffer(buffer(pBuffer));
}

// ---- drawing ----

namespace {
// Finding, preparing and polling all build their description here, so equal defines ask for the
// same shader. A field set in only one of those paths could make the lookup miss what was
// prepared.
ShaderDesc particleShaderDesc(const std::vector<std::string>& vecDefines) {
  ShaderDesc desc;
  desc.sVertexShader = "mainVS";
  desc.sPixelShader = "mainPS";
  desc.sPath = kParticleShader;
  desc.vecDefines = vecDefines;
  desc.vecInputElements = MaterialManager::particleLayout();
  return desc;
}
} // namespace

// The particle variants compile when particles first need them; a software rasteriser takes
// seconds for one, longer than a connection waits for a silent peer, so the frame does not wait.
const void* ParticleRendering::findPipeline(const std::vector<std::string>& vecDefines) {
  return PipelineCache::findReadyPipeline(particleShaderDesc(vecDefines));
}

bool ParticleRendering::isCompiling(const std::vector<std::string>& vecDefines) {
  return PipelineCache::isCompiling(particleShaderDesc(vecDefines));
}

void ParticleRendering::preparePipelines(const std::vector<std::vector<std::string>>& vecDefineLists) {
  std::vector<ShaderDesc> vecDescs;
  vecDescs.reserve(vecDefineLists.size());
  for (const std::vector<std::string>& vecDefines : vecDefineLists)
    vecDescs.push_back(particleShaderDesc(vecDefines));
  PipelineCache::startOnDemand(vecDescs);
}

// A load frame completes a few compiles: it stays short enough for the loading screen to move and
// for the connections to be answered.
bool ParticleRendering::completePreparedPipelines() { return PipelineCache::completeStarted(4); }

void ParticleRendering::waitForPreparedPipelines() { PipelineCache::waitForStarted(); }

const void* ParticleRendering::getPreviewPipeline() {
  return g_rigworkMaterialManager ? g_rigworkMaterialManager->m_pParticlePreviewPipeline : nullptr;
}

void ParticleRendering::applyRenderState(uint32_t uIndex) { applyRenderQueueState(uIndex); }

// Slot 0 takes the atlas, 1 the shadow map, 2 the depth copy and 3 the fog. A preview goes without
// shadow and fog but keeps the depth copy.
void ParticleRendering::bindTextures(const void* pAtlas, bool bPreview, void* pFogTexture) {
  Renderer* pRenderer = renderer();
  if (!pRenderer) return;
  TextureResource* pAtlasTexture =
      pAtlas ? static_cast<const TextureArrayAtlasPacker*>(pAtlas)->getTexture() : nullptr;
  TextureResource* arrTextures[4] = {pAtlasTexture, bPreview ? nullptr : m_pShadowMap, m_pDepthCopy,
                                     bPreview ? nullptr : static_cast<TextureResource*>(pFogTexture)};
  // Slot 3 is touched only when there is fog to bind: a world draw with fog covers 4 slots, while
  // a preview or a draw without fog covers 3 and leaves slot 3 as it was. Within the count a
  // missing texture clears its slot, so a binding from an earlier draw is not sampled in its
  // place.
  const uint32_t uCount = !bPreview && pFogTexture ? 4 : 3;
  for (uint32_t i = 0; i < uCount; ++i)
    if (arrTextures[i])
      pRenderer->setPixelTexture(arrTextures[i], i);
    else
      pRenderer->clearPixelTexture(i);
}

void ParticleRendering::bindBuffers(void* pInstanceBuffer, void* pTechniqueBuffer) {
  Renderer* pRenderer = renderer();
  if (pInstanceBuffer) {
    buffer(pInstanceBuffer)->bind(0);
    // The bind above goes past the renderer, whose record of bound buffers is then out of date;
    // without this call it could skip a bind it believes already done.
    if (pRenderer) pRenderer->forgetBoundBuffers();
  }
  // Both binds use index 0 without a clash, because vertex and constant buffers have separate
  // slots in Direct3D 11.
  if (pTechniqueBuffer) buffer(pTechniqueBuffer)->bind(0);
}

void ParticleRendering::setStripTopology(bool bStrip) {
  if (Renderer* pRenderer = renderer()) pRenderer->setTopology(bStrip ? 2 : 0);
}

// pPipeline must come from findPipeline or getPreviewPipeline, since the cast relies on that type.
void ParticleRendering::bindPipeline(const void* pPipeline) {
  if (Renderer* pRenderer = renderer())
    pRenderer->bindShaders(static_cast<const Pipeline*>(pPipeline), false);
}

// Subtract is the one value tested; any other gets the multiply state, so a further blend needs
// its own case here.
void ParticleRendering::setBlend(Blend eBlend) {
  if (D3D11Device* pDevice = D3D11Device::getInstance())
    pDevice->setBlendState(eBlend == Blend::Subtract ? kSubtractBlend : kMultiplyBlend, nullptr);
}

// uFirst is an offset into the bound instance buffer, which lets several draws share one fill:
// uFirst 100 with uCount 20 draws instances 100 to 119.
void ParticleRendering::drawInstances(uint32_t uVertices, uint32_t uCount, uint32_t uFirst) {
  if (D3D11Device* pDevice = D3D11Device::getInstance())
    pDevice->getContext()->drawInstanced(uVertices, uCount, 0, uFirst);
}

// Covers the four slots that bindTextures can fill, so none of them is still bound as an input
// when a later pass renders to it.
void ParticleRendering::clearTextures() {
  if (Renderer* pRenderer = renderer()) pRenderer->clearPixelTextures(4, 0);
}

// ---- the frame's calls ----

namespace {

// A scene without a draw device counts as absent, so the entry points below need to test only one
// pointer.
ParticleScene* worldScene() {
  ParticleSystemManager* pManager = g_rigworkParticleSystemManager;
  ParticleScene* pScene = pManager ? pManager->getParticleScene(0) : nullptr;
  return pScene && pScene->getDrawDevice() ? pScene : nullptr;
}

ParticleScene* guiScene() {
  ParticleSystemManager* pManager = g_rigworkParticleSystemManager;
  ParticleScene* pScene = pManager ? pManager->getParticleScene(3) : nullptr;
  return pScene && pScene->getDrawDevice() ? pScene : nullptr;
}

} // namespace

void prepareWorldParticles(Renderer& renderer, int32_t iParticleLevel) {
  ParticleScene* pScene = worldScene();
  if (!pScene) return;
  // The level is clamped while still signed, so -1 becomes 0 and 5 becomes 2; cast first, -1 would
  // turn into 4294967295 and end up as the top level.
  pScene->m_uQuality = uint32_t(std::clamp(iParticleLevel, 0, 2));
  ParticleRendering::getInstance().setRenderer(&renderer);
  pScene->prepareInstances();
}

// Needs the instances that prepareWorldParticles filled. The renderer is set on each call because
// the GUI scene's calls set it on the same instance.
void drawWorldParticles(Renderer& renderer, uint32_t uRenderState, bool bHighestQuality,
                        TextureResource* pFogTexture) {
  ParticleScene* pScene = worldScene();
  if (!pScene) return;
  ParticleRendering::getInstance().setRenderer(&renderer);
  pScene->draw(uRenderState, bHighestQuality, pFogTexture);
}

// The inputs are dropped even when there is no world scene, so those of a frame that drew nothing
// do not linger either.
void releaseWorldParticles() {
  if (ParticleScene* pScene = worldScene()) pScene->releaseInstances();
  // The frame's shadow map and depth copy, and its renderer, end with the frame: a later draw
  // (the next frame's, a preview's, another render state's) must not bind what may be gone.
  ParticleRendering& rendering = ParticleRendering::getInstance();
  rendering.setFrameInputs(false, nullptr, nullptr);
  rendering.setRenderer(nullptr);
}

void prepareGuiParticles(Renderer& renderer) {
  if (ParticleScene* pScene = guiScene()) {
    ParticleRendering::getInstance().setRenderer(&renderer);
    pScene->prepareInstances();
  }
}

// Takes the scene's preview path rather than draw, so no quality flag or fog texture is passed.
void drawGuiParticles(Renderer& renderer, uint32_t uRenderState) {
  if (ParticleScene* pScene = guiScene()) {
    ParticleRendering::getInstance().setRenderer(&renderer);
    pScene->drawPreview(uRenderState);
  }
}

void releaseGuiParticles() {
  if (ParticleScene* pScene = guiScene()) pScene->releaseInstances();
}

} // namespace rend
