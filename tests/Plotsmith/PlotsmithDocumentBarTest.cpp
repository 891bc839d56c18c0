// The document bar of the Plotsmith program, driven through its real window: "Back" walks a stack of
// nested prefabs back to the tile they were opened from.
#include "Boltvale/program/MenuDriver.h"
#include "Plotsmith/PlotsmithDriver.h"
#include "PlotsmithCommon/Entities.h"
#include "PlotsmithCommon/Plotsmith.h"
#include "PlotsmithCommon/PlotsmithInterface.h"
#include "PlotsmithCommon/Tile.h"
#include "core/io/DirectoryManager.h"

#include <MyGUI.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace plotsmith_document_bar_test {

namespace {

using plotsmith_driver::shellDrawn;
using plotsmith_driver::takeShell;

// An empty fixture over ProgramSteps, whose m_dir holds the files this test saves.
class PlotsmithDocumentBar : public plotsmith_driver::ProgramSteps {};

// The "Back" button of the document bar, when it shows.
MyGUI::Widget* backButton(PlotsmithStandalone& app) {
  MyGUI::Widget* pBar = app.getCore()->m_pInterface->m_pRightMenuBar;
  MyGUI::Widget* pFound = nullptr;
  // Visibility and enabling are asked with the parents included, so a button in a disabled bar
  // counts as absent. The callback returns false once a button is found.
  menu_driver::forEachShown(pBar, [&](MyGUI::Widget* pWidget) {
    if (pWidget->getName() == "Back" && pWidget->getInheritedVisible() && pWidget->getInheritedEnabled())
      pFound = pWidget;
    return pFound == nullptr;
  });
  return pFound;
}

bool clickBack(PlotsmithStandalone& app) {
  MyGUI::Widget* pBack = backButton(app);
  // Without a button nothing is clicked. The steps below can ignore the result, because their
  // ready has found the button in the same frame.
  if (pBack == nullptr) return false;
  const MyGUI::IntPoint point = menu_driver::middle(pBack);
  menu_driver::click(point.left, point.top);
  return true;
}

bool showing(PlotsmithStandalone& app, const std::string& sPath) {
  // The document is checked first, so the tile is not asked for while none is open. The path is
  // compared in its keyed form, such as "$BAR_DATA/root.tile", not as a folder on disk.
  return app.getCore()->hasDocument() && app.getCore()->getTile().getPath() == sPath;
}

TEST_F(PlotsmithDocumentBar, BackWalksNestedPrefabsBackToTheTile) {
  const std::filesystem::path folder = m_dir / "bar";
  std::filesystem::create_directories(folder);
  const std::string sTile = "$BAR_DATA/root.tile", sOuter = "$BAR_DATA/outer.prefab",
                    sInner = "$BAR_DATA/inner.prefab";
  // Gets one list of paths from each of the last three steps, so a run that stalls leaves it short
  // and fails the comparison at the end.
  std::vector<std::vector<std::string>> vecStacks;
  runSteps({
      {"the shell drawn", shellDrawn,
       [&](PlotsmithStandalone& app) {
         plotsmith::Plotsmith& core = takeShell(app);
         // Comes before the saves and opens, whose paths all begin with this key.
         ASSERT_TRUE(DirectoryManager::addKey("$BAR_DATA", folder.string()));
         // Both prefabs are written first, so that the files are there to open later.
         for (const std::string& sPrefab : {sInner, sOuter}) {
           core.newDocument({1, 1, 1});
           ASSERT_TRUE(core.savePrefab(sPrefab));
         }
         // Made last, so the tile is the current document when the prefabs are opened and becomes
         // the bottom of the stack.
         core.newDocument({1, 1, 0});
         ASSERT_TRUE(core.saveTile("root", "$BAR_DATA"));
         // The order sets the nesting: outer over the tile, then inner over outer. The next step
         // waits until the inner one is showing.
         core.requestOpen(sOuter, false);
         core.requestOpen(sInner, false);
       }},
      {"the inner prefab on screen and Back shown",
       [&](PlotsmithStandalone& app) { return showing(app, sInner) && backButton(app) != nullptr; },
       [&](PlotsmithStandalone& app) {
         // The stack is noted before the click, which is about to change it.
         vecStacks.push_back(app.getCore()->getDocumentPaths());
         clickBack(app);
       }},
      {"back on the outer prefab",
       [&](PlotsmithStandalone& app) { return showing(app, sOuter) && backButton(app) != nullptr; },
       [&](PlotsmithStandalone& app) {
         vecStacks.push_back(app.getCore()->getDocumentPaths());
         clickBack(app);
       }},
      {"back on the tile", [&](PlotsmithStandalone& app) { return showing(app, sTile); },
       [&](PlotsmithStandalone& app) { vecStacks.push_back(app.getCore()->getDocumentPaths()); }},
  });
  // The key was registered through a static call and points into this test's own folder, so it is
  // taken out again once the program has ended.
  DirectoryManager::removeKey("$BAR_DATA");
  // Each list runs from the tile upwards, and each Back drops the last path: three, then two, then
  // the tile alone.
  const std::vector<std::vector<std::string>> expected = {{sTile, sOuter, sInner}, {sTile, sOuter}, {sTile}};
  EXPECT_EQ(vecStacks, expected);
}

} // namespace

} // namespace plotsmith_document_bar_test
