// The property rows' embedded data view: placed over the rest of the visible height, given the
// document on every refresh, its changes reported through the row's and the host's callbacks,
// dropped with its row, and refused (reported) where the row's widget is of another kind.
#include "MyGuiCommon/DynamicDataView.h"
#include "MyGuiCommon/WidgetLayout.h"

#include "EditorGuiFixture.h"
#include "core/dd/DynamicData.h"
#include "core/dd/DynamicDataManager.h"
#include "support/AssertCapture.h"

#include <fstream>
#include <memory>

namespace widget_layout_data_view_test {

namespace {

// Checks how a DynamicDataView placed by a WidgetLayout row behaves when the row is refreshed,
// edited, dropped or refused. SetUp points the global GUI manager at the fixture's own GUI, then
// builds the layout, the name manager and a document with two members. describe() runs one
// begin/end pass with or without the view, and the callbacks append to m_vecEvents, so its order
// tells who heard of a change first. TearDown puts the previous global pointer back.
class WidgetLayoutDataViewTest : public EditorGuiFixture {
protected:
  void SetUp() override {
    EditorGuiFixture::SetUp();
    m_pPreviousGui = g_rigworkGuiSystemManager;
    g_rigworkGuiSystemManager = &m_gui;
    m_pView = MyGUI::Gui::getInstance().createWidget<MyGUI::ScrollView>(
        "EditorRowsScrollView", MyGUI::IntCoord(100, 100, 420, 400), MyGUI::Align::Default, "Overlapped");
    EditorCallbacks callbacks;
    callbacks.onChanged = [this] { m_vecEvents.push_back("host changed"); };
    m_pLayout.reset(WidgetLayout::create(m_pView, callbacks));
    // The names are shown through the manager's name table.
    ASSERT_TRUE(DirectoryManager::addKey("$TEST_DATA", m_dir.str()));
    // The list has to exist under $TEST_DATA before the manager is built on that path. It holds no
    // templates, so the two member names are registered by hand.
    std::ofstream(m_dir.path() / "list.json") << R"({"template_list": []})";
    m_pManager = std::make_unique<DynamicDataManager>("$TEST_DATA/list.json");
    m_pManager->registerName("speed");
    m_pManager->registerName("mass");
    // A plain document without a template: every member may be edited.
    m_document.m_root = DynamicData::Value::makeObject(false);
    // The root carries rootHash() as its key. The delete test chains the member's key onto this
    // same hash, so the two have to agree.
    m_document.m_root.assignHashes(DynamicData::rootHash(), DynamicData::rootHash());
    m_document.m_root.getObject()->set(DynamicData::nameHash("speed"), DynamicData::Value::fromInt(3));
    m_document.m_root.getObject()->set(DynamicData::nameHash("mass"), DynamicData::Value::fromInt(5));
  }
  void TearDown() override {
    // The layout goes first because its data view points at m_document, which is cleared next.
    m_pLayout.reset();
    m_document.m_root.clear();
    g_rigworkGuiSystemManager = m_pPreviousGui;
    EditorGuiFixture::TearDown();
    m_pManager.reset();
  }

  DynamicDataView* describe(bool bWithView) {
    m_pLayout->begin();
    m_pLayout->label("Header");
    DynamicDataView* pDataView = nullptr;
    if (bWithView)
      pDataView =
          m_pLayout->dynamicDataView(&m_document, nullptr, [this] { m_vecEvents.push_back("row changed"); });
    m_pLayout->end();
    return pDataView;
  }

  GuiSystemManager* m_pPreviousGui = nullptr;
  MyGUI::ScrollView* m_pView = nullptr;
  std::unique_ptr<WidgetLayout> m_pLayout;
  TempDir m_dir;
  std::unique_ptr<DynamicDataManager> m_pManager;
  DynamicData::Document m_document;
  std::vector<std::string> m_vecEvents;
};

TEST_F(WidgetLayoutDataViewTest, TheEmbeddedViewFillsTheRestAndReportsItsChanges) {
  const int iTop = m_pLayout->rowHeight + m_pLayout->spacing; // below the label
  DynamicDataView* pDataView = describe(true);
  ASSERT_NE(pDataView, nullptr);
  EXPECT_EQ(pDataView->m_pData, &m_document);
  EXPECT_EQ(pDataView->m_uRootKey, DynamicData::rootHash());
  const MyGUI::IntCoord coord = pDataView->getCoord();
  EXPECT_EQ(coord.top, iTop);
  EXPECT_EQ(coord.left, m_pLayout->margin);
  // With a view height of H the data view takes H - iTop, so the cursor ends at iTop + (H - iTop)
  // + spacing, the H + spacing expected below.
  EXPECT_EQ(coord.height, m_pView->getViewCoord().height - iTop) << "the rest of the visible height";
  EXPECT_EQ(m_pLayout->getCursorY(), m_pView->getViewCoord().height + m_pLayout->spacing);

  EXPECT_EQ(describe(true), pDataView) << "the row keeps its view";
  const Frame frame = draw("h153-property-rows-data-view");
  const MyGUI::IntCoord drawn = pDataView->getAbsoluteCoord();
  // The names stand left of the value boxes.
  EXPECT_GT(frame.count(MyGUI::IntCoord(drawn.left, drawn.top, drawn.width / 3, 60), {255, 255, 255}), 10)
      << "the member names are drawn";

  // A member is addressed by its name hash chained onto its parent's hash, not by the name hash
  // alone.
  ASSERT_TRUE(
      pDataView->deleteNode(DynamicData::chainHash(DynamicData::nameHash("mass"), DynamicData::rootHash())));
  EXPECT_EQ(m_vecEvents, (std::vector<std::string>{"row changed", "host changed"}));
  EXPECT_EQ(m_document.m_root.getObject()->size(), 1u);

  // This pass leaves the view out, so its row goes and pDataView must not be used afterwards.
  describe(false);
  EXPECT_TRUE(m_pLayout->getRows().size() == 1u) << "only the label is left";
}

TEST_F(WidgetLayoutDataViewTest, ARowOfAnotherKindUnderTheIdIsRefused) {
  AssertCapture asserts;
  m_pLayout->begin();
  // nextId is set after begin(), which clears it. Using 77 in both passes makes the second one ask
  // for the label's row.
  m_pLayout->nextId = 77;
  m_pLayout->label("Not a view");
  m_pLayout->end();
  m_pLayout->begin();
  m_pLayout->nextId = 77;
  const int iTop = m_pLayout->getCursorY();
  // The kept row holds a label, so there is no view to return. The AssertCapture records the
  // failed assertion and the test goes on.
  EXPECT_EQ(m_pLayout->dynamicDataView(&m_document, nullptr, {}), nullptr);
  EXPECT_TRUE(asserts.saw("pDynamicDataView"));
  EXPECT_GT(m_pLayout->getCursorY(), iTop) << "the cursor still advances";
  m_pLayout->end();
}

} // namespace

} // namespace widget_layout_data_view_test
