#pragma once
// The list of mods in which the player ticks the mods a game should use: an item box of content
// ids, each row showing the mod's picture, name and tick icons; a click toggles the row. The
// selection, in ticking order, is the mod list the owner reads. Main thread only.
#include "network/GameInfo.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <MyGUI_Types.h>

class UgcBase;
namespace MyGUI {
class ItemBox;
class ScrollBar;
class Widget;
struct IBDrawItemInfo;
} // namespace MyGUI

class ModBox {
public:
  struct ItemData {
    UgcIdPair id;
  };

  ModBox() = default;
  ~ModBox();
  ModBox(const ModBox&) = delete;
  ModBox& operator=(const ModBox&) = delete;

  // Item size for a GUI 1080 pixels high.
  void init(MyGUI::ItemBox* pBox, MyGUI::ScrollBar* pScroll, const std::string& sItemLayout,
            int32_t iItemWidth, int32_t iItemHeight);
  void release();
  void addMod(const UgcIdPair& id);
  void removeMod(const UgcIdPair& id);
  void selectAll();
  void clearSelection();
  void clearItems();
  void redraw();
  void toggle(size_t uIndex);
  void updateScrollBar();

  const std::vector<UgcIdPair>& getSelection() const { return m_vecSelected; }
  std::vector<UgcIdPair>& selection() { return m_vecSelected; }
  size_t getItemCount() const;
  const ItemData* getItemData(size_t uIndex) const;
  MyGUI::ItemBox* getItemBox() const { return m_pBox; }
  MyGUI::ScrollBar* getScrollBar() const { return m_pScroll; }
  std::function<void()> onChanged;

  static bool sameId(const UgcIdPair& a, const UgcIdPair& b);
  // The picture a row shows of a content: its preview file, or the missing-preview picture when the
  // content has none (a preview is optional: a hand-made mod often comes without one).
  static std::string previewOf(const UgcBase& content);
  static const char* const kPreviewMissing;

private:
  void onRequestCoord(MyGUI::ItemBox* pSender, MyGUI::IntCoord& coord, bool bDrag);
  void onRequestCreate(MyGUI::ItemBox* pSender, MyGUI::Widget* pItem);
  void onRequestDraw(MyGUI::ItemBox* pSender, MyGUI::Widget* pItem, const MyGUI::IBDrawItemInfo& info);
  void onItemActivated(MyGUI::ItemBox* pSender, size_t uIndex);
  void onWheel(MyGUI::Widget* pSender, int iDelta);
  void onScroll(MyGUI::ScrollBar* pSender, size_t uPosition);
  void changed();

  std::vector<UgcIdPair> m_vecSelected;
  int32_t m_iItemWidth = 0;
  int32_t m_iItemHeight = 0;
  std::string m_sItemLayout;
  MyGUI::ItemBox* m_pBox = nullptr;
  MyGUI::ScrollBar* m_pScroll = nullptr;
};
