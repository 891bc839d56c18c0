// The world editor's tools over an editor world: the cell arithmetic, then a run of presses,
// hovers and releases as a person makes them (Brush with and without Shift, Tile Picker, Tile
// Grab, Rotator, Erasor, Corner Tool), each row checking the world and the highlight it shows.
#include "MapwrightCommon/MapwrightTools.h"
#include "MapwrightCommon/EditorWorld.h"
#include "WorldDataFixture.h"

#include <functional>

namespace mapwright_tools_test {

namespace {

using namespace mw;

const char* kBig = "$GAME_DATA/Terrain/Tiles/big.tile";
const char* kSmall = "$GAME_DATA/Terrain/Tiles/small.tile";

TEST(MapwrightToolGeometry, CellsSquaresAndCornersUnderTheCursor) {
  struct Row {
    Vec3 ground;
    int32_t iSize;
    IntPos cell, origin, corner;
  };
  // Cells are 64 units wide: 100 / 64 = 1.56 lies in cell 1, and its nearest corner is 2. A square
  // of 2 centred there starts at 0.56, which rounds to 1. Below zero, cells round down, so -1 is
  // in cell -1 and -100 in cell -2.
  const Row rows[] = {
      {{100.0f, 100.0f, 0.0f}, 2, {1, 1}, {1, 1}, {1, 1}},
      {{100.0f, 100.0f, 0.0f}, 1, {1, 1}, {1, 1}, {2, 2}},
      {{60.0f, 60.0f, 0.0f}, 2, {0, 0}, {0, 0}, {0, 0}},
      {{-1.0f, -1.0f, 0.0f}, 1, {-1, -1}, {-1, -1}, {0, 0}},
      {{-100.0f, 10.0f, 0.0f}, 3, {-2, 0}, {-3, -1}, {-3, -1}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.ground.x);
    EXPECT_EQ(cellUnder(row.ground), row.cell);
    EXPECT_EQ(squareOrigin(row.ground, row.iSize), row.origin);
    EXPECT_EQ(cornerUnder(row.ground, row.iSize), row.corner);
  }
}

class MapwrightTools : public WorldDataFixture {
protected:
  void SetUp() override {
    WorldDataFixture::SetUp();
    // A skip in the base SetUp only returns from that function, so this one has to stop by itself.
    if (IsSkipped()) return;
    // The edit state is global and would carry a tile, rotation or erase size from one test into
    // another.
    g_toolEdit = ToolEditState{};
    m_tiles.add(kBig, 2);
    m_tiles.add(kSmall, 1);
    m_editor.newWorld({-4, -4}, {4, 4});
    m_editor.getWorldData()->setTileTable(&m_tiles);
  }
  void TearDown() override { g_toolEdit = ToolEditState{}; }

  // A press and its frame's hover at a ground point, then the release.
  void click(float fX, float fY, bool bShift = false) {
    // The left phase is 1 on the press, 2 while held and 3 on the release; hoverAt passes 0 for no
    // button.
    ToolInput input{{fX, fY, 0.0f}, 1, bShift, 0};
    m_tools.press(input);
    m_tools.hover(input);
    input.iLeftPhase = 3;
    m_tools.release(input);
  }
  void hoverAt(float fX, float fY, bool bShift = false, int32_t iWheel = 0) {
    m_tools.hover(ToolInput{{fX, fY, 0.0f}, 0, bShift, iWheel});
  }
  uint64_t tileAt(int32_t iX, int32_t iY) const { return m_editor.getWorldData()->getTileHash({iX, iY}); }
  // Gives -1 when the cell has no whole-number rotation, so a missing value is not mistaken for 0.
  int32_t rotationAt(int32_t iX, int32_t iY) const {
    return m_editor.getWorldData()
        ->getCell({iX, iY})
        .getObject()
        ->find(DynamicData::nameHash("rotation"))
        .asInt(-1);
  }

