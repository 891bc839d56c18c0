/*
 * Draws many instances of one renderable, split into one batch per page of the transform store,
 * because a batch is bound to a single page's constant buffer. addInstance picks the batch from
 * the transform slot, making it on first use, and the batch keeps the slot relative to its page.
 * hide, submit and destroy then run over the batches that exist.
 */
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

bool VisualizationInstanceBatch::Batch::add(const VisualizationInstance& instance) {
  VisualizationInstance* pStored = append("Visualisation instance batch", "instances");
  if (pStored == nullptr) return false;
  *pStored = instance;
  // Only the place within the page is kept: slot 2500 lies on page 2 and is stored as 452.
  pStored->uTransformSlot = uint16_t(instance.uTransformSlot & 1023u);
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
    // A batch without a renderable is still returned and kept, so the load is not tried again for
    // each instance of that page.
    return pBatch;
  }
  rend::Renderable& renderable = *pBatch->m_pRenderable;
  renderable.m_uPassMask = m_uRenderQueueMask;
  if (m_pTexture != nullptr && !renderable.m_vecLods.empty() &&
      !renderable.m_vecLods[0].m_vecSubMeshes.empty()) {
    std::vector<TextureResource*>& vecTextures = renderable.m_vecLods[0].m_vecSubMeshes[0].m_vecTextures;
    // A first sub-mesh without textures takes the batch's as its first.
    if (vecTextures.empty())
      vecTextures.push_back(m_pTexture);
    else
      vecTextures[0] = m_pTexture;
  }
  pBatch->allocate(kInitialCapacity, "MeshInstanceBatch", "VisualizationInstanceBatch");
  // The page's buffer is looked up once, when the batch is made, so the transform store must
  // already have that page by then.
  BufferResource* pPage =
      g_rigworkTransformManager != nullptr ? g_rigworkTransformManager->getPageBuffer(uPage) : nullptr;
  BufferResource* pColour = g_rigworkRenderStateManager != nullptr
                                ? g_rigworkRenderStateManager->getVisualizationColorBuffer(m_uColorIndex)
                                : nullptr;
  for (rend::RenderableLod& lod : renderable.m_vecLods)
    for (rend::RenderableSubMesh& subMesh : lod.m_vecSubMeshes) {
      if (subMesh.m_pMaterial == nullptr) continue;
      // The two tests are independent: a sub-mesh can be given the page's buffer, the colour
      // buffer, both or neither.
      if ((subMesh.m_pMaterial->uFlags & 0x200) && pPage != nullptr) subMesh.setConstantBuffer(pPage);
      if ((subMesh.m_pMaterial->uRenderQueueMask & kVisualizationQueues) && pColour != nullptr)
        subMesh.setConstantBuffer(pColour);
    }
  return pBatch;
}

bool VisualizationInstanceBatch::addInstance(const VisualizationInstance& instance) {
  // The shift by 10 must agree with the 1024 matrices per page and with the mask in Batch::add.
  const uint32_t uPage = uint32_t(instance.uTransformSlot) >> 10;
  // Pages skipped by the resize hold null, which is why the loops below test each entry. The
  // reference is taken after it, as growing may move the entries.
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
    if (!pBatch->m_pRenderable) RW_ASSERT_TEXT("m_pRenderable");
    pBatch->hide();
  }
}

void VisualizationInstanceBatch::submit() {
  for (const std::unique_ptr<Batch>& pBatch : m_vecBatches)
    if (pBatch) pBatch->submit();
}

// The batches are hidden before they are released. A second call, such as the destructor's after
// an explicit one, finds no batches and does nothing more.
void VisualizationInstanceBatch::destroy() {
  hide();
  for (std::unique_ptr<Batch>& pBatch : m_vecBatches)
    if (pBatch) pBatch->release();
  m_vecBatches.clear();
  m_strRenderable.clear();
}
