// What the GUI additions give the Plotsmith program, in its real window: the GUI finds the files
// of the challenge and survival data's GUI folders and of the user's font cache by name, with the
// two data roots' GUI configuration files present; and the ground material window's cells name
// their material in the window's own tool tip beside the resting pointer, which leaving the cell
// hides.
#include "Boltvale/program/MenuDriver.h"
#include "MyGuiCommon/EditorToolTip.h"
#include "MyGuiCommon/WidgetLayout.h"
#include "Plotsmith/PlotsmithDriver.h"
#include "PlotsmithCommon/GroundWindows.h"
#include "PlotsmithCommon/Plotsmith.h"
#include "PlotsmithCommon/PlotsmithInterface.h"
#include "core/io/PathGlobals.h"
#include "gui/GuiSystemManager.h"

#include <MyGUI.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace plotsmith_gui_additions_test {

namespace {

using plotsmith_driver::cellsOf;
using plotsmith_driver::shellDrawn;
using plotsmith_driver::takeShell;

class PlotsmithGuiAdditions : public plotsmith_driver::ProgramSteps {};

TEST_F(PlotsmithGuiAdditions, TheChallengeAndSurvivalGuiFoldersAndTheUsersFontsAreFoundByName) {
  struct Case {
    const char* szName;
    const char* szFolder; // where it must be found (a part of its path)
  };
  const Case arrCases[] = {
      {"Hud_ChallengeHud.layout", "ChallengeData/Gui/Layouts"},
      {"gui_camera_frame.png", "ChallengeData/Gui/Textures"},
      {"GuiConfigChallenge.xml", "ChallengeData/Gui"},
      {"GuiConfigSurvival.xml", "Survival/Gui"},
  };
  std::vector<std::string> vecFound;
  bool bFontFound = false;
  std::string sFontFolder;
  runSteps({
      {"the shell drawn", shellDrawn,
       [&](PlotsmithStandalone& app) {
         takeShell(app);
         ASSERT_NE(g_rigworkGuiSystemManager, nullptr);
         for (const Case& c : arrCases) {
           bool bFound = false;
           const std::string sPath = g_rigworkGuiSystemManager->resolveGuiFilePath(c.szName, bFound);
           vecFound.push_back(bFound ? sPath : std::string());
         }
         // A font rendered for this user lies in the cache's "Fonts".
         sFontFolder = g_sFontCachePath;
         std::filesystem::create_directories(sFontFolder);
         std::ofstream(std::filesystem::path(sFontFolder) / "probe_rendered_font.ttf") << "probe";
         bFontFound = MyGUI::DataManager::getInstance().isDataExist("probe_rendered_font.ttf");
       }},
  });
  ASSERT_EQ(vecFound.size(), std::size(arrCases));
  for (size_t u = 0; u < vecFound.size(); ++u)
    EXPECT_NE(vecFound[u].find(arrCases[u].szFolder), std::string::npos)
        << arrCases[u].szName << " found at '" << vecFound[u] << "'";
  EXPECT_FALSE(sFontFolder.empty());
  EXPECT_TRUE(bFontFound) << "the user's font cache " << sFontFolder << " is a GUI folder";
}

plotsmith::GroundMaterialWindow* materialWindow(PlotsmithStandalone& app) {
  return app.getCore()->m_pInterface->m_pGroundMaterialWindow.get();
}

bool toolTipShown(PlotsmithStandalone& app) {
  const LayoutToolTip* pTip = materialWindow(app)->getToolTip();
  return pTip != nullptr && pTip->mRoot != nullptr && pTip->mRoot->getInheritedVisible();
}

TEST_F(PlotsmithGuiAdditions, AGroundMaterialCellNamesItsMaterialInTheWindowsOwnToolTip) {
  MyGUI::IntPoint cell{0, 0}, view{0, 0};
  std::string sShown, sExpected;
  MyGUI::IntPoint tipAt{0, 0};
  bool bEditorTipShown = true;
  runSteps({
      {"the shell drawn", shellDrawn,
       [&](PlotsmithStandalone& app) {
         takeShell(app);
         view = MyGUI::IntPoint(int(app.getCamera().m_fViewportWidth) / 2,
                                int(app.getCamera().m_fViewportHeight) / 2);
         // The material tool, chosen by its key over the view.
         menu_driver::moveTo(view.left, view.top);
         menu_driver::tap(SDL_SCANCODE_3, SDLK_3);
       }},
      {"the material window shown",
       [](PlotsmithStandalone& app) {
         return app.getCore()->getToolState().uToolMode == 1 && materialWindow(app) != nullptr &&
                materialWindow(app)->isVisible();
       },
       [](PlotsmithStandalone& app) { materialWindow(app)->getSetBox()->setValueFromText("Standard"); }},
      {"the set's cells shown",
       [](PlotsmithStandalone& app) { return cellsOf(*materialWindow(app)->getItems()).size() == 2; },
       [&](PlotsmithStandalone& app) {
         MyGUI::Widget* pCell = cellsOf(*materialWindow(app)->getItems())[1];
         sExpected = " " + materialWindow(app)->getItemNames()[1] + " ";
         cell = menu_driver::middle(pCell);
         // The pointer comes to rest on the cell.
         menu_driver::moveTo(cell.left - 3, cell.top);
         menu_driver::moveTo(cell.left, cell.top);
       }},
      {"the tool tip shown beside the pointer", toolTipShown,
       [&](PlotsmithStandalone& app) {
         const LayoutToolTip* pTip = materialWindow(app)->getToolTip();
         sShown = pTip->mText != nullptr ? pTip->mText->getCaption().asUTF8() : std::string();
         tipAt = pTip->mRoot->getAbsolutePosition();
         EditorToolTip* pEditorTip = EditorToolTip::get();
         bEditorTipShown = pEditorTip != nullptr && pEditorTip->mTextBox != nullptr &&
                           pEditorTip->mTextBox->getInheritedVisible();
         menu_driver::moveTo(view.left, view.top);
       }},
      {"the tool tip hidden once the pointer left the cell",
       [](PlotsmithStandalone& app) { return !toolTipShown(app); }, [](PlotsmithStandalone&) {}},
  });
  EXPECT_FALSE(sExpected.empty());
  EXPECT_EQ(sShown, sExpected);
  EXPECT_NEAR(tipAt.left, cell.left + 20, 8) << "just right of the pointer";
  EXPECT_NEAR(tipAt.top, cell.top + 24, 8) << "just below the pointer";
  EXPECT_FALSE(bEditorTipShown) << "the cells' names are the window's own tool tip's, not the editor's";
}

} // namespace

} // namespace plotsmith_gui_additions_test
