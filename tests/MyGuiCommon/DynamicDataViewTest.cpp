// The data view over documents read through the dynamic data manager: the drawn tree (indent by
// depth, backgrounds, selection highlight, collapse and expand by double click and arrow keys),
// keyboard walking and deletion with the neighbour selected, the wheel and the thumb, rebuilds only
// when the document changed with the row widgets kept, the value editor of every kind and meta
// driven through the GUI's pointer and keys, and the labels, order and counts of the tree rows.
#include "MyGuiCommon/DynamicDataView.h"
#include "EditorGuiFixture.h"
#include "MyGuiCommon/AdvanceEditBox.h"
#include "MyGuiCommon/EditorCheckBox.h"
#include "MyGuiCommon/EditorMenu.h"
#include "MyGuiCommon/EditorStyle.h"
#include "MyGuiCommon/EditorWidgets.h"
#include "core/Util.h"
#include "core/dd/DynamicData.h"
#include "core/dd/DynamicDataManager.h"

#include <json/json.h>

#include <functional>
#include <initializer_list>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace dynamic_data_view_test {

using DynamicData::Document;
using Record = DynamicDataTemplateRecord;

namespace {

// Puts one DynamicDataView of 600 by 600 pixels on the test GUI and feeds it documents read from
// JSON text. Tests name a place by its path: key() turns the path into the view's hash key,
// selectArea() and widgetOf() turn that key into a live widget, and clickOn() or pressKey() drive
// it. Most changes to the rows show up after frame(), where the view rebuilds, so a check on rows
// usually follows one.
class DynamicDataViewTest : public EditorGuiFixture {
protected:
  // The order matters: the base fixture brings up the GUI, the global GUI pointer is then aimed at
  // it, and $TEST_DATA must be a known key before startTemplates() opens its list through that
  // key. The empty list still gives a manager, so read() works without a template. A failed ASSERT
  // returns early and leaves m_pView null.
  void SetUp() override {
    EditorGuiFixture::SetUp();
    m_pPreviousGui = g_rigworkGuiSystemManager;
    g_rigworkGuiSystemManager = &m_gui;
    ASSERT_TRUE(DirectoryManager::addKey("$TEST_DATA", m_dir.str()));
    startTemplates({});
    m_pView = MyGUI::Gui::getInstance()
                  .createWidgetT("DynamicDataView", "WhiteSkin", MyGUI::IntCoord(100, 60, 600, 600),
                                 MyGUI::Align::Default, "Overlapped")
                  ->castType<DynamicDataView>();
  }
  // Runs against the direction of ownership: the view goes first because it was handed raw
  // document pointers, then the documents, which may have been built from a template record of the
  // manager, then the manager. The null check covers a SetUp that stopped before the view was
  // made.
  void TearDown() override {
    if (m_pView != nullptr) MyGUI::WidgetManager::getInstance().destroyWidget(m_pView);
    m_vecDocuments.clear();
    m_pManager.reset();
    g_rigworkGuiSystemManager = m_pPreviousGui;
    EditorGuiFixture::TearDown();
  }

  // Writes each {file name, template text}, lists them and starts a manager over the list.
  void startTemplates(std::initializer_list<std::pair<std::string, std::string>> templates) {
    // The list file is an object with one array, "template_list", of paths under $TEST_DATA. With
    // no templates the array is still written, but empty.
    Json::Value list(Json::objectValue);
    list["template_list"] = Json::Value(Json::arrayValue);
    for (const auto& [sName, sText] : templates) {
      // The temporary stream closes at the end of the statement, so the whole text is on disk
      // before the manager is built below. Keeping a named stream open here could leave the file
      // short when it is read.
      std::ofstream(m_dir / sName, std::ios::binary) << sText;
      list["template_list"].append("$TEST_DATA/" + sName);
    }
    std::ofstream(m_dir / "template_list.json", std::ios::binary) << Json::StyledWriter().write(list);
    // Destroys the old manager before the new one is constructed; assigning alone would have both
    // alive for a moment. Tests take raw record pointers from getTemplates(), so call this before
    // reading the documents that use them, not after.
    m_pManager.reset();
    m_pManager = std::make_unique<DynamicDataManager>("$TEST_DATA/template_list.json");
  }
  // The returned pointer is owned by m_vecDocuments and lives until TearDown. Each document has
  // its own heap allocation, so earlier pointers stay valid when the vector grows, which lets a
  // test hold a saved and an edited document together. EXPECT is used because ASSERT cannot leave
  // a function that returns a value.
  Document* read(const std::string& sJson, const Record* pRecord = nullptr) {
    Json::Value json;
    std::string sErrors;
    EXPECT_TRUE(parseJsonText(sJson, json, sErrors)) << sErrors;
    m_vecDocuments.push_back(std::make_unique<Document>(pRecord));
    m_pManager->readDocument(*m_vecDocuments.back(), json, nullptr);
    return m_vecDocuments.back().get();
  }
  // Attaches and runs a frame, which rebuilds when the view asks for it.
  void show(Document* pDocument, const Document* pSaved = nullptr) {
    m_pView->setData(pDocument, pSaved, DynamicData::rootHash(), UidNil);
    frame();
  }
  // A frame of the main loop: the GUI's frame start (where the view rebuilds) comes with its render.
  void frame() {
    m_device.bindBackBuffer();
    m_gui.frameUpdate(0.016f);
    m_gui.render();
    endFrame();
  }

