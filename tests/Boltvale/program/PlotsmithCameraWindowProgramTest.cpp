// The tile editor's camera window in the running program: selecting a camera entity shows the
// window by itself, made with its renderer, and its view ("CameraView") draws that renderer's
// picture over the editor's own view: the editor's grass-green ground shows beside the window,
// and no white of the editor's view shows inside it.
#include "Boltvale/game/GameState.h"
#include "Boltvale/game/GameWindow.h"
#include "Boltvale/menus/LoadingScreen.h"
#include "Boltvale/program/GameProgram.h"
#include "Boltvale/shell/EditorStates.h"
#include "Boltvale/shell/Rigwork.h"
#include "FrameReadBack.h"
#include "MenuDriver.h"
#include "MyGuiCommon/EditorWindow.h"
#include "PlotsmithCommon/CameraWindow.h"
#include "PlotsmithCommon/Entities.h"
#include "PlotsmithCommon/EntityCreateArgs.h"
#include "PlotsmithCommon/Plotsmith.h"
#include "PlotsmithCommon/PlotsmithHelp.h"
#include "ProgramFolders.h"
#include "support/TempDir.h"

#include <MyGUI.h>
#include <glm/gtc/quaternion.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>

namespace {

TEST(PlotsmithCameraWindowProgram, ASelectedCameraEntityShowsItsViewInTheCameraWindow) {
  TempDir user;
  ASSERT_FALSE(useTestFolders(user.path()).empty()) << "RIGWORK_TEST_DATA is not set (CTest sets it)";
  enum class Step { Wait, Shown, Done } eStep = Step::Wait;
  int iFrames = 0, iStepFrames = 0;
  bool bHiddenFirst = false, bShown = false;
  int iLinePixels = -1, iBesidePixels = -1, iViewPixels = 0;
  GameProgramHooks hooks;
  hooks.onFrame = [&](Rigwork& game) {
    if (++iFrames == 4000) game.getWindow()->postQuit();
    auto* pState = dynamic_cast<PlotsmithState*>(game.getCurrentState().get());
    if (pState == nullptr || pState->getPlotsmith() == nullptr || game.getLoadingScreen()->isShown()) return;
    plotsmith::Plotsmith& core = *pState->getPlotsmith();
    plotsmith::CameraWindow* pWindow = pState->getEditorCameraWindow();
    ++iStepFrames;
    switch (eStep) {
    case Step::Wait: {
      if (iStepFrames < 3) return;
      menu_driver::focus();
      core.getHelp().toggle();
      ASSERT_NE(pWindow, nullptr);
      bHiddenFirst = !pWindow->isVisible();
      // A camera above the tile's south edge, looking north and down onto it (its +Y forward).
      plotsmith::EntityCreateArgs::Selector selector;
      selector.roleFlags = plotsmith::RoleFlag::Camera;
      selector.fieldOfView = 60.0f;
      const Quat down = glm::angleAxis(-0.6f, Vec3(1.0f, 0.0f, 0.0f));
      plotsmith::EntityCreateArgs args = plotsmith::EntityCreateArgs::makeSelector(
          Transform(Vec3(32.0f, -10.0f, 25.0f), down, Vec3(1.0f)), selector);
      core.m_pEntities->selectEntity(core.m_pEntities->createEntity(args), false);
      eStep = Step::Shown, iStepFrames = 0;
      return;
    }
    case Step::Shown: {
      if (!pWindow->isVisible() || iStepFrames < 10) return;
      bShown = pWindow->rendererMade();
      MyGUI::Widget* pView = pWindow->getWindow() ? pWindow->getWindow()->findWidget("CameraView") : nullptr;
      ASSERT_NE(pView, nullptr);
      const frame_readback::Frame frame = frame_readback::readFrame(game);
      frame_readback::keepShot(frame, "h172-camera-window");
      const MyGUI::IntCoord box = pView->getAbsoluteCoord();
      const auto whiteIn = [&frame](int iLeft, int iTop, int iRight, int iBottom) {
        int iCount = 0;
        for (int y = iTop; y < iBottom; ++y)
          for (int x = iLeft; x < iRight; ++x) {
            const std::array<int, 3> p = frame.at(x, y);
            iCount += p[0] > 200 && p[1] > 200 && p[2] > 200 ? 1 : 0;
          }
        return iCount;
      };
      // No other window lies over the view: its corners and middle are the view's own.
      for (const MyGUI::IntPoint& point :
           {box.point(), MyGUI::IntPoint(box.right() - 1, box.bottom() - 1),
            MyGUI::IntPoint(box.left, box.bottom() - 1), MyGUI::IntPoint(box.right() - 1, box.top),
            MyGUI::IntPoint(box.left + box.width / 2, box.top + box.height / 2)})
        EXPECT_EQ(MyGUI::LayerManager::getInstance().getWidgetFromPoint(point.left, point.top), pView)
            << "a window covers the camera view at " << point.left << ", " << point.top;
      iViewPixels = box.width * box.height;
      iLinePixels = whiteIn(box.left, box.top, box.right(), box.bottom());
      // The window stands in the view's top right corner: the strip beside it is on its left.
      iBesidePixels = 0;
      for (int y = box.top; y < box.bottom(); ++y)
        for (int x = std::max(0, box.left - box.width); x < box.left; ++x) {
          const std::array<int, 3> p = frame.at(x, y);
          // The editor's ground, drawn with its first material, grass.
          iBesidePixels += p[1] > p[0] + 25 && p[1] > p[2] + 40 ? 1 : 0;
        }
      eStep = Step::Done;
      game.getWindow()->postQuit();
      return;
    }
    case Step::Done:
      return;
    }
  };
  const char* arrArgs[] = {"Boltvale", "-window", "-plotsmith"};
  EXPECT_EQ(runGameProgram(3, arrArgs, hooks), 0);
  ASSERT_EQ(eStep, Step::Done);
  EXPECT_TRUE(bHiddenFirst) << "the window waits for a camera";
  EXPECT_TRUE(bShown);
  EXPECT_GT(iViewPixels, 480 * 200);
  EXPECT_GT(iBesidePixels, 500) << "the editor's ground beside the window";
  EXPECT_LT(iLinePixels, 50) << "the camera's picture covers them in the view";
}

} // namespace
