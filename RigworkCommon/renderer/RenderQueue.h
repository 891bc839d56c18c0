#pragma once
// What the render queue draws: the GPU records of sub-meshes and renderable instances, the
// render queue set that culling fills (64 queues, one per bit of a 64-bit mask, plus lists shared
// by the set), the draw parameters of a pass, and the fixed state presets each queue applies.
#include "renderer/PortalCullingData.h"
#include "renderer/ScissorRecord.h"
#include "renderer/ShapeRenderQueue.h"

#include <atomic>
#include <cstdint>
#include <span>
#include <vector>

class BufferResource;
class IndexBufferResource;
class TextureResource;
class StaticCullingGroup;
struct Material;
struct Pipeline;

namespace rend {

class Renderable;
class Renderer;
struct RenderableSubMesh;

struct DrawItem {
  const RenderableSubMesh* pSubMesh = nullptr;
  const Renderable* pRenderable = nullptr;
  uint32_t uInstanceIndex = 0;
};

enum SortKind : uint32_t { SortKind_Instance = 1, SortKind_OwnBuffer = 2 };

struct SortEntry {
  uint64_t uKey = 0; // bits 16..29 group instances that share one draw
  uint32_t uKind = SortKind_Instance;
  uint32_t uDrawItem = 0;
};

struct StaticInstanceDraw {
  const RenderableSubMesh* pSubMesh = nullptr;
  uint32_t uInstanceCount = 0;
  uint32_t uFirstInstance = 0;
};

inline constexpr uint32_t kStaticInstanceBytes = 96;
inline constexpr uint32_t kImpostorItemBytes = 48;
inline constexpr uint32_t kClutterInstanceBytes = 20;
inline constexpr uint32_t kImpostorCapacity = 100000;

// Lists of the render systems in a bucket, drawn through the drawer each system registers.
enum QueueList : uint32_t {
  QueueList_VoxelTerrain = 0,
  QueueList_Blocks = 1,
  QueueList_Shapes2 = 2,
  QueueList_Shapes3 = 3,
  QueueList_Shapes4 = 4,
  QueueList_COUNT = 5,
};

struct QueueDrawParams;
struct RenderQueueBucket;
struct RenderQueueSet;
using QueueListDrawer = void (*)(Renderer& renderer, const RenderQueueBucket& bucket,
                                 const RenderQueueSet& set, bool bAltIndices, const QueueDrawParams& params);

struct RenderQueueBucket {
  std::vector<SortEntry> vecSort;
  std::vector<StaticInstanceDraw> vecStaticDraws;
  std::vector<uint8_t> vecStaticData; // kStaticInstanceBytes per instance
  uint32_t arrListCounts[QueueList_COUNT] = {};
  const void* arrListData[QueueList_COUNT] = {};
  ShapeQueueStreams shapes;

