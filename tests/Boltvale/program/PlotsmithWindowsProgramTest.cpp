// The tile editor's windows in the whole program on the offscreen video driver: "-plotsmith" opens
// the editor with its menu bar and its view settings window drawn in the editor
// style; the pointer, through the window's event queue, opens the Editor menu and turns the fog on,
// hides the view settings window from the View menu, and leaves the editor from the File menu.
// Each step waits for what the one before it must have done, so any machine speed passes.
#include "Boltvale/game/GameState.h"
#include "Boltvale/game/GameWindow.h"
#include "Boltvale/menus/LoadingScreen.h"
#include "Boltvale/program/GameProgram.h"
#include "Boltvale/shell/EditorStates.h"
#include "Boltvale/shell/Rigwork.h"
#include "MyGuiCommon/EditorCheckBox.h"
#include "MyGuiCommon/EditorStyle.h"
#include "MyGuiCommon/EditorWindow.h"
#include "PlotsmithCommon/Plotsmith.h"
#include "PlotsmithCommon/PlotsmithWindows.h"
#include "core/io/PathGlobals.h"
#include "renderer/FrameSettings.h"

#include "Boltvale/program/FrameReadBack.h"
#include "Boltvale/program/MenuDriver.h"
#include "support/TempDir.h"
#include "support/TestFiles.h"

#include <MyGUI.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace plotsmith_windows_program_test {

namespace {

using frame_readback::Frame;

// Scales channels from 0..1 to the 0..255 integers that Frame::at gives, so the two can be
// compared. Adding 0.5 before the cast rounds instead of cutting off: 0.5 becomes 127.5, then 128.
std::array<int, 3> rgb(const MyGUI::Colour& colour) {
  return {int(colour.red * 255.0f + 0.5f), int(colour.green * 255.0f + 0.5f),
          int(colour.blue * 255.0f + 0.5f)};
}

// Pixels of a widget's rectangle within 12 of a colour in every channel, as a share of the rectangle.
double shareOf(const Frame& frame, const MyGUI::Widget* pWidget, const std::array<int, 3>& colour) {
  // An unread frame or a widget that isn't there counts as a share of 0, so the EXPECT_GT checks
  // on the result fail instead of the run crashing.
  if (!frame.valid() || pWidget == nullptr) return 0.0;
  const MyGUI::IntCoord coord = pWidget->getAbsoluteCoord();
  int iFound = 0, iAll = 0;
  // The rectangle is clipped to the frame, and the clipped-off part is left out of the total as
  // well. A widget with left -10 and width 110 is measured over columns 0 to 99, so its share is
  // of 100 columns, not 110.
  for (int y = std::max(coord.top, 0); y < std::min(coord.bottom(), int(frame.uHeight)); ++y)
    for (int x = std::max(coord.left, 0); x < std::min(coord.right(), int(frame.uWidth)); ++x) {
      const std::array<int, 3> p = frame.at(x, y);
      ++iAll;
      if (std::abs(p[0] - colour[0]) <= 12 && std::abs(p[1] - colour[1]) <= 12 &&
          std::abs(p[2] - colour[2]) <= 12)
        ++iFound;
    }
  // A widget with no pixel inside the frame would otherwise divide zero by zero.
  return iAll == 0 ? 0.0 : double(iFound) / iAll;
}

// Each test lists its steps and hands them to runSteps, which runs the whole program once. The
// static helpers look the editor up afresh from the game on every call, because the state changes
// during the run and a pointer kept from an earlier frame could dangle.
class PlotsmithWindowsProgram : public testing::Test {
protected:
  void SetUp() override {
    const char* szData = std::getenv("RIGWORK_TEST_DATA");
    // A fatal failure here keeps the test body from running, so the program is never started
    // without its data folder.
    ASSERT_NE(szData, nullptr);
    // The folders must be in the environment before runGameProgram is called. The install folder
    // is the parent of the test data folder; user files and logs go under the test's own temporary
    // folder.
    setenv("RIGWORK_INSTALL_DIR", std::filesystem::path(szData).parent_path().c_str(), 1);
    setenv("RIGWORK_USER_DIR", (m_user / "user").c_str(), 1);
    setenv("RIGWORK_LOG_DIR", (m_user / "logs").c_str(), 1);
  }

