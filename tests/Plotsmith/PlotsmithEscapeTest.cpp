// Escape in the Plotsmith program, pressed through its window: in the asset library's search box
// (the box has the keys), over a shown pop-up, and with nothing holding the keys. None of them
// ends the program: the box or the pop-up acts on it alone, and the program of its own has no quit
// key; it ends, with 0, only when its window is closed.
#include "MyGuiCommon/AdvanceEditBox.h"
#include "Plotsmith/PlotsmithDriver.h"
#include "PlotsmithCommon/AssetLibraryWindow.h"
#include "gui/PopUpManager.h"

#include <MyGUI.h>
#include <gtest/gtest.h>

#include <cstdint>

namespace plotsmith_escape_test {

namespace {

namespace drive = menu_driver;

class PlotsmithEscape : public plotsmith_driver::ProgramSteps {};

const PopUpManager::PopUpRequest* shownPopUp() {
  return g_rigworkPopUpManager != nullptr ? g_rigworkPopUpManager->getShown() : nullptr;
}

TEST_F(PlotsmithEscape, NeverEndsTheProgramFromABoxAPopUpOrTheView) {
  uint64_t uMark = 0;
  bool bHeld = false;
  MyGUI::Widget* pSearch = nullptr;
  // Escape held over a few frames, as a finger holds it: both its key event and its state in the
  // frames' key table are seen.
  const auto escape = [&](PlotsmithStandalone& app) {
    uMark = app.getRenderedFrames();
    drive::key(SDL_SCANCODE_ESCAPE, SDLK_ESCAPE, true);
    bHeld = true;
  };
  // Enough frames after the key for a quit to have ended the run.
  const auto later = [&](PlotsmithStandalone& app) {
    if (bHeld && app.getRenderedFrames() > uMark + 3) {
      drive::key(SDL_SCANCODE_ESCAPE, SDLK_ESCAPE, false);
      bHeld = false;
    }
    return !bHeld && app.getRenderedFrames() > uMark + 20 && app.getCore()->m_bRunning;
  };
  runSteps({
      {"the library's search box is shown",
       [&](PlotsmithStandalone& app) {
         plotsmith::AssetLibraryWindow* pLibrary = app.getCore()->m_pInterface->m_pAssetLibraryWindow.get();
         pSearch = pLibrary != nullptr ? pLibrary->getSearchBox() : nullptr;
         return app.getRenderedFrames() > 5 && pSearch != nullptr && pSearch->getInheritedVisible();
       },
       [&](PlotsmithStandalone&) {
         drive::focus();
         drive::click(drive::middle(pSearch).left, drive::middle(pSearch).top);
       }},
      {"the search box has the keys",
       [&](PlotsmithStandalone&) {
         return MyGUI::InputManager::getInstance().getKeyFocusWidget() == pSearch;
       },
       escape},
      {"Escape in the box leaves the program running", later,
       [](PlotsmithStandalone&) {
         g_rigworkPopUpManager->postYesNo(
             "#{MENU_YN_TITLE_ARE_YOU_SURE}", "Keep going?", [] {}, [] {});
       }},
      {"the pop-up is shown", [](PlotsmithStandalone&) { return shownPopUp() != nullptr; }, escape},
      {"Escape over the pop-up leaves the program running", later,
       [](PlotsmithStandalone&) {
         // Whatever Escape did to the pop-up, it is answered now.
         if (MyGUI::Widget* pNo = drive::visible("No"))
           drive::click(drive::middle(pNo).left, drive::middle(pNo).top);
       }},
      {"the pop-up is answered", [](PlotsmithStandalone&) { return shownPopUp() == nullptr; },
       [](PlotsmithStandalone& app) {
         // A click on the view takes the keys from any box.
         const EditorCamera& camera = app.getCore()->getCamera();
         drive::click(int(camera.m_fViewportWidth / 2), int(camera.m_fViewportHeight / 2));
       }},
      {"nothing holds the keys",
       [](PlotsmithStandalone&) { return MyGUI::InputManager::getInstance().getKeyFocusWidget() == nullptr; },
       escape},
      {"Escape over the view leaves the program running", later, [](PlotsmithStandalone&) {}},
  });
}

} // namespace

} // namespace plotsmith_escape_test