  // The path key of a place: member names, or "#n" for array element n.
  uint64_t key(const std::vector<const char*>& path) const {
    // Folds the path from the root outwards, each step hashed together with the key of its parent.
    // {"a", "#1"} becomes chainHash(1, chainHash(nameHash("a"), rootHash())), and an empty path is
    // the root itself. A member whose own name starts with '#' cannot be addressed this way, and
    // std::stoul throws when no digits follow the '#'.
    uint64_t uKey = DynamicData::rootHash();
    for (const char* szStep : path) {
      if (szStep[0] == '#')
        uKey = DynamicData::chainHash(uint64_t(std::stoul(szStep + 1)), uKey);
      else
        uKey = DynamicData::chainHash(DynamicData::nameHash(szStep), uKey);
    }
    return uKey;
  }
  // The row widgets of a place, in the content panel's order.
  std::vector<MyGUI::Widget*> widgetsOf(uint64_t uKey) const {
    // Looks at the direct children of the content panel. Passing false to getUserData gives null
    // instead of an exception for a child that carries no data or data of another type, so such
    // children are skipped.
    std::vector<MyGUI::Widget*> vecOut;
    MyGUI::Widget* pPanel = m_pView->getContentPanel();
    for (size_t i = 0; i < pPanel->getChildCount(); ++i) {
      MyGUI::Widget* pChild = pPanel->getChildAt(i);
      const auto* pData = pChild->getUserData<DynamicDataView::WidgetUserData>(false);
      if (pData != nullptr && pData->key == uKey) vecOut.push_back(pChild);
    }
    return vecOut;
  }
  // The first value widget of type T at the key, or null. Name editors share the key and are
  // AdvanceEditBoxes as well, so without the isKeyLabel test a search for a value's box could
  // return the box of its name. isType also accepts derived types: asking for a TextBox can yield
  // an EditBox.
  template <typename T> T* widgetOf(uint64_t uKey) const {
    for (MyGUI::Widget* pWidget : widgetsOf(uKey)) {
      const auto* pData = pWidget->getUserData<DynamicDataView::WidgetUserData>(false);
      if (pWidget->isType<T>() && pData->isKeyLabel == 0) return pWidget->castType<T>();
    }
    return nullptr;
  }
  // The row widget itself, the one that is clicked and highlighted, as opposed to the editors and
  // icons sharing its key. Null when the place has no row, for instance under a collapsed node, so
  // look it up after the frame that builds the row.
  MyGUI::Widget* selectArea(uint64_t uKey) const {
    for (MyGUI::Widget* pRow : m_pView->m_vecRows) {
      const auto* pData = pRow->getUserData<DynamicDataView::WidgetUserData>(false);
      if (pData != nullptr && pData->key == uKey) return pRow;
    }
    return nullptr;
  }
  // The caption of a row's name (an editable name box or a plain label).
  std::string nameOf(uint64_t uKey) const {
    const auto it = m_pView->m_mapNameEditors.find(uKey);
    if (it != m_pView->m_mapNameEditors.end()) return it->second->mText;
    for (MyGUI::Widget* pWidget : widgetsOf(uKey))
      if (pWidget->isType<MyGUI::TextBox>() && !pWidget->isType<MyGUI::EditBox>())
        return pWidget->castType<MyGUI::TextBox>()->getCaption().asUTF8();
    return "<none>";
  }
  std::vector<std::string> rowNames() const {
    std::vector<std::string> vecOut;
    for (MyGUI::Widget* pRow : m_pView->m_vecRows)
      vecOut.push_back(nameOf(pRow->getUserData<DynamicDataView::WidgetUserData>()->key));
    return vecOut;
  }
  // Clicks the middle of the widget; buttons are 0 left, 1 right and 2 middle. Two calls in a row
  // on one widget count as a double click. The position is read on entry, so a widget that a
  // rebuild has moved is hit at its new place. The pointer stays there afterwards and keeps the
  // widget hovered.
  void clickOn(MyGUI::Widget* pWidget, int iButton = 0) {
    const MyGUI::IntCoord coord = pWidget->getAbsoluteCoord();
    m_gui.frameUpdate(0.016f);
    click(coord.left + coord.width / 2, coord.top + coord.height / 2, iButton);
    endFrame();
  }
  void focusView() { MyGUI::InputManager::getInstance().setKeyFocusWidget(m_pView); }
  // Sends each byte as a character with key code 0, so it suits ASCII text: a UTF-8 letter of two
  // bytes would arrive as two characters. The cast to unsigned char stops a byte above 127 from
  // being sign-extended into a huge character code.
  void typeText(const std::string& sText) {
    for (const char c : sText) {
      m_gui.injectKeyPress(0, uint32_t(static_cast<unsigned char>(c)));
      m_gui.injectKeyRelease(0);
    }
  }
  // One wheel event per notch (each event steps by its sign only), left of the rows' names: over
  // the content panel, not over an edit box that takes the wheel. The toolkit turns a move with a
  // new wheel position into a wheel step only: the pointer goes there first.
  void wheel(int iNotches) {
    const MyGUI::IntCoord coord = m_pView->getAbsoluteCoord();
    m_gui.injectMouseMove(coord.left + 10, coord.top + 300, m_iWheel);
    // The injected wheel value is an absolute position, so each notch moves the running total by
    // 120. From 0, wheel(-1) leaves it at -120, and a following wheel(2) sends 0 and then 120.
    for (int i = 0; i < std::abs(iNotches); ++i) {
      m_iWheel += iNotches < 0 ? -120 : 120;
      m_gui.injectMouseMove(coord.left + 10, coord.top + 300, m_iWheel);
    }
  }
  // Drawn colours within 3 in every channel.
  static bool near(const std::array<int, 3>& a, const std::array<int, 3>& b) {
    for (size_t i = 0; i < 3; ++i)
      if (std::abs(a[i] - b[i]) > 3) return false;
    return true;
  }
  // A colour at alpha over a background, as the GUI blends it.
  static std::array<int, 3> over(const MyGUI::Colour& top, float fAlpha, const MyGUI::Colour& under) {
    // Mixes each channel as top * alpha + under * (1 - alpha) and returns an opaque colour. A
    // channel of 1.0 at alpha 0.25 over 0.2 gives 0.25 + 0.15 = 0.4. Blending on the device may
    // round differently, which the tolerance of near() absorbs.
    return rgb(MyGUI::Colour(top.red * fAlpha + under.red * (1.0f - fAlpha),
                             top.green * fAlpha + under.green * (1.0f - fAlpha),
                             top.blue * fAlpha + under.blue * (1.0f - fAlpha), 1.0f));
  }

  const EditorStyle& style() const { return *EditorStyle::getDefault(); }

  // The global GUI pointer as it was before this test. TearDown puts it back so that later tests
  // do not see a pointer to this fixture's GUI.
  GuiSystemManager* m_pPreviousGui = nullptr;
  TempDir m_dir;
  std::unique_ptr<DynamicDataManager> m_pManager;
  std::vector<std::unique_ptr<Document>> m_vecDocuments;
  // Not owned here: the widget manager creates and destroys the view.
  DynamicDataView* m_pView = nullptr;
  // The last wheel position sent to the GUI. It has to persist between calls of wheel(), because
  // the GUI derives a step from the difference to the position before.
  int m_iWheel = 0;
  // Source of ids for delegates made from std::function, which the GUI library tells apart by id
  // and not by target. Starting at 100 keeps them clear of the small literal ids that tests use
  // directly.
  int64_t m_iDelegateId = 100;
};

// Shared by several tests whose expected rows are written out by hand: three leaves, an object
// nested two deep and an array, 11 rows when all is open. The root has five members, the most a
// node may have before its child nodes start collapsed, so one more member here would change what
// those tests see.
const char* const kNested = R"({"name": "crate", "mass": 12.5, "on": true,
  "inner": {"depth": 1, "deeper": {"x": 2}}, "list": [1, 2, 3]})";

