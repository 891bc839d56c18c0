#pragma once
// The render system of the ground surface: up to 512 surface tiles packed into draw calls of 113
// tiles. A tile's slot k places its 576 vertices of 20 bytes at vertex (k mod 113) x 576 of draw
// call k / 113's vertex buffer, its two 47 x 47 material grids in layer k mod 113 of that call's
// texture arrays and its 16-byte tile record at entry k mod 113 of the call's tile info buffer.
// Each view collects the shown tiles its frustum meets, nearest first, into one index list per
// draw call; an unchanged visible set (same tiles, order and uploads, by hash) keeps last frame's
// lists and index buffers. The render queue draws them in passes of queues 6 (depth) and 13.
//
// The ground surface hands out and fills the slots between frames on the main thread; `collect`
// runs for several views at once and only reads the system (its visibility test is parallel).
// Without a device the system keeps the CPU side only (tests and the server).
#include <array>
#include <bitset>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "core/math/MathTypes.h"

#include "renderer/RenderQueue.h"
#include "renderer/RenderStateManager.h"

using TerrainTextureArray = std::vector<std::string>;
struct Frustum;
class TextureResource;

class TerrainSurfaceRenderSystem {
public:
  static constexpr int32_t kMaxRenderSlots = 512;
  static constexpr uint32_t kTilesPerDrawCall = 113;
  static constexpr uint32_t kDrawCalls = rend::kTerrainTileDrawCalls;
  static constexpr uint32_t kVerticesPerTile = 576;
  static constexpr uint32_t kVertexStride = 20;
  static constexpr uint32_t kTileVertexBytes = kVerticesPerTile * kVertexStride; // 11,520
  static constexpr uint32_t kMaterialSide = 47;
  static constexpr uint32_t kMaterialLayerBytes = kMaterialSide * kMaterialSide * 4; // 8,836
  // Render queue 6 (depth pre-pass) and 13 (G-buffer).
  static constexpr uint64_t kPassMask = 0x2040;

  TerrainSurfaceRenderSystem() = default;
  ~TerrainSurfaceRenderSystem();
  TerrainSurfaceRenderSystem(const TerrainSurfaceRenderSystem&) = delete;
  TerrainSurfaceRenderSystem& operator=(const TerrainSurfaceRenderSystem&) = delete;

  // The last freed slot, else a new one while fewer than 512 exist, else -1 ("Tile limit reached!").
  int32_t takeRenderSlot();
  // Hides the slot, empties its index list and hands it back for reuse.
  void giveBackRenderSlot(int32_t iSlot);
  int32_t getSlotCount() const { return m_iSlotCount; }
  // The first vertex of a slot's tile in its draw call's vertex buffer.
  static uint16_t baseVertexOf(int32_t iSlot) {
    return iSlot < 0 ? 0 : uint16_t(uint32_t(iSlot) % kTilesPerDrawCall * kVerticesPerTile);
  }

  // What one render slot draws.
  struct TileDraw {
    Vec3 boundsMin{0.0f};
    Vec3 boundsMax{0.0f};
    int iLevel = 0;
    uint16_t uBaseVertex = 0;
    int32_t iOriginX = 0, iOriginY = 0; // world position of the tile's first vertex
    std::vector<uint8_t> vecVertices;   // 576 vertices of 20 bytes (height pairs, normals, colour)
    std::vector<float> vecHeights;      // the tile's heights, row-major
    std::vector<uint16_t> vecIndices;   // strips into the draw call's vertex buffer, 0xFFFF restarts
    std::vector<uint32_t> vecMaterialWords0;
    std::vector<uint32_t> vecMaterialWords1;
    std::array<uint8_t, 4> arrStitch{}; // +x, +y, -x, -y
  };
  // The 16-byte record of a tile the vertex program reads.
  struct TileInfo {
    float fOriginX = 0.0f, fOriginY = 0.0f;
    float fLodScale = 2.0f; // metres between vertices: 2 << level
    uint32_t uFlags = 0;    // bits 0-3: the +x, +y, -x, -y edges stitch to a coarser neighbour
  };
  static_assert(sizeof(TileInfo) == 16);

  // Replaces the slot's drawing (bounds, index list, vertices, material layers, tile record); a
  // slot that was never handed out is ignored, one past the draw calls reported and ignored.
  void uploadTile(int32_t iRenderId, TileDraw draw);
  void setStitch(int32_t iRenderId, const std::array<uint8_t, 4>& arrStitch);
  // The slot draws nothing until it is uploaded and shown again.
  void removeTile(int32_t iRenderId);
  // Shows a slot: marks it in use and widens the range of used slots.
  void markUsed(int32_t iRenderId);
  // Hides a slot (slots past 511 are ignored); the range shrinks to the set bits left.
  void hideTile(int32_t iRenderId);
  const TileDraw* findTile(int32_t iRenderId) const;
  size_t getDrawnTileCount() const { return m_mapTiles.size(); }
  const std::bitset<kMaxRenderSlots>& getUsedMask() const { return m_usedMask; }
  int32_t getLowestUsed() const { return m_iLowestUsed; }
  int32_t getHighestUsed() const { return m_iHighestUsed; }
  const TileInfo& getTileInfo(int32_t iSlot) const;
  uint64_t getRevision(uint32_t uDrawCall) const { return m_arrRevisions[uDrawCall]; }

  // Per view: the shown tiles the frustum meets, nearest first, into the set's index lists (its
  // terrain data is left empty for a view whose queues leave out 6 and 13, or when none is seen).
  void collect(const Frustum& view, uint64_t uViewQueueMask, rend::RenderQueueSet& set) const;

  // The ground material set's arrays, referred to, not copied.
  const TerrainTextureArray* m_pDiffuse = nullptr;
  const TerrainTextureArray* m_pAsgMap = nullptr;
  const TerrainTextureArray* m_pNormalMap = nullptr;
  // Their texture arrays (diffuse, asg, normal), bound at pixel slots 0-2 when the tiles draw.
  void setGroundTextures(TextureResource* pDiffuse, TextureResource* pAsg, TextureResource* pNormal);

  // The draw calls' GPU side as the render queue reads it (null pipelines without a device).
  const rend::TerrainTileBlock& getTileBlock() const { return m_block; }
  bool hasGpuResources() const { return m_bGpu; }

private:
  struct SlotData {
    Vec3 boundsMin{0.0f}, boundsMax{0.0f};
    Vec4 sphere{0.0f}; // centre and negated radius
    std::vector<uint16_t> vecIndices;
  };
  bool ensureGpuResources();
  void releaseGpuResources();
  void writeTileInfo(int32_t iSlot, const TileInfo& info);

  std::map<int32_t, TileDraw> m_mapTiles;
  std::vector<SlotData> m_vecSlots;
  std::bitset<kMaxRenderSlots> m_usedMask;
  int32_t m_iLowestUsed = kMaxRenderSlots;
  int32_t m_iHighestUsed = -1;
  int32_t m_iSlotCount = 0;
  std::vector<int32_t> m_vecFreeSlots;
  std::array<TileInfo, size_t(kMaxRenderSlots)> m_arrInfos{};
  std::array<uint64_t, kDrawCalls> m_arrRevisions{};
  rend::TerrainTileBlock m_block;
  bool m_bGpu = false;
  bool m_bGpuTried = false;
};

TerrainSurfaceRenderSystem* createTerrainSurfaceRenderSystem();