  // ready is asked again every frame until it returns true, so it should only look; act then runs
  // once, in that same frame.
  struct Step {
    const char* szName;
    std::function<bool(Rigwork&)> ready; // what must hold before the step's action
    std::function<void(Rigwork&)> act;
  };

  // Runs the steps in turn, each once its condition holds; the run ends after the last or after
  // many frames (then the step reached is reported).
  void runSteps(const std::vector<Step>& vecSteps) {
    size_t uStep = 0;
    int iFrames = 0;
    GameProgramHooks hooks;
    hooks.onFrame = [&](Rigwork& game) {
      // The end of the list is tested before vecSteps is indexed below. The frame limit turns a
      // condition that never comes true into a reported failure instead of an endless run.
      if (++iFrames == 6000 || uStep == vecSteps.size()) {
        game.getWindow()->postQuit();
        return;
      }
      // At most one step runs per frame, so a step whose ready is simply true still starts a frame
      // after the previous act.
      if (vecSteps[uStep].ready(game)) {
        vecSteps[uStep].act(game);
        ++uStep;
      }
    };
    std::vector<const char*> vecArgs = {"Boltvale", "-window", "-plotsmith"};
    EXPECT_EQ(runGameProgram(int(vecArgs.size()), vecArgs.data(), hooks), 0);
    // Read after the program has returned, so that lines written while closing are included.
    m_sLog = readAll(g_sLogFilePath);
    EXPECT_EQ(uStep, vecSteps.size())
        << "stopped before: " << (uStep < vecSteps.size() ? vecSteps[uStep].szName : "") << "\n"
        << m_sLog;
  }

  static PlotsmithState* editorState(Rigwork& game) {
    // Null while the current state is anything but the editor, as before it opens and after it is
    // left.
    return dynamic_cast<PlotsmithState*>(game.getCurrentState().get());
  }
  static plotsmith::PlotsmithWindows* windows(Rigwork& game) {
    PlotsmithState* pState = editorState(game);
    if (pState == nullptr || pState->getPlotsmith() == nullptr || !pState->getPlotsmith()->m_pInterface)
      return nullptr;
    return pState->getPlotsmith()->m_pInterface->m_pWindows.get();
  }
  // False also when there is no editor, so a false result means "fog off" only once the editor is
  // known to be up.
  static bool fogOn(Rigwork& game) {
    PlotsmithState* pState = editorState(game);
    return pState != nullptr && pState->getPlotsmith() != nullptr &&
           !pState->getPlotsmith()->getFrameSettings()->m_environment.m_bNoFog;
  }
  static void clickOn(MyGUI::Widget* pWidget) {
    // A missing widget ends only this function: the step still counts as done, and the run then
    // waits at the next step whose condition depended on the click.
    ASSERT_NE(pWidget, nullptr);
    const MyGUI::IntPoint point = menu_driver::middle(pWidget);
    menu_driver::click(point.left, point.top);
  }

