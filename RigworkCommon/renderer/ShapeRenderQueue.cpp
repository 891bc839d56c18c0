#include "renderer/ShapeRenderQueue.h"

#include "Resources/BufferResource.h"
#include "Resources/Material.h"
#include "Resources/MaterialManager.h"
#include "Resources/ResourceManager.h"
#include "core/Assert.h"
#include "platform/concurrency/Parallel.h"
#include "platform/gpu/GpuContext.h"
#include "platform/gpu/GpuTypes.h"
#include "renderer/BlockRendering.h"
#include "renderer/BlockVertexStore.h"
#include "renderer/RenderQueue.h"
#include "renderer/RenderStateManager.h"
#include "renderer/Renderer.h"
#include "renderer/ShapeRendering.h"
#include "renderer/TransformManager.h"
#include "renderer/dx11/Pipeline.h"
#include "renderer/dx11/d3d11_device.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace rend {

namespace {

constexpr uint64_t kTilingBits = 0x1C0000ull;
constexpr uint64_t kTilingFreeQueues = 0x400062ull; // queues 1, 5, 6 and 22
constexpr uint32_t kColorSlot = 6, kPageSlot = 7, kBoneSlot = 4;

// Equal keys keep their item order, so that two views seeing the same cells list them alike.
bool recordBefore(const ShapeSortRecord& a, const ShapeSortRecord& b) {
  return a.uKey < b.uKey || (a.uKey == b.uKey && a.uItem < b.uItem);
}
// Records mostly come in order already (a body's cells of one shader and page one after another):
// such a list is only checked.
void sortRecords(NodeBuffer<ShapeSortRecord>& records) {
  if (std::is_sorted(records.begin(), records.end(), recordBefore)) return;
  std::sort(records.begin(), records.end(), recordBefore);
}

uint64_t mixIdentity(uint64_t uIdentity, uint64_t uValue) {
  uint64_t x = uIdentity ^ (uValue + 0x9E3779B97F4A7C15ull + (uIdentity << 6) + (uIdentity >> 2));
  x ^= x >> 33;
  x *= 0xFF51AFD7ED558CCDull;
  x ^= x >> 33;
  return x;
}

// The identity of a block stream: its arrays' addresses and sizes in order.
uint64_t identityOf(const BlockDataBuffer& stream) {
  uint64_t uIdentity = 0;
  for (const BlockSegment& segment : stream.vecSegments)
    uIdentity = mixIdentity(mixIdentity(uIdentity, uint64_t(uintptr_t(segment.pData))), segment.uBytes);
  return uIdentity;
}

// Borrows a dynamic buffer of the bytes and lets the writer fill it; null when it could not be had.
template <typename Writer>
BufferResource* borrowWritten(uint64_t uBytes, uint32_t uStride, const Writer& write) {
  ResourceManager* pManager = g_rigworkResourceManager;
  if (!pManager || uBytes == 0) return nullptr;
  BufferResource* pBuffer = pManager->borrowBuffer(uBytes, uStride, resource::BufferType_Vertex);
  if (!pBuffer || !pBuffer->getBuffer()) {
    if (pBuffer) pManager->returnBorrowedBuffer(pBuffer);
    return nullptr;
  }
  void* pMapped = nullptr;
  uint32_t uPitch = 0;
  if (pBuffer->getBuffer()->map(&pMapped, &uPitch, uint32_t(gpu::MapType::WriteDiscard)) !=
      DeviceResult::Ok) {
    pManager->returnBorrowedBuffer(pBuffer);
    return nullptr;
  }
  write(static_cast<uint8_t*>(pMapped));
  pBuffer->getBuffer()->unmap();
  pBuffer->setStride(uStride);
  return pBuffer;
}

void bindStream(Renderer& renderer, BufferResource* pBuffer, uint32_t uSlot) {
  if (uSlot == 0) {
    renderer.forgetBoundBuffers();
    pBuffer->m_uPrimitiveKind = 0;
    renderer.setVertexBuffer(pBuffer);
  } else {
    pBuffer->bind(uSlot);
  }
}

// Borrows a dynamic buffer of the bytes, writes them and binds it at the vertex slot; null when it
// could not be had.
BufferResource* uploadStream(Renderer& renderer, const void* pData, uint64_t uBytes, uint32_t uStride,
                             uint32_t uSlot) {
  BufferResource* pBuffer =
      borrowWritten(uBytes, uStride, [&](uint8_t* pMapped) { std::memcpy(pMapped, pData, size_t(uBytes)); });
  if (!pBuffer) return nullptr;
  bindStream(renderer, pBuffer, uSlot);
  return pBuffer;
}

void returnStream(Renderer& renderer, BufferResource* pBuffer) {
  renderer.forgetBoundBuffers();
  if (pBuffer && g_rigworkResourceManager) g_rigworkResourceManager->returnBorrowedBuffer(pBuffer);
}

// The block streams of the frame's passes so far, kept borrowed until the frame ends. Render
// thread only.
struct BlockStreamReuse {
  struct Entry {
    uint64_t uIdentity = 0;
    uint64_t uBytes = 0;
    BufferResource* pBuffer = nullptr;
  };
  static constexpr uint32_t kEntries = 16;
  Entry arrEntries[kEntries];
  uint32_t uCount = 0;
  bool bActive = false;

