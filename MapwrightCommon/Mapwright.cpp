#include "MapwrightCommon/Mapwright.h"

#include "MapwrightCommon/EditorWorld.h"
#include "MapwrightCommon/MapwrightInterface.h"
#include "MapwrightCommon/MapwrightTables.h"
#include "PlotsmithCommon/OpenTileWindow.h"
#include "core/Assert.h"
#include "core/BugSplatUtil.h"
#include "core/Log.h"
#include "core/dd/DynamicDataManager.h"
#include "core/input/InputManager.h"
#include "core/input/KeyCodes.h"
#include "core/io/DirectoryManager.h"
#include "editor/DataLibrary.h"
#include "gui/GuiSystemManager.h"
#include "gui/PopUpManager.h"
#include "renderer/RenderStateManager.h"
#include "renderer/Renderable.h"
#include "renderer/RenderableUtil.h"
#include "renderer/VisualizationInstanceBatch.h"
#include "terrain/TerrainTileReader.h"
#include "ugc/UgcContentKinds.h"
#include "ugc/UgcCustomGameMod.h"
#include "ugc/UgcManager.h"

#include <MYGUI/MyGUI_Gui.h>
#include <MYGUI/MyGUI_InputManager.h>
#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>
#include <filesystem>
#include <iterator>

