#include "PlotsmithCommon/Plotsmith.h"

#include "PlotsmithCommon/GenericDynamicDataWindow.h"

#include "PlotsmithCommon/CameraWindow.h"
#include "PlotsmithCommon/EditorCamera.h"
#include "PlotsmithCommon/EditorPicking.h"
#include "PlotsmithCommon/EditorTerrainClutter.h"
#include "PlotsmithCommon/EditorTerrainSurface.h"
#include "PlotsmithCommon/EditorVoxelTerrain.h"
#include "PlotsmithCommon/Hotkeys.h"
#include "PlotsmithCommon/OpenTileWindow.h"
#include "PlotsmithCommon/PlotsmithHelp.h"
#include "PlotsmithCommon/PlotsmithInterface.h"
#include "PlotsmithCommon/PlotsmithToolWindows.h"
#include "PlotsmithCommon/PlotsmithWindows.h"
#include "PlotsmithCommon/TerrainBrushPanel.h"
#include "PlotsmithCommon/Tile.h"
#include "PlotsmithCommon/TileEntityRecords.h"
#include "PlotsmithCommon/TileWriter.h"
#include "core/Log.h"
#include "core/input/InputManager.h"
#include "core/input/KeyCodes.h"
#include "editor/DataLibrary.h"
#include "editor/TransformTool.h"
#include "effect/AudioManager.h"
#include "renderer/Renderable.h"
#include "renderer/WorldLabels.h"
#include "ugc/UgcBase.h"
#include "ugc/UgcCustomGameMod.h"
#include "ugc/UgcManager.h"

#include <glm/geometric.hpp>
#include <glm/gtc/quaternion.hpp>
#include <glm/mat4x4.hpp>

#include <cmath>
#include <exception>

