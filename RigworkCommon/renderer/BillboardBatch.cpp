#include "renderer/BillboardBatch.h"

#include "Resources/BufferResource.h"
#include "Resources/MaterialManager.h"
#include "Resources/ResourceManager.h"
#include "core/Assert.h"
#include "core/Log.h"
#include "renderer/RenderStateManager.h"
#include "renderer/Renderable.h"
#include "renderer/TransformManager.h"

#include <bit>
#include <cmath>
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

// The slot within the page: the integer part, its low 10 bits.
float pageSlot(float fSlot) {
  if (!std::isfinite(fSlot)) return 0.0f;
  const int64_t iSlot = static_cast<int64_t>(fSlot);
  return static_cast<float>(static_cast<uint64_t>(iSlot) & 1023u);
}

} // namespace

bool BillboardBatch::Batch::add(const BillboardInstance& instance) {
  if (m_uCount >= kMaxInstances) {
    if (!m_bRefusedThisFrame)
      RW_LOG_ERROR("Billboard batch page ", m_uIndex, " is full (", kMaxInstances,
                   " billboards): the rest of this frame's billboards are refused");
    m_bRefusedThisFrame = true;
    return false;
  }
  if (m_uCount >= m_uCapacity) {
    const uint32_t uCapacity = std::min<uint32_t>(std::bit_ceil(m_uCount + 1), kMaxInstances);
    std::unique_ptr<BillboardInstance[]> pGrown(new (std::nothrow) BillboardInstance[uCapacity]());
    if (!pGrown) {
      RW_LOG_ERROR("Linear memory allocation failed (", uint64_t(uCapacity) * kStride, ", BillboardBatch, ",
                   __LINE__, ")");
      return false;
    }
    if (m_uCount > 0) std::memcpy(pGrown.get(), m_pInstances.get(), size_t(m_uCount) * kStride);
    m_pInstances = std::move(pGrown);
    m_uCapacity = uCapacity;
  }
  BillboardInstance& stored = m_pInstances[m_uCount++];
  stored = instance;
  stored.fTransformSlot = pageSlot(instance.fTransformSlot);
  return true;
}

BillboardBatch::~BillboardBatch() { destroy(); }

void BillboardBatch::init(const std::string& sMaterial, uint64_t uRenderQueueMask, TextureResource* pTexture,
                          BufferResource* pMesh) {
  m_pMaterial = g_rigworkMaterialManager != nullptr
                    ? g_rigworkMaterialManager->getMaterial(MaterialCategory_Billboards, sMaterial)
                    : nullptr;
  if (m_pMaterial == nullptr) RW_ASSERT_TEXT("m_pMaterial");
  m_uRenderQueueMask = uRenderQueueMask;
  m_pTexture = pTexture;
  m_pMesh = pMesh;
}

