#pragma once
// A grid view over an item box: one cell a `ItemData` entry, each cell built from a slot layout
// ("MainPanel", "ItemIcon", "ItemName", "ItemCount"), drawn with the item's icon (the name while
// the item has none) and its count, scrolled by its bar and the wheel. The inventory, container,
// crafting and lift windows each own theirs and fill it from a list, a container, the item
// catalogue or a count map; their hooks add to each cell's creation and drawing. Cell sizes are
// given for a GUI 720 pixels high. Main thread.
#include "Boltvale/items/ItemFilter.h"
#include "core/Uuid.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <MyGUI_Types.h>

class Container;
struct ContainerSlot;
namespace MyGUI {
class ItemBox;
class ScrollBar;
class Widget;
struct IBDrawItemInfo;
struct ToolTipInfo;
} // namespace MyGUI

// What a grid's entries are made from, as far as it changes while a window is open: the containers
// (each by its object, id and revision), item lists and the window's own values (the inventory
// mode, the hotbar row and selection, a list's revision). A window whose key is the one it drew
// last leaves its grid as it is, without building the entries again.
class GridSourceKey {
public:
  // A missing container counts as one value of its own.
  GridSourceKey& add(const Container* pContainer);
  GridSourceKey& add(int64_t iValue);
  GridSourceKey& add(const std::vector<Uuid>& vecItems);
  bool operator==(const GridSourceKey& other) const { return m_vecKeys == other.m_vecKeys; }
  bool operator!=(const GridSourceKey& other) const { return !(*this == other); }
  // A key that no window's source has (before the first drawing, or to draw again at once).
  void reset() { m_vecKeys.clear(); }

private:
  std::vector<uint64_t> m_vecKeys;
};

class ShapeGridGui {
public:
  // The most entries a grid holds: a longer list is cut there with an error line.
  static constexpr size_t kMaxEntries = 4096;

  ShapeGridGui(int32_t iCellSize720, std::string sSlotLayout);
  ~ShapeGridGui();
  ShapeGridGui(const ShapeGridGui&) = delete;
  ShapeGridGui& operator=(const ShapeGridGui&) = delete;

  void attach(MyGUI::ItemBox* pBox, MyGUI::ScrollBar* pScroll, bool bToolTip);
  // Leaves the box (its requests no longer reach this view); the box stays.
  void detach();
  void setItems(std::vector<ItemData> vecItems);
  // One entry a container slot (uuid, instance, quantity, index the slot); none for no container.
  void fillFromContainer(const Container* pContainer);
  // The catalogue container's slots, in its order.
  void fillFromCatalogue();
  // Blocks, then slants, interactive parts and the other parts, each in uuid order.
  void setFromCounts(const std::map<Uuid, uint32_t>& mapCounts);
  void redraw();

  size_t getItemCount() const;
  // The entry at an index; null past the end.
  const ItemData* getItem(size_t uIndex) const;
  MyGUI::ItemBox* getItemBox() const { return m_pBox; }
  MyGUI::ScrollBar* getScrollBar() const { return m_pScroll; }
  // The cell widget that shows an entry now; null while none is laid out for it.
  MyGUI::Widget* getCellWidget(size_t uIndex) const;
  int32_t getCellPixels() const;

  // A container slot as a grid entry of the given index (an empty slot: nil uuid, instance -1).
  static ItemData entryOfSlot(const ContainerSlot& slot, uint32_t uIndex);
  // The local player's ten hotbar slots as the HUD shows them: with the limited inventory what
  // each container slot holds, without it the item kinds of the creative hotbar (one of each).
  // Entries take their slot's index, or 0 each without bSlotIndex.
  static std::vector<ItemData> hotbarEntries(bool bSlotIndex);
  // What those entries are made from (the inventory mode, row, selection, and the container or the
  // creative hotbar's revision).
  static GridSourceKey hotbarSourceKey();
  // How many times the grid was filled (setItems), for a look at when a window rebuilds it.
  uint32_t getFillCount() const { return m_uFillCount; }

  // The text of a cell's count: empty for the nil uuid or an item that does not stack.
  static std::string getCountText(const ItemData& item, uint32_t uCount);

  // The MyGUI texture that shows an item's icon; empty where no icon can be made. The program
  // registers the icon cache here at start; without one the cells show the item's name.
  static std::function<std::string(const Uuid&)>& iconSource();
  // What shows an item's icon: its picture in its data's icon atlas when the content tool made
  // one ("#atlas:" and the icon set's name), else the icon source's texture; empty for none.
  static std::string iconKeyFor(const Uuid& item);
  // Shows the icon of that key (from iconKeyFor) in the image box.
  static void applyIcon(MyGUI::ImageBox* pIcon, const Uuid& item, const std::string& sKey);

  bool m_bShowCount = false;
  std::function<void(MyGUI::ItemBox*, MyGUI::Widget*)> m_fnCreateItem;
  std::function<void(MyGUI::ItemBox*, MyGUI::Widget*, const MyGUI::IBDrawItemInfo&)> m_fnDrawItem;
  // A window's own tooltip for the cells (the entry under the pointer, null for none); without it
  // the cells show the item's title in the shared tooltip line.
  std::function<void(const ItemData*, const MyGUI::ToolTipInfo&)> m_fnToolTip;

private:
  void onRequestCoord(MyGUI::ItemBox* pSender, MyGUI::IntCoord& coord, bool bDrag);
  void onRequestCreate(MyGUI::ItemBox* pSender, MyGUI::Widget* pItem);
  void onRequestDraw(MyGUI::ItemBox* pSender, MyGUI::Widget* pItem, const MyGUI::IBDrawItemInfo& info);
  void onToolTip(MyGUI::Widget* pSender, const MyGUI::ToolTipInfo& info);
  void onScroll(MyGUI::ScrollBar* pSender, size_t uPosition);
  void onWheel(MyGUI::Widget* pSender, int iRel);
  void syncScrollBar();

  int32_t m_iCellSize720;
  std::string m_sSlotLayout;
  MyGUI::ItemBox* m_pBox = nullptr;
  MyGUI::ScrollBar* m_pScroll = nullptr;
  bool m_bToolTip = false;
  uint32_t m_uFillCount = 0;
};

// The picture that follows the pointer while an item is dragged out of a grid: the item slot
// layout on the popup layer with the item's icon (its name while it has none) and, when asked,
// the dragged count. Made at the first drag, destroyed with its owner. Main thread.
class DragItemIcon {
public:
  explicit DragItemIcon(std::string sWidgetName);
  ~DragItemIcon();
  DragItemIcon(const DragItemIcon&) = delete;
  DragItemIcon& operator=(const DragItemIcon&) = delete;

  // Shows the item at the start of a drag, a cell of iSize pixels.
  void begin(const ItemData& item, uint32_t uCount, bool bShowCount, int32_t iSize);
  // Centres the picture on the pointer.
  void moveTo(int iLeft, int iTop);
  void hide();
  void destroy();
  MyGUI::Widget* getWidget() const { return m_pWidget; }

private:
  std::string m_sWidgetName;
  MyGUI::Widget* m_pWidget = nullptr;
};
