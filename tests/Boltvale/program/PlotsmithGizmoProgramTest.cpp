// The tile editor's transform tool in the running program: "-plotsmith" opens the editor, whose
// core has started the data library's scan of the data roots and shows its help (a rich-text box
// over a dark backdrop in the top left corner, which the F1 key hides); with an entity selected, the gizmo
// is drawn at it, the X arrow under the pointer lights up, and a press on it with a drag of the
// mouse moves the entity along X by as far as the pointer went on the arrow's drag plane. The
// mouse goes through the window's event queue and the input manager.
#include "Boltvale/game/GameState.h"
#include "Boltvale/game/GameWindow.h"
#include "Boltvale/menus/LoadingScreen.h"
#include "Boltvale/program/GameProgram.h"
#include "Boltvale/shell/EditorStates.h"
#include "Boltvale/shell/Rigwork.h"
#include "FrameReadBack.h"
#include "MyGuiCommon/HyperTextBox.h"
#include "MyGuiCommon/LayoutPanels.h"
#include "PlotsmithCommon/Plotsmith.h"
#include "PlotsmithCommon/PlotsmithHelp.h"
#include "PlotsmithCommon/Tile.h"
#include "ProgramFolders.h"
#include "editor/DataLibrary.h"
#include "editor/TransformTool.h"
#include "support/EditorViewPixels.h"
#include "support/TempDir.h"

#include <SDL2/SDL.h>
#include <glm/mat4x4.hpp>
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>