namespace plotsmith {

Plotsmith* Plotsmith::pInstance = nullptr;

Plotsmith::Plotsmith(EditorCamera& camera, bool bStandalone, uint64_t uSteamId, FrameSettings* pFrameSettings)
    : m_pInterface(std::make_unique<PlotsmithInterface>(*this)), m_pCamera(&camera),
      m_bStandalone(bStandalone), m_uSteamId(uSteamId), m_pFrameSettings(pFrameSettings),
      m_pCollisionWorld(std::make_unique<EditorCollisionWorld>()), m_pHelp(std::make_unique<PlotsmithHelp>()),
      m_pHotkeys(std::make_unique<Hotkeys>()) {
  // The kinds report to the editor of the process; the manager's pick records need its world.
  if (pInstance == nullptr) pInstance = this;
  m_pEntities = std::make_unique<Entities>(true, true);
  // The editor opens on an empty tile of one cell until a tile is loaded.
  m_pEntities->setOpenTile(OpenTile{});
  bindHotkeyActions();
  bindEntityHotkeys();
  setToolMode(4);
  // "Open Prefab" of a prefab's properties opens its file as the edited document (asking first
  // when the open one has unsaved changes); a host may route it elsewhere.
  m_openDocument = [this](const std::string& sPath) { requestOpen(sPath, false); };
  newDocument({1, 1, 0});
  // Frame render settings files are previewed in the editor's own view.
  GenericDynamicDataWindow::s_pPreviewFrameSettings = pFrameSettings;
  // The editor's browsers walk the data roots' files; the scan runs while the editor starts.
  if (DataLibrary::pInstance == nullptr) {
    m_pDataLibrary = std::make_unique<DataLibrary>();
    m_pDataLibrary->loadAsync(dataLibraryRoots());
  }
  m_pHelp->create();
  m_pInterface->m_pWindows = std::make_unique<PlotsmithWindows>(*this);
  registerToolWindows(*m_pInterface, *this);
  m_pInterface->createGui();
  showToolWindows();
  m_pLabels = std::make_unique<WidgetList>();
  loadOriginMarker();
  listenForContent();
  RW_LOG(UTILS::LogFlag::Default, "Plotsmith started");
}

std::vector<std::string> Plotsmith::dataLibraryRoots() {
  std::vector<std::string> vecRoots = {"$GAME_DATA", "$SURVIVAL_DATA"};
  const std::shared_ptr<UgcBase> pRunning = runningContent();
  if (const auto* pGame = dynamic_cast<const UgcCustomGameMod*>(pRunning.get())) {
    if (!pGame->m_sBlueprintsFolder.empty()) vecRoots.push_back(pGame->m_sBlueprintsFolder);
    if (!pGame->m_sPrefabsFolder.empty()) vecRoots.push_back(pGame->m_sPrefabsFolder);
  }
  return vecRoots;
}

Plotsmith::~Plotsmith() {
  stopListeningForContent();
  setOriginShown(false);
  m_pLabels.reset();
  // The windows go before the entities they show.
  m_pInterface->destroyGui();
  GenericDynamicDataWindow::closeAll();
  if (GenericDynamicDataWindow::s_pPreviewFrameSettings == m_pFrameSettings)
    GenericDynamicDataWindow::s_pPreviewFrameSettings = nullptr;
  // The voxel terrain lets go of the voxel mesh kind before the kinds go.
  m_pVoxelTerrain.reset();
  // The entities and the ground leave the picking world before it goes.
  m_pTile.reset();
  m_mapCachedTileStates.clear();
  m_pTileEntities.reset();
  m_pEntities.reset();
  m_pClutter.reset();
  m_pSurface.reset();
  if (pInstance == this) pInstance = nullptr;
  if (m_pDataLibrary) {
    try {
      m_pDataLibrary->finishLoad();
    } catch (const std::exception& failure) {
      RW_LOG_ERROR("The data library's load failed: ", failure.what());
    }
    m_pDataLibrary.reset();
  }
  RW_LOG(UTILS::LogFlag::Default, "Plotsmith closed");
}

void Plotsmith::update(float fDt, const InputManager* pInput) {
  if (m_pInterface && m_pInterface->m_pWindows) m_pInterface->m_pWindows->update();
  // The camera window follows the selection the last frame left.
  if (m_pInterface && m_pInterface->m_pCameraWindow) m_pInterface->m_pCameraWindow->update();
  if (pInput == nullptr) pInput = g_rigworkInputManager;
  if (pInput != nullptr && pInput->getKeyState(VirtualKey::F1) == InputManager::State_Pressed)
    m_pHelp->toggle();
  m_pFrameInput = pInput;
  bool bViewInput = true, bNoKeyFocus = true;
  readGates(bViewInput, bNoKeyFocus);
  m_pHotkeys->setInput(pInput);
  m_pHotkeys->update(bViewInput, bNoKeyFocus);
  if (!m_pTile) {
    m_pHotkeys->endFrame();
    m_bExitAskedThisFrame = false;
    return;
  }
  updateSnapshots(pInput);
  updateUndoKeys(bNoKeyFocus);
  updateGround(fDt, pInput, bViewInput && bNoKeyFocus);
  // The middle button drags the last selected entity over the scene; the gizmo waits meanwhile.
  if (updatePlacement(pInput, bViewInput && bNoKeyFocus))
    m_bPressed = m_bReleased = false;
  else
    updateTransformTool();
  // The two hotkeys the core polls itself: they act at the point under the pointer.
  if (!cameraFlying()) {
    if (m_pHotkeys->isTriggered(Hotkeys::PlaceCharacter, bViewInput, bNoKeyFocus)) placeCharacterUnderMouse();
    if (m_pHotkeys->isTriggered(Hotkeys::MoveGrid, bViewInput, bNoKeyFocus)) moveGridUnderMouse();
  }
  updateGridPicking();
  updateRightClick(bViewInput);
  EntityFrameView view;
  view.uGizmoMode = uint8_t(m_iTransformMode);
  view.bLocalAxes = m_bLocalAxes;
  // The View menu's kinds: only theirs show icons, as only theirs can be picked.
  view.uVisibleKinds = uint32_t(m_toolState.iPickingMask);
  m_pEntities->m_bGridSnap = m_bSnap;
  m_pEntities->update(fDt, Transform(m_pCamera->m_position, m_pCamera->m_orientation, Vec3(1.0f)),
                      m_pCamera->getProjectionMatrix() * m_pCamera->getViewMatrix(), m_pCamera->m_fFar, view);
  if (m_pVoxelTerrain) m_pVoxelTerrain->update();
  drawWaterPlanes(*this);
  updateCornerLabels();
  updateAudioListener();
  // The key presses of this frame have been seen.
  m_pHotkeys->endFrame();
  m_bExitAskedThisFrame = false;
}

// Sounds in the editor (a node's effect) are heard from the editor camera; one-shots at the
// player sound there too, since the editor has no character of its own.
void Plotsmith::updateAudioListener() const {
  if (g_rigworkAudioManager == nullptr || m_pCamera == nullptr) return;
  const EditorCamera& camera = *m_pCamera;
  if (!std::isfinite(camera.m_position.x) || !std::isfinite(camera.m_position.y) ||
      !std::isfinite(camera.m_position.z))
    return;
  AudioAttributes listener;
  listener.position = toAudioOrder(camera.m_position);
  listener.forward = toAudioOrder(camera.getForward());
  listener.up = toAudioOrder(camera.getUp());
  listener.velocity = Vec3(0.0f);
  g_rigworkAudioManager->setListenerAttributes(listener);
  g_rigworkAudioManager->setPlayerAttributes(listener);
}

void Plotsmith::createGui() {
  m_pHelp->create();
  if (m_pInterface->m_pWindows) m_pInterface->m_pWindows->create();
  m_pInterface->createGui();
  showToolWindows();
}

void Plotsmith::destroyGui() {
  // The data windows are not remade after a rebuild: they let their files go first.
  GenericDynamicDataWindow::closeAll();
  if (m_pLabels) m_pLabels->destroyAll();
  m_pHelp->destroy();
  m_pInterface->destroyGui();
  if (m_pInterface->m_pWindows) m_pInterface->m_pWindows->destroy();
}

void Plotsmith::handleClick() {
  ++m_uClicks;
  m_bPressed = true;
}

void Plotsmith::handleRelease() { m_bReleased = true; }

void Plotsmith::setMousePosition(float fX, float fY) { m_vMouse = Vec2(fX, fY); }

void Plotsmith::getMouseRay(float fX, float fY, Vec3& vFrom, Vec3& vTo) const {
  const EditorCamera& camera = *m_pCamera;
  const float fWidth = camera.m_fViewportWidth > 0.0f ? camera.m_fViewportWidth : 1.0f;
  const float fHeight = camera.m_fViewportHeight > 0.0f ? camera.m_fViewportHeight : 1.0f;
  const glm::mat4 inverse = glm::inverse(static_cast<const glm::mat4&>(camera.getProjectionMatrix()) *
                                         static_cast<const glm::mat4&>(camera.getViewMatrix()));
  // Depth 0 is the far plane of the camera's reversed depth.
  const glm::vec4 far =
      inverse * glm::vec4(2.0f * fX / fWidth - 1.0f, 1.0f - 2.0f * fY / fHeight, 0.0f, 1.0f);
  vFrom = camera.m_position;
  const Vec3 vFar = Vec3(far) / far.w;
  const Vec3 vDirection = vFar - vFrom;
  vTo = vFrom + (glm::dot(vDirection, vDirection) > 0.0f ? glm::normalize(vDirection) : camera.getForward()) *
                    4000.0f;
}

// The owner's part of the gizmo, once a frame: the manager places the gizmo at the active entity,
// a press on one of its handles starts a drag of the selection, each frame of the drag moves the
// selection from where it began and the release ends it.
void Plotsmith::updateTransformTool() {
  Entities& entities = *m_pEntities;
  const bool bPressed = m_bPressed;
  const bool bReleased = m_bReleased;
  m_bPressed = m_bReleased = false;
  Vec3 vFrom(0.0f), vTo(0.0f);
  getMouseRay(m_vMouse.x, m_vMouse.y, vFrom, vTo);
  entities.setCamera(m_pCamera->m_position, m_pCamera->getViewMatrix());
  TransformTool& tool = entities.getTransformTool();
  if (!entities.getActiveEntity().exists()) {
    if (entities.isDragging()) entities.endTransformDrag();
    tool.hideAll();
    if (bPressed) pickUnderMouse(vFrom, vTo);
    return;
  }
  tool.setTransform(m_pCamera->m_position, entities.getEditTransform(entities.getActiveEntity()),
                    m_bLocalAxes || m_iTransformMode == 2);
  tool.updateHover(m_pCamera->getViewMatrix(), vFrom, vTo, m_iTransformMode);
  // Shift held as a handle is taken drags copies of the selection, the originals left in place.
  const bool bDuplicate = m_pFrameInput != nullptr && m_pFrameInput->isKeyDown(VirtualKey::Shift);
  if (bPressed && !entities.isDragging()) entities.beginTransformDrag(vFrom, vTo, bDuplicate);
  // A press that did not take a gizmo handle picks what lies under the pointer.
  if (bPressed && !entities.isDragging()) pickUnderMouse(vFrom, vTo);
  if (entities.isDragging()) {
    entities.updateTransformTool(vFrom, vTo, m_bLocalAxes);
    markChanged(ChangeFlag::Transforms);
    if (bReleased) {
      entities.endTransformDrag();
      // The move is an undo step of its own once it settles, not a part of the next edit's.
      requestUndoSnapshot(ChangeFlag::Transforms);
    }
  }
}

void Plotsmith::requestUndoSnapshot(uint32_t uChangeFlags) {
  m_bUndoRequested = true;
  m_uUndoChangeFlags |= uChangeFlags;
  m_undoRequestTime = std::chrono::steady_clock::now();
  m_changes.report(uChangeFlags);
}

void Plotsmith::markChanged(uint32_t uChangeFlags) {
  m_bChanged = true;
  m_uChangeFlags |= uChangeFlags;
}

std::string Plotsmith::tileIconPath(const std::string& sTilePath, const Uuid& tileId) {
  const size_t uSlash = sTilePath.find_last_of("/\\");
  const std::string sName = tileId.toString() + ".png";
  return uSlash == std::string::npos ? sName : sTilePath.substr(0, uSlash + 1) + sName;
}

bool Plotsmith::saveTile(const std::string& sPath, const tile::TileDescription& tile) {
  // The writer has logged why.
  if (!tile::saveTile(sPath, tile)) return false;
  if (m_tileIconWriter && m_tileIconWriter(tileIconPath(sPath, tile.uuid), tile.uSizeX, tile.uSizeY))
    ++m_uIcons;
  return true;
}

} // namespace plotsmith
