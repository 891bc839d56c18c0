/*
 * Draws the culled contents of a RenderQueueSet. drawRenderQueue walks the requested buckets from
 * the lowest up, applies each one's state preset and passes its contents to the helpers for static
 * instances, impostors, sorted items, clutter, shapes and terrain. Instance data lives in CPU
 * vectors and is uploaded into buffers borrowed from the resource manager; most go back after
 * their draw, while the sorted items' batch is kept for the next run. Helpers that bind buffers
 * directly must make the renderer forget its recorded bindings. A set is reset before it is filled
 * again.
 */
#include "renderer/RenderQueue.h"

#include "Resources/BufferResource.h"
#include "Resources/Material.h"
#include "Resources/ResourceManager.h"
#include "Resources/TextureResource.h"
#include "core/Assert.h"
#include "platform/gpu/GpuContext.h"
#include "renderer/ImpostorManager.h"
#include "renderer/Renderable.h"
#include "renderer/Renderer.h"
#include "renderer/dx11/Pipeline.h"
#include "renderer/dx11/d3d11_device.h"

#include <bit>
#include <cstring>
#include <string>
#include <utility>

namespace rend {

namespace {

// Indexed by preset number, 0 to 56, with entry 0 as the fallback. defaultPreset and the scene
// renderers refer to entries by position, so inserting or reordering rows changes the state of
// existing queues, and a longer table also needs the bound in getQueueStatePreset raised.
const QueueStatePreset s_arrPresets[kQueueStatePresetCount] = {
    {1, 3, 0, 3},    {0, 3, 0, 15},   {0, 3, 0, 14},   {1, 4, 136, 1},  {8, 4, 64, 3},   {8, 4, 32, 3},
    {0, 4, 0, 1},    {0, 4, 0, 2},    {1, 7, 104, 1},  {1, 7, 8, 3},    {1, 7, 8, 1},    {1, 9, 9, 1},
    {1, 8, 9, 1},    {1, 8, 9, 2},    {1, 7, 8, 8},    {1, 10, 8, 5},   {1, 7, 8, 1},    {1, 10, 8, 5},
    {13, 10, 8, 5},  {9, 24, 18, 3},  {5, 24, 18, 3},  {8, 24, 18, 5},  {9, 24, 16, 3},  {5, 24, 16, 3},
    {8, 24, 16, 5},  {0, 18, 16, 1},  {4, 25, 16, 3},  {10, 19, 16, 1}, {0, 18, 18, 1},  {0, 4, 18, 1},
    {4, 25, 18, 3},  {10, 19, 18, 1}, {9, 12, 18, 3},  {5, 12, 18, 3},  {8, 13, 18, 5},  {0, 11, 18, 1},
    {0, 11, 18, 3},  {0, 11, 18, 11}, {0, 11, 18, 12}, {0, 11, 18, 4},  {0, 11, 18, 9},  {0, 11, 18, 5},
    {0, 11, 18, 10}, {8, 14, 18, 1},  {8, 14, 18, 3},  {8, 14, 18, 11}, {8, 14, 18, 12}, {8, 14, 18, 4},
    {8, 14, 18, 9},  {8, 14, 18, 5},  {8, 14, 18, 10}, {8, 13, 18, 0},  {8, 12, 18, 1},  {1, 3, 0, 1},
    {1, 17, 16, 7},  {0, 6, 16, 1},   {0, 3, 0, 1},
};

// Preset for a queue whose caller names none. Queues 0 to 9 take the preset one above their
// number, and 10 to 18 take their own number, so 9 and 10 share preset 10. Queues not listed fall
// back to 0, among them 19 to 22, for which the GUI and preview scenes set presets themselves.
uint32_t defaultPreset(uint32_t uQueue) {
  if (uQueue <= 18) {
    static const uint8_t arrLow[19] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 10, 11, 12, 13, 14, 15, 16, 17, 18};
    return arrLow[uQueue];
  }
  switch (uQueue) {
  case 25:
    return 33;
  case 26:
    return 35;
  case 28:
  case 30:
    return 45;
  case 34:
  case 36:
    return 49;
  case 38:
    return 34;
  case 39:
    return 51;
  case 40:
    return 52;
  case 41:
    return 53;
  default:
    return 0;
  }
}

// Empty until setQueueListDrawer fills it; a list whose drawer is null is skipped when drawing,
// even if it holds items.
QueueListDrawer s_arrDrawers[QueueList_COUNT] = {};

// The instance, impostor and clutter uploads skip their draw when the data reaches this size.
constexpr uint64_t kBufferLimit = D3D11Limits::s_VertexBufferSize;

// Writes bytes into a borrowed dynamic buffer; false when it could not be mapped.
bool upload(BufferResource* pBuffer, const void* pData, uint64_t uSize) {
  if (!pBuffer || !pBuffer->getBuffer()) return false;
  pBuffer->writeData(pData, uSize);
  return true;
}

} // namespace

