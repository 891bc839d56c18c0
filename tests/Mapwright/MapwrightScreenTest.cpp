// The Mapwright program's screen driven as a person drives it, through its window with SDL's mouse
// and keyboard events: it starts on the world of its command line behind the world list, which its
// close button dismisses; the world's ground is drawn (grass over the world's cells, the sky above
// the horizon); a tile placed with the tool bar's Brush shows in the drawn frame; Ctrl+S saves it
// and the file reads back.
// Each step waits for what the one before must have done, so any machine speed passes.
#include "../Boltvale/program/MenuDriver.h"
#include "MapwrightDriver.h"

#include "Mapwright/MapwrightOptions.h"
#include "Mapwright/MapwrightStandalone.h"
#include "MapwrightCommon/EditorWorld.h"
#include "MapwrightCommon/Mapwright.h"
#include "MapwrightCommon/MapwrightInterface.h"
#include "MapwrightCommon/TileTable.h"
#include "MapwrightCommon/WorldData.h"
#include "MyGuiCommon/EditorMenu.h"
#include "MyGuiCommon/EditorWindow.h"
#include "bootstrap/CommandLineUtil.h"
#include "core/dd/DynamicData.h"
#include "core/io/PathGlobals.h"
#include "support/TempDir.h"

#include <SDL.h>
#include <glm/gtc/matrix_transform.hpp>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace mapwright_screen_test {

