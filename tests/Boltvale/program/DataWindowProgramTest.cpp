// The data file window in the whole program on the offscreen video driver: "-plotsmith" opens the
// tile editor, its File menu opens the in-app file dialog, and the file chosen there opens in a
// data window over the editor's view, driven through the window's event queue. The data folder is
// the repository's with a folder of the test's own (its files and its templates) beside it. Each
// step waits for what the one before it must have done, so any machine speed passes.
#include "Boltvale/game/GameState.h"
#include "Boltvale/game/GameWindow.h"
#include "Boltvale/menus/LoadingScreen.h"
#include "Boltvale/program/GameProgram.h"
#include "Boltvale/shell/EditorStates.h"
#include "Boltvale/shell/Rigwork.h"
#include "MyGuiCommon/AdvanceEditBox.h"
#include "MyGuiCommon/DialogUtil.h"
#include "MyGuiCommon/DynamicDataView.h"
#include "MyGuiCommon/EditorMenu.h"
#include "MyGuiCommon/FileDialog.h"
#include "PlotsmithCommon/EditorCamera.h"
#include "PlotsmithCommon/Entities.h"
#include "PlotsmithCommon/GenericDynamicDataWindow.h"
#include "PlotsmithCommon/Plotsmith.h"
#include "core/GameSettings.h"
#include "core/dd/DynamicData.h"
#include "core/dd/DynamicDataResource.h"
#include "core/io/PathGlobals.h"
#include "effect/Effect.h"
#include "gui/PopUpManager.h"
#include "renderer/LineBatch.h"
#include "renderer/Renderable.h"

#include "Boltvale/program/FrameReadBack.h"
#include "Boltvale/program/MenuDriver.h"
#include "support/EditorViewPixels.h"
#include "support/TempDir.h"
#include "support/TestFiles.h"

#include <MyGUI.h>
#include <glm/mat4x4.hpp>
#include <gtest/gtest.h>
#include <json/json.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace data_window_program_test {

namespace {

namespace fs = std::filesystem;

// The start values matter to the edit round trip: seed 5, kind flat, red 0.25 and rotation 1
// become 42, island, 1 and 3, and undo must bring rotation back to 1. Each new value differs from
// its old one, so a step that waits for it cannot pass before the edit. The one tile keeps index 0
// valid for firstTile.
constexpr const char* kWorldLayoutFile = R"({
   "version" : 1,
   "name" : "Test ground",
   "seed" : 5,
   "size" : [ 8, 8 ],
   "kind" : "flat",
   "groundColor" : [ 0.25, 0.5, 0.25, 1.0 ],
   "tiles" : [ { "tile" : "", "cell" : [ 0, 0 ], "rotation" : 1, "uid" : "00000000-0000-0000-0000-000000000000" } ],
   "labels" : { "spawn" : [ 0.0, 0.0, 0.0 ] }
}
)";

// Templates of the test's own: a renderable shown whole, and an effect set whose selected effect is
// previewed with its camera tracks.
constexpr const char* kRenderableTemplate = R"({
   "template_meta" : { "name" : "Preview Renderable", "pattern" : [ "*.rend" ], "display" : "renderable" },
   "lodList" : [],
   "lodList_meta" : { "type" : "array" }
})";
// The root is a map, so its members are the effects' names. A file with one effect has that effect
// as child 0, which is how the tests find the row to select.
constexpr const char* kEffectSetTemplate = R"({
   "template_meta" : { "name" : "Preview Effect Set", "pattern" : [ "*.effectset.json" ], "display" : "effectset",
                       "root_meta" : { "type" : "map" } }
})";
// The mesh and textures are named through $GAME_DATA, which here is the fixture's own Data folder.
// They resolve through the links that SetUp makes there.
constexpr const char* kRenderableFile = R"({
   "lodList" : [ { "mesh" : "$GAME_DATA/Mesh/arrow.dae",
                   "subMeshList" : [ { "material" : "Default",
                                       "textureList" : [ "$GAME_DATA/Textures/Parts/part_dif.tga",
                                                         "$GAME_DATA/Textures/white.png" ] } ] } ]
}
)";
// Four keyframes give three stretches: a curve bent by the tangent from x -3 to 3, a jump cut from
// z 0 down to z -2, and a straight run back to x -3. The camera track test looks for the colour of
// the middle one among the drawn lines.
constexpr const char* kEffectSetFile = R"({
   "flyby" : { "effectList" : [ { "type" : "cameraTrack", "cameraTrack" : [
      { "position" : [ -3, 0, 0 ], "tangents" : [ { "position" : [ 0, 0, 3 ] } ] },
      { "position" : [ 3, 0, 0 ] },
      { "position" : [ 3, 0, -2 ], "jumpCut" : true },
      { "position" : [ -3, 0, -2 ] } ] } ] }
}
)";

// An effect set in an effect set folder, read through the shipped "Effect Set" template: its one
// effect is a lamp.
constexpr const char* kBlockEffectSetFile = R"({
   "block" : { "parameterList" : { "radius" : 20, "intensity" : 40, "color" : [ 1, 0.1, 0.1 ] },
               "effectList" : [ { "type" : "pointLight" } ] }
}
)";

// An effect set whose camera keyframes stand in the scene as magenta entities.
constexpr const char* kShotSetTemplate = R"({
   "template_meta" : { "name" : "Preview Shot Set", "pattern" : [ "*.shotset.json" ], "display" : "effectset",
                       "root_meta" : { "type" : "map" } },
   "shot" : { "effectList" : [ { "type" : "cameraTrack",
      "cameraTrack" : [ { "position" : [ 0, 0, 0 ], "position_meta" : { "type" : "vec3" } } ],
      "cameraTrack_meta" : { "type" : "array", "value_meta" : { "type" : "object",
         "displayTransform" : { "position" : "position", "color" : [ 1, 0, 1, 1 ] } } } } ],
      "effectList_meta" : { "type" : "array", "value_meta" : { "type" : "object" } } }
})";
// The keyframe starts at the origin as a placeholder. The test overwrites it in the open document
// with a position worked out from the camera, first to the left of the preview and then to the
// right.
constexpr const char* kShotSetFile = R"({
   "pan" : { "effectList" : [ { "type" : "cameraTrack", "cameraTrack" : [ { "position" : [ 0, 0, 0 ] } ] } ] }
}
)";

// A file of the test's own template in the layout the window writes, its members in an order of
// their own and its numbers as a person types them.
constexpr const char* kTunedTemplate = R"({
   "template_meta" : { "name" : "Tuned Rig", "pattern" : [ "*.tuned.json" ] },
   "speed" : 1.0, "speed_meta" : { "type" : "float" },
   "gain" : 1.0, "gain_meta" : { "type" : "float" },
   "damping" : 1.0, "damping_meta" : { "type" : "float" },
   "name" : "", "name_meta" : { "type" : "string" }
})";
// Kept as separate lines so that the expected file can be made by replacing one element. Index 3
// is the gain line; a line added or moved before it means changing the index used in the test as
// well. Writer and expectation both end each line, the last included, with a newline.
const std::vector<std::string> kTunedLines = {
    "{", "   \"name\" : \"rig\",", "   \"speed\" : 8,", "   \"gain\" : 0.9,", "   \"damping\" : 1e-3", "}",
};

