// The Plotsmith program's interface shell through its real window on the offscreen video driver,
// driven by SDL pointer and key events: the menu bar and the tool bar are drawn along the top, a
// tool button changes the editor's tool, a selected node shows its rows in the properties window,
// a typed Position moves it and Ctrl+Z takes the move back, a new name typed there shows in the
// outliner, a click on the outliner's row selects the node in the view, and Help opens the help
// window over the dimmed editor. Each step waits for
// what the one before it must have done, so any machine speed passes.
#include "Boltvale/program/MenuDriver.h"
#include "MyGuiCommon/DynamicDataView.h"
#include "MyGuiCommon/EditorMenu.h"
#include "MyGuiCommon/EditorWindow.h"
#include "MyGuiCommon/WidgetLayout.h"
#include "Plotsmith/PlotsmithDriver.h"
#include "Plotsmith/PlotsmithOptions.h"
#include "Plotsmith/PlotsmithStandalone.h"
#include "PlotsmithCommon/CameraViewRenderer.h"
#include "PlotsmithCommon/CameraWindow.h"
#include "PlotsmithCommon/Entities.h"
#include "PlotsmithCommon/EntityCreateArgs.h"
#include "PlotsmithCommon/EntityParams.h"
#include "PlotsmithCommon/OutlinerWindow.h"
#include "PlotsmithCommon/Plotsmith.h"
#include "PlotsmithCommon/PlotsmithInterface.h"
#include "PlotsmithCommon/PlotsmithMenuState.h"
#include "PlotsmithCommon/PropertiesWindow.h"
#include "PlotsmithCommon/StatisticsOverlay.h"
#include "PlotsmithCommon/Tile.h"
#include "bootstrap/CommandLineUtil.h"
#include "core/dd/DynamicData.h"
#include "renderer/Renderer.h"
#include "support/BackBufferReadBack.h"
#include "support/TempDir.h"

#include <MyGUI.h>
#include <glm/gtc/quaternion.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace plotsmith_shell_window_test {