// Looks at the static instance bytes, not at the draw records that refer to them, and at every
// list count. Terrain, clutter and impostors belong to the set and are not seen here, so
// drawRenderQueue tests for them separately.
bool RenderQueueBucket::isEmpty() const {
  if (!vecSort.empty() || !vecStaticData.empty() || shapes.hasItems()) return false;
  for (uint32_t uCount : arrListCounts)
    if (uCount != 0) return false;
  return true;
}

// Replacing the whole level record drops the pointer to the destroyed buffer. With
// bTerrainDataEverSet false, drawTerrainTiles draws nothing until new terrain data arrives and
// creates the buffers again.
void RenderQueueSet::releaseTerrainBuffers() {
  for (TerrainTileLevel& level : arrTerrainLevels) {
    if (level.pIndexBuffer && g_rigworkResourceManager)
      g_rigworkResourceManager->destroyIndexBuffer(level.pIndexBuffer);
    level = TerrainTileLevel();
  }
  uTerrainHash = 0;
  bTerrainDataEverSet = false;
}

// Empties the set for the next cull but keeps what is costly to rebuild: the vectors keep their
// capacity and the terrain levels their index buffers, with just the index counts set to zero.
void RenderQueueSet::reset() {
  uFirstValue = 0;
  vecDrawItems.clear();
  uImpostorCount = 0;
  vecImpostorItems.clear();
  vecClutterDraws.clear();
  vecClutterInstances.clear();
  vecClutterQuads.clear();
  vecClutterGroups.clear();
  vecFarClutterGroups.clear();
  for (TerrainTileLevel& level : arrTerrainLevels)
    level.uIndexCount = 0;
  uNewTerrainData = 0;
  shapeItems.reset();
  bCullingWritten = false;
  // Visits just the buckets marked as written; a mask of 0b10100 clears buckets 2 and 4. Code that
  // fills a bucket must therefore mark it, or its contents would survive the reset.
  for (uint64_t uWritten = writtenBuckets(); uWritten; uWritten &= uWritten - 1) {
    RenderQueueBucket& bucket = m_arrBuckets[std::countr_zero(uWritten)];
    bucket.shapes.reset();
    bucket.vecSort.clear();
    bucket.vecStaticDraws.clear();
    bucket.vecStaticData.clear();
    for (uint32_t& uCount : bucket.arrListCounts)
      uCount = 0;
  }
  m_uWrittenBuckets = 0;
}

const QueueStatePreset& getQueueStatePreset(uint32_t uPreset) {
  // Numbers outside 1 to 56 give entry 0 instead of reading past the table.
  return s_arrPresets[uPreset >= 1 && uPreset <= 56 ? uPreset : 0];
}

uint32_t getDefaultQueuePreset(uint32_t uQueue) { return defaultPreset(uQueue); }

// Sets blend, depth-stencil and rasterizer state together, so no part is left over from the queue
// drawn before. Without a device it does nothing.
void applyRenderQueueState(uint32_t uPreset) {
  D3D11Device* pDevice = D3D11Device::getInstance();
  if (!pDevice) return;
  const QueueStatePreset& preset = getQueueStatePreset(uPreset);
  static const float arrOnes[4] = {1, 1, 1, 1};
  // Preset 18 alone passes a blend factor; the others pass null.
  pDevice->setBlendState(preset.uBlend, uPreset == 18 ? arrOnes : nullptr);
  pDevice->setDepthStencilState(preset.uDepthStencil, preset.uStencilRef);
  pDevice->setRasterizerState(preset.uRasterizer);
}

