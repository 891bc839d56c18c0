#pragma once
// What the crafting station windows share in reading their JSON cells and drawing them: a recipe,
// an ingredient or a process slot is a JSON value the script gave; a missing or mistyped key takes
// its default. Main thread only.
#include "core/Uuid.h"

#include <json/value.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace MyGUI {
class ItemBox;
class Widget;
} // namespace MyGUI

class Effect;

namespace crafting {

const Json::Value& member(const Json::Value& value, const char* szKey);
bool boolOf(const Json::Value& value, const char* szKey, bool bDefault);
// A finite number (bools are not numbers here); the default otherwise.
double numberOf(const Json::Value& value, const char* szKey, double fDefault);
// A uuid text; the nil uuid for a missing or malformed one.
Uuid uuidOf(const Json::Value& value, const char* szKey);
// True when the key holds the standard uuid text (a missing key counts as the nil uuid's).
bool parsesAsUuid(const Json::Value& value, const char* szKey);
// Ticks read from a number: below 0 counts as 0, truncated.
uint64_t ticksOf(const Json::Value& value, const char* szKey, double fDefault);
// A number clamped to the 32-bit signed range; the default when it is none.
int32_t clampedIntOf(const Json::Value& value, const char* szKey, int32_t iDefault);

const Json::Value* cellData(MyGUI::ItemBox* pBox, size_t uIndex);
// The box's cells replaced by one per value, each carrying a copy of it.
void setCells(MyGUI::ItemBox* pBox, const std::vector<Json::Value>& vecData);
// The item's icon in the named image (hidden while it has none), else its title in the named text.
void showItem(MyGUI::Widget* pCell, const char* szImage, const char* szName, const Uuid& item, bool bShown);
void showChild(MyGUI::Widget* pParent, const char* szName, bool bVisible);

// The "Gui - CraftingDone" sparkle of each crafting slot of a window, a screen effect over the slot's
// cell. A slot's effect is made the first time the slot is drawn done, started again whenever it is
// drawn done while it does not play, and stopped when the slot is drawn in another state or the
// window closes; the window's end lets the effects go.
class SlotEffects {
public:
  static constexpr const char* kDoneEffect = "Gui - CraftingDone";

  explicit SlotEffects(size_t uSlots) : m_vecEffects(uSlots) {}
  ~SlotEffects();
  SlotEffects(const SlotEffects&) = delete;
  SlotEffects& operator=(const SlotEffects&) = delete;

  // The slot drawn done while its window shows: its effect plays over the cell.
  void showDone(size_t uSlot, MyGUI::Widget* pCell);
  void stop(size_t uSlot);
  void stopAll();
  // Empty until the slot was first drawn done.
  const std::shared_ptr<Effect>& get(size_t uSlot) const;

private:
  std::vector<std::shared_ptr<Effect>> m_vecEffects;
};

// A one-shot screen effect at a widget's place (nothing without the widget or the effect manager).
void playScreenEffect(MyGUI::Widget* pAt, const char* szEffect);

} // namespace crafting
