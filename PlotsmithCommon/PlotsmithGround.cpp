// The editor core's open tile: the ground and clutter it edits with the mouse, the file it opens
// and saves, and the undo images it takes once the edits settle.
#include <algorithm>
#include <cmath>
#include <set>

#include "PlotsmithCommon/EditorPicking.h"
#include "PlotsmithCommon/EditorTerrainClutter.h"
#include "PlotsmithCommon/EditorTerrainSurface.h"
#include "PlotsmithCommon/Plotsmith.h"
#include "PlotsmithCommon/Tile.h"
#include "PlotsmithCommon/TileEntityRecords.h"
#include "core/Log.h"
#include "core/input/InputManager.h"
#include "core/input/KeyCodes.h"

namespace plotsmith {

// An edit that has not settled yet is recorded first, so that undo takes it back rather than the
// edit before it; the frames right after a step record nothing (the restored state is no edit).
bool Plotsmith::undo() {
  if (!m_pTile) return false;
  if (m_changes.bUndoSnapshotRequested) m_pTile->pushUndoState(false);
  m_changes.bUndoSnapshotRequested = false;
  const bool bStepped = m_pTile->undo();
  // What the reload itself reports (the entities it took away or made) is the restored state.
  m_changes.bUndoSnapshotRequested = false;
  m_bUndoRequested = false;
  if (bStepped) m_iSnapshotHoldFrames = 2;
  return bStepped;
}

bool Plotsmith::redo() {
  if (!m_pTile) return false;
  if (m_changes.bUndoSnapshotRequested) m_pTile->pushUndoState(false);
  m_changes.bUndoSnapshotRequested = false;
  const bool bStepped = m_pTile->redo();
  // What the reload itself reports (the entities it took away or made) is the restored state.
  m_changes.bUndoSnapshotRequested = false;
  m_bUndoRequested = false;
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
    m_pEntities->collectCollisionObjects(entity, ignore);
  Vec4 vNormal(0.0f);
  const bool bGrid = m_pCollisionWorld->m_bGridShown;
  m_pCollisionWorld->m_bGridShown = false;
  const bool bHit = m_pCollisionWorld->pickRay(vPoint, vNormal, vFrom, vTo, ignore);
  m_pCollisionWorld->m_bGridShown = bGrid;
  return bHit;
}

void Plotsmith::brushStep(const Vec3& vPoint, float fSeconds, bool bCtrl) {
  const GroundPaint& paint = m_groundPaint;
  const BrushStroke stroke{vPoint.x, vPoint.y, float(paint.iSize) * 0.5f,
                           strokeStrength(fSeconds, paint.iStrength), paint.pBrush};
  const bool bInvert = bCtrl || paint.bInvert;
  ++m_uBrushSteps;
  m_lastStroke = stroke;
  switch (paint.iTool) {
  case 0:
    if (paint.uGroundTool == 1)
      m_pSurface->flatten(stroke);
    else if (paint.uGroundTool == 2)
      m_pSurface->smooth(stroke);
    else
      m_pSurface->adjustHeight(bInvert ? -1.0f : 1.0f, stroke);
    break;
  case 1:
    m_pSurface->paintMaterial(paint.iMaterial, bInvert, stroke);
    break;
  case 2: {
    // The colour as the ground stores it: eight bits a channel; Ctrl paints white.
    const auto byte = [](float f) { return float(int(std::clamp(f, 0.0f, 1.0f) * 255.0f)) / 255.0f; };
    const EditorTerrainSurface::ColorValue colour =
        bCtrl ? EditorTerrainSurface::ColorValue{}
              : EditorTerrainSurface::ColorValue{byte(paint.vColor.x), byte(paint.vColor.y),
                                                 byte(paint.vColor.z), byte(paint.vColor.w)};
    m_pSurface->paintColor(colour, stroke);
    break;
  }
  case 3:
    if (!paint.vecClutter.empty()) m_pClutter->paint(paint.vecClutter, stroke, bInvert);
    break;
  default:
    break;
  }
}

bool Plotsmith::pickGroundColour(const Vec3& vPoint) {
  if (!m_pSurface->isInside(vPoint.x, vPoint.y)) return false;
  // The colour painted at the nearest vertex, without the view's shading pattern.
  const int iC = std::clamp(int(std::lround(vPoint.x * 0.5f)), 0, m_pSurface->getVerticesX() - 1);
  const int iR = std::clamp(int(std::lround(vPoint.y * 0.5f)), 0, m_pSurface->getVerticesY() - 1);
  const uint32_t uColour = m_pSurface->colorWordAt(iC, iR);
  m_groundPaint.vColor = Vec4(float(uColour & 0xFF), float((uColour >> 8) & 0xFF),
                              float((uColour >> 16) & 0xFF), float(uColour >> 24)) /
                         255.0f;
  // The colour editor shows the picked colour as the paint colour, whatever it edited before.
  bindColourEditor(nullptr, 2, {});
  markChanged(ChangeFlag::ReportedValue);
  return true;
}

void Plotsmith::updateGround(float fDt, const InputManager* pInput, bool bViewFree) {
  if (!m_pSurface) return;
  const bool bLeft = pInput != nullptr && pInput->isButtonDown(MouseButton::Left);
  const bool bMiddle = pInput != nullptr && pInput->isButtonDown(MouseButton::Middle);
  const bool bCtrl = pInput != nullptr && pInput->isKeyDown(VirtualKey::Control);
  if (m_groundPaint.iTool >= 0 && !cameraFlying()) {
    Vec3 vPoint(0.0f);
    const bool bOnGround = groundUnderMouse(vPoint);
    if (m_toolState.uPickState == 0 && m_groundPaint.iTool == 2) {
      // An armed pick takes the colour under a click instead of painting; the press then paints
      // nothing until the buttons are up.
      if (bLeft && !m_bLeftWasDown && bViewFree) {
        if (bOnGround) pickGroundColour(vPoint);
        m_toolState.uPickState = 1;
      }
    } else if (m_toolState.uPickState == 2) {
      if (bOnGround) m_pSurface->drawBrushCircle(vPoint, float(m_groundPaint.iSize) * 0.5f, Vec3(1.0f));
      // The press's own frame does not paint; a drag that began over the view goes on over windows.
      if (bLeft && m_bLeftWasDown && (m_bStrokeActive || bViewFree)) {
        m_bStrokeApplied = m_bStrokeActive = true;
        m_strokeTimer.add(fDt);
        if (bOnGround)
          if (const float fSeconds = m_strokeTimer.take(); fSeconds > 0.0f)
            brushStep(vPoint, fSeconds, bCtrl);
      } else {
        m_bStrokeActive = false;
      }
    }
  }
  if (!bLeft && !bMiddle) {
    if (m_toolState.bIdle && m_bStrokeApplied) {
      m_strokeTimer.reset();
      m_bStrokeApplied = false;
    }
    m_bStrokeActive = false;
    if (m_toolState.uPickState == 1) m_toolState.uPickState = 2;
  }
  m_bLeftWasDown = bLeft;
  m_pSurface->update();
  m_pClutter->update();
  if (m_changes.uFrameChangeMask) {
    markChanged(ChangeFlag::Tile);
    m_changes.uFrameChangeMask = 0;
  }
}

} // namespace plotsmith
