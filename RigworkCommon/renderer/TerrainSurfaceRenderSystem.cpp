#include "renderer/TerrainSurfaceRenderSystem.h"

#include "core/Assert.h"

#include <new>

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
