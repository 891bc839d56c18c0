// The tile editor's grid and preview character in the running program, driven through its window:
// G with the pointer over the tile's ground puts the grid there (its point cut to the quarter
// unit) and its lines are drawn across the view; Space puts the preview character at another point
// of the ground, where it is drawn; Shift+G takes the grid and its lines away again.
#include "Boltvale/game/GameState.h"
#include "Boltvale/game/GameWindow.h"
#include "Boltvale/menus/LoadingScreen.h"
#include "Boltvale/program/GameProgram.h"
#include "Boltvale/shell/EditorStates.h"
#include "Boltvale/shell/Rigwork.h"
#include "FrameReadBack.h"
#include "MenuDriver.h"
#include "PlotsmithCommon/EditorCamera.h"
#include "PlotsmithCommon/Plotsmith.h"
#include "PlotsmithCommon/PlotsmithHelp.h"
#include "PlotsmithCommon/Tile.h"
#include "ProgramFolders.h"
#include "support/EditorViewPixels.h"
#include "support/TempDir.h"

#include <MyGUI.h>
#include <SDL2/SDL.h>
#include <glm/mat4x4.hpp>
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace plotsmith_grid_program_test {

namespace {

// Ground points of the framed tile whose pixels no window covers, each at least 100 pixels from
// the others, in the order the tile's cells are walked; as many as were found, up to iCount.
std::vector<Vec3> openGroundPoints(const EditorCamera& camera, size_t uCount) {
  std::vector<Vec3> vecPoints;
  std::vector<std::array<int, 2>> vecPixels;
  for (int iY = 4; iY < 64 && vecPoints.size() < uCount; iY += 4)
    for (int iX = 4; iX < 64 && vecPoints.size() < uCount; iX += 4) {
      const Vec3 vPoint(float(iX) + 0.3f, float(iY) + 0.6f, 0.0f);
      const std::array<int, 2> at = pixelOf(camera, vPoint);
      if (at[0] < 60 || at[1] < 60 || at[0] > int(camera.m_fViewportWidth) - 60 ||
          at[1] > int(camera.m_fViewportHeight) - 60)
        continue;
      bool bOpen = true;
      for (int dy = -50; dy <= 50 && bOpen; dy += 10)
        for (int dx = -50; dx <= 50 && bOpen; dx += 10)
          bOpen = MyGUI::LayerManager::getInstance().getWidgetFromPoint(at[0] + dx, at[1] + dy) == nullptr;
      for (const std::array<int, 2>& other : vecPixels)
        bOpen = bOpen && std::abs(other[0] - at[0]) + std::abs(other[1] - at[1]) >= 100;
      if (!bOpen) continue;
      vecPoints.push_back(vPoint);
      vecPixels.push_back(at);
    }
  return vecPoints;
}

// Pixels that differ between two frames, in a square around a point or (iHalf < 0) everywhere.
int changedPixels(const frame_readback::Frame& a, const frame_readback::Frame& b, std::array<int, 2> at,
                  int iHalf) {
  int iCount = 0;
  for (uint32_t y = 0; y < a.uHeight && y < b.uHeight; ++y)
    for (uint32_t x = 0; x < a.uWidth && x < b.uWidth; ++x) {
      if (iHalf >= 0 && (std::abs(int(x) - at[0]) > iHalf || std::abs(int(y) - at[1]) > iHalf)) continue;
      const std::array<int, 3> p = a.at(int(x), int(y)), q = b.at(int(x), int(y));
      iCount += std::abs(p[0] - q[0]) + std::abs(p[1] - q[1]) + std::abs(p[2] - q[2]) > 30 ? 1 : 0;
    }
  return iCount;
}

// Pixels that differ between two frames where no window covers the view, every second pixel, away
// from a square around a point.
int changedInOpenView(const frame_readback::Frame& a, const frame_readback::Frame& b, std::array<int, 2> away,
                      int iHalf) {
  int iCount = 0;
  for (uint32_t y = 0; y < a.uHeight && y < b.uHeight; y += 2)
    for (uint32_t x = 0; x < a.uWidth && x < b.uWidth; x += 2) {
      if (std::abs(int(x) - away[0]) <= iHalf && std::abs(int(y) - away[1]) <= iHalf) continue;
      if (MyGUI::LayerManager::getInstance().getWidgetFromPoint(int(x), int(y)) != nullptr) continue;
      const std::array<int, 3> p = a.at(int(x), int(y)), q = b.at(int(x), int(y));
      iCount += std::abs(p[0] - q[0]) + std::abs(p[1] - q[1]) + std::abs(p[2] - q[2]) > 30 ? 1 : 0;
    }
  return iCount;
}

TEST(PlotsmithGridProgram, GAndSpacePutTheGridAndTheCharacterUnderThePointer) {
  TempDir user;
  ASSERT_FALSE(useTestFolders(user.path()).empty()) << "RIGWORK_TEST_DATA is not set (CTest sets it)";
  enum class Step { Wait, Over, Grid, Character, Hide, Done } eStep = Step::Wait;
  int iFrames = 0, iStepFrames = 0;
  frame_readback::Frame plain, gridded, withCharacter, hidden;
  std::array<int, 2> arrGridAt{}, arrCharacterAt{};
  Vec3 vGrid(-1.0f), vCharacter(-1.0f), vGridAsked(0.0f), vCharacterAsked(0.0f);
  bool bGridGone = false;
  int iLinesDrawn = 0, iLinesLeft = -1;
  GameProgramHooks hooks;
  hooks.onFrame = [&](Rigwork& game) {
    if (++iFrames == 6000) game.getWindow()->postQuit();
    auto* pState = dynamic_cast<PlotsmithState*>(game.getCurrentState().get());
    if (pState == nullptr || pState->getPlotsmith() == nullptr || game.getLoadingScreen()->isShown()) return;
    plotsmith::Plotsmith& core = *pState->getPlotsmith();
    const EditorCamera& camera = core.getCamera();
    ++iStepFrames;
    switch (eStep) {
    case Step::Wait:
      if (iStepFrames < 3) return;
      menu_driver::focus();
      core.getHelp().toggle(); // the help box goes
      // Two points of the framed tile's ground, clear of the docked windows.
      {
        const std::vector<Vec3> vecOpen = openGroundPoints(camera, 2);
        ASSERT_EQ(vecOpen.size(), 2u) << "no two points of the tile's ground lie clear of the windows";
        vGridAsked = vecOpen[0];
        vCharacterAsked = vecOpen[1];
      }
      arrGridAt = pixelOf(camera, vGridAsked);
      arrCharacterAt = pixelOf(camera, vCharacterAsked);
      menu_driver::moveTo(arrGridAt[0], arrGridAt[1]);
      eStep = Step::Over, iStepFrames = 0;
      return;
    case Step::Over:
      if (iStepFrames < 3) return;
      plain = frame_readback::readFrame(game);
      menu_driver::tap(SDL_SCANCODE_G, SDLK_g);
      eStep = Step::Grid, iStepFrames = 0;
      return;
    case Step::Grid: {
      const plotsmith::Entity grid = core.getGridEntity();
      if (!grid.exists() || iStepFrames < 3) {
        if (iStepFrames > 600) eStep = Step::Done, game.getWindow()->postQuit();
        return;
      }
      vGrid = grid.type->getTransform(grid.id).getPosition();
      gridded = frame_readback::readFrame(game);
      frame_readback::keepShot(gridded, "h189-grid");
      menu_driver::moveTo(arrCharacterAt[0], arrCharacterAt[1]);
      menu_driver::tap(SDL_SCANCODE_SPACE, SDLK_SPACE);
      eStep = Step::Character, iStepFrames = 0;
      return;
    }
    case Step::Character: {
      const plotsmith::Entity character = core.getTile().m_characterEntity;
      if (!character.exists() || iStepFrames < 5) {
        if (iStepFrames > 600) eStep = Step::Done, game.getWindow()->postQuit();
        return;
      }
      vCharacter = character.type->getTransform(character.id).getPosition();
      withCharacter = frame_readback::readFrame(game);
      frame_readback::keepShot(withCharacter, "h189-character");
      menu_driver::key(SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, true, KMOD_LSHIFT);
      menu_driver::key(SDL_SCANCODE_G, SDLK_g, true, KMOD_LSHIFT);
      menu_driver::key(SDL_SCANCODE_G, SDLK_g, false, KMOD_LSHIFT);
      menu_driver::key(SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, false, KMOD_NONE);
      eStep = Step::Hide, iStepFrames = 0;
      return;
    }
    case Step::Hide:
      if (core.getGridEntity().exists() || iStepFrames < 3) {
        if (iStepFrames > 600) eStep = Step::Done, game.getWindow()->postQuit();
        return;
      }
      bGridGone = true;
      hidden = frame_readback::readFrame(game);
      iLinesDrawn = changedInOpenView(plain, gridded, arrCharacterAt, 60);
      iLinesLeft = changedInOpenView(plain, hidden, arrCharacterAt, 60);
      eStep = Step::Done;
      game.getWindow()->postQuit();
      return;
    case Step::Done:
      return;
    }
  };
  const char* arrArgs[] = {"Boltvale", "-window", "-plotsmith"};
  EXPECT_EQ(runGameProgram(3, arrArgs, hooks), 0);
  ASSERT_EQ(eStep, Step::Done);
  // The grid's point is the one under the pointer cut to the quarter unit: x.3 to x.25, y.6 to y.5.
  EXPECT_NEAR(vGrid.x, vGridAsked.x - 0.05f, 0.26f) << "the grid stands at the point under the pointer";
  EXPECT_NEAR(vGrid.y, vGridAsked.y - 0.1f, 0.26f);
  EXPECT_EQ(std::fmod(vGrid.x * 4.0f, 1.0f), 0.0f) << "cut to the quarter unit";
  ASSERT_TRUE(plain.valid() && gridded.valid() && withCharacter.valid() && hidden.valid());
  EXPECT_GT(changedPixels(plain, gridded, {}, -1), 2000) << "the grid's lines cross the view";
  EXPECT_NEAR(glm::distance(vCharacter, vCharacterAsked), 0.0f, 0.5f);
  EXPECT_GT(changedPixels(gridded, withCharacter, arrCharacterAt, 40), 20) << "the character is drawn there";
  EXPECT_TRUE(bGridGone);
  // In the open view away from the character (the outliner lists it, and it is drawn), the lines
  // are gone.
  EXPECT_LT(iLinesLeft, iLinesDrawn / 4) << "Shift+G takes the lines away";
}

} // namespace

} // namespace plotsmith_grid_program_test
