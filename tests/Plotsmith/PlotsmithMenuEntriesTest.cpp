// The Plotsmith program's File and Editor menu entries and the marks and groups its windows show,
// through its real window on the offscreen video driver with SDL pointer events: "Delete Tile"
// refuses a tile that is not the user's own and deletes one that is after the user's yes, "Show
// Origin" draws the origin marker, the tile settings window shows its rows as it opens and brings
// the compass labels to the tile's corners, the outliner groups selectors by their group text and voxel
// meshes by layer, and a selected selector shows its owner's rows in the properties window. Each step waits
// for what the one before it must have done, so any machine speed passes.
#include "Boltvale/program/LayoutCheck.h"
#include "Boltvale/program/MenuDriver.h"
#include "MyGuiCommon/AdvanceEditBox.h"
#include "MyGuiCommon/DynamicDataView.h"
#include "MyGuiCommon/EditorToolTip.h"
#include "MyGuiCommon/EditorWindow.h"
#include "MyGuiCommon/WidgetLayout.h"
#include "Plotsmith/PlotsmithDriver.h"
#include "PlotsmithCommon/EditorCamera.h"
#include "PlotsmithCommon/Entities.h"
#include "PlotsmithCommon/EntityParams.h"
#include "PlotsmithCommon/GroundWindows.h"
#include "PlotsmithCommon/OutlinerWindow.h"
#include "PlotsmithCommon/Plotsmith.h"
#include "PlotsmithCommon/PlotsmithInterface.h"
#include "PlotsmithCommon/PlotsmithMenuState.h"
#include "PlotsmithCommon/PropertiesWindow.h"
#include "PlotsmithCommon/SelectorEntityType.h"
#include "PlotsmithCommon/Tile.h"
#include "PlotsmithCommon/TileSettingsWindow.h"
#include "PlotsmithCommon/VoxelMeshEntityType.h"
#include "core/dd/DynamicData.h"
#include "core/io/DirectoryManager.h"
#include "core/io/PathGlobals.h"
#include "gui/PopUpManager.h"
#include "renderer/WorldLabels.h"
#include "ugc/UgcBase.h"
#include "ugc/UgcContentKinds.h"
#include "ugc/UgcManager.h"

#include <MyGUI.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <set>
#include <string>

