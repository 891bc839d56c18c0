#include "Boltvale/shell/EditorStates.h"

#include "Boltvale/game/GameWindow.h"
#include "Boltvale/shell/Rigwork.h"
#include "MapwrightCommon/EditorWindowMakers.h"
#include "MapwrightCommon/Mapwright.h"
#include "MyGuiCommon/DialogUtil.h"
#include "MyGuiCommon/EditorEscape.h"
#include "PlotsmithCommon/EditorConfirm.h"
#include "PlotsmithCommon/Entities.h"
#include "PlotsmithCommon/GenericDynamicDataWindow.h"
#include "PlotsmithCommon/Hotkeys.h"
#include "PlotsmithCommon/Plotsmith.h"
#include "PlotsmithCommon/PlotsmithWindows.h"
#include "PlotsmithCommon/SettingsWindow.h"
#include "PlotsmithCommon/Tile.h"
#include "Resources/ResourceManager.h"
#include "core/GameSettings.h"
#include "core/Log.h"
#include "core/input/KeyCodes.h"
#include "core/io/DirectoryManager.h"
#include "core/io/FileUtil.h"
#include "core/io/PathGlobals.h"
#include "core/memory/MemoryManager.h"
#include "gui/GuiSystemManager.h"
#include "gui/PopUpManager.h"
#include "platform/steam/SteamApi.h"
#include "renderer/RenderStateManager.h"
#include "script/ScriptPaths.h"

#include <algorithm>
#include <cstdint>

namespace {

constexpr int32_t kDefaultFovSetting = 1;

// The renderer's current view size; the camera keeps its own without a renderer or before the
// first frame has a size.
void takeViewport(EditorCamera& camera) {
  if (g_rigworkRenderStateManager == nullptr) return;
  const uint32_t uWidth = g_rigworkRenderStateManager->getViewWidth();
  const uint32_t uHeight = g_rigworkRenderStateManager->getViewHeight();
  if (uWidth == 0 || uHeight == 0) return;
  camera.m_fViewportWidth = float(uWidth);
  camera.m_fViewportHeight = float(uHeight);
}

void setImpostorProcessing(bool bOn) {
  if (g_rigworkRenderStateManager != nullptr)
    g_rigworkRenderStateManager->getImpostorManager().setProcessing(bOn);
}

void setForcedTextureStreaming(bool bOn) {
  if (g_rigworkResourceManager != nullptr) g_rigworkResourceManager->m_bLoadingPhase = bOn;
}

// Leaving an editor: the GUI goes back to the window's own height, rebuilt at the next frame.
void leaveEditorLayout() {
  if (g_rigworkGuiSystemManager == nullptr) return;
  g_rigworkGuiSystemManager->m_bFixedReferenceHeight = false;
  g_rigworkGuiSystemManager->m_bRebuildPending = true;
}

} // namespace

float editorFieldOfView(const GameSettings* pSettings) {
  int32_t iFov = kDefaultFovSetting;
  if (pSettings != nullptr && !pSettings->getInt("FOV", iFov)) iFov = kDefaultFovSetting;
  // Wide enough not to overflow for any stored value.
  const int64_t iDegrees = int64_t(iFov) * 5 + 45;
  return float(std::clamp<int64_t>(iDegrees, 45, 90));
}

// ---------------------------------------------------------------------------------------------

PlotsmithState::PlotsmithState(GameStartupParams* pGameStartupParams) : GameState(pGameStartupParams) {}

PlotsmithState::~PlotsmithState() {
  // An open file dialog would report its choice to a state that is gone.
  DialogUtil::cancelOpenDialog();
}

bool PlotsmithState::onKeyPressed(const InputEvent& event) {
  m_host.onKeyPressed(event.key.iVirtualKey, event.key.iModifiers);
  return true;
}

