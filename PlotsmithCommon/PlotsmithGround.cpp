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

void Plotsmith::newTile(int iCellsX, int iCellsY) {
  if (!m_pSurface) {
    m_pSurface = std::make_unique<EditorTerrainSurface>(m_pCollisionWorld.get(), &m_changes);
    m_pClutter = std::make_unique<EditorTerrainClutter>(*m_pSurface, std::vector<Uuid>{}, &m_changes);
  }
  if (!m_pTileEntities) m_pTileEntities = std::make_unique<TileEntityRecords>(*m_pEntities);
  Tile::Editor editor;
  editor.pSurface = m_pSurface.get();
  editor.pClutter = m_pClutter.get();
  editor.pEntities = m_pTileEntities.get();
  editor.setupForTile = [this](const Tile& tile) {
    // A file replaces the tile: its entities start from none.
    m_pEntities->clear();
    m_pSurface->create(64 * tile.m_iSizeX, 64 * tile.m_iSizeY);
    m_pClutter->resize(64 * tile.m_iSizeX, 64 * tile.m_iSizeY);
  };
  m_pTile = std::make_unique<Tile>(std::move(editor));
  m_pTile->m_iSizeX = std::max(iCellsX, 1);
  m_pTile->m_iSizeY = std::max(iCellsY, 1);
  m_pTile->m_uuid = Uuid::generateRandom();
  m_pSurface->create(64 * m_pTile->m_iSizeX, 64 * m_pTile->m_iSizeY);
  m_pClutter->resize(64 * m_pTile->m_iSizeX, 64 * m_pTile->m_iSizeY);
  m_pTile->pushUndoState(true);
  m_changes = {};
  // From here on the tile's history and loads tell the windows.
  m_pTile->setRefresh([this] { markChanged(ChangeFlag::Tile); });
}

bool Plotsmith::openTile(const std::string& sPath) {
  // The tile checks the whole file, its entity records included, before it changes the editor: a
  // refused file leaves the open tile as it was.
  m_pTileEntities->m_sSource = sPath;
  const bool bOpened = m_pTile->open(sPath);
  m_changes = {};
  markChanged(ChangeFlag::Tile);
  return bOpened;
}

bool Plotsmith::saveOpenTile(const std::string& sName, const std::string& sFolder) {
  if (!m_pTile->save(sName, sFolder, ImageFlag::File)) return false;
  m_pTile->markSaved();
  const std::string sPath = sFolder + "/" + sName;
  if (m_tileIconWriter &&
      m_tileIconWriter(tileIconPath(sPath), uint32_t(m_pTile->m_iSizeX), uint32_t(m_pTile->m_iSizeY)))
    ++m_uIcons;
  return true;
}

bool Plotsmith::undo() {
  m_changes.bUndoSnapshotRequested = false;
  return m_pTile->undo();
}

bool Plotsmith::redo() {
  m_changes.bUndoSnapshotRequested = false;
  return m_pTile->redo();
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
  if (m_changes.takeSettledSnapshot(monotonicSeconds(), m_bMouseHeld || m_pEntities->isDragging())) {
    m_pTile->pushUndoState(false);
    m_bTileModified = m_pTile->hasUnsavedChanges();
  }
  if (m_changes.uFrameChangeMask) {
    markChanged(ChangeFlag::Tile);
    m_changes.uFrameChangeMask = 0;
  }
}

} // namespace plotsmith
