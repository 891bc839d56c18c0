// A tile made in the tile editor and played: the player's own custom game (a creative base and a
// prefab of one rock in its "Prefabs" folder) is the one the game installed last, so "-plotsmith"
// opens the editor inside it; Ctrl+N and the new-tile window's smallest size make a new tile, key
// 2's raise brush lifts the ground, key 3 and two cells of the ground material window paint two
// places, key 1's asset library gives an asset, a harvestable, the custom game's prefab (found by
// its search box) and two waypoint nodes dragged out onto the ground, C and a click link the nodes, the
// gizmo's X arrow moves one, its name is typed in the properties window and its row found in the
// outliner by that name, Ctrl+Z and Ctrl+Shift+Z take the name back and give it again, and Ctrl+S
// saves the tile under a typed name. A world of the player's holds the tile on its cell: a new
// creative game on that world has the asset and the harvestable where they were placed, the
// ground raised where the brush went, and the asset drawn where it stands. Every step waits for
// what the one before it must have done, so any machine speed passes.
#include "Boltvale/shell/ClientWorld.h"
#include "Boltvale/shell/EditorStates.h"
#include "BuildingDriver.h"
#include "FrameReadBack.h"
#include "MenuDriver.h"
#include "MyGuiCommon/AdvanceEditBox.h"
#include "MyGuiCommon/DynamicDataView.h"
#include "MyGuiCommon/EditorWidgets.h"
#include "MyGuiCommon/EditorWindow.h"
#include "MyGuiCommon/WidgetLayout.h"
#include "PlayerScript.h"
#include "PlotsmithCommon/AssetLibraryWindow.h"
#include "PlotsmithCommon/ConnectionsParam.h"
#include "PlotsmithCommon/EditorCamera.h"
#include "PlotsmithCommon/EditorTerrainSurface.h"
#include "PlotsmithCommon/Entities.h"
#include "PlotsmithCommon/GroundWindows.h"
#include "PlotsmithCommon/NodeEntityType.h"
#include "PlotsmithCommon/OutlinerWindow.h"
#include "PlotsmithCommon/Plotsmith.h"
#include "PlotsmithCommon/PlotsmithHelp.h"
#include "PlotsmithCommon/PlotsmithInterface.h"
#include "PlotsmithCommon/PrefabEntityType.h"
#include "PlotsmithCommon/PropertiesWindow.h"
#include "PlotsmithCommon/Tile.h"
#include "PlotsmithCommon/TileWindows.h"
#include "core/GameMode.h"
#include "core/dd/DynamicData.h"
#include "core/io/DirectoryManager.h"
#include "editor/TransformTool.h"
#include "gameplay/Harvestable.h"
#include "gameplay/HarvestableManager.h"
#include "gui/PopUpManager.h"
#include "renderer/RenderStateManager.h"
#include "renderer/StaticCullingGroup.h"
#include "support/EditorViewPixels.h"
#include "terrain/TerrainTileReader.h"
#include "world/StaticAssetRendering.h"
#include "world/Terrain3.h"
#include "world/Terrain3Assets.h"
#include "world/World.h"
#include "world/WorldManager.h"

#include <glm/mat4x4.hpp>

#include <cmath>
#include <sstream>

