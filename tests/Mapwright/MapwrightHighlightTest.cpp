// The highlight box as a person sees it: with the pointer over the world, the cells the tool would
// act on are outlined in the drawn frame, in the tool's colour where the action is allowed (the
// Brush over a free cell) and in the soft red of a refused spot (the Rotator over a cell without a
// tile); over the tool bar the outline goes away. The cell volume is in the scene throughout.
// Each step waits for what the one before must have done, so any machine speed passes.
#include "../Boltvale/program/MenuDriver.h"
#include "MapwrightDriver.h"

#include "Mapwright/MapwrightOptions.h"
#include "Mapwright/MapwrightStandalone.h"
#include "MapwrightCommon/EditorWorld.h"
#include "MapwrightCommon/Mapwright.h"
#include "MapwrightCommon/MapwrightInterface.h"
#include "MapwrightCommon/MapwrightTables.h"
#include "MapwrightCommon/MapwrightTools.h"
#include "MapwrightCommon/TileTable.h"
#include "MapwrightCommon/WorldData.h"
#include "MyGuiCommon/EditorMenu.h"
#include "MyGuiCommon/EditorWindow.h"
#include "bootstrap/CommandLineUtil.h"
#include "core/io/PathGlobals.h"
#include "gui/GuiSystemManager.h"
#include "renderer/RenderStateManager.h"
#include "renderer/Renderable.h"
#include "renderer/VisualizationInstanceBatch.h"
#include "support/TempDir.h"

#include <SDL.h>
#include <glm/gtc/matrix_transform.hpp>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace mapwright_highlight_test {

