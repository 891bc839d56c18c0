/*
 * Turns the mouse input of a frame into edits of the world data and into the highlight and pointer
 * that announce them. Press, hover and release each branch on the active tool, resolve the ground
 * point to cells and ask the world data what is possible there; tile edits are then passed on
 * through applyChangedCells. Press starts a gesture, hover continues it and release ends it, so
 * they must run in that order. Sizes, modes and the current tile live in g_toolEdit, apart from
 * the gesture, and so survive a change of tool.
 */
#include "MapwrightCommon/MapwrightTools.h"

#include "MapwrightCommon/EditorWorld.h"
#include "core/dd/DynamicDataResource.h"

#include <algorithm>
#include <cmath>

namespace mw {

ToolEditState g_toolEdit;

namespace {

constexpr int32_t kMinToolSize = 1;
constexpr int32_t kMaxToolSize = 8;

// Floors before the cast because a cast alone rounds towards zero: -10 must give cell -1, not 0,
// or the cells on both sides of the origin would merge.
int32_t floorDiv64(float f) { return int32_t(std::floor(f / 64.0f)); }

// Shift switches the mode on for as long as it is held; the stored flag is not touched.
bool areaErasing(const ToolInput& input) { return input.bShift || g_toolEdit.m_bAreaMode; }
bool overwriting(const ToolInput& input) { return input.bShift || g_toolEdit.m_bOverwriteMode; }

// A cell's "rotation": an integer as it is, a fraction truncated, 0 when missing.
int32_t cellRotation(const DynamicData::Value& cell) {
  const DynamicData::Object* pCell = cell.getObject();
  if (!pCell) return 0;
  const DynamicData::Value& rotation = pCell->find(DynamicData::nameHash("rotation"));
  return int32_t(rotation.asDouble(0.0));
}

} // namespace

IntPos cellUnder(const Vec3& ground) { return {floorDiv64(ground.x), floorDiv64(ground.y)}; }

// For size 3 at x = 100 the shift is 64, so the origin is cell 0 and the square covers cells 0 to
// 2 with the cursor in the middle one. An even size leans to the nearer side: size 2 starts at
// cell 1 for x = 100 but at cell 0 for x = 90.
IntPos squareOrigin(const Vec3& ground, int32_t iSize) {
  const float fShift = float(32 * iSize - 32);
  return {floorDiv64(ground.x - fShift), floorDiv64(ground.y - fShift)};
}

// Corners lie on the grid lines, so a brush of 1 takes the nearest one: x = 100 gives (100 + 32) /
// 64, corner 2 at 128. A brush of 2 has no shift and takes corners 1 and 2, the two around the
// cell under the cursor.
IntPos cornerUnder(const Vec3& ground, int32_t iBrushSize) {
  const float fShift = float(64 - 32 * iBrushSize);
  return {floorDiv64(ground.x + fShift), floorDiv64(ground.y + fShift)};
}

// May be null; press and hover then do nothing, and release just ends the gesture.
WorldData* ToolRouter::world() const { return m_world.getWorldData(); }

// A tile being dragged at this moment stays where it was, because the world is not written until
// release.
void ToolRouter::selectTool(LayoutTool eTool) { m_state = ToolState{false, 0, 0, eTool}; }

void ToolRouter::selectTile(uint64_t uKey) {
  g_toolEdit.m_uCurrentTileHash = uKey;
  g_toolEdit.m_iCurrentRotation = 0;
  selectTool(LayoutTool::Brush);
}

Color ToolRouter::toolColour() const {
  const MyGUI::Colour colour = toolHighlightColour(uint32_t(m_state.m_eTool), MyGUI::Colour::White);
  return Color{colour.red, colour.green, colour.blue, colour.alpha};
}

void ToolRouter::highlight(const IntPos& cell, int32_t iSize, const Color& colour) {
  m_world.setHighlight(cell, iSize, colour);
}

// Changes the size by one step per call however far the wheel turned, and ignores a step of 1
// either way: 2 shrinks, -2 grows. At 8 a further -2 is clamped back to 8.
void ToolRouter::resize(int32_t& iSize, const ToolInput& input) {
  if (!input.bShift) return;
  if (input.iWheel > 1) --iSize;
  if (input.iWheel < -1) ++iSize;
  iSize = std::clamp(iSize, kMinToolSize, kMaxToolSize);
}

void ToolRouter::press(const ToolInput& input) {
  WorldData* pWorld = world();
  if (!pWorld) return;
  const IntPos cell = cellUnder(input.ground);
  switch (m_state.m_eTool) {
  case LayoutTool::TileGrab:
    // A press during a drag is ignored, so the grabbed origin cannot be replaced halfway.
    if (m_state.m_bGesture || !m_world.hasTileAt(cell)) return;
    m_state.m_bGesture = true;
    // Stores the tile's origin rather than the clicked cell, since hover and release look the tile
    // up and move it from there.
    m_state.m_iX = pWorld->getTileOrigin(cell).x;
    m_state.m_iY = pWorld->getTileOrigin(cell).y;
    return;
  case LayoutTool::TilePicker: {
    const uint64_t uKey = pWorld->getTileHash(cell);
    // Key 0 means there is no tile to pick; the picker stays the active tool.
    if (uKey == 0) return;
    const int32_t iRotation = cellRotation(pWorld->getCell(cell));
    selectTile(uKey);
    // Has to follow selectTile, which sets the rotation to 0; the picked tile is then placed
    // turned as it was found.
    g_toolEdit.m_iCurrentRotation = iRotation;
    return;
  }
  case LayoutTool::Erasor:
    if (areaErasing(input)) {
      pWorld->clearArea(squareOrigin(input.ground, g_toolEdit.m_iEraseSize), g_toolEdit.m_iEraseSize);
      m_world.applyChangedCells();
    } else if (pWorld->eraseTileAt(cell)) {
      m_world.applyChangedCells();
    }
    // Set even when nothing was erased, so a stroke may begin on empty ground and erase the tiles
    // it reaches.
    m_state.m_bGesture = true;
    return;
  case LayoutTool::Brush: {
    const uint64_t uKey = g_toolEdit.m_uCurrentTileHash;
    const int32_t iSize = tileSize(uKey);
    const IntPos origin = squareOrigin(input.ground, iSize);
    // An occupied area stops the placement here unless overwriting is on, in which case placeTile
    // is told so as well.
    if (uKey != 0 && (pWorld->isAreaFree(origin, iSize) || overwriting(input)) &&
        pWorld->placeTile(origin, g_toolEdit.m_iCurrentRotation, uKey, overwriting(input)))
      m_world.applyChangedCells();
    // No gesture is kept: each press places at most one tile, and hover just previews the next.
    m_state.m_bGesture = false;
    return;
  }
  case LayoutTool::Rotator: {
    const IntPos origin = pWorld->getTileOrigin(cell);
    if (pWorld->isTileIntact(origin)) {
      const int32_t iSize = pWorld->getTileSize(origin);
      // Quarter turns wrap around: 0, 1, 2, 3, then (3 + 1) % 4 = 0.
      pWorld->rotateTile(origin, iSize, (cellRotation(pWorld->getCell(origin)) + 1) % 4);
      pWorld->markChanged();
    }
    m_world.applyChangedCells();
    return;
  }
  case LayoutTool::Corner:
    m_world.paintCorners(cornerUnder(input.ground, g_toolEdit.m_iCornerBrushSize),
                         int32_t(g_selectedCornerType.uId), g_toolEdit.m_iCornerBrushSize);
    return;
  }
}

void ToolRouter::hover(const ToolInput& input) {
  WorldData* pWorld = world();
  if (!pWorld) return;
  const IntPos cell = cellUnder(input.ground);
  switch (m_state.m_eTool) {
  case LayoutTool::TileGrab:
    if (m_state.m_bGesture) {
      const IntPos from{m_state.m_iX, m_state.m_iY};
      // The size comes from the tile still lying at its old origin, so the highlight covers the
      // square a release would fill.
      const int32_t iSize = tileSize(pWorld->getTileHash(from));
      const IntPos target = squareOrigin(input.ground, iSize);
      highlight(target, iSize, pWorld->canMoveTile(from, target) ? toolColour() : kNeutral);
    } else if (m_world.hasTileAt(cell)) {
      highlight(pWorld->getTileOrigin(cell), pWorld->getTileSize(cell), toolColour());
    } else {
      highlight(cell, 1, kNeutral);
    }
    return;
  case LayoutTool::TilePicker:
    if (pWorld->isTileIntact(cell)) {
      const IntPos origin = pWorld->getTileOrigin(cell);
      const int32_t iSize = pWorld->getTileSize(cell);
      highlight(origin, iSize, pWorld->isAreaFree(origin, iSize) ? kNeutral : toolColour());
    } else {
      highlight(cell, 1, pWorld->isAreaFree(cell, 1) ? kNeutral : toolColour());
    }
    return;
  case LayoutTool::Erasor:
    if (areaErasing(input)) {
      // Resized before the origin is computed, so highlight and clearing use the new size in the
      // same frame.
      resize(g_toolEdit.m_iEraseSize, input);
      const IntPos origin = squareOrigin(input.ground, g_toolEdit.m_iEraseSize);
      // Clearing an area leaves the resource unmarked: it joins the history with the next edit.
      if (m_state.m_bGesture) {
        pWorld->clearArea(origin, g_toolEdit.m_iEraseSize);
        m_world.applyChangedCells();
      }
      highlight(origin, g_toolEdit.m_iEraseSize, toolColour());
    } else if (pWorld->isTileIntact(cell)) {
      // Highlighted before erasing, while the tile's origin and size can still be read from the
      // world.
      highlight(pWorld->getTileOrigin(cell), pWorld->getTileSize(cell), toolColour());
      if (m_state.m_bGesture && pWorld->eraseTileAt(cell)) m_world.applyChangedCells();
    } else {
      highlight(cell, 1, kNeutral);
    }
    return;
  case LayoutTool::Brush: {
    const int32_t iSize = tileSize(g_toolEdit.m_uCurrentTileHash);
    const IntPos origin = squareOrigin(input.ground, iSize);
    highlight(origin, iSize,
              pWorld->isAreaFree(origin, iSize) || overwriting(input) ? toolColour() : kNeutral);
    return;
  }
  case LayoutTool::Rotator:
    if (pWorld->isTileIntact(cell))
      highlight(pWorld->getTileOrigin(cell), pWorld->getTileSize(cell), toolColour());
    else
      highlight(cell, 1, kNeutral);
    return;
  case LayoutTool::Corner: {
    resize(g_toolEdit.m_iCornerBrushSize, input);
    const int32_t iSize = g_toolEdit.m_iCornerBrushSize;
    highlight(cornerUnder(input.ground, iSize), iSize, toolColour());
    // Painting goes by the button's phase, not by a gesture, so a held button paints along the
    // cursor every frame.
    if (input.iLeftPhase == 1 || input.iLeftPhase == 2)
      m_world.paintCorners(cornerUnder(input.ground, iSize), int32_t(g_selectedCornerType.uId), iSize);
    return;
  }
  }
}

void ToolRouter::release(const ToolInput& input) {
  WorldData* pWorld = world();
  if (m_state.m_eTool == LayoutTool::TileGrab && m_state.m_bGesture && pWorld) {
    const IntPos from{m_state.m_iX, m_state.m_iY};
    // Read anew at release; a key of 0 means the origin no longer holds a tile, and nothing is
    // moved.
    const uint64_t uKey = pWorld->getTileHash(from);
    const IntPos target = squareOrigin(input.ground, tileSize(uKey));
    if (pWorld->canMoveTile(from, target) && uKey != 0 && pWorld->moveTile(from, target))
      m_world.applyChangedCells();
    m_state.m_iX = m_state.m_iY = 0;
  }
  // Runs for every tool and also without a world, so no stroke outlasts the button.
  m_state.m_bGesture = false;
}

ToolPointer ToolRouter::updatePointer(const ToolInput& input) {
  ToolPointer ePointer = ToolPointer::Point;
  const IntPos cell = cellUnder(input.ground);
  const WorldData* pWorld = world();
  switch (m_state.m_eTool) {
  case LayoutTool::TileGrab:
    ePointer = m_state.m_bGesture        ? ToolPointer::Hand
               : m_world.hasTileAt(cell) ? ToolPointer::Grab
                                         : ToolPointer::Point;
    break;
  case LayoutTool::TilePicker:
    ePointer = ToolPointer::Pipette;
    break;
  case LayoutTool::Erasor:
    ePointer = ToolPointer::Eraser;
    break;
  case LayoutTool::Rotator:
    ePointer = pWorld && pWorld->isTileIntact(cell) ? ToolPointer::Rotate : ToolPointer::Point;
    break;
  case LayoutTool::Brush:
  case LayoutTool::Corner:
    ePointer = ToolPointer::Brush;
    break;
  }
  // Compared before the stored pointer is overwritten. A second call with the same result clears
  // the flag, so pointerChanged speaks of the latest call alone.
  m_bPointerChanged = ePointer != m_ePointer;
  m_ePointer = ePointer;
  return ePointer;
}

} // namespace mw