void applyDefaultQueueState(uint32_t uQueue) { applyRenderQueueState(defaultPreset(uQueue)); }

void setQueueListDrawer(QueueList eList, QueueListDrawer drawer) {
  // A second registration for the same list replaces the first, and a list number out of range is
  // ignored.
  if (eList < QueueList_COUNT) s_arrDrawers[eList] = drawer;
}

QueueListDrawer getQueueListDrawer(QueueList eList) {
  return eList < QueueList_COUNT ? s_arrDrawers[eList] : nullptr;
}

// Uploads the bucket's static instances in one go; each draw then selects its own part by first
// instance and count. The buffer must stay borrowed until the last of these draws has been issued.
void Renderer::drawStaticInstances(const RenderQueueBucket& bucket, const QueueDrawParams& params) {
  if (bucket.vecStaticDraws.empty() || bucket.vecStaticData.size() >= kBufferLimit) return;
  ResourceManager* pManager = g_rigworkResourceManager;
  if (!pManager) return;
  forgetBoundBuffers();
  BufferResource* pBuffer =
      pManager->borrowBuffer(bucket.vecStaticData.size(), kStaticInstanceBytes, resource::BufferType_Vertex);
  if (!pBuffer) return;
  if (upload(pBuffer, bucket.vecStaticData.data(), bucket.vecStaticData.size())) {
    pBuffer->bind(1);
    for (const StaticInstanceDraw& draw : bucket.vecStaticDraws)
      if (draw.pSubMesh)
        drawSubMesh(*draw.pSubMesh, pBuffer, draw.uInstanceCount, draw.uFirstInstance,
                    params.uPermutation == 0, params.uPermutation, params.uVariant, params.uQuality, nullptr);
  }
  pManager->returnBorrowedBuffer(pBuffer);
}

void Renderer::drawImpostors(const RenderQueueSet& set, const QueueDrawParams& params) {
  // Limits the count to the capacity: 5000 counted with room for 4096 draws 4096. The size test
  // below then makes sure that the vector really holds that many items.
  const uint32_t uCount = std::min(set.uImpostorCount, set.uImpostorCapacity);
  const uint64_t uBytes = uint64_t(uCount) * kImpostorItemBytes;
  ResourceManager* pManager = g_rigworkResourceManager;
  if (uCount == 0 || uBytes >= kBufferLimit || !pManager || set.vecImpostorItems.size() < uBytes) return;
  BufferResource* pBuffer = pManager->borrowBuffer(uBytes, kImpostorItemBytes, resource::BufferType_Vertex);
  if (!pBuffer) return;
  if (upload(pBuffer, set.vecImpostorItems.data(), uBytes)) {
    pBuffer->bind(0);
    // The bind above replaced the vertex buffer behind the renderer's record; clearing the record
    // makes the next mesh bind its own again.
    m_pBoundVertexBuffer = nullptr;
    if (m_pImpostorManager) m_pImpostorManager->bindForPass(params.uPermutation, *this);
    setTopology(2);
    // Four vertices per impostor and no index buffer; each impostor is one instance read from slot
    // 0.
    m_pDevice->getContext()->drawInstanced(4, uCount, 0, 0);
    ++m_uDrawCalls;
    gpu::Buffer* pNull = nullptr;
    m_pDevice->getContext()->setVertexConstantBuffers(6, 1, &pNull);
    clearPixelTextures(2, 0);
    setTopology(0);
  }
  pManager->returnBorrowedBuffer(pBuffer);
}

