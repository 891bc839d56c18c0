#include "PlotsmithCommon/Plotsmith.h"

#include "PlotsmithCommon/GenericDynamicDataWindow.h"

#include "PlotsmithCommon/EditorCamera.h"
#include "PlotsmithCommon/EditorPicking.h"
#include "PlotsmithCommon/GizmoDrawing.h"
#include "PlotsmithCommon/PlotsmithHelp.h"
#include "PlotsmithCommon/PlotsmithWindows.h"
#include "PlotsmithCommon/TileWriter.h"
#include "core/Log.h"
#include "core/input/InputManager.h"
#include "core/input/KeyCodes.h"
#include "editor/DataLibrary.h"
#include "editor/GizmoHandles.h"
#include "editor/TransformTool.h"

#include <glm/geometric.hpp>
#include <glm/gtc/quaternion.hpp>
#include <glm/mat4x4.hpp>

#include <exception>

namespace plotsmith {

PlotsmithInterface::PlotsmithInterface() = default;

PlotsmithInterface::~PlotsmithInterface() = default;

void PlotsmithInterface::updateMenus(uint32_t uChangeFlags) {
  ++m_uMenuUpdates;
  m_uLastMenuFlags = uChangeFlags;
}

bool Entities::setKind(uint32_t uKind, std::unique_ptr<EntityTypeI> pKind) {
  if (uKind >= kEntityKindCount) return false;
  m_arrKinds[uKind] = std::move(pKind);
  return true;
}

Plotsmith::Plotsmith(EditorCamera& camera, bool bStandalone, uint64_t uSteamId, FrameSettings* pFrameSettings)
    : m_pInterface(std::make_unique<PlotsmithInterface>()), m_pEntities(std::make_unique<Entities>()),
      m_pCamera(&camera), m_bStandalone(bStandalone), m_uSteamId(uSteamId), m_pFrameSettings(pFrameSettings),
      m_pCollisionWorld(std::make_unique<EditorCollisionWorld>()),
      m_pTransformTool(std::make_unique<TransformTool>()), m_pHelp(std::make_unique<PlotsmithHelp>()) {
  m_pTransformTool->handleTriangles = gizmo::makeHandleTriangles();
  // Frame render settings files are previewed in the editor's own view.
  GenericDynamicDataWindow::s_pPreviewFrameSettings = pFrameSettings;
  // The editor's browsers walk the data roots' files; the scan runs while the editor starts.
  if (DataLibrary::pInstance == nullptr) {
    m_pDataLibrary = std::make_unique<DataLibrary>();
    m_pDataLibrary->loadAsync({"$GAME_DATA", "$SURVIVAL_DATA"});
  }
  m_pHelp->create();
  m_pInterface->m_pWindows = std::make_unique<PlotsmithWindows>(*this);
  RW_LOG(UTILS::LogFlag::Default, "Plotsmith started");
}

Plotsmith::~Plotsmith() {
  GenericDynamicDataWindow::closeAll();
  if (GenericDynamicDataWindow::s_pPreviewFrameSettings == m_pFrameSettings)
    GenericDynamicDataWindow::s_pPreviewFrameSettings = nullptr;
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

void Plotsmith::update(float /*fDt*/, const InputManager* pInput) {
  if (m_pInterface && m_pInterface->m_pWindows) m_pInterface->m_pWindows->update();
  if (pInput == nullptr) pInput = g_rigworkInputManager;
  if (pInput != nullptr && pInput->getKeyState(VirtualKey::Escape) == InputManager::State_Pressed)
    m_bRunning = false;
  if (pInput != nullptr && pInput->getKeyState(VirtualKey::F1) == InputManager::State_Pressed)
    m_pHelp->toggle();
  updateTransformTool();
}

void Plotsmith::createGui() {
  m_pHelp->create();
  if (m_pInterface->m_pWindows) m_pInterface->m_pWindows->create();
}

void Plotsmith::destroyGui() {
  // The data windows are not remade after a rebuild: they let their files go first.
  GenericDynamicDataWindow::closeAll();
  m_pHelp->destroy();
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
  const glm::vec4 far =
      inverse * glm::vec4(2.0f * fX / fWidth - 1.0f, 1.0f - 2.0f * fY / fHeight, 1.0f, 1.0f);
  vFrom = camera.m_position;
  const Vec3 vFar = Vec3(far) / far.w;
  const Vec3 vDirection = vFar - vFrom;
  vTo = vFrom + (glm::dot(vDirection, vDirection) > 0.0f ? glm::normalize(vDirection) : camera.getForward()) *
                    4000.0f;
}

void Plotsmith::setSelection(std::vector<Transform> vecSelection) {
  m_vecSelection = std::move(vecSelection);
  m_bDragging = false;
  m_pTransformTool->activeHandle = TransformTool::kNoHandle;
  markChanged(ChangeFlag::Selection);
}

// The owner's part of the tool, once a frame: the gizmo at the selection's last entity, its hovered
// handle under the mouse, a press on a handle starting a drag and each frame of the drag moving the
// selection by the tool's delta from where the drag began.
void Plotsmith::updateTransformTool() {
  TransformTool& tool = *m_pTransformTool;
  const bool bPressed = m_bPressed;
  const bool bReleased = m_bReleased;
  m_bPressed = m_bReleased = false;
  tool.hideAll();
  if (m_vecSelection.empty()) {
    m_bDragging = false;
    return;
  }
  const Vec3 vCamera = m_pCamera->m_position;
  const Mat4 mView = m_pCamera->getViewMatrix();
  Vec3 vFrom(0.0f), vTo(0.0f);
  getMouseRay(m_vMouse.x, m_vMouse.y, vFrom, vTo);
  tool.show(m_iTransformMode);
  tool.setTransform(vCamera, m_vecSelection.back(), m_bLocalAxes || m_iTransformMode == 2);
  tool.updateHover(mView, vFrom, vTo, m_iTransformMode);
  if (bPressed && !m_bDragging) {
    uint8_t uHandle = TransformTool::kNoHandle;
    Vec3 vHit(0.0f);
    if (tool.pickHandle(mView, vFrom, vTo, m_iTransformMode, uHandle, vHit)) {
      tool.activeHandle = uHandle;
      tool.pickPoint = vHit;
      tool.dragStarted = true;
      tool.startTransforms = m_vecSelection;
      m_bDragging = true;
    }
  }
  if (m_bDragging) {
    const Transform delta = tool.update(vCamera, vFrom, vTo, m_bLocalAxes, m_bSnap, false);
    for (size_t u = 0; u < m_vecSelection.size() && u < tool.startTransforms.size(); ++u) {
      const Transform& start = tool.startTransforms[u];
      if (m_bLocalAxes) {
        m_vecSelection[u] = Transform(start, delta);
      } else {
        m_vecSelection[u] = Transform(start.getPosition() + delta.getPosition(),
                                      glm::normalize(delta.getRotation() * start.getRotation()),
                                      start.getScale() * delta.getScale());
      }
    }
    markChanged(ChangeFlag::Entities);
    if (bReleased) {
      m_bDragging = false;
      tool.activeHandle = TransformTool::kNoHandle;
    }
  }
  drawTransformGizmo(tool, m_iTransformMode);
}

void Plotsmith::markChanged(uint32_t uChangeFlags) {
  m_bChanged = true;
  m_uChangeFlags |= uChangeFlags;
}

std::string Plotsmith::tileIconPath(const std::string& sTilePath) {
  const size_t uSlash = sTilePath.find_last_of("/\\");
  const size_t uDot = sTilePath.rfind('.');
  const bool bExtension = uDot != std::string::npos && (uSlash == std::string::npos || uDot > uSlash);
  return (bExtension ? sTilePath.substr(0, uDot) : sTilePath) + ".png";
}

bool Plotsmith::saveTile(const std::string& sPath, const tile::TileDescription& tile) {
  // The writer has logged why.
  if (!tile::saveTile(sPath, tile)) return false;
  if (m_tileIconWriter && m_tileIconWriter(tileIconPath(sPath), tile.uSizeX, tile.uSizeY)) ++m_uIcons;
  return true;
}

} // namespace plotsmith