// Each test builds a list of steps and hands it to runSteps, which plays them inside one run of
// the whole program. The static helpers look up the window, its rows and its boxes anew on each
// call, so steps hold no widget pointers from one frame to the next. Results are copied into
// locals of the test and checked once the program has ended, when the window and its document are
// gone.
class DataWindowProgram : public testing::Test {
protected:
  // Builds the folder tree first and sets the environment last, so a test body starts the program
  // with all files in place. A fatal failure in here makes GoogleTest skip the test body.
  void SetUp() override {
    const char* szData = std::getenv("RIGWORK_TEST_DATA");
    // Must come before the path is built from the variable, since constructing a path from a null
    // pointer is undefined.
    ASSERT_NE(szData, nullptr);
    // The install folder: the repository's data linked entry by entry, with a real "Data" folder
    // whose "Templates" and "Tests" are the test's own.
    const fs::path shipped(szData);
    const fs::path data = m_root / "install" / "data";
    // These are real folders, made before the linking loops run. Files written by the tests or
    // saved by the window in Tests therefore stay in the temporary tree, whereas a write through
    // one of the links would land in the repository.
    fs::create_directories(data / "Data" / "Templates");
    fs::create_directories(data / "Data" / "Tests");
    // Data is skipped because it already exists here as a real folder, and create_symlink throws
    // when the name is taken. The second loop leaves out Templates for the same reason.
    for (const fs::directory_entry& entry : fs::directory_iterator(shipped))
      if (entry.path().filename() != "Data") fs::create_symlink(entry.path(), data / entry.path().filename());
    for (const fs::directory_entry& entry : fs::directory_iterator(shipped / "Data"))
      if (entry.path().filename() != "Templates")
        fs::create_symlink(entry.path(), data / "Data" / entry.path().filename());
    // These three templates are links to the repository's files, so they are to be read and not
    // written. The templates written next are plain files of the temporary tree.
    for (const char* szTemplate : {"world_layout.json", "world_tile.json", "effect_set.json"})
      fs::create_symlink(shipped / "Data" / "Templates" / szTemplate,
                         data / "Data" / "Templates" / szTemplate);
    write("Templates/preview_renderable.json", kRenderableTemplate);
    write("Templates/preview_effectset.json", kEffectSetTemplate);
    write("Templates/preview_shotset.json", kShotSetTemplate);
    write("Templates/tuned.json", kTunedTemplate);
    // Names the templates by their $GAME_DATA paths. It holds the four templates written above and
    // two of the linked ones; world_tile.json is linked without being listed.
    write(
        "Templates/template_list.json",
        R"({ "template_list" : [ "$GAME_DATA/Templates/world_layout.json", "$GAME_DATA/Templates/preview_renderable.json",
                                   "$GAME_DATA/Templates/preview_effectset.json",
                                   "$GAME_DATA/Templates/preview_shotset.json",
                                   "$GAME_DATA/Templates/tuned.json",
                                   "$GAME_DATA/Templates/effect_set.json" ] })");
    write("Tests/edit.worldlayout", kWorldLayoutFile);
    write("Tests/arrow.rend", kRenderableFile);
    write("Tests/flyby.effectset.json", kEffectSetFile);
    write("Tests/pan.shotset.json", kShotSetFile);
    std::string sTuned;
    for (const std::string& sLine : kTunedLines)
      sTuned += sLine + "\n";
    write("Tests/rig.tuned.json", sTuned);
    // An output file stream does not create folders, so this path has to exist before block.json
    // is written into it.
    fs::create_directories(data / "Data" / "Tests" / "Effects" / "Database" / "EffectSets");
    write("Tests/Effects/Database/EffectSets/block.json", kBlockEffectSetFile);
    // The last argument 1 replaces a value that is already set. It matters when several tests run
    // in one process, as each has its own temporary root and must not start with the folders of
    // the test before it.
    setenv("RIGWORK_INSTALL_DIR", (m_root / "install").c_str(), 1);
    setenv("RIGWORK_USER_DIR", (m_root / "user").c_str(), 1);
    setenv("RIGWORK_LOG_DIR", (m_root / "logs").c_str(), 1);
  }

  // Replaces the whole file. The stream is a temporary, so it is flushed and closed at the end of
  // the statement and the text is on disk when the method returns. The folder must already exist.
  void write(const std::string& sRelative, const std::string& sText) {
    std::ofstream(m_root / "install" / "data" / "Data" / sRelative) << sText;
  }
  // Reads from disk on each call, using the same base as write. "Tests/rig.tuned.json" here is the
  // file the program knows as $GAME_DATA/Tests/rig.tuned.json.
  std::string read(const std::string& sRelative) const {
    return readAll((m_root / "install" / "data" / "Data" / sRelative).string());
  }

  // One wait followed by one action. The condition is asked once a frame until it holds, and the
  // action then runs once in that same frame. A condition may count its own calls to let a number
  // of frames pass.
  struct Step {
    // Names what is waited for, since a run that gets stuck reports it as "stopped before". The
    // pointer is kept as it is, so it must be a string literal or something else that outlives the
    // run.
    const char* szName;
    std::function<bool(Rigwork&)> ready; // what must hold before the step's action
    std::function<void(Rigwork&)> act;
  };

  // Plays the steps from the program's frame hook, at most one a frame, so the program handles the
  // input of one step before the next condition is asked. With three steps that are ready at once,
  // the actions run in frames 1, 2 and 3 and frame 4 asks the program to quit.
  void runSteps(const std::vector<Step>& vecSteps) {
    size_t uStep = 0;
    int iFrames = 0;
    GameProgramHooks hooks;
    hooks.onFrame = [&](Rigwork& game) {
      // The end of the list is checked before it is indexed below, so an empty list quits in the
      // first frame. The limit of 6000 frames covers the whole list, not one step; when it is
      // reached the count of finished steps falls short and the check after the run fails.
      if (++iFrames == 6000 || uStep == vecSteps.size()) {
        game.getWindow()->postQuit();
        return;
      }
      if (vecSteps[uStep].ready(game)) {
        // A fatal assertion inside an action returns from that action alone. The step still counts
        // as done and the run goes on, usually to stop at the next condition that depended on it.
        vecSteps[uStep].act(game);
        ++uStep;
      }
    };
    std::vector<const char*> vecArgs = {"Boltvale", "-window", "-plotsmith"};
    EXPECT_EQ(runGameProgram(int(vecArgs.size()), vecArgs.data(), hooks), 0);
    // Read after the program has returned, so that a failure message can show the log of the whole
    // run.
    m_sLog = readAll(g_sLogFilePath);
    EXPECT_EQ(uStep, vecSteps.size())
        << "stopped before: " << (uStep < vecSteps.size() ? vecSteps[uStep].szName : "") << "\n"
        << m_sLog;
  }

  // The cast gives null while another state is current, and the later conditions are asked only
  // once it has succeeded. Steps that cast the state to the editor without a check of their own
  // rely on this having passed first.
  static bool editorReady(Rigwork& game) {
    auto* pState = dynamic_cast<PlotsmithState*>(game.getCurrentState().get());
    return pState != nullptr && pState->isLoaded() && !game.getLoadingScreen()->isShown() &&
           menu_driver::visible("File") != nullptr;
  }
  // Searches the root widgets and gives null when no data window is open, which is also how the
  // steps see that one has closed. With several open it gives the last one found. Many callers use
  // the result unchecked, so a step that waits for the window has to come before them.
  static GenericDynamicDataWindow* dataWindow() {
    GenericDynamicDataWindow* pFound = nullptr;
    MyGUI::EnumeratorWidgetPtr roots = MyGUI::Gui::getInstance().getEnumerator();
    while (roots.next())
      if (auto* pWindow = roots->castType<GenericDynamicDataWindow>(false)) pFound = pWindow;
    return pFound;
  }
  static void clickOn(MyGUI::Widget* pWidget) {
    // A null widget is recorded as a failure and no click is sent. The assertion needs a function
    // that returns void, and the click then goes through the event queue like that of a user.
    ASSERT_NE(pWidget, nullptr);
    const MyGUI::IntPoint point = menu_driver::middle(pWidget);
    menu_driver::click(point.left, point.top);
  }
  // The dialog's visible row showing the caption, null when none does.
  static MyGUI::Widget* dialogRow(const std::string& sCaption) {
    FileDialog* pDialog = DialogUtil::getOpenDialog();
    // The loop ends at once when no dialog is open. It covers the rows on display only, so a file
    // further down a long list is not found until it is in view.
    for (size_t i = 0; pDialog != nullptr && i < FileDialog::kVisibleRows; ++i) {
      MyGUI::Widget* pRow = pDialog->getRowWidget(i);
      if (pRow != nullptr && pRow->getVisible() && menu_driver::caption(pRow) == sCaption) return pRow;
    }
    return nullptr;
  }

  // The steps that open a file of the test folder through the File menu and the dialog.
  std::vector<Step> openThroughTheDialog(const std::string& sFile, size_t uFilter) {
    // Seven steps that tests can append to. They run long after this method has returned, so the
    // file name and filter count are captured by value. The last step does nothing but wait for
    // the window's resource, which lets the steps added behind it use the window and its document
    // without a check.
    return {
        {"the editor", [](Rigwork& game) { return editorReady(game); },
         [](Rigwork&) {
           menu_driver::focus();
           clickOn(menu_driver::visible("File"));
         }},
        {"the File menu", [](Rigwork&) { return menu_driver::visible("Open data file...") != nullptr; },
         [](Rigwork&) { clickOn(menu_driver::visible("Open data file...")); }},
        {"the dialog",
         [](Rigwork&) {
           FileDialog* pDialog = DialogUtil::getOpenDialog();
           return pDialog != nullptr && pDialog->getNameBox() != nullptr &&
                  pDialog->getNameBox()->getVisible();
         },
         [](Rigwork&) {
           // The test folder is typed, as a folder far down the list would be.
           clickOn(DialogUtil::getOpenDialog()->getNameBox());
           menu_driver::type("Tests");
           menu_driver::tap(SDL_SCANCODE_RETURN, SDLK_RETURN);
         }},
        {"the test folder",
         [](Rigwork&) {
           // Waits until the dialog has gone into the folder, so that the filter clicks and the
           // search for the file apply to its listing.
           FileDialog* pDialog = DialogUtil::getOpenDialog();
           return pDialog != nullptr && pDialog->getFolder() == "$GAME_DATA/Tests";
         },
         [uFilter](Rigwork&) {
           // The filter is reached by pressing its button a number of times: none for
           // flyby.effectset.json, one for arrow.rend and two for edit.worldlayout. All presses
           // are sent in one frame.
           for (size_t i = 0; i < uFilter; ++i)
             clickOn(DialogUtil::getOpenDialog()->getFilterButton());
         }},
        {"the file listed", [sFile](Rigwork&) { return dialogRow(sFile) != nullptr; },
         [sFile](Rigwork&) { clickOn(dialogRow(sFile)); }},
        {"the file chosen",
         [sFile](Rigwork&) {
           // The click on the row has to reach the name box before the accept button is pressed,
           // as that box is what shows which file is chosen.
           FileDialog* pDialog = DialogUtil::getOpenDialog();
           return pDialog != nullptr && pDialog->getNameText() == sFile;
         },
         [](Rigwork&) { clickOn(DialogUtil::getOpenDialog()->getAcceptButton()); }},
        {"the data window", [](Rigwork&) { return dataWindow() != nullptr && dataWindow()->getResource(); },
         [](Rigwork&) {}},
    };
  }

  // The path key of a member of an object value, 0 when it has none.
  static uint64_t memberKey(const DynamicData::Value& object, const char* szName) {
    // Two kinds of hash are used: the name's hash finds the member in its object, and the path
    // hash returned identifies its row in the view. An index at or past the size means the member
    // is absent. The resulting 0 is what valueBox takes as having no row.
    const DynamicData::Object* pObject = object.getObject();
    if (pObject == nullptr) return 0;
    const size_t uIndex = pObject->indexOfKey(DynamicData::nameHash(szName));
    return uIndex < pObject->size() ? pObject->childPathHash(uIndex) : 0;
  }
  // Refers into the open window's live document, so each call sees the latest edits. The window
  // must be open with its resource loaded.
  static const DynamicData::Value& root() { return dataWindow()->getResource()->getDocument()->m_root; }
  static const DynamicData::Value& firstTile() {
    // Needs a root with a tiles array of at least one element, as none of the lookups is checked.
    const DynamicData::Object* pRoot = root().getObject();
    const DynamicData::Array* pTiles = pRoot->find(DynamicData::nameHash("tiles")).getArray();
    return pTiles->at(0);
  }
  // The value box of a row (the first component of a vector row), null while it is not shown.
  static MyGUI::Widget* valueBox(uint64_t uKey) {
    DynamicDataView* pView = dataWindow() != nullptr ? dataWindow()->getView() : nullptr;
    if (pView == nullptr || uKey == 0) return nullptr;
    // Vector rows keep their boxes in groups of their own, so these are looked up first. For
    // groundColor this gives the box of the red component, and typing 1 there turns 0.25 into 1
    // and leaves the other three as they are.
    if (auto it = pView->m_mapVectorEditGroups.find(uKey);
        it != pView->m_mapVectorEditGroups.end() && !it->second.vecEditBoxes.empty())
      return it->second.vecEditBoxes.front();
    MyGUI::EnumeratorWidgetPtr children = pView->getContentPanel()->getEnumerator();
    while (children.next()) {
      // Other rows have one edit box, found through the data attached to the widgets. A row's name
      // label can carry the same key as its value, so labels are passed over. Passing false makes
      // the lookup give null for widgets with other data or none.
      const auto* pData = children->getUserData<DynamicDataView::WidgetUserData>(false);
      if (pData != nullptr && pData->key == uKey && pData->isKeyLabel == 0 && children->getVisible() &&
          children->isType<MyGUI::EditBox>())
        return children.current();
    }
    return nullptr;
  }
  // Used as a gate before keys are sent: typed text and shortcuts go to the widget with the key
  // focus, and a click takes effect only after its events have been handled.
  static bool hasKeyFocus(MyGUI::Widget* pWidget) {
    return pWidget != nullptr && MyGUI::InputManager::getInstance().getKeyFocusWidget() == pWidget;
  }
  // Two steps: a click on the box, then, once the box edits (it has the key focus), the text typed
  // over its value and committed with Enter.
  static std::vector<Step> typeInto(const char* szName, std::function<MyGUI::Widget*()> fnBox,
                                    std::function<bool()> fnReady, const std::string& sText) {
    // The steps hold copies of the functions rather than a widget, so the box is looked up again
    // in each frame and may be rebuilt between the click and the typing. The readiness function is
    // asked first, and the box is looked up only if it holds.
    return {{szName, [=](Rigwork&) { return fnReady() && fnBox() != nullptr; },
             [=](Rigwork&) { clickOn(fnBox()); }},
            {"editing", [=](Rigwork&) { return hasKeyFocus(fnBox()); },
             [=](Rigwork&) {
               menu_driver::type(sText);
               menu_driver::tap(SDL_SCANCODE_RETURN, SDLK_RETURN);
             }}};
  }
  // A key with Control (and Shift) held, as a hand presses it.
  static void chord(SDL_Scancode eScancode, SDL_Keycode iSym, bool bShift) {
    // Every event carries the modifiers held at that moment: Control, then both, then Control
    // alone after Shift is let go, and none at the end. The releases mirror the presses so that no
    // modifier stays down for the steps that follow. With Z, the plain chord undoes and the one
    // with Shift redoes.
    const uint16_t uMod = uint16_t(KMOD_LCTRL | (bShift ? KMOD_LSHIFT : 0));
    menu_driver::key(SDL_SCANCODE_LCTRL, SDLK_LCTRL, true, KMOD_LCTRL);
    if (bShift) menu_driver::key(SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, true, uMod);
    menu_driver::key(eScancode, iSym, true, uMod);
    menu_driver::key(eScancode, iSym, false, uMod);
    if (bShift) menu_driver::key(SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, false, KMOD_LCTRL);
    menu_driver::key(SDL_SCANCODE_LCTRL, SDLK_LCTRL, false, KMOD_NONE);
  }
  // Every change the window made has rested and is in the file's history.
  static bool recorded(size_t uDepth) {
    // The depth tells how many edits are in the history so far. The round trip waits for depth 1,
    // 2, 3 and 4 after its four edits, so each has its own entry before the next begins and a
    // single undo takes back the rotation alone.
    const std::shared_ptr<DynamicDataResource>& pResource = dataWindow()->getResource();
    return !pResource->isUndoPending() && pResource->getUndoDepth() >= uDepth;
  }
  // The select area of a row, null while it is not shown.
  static MyGUI::Widget* rowOf(uint64_t uKey) {
    DynamicDataView* pView = dataWindow() != nullptr ? dataWindow()->getView() : nullptr;
    if (pView == nullptr) return nullptr;
    // Rows that exist but are hidden are skipped, so a step can wait on this for a row to appear,
    // for instance after its list has been opened.
    for (MyGUI::Widget* pRow : pView->m_vecRows) {
      const auto* pData = pRow->getUserData<DynamicDataView::WidgetUserData>(false);
      if (pData != nullptr && pData->key == uKey && pRow->getVisible()) return pRow;
    }
    return nullptr;
  }
  // The pointer is moved onto the widget first, then the right button is pressed and released at
  // the same point.
  static void rightClick(MyGUI::Widget* pWidget) {
    ASSERT_NE(pWidget, nullptr);
    const MyGUI::IntPoint point = menu_driver::middle(pWidget);
    menu_driver::moveTo(point.left, point.top);
    menu_driver::button(point.left, point.top, true, SDL_BUTTON_RIGHT);
    menu_driver::button(point.left, point.top, false, SDL_BUTTON_RIGHT);
  }
  // The shown entry of the shared context menu whose caption begins with the text.
  static MyGUI::Widget* menuEntry(const std::string& sStart) {
    MyGUI::Widget* pFound = nullptr;
    menu_driver::forEachShown(EditorContextMenu::getInstance(), [&](MyGUI::Widget* pWidget) {
      // A reverse search from position 0 can match only at the very start, which makes this a test
      // for the beginning of the caption. Text shown after the entry's name does not get in the
      // way.
      if (pWidget->isType<MyGUI::Button>() && menu_driver::caption(pWidget).rfind(sStart, 0) == 0) {
        pFound = pWidget;
        return false;
      }
      return true;
    });
    return pFound;
  }
  static size_t tileCount() {
    return root().getObject()->find(DynamicData::nameHash("tiles")).getArray()->size();
  }
  // The key comes from the document and not from the view, so it is known even while the list is
  // collapsed and the tile has no visible row.
  static uint64_t firstTileKey() {
    const DynamicData::Array* pTiles = root().getObject()->find(DynamicData::nameHash("tiles")).getArray();
    return pTiles->childPathHash(0);
  }

  // The fallback 0 is neither the file's 5 nor the typed 42, so a missing value cannot pass for
  // either. The same goes for rotation, whose awaited values are 1 and 3.
  static uint32_t seed() { return root().getObject()->find(DynamicData::nameHash("seed")).asUint(0); }
  static int32_t rotation() {
    return firstTile().getObject()->find(DynamicData::nameHash("rotation")).asInt(0);
  }

  // Holds the install, user and log folders. GoogleTest makes a new fixture object for each test,
  // so no test sees files saved by another.
  TempDir m_root;
  std::string m_sLog;
};