// Draws two independent kinds of clutter: instanced meshes, with instance data in slot 1 beside
// the mesh's vertices in slot 0, and quads, whose instance data takes slot 0 because they have no
// mesh. Either part may be empty.
void Renderer::drawClutter(const RenderQueueSet& set) {
  ResourceManager* pManager = g_rigworkResourceManager;
  if (!pManager) return;
  gpu::Context& ctx = *m_pDevice->getContext();
  gpu::Buffer* pNull = nullptr;
  // Sets constants, shaders and texture for one kind of clutter. Without a pipeline the shaders
  // already bound stay in use.
  auto bindSource = [&](const ClutterSource& source) {
    if (source.pConstantBuffer && source.pConstantBuffer->getBuffer())
      source.pConstantBuffer->getBuffer()->bindVertexShaderConstants(6);
    if (source.pPipeline) bindShaders(source.pPipeline, false);
    TextureResource* pTexture = source.pTexture;
    setPixelTextures(&pTexture, 1, 0);
  };
  if (!set.vecClutterDraws.empty() && set.vecClutterInstances.size() < kBufferLimit &&
      !set.vecClutterInstances.empty()) {
    bindSource(set.clutter);
    BufferResource* pBuffer = pManager->borrowBuffer(set.vecClutterInstances.size(), kClutterInstanceBytes,
                                                     resource::BufferType_Vertex);
    if (pBuffer && upload(pBuffer, set.vecClutterInstances.data(), set.vecClutterInstances.size())) {
      pBuffer->bind(1);
      // Starts at a value no valid mesh index can equal, so the first draw binds its buffers.
      // After that, consecutive draws of one mesh share the binding: meshes 2, 2, 5 bind twice.
      uint32_t uPrevious = UINT32_MAX;
      const ClutterMesh* pMesh = nullptr;
      for (const ClutterDraw& draw : set.vecClutterDraws) {
        // Tested before the mesh array is indexed; a draw with a bad index is skipped and the rest
        // go on.
        if (draw.uMesh >= set.clutter.uMeshCount || !set.clutter.pMeshes) continue;
        if (draw.uMesh != uPrevious) {
          pMesh = &set.clutter.pMeshes[draw.uMesh];
          if (pMesh->pVertexBuffer) pMesh->pVertexBuffer->bind(0);
          if (pMesh->pIndexBuffer && pMesh->pIndexBuffer->getBuffer())
            ctx.setIndexBuffer(pMesh->pIndexBuffer->getBuffer()->getBuffer(),
                               pMesh->pIndexBuffer->is32Bit() ? gpu::Format::R32_UInt : gpu::Format::R16_UInt,
                               0);
          uPrevious = draw.uMesh;
        }
        if (!pMesh || !pMesh->pIndexBuffer) continue;
        ctx.drawIndexedInstanced(pMesh->pIndexBuffer->getIndexCount(), draw.uInstanceCount, 0, 0,
                                 draw.uFirstInstance);
        ++m_uDrawCalls;
      }
    }
    // Done outside the upload test because bindSource set slot 6 before the buffer was borrowed.
    ctx.setVertexConstantBuffers(6, 1, &pNull);
    if (pBuffer) pManager->returnBorrowedBuffer(pBuffer);
    forgetBoundBuffers();
  }
  if (!set.vecClutterQuads.empty() && set.vecClutterQuads.size() < kBufferLimit) {
    bindSource(set.clutterQuads);
    const uint32_t uQuads = static_cast<uint32_t>(set.vecClutterQuads.size() / kClutterInstanceBytes);
    BufferResource* pBuffer = pManager->borrowBuffer(set.vecClutterQuads.size(), kClutterInstanceBytes,
                                                     resource::BufferType_Vertex);
    if (pBuffer && upload(pBuffer, set.vecClutterQuads.data(), set.vecClutterQuads.size())) {
      pBuffer->bind(0);
      setTopology(2);
      ctx.drawInstanced(4, uQuads, 0, 0);
      ++m_uDrawCalls;
      setTopology(0);
    }
    ctx.setVertexConstantBuffers(6, 1, &pNull);
    if (pBuffer) pManager->returnBorrowedBuffer(pBuffer);
    m_pBoundVertexBuffer = nullptr;
  }
}