  bool isEmpty() const;
};

// A mesh the clutter records draw.
struct ClutterMesh {
  BufferResource* pVertexBuffer = nullptr;
  IndexBufferResource* pIndexBuffer = nullptr;
};
struct ClutterDraw {
  uint32_t uMesh = 0;
  uint32_t uInstanceCount = 0;
  uint32_t uFirstInstance = 0;
};
// What a clutter list binds: its constant buffer (vertex slot 6), pipeline and texture (pixel 0).
struct ClutterSource {
  BufferResource* pConstantBuffer = nullptr;
  const Pipeline* pPipeline = nullptr;
  TextureResource* pTexture = nullptr;
  const ClutterMesh* pMeshes = nullptr;
  uint32_t uMeshCount = 0;
};

// The ground surface's draw calls of 113 tiles each: 5 cover all 512 tile slots.
inline constexpr uint32_t kTerrainTileDrawCalls = 5;
struct TerrainTileGroup {
  BufferResource* pVertexBuffer = nullptr;
  BufferResource* pConstantBuffer = nullptr;
  TextureResource* arrTextures[2] = {};
  uint8_t arrLevelConstants[1808] = {};
  bool bDirty = false;
};
struct TerrainTileBlock {
  TextureResource* arrShared[3] = {};
  TerrainTileGroup arrGroups[kTerrainTileDrawCalls];
  const Pipeline* pColourPipeline = nullptr;
  const Pipeline* pDepthPipeline = nullptr;
};
struct TerrainTileLevel {
  IndexBufferResource* pIndexBuffer = nullptr;
  const uint16_t* pIndices = nullptr;
  uint32_t uIndexCount = 0;
};
struct EditorTerrainSurface {
  BufferResource* arrBuffers[2] = {};
  IndexBufferResource* pIndexBuffer = nullptr;
  TextureResource* arrTextures[5] = {};
  const Pipeline* pColourPipeline = nullptr;
  const Pipeline* pDepthPipeline = nullptr;
};

inline constexpr uint32_t kRenderQueueCount = 64;

struct RenderQueueSet {
  uint64_t uFirstValue = 0;
  std::vector<DrawItem> vecDrawItems;
  // The culling job's list of the instance records whose spheres it kept (kept between frames).
  std::vector<uint32_t> vecCullScratch;
  TerrainTileBlock* pTerrainTiles = nullptr;
  TerrainTileLevel arrTerrainLevels[kTerrainTileDrawCalls];
  uint32_t uNewTerrainData = 0; // entries of new index data this frame
  bool bTerrainDataEverSet = false;
  // The view's ground tile index lists and the hash of the visible set they were built for; they
  // outlive reset() so that an unchanged view rebuilds and uploads nothing.
  std::vector<uint16_t> arrTerrainIndexLists[kTerrainTileDrawCalls];
  uint64_t uTerrainHash = 0;
  // Destroys the index buffers the ground tiles' draws made for this set (before the resources go).
  void releaseTerrainBuffers();
  EditorTerrainSurface* pEditorSurface = nullptr;
  std::vector<uint8_t> vecImpostorItems; // kImpostorItemBytes each
  uint32_t uImpostorCount = 0;
  uint32_t uImpostorCapacity = 0;
  std::vector<ClutterDraw> vecClutterDraws;
  std::vector<uint8_t> vecClutterInstances; // kClutterInstanceBytes each
  std::vector<uint8_t> vecClutterQuads;     // kClutterInstanceBytes each
  // The visible groups whose clutter the job draws as meshes (near) and as pictures (far), in
  // group order, gathered by the clutter pass of the job's static group culling.
  std::vector<const StaticCullingGroup*> vecClutterGroups;
  std::vector<const StaticCullingGroup*> vecFarClutterGroups;
  ClutterSource clutter;
  ClutterSource clutterQuads;
  ShapeJobItems shapeItems;
  BoneBuffer* pBoneBuffer = nullptr;
  // The rooms of a zoned world as this set's view sees them, written by the zoned world's render
  // system while the job collects (bCullingWritten; never in other worlds); the frame culls spot
  // lights through the main view's. Its storage outlives reset(), so that a steady view copies into
  // what it already has, and its revision moves only when what it holds differs from what the
  // set's last view saw (the hash of that).
  PortalCullingData culling;
  uint64_t uCullingHash = 0;
  bool bCullingWritten = false;
  // The culling data this frame's job wrote, or null.
  const PortalCullingData* writtenCulling() const {
    return bCullingWritten && culling.hasTables() ? &culling : nullptr;
  }

  // Empties every list before culling refills the set; storage stays. Only the buckets written
  // since the last reset are emptied: the others are empty already.
  void reset();

  const RenderQueueBucket& bucket(uint32_t uQueue) const { return m_arrBuckets[uQueue]; }
  std::span<const RenderQueueBucket, kRenderQueueCount> buckets() const { return m_arrBuckets; }
  // The bucket of a queue, to be written: marks it, so that the next reset empties it. Safe from
  // several threads of one culling job at once.
  RenderQueueBucket& writeBucket(uint32_t uQueue) {
    const uint64_t uBit = uint64_t(1) << uQueue;
    std::atomic_ref<uint64_t> written(m_uWrittenBuckets);
    if (!(written.load(std::memory_order_relaxed) & uBit)) written.fetch_or(uBit, std::memory_order_relaxed);
    return m_arrBuckets[uQueue];
  }
  // One bit per queue whose bucket was written since the last reset.
  uint64_t writtenBuckets() const {
    return std::atomic_ref<uint64_t>(const_cast<uint64_t&>(m_uWrittenBuckets))
        .load(std::memory_order_relaxed);
  }
  // Whether a queue's bucket holds nothing: a bucket not written since the last reset is empty
  // without looking at its lists.
  bool isBucketEmpty(uint32_t uQueue) const {
    return !((writtenBuckets() >> uQueue) & 1) || m_arrBuckets[uQueue].isEmpty();
  }

private:
  RenderQueueBucket m_arrBuckets[kRenderQueueCount];
  alignas(std::atomic_ref<uint64_t>::required_alignment) uint64_t m_uWrittenBuckets = 0;
};

struct QueueDrawParams {
  uint64_t uQueueMask = 0;
  uint32_t uPermutation = 0;
  uint32_t arrStatePresets[kRenderQueueCount] = {};
  uint8_t uVariant = 0;
  uint8_t uQuality = 0;
  uint8_t bImpostors = 0;
};

// A preset's blend, depth-stencil (with its stencil reference) and rasteriser states.
struct QueueStatePreset {
  uint8_t uBlend;
  uint8_t uDepthStencil;
  uint8_t uStencilRef;
  uint8_t uRasterizer;
};
inline constexpr uint32_t kQueueStatePresetCount = 57;
// The preset a value means: 16 and 17 repeat 10 and 15, anything outside 1..56 is 0.
const QueueStatePreset& getQueueStatePreset(uint32_t uPreset);
uint32_t getDefaultQueuePreset(uint32_t uQueue);
void applyRenderQueueState(uint32_t uPreset);
void applyDefaultQueueState(uint32_t uQueue);
void setQueueListDrawer(QueueList eList, QueueListDrawer drawer);
QueueListDrawer getQueueListDrawer(QueueList eList);

} // namespace rend
