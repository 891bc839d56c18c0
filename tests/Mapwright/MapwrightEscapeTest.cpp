// Escape in the Mapwright program, pressed through its window: over the world list it shows at
// start (the list goes, as its close button puts it away), in the list's search box (the box has
// the keys), over a shown pop-up and with nothing holding the keys. None of them ends the program:
// it has no quit key, and ends only when its window is closed.
#include "Boltvale/program/MenuDriver.h"
#include "Mapwright/MapwrightDriver.h"
#include "MapwrightCommon/Mapwright.h"
#include "MapwrightCommon/MapwrightInterface.h"
#include "MapwrightCommon/WorldBrowserWindow.h"
#include "MyGuiCommon/AdvanceEditBox.h"
#include "gui/PopUpManager.h"

#include <MyGUI.h>
#include <gtest/gtest.h>

namespace mapwright_escape_test {

namespace {

using namespace mapwright_driver;
namespace drive = menu_driver;

class MapwrightEscape : public MapwrightProgramTest {
protected:
  // Escape held over a few frames, as a finger holds it (its key event and its state in the frames'
  // key table are both seen), then enough frames for a quit to have ended the editor.
  bool escapeLeavesItRunning() {
    drive::key(SDL_SCANCODE_ESCAPE, SDLK_ESCAPE, true);
    for (int i = 0; i < 3; ++i)
      if (!program().runFrame()) return false;
    drive::key(SDL_SCANCODE_ESCAPE, SDLK_ESCAPE, false);
    for (int i = 0; i < 20; ++i)
      if (!program().runFrame()) return false;
    return core().isRunning();
  }
  mw::WorldBrowserWindow& worlds() {
    return *dynamic_cast<mw::WorldBrowserWindow*>(screen().getWorldBrowser());
  }
};

TEST_F(MapwrightEscape, NeverEndsTheProgramFromTheWorldListABoxAPopUpOrTheView) {
  ASSERT_NO_FATAL_FAILURE(start({}));
  ASSERT_TRUE(waitFor([&] {
    return worlds().isVisible() && MyGUI::InputManager::getInstance().getKeyFocusWidget() != nullptr;
  }));

  // Over the world list: the list is put away, the editor stays.
  ASSERT_TRUE(escapeLeavesItRunning()) << "Escape over the world list ended the program";
  EXPECT_TRUE(waitFor([&] { return !worlds().isVisible(); }));

  // In the list's search box, the list shown again by Ctrl+O.
  chord(SDL_SCANCODE_O, SDLK_o, false);
  ASSERT_TRUE(waitFor([&] { return worlds().isVisible(); }));
  MyGUI::Widget* pSearch = worlds().getSearchBox();
  ASSERT_TRUE(waitFor([&] { return pSearch->getInheritedVisible(); }));
  drive::click(drive::middle(pSearch).left, drive::middle(pSearch).top);
  ASSERT_TRUE(waitFor([&] { return MyGUI::InputManager::getInstance().getKeyFocusWidget() == pSearch; }));
  ASSERT_TRUE(escapeLeavesItRunning()) << "Escape in the search box ended the program";
  closeWorldBrowser();

  // Over a pop-up.
  g_rigworkPopUpManager->postYesNo(
      "#{MENU_YN_TITLE_ARE_YOU_SURE}", "Keep going?", [] {}, [] {});
  ASSERT_TRUE(waitFor([] { return g_rigworkPopUpManager->getShown() != nullptr; }));
  ASSERT_TRUE(escapeLeavesItRunning()) << "Escape over a pop-up ended the program";
  if (MyGUI::Widget* pNo = drive::visible("No"))
    drive::click(drive::middle(pNo).left, drive::middle(pNo).top);
  ASSERT_TRUE(waitFor([] { return g_rigworkPopUpManager->getShown() == nullptr; }));

  // With nothing holding the keys.
  const MyGUI::IntPoint view = pixelOver(core(), 0.0f, 0.0f);
  drive::click(view.left, view.top);
  ASSERT_TRUE(waitFor([] { return MyGUI::InputManager::getInstance().getKeyFocusWidget() == nullptr; }));
  EXPECT_TRUE(escapeLeavesItRunning()) << "Escape over the view ended the program";

  // The window's close ends it.
  pushQuit();
  EXPECT_FALSE(waitFor([] { return false; }, 50));
  EXPECT_FALSE(core().isRunning());
}

} // namespace

} // namespace mapwright_escape_test
