#include "renderer/VisualizationInstanceBatch.h"

#include "Resources/BufferResource.h"
#include "Resources/ResourceManager.h"
#include "core/Assert.h"
#include "core/Log.h"
#include "renderer/RenderStateManager.h"
#include "renderer/Renderable.h"
#include "renderer/RenderableUtil.h"
#include "renderer/TransformManager.h"

#include <bit>
#include <cstring>
#include <new>

namespace {

RenderableList* sceneList(const rend::Renderable& renderable) {
  if (g_rigworkRenderStateManager == nullptr || renderable.m_eScene >= RenderStateManager::Scene_COUNT)
    return nullptr;
  return g_rigworkRenderStateManager->getRenderableList(renderable.m_eScene);
}

void unlist(rend::Renderable& renderable) {
  if (RenderableList* pList = sceneList(renderable)) pList->removeRenderable(&renderable);
}

} // namespace

bool VisualizationInstanceBatch::Batch::add(const VisualizationInstance& instance) {
  if (m_uCount >= kMaxInstances) {
    if (!m_bRefusedThisFrame)
      RW_LOG_ERROR("Visualisation instance batch page ", m_uIndex, " is full (", kMaxInstances,
                   " instances): the rest of this frame's instances are refused");
    m_bRefusedThisFrame = true;
    return false;
  }
  if (m_uCount >= m_uCapacity) {
    const uint32_t uCapacity = std::min<uint32_t>(std::bit_ceil(m_uCount + 1), kMaxInstances);
    std::unique_ptr<VisualizationInstance[]> pGrown(new (std::nothrow) VisualizationInstance[uCapacity]());
    if (!pGrown) {
      RW_LOG_ERROR("Linear memory allocation failed (", uint64_t(uCapacity) * kStride,
                   ", VisualizationInstanceBatch, ", __LINE__, ")");
      return false;
    }
    if (m_uCount > 0) std::memcpy(pGrown.get(), m_pInstances.get(), size_t(m_uCount) * kStride);
    m_pInstances = std::move(pGrown);
    m_uCapacity = uCapacity;
  }
  VisualizationInstance& stored = m_pInstances[m_uCount++];
  stored = instance;
  stored.uTransformSlot = uint16_t(instance.uTransformSlot & 1023u);
  return true;
}

VisualizationInstanceBatch::~VisualizationInstanceBatch() { destroy(); }

std::unique_ptr<VisualizationInstanceBatch::Batch>
VisualizationInstanceBatch::makeBatch(uint32_t uPage) const {
  auto pBatch = std::make_unique<Batch>();
  pBatch->m_uIndex = uPage;
  rend::RenderableLoadOptions options;
  options.eCategory = MaterialCategory_PartsFulltransform;
  pBatch->m_pRenderable = RenderableUtil::loadRenderable(m_strRenderable, options);
  if (!pBatch->m_pRenderable) {
    RW_ASSERT_TEXT("m_pRenderable");
    return pBatch;
  }
  rend::Renderable& renderable = *pBatch->m_pRenderable;
  renderable.m_uPassMask = m_uRenderQueueMask;
  if (!renderable.m_vecLods.empty() && !renderable.m_vecLods[0].m_vecSubMeshes.empty()) {
    std::vector<TextureResource*>& vecTextures = renderable.m_vecLods[0].m_vecSubMeshes[0].m_vecTextures;
    // A first sub-mesh without textures takes the batch's as its first.
    if (vecTextures.empty())
      vecTextures.push_back(m_pTexture);
    else
      vecTextures[0] = m_pTexture;
  }
  pBatch->m_uCapacity = kInitialCapacity;
  pBatch->m_pInstances.reset(new (std::nothrow) VisualizationInstance[kInitialCapacity]());
  if (!pBatch->m_pInstances) {
    RW_LOG_ERROR("Linear memory allocation failed (", kInitialCapacity * kStride,
                 ", VisualizationInstanceBatch, ", __LINE__, ")");
    pBatch->m_uCapacity = 0;
  }
  if (g_rigworkResourceManager != nullptr)
    pBatch->m_pInstanceBuffer = g_rigworkResourceManager->createBuffer(
        nullptr, uint64_t(kInitialCapacity) * kStride, kStride, resource::BufferType_Vertex,
        "MeshInstanceBatch", resource::BufferUsage_Dynamic);
  if (pBatch->m_pInstanceBuffer == nullptr) RW_ASSERT_TEXT("m_pInstanceBuffer");
  renderable.m_uFlags |= rend::RenderableFlag_InstanceBuffer;
  renderable.m_pInstanceBuffer = pBatch->m_pInstanceBuffer;
  renderable.m_uInstanceCount = 0;
  BufferResource* pPage =
      g_rigworkTransformManager != nullptr ? g_rigworkTransformManager->getPageBuffer(uPage) : nullptr;
  BufferResource* pColour = g_rigworkRenderStateManager != nullptr
                                ? g_rigworkRenderStateManager->getVisualizationColorBuffer(m_uColorIndex)
                                : nullptr;
  for (rend::RenderableLod& lod : renderable.m_vecLods)
    for (rend::RenderableSubMesh& subMesh : lod.m_vecSubMeshes) {
      if (subMesh.m_pMaterial == nullptr) continue;
      if ((subMesh.m_pMaterial->uFlags & 0x200) && pPage != nullptr) subMesh.setConstantBuffer(pPage);
      if ((subMesh.m_pMaterial->uRenderQueueMask & kVisualizationQueues) && pColour != nullptr)
        subMesh.setConstantBuffer(pColour);
    }
  return pBatch;
}

