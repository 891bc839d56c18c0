#include "PlotsmithCommon/PlotsmithHost.h"

#include "MyGuiCommon/DialogUtil.h"
#include "MyGuiCommon/EditorEscape.h"
#include "PlotsmithCommon/EditorCamera.h"
#include "PlotsmithCommon/Entities.h"
#include "PlotsmithCommon/Hotkeys.h"
#include "PlotsmithCommon/Plotsmith.h"
#include "core/Log.h"
#include "core/input/KeyCodes.h"
#include "core/io/DirectoryManager.h"
#include "core/memory/MemoryManager.h"
#include "gui/PopUpManager.h"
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
  if (PlotsmithInterface* pInterface = m_pPlotsmith->m_pInterface.get()) {
    // Until a host gives windows of its own, open and save-as go through the file dialogs: tiles
    // are opened and saved only under a data root.
    pInterface->m_openTileWindow = [this] {
      DialogUtil::openFileDialog(
          "#{EDITOR_DIALOG_OPEN_TITLE}", {{"tile (.tile)", "*.tile;"}}, [this](const std::string& sFile) {
            const std::string sPath = DirectoryManager::replacePathWithKey(sFile, true);
            if (sPath.empty()) {
              RW_LOG_ERROR("Failed to open tile at non valid path: ", sFile);
              return;
            }
            if (m_pPlotsmith) m_pPlotsmith->requestOpen(sPath, false);
          });
    };
    pInterface->m_openSaveAsPrompt = [this] {
      DialogUtil::saveFileDialog("#{EDITOR_DIALOG_SAVE_TITLE}", [this](const std::string& sFile) {
        const std::string sPath = DirectoryManager::replacePathWithKey(sFile, true);
        const size_t uSlash = sPath.rfind('/');
        if (sPath.empty() || uSlash == std::string::npos) {
          RW_LOG_ERROR("Failed to save tile at non valid path: ", sFile);
          return;
        }
        if (m_pPlotsmith) m_pPlotsmith->saveOpenTile(sPath.substr(uSlash + 1), sPath.substr(0, uSlash));
      });
    };
  }
  return true;
}

void PlotsmithHost::destroy() {
  m_pPlotsmith.reset();
  m_pIconGenerator.reset();
}

void PlotsmithHost::onKeyPressed(int32_t iVirtualKey, int32_t iModifiers) {
  if (!m_pPlotsmith) return;
  // Inside the game Escape leaves for the menu, when no text box or pop-up has it; the program of
  // its own never quits on it. The key event itself asks (a quick tap never shows in the per-frame
  // key states), and only reaches here when the GUI did not take the key.
  if (!m_pPlotsmith->isStandalone() && editor_escape::leavesEditor(iVirtualKey)) m_pPlotsmith->requestExit();
  m_pPlotsmith->getHotkeys().onKeyPressed(iVirtualKey, iModifiers);
}

void PlotsmithHost::onKeyReleased(int32_t iVirtualKey) {
  if (iVirtualKey != VirtualKey::Shift || !m_pPlotsmith) return;
  if (m_pPlotsmith->m_pInterface && !m_pPlotsmith->m_pInterface->m_bShiftReleased)
    m_pPlotsmith->m_pInterface->m_bShiftReleased = true;
  // Shift held kept the connect armed over several clicks; letting go of it ends the run.
  ToolState& tool = m_pPlotsmith->getToolState();
  if (tool.uConnectState == 0) {
    tool.uConnectState = 1;
    m_pPlotsmith->m_bChanged = true;
  }
}

void PlotsmithHost::onMousePressed(int32_t iButton) {
  if (iButton == MouseButton::Left && m_pPlotsmith) m_pPlotsmith->handleClick();
  if (iButton == MouseButton::Right && m_pPlotsmith) m_pPlotsmith->handleRightPress();
}

void PlotsmithHost::onMouseReleased(int32_t iButton) {
  if (iButton == MouseButton::Left && m_pPlotsmith) m_pPlotsmith->handleRelease();
  if (iButton == MouseButton::Right && m_pPlotsmith) m_pPlotsmith->handleRightRelease();
}

void PlotsmithHost::onMouseMoved(int32_t iX, int32_t iY) {
  // The gizmo's handles are picked by the ray through the pointer.
  if (m_pPlotsmith) m_pPlotsmith->setMousePosition(float(iX), float(iY));
}

void PlotsmithHost::refreshBeforeRender(float /*fDt*/) {
  if (!m_pPlotsmith || !m_pPlotsmith->m_bChanged) return;
  Plotsmith& core = *m_pPlotsmith;
  PlotsmithInterface* pInterface = core.m_pInterface.get();
  if ((core.m_uChangeFlags & ChangeFlag::ReportedValue) != 0 && pInterface != nullptr &&
      pInterface->m_changeListener) {
    const std::array<float, 4> arrValue = pInterface->getReportedValue();
    pInterface->m_changeListener(arrValue[0], arrValue[1], arrValue[2], arrValue[3]);
  }
  // A colour picked into the colour editor reaches whoever bound it.
  if ((core.m_uChangeFlags & ChangeFlag::ReportedValue) != 0 && core.getToolState().fnColourChanged)
    core.getToolState().fnColourChanged(core.getEditedColour());
  if (core.m_pEntities) core.m_pEntities->refreshKinds();
  if (pInterface != nullptr) pInterface->updateMenus(core.m_uChangeFlags);
  core.m_bChanged = false;
  core.m_uChangeFlags = 0;
}

} // namespace plotsmith