namespace plotsmith_tile_to_game_program_test {

namespace {

namespace fs = std::filesystem;
using plotsmith::AssetItemType_Harvestable;
using plotsmith::AssetItemType_Node;
using plotsmith::AssetItemType_Prefab;
using plotsmith::AssetLibraryWindow;
using plotsmith::AssetListItem;
using plotsmith::Entities;
using plotsmith::Entity;
using plotsmith::EntityCreateArgs;
using plotsmith::EntityTypeId;
using plotsmith::EntityTypeId_Asset;
using plotsmith::EntityTypeId_Harvestable;
using plotsmith::EntityTypeId_Node;
using plotsmith::EntityTypeId_Prefab;
using plotsmith::NodeEntityType;
using plotsmith::OpenTile;
using plotsmith::OutlinerWindow;
using plotsmith::Plotsmith;
using plotsmith::PlotsmithInterface;
using plotsmith::PrefabEntityType;
using plotsmith::PrefabInstance;
using plotsmith::PropertiesWindow;
using plotsmith::TileCreateWindow;

// The world points the editor works at, seen from above the tile's south edge: the raised place,
// the two painted places, the asset, the harvestable and the two nodes, apart from each other and
// from the docked windows of each tool.
const Vec3 kRaise(32.0f, 48.0f, 0.0f), kDirt(40.0f, 16.0f, 0.0f), kGrass(12.0f, 16.0f, 0.0f);
// Editor::at projects these points with their z of 0, so the pointer meets the ground at x and y
// only where the tile is still flat at height 0. The drop places therefore stand well off kRaise:
// the asset is 14 units from it in x and 10 in y, the nodes 12 and 8. A point moved under the
// raised ground would be dropped on the slope, away from the expected place.
const Vec3 kAsset(18.0f, 38.0f, 0.0f), kHarvestable(46.0f, 38.0f, 0.0f);
const Vec3 kNodeA(20.0f, 56.0f, 0.0f), kNodeB(44.0f, 56.0f, 0.0f);
const Vec3 kPrefab(56.0f, 48.0f, 0.0f);
// A place of the tile the brush never reached.
const Vec3 kFlat(6.0f, 58.0f, 0.0f);
// Typed into the save pop-up without an extension; the editor step then waits for the tile's name
// to read "Homestead.tile". The same text is the content's name in its description.json.
const char* const kTileName = "Homestead";
// Serves three times: as the name in the world's description, as the stem of its ".world" file and
// as the card picked for the new game, so the three stay equal.
const char* const kWorldName = "Meadows";
// The player's custom game the editor works inside, and its prefab.
const char* const kGameId = "6d1e2f30-4a5b-4c6d-8e7f-90a1b2c3d4e5";
// The prefab file's stem, the text typed into the library's search box and the item name looked up
// in the list. The search step waits for a list of exactly one item, so the name must match no
// other asset, harvestable or node.
const char* const kPrefabName = "cairn";

// Three fixed decimals, so 32 reads "32.000". A position that was never found is NaN and prints as
// such, which makes a missing entity plain in a failure message.
std::string text(const Vec3& v) {
  std::ostringstream out;
  out.precision(3);
  out << std::fixed << v.x << "," << v.y << "," << v.z;
  return out.str();
}

// A key tapped with Control (and Shift) held, as a hand presses it.
void chord(SDL_Scancode eCode, SDL_Keycode iSym, bool bShift) {
  using menu_driver::key;
  // Modifiers go down before the key and come up after it in reverse order. The value passed with
  // an event is the state as it stands after that event: letting go of Shift passes KMOD_LCTRL
  // alone, and the last release passes KMOD_NONE, so no modifier is left held for the next tap.
  const uint16_t uMod = uint16_t(KMOD_LCTRL | (bShift ? KMOD_LSHIFT : 0));
  key(SDL_SCANCODE_LCTRL, SDLK_LCTRL, true, KMOD_LCTRL);
  if (bShift) key(SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, true, uMod);
  key(eCode, iSym, true, uMod);
  key(eCode, iSym, false, uMod);
  if (bShift) key(SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, false, KMOD_LCTRL);
  key(SDL_SCANCODE_LCTRL, SDLK_LCTRL, false, KMOD_NONE);
}

// No window lies over the square of half side iHalf round a point of the view.
bool openView(std::array<int, 2> at, int iHalf) {
  // Nine points stand for the square: the corners, the middles of the sides and the centre. With
  // iHalf 30 they lie 30 pixels apart. One widget under any of them is enough for false.
  const MyGUI::LayerManager& layers = MyGUI::LayerManager::getInstance();
  for (int y : {at[1] - iHalf, at[1], at[1] + iHalf})
    for (int x : {at[0] - iHalf, at[0], at[0] + iHalf})
      if (layers.getWidgetFromPoint(x, y) != nullptr) return false;
  return true;
}

// The names of the widgets over the square (for a step that waits in vain).
std::string widgetsAt(std::array<int, 2> at, int iHalf) {
  // Looks at the same nine points as openView, so the list tells why that returned false. A window
  // that covers several of the points is named once for each of them.
  const MyGUI::LayerManager& layers = MyGUI::LayerManager::getInstance();
  std::string sNames = std::to_string(at[0]) + "," + std::to_string(at[1]);
  for (int y : {at[1] - iHalf, at[1], at[1] + iHalf})
    for (int x : {at[0] - iHalf, at[0], at[0] + iHalf})
      if (MyGUI::Widget* pWidget = layers.getWidgetFromPoint(x, y)) sNames += " '" + pWidget->getName() + "'";
  return sNames;
}

bool pointerAt(std::array<int, 2> at) {
  // A move made by the driver takes effect when the GUI has handled it, so press steps wait for
  // this before they push the button. The match is to the exact pixel, and callers project their
  // point anew on each poll, so the camera has to stand still meanwhile.
  return MyGUI::InputManager::getInstance().getMousePosition() == MyGUI::IntPoint(at[0], at[1]);
}

std::array<int, 2> middleOf(const MyGUI::Widget* pWidget) {
  const MyGUI::IntPoint point = menu_driver::middle(pWidget);
  return {point.left, point.top};
}

// The edit box of a properties row whose label reads sLabel.
MyGUI::Widget* rowBox(const WidgetLayout* pLayout, const std::string& sLabel, const std::string& sBox) {
  // Null when there is no layout, no row with that label or no such box in the row, so callers
  // test the result. Rows are not checked for being shown either: a hidden row is returned like a
  // shown one, and the steps ask getInheritedVisible() before they click.
  if (pLayout == nullptr) return nullptr;
  for (const auto& [uId, row] : pLayout->getRows()) {
    auto* pText = dynamic_cast<MyGUI::TextBox*>(row.get("text"));
    if (pText != nullptr && pText->getCaption() == sLabel) return row.get(sBox);
  }
  return nullptr;
}

// The material cells of the ground material window, in their order on the screen.
std::vector<MyGUI::Widget*> cellsOf(const WidgetLayout& layout) {
  std::vector<MyGUI::Widget*> vecCells;
  for (const auto& [uId, row] : layout.getRows())
    if (MyGUI::Widget* pTile = row.get("tbox"); row.used && pTile != nullptr && pTile->getInheritedVisible())
      vecCells.push_back(pTile);
  std::sort(vecCells.begin(), vecCells.end(), [](const MyGUI::Widget* a, const MyGUI::Widget* b) {
    // Row by row, and left to right within a row: cells at (top 100, left 90) and (top 100, left
    // 40) come out with the left one first. The index then stands for the material: the steps
    // click index 1 and wait for iMaterial 1, index 0 for iMaterial 0.
    return a->getAbsoluteTop() != b->getAbsoluteTop() ? a->getAbsoluteTop() < b->getAbsoluteTop()
                                                      : a->getAbsoluteLeft() < b->getAbsoluteLeft();
  });
  return vecCells;
}

// The select area of the outliner's row of that path key, or null.
MyGUI::Widget* rowArea(const DynamicDataView* pView, uint64_t uKey) {
  if (pView == nullptr) return nullptr;
  for (MyGUI::Widget* pRow : pView->m_vecRows) {
    // With false, getUserData gives null for a row whose user data is missing or of another type,
    // where it would otherwise throw; such a row is passed over.
    const auto* pData = pRow->getUserData<DynamicDataView::WidgetUserData>(false);
    if (pData != nullptr && pData->key == uKey) return pRow;
  }
  return nullptr;
}

// The handles are copied out, so a caller can keep the list while the editor makes or drops
// entities. Entities without a type are left out before the type is asked for its id.
std::vector<Entity> entitiesOf(Plotsmith& core, EntityTypeId eKind) {
  std::vector<Entity> vec;
  for (const Entity& entity : core.m_pEntities->getEntities())
    if (entity.type != nullptr && entity.type->getTypeId() == eKind) vec.push_back(entity);
  return vec;
}

// NaN for an entity that is gone or was never made. Comparisons with NaN are false, so a condition
// such as "distance below 1.5" simply goes on waiting instead of passing by chance.
Vec3 positionOf(const Entity& entity) {
  return entity.exists() ? entity.type->getTransform(entity.id).getPosition() : Vec3(NAN);
}

// Zero stands for a missing node type, an unknown node and a node without connections alike, so a
// step can poll it before the link exists. The linking step expects 1 at both ends of a single
// link.
uint64_t linksOf(Plotsmith& core, const Entity& node) {
  const NodeEntityType* pNodes = core.m_pEntities->getEntityType<NodeEntityType>();
  const NodeEntityType::NodeInstance* pNode = pNodes != nullptr ? pNodes->getNodeInstance(node.id) : nullptr;
  return pNode != nullptr && pNode->pConnections ? pNode->pConnections->uConnectionCount : 0;
}

// What the editor shows, for a step that waits in vain.
std::string editorState(Plotsmith& core) {
  std::ostringstream out;
  MyGUI::InputManager& gui = MyGUI::InputManager::getInstance();
  // The undo pair is the zero-based current state over the count of states: "undo 3/4" means the
  // newest of four is in force, while "undo 2/4" means one step was taken back.
  out << "tool " << int(core.getToolState().uToolMode) << ", idle " << core.getToolState().bIdle << ", tile "
      << core.getTile().m_sName << " of " << core.getTile().m_iSizeX << " cells, undo "
      << core.getTile().getCurrent() << "/" << core.getTile().getHistory().size() << ", brush steps "
      << core.getBrushSteps() << ", connect state " << int(core.getToolState().uConnectState) << ", material "
      << core.m_groundPaint.iMaterial << ", pointer " << gui.getMousePosition().left << ","
      << gui.getMousePosition().top << " over '"
      << (gui.getMouseFocusWidget() ? gui.getMouseFocusWidget()->getName() : "") << "', key focus '"
      << (gui.getKeyFocusWidget() ? gui.getKeyFocusWidget()->getName() : "") << "', pop-up "
      << (g_rigworkPopUpManager != nullptr && g_rigworkPopUpManager->getShown() != nullptr) << ", entities:";
  for (const Entity& entity : core.m_pEntities->getEntities())
    out << " [" << int(entity.type->getTypeId()) << " '" << entity.type->getName(entity.id) << "' at "
        << text(positionOf(entity)) << "]";
  out << ", selected " << core.m_pEntities->getSelection().size();
  return out.str();
}

// The log's lines holding any of the words.
std::string logLines(const std::string& sLog, const std::vector<std::string>& vecWords) {
  // The search is case sensitive and takes parts of words: "onnect" finds both "Connect" and
  // "connect".
  std::string sLines;
  std::istringstream lines(sLog);
  for (std::string sLine; std::getline(lines, sLine);)
    for (const std::string& sWord : vecWords)
      if (sLine.find(sWord) != std::string::npos) {
        sLines += sLine + "\n";
        // A line that holds two of the words is taken once.
        break;
      }
  return sLines;
}

// Two runs of the program share one fixture. The editor's steps record in its members what they
// placed, raised and saved; the test then writes a world from the saved path, and the game's steps
// compare what they find with those members. The editor's run therefore has to come first and to
// succeed before the game's half means anything.
class PlotsmithTileToGameProgram : public building_driver::BuildingProgram {
protected:
  PlotsmithTileToGameProgram() { m_bPlayAtFrameEnd = true; }

  // Made anew in each frame from the current state, so its references hold for that frame alone. A
  // step must not keep it; what has to outlast the frame goes into the fixture's members.
  struct Editor {
    Rigwork& game;
    PlotsmithState& state;
    Plotsmith& core;
    PlotsmithInterface& shell() const { return *core.m_pInterface; }
    const EditorCamera& camera() const { return state.getCamera(); }
    // The pixel of a world point under the camera as it stands now. The camera is set once, after
    // the new tile is made, and later steps count on it not moving between a move of the pointer
    // and the press.
    std::array<int, 2> at(const Vec3& v) const { return pixelOf(camera(), v); }
  };
  // A step of the editor's run: it acts once its condition holds.
  struct EditorStep {
    // ready is polled once a frame until it returns true, then act runs once in that same frame.
    // ready can thus run many times: where it has a side effect, such as filling m_sSaw or setting
    // the brush strength, repeating it must do no harm.
    std::string sName;
    std::function<bool(Editor&)> ready;
    std::function<void(Editor&)> act;
  };

  // Runs the game in its tile editor through the steps; a step not ready within a generous bound
  // ends the run, naming it and what the editor showed.
  void runEditor(const std::vector<EditorStep>& vecSteps) {
    // The hook captures these locals by reference. That holds because runGameProgram is called
    // further down in this same function and the hook is used during that call.
    size_t uStep = 0;
    // Counts frames, not time, and starts again at zero with each step, so the bound of 1500 holds
    // for one step and not for the whole run.
    int iWaited = 0;
    bool bLeaving = false;
    GameProgramHooks hooks;
    hooks.onFrame = [&](Rigwork& game) {
      if (bLeaving) {
        // The last step has asked the editor to close; the quit is posted once the menu is
        // reached, so that leaving the editor is part of what is tested.
        if (game.getCurrentStateType() == GameStateType::Menu) game.getWindow()->postQuit();
        if (++iWaited > 1500) {
          m_sEditorFailed = "the editor leaves for the menu (saw: state " +
                            std::to_string(int(game.getCurrentStateType())) + ")";
          game.getWindow()->postQuit();
        }
        return;
      }
      auto* pState = dynamic_cast<PlotsmithState*>(game.getCurrentState().get());
      if (pState == nullptr || pState->getPlotsmith() == nullptr || game.getLoadingScreen()->isShown())
        return;
      Editor editor{game, *pState, *pState->getPlotsmith()};
      if (uStep == vecSteps.size()) return;
      if (++iWaited > 1500) {
        m_sEditorFailed = vecSteps[uStep].sName + " (saw: " + editorState(editor.core) + "; " + m_sSaw + ")";
        frame_readback::keepShot(frame_readback::readFrame(game), "h202-editor-stuck");
        bLeaving = true;
        game.getWindow()->postQuit();
        return;
      }
      // At most one step passes in a frame. Input pushed by an act is therefore never judged by
      // the next step's condition in the same frame, before the program could handle it.
      if (!vecSteps[uStep].ready(editor)) return;
      vecSteps[uStep].act(editor);
      ++uStep, iWaited = 0;
      // Cleared with each step passed, so a later step that sticks does not report what an earlier
      // one saw.
      m_sSaw.clear();
      // The last step leaves the editor for the menu, where the run ends.
      if (uStep == vecSteps.size()) bLeaving = true, iWaited = 0;
    };
    const char* arrArgs[] = {"Boltvale", "-window", "-plotsmith"};
    EXPECT_EQ(runGameProgram(3, arrArgs, hooks), 0);
    m_sLog = readAll(g_sLogFilePath);
  }

