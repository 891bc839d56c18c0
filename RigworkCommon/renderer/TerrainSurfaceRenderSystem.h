#pragma once
// The render system of the ground surface: the three texture arrays of the ground materials in
// use and the render slots of the surface tiles (at most 512, handed out from a stack of freed
// slots first). Main thread.
#include <cstdint>
#include <string>
#include <vector>

#include "renderer/RenderStateManager.h"

using TerrainTextureArray = std::vector<std::string>;

class TerrainSurfaceRenderSystem {
public:
  static constexpr int32_t kMaxRenderSlots = 512;

  // The last freed slot, else a new one while fewer than 512 exist, else -1.
  int32_t takeRenderSlot();
  void giveBackRenderSlot(int32_t iSlot);
  int32_t getSlotCount() const { return m_iSlotCount; }

  // The ground material set's arrays, referred to, not copied.
  const TerrainTextureArray* m_pDiffuse = nullptr;
  const TerrainTextureArray* m_pAsgMap = nullptr;
  const TerrainTextureArray* m_pNormalMap = nullptr;

private:
  int32_t m_iSlotCount = 0;
  std::vector<int32_t> m_vecFreeSlots;
};

TerrainSurfaceRenderSystem* createTerrainSurfaceRenderSystem();
