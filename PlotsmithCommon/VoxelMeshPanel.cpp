// The voxel mesh kind's properties panel.
#include "MyGuiCommon/WidgetLayout.h"
#include "PlotsmithCommon/EditorTables.h"
#include "PlotsmithCommon/Entities.h"
#include "PlotsmithCommon/Plotsmith.h"
#include "PlotsmithCommon/VoxelMeshEntityType.h"
#include "core/Assert.h"
#include "world/TerrainGroundMaterialSet.h"
#include "world/VoxelTerrainManager.h"

namespace plotsmith {

namespace {

void markVoxelSettingsChanged() {
  if (Plotsmith* pEditor = Plotsmith::pInstance) {
    pEditor->m_bTileModified = true;
    pEditor->markChanged(ChangeFlag::VoxelSettings);
  }
}

// The row keys of the three material buttons: one text, each key from its own character on.
constexpr const char* kMaterialKey = "texbuttn";

} // namespace

std::vector<VoxelMeshEntityType::VoxelMeshInstance*>
VoxelMeshEntityType::panelTargets(uint32_t uShownId) const {
  std::vector<VoxelMeshInstance*> vecTargets;
  if (m_pEntities != nullptr) {
    for (const Entity& entity : m_pEntities->getSelection())
      if (entity.type == this)
        if (VoxelMeshInstance* pInstance = findVoxelMesh(entity.id)) vecTargets.push_back(pInstance);
  }
  if (vecTargets.empty())
    if (VoxelMeshInstance* pInstance = findVoxelMesh(uShownId)) vecTargets.push_back(pInstance);
  return vecTargets;
}

void VoxelMeshEntityType::drawProperties(uint32_t uId, WidgetLayout& layout) {
  const VoxelMeshInstance* pShown = find(uId, false);
  if (pShown == nullptr) {
    RW_ASSERT_TEXT("pSelected");
    return;
  }
  // Each change also asks for a voxelisation: the terrain follows the settings.
  m_panel.bSubtractive = pShown->bSubtractive;
  layout.checkBox("Subtractive", &m_panel.bSubtractive, [this, uId](bool bValue) {
    for (VoxelMeshInstance* pTarget : panelTargets(uId)) {
      updateInstanceColour(uint32_t(pTarget->iEntityId), bValue);
      pTarget->bSubtractive = bValue;
    }
    m_bVoxelisationWanted = true;
    markVoxelSettingsChanged();
  });
  m_panel.iPriority = pShown->iPriority;
  layout.intField("Priority", &m_panel.iPriority, -1000, 1000, {}, false, [this, uId](int iValue) {
    for (VoxelMeshInstance* pTarget : panelTargets(uId))
      pTarget->iPriority = iValue;
    m_bVoxelisationWanted = true;
    markVoxelSettingsChanged();
  });
  m_panel.iBlurMode = pShown->iBlurMode;
  std::vector<WidgetLayout::ComboItem> vecBlurModes;
  for (const NamedId& mode : g_vecBlurModes)
    vecBlurModes.push_back({mode.first, int32_t(mode.second)});
  layout.comboBox("Blur mode", &m_panel.iBlurMode, vecBlurModes, {}, false, [this, uId](int32_t iValue) {
    for (VoxelMeshInstance* pTarget : panelTargets(uId))
      pTarget->iBlurMode = iValue;
    m_bVoxelisationWanted = true;
    if (Plotsmith* pEditor = Plotsmith::pInstance) pEditor->m_bTileModified = true;
  });

  layout.sectionHeader("materialid", "Voxel Material");
  m_panel.arrMaterial.fill(false);
  if (pShown->iMaterial >= 0 && pShown->iMaterial < 3) m_panel.arrMaterial[size_t(pShown->iMaterial)] = true;
  const auto pressMaterial = [this, uId](int i) {
    m_panel.arrMaterial.fill(false);
    m_panel.arrMaterial[size_t(i)] = true;
    for (VoxelMeshInstance* pTarget : panelTargets(uId))
      pTarget->iMaterial = i;
    m_bVoxelisationWanted = true;
    if (Plotsmith* pEditor = Plotsmith::pInstance) pEditor->m_bTileModified = true;
  };
  VoxelTerrainManager* pManager = g_rigworkVoxelTerrainManager;
  const VoxelTerrainWorldEntry* pWorld = pManager != nullptr ? pManager->findWorld(m_uVoxelWorldId) : nullptr;
  if (pWorld == nullptr) {
    // Without a voxel terrain no material set is bound: the three materials are named buttons.
    for (int i = 0; i < 3; ++i)
      layout.button(
          "Material " + std::to_string(i + 1), kMaterialKey + i, [pressMaterial, i] { pressMaterial(i); },
          LayoutOptions{true, 100.0f}, m_panel.arrMaterial[size_t(i)], i < 2);
  } else if (!pManager->hasGroundMaterialSet(pWorld->uGroundMaterialSet)) {
    RW_ASSERT_TEXT("materialSetItr != materialSets.end() && \"Unknown material set bound\"");
  } else {
    // Each material's button shows its layer of the bound set's colour maps.
    const TerrainGroundMaterialSet& set = pManager->getGroundMaterialSet(pWorld->uGroundMaterialSet);
    for (int i = 0; i < 3; ++i) {
      if (size_t(i) < set.m_vecNames.size()) layout.nextToolTip = " " + set.m_vecNames[size_t(i)] + " ";
      layout.textureTile(
          kMaterialKey + i, &m_panel.arrMaterial[size_t(i)], set.m_pDiffuseArray, i,
          [pressMaterial, i] { pressMaterial(i); }, LayoutOptions{true, 50.0f}, i < 2);
    }
  }
  layout.separator(this);
  layout.label("Global Voxel Mesh settings");
  // The manager's material sets by name; the chosen one is bound to the voxel terrain.
  std::vector<WidgetLayout::ComboItem> vecSets;
  m_panel.vecMaterialSetIds.clear();
  if (pManager != nullptr)
    for (const VoxelTerrainManager::MaterialSetName& entry : pManager->listGroundMaterialSets()) {
      const int32_t iIndex = int32_t(vecSets.size());
      if (pWorld != nullptr && entry.uId == pWorld->uGroundMaterialSet) m_panel.iMaterialSet = iIndex;
      vecSets.push_back({entry.sName, iIndex});
      m_panel.vecMaterialSetIds.push_back(entry.uId);
    }
  // Without sets (no voxel terrain manager) the row has nothing to offer and is left out.
  if (!vecSets.empty())
    layout.comboBox("Material Set", &m_panel.iMaterialSet, vecSets, {}, false, [this](int32_t iIndex) {
      if (iIndex < 0 || size_t(iIndex) >= m_panel.vecMaterialSetIds.size()) return;
      if (g_rigworkVoxelTerrainManager != nullptr)
        g_rigworkVoxelTerrainManager->bindGroundMaterialSet(m_uVoxelWorldId,
                                                            m_panel.vecMaterialSetIds[size_t(iIndex)]);
    });
  layout.checkBox("Camera Cutout", &m_bCameraCutout);
  // While a voxel mesh is shown the terrain is kept up to date every frame. A run over unchanged
  // meshes costs their hashes only (the caches keep their voxels and no chunk comes back). The
  // voxelised chunks stay: they are what the next save writes.
  m_bVoxelisationWanted = true;
}

} // namespace plotsmith
