/*
 * Sizes and places widgets in two passes: measuring asks a widget for the size it wants and
 * records it, arranging gives it a rectangle and recurses into panels. A panel keeps its recorded
 * size in a member, another widget in its internal data slot, and both are read back through one
 * getter. Arranging measures again for the final rectangle before it places anything, so a nested
 * panel breaks its lines for the width it really gets. The scroll view starts both passes for its
 * first child whenever its size or coordinates are set.
 */
#include "MyGuiCommon/LayoutPanels.h"

#include <MyGUI_FactoryManager.h>
#include <MyGUI_ScrollBar.h>
#include <MyGUI_TextBox.h>
#include <MyGUI_WidgetManager.h>

#include <algorithm>
#include <climits>

namespace MyGUI {

// The available space matters to panels only. A plain widget answers its present size, so a width
// that an earlier arrange gave it counts as its wish the next time.
IntSize Panel::measure(Widget* pWidget, const IntSize& available) {
  if (pWidget == nullptr) return {};
  if (Panel* pPanel = pWidget->castType<Panel>(false)) {
    pPanel->mDesiredSize = pPanel->measureContent(available);
    return pPanel->mDesiredSize;
  }
  IntSize desired = pWidget->getSize();
  if (TextBox* pText = pWidget->castType<TextBox>(false)) {
    // The box as its caption needs it, with the skin's margins around the text.
    const IntSize text = pText->getTextSize();
    const IntCoord region = pText->getTextRegion();
    // A box 100 wide with a text region of 90 and a text of 60 wants 100 + 60 - 90 = 70: the
    // present width cancels out and only the 10 of margins stays.
    desired =
        IntSize(desired.width + text.width - region.width, desired.height + text.height - region.height);
  }
  // This replaces whatever internal data the widget held, so a child of a panel cannot use that
  // slot for anything else.
  pWidget->_setInternalData(desired);
  return desired;
}

// The coordinates are set before the children are laid out, because arrangeContent reads the
// panel's own size.
void Panel::arrange(Widget* pWidget, const IntCoord& rect) {
  if (pWidget == nullptr) return;
  measure(pWidget, rect.size());
  pWidget->setCoord(rect);
  if (Panel* pPanel = pWidget->castType<Panel>(false)) pPanel->arrangeContent();
}

IntSize Panel::getDesiredSize(Widget* pWidget) {
  if (pWidget == nullptr) return {};
  if (Panel* pPanel = pWidget->castType<Panel>(false)) return pPanel->mDesiredSize;
  // With false, a missing value or one of another type answers null instead of raising an error,
  // which covers a widget that was not measured yet.
  const IntSize* pSize = pWidget->_getInternalData<IntSize>(false);
  return pSize != nullptr ? *pSize : IntSize();
}

// --- stack ----------------------------------------------------------------------------------

IntSize StackPanel::measureContent(const IntSize& available) {
  const size_t uCount = getChildCount();
  // Leaving here keeps the gap count below from going under zero.
  if (uCount == 0) return {};
  IntSize desired;
  for (size_t u = 0; u < uCount; ++u) {
    const IntSize child = measure(getChildAt(u), available);
    desired.width = std::max(desired.width, child.width);
    desired.height += child.height;
  }
  // Gaps lie between children only: three children of 20 with a spacing of 5 need 60 + 10 = 70.
  desired.height += mSpacing * int(uCount - 1);
  return desired;
}

void StackPanel::arrangeContent() {
  int iY = 0;
  const int iWidth = getWidth();
  for (size_t u = 0; u < getChildCount(); ++u) {
    Widget* pChild = getChildAt(u);
    // The recorded height is read before arrange measures the child again, so the panel must have
    // been measured before its content is arranged.
    const int iHeight = getDesiredSize(pChild).height;
    arrange(pChild, IntCoord(0, iY, iWidth, iHeight));
    iY += iHeight + mSpacing;
  }
}

// --- wrap -----------------------------------------------------------------------------------

std::vector<WrapPanel::Line> WrapPanel::breakLines(const IntSize& available, bool bMeasure,
                                                   IntSize& floatSize) {
  // Fills lines greedily from the top, each child going on the current line while it fits. A line
  // that starts beside the float is narrower and may be shifted right.
  std::vector<Line> vecLines;
  const size_t uCount = getChildCount();
  floatSize = IntSize();
  size_t uFirst = 0;
  // Without a float no line top lies below this value, so every line gets the full width.
  int iZoneBottom = INT_MIN;
  int iNarrowWidth = available.width;
  int iNarrowLeft = 0;
  if (mFloat && uCount != 0) {
    Widget* pFloat = getChildAt(0);
    floatSize = bMeasure ? measure(pFloat, available) : getDesiredSize(pFloat);
    uFirst = 1;
    // For a float of 100 by 50, gaps of 10 and 5 and 300 available, the zone ends at 55, lines in
    // it are 300 - 100 - 10 = 190 wide, and they start at 110 when the float is on the left.
    iZoneBottom = floatSize.height + mSpacingY;
    iNarrowWidth = available.width - floatSize.width - mSpacingX;
    const bool bFloatRight = (mFloatAlign.getValue() & Align::HStretch) == Align::Right;
    iNarrowLeft = bFloatRight ? 0 : floatSize.width + mSpacingX;
  }
  Line line;
  const auto startLine = [&](int iTop) {
    line = Line();
    line.iTop = iTop;
    // The top alone decides: a line that starts inside the zone stays narrow even where its height
    // reaches past the float.
    const bool bInZone = iTop < iZoneBottom;
    line.iLeft = bInZone ? iNarrowLeft : 0;
    line.iWidth = bInZone ? iNarrowWidth : available.width;
  };
  int iLineWidth = 0; // with a gap after every child
  const auto closeLine = [&]() {
    line.iUsedWidth = line.vecChildren.empty() ? 0 : iLineWidth - mSpacingX;
    const int iNextTop = line.iTop + line.iHeight + mSpacingY;
    const bool bEmpty = line.vecChildren.empty();
    if (!bEmpty) vecLines.push_back(line);
    // An empty line inside the float's zone steps down by the line gap; without one it leaves the
    // zone at once, so that a child too wide beside the float always finds a line.
    int iTop = bEmpty ? line.iTop + mSpacingY : iNextTop;
    if (bEmpty && mSpacingY <= 0) iTop = std::max(iTop, iZoneBottom);
    startLine(iTop);
    iLineWidth = 0;
  };
  startLine(0);
  for (size_t u = uFirst; u < uCount; ++u) {
    Widget* pChild = getChildAt(u);
    for (;;) {
      const bool bInZone = line.iTop < iZoneBottom;
      const int iRoom = bInZone ? iNarrowWidth : available.width;
      // The child is measured for the room of the line it is tried on, so a retry below the float
      // may give it another size.
      const IntSize size =
          bMeasure ? measure(pChild, IntSize(iRoom, available.height)) : getDesiredSize(pChild);
      // The width so far already includes the gap before this child: with 190 of room, a child of
      // 100 and a gap of 10, a second child of 90 reaches 200 and wraps.
      const bool bOverflows = iLineWidth + size.width > iRoom;
      // On an empty line of full width an overflow is accepted. A child wider than the panel thus
      // gets a line to itself and the loop ends.
      if (bOverflows && (!line.vecChildren.empty() || bInZone)) {
        closeLine();
        // Too wide beside the float: try again on the new line, which may be below it.
        if (bInZone && size.width > iNarrowWidth) continue;
      }
      line.vecChildren.push_back(pChild);
      iLineWidth += size.width + mSpacingX;
      line.iHeight = std::max(line.iHeight, size.height);
      break;
    }
  }
  // The last line is still open when the children run out, so it is finished here in the way
  // closeLine does it.
  line.iUsedWidth = line.vecChildren.empty() ? 0 : iLineWidth - mSpacingX;
  if (!line.vecChildren.empty()) vecLines.push_back(line);
  return vecLines;
}

IntSize WrapPanel::measureContent(const IntSize& available) {
  IntSize floatSize;
  const std::vector<Line> vecLines = breakLines(available, true, floatSize);
  IntSize desired;
  for (const Line& line : vecLines) {
    desired.width = std::max(desired.width, line.iUsedWidth);
    // Lines come from top to bottom, so the last one leaves the bottom edge of them all.
    desired.height = line.iTop + line.iHeight;
  }
  if (mFloat) {
    if (vecLines.empty()) return floatSize;
    desired.height = std::max(desired.height, floatSize.height);
  }
  return desired;
}

void WrapPanel::arrangeContent() {
  IntSize floatSize;
  const IntSize size = getSize();
  // Without a float, the sizes recorded by the measure that arrange has just run are used as they
  // are; in float mode the children are measured again.
  const std::vector<Line> vecLines = breakLines(size, mFloat, floatSize);
  if (mFloat && getChildCount() != 0) {
    const bool bFloatRight = (mFloatAlign.getValue() & Align::HStretch) == Align::Right;
    arrange(getChildAt(0),
            IntCoord(bFloatRight ? size.width - floatSize.width : 0, 0, floatSize.width, floatSize.height));
  }
  for (const Line& line : vecLines)
    arrangeLine(line);
}

void WrapPanel::arrangeLine(const Line& line) {
  int iX = line.iLeft;
  const int iHorizontal = mContentAlign.getValue() & Align::HStretch;
  const int iVertical = mContentAlign.getValue() & Align::VStretch;
  if (iHorizontal == Align::HCenter)
    iX += (line.iWidth - line.iUsedWidth) / 2;
  else if (iHorizontal == Align::Right)
    iX += line.iWidth - line.iUsedWidth;
  for (Widget* pChild : line.vecChildren) {
    const IntSize size = getDesiredSize(pChild);
    int iY = line.iTop;
    if (iVertical == Align::VCenter)
      iY += (line.iHeight - size.height) / 2;
    else if (iVertical == Align::Bottom)
      iY += line.iHeight - size.height;
    arrange(pChild, IntCoord(iX, iY, size.width, size.height));
    iX += size.width + mSpacingX;
  }
}

// --- scroll view ----------------------------------------------------------------------------

void ScrollViewPanel::setSize(const IntSize& size) {
  ScrollView::setSize(size);
  updateContent();
}

void ScrollViewPanel::setCoord(const IntCoord& coord) {
  ScrollView::setCoord(coord);
  updateContent();
}

// Whether the bar shows depends on the content's height, and that height on the width the bar
// leaves. With a bar of 15 and 215 in all, the first try is 200 whether or not the bar is up, and
// content that fits gets 215.
void ScrollViewPanel::updateContent() {
  const IntSize client = getViewCoord().size();
  const bool bBarShown = mVScroll != nullptr && mVScroll->getVisible();
  const int iBar = mVScroll != nullptr ? mVScroll->getWidth() : 0;
  // First as if the bar were needed.
  IntSize size = client;
  if (!bBarShown) size.width -= iBar;
  if (getChildCount() == 0) return;
  Widget* pContent = getChildAt(0);
  // The unlimited height makes the content report what it needs at this width.
  int iHeight = Panel::measure(pContent, IntSize(size.width, INT_MAX)).height;
  if (client.height >= iHeight) {
    // It fits: the bar goes away, and the content takes its room too.
    size = client;
    if (bBarShown) size.width += iBar;
    // Wrapped content may be lower at the greater width, so its height is taken again.
    iHeight = Panel::measure(pContent, IntSize(size.width, INT_MAX)).height;
  }
  Panel::arrange(pContent, IntCoord(0, 0, size.width, iHeight));
  setCanvasSize(size.width, iHeight);
}

} // namespace MyGUI

void registerLayoutPanels() {
  MyGUI::FactoryManager& factories = MyGUI::FactoryManager::getInstance();
  const std::string& sWidgets = MyGUI::WidgetManager::getInstance().getCategoryName();
  // The test on each type makes a repeated call harmless.
  if (!factories.isFactoryExist(sWidgets, MyGUI::StackPanel::getClassTypeName()))
    factories.registerFactory<MyGUI::StackPanel>(sWidgets);
  if (!factories.isFactoryExist(sWidgets, MyGUI::WrapPanel::getClassTypeName()))
    factories.registerFactory<MyGUI::WrapPanel>(sWidgets);
  if (!factories.isFactoryExist(sWidgets, MyGUI::ScrollViewPanel::getClassTypeName()))
    factories.registerFactory<MyGUI::ScrollViewPanel>(sWidgets);
}
