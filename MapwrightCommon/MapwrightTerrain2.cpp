#include "MapwrightCommon/MapwrightTerrain2.h"

#include "world/Terrain3.h"
#include "world/Terrain3Assets.h"
#include "world/Terrain3Surface.h"

namespace {
constexpr int32_t kFixedAreaSurfaceMode = 1;
} // namespace

MapwrightTerrain2::MapwrightTerrain2() = default;

MapwrightTerrain2::~MapwrightTerrain2() {
  if (m_pTerrain) m_pTerrain->release();
}

void MapwrightTerrain2::init() {
  m_pTerrain = std::make_shared<terrain::Terrain3>();
  m_pTerrain->initialiseForEditor();
  if (const auto& pSurface = m_pTerrain->getSurface()) pSurface->m_iMode = kFixedAreaSurfaceMode;
  if (const auto& pAssets = m_pTerrain->getAssets()) pAssets->setMode(terrain::Terrain3Assets::AllLevels);
  m_sGroundMaterialSetPath = kGroundMaterialSetPath;
  m_pTerrain->setInterval(0.0f);
}
