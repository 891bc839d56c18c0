#pragma once
// The four shape streams every render queue of a culling result carries (blocks, parts, lines and
// slants) and the item lists they index, shared by the queues of a job. The shape render systems
// append items and sort records while they collect; the merge sorts each queue's records by key
// (unsigned, ascending; equal keys in item order), lists their elements in that order and makes one
// draw call per run of equal keys; the render queue's drawing calls the four draws. Block vertices
// stay where the cell meshes keep them: the merge lists the arrays in draw order and the draw
// draws each array from its GPU copy in the block vertex store (written when the array changed),
// a draw call's arrays as runs of one multi-draw. Without a store copy the draw writes the arrays
// straight into a vertex buffer it borrows, and while the frame lets them, equal lists share one
// upload across the frame's passes.
//
// Keys (bit 0 lowest):
//   blocks: 0-7 visualisation colour index, 8-17 transform page, 18-20 tiling index, 21-23 group;
//   parts:  0-7 colour index, 8-15 bone buffer number (255 none), 16-31 page, 32-47 sub-mesh id,
//           48-63 material sort id;
//   slants: 0-7 colour index, 16-31 page, 32-47 draw record sort value, 48-63 material sort id;
//   lines:  chosen by the producer, only equality matters.
// In queues 1, 5, 6 and 22 the tiling bits of block keys are ignored, so blocks of one group share
// a draw call there (depth passes need no textures).
//
// Collect tasks of one job write different lists; the draws run on the main thread in the passes.
#include "renderer/NodeBuffer.h"
#include "renderer/PartRendering.h"
#include "renderer/SlantRendering.h"

#include <cstdint>

class BufferResource;
struct BlockVertexArray;

namespace rend {

class Renderer;
struct BlockRenderable;
struct QueueDrawParams;
struct RenderableSubMesh;
struct RenderQueueSet;

struct ShapeSortRecord {
  uint64_t uKey = 0;
  uint32_t uItem = 0;
  uint32_t uPad = 0;
};

struct ShapeDrawCall {
  const void* pDrawn = nullptr; // BlockRenderable, RenderableSubMesh, SlantDrawRecord; null for lines
  uint64_t uKey = 0;
  uint32_t uFirst = 0;
  uint32_t uCount = 0;
};

// 28 bytes, per-instance data in slot 1: "POSITION_A", "POSITION_B" (world space), "COLOR" RGBA8.
struct LineInstance {
  float arrA[3];
  float arrB[3];
  uint32_t uColor;
};
static_assert(sizeof(LineInstance) == 28);

struct LineSortRecord {
  const LineInstance* pInstance = nullptr;
  uint64_t uKey = 0;
};

struct BlockJobItem {
  const BlockRenderable* pRenderable = nullptr;
  const BlockVertexArray* pVertices = nullptr;
};
struct PartJobItem {
  const RenderableSubMesh* pSubMesh = nullptr;
  PartInstance instance;
};
struct SlantJobItem {
  const SlantDrawRecord* pRecord = nullptr;
  SlantInstance instance;
};

// The item lists of one job.
struct ShapeJobItems {
  NodeBuffer<BlockJobItem> vecBlocks;
  NodeBuffer<PartJobItem> vecParts;
  NodeBuffer<SlantJobItem> vecSlants;
  void reset() {
    vecBlocks.clear();
    vecParts.clear();
    vecSlants.clear();
  }
};

// One cell mesh's vertices of one shader, in the cell's own storage.
struct BlockSegment {
  const uint8_t* pData = nullptr;
  uint32_t uBytes = 0;
  const BlockVertexArray* pArray = nullptr;
};
// The block vertices of a queue in draw order (12 bytes each), as the arrays that hold them. A draw
// without the store's copies names the list by its arrays and sizes, so that an equal list in
// another pass of the same frame can share the upload.
struct BlockDataBuffer {
  NodeBuffer<BlockSegment> vecSegments;
  uint64_t uBytes = 0;
};
struct LineDataBuffer {
  NodeBuffer<LineInstance> vecInstances;
};

// The shape streams of one render queue.
struct ShapeQueueStreams {
  NodeBuffer<ShapeSortRecord> vecBlockRecords;
  uint32_t uBlockVertexTotal = 0;
  BlockDataBuffer blockDataBuffer;
  NodeBuffer<ShapeDrawCall> vecBlockDrawCalls;

