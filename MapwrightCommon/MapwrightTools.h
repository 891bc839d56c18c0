#pragma once
// The world editor's mouse tools and how the mouse reaches them: one active tool at a time (Tile
// Grab, Tile Picker, Erasor, Brush, Rotator, Corner Tool), the edit state they share (the current
// tile and rotation, the erase and corner brush sizes, the free-placement modes), and each frame's
// press, hover and release steps over the editor world, with the highlight and pointer they show.
//
// Cell arithmetic from the ground point g under the mouse, floored towards minus infinity per
// axis: the cell under the cursor floor(g / 64); the origin of an s-square centred on the cursor
// floor((g - (32 s - 32)) / 64); the first corner of an n-corner brush floor((g + 64 - 32 n) / 64).
//
// Main thread only.
#include "MapwrightCommon/MapwrightTables.h"
#include "MapwrightCommon/WorldData.h"
#include "core/math/MathTypes.h"

#include <cstdint>
#include <vector>

namespace mw {

class EditorWorld;

// What the input's events told between two frames: the keys that went down (with the modifiers held
// then) and whether the left button went down or came up. A tap or a click shorter than a frame
// leaves no trace in the frame's key and button states, so the editor reads these too.
struct FrameTaps {
  struct Key {
    int32_t iKey = 0;
    int32_t iModifiers = 0;
  };
  std::vector<Key> vecKeys;
  bool bLeftPressed = false;
  bool bLeftReleased = false;
};

struct ToolState {
  // Tile Grab: dragging; Erasor and Brush: the button is held.
  bool m_bGesture = false;
  // Tile Grab: the grabbed tile's origin.
  int32_t m_iX = 0, m_iY = 0;
  LayoutTool m_eTool = LayoutTool::TileGrab;
};

// What the tools share; it lasts the whole run, also across editors.
struct ToolEditState {
  uint64_t m_uCurrentTileHash = 0;
  int32_t m_iCurrentRotation = 0;
  int32_t m_iEraseSize = 1;
  int32_t m_iCornerBrushSize = 1;
  bool m_bAreaMode = false;
  bool m_bOverwriteMode = false;
};
extern ToolEditState g_toolEdit;

// The pointer shapes the tools ask for.
enum class ToolPointer : int32_t {
  Point = 0,
  Hand = 1,
  Grab = 2,
  Eraser = 3,
  Rotate = 4,
  Pipette = 5,
  Brush = 6
};

// One frame of the mouse as the tools see it: the ground point under it, the left button's phase
// (0 up, 1 went down this frame, 2 held, 3 released this frame), Shift held, and the wheel step.
struct ToolInput {
  Vec3 ground{0.0f};
  int32_t iLeftPhase = 0;
  bool bShift = false;
  int32_t iWheel = 0;
};

IntPos cellUnder(const Vec3& ground);
IntPos squareOrigin(const Vec3& ground, int32_t iSize);
IntPos cornerUnder(const Vec3& ground, int32_t iBrushSize);

class ToolRouter {
public:
  // The highlight marking a free or refused spot: a soft red, apart from every tool's colour.
  static constexpr Color kNeutral{1.0f, 0.447f, 0.447f, 0.5f};

  ToolRouter(EditorWorld& world, const TileTable& tiles) : m_world(world), m_tiles(tiles) {}

  // Writes the whole record: no gesture, no grabbed origin, that tool.
  void selectTool(LayoutTool eTool);
  // Makes a tile the current one with rotation 0 and takes the Brush.
  void selectTile(uint64_t uKey);
  // A frame with no widget under the mouse: press (when the button went down), then hover.
  void press(const ToolInput& input);
  void hover(const ToolInput& input);
  // The button came up this frame (also over a widget).
  void release(const ToolInput& input);
  // The pointer of the tool at the cursor; pointerChanged tells whether it differs from the last.
  ToolPointer updatePointer(const ToolInput& input);
  bool pointerChanged() const { return m_bPointerChanged; }

  const ToolState& getState() const { return m_state; }

private:
  WorldData* world() const;
  int32_t tileSize(uint64_t uKey) const { return m_tiles.find(uKey).m_iSize; }
  void highlight(const IntPos& cell, int32_t iSize, const Color& colour);
  Color toolColour() const;
  static void resize(int32_t& iSize, const ToolInput& input);

  EditorWorld& m_world;
  const TileTable& m_tiles;
  ToolState m_state;
  ToolPointer m_ePointer = ToolPointer::Point;
  bool m_bPointerChanged = false;
};

} // namespace mw
