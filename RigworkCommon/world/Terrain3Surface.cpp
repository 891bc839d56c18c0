#include "world/Terrain3Surface.h"

#include "core/Assert.h"
#include "core/Log.h"
#include "core/Util.h"
#include "renderer/TerrainSurfaceRenderSystem.h"

namespace {

TerrainSurfaceRenderSystem* surfaceRenderSystem() {
  RenderStateManager* pState = RenderStateManager::s_pInstance;
  if (!pState) return nullptr;
  if (!pState->m_pTerrainSurfaceRenderSystem)
    pState->m_pTerrainSurfaceRenderSystem = createTerrainSurfaceRenderSystem();
  return pState->m_pTerrainSurfaceRenderSystem;
}

} // namespace

namespace terrain {

Terrain3Tile::~Terrain3Tile() {
  if (m_iRenderSlot >= 0) {
    if (TerrainSurfaceRenderSystem* pSystem = surfaceRenderSystem())
      pSystem->giveBackRenderSlot(m_iRenderSlot);
    m_iRenderSlot = -1;
  }
}

void Terrain3Tile::init(uint32_t uIndex, const std::string& sName) {
  if (m_uTileIdx != 0xFFFFFFFF) RW_ASSERT_TEXT("m_uTileIdx == 0xffffffffui32");
  m_uTileIdx = uIndex;
  m_sName = sName;
  if (m_iRenderSlot == -1) {
    if (TerrainSurfaceRenderSystem* pSystem = surfaceRenderSystem())
      m_iRenderSlot = pSystem->takeRenderSlot();
  }
}

void Terrain3Surface::initialize(const std::string& sGroundMaterialSetPath) {
  if (sGroundMaterialSetPath.empty() || !m_groundMaterials.loadFromJson(sGroundMaterialSetPath)) {
    m_groundMaterials.loadFromJson(kStandardMaterialSet);
  }
  // Without a render state there is nothing to hand the textures to: the tiles get no slots.
  if (TerrainSurfaceRenderSystem* pSystem = surfaceRenderSystem()) {
    pSystem->m_pDiffuse = &m_groundMaterials.m_diffuse;
    pSystem->m_pAsgMap = &m_groundMaterials.m_asgMap;
    pSystem->m_pNormalMap = &m_groundMaterials.m_normalMap;
  }
  m_freeTiles.resize(kTileCount);
  for (uint32_t i = 0; i < kTileCount; ++i) {
    m_tiles[i].init(i, "TerrainSurfaceTile_" + std::to_string(i));
    m_freeTiles[kTileCount - 1 - i] = i;
  }
}

Terrain3Tile* Terrain3Surface::takeTile() {
  if (m_freeTiles.empty()) {
    RW_ASSERT_TEXT("p->m_pTile");
    return nullptr;
  }
  const uint32_t uIndex = m_freeTiles.back();
  m_freeTiles.pop_back();
  return &m_tiles[uIndex];
}

void Terrain3Surface::giveBackTile(Terrain3Tile* pTile) {
  if (pTile) m_freeTiles.push_back(pTile->m_uTileIdx);
}

} // namespace terrain