TEST_F(DataWindowProgram, TheFileMenuOpensADataFileInADataWindowAndItsRenderableIsShown) {
  std::string sCaption, sPath;
  bool bListed = false;
  frame_readback::Frame shot;
  std::vector<Step> vecSteps = openThroughTheDialog("arrow.rend", 1);
  vecSteps.push_back({"the preview in front of the camera", [](Rigwork&) { return true; },
                      [&](Rigwork&) {
                        GenericDynamicDataWindow* pWindow = dataWindow();
                        sCaption = pWindow->getCaptionText();
                        sPath = pWindow->getResource()->getPath();
                        // Places the preview in the view at five times its size. The next step
                        // waits until the preview renderable exists before it looks at it.
                        pWindow->setDisplayTransform(
                            Transform(Vec3(1.2f, 3.0f, 0.0f), Quat(1, 0, 0, 0), Vec3(5.0f)));
                      }});
  vecSteps.push_back({"the preview drawn",
                      [](Rigwork&) { return dataWindow()->getPreviewRenderable() != nullptr; },
                      [&](Rigwork& game) {
                        bListed = dataWindow()->getPreviewRenderable()->m_bInList != 0;
                        shot = frame_readback::readFrame(game);
                        frame_readback::keepShot(shot, "h154-data-window-renderable");
                      }});
  runSteps(vecSteps);
  // The caption joins the file's name with the name from the template's meta block, so this also
  // shows that the "*.rend" pattern picked the template.
  EXPECT_EQ(sCaption, "arrow.rend - Preview Renderable");
  EXPECT_EQ(sPath, "$GAME_DATA/Tests/arrow.rend");
  EXPECT_TRUE(bListed) << "the preview is in the scene's renderable list";
  EXPECT_TRUE(shot.valid());
}