void PlotsmithState::runHotkeys() {
  const plotsmith::Hotkeys& hotkeys = m_host.get()->getHotkeys();
  // The editor state's own keys, beside the editor's table: Ctrl+O the file dialog (tiles, prefabs
  // and data files), Ctrl+T the settings window.
  if (hotkeys.keyPressed('O', 2)) openDataFileDialog(false);
  if (hotkeys.keyPressed('T', 2)) {
    if (!m_pSettingsWindow) {
      m_pSettingsWindow = std::make_unique<plotsmith::SettingsWindow>(
          m_camera, [this] { openDataFileDialog(false); }, hotkeys.get(plotsmith::Hotkeys::Open),
          &m_frameSettings);
      if (!m_sChosenDataFile.empty()) m_pSettingsWindow->setDataFile(m_sChosenDataFile);
    }
    m_pSettingsWindow->toggle();
  }
}

void PlotsmithState::openTileSaveDialog() {
  // The save-as prompt asks for a name; the tile then goes into a folder of its own among the
  // user's tiles (or over the user's tile of that name).
  if (g_rigworkPopUpManager == nullptr) return;
  g_rigworkPopUpManager->postInput(
      "#{EDITOR_DIALOG_SAVE_TITLE}",
      [this](const std::string& sName) {
        if (!m_host.get()) return;
        if (sName.empty() || sName.find_first_of("/\\:") != std::string::npos || sName == "." ||
            sName == "..") {
          plotsmith::showEditorMessage("ERROR_MESSAGE", "A tile cannot be named '" + sName + "'.");
          return;
        }
        m_host.get()->saveTileAs(sName);
      },
      255);
}

void PlotsmithState::openDataFileDialog(bool bSave) {
  auto fnChosen = [this, bSave](const std::string& sPath) {
    // A tile or a prefab becomes the edited document.
    const auto endsWith = [&sPath](const char* sz) {
      const size_t n = std::char_traits<char>::length(sz);
      return sPath.size() >= n && sPath.compare(sPath.size() - n, n, sz) == 0;
    };
    if (!bSave && m_host.get() && (endsWith(".tile") || endsWith(".prefab"))) {
      const std::string sDataPath = DirectoryManager::replacePathWithKey(sPath, true);
      if (!sDataPath.empty()) m_host.get()->requestOpen(sDataPath, false);
      return;
    }
    m_sChosenDataFile = sPath;
    if (m_pSettingsWindow) m_pSettingsWindow->setDataFile(sPath);
    RW_LOG(UTILS::LogFlag::Default,
           bSave ? "Plotsmith data file to save: " : "Plotsmith data file to open: ", sPath);
    // An opened file is edited in a data window.
    if (!bSave) GenericDynamicDataWindow::openFile(sPath);
  };
  if (bSave)
    DialogUtil::saveFileDialog("#{EDITOR_DIALOG_SAVE_TITLE}", fnChosen);
  else
    DialogUtil::openFileDialog("#{EDITOR_DIALOG_OPEN_TITLE}",
                               {{"json (.json)", "*.json;"},
                                {"renderable (.rend)", "*.rend;"},
                                {"#{EDITOR_DIALOG_ALL_FILES}", "*"},
                                {"tile (.tile)", "*.tile;"},
                                {"prefab (.prefab)", "*.prefab;"}},
                               fnChosen);
}

bool PlotsmithState::onKeyReleased(const InputEvent& event) {
  m_host.onKeyReleased(event.key.iVirtualKey);
  return true;
}

bool PlotsmithState::onMousePressed(const InputEvent& event) {
  m_host.onMousePressed(event.button.iButton);
  return true;
}

bool PlotsmithState::onMouseReleased(const InputEvent& event) {
  m_host.onMouseReleased(event.button.iButton);
  return true;
}

bool PlotsmithState::onMouseWheel(const InputEvent& /*event*/) { return true; }

bool PlotsmithState::onMouseMoved(const InputEvent& event) {
  m_host.onMouseMoved(event.move.iX, event.move.iY);
  return true;
}

void PlotsmithState::frameUpdate(float fDt) { m_host.refreshBeforeRender(fDt); }