// Returns the batch buffer held from an earlier run if it comes from the same manager and buffer
// generation and lendsFor accepts its size, otherwise gives it back and borrows another. The
// renderer keeps the buffer, so the caller does not return it. Null means that no usable buffer
// was to be had.
BufferResource* Renderer::takeInstanceBatch(ResourceManager& manager, uint64_t uSize, uint32_t uStride) {
  if (m_pInstanceBatch) {
    const uint64_t uHave = m_pInstanceBatch->getBufferSize();
    if (m_pInstanceBatchManager == &manager &&
        m_uInstanceBatchGeneration == ResourceManager::getBufferGeneration() &&
        ResourceManager::lendsFor(uHave, uSize)) {
      // A held buffer can serve materials with different instance sizes, so the stride is set on
      // each reuse.
      m_pInstanceBatch->setStride(uStride);
      return m_pInstanceBatch;
    }
    returnInstanceBatch();
  }
  // Read before borrowing: if the buffers were destroyed in between, the stored generation would
  // be out of date and the batch would not be reused.
  const uint64_t uGeneration = ResourceManager::getBufferGeneration();
  BufferResource* pBatch = manager.borrowBuffer(uSize, uStride, resource::BufferType_Vertex);
  if (!pBatch) return nullptr;
  if (!pBatch->getBuffer()) {
    manager.returnBorrowedBuffer(pBatch);
    return nullptr;
  }
  m_pInstanceBatch = pBatch;
  m_pInstanceBatchManager = &manager;
  m_uInstanceBatchGeneration = uGeneration;
  return pBatch;
}

void Renderer::returnInstanceBatch() {
  // The member is cleared first, so calling this twice cannot give the same buffer back twice.
  BufferResource* pBatch = std::exchange(m_pInstanceBatch, nullptr);
  // A buffer of a manager that has since destroyed its buffers (or is gone) is not given back.
  if (pBatch && m_pInstanceBatchManager == g_rigworkResourceManager &&
      m_uInstanceBatchGeneration == ResourceManager::getBufferGeneration())
    m_pInstanceBatchManager->returnBorrowedBuffer(pBatch);
  m_pInstanceBatchManager = nullptr;
}