  BufferResource* find(uint64_t uIdentity, uint64_t uBytes) const {
    for (uint32_t i = 0; i < uCount; ++i)
      if (arrEntries[i].uIdentity == uIdentity && arrEntries[i].uBytes == uBytes)
        return arrEntries[i].pBuffer;
    return nullptr;
  }
  // True when the buffer is kept for later passes (and returned by release).
  bool keep(uint64_t uIdentity, uint64_t uBytes, BufferResource* pBuffer) {
    if (!bActive || uCount == kEntries) return false;
    arrEntries[uCount++] = {uIdentity, uBytes, pBuffer};
    return true;
  }
  void release() {
    for (uint32_t i = 0; i < uCount; ++i)
      if (g_rigworkResourceManager) g_rigworkResourceManager->returnBorrowedBuffer(arrEntries[i].pBuffer);
    uCount = 0;
  }
};
BlockStreamReuse g_blockStreams;

const Pipeline* pipelineOf(const Material* pMaterial, const QueueDrawParams& pass) {
  if (!pMaterial || pass.uPermutation >= kMaterialPermutations || pass.uVariant > 3 || pass.uQuality > 2)
    return nullptr;
  return pMaterial->arrPipelines[materialPipelineIndex(pass.uPermutation, pass.uVariant, pass.uQuality)];
}

bool hasPixelStage(const Pipeline* pPipeline) { return pPipeline && !pPipeline->desc.sPixelShader.empty(); }

void bindPage(uint32_t uPage) {
  if (!g_rigworkTransformManager) return;
  if (BufferResource* pBuffer = g_rigworkTransformManager->getPageBuffer(uPage)) pBuffer->bind(kPageSlot);
}

void bindColor(uint32_t uIndex) {
  if (!g_rigworkRenderStateManager) return;
  if (BufferResource* pBuffer = g_rigworkRenderStateManager->getVisualizationColorBuffer(uIndex))
    pBuffer->bind(kColorSlot);
}

template <typename Data>
void buildRuns(NodeBuffer<ShapeDrawCall>& calls, const NodeBuffer<ShapeSortRecord>& records,
               uint64_t uKeyMask, const Data& dataOf) {
  uint32_t uFirst = 0, uCount = 0;
  uint64_t uRunKey = 0;
  const void* pLast = nullptr;
  (void)dataOf;
  for (const ShapeSortRecord& record : records) {
    const uint64_t uKey = record.uKey & uKeyMask;
    if (uCount != 0 && uKey != uRunKey) {
      calls.pushBack({pLast, uRunKey, uFirst, uCount});
      uFirst += uCount;
      uCount = 0;
    }
    uRunKey = uKey;
    pLast = dataOf(record, uCount);
  }
  if (uCount != 0) calls.pushBack({pLast, uRunKey, uFirst, uCount});
}

// A queue's block records streamed in their order: each record's vertex array as a segment, runs
// of equal keys (under the mask) as draw calls. Records mostly come in key order already (a body's
// cells of one shader and page one after another), so the order is checked in the same walk: with
// bCheckOrder, a record that belongs before the one ahead of it stops the walk, takes back what it
// wrote and yields false, for the caller to sort and stream again.
// Kept out of line: the walk's state fits in registers on its own.
template <bool bCheckOrder>
[[gnu::noinline]] bool streamBlockRecords(ShapeQueueStreams& queue, const ShapeJobItems& items,
                                          uint64_t uKeyMask) {
  BlockDataBuffer& stream = queue.blockDataBuffer;
  NodeBuffer<BlockSegment>& segments = stream.vecSegments;
  const NodeBuffer<ShapeSortRecord>& records = queue.vecBlockRecords;
  if (!segments.reserve(records.size())) return true; // logged; nothing to draw
  const uint32_t uCallsBefore = queue.vecBlockDrawCalls.size();
  const BlockJobItem* const pItems = items.vecBlocks.data();
  const uint32_t uItems = items.vecBlocks.size();
  BlockSegment* pOut = segments.end();
  // The stream's vertices so far: the next draw call's first, and the current run's count.
  uint32_t uFirst = uint32_t(stream.uBytes / BlockVertexArray::kVertexBytes), uCount = 0;
  uint64_t uRunKey = 0;
  const void* pLast = nullptr;
  const ShapeSortRecord* pPrevious = records.begin(); // the first record is checked against itself
  for (const ShapeSortRecord& record : records) {
    if constexpr (bCheckOrder) {
      if (recordBefore(record, *pPrevious)) {
        queue.vecBlockDrawCalls.count = uCallsBefore; // the segments and bytes are set at the end
        return false;
      }
      pPrevious = &record;
    }
    if (record.uItem >= uItems) continue;
    const BlockJobItem& item = pItems[record.uItem];
    const BlockVertexArray* pArray = item.pVertices;
    if (!pArray || pArray->m_uCount == 0 || !pArray->m_pData) continue;
    const uint64_t uKey = record.uKey & uKeyMask;
    if (uKey != uRunKey && uCount != 0) {
      queue.vecBlockDrawCalls.pushBack({pLast, uRunKey, uFirst, uCount});
      uFirst += uCount;
      uCount = 0;
    }
    *pOut++ = {pArray->m_pData, pArray->m_uCount * BlockVertexArray::kVertexBytes, pArray};
    uCount += pArray->m_uCount;
    uRunKey = uKey;
    pLast = item.pRenderable;
  }
  if (uCount != 0) queue.vecBlockDrawCalls.pushBack({pLast, uRunKey, uFirst, uCount});
  segments.count = uint32_t(pOut - segments.begin());
  stream.uBytes = uint64_t(uFirst + uCount) * BlockVertexArray::kVertexBytes;
  return true;
}

} // namespace

