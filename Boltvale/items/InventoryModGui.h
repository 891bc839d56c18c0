#pragma once
// The inventory window's "Mod" page: a scrolling column with one section for every installed
// content package that adds items, each section headed by the package's name and creator and
// holding a grid of that package's items; a section's Expand button folds it to its header and
// opens it again, and the wheel anywhere over the column scrolls it. The inventory window builds
// the column when it builds its layout, gives every section's grid its own drag and tooltip
// handling and shows the column on its "Mod" tab. Main thread only.
#include "Boltvale/items/ShapeGridGui.h"
#include "core/Uuid.h"
#include "gui/VerticalStackBox.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include <MyGUI_Types.h>

struct InventoryEntry;
namespace MyGUI {
class Button;
class ItemBox;
class ScrollBar;
class Widget;
struct ToolTipInfo;
} // namespace MyGUI

class InventoryModGui {
public:
  // One section: the row of the column that holds it, its parts and its grid.
  struct ModItem {
    ModItem();
    MyGUI::IntSize collapsed;
    MyGUI::IntSize expanded;
    MyGUI::Button* pExpand = nullptr;
    MyGUI::Widget* pRow = nullptr;
    MyGUI::Widget* pBackground = nullptr;
    MyGUI::Widget* pLabelPanel = nullptr;
    MyGUI::Widget* pItemPanel = nullptr;
    MyGUI::ItemBox* pItemGrid = nullptr;
    ShapeGridGui grid;
    Uuid content;
    std::function<void(int32_t)> onWheel;
    std::function<void(MyGUI::ItemBox*, MyGUI::Widget*)> onCellCreated;

    void onExpandClicked(MyGUI::Widget* pSender);
    void onMouseWheel(MyGUI::Widget* pSender, int iDelta);
  };
  // The items of one package, in listing order.
  struct Group {
    Uuid content;
    std::vector<ItemData> vecItems;
  };

  // The packages' groups of an inventory listing: the game's own items and hidden ones left out,
  // the rest by sort key, each run of one package's items a group.
  static std::vector<Group> groupEntries(std::vector<InventoryEntry> vecEntries);

  // The owner's hooks on every section's cells (its drags) and tooltips, set before the build.
  std::function<void(MyGUI::ItemBox*, MyGUI::Widget*)> onCellCreated;
  std::function<void(const ItemData*, const MyGUI::ToolTipInfo&)> onToolTip;

  // Builds the column in the panel over the current listing (tools, then shapes) and the content
  // manager's packages; a group whose package is not installed makes no section.
  void build(MyGUI::Widget* pPanel, MyGUI::ScrollBar* pScroll);
  // The column's scroll bar after it was shown (nothing with the flag false).
  void syncScrollBar(bool bVisible);
  // Every section goes with its widgets and grid.
  void clear();

  const std::vector<std::unique_ptr<ModItem>>& getSections() const { return m_vecSections; }
  std::vector<MyGUI::ItemBox*> getItemBoxes() const;
  // The section whose grid is the box, or null.
  ModItem* sectionOf(const MyGUI::ItemBox* pBox) const;
  VerticalStackBox& getStack() { return m_stack; }

  static constexpr const char* kSectionLayout = "$GAME_DATA/Gui/Layouts/Inventory/Inventory_ModBox.layout";

private:
  std::unique_ptr<ModItem> buildModBox(MyGUI::Widget* pRow);

  VerticalStackBox m_stack{740, 114, false, 0, 0, "PanelEmpty"};
  std::vector<std::unique_ptr<ModItem>> m_vecSections;
  MyGUI::ScrollBar* m_pScroll = nullptr;
};
