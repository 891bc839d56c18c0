// The editor core's entity menu and the keys of the editing operations: a right click over the
// view that did not turn the camera opens the entity menu at the pointer, and the operations' keys
// act while the entity tool is chosen.
#include "MyGuiCommon/EditorMenu.h"
#include "PlotsmithCommon/EditorCamera.h"
#include "PlotsmithCommon/EditorPicking.h"
#include "PlotsmithCommon/Hotkeys.h"
#include "PlotsmithCommon/Plotsmith.h"

#include <MyGUI.h>

namespace plotsmith {

void Plotsmith::handleRightPress() {
  m_bRightHeld = true;
  m_bRightTurned = false;
}

void Plotsmith::handleRightRelease() {
  if (!m_bRightHeld) return;
  m_bRightHeld = false;
  m_bRightReleased = true;
}

void Plotsmith::updateRightClick(bool bViewInput) {
  // A turn of the camera while the button is held makes the press a drag, not a click.
  if (m_bRightHeld && m_pCamera->isFlying() && m_pCamera->getDragTravel() > EditorCamera::kDragMoveThreshold)
    m_bRightTurned = true;
  if (!m_bRightReleased) return;
  m_bRightReleased = false;
  const bool bTurned = m_bRightTurned;
  m_bRightTurned = false;
  if (bTurned || !bViewInput || m_toolState.uToolMode != 4 || !m_toolState.bIdle || isDragging()) return;
  MyGUI::LayerManager* pLayers = MyGUI::LayerManager::getInstancePtr();
  if (pLayers != nullptr && pLayers->getWidgetFromPoint(int(m_vMouse.x), int(m_vMouse.y)) != nullptr) return;
  // The entity under the pointer is what the menu is about, unless it is selected already.
  Vec3 vFrom(0.0f), vTo(0.0f);
  getMouseRay(m_vMouse.x, m_vMouse.y, vFrom, vTo);
  if (const btCollisionObject* pObject =
          m_pCollisionWorld->pickClosestToRay(vFrom, vTo, m_toolState.iPickingMask))
    for (const Entity& entity : m_pEntities->getEntities())
      if (m_pEntities->getPickObject(entity.id) == pObject) {
        if (!m_pEntities->isSelected(entity.id) && listedWhereShown(entity))
          m_pEntities->selectEntity(entity, false);
        break;
      }
  openContextMenu(int(m_vMouse.x), int(m_vMouse.y));
}

void Plotsmith::openContextMenu(int iX, int iY) {
  Vec3 vGround(0.0f);
  if (!groundUnderMouse(vGround)) {
    // Without ground under the pointer the point in front of the camera takes its place.
    Vec3 vFrom(0.0f), vTo(0.0f);
    getMouseRay(m_vMouse.x, m_vMouse.y, vFrom, vTo);
    Vec4 vNormal(0.0f);
    if (!m_pCollisionWorld->pickRay(vGround, vNormal, vFrom, vTo, {}))
      vGround = vFrom + glm::normalize(vTo - vFrom) * 10.0f;
  }
  EditorMenu::Item root;
  m_pEntities->buildContextMenu(root, vGround);
  if (EditorContextMenu* pMenu = EditorContextMenu::getInstance()) {
    pMenu->show(iX, iY, root, nullptr);
    ++m_uContextMenus;
  }
}

void Plotsmith::bindEntityHotkeys() {
  Hotkeys& keys = *m_pHotkeys;
  const auto bind = [this, &keys](int32_t iId, void (Entities::*fn)()) {
    keys.setAction(
        iId,
        [this, fn] {
          if (m_toolState.uToolMode == 4 && !cameraFlying()) ((*m_pEntities).*fn)();
        },
        true);
  };
  bind(Hotkeys::MoveToGrid, &Entities::moveToGrid);
  bind(Hotkeys::MoveToGridHeight, &Entities::moveToGridZ);
  bind(Hotkeys::MoveToGround, &Entities::moveToGround);
  bind(Hotkeys::MoveToGroundAndRotate, &Entities::moveToGroundAndRotate);
  // The key copies the entities and their transforms; the menu's entry copies the colours too.
  bind(Hotkeys::Copy, &Entities::copySelection);
  bind(Hotkeys::Replace, &Entities::replaceSelection);
  bind(Hotkeys::PasteTransform, &Entities::pasteTransform);
  bind(Hotkeys::PastePosition, &Entities::pastePosition);
  bind(Hotkeys::PasteRotation, &Entities::pasteRotation);
  bind(Hotkeys::PasteScale, &Entities::pasteScale);
  bind(Hotkeys::ResetTransform, &Entities::resetTransform);
  bind(Hotkeys::RoundTransform, &Entities::roundTransform);
  bind(Hotkeys::RandomRotation, &Entities::randomRotation);
  bind(Hotkeys::RandomYaw, &Entities::randomRotationY);
  bind(Hotkeys::RandomOnPlane, &Entities::randomOnZPlane);
  bind(Hotkeys::RandomInSphere, &Entities::randomInSphere);
  bind(Hotkeys::CenterSelection, &Entities::centerSelection);
  keys.setAction(
      Hotkeys::MoveGridToSelection,
      [this] {
        if (m_toolState.uToolMode == 4 && !cameraFlying()) m_pEntities->moveGridToSelection();
      },
      true);
  keys.setAction(
      Hotkeys::Paste,
      [this] {
        if (m_toolState.uToolMode != 4 || cameraFlying()) return;
        Vec3 vGround(0.0f);
        if (groundUnderMouse(vGround)) m_pEntities->paste(vGround);
      },
      true);
}

} // namespace plotsmith
