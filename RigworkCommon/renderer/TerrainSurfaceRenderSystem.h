#pragma once
// The render system of the ground surface: the three texture arrays of the ground materials in
// use, the render slots of the surface tiles (at most 512, handed out from a stack of freed
// slots first) and what the surface uploaded into them: each slot's bounds, mesh, material words
// and the four edges it stitches to a coarser neighbour, with the mask and range of the slots in
// use. Main thread.
#include <array>
#include <bitset>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "core/math/MathTypes.h"

#include "renderer/RenderStateManager.h"

using TerrainTextureArray = std::vector<std::string>;

class TerrainSurfaceRenderSystem {
public:
  static constexpr int32_t kMaxRenderSlots = 512;

  // The last freed slot, else a new one while fewer than 512 exist, else -1.
  int32_t takeRenderSlot();
  void giveBackRenderSlot(int32_t iSlot);
  int32_t getSlotCount() const { return m_iSlotCount; }

  // What one render slot draws.
  struct TileDraw {
    Vec3 boundsMin{0.0f};
    Vec3 boundsMax{0.0f};
    int iLevel = 0;
    uint16_t uBaseVertex = 0;
    std::vector<float> vecHeights; // the tile's heights, row-major
    std::vector<uint16_t> vecIndices;
    std::vector<uint32_t> vecMaterialWords0;
    std::vector<uint32_t> vecMaterialWords1;
    std::array<uint8_t, 4> arrStitch{}; // +x, +y, -x, -y
  };

  // Replaces the slot's drawing; a slot outside 0..511 is ignored.
  void uploadTile(int32_t iRenderId, TileDraw draw);
  void setStitch(int32_t iRenderId, const std::array<uint8_t, 4>& arrStitch);
  // The slot draws nothing until it is uploaded again.
  void removeTile(int32_t iRenderId);
  // Marks a slot in use and widens the range of used slots.
  void markUsed(int32_t iRenderId);
  const TileDraw* findTile(int32_t iRenderId) const;
  size_t getDrawnTileCount() const { return m_mapTiles.size(); }
  const std::bitset<kMaxRenderSlots>& getUsedMask() const { return m_usedMask; }
  int32_t getLowestUsed() const { return m_iLowestUsed; }
  int32_t getHighestUsed() const { return m_iHighestUsed; }

  // The ground material set's arrays, referred to, not copied.
  const TerrainTextureArray* m_pDiffuse = nullptr;
  const TerrainTextureArray* m_pAsgMap = nullptr;
  const TerrainTextureArray* m_pNormalMap = nullptr;

private:
  std::map<int32_t, TileDraw> m_mapTiles;
  std::bitset<kMaxRenderSlots> m_usedMask;
  int32_t m_iLowestUsed = kMaxRenderSlots;
  int32_t m_iHighestUsed = -1;
  int32_t m_iSlotCount = 0;
  std::vector<int32_t> m_vecFreeSlots;
};

TerrainSurfaceRenderSystem* createTerrainSurfaceRenderSystem();
