#pragma once
// Widgets that lay their children out in two passes, measure then arrange: StackPanel (children one
// under another, each as wide as the panel), WrapPanel (children in lines that wrap at the panel's
// width, optionally beside a floating first child) and ScrollViewPanel (a scroll view whose canvas
// takes the size of its first child's content). The rich-text box builds its document from them.
// A child that is no panel measures as its own size (a text box as the size its caption needs).
// Registered as "StackPanel", "WrapPanel" and "ScrollViewPanel". Main thread only.
#include <MyGUI_ScrollView.h>
#include <MyGUI_Widget.h>

namespace MyGUI {

class Panel : public Widget {
  MYGUI_RTTI_DERIVED(Panel)

public:
  // Records the widget's desired size for the available space and answers it.
  static IntSize measure(Widget* pWidget, const IntSize& available);
  // Measures the widget for the rectangle's size, places it there and, for a panel, lays out its
  // children.
  static void arrange(Widget* pWidget, const IntCoord& rect);
  // The size the last measure recorded; (0, 0) before any.
  static IntSize getDesiredSize(Widget* pWidget);

protected:
  // The panel's size for the available space, measuring its children.
  virtual IntSize measureContent(const IntSize& available) = 0;
  // Lays the children out inside the panel's current size.
  virtual void arrangeContent() = 0;

private:
  IntSize mDesiredSize;
};

class StackPanel : public Panel {
  MYGUI_RTTI_DERIVED(StackPanel)

public:
  void setSpacing(int iSpacing) { mSpacing = iSpacing; }
  int getSpacing() const { return mSpacing; }

protected:
  IntSize measureContent(const IntSize& available) override;
  void arrangeContent() override;

private:
  int mSpacing = 0;
};

class WrapPanel : public Panel {
  MYGUI_RTTI_DERIVED(WrapPanel)

public:
  void setContentAlign(Align align) { mContentAlign = align; }
  Align getContentAlign() const { return mContentAlign; }
  // Only the horizontal part counts: Right puts the float at the right edge, anything else left.
  void setFloatAlign(Align align) { mFloatAlign = align; }
  Align getFloatAlign() const { return mFloatAlign; }
  void setFloat(bool bFloat) { mFloat = bFloat; }
  bool getFloat() const { return mFloat; }
  void setSpacing(int iX, int iY) {
    mSpacingX = iX;
    mSpacingY = iY;
  }
  IntSize getSpacing() const { return {mSpacingX, mSpacingY}; }

  // One laid-out line: where it goes, the room it has and the children it holds.
  struct Line {
    int iLeft = 0, iTop = 0, iWidth = 0, iHeight = 0, iUsedWidth = 0;
    std::vector<Widget*> vecChildren;
  };
  // The lines of the children for a width and height (the float, in float mode, not among them);
  // bMeasure measures every child first, else their desired sizes are taken as they are.
  std::vector<Line> breakLines(const IntSize& available, bool bMeasure, IntSize& floatSize);

protected:
  IntSize measureContent(const IntSize& available) override;
  void arrangeContent() override;

private:
  void arrangeLine(const Line& line);

  Align mContentAlign = Align::Left | Align::Top;
  Align mFloatAlign = Align::Left | Align::Top;
  bool mFloat = false;
  int mSpacingX = 0;
  int mSpacingY = 0;
};

class ScrollViewPanel : public ScrollView {
  MYGUI_RTTI_DERIVED(ScrollViewPanel)

public:
  void setSize(const IntSize& size) override;
  void setCoord(const IntCoord& coord) override;
  using ScrollView::setCoord;
  using ScrollView::setSize;

  // Lays the first child out at the view's width (leaving room for the vertical bar when the
  // content will not fit) and sizes the canvas to it.
  void updateContent();
};

} // namespace MyGUI

// The panel types, made known to the toolkit's factory once (the GUI additions call it).
void registerLayoutPanels();