  std::vector<EditorStep> newTileSteps();
  std::vector<EditorStep> groundSteps();
  // One drag from the library to a place: sItem is the exact listed name, and eKind is the kind
  // whose count must grow by one. The item has to be listed by then, so a search may need to go
  // before it.
  std::vector<EditorStep> dragSteps(const std::string& sItem, EntityTypeId eKind, Vec3 vDrop);
  std::vector<EditorStep> placeSteps();
  std::vector<EditorStep> gizmoSteps();
  std::vector<EditorStep> nameSteps();
  std::vector<EditorStep> undoAndSaveSteps();
  std::vector<EditorStep> editorSteps() {
    std::vector<EditorStep> vecSteps;
    // The order matters: the new tile sets the camera and takes the brush tool, the ground steps
    // end by taking the entity tool, the gizmo moves a node that was placed and linked, and the
    // name goes to that moved node. The lists are all built before the program starts, so a step
    // has to read the fixture's members when it runs and not capture their values here. vecPart is
    // a copy, which lets its steps be moved out.
    for (std::vector<EditorStep> vecPart :
         {newTileSteps(), groundSteps(), placeSteps(), gizmoSteps(), nameSteps(), undoAndSaveSteps()})
      for (EditorStep& step : vecPart)
        vecSteps.push_back(std::move(step));
    return vecSteps;
  }

  // The saved tile as a tile content of the player's, and a world content holding it on cell
  // (0, 0) beside an empty cell, as the world editor keeps them.
  void writeWorldOfTheTile();
  // The player's custom game on the creative base, with a prefab of one rock written by the
  // editor's own prefab writer into its "Prefabs" folder.
  void writeCustomGame();
  // Runs after a failed assertion as well, so the setting made in writeCustomGame does not carry
  // over to another test in the same process.
  void TearDown() override {
    // The custom game the test made counts as installed for this run alone.
    g_rigworkCustomGameSettings.reset();
  }
  std::vector<building_driver::Step> gameSteps();

  fs::path userFolder() const { return m_user.path() / "user" / "User" / "DefaultUser"; }

  // The uuid of the tile the editor opened with. A different uuid is how a step knows that the new
  // tile has taken its place.
  Uuid m_firstTile;
  // The brush's step count only matters as a difference, so each press notes where it stood.
  uint32_t m_uStepsAtPress = 0;
  // Baselines taken just before an action and compared with "+1" after it. Several steps reuse
  // them, so a step that takes a new baseline must come after the one that waits on the old.
  size_t m_uCountBefore = 0, m_uStatesBefore = 0;
  float m_fRaised = 0.0f, m_fFlat = 0.0f;
  // NaN marks a position not yet recorded. A check that compares it fails, where a zero vector
  // could pass for a real place near the origin.
  Vec3 m_vAsset{NAN}, m_vHarvestable{NAN}, m_vGrab{0.0f}, m_vMovedFrom{0.0f}, m_vMoved{NAN};
  // Good until the first undo: reading a state back makes new entities, so from then on the node
  // is found by m_vMoved instead of by this handle.
  Entity m_movedNode;
  // The placed prefab: where it stands, its file and where the rocks it holds stand.
  Vec3 m_vPrefab{NAN};
  std::string m_sPrefabPath;
  std::vector<Vec3> m_vecPrefabRocks;
  // Pixels kept from one step to the next, so that the button goes down and up exactly where the
  // pointer was last sent even though the gizmo has moved in between.
  std::array<int, 2> m_arrDrag{}, m_arrArrow{}, m_arrTarget{};
  // What a step that waits saw last, beside the editor's state.
  std::string m_sSaw;
  std::string m_sOldName, m_sUndoneName, m_sRedoneName, m_sSavedPath, m_sEditorFailed;
  frame_readback::Frame m_editorShot;
  bool m_bNewTileClean = false, m_bOutlinerFound = false, m_bSavedClean = false;

