// The tile editor's ground in the running program: "-plotsmith" opens the editor on a flat tile
// of one cell, drawn as lines of its vertex colours. Key 4 takes the colour tool; holding the left
// button over the ground paints it under the pointer (the lines there turn red); once the stroke has
// settled the tile has a second undo state, and Ctrl+Z brings the white ground back. Mouse and keys
// go through the window's event queue and the input manager.
#include "Boltvale/game/GameState.h"
#include "Boltvale/game/GameWindow.h"
#include "Boltvale/menus/LoadingScreen.h"
#include "Boltvale/program/GameProgram.h"
#include "Boltvale/shell/EditorStates.h"
#include "Boltvale/shell/Rigwork.h"
#include "FrameReadBack.h"
#include "PlotsmithCommon/EditorCamera.h"
#include "PlotsmithCommon/EditorTerrainSurface.h"
#include "PlotsmithCommon/Plotsmith.h"
#include "PlotsmithCommon/PlotsmithHelp.h"
#include "PlotsmithCommon/Tile.h"
#include "ProgramFolders.h"
#include "support/EditorViewPixels.h"
#include "support/TempDir.h"

#include <SDL2/SDL.h>
#include <glm/mat4x4.hpp>
#include <gtest/gtest.h>

#include <array>
#include <cmath>