void PlotsmithState::update(float fDt) {
  plotsmith::Plotsmith* pPlotsmith = m_host.get();
  if (pPlotsmith) runHotkeys();
  if (!pPlotsmith) {
    // No core (its allocation failed): nothing to edit, back to the menu.
    m_requestedState = GameStateType::Menu;
    return;
  }
  // A right-button drag that began over the view keeps turning the camera over windows too.
  const bool bMouseFree =
      pPlotsmith->m_pInterface && (m_camera.isFlying() || !(g_rigworkGuiSystemManager != nullptr &&
                                                            g_rigworkGuiSystemManager->hasMouseFocus()));
  m_camera.update(fDt, bMouseFree);
  // The cursor hides while the camera turns (it stays where the drag began).
  if (m_camera.isFlying() != m_bCursorHidden && g_rigwork != nullptr && g_rigwork->getWindow() != nullptr) {
    m_bCursorHidden = m_camera.isFlying();
    g_rigwork->getWindow()->setCursorVisible(!m_bCursorHidden);
  }
  pPlotsmith->update(fDt);
  if (m_pSettingsWindow) m_pSettingsWindow->update();
  if (!pPlotsmith->m_bRunning) m_requestedState = GameStateType::Menu;
}

void PlotsmithState::createGui() {
  if (plotsmith::Plotsmith* pPlotsmith = m_host.get()) pPlotsmith->createGui();
}

void PlotsmithState::destroyGui() {
  if (plotsmith::Plotsmith* pPlotsmith = m_host.get()) pPlotsmith->destroyGui();
}

void PlotsmithState::onLoadingScreenHidden() {
  setForcedTextureStreaming(false);
  setImpostorProcessing(true);
}

Mat4 PlotsmithState::getViewMatrix() { return m_camera.getViewMatrix(); }

Mat4 PlotsmithState::getProjectionMatrix() { return m_camera.getProjectionMatrix(); }

LoadProgress PlotsmithState::load() {
  m_frameSettings = FrameSettings{};
  m_frameSettings.m_environment.m_bNoFog = true;
  if (m_bLoaded) {
    setImpostorProcessing(true);
    return LoadProgress::done();
  }
  // The editor opens with every texture at full quality and without background impostor work.
  setForcedTextureStreaming(true);
  setImpostorProcessing(false);

  m_camera.m_fFov = editorFieldOfView(g_rigworkGameSettings);
  takeViewport(m_camera);
  m_camera.m_fNear = 0.1f;
  m_camera.m_fFar = 1500.0f;
  m_camera.m_position = Vec3(0.0f);
  m_camera.lookAt(Vec3(0.0f, 1.0f, 0.0f), Vec3(0.0f, 0.0f, 1.0f));
  // The pointer is held where a right-button turn began, so turning never stops at the window's
  // edge.
  m_camera.m_warpCursor = [](int32_t iX, int32_t iY) {
    if (g_rigwork != nullptr && g_rigwork->getWindow() != nullptr) g_rigwork->getWindow()->warpCursor(iX, iY);
  };

  plotsmith::Plotsmith::registerUserDataRoot();
  const uint64_t uSteamId = g_rigworkSteamApi != nullptr ? g_rigworkSteamApi->getSteamId() : 0;
  m_host.create(m_camera, false, uSteamId, &m_frameSettings, "Boltvale/PlotsmithState");
  plotsmith::Plotsmith* pPlotsmith = m_host.get();
  // New tiles are saved into folders of their own among this user's tiles.
  if (pPlotsmith) pPlotsmith->useUserTileFolder();
  // Ctrl+O stays the state's own key (its file dialog opens tiles too): the key opens no open-tile
  // window, which would open over the dialog with its backdrop and hold every click after it. The
  // File menu's Open still shows the window.
  if (pPlotsmith) {
    pPlotsmith->m_pInterface->m_openSaveAsPrompt = [this] { openTileSaveDialog(); };
    pPlotsmith->m_pInterface->m_openTileWindow = nullptr;
    pPlotsmith->getHotkeys().setAction(plotsmith::Hotkeys::Open, nullptr, true);
  }
  installEditorQuestions();
  if (pPlotsmith && pPlotsmith->m_pInterface && pPlotsmith->m_pInterface->m_pWindows)
    pPlotsmith->m_pInterface->m_pWindows->m_openDataFile = [this] { openDataFileDialog(false); };

  if (pPlotsmith) pPlotsmith->attachVoxelTerrain();

  if (g_rigworkGuiSystemManager != nullptr && g_rigworkGuiSystemManager->isCursorVisible())
    g_rigworkGuiSystemManager->setCursorVisible(false);
  m_bLoaded = true;
  if (g_rigworkResourceManager != nullptr) g_rigworkResourceManager->resetTextureCounters();
  return LoadProgress::done();
}