namespace {

namespace fs = std::filesystem;

using plotsmith_driver::keepShot;
using plotsmith_driver::readShot;
using plotsmith_driver::Shot;

using plotsmith_driver::bright;
using plotsmith_driver::clickInto;
using plotsmith_driver::hasKeyFocus;
using plotsmith_driver::rowBox;
using plotsmith_driver::typeInFocus;
// The tool bar's orange (the active tool) and grey (the others).
bool orange(int r, int g, int b) { return r > 200 && g > 150 && g < 230 && b < 120; }

// The select area of the data view's row of that path key, or null.
MyGUI::Widget* rowArea(const DynamicDataView* pView, uint64_t uKey) {
  // Null is passed on as "no row yet", which lets a waiting step ask before the view exists.
  if (pView == nullptr) return nullptr;
  for (MyGUI::Widget* pRow : pView->m_vecRows) {
    // With false, MyGUI returns null for a widget whose user data is missing or of another type,
    // where the default would throw. Hence the null check that follows.
    const auto* pData = pRow->getUserData<DynamicDataView::WidgetUserData>(false);
    if (pData != nullptr && pData->key == uKey) return pRow;
  }
  return nullptr;
}

// Takes the first entity of the node type, so it names the right one only while a test keeps a
// single node in the tile. With no node it returns an empty entity, and callers ask exists()
// before they use its type.
plotsmith::Entity onlyNode(plotsmith::Plotsmith& core) {
  for (const plotsmith::Entity& entity : core.m_pEntities->getEntities())
    if (entity.type->getTypeId() == plotsmith::EntityTypeId_Node) return entity;
  return {};
}

// The tests give runSteps() a list of steps: a label, a condition to wait for and the action that
// follows it. Pictures and measurements are kept in locals captured by reference, because the
// conditions and actions run inside runSteps() and the values are mainly judged after it returns.
// A condition must cope with widgets and entities that don't exist yet.
class PlotsmithShellWindow : public plotsmith_driver::ProgramSteps {};

TEST_F(PlotsmithShellWindow, MenusToolsPropertiesAndOutlinerDriveTheEditor) {
  Shot shell, properties, outliner, help;
  // Shares of pixels that pass a colour test. They start at 0, so a measurement that was not taken
  // fails its check for a minimum.
  double fMenuText = 0.0, fToolIcons = 0.0, fAssetOrange = 0.0, fHeightOrange = 0.0, fHeightOrangeLater = 0.0;
  double fPropertiesText = 0.0, fOutlinerText = 0.0, fHelpText = 0.0;
  bool bRowsShown = false;
  std::string sRowName;
  // Uses getCore() without a check, so it may be called only once the core is known to exist.
  const auto shellOf = [](PlotsmithStandalone& app) { return app.getCore()->m_pInterface.get(); };
  runSteps({
      {"the shell drawn",
       [&](PlotsmithStandalone& app) {
         // The core is tested first because shellOf() dereferences it. The frame count makes sure
         // that the shell has been drawn several times and not merely built.
         return app.getCore() != nullptr && shellOf(app)->isBuilt() && app.getRenderedFrames() > 10 &&
                menu_driver::visible("File") != nullptr && menu_driver::visible("Height") != nullptr;
       },
       [&](PlotsmithStandalone& app) {
         menu_driver::focus();
         shell = readShot(app);
         keepShot(shell, "h184-shell");
         fMenuText = shell.share(menu_driver::visible("File"), bright);
         fToolIcons = shell.share(shellOf(app)->m_pCenterMenuBar, bright);
         // Both buttons are measured before the click: the entity tool is active at the start,
         // which makes this the comparison for the Height button later.
         fAssetOrange = shell.share(menu_driver::visible("Asset"), orange);
         fHeightOrange = shell.share(menu_driver::visible("Height"), orange);
         menu_driver::clickWidget("Height");
       }},
      {"the height tool",
       [](PlotsmithStandalone& app) { return app.getCore()->getToolState().uToolMode == 0; },
       [&](PlotsmithStandalone&) {}},
      {"the height button lit",
       [&](PlotsmithStandalone& app) {
         // The tool mode has already changed in the step before, but the picture may lag behind
         // it, so a new one is read at each check. The share that ends the wait is also the one
         // compared after the run.
         const Shot shot = readShot(app);
         fHeightOrangeLater = shot.share(menu_driver::visible("Height"), orange);
         return fHeightOrangeLater > 0.01;
       },
       [](PlotsmithStandalone&) { menu_driver::clickWidget("Asset"); }},
      {"the entity tool",
       [](PlotsmithStandalone& app) { return app.getCore()->getToolState().uToolMode == 4; },
       [](PlotsmithStandalone& app) {
         plotsmith::Plotsmith& core = *app.getCore();
         plotsmith::ParamList params;
         // Named "pond" so that the later "lake" can only come from the typed name.
         std::shared_ptr<plotsmith::IParam> pName =
             plotsmith::createParam("name", plotsmith::ParamType::String, Json::Value("pond"));
         params.push_back(pName);
         // x starts at 10: the typed 12 must replace it and the undo must bring it back.
         plotsmith::EntityCreateArgs args = plotsmith::EntityCreateArgs::makeNode(
             Transform(Vec3(10.0f, 10.0f, 2.0f), Quat(1, 0, 0, 0), Vec3(1.0f)), {"WATER"}, params);
         // The new node is selected so that the properties window has rows to show.
         core.m_pEntities->selectEntity(core.m_pEntities->createEntity(args), false);
         // As a placement from the library does, the new node asks for an undo state.
         core.requestUndoSnapshot(plotsmith::ChangeFlag::Entities);
       }},
      {"the node's rows",
       [&](PlotsmithStandalone& app) {
         // The panel can still be missing, so it is checked before its layout is used. Both rows
         // are waited for, as the steps below type into each of them.
         plotsmith::PropertiesWindow* pPanel = shellOf(app)->m_pPropertiesWindow.get();
         // The placed node is an undo state of its own before it is moved.
         return app.getCore()->getTile().getHistory().size() >= 2 && pPanel != nullptr &&
                pPanel->getWindow()->getInheritedVisible() &&
                rowBox(pPanel->getLayout(), "Position", "edit1") != nullptr &&
                rowBox(pPanel->getLayout(), "Name", "edit") != nullptr;
       },
       [&](PlotsmithStandalone& app) {
         bRowsShown = true;
         plotsmith::PropertiesWindow* pPanel = shellOf(app)->m_pPropertiesWindow.get();
         properties = readShot(app);
         keepShot(properties, "h184-properties");
         // Measured while the node is selected, so the share covers its rows.
         fPropertiesText = properties.share(pPanel->getWindow(), bright);
         // edit1 holds x: the step after the typing looks for the new value there.
         clickInto(rowBox(pPanel->getLayout(), "Position", "edit1"));
       }},
      {"the Position box focused",
       [&](PlotsmithStandalone& app) {
         // The typed keys go to whichever widget has the focus, so typing before the box has it
         // would lose them or send them elsewhere.
         return hasKeyFocus(rowBox(shellOf(app)->m_pPropertiesWindow->getLayout(), "Position", "edit1"));
       },
       [](PlotsmithStandalone&) { typeInFocus("12"); }},
      {"the node moved to x 12",
       [](PlotsmithStandalone& app) {
         // exists() comes before the type is used, because onlyNode() may return an empty entity.
         // The position is compared with a small tolerance, as it went through text and float.
         const plotsmith::Entity node = onlyNode(*app.getCore());
         return node.exists() && std::abs(node.type->getTransform(node.id).getPosition().x - 12.0f) < 1e-4f;
       },
       [](PlotsmithStandalone&) {}},
      {"the move recorded",
       [](PlotsmithStandalone& app) {
         // Moving the node and recording the move are separate events, and an undo sent between
         // them would take back the placement instead. Three states are needed, with the newest
         // one current: size 3 and current 2. No text box may hold the focus either, so that the
         // keys are meant for the editor.
         const plotsmith::Tile& tile = app.getCore()->getTile();
         return tile.getHistory().size() >= 3 && tile.getCurrent() + 1 == tile.getHistory().size() &&
                !MyGUI::InputManager::getInstance().getKeyFocusWidget();
       },
       [](PlotsmithStandalone&) {
         // Sent as a keyboard would: Ctrl goes down first and up last, and both Z events carry it
         // as their modifier.
         menu_driver::key(SDL_SCANCODE_LCTRL, SDLK_LCTRL, true, KMOD_LCTRL);
         menu_driver::key(SDL_SCANCODE_Z, SDLK_z, true, KMOD_LCTRL);
         menu_driver::key(SDL_SCANCODE_Z, SDLK_z, false, KMOD_LCTRL);
         menu_driver::key(SDL_SCANCODE_LCTRL, SDLK_LCTRL, false);
       }},
      {"the move undone",
       [](PlotsmithStandalone& app) {
         // Only x is compared, back at the 10 it was created with.
         const plotsmith::Entity node = onlyNode(*app.getCore());
         return node.exists() && std::abs(node.type->getTransform(node.id).getPosition().x - 10.0f) < 1e-4f;
       },
       [](PlotsmithStandalone& app) {
         plotsmith::Plotsmith& core = *app.getCore();
         // Selected again by hand, so the next steps don't depend on whether an undo keeps the
         // selection.
         core.m_pEntities->selectEntity(onlyNode(core), false);
       }},
      {"the name row again",
       [&](PlotsmithStandalone& app) {
         // The shown entity is compared as well, since a Name row alone could still belong to what
         // the panel showed before.
         plotsmith::PropertiesWindow* pPanel = shellOf(app)->m_pPropertiesWindow.get();
         return pPanel->getShownEntity() == onlyNode(*app.getCore()) &&
                rowBox(pPanel->getLayout(), "Name", "edit") != nullptr;
       },
       [&](PlotsmithStandalone& app) {
         clickInto(rowBox(shellOf(app)->m_pPropertiesWindow->getLayout(), "Name", "edit"));
       }},
      {"the Name box focused",
       [&](PlotsmithStandalone& app) {
         return hasKeyFocus(rowBox(shellOf(app)->m_pPropertiesWindow->getLayout(), "Name", "edit"));
       },
       [](PlotsmithStandalone&) { typeInFocus("lake"); }},
      {"the new name in the outliner",
       [&](PlotsmithStandalone& app) {
         // The name has to arrive twice: first in the node itself, then in the outliner's own
         // data. Until both are there the step returns false and is asked again.
         plotsmith::OutlinerWindow* pOutliner = shellOf(app)->m_pOutlinerWindow.get();
         const plotsmith::Entity node = onlyNode(*app.getCore());
         if (pOutliner == nullptr || !node.exists() ||
             node.type->getName(node.id).find("lake") == std::string::npos)
           return false;
         const uint64_t uRow = pOutliner->rowOf(node.id);
         // A node that the outliner has not listed yet has no row, and its key must not be used
         // for the lookup.
         if (uRow == plotsmith::OutlinerWindow::kNoEntry) return false;
         const DynamicData::Value& row = pOutliner->getData().findByPath(uRow);
         const DynamicData::Object* pRow = row.getObject();
         if (pRow == nullptr) return false;
         // Kept outside the step so that the check after the run can print the text that was
         // found.
         sRowName = pRow->find(DynamicData::nameHash("name")).asString("");
         // A search and not a comparison, so the row may show more than the bare name.
         return sRowName.find("lake") != std::string::npos;
       },
       [&](PlotsmithStandalone& app) {
         outliner = readShot(app);
         keepShot(outliner, "h184-outliner");
         fOutlinerText = outliner.share(shellOf(app)->m_pOutlinerWindow->getWindow(), bright);
         // Cleared so that the selection seen later can only come from the click on the row.
         app.getCore()->m_pEntities->clearSelection();
       }},
      {"the outliner's row shown",
       [&](PlotsmithStandalone& app) {
         plotsmith::OutlinerWindow* pOutliner = shellOf(app)->m_pOutlinerWindow.get();
         // The list's data can hold the node before a visible widget stands for it, so the widget
         // itself is waited for. An empty selection proves that the clearing has taken effect.
         MyGUI::Widget* pRow = rowArea(pOutliner->getList(), pOutliner->rowOf(onlyNode(*app.getCore()).id));
         return app.getCore()->m_pEntities->getSelection().empty() && pRow != nullptr &&
                pRow->getInheritedVisible();
       },
       [&](PlotsmithStandalone& app) {
         plotsmith::OutlinerWindow* pOutliner = shellOf(app)->m_pOutlinerWindow.get();
         // The row is looked up again for the click, not kept from the condition, so the point
         // fits the widget that stands there now.
         const MyGUI::IntPoint point = menu_driver::middle(
             rowArea(pOutliner->getList(), pOutliner->rowOf(onlyNode(*app.getCore()).id)));
         menu_driver::click(point.left, point.top);
       }},
      {"the node selected in the view",
       [](PlotsmithStandalone& app) {
         // Exactly one entity, and the right one: a click that added to a selection or hit another
         // row would not end the wait.
         const std::vector<plotsmith::Entity>& vecSelection = app.getCore()->m_pEntities->getSelection();
         return vecSelection.size() == 1 && vecSelection[0] == onlyNode(*app.getCore());
       },
       [](PlotsmithStandalone&) { menu_driver::clickWidget("Help"); }},
      {"the help window over the backdrop",
       [&](PlotsmithStandalone& app) {
         // The number of pages is part of the condition, so adding or removing a help page means
         // changing the 8 here.
         plotsmith::PlotsmithInterface* pShell = shellOf(app);
         return pShell->m_pBackdrop->getVisible() && pShell->m_pHelpWindowFrame->getInheritedVisible() &&
                pShell->m_vecHelpPages.size() == 8;
       },
       [&](PlotsmithStandalone& app) {
         help = readShot(app);
         keepShot(help, "h184-help");
         // The first page, "Camera", under the page bar.
         MyGUI::Widget* pPage = shellOf(app)->m_vecHelpPages.front();
         // A hidden first page counts as 0, so whatever is drawn in its place can't pass for its
         // text.
         fHelpText = pPage->getInheritedVisible() ? help.share(pPage, bright) : 0.0;
       }},
  });
  EXPECT_GT(fMenuText, 0.02) << "the File entry's caption";
  EXPECT_GT(fToolIcons, 0.05) << "the tool bar's icons";
  EXPECT_GT(fAssetOrange, 0.02) << "the active entity tool in orange";
  // Read together with the check that follows: less than half a percent of orange before the click
  // and more than one percent after it, so the button must have changed.
  EXPECT_LT(fHeightOrange, 0.005) << "the other tools in grey";
  EXPECT_GT(fHeightOrangeLater, 0.01);
  EXPECT_TRUE(bRowsShown);
  EXPECT_GT(fPropertiesText, 0.005) << "the node's rows drawn";
  EXPECT_GT(fOutlinerText, 0.001) << "the outliner's rows drawn";
  EXPECT_NE(sRowName.find("lake"), std::string::npos) << sRowName;
  EXPECT_GT(fHelpText, 0.005) << "the help window's first page drawn";
}

// Editor > Show Grid puts the tile's grid in and takes it away again, its entry checked while the
// grid shows.
TEST_F(PlotsmithShellWindow, ShowGridInTheEditorMenuPutsTheGridInAndTakesItAway) {
  // Asks for the grid entity itself, while the next helper asks for the menu's check mark. The
  // steps require both to agree, so neither can change without the other.
  const auto shown = [](PlotsmithStandalone& app) { return app.getCore()->getGridEntity().exists(); };
  const auto checked = [](PlotsmithStandalone& app) {
    return plotsmith::computeMenuState(*app.getCore()).bShowGridChecked;
  };
  const auto openEditorMenu = [](PlotsmithStandalone&) { menu_driver::clickWidget("Editor"); };
  // The entry can be clicked only while its menu is open, so each click on it follows a step that
  // waits for this.
  const auto entryShown = [](PlotsmithStandalone&) { return menu_driver::visible("Show Grid") != nullptr; };
  const auto clickEntry = [](PlotsmithStandalone&) { menu_driver::clickWidget("Show Grid"); };
  runSteps({
      {"the shell drawn",
       [&](PlotsmithStandalone& app) {
         // The grid must be absent at the start, or the first click would take it away instead of
         // putting it in.
         return app.getCore() != nullptr && app.getCore()->m_pInterface->isBuilt() &&
                app.getRenderedFrames() > 10 && menu_driver::visible("Editor") != nullptr && !shown(app);
       },
       [&](PlotsmithStandalone& app) {
         menu_driver::focus();
         openEditorMenu(app);
       }},
      {"the Editor menu open", entryShown, clickEntry},
      {"the grid shown and checked", [&](PlotsmithStandalone& app) { return shown(app) && checked(app); },
       openEditorMenu},
      {"the Editor menu open again", entryShown, clickEntry},
      {"the grid gone and unchecked", [&](PlotsmithStandalone& app) { return !shown(app) && !checked(app); },
       [](PlotsmithStandalone&) {}},
  });
}

// The View menu's "Camera window" opens the shell's own camera window, docked at the top right
// below the menu bar and drawing through its own preview (a selected camera's view); the entry
// closes it again.
TEST_F(PlotsmithShellWindow, TheViewMenusCameraWindowOpensTheShellsWindowDockedAtTheTopRight) {
  Shot opened;
  const auto window = [](PlotsmithStandalone& app) {
    return app.getCore()->m_pInterface->m_pCameraWindow.get();
  };
  // Both the window object's own state and its widget have to say visible. The pointers are tested
  // first, so it can be asked before either exists, and its negation serves as the sign of
  // closing.
  const auto shown = [&](PlotsmithStandalone& app) {
    plotsmith::CameraWindow* pWindow = window(app);
    return pWindow != nullptr && pWindow->isVisible() && pWindow->getWindow() != nullptr &&
           pWindow->getWindow()->getVisible();
  };
  const auto openViewMenu = [](PlotsmithStandalone&) { menu_driver::clickWidget("View"); };
  const auto entryShown = [](PlotsmithStandalone&) {
    return menu_driver::visible("Camera window") != nullptr;
  };
  const auto clickEntry = [](PlotsmithStandalone&) { menu_driver::clickWidget("Camera window"); };
  MyGUI::IntCoord docked;
  int iViewWidth = 0, iMenuBarHeight = 0;
  // The frame number at the last change. Two steps wait for a distance from it, and each change
  // sets it anew.
  uint64_t iShownAt = 0;
  bool bOwnPreview = false;
  Shot withoutBox;
  runSteps({
      {"the shell drawn",
       [&](PlotsmithStandalone& app) {
         return app.getCore() != nullptr && app.getCore()->m_pInterface->isBuilt() &&
                app.getRenderedFrames() > 10 && menu_driver::visible("View") != nullptr;
       },
       [&](PlotsmithStandalone& app) {
         // The window object is there from the start and only hidden, so the menu entry shows it
         // and does not create it.
         ASSERT_NE(window(app), nullptr) << "the shell made the camera window";
         EXPECT_FALSE(shown(app)) << "it waits for a camera or the menu";
         menu_driver::focus();
         openViewMenu(app);
       }},
      {"the View menu open", entryShown, clickEntry},
      {"the camera window shown", shown,
       [&](PlotsmithStandalone& app) {
         // Position, view width and bar height are taken in the same step, so the checks after the
         // run compare values of one moment.
         docked = window(app)->getWindow()->getCoord();
         iViewWidth = MyGUI::RenderManager::getInstance().getViewSize().width;
         iMenuBarHeight = plotsmith::PlotsmithInterface::s_iMenuBarHeight;
         // Whether the renderer was made is asked before it is fetched, and the pointer is tested
         // before isOpen() is called on it.
         bOwnPreview = window(app)->rendererMade() && window(app)->getOwnRenderer() != nullptr &&
                       window(app)->getOwnRenderer()->isOpen();
         // A camera over the tile's south-west corner, looking north and down onto the ground.
         plotsmith::EntityCreateArgs::Selector selector;
         selector.roleFlags = plotsmith::RoleFlag::Camera;
         selector.fieldOfView = 60.0f;
         // angleAxis takes radians: -0.6 is a turn of about 34 degrees around the x axis.
         plotsmith::EntityCreateArgs args = plotsmith::EntityCreateArgs::makeSelector(
             Transform(Vec3(12.0f, -10.0f, 25.0f), glm::angleAxis(-0.6f, Vec3(1.0f, 0.0f, 0.0f)), Vec3(1.0f)),
             selector);
         // The selection is what ties the window to this camera; cameraFound() confirms it in the
         // next step.
         app.getCore()->m_pEntities->selectEntity(app.getCore()->m_pEntities->createEntity(args), false);
         iShownAt = app.getRenderedFrames();
       }},
      {"the camera's view drawn",
       [&](PlotsmithStandalone& app) { return app.getRenderedFrames() > iShownAt + 30; },
       [&](PlotsmithStandalone& app) {
         EXPECT_TRUE(window(app)->cameraFound());
         // The order matters: the picture with the statistics box comes first, then the box is
         // hidden, and the second picture waits until frames without it have been drawn. The
         // camera stays as it is between the two, so the box is the intended difference.
         opened = readShot(app);
         keepShot(opened, "h248-camera-window");
         app.getOverlay().setHidden(true);
         iShownAt = app.getRenderedFrames();
       }},
      {"the statistics box hidden",
       [&](PlotsmithStandalone& app) { return app.getRenderedFrames() > iShownAt + 5; },
       [&](PlotsmithStandalone& app) {
         withoutBox = readShot(app);
         // The box is shown again as soon as the second picture is taken, so the rest of the run
         // has the overlay in its usual state.
         app.getOverlay().setHidden(false);
         openViewMenu(app);
       }},
      {"the View menu open again", entryShown, clickEntry},
      {"the camera window hidden", [&](PlotsmithStandalone& app) { return !shown(app); },
       [](PlotsmithStandalone&) {}},
  });
  // In MyGUI right() is left plus width, the first column past the window, so it equals the view's
  // width when the window touches the edge.
  EXPECT_EQ(docked.right(), iViewWidth) << "against the view's right edge";
  EXPECT_EQ(docked.top, iMenuBarHeight) << "below the menu bar";
  // Without this the check of the top edge could pass with both values at 0.
  EXPECT_GT(iMenuBarHeight, 0);
  EXPECT_TRUE(bOwnPreview) << "its own preview, listed with the render state";

  // The statistics box shares the top right corner: the window covers it, so where both lie the
  // window looks the same with the box shown as with it hidden (beneath, the box's dark glass
  // would dim the window there).
  const int iLeft = std::max(docked.left, iViewWidth - plotsmith::StatisticsOverlay::kRightMargin -
                                              plotsmith::StatisticsOverlay::kWidth);
  // The shared area runs from the larger of the two left edges to the smaller of the two right
  // ones. A window over columns 900 to 1280 and a box over 1000 to 1270 would share 1000 up to,
  // not including, 1270. Rows follow the same rule.
  const int iRight = std::min(docked.right(), iViewWidth - plotsmith::StatisticsOverlay::kRightMargin);
  const int iTop = std::max(docked.top, plotsmith::StatisticsOverlay::kTop);
  const int iBottom =
      std::min(docked.bottom(), plotsmith::StatisticsOverlay::kTop + plotsmith::StatisticsOverlay::kHeight);
  // Fatal, since without a shared area no pixel would be counted and the averages below would
  // divide by zero.
  ASSERT_LT(iLeft, iRight) << "the window and the box share columns";
  ASSERT_LT(iTop, iBottom) << "the window and the box share rows";
  // One offset is used for both pictures, which is right only if their rows have the same length.
  ASSERT_EQ(opened.uWidth, withoutBox.uWidth);
  ASSERT_TRUE(opened.valid());
  ASSERT_TRUE(withoutBox.valid());
  double fShown = 0.0, fHidden = 0.0;
  int iPixels = 0;
  for (int y = iTop; y < iBottom; ++y)
    for (int x = iLeft; x < iRight; ++x) {
      // Four values for each pixel, row after row: in a picture 100 wide, x 3 and y 2 give (200 +
      // 3) * 4 = 812. Only the first three are added up.
      const size_t uAt = (size_t(y) * opened.uWidth + size_t(x)) * 4;
      fShown += opened.vecPixels[uAt] + opened.vecPixels[uAt + 1] + opened.vecPixels[uAt + 2];
      fHidden += withoutBox.vecPixels[uAt] + withoutBox.vecPixels[uAt + 1] + withoutBox.vecPixels[uAt + 2];
      ++iPixels;
    }
  // Turns the sum into the mean of one colour channel: two pixels with sums of 300 and 360 give
  // 660 / 6 = 110.
  fShown /= 3.0 * iPixels;
  fHidden /= 3.0 * iPixels;
  // Over a black area the next check would pass even with the box on top, so the area must have
  // some brightness to lose.
  EXPECT_GT(fHidden, 20.0) << "the window has something to dim there";
  // The tolerance follows the brightness: a mean of 100 without the box allows 90 to 110 with it.
  EXPECT_NEAR(fShown, fHidden, 0.1 * fHidden) << "the window is not dimmed by the box over it";
}

} // namespace

} // namespace plotsmith_shell_window_test
