#include "renderer/TerrainSurfaceRenderSystem.h"

#include "core/Assert.h"

#include <algorithm>
#include <new>
#include <utility>

TerrainSurfaceRenderSystem* createTerrainSurfaceRenderSystem() {
  return new (std::nothrow) TerrainSurfaceRenderSystem();
}

int32_t TerrainSurfaceRenderSystem::takeRenderSlot() {
  if (!m_vecFreeSlots.empty()) {
    const int32_t iSlot = m_vecFreeSlots.back();
    m_vecFreeSlots.pop_back();
    return iSlot;
  }
  if (m_iSlotCount < kMaxRenderSlots) return m_iSlotCount++;
  RW_ASSERT_TEXT("false && \"Tile limit reached!\"");
  return -1;
}

void TerrainSurfaceRenderSystem::giveBackRenderSlot(int32_t iSlot) {
  if (iSlot >= 0) m_vecFreeSlots.push_back(iSlot);
}

void TerrainSurfaceRenderSystem::uploadTile(int32_t iRenderId, TileDraw draw) {
  if (iRenderId < 0 || iRenderId >= kMaxRenderSlots) return;
  m_mapTiles[iRenderId] = std::move(draw);
}

void TerrainSurfaceRenderSystem::setStitch(int32_t iRenderId, const std::array<uint8_t, 4>& arrStitch) {
  auto it = m_mapTiles.find(iRenderId);
  if (it != m_mapTiles.end()) it->second.arrStitch = arrStitch;
}

void TerrainSurfaceRenderSystem::removeTile(int32_t iRenderId) { m_mapTiles.erase(iRenderId); }

void TerrainSurfaceRenderSystem::markUsed(int32_t iRenderId) {
  if (iRenderId < 0 || iRenderId >= kMaxRenderSlots) return;
  m_usedMask.set(size_t(iRenderId));
  m_iLowestUsed = std::min(m_iLowestUsed, iRenderId);
  m_iHighestUsed = std::max(m_iHighestUsed, iRenderId);
}

const TerrainSurfaceRenderSystem::TileDraw* TerrainSurfaceRenderSystem::findTile(int32_t iRenderId) const {
  auto it = m_mapTiles.find(iRenderId);
  return it == m_mapTiles.end() ? nullptr : &it->second;
}