void PlotsmithState::installEditorQuestions() {
  // The editor's questions and messages are the program's pop-ups; a question asked in the middle
  // of an operation (a moved file found elsewhere) waits for its answer over the game's frames.
  plotsmith::installPopUpQuestions();
  plotsmith::installModalConfirm([] { return g_rigwork != nullptr && g_rigwork->runModalFrame(); });
}

void PlotsmithState::stop() {
  plotsmith::removePopUpQuestions();
  if (m_bCursorHidden && g_rigwork != nullptr && g_rigwork->getWindow() != nullptr)
    g_rigwork->getWindow()->setCursorVisible(true);
  m_bCursorHidden = false;
  DialogUtil::cancelOpenDialog();
  m_pSettingsWindow.reset();
  if (m_host.get() != nullptr) m_host.get()->detachVoxelTerrain();
  m_host.destroy();
  m_bLoaded = false;
  m_requestedState = GameStateType::Null;
  leaveEditorLayout();
}

// ---------------------------------------------------------------------------------------------

MapwrightState::MapwrightState(GameStartupParams* pGameStartupParams) : GameState(pGameStartupParams) {}

MapwrightState::~MapwrightState() = default;

bool MapwrightState::onKeyPressed(const InputEvent& event) {
  // As in the tile editor: a tap shorter than a frame closes the editor too.
  if (!m_pMapwright || !editor_escape::leavesEditor(event.key.iVirtualKey)) return false;
  m_pMapwright->requestExit();
  return true;
}

void MapwrightState::frameUpdate(float /*fDt*/) {
  // The renderer draws with the world's own lighting and settings.
  if (m_pMapwright) m_frameSettings = m_pMapwright->m_frameSettings;
}

void MapwrightState::update(float fDt) {
  if (!m_pMapwright) {
    m_requestedState = GameStateType::Menu;
    return;
  }
  m_pMapwright->update(fDt);
  if (!m_pMapwright->m_bRunning) m_requestedState = GameStateType::Menu;
}

Mat4 MapwrightState::getViewMatrix() { return m_pMapwright ? m_pMapwright->m_camera.m_view : Mat4::identity; }

Mat4 MapwrightState::getProjectionMatrix() {
  return m_pMapwright ? m_pMapwright->m_camera.m_projection : Mat4::identity;
}

LoadProgress MapwrightState::load() {
  if (!m_pMapwright) {
    // The preview's terrain script runs in the built-in game data's environment: opened from the
    // menu before any game has started, the editor is the first to need it.
    if (ScriptPaths::getDefaultContentUuid().isNil())
      ScriptPaths::setDefaultContentUuid(ScriptPaths::getGameDataContentUuid());
    mw::installEditorWindows();
    m_pMapwright.reset(MemoryManager::allocateSingle<mw::Mapwright>("Boltvale/MapwrightState", __LINE__));
  }
  if (m_pMapwright) {
    mw::OrbitCamera& camera = m_pMapwright->m_camera;
    camera.m_fFovDegrees = editorFieldOfView(g_rigworkGameSettings);
    if (g_rigworkRenderStateManager != nullptr && g_rigworkRenderStateManager->getViewWidth() != 0) {
      camera.m_fViewWidth = float(g_rigworkRenderStateManager->getViewWidth());
      camera.m_fViewHeight = float(g_rigworkRenderStateManager->getViewHeight());
    }
  }
  return LoadProgress::done();
}

void MapwrightState::stop() {
  m_pMapwright.reset();
  m_requestedState = GameStateType::Null;
  leaveEditorLayout();
}
