// Save As through the window under the name of another of the user's tiles: the program asks
// before the other tile is written over; No keeps that tile's file and the document as it was,
// Yes writes it.
#include "Boltvale/program/MenuDriver.h"
#include "PlotsmithCommon/EditorTerrainSurface.h"
#include "PlotsmithCommon/PlotsmithInterface.h"
#include "PlotsmithCommon/Tile.h"
#include "PlotsmithDriver.h"
#include "core/io/DirectoryManager.h"
#include "gui/PopUpManager.h"

#include <MyGUI.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace plotsmith_save_as_program_test {

namespace {

using namespace plotsmith_driver;

// Drives one run of the editor through a list of steps, each a label, a condition to wait for and
// an action. A first tile is saved as "hill", a second document with different ground is made, and
// Save As is sent twice to the taken name, answered first with No and then with Yes. The actions
// store file contents, paths and flags in locals of the test, which are compared once runSteps()
// has returned.
class PlotsmithSaveAs : public ProgramSteps {};

// Null stands both for no manager and for no pop-up on screen, so the steps use it as the sign
// that a question has been closed.
const PopUpManager::PopUpRequest* popUp() {
  return g_rigworkPopUpManager != nullptr ? g_rigworkPopUpManager->getShown() : nullptr;
}

// The search starts at the current pop-up's root, so a widget of the same name elsewhere in the
// shell can't be found by mistake.
MyGUI::Widget* popUpWidget(const char* szName) {
  MyGUI::Widget* pRoot = g_rigworkPopUpManager != nullptr ? g_rigworkPopUpManager->getCurrentRoot() : nullptr;
  return pRoot != nullptr ? pRoot->findWidget(szName) : nullptr;
}

// The lookup is checked before the click because middle() needs a widget; a failed check leaves
// only this helper.
void clickPopUp(const char* szName) {
  MyGUI::Widget* pButton = popUpWidget(szName);
  ASSERT_NE(pButton, nullptr) << szName;
  menu_driver::click(menu_driver::middle(pButton).left, menu_driver::middle(pButton).top);
}

// Reads the file on disk and not the open document, so it shows what was really written. A file
// that can't be opened gives an empty string.
std::string fileText(const std::string& sDataPath) {
  std::ifstream file(DirectoryManager::resolvePath(sDataPath), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), {});
}

TEST_F(PlotsmithSaveAs, SaveAsOverAnotherOfTheUsersTilesAsksFirst) {
  std::string sHill, sHillBytes, sQuestion, sAfterNo, sPathAfterNo, sPathAfterYes;
  bool bUnsavedAfterNo = false;
  // The Save As prompt, the name typed and accepted.
  const auto saveAsHill = [](PlotsmithStandalone& app) { app.getCore()->m_pInterface->openSaveAsPrompt(); };
  const auto nameAsked = [](PlotsmithStandalone&) {
    return popUp() != nullptr && popUp()->iKind == PopUpManager::Kind_TextInput && popUpWidget("Input");
  };
  const auto typeHill = [](PlotsmithStandalone&) {
    MyGUI::Widget* pInput = popUpWidget("Input");
    menu_driver::click(menu_driver::middle(pInput).left, menu_driver::middle(pInput).top);
    menu_driver::type("hill");
  };
  const auto typed = [](PlotsmithStandalone&) {
    // The whole caption must match, so Ok is not clicked while letters are still on their way.
    return menu_driver::caption(popUpWidget("Input")) == "hill";
  };
  const auto questionShown = [](PlotsmithStandalone&) {
    return popUp() != nullptr && popUp()->iKind == PopUpManager::Kind_YesNo && popUpWidget("No") != nullptr;
  };
  runSteps({
      {"the shell drawn", shellDrawn,
       [&](PlotsmithStandalone& app) {
         plotsmith::Plotsmith& core = takeShell(app);
         // The first tile is raised by 2 and the later one lowered by 3, so their files differ and
         // the bytes tell which document was written last.
         core.getSurface().adjustHeight(2.0f, {20.0f, 20.0f, 6.0f, 1.0f, nullptr});
         core.m_changes.bUndoSnapshotRequested = true;
         // Saved by a direct call, not through the prompt, so the pop-ups seen later all belong to
         // the second document.
         ASSERT_TRUE(core.saveTileAs("hill"));
         sHill = core.getTile().getPath();
         sHillBytes = fileText(sHill);
         core.newDocument({2, 2, 0});
         core.getSurface().adjustHeight(-3.0f, {30.0f, 30.0f, 6.0f, 1.0f, nullptr});
         core.m_changes.bUndoSnapshotRequested = true;
         saveAsHill(app);
       }},
      {"the name asked", nameAsked, typeHill},
      {"the name typed", typed, [](PlotsmithStandalone&) { clickPopUp("Ok"); }},
      {"the overwrite asked", questionShown,
       [&](PlotsmithStandalone& app) {
         // Copied before No is clicked, as the request is gone once the pop-up closes.
         sQuestion = popUp()->sMessage;
         keepShot(readShot(app), "issue101-save-as-over-a-tile");
         clickPopUp("No");
       }},
      {"the answer No taken", [](PlotsmithStandalone&) { return popUp() == nullptr; },
       [&](PlotsmithStandalone& app) {
         // All three values are taken before the prompt opens again, so they show the effect of No
         // alone.
         sAfterNo = fileText(sHill);
         sPathAfterNo = app.getCore()->getTile().getPath();
         bUnsavedAfterNo = app.getCore()->getTile().hasUnsavedChanges();
         saveAsHill(app);
       }},
      {"the name asked again", nameAsked, typeHill},
      {"the name typed again", typed, [](PlotsmithStandalone&) { clickPopUp("Ok"); }},
      {"the overwrite asked again", questionShown, [](PlotsmithStandalone&) { clickPopUp("Yes"); }},
      {"the tile written",
       [&](PlotsmithStandalone& app) {
         // A closed pop-up alone would not prove the save: the document must also have taken over
         // the other tile's path.
         return popUp() == nullptr && app.getCore()->getTile().getPath() == sHill;
       },
       [&](PlotsmithStandalone& app) { sPathAfterYes = app.getCore()->getTile().getPath(); }},
  });
  EXPECT_EQ(sQuestion, "There is already a tile with the name 'hill' do you want to overwrite it?");
  EXPECT_EQ(sAfterNo, sHillBytes) << "the other tile was written over before the user answered";
  // The second document was never saved, so an empty path means that No did not give it the name.
  EXPECT_EQ(sPathAfterNo, "") << "No left the document unnamed";
  EXPECT_TRUE(bUnsavedAfterNo);
  EXPECT_EQ(sPathAfterYes, sHill);
  EXPECT_NE(fileText(sHill), sHillBytes) << "Yes wrote the document over the tile";
}

} // namespace

} // namespace plotsmith_save_as_program_test