namespace mw {

namespace {

Mapwright* s_pInstance = nullptr;

// The editor starts on an empty world of 16 by 16 cells around the origin.
constexpr IntPos kFirstMin{-8, -8};
constexpr IntPos kFirstEnd{8, 8};

bool guiHasMouse() {
  const MyGUI::InputManager* pGui = MyGUI::InputManager::getInstancePtr();
  return pGui != nullptr && pGui->getMouseFocusWidget() != nullptr;
}

bool editBoxHasKeys() {
  const MyGUI::InputManager* pGui = MyGUI::InputManager::getInstancePtr();
  return pGui != nullptr && pGui->getKeyFocusWidget() != nullptr;
}

// The active content when it is a custom game, whose own files the editor names by "$CONTENT_DATA".
const UgcCustomGameMod* activeCustomGame(const std::shared_ptr<UgcBase>& pActive) {
  return dynamic_cast<const UgcCustomGameMod*>(pActive.get());
}

} // namespace

// The tile editor and the world editor work on the same content: the host sets it once for both.
std::shared_ptr<UgcBase> activeContent() { return plotsmith::runningContent(); }

Mapwright* Mapwright::Get() { return s_pInstance; }

std::vector<std::string> Mapwright::tileRoots() {
  std::vector<std::string> vecRoots{kTileRoot};
  const std::shared_ptr<UgcBase> pActive = activeContent();
  if (!pActive) return vecRoots;
  // A content without a tile folder adds none.
  if (!pActive->m_sTilesFolder.empty()) vecRoots.push_back(pActive->m_sTilesFolder);
  if (const UgcCustomGameMod* pGame = activeCustomGame(pActive)) {
    if (pGame->getBaseGameContent() == 3) vecRoots.emplace_back("$SURVIVAL_DATA/Terrain/Tiles");
    if (pGame->getBaseGameContent() == 2) vecRoots.emplace_back("$CHALLENGE_DATA/Terrain/Tiles");
  }
  return vecRoots;
}

class MapwrightContentListener : public UgcListener {
public:
  explicit MapwrightContentListener(Mapwright& editor) : m_editor(editor) {}
  void onContentAdded(const std::shared_ptr<UgcBase>& pContent) override {
    std::vector<std::shared_ptr<UgcTile>> vecTiles;
    if (pContent && pContent->m_uKind == UgcContentType::Tile)
      vecTiles.push_back(std::static_pointer_cast<UgcTile>(pContent));
    // Also with no tile: the active content's dependencies are installed again.
    if (pContent && (pContent->m_uKind == UgcContentType::Tile || pContent->m_uKind == UgcContentType::World))
      m_editor.addTiles(vecTiles);
  }
  void onContentRemoved(const std::shared_ptr<UgcBase>&) override {}

private:
  Mapwright& m_editor;
};

std::shared_ptr<rend::Renderable> Mapwright::loadCellVolume() {
  if (g_rigworkRenderStateManager == nullptr) return nullptr;
  rend::RenderableLoadOptions options;
  options.eCategory = MaterialCategory_PartsFulltransform;
  std::shared_ptr<rend::Renderable> pCellVolume = RenderableUtil::loadRenderable(kCellVolumePath, options);
  // Kept out of the visualisation queues: it is not drawn over the layout.
  if (pCellVolume) pCellVolume->m_uPassMask &= ~VisualizationInstanceBatch::kVisualizationQueues;
  return pCellVolume;
}

Mapwright::Mapwright() {
  m_camera.reset();
  applyEditorStyle(g_layoutStyle);
  // The layout is seen whole from far above: no fog over it, a light haze kept for the horizon.
  EnvironmentSettings& environment = m_frameSettings.m_environment;
  environment = EnvironmentSettings{};
  environment.m_bNoFog = true;
  environment.m_bCustomFog = false;
  const float arrFog[] = {0.25f, 1220.89f, 5000.0f, 0.59f, 0.88f, 0.89f, 0.0f, 0.41f, 0.60f, 0.57f, 1.0f};
  std::copy(std::begin(arrFog), std::end(arrFog), environment.m_arrValues.begin());
  m_frameSettings.m_fNearPlane = 1.0f;
  m_frameSettings.m_fFarPlane = 4500.0f;
  m_pDataLibrary = std::make_unique<DataLibrary>();
  m_pDataLibrary->loadAsync(tileRoots());
  s_pInstance = this;
  m_bRunning = true;
  m_pEditorWorld = std::make_unique<EditorWorld>();
  m_pEditorWorld->setCellVolume(loadCellVolume());
  m_pEditorWorld->initialise();
  m_pEditorWorld->newWorld(kFirstMin, kFirstEnd);
  setWorldExtent(kFirstMin, kFirstEnd);
  m_pTools = std::make_unique<ToolRouter>(*m_pEditorWorld, m_tiles);
  if (g_rigworkRenderStateManager != nullptr && g_rigworkRenderStateManager->getViewWidth() != 0) {
    m_camera.m_fViewWidth = float(g_rigworkRenderStateManager->getViewWidth());
    m_camera.m_fViewHeight = float(g_rigworkRenderStateManager->getViewHeight());
  }
  // Every tile the roots hold, once the scan has finished: a table filled while the scan runs would
  // depend on how far it got.
  m_pDataLibrary->finishLoad();
  for (uint64_t uKey : m_pDataLibrary->getTileKeys())
    if (std::optional<TileInfo> tile = loadTileInfo(m_pDataLibrary->getPath(uKey)))
      m_tiles.insert(*tile, false);
  if (g_rigworkUgcManager != nullptr) {
    std::vector<std::shared_ptr<UgcTile>> vecTiles;
    for (const std::shared_ptr<UgcBase>& pContent :
         g_rigworkUgcManager->getContentsOfKind(UgcContentType::Tile))
      vecTiles.push_back(std::static_pointer_cast<UgcTile>(pContent));
    addTiles(vecTiles);
    // The active content's own tiles, also those the scan did not reach; a record the scan made is
    // kept. The content itself is installed, so that the preview draws its assets.
    if (const std::shared_ptr<UgcBase> pActive = activeContent()) {
      for (const std::string& sTile : pActive->listTiles())
        if (std::optional<TileInfo> tile = loadTileInfo(sTile)) m_tiles.insert(*tile, false);
      m_pEditorWorld->installDependencies({pActive->m_idPair});
    }
  }
  // The screen needs the GUI; without one (a test of the core alone) the editor runs without it.
  if (MyGUI::Gui::getInstancePtr() != nullptr) {
    m_pInterface = std::make_unique<MapwrightInterface>(*this);
    if (!m_pInterface->build())
      RW_LOG_ERROR(__FILE__, ":", __LINE__, " The world editor's screen is missing");
  }
  m_pTools->selectTool(LayoutTool::TileGrab);
  if (m_pInterface) m_pInterface->bindHotkeys();
  if (g_rigworkUgcManager != nullptr) {
    m_pContentListener = std::make_unique<MapwrightContentListener>(*this);
    g_rigworkUgcManager->addListener(m_pContentListener.get());
  }
  m_bRedraw = true;
  RW_LOG(UTILS::LogFlag::Default, "Mapwright started");
}

Mapwright::~Mapwright() {
  if (m_pContentListener && g_rigworkUgcManager != nullptr)
    g_rigworkUgcManager->removeListener(m_pContentListener.get());
  m_pContentListener.reset();
  m_pInterface.reset();
  m_pTools.reset();
  if (m_pEditorWorld) m_pEditorWorld->shutdown();
  m_pEditorWorld.reset();
  if (m_pDataLibrary) m_pDataLibrary->finishLoad();
  m_pDataLibrary.reset();
  DynamicDataManager::releaseUnusedResources();
  // A crash after the editor has closed is not about the world it had open.
  BugSplatUtil::setCrashWorkFile("");
  BugSplatUtil::setLatestJson("");
  if (s_pInstance == this) s_pInstance = nullptr;
  g_layoutStyle = LayoutStyle{};
  RW_LOG(UTILS::LogFlag::Default, "Mapwright closed");
}

void Mapwright::requestExit() {
  // Without pop-ups there is no one to ask, and a world without a data resource (no data manager)
  // could never be saved: the editor leaves.
  const WorldData* pWorld = m_pEditorWorld ? m_pEditorWorld->getWorldData() : nullptr;
  if (!pWorld || !pWorld->m_pResource || !m_pEditorWorld->hasUnsavedChanges() ||
      g_rigworkPopUpManager == nullptr) {
    m_bRunning = false;
    return;
  }
  // The key's event and its state in the same frame ask once.
  if (m_bExitAsked) return;
  m_bExitAsked = true;
  g_rigworkPopUpManager->postYesNo(
      "#{MENU_YN_TITLE_ARE_YOU_SURE}", "You have unsaved changes, are you sure you want to quit?",
      [this] {
        m_bExitAsked = false;
        m_bRunning = false;
      },
      [this] { m_bExitAsked = false; });
}

void Mapwright::selectTile(uint64_t uKey) {
  if (!m_tiles.contains(uKey) || !m_pTools) return;
  m_pTools->selectTile(uKey);
  m_bRedraw = true;
}

void Mapwright::openWorld(const std::string& sPath) {
  if (m_pInterface) {
    m_pInterface->openWorld(sPath);
  } else if (m_pEditorWorld) {
    m_pEditorWorld->openWorld(sPath);
  }
}

void Mapwright::showCreateWorldWindow() {
  if (m_pInterface) m_pInterface->showCreateWorldWindow();
}

void Mapwright::shareWorld() {
  if (m_pInterface) m_pInterface->shareWorld();
}

void Mapwright::setWorldSize(int32_t iCells) {
  const int32_t iHalf = iCells / 2;
  if (m_pEditorWorld) m_pEditorWorld->newWorld({-iHalf, -iHalf}, {iHalf, iHalf});
  m_camera.setWorldSize(iCells);
}

void Mapwright::setWorldExtent(const IntPos& minCell, const IntPos& endCell) {
  m_camera.m_iMinCellX = minCell.x;
  m_camera.m_iMinCellY = minCell.y;
  m_camera.m_iMaxCellX = endCell.x;
  m_camera.m_iMaxCellY = endCell.y;
}

Vec3 Mapwright::screenToGround(int32_t iX, int32_t iY) const {
  const glm::vec4 viewport(0.0f, 0.0f, m_camera.m_fViewWidth, m_camera.m_fViewHeight);
  const Vec3 far = glm::unProject(Vec3(float(iX), m_camera.m_fViewHeight - float(iY), 1.0f),
                                  glm::mat4(m_camera.m_view), glm::mat4(m_camera.m_projection), viewport);
  const Vec3 eye = m_camera.getEye();
  const Vec3 direction = far - eye;
  // A ray along the ground never meets it.
  if (std::abs(direction.z) < 1e-6f) return Vec3(0.0f);
  const float t = -eye.z / direction.z;
  if (t < 0.0f) return Vec3(0.0f);
  return eye + direction * t;
}

std::optional<TileInfo> Mapwright::loadTileInfo(const std::string& sPath) const {
  const std::string sKeyPath =
      DirectoryManager::isMacroPath(sPath) ? sPath : DirectoryManager::replacePathWithKey(sPath, true);
  if (sKeyPath.empty()) return std::nullopt;
  tile::Header header;
  if (!terrain::TerrainTileReader::readTileHeader(sKeyPath, header) || header.uVersion <= 4)
    return std::nullopt;
  if (header.uSizeX != header.uSizeY || header.uSizeX == 0) {
    RW_ASSERT_TEXT("width == height && width + height > 0");
    if (header.uSizeX == 0) return std::nullopt;
  }
  TileInfo tile;
  tile.m_sName = std::filesystem::path(sKeyPath).stem().string();
  tile.m_sPath = sKeyPath;
  // A custom game's worlds name its own tiles by "$CONTENT_DATA", which stays true wherever the
  // game is installed; the picture is looked for under the content's own key.
  if (const std::shared_ptr<UgcBase> pActive = activeContent();
      activeCustomGame(pActive) != nullptr && !pActive->m_sDirectoryKey.empty() &&
      sKeyPath.rfind(pActive->m_sDirectoryKey + "/", 0) == 0)
    tile.m_sPath = "$CONTENT_DATA" + sKeyPath.substr(pActive->m_sDirectoryKey.size());
  const size_t uSlash = sKeyPath.find_last_of('/');
  const std::string sFolder = uSlash == std::string::npos ? std::string() : sKeyPath.substr(0, uSlash);
  tile.m_sPreview = sFolder + "/" + Uuid::fromBytes(header.uidTileId.data()).toString() + ".png";
  // A tile without its picture is still placeable: the browser shows its placeholder card, and
  // the log says which picture it looked for.
  std::error_code error;
  if (!std::filesystem::is_regular_file(DirectoryManager::resolvePath(tile.m_sPreview), error)) {
    RW_LOG_WARNING("Tile '", sKeyPath, "' has no picture '", tile.m_sPreview,
                   "'; it is listed with a placeholder");
    tile.m_sPreview.clear();
  }
  tile.m_iSize = int32_t(header.uSizeX);
  tile.m_uVersion = header.uVersion;
  return tile;
}

void Mapwright::addTiles(const std::vector<std::shared_ptr<UgcTile>>& vecTiles) {
  std::vector<UgcIdPair> vecInstall;
  for (const std::shared_ptr<UgcTile>& pTile : vecTiles) {
    if (!pTile) continue;
    if (std::optional<TileInfo> tile = loadTileInfo(pTile->getTilePath())) {
      tile->m_content = pTile->m_idPair;
      m_tiles.insert(*tile, true);
    }
    vecInstall.push_back(pTile->m_idPair);
    for (const UgcIdPair& pair : pTile->getDependencies())
      if (g_rigworkUgcManager != nullptr && g_rigworkUgcManager->getContent(pair)) vecInstall.push_back(pair);
  }
  if (m_pEditorWorld) {
    m_pEditorWorld->installDependencies(vecInstall);
    if (const std::shared_ptr<UgcBase> pActive = activeContent())
      m_pEditorWorld->installDependencies(pActive->getDependencies());
  }
  m_bRedraw = true;
}

void Mapwright::onKeyPressed(int32_t iVirtualKey, int32_t iModifiers) {
  m_taps.vecKeys.push_back({iVirtualKey, iModifiers});
}

void Mapwright::onMouseButton(int32_t iButton, bool bDown) {
  if (iButton != MouseButton::Left) return;
  (bDown ? m_taps.bLeftPressed : m_taps.bLeftReleased) = true;
}

void Mapwright::update(float fDt, const InputManager* pInput) {
  // What the events told since the last frame is this frame's alone.
  const FrameTaps taps = std::move(m_taps);
  m_taps = FrameTaps();
  if (pInput == nullptr) pInput = g_rigworkInputManager;
  m_frameSettings.m_fNearPlane = 1.0f;
  m_frameSettings.m_fFarPlane = 4500.0f;
  m_fFrameTime = fDt;
  if (g_rigworkRenderStateManager != nullptr && g_rigworkRenderStateManager->getViewWidth() != 0) {
    m_camera.m_fViewWidth = float(g_rigworkRenderStateManager->getViewWidth());
    m_camera.m_fViewHeight = float(g_rigworkRenderStateManager->getViewHeight());
  }
  if (m_pEditorWorld)
    m_pEditorWorld->update(fDt, m_camera.m_view, m_camera.m_projection, m_camera.m_fViewHeight);
  if (m_pInterface) m_pInterface->followView();
  if (m_bRedraw) {
    m_bRedraw = false;
    if (m_pInterface) m_pInterface->refresh();
  }
  if (pInput == nullptr) return;
  const bool bModifier = pInput->isKeyDown(VirtualKey::Shift) || pInput->isKeyDown(VirtualKey::Control);
  // Escape is no key of the editor's own: an editor state of the game leaves by it (editor_escape).
  // The world browser is modal: behind it only the camera moves.
  if (m_pInterface && m_pInterface->isWorldBrowserVisible()) {
    m_camera.update(fDt, false, pInput);
    return;
  }
  ToolInput tool;
  tool.ground = screenToGround(pInput->m_iX, pInput->m_iY);
  tool.iLeftPhase = pInput->getButtonState(MouseButton::Left);
  tool.bShift = pInput->getKeyState(VirtualKey::Shift) == InputManager::State_Held;
  // The deltas are the previous value less the current one.
  tool.iWheel = -pInput->m_iDz;
  // A click that went down and up between two frames is a press and a release in this one.
  const bool bClicked = tool.iLeftPhase == InputManager::State_Up && taps.bLeftPressed && taps.bLeftReleased;
  if (guiHasMouse()) {
    if (m_pEditorWorld) m_pEditorWorld->hideHighlight();
  } else if (m_pTools) {
    if (tool.iLeftPhase == InputManager::State_Pressed || bClicked) m_pTools->press(tool);
    m_pTools->hover(tool);
  }
  if (m_pTools && (tool.iLeftPhase == InputManager::State_Released || bClicked)) m_pTools->release(tool);
  if (m_pInterface) m_pInterface->dispatchHotkeys(*pInput, !guiHasMouse(), taps.vecKeys);
  m_camera.update(fDt, !editBoxHasKeys() && !bModifier, pInput);
  if (guiHasMouse()) return;
  if (pInput->isButtonDown(MouseButton::Right)) m_camera.orbit(-pInput->m_iDx, -pInput->m_iDy);
  if (!bModifier && tool.iWheel != 0) m_camera.zoom(tool.iWheel);
  if (m_pTools) showPointer(m_pTools->updatePointer(tool));
}

uint8_t Mapwright::cursorKindOf(ToolPointer ePointer) {
  // The GUI's cursor kinds: 0 point, 1 grab, 2 hand, 3 eraser, 4 rotate, 5 pipette, 6 brush.
  switch (ePointer) {
  case ToolPointer::Hand:
    return 2;
  case ToolPointer::Grab:
    return 1;
  case ToolPointer::Eraser:
    return 3;
  case ToolPointer::Rotate:
    return 4;
  case ToolPointer::Pipette:
    return 5;
  case ToolPointer::Brush:
    return 6;
  case ToolPointer::Point:
    break;
  }
  return 0;
}

void Mapwright::showPointer(ToolPointer ePointer) {
  // The GUI puts its own kind back whenever the mouse moves (the widget under it, none over the
  // view), so the tool's kind is given again whenever the GUI's differs from it.
  if (g_rigworkGuiSystemManager == nullptr) return;
  const uint8_t uKind = cursorKindOf(ePointer);
  if (g_rigworkGuiSystemManager->getCursorKind() == uKind) return;
  g_rigworkGuiSystemManager->setCursorKind(uKind);
  g_rigworkGuiSystemManager->setCursor();
}

} // namespace mw