namespace plotsmith_ground_program_test {

namespace {

void push(SDL_Event event) {
  event.motion.windowID = SDL_GetWindowID(SDL_GL_GetCurrentWindow());
  ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
}

void pointTo(int iX, int iY) {
  static int s_iX = 0, s_iY = 0;
  SDL_Event event{};
  event.type = SDL_MOUSEMOTION;
  event.motion.x = iX;
  event.motion.y = iY;
  event.motion.xrel = iX - s_iX;
  event.motion.yrel = iY - s_iY;
  s_iX = iX;
  s_iY = iY;
  push(event);
}

void leftButton(bool bDown, int iX, int iY) {
  SDL_Event event{};
  event.type = bDown ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
  event.button.button = SDL_BUTTON_LEFT;
  event.button.state = bDown ? SDL_PRESSED : SDL_RELEASED;
  event.button.x = iX;
  event.button.y = iY;
  push(event);
}

// A key tapped alone.
void tap(SDL_Scancode eCode, SDL_Keycode iSym) {
  for (bool bDown : {true, false}) {
    SDL_Event event{};
    event.type = bDown ? SDL_KEYDOWN : SDL_KEYUP;
    event.key.state = bDown ? SDL_PRESSED : SDL_RELEASED;
    event.key.keysym.scancode = eCode;
    event.key.keysym.sym = iSym;
    push(event);
  }
}

// A key tapped with Ctrl held.
void ctrlTap(SDL_Scancode eCode, SDL_Keycode iSym) {
  for (bool bDown : {true, false}) {
    SDL_Event event{};
    event.type = bDown ? SDL_KEYDOWN : SDL_KEYUP;
    event.key.state = bDown ? SDL_PRESSED : SDL_RELEASED;
    event.key.keysym.scancode = eCode;
    event.key.keysym.sym = iSym;
    event.key.keysym.mod = KMOD_LCTRL;
    push(event);
  }
}

int countRed(const frame_readback::Frame& frame, std::array<int, 2> at, int iHalf) {
  int iCount = 0;
  for (int y = at[1] - iHalf; y <= at[1] + iHalf; ++y)
    for (int x = at[0] - iHalf; x <= at[0] + iHalf; ++x)
      if (x >= 0 && y >= 0 && uint32_t(x) < frame.uWidth && uint32_t(y) < frame.uHeight) {
        const std::array<int, 3> p = frame.at(x, y);
        // The ground's material tinted by the painted red keeps its red channel alone.
        iCount += p[0] > 80 && p[1] < 40 && p[2] < 40 ? 1 : 0;
      }
  return iCount;
}

TEST(PlotsmithGroundProgram, TheColourToolPaintsTheGroundAndUndoTakesItBack) {
  TempDir user;
  ASSERT_FALSE(useTestFolders(user.path()).empty()) << "RIGWORK_TEST_DATA is not set (CTest sets it)";
  enum class Step { Wait, Look, Tool, Press, Painting, Settle, Undo, Done } eStep = Step::Wait;
  int iFrames = 0, iStepFrames = 0;
  int iRedBefore = -1, iRedPainted = -1, iRedUndone = -1;
  size_t uStatesBefore = 0, uStatesPainted = 0;
  int iTool = -2;
  uint32_t uSteps = 0;
  std::array<int, 2> arrCentre{};
  const Vec3 vSpot(32.0f, 30.0f, 0.0f);
  GameProgramHooks hooks;
  hooks.onFrame = [&](Rigwork& game) {
    if (++iFrames == 6000) game.getWindow()->postQuit();
    auto* pState = dynamic_cast<PlotsmithState*>(game.getCurrentState().get());
    if (pState == nullptr || pState->getPlotsmith() == nullptr || game.getLoadingScreen()->isShown()) return;
    plotsmith::Plotsmith& core = *pState->getPlotsmith();
    EditorCamera& camera = core.getCamera();
    ++iStepFrames;
    switch (eStep) {
    case Step::Wait: {
      if (iStepFrames < 3) return;
      SDL_Event focus{};
      focus.type = SDL_WINDOWEVENT;
      focus.window.event = SDL_WINDOWEVENT_FOCUS_GAINED;
      push(focus);
      core.getHelp().toggle();
      // Above the tile's south edge, looking down onto it.
      camera.m_position = Vec3(32.0f, -4.0f, 30.0f);
      camera.lookAt(glm::normalize(vSpot - camera.m_position), Vec3(0.0f, 0.0f, 1.0f));
      eStep = Step::Look, iStepFrames = 0;
      return;
    }
    case Step::Look: {
      if (iStepFrames < 3) return;
      arrCentre = pixelOf(camera, vSpot);
      iRedBefore = countRed(frame_readback::readFrame(game), arrCentre, 40);
      uStatesBefore = core.getTile().getHistory().size();
      // Key 4 (over the view) is the colour tool.
      pointTo(arrCentre[0], arrCentre[1]);
      tap(SDL_SCANCODE_4, SDLK_4);
      core.m_groundPaint.vColor = Vec4(1.0f, 0.0f, 0.0f, 1.0f);
      core.m_groundPaint.iStrength = 100;
      eStep = Step::Tool, iStepFrames = 0;
      return;
    }
    case Step::Tool:
      if (iStepFrames < 3) return;
      iTool = core.m_groundPaint.iTool;
      pointTo(arrCentre[0], arrCentre[1]);
      leftButton(true, arrCentre[0], arrCentre[1]);
      eStep = Step::Press, iStepFrames = 0;
      return;
    case Step::Press:
      // Painting while the button is held: a step every 0.05 s.
      if (core.getBrushSteps() < 6) return;
      pointTo(arrCentre[0] + 12, arrCentre[1]);
      eStep = Step::Painting, iStepFrames = 0;
      return;
    case Step::Painting:
      if (core.getBrushSteps() < 12) return;
      leftButton(false, arrCentre[0] + 12, arrCentre[1]);
      uSteps = core.getBrushSteps();
      eStep = Step::Settle, iStepFrames = 0;
      return;
    case Step::Settle: {
      // The stroke makes one undo state once it has settled.
      if (core.getTile().getHistory().size() <= uStatesBefore) return;
      if (iStepFrames < 3) return;
      uStatesPainted = core.getTile().getHistory().size();
      const frame_readback::Frame frame = frame_readback::readFrame(game);
      iRedPainted = countRed(frame, arrCentre, 40);
      frame_readback::keepShot(frame, "h156-painted-tile");
      ctrlTap(SDL_SCANCODE_Z, SDLK_z);
      eStep = Step::Undo, iStepFrames = 0;
      return;
    }
    case Step::Undo:
      if (core.getTile().getCurrent() != 0 || iStepFrames < 3) return;
      iRedUndone = countRed(frame_readback::readFrame(game), arrCentre, 40);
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
  EXPECT_EQ(uStatesBefore, 1u);
  EXPECT_EQ(iTool, 2) << "key 4 is the colour tool";
  EXPECT_GE(uSteps, 12u);
  EXPECT_EQ(uStatesPainted, 2u) << "one stroke, one undo state";
  EXPECT_EQ(iRedBefore, 0);
  EXPECT_GT(iRedPainted, 100);
  EXPECT_EQ(iRedUndone, 0);
}

} // namespace

} // namespace plotsmith_ground_program_test
