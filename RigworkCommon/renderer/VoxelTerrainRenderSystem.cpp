/*
 * Draws the voxel terrain chunks of a render queue bucket. registerVoxelTerrainRenderSystem hands
 * drawList to the queue, and drawList passes a bucket's list on to drawVoxelTerrain. That looks up
 * the two pipelines of the pass, then walks the draws once, unpacking each key and binding only
 * what differs from the draw before. Since the list is sorted by key, draws of one material set
 * lie together, within them those of one kind, then of one level, which keeps the changes few.
 */
#include "renderer/VoxelTerrainRenderSystem.h"

#include "Resources/BufferResource.h"
#include "Resources/VoxelTerrainResources.h"
#include "core/Assert.h"
#include "renderer/Renderer.h"
#include "renderer/dx11/Pipeline.h"

namespace rend {

namespace {

// Wider than the fields unpacked from a key (at most 32 bits), so the first chunk counts as a
// change of kind, level and set.
constexpr uint64_t kNone = ~uint64_t(0);

void drawList(Renderer& renderer, const RenderQueueBucket& bucket, const RenderQueueSet&, bool,
              const QueueDrawParams& params) {
  const auto* pList = static_cast<const VoxelTerrainList*>(bucket.arrListData[QueueList_VoxelTerrain]);
  // Permutation 0 is the depth pass, drawn without a pixel shader.
  if (pList) drawVoxelTerrain(renderer, *pList, params.uPermutation == 0);
}

} // namespace

const VoxelMaterialTextures& VoxelTerrainDrawSource::findMaterialSet(uint32_t uId) const {
  for (const VoxelMaterialTextures& set : vecMaterialSets)
    if (set.uId == uId) return set;
  return defaultSet;
}

ShaderDesc voxelTerrainShaderDesc(bool bLevelOfDetail, bool bDepthOnly) {
  ShaderDesc desc;
  desc.sPath = "$GAME_DATA/Shaders/hlsl/main_voxel_terrain.glsl";
  desc.sVertexShader = "mainVS";
  if (!bDepthOnly) desc.sPixelShader = "mainPS";
  desc.vecDefines.push_back(bDepthOnly ? "DEPTH" : "GBUFFER");
  if (bLevelOfDetail) desc.vecDefines.push_back("VS_LOD");
  desc.vecInputElements = voxelTerrainInputElements(bLevelOfDetail);
  return desc;
}

void drawVoxelTerrain(Renderer& renderer, const VoxelTerrainList& list, bool bDepthOnly) {
  const Pipeline* pRegular = PipelineCache::findPipeline(voxelTerrainShaderDesc(false, bDepthOnly));
  const Pipeline* pLod = PipelineCache::findPipeline(voxelTerrainShaderDesc(true, bDepthOnly));
  if (!pRegular) RW_ASSERT_TEXT("pRegularPipeline");
  if (!pLod) RW_ASSERT_TEXT("pLodPipeline");
  const VoxelTerrainDrawSource* pSource = list.pSource;
  if (!pSource) return;
  BufferResource* pLodDataBuffer = pSource->pLodDataBuffer;
  BufferResource* pWorldBuffer = pSource->pWorldBuffer;
  if (!pLodDataBuffer) RW_ASSERT_TEXT("pLodDataBuffer");
  if (!pWorldBuffer) RW_ASSERT_TEXT("pWorldBuffer");

  uint64_t uKind = kNone, uLevel = kNone, uMaterialSet = kNone;
  const Pipeline* pCurrent = nullptr;
  BufferResource* pBoundVertices = nullptr;
  IndexBufferResource* pBoundIndices = nullptr;
  for (const VoxelChunkDraw& draw : list.vecDraws) {
    if (draw.uRecord >= pSource->vecRecords.size()) continue;
    const VoxelChunkRecord& record = pSource->vecRecords[draw.uRecord];
    // Key 0x50103, for example, unpacks to level 3, kind 1 and material set 5.
    const uint64_t uItemKind = (draw.uKey >> 8) & 0xFF;
    const uint64_t uItemLevel = draw.uKey & 0xFF;
    const uint64_t uItemSet = (draw.uKey >> 16) & 0xFFFFFFFFu;
    if (uItemKind != uKind) {
      if (uItemKind == 0) {
        pCurrent = pRegular;
        if (pRegular) {
          renderer.bindShaders(pRegular, false);
          if (pWorldBuffer) pWorldBuffer->bindToPipeline(pRegular);
        }
      } else if (uKind == kNone || uKind == 0) {
        // Every non-zero kind shares this pipeline, so going from kind 1 to kind 2 binds nothing;
        // only coming from kind 0 or from the start does.
        pCurrent = pLod;
        if (pLod) {
          renderer.bindShaders(pLod, false);
          if (pLodDataBuffer) pLodDataBuffer->bindToPipeline(pLod);
          if (pWorldBuffer) pWorldBuffer->bindToPipeline(pLod);
        }
      }
      uKind = uItemKind;
    }
    if (uItemLevel != uLevel) {
      const uint32_t arrLevel[4] = {uint32_t(uItemLevel), 0, 0, 0};
      if (pLodDataBuffer) pLodDataBuffer->writeData(arrLevel, sizeof(arrLevel));
      uLevel = uItemLevel;
    }
    // Depth pipelines have no pixel shader and so get no textures.
    if (uItemSet != uMaterialSet && pCurrent && !pCurrent->desc.sPixelShader.empty()) {
      const VoxelMaterialTextures& set = pSource->findMaterialSet(uint32_t(uItemSet));
      renderer.setPixelTextures(set.arrTextures, 3, 0);
      uMaterialSet = uItemSet;
    }
    // A missing pipeline leaves pCurrent null, so its chunks are skipped here rather than drawn
    // with the other kind's shaders.
    if (!record.pVertexBuffer || !record.pIndexBuffer || !pCurrent) continue;
    if (record.pVertexBuffer != pBoundVertices) {
      renderer.setVertexBuffer(record.pVertexBuffer);
      pBoundVertices = record.pVertexBuffer;
    }
    pBoundIndices = record.pIndexBuffer;
    const float arrPosition[4] = {record.arrPosition[0], record.arrPosition[1], record.arrPosition[2], 0.0f};
    // One buffer serves all chunks, so the position must be written before each draw.
    if (pWorldBuffer) pWorldBuffer->writeData(arrPosition, sizeof(arrPosition));
    renderer.drawIndexed(pBoundIndices, record.uIndexCount, record.uFirstIndex, 0, 1, 0);
  }
}

void registerVoxelTerrainRenderSystem() { setQueueListDrawer(QueueList_VoxelTerrain, drawList); }

} // namespace rend