  TempDir m_user;
  std::string m_sLog;
};

TEST_F(PlotsmithWindowsProgram, TheMenuBarTurnsTheFogOnHidesAWindowAndLeavesTheEditor) {
  const EditorStyle& style = *EditorStyle::getDefault();
  Frame opened, listed;
  // Starts as true, and the shares below as 0, so that the checks after the run fail if the steps
  // that measure them were never reached.
  bool bFogBefore = true;
  double fCaption = 0.0, fViewClient = 0.0, fList = 0.0, fListText = 0.0;
  runSteps({
      {"the editor with its windows",
       [](Rigwork& game) {
         plotsmith::PlotsmithWindows* pWindows = windows(game);
         return !game.getLoadingScreen()->isShown() && pWindows != nullptr && pWindows->isOpen() &&
                menu_driver::visible("Editor") != nullptr;
       },
       [&](Rigwork& game) {
         menu_driver::focus();
         bFogBefore = fogOn(game);
       }},
      {"the windows drawn", [](Rigwork&) { return true; },
       [&](Rigwork& game) {
         // Read before the click below, so the picture shows the menu bar with its list still
         // closed.
         opened = frame_readback::readFrame(game);
         frame_readback::keepShot(opened, "h146-plotsmith-windows");
         plotsmith::PlotsmithWindows* pWindows = windows(game);
         fCaption = shareOf(opened, menu_driver::visible("Editor"), rgb(style.menuTextColour));
         fViewClient =
             shareOf(opened, pWindows->getViewSettingsWindow()->getClientWidget(), rgb(style.clientColour));
         clickOn(menu_driver::visible("Editor"));
       }},
      {"the Editor menu open", [](Rigwork&) { return menu_driver::visible("EditorSubMenu") != nullptr; },
       [](Rigwork&) {}},
      {"the Editor menu drawn", [](Rigwork&) { return true; },
       [&](Rigwork& game) {
         // The step before has an empty act and only waits for the list to be visible; this one
         // comes a frame later, which gives the list a frame to be drawn in.
         listed = frame_readback::readFrame(game);
         frame_readback::keepShot(listed, "h146-plotsmith-edit-menu");
         fList = shareOf(listed, menu_driver::visible("EditorSubMenu"), rgb(style.menuBackgroundColour));
         fListText = shareOf(listed, menu_driver::visible("Fog"), rgb(style.menuTextColour));
         clickOn(menu_driver::visible("Fog"));
       }},
      {"the fog on", [](Rigwork& game) { return fogOn(game); },
       [](Rigwork&) { clickOn(menu_driver::visible("View")); }},
      {"the View menu open", [](Rigwork&) { return menu_driver::visible("ViewSubMenu") != nullptr; },
       [](Rigwork&) { clickOn(menu_driver::visible("View settings")); }},
      {"the view settings window hidden",
       [](Rigwork&) { return menu_driver::visible("PlotsmithViewSettings") == nullptr; },
       [](Rigwork&) { clickOn(menu_driver::visible("File")); }},
      {"the File menu open", [](Rigwork&) { return menu_driver::visible("FileSubMenu") != nullptr; },
       [](Rigwork&) { clickOn(menu_driver::visible("Exit")); }},
      {"back in the menu", [](Rigwork& game) { return game.getCurrentStateType() == GameStateType::Menu; },
       [](Rigwork&) {}},
  });

  EXPECT_FALSE(bFogBefore) << "the editor opens without fog";
  // Without a valid frame the shares would be 0 for want of a picture, so the run stops here
  // rather than blaming the colours.
  ASSERT_TRUE(opened.valid());
  ASSERT_TRUE(listed.valid());
  EXPECT_NE(m_sLog.find("Plotsmith closed"), std::string::npos);
  EXPECT_EQ(m_sLog.find("Could not find gui file"), std::string::npos) << m_sLog;

  // Letters cover only a little of their rectangle, so any matching pixel is enough here, while
  // the plain client area below has to match almost entirely.
  EXPECT_GT(fCaption, 0.0) << "the menu bar's Editor entry drawn in the menu text colour";
  EXPECT_GT(fViewClient, 0.9) << "the view settings window's client area";
  // Half is enough because the entries' captions cover part of the list's background.
  EXPECT_GT(fList, 0.5) << "the Editor list in the menu background colour";
  EXPECT_GT(fListText, 0.0) << "with its entry's caption";
}

} // namespace

} // namespace plotsmith_windows_program_test
