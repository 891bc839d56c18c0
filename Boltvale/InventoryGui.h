#pragma once
// The inventory window of the local player. So far the least of it: its always-shown part, the
// hotbar panel ("HotbarPanel" of "Inventory/Inventory.layout") at the bottom of the screen, ten
// slots of the current hotbar row with their key number and the item's name, the selected slot
// tinted amber. The in-game GUI manager shows the panel while nothing hides the hotbar. The window
// itself (the item grid and moving items) is not built yet: it never opens. Its root covers the
// view on the "Back" layer and never takes the mouse. Without a GUI only the state is kept. Main
// thread only.
#include "core/Uuid.h"
#include "gui/GuiBase.h"

#include <array>
#include <cstdint>
#include <string>

namespace MyGUI {
class TextBox;
class Widget;
} // namespace MyGUI

class InventoryGui : public GuiBase {
public:
  static constexpr int32_t kSlots = 10;

  void initialize() override;
  void shutdown() override;
  bool open() override { return false; }
  bool close() override { return true; }
  bool isActive() const override { return false; }
  bool isOpen() const { return false; }
  // The slots follow the local player's hotbar: item names and the selected slot.
  void update(float fDt) override;

  void setHotbarShown(bool bShown);
  bool isHotbarShown() const { return m_bHotbarShown; }
  MyGUI::Widget* getHotbarPanel() const { return m_pHotbarPanel; }
  // What the last update showed.
  int32_t getShownSelectedSlot() const { return m_iSelectedSlot; }
  const std::string& getShownName(int32_t iSlot) const { return m_arrNames[size_t(iSlot)]; }

  // The text a slot shows for an item: the tools' short names, a shape's name, empty for none.
  static std::string itemName(const Uuid& item);

private:
  MyGUI::Widget* m_pHotbarPanel = nullptr;
  std::array<MyGUI::Widget*, kSlots> m_arrSlots{};
  std::array<MyGUI::TextBox*, kSlots> m_arrSlotNames{};
  std::array<std::string, kSlots> m_arrNames{};
  std::array<Uuid, kSlots> m_arrItems{};
  int32_t m_iSelectedSlot = -1;
  bool m_bHotbarShown = true;
};