  // The game's side.
  std::string m_sWorldInfo, m_sGameState;
  // Written when the character has landed, and NaN until then. Their difference is compared with
  // the difference of the editor's two heights, which makes the ground's base level in the world
  // drop out.
  float m_fStandRaised = NAN, m_fStandFlat = NAN;
  Vec3 m_vGameAsset{NAN}, m_vGameHarvestable{NAN};
  int m_iAssetPixels = 0, m_iOutsidePixels = 0;
  frame_readback::Frame m_shown;
  // Left, top, right and bottom in pixels of m_shown, with the top row as zero. It encloses the
  // asset's box as projected by the game's camera.
  std::array<float, 4> m_arrAssetRect{};
};

std::vector<PlotsmithTileToGameProgram::EditorStep> PlotsmithTileToGameProgram::newTileSteps() {
  return {
      {"the editor shows its shell",
       [](Editor& e) {
         // The camera must have finished its opening move as well: a later step places it by hand.
         return e.shell().isBuilt() && menu_driver::visible("File") != nullptr && !e.camera().isAnimating();
       },
       [this](Editor& e) {
         menu_driver::focus();
         // toggle() flips the state, so it is called only when the help is on; otherwise it would
         // open the help over the view.
         if (e.core.getHelp().isOn()) e.core.getHelp().toggle();
         m_firstTile = e.core.getTile().m_uuid;
         chord(SDL_SCANCODE_N, SDLK_n, false);
       }},
      {"Ctrl+N shows the new-tile window",
       [](Editor& e) {
         TileCreateWindow* pNew = e.shell().m_pTileCreateWindow.get();
         // All five size buttons must exist before the first is taken by its index in the next
         // action.
         return pNew != nullptr && pNew->getWindow()->getInheritedVisible() && pNew->getButtons().size() == 5;
       },
       [](Editor& e) {
         const std::array<int, 2> small = middleOf(e.shell().m_pTileCreateWindow->getButtons()[0]);
         menu_driver::click(small[0], small[1]);
       }},
      {"the Small button makes a new tile of one cell",
       [this](Editor& e) { return e.core.getTile().m_uuid != m_firstTile && e.core.getTile().m_iSizeX == 1; },
       [this](Editor& e) {
         // Read before anything is painted or placed: one history entry and no unsaved change is
         // the state of an untouched tile.
         m_bNewTileClean = e.core.getTile().getHistory().size() == 1 && !e.core.getTile().hasUnsavedChanges();
         // Above the tile's south edge, looking down onto it.
         EditorCamera& camera = e.core.getCamera();
         // Any focus move is stopped before the position is set by hand, so that it does not carry
         // the camera on from there.
         camera.stopFocus();
         camera.m_position = Vec3(32.0f, -6.0f, 34.0f);
         // The aim is 40 units north of the camera and 34 below it, so the view looks about 40
         // degrees down. The places the tools work at have to fall inside this view and clear of
         // the docked windows; a change here calls for another look at those points.
         camera.lookAt(glm::normalize(Vec3(32.0f, 34.0f, 0.0f) - camera.m_position), Vec3(0.0f, 0.0f, 1.0f));
         menu_driver::tap(SDL_SCANCODE_2, SDLK_2);
       }},
  };
}

std::vector<PlotsmithTileToGameProgram::EditorStep> PlotsmithTileToGameProgram::groundSteps() {
  // A held left button at a place of the view, pressed once the pointer is there and let go once
  // the brush has stepped often enough.
  const auto stroke = [this](const std::string& sWhat, Vec3 vAt, std::function<bool(Editor&)> ready) {
    // Four steps make one stroke. They run long after this function has returned, so the place and
    // the ready function are captured by value. Waiting for the pointer before the press puts the
    // first brush step at the place meant and not where the pointer was before.
    return std::vector<EditorStep>{
        {sWhat + ": the pointer over its place, clear of every window",
         [ready, vAt](Editor& e) { return ready(e) && openView(e.at(vAt), 30); },
         [vAt](Editor& e) { menu_driver::moveTo(e.at(vAt)[0], e.at(vAt)[1]); }},
        {sWhat + ": the press", [vAt](Editor& e) { return pointerAt(e.at(vAt)); },
         [this, vAt](Editor& e) {
           // Both baselines are taken before the press; taken after it, a brush step or an undo
           // state already made would be missed.
           m_uStepsAtPress = e.core.getBrushSteps();
           m_uStatesBefore = e.core.getTile().getHistory().size();
           menu_driver::button(e.at(vAt)[0], e.at(vAt)[1], true);
         }},
        {sWhat + ": the brush steps",
         [this](Editor& e) { return e.core.getBrushSteps() >= m_uStepsAtPress + 12; },
         [vAt](Editor& e) { menu_driver::button(e.at(vAt)[0], e.at(vAt)[1], false); }},
        {sWhat + ": the stroke is an undo state",
         [this](Editor& e) { return e.core.getTile().getHistory().size() == m_uStatesBefore + 1; },
         [](Editor&) {}},
    };
  };
  // The cells are looked up when the step runs, as the window fills them after a set is chosen.
  // The index must be below the number of cells, which the step that waits for exactly two of them
  // makes sure of.
  const auto clickCell = [](size_t uCell) {
    return [uCell](Editor& e) {
      const std::array<int, 2> cell =
          middleOf(cellsOf(*e.shell().m_pGroundMaterialWindow->getItems())[uCell]);
      menu_driver::click(cell[0], cell[1]);
    };
  };
  std::vector<EditorStep> vecSteps;
  // The condition also sets the strength, once tool mode 0 shows that key 2 has been taken.
  // Setting it again in a later frame changes nothing.
  for (EditorStep& step : stroke("the raise", kRaise, [](Editor& e) {
         if (e.core.getToolState().uToolMode != 0) return false;
         e.core.m_groundPaint.iStrength = 100;
         return true;
       }))
    vecSteps.push_back(std::move(step));
  // heightAt takes indices of a grid with two units between points: (16, 24) is kRaise at (32, 48)
  // and (3, 29) is kFlat at (6, 58). When the places change, these indices must change with them.
  vecSteps.push_back({"the raised ground",
                      [](Editor& e) { return e.core.getSurface().heightAt(16, 24) > 0.5f; },
                      [this](Editor& e) {
                        m_fRaised = e.core.getSurface().heightAt(16, 24);
                        m_fFlat = e.core.getSurface().heightAt(3, 29);
                        menu_driver::tap(SDL_SCANCODE_3, SDLK_3);
                      }});
  vecSteps.push_back(
      {"key 3 shows the ground material window",
       [](Editor& e) {
         // Mode 1 is what key 3 leads to, as mode 0 followed key 2. The window has to be shown
         // too, because its set box is used next.
         return e.core.getToolState().uToolMode == 1 && e.shell().m_pGroundMaterialWindow->isVisible();
       },
       [](Editor& e) { e.shell().m_pGroundMaterialWindow->getSetBox()->setValueFromText("Standard"); }});
  // Exactly two cells are awaited, not just some, so that cells of the set shown before are not
  // clicked. The second is taken first: material 1 is then a change that the next stroke can wait
  // for.
  vecSteps.push_back(
      {"the standard set's two cells",
       [](Editor& e) { return cellsOf(*e.shell().m_pGroundMaterialWindow->getItems()).size() == 2; },
       clickCell(1)});
  for (EditorStep& step :
       stroke("dirt", kDirt, [](Editor& e) { return e.core.m_groundPaint.iMaterial == 1; }))
    vecSteps.push_back(std::move(step));
  vecSteps.push_back({"the first cell again", [](Editor&) { return true; }, clickCell(0)});
  // The stroke waits for iMaterial to fall back to 0; without that the press could still paint
  // with the dirt chosen before.
  for (EditorStep& step :
       stroke("grass", kGrass, [](Editor& e) { return e.core.m_groundPaint.iMaterial == 0; }))
    vecSteps.push_back(std::move(step));
  // May act at once, because the stroke before it ended only when its undo state was there, so the
  // tool changes with no brush work pending.
  vecSteps.push_back({"the entity tool", [](Editor&) { return true; },
                      [](Editor&) { menu_driver::tap(SDL_SCANCODE_1, SDLK_1); }});
  return vecSteps;
}

// Drags a listed item of the asset library out onto the view, as a hand does: press on its cell,
// a few moves, the pointer over the drop place, release.
std::vector<PlotsmithTileToGameProgram::EditorStep>
PlotsmithTileToGameProgram::dragSteps(const std::string& sItem, EntityTypeId eKind, Vec3 vDrop) {
  // Finds the cell by the item's index in the list, since the item box numbers its widgets alike.
  // It is looked up on each call, as a search or a change of kinds can give the item another
  // index, and gives null while the name is not listed.
  const auto cellOf = [sItem](Editor& e) -> MyGUI::Widget* {
    AssetLibraryWindow* pLibrary = e.shell().m_pAssetLibraryWindow.get();
    const std::vector<AssetListItem>& vecItems = pLibrary->getItems();
    for (size_t u = 0; u < vecItems.size(); ++u)
      if (vecItems[u].name == sItem) return pLibrary->getItemBox()->getWidgetByIndex(u);
    return nullptr;
  };
  return {
      {sItem + " listed in the library",
       [this, cellOf, vDrop](Editor& e) {
         MyGUI::Widget* pCell = cellOf(e);
         // Refilled on each poll, so a step that waits in vain reports the last state: the listed
         // names, whether the cell exists and is shown, and which widgets lie over the drop place.
         m_sSaw = "";
         for (const AssetListItem& item : e.shell().m_pAssetLibraryWindow->getItems())
           m_sSaw += item.name + " ";
         m_sSaw += std::string(pCell == nullptr               ? "no cell"
                               : pCell->getInheritedVisible() ? "cell shown"
                                                              : "cell hidden") +
                   ", over the drop place: " + widgetsAt(e.at(vDrop), 12);
         // Both ends of the drag are checked before the press: a window over the drop place would
         // catch the release instead of the ground.
         return pCell != nullptr && pCell->getInheritedVisible() && openView(e.at(vDrop), 12);
       },
       [this, cellOf, eKind](Editor& e) {
         m_arrDrag = middleOf(cellOf(e));
         // Counted by kind, so the same steps serve for the second waypoint: the count then goes
         // from 1 to 2.
         m_uCountBefore = entitiesOf(e.core, eKind).size();
         // Press and moves go out together. The pointer leaves the cell's middle in two stages, 6
         // and then 40 pixels up, with the button held, and the next step waits for the tool to
         // leave its idle state as the sign that a drag has begun.
         menu_driver::moveTo(m_arrDrag[0], m_arrDrag[1]);
         menu_driver::button(m_arrDrag[0], m_arrDrag[1], true);
         menu_driver::moveTo(m_arrDrag[0] + 4, m_arrDrag[1] - 6);
         menu_driver::moveTo(m_arrDrag[0] + 8, m_arrDrag[1] - 40);
       }},
      {"the drag of " + sItem + " started", [](Editor& e) { return !e.core.getToolState().bIdle; },
       [vDrop](Editor& e) { menu_driver::moveTo(e.at(vDrop)[0], e.at(vDrop)[1]); }},
      {sItem + " made under the pointer",
       [this, eKind](Editor& e) { return entitiesOf(e.core, eKind).size() == m_uCountBefore + 1; },
       [vDrop](Editor& e) { menu_driver::button(e.at(vDrop)[0], e.at(vDrop)[1], false); }},
      {sItem + " let go on the ground where it was dropped",
       [vDrop](Editor& e) {
         // The entity just dropped is taken to be the active one. Height is left out of the
         // distance, and 1.5 units are allowed in the plane. If nothing was placed, exists() is
         // false and the step goes on waiting.
         const Entity placed = e.core.m_pEntities->getActiveEntity();
         return e.core.getToolState().bIdle && placed.exists() &&
                glm::distance(Vec2(positionOf(placed)), Vec2(vDrop)) < 1.5f;
       },
       [](Editor&) {}},
  };
}

std::vector<PlotsmithTileToGameProgram::EditorStep> PlotsmithTileToGameProgram::placeSteps() {
  // The prefab and the nodes are placed after the two items that the unfiltered list shows,
  // because a search hides the others. The nodes come last, so that one of them is active when C
  // is pressed.
  std::vector<EditorStep> vecSteps = {
      {"the asset library with the entity tool",
       [](Editor& e) {
         AssetLibraryWindow* pLibrary = e.shell().m_pAssetLibraryWindow.get();
         return e.core.getToolState().uToolMode == 4 && pLibrary != nullptr &&
                pLibrary->getWindow()->getInheritedVisible() && !pLibrary->getItems().empty();
       },
       [](Editor& e) {
         // Assets, harvestables, prefabs and nodes together (Control held on the further toggles).
         AssetLibraryWindow* pLibrary = e.shell().m_pAssetLibraryWindow.get();
         // For the three calls below the library is told that Control is held, so each kind is
         // added to those shown instead of replacing them. The function is emptied again at once,
         // so later clicks in the library do not count as Control clicks.
         pLibrary->m_isControlDown = [] { return true; };
         pLibrary->setKindVisible(AssetItemType_Harvestable, true);
         pLibrary->setKindVisible(AssetItemType_Prefab, true);
         pLibrary->setKindVisible(AssetItemType_Node, true);
         pLibrary->m_isControlDown = {};
       }},
  };
  const auto add = [&vecSteps](std::vector<EditorStep> vec) {
    for (EditorStep& step : vec)
      vecSteps.push_back(std::move(step));
  };
  add(dragSteps("asset_rock_01", EntityTypeId_Asset, kAsset));
  add(dragSteps("boulder_small", EntityTypeId_Harvestable, kHarvestable));
  // The prefab and the nodes lie beyond the cells the library shows: its search box finds them.
  const auto search = [this, &vecSteps](const std::string& sText) {
    // Three steps: click the box, wait for its focus and type, wait for the list. vecSteps is
    // captured by reference, which is fine while this function builds the list; the steps
    // themselves take the text by value, as they run later.
    vecSteps.push_back({"the library's search box for " + sText, [](Editor&) { return true; },
                        [](Editor& e) {
                          const std::array<int, 2> box =
                              middleOf(e.shell().m_pAssetLibraryWindow->getSearchBox());
                          menu_driver::click(box[0], box[1]);
                        }});
    vecSteps.push_back({"the library's search box focused for " + sText,
                        [](Editor& e) {
                          // Letters and digits work as tool keys when no box has the focus: 1, 2,
                          // 3 and C are used that way in this test. Typing therefore waits until
                          // the search box has it.
                          return MyGUI::InputManager::getInstance().getKeyFocusWidget() ==
                                 e.shell().m_pAssetLibraryWindow->getSearchBox();
                        },
                        [sText](Editor&) {
                          // The last search goes; the list follows the new one once it is accepted.
                          menu_driver::tap(SDL_SCANCODE_END, SDLK_END);
                          // Sixteen is more than any earlier search leaves behind: before
                          // "Waypoint" is typed the box holds the 5 letters of "cairn". With the
                          // caret at the end, the surplus backspaces find nothing to delete.
                          for (int i = 0; i < 16; ++i)
                            menu_driver::tap(SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE);
                          menu_driver::type(sText);
                          menu_driver::tap(SDL_SCANCODE_RETURN, SDLK_RETURN);
                        }});
    vecSteps.push_back({"the library lists " + sText + " alone",
                        [this, sText](Editor& e) {
                          AssetLibraryWindow* pLibrary = e.shell().m_pAssetLibraryWindow.get();
                          m_sSaw = "search '" + pLibrary->getSearchBox()->getOnlyText() + "', items";
                          for (const AssetListItem& item : pLibrary->getItems())
                            m_sSaw += " " + item.name;
                          // One item of that exact name shows that the list has followed the
                          // search. The cell's place is read from this list next, so an older list
                          // would give the wrong cell to drag.
                          return pLibrary->getItems().size() == 1 && pLibrary->getItems()[0].name == sText;
                        },
                        [](Editor&) {}});
  };
  search(kPrefabName);
  add(dragSteps(kPrefabName, EntityTypeId_Prefab, kPrefab));
  // No wait is needed: the drag's last step passed only when the prefab existed at its place. Its
  // children are walked for assets, and the test later wants exactly one, close to the prefab
  // itself.
  vecSteps.push_back({"the prefab placed with its rock", [](Editor&) { return true; },
                      [this](Editor& e) {
                        const PrefabEntityType* pPrefabs =
                            e.core.m_pEntities->getEntityType<PrefabEntityType>();
                        for (const Entity& entity : entitiesOf(e.core, EntityTypeId_Prefab)) {
                          m_vPrefab = positionOf(entity);
                          m_sPrefabPath = pPrefabs->getPath(entity.id);
                          if (const PrefabInstance* pInstance = pPrefabs->find(entity.id))
                            for (const Entity& child : pInstance->children)
                              if (child.exists() && child.type->getTypeId() == EntityTypeId_Asset)
                                m_vecPrefabRocks.push_back(positionOf(child));
                        }
                      }});
  // One search serves both nodes, as the list stays filtered between the two drags.
  search("Waypoint");
  add(dragSteps("Waypoint", EntityTypeId_Node, kNodeA));
  add(dragSteps("Waypoint", EntityTypeId_Node, kNodeB));
  // The second node is selected; C arms a connect and a click on the first links the two.
  vecSteps.push_back({"the pointer over the first node", [](Editor& e) { return openView(e.at(kNodeA), 6); },
                      [](Editor& e) { menu_driver::moveTo(e.at(kNodeA)[0], e.at(kNodeA)[1]); }});
  // The key is tapped only once the pointer is known to be over the view, on the first node, where
  // the click that follows will land too.
  vecSteps.push_back({"C pressed over the view", [](Editor& e) { return pointerAt(e.at(kNodeA)); },
                      [](Editor&) { menu_driver::tap(SDL_SCANCODE_C, SDLK_c); }});
  vecSteps.push_back({"C arms the connect",
                      [](Editor& e) { return e.core.getToolState().uConnectState == 0; },
                      [](Editor& e) {
                        // Down and up at one pixel in the same frame make a plain click, with no
                        // move between them that could count as a drag.
                        menu_driver::button(e.at(kNodeA)[0], e.at(kNodeA)[1], true);
                        menu_driver::button(e.at(kNodeA)[0], e.at(kNodeA)[1], false);
                      }});
  vecSteps.push_back({"the two nodes linked",
                      [](Editor& e) {
                        // Both ends are asked, so a link known to one node alone does not pass.
                        const std::vector<Entity> vecNodes = entitiesOf(e.core, EntityTypeId_Node);
                        return vecNodes.size() == 2 && linksOf(e.core, vecNodes[0]) == 1 &&
                               linksOf(e.core, vecNodes[1]) == 1;
                      },
                      [this](Editor& e) {
                        // Recorded as values at this point, because the undo steps later replace
                        // the entities. Nothing after this moves the asset or the harvestable, so
                        // these are also the positions the saved tile should hold.
                        for (const Entity& entity : entitiesOf(e.core, EntityTypeId_Asset))
                          m_vAsset = positionOf(entity);
                        for (const Entity& entity : entitiesOf(e.core, EntityTypeId_Harvestable))
                          m_vHarvestable = positionOf(entity);
                      }});
  return vecSteps;
}

std::vector<PlotsmithTileToGameProgram::EditorStep> PlotsmithTileToGameProgram::gizmoSteps() {
  return {
      {"a node selected with its gizmo",
       [](Editor& e) {
         const Entity active = e.core.m_pEntities->getActiveEntity();
         // Every edit before it settled into its undo state, so that the move becomes one of its own.
         return active.exists() && active.type->getTypeId() == EntityTypeId_Node &&
                e.core.m_pEntities->getSelection().size() == 1 && !e.core.m_changes.bUndoSnapshotRequested;
       },
       [this](Editor& e) {
         m_movedNode = e.core.m_pEntities->getActiveEntity();
         m_vMovedFrom = positionOf(m_movedNode);
         // Taken once no snapshot is pending; a state still due from the linking would otherwise
         // be counted as the move's own.
         m_uStatesBefore = e.core.getTile().getHistory().size();
         const TransformTool& tool = e.core.getTransformTool();
         // Aims 0.6 of the gizmo's scale out from its centre along +X: with a scale of 5 that is 3
         // units. Using the scale keeps the point on the arrow whatever size the gizmo has at this
         // distance.
         m_arrArrow = e.at(tool.transform.getPosition() + Vec3(0.6f * tool.gizmoScale, 0.0f, 0.0f));
         menu_driver::moveTo(m_arrArrow[0], m_arrArrow[1]);
       }},
      {"the X arrow under the pointer",
       [](Editor& e) { return e.core.getTransformTool().getHoveredHandle() == 0; },
       [this](Editor&) { menu_driver::button(m_arrArrow[0], m_arrArrow[1], true); }},
      {"the arrow held", [](Editor& e) { return e.core.isDragging(); },
       [this](Editor& e) {
         // pickPoint is read after the drag has begun, as it is then the point where the arrow was
         // really caught. Adding 2 to its x and projecting the sum gives the pixel that moves the
         // node by 2: one at x 44 ends near 46. The pixel is a whole number, which is why the
         // condition that follows allows 0.1.
         m_vGrab = e.core.getTransformTool().pickPoint;
         m_arrTarget = e.at(m_vGrab + Vec3(2.0f, 0.0f, 0.0f));
         menu_driver::moveTo(m_arrTarget[0], m_arrTarget[1]);
       }},
      {"the node dragged along X",
       [this](Editor& e) { return std::abs(positionOf(m_movedNode).x - m_vMovedFrom.x - 2.0f) < 0.1f; },
       [this](Editor&) { menu_driver::button(m_arrTarget[0], m_arrTarget[1], false); }},
      {"the move let go and recorded",
       [this](Editor& e) {
         // The move settles into an undo state of its own a moment after the release.
         return !e.core.isDragging() && e.core.getTile().getHistory().size() == m_uStatesBefore + 1 &&
                e.core.getTile().getCurrent() + 1 == e.core.getTile().getHistory().size();
       },
       [this](Editor&) { m_vMoved = positionOf(m_movedNode); }},
  };
}

std::vector<PlotsmithTileToGameProgram::EditorStep> PlotsmithTileToGameProgram::nameSteps() {
  // Looked up anew on each call instead of being kept, so the steps work with the box the panel
  // has at that moment. It is null while there is no panel or no such row.
  const auto nameBox = [](Editor& e) {
    PropertiesWindow* pPanel = e.shell().m_pPropertiesWindow.get();
    return pPanel != nullptr ? rowBox(pPanel->getLayout(), "Name", "edit") : nullptr;
  };
  const auto outliner = [](Editor& e) { return e.shell().m_pOutlinerWindow.get(); };
  return {
      {"the node's Name switch in the properties window",
       [this](Editor& e) {
         // The panel must already show the moved node: its rows could still belong to another
         // entity, and the click would then switch that one's name on.
         PropertiesWindow* pPanel = e.shell().m_pPropertiesWindow.get();
         MyGUI::Widget* pSwitch = rowBox(pPanel->getLayout(), "Name", "button");
         return pPanel->getShownEntity() == m_movedNode && pSwitch != nullptr &&
                pSwitch->getInheritedVisible() && !e.core.m_changes.bUndoSnapshotRequested;
       },
       [](Editor& e) {
         // A waypoint's name is optional: its check box gives the node one.
         const std::array<int, 2> box =
             middleOf(rowBox(e.shell().m_pPropertiesWindow->getLayout(), "Name", "button"));
         menu_driver::click(box[0], box[1]);
       }},
      {"the node's Name row in the properties window",
       [this, nameBox](Editor& e) {
         PropertiesWindow* pPanel = e.shell().m_pPropertiesWindow.get();
         // Notes for the failure message which entity the panel shows, beside the one wanted, and
         // the labels of its rows.
         m_sSaw = std::string("properties ") +
                  (pPanel->getWindow()->getInheritedVisible() ? "shown" : "hidden") + " with entity " +
                  std::to_string(pPanel->getShownEntity().id) + " (moved " + std::to_string(m_movedNode.id) +
                  "), rows:";
         if (pPanel->getLayout() != nullptr)
           for (const auto& [uId, row] : pPanel->getLayout()->getRows())
             if (auto* pText = dynamic_cast<MyGUI::TextBox*>(row.get("text")))
               m_sSaw += " '" + pText->getCaption() + "'";
         return pPanel->getWindow()->getInheritedVisible() && pPanel->getShownEntity() == m_movedNode &&
                nameBox(e) != nullptr && nameBox(e)->getInheritedVisible();
       },
       [this, nameBox](Editor& e) {
         m_sOldName = m_movedNode.type->getName(m_movedNode.id);
         m_uStatesBefore = e.core.getTile().getHistory().size();
         const std::array<int, 2> box = middleOf(nameBox(e));
         menu_driver::click(box[0], box[1]);
       }},
      {"the Name box focused",
       [nameBox](Editor& e) { return MyGUI::InputManager::getInstance().getKeyFocusWidget() == nameBox(e); },
       [](Editor&) {
         // End puts the caret behind the text, 24 backspaces clear the name the node was given,
         // and Return hands the new one over. No step waits for the typing itself; the next one
         // waits for its result.
         menu_driver::tap(SDL_SCANCODE_END, SDLK_END);
         for (int i = 0; i < 24; ++i)
           menu_driver::tap(SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE);
         menu_driver::type("gate");
         menu_driver::tap(SDL_SCANCODE_RETURN, SDLK_RETURN);
       }},
      {"the node renamed",
       [this](Editor& e) {
         // Four things together show the rename is complete: the node has the text, the box has
         // let go of the focus, there is exactly one new undo state, and that state is the current
         // one. Ctrl+Z would otherwise take back something else.
         return m_movedNode.type->getName(m_movedNode.id).find("gate") != std::string::npos &&
                !MyGUI::InputManager::getInstance().getKeyFocusWidget() &&
                e.core.getTile().getHistory().size() == m_uStatesBefore + 1 &&
                e.core.getTile().getCurrent() + 1 == e.core.getTile().getHistory().size();
       },
       [outliner](Editor& e) {
         const std::array<int, 2> box = middleOf(outliner(e)->getSearchBox());
         menu_driver::click(box[0], box[1]);
       }},
      {"the outliner's search box focused",
       [outliner](Editor& e) {
         return MyGUI::InputManager::getInstance().getKeyFocusWidget() == outliner(e)->getSearchBox();
       },
       [](Editor&) { menu_driver::type("gate"); }},
      {"the outliner shows the renamed node's row alone",
       [this, outliner](Editor& e) {
         OutlinerWindow* pOutliner = outliner(e);
         // rowOf turns the node's id into the key of its row, and rowArea finds the widget with
         // that key. The count of one beside it shows that the search has dropped the other
         // entities.
         MyGUI::Widget* pRow = rowArea(pOutliner->getList(), pOutliner->rowOf(m_movedNode.id));
         return pRow != nullptr && pRow->getInheritedVisible() && pOutliner->getRows().size() == 1;
       },
       [this, outliner](Editor& e) {
         m_bOutlinerFound = true;
         // The editor as a person sees it now: the painted and raised tile with what was placed, the
         // asset library, the renamed node in the properties window and its row in the outliner.
         writeShot(e.game, "plotsmith-renamed-node");
         // The node is still selected from the rename. Without clearing, the next step's condition
         // would hold even if the click on the row did nothing.
         e.core.m_pEntities->clearSelection();
         OutlinerWindow* pOutliner = outliner(e);
         // The row is looked up again after the selection was cleared, not taken from the
         // condition above.
         const std::array<int, 2> row =
             middleOf(rowArea(pOutliner->getList(), pOutliner->rowOf(m_movedNode.id)));
         menu_driver::click(row[0], row[1]);
       }},
      {"the outliner's row selects the node",
       [this](Editor& e) {
         const std::vector<Entity>& vecSelection = e.core.m_pEntities->getSelection();
         return vecSelection.size() == 1 && vecSelection[0] == m_movedNode;
       },
       [](Editor& e) {
         // The keys go back to the view: a click on the open sky above the tile.
         menu_driver::click(int(e.camera().m_fViewportWidth) / 2, 60);
       }},
  };
}

std::vector<PlotsmithTileToGameProgram::EditorStep> PlotsmithTileToGameProgram::undoAndSaveSteps() {
  // An undo state is read back into new entities: the moved node is the one where it was moved to.
  const auto name = [this] {
    // Reaches the editor through the global program instead of the step's argument, so it may be
    // called only while the editor is the current state.
    Plotsmith& core = *dynamic_cast<PlotsmithState*>(g_rigwork->getCurrentState().get())->getPlotsmith();
    // The other node stands some 24 units away, so a distance below 0.01 picks out the moved one
    // without its old handle.
    for (const Entity& node : entitiesOf(core, EntityTypeId_Node))
      if (glm::distance(positionOf(node), m_vMoved) < 0.01f) return node.type->getName(node.id);
    // This text serves as a failure message and as a signal: the undo step refuses a result that
    // begins with "no node", so a moment without the node is not taken for a name without "gate".
    return std::string("no node at ") + text(m_vMoved);
  };
  // Ctrl+Z waits until no box has the key focus, since it is meant for the tile's history and not
  // for the text typed in the search box.
  return {
      {"no key focus for Ctrl+Z",
       [](Editor&) { return !MyGUI::InputManager::getInstance().getKeyFocusWidget(); },
       [](Editor&) { chord(SDL_SCANCODE_Z, SDLK_z, false); }},
      {"Ctrl+Z takes the name back",
       [name](Editor&) { return name().find("gate") == std::string::npos && name().find("no node") != 0; },
       [this, name](Editor&) {
         m_sUndoneName = name();
         chord(SDL_SCANCODE_Z, SDLK_z, true);
       }},
      {"Ctrl+Shift+Z gives it again", [name](Editor&) { return name().find("gate") != std::string::npos; },
       [this, name](Editor& e) {
         m_sRedoneName = name();
         // Taken after the redo, so the picture shows the tile as it is about to be saved.
         m_editorShot = frame_readback::readFrame(e.game);
         frame_readback::keepShot(m_editorShot, "h202-editor");
         chord(SDL_SCANCODE_S, SDLK_s, false);
       }},
      {"Ctrl+S asks for the tile's name",
       [](Editor&) {
         // The kind is checked beside the presence, so another pop-up is not typed into.
         const PopUpManager::PopUpRequest* pShown = g_rigworkPopUpManager->getShown();
         return pShown != nullptr && pShown->iKind == PopUpManager::Kind_TextInput;
       },
       [](Editor&) { menu_driver::type(kTileName); }},
      {"the name typed in the pop-up",
       [](Editor&) {
         // The cast gives null when nothing or something other than an edit box has the focus, and
         // the step waits on. Return follows only when the whole name has arrived, so the tile is
         // not saved under half of it.
         auto* pBox = dynamic_cast<MyGUI::EditBox*>(MyGUI::InputManager::getInstance().getKeyFocusWidget());
         return pBox != nullptr && pBox->getOnlyText() == kTileName;
       },
       [](Editor&) { menu_driver::tap(SDL_SCANCODE_RETURN, SDLK_RETURN); }},
      {"the tile saved under its name",
       [](Editor& e) { return e.core.getTile().m_sName == std::string(kTileName) + ".tile"; },
       [this](Editor& e) {
         m_bSavedClean = !e.core.getTile().hasUnsavedChanges();
         // The tile's path may begin with a content key, so it is resolved to a real file path
         // here, while the editor is still running; the test opens the file after the run. Escape
         // then leaves for the menu, which runEditor waits for.
         m_sSavedPath = DirectoryManager::resolvePath(e.core.getTile().getPath());
         menu_driver::tap(SDL_SCANCODE_ESCAPE, SDLK_ESCAPE);
       }},
  };
}

// Must run before the program starts, as the editor looks for the custom game when it opens. A
// failed ASSERT returns from this function alone, so the caller asks HasFatalFailure() afterwards.
void PlotsmithTileToGameProgram::writeCustomGame() {
  const fs::path game = userFolder() / "Mods" / "Outpost";
  fs::create_directories(game / "Prefabs");
  std::ofstream(game / "description.json")
      << R"({ "name": "Outpost", "type": "Custom Game", "localId": ")" << kGameId << R"(" })";
  std::ofstream(game / "config.json") << R"({ "baseGameContent": "Creative" })";
  // The key has the form "$CONTENT_" and the game's id. The test later expects the placed prefab's
  // path to begin with the same key.
  const std::string sKey = std::string("$CONTENT_") + kGameId;
  {
    // The key is needed for the export alone. It is registered and removed within this block, so
    // the program starts without it and finds the game's folder by itself.
    DirectoryManager directories;
    ASSERT_TRUE(DirectoryManager::addKey(sKey, game.string()));
    Entities entities(false, false);
    entities.setOpenTile(OpenTile{});
    // The library's first rock, at the prefab's origin.
    EntityCreateArgs args =
        EntityCreateArgs::makeAsset(Uuid::fromString("7d1a0c00-3b5e-4e11-9a40-2c7f00000001"),
                                    Transform(Vec3(0.0f), Quat(1.0f, 0.0f, 0.0f, 0.0f), Vec3(1.0f)), {}, {});
    const Entity rock = entities.createEntity(args);
    ASSERT_TRUE(rock.exists());
    // EXPECT and not ASSERT, so that after a failed export the entities are still cleared and the
    // key removed. The check for the file below the block then ends the function.
    EXPECT_TRUE(entities.exportPrefab(sKey + "/Prefabs/" + kPrefabName + ".prefab", {rock}));
    entities.clear();
    DirectoryManager::removeKey(sKey);
  }
  ASSERT_TRUE(fs::exists(game / "Prefabs" / (std::string(kPrefabName) + ".prefab")));
  // As if the game had installed it last: the editor then works inside it.
  g_rigworkCustomGameSettings.m_uidCustomGame = Uuid::fromString(kGameId);
}

// Needs m_sSavedPath, so it can run only after the editor has saved the tile.
void PlotsmithTileToGameProgram::writeWorldOfTheTile() {
  const fs::path tileFolder = fs::path(m_sSavedPath).parent_path();
  // The saved tile's folder is named by its id, and that name becomes the content key: the world's
  // cell points to "$CONTENT_", the folder's name and "/Homestead.tile".
  const std::string sTileId = tileFolder.filename().string();
  // Each stream is a temporary that is closed at the end of its statement, so the files are
  // complete on disk before the game reads them.
  std::ofstream(tileFolder / "description.json")
      << R"({ "name": ")" << kTileName << R"(", "type": "Tile", "version": 1, "localId": ")" << sTileId
      << R"(" })";
  const std::string sTilePath = "$CONTENT_" + sTileId + "/" + fs::path(m_sSavedPath).filename().string();
  const std::string sWorldId = "5e0c4e1f-2b3d-4c5e-8f70-81920a1b2c97";
  const fs::path worldFolder = userFolder() / "Worlds" / sWorldId;
  fs::create_directories(worldFolder);
  std::ofstream(worldFolder / "description.json")
      << R"({ "name": ")" << kWorldName << R"(", "type": "World", "version": 0, "localId": ")" << sWorldId
      << R"(" })";
  // Two cells: (0, 0) with the tile's path, no offset and no rotation, and (1, 1) with no path.
  // With neither offset nor turn, a position on the tile is the same position in the world, which
  // the later comparisons rest on.
  std::ofstream(worldFolder / (std::string(kWorldName) + ".world"))
      << R"({ "version": 1, "cellData": [ { "x": 0, "y": 0, "path": ")" << sTilePath
      << R"(", "offsetX": 0, "offsetY": 0, "rotation": 0 }, { "x": 1, "y": 1 } ], "cornerData": [] })";
}

