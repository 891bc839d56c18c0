#pragma once
// The two item grids of the lift's windows. BlueprintGridGui turns an ItemBox into a scrollable
// grid of blueprint contents with one selected cell (the import window's left panel): each cell
// shows the blueprint's icon and name, and a press selects it; a blueprint on the workshop shows
// whether the player uploaded or downloaded it, and a click on its badge opens the item's folder
// in the local workshop folder. PartCountGrid fills an ItemBox with
// the parts a creation or blueprint is made of and their counts, blocks first. Main thread only.
#include "core/Uuid.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <MyGUI_Types.h>

class UgcBase;
namespace MyGUI {
class ItemBox;
class ScrollBar;
class Widget;
struct IBDrawItemInfo;
struct IBNotifyItemData;
} // namespace MyGUI

// The workshop item a blueprint is on the workshop as: the one the player published it as, or the
// subscribed item it was installed from; 0 for none (or without a workshop).
uint64_t workshopItemOf(const UgcBase& content);

class BlueprintGridGui {
public:
  // Cell size in pixels at a GUI view height of 720.
  BlueprintGridGui(std::string sCellLayout, int32_t iCellWidth, int32_t iCellHeight);
  ~BlueprintGridGui();
  BlueprintGridGui(const BlueprintGridGui&) = delete;
  BlueprintGridGui& operator=(const BlueprintGridGui&) = delete;

  void attach(MyGUI::ItemBox* pBox, MyGUI::ScrollBar* pScroll);
  void detach();
  // One cell per content, in order. A selection no longer listed is cleared and the grid returns
  // to the top (as it does when nothing was selected).
  void setItems(const std::vector<std::shared_ptr<UgcBase>>& vecItems);
  // Sets the selection and redraws the cells of the old and the new one; the callback is not told.
  void setSelected(const std::shared_ptr<UgcBase>& pContent);
  const std::shared_ptr<UgcBase>& getSelected() const { return m_pSelected; }
  // Redraws the content's cell; with bReload its icon file is read again at that drawing.
  void refreshItem(const std::shared_ptr<UgcBase>& pContent, bool bReload);
  size_t getItemCount() const;
  std::shared_ptr<UgcBase> getItem(size_t uIndex) const;
  // The cell widget of a content (null when it is not drawn).
  MyGUI::Widget* findCell(const std::shared_ptr<UgcBase>& pContent) const;

  // Told when the player presses a cell other than the selected one.
  std::function<void(const std::shared_ptr<UgcBase>&)> onSelected;

  // The cell size on the screen at a view height (truncated).
  static int32_t scaledCellSize(int32_t iSize, int32_t iViewHeight);

private:
  void onRequestCoord(MyGUI::ItemBox* pSender, MyGUI::IntCoord& coord, bool bDrag);
  void onRequestCreate(MyGUI::ItemBox* pSender, MyGUI::Widget* pItem);
  void onRequestDraw(MyGUI::ItemBox* pSender, MyGUI::Widget* pItem, const MyGUI::IBDrawItemInfo& info);
  void onNotify(MyGUI::ItemBox* pSender, const MyGUI::IBNotifyItemData& info);
  void onWheel(MyGUI::Widget* pSender, int iDelta);
  void onScroll(MyGUI::ScrollBar* pSender, size_t uPosition);
  void onWorkshopClicked(MyGUI::Widget* pSender);
  void onWorkshopWheel(MyGUI::Widget* pSender, int iDelta);
  void redraw(const std::shared_ptr<UgcBase>& pContent);

  std::string m_sCellLayout;
  int32_t m_iCellWidth;
  int32_t m_iCellHeight;
  MyGUI::ItemBox* m_pBox = nullptr;
  MyGUI::ScrollBar* m_pScroll = nullptr;
  std::shared_ptr<UgcBase> m_pSelected;
  std::set<std::shared_ptr<UgcBase>> m_setIconReloads;
};

// One cell of a part grid: an item and how many of it.
struct PartStack {
  Uuid uuid;
  int64_t iQuantity = 0;
};

class PartCountGrid {
public:
  PartCountGrid(std::string sCellLayout, int32_t iCellWidth, int32_t iCellHeight);
  ~PartCountGrid();
  PartCountGrid(const PartCountGrid&) = delete;
  PartCountGrid& operator=(const PartCountGrid&) = delete;

  void attach(MyGUI::ItemBox* pBox, MyGUI::ScrollBar* pScroll);
  void detach();
  // The grid's cells from item counts: blocks first, then the other parts, each group in uuid order.
  void setFromCounts(const std::map<Uuid, int64_t>& mapCounts);
  void clear() { setFromCounts({}); }
  const std::vector<PartStack>& getStacks() const { return m_vecStacks; }

private:
  void onRequestCoord(MyGUI::ItemBox* pSender, MyGUI::IntCoord& coord, bool bDrag);
  void onRequestCreate(MyGUI::ItemBox* pSender, MyGUI::Widget* pItem);
  void onRequestDraw(MyGUI::ItemBox* pSender, MyGUI::Widget* pItem, const MyGUI::IBDrawItemInfo& info);
  void onScroll(MyGUI::ScrollBar* pSender, size_t uPosition);

  std::string m_sCellLayout;
  int32_t m_iCellWidth;
  int32_t m_iCellHeight;
  MyGUI::ItemBox* m_pBox = nullptr;
  MyGUI::ScrollBar* m_pScroll = nullptr;
  std::vector<PartStack> m_vecStacks;
};
