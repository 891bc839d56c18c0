#pragma once
// A list box over a toolkit item box and its scroll bar: rows of one item layout, each drawn from
// its ItemData (title, subtitle, image, flags, counters). A press selects a row (rows with the
// lock shown cannot be selected) and calls the selection function; the release on the selected
// row calls the activation function. Main thread only.
#include "core/Uuid.h"

#include <cstdint>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include <MyGUI_Types.h>

namespace MyGUI {
class ItemBox;
class ScrollBar;
class Widget;
struct IBDrawItemInfo;
struct IBNotifyItemData;
} // namespace MyGUI

class ItemListBox {
public:
  struct ItemData {
    std::string sTitle;
    std::string sSubtitle;
    std::string sImage;
    std::tm localTime{};
    bool bHasWorkshopItem = false;
    bool bLocked = false;
    bool bLockShown = false;
    bool bCompleted = false;
    bool bNewChallenge = false;
    bool bTitleIsTag = false;
    uint32_t uCompleted = 0;
    uint32_t uLevelCount = 0;
    Uuid id;
  };
  using Callback = std::function<void(const ItemData*)>;

  ItemListBox() = default;
  ~ItemListBox();
  ItemListBox(const ItemListBox&) = delete;
  ItemListBox& operator=(const ItemListBox&) = delete;

  // Item size for a GUI 1080 pixels high.
  void setup(MyGUI::ItemBox* pBox, MyGUI::ScrollBar* pScroll, const std::string& sItemLayout,
             int32_t iItemWidth, int32_t iItemHeight);
  void release();
  void addItem(const ItemData& data, bool bRedraw = true);
  // Removes every item; no selection.
  void clearItems();
  void redraw();
  void select(size_t uIndex);
  void clearSelection();
  // The selected index or -1.
  int32_t getSelectedIndex() const { return m_iSelected; }
  const ItemData* getSelectedData() const;
  const ItemData* getItemData(size_t uIndex) const;
  size_t getItemCount() const;
  void setVisible(bool bVisible);
  void updateScrollBar();
  // The row widget of an index (null while it is not laid out).
  MyGUI::Widget* getItemWidget(size_t uIndex) const;

  Callback onSelected;
  Callback onActivated;
  MyGUI::ItemBox* getItemBox() const { return m_pBox; }
  MyGUI::ScrollBar* getScrollBar() const { return m_pScroll; }

private:
  void onRequestCoord(MyGUI::ItemBox* pSender, MyGUI::IntCoord& coord, bool bDrag);
  void onRequestCreate(MyGUI::ItemBox* pSender, MyGUI::Widget* pItem);
  void onRequestDraw(MyGUI::ItemBox* pSender, MyGUI::Widget* pItem, const MyGUI::IBDrawItemInfo& info);
  void onNotify(MyGUI::ItemBox* pSender, const MyGUI::IBNotifyItemData& info);
  void onWheel(MyGUI::Widget* pSender, int iDelta);
  void onScroll(MyGUI::ScrollBar* pSender, size_t uPosition);
  void scrollTo(int32_t iPosition);

  MyGUI::ItemBox* m_pBox = nullptr;
  MyGUI::ScrollBar* m_pScroll = nullptr;
  std::string m_sItemLayout;
  int32_t m_iItemWidth = 0;
  int32_t m_iItemHeight = 0;
  int32_t m_iSelected = -1;
  int32_t m_iPressed = -1;
};