// The blocks work on one view in sequence, and each starts from the collapse state and selection
// the one before left behind. Inserting a click or moving a block can change which click counts as
// the second of a double click.
TEST_F(DynamicDataViewTest, TheTreeIsDrawnByDepthWithItsSelectionAndCollapse) {
  Document* pDocument = read(kNested);
  show(pDocument);
  const EditorStyle& s = style();
  // Without a template the root object has no header: its leaf rows first, then its nodes, each
  // node's leaves before its nested nodes.
  EXPECT_EQ(rowNames(), (std::vector<std::string>{"mass", "name", "on", "inner", "depth", "deeper", "x",
                                                  "list#cccccc (3)", "0", "1", "2"}));
  // Header icons stand at the node's indent: depth 1 at the view's indent, depth 2 further in.
  MyGUI::ImageBox* pInnerIcon = widgetOf<MyGUI::ImageBox>(key({"inner"}));
  MyGUI::ImageBox* pDeeperIcon = widgetOf<MyGUI::ImageBox>(key({"inner", "deeper"}));
  ASSERT_NE(pInnerIcon, nullptr);
  ASSERT_NE(pDeeperIcon, nullptr);
  EXPECT_EQ(pInnerIcon->getLeft(), s.indent);
  EXPECT_EQ(pDeeperIcon->getLeft(), s.indent + s.extraIndent);
  // Leaf names end at the name column; their rows start one icon cell right of their node's icon.
  MyGUI::Widget* pMass = selectArea(key({"mass"}));
  MyGUI::Widget* pX = selectArea(key({"inner", "deeper", "x"}));
  ASSERT_NE(pMass, nullptr);
  ASSERT_NE(pX, nullptr);
  // Leaves of the root start an icon cell in, just as if the root had a header icon at the indent.
  // Their rows therefore line up with the captions of depth 1 headers and not with the icons.
  EXPECT_EQ(pMass->getLeft(), s.indent + s.nodeIconSize + s.nodeIconGap);
  EXPECT_EQ(pX->getLeft(), pDeeperIcon->getLeft() + s.nodeIconSize + s.nodeIconGap);
  EXPECT_EQ(pMass->getRight(), int(600 * s.nameColumnFraction));

  // Drawn: the depth backgrounds alternate, the icons take the name colour.
  Frame drawn = draw();
  const MyGUI::IntCoord viewAt = m_pView->getAbsoluteCoord();
  const MyGUI::IntCoord innerIcon = pInnerIcon->getAbsoluteCoord();
  EXPECT_GT(drawn.count(innerIcon, rgb(s.nameColour)), 20) << "the node icon is drawn in the name colour";
  const MyGUI::IntCoord deeperIcon = pDeeperIcon->getAbsoluteCoord();
  // The background is sampled 4 pixels inside the view's left edge, level with each row. Even
  // depths take colour 0 and odd ones colour 1: the root's leaves (depth 0) and "deeper" (depth 2)
  // share a colour, and "inner" (depth 1) has the other.
  EXPECT_TRUE(near(drawn.at(viewAt.left + 4, deeperIcon.top), rgb(s.backgroundColours[0]))) << "depth 2";
  EXPECT_TRUE(near(drawn.at(viewAt.left + 4, innerIcon.top), rgb(s.backgroundColours[1]))) << "depth 1";
  EXPECT_TRUE(near(drawn.at(viewAt.left + 4, pMass->getAbsoluteTop() + 2), rgb(s.backgroundColours[0])))
      << "root";

  // A click selects the row; hovered it shows the hovered-selected highlight, left the selected one.
  clickOn(pMass);
  EXPECT_EQ(m_pView->m_vecSelection, std::vector<uint64_t>{key({"mass"})});
  const MyGUI::IntCoord massAt = pMass->getAbsoluteCoord();
  drawn = draw();
  EXPECT_TRUE(near(drawn.at(massAt.left + 2, massAt.top + 2),
                   over(s.hoveredSelectedColour, s.hoveredSelectedAlpha, s.backgroundColours[0])));
  // Still inside the view but away from the row: this ends the hover and keeps the selection.
  moveTo(viewAt.left + 590, viewAt.top + 590);
  drawn = draw();
  EXPECT_TRUE(near(drawn.at(massAt.left + 2, massAt.top + 2),
                   over(s.selectedColour, s.selectedAlpha, s.backgroundColours[0])));
  MyGUI::Widget* pName = selectArea(key({"name"}));
  EXPECT_TRUE(
      near(drawn.at(pName->getAbsoluteLeft() + 2, pName->getAbsoluteTop() + 2), rgb(s.backgroundColours[0])))
      << "an unselected row shows no highlight";

  // A double click on a header collapses its node: its rows go, the rows below move up.
  MyGUI::Widget* pInner = selectArea(key({"inner"}));
  // Taken before the collapse, because the same row is compared with its own later position.
  const int iListTop = selectArea(key({"list"}))->getTop();
  clickOn(pInner);
  clickOn(pInner);
  // The second click only marks the node as collapsed; its rows leave at the rebuild that this
  // frame brings.
  frame();
  EXPECT_EQ(m_pView->rowIndexOf(key({"inner", "depth"})), -1);
  EXPECT_EQ(m_pView->rowIndexOf(key({"inner", "deeper"})), -1);
  EXPECT_LT(selectArea(key({"list"}))->getTop(), iListTop);
  EXPECT_EQ(m_pView->m_vecSelection, std::vector<uint64_t>{key({"inner"})});
  drawn = draw("h152-data-view-collapsed");
  // A third quick click counts as a first one: it selects and leaves the node collapsed.
  clickOn(pInner);
  frame();
  EXPECT_EQ(m_pView->rowIndexOf(key({"inner", "depth"})), -1);
  clickOn(pInner);
  frame();
  EXPECT_GE(m_pView->rowIndexOf(key({"inner", "depth"})), 0) << "the next double click expands it again";

  // Left collapses the selected node, a second Left selects its parent; Right expands, and a
  // second Right selects the first child.
  focusView();
  m_pView->select(key({"inner", "deeper"}), false, false);
  // "deeper" is open, so this Left closes it and the selection stays on it. It takes a closed
  // node, or a value that cannot close, for Left to step up to the parent.
  pressKey(MyGUI::KeyCode::ArrowLeft);
  frame();
  EXPECT_EQ(m_pView->rowIndexOf(key({"inner", "deeper", "x"})), -1);
  pressKey(MyGUI::KeyCode::ArrowLeft);
  EXPECT_EQ(m_pView->m_vecSelection, std::vector<uint64_t>{key({"inner"})});
  m_pView->select(key({"inner", "deeper"}), false, false);
  // Right opens the closed node, and the child gets its row in the frame that follows. The next
  // Right finds the node open and moves on to "x".
  pressKey(MyGUI::KeyCode::ArrowRight);
  frame();
  EXPECT_GE(m_pView->rowIndexOf(key({"inner", "deeper", "x"})), 0);
  pressKey(MyGUI::KeyCode::ArrowRight);
  EXPECT_EQ(m_pView->m_vecSelection, std::vector<uint64_t>{key({"inner", "deeper", "x"})});
  pressKey(MyGUI::KeyCode::ArrowLeft);
  EXPECT_EQ(m_pView->m_vecSelection, std::vector<uint64_t>{key({"inner", "deeper"})})
      << "Left on a value selects its node";
}

TEST_F(DynamicDataViewTest, ArrowKeysWalkTheRowsAroundAndOtherKeysGoToTheOwner) {
  show(read(kNested));
  // Collects the keys the view passes on to its owner. It is attached before the first key press,
  // so one entry at the end also shows that no arrow or Numpad8 press leaked through, not even the
  // Down pressed without a selection.
  std::vector<std::pair<int, int>> vecPressed;
  m_pView->eventViewKeyPressed +=
      MyGUI::newDelegate(std::function<void(DynamicDataView*, MyGUI::KeyCode, MyGUI::Char)>(
                             [&](DynamicDataView*, MyGUI::KeyCode key, MyGUI::Char c) {
                               vecPressed.emplace_back(key.getValue(), int(c));
                             }),
                         1);
  int iSelections = 0;
  m_pView->eventSelectionChanged +=
      MyGUI::newDelegate(std::function<void(DynamicDataView*)>([&](DynamicDataView*) { ++iSelections; }), 2);
  focusView();
  pressKey(MyGUI::KeyCode::ArrowDown);
  EXPECT_TRUE(m_pView->m_vecSelection.empty()) << "without a selection the arrows do nothing";

  // With 11 rows and "mass" in row 0, presses 1 to 10 visit rows 1 to 10 and press 11 wraps to row
  // 0. So vecDown[n - 2] is entry 9, the last row, and the final entry is the start again.
  const size_t n = m_pView->m_vecRows.size();
  m_pView->select(key({"mass"}), false, false);
  std::vector<std::string> vecDown;
  for (size_t i = 0; i < n; ++i) {
    pressKey(MyGUI::KeyCode::ArrowDown);
    vecDown.push_back(nameOf(m_pView->m_vecSelection.front()));
  }
  EXPECT_EQ(vecDown.front(), "name");
  EXPECT_EQ(vecDown[n - 2], "2") << "down to the last row";
  EXPECT_EQ(vecDown.back(), "mass") << "Down on the last row goes to the first";
  // One notification for each key press. The select() call before the loop passes false as its
  // last argument and is not counted.
  EXPECT_EQ(iSelections, int(n));
  pressKey(MyGUI::KeyCode::ArrowUp);
  EXPECT_EQ(nameOf(m_pView->m_vecSelection.front()), "2") << "Up on the first row goes to the last";
  // The 8 on the number pad acts as Up, so from the last row it goes one row back and does not
  // wrap.
  pressKey(MyGUI::KeyCode::Numpad8);
  EXPECT_EQ(nameOf(m_pView->m_vecSelection.front()), "1");

  pressKey(MyGUI::KeyCode::F5);
  ASSERT_EQ(vecPressed.size(), 1u);
  EXPECT_EQ(vecPressed[0].first, MyGUI::KeyCode::F5);

  // A selection left over from a node without a row, in a view without rows, steps nowhere.
  show(read("{}"));
  ASSERT_TRUE(m_pView->m_vecRows.empty());
  m_pView->select(key({"gone"}), false, false);
  pressKey(MyGUI::KeyCode::ArrowDown);
  pressKey(MyGUI::KeyCode::ArrowUp);
  EXPECT_EQ(m_pView->m_vecSelection, std::vector<uint64_t>{key({"gone"})});
}