TEST_F(DataWindowProgram, TheSelectedEffectOfAnEffectSetShowsItsCameraTracks) {
  size_t uLines = 0;
  bool bGreyLine = false;
  frame_readback::Frame shot;
  std::vector<Step> vecSteps = openThroughTheDialog("flyby.effectset.json", 0);
  vecSteps.push_back(
      {"the effect selected", [](Rigwork&) { return dataWindow()->getView() != nullptr; },
       [](Rigwork&) {
         GenericDynamicDataWindow* pWindow = dataWindow();
         pWindow->setDisplayTransform(Transform(Vec3(0.0f, 9.0f, 0.0f), Quat(1, 0, 0, 0), Vec3(1.0f)));
         const DynamicData::Object* pRoot = pWindow->getResource()->getDocument()->m_root.getObject();
         ASSERT_NE(pRoot, nullptr);
         // The selection below takes child 0, which is certain to be the flyby effect only if the
         // map has a single member.
         ASSERT_EQ(pRoot->size(), 1u);
         pWindow->getView()->select(pRoot->childPathHash(0), false, true);
       }});
  vecSteps.push_back({"the tracks drawn", [](Rigwork&) { return dataWindow()->getLineBatch() != nullptr; },
                      [&](Rigwork& game) {
                        const std::vector<LineBatch::Line>& vecLines =
                            dataWindow()->getLineBatch()->getLines();
                        uLines = vecLines.size();
                        // One line in the jump cut's colour is enough, and the flag stays set once
                        // it is found. The line count alone would not tell a jump cut from a
                        // stretch of curve.
                        for (const LineBatch::Line& line : vecLines)
                          bGreyLine = bGreyLine || line.m_uValue == GenericDynamicDataWindow::kJumpCutColour;
                        shot = frame_readback::readFrame(game);
                        frame_readback::keepShot(shot, "h154-data-window-camera-track");
                      }});
  runSteps(vecSteps);
  // The curve (about 9.4 long: 17 lines), the jump cut, the straight end.
  EXPECT_GT(uLines, 10u);
  EXPECT_TRUE(bGreyLine);
  EXPECT_TRUE(shot.valid());
}

