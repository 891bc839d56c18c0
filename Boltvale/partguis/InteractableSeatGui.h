#pragma once
// The HUD of a seat: while the local player sits, ten slots over the hotbar's place, one for each
// part the seat drives, with the part's icon, its active state and the key of the seated action
// that presses it. An overlapped window: keys, the wheel and mouse moves stay with the game; the
// HUD hotbar hides while it is open. The seat fills the slots ("ButtonGrid") and empties them; the
// window reports nothing. Main thread only.
#include "Boltvale/items/InteractableGuiBase.h"

#include <json/value.h>

#include <cstdint>
#include <string>

namespace MyGUI {
class ItemBox;
class Widget;
struct IBDrawItemInfo;
} // namespace MyGUI

class InteractableSeatGui : public InteractableGuiBase {
public:
  static constexpr size_t kSlots = 10;

  void initialize() override;
  void shutdown() override;
  // False without a local player or while its character is down.
  bool open() override;
  bool close() override;
  bool isActive() const override { return m_bActive; }
  void setHidden(bool bHidden) override;
  bool isOverlapped() const override { return true; }
  bool hidesHudHotbar() const override { return true; }
  bool onMouseWheel(const InputEvent& /*event*/) override { return false; }
  bool onMouseMove(const InputEvent& /*event*/) override { return false; }
  void clearGrid(const std::string& sGrid) override;
  void setGridItem(const std::string& sGrid, int32_t iIndex, const Json::Value& item) override;

  MyGUI::ItemBox* getButtonGrid() const { return m_pButtonGrid; }
  // The data of a slot (null for an empty one).
  Json::Value getSlot(size_t uIndex) const;
  // Redraws of single slots since the window was built (tests see that equal data draws nothing).
  uint32_t getSlotDrawCount() const { return m_uSlotDraws; }

private:
  void onSlotCoord(MyGUI::ItemBox* pSender, MyGUI::IntCoord& coord, bool bDrag);
  void onSlotCreate(MyGUI::ItemBox* pSender, MyGUI::Widget* pItem);
  void onSlotDraw(MyGUI::ItemBox* pSender, MyGUI::Widget* pItem, const MyGUI::IBDrawItemInfo& info);

  MyGUI::ItemBox* m_pButtonGrid = nullptr;
  bool m_bActive = false;
  bool m_bHidden = false;
  uint32_t m_uSlotDraws = 0;
};
