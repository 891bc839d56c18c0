#include "MapwrightCommon/MapwrightTerrain2.h"

#include "core/Log.h"
#include "core/io/DirectoryManager.h"
#include "world/StaticAssetRendering.h"
#include "world/Terrain3.h"
#include "world/Terrain3Assets.h"
#include "world/Terrain3Surface.h"

#include <algorithm>

namespace {
constexpr int32_t kFixedAreaSurfaceMode = 1;

// The editor shows every harvestable and kinematic the game's contents can place; later lists
// win for a uuid defined twice.
constexpr const char* kHarvestableSetLists[] = {
    "$GAME_DATA/Harvestables/Database/harvestablesets.json",
    "$CHALLENGE_DATA/Harvestables/Database/harvestablesets.json",
    "$SURVIVAL_DATA/Harvestables/Database/harvestablesets.json",
};
constexpr const char* kKinematicSetList = "$SURVIVAL_DATA/Kinematics/Database/kinematicsets.json";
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
  setDetailLevel(m_iDetailLevel);
  m_sGroundMaterialSetPath = kGroundMaterialSetPath;
  m_pTerrain->setInterval(0.0f);
  if (const auto& pAssets = m_pTerrain->getAssets(); pAssets && pAssets->getRendering()) {
    terrain::StaticAssetRendering& rendering = *pAssets->getRendering();
    // A content that is not installed, or installed without such a list, has nothing to show; a
    // list that is there but does not read is the reader's error.
    const auto load = [&rendering](const char* szList, bool bKinematic) {
      if (!DirectoryManager::pathExists(szList)) {
        RW_LOG(UTILS::LogFlag::Default, "Skipped set list '", szList, "': no installed content has it");
        return;
      }
      rendering.loadSetList(szList, bKinematic);
    };
    for (const char* szList : kHarvestableSetLists)
      load(szList, false);
    load(kKinematicSetList, true);
  }
}

void MapwrightTerrain2::setDetailLevel(int32_t iDetail) {
  m_iDetailLevel = std::clamp(iDetail, 1, 2);
  // Detail 1 splits the fixed area's regions down to level 2, detail 2 down to level 3.
  if (m_pTerrain && m_pTerrain->getSurface())
    m_pTerrain->getSurface()->setFixedFinestLevel(m_iDetailLevel + 1);
}

void MapwrightTerrain2::setGroundMaterialSet(const std::string& sPath) {
  if (sPath == m_sGroundMaterialSetPath || !m_pTerrain || !m_pTerrain->getSurface()) return;
  m_pTerrain->waitForTask();
  m_pTerrain->getSurface()->setGroundMaterials(sPath);
  m_sGroundMaterialSetPath = sPath;
}