namespace {

namespace fs = std::filesystem;
using mapwright_driver::Frame;
using mw::IntPos;

// The middles of the footprint's four sides, where the outline runs.
std::vector<Vec3> outlinePoints(const IntPos& origin, int32_t iSize) {
  const float fLow = float(origin.x * 64), fHigh = float((origin.x + iSize) * 64);
  const float fMid = float(origin.x * 64 + iSize * 32);
  const float fLowY = float(origin.y * 64), fHighY = float((origin.y + iSize) * 64);
  const float fMidY = float(origin.y * 64 + iSize * 32);
  return {{fLow, fMidY, 0.0f}, {fHigh, fMidY, 0.0f}, {fMid, fLowY, 0.0f}, {fMid, fHighY, 0.0f}};
}

enum class Tint { None, Brush, Refused };

// How a pixel moved from the frame without the outline: the Brush's green-blue raises blue over
// the grass and leaves red low; the refused spot's soft red raises red.
Tint tintOf(const std::array<int, 3>& before, const std::array<int, 3>& after) {
  const int iRed = after[0] - before[0], iBlue = after[2] - before[2];
  if (iBlue > 35 && iRed < 25) return Tint::Brush;
  if (iRed > 45 && iBlue < iRed) return Tint::Refused;
  return Tint::None;
}

// The number of the outline's side middles that show the tint somewhere within 4 pixels.
int sidesTinted(const Frame& before, const Frame& after, const mw::Mapwright& core, const IntPos& origin,
                int32_t iSize, Tint eTint) {
  int iSides = 0;
  for (const Vec3& point : outlinePoints(origin, iSize)) {
    const MyGUI::IntPoint screen = mapwright_driver::screenOf(core, point);
    bool bFound = false;
    for (int y = screen.top - 4; y <= screen.top + 4 && !bFound; ++y)
      for (int x = screen.left - 4; x <= screen.left + 4 && !bFound; ++x)
        bFound = tintOf(before.at(x, y), after.at(x, y)) == eTint;
    iSides += bFound ? 1 : 0;
  }
  return iSides;
}

bool sameColour(const Color& a, const Color& b) {
  return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a;
}

using MapwrightHighlight = mapwright_driver::MapwrightProgramTest;

TEST_F(MapwrightHighlight, OutlinesTheCellsUnderThePointerInTheToolColourAndHidesOverTheToolBar) {
  const std::string sTilePath = startWithTile("sand_01.tile");
  ASSERT_FALSE(sTilePath.empty());
  const uint64_t uTileKey = mw::TileTable::keyOf(sTilePath);
  ASSERT_TRUE(core().getTiles().contains(uTileKey));
  const int32_t iTileSize = core().getTile(uTileKey).m_iSize;
  // The cell volume is in the scene, kept out of the visualisation queues the outline draws in.
  const std::shared_ptr<rend::Renderable> pCellVolume = world().getCellVolume();
  ASSERT_NE(pCellVolume, nullptr);
  EXPECT_EQ(pCellVolume->m_uPassMask & VisualizationInstanceBatch::kVisualizationQueues, 0u);
  EXPECT_TRUE(
      g_rigworkRenderStateManager->getRenderableList(pCellVolume->m_eScene)->contains(pCellVolume.get()));
  SDL_SetWindowSize(SDL_GL_GetCurrentWindow(), 1920, 1080);
  menu_driver::focus();

  enum class Step { Sizing, Browser, Ground, Brush, Rotator, ToolBar, Done } eStep = Step::Sizing;
  int iStepFrames = 0, iShownFrames = 0;
  const Vec3 kPointer{96.0f, 96.0f, 0.0f}; // the middle of cell (1, 1)
  const IntPos brushOrigin = mw::squareOrigin(kPointer, iTileSize);
  Frame before;
  int iBrushSides = -1, iBrushRefused = -1, iRefusedSides = -1, iRefusedBrush = -1, iHiddenSides = -1;
  bool bHiddenOverBar = false;
  int iBrushCursor = -1, iRotatorCursor = -1;
  auto next = [&](Step eNext) {
    eStep = eNext;
    iStepFrames = 0;
    iShownFrames = 0;
  };
  auto pointAt = [&](const Vec3& ground) {
    const MyGUI::IntPoint screen = mapwright_driver::screenOf(core(), ground);
    menu_driver::moveTo(screen.left, screen.top);
  };
  // The highlight shows the colour and has been drawn in a few frames since.
  auto shownIn = [&](const Color& colour) {
    if (!world().isHighlightVisible() || !sameColour(world().getHighlightColour(), colour)) {
      iShownFrames = 0;
      return false;
    }
    return ++iShownFrames > 3;
  };
  program().m_onFrameDrawn = [&](MapwrightStandalone& app) {
    ++iStepFrames;
    if (app.getRenderedFrames() > 40000 && eStep != Step::Done) {
      ADD_FAILURE() << "stuck at step " << int(eStep);
      eStep = Step::Done;
    }
    switch (eStep) {
    case Step::Sizing:
      if (core().m_camera.m_fViewWidth != 1920.0f) return;
      if (EditorWindow* pBrowser = screen().getWorldBrowser()->getWindow())
        menu_driver::click(menu_driver::middle(pBrowser->getCloseButton()).left,
                           menu_driver::middle(pBrowser->getCloseButton()).top);
      next(Step::Browser);
      return;
    case Step::Browser:
      if (screen().isWorldBrowserVisible()) return;
      // Over the tool bar, nothing is outlined: the frame to compare with.
      if (MyGUI::Widget* pBar = screen().getCenterMenuBar())
        menu_driver::moveTo(menu_driver::middle(pBar).left, menu_driver::middle(pBar).top);
      next(Step::Ground);
      return;
    case Step::Ground: {
      const Frame frame = mapwright_driver::readFrame(m_bootstrap);
      const MyGUI::IntPoint middle = mapwright_driver::screenOf(core(), kPointer);
      if (frame.share(middle.left - 10, middle.top - 10, 20, 20, mapwright_driver::isGrass) < 0.9 &&
          iStepFrames < 3000)
        return;
      if (world().isHighlightVisible()) return;
      before = frame;
      core().selectTile(uTileKey);
      pointAt(kPointer);
      next(Step::Brush);
      return;
    }
    case Step::Brush: {
      const MyGUI::Colour brush =
          mw::toolHighlightColour(uint32_t(mw::LayoutTool::Brush), MyGUI::Colour::White);
      if (!shownIn(Color{brush.red, brush.green, brush.blue, brush.alpha})) return;
      const Frame frame = mapwright_driver::readFrame(m_bootstrap);
      iBrushSides = sidesTinted(before, frame, core(), brushOrigin, iTileSize, Tint::Brush);
      iBrushRefused = sidesTinted(before, frame, core(), brushOrigin, iTileSize, Tint::Refused);
      mapwright_driver::keepShot(frame, "h199-highlight");
      iBrushCursor = g_rigworkGuiSystemManager->getCursorKind();
      core().getTools()->selectTool(mw::LayoutTool::Rotator);
      next(Step::Rotator);
      return;
    }
    case Step::Rotator: {
      if (!shownIn(mw::ToolRouter::kNeutral)) return;
      const Frame frame = mapwright_driver::readFrame(m_bootstrap);
      iRefusedSides = sidesTinted(before, frame, core(), {1, 1}, 1, Tint::Refused);
      iRefusedBrush = sidesTinted(before, frame, core(), {1, 1}, 1, Tint::Brush);
      iRotatorCursor = g_rigworkGuiSystemManager->getCursorKind();
      if (MyGUI::Widget* pBar = screen().getCenterMenuBar())
        menu_driver::moveTo(menu_driver::middle(pBar).left, menu_driver::middle(pBar).top);
      next(Step::ToolBar);
      return;
    }
    case Step::ToolBar: {
      if (world().isHighlightVisible() || ++iShownFrames <= 3) return;
      bHiddenOverBar = world().getHighlightHash() == 0;
      const Frame frame = mapwright_driver::readFrame(m_bootstrap);
      iHiddenSides = sidesTinted(before, frame, core(), {1, 1}, 1, Tint::Refused);
      next(Step::Done);
      return;
    }
    case Step::Done:
      if (iStepFrames == 1) mapwright_driver::pushQuit();
      return;
    }
  };
  program().runFrames();

  EXPECT_EQ(iBrushSides, 4) << "the Brush's colour outlines the free footprint on all four sides";
  EXPECT_EQ(iBrushRefused, 0);
  EXPECT_EQ(iRefusedSides, 4) << "a cell without a tile to turn is outlined in the refused colour";
  EXPECT_EQ(iRefusedBrush, 0);
  EXPECT_TRUE(bHiddenOverBar) << "over the tool bar the highlight is hidden and its key cleared";
  EXPECT_EQ(iHiddenSides, 0) << "and no outline is drawn";
  EXPECT_EQ(iBrushCursor, 6) << "the pointer is the brush over the view with the Brush";
  EXPECT_EQ(iRotatorCursor, 0) << "the Rotator over a cell without a tile shows the plain pointer";
}

} // namespace

} // namespace mapwright_highlight_test