void ShapeQueueStreams::reset() {
  vecBlockRecords.clear();
  uBlockVertexTotal = 0;
  blockDataBuffer.vecSegments.clear();
  blockDataBuffer.uBytes = 0;
  vecBlockDrawCalls.clear();
  vecPartRecords.clear();
  vecPartInstances.clear();
  vecPartDrawCalls.clear();
  vecLineRecords.clear();
  lineDataBuffer.vecInstances.clear();
  vecLineDrawCalls.clear();
  vecSlantRecords.clear();
  vecSlantInstances.clear();
  vecSlantDrawCalls.clear();
}

namespace {

// The queues of the job's mask that a render system wrote since the reset, in bit order, each
// given to the body: a bucket nobody wrote holds no record to merge.
template <typename Body>
void forWrittenQueues(RenderQueueSet& set, uint64_t uJobQueueMask, const Body& body) {
  uint64_t uMask = uJobQueueMask & set.writtenBuckets();
  while (uMask) {
    const uint32_t q = uint32_t(std::countr_zero(uMask));
    uMask &= uMask - 1;
    body(q, set.writeBucket(q).shapes);
  }
}

// Blocks: the vertices of each record in key order; runs of equal keys, the tiling bits left out
// in the depth queues.
void mergeBlockStreams(RenderQueueSet& set, uint64_t uJobQueueMask) {
  const ShapeJobItems& items = set.shapeItems;
  forWrittenQueues(set, uJobQueueMask, [&](uint32_t q, ShapeQueueStreams& queue) {
    if (queue.uBlockVertexTotal == 0 || queue.vecBlockRecords.empty()) return;
    const uint64_t uKeyMask = (kTilingFreeQueues >> q) & 1 ? ~kTilingBits : ~0ull;
    if (!streamBlockRecords<true>(queue, items, uKeyMask)) {
      std::sort(queue.vecBlockRecords.begin(), queue.vecBlockRecords.end(), recordBefore);
      streamBlockRecords<false>(queue, items, uKeyMask);
    }
    if (queue.vecBlockDrawCalls.empty() && q < 32)
      RW_ASSERT_TEXT("!pResult->vecRenderQueues[i].blocks.vecDrawCalls.empty()");
  });
}

// Parts: the instance of each record in key order; runs on the whole key.
void mergePartStreams(RenderQueueSet& set, uint64_t uJobQueueMask) {
  const ShapeJobItems& items = set.shapeItems;
  forWrittenQueues(set, uJobQueueMask, [&](uint32_t, ShapeQueueStreams& queue) {
    if (queue.vecPartRecords.empty()) return;
    sortRecords(queue.vecPartRecords);
    queue.vecPartInstances.reserve(queue.vecPartRecords.size());
    buildRuns(queue.vecPartDrawCalls, queue.vecPartRecords, ~0ull,
              [&](const ShapeSortRecord& record, uint32_t& uCount) -> const void* {
                const PartJobItem& item = items.vecParts[record.uItem];
                queue.vecPartInstances.pushBack(item.instance);
                ++uCount;
                return item.pSubMesh;
              });
  });
}

// Lines: in submission order, runs of consecutive equal keys.
void mergeLineStreams(RenderQueueSet& set, uint64_t uJobQueueMask) {
  forWrittenQueues(set, uJobQueueMask, [&](uint32_t, ShapeQueueStreams& queue) {
    if (queue.vecLineRecords.empty()) return;
    queue.lineDataBuffer.vecInstances.reserve(queue.vecLineRecords.size());
    uint32_t uFirst = 0, uCount = 0;
    uint64_t uRunKey = 0;
    for (const LineSortRecord& record : queue.vecLineRecords) {
      if (!record.pInstance) continue;
      if (uCount != 0 && record.uKey != uRunKey) {
        queue.vecLineDrawCalls.pushBack({nullptr, uRunKey, uFirst, uCount});
        uFirst += uCount;
        uCount = 0;
      }
      queue.lineDataBuffer.vecInstances.pushBack(*record.pInstance);
      ++uCount;
      uRunKey = record.uKey;
    }
    if (uCount != 0) queue.vecLineDrawCalls.pushBack({nullptr, uRunKey, uFirst, uCount});
  });
}

// Slants: as parts, over their own records and instances.
void mergeSlantStreams(RenderQueueSet& set, uint64_t uJobQueueMask) {
  const ShapeJobItems& items = set.shapeItems;
  forWrittenQueues(set, uJobQueueMask, [&](uint32_t, ShapeQueueStreams& queue) {
    if (queue.vecSlantRecords.empty()) return;
    sortRecords(queue.vecSlantRecords);
    queue.vecSlantInstances.reserve(queue.vecSlantRecords.size());
    buildRuns(queue.vecSlantDrawCalls, queue.vecSlantRecords, ~0ull,
              [&](const ShapeSortRecord& record, uint32_t& uCount) -> const void* {
                const SlantJobItem& item = items.vecSlants[record.uItem];
                queue.vecSlantInstances.pushBack(item.instance);
                ++uCount;
                return item.pRecord;
              });
  });
}

} // namespace

