// The entity manager's frame: the gizmo at the active entity, the selection boxes, the icons of
// the other visible entities, the kinds' per-frame work.
#include "PlotsmithCommon/BlueprintEntityType.h"
#include "PlotsmithCommon/CharacterEntityType.h"
#include "PlotsmithCommon/Entities.h"
#include "PlotsmithCommon/Gizmo.h"
#include "PlotsmithCommon/GridEntityType.h"
#include "PlotsmithCommon/Plotsmith.h"
#include "editor/TransformTool.h"
#include "renderer/BillboardBatch.h"
#include "renderer/DebugDrawer.h"

#include <glm/common.hpp>

#include <algorithm>

namespace plotsmith {

namespace {

// Both the selection boxes and the icons take this colour for an entity that lies off the open
// tile.
const Vec4 kOutsideColour(1.0f, 0.1f, 0.1f, 1.0f);

} // namespace

// Tells whether an entity lies off the open tile. Only tile type 0 has a size here, 64 units per
// cell, so 16 cells give 0 to 1024 on x and y: x = 1024 is still inside, 1024.5 is outside.
// Without an open tile, with zero cells or with another tile type nothing counts as outside.
bool Entities::isOutsideTile(Entity entity) const {
  if (!m_openTile || entity.type == nullptr) return false;
  const float fSize = m_openTile->uType == 0 ? float(m_openTile->uCellsX) * 64.0f : 0.0f;
  if (!(fSize > 0.0f) || m_openTile->uType == 1) return false;
  const EntityTypeId eTypeId = entity.type->getTypeId();
  if (eTypeId == EntityTypeId_Character || eTypeId == EntityTypeId_Grid || eTypeId == EntityTypeId_Selector)
    return false;
  // Prefabs and blueprints are judged by their pivot, the other kinds by their own transform.
  const bool bPivot = eTypeId == EntityTypeId_Prefab || eTypeId == EntityTypeId_Blueprint;
  const Vec3 p =
      (bPivot ? entity.type->getPivotWorldTransform(entity.id) : entity.type->getTransform(entity.id))
          .getPosition();
  // Written as a negated inside test, so a NaN coordinate counts as outside; the limits themselves
  // are inside.
  return !(p.x >= 0.0f && p.x <= fSize && p.y >= 0.0f && p.y <= fSize && p.z >= -8192.0f && p.z <= 8192.0f);
}

void Entities::update(float fDt, const Transform& camera, const Mat4& /*mViewProjection*/,
                      float fViewDistance, const EntityFrameView& view) {
  const Plotsmith* pEditor = Plotsmith::pInstance;
  const Vec3 vCamera = camera.getPosition();
  m_vCameraPosition = vCamera;
  const Entity active = getActiveEntity();
  const bool bActive = active.exists();

  // The gizmo: its mode's part at the active entity, on the entity's axes with ctrl (always when
  // scaling).
  TransformTool& tool = *m_pTransformTool;
  if (pEditor != nullptr) {
    // Hiding everything first means that a changed mode or a lost selection leaves no part of the
    // previous gizmo on screen.
    tool.hideAll();
    if (bActive && view.uGizmoShown == 1) tool.show(view.uGizmoMode);
    if (bActive)
      tool.setTransform(vCamera, getEditTransform(active), view.bLocalAxes || view.uGizmoMode == 2);
  }

  // A box around every selected entity with bounds, at its own transform.
  m_vecSelectionBoxes.clear();
  rend::DebugDrawer* pDrawer = rend::DebugDrawer::getInstance();
  for (const Entity& entity : m_vecSelection) {
    if (!entity.exists()) continue;
    Aabb box;
    if (!entity.type->getBounds(entity.id, box) || box.m_uState == Aabb::Empty) continue;
    EntitySelectionBox drawn;
    drawn.entity = entity;
    drawn.transform = entity.type->getTransform(entity.id);
    // The drawer gets position and rotation but no scale, so the scale goes into the corners: a
    // local minimum of -1 at scale 2 becomes -2.
    drawn.vMin = box.m_min * drawn.transform.getScale();
    drawn.vMax = box.m_max * drawn.transform.getScale();
    drawn.vColor = isOutsideTile(entity) ? kOutsideColour : Vec4(1.0f);
    if (pDrawer != nullptr)
      pDrawer->drawOrientedBox(drawn.vMin, drawn.vMax, drawn.transform.getPosition(),
                               drawn.transform.getRotation(), drawn.vColor);
    // The box is recorded even when there is no drawer, so the list does not depend on debug
    // drawing.
    m_vecSelectionBoxes.push_back(drawn);
  }

  // The grid follows the camera; the character poses and shows or hands on its view.
  if (auto* pGrid = dynamic_cast<GridEntityType*>(getKind(EntityTypeId_Grid))) pGrid->followCamera(vCamera);
  if (auto* pCharacter = dynamic_cast<CharacterEntityType*>(getKind(EntityTypeId_Character)))
    pCharacter->updateView();
  if (auto* pBlueprints = dynamic_cast<BlueprintEntityType*>(getKind(EntityTypeId_Blueprint)))
    pBlueprints->updateLights();
  for (const std::unique_ptr<EntityTypeI>& pKind : m_arrEntityTypes)
    if (pKind) pKind->update(fDt);

  // Icons of the unselected visible entities, with the entity tools only; laid out again only
  // when something they show changed (after the kinds' steps, which may change a tint), sized
  // again only when the camera moved.
  if (pEditor != nullptr && view.uActiveTool >= 4) {
    IconLayoutKey key = iconLayoutKey(view);
    // An empty key, as on the first frame or after the icons were cleared, forces a layout.
    const bool bLayout = !m_iconKey || !(*m_iconKey == key);
    if (bLayout) {
      layoutIcons(view);
      m_iconKey = std::move(key);
    }
    // A new layout must be sized even if the camera stood still, because layoutIcons sets neither
    // the size nor the distance fade.
    if (bLayout || vCamera != m_vIconCamera) {
      sizeIcons(vCamera);
      drawIcons();
    }
  } else {
    m_vecIcons.clear();
    // Dropping the key makes the next frame with an entity tool build the icons again, even if no
    // entity changed meanwhile.
    m_iconKey.reset();
    if (m_pIconBatch) m_pIconBatch->hide();
  }
  updateServices(fDt, camera, fViewDistance);
}

// Gathers what the icon layout depends on, so that comparing two keys can stand in for walking the
// entities. Something new that layoutIcons reads must also show up here or in a kind's change
// count, or the icons go stale.
Entities::IconLayoutKey Entities::iconLayoutKey(const EntityFrameView& view) const {
  IconLayoutKey key;
  for (size_t k = 0; k < m_arrEntityTypes.size(); ++k)
    if (const EntityTypeI* pKind = m_arrEntityTypes[k].get())
      key.arrKinds[k] = {pKind, pKind->getChangeCount()};
  // The next id goes in beside the entity count: deleting one entity and creating another leaves
  // the count equal but moves the id on.
  key.uNextId = m_uNextId;
  key.uEntities = m_vecEntities.size();
  key.vecSelection = m_vecSelection;
  key.pFiltered = view.pFilteredEntities;
  // The list is copied as well as its address, so a list refilled in place is still seen as
  // changed.
  if (view.pFilteredEntities != nullptr) key.vecFiltered = *view.pFilteredEntities;
  key.uVisibleKinds = view.uVisibleKinds;
  key.bOriginMode = m_bOriginMode;
  key.bTile = m_openTile.has_value();
  if (m_openTile) {
    key.uTileType = m_openTile->uType;
    key.uTileCells = m_openTile->uCellsX;
  }
  return key;
}

void Entities::layoutIcons(const EntityFrameView& view) {
  m_vecIcons.clear();
  const std::vector<Entity>& vecWalk =
      view.pFilteredEntities != nullptr ? *view.pFilteredEntities : m_vecEntities;
  const uint32_t uErrorGizmo = uint32_t(Gizmo::getGizmoByHash(Gizmo::hashName("error")));
  for (const Entity& entity : vecWalk) {
    if (entity.type == nullptr) continue;
    // An entity is left out if its mask has a bit that the view does not show: mask 6 with visible
    // kinds 2 leaves 4, so it is skipped.
    if ((entity.type->getKindMask(entity.id) & ~view.uVisibleKinds) != 0) continue;
    if (!entity.isSelectable() || !entity.exists() || isSelected(entity.id)) continue;
    EntityIcon icon;
    icon.entity = entity;
    icon.vPosition = getEditTransform(entity).getPosition();
    if (isOutsideTile(entity)) {
      icon.vColor = kOutsideColour;
      icon.uGizmo = uErrorGizmo;
    } else {
      icon.vColor = Vec4(entity.type->getIconTint(entity.id), 1.0f);
      icon.uGizmo = entity.type->getGizmo(entity.id);
    }
    m_vecIcons.push_back(icon);
  }
}

void Entities::sizeIcons(const Vec3& vCamera) {
  m_vIconCamera = vCamera;
  for (EntityIcon& icon : m_vecIcons) {
    const float fDistance = glm::length(icon.vPosition - vCamera);
    // The size grows with distance: 1.25 up to distance 1, about 2.25 at 31, and no more than
    // about 26.25 from 751 on.
    icon.fSize = 1.25f + std::clamp(fDistance - 1.0f, 0.0f, 750.0f) * 0.03333333f;
    // Opacity is full up to distance 150, then falls evenly to 0.15 at 350 and stays there, so far
    // icons never vanish.
    icon.vColor.w = 1.0f - std::clamp(fDistance - 150.0f, 0.0f, 200.0f) * 0.00425f;
  }
}

} // namespace plotsmith
