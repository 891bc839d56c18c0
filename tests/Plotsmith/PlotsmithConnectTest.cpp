// Linking two waypoints through the Plotsmith program's real window on the offscreen video driver,
// driven by SDL pointer and key events: with one waypoint selected, its "Connect" button in the
// properties window arms the link and a click on the other waypoint in the view links the two
// both ways (Shift held keeps it armed, letting go of Shift ends it); Ctrl+Z takes the links away,
// Ctrl+Shift+Z brings them back and the saved tile holds them where the game's reader finds them. The
// name labels and link lines follow the nodes through a placing, a renaming, a link, a turn of the
// camera and a removal, and a still frame keeps its label widgets. The View menu's "Hide All" takes
// the links, the name labels, the nodes' models and their icons off the screen and turns the
// reflection volumes off; its "Show All" brings them all back. Each step waits for what the one
// before it must have done, so any machine speed passes.
#include "Boltvale/program/MenuDriver.h"
#include "MyGuiCommon/DynamicDataView.h"
#include "MyGuiCommon/EditorWidgets.h"
#include "MyGuiCommon/WidgetLayout.h"
#include "Plotsmith/PlotsmithDriver.h"
#include "PlotsmithCommon/ConnectionsParam.h"
#include "PlotsmithCommon/EditorCamera.h"
#include "PlotsmithCommon/Entities.h"
#include "PlotsmithCommon/EntityParams.h"
#include "PlotsmithCommon/Gizmo.h"
#include "PlotsmithCommon/NodeEntityType.h"
#include "PlotsmithCommon/OutlinerWindow.h"
#include "PlotsmithCommon/Plotsmith.h"
#include "PlotsmithCommon/PlotsmithHelp.h"
#include "PlotsmithCommon/PlotsmithInterface.h"
#include "PlotsmithCommon/PropertiesWindow.h"
#include "PlotsmithCommon/Tile.h"
#include "core/io/BitStream.h"
#include "core/io/DirectoryManager.h"
#include "renderer/LineBatch.h"
#include "renderer/WorldLabels.h"
#include "terrain/TerrainTileReader.h"

#include <MyGUI.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace plotsmith_connect_test {

