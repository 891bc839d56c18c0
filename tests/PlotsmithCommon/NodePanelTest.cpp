// A node's property rows driven through the GUI: with two linked-able nodes selected, the link
// editor adds a link, its action and its condition by their buttons, and shows "Compare" and
// "Value" only for a condition on a variable ("Height").
#include "MyGuiCommon/EditorGuiFixture.h"
#include "MyGuiCommon/EditorWidgets.h"
#include "MyGuiCommon/WidgetLayout.h"
#include "PlotsmithCommon/ConnectionsParam.h"
#include "PlotsmithCommon/EditorCamera.h"
#include "PlotsmithCommon/Entities.h"
#include "PlotsmithCommon/NodeEntityType.h"
#include "PlotsmithCommon/Plotsmith.h"
#include "core/io/DirectoryManager.h"
#include "support/TempDir.h"

#include <xxhash.h>

#include <fstream>
#include <memory>

namespace node_panel_test {

namespace {

using namespace plotsmith;

// Works in rounds: describe() lays out the rows from the nodes' present state, clickOn() presses a
// button and so changes a node, and only the next describe() shows the result. A look-up before
// that still sees the old rows.
class NodePanel : public EditorGuiFixture {
protected:
  void SetUp() override {
    EditorGuiFixture::SetUp();
    m_pView = MyGUI::Gui::getInstance().createWidget<MyGUI::ScrollView>(
        "EditorRowsScrollView", MyGUI::IntCoord(100, 100, 420, 600), MyGUI::Align::Default, "Overlapped");
    // create() hands over a plain pointer, which the unique_ptr then owns; the rows are laid out
    // inside the scroll view made just above.
    m_pLayout.reset(WidgetLayout::create(m_pView, EditorCallbacks{}));
    DirectoryManager::addKey("$PANEL_DATA", m_dir.str());
    std::ofstream(m_dir.path() / "nodes.json") << R"({"nodeList": [
      {"name": "Waypoint", "tags": ["WAYPOINT"], "params": [{"name": "connections", "type": "connections"}],
       "optionalParams": [{"name": "name", "type": "string", "default": ""}]}]})";
    // Comes after the base SetUp, because the editor makes windows of its own and needs the GUI to
    // be running.
    m_pCore = std::make_unique<Plotsmith>(m_camera, false, 0, nullptr);
    // The panel under test stands alone: the editor's own docked windows would cover its view.
    m_pCore->m_pInterface->destroyGui();
    // The kind with the small list has to be in place before the waypoints are made, as they take
    // their definition and their connections parameter from it.
    m_pCore->m_pEntities->setKind(
        std::make_unique<NodeEntityType>(std::vector<std::string>{"$PANEL_DATA/nodes.json"}));
    m_pCore->newTile(1, 1);
    for (float fX : {1.0f, 5.0f}) {
      EntityCreateArgs args = EntityCreateArgs::makeNode(
          Transform(Vec3(fX, 1.0f, 1.0f), Quat(1.0f, 0.0f, 0.0f, 0.0f), Vec3(1.0f)), {"WAYPOINT"}, {});
      m_vecNodes.push_back(m_pCore->m_pEntities->createEntity(args));
    }
    // Both nodes are selected because the link editor works on a pair: the first is the one
    // described, the other its partner.
    m_pCore->m_pEntities->selectEntities(m_vecNodes);
  }
  // The layout and the editor hold widgets, so they are released before the base class takes the
  // GUI down.
  void TearDown() override {
    m_pLayout.reset();
    m_pCore.reset();
    DirectoryManager::removeKey("$PANEL_DATA");
    EditorGuiFixture::TearDown();
  }
  NodeEntityType& kind() const { return *m_pCore->m_pEntities->getEntityType<NodeEntityType>(); }
  // Describes the first node only; the second comes into it through the selection. Rows that a
  // pass does not ask for again stay in the layout with `used` unset, which is why the look-ups
  // below test that flag.
  void describe() {
    m_pLayout->begin();
    kind().drawProperties(m_vecNodes[0].id, *m_pLayout);
    m_pLayout->end();
  }
  // The button of a row in the link editor from node a to node b (its rows' ids are seeded by the
  // pair), or null when it is not shown.
  MyGUI::Widget* linkButton(size_t a, size_t b, const std::string& sLabel) const {
    // Has to be built exactly as the link editor builds it. The order of the ids counts, so the
    // rows for 0 to 1 and for 1 to 0 have different ids although their labels are the same.
    const std::string sSeed =
        "link " + std::to_string(m_vecNodes[a].id) + " " + std::to_string(m_vecNodes[b].id);
    // rowId() mixes in the layout's current seed, so the pair's seed is put in for the look-up and
    // the old one restored after it; otherwise rows described later would get other ids.
    const uint64_t uSeed = m_pLayout->idSeed;
    m_pLayout->idSeed = XXH3_64bits(sSeed.data(), sSeed.size());
    WidgetLayout::Row* pRow = m_pLayout->findRow(m_pLayout->rowId(&sLabel, nullptr));
    m_pLayout->idSeed = uSeed;
    // A row can still be found after the panel has stopped showing it, so finding it is not
    // enough.
    if (pRow == nullptr || !pRow->used) return nullptr;
    MyGUI::Widget* pWidget = pRow->get("button");
    return pWidget != nullptr && pWidget->getVisible() ? pWidget : nullptr;
  }
  static std::string captionOf(MyGUI::Widget* pWidget) {
    if (auto* pButton = pWidget->castType<EditorButton>(false))
      return pButton->mText ? pButton->mText->getCaption().asUTF8() : std::string();
    auto* pText = pWidget->castType<MyGUI::TextBox>(false);
    return pText ? pText->getCaption().asUTF8() : std::string();
  }
  // The rows showing a widget with the caption, in the panel's order from the top.
  std::vector<MyGUI::Widget*> shown(const std::string& sCaption) const {
    std::vector<MyGUI::Widget*> vec;
    // With false, castType gives null for a widget of another type instead of throwing, so widgets
    // that are not text boxes are passed over.
    for (const auto& [uId, row] : m_pLayout->getRows())
      for (const auto& [sRole, pWidget] : row.widgets)
        if (row.used && pWidget != nullptr && pWidget->getVisible())
          if (auto* pText = pWidget->castType<MyGUI::TextBox>(false);
              pText && pText->getCaption() == sCaption)
            vec.push_back(pWidget);
    // The rows are kept by id, which says nothing of their place on the screen, so they are put in
    // order by their top edge.
    std::sort(vec.begin(), vec.end(), [](const MyGUI::Widget* a, const MyGUI::Widget* b) {
      return a->getAbsoluteTop() < b->getAbsoluteTop();
    });
    return vec;
  }
  void clickOn(MyGUI::Widget* pWidget) {
    // Absolute coordinates, since the click is given in screen positions and the widget lies
    // inside the scroll view. The middle is pressed: a widget at left 100 and 40 wide is clicked
    // at 120.
    const MyGUI::IntCoord coord = pWidget->getAbsoluteCoord();
    m_gui.frameUpdate(0.5f);
    click(coord.left + coord.width / 2, coord.top + coord.height / 2);
    endFrame();
  }
  // Expects the node to have a connections parameter, which the list above requires of a waypoint.
  // The reference leads to the node's own data, so a test can also change it through this.
  ConnectionsParam& links(size_t u) const { return *kind().getNodeInstance(m_vecNodes[u].id)->pConnections; }

  TempDir m_dir;
  EditorCamera m_camera;
  MyGUI::ScrollView* m_pView = nullptr;
  std::unique_ptr<WidgetLayout> m_pLayout;
  std::unique_ptr<Plotsmith> m_pCore;
  std::vector<Entity> m_vecNodes;
};