// The game's editor state has an effect library: an effect set's data window (its template the
// shipped one) previews its selected effect, its Play button plays it and lights the ground where
// the preview stands, and Space stops it again.
TEST_F(DataWindowProgram, AnEffectSetsSelectedEffectPlaysWhereThePreviewStandsAndStops) {
  // iWait is shared by the steps that wait a number of frames. A step that is followed by such a
  // wait sets it back to 0 in its action.
  int iWait = 0, iLit = 0, iStoppedLit = 0;
  bool bPlaying = false, bStopped = false;
  std::string sCaption;
  std::array<int, 2> arrAt{};
  frame_readback::Frame dark;
  // Dereferences the cast unchecked, so it may be called only while the editor is the current
  // state. In the first step editorReady stands to its left and guards it.
  const auto camera = [](Rigwork& game) -> EditorCamera& {
    return dynamic_cast<PlotsmithState*>(game.getCurrentState().get())->getCamera();
  };
  // Counts its own calls, one a frame. After a reset to 0 the first eight calls fail and the ninth
  // passes, so the next action runs nine frames later, with the change drawn by then.
  const auto waited = [&iWait](Rigwork&) { return ++iWait > 8; };
  const auto deselectAll = [](Rigwork& game) {
    dynamic_cast<PlotsmithState*>(game.getCurrentState().get())
        ->getPlotsmith()
        ->m_pEntities->clearSelection();
  };
  // The pixels around the lamp's ground point that came out redder than in the dark frame.
  const auto redder = [&](const frame_readback::Frame& frame) {
    // Looks at a square of 81 by 81 pixels, 6561 in all, clipped to the frame. A pixel counts when
    // its red value is more than 30 above the same pixel of the dark frame. That comparison needs
    // the camera to stay still between the frames, which is why the first step waits for its
    // movement to end.
    int iCount = 0;
    for (int y = arrAt[1] - 40; y <= arrAt[1] + 40; ++y)
      for (int x = arrAt[0] - 40; x <= arrAt[0] + 40; ++x)
        if (x >= 0 && y >= 0 && uint32_t(x) < frame.uWidth && uint32_t(y) < frame.uHeight &&
            frame.at(x, y)[0] > dark.at(x, y)[0] + 30)
          ++iCount;
    return iCount;
  };
  std::vector<Step> vecSteps = {
      {"the editor", [&](Rigwork& game) { return editorReady(game) && !camera(game).isAnimating(); },
       [](Rigwork&) {
         // Lamps are drawn with the dynamic lights on.
         g_rigworkGameSettings->setInt("DynamicLights", 1);
         menu_driver::focus();
         GenericDynamicDataWindow::open(MyGUI::IntCoord(0, 60, 300, 300),
                                        "$GAME_DATA/Tests/Effects/Database/EffectSets/block.json");
       }},
      {"the data window", [](Rigwork&) { return dataWindow() != nullptr && dataWindow()->getResource(); },
       [&](Rigwork& game) {
         // The lamp a metre and a half over the ground where the view's centre meets it.
         const EditorCamera& view = camera(game);
         const Vec3 forward = view.getForward();
         // Keeps the division below well away from zero and from a view that looks level or
         // upward, for which there is no ground point ahead.
         ASSERT_LT(forward.z, -0.1f) << "the view looks down at the ground";
         // Follows the view direction down to height 0. From a height of 10 with a forward z of
         // -0.5 the factor is 20, and 20 times -0.5 cancels the 10.
         const Vec3 ground = view.m_position + forward * (-view.m_position.z / forward.z);
         arrAt = pixelOf(view, ground);
         // The interface is drawn over the scene, so a widget at this pixel would hide the ground
         // whose colour is measured.
         ASSERT_EQ(MyGUI::LayerManager::getInstance().getWidgetFromPoint(arrAt[0], arrAt[1]), nullptr)
             << "a window covers " << arrAt[0] << ", " << arrAt[1];
         GenericDynamicDataWindow* pWindow = dataWindow();
         sCaption = pWindow->getCaptionText();
         pWindow->setDisplayTransform(
             Transform(ground + Vec3(0.0f, 0.0f, 1.5f), Quat(1, 0, 0, 0), Vec3(1.0f)));
         pWindow->getView()->select(
             pWindow->getResource()->getDocument()->m_root.getObject()->childPathHash(0), false, true);
       }},
      {"the preview made",
       [](Rigwork&) {
         return dataWindow()->getPreviewEffect() != nullptr &&
                dataWindow()->getMenuBar()->findButton("Play") != nullptr;
       },
       [&](Rigwork& game) {
         iWait = 0;
         // Taken before the click is sent, so this frame has the preview in place but not yet
         // playing. It is the baseline for both later counts.
         dark = frame_readback::readFrame(game);
         clickOn(dataWindow()->getMenuBar()->findButton("Play"));
       }},
      {"the effect playing", waited,
       [&](Rigwork& game) {
         bPlaying = dataWindow()->getPreviewEffect()->isPlaying();
         // The focused window selected its preview: the gizmo goes, so that only the lamp is new.
         deselectAll(game);
         iWait = 0;
       }},
      {"the lit frame", waited,
       [&](Rigwork& game) {
         const frame_readback::Frame lit = frame_readback::readFrame(game);
         iLit = redder(lit);
         frame_readback::keepShot(lit, "h234-data-window-effect-preview");
         iWait = 0;
         // Space, as the window takes it from the keyboard, stops it at once.
         dataWindow()->onKeyPressed(dataWindow(), MyGUI::KeyCode::Space);
       }},
      {"the effect stopped", waited,
       [&](Rigwork& game) {
         deselectAll(game);
         bStopped = !dataWindow()->getPreviewEffect()->isPlaying();
         iStoppedLit = redder(frame_readback::readFrame(game));
       }},
  };
  runSteps(vecSteps);
  EXPECT_EQ(sCaption, "block.json - Effect Set") << "the shipped template reads effect set files";
  EXPECT_TRUE(bPlaying);
  EXPECT_GT(iLit, 400) << "the lamp lights the ground under the preview";
  EXPECT_TRUE(bStopped);
  // The limit scales with the lit count: with 2000 redder pixels while playing, fewer than 500 may
  // remain. A count just over the 400 required above allows fewer than 100.
  EXPECT_LT(iStoppedLit, iLit / 4) << "stopped, its light is gone";
}

TEST_F(DataWindowProgram, ACameraKeyframeStandsInTheSceneWhereItsRowSaysAndMovesWithIt) {
  Vec3 vAt{0.0f}, vRight{0.0f};
  std::array<int, 2> arrLeft{}, arrRight{};
  int iWait = 0;
  int iLeftBefore = 0, iRightBefore = 0, iLeftAfter = 0, iRightAfter = 0;
  // Walks from the pan effect to the first keyframe of its first effect, in the live document. No
  // level is checked, so the resource must be loaded. The steps fetch the keyframe again for each
  // edit and do not keep the pointer.
  const auto keyframe = [] {
    DynamicData::Object& shot = *dataWindow()
                                     ->getResource()
                                     ->getDocument()
                                     ->m_root.getObject()
                                     ->find(DynamicData::nameHash("pan"))
                                     .getObject();
    DynamicData::Object& part = *shot.find(DynamicData::nameHash("effectList")).getArray()->at(0).getObject();
    return part.find(DynamicData::nameHash("cameraTrack")).getArray()->at(0).getObject();
  };
  const auto camera = [](Rigwork& game) -> EditorCamera& {
    return dynamic_cast<PlotsmithState*>(game.getCurrentState().get())->getCamera();
  };
  const auto waited = [&iWait](Rigwork&) { return ++iWait > 5; };
  std::vector<Step> vecSteps = {
      {"the editor", [&](Rigwork& game) { return editorReady(game) && !camera(game).isAnimating(); },
       [](Rigwork&) {
         GenericDynamicDataWindow::open(MyGUI::IntCoord(0, 60, 260, 300),
                                        "$GAME_DATA/Tests/pan.shotset.json");
       }},
      {"the data window", [](Rigwork&) { return dataWindow() != nullptr && dataWindow()->getResource(); },
       [&](Rigwork& game) {
         // The preview 10 m ahead, its keyframe 3 m to its left: both in the open view.
         const EditorCamera& view = camera(game);
         // Keyframe positions are relative to the preview's transform, which is set to this point
         // with scale 1 and no turn. A position of minus vRight therefore stands 3 m to the left
         // of it and plus vRight 3 m to the right, and the two pixels worked out here are where
         // the entity should appear.
         vAt = view.m_position + view.getForward() * 10.0f + view.getUp() * 2.0f;
         vRight = view.getRight() * 3.0f;
         arrLeft = pixelOf(view, vAt - vRight);
         arrRight = pixelOf(view, vAt + vRight);
         for (const std::array<int, 2>& at : {arrLeft, arrRight})
           ASSERT_EQ(MyGUI::LayerManager::getInstance().getWidgetFromPoint(at[0], at[1]), nullptr)
               << "a window covers " << at[0] << ", " << at[1];
         GenericDynamicDataWindow* pWindow = dataWindow();
         pWindow->setDisplayTransform(Transform(vAt, Quat(1, 0, 0, 0), Vec3(1.0f)));
         // This writes straight into the document, past the edit boxes, so onValueChanged has to
         // follow to let the window take up the change. The move to the right further down works
         // the same way.
         keyframe()->find(DynamicData::nameHash("position")) = DynamicData::Value::fromVec3(-vRight);
         pWindow->onValueChanged();
         pWindow->getView()->select(
             pWindow->getResource()->getDocument()->m_root.getObject()->childPathHash(0), false, true);
         iWait = 0;
       }},
      {"the keyframe shown", waited,
       [&](Rigwork& game) {
         const frame_readback::Frame frame = frame_readback::readFrame(game);
         // The template gives the keyframe's entity the colour 1, 0, 1, so magenta near a pixel
         // means the entity is drawn there. Both places are counted in both frames, which tells a
         // moved entity from one that was added.
         iLeftBefore = frame_readback::magentaAround(frame, arrLeft, 60);
         iRightBefore = frame_readback::magentaAround(frame, arrRight, 60);
         frame_readback::keepShot(frame, "h232-data-window-keyframe-entity");
         // The row edited: the keyframe goes to the right.
         keyframe()->find(DynamicData::nameHash("position")) = DynamicData::Value::fromVec3(vRight);
         dataWindow()->onValueChanged();
         iWait = 0;
       }},
      {"the keyframe moved", waited,
       [&](Rigwork& game) {
         const frame_readback::Frame frame = frame_readback::readFrame(game);
         iLeftAfter = frame_readback::magentaAround(frame, arrLeft, 60);
         iRightAfter = frame_readback::magentaAround(frame, arrRight, 60);
         frame_readback::keepShot(frame, "h232-data-window-keyframe-moved");
       }},
  };
  runSteps(vecSteps);
  EXPECT_GT(iLeftBefore, 20) << "the keyframe's entity is drawn in its meta's colour where its row puts it";
  // The empty side is held against the occupied one: with 80 magenta pixels on the left, fewer
  // than 20 may show on the right. After the move the same limit applies the other way round.
  EXPECT_LT(iRightBefore, iLeftBefore / 4);
  EXPECT_GT(iRightAfter, 20) << "an edit of the row moves it";
  EXPECT_LT(iLeftAfter, iRightAfter / 4);
}