// Draws the bucket in its sorted order. An entry with its own buffer is drawn at once, while
// neighbouring instance entries of one sub-mesh are gathered into a batch and drawn with one call.
// Batching thus depends on the sort having put equal sub-meshes side by side.
void Renderer::drawSortedItems(const RenderQueueSet& set, const RenderQueueBucket& bucket,
                               const QueueDrawParams& params) {
  if (bucket.vecSort.empty()) return;
  forgetBoundBuffers();
  ResourceManager* pManager = g_rigworkResourceManager;
  const bool bAlt = params.uPermutation == 0;
  BufferResource* pBatch = nullptr;
  uint32_t uBatchCount = 0, uStride = 0;
  for (size_t i = 0; i < bucket.vecSort.size(); ++i) {
    const SortEntry& entry = bucket.vecSort[i];
    if (entry.uDrawItem >= set.vecDrawItems.size()) continue;
    const DrawItem& item = set.vecDrawItems[entry.uDrawItem];
    if (!item.pSubMesh || !item.pRenderable) continue;
    const Renderable& renderable = *item.pRenderable;
    if (entry.uKind == SortKind_OwnBuffer) {
      drawSubMesh(*item.pSubMesh, renderable.m_pInstanceBuffer, renderable.m_uInstanceCount, 0, bAlt,
                  params.uPermutation, params.uVariant, params.uQuality, &renderable.m_scissor);
      continue;
    }
    if (entry.uKind != SortKind_Instance || !pManager) continue;
    if (item.uInstanceIndex >= renderable.m_vecInstances.size()) continue;
    if (!pBatch) {
      // Each row starts with the 48 bytes of the instance's m_arrRows, so the stride is never
      // smaller; a larger material stride leaves room for extra data behind them.
      uStride = item.pSubMesh->m_pMaterial ? item.pSubMesh->m_pMaterial->uInstanceStride : 48;
      if (uStride < 48) uStride = 48;
      // Room for every instance of the run: at most the renderable's instances.
      const uint64_t uBatchBytes = uint64_t(renderable.m_vecInstances.size()) * uStride;
      if (uBatchBytes > kBufferLimit - 1) RW_ASSERT_TEXT("uSize < D3D11Limits::s_VertexBufferSize");
      pBatch = takeInstanceBatch(*pManager, std::max<uint64_t>(uBatchBytes, uStride), uStride);
      if (!pBatch) continue;
      uBatchCount = 0;
    }
    if (uint64_t(uBatchCount + 1) * uStride <= pBatch->getBufferSize()) {
      // The rows grow and are kept from batch to batch: each row is written whole before use.
      const size_t uRowsEnd = size_t(uBatchCount + 1) * uStride;
      if (m_vecBatchRows.size() < uRowsEnd) m_vecBatchRows.resize(uRowsEnd);
      uint8_t* pOut = m_vecBatchRows.data() + (uRowsEnd - uStride);
      std::memcpy(pOut, renderable.m_vecInstances[item.uInstanceIndex].m_arrRows.data(), 48);
      if (uStride > 48) {
        const uint32_t uExtra = uStride - 48;
        // The extra data is indexed like the instances. With a stride of 64 there are 16 extra
        // bytes per instance, so instance 5 reads bytes 80 to 95 of m_instanceData.
        const uint64_t uOffset = uint64_t(item.uInstanceIndex) * uExtra;
        if (uOffset + uExtra <= renderable.m_instanceData.size())
          std::memcpy(pOut + 48, renderable.m_instanceData.data() + uOffset, uExtra);
        else
          std::memset(pOut + 48, 0, uExtra);
      }
      ++uBatchCount;
    }
    // Bits 16 to 29 of the key. Keys 0x00050000 and 0x40050000 both give 5, which is why the
    // sub-mesh pointers are compared as well.
    const uint64_t uGroup = (entry.uKey >> 16) & 0x3FFF;
    // A run ends where the next entry draws another sub-mesh (its id bits differ, or, for ids that
    // agree in their low 14 bits, its sub-mesh does).
    bool bLast = i + 1 == bucket.vecSort.size() || ((bucket.vecSort[i + 1].uKey >> 16) & 0x3FFF) != uGroup;
    if (!bLast) {
      // The next entry has not been checked yet, so its index is tested before use; an invalid one
      // ends the run.
      const uint32_t uNext = bucket.vecSort[i + 1].uDrawItem;
      bLast = uNext >= set.vecDrawItems.size() || set.vecDrawItems[uNext].pSubMesh != item.pSubMesh;
    }
    if (bLast) {
      // The whole run is uploaded once, just before its draw.
      if (uBatchCount != 0) pBatch->writeData(m_vecBatchRows.data(), size_t(uBatchCount) * uStride);
      drawSubMesh(*item.pSubMesh, pBatch, uBatchCount, 0, bAlt, params.uPermutation, params.uVariant,
                  params.uQuality, &renderable.m_scissor);
      // The next run asks takeInstanceBatch again, which may hand back the same buffer with a new
      // stride.
      pBatch = nullptr;
    }
  }
  setTopology(0);
}

