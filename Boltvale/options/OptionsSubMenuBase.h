#pragma once
// One page of the options window: a scrolling viewport onto two columns of option rows. The base
// owns the page layout, the columns, the scrolling and the rows; a page adds its rows in
// initialize, then calls updateLayout, and supplies restoreDefaults. Sizes are given for a
// 720-pixel-high GUI and scaled. Main thread only.
#include "gui/VerticalStackBox.h"

#include <memory>
#include <vector>

class OptionsItemBase;
struct InputEvent;
namespace MyGUI {
class Widget;
class ScrollBar;
} // namespace MyGUI

class OptionsSubMenuBase {
public:
  OptionsSubMenuBase();
  virtual ~OptionsSubMenuBase();
  OptionsSubMenuBase(const OptionsSubMenuBase&) = delete;
  OptionsSubMenuBase& operator=(const OptionsSubMenuBase&) = delete;

  // Builds the page (hidden) under the window's page host.
  virtual void initialize(MyGUI::Widget* pParent);
  virtual void shutdown();
  // Refreshes every row and shows the page.
  virtual void open();
  virtual void close();
  virtual void tick(float /*fDt*/) {}
  virtual bool onKeyEvent(const InputEvent& /*event*/) { return false; }
  virtual bool onKeyReleased(const InputEvent& /*event*/) { return false; }
  virtual void restoreDefaults(MyGUI::Widget* pSender) = 0;
  virtual void onScrolled() {}

  // Sizes the columns and the content to the rows and fits the scroll bar.
  void updateLayout();
  // One wheel step: a row height towards the top (positive delta) or the bottom.
  void scrollByWheel(int32_t iDelta);
  void refreshRows();

  MyGUI::Widget* getRoot() const { return m_pRoot; }
  MyGUI::ScrollBar* getScrollBar() const { return m_pScroll; }
  bool isShown() const;
  int32_t getOverflow() const { return m_iOverflow; }
  int32_t getScrollOffset() const { return m_iScrollOffset; }
  const std::vector<std::shared_ptr<OptionsItemBase>>& getRows() const { return m_vecRows; }

protected:
  // The next row widget of a column.
  MyGUI::Widget* addLeftRow() { return m_leftColumn.addItem(); }
  MyGUI::Widget* addRightRow() { return m_rightColumn.addItem(); }
  // Keeps a row (null rows are dropped) and hands it back.
  template <typename T> std::shared_ptr<T> keep(std::shared_ptr<T> pRow) {
    if (pRow != nullptr) m_vecRows.push_back(pRow);
    return pRow;
  }
  // The window's own widget of that name (beside the page host), as "Apply".
  MyGUI::Widget* findWindowWidget(const char* szName) const;
  float scale() const;

  MyGUI::Widget* m_pRoot = nullptr;
  MyGUI::Widget* m_pParent = nullptr;
  MyGUI::Widget* m_pHostPanel = nullptr;
  MyGUI::Widget* m_pContainer = nullptr;
  MyGUI::ScrollBar* m_pScroll = nullptr;
  int32_t m_iRowWidth = 456;
  int32_t m_iRowHeight = 40;
  VerticalStackBox m_leftColumn;
  VerticalStackBox m_rightColumn;
  std::vector<std::shared_ptr<OptionsItemBase>> m_vecRows;
  int32_t m_iOverflow = 0;
  int32_t m_iScrollOffset = 0;

private:
  void onContainerWheel(MyGUI::Widget* pSender, int iDelta);
  void onScrollPosition(MyGUI::ScrollBar* pSender, size_t uPosition);
  void moveTo(int32_t iOffset);
  MyGUI::Widget* m_pLeftStack = nullptr;
  MyGUI::Widget* m_pRightStack = nullptr;
};