namespace {

namespace fs = std::filesystem;
using mapwright_driver::Frame;

void clickAt(const MyGUI::IntPoint& point) { menu_driver::click(point.left, point.top); }

bool clickMenuEntry(EditorMenu* pMenu, const std::string& sKey) {
  MyGUI::Widget* pButton = pMenu != nullptr ? pMenu->findButton(sKey) : nullptr;
  if (pButton == nullptr || !pButton->getInheritedVisible()) return false;
  clickAt(menu_driver::middle(pButton));
  return true;
}

// How far a box's mean colour moved between two frames (summed over red, green and blue).
double colourChange(const Frame& before, const Frame& after, const MyGUI::IntPoint& point) {
  double arrSum[3] = {0.0, 0.0, 0.0};
  for (int y = point.top - 10; y < point.top + 10; ++y)
    for (int x = point.left - 10; x < point.left + 10; ++x)
      for (int c = 0; c < 3; ++c)
        arrSum[c] += double(after.at(x, y)[size_t(c)] - before.at(x, y)[size_t(c)]);
  return (std::abs(arrSum[0]) + std::abs(arrSum[1]) + std::abs(arrSum[2])) / 400.0;
}

double grassAround(const Frame& frame, const MyGUI::IntPoint& point) {
  return frame.share(point.left - 10, point.top - 10, 20, 20, mapwright_driver::isGrass);
}

using MapwrightScreen = mapwright_driver::MapwrightProgramTest;

TEST_F(MapwrightScreen, DrawsTheWorldAndATilePlacedWithTheBrushAndSavesIt) {
  const std::string sTilePath = startWithTile("sand_01.tile");
  ASSERT_FALSE(sTilePath.empty());
  const uint64_t uTileKey = mw::TileTable::keyOf(sTilePath);
  ASSERT_TRUE(core().getTiles().contains(uTileKey));
  ASSERT_TRUE(screen().isWorldBrowserVisible()) << "the editor starts with the world list in front";
  // The layout is made for 1920 x 1080: the window takes that size, as a maximised one would.
  SDL_SetWindowSize(SDL_GL_GetCurrentWindow(), 1920, 1080);
  menu_driver::focus();

  enum class Step { Sizing, Browser, Ground, Tool, Placing, TileDrawn, Saving, Done } eStep = Step::Sizing;
  int iStepFrames = 0;
  const Vec3 kTileGround{96.0f, 96.0f, 0.0f}; // the middle of cell (1, 1)
  const Vec3 kGrassGround{-128.0f, -128.0f, 0.0f};
  Frame before;
  double fGrassBefore = -1.0, fTileChange = -1.0, fSky = -1.0, fOtherChange = -1.0;
  auto next = [&](Step eNext) {
    eStep = eNext;
    iStepFrames = 0;
  };
  program().m_onFrameDrawn = [&](MapwrightStandalone& app) {
    ++iStepFrames;
    // A guard against a step that never comes, far beyond what any machine needs.
    if (app.getRenderedFrames() > 40000 && eStep != Step::Done) {
      ADD_FAILURE() << "stuck at step " << int(eStep);
      eStep = Step::Done;
    }
    switch (eStep) {
    case Step::Sizing:
      if (core().m_camera.m_fViewWidth != 1920.0f) return;
      if (EditorWindow* pBrowser = screen().getWorldBrowser()->getWindow())
        clickAt(menu_driver::middle(pBrowser->getCloseButton()));
      next(Step::Browser);
      return;
    case Step::Browser:
      if (screen().isWorldBrowserVisible()) return;
      next(Step::Ground);
      return;
    case Step::Ground: {
      // The preview is built a few cells a frame: the middle of the world shows grass once done.
      const Frame frame = mapwright_driver::readFrame(m_bootstrap);
      if (grassAround(frame, mapwright_driver::screenOf(core(), kTileGround)) < 0.9 && iStepFrames < 3000)
        return;
      before = frame;
      fGrassBefore = grassAround(frame, mapwright_driver::screenOf(core(), kTileGround));
      // Above the horizon, left of the tool bar and under the menu strip: the sky.
      fSky = frame.share(20, 80, 40, 40, mapwright_driver::isSky);
      mapwright_driver::keepShot(frame, "h182-mapwright-world");
      // The Erasor from the tool bar, then the tile (as the tile browser picks it) takes the Brush.
      EXPECT_TRUE(clickMenuEntry(screen().getCenterMenuBar(), "Erasor"));
      next(Step::Tool);
      return;
    }
    case Step::Tool:
      if (core().getTools()->getState().m_eTool != mw::LayoutTool::Erasor) return;
      core().selectTile(uTileKey);
      EXPECT_TRUE(clickMenuEntry(screen().getCenterMenuBar(), "Brush"));
      next(Step::Placing);
      return;
    case Step::Placing:
      if (core().getTools()->getState().m_eTool != mw::LayoutTool::Brush || iStepFrames < 3) return;
      menu_driver::moveTo(mapwright_driver::screenOf(core(), kTileGround).left,
                          mapwright_driver::screenOf(core(), kTileGround).top);
      // The tools read the button as it is in a frame: down in one frame, up in a later one.
      if (iStepFrames == 6)
        menu_driver::button(mapwright_driver::screenOf(core(), kTileGround).left,
                            mapwright_driver::screenOf(core(), kTileGround).top, true);
      if (iStepFrames < 9) return;
      menu_driver::button(mapwright_driver::screenOf(core(), kTileGround).left,
                          mapwright_driver::screenOf(core(), kTileGround).top, false);
      next(Step::TileDrawn);
      return;
    case Step::TileDrawn: {
      if (world().getWorldData()->getTileHash({1, 1}) != uTileKey) return;
      const Frame frame = mapwright_driver::readFrame(m_bootstrap);
      // The tile's ground (a lighter meadow than the world's grass) replaces it at the cell.
      fTileChange = colourChange(before, frame, mapwright_driver::screenOf(core(), kTileGround));
      if (fTileChange < 60.0 && iStepFrames < 3000) return;
      fOtherChange = colourChange(before, frame, mapwright_driver::screenOf(core(), kGrassGround));
      mapwright_driver::keepShot(frame, "h182-mapwright-tile-placed");
      menu_driver::moveTo(960, 700);
      menu_driver::key(SDL_SCANCODE_LCTRL, SDLK_LCTRL, true, KMOD_LCTRL);
      menu_driver::key(SDL_SCANCODE_S, SDLK_s, true, KMOD_LCTRL);
      next(Step::Saving);
      return;
    }
    case Step::Saving:
      if (iStepFrames == 2) {
        menu_driver::key(SDL_SCANCODE_S, SDLK_s, false, KMOD_LCTRL);
        menu_driver::key(SDL_SCANCODE_LCTRL, SDLK_LCTRL, false);
      }
      if (world().hasUnsavedChanges() || iStepFrames < 3) return;
      next(Step::Done);
      return;
    case Step::Done:
      if (iStepFrames == 1) mapwright_driver::pushQuit();
      return;
    }
  };
  program().runFrames();

  EXPECT_GT(fGrassBefore, 0.9) << "the world's middle shows its grass";
  EXPECT_GT(fSky, 0.9) << "the sky shows above the horizon";
  EXPECT_GT(fTileChange, 60.0) << "the placed tile's ground replaces the grass in the drawn frame";
  EXPECT_LT(fOtherChange, 15.0) << "cells without a tile keep their grass";
  {
    // The first save wrote the opened file, with the tile.
    const std::unique_ptr<mw::WorldData> pSaved = mw::WorldData::load("$TEMP_DATA/Start.world");
    ASSERT_NE(pSaved, nullptr);
    const DynamicData::Object* pCell = pSaved->getCell({1, 1}).getObject();
    ASSERT_NE(pCell, nullptr);
    EXPECT_EQ(pCell->find(DynamicData::nameHash("path")).asString(""), sTilePath);
  }
  EXPECT_FALSE(core().isRunning());
}

} // namespace

} // namespace mapwright_screen_test