// Draws the requested buckets in ascending order, whatever order the caller has in mind; a
// different order needs separate calls, as the GUI and preview scenes make. Within a bucket the
// kinds of content follow a fixed order under one state preset. Calling it again with other
// parameters draws the same set for another pass.
void Renderer::drawRenderQueue(const RenderQueueSet& set, const QueueDrawParams& params) {
  if (!m_pDevice) return;
  // Only a bucket written since the set's reset holds anything; the queues that may draw from an
  // empty bucket (impostors in 0, the third shape category in 4, terrain in 6 and 13, clutter and
  // impostors in 8) are looked at whatever their bucket holds.
  constexpr uint64_t kDrawnWhenEmpty = (1ull << 0) | (1ull << 4) | (1ull << 6) | (1ull << 8) | (1ull << 13);
  uint64_t uMask = params.uQueueMask & (set.writtenBuckets() | kDrawnWhenEmpty);
  // Takes the lowest set bit each time, so 0x4F00 visits 8, 9, 10, 11 and 14.
  while (uMask) {
    const uint32_t q = static_cast<uint32_t>(std::countr_zero(uMask));
    uMask &= uMask - 1;
    const RenderQueueBucket& bucket = set.bucket(q);
    const bool bClutter = q == 8 && (!set.vecClutterDraws.empty() || !set.vecClutterQuads.empty());
    bool bTiles = false;
    if ((q == 6 || q == 13) && set.pTerrainTiles)
      for (const TerrainTileLevel& level : set.arrTerrainLevels)
        bTiles |= level.uIndexCount != 0;
    const bool bEditor = (q == 6 || q == 13) && set.pEditorSurface;
    // Impostors are held by the set, not by a bucket, so each of the two permutations that draw
    // them names one queue; otherwise they would be drawn once per bucket.
    const bool bImpostors = params.bImpostors && set.uImpostorCount != 0 &&
                            ((params.uPermutation == 1 && q == 8) || (params.uPermutation == 0 && q == 0));
    const bool bShapes3 = q == 4 && params.uPermutation == 2;
    // Skipping here also avoids setting state for a queue that would draw nothing.
    if (set.isBucketEmpty(q) && !bClutter && !bTiles && !bEditor && !bImpostors && !bShapes3) continue;
    // Zero in arrStatePresets means that the queue's default applies.
    applyRenderQueueState(params.arrStatePresets[q] != 0 ? params.arrStatePresets[q] : defaultPreset(q));
    drawStaticInstances(bucket, params);
    if (bImpostors) drawImpostors(set, params);
    drawSortedItems(set, bucket, params);
    if (q == 8 && bClutter) drawClutter(set);
    const bool bAlt = params.uPermutation == 0;
    // Calls the registered drawer for one kind of list, provided that the bucket counted items for
    // it and a drawer exists.
    auto drawList = [&](QueueList eList) {
      if (bucket.arrListCounts[eList] != 0 && s_arrDrawers[eList])
        s_arrDrawers[eList](*this, bucket, set, bAlt, params);
    };
    drawList(QueueList_Blocks);
    drawList(QueueList_Shapes4);
    drawList(QueueList_Shapes2);
    if (!bucket.shapes.vecBlockDrawCalls.empty()) ShapeRenderQueue::drawBlocks(*this, bucket.shapes, params);
    if (!bucket.shapes.vecSlantDrawCalls.empty()) ShapeRenderQueue::drawSlants(*this, bucket.shapes, params);
    if (!bucket.shapes.vecPartDrawCalls.empty())
      ShapeRenderQueue::drawParts(*this, bucket.shapes, set.pBoneBuffer, params.uPermutation == 0, params);
    // The cast is needed because the terrain draw uploads pending indices and clears the set's
    // flags. The first pass to reach it does the upload and later passes reuse the buffers.
    if (bTiles) drawTerrainTiles(const_cast<RenderQueueSet&>(set), params.uPermutation == 0);
    if (bEditor) drawEditorTerrainSurface(set, params.uPermutation == 0);
    drawList(QueueList_VoxelTerrain);
    if (bShapes3) drawList(QueueList_Shapes3);
    if (q == 4 && params.uPermutation == 2 && !bucket.shapes.vecLineDrawCalls.empty())
      ShapeRenderQueue::drawLines(*this, bucket.shapes, false, params);
  }
}