TEST_F(DynamicDataViewTest, ClicksSelectAloneToggleWithControlExtendWithShiftAndOpenTheOwnersMenu) {
  show(read(R"({"a": 1, "b": 2, "n1": {"x": 1}, "n2": {"y": 2}, "n3": {"z": 3}})"));
  std::vector<std::tuple<int, int, uint64_t>> vecMenus;
  m_pView->contextMenuHandler = [&](int iX, int iY, uint64_t uKey) { vecMenus.emplace_back(iX, iY, uKey); };

  clickOn(selectArea(key({"a"})));
  // Control stays down over both of the next clicks. It must be released before the plain click
  // below, which would otherwise toggle too.
  m_gui.injectKeyPress(MyGUI::KeyCode::LeftControl, 0);
  clickOn(selectArea(key({"b"})));
  EXPECT_EQ(m_pView->m_vecSelection, (std::vector<uint64_t>{key({"a"}), key({"b"})})) << "Control adds";
  clickOn(selectArea(key({"a"})));
  EXPECT_EQ(m_pView->m_vecSelection, std::vector<uint64_t>{key({"b"})}) << "and takes away again";
  m_gui.injectKeyRelease(MyGUI::KeyCode::LeftControl);
  clickOn(selectArea(key({"a"})));
  EXPECT_EQ(m_pView->m_vecSelection, std::vector<uint64_t>{key({"a"})}) << "a plain click selects alone";

  // Shift on a header after another header: every row between them, both included.
  clickOn(selectArea(key({"n1"})));
  m_gui.injectKeyPress(MyGUI::KeyCode::LeftShift, 0);
  clickOn(selectArea(key({"n3"})));
  m_gui.injectKeyRelease(MyGUI::KeyCode::LeftShift);
  EXPECT_EQ(m_pView->m_vecSelection, (std::vector<uint64_t>{key({"n1"}), key({"n1", "x"}), key({"n2"}),
                                                            key({"n2", "y"}), key({"n3"})}));

  // A middle button does nothing; the right one on a leaf asks the owner's menu without selecting,
  // on a header it selects the header alone first.
  clickOn(selectArea(key({"b"})), 2);
  // The five keys of the Shift range serve as the unchanged state here and again after the right
  // click on a leaf.
  EXPECT_EQ(m_pView->m_vecSelection.size(), 5u);
  EXPECT_TRUE(vecMenus.empty());
  MyGUI::Widget* pB = selectArea(key({"b"}));
  clickOn(pB, 1);
  ASSERT_EQ(vecMenus.size(), 1u);
  // The handler receives the pointer's position on the screen, which is the middle of the row
  // because clickOn() clicks there.
  EXPECT_EQ(std::get<0>(vecMenus[0]), pB->getAbsoluteLeft() + pB->getWidth() / 2);
  EXPECT_EQ(std::get<2>(vecMenus[0]), key({"b"}));
  EXPECT_EQ(m_pView->m_vecSelection.size(), 5u);
  clickOn(selectArea(key({"n2"})), 1);
  EXPECT_EQ(m_pView->m_vecSelection, std::vector<uint64_t>{key({"n2"})});
  ASSERT_EQ(vecMenus.size(), 2u);
  EXPECT_EQ(std::get<2>(vecMenus[1]), key({"n2"}));

  // A double click with Control folds the node's child nodes together, the node itself stays open,
  // and the selection under it goes.
  show(read(R"({"holder": {"c1": {"v": 1}, "c2": {"w": 2}, "leaf": 3}})"));
  m_pView->select(key({"holder", "c1", "v"}), false, false);
  m_gui.injectKeyPress(MyGUI::KeyCode::LeftControl, 0);
  // Both clicks of the pair need Control held. It is "c1" and "c2" that close, so their values
  // lose their rows while "leaf", a direct value of the holder, keeps its own.
  clickOn(selectArea(key({"holder"})));
  clickOn(selectArea(key({"holder"})));
  m_gui.injectKeyRelease(MyGUI::KeyCode::LeftControl);
  frame();
  EXPECT_EQ(m_pView->rowIndexOf(key({"holder", "c1", "v"})), -1);
  EXPECT_EQ(m_pView->rowIndexOf(key({"holder", "c2", "w"})), -1);
  EXPECT_GE(m_pView->rowIndexOf(key({"holder", "leaf"})), 0);
  EXPECT_FALSE(m_pView->isSelected(key({"holder", "c1", "v"})));
  m_gui.injectKeyPress(MyGUI::KeyCode::LeftControl, 0);
  clickOn(selectArea(key({"holder"})));
  clickOn(selectArea(key({"holder"})));
  m_gui.injectKeyRelease(MyGUI::KeyCode::LeftControl);
  frame();
  EXPECT_GE(m_pView->rowIndexOf(key({"holder", "c2", "w"})), 0) << "and unfolds them again";

  // An empty array as the document still has its root row, and Right on it stays there.
  show(read("[]"));
  ASSERT_EQ(m_pView->m_vecRows.size(), 1u);
  EXPECT_EQ(nameOf(DynamicData::rootHash()), "Root#cccccc (0)");
  m_pView->select(DynamicData::rootHash(), false, false);
  focusView();
  pressKey(MyGUI::KeyCode::ArrowRight);
  pressKey(MyGUI::KeyCode::ArrowRight);
  EXPECT_EQ(m_pView->m_vecSelection, std::vector<uint64_t>{DynamicData::rootHash()});
}

TEST_F(DynamicDataViewTest, DeleteRemovesTheSelectedNodeAndSelectsItsNeighbour) {
  // One deletion: the path to select and delete, the path expected to be selected afterwards, the
  // JSON that should remain, and whether the new selection has a row. The last is needed because
  // an element's key comes from its index: after deleting #1 of [10, 20, 30] the same key names
  // 30, but after deleting #2 it names nothing.
  struct Case {
    const char* szWhat;
    const char* szJson;
    std::vector<const char*> vecDeleted;
    std::vector<const char*> vecSelected;
    const char* szLeft;
    bool bSelectionShown;
  };
  const Case arrCases[] = {
      {"array element: the same index, now the next element",
       R"({"a": [10, 20, 30]})",
       {"a", "#1"},
       {"a", "#1"},
       R"({"a":[10,30]})",
       true},
      {"last array element: its index has no row any more",
       R"({"a": [10, 20, 30]})",
       {"a", "#2"},
       {"a", "#2"},
       R"({"a":[10,20]})",
       false},
      {"only member: the object", R"({"o": {"k": 1}})", {"o", "k"}, {"o"}, R"({"o":{}})", true},
      {"member: the next one", R"({"x": 1, "y": 2, "z": 3})", {"y"}, {"z"}, R"({"x":1,"z":3})", true},
      {"last member: the previous one",
       R"({"x": 1, "y": 2, "z": 3})",
       {"z"},
       {"y"},
       R"({"x":1,"y":2})",
       true},
  };
  for (const Case& c : arrCases) {
    SCOPED_TRACE(c.szWhat);
    Document* pDocument = read(c.szJson);
    show(pDocument);
    int iChanges = 0;
    m_pView->eventDataChanged +=
        MyGUI::newDelegate(std::function<void(DynamicDataView*)>([&](DynamicDataView*) { ++iChanges; }), 7);
    auto toKey = [this](const std::vector<const char*>& vecPath) { return key(vecPath); };
    m_pView->select(toKey(c.vecDeleted), false, false);
    focusView();
    pressKey(MyGUI::KeyCode::Delete);
    // The deletion changes the document at once; this frame rebuilds the rows, without which
    // rowIndexOf() below would still answer for the old ones.
    frame();
    EXPECT_EQ(iChanges, 1);
    Json::Value written;
    std::string sErrors;
    // Both sides are compared as parsed JSON, so the writer's spacing and member order play no
    // part.
    ASSERT_TRUE(parseJsonText(m_pManager->toJsonText(pDocument->m_root, nullptr), written, sErrors));
    Json::Value expected;
    ASSERT_TRUE(parseJsonText(c.szLeft, expected, sErrors));
    EXPECT_EQ(written, expected);
    EXPECT_EQ(m_pView->m_vecSelection, std::vector<uint64_t>{toKey(c.vecSelected)});
    EXPECT_EQ(m_pView->rowIndexOf(toKey(c.vecSelected)) >= 0, c.bSelectionShown);
    // The delegate refers to iChanges, which ends with this pass, and the next pass adds another
    // one under the same id 7. It has to be removed before either happens.
    m_pView->eventDataChanged.clear();
  }
}

