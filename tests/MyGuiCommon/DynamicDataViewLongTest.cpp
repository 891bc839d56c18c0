// A drawn data view over ten thousand rows: widgets only for the rows near what is shown, the rest
// reached all the same by scrolling, keys, Tab and typing, and drawn as a person expects.
#include "MyGuiCommon/AdvanceEditBox.h"
#include "core/input/KeyCodes.h"

#include "DataViewGuiFixture.h"

#include <string>

namespace dynamic_data_view_long_test {

namespace {

using namespace dataviewtest;

constexpr int kRows = 10000;

class DynamicDataViewLongTest : public DataViewGuiFixture {
protected:
  std::string templateText() const override { return R"({"items": [0], "groups": [{"n": 0}]})"; }
  // Ten thousand numbers, then ten thousand objects (which start collapsed: one header row each).
  std::string dataText() const override {
    std::string sText = R"({"items": [)";
    for (int i = 0; i < kRows; ++i)
      sText += (i > 0 ? "," : "") + std::to_string(i);
    sText += R"(], "groups": [)";
    for (int i = 0; i < kRows; ++i)
      sText += (i > 0 ? "," : "") + std::string(R"({"n": )") + std::to_string(i) + "}";
    return sText + "]}";
  }
  static uint64_t itemKey(int i) { return X(uint64_t(i), X(H("items"), kRoot)); }
  static uint64_t groupKey(int i) { return X(uint64_t(i), X(H("groups"), kRoot)); }