std::vector<building_driver::Step> PlotsmithTileToGameProgram::gameSteps() {
  using building_driver::Step;
  // The script's result goes to m_sGameState, so a script that fails shows up in the message of
  // the step that then waits in vain.
  const auto host = [this](MyPlayer& player, const std::string& sCode) {
    int32_t iRef = 0;
    m_sGameState = player_script::runInPlayerScript(player, sCode, iRef, true);
  };
  const auto standAt = [host](MyPlayer& player, const Vec3& at) {
    // The character is set down at height 14 and falls to the ground, so the height it ends at
    // comes from the terrain and not from the script.
    host(player, "self.player.character:setWorldPosition( bv.vec3.new( " + std::to_string(at.x) + ", " +
                     std::to_string(at.y) + ", 14 ) )");
  };
  // Where the character stands once it has landed near the place.
  const auto landed = [this](MyPlayer& player, const Vec3& at, float& fZ) {
    // A pop-up is answered first, by a click on its button, and the step looks again at a later
    // poll.
    if (g_rigworkPopUpManager != nullptr && g_rigworkPopUpManager->isActive()) {
      menu_driver::clickWidget("Button");
      return false;
    }
    const std::shared_ptr<Character> pCharacter = player.getCharacter();
    if (!pCharacter) return false;
    const Vec3 pos = pCharacter->getWorldPosition();
    m_sGameState = "at " + text(pos) + (pCharacter->m_bOnGround ? " on the ground" : " in the air");
    // Being on the ground is not enough, as right after the jump the flag may still speak of the
    // old place. The pending teleport, the wait for ground and the distance of at most 0.5 in the
    // plane rule that out.
    if (!pCharacter->m_bOnGround || pCharacter->hasPendingTeleport() || pCharacter->isAwaitingGround() ||
        glm::distance(Vec2(pos), Vec2(at)) > 0.5f)
      return false;
    // Written on success alone, so the height stays NaN while the character has not landed.
    fZ = pos.z;
    return true;
  };
  return {
      {"the world holds the tile on its cell", [](MyPlayer&) {},
       [this](MyPlayer&) {
         const std::shared_ptr<World> pWorld =
             g_rigworkWorldManager ? g_rigworkWorldManager->getWorld(1) : nullptr;
         if (!pWorld) return false;
         // Kept as text for the failure message, which prints the world file beside the step that
         // failed.
         m_sWorldInfo = Json::FastWriter().write(pWorld->m_worldFile);
         return pWorld->m_worldFile["cellData"].size() == 2;
       }},
      {"the character stands on the tile where it is flat",
       [standAt](MyPlayer& player) { standAt(player, kFlat); },
       [this, landed](MyPlayer& player) { return landed(player, kFlat, m_fStandFlat); }},
      {"the character stands on the raised ground", [standAt](MyPlayer& player) { standAt(player, kRaise); },
       [this, landed](MyPlayer& player) { return landed(player, kRaise, m_fStandRaised); }},
      {"the asset and the harvestable are in the world where they were placed", [](MyPlayer&) {},
       [this](MyPlayer&) {
         // The search here is wide, 1 unit in the plane, to find the right instance; the test
         // afterwards allows 0.05 in three dimensions. An asset slightly out of place is thus
         // found and reported with its position instead of merely missing.
         const auto& rendering = *g_rigworkClientWorld->getGraphicsTerrain()->getAssets()->getRendering();
         for (const auto& [uId, instance] : rendering.getInstances())
           if (glm::distance(Vec2(instance.position), Vec2(m_vAsset)) < 1.0f)
             m_vGameAsset = instance.position;
         // The harvestables are looked for in world 1 on cell (0, 0), the cell that holds the
         // tile. A null handle is passed over.
         for (int32_t iId : g_rigworkHarvestableManager->getHarvestablesInCell(1, 0, 0, -1))
           if (const std::shared_ptr<Harvestable> pHarvestable =
                   g_rigworkHarvestableManager->getHarvestable(iId))
             if (glm::distance(Vec2(pHarvestable->m_vPosition), Vec2(m_vHarvestable)) < 1.0f)
               m_vGameHarvestable = pHarvestable->m_vPosition;
         m_sGameState = "asset at " + text(m_vGameAsset) + ", harvestable at " + text(m_vGameHarvestable);
         return !std::isnan(m_vGameAsset.x) && !std::isnan(m_vGameHarvestable.x);
       }},
      {"the character before the asset",
       [standAt](MyPlayer& player) { standAt(player, kAsset - Vec3(0.0f, 9.0f, 0.0f)); },
       [this, landed](MyPlayer& player) {
         float fZ = 0.0f;
         // The steering begins once the character has landed 9 units south of the asset, and goes
         // on at each poll until it reports true. It aims 0.6 above the asset's position.
         return landed(player, kAsset - Vec3(0.0f, 9.0f, 0.0f), fZ) &&
                look_steering::steer(player, m_vGameAsset + Vec3(0.0f, 0.0f, 0.6f));
       }},
      {"the asset drawn where it stands", [](MyPlayer&) {},
       [this](MyPlayer&) {
         const auto& rendering = *g_rigworkClientWorld->getGraphicsTerrain()->getAssets()->getRendering();
         StaticCullingGroupMap& groups = g_rigworkRenderStateManager->getStaticCullingGroups();
         auto* pPlay = dynamic_cast<PlayState*>(g_rigwork->getCurrentState().get());
         for (const auto& [uId, instance] : rendering.getInstances()) {
           // Exact equality is right here, because m_vGameAsset was copied from this same list. An
           // instance with a negative slot has no box in a culling group yet, so it is passed over
           // and the step waits.
           if (instance.position != m_vGameAsset || instance.iSlot < 0) continue;
           const StaticCullingGroup* pGroup = groups.find(instance.uGroupId);
           if (pGroup == nullptr || pPlay == nullptr) return false;
           const Aabb& box = pGroup->m_instance.vecAabb[size_t(instance.iSlot)];
           m_shown = frame_readback::readFrame(*g_rigwork);
           const Mat4 viewProjection =
               Mat4(glm::mat4(pPlay->getProjectionMatrix()) * glm::mat4(pPlay->getViewMatrix()));
           // Starts inside out, so the first corner sets all four sides and the later ones widen
           // them.
           m_arrAssetRect = {1e9f, 1e9f, -1e9f, -1e9f};
           for (int i = 0; i < 8; ++i) {
             // The three bits of i choose minimum or maximum on x, y and z: i = 5, binary 101,
             // takes the greatest x, the least y and the greatest z.
             const glm::vec4 corner((i & 1) ? box.m_max.x : box.m_min.x, (i & 2) ? box.m_max.y : box.m_min.y,
                                    (i & 4) ? box.m_max.z : box.m_min.z, 1.0f);
             const glm::vec4 clip = glm::mat4(viewProjection) * corner;
             // A corner behind the eye or very near it has a small or negative w, and dividing by
             // it would throw the point across the screen. The step waits for a view with the
             // whole box in front.
             if (clip.w < 0.5f) return false;
             // From -1..1 to pixels: with a width of 1280, x / w = 0.5 gives 0.75 * 1280 = 960. Y
             // is turned over in the next line, since clip space points up while the frame's rows
             // count down.
             const float fX = (clip.x / clip.w * 0.5f + 0.5f) * float(m_shown.uWidth);
             const float fY = (0.5f - clip.y / clip.w * 0.5f) * float(m_shown.uHeight);
             m_arrAssetRect = {std::min(m_arrAssetRect[0], fX), std::min(m_arrAssetRect[1], fY),
                               std::max(m_arrAssetRect[2], fX), std::max(m_arrAssetRect[3], fY)};
           }
           frame_readback::keepShot(m_shown, "h202-game");
           // The assets are hidden after the frame was read, so the next step can compare a frame
           // without them to m_shown.
           g_rigworkClientWorld->getGraphicsTerrain()->getAssets()->getRendering()->setVisible(false);
           return m_shown.valid();
         }
         return false;
       }},
      {"without the assets the asset's pixels change and the others do not", [](MyPlayer&) {},
       [this](MyPlayer&) {
         const frame_readback::Frame hidden = frame_readback::readFrame(*g_rigwork);
         // Pixels are compared by position, so a frame of another width cannot be used.
         if (!hidden.valid() || hidden.uWidth != m_shown.uWidth) return false;
         int iInside = 0, iOutside = 0;
         // Every second pixel of every second row is looked at, and the lowest fifth of the frame
         // is left out: of 720 rows the first 576 count. The counts are thus about a quarter of
         // the pixels changed.
         for (uint32_t y = 0; y < hidden.uHeight * 8 / 10; y += 2)
           for (uint32_t x = 0; x < hidden.uWidth; x += 2) {
             const bool bIn = float(x) >= m_arrAssetRect[0] && float(x) <= m_arrAssetRect[2] &&
                              float(y) >= m_arrAssetRect[1] && float(y) <= m_arrAssetRect[3];
             // The condition picks which counter is raised, so a changed pixel counts either
             // inside the asset's rectangle or outside it, never in both.
             if (hidden.difference(m_shown, x, y) > 60) (bIn ? iInside : iOutside) += 1;
           }
         m_iAssetPixels = iInside, m_iOutsidePixels = iOutside;
         // The assets come back before the step returns, whatever the counts say.
         g_rigworkClientWorld->getGraphicsTerrain()->getAssets()->getRendering()->setVisible(true);
         return iInside > 20;
       }},
  };
}