TEST_F(DataWindowProgram, ADataFileIsEditedUndoneRedoneSavedAndReadBackWithNothingElseChanged) {
  // Both start at 0, which is neither of the expected values, so a run that stops before undo or
  // redo cannot satisfy the checks.
  int32_t iUndone = 0, iRedone = 0;
  std::vector<Step> vecSteps = openThroughTheDialog("edit.worldlayout", 2);
  const auto append = [&](std::vector<Step> vecMore) {
    vecSteps.insert(vecSteps.end(), vecMore.begin(), vecMore.end());
  };
  append(typeInto(
      "a number", [] { return valueBox(memberKey(root(), "seed")); }, [] { return true; }, "42"));
  // Waits for the value in the document and for its history entry, not just for the text in the
  // box, before the next edit begins.
  append({{"the number written", [](Rigwork&) { return seed() == 42 && recorded(1); },
           [](Rigwork&) { clickOn(valueBox(memberKey(root(), "kind"))); }},
          // A choice is picked from the list the box opens under itself.
          {"the choices", [](Rigwork&) { return menuEntry("island") != nullptr; },
           [](Rigwork&) { clickOn(menuEntry("island")); }}});
  append(typeInto(
      "a colour", [] { return valueBox(memberKey(root(), "groundColor")); },
      [] {
        return root().getObject()->find(DynamicData::nameHash("kind")).asString("") == "island" &&
               recorded(2);
      },
      "1"));
  // The tile list starts collapsed (its object has many members): selected, then opened by Right.
  append({{"the colour written",
           [](Rigwork&) {
             // Typing 1 gives a number that a float holds exactly, so the comparison may be exact.
             return root().getObject()->find(DynamicData::nameHash("groundColor")).asColor(Color()).r ==
                        1.0f &&
                    recorded(3) && rowOf(memberKey(root(), "tiles")) != nullptr;
           },
           [](Rigwork&) { clickOn(rowOf(memberKey(root(), "tiles"))); }},
          {"the tile list selected",
           [](Rigwork&) { return dataWindow()->getView()->isSelected(memberKey(root(), "tiles")); },
           [](Rigwork&) { menu_driver::tap(SDL_SCANCODE_RIGHT, SDLK_RIGHT); }}});
  // The readiness function is simply true here, because the box cannot be found until the tile
  // list has been opened; the step waits on that.
  append(typeInto(
      "a nested row", [] { return valueBox(memberKey(firstTile(), "rotation")); }, [] { return true; }, "3"));
  // Click the caption, undo, redo, save, close: each step waits for the visible effect of the one
  // before. Undo and redo are sent one at a time, so the rotation is seen to go from 3 to 1 and
  // back to 3 before the file is saved.
  const std::vector<Step> vecEdits = {
      {"the nested row written", [](Rigwork&) { return rotation() == 3 && recorded(4); },
       [](Rigwork&) {
         // The caption takes the key focus; the window's keys act on the file.
         clickOn(dataWindow()->getCaptionWidgetFound());
       }},
      {"the caption focused", [](Rigwork&) { return hasKeyFocus(dataWindow()->getCaptionWidgetFound()); },
       [](Rigwork&) { chord(SDL_SCANCODE_Z, SDLK_z, false); }},
      {"undone", [](Rigwork&) { return rotation() == 1; },
       [&](Rigwork&) {
         iUndone = rotation();
         chord(SDL_SCANCODE_Z, SDLK_z, true);
       }},
      {"redone", [](Rigwork&) { return rotation() == 3; },
       [&](Rigwork&) {
         iRedone = rotation();
         chord(SDL_SCANCODE_S, SDLK_s, false);
       }},
      {"saved", [](Rigwork&) { return dataWindow()->getStatus().find("Saved") != std::string::npos; },
       [](Rigwork&) { clickOn(dataWindow()->getCloseButton()); }},
      {"closed", [](Rigwork&) { return dataWindow() == nullptr; }, [](Rigwork&) {}},
  };
  vecSteps.insert(vecSteps.end(), vecEdits.begin(), vecEdits.end());
  uint32_t uReopenedSeed = 0;
  for (Step step : openThroughTheDialog("edit.worldlayout", 2)) {
    // The editor has been ready since the start, so the reopening skips that check. The step is
    // recognised by its name, which has to stay the same as in openThroughTheDialog. The loop
    // works on copies, so the condition can be replaced freely.
    if (std::string(step.szName) == "the editor") step.ready = [](Rigwork&) { return true; };
    vecSteps.push_back(step);
  }
  vecSteps.push_back({"reopened", [](Rigwork&) { return rowOf(memberKey(root(), "tiles")) != nullptr; },
                      [&](Rigwork&) {
                        uReopenedSeed = seed();
                        clickOn(rowOf(memberKey(root(), "tiles")));
                      }});
  vecSteps.push_back(
      {"the tile list selected again",
       [](Rigwork&) { return dataWindow()->getView()->isSelected(memberKey(root(), "tiles")); },
       [](Rigwork&) { menu_driver::tap(SDL_SCANCODE_RIGHT, SDLK_RIGHT); }});
  vecSteps.push_back({"the tile shown", [](Rigwork&) { return rowOf(firstTileKey()) != nullptr; },
                      [&](Rigwork&) { rightClick(rowOf(firstTileKey())); }});
  // The context menu copies the tile and pastes it into the tile list.
  vecSteps.push_back({"the tile's menu", [](Rigwork&) { return menuEntry("Copy") != nullptr; },
                      [](Rigwork&) { clickOn(menuEntry("Copy")); }});
  // The vanished Copy entry shows that the menu has closed. Only then is the tile clicked again,
  // so that the next menu is a new one, made with a tile already copied.
  vecSteps.push_back({"copied", [](Rigwork&) { return menuEntry("Copy") == nullptr; },
                      [](Rigwork&) { rightClick(rowOf(firstTileKey())); }});
  vecSteps.push_back({"the menu with the copy", [](Rigwork&) { return menuEntry("Paste Add") != nullptr; },
                      [](Rigwork&) { clickOn(menuEntry("Paste Add")); }});
  size_t uTiles = 0;
  int32_t iPastedRotation = 0;
  // The paste comes after the save and is not saved itself. The file compared below must therefore
  // still have one tile, while the open document has two.
  vecSteps.push_back({"pasted", [](Rigwork&) { return tileCount() == 2; },
                      [&](Rigwork&) {
                        uTiles = tileCount();
                        const DynamicData::Array* pTiles =
                            root().getObject()->find(DynamicData::nameHash("tiles")).getArray();
                        iPastedRotation =
                            pTiles->at(1).getObject()->find(DynamicData::nameHash("rotation")).asInt(0);
                      }});
  runSteps(vecSteps);

  EXPECT_EQ(iUndone, 1);
  EXPECT_EQ(iRedone, 3);
  EXPECT_EQ(uReopenedSeed, 42u);
  EXPECT_EQ(uTiles, 2u);
  EXPECT_EQ(iPastedRotation, 3) << "the pasted tile is a copy of the edited one";
  Json::Value before, after;
  ASSERT_TRUE(Json::Reader().parse(kWorldLayoutFile, before));
  ASSERT_TRUE(Json::Reader().parse(read("Tests/edit.worldlayout"), after)) << read("Tests/edit.worldlayout");
  EXPECT_EQ(after["seed"].asUInt(), 42u);
  EXPECT_EQ(after["kind"].asString(), "island");
  EXPECT_FLOAT_EQ(after["groundColor"][0].asFloat(), 1.0f);
  EXPECT_EQ(after["tiles"][0]["rotation"].asInt(), 3);
  // Nothing else changed (numbers compared as numbers: a whole number may come back as 8.0).
  const std::function<void(Json::Value&)> normalise = [&](Json::Value& value) {
    // Makes every number a double at all depths, because JsonCpp treats an integer 8 and a real
    // 8.0 as different values. It is a std::function so that it can call itself by name.
    if (value.isNumeric() && !value.isBool())
      value = Json::Value(value.asDouble());
    else if (value.isArray() || value.isObject())
      for (Json::Value& child : value)
        normalise(child);
  };
  // The four edited values have been checked above, so they are set to the same constants on both
  // sides. Whatever still differs in the comparison that follows is a change nobody asked for,
  // such as in the size, the labels or the tile's uid.
  for (Json::Value* pFile : {&before, &after}) {
    normalise(*pFile);
    (*pFile)["seed"] = 0;
    (*pFile)["kind"] = "";
    (*pFile)["groundColor"][0] = 0.0;
    (*pFile)["tiles"][0]["rotation"] = 0;
  }
  EXPECT_EQ(before, after) << read("Tests/edit.worldlayout");
}

