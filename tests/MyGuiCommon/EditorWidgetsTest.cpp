// The editor scroll bar over an item box of the shipped skins, dragged with the pointer, and the
// layout tool tip built from the common tool-tip layout.
#include "MyGuiCommon/EditorWidgets.h"
#include "EditorGuiFixture.h"
#include "MyGuiCommon/EditorStyle.h"
#include "MyGuiCommon/EditorToolTip.h"

namespace editor_widgets_test {

namespace {

// Ties an EditorScrollBar to a MyGUI ItemBox and checks that the two keep one scroll position,
// whichever side changes it. The fixture supplies the item size through requestCoord, which fixes
// the content height the expected thumb is worked out from. The second test drives a LayoutToolTip
// through its update call and checks its place, size and text.
class EditorWidgetsTest : public EditorGuiFixture {
public:
  // Items are as wide as the box and 50 high, so they stack in one column and ten of them are 500
  // high.
  void requestCoord(MyGUI::ItemBox* /*pSender*/, MyGUI::IntCoord& coord, bool /*bDrag*/) {
    coord = MyGUI::IntCoord(0, 0, 200, 50);
  }
};

TEST_F(EditorWidgetsTest, TheScrollBarFollowsAndDragsItsItemBox) {
  const EditorStyle& style = *EditorStyle::getDefault();
  MyGUI::ItemBox* pBox = MyGUI::Gui::getInstance().createWidget<MyGUI::ItemBox>(
      "ItemBox", MyGUI::IntCoord(100, 100, 200, 300), MyGUI::Align::Default, "Overlapped");
  // Set before any item is added, because the box asks this delegate for the item size. The cast
  // is needed since the test body runs in a class derived from the fixture, and newDelegate must
  // see the same class in the object and the method.
  pBox->requestCoordItem =
      MyGUI::newDelegate(static_cast<EditorWidgetsTest*>(this), &EditorWidgetsTest::requestCoord);
  for (int i = 0; i < 10; ++i)
    pBox->addItem(i);
  EditorScrollBar* pBar =
      MyGUI::Gui::getInstance()
          .createWidgetT(EditorScrollBar::getClassTypeName(), "EditorScrollBar",
                         MyGUI::IntCoord(0, 0, 16, 40), MyGUI::Align::Default, "Overlapped")
          ->castType<EditorScrollBar>();
  pBar->updateThumb();
  EXPECT_FALSE(pBar->getVisible()) << "no item box: hidden";

  pBar->mItemBox = pBox;
  pBar->updateThumb();
  // Read from the client area and not taken as 300, since a skin may have borders.
  const int iView = pBox->getClientCoord().height;
  ASSERT_TRUE(pBar->getVisible());
  const int iContent = 500;
  const int iMargin = style.thumbEndMargin;
  // The thumb takes the same share of the track as the view takes of the content. With a view of
  // 300 that is 300 / 500, or 0.6 of the track left between the two margins, and never less than
  // the minimum height.
  const int iLength =
      std::max(int(float(iView) / float(iContent) * float(iView - 2 * iMargin)), style.thumbMinHeight);
  // The left edge is 100 + 200 = 300, just past the right side of the box.
  EXPECT_EQ(pBar->getCoord(), MyGUI::IntCoord(300, 100 + iMargin, style.thumbWidth, iLength));

  // Dragged below the end: the last page; above the top: the start.
  const MyGUI::IntPoint thumb(pBar->getAbsoluteLeft() + 4, pBar->getAbsoluteTop() + 4);
  moveTo(thumb.left, thumb.top);
  m_gui.injectMousePress(thumb.left, thumb.top, 0);
  moveTo(thumb.left, int(kHeight) - 1);
  // mScroll runs from 0 at the top down to the view height minus the content height, for example
  // 300 - 500 = -200, while the box's view offset has the opposite sign, 200.
  EXPECT_EQ(pBar->mScroll, iView - iContent);
  EXPECT_EQ(pBox->getViewOffset().top, iContent - iView);
  EXPECT_EQ(pBar->getAbsoluteRect().bottom, 100 + iView - iMargin);
  moveTo(thumb.left, 2);
  EXPECT_EQ(pBar->mScroll, 0);
  EXPECT_EQ(pBox->getViewOffset().top, 0);
  m_gui.injectMouseRelease(thumb.left, 2, 0);

  // Scrolled by someone else: the thumb follows at the next frame.
  pBox->setViewOffset(MyGUI::IntPoint(0, 100));
  // Drawing runs a frame, in which the bar picks up the box's offset without a call to
  // updateThumb.
  draw();
  EXPECT_EQ(pBar->mScroll, -100);

  // Content that fits: hidden, back at the start.
  while (pBox->getItemCount() > 3)
    pBox->removeItemAt(pBox->getItemCount() - 1);
  // Three items are 150 high and fit the view, so the scroll left at -100 has to return to 0.
  pBar->updateThumb();
  EXPECT_FALSE(pBar->getVisible());
  EXPECT_EQ(pBar->mScroll, 0);
}

TEST_F(EditorWidgetsTest, TheLayoutToolTipShowsBesideThePointerAndKeepsItsTextWhenHidden) {
  LayoutToolTip toolTip(nullptr, MyGUI::IntSize(200, 40));
  ASSERT_NE(toolTip.mRoot, nullptr);
  ASSERT_NE(toolTip.mText, nullptr);
  EXPECT_FALSE(toolTip.mRoot->getVisible());
  toolTip.update(true, "A hint", MyGUI::IntPoint(300, 200));
  EXPECT_TRUE(toolTip.mRoot->getVisible());
  // The tip sits 20 right of and 24 below the pointer: 300 + 20 and 200 + 24.
  EXPECT_EQ(toolTip.mRoot->getPosition(), MyGUI::IntPoint(320, 224));
  EXPECT_EQ(toolTip.mText->getCaption(), "A hint");
  // The root is fitted to the text, so the size passed to the constructor does not last once a
  // text is shown.
  EXPECT_EQ(toolTip.mRoot->getSize(), toolTip.mText->getTextSize());
  // A hiding call ignores its text and its point, so the old caption remains.
  toolTip.update(false, "Another", MyGUI::IntPoint(0, 0));
  EXPECT_FALSE(toolTip.mRoot->getVisible());
  EXPECT_EQ(toolTip.mText->getCaption(), "A hint");
  EXPECT_EQ(m_log.errorCount(), 0u) << m_log.all();
}

} // namespace

} // namespace editor_widgets_test
