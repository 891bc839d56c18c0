#pragma once
// A scrolling column of equal rows under a parent widget: rows are made one below the other
// (sized for a 720-line GUI and scaled to the GUI height), a wheel step scrolls by one step, and an
// optional scroll bar is kept in step. Main thread only.
#include "core/math/MathTypes.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace MyGUI {
class Widget;
class ScrollBar;
} // namespace MyGUI

class VerticalStackBox {
public:
  VerticalStackBox(int32_t iItemWidth, int32_t iItemHeight, bool bShowSeparators, int32_t iSeparatorLeft,
                   int32_t iSeparatorRight, std::string sItemSkin);
  ~VerticalStackBox();
  VerticalStackBox(const VerticalStackBox&) = delete;
  VerticalStackBox& operator=(const VerticalStackBox&) = delete;

  // Forgets every row and starts an empty column in the parent.
  void attach(MyGUI::Widget* pParent, MyGUI::ScrollBar* pScrollBar);
  // The next row (the caller fills it).
  MyGUI::Widget* addItem();
  // Recomputes the scroll limits (and pulls the offset back into them).
  void update();
  void setSeparatorColour(const Color& colour) { m_separatorColour = colour; }

  // When set, wheel steps over the column go here instead of scrolling it (a page that scrolls
  // several columns together).
  std::function<void(int32_t)> onWheel;
  // The wheel on the column: one step up (positive delta) or down.
  void scrollByWheel(int32_t iDelta);
  // Moves the column so that the offset (0 or negative) shows.
  void setScrollOffset(int32_t iY);

  MyGUI::Widget* getParent() const { return m_pParent; }
  MyGUI::Widget* getClient() const { return m_pClient; }
  const std::vector<MyGUI::Widget*>& getRows() const { return m_vecRows; }
  int32_t getMaxScroll() const { return m_iMaxScroll; }
  int32_t getScrollOffset() const { return m_iClientY; }
  int32_t getScrollStep() const { return m_iScrollStep; }
  int32_t getItemWidth() const { return m_iItemWidth; }
  int32_t getItemHeight() const { return m_iItemHeight; }
  // The content size: the client widget's (0 before attach).
  void getContentSize(int32_t& iWidth, int32_t& iHeight) const;

private:
  void onParentCoordChanged(MyGUI::Widget* pSender);
  void onRowCoordChanged(MyGUI::Widget* pSender);
  void onClientWheel(MyGUI::Widget* pSender, int iDelta);
  void onRowWheel(MyGUI::Widget* pSender, int iDelta);
  void onScrollChanged(MyGUI::ScrollBar* pSender, size_t uPosition);

  int32_t m_iItemWidth;
  int32_t m_iItemHeight;
  std::string m_sItemSkin;
  MyGUI::Widget* m_pParent = nullptr;
  MyGUI::Widget* m_pClient = nullptr;
  MyGUI::ScrollBar* m_pScrollBar = nullptr;
  bool m_bShowSeparators;
  int32_t m_iSeparatorLeft;
  int32_t m_iSeparatorRight;
  int32_t m_iScrollStep;
  int32_t m_iMaxScroll = 0;
  int32_t m_iScrollPages = 0;
  int32_t m_iClientY = 0;
  std::vector<MyGUI::Widget*> m_vecRows;
  Color m_separatorColour{1.0f, 1.0f, 1.0f, 1.0f};
};