TEST_F(DynamicDataViewTest, TheWheelAndTheThumbScrollWithinTheContent) {
  std::string sJson = "{";
  // The names run from m100 to m159. With three digits in each, sorting by name equals counting
  // order, and m159 is the last row.
  for (int i = 0; i < 60; ++i)
    sJson += std::string(i ? ", " : "") + "\"m" + std::to_string(100 + i) + "\": " + std::to_string(i);
  show(read(sJson + "}"));
  const EditorStyle& s = style();
  MyGUI::Widget* pPanel = m_pView->getContentPanel();
  MyGUI::Widget* pThumb = m_pView->getScrollThumb();
  const int iContent = pPanel->getHeight();
  ASSERT_GT(iContent, 600);
  EXPECT_TRUE(pThumb->getVisible());
  // The thumb takes the share of the track that the client takes of the content: content twice as
  // tall as the client gives a thumb half as long as the track. The division is in whole pixels,
  // and the minimum height keeps the thumb usable for very long content.
  EXPECT_EQ(pThumb->getHeight(), std::max(s.thumbMinHeight, (600 - 2 * s.thumbEndMargin) * 600 / iContent));
  EXPECT_EQ(pThumb->getLeft(), 600 - s.thumbRightMargin - s.thumbWidth);
  EXPECT_EQ(pThumb->getTop(), s.thumbEndMargin);

  wheel(-1);
  // Scrolling moves the panel upwards inside the client, so a scrolled position is a negative top.
  EXPECT_EQ(pPanel->getTop(), -int(float(s.rowHeight) * s.wheelLines));
  wheel(2);
  EXPECT_EQ(pPanel->getTop(), 0) << "never scrolled above the first row";
  wheel(-100);
  // The lower limit leaves exactly one row height of content in view, not a full page. One hundred
  // notches are far more than 60 rows need, so the position comes from the limit.
  EXPECT_EQ(pPanel->getTop(), s.rowHeight - iContent) << "the last row can come to the top";
  EXPECT_EQ(pThumb->getBottom(), 600 - s.thumbEndMargin);

  // Dragging the thumb back to the top of its track scrolls to the first row.
  const MyGUI::IntCoord thumbAt = pThumb->getAbsoluteCoord();
  m_gui.frameUpdate(0.016f);
  // The pointer goes to the thumb first so that the press lands on it. The drag then leaves the
  // view at the top, which must neither end it nor scroll past 0.
  moveTo(thumbAt.left + 4, thumbAt.top + 4);
  m_gui.injectMousePress(thumbAt.left + 4, thumbAt.top + 4, 0);
  moveTo(thumbAt.left + 4, thumbAt.top - 200);
  moveTo(thumbAt.left + 4, m_pView->getAbsoluteTop() - 50);
  m_gui.injectMouseRelease(thumbAt.left + 4, m_pView->getAbsoluteTop() - 50, 0);
  EXPECT_EQ(pPanel->getTop(), 0);

  // Scrolling to a row below the client brings it in above the bottom margin.
  MyGUI::Widget* pLast = m_pView->m_vecRows.back();
  m_pView->scrollIntoView(pLast->getCoord());
  // Puts the bottom of the row at the client height less the margin. Say the row is at 1160, 20
  // high, with a margin of 40: the panel goes to 600 - 40 - 20 - 1160 = -620, and the row ends at
  // 1180 - 620 = 560.
  EXPECT_EQ(pPanel->getTop(), 600 - s.scrollMarginBottom - pLast->getHeight() - pLast->getTop());

  // Exactly as tall as the client: no thumb; one pixel taller: the whole range.
  m_pView->setSize(600, iContent);
  EXPECT_FALSE(pThumb->getVisible());
  EXPECT_EQ(pPanel->getTop(), 0);
  wheel(-100);
  EXPECT_EQ(pPanel->getTop(), 0);
  // A single missing pixel switches to the same lower limit as before, one row height less the
  // content, and not to a range of one pixel.
  m_pView->setSize(600, iContent - 1);
  EXPECT_TRUE(pThumb->getVisible());
  wheel(-100);
  EXPECT_EQ(pPanel->getTop(), s.rowHeight - iContent);
}

TEST_F(DynamicDataViewTest, RowsAreRebuiltOnlyWhenTheDocumentChangedAndKeepTheirWidgets) {
  Document* pDocument = read(kNested);
  show(pDocument);
  // The count after the first build is the baseline: a rebuild with the same rows must create no
  // more than this and reuse exactly this many.
  const uint64_t uMade = m_pView->m_uWidgetsCreated;
  ASSERT_GT(uMade, 0u);
  EXPECT_EQ(m_pView->m_uWidgetsReused, 0u);
  // A set, because the test is whether the same widgets are still in use, whatever their order.
  const std::set<MyGUI::Widget*> before(m_pView->m_vecRows.begin(), m_pView->m_vecRows.end());

  show(pDocument);
  show(pDocument);
  EXPECT_EQ(m_pView->m_uWidgetsReused, 0u) << "an unchanged document is not rebuilt";

  // Changed through another path: the hash moved, the rows are built again from the same widgets.
  pDocument->m_root.getObject()->find(DynamicData::nameHash("mass")) = DynamicData::Value::fromDouble(3.0);
  show(pDocument);
  EXPECT_EQ(m_pView->m_uWidgetsCreated, uMade);
  EXPECT_EQ(m_pView->m_uWidgetsReused, uMade);
  EXPECT_EQ(std::set<MyGUI::Widget*>(m_pView->m_vecRows.begin(), m_pView->m_vecRows.end()), before);
  // A kept widget must still take the new value; reuse alone would leave the old 12.5 in the box.
  EXPECT_DOUBLE_EQ(widgetOf<AdvanceEditBox>(key({"mass"}))->mDouble, 3.0);

  // A collapsed node and the selection survive edits of the same document.
  m_pView->m_mapCollapsed[key({"inner"})].collapsed = true;
  m_pView->select(key({"name"}), false, false);
  pDocument->m_root.getObject()->find(DynamicData::nameHash("on")) = DynamicData::Value::fromBool(false);
  show(pDocument);
  EXPECT_EQ(m_pView->rowIndexOf(key({"inner", "depth"})), -1);
  EXPECT_TRUE(m_pView->isSelected(key({"name"})));
  EXPECT_FALSE(widgetOf<EditorCheckBox>(key({"on"}))->getChecked());
  const size_t uWidgets = m_pView->m_mapRowWidgets.size();
  EXPECT_LT(uWidgets, uMade) << "the widgets of hidden rows are destroyed";

  // Another document forgets both.
  show(read(kNested));
  EXPECT_TRUE(m_pView->m_vecSelection.empty());
  EXPECT_GE(m_pView->rowIndexOf(key({"inner", "depth"})), 0);

  // Selecting the only selected key again only notifies.
  int iSelections = 0;
  m_pView->eventSelectionChanged +=
      MyGUI::newDelegate(std::function<void(DynamicDataView*)>([&](DynamicDataView*) { ++iSelections; }), 3);
  m_pView->select(key({"name"}), false, true);
  m_pView->select(key({"name"}), false, true);
  // Two of the three calls notify. This one, with its second argument true, finds the key selected
  // already: it adds no duplicate and sends no event.
  m_pView->select(key({"name"}), true, true);
  EXPECT_EQ(iSelections, 2);
  EXPECT_EQ(m_pView->m_vecSelection, std::vector<uint64_t>{key({"name"})});
}

// Each member is followed by a "_meta" entry that decides its editor. "speed" and "weight" differ
// in how the minimum is written: 0.0 gives a ranged number box, while the integer 0 gives a plain
// one. Keep that spelling, since the test depends on it.
const char* const kFieldsTemplate = R"({
  "speed": 2.5, "speed_meta": {"type": "double", "min": 0.0, "max": 10.0},
  "weight": 1.5, "weight_meta": {"type": "double", "min": 0, "max": 10.0},
  "title": "box", "title_meta": {"type": "string"},
  "model": "$GAME_DATA/Objects/box.rend", "model_meta": {"type": "renderable"},
  "offset": [1, 2, 3], "offset_meta": {"type": "vec3"},
  "tint": [0.5, 0.25, 1, 1], "tint_meta": {"type": "color"},
  "visible": true, "visible_meta": {"type": "bool"},
  "shape": "round", "shape_meta": {"type": "string", "options": ["round", "square"]},
  "count": 3, "count_meta": {"type": "int", "min": 0, "max": 8},
  "price": 0.5, "price_meta": {"type": "double", "decimals": 0, "prefix": "$", "suffix": " each"},
  "id": "46968863-090a-46b8-ad99-1159b53450fe", "id_meta": {"type": "uuid"},
  "big": 5000000000, "big_meta": {"type": "uint64"},
  "script": "$GAME_DATA/Scripts/a.lua", "script_meta": {"type": "filepath", "icon": "/etc/hostname"}
})";