// One value typed into the window and saved changes one line of the file: the others keep their
// order and their numbers as typed (8, 0.9, 1e-3), and the typed value is written as typed. Then
// Escape over an unsaved edit asks; No keeps the window and the edit, Yes closes it.
TEST_F(DataWindowProgram, AValueTypedAndSavedChangesOneLineAndEscapeAsksOverAnUnsavedEdit) {
  // The steps compare this with float literals such as 0.7f. 0.7 has no exact binary form, so a
  // comparison with the double 0.7 would not hold.
  const auto gain = [] { return root().getObject()->find(DynamicData::nameHash("gain")).asFloat(0.0f); };
  const auto shownPopUp = [] {
    return g_rigworkPopUpManager != nullptr ? g_rigworkPopUpManager->getShown() : nullptr;
  };
  std::string sSaved, sQuestion;
  float fKept = 0.0f;
  std::vector<Step> vecSteps = {
      {"the editor", [](Rigwork& game) { return editorReady(game); },
       [](Rigwork&) {
         menu_driver::focus();
         GenericDynamicDataWindow::open(MyGUI::IntCoord(0, 60, 360, 300), "$GAME_DATA/Tests/rig.tuned.json");
       }},
      {"the data window", [](Rigwork&) { return dataWindow() != nullptr && dataWindow()->getResource(); },
       [](Rigwork&) {}},
  };
  // Takes its steps by value and adds them at the end, so the list reads in the order in which it
  // is played.
  const auto append = [&](std::vector<Step> vecMore) {
    vecSteps.insert(vecSteps.end(), vecMore.begin(), vecMore.end());
  };
  append(typeInto(
      "the gain", [] { return valueBox(memberKey(root(), "gain")); }, [] { return true; }, "0.7"));
  // After typing, the caption is clicked so that the key focus leaves the value box and the window
  // receives Ctrl+S. The file is read as soon as the status reports the save, before the second
  // edit starts.
  append({
      {"the gain written", [&](Rigwork&) { return gain() == 0.7f && recorded(1); },
       [](Rigwork&) { clickOn(dataWindow()->getCaptionWidgetFound()); }},
      {"the caption focused", [](Rigwork&) { return hasKeyFocus(dataWindow()->getCaptionWidgetFound()); },
       [](Rigwork&) { chord(SDL_SCANCODE_S, SDLK_s, false); }},
      {"saved", [](Rigwork&) { return dataWindow()->getStatus().find("Saved") != std::string::npos; },
       [&](Rigwork&) { sSaved = read("Tests/rig.tuned.json"); }},
  });
  append(typeInto(
      "the gain again", [] { return valueBox(memberKey(root(), "gain")); }, [] { return true; }, "0.25"));
  append({
      {"the unsaved edit", [&](Rigwork&) { return gain() == 0.25f && recorded(2); },
       [](Rigwork&) { clickOn(dataWindow()->getCaptionWidgetFound()); }},
      {"the caption focused again",
       [](Rigwork&) { return hasKeyFocus(dataWindow()->getCaptionWidgetFound()); },
       [](Rigwork&) { menu_driver::tap(SDL_SCANCODE_ESCAPE, SDLK_ESCAPE); }},
      {"the question",
       [&](Rigwork&) { return shownPopUp() != nullptr && menu_driver::visible("No") != nullptr; },
       [&](Rigwork&) {
         // The message is copied while the question is still up, as there is none to ask once it
         // has been answered.
         sQuestion = shownPopUp()->sMessage;
         clickOn(menu_driver::visible("No"));
       }},
      {"answered No", [&](Rigwork&) { return shownPopUp() == nullptr; },
       [&](Rigwork&) {
         ASSERT_NE(dataWindow(), nullptr) << "No closed the window";
         // Taken after No and before the second Escape, from the document of the window that
         // stayed open. 0.25 here means the edit survived the question.
         fKept = gain();
         clickOn(dataWindow()->getCaptionWidgetFound());
       }},
      {"focused once more", [](Rigwork&) { return hasKeyFocus(dataWindow()->getCaptionWidgetFound()); },
       [](Rigwork&) { menu_driver::tap(SDL_SCANCODE_ESCAPE, SDLK_ESCAPE); }},
      {"asked again",
       [&](Rigwork&) { return shownPopUp() != nullptr && menu_driver::visible("Yes") != nullptr; },
       [](Rigwork&) { clickOn(menu_driver::visible("Yes")); }},
      {"closed", [](Rigwork&) { return dataWindow() == nullptr; }, [](Rigwork&) {}},
  });
  runSteps(vecSteps);
  std::vector<std::string> vecWanted = kTunedLines;
  // Replaces the line with 0.9. The others stay as first written, so a save that reordered members
  // or turned 8 into 8.0 or 1e-3 into 0.001 would not match.
  vecWanted[3] = "   \"gain\" : 0.7,";
  std::string sWanted;
  for (const std::string& sLine : vecWanted)
    sWanted += sLine + "\n";
  EXPECT_EQ(sSaved, sWanted) << "only the edited line changes";
  EXPECT_NE(sQuestion.find("rig.tuned.json"), std::string::npos) << sQuestion;
  EXPECT_NE(sQuestion.find("unsaved"), std::string::npos) << sQuestion;
  EXPECT_EQ(fKept, 0.25f) << "No kept the edit";
  // The file on disk must still hold 0.7 from the save, and not the 0.25 that was in the window
  // when Yes closed it.
  EXPECT_EQ(read("Tests/rig.tuned.json"), sWanted) << "the edit Yes dropped was not written";
}