  NodeBuffer<ShapeSortRecord> vecPartRecords;
  NodeBuffer<PartInstance> vecPartInstances;
  NodeBuffer<ShapeDrawCall> vecPartDrawCalls;

  NodeBuffer<LineSortRecord> vecLineRecords;
  LineDataBuffer lineDataBuffer;
  NodeBuffer<ShapeDrawCall> vecLineDrawCalls;

  NodeBuffer<ShapeSortRecord> vecSlantRecords;
  NodeBuffer<SlantInstance> vecSlantInstances;
  NodeBuffer<ShapeDrawCall> vecSlantDrawCalls;

  void reset();
  bool hasItems() const {
    return !vecBlockRecords.empty() || !vecPartRecords.empty() || !vecLineRecords.empty() ||
           !vecSlantRecords.empty();
  }
};

inline constexpr uint32_t kShapeQueueCount = 64;

// The four merges of a job, over the queues of its mask (the set's job items, each bucket's streams).
void mergeShapeStreams(RenderQueueSet& set, uint64_t uJobQueueMask);

namespace ShapeRenderQueue {
// Between these two calls (the frame's passes, on the render thread) a block stream is uploaded
// once and drawn again by any later pass whose stream lists the same arrays; the end returns the
// buffers. The cell meshes must not change in between. Outside them every draw uploads its own.
void beginStreamReuse();
void endStreamReuse();
} // namespace ShapeRenderQueue

// The block key of a shader id, transform page and visualisation colour index.
inline uint64_t blockSortKey(uint32_t uShaderId, uint32_t uPage, uint32_t uColorIndex) {
  return (uint64_t(uShaderId / 5) << 21) | (uint64_t(uShaderId % 5) << 18) | (uint64_t(uPage & 0x3FF) << 8) |
         (uColorIndex & 0xFF);
}
inline uint64_t partSortKey(uint32_t uMaterialSortId, uint32_t uSubMeshId, uint32_t uPage,
                            uint32_t uBoneBuffer, uint32_t uColorIndex) {
  return (uint64_t(uMaterialSortId & 0xFFFF) << 48) | (uint64_t(uSubMeshId & 0xFFFF) << 32) |
         (uint64_t(uPage & 0xFFFF) << 16) | (uint64_t(uBoneBuffer & 0xFF) << 8) | (uColorIndex & 0xFF);
}
inline uint64_t slantSortKey(uint32_t uMaterialSortId, uint32_t uSortValue, uint32_t uPage,
                             uint32_t uColorIndex) {
  return (uint64_t(uMaterialSortId & 0xFFFF) << 48) | (uint64_t(uSortValue & 0xFFFF) << 32) |
         (uint64_t(uPage & 0xFFFF) << 16) | (uColorIndex & 0xFF);
}

// What the draws bound, for tests and profiling.
struct ShapeDrawStats {
  uint32_t uPipelineBinds = 0;
  uint32_t uTextureBinds = 0;
  uint32_t uPageBinds = 0;
  uint32_t uBoneBinds = 0;
  uint32_t uDraws = 0;
  uint32_t uStreamUploads = 0; // block arrays written to the store, or borrowed streams written
};

namespace ShapeRenderQueue {
// The streams of one queue in a pass. Blocks draw as plain triangle lists; slants and parts as
// instanced draws; lines only in passes of kind 2 (and never in the depth pass). A draw call
// whose material or pipeline is missing is skipped; the others still draw.
void drawBlocks(Renderer& renderer, const ShapeQueueStreams& queue, const QueueDrawParams& pass,
                ShapeDrawStats* pStats = nullptr);
void drawSlants(Renderer& renderer, const ShapeQueueStreams& queue, const QueueDrawParams& pass,
                ShapeDrawStats* pStats = nullptr);
void drawParts(Renderer& renderer, const ShapeQueueStreams& queue, const BoneBuffer* pBones, bool bDepthPass,
               const QueueDrawParams& pass, ShapeDrawStats* pStats = nullptr);
void drawLines(Renderer& renderer, const ShapeQueueStreams& queue, bool bDepthPass,
               const QueueDrawParams& pass, ShapeDrawStats* pStats = nullptr);
} // namespace ShapeRenderQueue

} // namespace rend
