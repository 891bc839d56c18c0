// The data view's right-click menu in a drawn GUI: a right click on a row opens the shared menu
// with the node's entries and their enable rules; copying an element and pasting it into its array
// changes the document once and draws the new rows; an owner's menu hook replaces the whole menu.
#include "MyGuiCommon/DynamicDataView.h"
#include "MyGuiCommon/EditorMenu.h"
#include "MyGuiCommon/EditorStyle.h"

#include "EditorGuiFixture.h"
#include "core/dd/DynamicData.h"
#include "core/dd/DynamicDataManager.h"

#include <json/json.h>
#include <xxhash.h>

#include <filesystem>
#include <fstream>
#include <memory>

namespace {

uint64_t H(std::string_view name) { return XXH3_64bits(name.data(), name.size()); }
uint64_t X(uint64_t v, uint64_t uSeed) { return DynamicData::chainHash(v, uSeed); }
const uint64_t kRoot = H("__root__");

class DynamicDataViewMenuTest : public EditorGuiFixture {
protected:
  void SetUp() override {
    EditorGuiFixture::SetUp();
    m_pPreviousGui = g_rigworkGuiSystemManager;
    g_rigworkGuiSystemManager = &m_gui;
    ASSERT_TRUE(DirectoryManager::addKey("$TEST_DATA", m_dir.str()));
    std::ofstream(m_dir.path() / "crate.json")
        << R"({"name": "crate", "items": [{"n": 1}], "items_meta": {"maxSize": 4, "minSize": 1}})";
    std::ofstream(m_dir.path() / "list.json") << R"({"template_list": ["$TEST_DATA/crate.json"]})";
    m_pManager = std::make_unique<DynamicDataManager>("$TEST_DATA/list.json");
    ASSERT_EQ(m_pManager->getTemplates().size(), 1u);
    m_document.m_pTemplate = m_pManager->getTemplates().front().get();
    Json::Value json;
    Json::Reader().parse(R"({"name": "crate", "items": [{"n": 1}, {"n": 2}]})", json);
    m_pManager->readDocument(m_document, json, nullptr);

    m_pView = MyGUI::Gui::getInstance()
                  .createWidgetT(DynamicDataView::getClassTypeName(), "PanelEmpty",
                                 MyGUI::IntCoord(100, 100, 520, 420), MyGUI::Align::Default, "Overlapped")
                  ->castType<DynamicDataView>();
    m_pView->eventDataChanged += MyGUI::newDelegate(this, &DynamicDataViewMenuTest::onChanged);
    m_pView->setData(&m_document, nullptr, kRoot, UidNil);
    draw();
  }
  void TearDown() override {
    if (m_pView) MyGUI::WidgetManager::getInstance().destroyWidget(m_pView);
    m_pView = nullptr;
    m_document.m_root.clear();
    g_rigworkGuiSystemManager = m_pPreviousGui;
    EditorGuiFixture::TearDown();
    m_pManager.reset();
  }
  void onChanged(DynamicDataView*) { ++m_iChanges; }

  MyGUI::Widget* rowOf(uint64_t uKey) const {
    const int32_t iIndex = m_pView->rowIndexOf(uKey);
    return iIndex < 0 ? nullptr : m_pView->m_vecRows[size_t(iIndex)];
  }
  // A right click in the middle of the row, then the frame's end that gives the menu its focus.
  EditorContextMenu* rightClickRow(uint64_t uKey) {
    MyGUI::Widget* pRow = rowOf(uKey);
    EXPECT_NE(pRow, nullptr);
    if (!pRow) return nullptr;
    const MyGUI::IntCoord coord = pRow->getAbsoluteCoord();
    m_gui.frameUpdate(0.5f);
    click(coord.left + 40, coord.top + coord.height / 2, 1);
    endFrame();
    return EditorContextMenu::getInstance();
  }
  static bool entryEnabled(const std::string& sCaption) {
    MyGUI::Widget* pButton = EditorContextMenu::getInstance()->findButton(sCaption);
    EXPECT_NE(pButton, nullptr) << sCaption;
    return pButton && pButton->getUserData<EditorMenu::ButtonUserData>()->item.enabled;
  }
  void clickEntry(const std::string& sCaption) {
    MyGUI::Widget* pButton = EditorContextMenu::getInstance()->findButton(sCaption);
    ASSERT_NE(pButton, nullptr) << sCaption;
    const MyGUI::IntCoord coord = pButton->getAbsoluteCoord();
    m_gui.frameUpdate(0.5f);
    click(coord.left + coord.width / 2, coord.top + coord.height / 2);
    endFrame();
  }
  // Pixels brighter than the view's background: text and icons drawn in the rectangle.
  static int brightPixels(const Frame& frame, const MyGUI::IntCoord& rect) {
    int iFound = 0;
    for (int y = std::max(rect.top, 0); y < std::min(rect.bottom(), int(kHeight)); ++y)
      for (int x = std::max(rect.left, 0); x < std::min(rect.right(), int(kWidth)); ++x) {
        const std::array<int, 3> p = frame.at(x, y);
        if (p[0] > 150 && p[1] > 150 && p[2] > 150) ++iFound;
      }
    return iFound;
  }

