#include "PlotsmithCommon/PlotsmithHost.h"

#include "MyGuiCommon/DialogUtil.h"
#include "PlotsmithCommon/Entities.h"
#include "PlotsmithCommon/Plotsmith.h"
#include "core/Log.h"
#include "core/input/KeyCodes.h"
#include "core/io/DirectoryManager.h"
#include "core/memory/MemoryManager.h"
#include "renderer/IconGenerator.h"
#include "renderer/RenderStateManager.h"

#include <array>

namespace plotsmith {

namespace {

// The small picture of a saved tile, as the tile lists show it.
bool writeTileIcon(std::unique_ptr<IconGenerator>& pGenerator, const std::string& sPath, uint32_t uWidthCells,
                   uint32_t uHeightCells) {
  if (g_rigworkRenderStateManager == nullptr) return false;
  if (!pGenerator) pGenerator = std::make_unique<IconGenerator>();
  return pGenerator->createTileIcon(sPath, uWidthCells, uHeightCells, true);
}

} // namespace

PlotsmithHost::PlotsmithHost() = default;

PlotsmithHost::~PlotsmithHost() { destroy(); }

bool PlotsmithHost::create(EditorCamera& camera, bool bStandalone, uint64_t uSteamId,
                           FrameSettings* pFrameSettings, const char* szSource) {
  m_pPlotsmith.reset(MemoryManager::allocateSingle<Plotsmith>(szSource, __LINE__, camera, bStandalone,
                                                              uSteamId, pFrameSettings));
  if (!m_pPlotsmith) return false;
  m_pPlotsmith->m_tileIconWriter = [this](const std::string& sPath, uint32_t uWidth, uint32_t uHeight) {
    return writeTileIcon(m_pIconGenerator, sPath, uWidth, uHeight);
  };
  return true;
}

void PlotsmithHost::destroy() {
  m_pPlotsmith.reset();
  m_pIconGenerator.reset();
}

void PlotsmithHost::onKeyPressed(int32_t iVirtualKey, int32_t iModifiers) {
  // A quick tap goes down and up between two frames and never shows in the per-frame key states
  // the editor polls, so the key event itself closes the editor.
  if (iVirtualKey == VirtualKey::Escape && m_pPlotsmith) m_pPlotsmith->m_bRunning = false;
  m_hotkeys.onKeyPressed(iVirtualKey, iModifiers);
}

void PlotsmithHost::onKeyReleased(int32_t iVirtualKey) {
  if (iVirtualKey == VirtualKey::Shift && m_pPlotsmith && m_pPlotsmith->m_pInterface &&
      !m_pPlotsmith->m_pInterface->m_bShiftReleased)
    m_pPlotsmith->m_pInterface->m_bShiftReleased = true;
}

void PlotsmithHost::onMousePressed(int32_t iButton) {
  if (iButton == MouseButton::Left && m_pPlotsmith) m_pPlotsmith->handleClick();
}

void PlotsmithHost::onMouseReleased(int32_t iButton) {
  if (iButton == MouseButton::Left && m_pPlotsmith) m_pPlotsmith->handleRelease();
}

void PlotsmithHost::onMouseMoved(int32_t iX, int32_t iY) {
  // The gizmo's handles are picked by the ray through the pointer.
  if (m_pPlotsmith) m_pPlotsmith->setMousePosition(float(iX), float(iY));
}

void PlotsmithHost::runTileHotkeys() {
  if (!m_pPlotsmith) return;
  Plotsmith& core = *m_pPlotsmith;
  if (m_hotkeys.get(Hotkeys::Undo).isPressed()) core.undo();
  if (m_hotkeys.get(Hotkeys::Redo).isPressed()) core.redo();
  if (m_hotkeys.get(Hotkeys::EntityTool).isPressed()) core.m_groundPaint.iTool = -1;
  for (uint32_t i = 0; i < 4; ++i)
    if (m_hotkeys.get(Hotkeys::GroundHeightTool + i).isPressed()) core.m_groundPaint.iTool = int(i);
  const bool bSave = m_hotkeys.get(Hotkeys::SaveTile).isPressed();
  if (!bSave && !m_hotkeys.get(Hotkeys::OpenTile).isPressed()) return;
  // The chosen file as a data path: tiles are saved and opened only under a data root.
  auto fnChosen = [this, bSave](const std::string& sFile) {
    if (!m_pPlotsmith) return;
    const std::string sPath = DirectoryManager::replacePathWithKey(sFile, true);
    const size_t uSlash = sPath.rfind('/');
    if (sPath.empty() || uSlash == std::string::npos) {
      RW_LOG_ERROR("Failed to save tile at non valid path: ", sFile);
      return;
    }
    if (bSave)
      m_pPlotsmith->saveOpenTile(sPath.substr(uSlash + 1), sPath.substr(0, uSlash));
    else
      m_pPlotsmith->openTile(sPath);
  };
  if (bSave)
    DialogUtil::saveFileDialog("#{EDITOR_DIALOG_SAVE_TITLE}", fnChosen);
  else
    DialogUtil::openFileDialog("#{EDITOR_DIALOG_OPEN_TITLE}", {{"tile (.tile)", "*.tile;"}}, fnChosen);
}

void PlotsmithHost::refreshBeforeRender() {
  if (!m_pPlotsmith || !m_pPlotsmith->m_bChanged) return;
  Plotsmith& core = *m_pPlotsmith;
  PlotsmithInterface* pInterface = core.m_pInterface.get();
  if ((core.m_uChangeFlags & ChangeFlag::ReportedValue) != 0 && pInterface != nullptr &&
      pInterface->m_changeListener) {
    const std::array<float, 4> arrValue = pInterface->getReportedValue();
    pInterface->m_changeListener(arrValue[0], arrValue[1], arrValue[2], arrValue[3]);
  }
  if (core.m_pEntities) core.m_pEntities->refreshKinds();
  if (pInterface != nullptr) pInterface->updateMenus(core.m_uChangeFlags);
  core.m_bChanged = false;
  core.m_uChangeFlags = 0;
}

} // namespace plotsmith
