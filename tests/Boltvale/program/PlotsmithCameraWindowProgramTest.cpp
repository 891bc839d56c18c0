// The tile editor's camera window in the running program: selecting a camera entity shows the
// window by itself, made with its renderer, and its view ("CameraView") draws that renderer's
// picture over the editor's own view. The editor looks up into the open sky, so that behind the
// window there is no ground at all; the camera stands over the tile's south-west part looking north
// and down, so that its picture holds the tile's grass at the bottom right, and the empty sky above
// the tile's far edge and beyond its west edge. Only the camera's picture, the right way up, has
// grass there.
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
#include "PlotsmithCommon/EditorCamera.h"
#include "PlotsmithCommon/Entities.h"
#include "PlotsmithCommon/EntityCreateArgs.h"
#include "PlotsmithCommon/Plotsmith.h"
#include "PlotsmithCommon/PlotsmithHelp.h"
#include "PlotsmithCommon/PlotsmithInterface.h"
#include "ProgramFolders.h"
#include "support/TempDir.h"

#include <MyGUI.h>
#include <glm/gtc/quaternion.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>

namespace plotsmith_camera_window_program_test {

namespace {

using Colour = std::array<int, 3>;

// The editor's ground, drawn with its first material, grass.
bool isGrass(const Colour& p) { return p[1] > p[0] + 25 && p[1] > p[2] + 40; }

// The share of grass pixels in a part of a box, given in hundredths of its width and height.
double grassIn(const frame_readback::Frame& frame, const MyGUI::IntCoord& box, int iLeft, int iTop,
               int iRight, int iBottom) {
  int iGrass = 0, iAll = 0;
  for (int y = box.top + box.height * iTop / 100; y < box.top + box.height * iBottom / 100; ++y)
    for (int x = box.left + box.width * iLeft / 100; x < box.left + box.width * iRight / 100; ++x) {
      if (x < 0 || y < 0 || x >= int(frame.uWidth) || y >= int(frame.uHeight)) continue;
      iGrass += isGrass(frame.at(x, y)) ? 1 : 0;
      ++iAll;
    }
  return iAll > 0 ? double(iGrass) / iAll : 0.0;
}

// Where the camera's picture is read: the bottom right holds the tile's grass; the bottom left lies
// beyond the tile's west edge and the top strip above its far edge, both open sky.
struct ViewShares {
  double fBottomRight = 0.0, fBottomLeft = 0.0, fTop = 0.0;
};
ViewShares sharesOf(const frame_readback::Frame& frame, const MyGUI::IntCoord& box) {
  return {grassIn(frame, box, 60, 70, 95, 95), grassIn(frame, box, 2, 85, 12, 98),
          grassIn(frame, box, 5, 2, 95, 10)};
}

TEST(PlotsmithCameraWindowProgram, ASelectedCameraEntityShowsItsViewInTheCameraWindow) {
  TempDir user;
  ASSERT_FALSE(useTestFolders(user.path()).empty()) << "RIGWORK_TEST_DATA is not set (CTest sets it)";
  enum class Step { Wait, Sky, Shown, Done } eStep = Step::Wait;
  int iFrames = 0;
  bool bHiddenFirst = false, bShown = false;
  int iViewPixels = 0;
  frame_readback::Frame behind;
  ViewShares behindShares, viewShares;
  GameProgramHooks hooks;
  hooks.onFrame = [&](Rigwork& game) {
    if (++iFrames == 4000) game.getWindow()->postQuit();
    auto* pState = dynamic_cast<PlotsmithState*>(game.getCurrentState().get());
    if (pState == nullptr || pState->getPlotsmith() == nullptr || game.getLoadingScreen()->isShown()) return;
    plotsmith::Plotsmith& core = *pState->getPlotsmith();
    plotsmith::CameraWindow* pWindow = core.m_pInterface ? core.m_pInterface->m_pCameraWindow.get() : nullptr;
    MyGUI::Widget* pView =
        pWindow != nullptr && pWindow->getWindow() ? pWindow->getWindow()->findWidget("CameraView") : nullptr;
    switch (eStep) {
    case Step::Wait: {
      if (core.m_pInterface == nullptr || !core.m_pInterface->isBuilt() || core.getCamera().isAnimating())
        return;
      menu_driver::focus();
      if (core.getHelp().isOn()) core.getHelp().toggle();
      ASSERT_NE(pWindow, nullptr);
      bHiddenFirst = !pWindow->isVisible();
      // The editor looks up into the sky from below the tile's south edge.
      EditorCamera& camera = core.getCamera();
      camera.stopFocus();
      camera.m_position = Vec3(32.0f, -10.0f, 5.0f);
      camera.lookAt(glm::normalize(Vec3(0.0f, 1.0f, 1.5f)), Vec3(0.0f, 0.0f, 1.0f));
      eStep = Step::Sky;
      return;
    }
    case Step::Sky: {
      // Once the editor's view is all sky (no grass in the top right, where the window goes), a
      // camera over the tile's south-west part, looking north and down onto it (its +Y forward).
      behind = frame_readback::readFrame(game);
      const MyGUI::IntCoord topRight(int(behind.uWidth) / 2, 0, int(behind.uWidth) / 2,
                                     int(behind.uHeight) / 2);
      if (!behind.valid() || grassIn(behind, topRight, 0, 0, 100, 100) > 0.0) return;
      plotsmith::EntityCreateArgs::Selector selector;
      selector.roleFlags = plotsmith::RoleFlag::Camera;
      selector.fieldOfView = 60.0f;
      const Quat down = glm::angleAxis(-0.6f, Vec3(1.0f, 0.0f, 0.0f));
      plotsmith::EntityCreateArgs args = plotsmith::EntityCreateArgs::makeSelector(
          Transform(Vec3(12.0f, -10.0f, 25.0f), down, Vec3(1.0f)), selector);
      core.m_pEntities->selectEntity(core.m_pEntities->createEntity(args), false);
      eStep = Step::Shown;
      return;
    }
    case Step::Shown: {
      if (!pWindow->isVisible() || pView == nullptr) return;
      const frame_readback::Frame frame = frame_readback::readFrame(game);
      const MyGUI::IntCoord box = pView->getAbsoluteCoord();
      viewShares = sharesOf(frame, box);
      // The camera's picture takes a few frames to come: its grass, or a long wait.
      if (viewShares.fBottomRight < 0.9 && iFrames < 3000) return;
      frame_readback::keepShot(frame, "h202-camera-window");
      bShown = pWindow->rendererMade();
      // No other window lies over the view: its corners and middle are the view's own.
      for (const MyGUI::IntPoint& point :
           {box.point(), MyGUI::IntPoint(box.right() - 1, box.bottom() - 1),
            MyGUI::IntPoint(box.left, box.bottom() - 1), MyGUI::IntPoint(box.right() - 1, box.top),
            MyGUI::IntPoint(box.left + box.width / 2, box.top + box.height / 2)})
        EXPECT_EQ(MyGUI::LayerManager::getInstance().getWidgetFromPoint(point.left, point.top), pView)
            << "a window covers the camera view at " << point.left << ", " << point.top;
      iViewPixels = box.width * box.height;
      behindShares = sharesOf(behind, box);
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
  // Behind the view the editor draws sky alone: any grass there is the camera's.
  EXPECT_EQ(behindShares.fBottomRight, 0.0);
  EXPECT_GT(viewShares.fBottomRight, 0.9) << "the tile's grass at the bottom right of the camera's picture";
  EXPECT_LT(viewShares.fBottomLeft, 0.05) << "the sky beyond the tile's west edge at its bottom left";
  EXPECT_LT(viewShares.fTop, 0.05) << "the sky above the tile's far edge at its top";
}

} // namespace

} // namespace plotsmith_camera_window_program_test