  TempDir m_dir;
  std::unique_ptr<DynamicDataManager> m_pManager;
  DynamicData::Document m_document;
  DynamicDataView* m_pView = nullptr;
  GuiSystemManager* m_pPreviousGui = nullptr;
  int m_iChanges = 0;
};

TEST_F(DynamicDataViewMenuTest, ARightClickOpensTheRowsMenuAndCopyPasteAddsTheSubtree) {
  const uint64_t uItems = X(H("items"), kRoot);
  const uint64_t uLast = X(1, uItems);
  EditorContextMenu* pMenu = rightClickRow(uLast);
  ASSERT_NE(pMenu, nullptr);
  ASSERT_TRUE(pMenu->getVisible()) << m_log.all();
  EXPECT_TRUE(m_pView->isSelected(uLast));
  EXPECT_TRUE(entryEnabled("Move Up"));
  EXPECT_FALSE(entryEnabled("Move Down")) << "the last element";
  EXPECT_TRUE(entryEnabled("Duplicate"));
  EXPECT_EQ(pMenu->findButton("Paste Add #77CC77items[1]#BBBBBB to #7777CCitems"), nullptr)
      << "empty clipboard";
  Frame frame = draw("h153-data-view-context-menu");
  const MyGUI::IntCoord area = pMenu->getAbsoluteCoord();
  EXPECT_GT(frame.count(area, rgb(EditorStyle::getDefault()->menuTextColour)), 20) << "the entries are drawn";

  clickEntry("Copy");
  EXPECT_EQ(m_pManager->m_sClipboardName, "items[1]");
  EXPECT_EQ(m_pManager->m_clipboardValue.toString(), "{ n: 2 }");
  EXPECT_EQ(m_iChanges, 0) << "copying changes nothing";
  draw();
  EXPECT_FALSE(pMenu->getVisible());

  // Where the third element's rows will go nothing is drawn yet.
  MyGUI::Widget* pLastRow = rowOf(uLast);
  ASSERT_NE(pLastRow, nullptr);
  const MyGUI::IntCoord lastRow = pLastRow->getAbsoluteCoord();
  const size_t uRowsBefore = m_pView->m_vecRows.size();

  rightClickRow(uItems);
  ASSERT_TRUE(pMenu->getVisible());
  clickEntry("Paste Add #77CC77items[1]#BBBBBB to #CCCC77items");
  EXPECT_EQ(m_iChanges, 1);
  const DynamicData::Array* pItems = m_document.m_root.getObject()->find(H("items")).getArray();
  ASSERT_NE(pItems, nullptr);
  EXPECT_EQ(m_document.m_root.getObject()->find(H("items")).toString(), "[ { n: 1 }, { n: 2 }, { n: 2 } ]");
  EXPECT_EQ(m_document.m_root.getObject()->find(H("name")).toString(), "crate") << "nothing else changed";

  frame = draw("h153-data-view-after-paste");
  EXPECT_GT(m_pView->m_vecRows.size(), uRowsBefore) << "rows for the pasted element";
  MyGUI::Widget* pNewRow = rowOf(X(2, uItems));
  ASSERT_NE(pNewRow, nullptr) << "the pasted element has its row";
  const MyGUI::IntCoord newRow = pNewRow->getAbsoluteCoord();
  EXPECT_GT(newRow.top, lastRow.top);
  EXPECT_GT(brightPixels(frame, newRow), 10) << "its label is drawn";
  ASSERT_NE(rowOf(X(H("n"), X(2, uItems))), nullptr) << "and its member's row";

  // Delete from the menu; the clipboard stays for the next paste.
  rightClickRow(X(2, uItems));
  clickEntry("Delete");
  EXPECT_EQ(m_iChanges, 2);
  EXPECT_EQ(pItems->size(), 2u);
  EXPECT_EQ(m_pManager->m_clipboardValue.toString(), "{ n: 2 }");
}

TEST_F(DynamicDataViewMenuTest, AnOwnersHookReplacesTheMenu) {
  std::vector<uint64_t> vecKeys;
  m_pView->contextMenuHandler = [&vecKeys](int, int, uint64_t uKey) { vecKeys.push_back(uKey); };
  EditorContextMenu* pMenu = rightClickRow(X(H("name"), kRoot));
  EXPECT_EQ(vecKeys, (std::vector<uint64_t>{X(H("name"), kRoot)}));
  EXPECT_TRUE(pMenu == nullptr || !pMenu->getVisible());
}

} // namespace