namespace plotsmith_menu_entries_test {

namespace {

namespace fs = std::filesystem;
using plotsmith_driver::shellDrawn;
using plotsmith_driver::Shot;

// Adds nothing to ProgramSteps; it only names the suite. A test hands runSteps a list of steps,
// each with a name, a condition to wait for and an action to run once it holds. Values that must
// outlive an action sit in locals declared before runSteps and captured by reference, and many are
// checked after it returns.
class PlotsmithMenuEntries : public plotsmith_driver::ProgramSteps {};

// Null stands both for "no manager yet" and for "no pop-up showing", so the steps use the same
// call to wait for a pop-up to appear and for it to close. Actions dereference the result only
// after their step's condition has seen it non-null.
const PopUpManager::PopUpRequest* shownPopUp() {
  return g_rigworkPopUpManager != nullptr ? g_rigworkPopUpManager->getShown() : nullptr;
}

// Clicks the button of that name on the pop-up that shows.
void clickPopUpButton(const std::string& sName) {
  // Nothing is reported when the root or the button is missing: the click is simply not made, and
  // the step that waits for the pop-up to close or for the button's effect is the one that
  // notices.
  MyGUI::Widget* pRoot = g_rigworkPopUpManager != nullptr ? g_rigworkPopUpManager->getCurrentRoot() : nullptr;
  MyGUI::Widget* pButton = pRoot != nullptr ? pRoot->findWidget(sName) : nullptr;
  if (pButton == nullptr) return;
  // Clicks at the middle of the button's place on screen, so the press takes the pointer's way
  // through the interface and not a direct call of the button's handler.
  const MyGUI::IntPoint point = menu_driver::middle(pButton);
  menu_driver::click(point.left, point.top);
}

// Computes the state afresh from the core and does not look at the menu widget, so it answers
// while the File menu is closed. Its signature also lets it serve directly as a step's condition.
bool deleteEnabled(PlotsmithStandalone& app) {
  return plotsmith::computeMenuState(*app.getCore()).bDeleteTileEnabled;
}

// Pixel test handed to a shot's share(). (220, 60, 60) counts as red; white (255, 255, 255) does
// not, since its green is not below 140, and a dark (120, 0, 0) fails on the red limit.
bool red(int r, int g, int b) { return r > 180 && g < 140 && b < 150; }

// The caption of the drop-down in the shown row labelled sLabel ("" when no such row shows).
std::string shownChoice(const WidgetLayout* pLayout, const std::string& sLabel) {
  // A missing layout reads the same as a missing row, so callers need no check of their own.
  if (pLayout == nullptr) return {};
  for (const auto& [uId, row] : pLayout->getRows()) {
    auto* pText = dynamic_cast<MyGUI::TextBox*>(row.get("text"));
    MyGUI::Widget* pDropDown = row.get("dropDown");
    // Rows not in use are passed over, and so are rows without both a text box and a drop-down; a
    // label match on another kind of row does not end the search.
    if (!row.used || pText == nullptr || pDropDown == nullptr || pText->getCaption() != sLabel) continue;
    // The first matching row decides. If its label or drop-down is hidden the answer is "", so a
    // caption that comes back was on a visible row.
    if (!pText->getInheritedVisible() || !pDropDown->getInheritedVisible()) return {};
    return menu_driver::caption(pDropDown);
  }
  return {};
}

// Goes through both outcomes in one run: the new, unsaved tile is refused, then the same tile is
// saved into a content of the user's and deleted through the File menu. The order matters, since
// saving is what turns the entry from disabled to enabled.
TEST_F(PlotsmithMenuEntries, DeleteTileRefusesOtherTilesAndDeletesTheUsersOwnAfterYes) {
  bool bDisabledOnNewTile = false;
  std::string sRefusal, sQuestionTitle, sQuestion;
  std::shared_ptr<UgcBase> pContent;
  fs::path folder;
  std::string sTilePath;
  double fEntryRed = 0.0;
  runSteps({
      {"the shell drawn", shellDrawn,
       [&](PlotsmithStandalone& app) {
         menu_driver::focus();
         // Read before deleteTile() is called, so it tells the state of the untouched new tile.
         bDisabledOnNewTile = !deleteEnabled(app);
         // The entry is disabled for this tile; its action refuses it all the same.
         app.getCore()->m_pInterface->deleteTile();
       }},
      {"the refusal shown", [](PlotsmithStandalone&) { return shownPopUp() != nullptr; },
       [&](PlotsmithStandalone&) {
         // Copied out before the click, because the request is no longer the shown one once the
         // button has closed the pop-up.
         sRefusal = shownPopUp()->sTitle;
         clickPopUpButton("Button");
       }},
      {"the refusal closed", [](PlotsmithStandalone&) { return shownPopUp() == nullptr; },
       [&](PlotsmithStandalone& app) {
         // A tile content of the user's own, and the open tile saved into it.
         const std::shared_ptr<UgcTile> pNew = UgcManager::createTile(g_sTilesPath);
         // A failed ASSERT inside a lambda returns from that lambda only. Here that is enough to
         // keep the lines below from dereferencing a null content.
         ASSERT_NE(pNew, nullptr);
         // Registering the content gives the last step something to see disappear. pContent stays
         // a shared pointer of the test's own, so its local id can still be asked for after the
         // manager has let the content go.
         pContent = g_rigworkUgcManager->addContent(*pNew);
         ASSERT_NE(pContent, nullptr);
         folder = pContent->m_sFolderPath;
         // The name goes in without an extension, and the next step waits for "pond.tile" in the
         // content's folder.
         ASSERT_TRUE(
             app.getCore()->saveTile("pond", DirectoryManager::replacePathWithKey(folder.string(), true)));
         sTilePath = app.getCore()->getTile().getPath();
       }},
      {"the tile saved in the content",
       [&](PlotsmithStandalone& app) { return fs::exists(folder / "pond.tile") && deleteEnabled(app); },
       [](PlotsmithStandalone&) { menu_driver::clickWidget("File"); }},
      {"the File menu open",
       [](PlotsmithStandalone&) { return menu_driver::visible("Delete Tile") != nullptr; },
       [&](PlotsmithStandalone& app) {
         // The shot has to be taken while the menu is open and before the entry is clicked;
         // afterwards there may be no entry left to measure.
         fEntryRed = plotsmith_driver::readShot(app).share(menu_driver::visible("Delete Tile"), red);
         menu_driver::clickWidget("Delete Tile");
       }},
      {"the question", [](PlotsmithStandalone&) { return shownPopUp() != nullptr; },
       [&](PlotsmithStandalone&) {
         // Title and message are copied for the checks at the end; the kind is checked on the
         // spot, while the request still shows.
         sQuestionTitle = shownPopUp()->sTitle;
         sQuestion = shownPopUp()->sMessage;
         EXPECT_EQ(shownPopUp()->iKind, PopUpManager::Kind_YesNo);
         clickPopUpButton("Yes");
       }},
      {"the tile deleted and a new one open",
       [&](PlotsmithStandalone& app) {
         // Deletion has four visible effects: the folder gone from disk, the content unknown to
         // the manager, an open tile without a name, and the entry disabled again. They are waited
         // for together, so it does not matter which comes first.
         return !fs::exists(folder) &&
                g_rigworkUgcManager->getContentByLocalId(pContent->getLocalId()) == nullptr &&
                app.getCore()->getTile().m_sName.empty() && !deleteEnabled(app);
       },
       [](PlotsmithStandalone&) {}},
  });
  EXPECT_TRUE(bDisabledOnNewTile);
  EXPECT_EQ(sRefusal, "Error deleting tile.");
  // One pixel in a hundred is enough, since the letters cover only a small part of the entry's
  // area.
  EXPECT_GT(fEntryRed, 0.01) << "the enabled entry is drawn red";
  // The request holds the title as a language tag in "#{...}" form, not as the translated words a
  // user reads, so this check does not depend on the language. The message below it is plain text.
  EXPECT_EQ(sQuestionTitle, "#{MENU_YN_MESSAGE_CONFIRM}");
  EXPECT_EQ(sQuestion, "This action will delete your local tile.\nAny tile on workshop will stay.");
  EXPECT_FALSE(sTilePath.empty());
}

// "No" keeps the tile, its files and its content.
TEST_F(PlotsmithMenuEntries, DeleteTileAnsweredNoKeepsEverything) {
  // Same start as the test above, but the content and the tile have to survive. The content is
  // held here so that its id can be looked up after the question is answered.
  std::shared_ptr<UgcBase> pContent;
  fs::path folder;
  // Starts false, so a run that never reaches the last step fails the check at the end.
  bool bKept = false;
  runSteps({
      {"the shell drawn", shellDrawn,
       [&](PlotsmithStandalone& app) {
         menu_driver::focus();
         const std::shared_ptr<UgcTile> pNew = UgcManager::createTile(g_sTilesPath);
         ASSERT_NE(pNew, nullptr);
         pContent = g_rigworkUgcManager->addContent(*pNew);
         ASSERT_NE(pContent, nullptr);
         folder = pContent->m_sFolderPath;
         ASSERT_TRUE(
             app.getCore()->saveTile("lake", DirectoryManager::replacePathWithKey(folder.string(), true)));
       }},
      {"the entry enabled", deleteEnabled, [](PlotsmithStandalone&) { menu_driver::clickWidget("File"); }},
      {"the File menu open",
       [](PlotsmithStandalone&) { return menu_driver::visible("Delete Tile") != nullptr; },
       [](PlotsmithStandalone&) { menu_driver::clickWidget("Delete Tile"); }},
      {"the question", [](PlotsmithStandalone&) { return shownPopUp() != nullptr; },
       [](PlotsmithStandalone&) { clickPopUpButton("No"); }},
      {"the question closed", [](PlotsmithStandalone&) { return shownPopUp() == nullptr; },
       [&](PlotsmithStandalone& app) {
         // Looks at the manager, the open tile and the menu state together. The tile was saved as
         // "lake", yet its name now carries the extension: "lake.tile".
         bKept = g_rigworkUgcManager->getContentByLocalId(pContent->getLocalId()) != nullptr &&
                 app.getCore()->getTile().m_sName == "lake.tile" && deleteEnabled(app);
       }},
  });
  // The disk is asked separately, because an open tile with the right name does not prove that its
  // file is still there.
  EXPECT_TRUE(fs::exists(folder / "lake.tile"));
  EXPECT_TRUE(bKept) << "the content registered, the tile open";
}

// How many pixels of the square around the point differ between two frames.
int changedAround(const Shot& before, const Shot& after, const Vec2& point, int iHalf) {
  // -1 means the frames cannot be compared. Equal widths are needed because one index is used for
  // both pixel arrays; with different widths it would point at different places.
  if (!before.valid() || !after.valid() || before.uWidth != after.uWidth) return -1;
  int iChanged = 0;
  // The square is cut off at the picture's edges. With iHalf 60, a point at (640, 100) covers rows
  // 40 to 159 and columns 580 to 699, which is 14400 pixels; a point at y = 30 covers rows 0 to 89
  // only.
  for (int y = std::max(0, int(point.y) - iHalf); y < std::min(int(after.uHeight), int(point.y) + iHalf); ++y)
    for (int x = std::max(0, int(point.x) - iHalf); x < std::min(int(after.uWidth), int(point.x) + iHalf);
         ++x) {
      // Pixels lie row by row with four bytes each. In a picture 1280 wide, pixel (10, 2) starts
      // at (2 * 1280 + 10) * 4 = 10280. The fourth byte is left out of the comparison.
      const size_t i = (size_t(y) * after.uWidth + size_t(x)) * 4;
      const int iDiff = std::abs(int(before.vecPixels[i]) - int(after.vecPixels[i])) +
                        std::abs(int(before.vecPixels[i + 1]) - int(after.vecPixels[i + 1])) +
                        std::abs(int(before.vecPixels[i + 2]) - int(after.vecPixels[i + 2]));
      // The differences of three channels are added up, and the sum must exceed 60: a change of 20
      // in each gives exactly 60 and is not counted. Slight shading differences between two frames
      // therefore do not add up to a "marker".
      iChanged += iDiff > 60 ? 1 : 0;
    }
  return iChanged;
}

// The first shot, taken with the marker off, is the reference for both comparisons, so the camera
// must not move after it. The tile settings come last, when the marker is hidden again and cannot
// disturb the measurement of the label at the origin.
TEST_F(PlotsmithMenuEntries, ShowOriginDrawsTheMarkerAndTileSettingsBringTheCornerLabels) {
  Shot before, shown, labelled;
  Vec2 origin(0.0f);
  // -1 is also what changedAround gives for frames it cannot compare, so an unmeasured marker
  // fails the "more than 40" check.
  int iMarkerPixels = -1, iHiddenPixels = -1;
  // Frame number noted by an action, for the following step to count from. An action that is
  // followed by framesLater has to set it, or the wait is measured from an older frame and may be
  // over at once.
  uint64_t uFrame = 0;
  std::set<std::string> setLabels;
  double fLabelText = 0.0;
  std::string sCategory;
  std::vector<std::string> vecSettingsFaults;
  // Builds a step action that clicks the named menu. It can also be called at once, as
  // openMenu("View")(app), where the action has other work to do first.
  const auto openMenu = [](const char* szMenu) {
    return [szMenu](PlotsmithStandalone&) { menu_driver::clickWidget(szMenu); };
  };
  // Holds from the sixth frame after the noted one: with uFrame at 100, first at frame 106. uFrame
  // is captured by reference, so the newest value counts.
  const auto framesLater = [&uFrame](PlotsmithStandalone& app) {
    return app.getRenderedFrames() > uFrame + 5;
  };
  runSteps({
      {"the shell drawn", shellDrawn,
       [&](PlotsmithStandalone& app) {
         menu_driver::focus();
         // The camera looks over the origin into the tile, the origin in the view's upper half.
         EditorCamera& camera = app.getCamera();
         camera.m_position = Vec3(-12.0f, -12.0f, 9.0f);
         // The aim is a point 4 below the origin. From the camera the aim lies along (12, 12, -13)
         // and the origin along (12, 12, -9), a flatter line, which is why the origin appears
         // above the middle of the view.
         camera.lookAt(glm::normalize(Vec3(0.0f, 0.0f, -4.0f) - camera.m_position), Vec3(0.0f, 0.0f, 1.0f));
         uFrame = app.getRenderedFrames();
       }},
      {"the view turned", framesLater,
       [&](PlotsmithStandalone& app) {
         EditorCamera& camera = app.getCamera();
         // Done only after the view has turned, so the matrices belong to the picture being read.
         // The result is used as a pixel position in the shots, which relies on the camera's
         // viewport and the shot having the same scale.
         origin = projectToScreen(Vec3(0.0f), camera.getViewMatrix(), camera.getProjectionMatrix(),
                                  int(camera.m_fViewportWidth), int(camera.m_fViewportHeight));
         // Read before the Editor menu is opened, so neither the menu nor the marker is in the
         // reference picture.
         before = plotsmith_driver::readShot(app);
         menu_driver::clickWidget("Editor");
       }},
      {"the Editor menu open",
       [](PlotsmithStandalone&) { return menu_driver::visible("Show Origin") != nullptr; },
       [&](PlotsmithStandalone& app) {
         menu_driver::clickWidget("Show Origin");
         uFrame = app.getRenderedFrames();
       }},
      // The marker's mesh may stream in over a few frames: the step waits until it is drawn.
      {"the marker shown",
       [&](PlotsmithStandalone& app) {
         // The condition does the measuring itself: while it is asked, it reads a new shot and
         // counts again until more than 40 pixels have changed. The last shot and count stay in
         // the test's locals for the action and the final checks.
         if (!app.getCore()->isOriginShown() || !framesLater(app)) return false;
         shown = plotsmith_driver::readShot(app);
         iMarkerPixels = changedAround(before, shown, origin, 60);
         return iMarkerPixels > 40;
       },
       [&](PlotsmithStandalone&) {
         plotsmith_driver::keepShot(shown, "h204-origin");
         menu_driver::clickWidget("Editor");
       }},
      {"the Editor menu open again",
       [](PlotsmithStandalone&) { return menu_driver::visible("Show Origin") != nullptr; },
       [&](PlotsmithStandalone& app) {
         menu_driver::clickWidget("Show Origin");
         uFrame = app.getRenderedFrames();
       }},
      {"the marker hidden",
       [&](PlotsmithStandalone& app) { return !app.getCore()->isOriginShown() && framesLater(app); },
       [&](PlotsmithStandalone& app) {
         // Compared with the same reference as the shown marker, so a marker that is really gone
         // brings the count back down near zero.
         iHiddenPixels = changedAround(before, plotsmith_driver::readShot(app), origin, 60);
         EXPECT_EQ(app.getCore()->getLabels().size(), 0u) << "no labels while the tile settings are hidden";
         openMenu("View")(app);
       }},
      {"the View menu open",
       [](PlotsmithStandalone&) { return menu_driver::visible("Tile settings") != nullptr; },
       [](PlotsmithStandalone&) { menu_driver::clickWidget("Tile settings"); }},
      {"the labels at the corners",
       [&](PlotsmithStandalone& app) {
         // Four labels in the list do not yet mean four labels in the picture, hence the further
         // wait for frames before the shot is read.
         const WidgetList& labels = app.getCore()->getLabels();
         return app.getCore()->m_pInterface->m_pTileSettingsWindow->isVisible() && labels.size() == 4;
       },
       [&](PlotsmithStandalone& app) { uFrame = app.getRenderedFrames(); }},
      {"the labels drawn", framesLater,
       [&](PlotsmithStandalone& app) {
         labelled = plotsmith_driver::readShot(app);
         plotsmith_driver::keepShot(labelled, "h204-corner-labels");
         const WidgetList& labels = app.getCore()->getLabels();
         // There are exactly four labels here, as the earlier step waited for, and a set drops
         // duplicates. The comparison with the four compass names below can hold only if no name
         // is repeated or missing.
         for (size_t i = 0; i < labels.size(); ++i) {
           setLabels.insert(menu_driver::caption(labels.at(i)));
           // The "NW" label stands at the origin, the others beyond the view's edge or further off.
           if (menu_driver::caption(labels.at(i)) == "NW")
             fLabelText = labelled.share(labels.at(i), plotsmith_driver::bright);
         }
         // The window shows its rows as soon as it opens, with no edit of the tile before.
         const plotsmith::TileSettingsWindow& settings = *app.getCore()->m_pInterface->m_pTileSettingsWindow;
         // Read through shownChoice, which gives "" for a hidden or absent row, so the check also
         // proves that the row is on view.
         sCategory = shownChoice(settings.getLayout(), "Category");
         vecSettingsFaults = layout_check::faults("Tile settings", settings.getWindow());
         // A click on the window's caption closes the menu and brings the window to the front.
         const MyGUI::IntCoord window = settings.getWindow()->getAbsoluteCoord();
         menu_driver::click(window.left + 60, window.top + 12);
         uFrame = app.getRenderedFrames();
       }},
      {"the settings in front", framesLater,
       [&](PlotsmithStandalone& app) {
         plotsmith_driver::keepShot(plotsmith_driver::readShot(app), "h221-tile-settings");
       }},
  });
  EXPECT_GT(iMarkerPixels, 40) << "the marker drawn at the origin";
  // The limit follows the marker's own size: if it changed 200 pixels, fewer than 50 may still
  // differ after it is hidden.
  EXPECT_LT(iHiddenPixels, iMarkerPixels / 4) << "and gone again";
  EXPECT_EQ(setLabels, (std::set<std::string>{"NW", "NE", "SW", "SE"}));
  EXPECT_GT(fLabelText, 0.02) << "the NW label's white text over the origin";
  EXPECT_EQ(sCategory, "Standard") << "the tile's category in the tile settings";
  EXPECT_TRUE(vecSettingsFaults.empty()) << ::testing::PrintToString(vecSettingsFaults);
}

// A selector of the data views, standing for the owner when one is given.
plotsmith::Entity placeSelector(plotsmith::Plotsmith& core, const std::string& sName,
                                const std::string& sGroup, plotsmith::Entity owner = {}) {
  // An empty group leaves the selector ungrouped, and a default owner means that it stands for no
  // other entity.
  plotsmith::EntityCreateArgs::Selector payload;
  payload.name = sName;
  payload.group = sGroup;
  payload.owner = owner;
  plotsmith::EntityCreateArgs args = plotsmith::EntityCreateArgs::makeSelector(
      Transform(Vec3(4.0f, 4.0f, 1.0f), Quat(1, 0, 0, 0), Vec3(1.0f)), payload);
  // Most callers drop the result; the selector with an owner is kept, since it is later selected
  // and looked up by id.
  return core.m_pEntities->createEntity(args);
}

// The row of the properties window's layout whose label reads sLabel.
bool hasRow(const WidgetLayout* pLayout, const std::string& sLabel) {
  // Looks at labels alone. Unlike shownChoice it does not ask whether the row is in use or
  // visible, so it answers "is there such a label", not "can the user see it".
  if (pLayout == nullptr) return false;
  for (const auto& [uId, row] : pLayout->getRows()) {
    auto* pText = dynamic_cast<MyGUI::TextBox*>(row.get("text"));
    if (pText != nullptr && pText->getCaption() == sLabel) return true;
  }
  return false;
}

// Fields are stored under the hash of their name, so the name is hashed for the lookup. The result
// is null when the value is not an object; arraySize takes that null, while other uses have to
// check it first.
const DynamicData::Object* member(const DynamicData::Value& value, const char* szName) {
  const DynamicData::Object* pObject = value.getObject();
  return pObject != nullptr ? pObject->find(DynamicData::nameHash(szName)).getObject() : nullptr;
}

// A null object, a missing array and an empty array all give 0, so expected sizes above 0 fail
// with a plain count and not with a crash.
size_t arraySize(const DynamicData::Object* pObject, const std::string& sName) {
  if (pObject == nullptr) return 0;
  const DynamicData::Array* pArray = pObject->find(DynamicData::nameHash(sName)).getArray();
  return pArray != nullptr ? pArray->size() : 0;
}

// One triangle, nine floats as three xyz corners, is enough for an entity to refer to. It lies
// flat at z = 0, while the bounds are 0.1 high, so the box has some volume. The name "Slab"
// returns in the outliner check.
plotsmith::VoxelMeshEntityType::MeshAsset triangleMesh() {
  plotsmith::VoxelMeshEntityType::MeshAsset asset;
  asset.sName = "Slab";
  asset.pVertices = std::make_shared<const std::vector<float>>(std::vector<float>{0, 0, 0, 1, 0, 0, 0, 1, 0});
  asset.localBounds = Aabb(Vec3(0.0f), Vec3(1.0f, 1.0f, 0.1f));
  return asset;
}

// Places a small set of entities, then checks the outliner's data, the properties window and the
// picture. The data is compared by group name and count, the picture only for there being text and
// for the row being visible.
TEST_F(PlotsmithMenuEntries, OutlinerGroupsSelectorsAndLayersAndASelectorShowsItsOwnersRows) {
  plotsmith::Entity owner, ownersSelector;
  const Uuid meshUuid = Uuid::generateRandom();
  Shot shot;
  double fOutlinerText = 0.0;
  bool bGroupRowShown = false;
  int iLibraryRight = 0, iOutlinerLeft = 0;
  std::string sSubtractiveName;
  const auto outlinerOf = [](PlotsmithStandalone& app) {
    return app.getCore()->m_pInterface->m_pOutlinerWindow.get();
  };
  runSteps({
      {"the shell drawn", shellDrawn,
       [&](PlotsmithStandalone& app) {
         menu_driver::focus();
         plotsmith::Plotsmith& core = *app.getCore();
         plotsmith::ParamList params;
         // The owner's "name" parameter is what the next step waits for as the "Name" row, while
         // the selected entity is the selector.
         params.push_back(plotsmith::createParam("name", plotsmith::ParamType::String, Json::Value("pond")));
         plotsmith::EntityCreateArgs node = plotsmith::EntityCreateArgs::makeNode(
             Transform(Vec3(10.0f, 10.0f, 2.0f), Quat(1, 0, 0, 0), Vec3(1.0f)), {"WATER"}, params);
         owner = core.m_pEntities->createEntity(node);
         // Four selectors make three entries: "Cameras" with two, "Markers" with one, and "spot",
         // which has no group and is listed under its own name.
         placeSelector(core, "cam A", "Cameras");
         placeSelector(core, "cam B", "Cameras");
         placeSelector(core, "spot", "");
         // The owner has to exist by now, because its handle goes into the selector's payload.
         ownersSelector = placeSelector(core, "pond marker", "Markers", owner);
         auto* pMeshes = core.m_pEntities->getEntityType<plotsmith::VoxelMeshEntityType>();
         // The asset is added before the meshes that refer to it by meshUuid are created.
         pMeshes->addMeshAsset(meshUuid, triangleMesh());
         // Priorities 2, -5 and 2 lead to two groups, "Layer 2" with two meshes and "Layer -5"
         // with one. The subtractive mesh is alone in its layer, so its displayed name can be read
         // without searching.
         for (const auto& [iPriority, bSubtractive] :
              {std::pair{2, false}, std::pair{-5, true}, std::pair{2, false}}) {
           plotsmith::EntityCreateArgs mesh = plotsmith::EntityCreateArgs::makeVoxelMesh(
               meshUuid, Transform(Vec3(8.0f), Quat(1, 0, 0, 0), Vec3(1.0f)), iPriority, 0, bSubtractive, 0,
               false);
           core.m_pEntities->createEntity(mesh);
         }
         core.m_pEntities->selectEntity(ownersSelector, false);
         core.requestUndoSnapshot(plotsmith::ChangeFlag::Entities);
       }},
      {"the groups in the outliner and the owner's rows",
       [&](PlotsmithStandalone& app) {
         // Two windows have to catch up, so both are waited for: the outliner must have a row for
         // the selector, and the properties window must show it. getShownEntity() names the
         // selector itself even though the rows are its owner's.
         plotsmith::OutlinerWindow* pOutliner = outlinerOf(app);
         plotsmith::PropertiesWindow* pPanel = app.getCore()->m_pInterface->m_pPropertiesWindow.get();
         return pOutliner->rowOf(ownersSelector.id) != plotsmith::OutlinerWindow::kNoEntry &&
                pPanel->getShownEntity() == ownersSelector && hasRow(pPanel->getLayout(), "Name");
       },
       [&](PlotsmithStandalone& app) {
         plotsmith::OutlinerWindow* pOutliner = outlinerOf(app);
         const DynamicData::Value& data = pOutliner->getData();
         const DynamicData::Object* pSelectors = member(data, "selectors");
         EXPECT_EQ(arraySize(pSelectors, "Cameras"), 2u);
         EXPECT_EQ(arraySize(pSelectors, "Markers"), 1u);
         // The counts above accept a null object, but the calls below dereference it, so the
         // action must stop here if it is missing.
         ASSERT_NE(pSelectors, nullptr);
         EXPECT_TRUE(pSelectors->contains(DynamicData::nameHash("spot")));
         EXPECT_EQ(pSelectors->size(), 3u);
         const DynamicData::Object* pMeshes = member(data, "voxelMeshes");
         EXPECT_EQ(arraySize(pMeshes, "Layer 2"), 2u);
         EXPECT_EQ(arraySize(pMeshes, "Layer -5"), 1u);
         if (pMeshes != nullptr) {
           const DynamicData::Array* pLayer = pMeshes->find(DynamicData::nameHash("Layer -5")).getArray();
           // The name is read only when the layer holds exactly one mesh. Otherwise the string
           // stays empty and the comparison after the run fails.
           if (pLayer != nullptr && pLayer->size() == 1)
             sSubtractiveName = pLayer->at(0).getObject()->find(DynamicData::nameHash("name")).asString("");
         }
         // The properties window shows the owner's rows, not the selector's own (it has none).
         // On this 1280 x 720 view the asset library covers none of the outliner.
         plotsmith::PlotsmithInterface& shell = *app.getCore()->m_pInterface;
         MyGUI::Widget* pLibrary = shell.findWindow("AssetLibraryWindow", shell.getMainRoots());
         ASSERT_NE(pLibrary, nullptr);
         iLibraryRight = pLibrary->getAbsoluteRect().right;
         iOutlinerLeft = pOutliner->getWindow()->getAbsoluteLeft();
         shot = plotsmith_driver::readShot(app);
         plotsmith_driver::keepShot(shot, "h204-outliner-groups");
         fOutlinerText =
             shot.share(static_cast<MyGUI::Widget*>(pOutliner->getWindow()), plotsmith_driver::bright);
         const DynamicDataView* pList = pOutliner->getList();
         for (MyGUI::Widget* pRow : pList->m_vecRows) {
           // With false, MyGUI returns null for a widget whose user data is missing or of another
           // type, where the default would throw. Rows without the expected data are thus skipped.
           const auto* pRowData = pRow->getUserData<DynamicDataView::WidgetUserData>(false);
           if (pRowData != nullptr && pRowData->key == pOutliner->rowOf(ownersSelector.id))
             bGroupRowShown = pRow->getInheritedVisible();
         }
       }},
  });
  // "#ffaaaa" is a MyGUI colour code inside the caption: it tints the text after it and is not
  // shown as letters. The user sees "Slab" in light red.
  EXPECT_EQ(sSubtractiveName, " #ffaaaaSlab");
  EXPECT_GT(fOutlinerText, 0.001);
  EXPECT_TRUE(bGroupRowShown) << "the grouped selector's row in the list";
  // Both edges start at 0, and 0 <= 0 would satisfy the next check even if nothing had been
  // measured. This line rules that out.
  EXPECT_GT(iOutlinerLeft, 0);
  EXPECT_LE(iLibraryRight, iOutlinerLeft) << "the asset library covers none of the outliner";
}

// With the ground material tool, resting the pointer on a material cell shows the material's name
// in the editors' tool tip.
TEST_F(PlotsmithMenuEntries, AMaterialCellsToolTipNamesItsMaterial) {
  // Follows a user's path: choose the tool, name a set, rest the pointer on a cell. The lambdas
  // below look the widgets up anew at each use, so no step holds a pointer to a cell that has
  // since been replaced.
  std::string sMaterial, sShown;
  Shot shot;
  double fTipText = 0.0;
  const auto materials = [](PlotsmithStandalone& app) {
    return app.getCore()->m_pInterface->m_pGroundMaterialWindow.get();
  };
  // The first material cell of the window's layout.
  const auto firstCell = [materials](PlotsmithStandalone& app) -> MyGUI::Widget* {
    plotsmith::GroundMaterialWindow* pWindow = materials(app);
    if (pWindow == nullptr || pWindow->getItems() == nullptr || !pWindow->isVisible()) return nullptr;
    MyGUI::Widget* pFirst = nullptr;
    // The rows come by id, which need not be their order on screen, so the topmost cell is chosen
    // and, among equals, the leftmost. For cells with (left, top) of (60, 40), (10, 90) and (10,
    // 40) it is the last. This cell must match the front of getItemNames().
    for (const auto& [uId, row] : pWindow->getItems()->getRows()) {
      MyGUI::Widget* pTile = row.used ? row.get("tbox") : nullptr;
      if (pTile != nullptr && pTile->getInheritedVisible() &&
          (pFirst == nullptr || pTile->getAbsoluteTop() < pFirst->getAbsoluteTop() ||
           (pTile->getAbsoluteTop() == pFirst->getAbsoluteTop() &&
            pTile->getAbsoluteLeft() < pFirst->getAbsoluteLeft())))
        pFirst = pTile;
    }
    return pFirst;
  };
  // The window's own tool tip (the editor's stays hidden over the cells).
  const auto tipText = [materials](PlotsmithStandalone& app) -> std::string {
    const LayoutToolTip* pTip = materials(app) != nullptr ? materials(app)->getToolTip() : nullptr;
    // A tip that is absent, hidden or without a text widget gives "", which lets "not empty" serve
    // as the test for "shown".
    return pTip != nullptr && pTip->mRoot != nullptr && pTip->mRoot->getInheritedVisible() &&
                   pTip->mText != nullptr
               ? pTip->mText->getCaption().asUTF8()
               : std::string();
  };
  runSteps({
      {"the shell drawn",
       [](PlotsmithStandalone& app) { return shellDrawn(app) && menu_driver::visible("Texture"); },
       [](PlotsmithStandalone&) {
         menu_driver::focus();
         menu_driver::clickWidget("Texture");
       }},
      {"the material window shown",
       [&](PlotsmithStandalone& app) {
         return app.getCore()->getToolState().uToolMode == 1 && materials(app) != nullptr &&
                materials(app)->isVisible();
       },
       // The standard set's name typed into the set box, as a user would.
       [&](PlotsmithStandalone& app) { materials(app)->getSetBox()->setValueFromText("Standard"); }},
      {"the material cells shown",
       [&](PlotsmithStandalone& app) {
         // The names are required along with the cell because the action calls front() on them,
         // which is undefined for an empty vector.
         return app.getCore()->getToolState().uToolMode == 1 && firstCell(app) != nullptr &&
                !materials(app)->getItemNames().empty();
       },
       [&](PlotsmithStandalone& app) {
         sMaterial = materials(app)->getItemNames().front();
         const MyGUI::IntPoint point = menu_driver::middle(firstCell(app));
         menu_driver::moveTo(point.left, point.top);
       }},
      // Once the pointer rests on the cell, the toolkit's tool tip event asks the cell for its tip.
      {"the pointer on the cell",
       [&](PlotsmithStandalone& app) {
         // The pointer's focus must be the cell itself. Until the toolkit has handled the move, or
         // while another widget covers the cell, this stays false.
         return firstCell(app) != nullptr &&
                MyGUI::InputManager::getInstance().getMouseFocusWidget() == firstCell(app);
       },
       [&](PlotsmithStandalone& app) {
         MyGUI::Widget* pCell = firstCell(app);
         // The event is raised by hand with the arguments the toolkit would pass, so the test does
         // not wait for the tool tip delay. The cell's own handler still does the showing.
         pCell->eventToolTip(pCell,
                             MyGUI::ToolTipInfo(MyGUI::ToolTipInfo::Show, 0, menu_driver::middle(pCell)));
       }},
      {"the tool tip shown", [&](PlotsmithStandalone& app) { return !tipText(app).empty(); },
       [&](PlotsmithStandalone& app) { sShown = tipText(app); }},
      // Shown in one frame, drawn by the next.
      {"the tool tip's text drawn",
       [&](PlotsmithStandalone& app) {
         // As with the origin marker, the shot is read inside the condition and again while the
         // text is not yet drawn. The last one is what gets kept. mText can be dereferenced
         // because the step before found text in it.
         shot = plotsmith_driver::readShot(app);
         fTipText = shot.share(static_cast<MyGUI::Widget*>(materials(app)->getToolTip()->mText),
                               plotsmith_driver::bright);
         return fTipText > 0.01;
       },
       [&](PlotsmithStandalone&) { plotsmith_driver::keepShot(shot, "h204-material-tooltip"); }},
  });
  // Without this, an empty material name would let a tip of two blanks pass the next check.
  EXPECT_FALSE(sMaterial.empty());
  // The tip puts one space on either side of the name: for a material called "Grass" it reads "
  // Grass ".
  EXPECT_EQ(sShown, " " + sMaterial + " ");
  EXPECT_GT(fTipText, 0.01) << "the tool tip's text drawn";
}

// A new tile saved under a typed name from File > Save As lands in a folder of its own among the
// user's tiles, as in the game's editor (without a tile folder the save was refused).
TEST_F(PlotsmithMenuEntries, SaveAsPutsANewTileInAFolderOfItsOwnAmongTheUsersTiles) {
  // Drives the dialog by mouse and keyboard up to the saved file, then checks the path from the
  // tile against the file system.
  std::string sSavedPath;
  fs::path file, tiles;
  runSteps({
      {"the shell drawn", shellDrawn,
       [](PlotsmithStandalone&) {
         menu_driver::focus();
         menu_driver::clickWidget("File");
       }},
      {"the File menu open", [](PlotsmithStandalone&) { return menu_driver::visible("SaveAs") != nullptr; },
       [](PlotsmithStandalone&) { menu_driver::clickWidget("SaveAs"); }},
      {"the name asked",
       [](PlotsmithStandalone&) {
         // The kind is checked too, so an error message or a yes/no question is not taken for the
         // box that asks for the name.
         return shownPopUp() != nullptr && shownPopUp()->iKind == PopUpManager::Kind_TextInput;
       },
       [](PlotsmithStandalone&) {
         MyGUI::Widget* pInput = g_rigworkPopUpManager->getCurrentRoot()->findWidget("Input");
         ASSERT_NE(pInput, nullptr);
         // The click puts the keyboard focus in the input box; the typed letters go to whatever
         // holds the focus.
         menu_driver::click(menu_driver::middle(pInput).left, menu_driver::middle(pInput).top);
         menu_driver::type("Meadow");
       }},
      {"the name typed",
       [](PlotsmithStandalone&) {
         // Waits until the whole name has arrived. Pressing Ok sooner could save the tile under
         // only the first letters.
         MyGUI::Widget* pInput = g_rigworkPopUpManager->getCurrentRoot()->findWidget("Input");
         return pInput != nullptr && menu_driver::caption(pInput) == "Meadow";
       },
       [](PlotsmithStandalone&) { clickPopUpButton("Ok"); }},
      {"the tile saved", [](PlotsmithStandalone& app) { return !app.getCore()->getTile().getPath().empty(); },
       [&](PlotsmithStandalone& app) {
         sSavedPath = app.getCore()->getTile().getPath();
         // Both the saved path and the tiles folder go through getFullPath, so the comparison
         // below is between paths of the same form.
         file = DirectoryManager::getFullPath(sSavedPath);
         tiles = DirectoryManager::getFullPath(g_sTilesPath);
       }},
  });
  // Stops the test here, since the checks below say nothing about an empty path.
  ASSERT_FALSE(sSavedPath.empty());
  EXPECT_EQ(file.filename(), "Meadow.tile") << sSavedPath;
  EXPECT_TRUE(fs::is_regular_file(file)) << file;
  // Two steps up from the file: from <tiles>/<folder>/Meadow.tile to the folder, then to the
  // tiles. A file saved straight into the tiles folder, or one level deeper, fails. The folder's
  // own name is left open.
  EXPECT_EQ(file.parent_path().parent_path(), tiles) << "a folder of its own directly in the user's tiles";
}

} // namespace

} // namespace plotsmith_menu_entries_test