// The four merges write disjoint lists of each bucket and only read the job's items, so they run
// side by side; when only one kind has records there is nothing to share out and the one merge
// runs on the caller.
void mergeShapeStreams(RenderQueueSet& set, uint64_t uJobQueueMask) {
  bool bBlocks = false, bParts = false, bLines = false, bSlants = false;
  forWrittenQueues(set, uJobQueueMask, [&](uint32_t, ShapeQueueStreams& queue) {
    bBlocks |= queue.uBlockVertexTotal != 0 && !queue.vecBlockRecords.empty();
    bParts |= !queue.vecPartRecords.empty();
    bLines |= !queue.vecLineRecords.empty();
    bSlants |= !queue.vecSlantRecords.empty();
  });
  if (int(bBlocks) + int(bParts) + int(bLines) + int(bSlants) <= 1) {
    if (bBlocks) mergeBlockStreams(set, uJobQueueMask);
    if (bParts) mergePartStreams(set, uJobQueueMask);
    if (bLines) mergeLineStreams(set, uJobQueueMask);
    if (bSlants) mergeSlantStreams(set, uJobQueueMask);
    return;
  }
  concurrency::parallelInvoke(
      [&] { mergeBlockStreams(set, uJobQueueMask); }, [&] { mergePartStreams(set, uJobQueueMask); },
      [&] { mergeLineStreams(set, uJobQueueMask); }, [&] { mergeSlantStreams(set, uJobQueueMask); });
}