  TileTable m_tiles;
  EditorWorld m_editor;
  // Built from the two members above it, so it must stay declared after them.
  ToolRouter m_tools{m_editor, m_tiles};
};

// The rows share one world and one tool state and run in order. Later rows rely on what earlier
// ones placed or selected, so a row can't be moved or removed alone.
TEST_F(MapwrightTools, EachToolEditsTheWorldAndShowsWhatItWouldDo) {
  const uint64_t uBig = TileTable::keyOf(kBig), uSmall = TileTable::keyOf(kSmall);
  struct Row {
    const char* szName;
    std::function<void()> action;
    std::function<bool()> check;
    // The edge in cells of the highlight the row leaves (0: not checked).
    int32_t iHighlightCells;
  };
  const Row rows[] = {
      {"a brush press with no tile places nothing",
       [&] {
         m_tools.selectTool(LayoutTool::Brush);
         click(100, 100);
       },
       [&] { return tileAt(1, 1) == 0; }, 0},
      {"the brush places the big tile centred on the cursor",
       [&] {
         m_tools.selectTile(uBig);
         click(100, 100);
       },
       [&] { return tileAt(1, 1) == uBig && tileAt(2, 2) == uBig && tileAt(0, 0) == 0; }, 2},
      {"over it without Shift nothing is placed and the spot is neutral",
       [&] {
         m_tools.selectTile(uSmall);
         click(70, 70);
         hoverAt(70, 70);
       },
       [&] { return tileAt(1, 1) == uBig && m_editor.getHighlightEdge() == int32_t(64 * 1.95f); }, 1},
      {"with Shift it overwrites", [&] { click(70, 70, true); }, [&] { return tileAt(1, 1) == uSmall; }, 0},
      {"the picker copies a cell's tile and rotation",
       [&] {
         // The press at -200 puts the 2 by 2 tile on cells -4 and -3 with rotation 3. The grab and
         // rotator rows use this tile.
         m_tools.selectTile(uBig);
         g_toolEdit.m_iCurrentRotation = 3;
         click(-200, -200);
         m_tools.selectTool(LayoutTool::TilePicker);
         click(-200, -200);
       },
       [&] {
         return g_toolEdit.m_uCurrentTileHash == uBig && g_toolEdit.m_iCurrentRotation == 3 &&
                m_tools.getState().m_eTool == LayoutTool::Brush;
       },
       0},
      {"a grab on an empty cell grabs nothing",
       [&] {
         m_tools.selectTool(LayoutTool::TileGrab);
         click(-100, 150);
       },
       [&] { return !m_tools.getState().m_bGesture && tileAt(-4, -4) == uBig; }, 0},
      {"a grab drags the tile where the button comes up",
       [&] {
         // The drop point gives -64 / 64 - 1 = -2 and 150 / 64 - 1 = 1.34, so the tile's origin
         // lands on (-2, 1) and its far cell on (-1, 2).
         m_tools.press(ToolInput{{-200, -200, 0}, 1, false, 0});
         m_tools.hover(ToolInput{{-64, 150, 0}, 2, false, 0});
         m_tools.release(ToolInput{{-64, 150, 0}, 3, false, 0});
       },
       [&] { return tileAt(-4, -4) == 0 && tileAt(-2, 1) == uBig && tileAt(-1, 2) == uBig; }, 2},
      {"the rotator turns an intact tile a quarter",
       [&] {
         // The tile still has the rotation 3 it was placed with, so a quarter more wraps round to
         // 0, in all its cells alike.
         m_tools.selectTool(LayoutTool::Rotator);
         click(-100, 100);
       },
       [&] { return rotationAt(-2, 1) == 0 && rotationAt(-1, 2) == 0; }, 2},
      {"the erasor takes a whole intact tile",
       [&] {
         // The cursor is over (-1, 2), not the tile's origin, yet (-2, 1) is emptied too.
         m_tools.selectTool(LayoutTool::Erasor);
         click(-64, 150);
       },
       [&] { return tileAt(-2, 1) == 0 && tileAt(-1, 2) == 0; }, 0},
      {"with Shift it clears a square that the wheel grows, up to 8",
       [&] {
         // Twelve wheel steps are more than the limit allows, so the size stops at 8. Centred on
         // the origin, that square runs from cell -4 to 3 and takes in what the brush rows placed.
         for (int i = 0; i < 12; ++i)
           hoverAt(0, 0, true, -120);
         click(0, 0, true);
       },
       [&] { return g_toolEdit.m_iEraseSize == 8 && tileAt(2, 2) == 0 && tileAt(1, 1) == 0; }, 8},
      {"the corner tool paints the selected ground type",
       [&] {
         m_tools.selectTool(LayoutTool::Corner);
         selectCornerType(2);
         click(10, 10);
       },
       [&] {
         return m_editor.getWorldData()
                    ->getCorner({0, 0})
                    .getObject()
                    ->find(DynamicData::nameHash("type"))
                    .asInt(-1) == int32_t(g_arrCornerTypes[2].uId);
       },
       1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.szName);
    row.action();
    EXPECT_TRUE(row.check());
    if (row.iHighlightCells != 0) {
      EXPECT_TRUE(m_editor.isHighlightVisible());
      // The edge is the cells' width times 1.95, cut to a whole number: 2 cells give 249.6, so
      // 249, and 8 give 998.
      EXPECT_EQ(m_editor.getHighlightEdge(), int32_t(float(row.iHighlightCells * 64) * 1.95f));
    }
  }
  // The selected corner type is global as well, so it goes back to the first entry.
  selectCornerType(0);
}

} // namespace

} // namespace mapwright_tools_test
