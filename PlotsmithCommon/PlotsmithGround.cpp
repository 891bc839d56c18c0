// The editor core's open tile: the ground and clutter it edits with the mouse, the file it opens
// and saves, and the undo images it takes once the edits settle.
#include <algorithm>
#include <set>

#include "PlotsmithCommon/EditorPicking.h"
#include "PlotsmithCommon/EditorTerrainClutter.h"
#include "PlotsmithCommon/EditorTerrainSurface.h"
#include "PlotsmithCommon/Plotsmith.h"
#include "PlotsmithCommon/Tile.h"
#include "PlotsmithCommon/TileEntityRecords.h"
#include "core/Log.h"

namespace plotsmith {

namespace {
// One brush application every 0.05 s while the button is held.
constexpr float kBrushStep = 0.05f;
} // namespace

// An edit that has not settled yet is recorded first, so that undo takes it back rather than the
// edit before it; the frames right after a step record nothing (the restored state is no edit).
bool Plotsmith::undo() {
  if (!m_pTile) return false;
  if (m_changes.bUndoSnapshotRequested) m_pTile->pushUndoState(false);
  m_changes.bUndoSnapshotRequested = false;
  const bool bStepped = m_pTile->undo();
  if (bStepped) m_iSnapshotHoldFrames = 2;
  return bStepped;
}

bool Plotsmith::redo() {
  if (!m_pTile) return false;
  if (m_changes.bUndoSnapshotRequested) m_pTile->pushUndoState(false);
  m_changes.bUndoSnapshotRequested = false;
  const bool bStepped = m_pTile->redo();
  if (bStepped) m_iSnapshotHoldFrames = 2;
  return bStepped;
}

bool Plotsmith::groundUnderMouse(Vec3& vPoint) const {
  const btCollisionObject* pGround = m_pSurface ? m_pSurface->getCollisionObject() : nullptr;
  if (!pGround) return false;
  Vec3 vFrom(0.0f), vTo(0.0f);
  getMouseRay(m_vMouse.x, m_vMouse.y, vFrom, vTo);
  // Only the ground: every other object of the picking world is ignored.
  EditorCollisionWorld::IgnoreSet ignore;
  for (const Entity& entity : m_pEntities->getEntities())
    if (const btCollisionObject* pObject = m_pEntities->getPickObject(entity.id)) ignore.insert(pObject);
  Vec4 vNormal(0.0f);
  const bool bGrid = m_pCollisionWorld->m_bGridShown;
  m_pCollisionWorld->m_bGridShown = false;
  const bool bHit = m_pCollisionWorld->pickRay(vPoint, vNormal, vFrom, vTo, ignore);
  m_pCollisionWorld->m_bGridShown = bGrid;
  return bHit;
}

void Plotsmith::brushStep(const Vec3& vPoint) {
  static const LinearBrush s_brush;
  const GroundPaint& paint = m_groundPaint;
  const BrushStroke stroke{vPoint.x, vPoint.y, paint.fSize * 0.5f,
                           std::clamp(paint.fStrength / 100.0f, 0.0f, 1.0f), &s_brush};
  ++m_uBrushSteps;
  switch (paint.iTool) {
  case 0:
    m_pSurface->adjustHeight(paint.bInvert ? -1.0f : 1.0f, stroke);
    break;
  case 1:
    m_pSurface->paintMaterial(paint.iMaterial, paint.bInvert, stroke);
    break;
  case 2:
    m_pSurface->paintColor({paint.vColor.x, paint.vColor.y, paint.vColor.z, paint.vColor.w}, stroke);
    break;
  case 3:
    m_pClutter->paint(paint.vecClutter, stroke, paint.bInvert);
    break;
  default:
    break;
  }
}

void Plotsmith::updateGround(float fDt) {
  if (!m_pSurface) return;
  const bool bPressed = m_bPressed, bReleased = m_bReleased;
  if (m_groundPaint.iTool >= 0) {
    Vec3 vPoint(0.0f);
    const bool bOnGround = groundUnderMouse(vPoint);
    if (bPressed && bOnGround) {
      m_bMouseHeld = true;
      m_fBrushTime = kBrushStep;
    }
    if (m_bMouseHeld && bOnGround) {
      for (m_fBrushTime += fDt; m_fBrushTime >= kBrushStep; m_fBrushTime -= kBrushStep)
        brushStep(vPoint);
    }
    if (bOnGround) m_pSurface->drawBrushCircle(vPoint, m_groundPaint.fSize * 0.5f, Vec3(1.0f, 1.0f, 0.0f));
  }
  if (bReleased || m_groundPaint.iTool < 0) m_bMouseHeld = false;
  m_pSurface->update();
  m_pClutter->update();
  m_pSurface->drawWireframe(1);
  if (m_changes.uFrameChangeMask) {
    markChanged(ChangeFlag::Tile);
    m_changes.uFrameChangeMask = 0;
  }
}

} // namespace plotsmith
