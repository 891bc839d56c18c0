/*
 * Gathers billboards into one batch per page of 1024 transform slots, each batch with its own
 * renderable and instance buffer. getBatch picks the page from the upper bits of a slot number and
 * makes the batch on first use, while add keeps only the lower 10 bits in the stored instance.
 * init has to run first, because a new batch copies the material, texture, mesh and pass mask that
 * it set. submit and hide pass on to every batch made so far.
 */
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

// The slot within the page: the integer part, its low 10 bits.
float pageSlot(float fSlot) {
  // Converting NaN or infinity to an integer is undefined, so such a slot becomes 0.
  if (!std::isfinite(fSlot)) return 0.0f;
  const int64_t iSlot = static_cast<int64_t>(fSlot);
  // Slot 2053.7 is cut to 2053 and stored as 5, which matches page 2 in getBatch, as 2 * 1024 + 5
  // = 2053.
  return static_cast<float>(static_cast<uint64_t>(iSlot) & 1023u);
}

} // namespace

bool BillboardBatch::Batch::add(const BillboardInstance& instance) {
  BillboardInstance* pStored = append("Billboard batch", "billboards");
  // Without room nothing is stored, and the caller learns it from the result.
  if (pStored == nullptr) return false;
  *pStored = instance;
  pStored->fTransformSlot = pageSlot(instance.fTransformSlot);
  return true;
}

BillboardBatch::~BillboardBatch() { destroy(); }

void BillboardBatch::init(const std::string& sMaterial, uint64_t uRenderQueueMask, TextureResource* pTexture,
                          BufferResource* pMesh) {
  m_pMaterial = g_rigworkMaterialManager != nullptr
                    ? g_rigworkMaterialManager->getMaterial(MaterialCategory_Billboards, sMaterial)
                    : nullptr;
  if (m_pMaterial == nullptr) RW_ASSERT_TEXT("m_pMaterial");
  // Batches that already exist keep the values they were made with; only later ones see these.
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
    // A stride of 0 counts as 1 to avoid dividing by zero. A 96-byte mesh with stride 24 gives 4
    // vertices.
    const uint32_t uStride = m_pMesh->getStride() == 0 ? 1 : m_pMesh->getStride();
    subMesh.m_uVertexCount = static_cast<uint32_t>(m_pMesh->getBufferSize() / uStride);
  }
  subMesh.m_vecTextures.push_back(m_pTexture);
  pRenderable->m_uPassMask = m_uRenderQueueMask;
  if (m_pMaterial != nullptr && (m_pMaterial->uFlags & 0x200) && g_rigworkTransformManager != nullptr) {
    // The page buffer ties the batch to its page: the stored slots are relative to it.
    if (BufferResource* pPage = g_rigworkTransformManager->getPageBuffer(uPage))
      subMesh.setConstantBuffer(pPage);
  }
  pBatch->m_pRenderable = std::move(pRenderable);
  pBatch->allocate(kInitialCapacity, "Billboard InstanceBuffer", "BillboardBatch");
  return pBatch;
}

BillboardBatch::Batch* BillboardBatch::getBatch(uint32_t uValue) {
  const uint32_t uPage = uValue >> 10;
  // Growing may leave null entries for pages not used yet, which is why the loops below test each
  // pointer. Batches are held by pointer, so one returned earlier survives the growth.
  if (uPage >= m_vecBatches.size()) m_vecBatches.resize(size_t(uPage) + 1);
  std::unique_ptr<Batch>& pBatch = m_vecBatches[uPage];
  if (!pBatch) pBatch = makeBatch(uPage);
  return pBatch.get();
}

void BillboardBatch::addBillboard(const Vec3& position, const Vec2& size, const Vec4& colour,
                                  uint32_t uTextureIndex) {
  // These billboards carry a position of their own and no slot number, so they all go to page 0.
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
  for (const std::unique_ptr<Batch>& pBatch : m_vecBatches)
    if (pBatch) pBatch->hide();
}

void BillboardBatch::submit() {
  for (const std::unique_ptr<Batch>& pBatch : m_vecBatches)
    if (pBatch) pBatch->submit();
}

void BillboardBatch::destroy() {
  // Batches are hidden before their buffers are released. The values from init remain, so getBatch
  // can build new batches afterwards, and a second call finds an empty list.
  hide();
  for (std::unique_ptr<Batch>& pBatch : m_vecBatches)
    if (pBatch) pBatch->release();
  m_vecBatches.clear();
}