namespace plotsmith_gizmo_program_test {

namespace {

void push(SDL_Event event) {
  event.motion.windowID = SDL_GetWindowID(SDL_GL_GetCurrentWindow());
  ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
}

// The pointer to a view pixel; the relative part is the step from the last point (a move without
// one is no move).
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

void key(SDL_Scancode eCode, SDL_Keycode iSym, bool bDown) {
  SDL_Event event{};
  event.type = bDown ? SDL_KEYDOWN : SDL_KEYUP;
  event.key.state = bDown ? SDL_PRESSED : SDL_RELEASED;
  event.key.keysym.scancode = eCode;
  event.key.keysym.sym = iSym;
  push(event);
}

// The view pixel of a world point for the editor's camera.

bool isLit(const std::array<int, 3>& p) { return p[0] > 150 && p[1] > 150 && p[2] < 90; }
bool isRed(const std::array<int, 3>& p) { return p[0] > 120 && p[1] < 80 && p[2] < 80; }

// Pixels of the kind in a square around a point.
template <typename Test>
int countAround(const frame_readback::Frame& frame, std::array<int, 2> at, int iHalf, Test test) {
  int iCount = 0;
  for (int y = at[1] - iHalf; y <= at[1] + iHalf; ++y)
    for (int x = at[0] - iHalf; x <= at[0] + iHalf; ++x)
      if (x >= 0 && y >= 0 && uint32_t(x) < frame.uWidth && uint32_t(y) < frame.uHeight &&
          test(frame.at(x, y)))
        ++iCount;
  return iCount;
}

TEST(PlotsmithGizmoProgram, DraggingTheXArrowMovesTheSelectedEntityAlongX) {
  TempDir user;
  ASSERT_FALSE(useTestFolders(user.path()).empty()) << "RIGWORK_TEST_DATA is not set (CTest sets it)";
  enum class Step { Wait, Select, Hover, Press, Drag, Release, Recorded, HelpKey, Done } eStep = Step::Wait;
  int iFrames = 0, iStepFrames = 0;
  size_t uListed = 0;
  int iLitBefore = 0, iLitHovered = 0, iRedBefore = 0;
  bool bHovered = false, bDragging = false, bLibrary = false;
  size_t uHelpParagraphs = 0;
  int iHelpDark = 0, iHelpLight = 0;
  bool bHelpShown = false, bHelpHidden = false;
  Vec3 vGrab(0.0f), vMoved(0.0f);
  size_t uStatesBefore = 0;
  bool bMoveRecorded = false;
  std::array<int, 2> arrArrow{}, arrTarget{};
  GameProgramHooks hooks;
  hooks.onFrame = [&](Rigwork& game) {
    if (++iFrames == 4000) game.getWindow()->postQuit();
    auto* pState = dynamic_cast<PlotsmithState*>(game.getCurrentState().get());
    if (pState == nullptr || pState->getPlotsmith() == nullptr || game.getLoadingScreen()->isShown()) return;
    plotsmith::Plotsmith& core = *pState->getPlotsmith();
    const EditorCamera& camera = pState->getCamera();
    ++iStepFrames;
    switch (eStep) {
    case Step::Wait:
      if (iStepFrames < 3) return;
      if (DataLibrary* pLibrary = core.getDataLibrary()) {
        bLibrary = true;
        pLibrary->finishLoad();
        uListed = pLibrary->getFiles().size();
      }
      {
        SDL_Event focus{};
        focus.type = SDL_WINDOWEVENT;
        focus.window.event = SDL_WINDOWEVENT_FOCUS_GAINED;
        push(focus);
      }
      if (MyGUI::HyperTextBox* pHelp = core.getHelp().getBox()) {
        bHelpShown = pHelp->getVisible();
        uHelpParagraphs = pHelp->getStackPanel() != nullptr ? pHelp->getStackPanel()->getChildCount() : 0;
        // The backdrop is dark, the words on it light.
        const frame_readback::Frame frame = frame_readback::readFrame(game);
        const MyGUI::IntCoord help = pHelp->getAbsoluteCoord();
        for (int y = help.top + 10; y < help.bottom() - 10; y += 2)
          for (int x = help.left + 10; x < help.right() - 10; x += 2) {
            const std::array<int, 3> p = frame.at(x, y);
            iHelpDark += p[0] + p[1] + p[2] < 200 ? 1 : 0;
            iHelpLight += p[0] + p[1] + p[2] > 600 ? 1 : 0;
          }
      }
      // An entity 8 m ahead of the camera, put at the origin looking along +Y (the new tile framed
      // it from above).
      core.getCamera().m_position = Vec3(0.0f);
      core.getCamera().lookAt(Vec3(0.0f, 1.0f, 0.0f), Vec3(0.0f, 0.0f, 1.0f));
      {
        // A node: the tile keeps it, so its move is a state of the tile's history.
        plotsmith::EntityCreateArgs args = plotsmith::EntityCreateArgs::makeNode(
            Transform(Vec3(0.0f, 8.0f, 0.0f), Quat(1, 0, 0, 0), Vec3(1.0f)), {"WATER"}, {});
        core.m_pEntities->selectEntity(core.m_pEntities->createEntity(args), false);
      }
      eStep = Step::Select, iStepFrames = 0;
      return;
    case Step::Select: {
      if (iStepFrames < 3) return;
      const TransformTool& tool = core.getTransformTool();
      arrArrow = pixelOf(camera, tool.transform.getPosition() + Vec3(0.6f * tool.gizmoScale, 0.0f, 0.0f));
      const frame_readback::Frame frame = frame_readback::readFrame(game);
      iLitBefore = countAround(frame, arrArrow, 6, isLit);
      iRedBefore = countAround(frame, arrArrow, 6, isRed);
      pointTo(arrArrow[0], arrArrow[1]);
      eStep = Step::Hover, iStepFrames = 0;
      return;
    }
    case Step::Hover: {
      if (iStepFrames < 3) return;
      bHovered = core.getTransformTool().getHoveredHandle() == 0;
      const frame_readback::Frame frame = frame_readback::readFrame(game);
      iLitHovered = countAround(frame, arrArrow, 6, isLit);
      frame_readback::keepShot(frame, "h147-transform-gizmo");
      leftButton(true, arrArrow[0], arrArrow[1]);
      eStep = Step::Press, iStepFrames = 0;
      return;
    }
    case Step::Press:
      if (iStepFrames < 2) return;
      bDragging = core.isDragging();
      uStatesBefore = core.getTile().getHistory().size();
      vGrab = core.getTransformTool().pickPoint;
      arrTarget = pixelOf(camera, vGrab + Vec3(2.0f, 0.0f, 0.0f));
      pointTo(arrTarget[0], arrTarget[1]);
      eStep = Step::Drag, iStepFrames = 0;
      return;
    case Step::Drag:
      if (iStepFrames < 3) return;
      leftButton(false, arrTarget[0], arrTarget[1]);
      eStep = Step::Release, iStepFrames = 0;
      return;
    case Step::Release:
      if (iStepFrames < 3) return;
      if (core.m_pEntities->getActiveEntity().exists())
        vMoved = core.m_pEntities->getEditTransform(core.m_pEntities->getActiveEntity()).getPosition();
      frame_readback::keepShot(frame_readback::readFrame(game), "h147-transform-gizmo-moved");
      eStep = Step::Recorded, iStepFrames = 0;
      return;
    case Step::Recorded:
      // The move settles into an undo state of its own.
      bMoveRecorded = core.getTile().getHistory().size() > uStatesBefore;
      if (!bMoveRecorded && iStepFrames < 600) return;
      key(SDL_SCANCODE_F1, SDLK_F1, true);
      eStep = Step::HelpKey, iStepFrames = 0;
      return;
    case Step::HelpKey:
      if (iStepFrames == 2) key(SDL_SCANCODE_F1, SDLK_F1, false);
      if (iStepFrames < 4) return;
      bHelpHidden = core.getHelp().getBox() != nullptr && !core.getHelp().getBox()->getVisible();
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
  EXPECT_TRUE(bLibrary);
  EXPECT_TRUE(bHelpShown);
  EXPECT_GE(uHelpParagraphs, 5u);
  EXPECT_GT(iHelpDark, 1000);
  EXPECT_GT(iHelpLight, 50);
  EXPECT_TRUE(bHelpHidden);
  EXPECT_GT(uListed, 100u) << "the shipped data roots' editable files";
  // Drawn red at rest, lit when the pointer is over it.
  EXPECT_GT(iRedBefore, 3);
  EXPECT_EQ(iLitBefore, 0);
  EXPECT_TRUE(bHovered);
  EXPECT_GT(iLitHovered, 3);
  EXPECT_TRUE(bDragging);
  // One pixel at 8 m is about a centimetre.
  EXPECT_NEAR(vMoved.x, 2.0f, 0.05f);
  EXPECT_NEAR(vMoved.y, 8.0f, 1e-3f);
  EXPECT_NEAR(vMoved.z, 0.0f, 1e-3f);
  EXPECT_TRUE(bMoveRecorded) << "the move is an undo state of its own";
}

} // namespace

} // namespace plotsmith_gizmo_program_test