// A data window closed while its own Open, Save (of a new file) or Save As dialog is up, by each
// way a user closes it (its close button, Escape, Ctrl+W), takes the dialog with it: the program
// goes on and ends well, no dialog is left to call the window that went, and nothing is written
// (the save dialogs held a name when their window went).
TEST_F(DataWindowProgram, AWindowClosedWhileItsOwnDialogIsUpTakesTheDialogWithItAndWritesNothing) {
  namespace fs = std::filesystem;
  const fs::path data = m_root / "install" / "data" / "Data";
  // The names in the data folder and its test folder, where the dialogs start and where the file is.
  const auto names = [data] {
    // Collects names relative to the data folder, from it and from Tests, without going deeper.
    // Directory iteration has no fixed order, so the list is sorted to make the two snapshots
    // comparable.
    std::vector<std::string> vecNames;
    for (const fs::path& folder : {data, data / "Tests"})
      for (const fs::directory_entry& entry : fs::directory_iterator(folder))
        vecNames.push_back(entry.path().lexically_relative(data).string());
    std::sort(vecNames.begin(), vecNames.end());
    return vecNames;
  };
  const std::vector<std::string> vecNamesBefore = names();
  const std::string sFileBefore = read("Tests/rig.tuned.json");
  // The menu entries are clicked in this order; a new file has no name yet, so its Save has to ask
  // for one. The typed names are what a wrongly written file would be called. Open gets no text,
  // and its name box is expected to stay empty.
  const struct {
    const char* szDialog;
    std::vector<std::string> vecEntries; // of the window's menu bar, clicked in turn
    const char* szTyped;                 // into the dialog's name box
  } arrDialogs[] = {{"Open", {"File", "Open"}, ""},
                    {"Save of a new file", {"New", "Tuned Rig", "File", "Save"}, "fresh"},
                    {"Save As", {"File", "Save As"}, "copy"}};
  // The close button works by mouse and needs no focus. The two key closings would go to the
  // dialog's name box, so for them the window's caption is clicked first.
  const struct {
    const char* szHow;
    bool bFocusFirst; // the window takes the keys from the dialog's name box first
    std::function<void()> close;
  } arrClosings[] = {
      {"its close button", false, [] { clickOn(dataWindow()->getCloseButton()); }},
      {"Escape", true, [] { menu_driver::tap(SDL_SCANCODE_ESCAPE, SDLK_ESCAPE); }},
      {"Ctrl+W", true, [] { chord(SDL_SCANCODE_W, SDLK_w, false); }},
  };
  std::vector<std::string> vecLeft; // the rounds whose dialog outlived its window
  std::vector<Step> vecSteps = {{"the editor", [](Rigwork& game) { return editorReady(game); },
                                 [](Rigwork&) { menu_driver::focus(); }}};
  // Three dialogs by three closings make nine rounds, all in one run of the program. Together with
  // the opening step that is 79 steps, which share the one frame limit of runSteps.
  for (const auto& dialog : arrDialogs)
    for (const auto& closing : arrClosings) {
      // The round's name and the typed text are locals of this iteration, so the steps capture
      // copies of them. The closing is captured by reference instead, which holds because its
      // array lives until runSteps has returned.
      const std::string sRound = std::string(dialog.szDialog) + " dialog, window closed by " + closing.szHow;
      const std::string sTyped = dialog.szTyped;
      const auto dialogTyping = [] {
        FileDialog* pDialog = DialogUtil::getOpenDialog();
        return pDialog != nullptr && hasKeyFocus(pDialog->getNameBox());
      };
      // Each round starts by waiting until both the window and the dialog of the round before are
      // gone, so no round can act on what another left behind.
      vecSteps.insert(
          vecSteps.end(),
          {
              {"no window",
               [](Rigwork&) { return dataWindow() == nullptr && DialogUtil::getOpenDialog() == nullptr; },
               [](Rigwork&) {
                 GenericDynamicDataWindow::open(MyGUI::IntCoord(0, 60, 360, 300),
                                                "$GAME_DATA/Tests/rig.tuned.json");
               }},
              {"the data window",
               [](Rigwork&) { return dataWindow() != nullptr && dataWindow()->getResource(); },
               [](Rigwork&) {}},
          });
      for (const std::string& sEntry : dialog.vecEntries)
        vecSteps.push_back({"a menu entry",
                            [sEntry](Rigwork&) {
                              MyGUI::Widget* pEntry = dataWindow()->getMenuBar()->findButton(sEntry);
                              // An entry inside a menu counts as visible only when its parents are
                              // shown too, so this waits for the menu opened by the click before.
                              // It also waits until the entry is enabled.
                              return pEntry != nullptr && pEntry->getInheritedVisible() &&
                                     pEntry->getEnabled();
                            },
                            [sEntry](Rigwork&) { clickOn(dataWindow()->getMenuBar()->findButton(sEntry)); }});
      vecSteps.insert(vecSteps.end(),
                      {
                          {"the dialog", [dialogTyping](Rigwork&) { return dialogTyping(); },
                           [sTyped](Rigwork&) {
                             if (!sTyped.empty()) menu_driver::type(sTyped);
                           }},
                          {"the name typed",
                           [sTyped](Rigwork&) {
                             FileDialog* pDialog = DialogUtil::getOpenDialog();
                             return pDialog != nullptr && pDialog->getNameText() == sTyped;
                           },
                           [&closing](Rigwork&) {
                             // The close button shuts the window already in this step. For the
                             // keys this step only moves the focus, and the next one sends the key
                             // once the caption has it.
                             if (closing.bFocusFirst)
                               clickOn(dataWindow()->getCaptionWidgetFound());
                             else
                               closing.close();
                           }},
                          {"the window's keys",
                           [&closing](Rigwork&) {
                             // The focus flag has to be asked first: after the close button the
                             // window may be gone, and this step then passes without doing
                             // anything.
                             return !closing.bFocusFirst ||
                                    (dataWindow() != nullptr &&
                                     hasKeyFocus(dataWindow()->getCaptionWidgetFound()));
                           },
                           [&closing](Rigwork&) {
                             if (closing.bFocusFirst) closing.close();
                           }},
                          {"the window closed", [](Rigwork&) { return dataWindow() == nullptr; },
                           [sRound, &vecLeft](Rigwork&) {
                             // A dialog still open after its window has closed is noted by the
                             // name of its round, so one failure report lists every combination
                             // concerned.
                             if (FileDialog* pLeft = DialogUtil::getOpenDialog()) {
                               vecLeft.push_back(sRound);
                               // Accepted, the dialog would run the window that went: it is put away here so
                               // the other rounds still run.
                               pLeft->cancel();
                             }
                           }},
                      });
    }
  runSteps(vecSteps);
  // Both kinds of damage are looked for afterwards: the existing file must have the same text, and
  // the two folders must hold the same names, without a "fresh" or "copy".
  EXPECT_TRUE(vecLeft.empty()) << "the dialog outlived its window: " << ::testing::PrintToString(vecLeft);
  EXPECT_EQ(read("Tests/rig.tuned.json"), sFileBefore) << "the file stays as it was";
  EXPECT_EQ(names(), vecNamesBefore) << "no file was written";
}

} // namespace

} // namespace data_window_program_test