// Builds one link step by step, with a new describe() after a change and before the next look-up,
// as the buttons offered depend on what the link already has.
TEST_F(NodePanel, TheLinkEditorAddsALinkItsActionAndItsCondition) {
  describe();
  EXPECT_EQ(kind().getPair()[0], links(0).iId) << "the pair the editor shows is marked";
  ASSERT_NE(linkButton(0, 1, "Add Connection"), nullptr);
  ASSERT_NE(linkButton(1, 0, "Add Connection"), nullptr) << "one per direction";
  clickOn(linkButton(0, 1, "Add Connection"));
  ASSERT_EQ(links(0).uConnectionCount, 1u) << "A -> B comes first";
  EXPECT_EQ(links(0).pConnectionIds[0], uint32_t(links(1).iId));
  // The editor adds one direction only, unlike connect(), which links both ends; the button for
  // the other direction therefore stays "Add Connection".
  EXPECT_EQ(links(1).uConnectionCount, 0u);

  describe();
  EXPECT_NE(linkButton(0, 1, "Remove Connection"), nullptr);
  EXPECT_NE(linkButton(1, 0, "Add Connection"), nullptr);
  ASSERT_NE(linkButton(0, 1, "Add Action"), nullptr);
  clickOn(linkButton(0, 1, "Add Action"));
  // The action goes to index 0, the link just made, and takes the first number of the action
  // table.
  EXPECT_EQ(links(0).pActions[0], std::vector<int32_t>{0});
  describe();
  EXPECT_EQ(linkButton(0, 1, "Add Action"), nullptr) << "every action of the table is on the link";
  ASSERT_NE(linkButton(0, 1, "Add Condition"), nullptr);
  clickOn(linkButton(0, 1, "Add Condition"));
  ASSERT_EQ(links(0).pConditions[0].size(), 1u);
  // A new condition starts on variable 0 with the value -1, and variable 0 is the one without
  // anything to compare.
  EXPECT_EQ(links(0).pConditions[0][0].iVariable, 0);
  EXPECT_EQ(links(0).pConditions[0][0].fValue, -1.0f);

  describe();
  EXPECT_TRUE(shown("Compare").empty()) << "\"HasTarget\" compares nothing";
  EXPECT_TRUE(shown("Value").empty());
  // Set in the data directly, without going through the GUI; the following describe() has to pick
  // it up and show the two extra rows.
  links(0).pConditions[0][0].iVariable = 2;
  describe();
  EXPECT_EQ(shown("Compare").size(), 1u) << "\"Height\" compares its value";
  EXPECT_EQ(shown("Value").size(), 1u);
}