namespace {

using plotsmith::ConnectionsParam;
using plotsmith::Entity;
using plotsmith_driver::pixelOf;
using plotsmith_driver::settled;
using plotsmith_driver::shellDrawn;
using plotsmith_driver::takeShell;

// Runs three scenes of nodes and compares plain records of what was seen: LinkTable for links in
// the editor and in the file, NodeDrawing for labels and lines, NodesLook for pixels and switches.
// Fixed node places and a fixed camera let pixelOf turn world points into click targets and into
// squares to compare. Actions mostly store their findings in locals, and the expectations follow
// once runSteps returns. Where a change has a state to test, a step waits for that state;
// elsewhere it waits for a number of rendered frames.
class PlotsmithConnect : public plotsmith_driver::ProgramSteps {};

// Seven units apart along x, with the middle at x 23.5, where the camera stands and aims.
const Vec3 kFirst(20.0f, 30.0f, 1.0f), kSecond(27.0f, 30.0f, 1.0f);

// The editor camera held still above and in front of where the two nodes go, both in view.
void lookAtTheNodesPlace(EditorCamera& camera) {
  camera.stopFocus();
  // The position comes before lookAt, which takes a direction worked out from it: (0, 16, -13)
  // before normalising, ahead and down. The nodes then lie 3.5 units to either side of the aim.
  camera.m_position = Vec3(23.5f, 14.0f, 14.0f);
  camera.lookAt(glm::normalize(Vec3(23.5f, 30.0f, 1.0f) - camera.m_position), Vec3(0.0f, 0.0f, 1.0f));
}

// Gives null when the node has no instance or its kind takes no links. The node instance holds the
// object, so callers fetch it anew in each step and do not keep the pointer across an undo.
ConnectionsParam* connectionsOf(plotsmith::Plotsmith& core, const Entity& node) {
  const auto* pNodes = core.m_pEntities->getEntityType<plotsmith::NodeEntityType>();
  const auto* pNode = pNodes != nullptr ? pNodes->getNodeInstance(node.id) : nullptr;
  return pNode != nullptr ? pNode->pConnections.get() : nullptr;
}

// Every node's own id and link targets, both as the low 16 bits the tile stores.
using LinkTable = std::vector<std::pair<uint32_t, std::vector<uint32_t>>>;

LinkTable linksInEditor(plotsmith::Plotsmith& core) {
  LinkTable table;
  for (const Entity& node : plotsmith_driver::entitiesOfKind(core, plotsmith::EntityTypeId_Node)) {
    const ConnectionsParam* pLinks = connectionsOf(core, node);
    // A node that cannot link gets no row, while one that can but has no links gets a row with no
    // targets. The undo check relies on that difference.
    if (pLinks == nullptr) continue;
    std::vector<uint32_t> vecTargets;
    // uConnectionCount says how many ids are valid, so the loop goes by it and not by the
    // container's size. The mask makes ids comparable with the file: 0x10003 becomes 0x0003.
    for (uint64_t u = 0; u < pLinks->uConnectionCount; ++u)
      vecTargets.push_back(pLinks->pConnectionIds[u] & 0xFFFFu);
    table.emplace_back(uint32_t(pLinks->iId) & 0xFFFFu, vecTargets);
  }
  // Rows are ordered by id, so two tables compare equal whatever order the nodes are listed in.
  // The targets within a row keep their own order.
  std::sort(table.begin(), table.end());
  return table;
}

// The same table out of the saved file, through the game's reader and the stored parameter blocks.
LinkTable linksInFile(const std::string& sPath) {
  LinkTable table;
  Uuid uuid;
  // An unreadable file gives an empty table, which cannot equal the two linked rows the test
  // expects.
  if (!terrain::TerrainTileReader::readTileUuid(sPath, uuid)) return table;
  // The reader asks for a path by id. The lambda answers with this one path whatever the id, and
  // holds its own copy of the string.
  terrain::TerrainTileReader reader([sPath](const Uuid&) { return sPath; });
  for (const terrain::TerrainNode& node : reader.getNodes({uuid, {0, 0}})) {
    if (!node.params) continue;
    BitStream stream(node.params->GetData(), uint32_t(node.params->GetNumberOfBytesUsed()), true);
    // A node's block can mix kinds of parameter; the cast keeps the connections and passes over
    // the others, such as a name.
    for (const auto& pParam : plotsmith::readParamBlock(stream))
      if (auto pLinks = std::dynamic_pointer_cast<ConnectionsParam>(pParam)) {
        // Copies the counted entries and masks nothing, unlike linksInEditor, so an id stored
        // wider than 16 bits would make the two tables differ.
        std::vector<uint32_t> vecTargets(pLinks->pConnectionIds.begin(),
                                         pLinks->pConnectionIds.begin() + int64_t(pLinks->uConnectionCount));
        table.emplace_back(uint32_t(pLinks->iId), vecTargets);
      }
  }
  std::sort(table.begin(), table.end());
  return table;
}

// The properties window's "Connect" button, while it is shown.
EditorButton* connectButton(plotsmith::Plotsmith& core) {
  const WidgetLayout* pLayout = core.m_pInterface->m_pPropertiesWindow->getLayout();
  if (pLayout == nullptr) return nullptr;
  for (const auto& [uId, row] : pLayout->getRows()) {
    // Rows without a "button" widget, or with one of another type, give null and are skipped. The
    // caption then tells Connect from the panel's other buttons.
    auto* pButton = dynamic_cast<EditorButton*>(row.get("button"));
    if (pButton != nullptr && pButton->mText != nullptr && pButton->mText->getCaption() == "Connect" &&
        pButton->getInheritedVisible())
      return pButton;
  }
  return nullptr;
}

// Ctrl+Z, or Ctrl+Shift+Z for a redo.
void ctrlZ(bool bRedo) {
  // The modifier state goes with each event and must match the keys held: Ctrl alone for undo,
  // Ctrl and Shift together for redo.
  const uint16_t uMod = bRedo ? uint16_t(KMOD_LCTRL | KMOD_LSHIFT) : uint16_t(KMOD_LCTRL);
  menu_driver::key(SDL_SCANCODE_LCTRL, SDLK_LCTRL, true, KMOD_LCTRL);
  if (bRedo) menu_driver::key(SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, true, uMod);
  menu_driver::key(SDL_SCANCODE_Z, SDLK_z, true, uMod);
  menu_driver::key(SDL_SCANCODE_Z, SDLK_z, false, uMod);
  // Shift goes up before Ctrl, so its release still reports Ctrl held. A modifier left down would
  // change the meaning of later clicks and keys.
  if (bRedo) menu_driver::key(SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, false, KMOD_LCTRL);
  menu_driver::key(SDL_SCANCODE_LCTRL, SDLK_LCTRL, false);
}

// The picture drawn at the head of an entity's outliner row, or null.
MyGUI::ImageBox* outlinerIcon(plotsmith::Plotsmith& core, const Entity& entity) {
  const plotsmith::OutlinerWindow* pOutliner = core.m_pInterface->m_pOutlinerWindow.get();
  const uint64_t uRow = pOutliner != nullptr ? pOutliner->rowOf(entity.id) : 0;
  DynamicDataView* pList = pOutliner != nullptr ? pOutliner->getList() : nullptr;
  // Without an outliner the row number falls back to 0, which could pass for a real row, but the
  // list is null as well and ends the search here.
  if (pList == nullptr || uRow == plotsmith::OutlinerWindow::kNoEntry) return nullptr;
  // Walks the list's whole widget tree with its own stack, since the icon may sit at any depth
  // below the list.
  std::vector<MyGUI::Widget*> vecOpen{pList};
  while (!vecOpen.empty()) {
    MyGUI::Widget* pWidget = vecOpen.back();
    vecOpen.pop_back();
    for (size_t i = 0; i < pWidget->getChildCount(); ++i)
      vecOpen.push_back(pWidget->getChildAt(i));
    // With false, MyGUI's castType and getUserData return null on a mismatch instead of throwing,
    // which a walk over mixed widgets needs.
    auto* pImage = pWidget->castType<MyGUI::ImageBox>(false);
    const auto* pData = pWidget->getUserData<DynamicDataView::WidgetUserData>(false);
    // The row's key ties the picture to the entity, and the visibility test leaves out pictures
    // that are not on the screen.
    if (pImage != nullptr && pData != nullptr && pData->key == uRow && pImage->getInheritedVisible())
      return pImage;
  }
  return nullptr;
}

TEST_F(PlotsmithConnect, TheConnectButtonAndAClickLinkTwoWaypointsTheSaveKeepsItAndUndoTakesItAway) {
  Entity first, second;
  // Counts the states in the history and is not an index: the last state's index is uStates - 1.
  size_t uStates = 0;
  bool bArmedShown = false, bStillArmedWithShift = false, bSelectionKept = false;
  LinkTable linked, saved, undone, redone;
  std::vector<std::string> vecIcons;
  // Starts at the full share and keeps the smaller of the two rows' values, so one row with a
  // blank icon is enough to fail the check.
  double fIconDrawn = 1.0;
  runSteps({
      {"the shell drawn", shellDrawn,
       [&](PlotsmithStandalone& app) {
         plotsmith::Plotsmith& core = takeShell(app);
         lookAtTheNodesPlace(app.getCamera());
         for (const Vec3& v : {kFirst, kSecond}) {
           plotsmith::EntityCreateArgs args = plotsmith::EntityCreateArgs::makeNode(
               Transform(v, Quat(1, 0, 0, 0), Vec3(1.0f)), {"WAYPOINT"}, {});
           // The first pass stores its node in first, which is still null, and the second pass in
           // second. Later steps rely on that order: second is selected and first is clicked.
           const Entity node = core.m_pEntities->createEntity(args);
           ASSERT_TRUE(node.exists());
           ASSERT_NE(connectionsOf(core, node), nullptr) << "a waypoint links";
           (first.isNull() ? first : second) = node;
         }
         // The selected waypoint is the one whose Connect button is pressed, so the link starts at
         // the second node.
         core.m_pEntities->selectEntity(second, false);
         // Puts both unlinked nodes into an undo state of their own, which is where the undo of
         // the links has to stop.
         core.requestUndoSnapshot(plotsmith::ChangeFlag::Entities);
       }},
      {"the second waypoint's Connect button shown",
       [&](PlotsmithStandalone& app) {
         // The button alone would not tell whose panel is shown, so the shown entity is checked
         // too.
         return settled(*app.getCore(), 2) && connectButton(*app.getCore()) != nullptr &&
                app.getCore()->m_pInterface->m_pPropertiesWindow->getShownEntity() == second;
       },
       [&](PlotsmithStandalone& app) { uStates = app.getCore()->getTile().getHistory().size(); }},
      // The rows run past the panel's foot: the wheel over the panel brings the button into view.
      {"the button in the panel's view",
       [&](PlotsmithStandalone& app) {
         return plotsmith_driver::inPanelView(*app.getCore(), connectButton(*app.getCore()));
       },
       [&](PlotsmithStandalone& app) {
         // The pointer is moved here and pressed in a later step, once MyGUI reports it over the
         // button.
         const MyGUI::IntPoint point = menu_driver::middle(connectButton(*app.getCore()));
         menu_driver::moveTo(point.left, point.top);
       }},
      {"the pointer on the button",
       [&](PlotsmithStandalone& app) {
         EditorButton* pButton = connectButton(*app.getCore());
         // The focus may be on a child of the button, such as its caption, so the search climbs
         // through the parents until it meets the button or runs out.
         for (MyGUI::Widget* p = MyGUI::InputManager::getInstance().getMouseFocusWidget(); p != nullptr;
              p = p->getParent())
           if (p == pButton) return true;
         return false;
       },
       [&](PlotsmithStandalone& app) {
         // The middle is worked out again at the press, from where the button stands now.
         const MyGUI::IntPoint point = menu_driver::middle(connectButton(*app.getCore()));
         menu_driver::button(point.left, point.top, true);
         menu_driver::button(point.left, point.top, false);
       }},
      {"connect armed",
       [](PlotsmithStandalone& app) { return app.getCore()->getToolState().uConnectState == 0; },
       [&](PlotsmithStandalone& app) {
         // Shift held over the click keeps the connect armed for a further one.
         menu_driver::moveTo(pixelOf(app.getCamera(), kFirst)[0], pixelOf(app.getCamera(), kFirst)[1]);
         // Shift must be down before the click that links, as the link would otherwise not stay
         // armed.
         menu_driver::key(SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, true, KMOD_LSHIFT);
       }},
      {"the button lit",
       [&](PlotsmithStandalone& app) {
         // Armed state and lit button are awaited in separate steps, so the test sees the button's
         // own selected flag and not just the tool state.
         EditorButton* pButton = connectButton(*app.getCore());
         return pButton != nullptr && pButton->mSelected;
       },
       [&](PlotsmithStandalone& app) {
         bArmedShown = true;
         // The node's world point is projected through the camera in use, so the click lands on
         // the first waypoint.
         const std::array<int, 2> at = pixelOf(app.getCamera(), kFirst);
         menu_driver::button(at[0], at[1], true);
         menu_driver::button(at[0], at[1], false);
       }},
      {"the two waypoints linked",
       [&](PlotsmithStandalone& app) {
         const ConnectionsParam* pFirst = connectionsOf(*app.getCore(), first);
         const ConnectionsParam* pSecond = connectionsOf(*app.getCore(), second);
         // One connection on each node is expected from the single click, so a link made one way
         // only never passes this step.
         return pFirst != nullptr && pSecond != nullptr && pFirst->uConnectionCount == 1 &&
                pSecond->uConnectionCount == 1;
       },
       [&](PlotsmithStandalone& app) {
         plotsmith::Plotsmith& core = *app.getCore();
         linked = linksInEditor(core);
         // Read before Shift is released below, because the release is what disarms the connect.
         bStillArmedWithShift = core.getToolState().uConnectState == 0;
         // The click linked; it did not select the waypoint it was on.
         bSelectionKept = core.m_pEntities->getSelection() == std::vector<Entity>{second};
         menu_driver::key(SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, false);
       }},
      {"letting go of Shift disarms",
       [](PlotsmithStandalone& app) { return app.getCore()->getToolState().uConnectState == 1; },
       [](PlotsmithStandalone&) {}},
      {"the links recorded",
       [&](PlotsmithStandalone& app) {
         // The history must have grown as well as settled; without a recorded link state, the undo
         // below would go back past the placing of the nodes.
         const plotsmith::Tile& tile = app.getCore()->getTile();
         return settled(*app.getCore(), uStates + 1) && tile.getHistory().size() > uStates;
       },
       [&](PlotsmithStandalone& app) {
         plotsmith::Plotsmith& core = *app.getCore();
         const plotsmith_driver::Shot shot = plotsmith_driver::readShot(app);
         plotsmith_driver::keepShot(shot, "h231-connect");
         // Each waypoint's outliner row shows the node kind's icon, drawn: not the plain object icon.
         for (const Entity& node : {first, second}) {
           MyGUI::ImageBox* pIcon = outlinerIcon(core, node);
           ASSERT_NE(pIcon, nullptr);
           const std::string sIcon = plotsmith::Gizmo::getGizmoPath(int32_t(node.type->getGizmo(node.id)));
           // Leaves the bare file name, as the texture may be listed under another folder:
           // "a/b/c.png" gives "c.png". Without a slash, find_last_of returns npos, and npos + 1
           // wraps to 0, which keeps the whole string.
           const std::string sFile = sIcon.substr(sIcon.find_last_of('/') + 1);
           vecIcons.push_back(pIcon->_getTextureName());
           EXPECT_NE(pIcon->_getTextureName().find(sFile), std::string::npos) << pIcon->_getTextureName();
           // A pixel counts as drawn when it is coloured or fairly bright. Grey 60, 60, 60 has
           // spread 0 and sum 180 and does not count; 90, 40, 40 has spread 50 and does.
           fIconDrawn = std::min(fIconDrawn, shot.share(pIcon, [](int r, int g, int b) {
             return std::max({r, g, b}) - std::min({r, g, b}) > 40 || r + g + b > 300;
           }));
         }
         // Counted again now that the link has its state, and before the undo, so the next two
         // steps can tell positions from it.
         uStates = core.getTile().getHistory().size();
         ctrlZ(false);
       }},
      {"the links undone",
       [&](PlotsmithStandalone& app) {
         plotsmith::Plotsmith& core = *app.getCore();
         // With three states uStates is 3 and the current index 2; one undo gives 1, and 1 + 2 is
         // 3. Both nodes must be there too, so the undo took the links and not the waypoints.
         return core.getTile().getCurrent() + 2 == uStates &&
                plotsmith_driver::entitiesOfKind(core, plotsmith::EntityTypeId_Node).size() == 2;
       },
       [&](PlotsmithStandalone& app) {
         // The table is read before the redo is sent, which would bring the links back.
         undone = linksInEditor(*app.getCore());
         ctrlZ(true);
       }},
      {"the links redone",
       [&](PlotsmithStandalone& app) {
         plotsmith::Plotsmith& core = *app.getCore();
         // One redo puts the index back on the last state: 2 + 1 is 3 in the same example.
         return core.getTile().getCurrent() + 1 == uStates &&
                plotsmith_driver::entitiesOfKind(core, plotsmith::EntityTypeId_Node).size() == 2;
       },
       [&](PlotsmithStandalone& app) {
         plotsmith::Plotsmith& core = *app.getCore();
         redone = linksInEditor(core);
         ASSERT_TRUE(core.saveTile("Linked", "$TEMP_DATA"));
         // The path is asked for after the save, since the tile's path names the file just
         // written, and is resolved to a real one for the reader.
         saved = linksInFile(DirectoryManager::resolvePath(core.getTile().getPath()));
       }},
  });
  EXPECT_TRUE(bArmedShown) << "the Connect button is lit while the click is armed";
  EXPECT_TRUE(bStillArmedWithShift) << "Shift held keeps the connect armed";
  EXPECT_TRUE(bSelectionKept) << "the linking click selects nothing";
  // The sizes are asserted before any row is indexed. Each row's single target must then be the
  // other row's id.
  ASSERT_EQ(linked.size(), 2u);
  EXPECT_EQ(linked[0].second, std::vector<uint32_t>{linked[1].first});
  EXPECT_EQ(linked[1].second, std::vector<uint32_t>{linked[0].first});
  // Two rows with no targets: the nodes are still there and can still link.
  ASSERT_EQ(undone.size(), 2u);
  EXPECT_TRUE(undone[0].second.empty() && undone[1].second.empty()) << "undo takes both links away";
  EXPECT_EQ(redone, linked) << "redo brings them back";
  EXPECT_EQ(saved, linked) << "the saved tile holds both links";
  EXPECT_EQ(vecIcons.size(), 2u);
  EXPECT_GT(fIconDrawn, 0.05) << "the rows' icons are drawn";
}

// What the nodes' drawing shows: the label widgets' captions with how far each stands off the screen
// point of its node's label (the largest, in GUI pixels), the plain links' lines in their batch with
// how far their ends are off the nodes' points (the largest), and how many label widgets carry the
// mark an earlier look left on them (a widget made again has none).
struct NodeDrawing {
  std::vector<std::string> vecCaptions;
  // This and fLineOff stay 0 when no label or line was measured, so they mean something only
  // beside the captions and the line count.
  float fLabelOff = 0.0f;
  size_t uPlainLines = 0;
  float fLineOff = 0.0f;
  size_t uMarked = 0;
};

// The map goes from a node's name to its world point, and a label is matched to its node by
// caption. The call also marks the widgets it sees, so each look changes what the next one counts.
NodeDrawing nodeDrawing(PlotsmithStandalone& app, const std::map<std::string, Vec3>& mapPoints) {
  NodeDrawing drawing;
  const auto& nodes = *app.getCore()->m_pEntities->getEntityType<plotsmith::NodeEntityType>();
  const EditorCamera& camera = app.getCamera();
  // Label boxes are in GUI units, so the points are projected into the GUI view's size and not
  // into the window's.
  const MyGUI::IntSize size = MyGUI::RenderManager::getInstance().getViewSize();
  const WidgetList& labels = nodes.getLabelWidgets();
  for (size_t i = 0; i < labels.size(); ++i) {
    const std::string sCaption = menu_driver::caption(labels.at(i));
    drawing.vecCaptions.push_back(sCaption);
    // Counted before it is set, so a widget carries the mark only if an earlier look saw this same
    // widget.
    if (labels.at(i)->isUserString("seen")) ++drawing.uMarked;
    labels.at(i)->setUserString("seen", "1");
    const auto it = mapPoints.find(sCaption);
    // A caption without a point in the map is not measured, but it is already in the list and
    // fails the comparison there if it is not expected.
    if (it == mapPoints.end()) continue;
    // The label's place is taken one unit above the node: for a node at z 1, the point projected
    // is at z 2.
    const Vec2 at = projectToScreen(it->second + Vec3(0.0f, 0.0f, 1.0f), camera.getViewMatrix(),
                                    camera.getProjectionMatrix(), size.width, size.height);
    const MyGUI::IntCoord c = labels.at(i)->getAbsoluteCoord();
    // The middle of the box is its left edge plus half its width: left 100 and width 40 give 120.
    const Vec2 centre(float(c.left) + 0.5f * float(c.width), float(c.top) + 0.5f * float(c.height));
    drawing.fLabelOff = std::max(drawing.fLabelOff, glm::length(centre - at));
  }
  // Sorted because the expected captions are written in alphabetical order and the widgets' order
  // is not part of the check.
  std::sort(drawing.vecCaptions.begin(), drawing.vecCaptions.end());
  const LineBatch* pBatch = nodes.getLinkBatch(plotsmith::NodeEntityType::PlainLinks);
  drawing.uPlainLines = pBatch != nullptr ? pBatch->getLineCount() : 0;
  // Gives the distance from a line's end to the nearest node. With no nodes it stays at 1e9, so a
  // line without nodes cannot pass for a good one.
  const auto offNodes = [&mapPoints](const float* pEnd) {
    float fNearest = 1e9f;
    for (const auto& [sName, point] : mapPoints)
      fNearest = std::min(fNearest, glm::length(Vec3(pEnd[0], pEnd[1], pEnd[2]) - point));
    return fNearest;
  };
  if (pBatch != nullptr)
    for (const LineBatch::Line& line : pBatch->getLines())
      drawing.fLineOff = std::max({drawing.fLineOff, offNodes(line.m_arrStart), offNodes(line.m_arrEnd)});
  return drawing;
}

std::shared_ptr<plotsmith::IParam> nameParam(const std::string& sName) {
  return plotsmith::createParam("name", plotsmith::ParamType::String, Json::Value(sName));
}

TEST_F(PlotsmithConnect, NodeLabelsAndLinkLinesFollowTheirNodes) {
  Entity first, second;
  // The frame of the latest change. It is set again after each look, so each wait starts from
  // there.
  uint64_t uFrame = 0;
  // Where each name's node stands.
  std::map<std::string, Vec3> mapPoints{{"gate", kFirst}, {"well", kSecond}};
  const Vec3 kMoved(21.0f, 34.0f, 1.0f);
  // The expected values for one look together with the drawing found, which is filled in as the
  // steps run.
  struct Seen {
    const char* szAfter;
    std::vector<std::string> vecCaptions;
    size_t uPlainLines;
    NodeDrawing drawing;
  };
  // The entries must stand in the order of the steps, as each look fills the next one. A link
  // counts two lines, one each way, and removing a linked node takes both.
  std::vector<Seen> vecSeen{
      {"placing", {"gate", "well"}, 0, {}},
      {"still frames", {"gate", "well"}, 0, {}},
      {"renaming", {"door", "well"}, 0, {}},
      {"linking", {"door", "well"}, 2, {}},
      {"turning the camera", {"door", "well"}, 2, {}},
      {"moving", {"door", "well"}, 2, {}},
      {"removing", {"door"}, 0, {}},
  };
  size_t uSeen = 0;
  // From frame 10 this waits for frame 14, which gives labels and lines time to be updated and
  // drawn after a change.
  const auto later = [&](PlotsmithStandalone& app) { return app.getRenderedFrames() > uFrame + 3; };
  const auto see = [&](PlotsmithStandalone& app) {
    // Looks at the result of the change before, then starts the wait anew. Actions call this first
    // and make their own change afterwards.
    vecSeen[uSeen++].drawing = nodeDrawing(app, mapPoints);
    uFrame = app.getRenderedFrames();
  };
  runSteps({
      {"the shell drawn", shellDrawn,
       [&](PlotsmithStandalone& app) {
         plotsmith::Plotsmith& core = takeShell(app);
         lookAtTheNodesPlace(app.getCamera());
         for (const auto& [v, sName] : {std::pair{kFirst, "gate"}, std::pair{kSecond, "well"}}) {
           plotsmith::EntityCreateArgs args = plotsmith::EntityCreateArgs::makeNode(
               Transform(v, Quat(1, 0, 0, 0), Vec3(1.0f)), {"WAYPOINT"}, {nameParam(sName)});
           const Entity node = core.m_pEntities->createEntity(args);
           ASSERT_TRUE(node.exists());
           (first.isNull() ? first : second) = node;
         }
         uFrame = app.getRenderedFrames();
       }},
      {"the nodes placed", later, see},
      {"still frames", later,
       [&](PlotsmithStandalone& app) {
         see(app);
         auto& nodes = *app.getCore()->m_pEntities->getEntityType<plotsmith::NodeEntityType>();
         // The name is written straight into the parameter with no call to announce it, so the
         // label has to pick it up by itself.
         nodes.getNodeInstance(first.id)->pName->value = "door";
         // The captions are the map's keys, so the map is renamed with the node; otherwise the new
         // label would go unmeasured.
         mapPoints = {{"door", kFirst}, {"well", kSecond}};
       }},
      {"the first renamed", later,
       [&](PlotsmithStandalone& app) {
         see(app);
         // One call from the first node is made, yet two lines are expected: the link has to be
         // entered on both nodes.
         ASSERT_TRUE(first.type->connect(first.id, second));
       }},
      {"the two linked", later,
       [&](PlotsmithStandalone& app) {
         see(app);
         EditorCamera& camera = app.getCamera();
         // Moves the camera as well as turning it; the nodes stay put, so only labels that are
         // placed again from the new view still stand at them.
         camera.m_position = Vec3(18.0f, 12.0f, 10.0f);
         camera.lookAt(glm::normalize(Vec3(24.0f, 30.0f, 1.0f) - camera.m_position), Vec3(0.0f, 0.0f, 1.0f));
       }},
      {"the camera turned", later,
       [&](PlotsmithStandalone& app) {
         see(app);
         first.type->setPivotWorldTransform(first.id, Transform(kMoved, Quat(1, 0, 0, 0), Vec3(1.0f)));
         // The map follows the move, so both the label and the line ends are measured against the
         // new place.
         mapPoints = {{"door", kMoved}, {"well", kSecond}};
       }},
      {"the first moved", later,
       [&](PlotsmithStandalone& app) {
         see(app);
         // The link is not taken off first: removing the node has to remove the lines of the node
         // that stays as well.
         app.getCore()->m_pEntities->destroyEntity(second, true);
       }},
      {"the second removed", later, see},
  });
  // Each entry must have been looked at, since an entry never filled would be compared with
  // default values.
  ASSERT_EQ(uSeen, vecSeen.size());
  for (const Seen& seen : vecSeen) {
    EXPECT_EQ(seen.drawing.vecCaptions, seen.vecCaptions) << "the labels after " << seen.szAfter;
    EXPECT_EQ(seen.drawing.uPlainLines, seen.uPlainLines) << "the link lines after " << seen.szAfter;
    EXPECT_LT(seen.drawing.fLabelOff, 2.0f) << "the labels stand at their nodes after " << seen.szAfter;
    EXPECT_LT(seen.drawing.fLineOff, 0.01f) << "the lines run between the nodes after " << seen.szAfter;
  }
  // The first look marked both widgets, so the second finds two marks only if the still frames
  // kept them.
  EXPECT_EQ(vecSeen[1].drawing.uMarked, 2u) << "still frames keep the label widgets they made";
}

// How many pixels of the square around the point differ between two frames.
int changedAround(const plotsmith_driver::Shot& a, const plotsmith_driver::Shot& b, std::array<int, 2> at,
                  int iHalf) {
  // -1 means the frames could not be compared, which is different from 0, no change.
  if (!a.valid() || !b.valid() || a.uWidth != b.uWidth || a.uHeight != b.uHeight) return -1;
  int iChanged = 0;
  // The square is cut at the picture's edges. The upper bounds are excluded, so iHalf 10 covers 20
  // by 20, or 400 pixels.
  for (int y = std::max(0, at[1] - iHalf); y < std::min(int(a.uHeight), at[1] + iHalf); ++y)
    for (int x = std::max(0, at[0] - iHalf); x < std::min(int(a.uWidth), at[0] + iHalf); ++x) {
      // Four bytes to a pixel, row after row: in a picture 800 wide, x 3 and y 2 start at (1600 +
      // 3) * 4 = 6412.
      const size_t i = (size_t(y) * a.uWidth + size_t(x)) * 4;
      int iDiff = 0;
      // Alpha is left out. The three differences are added up, so 20 in each channel makes 60 and
      // does not yet count as a change.
      for (size_t c = 0; c < 3; ++c)
        iDiff += std::abs(int(a.vecPixels[i + c]) - int(b.vecPixels[i + c]));
      iChanged += iDiff > 60 ? 1 : 0;
    }
  return iChanged;
}

// What one look at the nodes found: the changed pixels at the link's middle, around the spawn
// node's model and at a waypoint's icon against the first look, the share of bright pixels where the first
// look's labels stood, the label and plain link counts, and the switches the menu entries set.
struct NodesLook {
  int iLinkChanged = -1, iMarkerChanged = -1, iIconChanged = -1;
  double fLabelText = 0.0;
  size_t uLabels = 0, uPlainLines = 0;
  bool bReflections = false, bNodeMode = false;
};

TEST_F(PlotsmithConnect, HideAllTakesTheNodesLinksNamesAndModelsAwayAndShowAllBringsThemBack) {
  // The spawn node has the x of the link's middle but stands farther back and higher, which keeps
  // its square apart from the link's.
  const Vec3 kLinkMiddle = (kFirst + kSecond) * 0.5f, kSpawn(23.5f, 38.0f, 2.5f);
  Entity spawn, reflection;
  uint64_t uFrame = 0;
  plotsmith_driver::Shot shown;
  std::vector<MyGUI::IntCoord> vecLabelBoxes;
  NodesLook atStart, hidden, again;
  const auto later = [&](PlotsmithStandalone& app) { return app.getRenderedFrames() > uFrame + 5; };
  // Compares the present screen with shown, which must be filled before the first call. The shot
  // is returned too, so the caller can keep the very picture that was measured.
  const auto look = [&](PlotsmithStandalone& app) {
    const auto& nodes = *app.getCore()->m_pEntities->getEntityType<plotsmith::NodeEntityType>();
    const plotsmith_driver::Shot shot = plotsmith_driver::readShot(app);
    NodesLook seen;
    seen.iLinkChanged = changedAround(shown, shot, pixelOf(app.getCamera(), kLinkMiddle), 10);
    const std::array<int, 2> atSpawn = pixelOf(app.getCamera(), kSpawn);
    seen.iMarkerChanged = changedAround(shown, shot, atSpawn, 40);
    // The first waypoint's icon left of its middle, clear of its label and of the node's model.
    const std::array<int, 2> atFirst = pixelOf(app.getCamera(), kFirst);
    // With iHalf 6 the square runs from 32 to 21 pixels left of the node's middle.
    seen.iIconChanged = changedAround(shown, shot, {atFirst[0] - 26, atFirst[1]}, 6);
    // Adds up the mean over the boxes: shares of 0.04 and 0.02 give 0.03. The boxes are those of
    // the first look, so the same places are measured when the labels are gone.
    for (const MyGUI::IntCoord& box : vecLabelBoxes)
      seen.fLabelText += shot.share(box, plotsmith_driver::bright) / double(vecLabelBoxes.size());
    seen.uLabels = nodes.getLabelWidgets().size();
    const LineBatch* pBatch = nodes.getLinkBatch(plotsmith::NodeEntityType::PlainLinks);
    seen.uPlainLines = pBatch != nullptr ? pBatch->getLineCount() : 0;
    seen.bReflections = nodes.m_bShowReflections;
    seen.bNodeMode = app.getCore()->m_bNodeMode;
    return std::pair{seen, shot};
  };
  const auto pickInViewMenu = [&uFrame](const char* szEntry) {
    // Builds a step for the menu opened by the step before it. The entry's name is captured by
    // value, because the lambdas outlive this call, and uFrame by reference, so that the wait
    // starts at the click.
    return Step{"the View menu open",
                [szEntry](PlotsmithStandalone&) { return menu_driver::visible(szEntry) != nullptr; },
                [szEntry, &uFrame](PlotsmithStandalone& app) {
                  menu_driver::clickWidget(szEntry);
                  uFrame = app.getRenderedFrames();
                }};
  };
  const auto mask = [](PlotsmithStandalone& app) { return app.getCore()->getToolState().iPickingMask; };
  runSteps({
      {"the shell drawn", shellDrawn,
       [&](PlotsmithStandalone& app) {
         plotsmith::Plotsmith& core = takeShell(app);
         lookAtTheNodesPlace(app.getCamera());
         // Local to this action: later steps need the waypoints' places and not their handles.
         Entity first, second;
         for (const auto& [v, sName] : {std::pair{kFirst, "gate"}, std::pair{kSecond, "well"}}) {
           plotsmith::EntityCreateArgs args = plotsmith::EntityCreateArgs::makeNode(
               Transform(v, Quat(1, 0, 0, 0), Vec3(1.0f)), {"WAYPOINT"}, {nameParam(sName)});
           (first.isNull() ? first : second) = core.m_pEntities->createEntity(args);
         }
         ASSERT_TRUE(first.exists() && second.exists());
         ASSERT_TRUE(first.type->connect(first.id, second));
         // A node that links to nothing: its model goes with the markers alone. Selected, it draws
         // no icon over its model; four times its size, the model stands out of the gizmo's middle.
         plotsmith::EntityCreateArgs spawnArgs = plotsmith::EntityCreateArgs::makeNode(
             Transform(kSpawn, Quat(1, 0, 0, 0), Vec3(4.0f)), {"SPAWN"}, {});
         spawn = core.m_pEntities->createEntity(spawnArgs);
         // Its part in the test is the reflections switch, which is read as a flag and not from
         // pixels.
         plotsmith::EntityCreateArgs reflectionArgs = plotsmith::EntityCreateArgs::makeNode(
             Transform(Vec3(8.0f, 8.0f, 2.0f), Quat(1, 0, 0, 0), Vec3(2.0f)), {"REFLECTION"}, {});
         reflection = core.m_pEntities->createEntity(reflectionArgs);
         ASSERT_TRUE(spawn.exists() && reflection.exists());
         core.m_pEntities->selectEntity(spawn, false);
         uFrame = app.getRenderedFrames();
       }},
      {"the nodes drawn", later,
       [&](PlotsmithStandalone& app) {
         const auto& nodes = *app.getCore()->m_pEntities->getEntityType<plotsmith::NodeEntityType>();
         // The boxes are noted while the labels exist; after "Hide All" there would be nothing to
         // take them from.
         for (size_t i = 0; i < nodes.getLabelWidgets().size(); ++i)
           vecLabelBoxes.push_back(nodes.getLabelWidgets().at(i)->getAbsoluteCoord());
         // Stored before look is called, which measures against it. The first look therefore
         // compares the scene with itself, a moment later.
         shown = plotsmith_driver::readShot(app);
         atStart = look(app).first;
         plotsmith_driver::keepShot(shown, "s49-nodes-shown");
         menu_driver::clickWidget("View");
       }},
      pickInViewMenu("Hide All"),
      {"all hidden", [&](PlotsmithStandalone& app) { return mask(app) == 0 && later(app); },
       [&](PlotsmithStandalone& app) {
         const auto [seen, shot] = look(app);
         hidden = seen;
         plotsmith_driver::keepShot(shot, "s49-nodes-hidden");
         // Starts a new wait, so that further frames are rendered with all hidden before the menu
         // is opened again.
         uFrame = app.getRenderedFrames();
       }},
      {"the hidden frame drawn", later, [](PlotsmithStandalone&) { menu_driver::clickWidget("View"); }},
      pickInViewMenu("Show All"),
      {"all shown again",
       [&](PlotsmithStandalone& app) {
         // The mask shows that the menu entry acted, and the frame count gives the drawing time to
         // follow.
         return mask(app) == plotsmith::PlotsmithInterface::kShowAllMask && later(app);
       },
       [&](PlotsmithStandalone& app) { again = look(app).first; }},
  });
  EXPECT_EQ(atStart.uLabels, 2u);
  EXPECT_EQ(atStart.uPlainLines, 2u) << "the link both ways";
  EXPECT_GT(atStart.fLabelText, 0.02) << "the names' white text";
  EXPECT_TRUE(atStart.bReflections);

  EXPECT_EQ(hidden.uLabels, 0u) << "Hide All takes the name labels away";
  EXPECT_EQ(hidden.uPlainLines, 0u) << "and the link lines";
  EXPECT_LT(hidden.fLabelText, atStart.fLabelText / 4) << "the names' text is gone from the screen";
  // The limits fit the squares: 15 of 400 pixels for a thin line, 300 of 6400 for the model and 60
  // of 144 for the icon.
  EXPECT_GT(hidden.iLinkChanged, 15) << "the link's pixels are gone";
  EXPECT_GT(hidden.iMarkerChanged, 300) << "the spawn node's model is gone";
  EXPECT_GT(hidden.iIconChanged, 60) << "the nodes' icons are gone";
  EXPECT_FALSE(hidden.bReflections) << "the reflection volumes are off";
  EXPECT_FALSE(hidden.bNodeMode);

  EXPECT_EQ(again.uLabels, 2u) << "Show All brings the labels back";
  EXPECT_EQ(again.uPlainLines, 2u);
  EXPECT_GT(again.fLabelText, atStart.fLabelText / 2);
  // Being drawn again is judged against the hidden frame: with 80 pixels changed there, fewer than
  // 20 may still differ from the first look.
  EXPECT_LT(again.iLinkChanged, hidden.iLinkChanged / 4) << "the link drawn as before";
  EXPECT_LT(again.iMarkerChanged, hidden.iMarkerChanged / 4) << "the model drawn as before";
  EXPECT_LT(again.iIconChanged, hidden.iIconChanged / 4) << "the icons drawn as before";
  EXPECT_TRUE(again.bReflections);
  EXPECT_TRUE(again.bNodeMode);
}

} // namespace

} // namespace plotsmith_connect_test
