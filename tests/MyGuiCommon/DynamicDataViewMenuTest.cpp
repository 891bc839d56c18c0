// The data view's right-click menu in a drawn GUI: a right click on a row opens the shared menu
// with the node's entries and their enable rules; copying an element and pasting it into its array
// changes the document once and draws the new rows; an owner's menu hook replaces the whole menu.
#include "DataViewGuiFixture.h"

namespace dynamic_data_view_menu_test {

namespace {

using namespace dataviewtest;
using DynamicDataViewMenuTest = DataViewGuiFixture;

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

} // namespace dynamic_data_view_menu_test