std::unique_ptr<BillboardBatch::Batch> BillboardBatch::makeBatch(uint32_t uPage) const {
  auto pBatch = std::make_unique<Batch>();
  pBatch->m_uIndex = uPage;
  auto pRenderable = std::make_shared<rend::Renderable>(MaterialCategory_Billboards, 1, 1);
  rend::RenderableSubMesh& subMesh = pRenderable->m_vecLods[0].m_vecSubMeshes[0];
  subMesh.setMaterial(m_pMaterial); // reports a missing one ("pMaterial") and clears the three
  subMesh.m_pVertexBuffer = m_pMesh;
  subMesh.m_uVertexStart = 0;
  if (m_pMesh != nullptr) {
    const uint32_t uStride = m_pMesh->getStride() == 0 ? 1 : m_pMesh->getStride();
    subMesh.m_uVertexCount = static_cast<uint32_t>(m_pMesh->getBufferSize() / uStride);
  }
  subMesh.m_vecTextures.push_back(m_pTexture);
  pRenderable->m_uPassMask = m_uRenderQueueMask;
  if (m_pMaterial != nullptr && (m_pMaterial->uFlags & 0x200) && g_rigworkTransformManager != nullptr) {
    if (BufferResource* pPage = g_rigworkTransformManager->getPageBuffer(uPage))
      subMesh.setConstantBuffer(pPage);
  }
  pBatch->m_uCapacity = kInitialCapacity;
  pBatch->m_pInstances.reset(new (std::nothrow) BillboardInstance[kInitialCapacity]());
  if (!pBatch->m_pInstances) {
    RW_LOG_ERROR("Linear memory allocation failed (", kInitialCapacity * kStride, ", BillboardBatch, ",
                 __LINE__, ")");
    pBatch->m_uCapacity = 0;
  }
  if (g_rigworkResourceManager != nullptr)
    pBatch->m_pInstanceBuffer = g_rigworkResourceManager->createBuffer(
        nullptr, uint64_t(kInitialCapacity) * kStride, kStride, resource::BufferType_Vertex,
        "Billboard InstanceBuffer", resource::BufferUsage_Dynamic);
  if (pBatch->m_pInstanceBuffer == nullptr) RW_ASSERT_TEXT("m_pInstanceBuffer");
  pRenderable->m_uFlags |= rend::RenderableFlag_InstanceBuffer;
  pRenderable->m_pInstanceBuffer = pBatch->m_pInstanceBuffer;
  pRenderable->m_uInstanceCount = 0;
  pBatch->m_pRenderable = std::move(pRenderable);
  return pBatch;
}

BillboardBatch::Batch* BillboardBatch::getBatch(uint32_t uValue) {
  const uint32_t uPage = uValue >> 10;
  if (uPage >= m_vecBatches.size()) m_vecBatches.resize(size_t(uPage) + 1);
  std::unique_ptr<Batch>& pBatch = m_vecBatches[uPage];
  if (!pBatch) pBatch = makeBatch(uPage);
  return pBatch.get();
}

void BillboardBatch::addBillboard(const Vec3& position, const Vec2& size, const Vec4& colour,
                                  uint32_t uTextureIndex) {
  Batch* pBatch = getBatch(0);
  if (pBatch == nullptr) {
    RW_ASSERT_TEXT("pBatch");
    return;
  }
  BillboardInstance instance{};
  instance.vPosition[0] = position.x;
  instance.vPosition[1] = position.y;
  instance.vPosition[2] = position.z;
  instance.uTextureIndex = uTextureIndex;
  instance.arrColour[0] = colour.x;
  instance.arrColour[1] = colour.y;
  instance.arrColour[2] = colour.z;
  instance.arrColour[3] = colour.w;
  instance.vSize[0] = size.x;
  instance.vSize[1] = size.y;
  pBatch->add(instance);
}

void BillboardBatch::hide() {
  for (const std::unique_ptr<Batch>& pBatch : m_vecBatches) {
    if (!pBatch) continue;
    pBatch->m_uCount = 0;
    pBatch->m_bRefusedThisFrame = false;
    if (!pBatch->m_pRenderable) continue;
    unlist(*pBatch->m_pRenderable);
    pBatch->m_pRenderable->m_uInstanceCount = 0;
  }
}

void BillboardBatch::submit() {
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
        // Nothing to write into that is large enough: the page sits this frame out.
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

void BillboardBatch::destroy() {
  hide();
  for (std::unique_ptr<Batch>& pBatch : m_vecBatches) {
    if (!pBatch) continue;
    if (pBatch->m_pRenderable) {
      pBatch->m_pRenderable->m_pInstanceBuffer = nullptr;
      pBatch->m_pRenderable->destroy();
    }
    pBatch->m_pInstances.reset();
    if (pBatch->m_pInstanceBuffer != nullptr && g_rigworkResourceManager != nullptr)
      g_rigworkResourceManager->destroyBuffer(pBatch->m_pInstanceBuffer);
    pBatch->m_pInstanceBuffer = nullptr;
    pBatch->m_pRenderable.reset();
    pBatch.reset();
  }
  m_vecBatches.clear();
}