TEST_F(DynamicDataViewTest, EveryValueKindGetsItsEditorFromTheValueAndTheMeta) {
  startTemplates({{"crate.json", kFieldsTemplate}});
  // The document text is empty, so the values checked below come from the template's defaults.
  Document* pDocument = read("{}", m_pManager->getTemplates().front().get());
  show(pDocument);
  struct Case {
    const char* szMember;
    int32_t iKind;
    bool bChoices;
    const char* szCaption;
  };
  // The order of the table does not matter. "price" asks for 0 decimals yet shows 0.5 between its
  // prefix and suffix, because one place is the least. "big" is above 4294967295, so it would not
  // survive a 32-bit editor.
  const Case arrCases[] = {
      {"speed", AdvanceEditBox::Kind_DoubleRange, false, "2.5"},
      {"weight", AdvanceEditBox::Kind_Double, false, "1.5"},
      {"title", AdvanceEditBox::Kind_Text, false, "box"},
      {"shape", AdvanceEditBox::Kind_Text, true, "round"},
      {"count", AdvanceEditBox::Kind_IntRange, false, "3"},
      {"price", AdvanceEditBox::Kind_Double, false, "$0.5 each"},
      {"id", AdvanceEditBox::Kind_Uuid, false, "46968863-090a-46b8-ad99-1159b53450fe"},
      {"big", AdvanceEditBox::Kind_U64, false, "5000000000"},
  };
  for (const Case& c : arrCases) {
    SCOPED_TRACE(c.szMember);
    AdvanceEditBox* pBox = widgetOf<AdvanceEditBox>(key({c.szMember}));
    ASSERT_NE(pBox, nullptr);
    EXPECT_EQ(pBox->mKind, c.iKind);
    EXPECT_EQ(pBox->hasChoices(), c.bChoices);
    EXPECT_EQ(pBox->getOnlyText().asUTF8(), c.szCaption);
  }
  EXPECT_EQ(widgetOf<AdvanceEditBox>(key({"price"}))->mDecimals, 1) << "0 decimal places count as 1";
  EXPECT_EQ(widgetOf<AdvanceEditBox>(key({"count"}))->mIntRangeMax, 8);

  ASSERT_NE(widgetOf<EditorCheckBox>(key({"visible"})), nullptr);
  EXPECT_TRUE(widgetOf<EditorCheckBox>(key({"visible"}))->getChecked());

  // Vectors: one box per component, one row under the other; colours limited to 0 to 1.
  const std::vector<AdvanceEditBox*>& vecOffset =
      m_pView->m_mapVectorEditGroups[key({"offset"})].vecEditBoxes;
  // Stops the test here if a component is missing, before the loop indexes the boxes.
  ASSERT_EQ(vecOffset.size(), 3u);
  const char* const arrXyz[] = {"x - ", "y - ", "z - "};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(vecOffset[i]->mPrefix, arrXyz[i]);
    EXPECT_EQ(vecOffset[i]->mKind, AdvanceEditBox::Kind_Double);
    EXPECT_DOUBLE_EQ(vecOffset[i]->mDouble, double(i + 1));
    EXPECT_EQ(vecOffset[i]->getTop(), vecOffset[0]->getTop() + int(i) * style().rowHeight);
  }
  const std::vector<AdvanceEditBox*>& vecTint = m_pView->m_mapVectorEditGroups[key({"tint"})].vecEditBoxes;
  ASSERT_EQ(vecTint.size(), 4u);
  const char* const arrRgba[] = {"r - ", "g - ", "b - ", "a - "};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(vecTint[i]->mPrefix, arrRgba[i]);
    EXPECT_EQ(vecTint[i]->mKind, AdvanceEditBox::Kind_DoubleRange);
    EXPECT_DOUBLE_EQ(vecTint[i]->mDoubleRangeMax, 1.0);
  }

  // A renderable path: its icon at the value column's start, the path box 38 pixels in, no preview.
  const uint64_t uModel = key({"model"});
  MyGUI::ImageBox* pIcon = widgetOf<MyGUI::ImageBox>(uModel);
  AdvanceEditBox* pPath = widgetOf<AdvanceEditBox>(uModel);
  ASSERT_NE(pIcon, nullptr);
  ASSERT_NE(pPath, nullptr);
  EXPECT_EQ(pIcon->_getTextureName(), "$GAME_DATA/Gui/Editor/ed_icon_rendable.png");
  // Truncated to whole pixels in the same way as the expected row edge in the tree test. The icon
  // and the path box are both measured from this column.
  const int iColumn = int(600 * style().nameColumnFraction);
  EXPECT_EQ(pIcon->getLeft(), iColumn + style().valueLeftInset);
  EXPECT_EQ(pIcon->getRight(), iColumn + style().fileIconWidth);
  EXPECT_EQ(pPath->getLeft(), iColumn + style().fileIconWidth + style().fileIconGap);
  EXPECT_TRUE(pPath->mPathMode);
  EXPECT_EQ(pPath->mText, "$GAME_DATA/Objects/box.rend");
  EXPECT_EQ(widgetOf<TextureBox>(uModel), nullptr);
  EXPECT_EQ(pPath->getHeight(), style().fileRowHeight) << "file rows are taller";
  EXPECT_EQ(widgetOf<MyGUI::ImageBox>(key({"script"}))->_getTextureName(), "")
      << "an icon outside the data folders is not loaded";
  EXPECT_EQ(widgetOf<AdvanceEditBox>(key({"script"}))->mText, "$GAME_DATA/Scripts/a.lua");

  const Frame drawn = draw("h152-data-view-fields");
  EXPECT_GT(drawn.count(pIcon->getAbsoluteCoord(), {255, 255, 255}), 20) << "the renderable icon is drawn";

  show(read(R"({"nothing": null})"));
  MyGUI::TextBox* pNull = widgetOf<MyGUI::TextBox>(key({"nothing"}));
  ASSERT_NE(pNull, nullptr);
  // EditBox derives from TextBox, so finding a text box is not enough to show that null gets a
  // plain label that cannot be edited.
  EXPECT_FALSE(pNull->isType<MyGUI::EditBox>());
  EXPECT_EQ(pNull->getCaption().asUTF8(), "null");
}

TEST_F(DynamicDataViewTest, EveryValueFieldIsEditedThroughThePointerAndKeys) {
  startTemplates({{"crate.json", kFieldsTemplate}});
  show(read("{}", m_pManager->getTemplates().front().get()));
  m_pView->optionsProvider = [](uint64_t) { return std::vector<std::string>{"round", "square"}; };
  std::vector<std::string> vecChanged;
  // Records the name of the box with each change. The name is captured by value, as the parameter
  // is gone once this returns, while vecChanged is captured by reference and collects from all the
  // boxes in one order.
  auto listen = [&](AdvanceEditBox* pBox, const std::string& sName) {
    pBox->eventValueChanged +=
        MyGUI::newDelegate(std::function<void(AdvanceEditBox*)>(
                               [&vecChanged, sName](AdvanceEditBox*) { vecChanged.push_back(sName); }),
                           ++m_iDelegateId);
  };
  // Replaces the text as a user would: click, erase, type, Return to commit. Forty presses
  // outnumber the longest text here, the model path of 27 characters, and the surplus ones find
  // nothing to erase; a longer default would need more. A failed ASSERT leaves only this lambda,
  // and the test goes on.
  auto typeInto = [&](AdvanceEditBox* pBox, const std::string& sText) {
    clickOn(pBox);
    ASSERT_TRUE(pBox->isEditing());
    for (int i = 0; i < 40; ++i)
      pressKey(MyGUI::KeyCode::Backspace);
    typeText(sText);
    pressKey(MyGUI::KeyCode::Return);
    endFrame();
  };
  // Drags at half height between two fractions of the box's width, which may lie outside 0 to 1.
  // For a box 200 wide, 0.5 to 1.5 presses at 100 and releases at 300, which is 100 past the right
  // edge. The first move of one pixel starts the drag before the long jump.
  auto dragAcross = [&](AdvanceEditBox* pBox, float fFrom, float fTo) {
    const MyGUI::IntCoord at = pBox->getAbsoluteCoord();
    const int iY = at.top + at.height / 2;
    const int iFrom = at.left + int(float(at.width) * fFrom), iTo = at.left + int(float(at.width) * fTo);
    m_gui.frameUpdate(0.016f);
    moveTo(iFrom, iY);
    m_gui.injectMousePress(iFrom, iY, 0);
    moveTo(iFrom + 1, iY);
    moveTo(iTo, iY);
    m_gui.injectMouseRelease(iTo, iY, 0);
    endFrame();
  };

  AdvanceEditBox* pSpeed = widgetOf<AdvanceEditBox>(key({"speed"}));
  listen(pSpeed, "speed");
  dragAcross(pSpeed, 0.5f, 1.5f);
  EXPECT_DOUBLE_EQ(pSpeed->mDouble, 10.0) << "a ranged number dragged past its end takes the maximum";

  AdvanceEditBox* pTitle = widgetOf<AdvanceEditBox>(key({"title"}));
  listen(pTitle, "title");
  typeInto(pTitle, "barrel");
  EXPECT_EQ(pTitle->mText, "barrel");

  AdvanceEditBox* pPath = widgetOf<AdvanceEditBox>(key({"model"}));
  listen(pPath, "model");
  typeInto(pPath, "$GAME_DATA/Objects/barrel.rend");
  EXPECT_EQ(pPath->mText, "$GAME_DATA/Objects/barrel.rend");

  // Index 1 is the y component. Its prefix "y - " is not part of what is typed; the number alone
  // goes in.
  AdvanceEditBox* pY = m_pView->m_mapVectorEditGroups[key({"offset"})].vecEditBoxes[1];
  listen(pY, "offset");
  typeInto(pY, "7.25");
  EXPECT_DOUBLE_EQ(pY->mDouble, 7.25);

  AdvanceEditBox* pRed = m_pView->m_mapVectorEditGroups[key({"tint"})].vecEditBoxes[0];
  listen(pRed, "tint");
  dragAcross(pRed, 0.5f, -0.5f);
  EXPECT_DOUBLE_EQ(pRed->mDouble, 0.0) << "a colour component is limited to 0";

  AdvanceEditBox* pCount = widgetOf<AdvanceEditBox>(key({"count"}));
  listen(pCount, "count");
  typeInto(pCount, "99");
  EXPECT_EQ(pCount->mInt, 8) << "typed past the range: the maximum";

  AdvanceEditBox* pShape = widgetOf<AdvanceEditBox>(key({"shape"}));
  listen(pShape, "shape");
  // A box with choices opens the shared context menu on a click instead of starting to edit, so
  // the value is picked by clicking the menu entry.
  clickOn(pShape);
  EditorContextMenu* pMenu = EditorContextMenu::getInstance();
  ASSERT_NE(pMenu, nullptr);
  ASSERT_TRUE(pMenu->getVisible()) << "a box of choices offers them";
  MyGUI::Widget* pSquare = pMenu->findButton("square");
  ASSERT_NE(pSquare, nullptr);
  clickOn(pSquare);
  EXPECT_EQ(pShape->getValueText(), "square");

  int iChecks = 0;
  EditorCheckBox* pVisible = widgetOf<EditorCheckBox>(key({"visible"}));
  pVisible->eventChanged +=
      MyGUI::newDelegate(std::function<void(EditorCheckBox*)>([&iChecks](EditorCheckBox*) { ++iChecks; }), 9);
  clickOn(pVisible);
  EXPECT_FALSE(pVisible->getChecked());
  EXPECT_EQ(iChecks, 1);

  // One entry for each edited box, in the order of the edits. This also shows that a drag with
  // several moves, or forty Backspaces followed by typing, reports one change and not one per
  // step. The check box has its own event and is counted in iChecks.
  EXPECT_EQ(vecChanged,
            (std::vector<std::string>{"speed", "title", "model", "offset", "tint", "count", "shape"}));
}