  AdvanceEditBox* valueBox(uint64_t uKey) const {
    for (AdvanceEditBox* pBox : m_pView->m_vecEditBoxes) {
      const auto* pData = pBox->getUserData<DynamicDataView::WidgetUserData>(false);
      if (pData && pData->key == uKey && pData->isKeyLabel == 0) return pBox;
    }
    return nullptr;
  }
  // The text of a row's plain label (array elements and headers of array elements).
  std::string labelOf(uint64_t uKey) const {
    MyGUI::Widget* pPanel = m_pView->getContentPanel();
    for (size_t i = 0; i < pPanel->getChildCount(); ++i) {
      MyGUI::Widget* pChild = pPanel->getChildAt(i);
      const auto* pData = pChild->getUserData<DynamicDataView::WidgetUserData>(false);
      if (pData && pData->key == uKey && pChild->isType<MyGUI::TextBox>() &&
          !pChild->isType<MyGUI::EditBox>())
        return pChild->castType<MyGUI::TextBox>()->getCaption().asUTF8();
    }
    return "<none>";
  }
  // Whether a widget lies wholly inside the view's client area as drawn now.
  bool shown(MyGUI::Widget* pWidget) const {
    const MyGUI::IntCoord box = pWidget->getAbsoluteCoord(), view = m_pView->getClient()->getAbsoluteCoord();
    return box.top >= view.top && box.bottom() <= view.bottom() && box.height > 0;
  }
  // Drags the scroll thumb to the bottom of its track, as a person reaches the end of the list.
  void dragThumbToEnd() {
    MyGUI::Widget* pThumb = m_pView->getScrollThumb();
    const MyGUI::IntCoord thumb = pThumb->getAbsoluteCoord();
    const int iX = thumb.left + thumb.width / 2;
    m_gui.frameUpdate(0.016f);
    moveTo(iX, thumb.top + 2);
    m_gui.injectMousePress(iX, thumb.top + 2, 0);
    moveTo(iX, thumb.top + 2 + kHeight);
    m_gui.injectMouseRelease(iX, thumb.top + 2 + kHeight, 0);
    endFrame();
    // At the very end only the last row's height is left in view: one notch back shows the last rows.
    const MyGUI::IntCoord view = m_pView->getAbsoluteCoord();
    m_gui.injectMouseMove(view.left + 10, view.top + 200, 0);
    m_gui.injectMouseMove(view.left + 10, view.top + 200, m_iWheel += 120);
    endFrame();
  }
  // A click that keeps the wheel where it is (a move with another wheel position would scroll).
  void clickKeepingWheel(int iX, int iY) {
    m_gui.injectMouseMove(iX, iY, m_iWheel);
    m_gui.injectMousePress(iX, iY, 0);
    m_gui.injectMouseRelease(iX, iY, 0);
  }
  const DynamicData::Array& items() const {
    return *m_document.m_root.getObject()->find(H("items")).getArray();
  }
  size_t widgetBound() const {
    // Three screens of the shortest rows, a handful of widgets each, and the nodes around them.
    const int32_t iScreens = 3 * m_pView->getClient()->getHeight() / EditorStyle::getDefault()->rowHeight + 3;
    return size_t(iScreens) * 5 + 16;
  }
  int m_iWheel = 0;
};

TEST_F(DynamicDataViewLongTest, WidgetsStayFewWhileEveryRowIsPlacedAndTheEndIsDrawn) {
  // Both lists open: the numbers as leaf rows, the objects as collapsed headers.
  // The root's header, the two lists' headers and their rows.
  EXPECT_EQ(m_pView->m_vecRowSlots.size(), size_t(3 + 2 * kRows));
  EXPECT_LT(m_pView->m_mapRowWidgets.size(), widgetBound());
  EXPECT_LT(m_pView->m_uWidgetsCreated, widgetBound());
  // The scroll range is that of every row: the panel reaches the last row's place.
  const MyGUI::IntCoord last = m_pView->slotCoord(m_pView->m_vecRowSlots.back());
  EXPECT_GE(m_pView->getContentPanel()->getHeight(), last.bottom());
  EXPECT_GT(last.top, 2 * kRows * 20);

  // Members stand in name order: the objects' list first, the numbers last.
  dragThumbToEnd();
  const Frame drawn = draw("dataview-long-end");
  const uint64_t uLast = itemKey(kRows - 1);
  EXPECT_EQ(m_pView->m_vecRowSlots.back().key, uLast);
  MyGUI::Widget* pRow = rowOf(uLast);
  ASSERT_NE(pRow, nullptr) << "the last row has its widgets once it is in view";
  EXPECT_TRUE(shown(pRow));
  EXPECT_EQ(labelOf(uLast), "9999");
  AdvanceEditBox* pValue = valueBox(uLast);
  ASSERT_NE(pValue, nullptr);
  EXPECT_TRUE(shown(pValue));
  EXPECT_NE(pValue->getCaption().asUTF8().find("9999"), std::string::npos) << pValue->getCaption().asUTF8();
  EXPECT_GT(brightPixels(drawn, pRow->getAbsoluteCoord()), 10) << "its name is drawn";
  EXPECT_GT(brightPixels(drawn, pValue->getAbsoluteCoord()), 10) << "its value is drawn";
  EXPECT_NE(rowOf(itemKey(kRows - 2)), nullptr) << "the row above, a screen's margin, is ready";
  // Widgets of rows left behind went; the count stays bounded over the whole jump.
  EXPECT_LT(m_pView->m_mapRowWidgets.size(), widgetBound());
  EXPECT_EQ(rowOf(groupKey(0)), nullptr);
}

TEST_F(DynamicDataViewLongTest, KeysPastTheFoldSelectScrollAndHighlight) {
  // Rows in visual order: 0 the root, 1 the objects' list, 2 to 10001 its objects (collapsed headers
  // at depth 2), 10002 the numbers' list, 10003 to 20002 the numbers (depth 1).
  struct Case {
    const char* szName;
    size_t uFrom;
    MyGUI::KeyCode key;
    int iPresses;
    size_t uTo;
    size_t uDepth;
  };
  const Case arrCases[] = {
      {"down past three screens", 2, MyGUI::KeyCode::ArrowDown, 120, 122, 2},
      {"up from the first row wraps to the last", 0, MyGUI::KeyCode::ArrowUp, 1, 20002, 1},
  };
  const EditorStyle& s = *EditorStyle::getDefault();
  for (const Case& c : arrCases) {
    SCOPED_TRACE(c.szName);
    ASSERT_EQ(m_pView->m_vecRowSlots.size(), size_t(3 + 2 * kRows));
    m_pView->select(m_pView->m_vecRowSlots[c.uFrom].key, false, false);
    m_pView->scrollIntoView(m_pView->slotCoord(m_pView->m_vecRowSlots[c.uFrom]));
    draw();
    MyGUI::InputManager::getInstance().setKeyFocusWidget(m_pView);
    for (int i = 0; i < c.iPresses; ++i)
      pressKey(c.key);
    const Frame drawn = draw();
    ASSERT_EQ(m_pView->m_vecSelection.size(), 1u);
    EXPECT_EQ(m_pView->m_vecSelection.front(), m_pView->m_vecRowSlots[c.uTo].key);
    MyGUI::Widget* pRow = rowOf(m_pView->m_vecSelection.front());
    ASSERT_NE(pRow, nullptr);
    EXPECT_TRUE(shown(pRow));
    const MyGUI::Colour under = s.backgroundColours[c.uDepth % s.backgroundColours.size()];
    const std::array<int, 3> highlight = rgb(
        MyGUI::Colour(s.selectedColour.red * s.selectedAlpha + under.red * (1.0f - s.selectedAlpha),
                      s.selectedColour.green * s.selectedAlpha + under.green * (1.0f - s.selectedAlpha),
                      s.selectedColour.blue * s.selectedAlpha + under.blue * (1.0f - s.selectedAlpha), 1.0f));
    EXPECT_GT(drawn.count(pRow->getAbsoluteCoord(), highlight), pRow->getWidth() * 4)
        << "the selected row is drawn highlighted";
    EXPECT_LT(m_pView->m_mapRowWidgets.size(), widgetBound());
  }
}

TEST_F(DynamicDataViewLongTest, TabFromTheOutermostBuiltBoxReachesTheNextRow) {
  // Among the numbers, whose rows have value boxes; Control with Tab goes back.
  struct Case {
    const char* szName;
    bool bBackwards;
  };
  const Case arrCases[] = {{"forward from the last box", false}, {"back from the first box", true}};
  for (const Case& c : arrCases) {
    SCOPED_TRACE(c.szName);
    const int32_t iMiddle = m_pView->rowIndexOf(itemKey(kRows / 2));
    ASSERT_GE(iMiddle, 0);
    m_pView->scrollIntoView(m_pView->slotCoord(m_pView->m_vecRowSlots[size_t(iMiddle)]));
    draw();
    ASSERT_FALSE(m_pView->m_vecEditBoxes.empty());
    AdvanceEditBox* pFrom = c.bBackwards ? m_pView->m_vecEditBoxes.front() : m_pView->m_vecEditBoxes.back();
    const int32_t iFromRow = m_pView->rowIndexOf(pFrom->getUserData<DynamicDataView::WidgetUserData>()->key);
    ASSERT_GT(iFromRow, 0);
    const uint64_t uNextKey = m_pView->m_vecRowSlots[size_t(iFromRow + (c.bBackwards ? -1 : 1))].key;
    ASSERT_EQ(valueBox(uNextKey), nullptr) << "the next row has no widgets yet";

    MyGUI::InputManager::getInstance().setKeyFocusWidget(pFrom);
    endFrame();
    ASSERT_TRUE(pFrom->isEditing());
    setKeyDown(VirtualKey::Control, c.bBackwards);
    pressKey(MyGUI::KeyCode::Tab);
    setKeyDown(VirtualKey::Control, false);
    endFrame();
    draw();
    AdvanceEditBox* pNext = valueBox(uNextKey);
    ASSERT_NE(pNext, nullptr);
    EXPECT_EQ(MyGUI::InputManager::getInstance().getKeyFocusWidget(), pNext);
    EXPECT_TRUE(pNext->isEditing());
    EXPECT_TRUE(shown(pNext)) << "the box Tab reached is scrolled into view";
    MyGUI::InputManager::getInstance().resetKeyFocusWidget();
    endFrame();
  }
}

TEST_F(DynamicDataViewLongTest, ACommitFarDownLandsInTheDocument) {
  dragThumbToEnd();
  draw();
  AdvanceEditBox* pBox = valueBox(itemKey(kRows - 1));
  ASSERT_NE(pBox, nullptr);
  ASSERT_TRUE(shown(pBox));
  const MyGUI::IntCoord coord = pBox->getAbsoluteCoord();
  m_gui.frameUpdate(0.5f);
  clickKeepingWheel(coord.left + coord.width / 2, coord.top + coord.height / 2);
  endFrame();
  ASSERT_TRUE(pBox->isEditing());
  // Half typed, then scrolled four screens away while the edit is open: the edited row keeps its box
  // and what was typed.
  m_gui.injectKeyPress(0, uint32_t('4'));
  m_gui.injectKeyRelease(0);
  const MyGUI::IntCoord view = m_pView->getAbsoluteCoord();
  for (int i = 0; i < 40; ++i)
    m_gui.injectMouseMove(view.left + 10, view.top + 200, m_iWheel += 120);
  draw();
  ASSERT_TRUE(pBox->isEditing());
  EXPECT_FALSE(shown(pBox));
  m_gui.injectKeyPress(0, uint32_t('2'));
  m_gui.injectKeyRelease(0);
  pressKey(MyGUI::KeyCode::Return);
  endFrame();
  draw();
  EXPECT_GE(m_iChanges, 1);
  EXPECT_EQ(items().at(kRows - 1).toString(), "42");
  EXPECT_EQ(items().at(kRows - 2).toString(), "9998");
}

// A short list above the long one: opening it moves every object's row down by more than the band.
class DynamicDataViewShiftTest : public DynamicDataViewLongTest {
protected:
  std::string dataText() const override {
    std::string sText = R"({"a": [)";
    for (int i = 0; i < 200; ++i)
      sText += (i > 0 ? "," : "") + std::to_string(i);
    sText += R"(], "groups": [)";
    for (int i = 0; i < kRows; ++i)
      sText += (i > 0 ? "," : "") + std::string(R"({"n": )") + std::to_string(i) + "}";
    return sText + "]}";
  }
  std::string templateText() const override { return R"({"a": [0], "groups": [{"n": 0}]})"; }
};

TEST_F(DynamicDataViewShiftTest, RowsMovedIntoViewByAnOpenedNodeHaveTheirBackgrounds) {
  const EditorStyle& s = *EditorStyle::getDefault();
  ASSERT_GE(s.backgroundColours.size(), 2u);
  const uint64_t uList = X(H("a"), kRoot);
  struct Case {
    const char* szName;
    MyGUI::KeyCode key;
  };
  // Closed first (the rows below move up), then opened again (they move down).
  const Case arrCases[] = {{"closed", MyGUI::KeyCode::ArrowLeft}, {"opened", MyGUI::KeyCode::ArrowRight}};
  for (const Case& c : arrCases) {
    SCOPED_TRACE(c.szName);
    m_pView->select(uList, false, false);
    MyGUI::InputManager::getInstance().setKeyFocusWidget(m_pView);
    const int32_t iTarget = m_pView->rowIndexOf(groupKey(1000));
    ASSERT_GE(iTarget, 0);
    m_pView->scrollIntoView(m_pView->slotCoord(m_pView->m_vecRowSlots[size_t(iTarget)]));
    draw();
    const int32_t iOffset = m_pView->m_contentOffset.top;
    pressKey(c.key);
    const Frame drawn = draw();
    ASSERT_EQ(m_pView->m_contentOffset.top, iOffset) << "the view stays where it was";
    // Every object row in view stands on the background of its depth (2), not of its list (1).
    const MyGUI::IntCoord view = m_pView->getAbsoluteCoord();
    int iChecked = 0;
    for (MyGUI::Widget* pRow : m_pView->m_vecRows) {
      if (!shown(pRow)) continue;
      const auto* pData = pRow->getUserData<DynamicDataView::WidgetUserData>();
      if (m_pView->m_pData->m_root.findContainerOf(pData->key) == nullptr ||
          m_pView->m_pData->m_root.findContainerOf(pData->key)->m_uPathHash != X(H("groups"), kRoot))
        continue;
      const MyGUI::IntCoord row = pRow->getAbsoluteCoord();
      EXPECT_EQ(drawn.count(MyGUI::IntCoord(view.left + 2, row.top + 2, 4, row.height - 4),
                            rgb(s.backgroundColours[2 % s.backgroundColours.size()])),
                4 * (row.height - 4))
          << "row at " << row.top;
      ++iChecked;
    }
    EXPECT_GE(iChecked, 8);
  }
}

} // namespace

} // namespace dynamic_data_view_long_test
