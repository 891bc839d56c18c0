// Every window of the world editor's layout, opened in the real program at 1280 x 720 and again
// after the window is made 1920 x 1080, one drawn frame each: no text is cut short (wider than its
// box, shortened to "...", clipped by its parents), no two sibling texts or buttons are drawn over
// each other, and each window lies on the screen whole. The tile cards show the names of shipped
// tiles installed as the player's. With RIGWORK_TEST_SHOTS set each window's frame is kept there.
// Every button of the tool bar and of the right-hand bar, held under the pointer, shows a tool tip
// that says what it does.
#include "Boltvale/program/LayoutCheck.h"
#include "MapwrightCommon/Mapwright.h"
#include "MapwrightCommon/MapwrightInterface.h"
#include "MapwrightDriver.h"
#include "MyGuiCommon/EditorMenu.h"
#include "MyGuiCommon/EditorToolTip.h"
#include "MyGuiCommon/EditorWindow.h"

#include <MyGUI.h>
#include <SDL.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace mapwright_layout_walk_test {

namespace {

using mapwright_driver::installTile;

// A window of the layout: how a user brings it up, the window itself, and how it is put away.
struct Window {
  const char* szName;
  std::function<void(mw::MapwrightInterface&)> open;
  std::function<mw::MapwrightWindow*(mw::MapwrightInterface&)> window;
  std::function<void(mw::MapwrightInterface&)> close;
};

std::vector<Window> windows() {
  return {{"WorldBrowserWindow", [](mw::MapwrightInterface& ui) { ui.showWorldBrowser(); },
           [](mw::MapwrightInterface& ui) { return ui.getWorldBrowser(); },
           [](mw::MapwrightInterface& ui) { ui.getWorldBrowser()->setVisible(false); }},
          {"NewWindow", [](mw::MapwrightInterface& ui) { ui.showCreateWorldWindow(); },
           [](mw::MapwrightInterface& ui) { return ui.getCreateWorldWindow(); },
           [](mw::MapwrightInterface& ui) { ui.getCreateWorldWindow()->setVisible(false); }},
          {"TileBrowserWindow", [](mw::MapwrightInterface&) {},
           [](mw::MapwrightInterface& ui) { return ui.getTileBrowser(); }, [](mw::MapwrightInterface&) {}}};
}

using MapwrightLayoutWalk = mapwright_driver::MapwrightProgramTest;

TEST_F(MapwrightLayoutWalk, EveryWindowAt1280x720And1920x1080ShowsEachTextWhole) {
  int iContent = 0;
  for (const char* szTile : {"flat_01.tile", "hill_01.tile", "sand_01.tile"})
    ASSERT_FALSE(installTile(m_data, szTile, ++iContent).empty()) << szTile;
  ASSERT_FALSE(startWithTile("pond_01.tile").empty());
  std::vector<std::string> vecFaults;
  for (const MyGUI::IntSize& size : {MyGUI::IntSize(1280, 720), MyGUI::IntSize(1920, 1080)}) {
    const std::string sSize = std::to_string(size.width) + "x" + std::to_string(size.height);
    SDL_SetWindowSize(SDL_GL_GetCurrentWindow(), size.width, size.height);
    ASSERT_TRUE(waitFor([&] {
      return MyGUI::RenderManager::getInstance().getViewSize() == size &&
             core().m_camera.m_fViewWidth == float(size.width);
    })) << sSize;
    for (const Window& window : windows()) {
      const std::string sPage = sSize + " " + window.szName;
      window.open(screen());
      EditorWindow* pWindow = window.window(screen())->getWindow();
      ASSERT_NE(pWindow, nullptr) << sPage;
      const mapwright_driver::Frame frame = drawnAfter([&] { return pWindow->getInheritedVisible(); });
      ASSERT_TRUE(frame.valid()) << sPage << " never showed";
      mapwright_driver::keepShot(frame, "layout-mapwright-" + sPage);
      for (std::string& s : layout_check::faults(sPage, pWindow))
        vecFaults.push_back(std::move(s));
      if (std::string s = layout_check::pastScreen(pWindow); !s.empty())
        vecFaults.push_back(sPage + ": " + s);
      // A card list lower than its cards shows none of their names (the list scrolls sideways only).
      if (auto* pList = pWindow->findWidget("TileList"); pList != nullptr && pList->getInheritedVisible())
        if (auto* pBox = pList->castType<MyGUI::ItemBox>(false);
            pBox != nullptr && pBox->getItemCount() > 0) {
          const MyGUI::IntCoord card = pBox->getWidgetByIndex(0)->getAbsoluteCoord();
          const MyGUI::IntCoord view = layout_check::shownArea(pBox->getWidgetByIndex(0));
          if (!layout_check::contains(view, card))
            vecFaults.push_back(sPage + ": the first tile card at " + card.print() + " is cut to " +
                                layout_check::intersect(card, view).print());
        }
      window.close(screen());
      frames(2);
    }
    for (std::string& s : layout_check::faultsOnScreen(sSize + " shell"))
      vecFaults.push_back(std::move(s));
  }
  for (const std::string& s : vecFaults)
    ADD_FAILURE() << s;
}

TEST_F(MapwrightLayoutWalk, EveryToolBarButtonUnderThePointerShowsAToolTip) {
  ASSERT_FALSE(startWithTile("pond_01.tile").empty());
  closeWorldBrowser();
  struct Button {
    EditorMenu* (mw::MapwrightInterface::*bar)() const;
    const char* szId;
  };
  const Button arrButtons[] = {
      {&mw::MapwrightInterface::getCenterMenuBar, "Brush"},
      {&mw::MapwrightInterface::getCenterMenuBar, "Erasor"},
      {&mw::MapwrightInterface::getCenterMenuBar, "Tile Grab"},
      {&mw::MapwrightInterface::getCenterMenuBar, "Rotator"},
      {&mw::MapwrightInterface::getCenterMenuBar, "Tile Picker"},
      {&mw::MapwrightInterface::getCenterMenuBar, "Corner Tool"},
      {&mw::MapwrightInterface::getCenterMenuBar, "Size"},
      {&mw::MapwrightInterface::getRightMenuBar, "Undo"},
      {&mw::MapwrightInterface::getRightMenuBar, "Redo"},
      {&mw::MapwrightInterface::getRightMenuBar, "Share World"},
      {&mw::MapwrightInterface::getRightMenuBar, "ExitButton"},
  };
  const auto shownTip = [] {
    EditorToolTip* pTip = EditorToolTip::get();
    return pTip != nullptr && pTip->mTextBox != nullptr && pTip->mTextBox->getInheritedVisible()
               ? pTip->mTextBox->getCaption().asUTF8()
               : std::string();
  };
  for (const Button& button : arrButtons) {
    EditorMenu* pBar = (screen().*button.bar)();
    MyGUI::Widget* pButton = pBar != nullptr ? pBar->findButton(button.szId) : nullptr;
    ASSERT_NE(pButton, nullptr) << button.szId;
    // Off the bars first, so that the tip of the button before is gone.
    menu_driver::moveTo(640, 400);
    waitFor([&] { return shownTip().empty(); });
    const MyGUI::IntPoint at = menu_driver::middle(pButton);
    menu_driver::moveTo(at.left, at.top);
    std::string sTip;
    waitFor(
        [&] {
          sTip = shownTip();
          return !sTip.empty();
        },
        600);
    MyGUI::Widget* pFocus = MyGUI::InputManager::getInstance().getMouseFocusWidget();
    EXPECT_FALSE(sTip.empty()) << "no tool tip over '" << button.szId << "' (the pointer is over '"
                               << (pFocus != nullptr ? layout_check::pathOf(pFocus) : "nothing") << "')";
  }
}

} // namespace

} // namespace mapwright_layout_walk_test