// Works in three steps: upload changed group constants, upload new tile indices, then draw each
// level that has indices. The first two act on flags and clear them, so a depth pass followed by a
// colour pass uploads once.
void Renderer::drawTerrainTiles(RenderQueueSet& set, bool bDepthPass) {
  TerrainTileBlock* pBlock = set.pTerrainTiles;
  if (!pBlock || !m_pDevice) return;
  for (uint32_t i = 0; i < kTerrainTileDrawCalls; ++i) {
    TerrainTileGroup& group = pBlock->arrGroups[i];
    // A dirty group with nothing to draw stays dirty, so its constants are uploaded once it has
    // indices again.
    if (set.arrTerrainLevels[i].uIndexCount == 0 || !group.bDirty) continue;
    if (group.pConstantBuffer)
      group.pConstantBuffer->writeData(group.arrLevelConstants, sizeof(group.arrLevelConstants));
    group.bDirty = false;
  }
  ResourceManager* pManager = g_rigworkResourceManager;
  if (set.uNewTerrainData != 0 && pManager) {
    set.bTerrainDataEverSet = true;
    for (uint32_t i = 0; i < kTerrainTileDrawCalls; ++i) {
      TerrainTileLevel& level = set.arrTerrainLevels[i];
      if (level.uIndexCount == 0) continue;
      // Indices are 16 bits wide, so 6000 of them take 12000 bytes.
      const uint64_t uBytes = uint64_t(level.uIndexCount) * 2;
      // The buffer is created on first use and recreated only when too small; a level with fewer
      // indices keeps the larger buffer and draws just uIndexCount of it.
      if (!level.pIndexBuffer)
        level.pIndexBuffer = pManager->createIndexBuffer(
            nullptr, uBytes, false, "TileIndexBuffer:" + std::to_string(i), resource::BufferUsage_Dynamic);
      else if (level.pIndexBuffer->getBufferSize() < uBytes)
        pManager->recreateIndexBuffer(level.pIndexBuffer, nullptr, uBytes, 0, resource::BufferUsage_Dynamic);
      if (level.pIndexBuffer && level.pIndices)
        level.pIndexBuffer->writeData(level.pIndices, static_cast<uint32_t>(uBytes));
    }
  }
  set.uNewTerrainData = 0;
  // Until data has arrived once there are no filled index buffers to draw from.
  if (!set.bTerrainDataEverSet) return;
  const Pipeline* pPipeline = bDepthPass ? pBlock->pDepthPipeline : pBlock->pColourPipeline;
  if (!pPipeline) return;
  bindShaders(pPipeline, false);
  // A pipeline without a pixel shader, as a depth pass may have, needs no textures. Otherwise
  // slots 0 to 2 hold the textures shared by all groups and slots 3 and 4 those of each group.
  const bool bPixel = !pPipeline->desc.sPixelShader.empty();
  if (bPixel) setPixelTextures(pBlock->arrShared, 3, 0);
  setTopology(2);
  gpu::Context& ctx = *m_pDevice->getContext();
  for (uint32_t i = 0; i < kTerrainTileDrawCalls; ++i) {
    const TerrainTileLevel& level = set.arrTerrainLevels[i];
    if (level.uIndexCount == 0 || !level.pIndexBuffer || !level.pIndexBuffer->getBuffer()) continue;
    TerrainTileGroup& group = pBlock->arrGroups[i];
    if (bPixel) setPixelTextures(group.arrTextures, 2, 3);
    if (group.pConstantBuffer) group.pConstantBuffer->bind(0);
    if (group.pVertexBuffer) group.pVertexBuffer->bind(0);
    ctx.setIndexBuffer(level.pIndexBuffer->getBuffer()->getBuffer(),
                       level.pIndexBuffer->is32Bit() ? gpu::Format::R32_UInt : gpu::Format::R16_UInt, 0);
    ctx.drawIndexedInstanced(level.uIndexCount, 1, 0, 0, 0);
    ++m_uDrawCalls;
  }
  // The loop bound vertex and index buffers directly, so the renderer's record of them no longer
  // holds.
  forgetBoundBuffers();
  setTopology(0);
}

// Draws the surface as one indexed mesh with the pipeline of the current pass. A missing pipeline
// skips that pass alone, and the five textures are bound just for a pipeline with a pixel shader.
void Renderer::drawEditorTerrainSurface(const RenderQueueSet& set, bool bDepthPass) {
  const EditorTerrainSurface* pSurface = set.pEditorSurface;
  if (!pSurface || !m_pDevice) return;
  const Pipeline* pPipeline = bDepthPass ? pSurface->pDepthPipeline : pSurface->pColourPipeline;
  if (!pPipeline) return;
  if (!pPipeline->desc.sPixelShader.empty())
    setPixelTextures(const_cast<TextureResource* const*>(pSurface->arrTextures), 5, 0);
  bindShaders(pPipeline, false);
  for (BufferResource* pBuffer : pSurface->arrBuffers)
    if (pBuffer) pBuffer->bind(0);
  if (!pSurface->pIndexBuffer || !pSurface->pIndexBuffer->getBuffer()) return;
  gpu::Context& ctx = *m_pDevice->getContext();
  ctx.setIndexBuffer(pSurface->pIndexBuffer->getBuffer()->getBuffer(),
                     pSurface->pIndexBuffer->is32Bit() ? gpu::Format::R32_UInt : gpu::Format::R16_UInt, 0);
  ctx.drawIndexedInstanced(pSurface->pIndexBuffer->getIndexCount(), 1, 0, 0, 0);
  ++m_uDrawCalls;
  forgetBoundBuffers();
}

} // namespace rend
