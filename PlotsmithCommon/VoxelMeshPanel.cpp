// The voxel mesh kind's properties panel.
#include "MyGuiCommon/WidgetLayout.h"
#include "PlotsmithCommon/EditorTables.h"
#include "PlotsmithCommon/Entities.h"
#include "PlotsmithCommon/Plotsmith.h"
#include "PlotsmithCommon/VoxelMeshEntityType.h"
#include "core/Assert.h"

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
  // The editor binds no voxel material set with textures, so the three materials are named buttons.
  for (int i = 0; i < 3; ++i) {
    const std::string sLabel = "Material " + std::to_string(i + 1);
    layout.button(
        sLabel, kMaterialKey + i,
        [this, uId, i] {
          m_panel.arrMaterial.fill(false);
          m_panel.arrMaterial[size_t(i)] = true;
          for (VoxelMeshInstance* pTarget : panelTargets(uId))
            pTarget->iMaterial = i;
          m_bVoxelisationWanted = true;
          if (Plotsmith* pEditor = Plotsmith::pInstance) pEditor->m_bTileModified = true;
        },
        LayoutOptions{true, 100.0f}, m_panel.arrMaterial[size_t(i)], i < 2);
  }
  layout.separator(this);
  layout.label("Global Voxel Mesh settings");
  layout.checkBox("Camera Cutout", &m_bCameraCutout);
}

} // namespace plotsmith
