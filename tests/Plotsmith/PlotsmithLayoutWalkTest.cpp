// Every window of the tile editor's layouts, opened in the real program at 1280 x 720 and again
// after the window is made 1920 x 1080, one drawn frame each: no text is cut short (wider than its
// box, shortened to "...", clipped by its parents) and no two sibling texts or buttons are drawn
// over each other; each window lies on the screen whole, and a pop-up's backdrop dims the whole
// screen behind it (its far corner darker than before it opened). With RIGWORK_TEST_SHOTS set each
// window's frame is kept there.
#include "Boltvale/program/LayoutCheck.h"
#include "Boltvale/program/MenuDriver.h"
#include "MyGuiCommon/EditorWindow.h"
#include "Plotsmith/PlotsmithDriver.h"
#include "PlotsmithCommon/Entities.h"
#include "PlotsmithCommon/Plotsmith.h"
#include "PlotsmithCommon/PlotsmithInterface.h"

#include <MyGUI.h>
#include <SDL.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace plotsmith_layout_walk_test {

namespace {

using plotsmith_driver::ProgramSteps;

// A window of the layouts: how a user opens it and how it is put away again.
struct Window {
  const char* szName;
  bool bPopup;
  std::function<void(plotsmith::PlotsmithInterface&)> open;
  std::function<void(plotsmith::PlotsmithInterface&)> close;
};

MyGUI::Widget* root(plotsmith::PlotsmithInterface& ui, const std::string& sName) {
  MyGUI::Widget* pFound = ui.findWidget(sName, ui.getMainRoots());
  return pFound != nullptr ? pFound : ui.findWidget(sName, ui.getPopupRoots());
}

// A side window shown as its menu entry shows it, and hidden again as its close box hides it when
// it was hidden before.
Window sideWindow(const char* szName) {
  auto pWasShown = std::make_shared<bool>(false);
  return {szName, false,
          [=](plotsmith::PlotsmithInterface& ui) {
            *pWasShown = root(ui, szName)->getVisible();
            root(ui, szName)->setVisible(true);
          },
          [=](plotsmith::PlotsmithInterface& ui) { root(ui, szName)->setVisible(*pWasShown); }};
}

Window popup(const char* szName, void (plotsmith::PlotsmithInterface::*fnOpen)()) {
  return {szName, true, [=](plotsmith::PlotsmithInterface& ui) { (ui.*fnOpen)(); },
          [](plotsmith::PlotsmithInterface& ui) {
            ui.hidePopups();
            ui.hideBackdrop();
          }};
}

std::vector<Window> windows() {
  return {sideWindow("PropertiesWindow"),
          sideWindow("OutlinerWindow"),
          sideWindow("AssetLibraryWindow"),
          sideWindow("GroundMaterialWindow"),
          sideWindow("BrushWindow"),
          sideWindow("TileSettingsWindow"),
          sideWindow("TerrainBrushWindow"),
          sideWindow("ClutterLibraryWindow"),
          popup("NewWindow", &plotsmith::PlotsmithInterface::openNewTileWindow),
          popup("ShareWindow", &plotsmith::PlotsmithInterface::openShareWindow),
          popup("OpenTileWindow", &plotsmith::PlotsmithInterface::openOpenTileWindow),
          popup("HelpWindow", &plotsmith::PlotsmithInterface::openHelpWindow)};
}

// How bright the frame is in the screen's far corner, where no pop-up reaches.
double cornerBrightness(const plotsmith_driver::Shot& shot) {
  double fSum = 0.0;
  int iCount = 0;
  for (uint32_t y = shot.uHeight - 28; shot.valid() && y < shot.uHeight - 4; ++y)
    for (uint32_t x = shot.uWidth - 28; x < shot.uWidth - 4; ++x, ++iCount) {
      const uint8_t* p = &shot.vecPixels[(size_t(y) * shot.uWidth + x) * 4];
      fSum += p[0] + p[1] + p[2];
    }
  return iCount != 0 ? fSum / iCount : 0.0;
}

class PlotsmithLayoutWalk : public ProgramSteps {};

TEST_F(PlotsmithLayoutWalk, EveryWindowAt1280x720And1920x1080ShowsEachTextWhole) {
  const std::vector<Window> vecWindows = windows();
  std::vector<std::string> vecFaults;
  std::vector<Step> vecSteps;
  uint64_t uFrame = 0;
  double fCorner = 0.0;
  const auto framesLater = [&uFrame](PlotsmithStandalone& app) {
    return app.getRenderedFrames() > uFrame + 2;
  };
  for (const MyGUI::IntSize& size : {MyGUI::IntSize(1280, 720), MyGUI::IntSize(1920, 1080)}) {
    const std::string sSize = std::to_string(size.width) + "x" + std::to_string(size.height);
    vecSteps.push_back({"the window sized",
                        [size](PlotsmithStandalone& app) {
                          if (!plotsmith_driver::shellDrawn(app)) return false;
                          if (MyGUI::RenderManager::getInstance().getViewSize() == size) return true;
                          SDL_SetWindowSize(SDL_GL_GetCurrentWindow(), size.width, size.height);
                          return false;
                        },
                        [&](PlotsmithStandalone& app) {
                          plotsmith::Plotsmith& core = plotsmith_driver::takeShell(app);
                          // A shipped rock far from the origin, selected: the properties window
                          // shows its rows, the position's fields with numbers of several digits.
                          if (core.m_pEntities->getSelection().empty()) {
                            plotsmith::EntityCreateArgs args = plotsmith::EntityCreateArgs::makeAsset(
                                Uuid::fromString("7d1a0c00-3b5e-4e11-9a40-2c7f00000001"),
                                Transform(Vec3(124.713f, -224.713f, 24.713f), Quat(1, 0, 0, 0), Vec3(1.0f)),
                                {}, {});
                            const plotsmith::Entity rock = core.m_pEntities->createEntity(args);
                            ASSERT_FALSE(rock.isNull());
                            core.m_pEntities->selectEntity(rock, false);
                          }
                          uFrame = app.getRenderedFrames();
                        }});
    vecSteps.push_back({"the shell as it starts", framesLater, [&, sSize](PlotsmithStandalone& app) {
                          plotsmith_driver::keepShot(plotsmith_driver::readShot(app),
                                                     "layout-plotsmith-" + sSize);
                          for (std::string& s : layout_check::faultsOnScreen(sSize + " shell"))
                            vecFaults.push_back(std::move(s));
                        }});
    for (const Window& window : vecWindows) {
      const std::string sPage = sSize + " " + window.szName;
      vecSteps.push_back({window.szName, [](PlotsmithStandalone&) { return true; },
                          [&](PlotsmithStandalone& app) {
                            fCorner = cornerBrightness(plotsmith_driver::readShot(app));
                            window.open(*app.getCore()->m_pInterface);
                            uFrame = app.getRenderedFrames();
                          }});
      vecSteps.push_back({window.szName,
                          [&](PlotsmithStandalone& app) {
                            MyGUI::Widget* pRoot = root(*app.getCore()->m_pInterface, window.szName);
                            return framesLater(app) && pRoot != nullptr && pRoot->getInheritedVisible();
                          },
                          [&, sPage](PlotsmithStandalone& app) {
                            const plotsmith_driver::Shot shot = plotsmith_driver::readShot(app);
                            plotsmith_driver::keepShot(shot, "layout-plotsmith-" + sPage);
                            plotsmith::PlotsmithInterface& ui = *app.getCore()->m_pInterface;
                            MyGUI::Widget* pRoot = root(ui, window.szName);
                            for (std::string& s : layout_check::faults(sPage, pRoot))
                              vecFaults.push_back(std::move(s));
                            if (std::string s = layout_check::pastScreen(pRoot); !s.empty())
                              vecFaults.push_back(sPage + ": " + s);
                            if (window.bPopup && cornerBrightness(shot) > fCorner * 0.8)
                              vecFaults.push_back(
                                  sPage + ": the screen's far corner is not dimmed behind the pop-up (" +
                                  std::to_string(cornerBrightness(shot)) + " against " +
                                  std::to_string(fCorner) + " before)");
                            window.close(ui);
                          }});
    }
  }
  runSteps(vecSteps);
  for (const std::string& s : vecFaults)
    ADD_FAILURE() << s;
}

} // namespace

} // namespace plotsmith_layout_walk_test