TEST_F(DynamicDataViewTest, TreeRowsTakeTheirLabelsOrderAndCountsFromTheTemplate) {
  startTemplates({{"labels.json", R"({
    "template_meta": {"name": "Label Test"},
    "items": ["a", "b", "c"], "items_meta": {"type": "array", "valuePrefix": "Item ", "value_meta": {"type": "string"}},
    "named": ["a", "b", "c"], "named_meta": {"type": "array", "valuePrefix": "Item ", "noIndexLabel": true,
       "valueLabels": ["a", "b", "c"], "value_meta": {"type": "string"}},
    "joined": ["a", "b"], "joined_meta": {"type": "array", "valuePrefix": "Item ", "valueLabels": ["a", "b"],
       "value_meta": {"type": "string"}},
    "doors": [{"kind": "Door"}], "doors_meta": {"type": "array", "valueAsLabel": "kind", "maxSize": 4,
       "value_meta": {"type": "object"}},
    "second": 0, "second_meta": {"type": "int", "order": 2},
    "first": 0, "first_meta": {"type": "int", "order": 1, "label": "The First"},
    "zeta": 0, "zeta_meta": {"type": "int"},
    "alpha": 0, "alpha_meta": {"type": "int", "deprecated": true}
  })"}});
  // "stray" has no entry in the template, which gives the test its unknown member. The other
  // members are filled in from the template.
  Document* pDocument =
      read(R"({"doors": [{"kind": "Door"}], "stray": 1})", m_pManager->getTemplates().front().get());
  show(pDocument);
  // The root has more than five members: its nodes start collapsed.
  for (const char* szNode : {"items", "named", "joined", "doors"}) {
    EXPECT_EQ(m_pView->rowIndexOf(key({szNode, "#0"})), -1) << szNode;
    m_pView->m_mapCollapsed[key({szNode})].collapsed = false;
  }
  // Called directly because the collapse flags are no part of the document, so a frame alone would
  // see nothing to rebuild.
  m_pView->rebuild();
  const EditorStyle& s = style();
  struct Case {
    std::vector<const char*> vecPath;
    const char* szName;
  };
  // How the parts join: "items" gives prefix and index, "Item 2". "named" drops the index for the
  // label, "Item b". "joined" has prefix, index and label, "Item 0a". "doors" puts the index
  // before the element's own "kind", "0. Door". A header shows its count, with the maximum when
  // there is one: 1 of 4.
  const Case arrCases[] = {
      {{"items", "#0"}, "Item 0"},       {{"items", "#2"}, "Item 2"},     {{"named", "#1"}, "Item b"},
      {{"joined", "#0"}, "Item 0a"},     {{"doors", "#0"}, "0. Door"},    {{"first"}, "The First"},
      {{"doors"}, "Doors#cccccc (1/4)"}, {{"items"}, "Items#cccccc (3)"},
  };
  for (const Case& c : arrCases) {
    EXPECT_EQ(nameOf(key(c.vecPath)), c.szName);
  }
  // Leaf members by "order", then the others by name; then the nodes.
  const std::vector<std::string> vecRows = rowNames();
  ASSERT_GE(vecRows.size(), 6u);
  // Skips the header in row 0. "first" and "second" carry order 1 and 2 and lead although "alpha"
  // sorts before them; the three without an order follow by name, the stray one among them.
  EXPECT_EQ(std::vector<std::string>(vecRows.begin() + 1, vecRows.begin() + 6),
            (std::vector<std::string>{"The First", "Second", "Alpha", "Stray", "Zeta"}))
      << "names of a template without a root description read as labels";
  EXPECT_EQ(vecRows.front(), "Label Test") << "the root header shows the template's name";

  // Name colours, as drawn: deprecated, not in the template, the plain one.
  const Frame drawn = draw();
  struct ColourCase {
    const char* szMember;
    MyGUI::Colour colour;
  };
  const ColourCase arrColours[] = {
      {"alpha", s.deprecatedNameColour}, {"stray", s.unknownMemberNameColour}, {"zeta", s.nameColour}};
  for (const ColourCase& c : arrColours)
    EXPECT_GT(drawn.count(m_pView->m_mapNameEditors[key({c.szMember})]->getAbsoluteCoord(), rgb(c.colour)),
              10)
        << c.szMember;

  struct CountCase {
    size_t uCount;
    uint32_t uMax;
    const char* szText;
  };
  // A maximum of 0 means there is none, so it is left out. 10000 is still written exactly; beyond
  // it the text stops at "10000+" in another colour.
  const CountCase arrCounts[] = {{3, 0, "#cccccc (3)"},
                                 {3, 8, "#cccccc (3/8)"},
                                 {10000, 0, "#cccccc (10000)"},
                                 {12345, 0, "#fd1e1e (10000+)"}};
  for (const CountCase& c : arrCounts)
    EXPECT_EQ(formatCountText(c.uCount, c.uMax), c.szText);
}

TEST_F(DynamicDataViewTest, ChildrenOfLargeNodesStartCollapsedAndHugeNodesStayCollapsed) {
  struct Case {
    int iChildren;
    bool bChildrenCollapsed;
  };
  // Five and six children are the two sides of the limit. The holder stays open in both cases; it
  // is the children that start closed, so "c0" has a row while its "v" may not.
  for (const Case& c : {Case{5, false}, Case{6, true}}) {
    std::string sJson = R"({"holder": {)";
    for (int i = 0; i < c.iChildren; ++i)
      sJson +=
          std::string(i ? ", " : "") + "\"c" + std::to_string(i) + "\": {\"v\": " + std::to_string(i) + "}";
    show(read(sJson + "}}"));
    EXPECT_EQ(m_pView->rowIndexOf(key({"holder", "c0", "v"})) < 0, c.bChildrenCollapsed) << c.iChildren;
    EXPECT_GE(m_pView->rowIndexOf(key({"holder", "c0"})), 0);
  }
  std::string sJson = R"({"huge": [0)";
  // The text already holds one element, so starting at 1 makes 10001 in all, one more than the
  // largest count that is shown exactly.
  for (int i = 1; i < 10001; ++i)
    sJson += ",0";
  show(read(sJson + "]}"));
  EXPECT_EQ(m_pView->rowIndexOf(key({"huge", "#0"})), -1);
  EXPECT_EQ(nameOf(key({"huge"})), "huge#fd1e1e (10000+)");
  // For "items" and its like, clearing this flag opens the node. Here the next build sets it
  // again, so the elements never get rows.
  m_pView->m_mapCollapsed[key({"huge"})].collapsed = false;
  m_pView->rebuild();
  EXPECT_EQ(m_pView->rowIndexOf(key({"huge", "#0"})), -1) << "forced collapsed at every build";
}

TEST_F(DynamicDataViewTest, DifferenceMarkersShowChangedAndAddedValues) {
  Document* pSaved = read(R"({"same": 1, "changed": 2})");
  Document* pDocument = read(R"({"same": 1, "changed": 3, "added": 4})");
  show(pDocument, pSaved);
  // Picks the marker out of the row's widgets by its form: the marker width, flush with the left
  // edge, no text box and no mouse focus. A change to the marker's place or focus in the view has
  // to be followed here, or the lookup finds nothing.
  auto markerOf = [&](uint64_t uKey) -> MyGUI::Widget* {
    for (MyGUI::Widget* pWidget : widgetsOf(uKey))
      if (pWidget->getWidth() == style().diffMarkerWidth && pWidget->getLeft() == 0 &&
          !pWidget->isType<MyGUI::TextBox>() && pWidget->getNeedMouseFocus() == false)
        return pWidget;
    return nullptr;
  };
  EXPECT_EQ(markerOf(key({"same"})), nullptr);
  ASSERT_NE(markerOf(key({"changed"})), nullptr);
  ASSERT_NE(markerOf(key({"added"})), nullptr);
  const Frame drawn = draw();
  EXPECT_GT(drawn.count(markerOf(key({"changed"}))->getAbsoluteCoord(), rgb(style().diffChangedColour)), 100);
  EXPECT_GT(drawn.count(markerOf(key({"added"}))->getAbsoluteCoord(), rgb(style().diffAddedColour)), 100);
}

TEST_F(DynamicDataViewTest, ANestedDocumentAsTheEditorSeesIt) {
  startTemplates({{"crate.json", kFieldsTemplate}});
  Document* pDocument = read(R"({"title": "Loading crate"})", m_pManager->getTemplates().front().get());
  auto& root = *pDocument->m_root.getObject();
  // The member is set below by its hash alone, so the manager is given the text of the name here.
  m_pManager->registerName("parts");
  m_pManager->registerName("hinge");
  m_pManager->registerName("limit");
  DynamicData::Value parts = m_pManager->fromJsonText(
      R"({"hinge": {"limit": 45.0, "locked": false}, "lid": [1, 2]})", nullptr, 0, 0);
  root.set(DynamicData::nameHash("parts"), std::move(parts));
  m_pView->setCoord(MyGUI::IntCoord(100, 20, 640, 690));
  show(pDocument);
  // The root has more than five members, so "parts" starts closed and has to be opened by hand.
  m_pView->m_mapCollapsed[key({"parts"})].collapsed = false;
  m_pView->rebuild();
  m_pView->select(key({"title"}), false, false);
  frame();
  const Frame drawn = draw("h152-data-view-nested");
  EXPECT_GE(m_pView->rowIndexOf(key({"parts", "hinge", "limit"})), 0);
  EXPECT_FALSE(drawn.vecRgba.empty());
}

} // namespace