bool VisualizationInstanceBatch::addInstance(const VisualizationInstance& instance) {
  const uint32_t uPage = uint32_t(instance.uTransformSlot) >> 10;
  if (uPage >= m_vecBatches.size()) m_vecBatches.resize(size_t(uPage) + 1);
  std::unique_ptr<Batch>& pBatch = m_vecBatches[uPage];
  if (!pBatch) pBatch = makeBatch(uPage);
  if (!pBatch) {
    RW_ASSERT_TEXT("pBatch");
    return false;
  }
  return pBatch->add(instance);
}

void VisualizationInstanceBatch::hide() {
  for (const std::unique_ptr<Batch>& pBatch : m_vecBatches) {
    if (!pBatch) continue;
    pBatch->m_uCount = 0;
    pBatch->m_bRefusedThisFrame = false;
    if (!pBatch->m_pRenderable) {
      RW_ASSERT_TEXT("m_pRenderable");
      continue;
    }
    unlist(*pBatch->m_pRenderable);
    pBatch->m_pRenderable->m_uInstanceCount = 0;
  }
}

void VisualizationInstanceBatch::submit() {
  for (const std::unique_ptr<Batch>& pBatch : m_vecBatches) {
    if (!pBatch || pBatch->m_uCount == 0 || !pBatch->m_pRenderable) continue;
    rend::Renderable& renderable = *pBatch->m_pRenderable;
    BufferResource* pBuffer = pBatch->m_pInstanceBuffer;
    if (pBuffer == nullptr) {
      unlist(renderable);
      continue;
    }
    const uint64_t uBytes = uint64_t(pBatch->m_uCount) * kStride;
    if (uBytes > pBuffer->getBufferSize()) {
      if (uBytes > kMaxBytes) {
        unlist(renderable);
        continue;
      }
      const bool bSuccess =
          g_rigworkResourceManager != nullptr &&
          g_rigworkResourceManager->recreateBuffer(pBuffer, nullptr, uint64_t(pBatch->m_uCapacity) * kStride,
                                                   kStride, 0, resource::BufferUsage_Dynamic);
      if (!bSuccess) {
        RW_ASSERT_TEXT("bSuccess");
        unlist(renderable);
        continue;
      }
    }
    pBuffer->writeData(pBatch->m_pInstances.get(), uBytes);
    renderable.m_uFlags |= rend::RenderableFlag_InstanceBuffer;
    renderable.m_pInstanceBuffer = pBuffer;
    renderable.m_uInstanceCount = pBatch->m_uCount;
    if (RenderableList* pList = sceneList(renderable)) pList->addRenderable(&renderable);
  }
}

void VisualizationInstanceBatch::destroy() {
  hide();
  for (std::unique_ptr<Batch>& pBatch : m_vecBatches) {
    if (!pBatch) continue;
    pBatch->m_pInstances.reset();
    if (pBatch->m_pRenderable) {
      pBatch->m_pRenderable->m_pInstanceBuffer = nullptr;
      pBatch->m_pRenderable->destroy();
    }
    if (pBatch->m_pInstanceBuffer != nullptr && g_rigworkResourceManager != nullptr)
      g_rigworkResourceManager->destroyBuffer(pBatch->m_pInstanceBuffer);
    pBatch->m_pInstanceBuffer = nullptr;
    pBatch->m_pRenderable.reset();
    pBatch.reset();
  }
  m_vecBatches.clear();
  m_strRenderable.clear();
}