namespace ShapeRenderQueue {

void beginStreamReuse() {
  g_blockStreams.release(); // what a frame that ended early left borrowed
  g_blockStreams.bActive = true;
}

void endStreamReuse() {
  g_blockStreams.release();
  g_blockStreams.bActive = false;
}

namespace {

// The runs of a queue's block draw calls in the store: the firsts and counts of their arrays'
// copies in order, copies that follow each other in one call joined, and where each call's runs
// end. Render thread only; grows and is kept.
struct BlockRuns {
  std::vector<int32_t> vecFirsts, vecCounts;
  std::vector<uint32_t> vecCallEnds; // per draw call, one past its last run
};
BlockRuns g_blockRuns;

// One walk over the stream: every array made current in the store (written where it changed) and
// each draw call's runs gathered from the copies as its arrays are taken (a call's vertex count is
// its arrays' sum). False when an array could not be had, or no longer is what the merge listed.
// Kept out of line: the walk's state fits in registers on its own.
[[gnu::noinline]] bool gatherRuns(BlockVertexStore::Batch& batch, const ShapeQueueStreams& queue) {
  const BlockSegment* pSegment = queue.blockDataBuffer.vecSegments.begin();
  const BlockSegment* const pSegmentsEnd = queue.blockDataBuffer.vecSegments.end();
  int32_t* const pFirsts = g_blockRuns.vecFirsts.data();
  int32_t* const pCounts = g_blockRuns.vecCounts.data();
  uint32_t* pCallEnd = g_blockRuns.vecCallEnds.data();
  uint32_t uRuns = 0;
  for (const ShapeDrawCall& call : queue.vecBlockDrawCalls) {
    const uint32_t uCallRuns = uRuns;
    uint32_t uRunEnd = 0; // one past the last run's last vertex
    uint64_t uVertices = 0;
    while (pSegment != pSegmentsEnd && uVertices < call.uCount) {
      const BlockSegment& segment = *pSegment++;
      const BlockVertexArray* pArray = segment.pArray;
      uint32_t uFirst = 0;
      if (!pArray || pArray->m_pData != segment.pData ||
          uint64_t(pArray->m_uCount) * BlockVertexArray::kVertexBytes != segment.uBytes ||
          !batch.makeResident(*pArray, uFirst))
        return false;
      const uint32_t uCount = pArray->m_uCount;
      uVertices += uCount;
      if (uRuns != uCallRuns && uRunEnd == uFirst) {
        pCounts[uRuns - 1] += int32_t(uCount);
      } else {
        pFirsts[uRuns] = int32_t(uFirst);
        pCounts[uRuns] = int32_t(uCount);
        ++uRuns;
      }
      uRunEnd = uFirst + uCount;
    }
    *pCallEnd++ = uRuns;
  }
  return true;
}

// The stream's arrays current in the store and the draw calls' runs in g_blockRuns; false when one
// could not be had.
bool makeStreamResident(BlockVertexStore& store, const ShapeQueueStreams& queue, ShapeDrawStats* pStats) {
  // At most one run per array, one end per call.
  const size_t uSegments = queue.blockDataBuffer.vecSegments.size();
  if (g_blockRuns.vecFirsts.size() < uSegments) {
    g_blockRuns.vecFirsts.resize(uSegments);
    g_blockRuns.vecCounts.resize(uSegments);
  }
  if (g_blockRuns.vecCallEnds.size() < queue.vecBlockDrawCalls.size())
    g_blockRuns.vecCallEnds.resize(queue.vecBlockDrawCalls.size());
  const uint64_t uWritesBefore = store.getWriteCount();
  {
    BlockVertexStore::Batch batch(store);
    // An array that grew the store replaced its buffer: the copies found before it in this walk
    // are in the old one, and the next walk writes them into the new one.
    for (const BufferResource* pBuffer = store.getBuffer();; pBuffer = store.getBuffer()) {
      if (!gatherRuns(batch, queue)) return false;
      if (store.getBuffer() == pBuffer) break;
    }
  }
  if (pStats) pStats->uStreamUploads += uint32_t(store.getWriteCount() - uWritesBefore);
  return true;
}

} // namespace

void drawBlocks(Renderer& renderer, const ShapeQueueStreams& queue, const QueueDrawParams& pass,
                ShapeDrawStats* pStats) {
  const BlockDataBuffer& stream = queue.blockDataBuffer;
  if (stream.uBytes == 0) {
    RW_ASSERT_TEXT("pQueue->blockDataBuffer.vecVertices.count()");
    return;
  }
  const ShapeRendering* pShapes = g_rigworkShapeRendering;
  BlockVertexStore* pStore = pShapes ? pShapes->m_pBlockVertexStore.get() : nullptr;
  const bool bResident = pStore && makeStreamResident(*pStore, queue, pStats) && pStore->getBuffer();
  BufferResource* pBuffer = nullptr;
  bool bKept = false;
  if (bResident) {
    pBuffer = pStore->getBuffer();
  } else {
    // Only a stream drawn from a borrowed buffer needs its identity: worked out here, not in
    // every merge.
    const uint64_t uIdentity = g_blockStreams.bActive ? identityOf(stream) : 0;
    pBuffer = g_blockStreams.bActive ? g_blockStreams.find(uIdentity, stream.uBytes) : nullptr;
    bKept = pBuffer != nullptr;
    if (!pBuffer) {
      pBuffer = borrowWritten(stream.uBytes, BlockVertexArray::kVertexBytes, [&](uint8_t* pMapped) {
        for (const BlockSegment& segment : stream.vecSegments) {
          std::memcpy(pMapped, segment.pData, segment.uBytes);
          pMapped += segment.uBytes;
        }
      });
      if (!pBuffer) return;
      bKept = g_blockStreams.keep(uIdentity, stream.uBytes, pBuffer);
      if (pStats) ++pStats->uStreamUploads;
    }
  }
  bindStream(renderer, pBuffer, 0);
  uint64_t uLastGroup = ~0ull, uLastTiling = ~0ull, uLastPage = ~0ull, uLastColor = ~0ull;
  const Pipeline* pPipeline = nullptr;
  const int32_t* const pFirsts = g_blockRuns.vecFirsts.data();
  const int32_t* const pCounts = g_blockRuns.vecCounts.data();
  const uint32_t* pCallEnd = g_blockRuns.vecCallEnds.data();
  uint32_t uRunsEnd = 0;
  for (const ShapeDrawCall& call : queue.vecBlockDrawCalls) {
    // This call's runs in the store (gathered with the stream's residency).
    const uint32_t uRunsBegin = uRunsEnd;
    if (bResident) uRunsEnd = *pCallEnd++;
    const auto* pRenderable = static_cast<const BlockRenderable*>(call.pDrawn);
    const uint64_t uGroup = (call.uKey >> 21) & 7;
    if (uGroup != uLastGroup) {
      if (!pRenderable || !pRenderable->m_pMaterial) continue;
      const Pipeline* pNew = pipelineOf(pRenderable->m_pMaterial, pass);
      if (!pNew) {
        RW_ASSERT_TEXT("pPipeline");
        continue;
      }
      pPipeline = pNew;
      renderer.bindShaders(pPipeline, false);
      uLastGroup = uGroup;
      uLastTiling = uLastColor = ~0ull;
      if (pStats) ++pStats->uPipelineBinds;
    }
    const uint64_t uTiling = (call.uKey >> 18) & 7;
    if (uTiling != uLastTiling) {
      if (hasPixelStage(pPipeline) && pRenderable) {
        renderer.setPixelTextures(const_cast<TextureResource* const*>(pRenderable->m_arrTextures), 3, 0);
        if (pShapes)
          if (BufferResource* pTilingBuffer = pShapes->getTilingBuffer(uint32_t(uTiling)))
            pTilingBuffer->bindToPipeline(pPipeline);
        if (pStats) ++pStats->uTextureBinds;
      }
      uLastTiling = uTiling;
    }
    const uint64_t uPage = (call.uKey >> 8) & 0x3FF;
    if (uPage != uLastPage) {
      bindPage(uint32_t(uPage));
      uLastPage = uPage;
      if (pStats) ++pStats->uPageBinds;
    }
    const uint64_t uColor = call.uKey & 0xFF;
    if (hasPixelStage(pPipeline) && uColor != uLastColor) {
      bindColor(uint32_t(uColor));
      uLastColor = uColor;
    }
    if (bResident) {
      renderer.drawVertexRuns(pFirsts + uRunsBegin, pCounts + uRunsBegin, uRunsEnd - uRunsBegin);
    } else {
      renderer.drawVertices(call.uCount, call.uFirst);
    }
    if (pStats) ++pStats->uDraws;
  }
  if (bResident || bKept)
    renderer.forgetBoundBuffers();
  else
    returnStream(renderer, pBuffer);
}

void drawSlants(Renderer& renderer, const ShapeQueueStreams& queue, const QueueDrawParams& pass,
                ShapeDrawStats* pStats) {
  const ShapeRendering* pShapes = g_rigworkShapeRendering;
  if (queue.vecSlantInstances.empty() || !pShapes || !pShapes->m_pSlantVertexBuffer ||
      !pShapes->m_pSlantIndexBuffer)
    return;
  BufferResource* pInstances = uploadStream(renderer, queue.vecSlantInstances.data(),
                                            uint64_t(queue.vecSlantInstances.size()) * sizeof(SlantInstance),
                                            sizeof(SlantInstance), 1);
  if (!pInstances) return;
  renderer.forgetBoundBuffers();
  pShapes->m_pSlantVertexBuffer->m_uPrimitiveKind = 0;
  renderer.setVertexBuffer(pShapes->m_pSlantVertexBuffer);
  uint64_t uLastMaterial = ~0ull, uLastPage = ~0ull;
  const Pipeline* pPipeline = nullptr;
  for (const ShapeDrawCall& call : queue.vecSlantDrawCalls) {
    const auto* pRecord = static_cast<const SlantDrawRecord*>(call.pDrawn);
    if (!pRecord) continue;
    const uint64_t uMaterial = call.uKey >> 48;
    if (uMaterial != uLastMaterial) {
      if (!pRecord->pMaterial) continue;
      const Pipeline* pNew = pipelineOf(pRecord->pMaterial, pass);
      if (!pNew) {
        RW_ASSERT_TEXT("pPipeline");
        continue;
      }
      pPipeline = pNew;
      renderer.bindShaders(pPipeline, false);
      if (pShapes->m_pSlantConstantBuffer) pShapes->m_pSlantConstantBuffer->bindToPipeline(pPipeline);
      uLastMaterial = uMaterial;
      if (pStats) ++pStats->uPipelineBinds;
    }
    if (hasPixelStage(pPipeline)) {
      renderer.setPixelTextures(const_cast<TextureResource* const*>(pRecord->vecTextures.data()),
                                uint32_t(pRecord->vecTextures.size()), 0);
      if (pStats) ++pStats->uTextureBinds;
    }
    for (BufferResource* pBuffer : pRecord->vecSharedConstantBuffers)
      if (pBuffer) pBuffer->bindToPipeline(pPipeline);
    for (BufferResource* pBuffer : pRecord->vecOwnedConstantBuffers)
      if (pBuffer) pBuffer->bindToPipeline(pPipeline);
    if (hasPixelStage(pPipeline)) bindColor(uint32_t(call.uKey & 0xFF));
    if (pShapes->m_pSlantConstantBuffer) {
      const float arrSlant[4] = {pRecord->fSlantValue, 0.0f, 0.0f, 0.0f};
      pShapes->m_pSlantConstantBuffer->writeData(arrSlant, 16);
    }
    const uint64_t uPage = (call.uKey >> 16) & 0xFFFF;
    if (uPage != uLastPage) {
      bindPage(uint32_t(uPage));
      uLastPage = uPage;
      if (pStats) ++pStats->uPageBinds;
    }
    renderer.drawIndexed(pShapes->m_pSlantIndexBuffer, pRecord->uIndexCount, pRecord->uFirstIndex, 0,
                         call.uCount, call.uFirst);
    if (pStats) ++pStats->uDraws;
  }
  returnStream(renderer, pInstances);
}

void drawParts(Renderer& renderer, const ShapeQueueStreams& queue, const BoneBuffer* pBones, bool bDepthPass,
               const QueueDrawParams& pass, ShapeDrawStats* pStats) {
  if (queue.vecPartInstances.empty()) return;
  BufferResource* pInstances =
      uploadStream(renderer, queue.vecPartInstances.data(),
                   uint64_t(queue.vecPartInstances.size()) * sizeof(PartInstance), sizeof(PartInstance), 1);
  if (!pInstances) return;
  uint64_t uLastMaterial = ~0ull, uLastSubMesh = ~0ull, uLastPage = ~0ull, uLastBones = ~0ull,
           uLastColor = ~0ull;
  uint32_t uPoseCount = 0;
  const Pipeline* pPipeline = nullptr;
  auto bindBones = [&](uint64_t uNumber) {
    if (uNumber == 255 || !pBones) return;
    if (BufferResource* pBuffer = pBones->getFrameBuffer(uint32_t(uNumber))) {
      pBuffer->bind(kBoneSlot);
      if (pStats) ++pStats->uBoneBinds;
    }
  };
  for (const ShapeDrawCall& call : queue.vecPartDrawCalls) {
    const auto* pSubMesh = static_cast<const RenderableSubMesh*>(call.pDrawn);
    if (!pSubMesh) continue;
    const uint64_t uMaterial = call.uKey >> 48;
    if (uMaterial != uLastMaterial) {
      if (!pSubMesh->m_pMaterial) continue;
      const Pipeline* pNew = pipelineOf(pSubMesh->m_pMaterial, pass);
      if (!pNew) {
        RW_ASSERT_TEXT("pPipeline");
        continue;
      }
      pPipeline = pNew;
      renderer.bindShaders(pPipeline, false);
      uLastMaterial = uMaterial;
      uPoseCount = pSubMesh->m_pMaterial->uPoseCount;
      uLastSubMesh = ~0ull;
      if (pStats) ++pStats->uPipelineBinds;
    }
    const uint64_t uSubMesh = (call.uKey >> 32) & 0xFFFF, uPage = (call.uKey >> 16) & 0xFFFF,
                   uBones = (call.uKey >> 8) & 0xFF, uColor = call.uKey & 0xFF;
    if (uSubMesh == uLastSubMesh) {
      if (uPage != uLastPage) {
        bindPage(uint32_t(uPage));
        if (pStats) ++pStats->uPageBinds;
      }
      if (uBones != uLastBones) bindBones(uBones);
    } else {
      if (hasPixelStage(pPipeline)) {
        renderer.setPixelTextures(const_cast<TextureResource* const*>(pSubMesh->m_vecTextures.data()),
                                  uint32_t(pSubMesh->m_vecTextures.size()), 0);
        if (pStats) ++pStats->uTextureBinds;
      }
      for (BufferResource* pBuffer : pSubMesh->m_vecConstantBuffers)
        if (pBuffer) pBuffer->bindToPipeline(pPipeline);
      for (BufferResource* pBuffer : pSubMesh->m_vecOwnedConstantBuffers)
        if (pBuffer) pBuffer->bindToPipeline(pPipeline);
      if (hasPixelStage(pPipeline)) bindColor(uint32_t(uColor));
      bindBones(uBones);
      bindPage(uint32_t(uPage));
      if (pStats) ++pStats->uPageBinds;
      if (pSubMesh->m_pVertexBuffer) renderer.setVertexBuffer(pSubMesh->m_pVertexBuffer);
      for (uint32_t p = 0; p < uPoseCount && p < 3; ++p)
        if (pSubMesh->m_arrPoseBuffers[p]) pSubMesh->m_arrPoseBuffers[p]->bind(2 + p);
      uLastSubMesh = uSubMesh;
      uLastColor = uColor;
    }
    if (hasPixelStage(pPipeline) && uColor != uLastColor) {
      bindColor(uint32_t(uColor));
      uLastColor = uColor;
    }
    uLastPage = uPage;
    uLastBones = uBones;
    gpu::Context* pContext = renderer.getDevice() ? renderer.getDevice()->getContext() : nullptr;
    if (!pContext) continue;
    const IndexBufferResource* pIndices = nullptr;
    uint32_t uIndexCount = 0, uFirstIndex = 0;
    if (bDepthPass && pSubMesh->m_pAltIndexBuffer) {
      pIndices = pSubMesh->m_pAltIndexBuffer;
      uIndexCount = pSubMesh->m_uAltIndexCount;
      uFirstIndex = pSubMesh->m_uAltIndexStart;
    } else if (pSubMesh->m_pIndexBuffer) {
      pIndices = pSubMesh->m_pIndexBuffer;
      uIndexCount = pSubMesh->m_uIndexCount;
      uFirstIndex = pSubMesh->m_uIndexStart;
    }
    if (pIndices) {
      renderer.drawIndexed(const_cast<IndexBufferResource*>(pIndices), uIndexCount, uFirstIndex,
                           int32_t(pSubMesh->m_uVertexStart), call.uCount, call.uFirst);
    } else {
      pContext->drawInstanced(pSubMesh->m_uVertexCount, call.uCount, pSubMesh->m_uVertexStart, call.uFirst);
    }
    if (pStats) ++pStats->uDraws;
  }
  returnStream(renderer, pInstances);
}

void drawLines(Renderer& renderer, const ShapeQueueStreams& queue, bool bDepthPass,
               const QueueDrawParams& pass, ShapeDrawStats* pStats) {
  if (bDepthPass) {
    RW_ASSERT_TEXT("bDepthPass == false");
    return;
  }
  const Material* pMaterial = g_rigworkMaterialManager
                                  ? g_rigworkMaterialManager->getMaterial(MaterialCategory_Lines, "Dif")
                                  : nullptr;
  QueueDrawParams forward = pass;
  forward.uPermutation = 2;
  const Pipeline* pPipeline = pipelineOf(pMaterial, forward);
  if (!pPipeline) {
    RW_ASSERT_TEXT("pPipeline");
    return;
  }
  renderer.bindShaders(pPipeline, false);
  const NodeBuffer<LineInstance>& instances = queue.lineDataBuffer.vecInstances;
  if (instances.empty()) {
    RW_ASSERT_TEXT("pQueue->lineDataBuffer.vecInstances.count()");
    return;
  }
  BufferResource* pBuffer = uploadStream(
      renderer, instances.data(), uint64_t(instances.size()) * sizeof(LineInstance), sizeof(LineInstance), 1);
  if (!pBuffer) return;
  const ShapeRendering* pShapes = g_rigworkShapeRendering;
  if (pShapes) {
    renderer.setPixelTexture(pShapes->m_pConnectionTexture, 0);
    if (pShapes->m_pLineConstantBuffer) pShapes->m_pLineConstantBuffer->bindToPipeline(pPipeline);
  }
  renderer.forgetBoundBuffers();
  renderer.setTopology(0);
  for (const ShapeDrawCall& call : queue.vecLineDrawCalls) {
    if (D3D11Device* pDevice = renderer.getDevice())
      pDevice->getContext()->drawInstanced(6, call.uCount, 0, call.uFirst);
    if (pStats) ++pStats->uDraws;
  }
  returnStream(renderer, pBuffer);
}

} // namespace ShapeRenderQueue

} // namespace rend