TEST_F(PlotsmithTileToGameProgram, ATileMadeInTheEditorIsPlayedWithItsGroundAssetAndHarvestable) {
  writeCustomGame();
  // An ASSERT inside writeCustomGame only left that function; without this check the editor would
  // start without its custom game.
  ASSERT_FALSE(HasFatalFailure());
  runEditor(editorSteps());
  // Ends the test here if a step stuck, as the checks below read members that the later steps
  // would have filled. The log's lines about connections and errors are added to the message.
  ASSERT_EQ(m_sEditorFailed, "") << "the editor's step never became ready\n"
                                 << logLines(m_sLog, {"onnect", "ERROR"});
  EXPECT_EQ(m_sPrefabPath, std::string("$CONTENT_") + kGameId + "/Prefabs/" + kPrefabName + ".prefab");
  EXPECT_LT(glm::distance(Vec2(m_vPrefab), Vec2(kPrefab)), 1.5f) << text(m_vPrefab);
  ASSERT_EQ(m_vecPrefabRocks.size(), 1u) << "the prefab holds its one rock";
  // The rock was exported at the prefab's origin, so its place in the tile must be close to the
  // prefab's own.
  EXPECT_LT(glm::distance(m_vecPrefabRocks[0], m_vPrefab), 1.0f) << text(m_vecPrefabRocks[0]);
  EXPECT_TRUE(m_bNewTileClean) << "a new tile is one clean undo state";
  EXPECT_GT(m_fRaised, 0.5f);
  // Exactly zero: a new tile is flat and the brush must not have reached this far.
  EXPECT_EQ(m_fFlat, 0.0f);
  EXPECT_NEAR(m_vMoved.x - m_vMovedFrom.x, 2.0f, 0.1f) << text(m_vMovedFrom) << " to " << text(m_vMoved);
  // Much tighter than along X: the X arrow must leave y alone, while x depends on a whole pixel.
  EXPECT_NEAR(m_vMoved.y, m_vMovedFrom.y, 1e-3f);
  EXPECT_TRUE(m_bOutlinerFound);
  EXPECT_EQ(m_sUndoneName.find("gate"), std::string::npos) << m_sUndoneName;
  EXPECT_NE(m_sRedoneName.find("gate"), std::string::npos) << m_sRedoneName;
  EXPECT_TRUE(m_bSavedClean);
  ASSERT_TRUE(fs::exists(m_sSavedPath)) << m_sSavedPath;

  // The game's reader finds the two materials where they were painted.
  Uuid uuid;
  ASSERT_TRUE(terrain::TerrainTileReader::readTileUuid(m_sSavedPath, uuid));
  // The reader asks this function for a tile's file by uuid; there is one tile here, so it gives
  // the saved path for any uuid.
  terrain::TerrainTileReader reader([this](const Uuid&) { return m_sSavedPath; });
  const terrain::TileCellKey key{uuid, {0, 0}};
  uint32_t uWord0 = 0, uWord1 = 0;
  reader.getMaterialSample(key, 0, int(kGrass.x), int(kGrass.y), uWord0, uWord1);
  // The low byte of the first word is the weight of material 0 and the next byte that of material
  // 1, each from 0 to 255. A word of 0x0000FF00 would mean the second material in full and none of
  // the first. Above 200 means the painted material clearly prevails.
  EXPECT_GT(uWord0 & 0xFFu, 200u) << "the first material where the grass was painted";
  reader.getMaterialSample(key, 0, int(kDirt.x), int(kDirt.y), uWord0, uWord1);
  EXPECT_GT((uWord0 >> 8) & 0xFFu, 200u) << "the second where the dirt was";
  // The reader is asked at the world position (32, 48), the editor's surface was asked at grid
  // point (16, 24); the saved height must equal the painted one exactly.
  EXPECT_EQ(reader.getHeightSample(key, 0, int(kRaise.x), int(kRaise.y)), m_fRaised);

  // The world is written between the two runs: it needs the tile's final path, and the game must
  // find it when it lists the worlds.
  writeWorldOfTheTile();
  std::string sFailed;
  const std::vector<building_driver::Step> vecGame = gameSteps();
  m_sNewWorldCard = kWorldName;
  EXPECT_EQ(run(building_driver::playSteps(vecGame, sFailed)), 0);
  ASSERT_TRUE(sFailed.empty()) << "step failed: " << sFailed << " (saw: " << m_sGameState << ")\nworld file "
                               << m_sWorldInfo;
  // If the position was never found it is NaN, and the comparison fails as it should.
  EXPECT_LT(glm::distance(m_vGameAsset, m_vAsset), 0.05f)
      << text(m_vGameAsset) << " placed " << text(m_vAsset);
  EXPECT_LT(glm::distance(m_vGameHarvestable, m_vHarvestable), 0.05f)
      << text(m_vGameHarvestable) << " placed " << text(m_vHarvestable);
  // The character stands as much higher on the raised ground as the brush raised it.
  EXPECT_NEAR(m_fStandRaised - m_fStandFlat, m_fRaised - m_fFlat, 0.3f)
      << m_fStandRaised << " against " << m_fStandFlat;
  EXPECT_GT(m_iAssetPixels, 20) << "the asset drawn inside its box on the screen";
  // Some pixels may change between the two frames for other reasons, so the bound is relative:
  // fewer changes outside the asset's rectangle than inside.
  EXPECT_LT(m_iOutsidePixels, m_iAssetPixels) << "little else changed";
}

} // namespace

} // namespace plotsmith_tile_to_game_program_test