// The optional name's check box, clicked, gives the node a name and its row a box to type it in,
// in the place the check box stood.
TEST_F(NodePanel, TheNameSwitchTurnsItsRowIntoTheNameBox) {
  // With only the first node selected there is no pair, so the panel is about this node alone.
  m_pCore->m_pEntities->selectEntity(m_vecNodes[0], false);
  describe();
  const WidgetLayout::Row* pRow = nullptr;
  for (const auto& [uId, row] : m_pLayout->getRows())
    if (auto* pText = dynamic_cast<MyGUI::TextBox*>(row.get("text"));
        row.used && pText != nullptr && pText->getCaption() == "Name")
      pRow = &row;
  ASSERT_NE(pRow, nullptr);
  ASSERT_NE(pRow->get("button"), nullptr) << "a node without a name shows the switch";
  clickOn(pRow->get("button"));
  ASSERT_TRUE(kind().getNodeInstance(m_vecNodes[0].id)->pName) << "the switch gave the node a name";
  describe();
  // The same search as before the click, now also asking for an "edit" part, so a row that still
  // held only the check box would not be taken for the name box.
  MyGUI::Widget* pBox = nullptr;
  for (const auto& [uId, row] : m_pLayout->getRows())
    if (auto* pText = dynamic_cast<MyGUI::TextBox*>(row.get("text"));
        row.used && pText != nullptr && pText->getCaption() == "Name" && row.get("edit") != nullptr)
      pBox = row.get("edit");
  ASSERT_NE(pBox, nullptr) << "the Name row holds the name's box";
  EXPECT_TRUE(pBox->getVisible());
}

} // namespace

} // namespace node_panel_test
