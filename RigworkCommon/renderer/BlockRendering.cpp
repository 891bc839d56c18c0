#include "renderer/BlockRendering.h"

#include "Resources/BufferResource.h"
#include "Resources/MaterialManager.h"
#include "Resources/ResourceManager.h"
#include "core/Assert.h"
#include "core/Log.h"
#include "platform/gpu/GpuTypes.h"
#include "renderer/Renderer.h"
#include "renderer/dx11/d3d11_device.h"

#include <cstring>

namespace rend {

namespace {

constexpr uint32_t kBlockVertexBytes = 12;

void drawList(Renderer& renderer, const RenderQueueBucket& bucket, const RenderQueueSet&, bool,
              const QueueDrawParams& params) {
  const auto* pList = static_cast<const BlockDrawList*>(bucket.arrListData[QueueList_Blocks]);
  if (pList) drawBlockList(renderer, *pList, params);
}

} // namespace

const char* getBlockMaterialName(uint32_t uShaderId) {
  if (uShaderId <= 4) return "DifAsgNor";
  if (uShaderId <= 9) return "DifAsgNorAlpha";
  if (uShaderId <= 14) return "Glass";
  if (uShaderId == 15) return "Visualization";
  RW_ASSERT_TEXT("false && \"Invalid\"");
  return "";
}

void drawBlockList(Renderer& renderer, const BlockDrawList& list, const QueueDrawParams& params) {
  ResourceManager* pManager = g_rigworkResourceManager;
  MaterialManager* pMaterials = g_rigworkMaterialManager;
  if (!pManager || !pMaterials || params.uPermutation >= kMaterialPermutations || params.uVariant > 3 ||
      params.uQuality > 2)
    return;
  const uint32_t uPipeline = materialPipelineIndex(params.uPermutation, params.uVariant, params.uQuality);
  for (const BlockListDraw& draw : list.vecDraws) {
    if (!draw.pSubMesh || draw.pSubMesh->uElementCount == 0) continue;
    const Material* pMaterial =
        pMaterials->getMaterial(MaterialCategory_Blocks, getBlockMaterialName(draw.uShaderId));
    const Pipeline* pPipeline = pMaterial ? pMaterial->arrPipelines[uPipeline] : nullptr;
    if (!pPipeline) {
      RW_LOG_ERROR_ONCE("No block pipeline for shader id ", draw.uShaderId);
      continue;
    }
    const uint64_t uBytes = uint64_t(draw.pSubMesh->uElementCount) * kBlockVertexBytes;
    if (draw.pSubMesh->vecVertices.size() < uBytes) continue;
    BufferResource* pBuffer = pManager->borrowBuffer(uBytes, kBlockVertexBytes, resource::BufferType_Vertex);
    void* pData = nullptr;
    uint32_t uPitch = 0;
    if (!pBuffer || !pBuffer->getBuffer() ||
        pBuffer->getBuffer()->map(&pData, &uPitch, static_cast<uint32_t>(gpu::MapType::WriteDiscard)) !=
            DeviceResult::Ok) {
      if (pBuffer) pManager->returnBorrowedBuffer(pBuffer);
      continue;
    }
    std::memcpy(pData, draw.pSubMesh->vecVertices.data(), size_t(uBytes));
    pBuffer->getBuffer()->unmap();
    renderer.bindShaders(pPipeline, false);
    renderer.setVertexBuffer(pBuffer);
    renderer.drawVertices(draw.pSubMesh->uElementCount, 0);
    // The next list's buffer may be this one again: the renderer must bind it anew.
    renderer.setVertexBuffer(nullptr);
    pManager->returnBorrowedBuffer(pBuffer);
  }
}

void registerBlockRendering() { setQueueListDrawer(QueueList_Blocks, drawList); }

} // namespace rend