// A member's name reads from its first letter. One too wide for the name column is drawn smaller
// (down to two thirds of its height); one too wide even then is aligned left, so its end is what
// is cut. Names that fit keep the column's right alignment and their full size.
TEST_F(DynamicDataViewTest, AMemberNameTooWideForTheColumnShrinksAndThenShowsItsStart) {
  Document* pDocument = read(R"({"on": true, "showInEditor": true,
    "aNameTooLongForTheColumn": 1, "oneInTheTree": {"showInEditorToo": true}})");
  // Wide enough for the longest name, so the first build gives the full font height against which
  // the narrow view is measured.
  m_pView->setSize(1000, 600);
  show(pDocument);
  m_pView->m_mapCollapsed[key({"oneInTheTree"})].collapsed = false;
  m_pView->rebuild();
  frame();
  // What a narrow column should do to a name: leave it alone, shrink it until it fits, or, when
  // two thirds of the height is still too wide, align it left and cut its end.
  enum class Expect { FullSize, Smaller, StartShown };
  struct Case {
    std::vector<const char*> vecPath;
    Expect expect;
  };
  const Case arrCases[] = {{{"on"}, Expect::FullSize},
                           {{"showInEditor"}, Expect::Smaller},
                           {{"oneInTheTree", "showInEditorToo"}, Expect::Smaller},
                           {{"aNameTooLongForTheColumn"}, Expect::StartShown}};
  const auto nameBox = [&](const Case& c) {
    AdvanceEditBox* pName = m_pView->m_mapNameEditors[key(c.vecPath)];
    EXPECT_NE(pName, nullptr) << c.vecPath.back();
    return pName;
  };
  // With room for all of them every name is drawn whole, at the one height, right aligned.
  const auto expectAllWhole = [&](const char* szWhen) {
    const int iFull = nameBox(arrCases[0])->getFontHeight();
    for (const Case& c : arrCases) {
      AdvanceEditBox* pName = nameBox(c);
      if (pName == nullptr) continue;
      EXPECT_EQ(pName->getFontHeight(), iFull) << c.vecPath.back() << " " << szWhen;
      EXPECT_LE(pName->getTextSize().width, pName->getTextRegion().width)
          << c.vecPath.back() << " " << szWhen;
      EXPECT_TRUE(pName->mTextAlign.isRight()) << c.vecPath.back() << " " << szWhen;
    }
    return iFull;
  };
  const int iFull = expectAllWhole("in a wide view");

  m_pView->setSize(400, 600);
  frame();
  const Frame drawn = draw("data_view_long_names");
  for (const Case& c : arrCases) {
    AdvanceEditBox* pName = nameBox(c);
    if (pName == nullptr) continue;
    const int iHeight = pName->getFontHeight();
    const int iText = pName->getTextSize().width, iRegion = pName->getTextRegion().width;
    const MyGUI::Align align = pName->mTextAlign;
    SCOPED_TRACE(std::string(c.vecPath.back()) + " text " + std::to_string(iText) + " in " +
                 std::to_string(iRegion) + " at height " + std::to_string(iHeight) + " of " +
                 std::to_string(iFull));
    switch (c.expect) {
    case Expect::FullSize:
      EXPECT_EQ(iHeight, iFull);
      EXPECT_LE(iText, iRegion);
      EXPECT_TRUE(align.isRight());
      break;
    case Expect::Smaller:
      EXPECT_LT(iHeight, iFull);
      // The two thirds limit without a division, which would round. With a full height of 18, a
      // height of 12 passes, 36 against 36, and 11 fails, 33 against 36.
      EXPECT_GE(iHeight * 3, iFull * 2);
      EXPECT_LE(iText, iRegion);
      EXPECT_TRUE(align.isRight());
      break;
    case Expect::StartShown:
      EXPECT_GT(iText, iRegion);
      EXPECT_GE(iHeight * 3, iFull * 2);
      EXPECT_TRUE(align.isLeft()) << "a cut name shows its start";
      // Left alignment alone would not show the start: a box scrolled along its text would still
      // hide the first letters.
      EXPECT_EQ(pName->getHScrollPosition(), 0u) << "and is not scrolled to its end";
      break;
    }
    // Drawn: light text over the dark row.
    const MyGUI::IntCoord box = pName->getAbsoluteCoord();
    // Counts the pixels whose red channel is above 150, which separates the letters from the dark
    // row. It catches a name that measures correctly but is not drawn.
    int iLit = 0;
    for (int y = box.top; y < box.bottom(); ++y)
      for (int x = box.left; x < box.right(); ++x)
        iLit += drawn.at(x, y)[0] > 150 ? 1 : 0;
    EXPECT_GT(iLit, 10) << "the name is drawn";
  }
  // Rows built again while narrow, then room again: the names go back to their full size.
  m_pView->rebuild();
  frame();
  m_pView->setSize(1000, 600);
  frame();
  EXPECT_EQ(expectAllWhole("widened again"), iFull);
}

} // namespace dynamic_data_view_test
