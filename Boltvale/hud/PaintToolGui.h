#pragma once
// The paint tool's colour picker: a small window centred above the hotbar holding one grid of
// swatches ("ColorGrid"). The paint tool fills the grid through the window's interface (each item
// a JSON object: "color", packed red in the lowest byte, and "selected") and registers the grid
// callback; a click on a swatch reports its index there. The window knows nothing of paint. While
// it is open the keyboard stops here: Cancel and the rotate key close it, the Inventory and
// Handbook keys close it for those windows, the Logbook key passes to the game. Main thread only.
#include "Boltvale/items/InteractableGuiBase.h"

#include <json/value.h>

#include <cstdint>
#include <string>

namespace MyGUI {
class ItemBox;
class Widget;
struct IBDrawItemInfo;
} // namespace MyGUI

class PaintToolGui : public InteractableGuiBase {
public:
  static constexpr const char* kLayout = "$GAME_DATA/Gui/Layouts/Tool/Tool_PaintTool.layout";
  static constexpr const char* kItemLayout = "$GAME_DATA/Gui/Layouts/Common/ColorItem.layout";
  static constexpr const char* kGrid = "ColorGrid";

  ~PaintToolGui() override;
  void initialize() override;
  void shutdown() override;
  bool onKeyEvent(const InputEvent& event) override;

  void clearGrid(const std::string& sGrid) override;
  void setGridItem(const std::string& sGrid, int32_t iIndex, const Json::Value& item) override;
  void setGridSize(const std::string& sGrid, int32_t iCount) override;

  // The colour a grid item draws (0xAABBGGRR; white without one or for a value beyond 32 bits)
  // and whether it shows selected.
  static uint32_t itemColor(const Json::Value& item);
  static bool itemSelected(const Json::Value& item);
  MyGUI::ItemBox* getGrid() const { return m_pGrid; }
  // A click on the grid's item (MyGUI's none index and indices past the end report nothing).
  void activateItem(size_t uIndex);

private:
  void onItemCreate(MyGUI::ItemBox* pSender, MyGUI::Widget* pItem);
  void onItemCoord(MyGUI::ItemBox* pSender, MyGUI::IntCoord& coord, bool bDrag);
  void onItemDraw(MyGUI::ItemBox* pSender, MyGUI::Widget* pItem, const MyGUI::IBDrawItemInfo& info);
  void onItemActivate(MyGUI::ItemBox* pSender, size_t uIndex);

  MyGUI::ItemBox* m_pGrid = nullptr;
};
