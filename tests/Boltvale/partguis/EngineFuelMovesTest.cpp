// The engine window's fuel rules as data: the transaction each drag between the fuel slot and the
// hotbar copy, and each Shift-click on either, becomes (or that nothing is asked).
#include "Boltvale/partguis/EngineFuelMoves.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace engine_fuel_moves_test {

namespace {

using EngineFuelMoves::Actions;
using EngineFuelMoves::dragQuantity;
using EngineFuelMoves::DropCase;
using EngineFuelMoves::planDrop;
using EngineFuelMoves::planQuickMove;
using EngineFuelMoves::QuickCase;

// The two container ids differ, so a plan that mixes up source and target gives a different text
// and fails its row.
constexpr int32_t kPlayer = 100;
constexpr int32_t kFuel = 9;
const Uuid kGas = Uuid::fromString("d4d68946-aa03-4b8f-b1af-96b81ad4e305");
const Uuid kBattery = Uuid::fromString("910a7f2c-52b0-46eb-8873-ad13255539af");

// One action as a short text: type, first place (container:slot item quantity), second place, strict.
std::string describe(const ContainerAction& a) {
  std::string s = std::to_string(a.uType) + " " + std::to_string(int32_t(a.a.uB)) + ":" +
                  std::to_string(a.a.uSecond) + " ";
  // A nil id prints as "-", which is what the swap and whole-slot rows expect. An id that is
  // neither nil nor one of the two items prints as "?", so a wrong item can't pass for a known
  // one.
  s += a.a.uuid == kGas ? "gas" : a.a.uuid == kBattery ? "battery" : a.a.uuid.isNil() ? "-" : "?";
  s += " x" + std::to_string(a.a.uFirst);
  // The second place is printed for types 1, 7 and 8 alone. For the other types the tests expect,
  // 2 and 6, whatever the action holds there is neither shown nor checked.
  if (a.uType == 1 || a.uType == 7 || a.uType == 8)
    s += " > " + std::to_string(int32_t(a.b.uB)) + ":" + std::to_string(a.b.uSecond);
  if (a.bFlag) s += " strict";
  return s;
}

// Keeps two outcomes apart: no value means nothing is asked at all, while an empty list means a
// transaction is asked that has no actions in it.
std::optional<std::vector<std::string>> describe(const std::optional<Actions>& actions) {
  if (!actions) return std::nullopt;
  std::vector<std::string> vec;
  for (const ContainerAction& a : *actions)
    vec.push_back(describe(a));
  return vec;
}

using Texts = std::optional<std::vector<std::string>>;
const Texts kNothing = std::nullopt;

TEST(EngineFuelMoves, ADragBecomesAMoveOrASwapWithTheLimitedInventoryAndAnEmptyTransactionWithout) {
  struct Case {
    const char* szName;
    // Filled by position: the limited-inventory flag, source container and slot, target container
    // and slot, the dragged item, what the target slot holds, the dragged quantity, the target's
    // stack limit, and a flag set in the row whose item is not on the container's list.
    DropCase drop;
    Texts expected;
  };
  const ItemData gas20{kGas, -1, 20, 0}, gas5{kGas, -1, 5, 0}, battery{kBattery, -1, 1, 0};
  // Type 7 carries the item and the dragged quantity, while the swap, type 1, names neither.
  // Dragging 20 gas onto 5 with a limit of 20 still asks for x20, though just 15 fit: the plan
  // does not cut the quantity down. With the target already at 20 of 20 it becomes a swap.
  const Case cases[] = {
      {"a right-drag of one gas from hotbar slot 3 onto the empty fuel slot",
       {true, kPlayer, 3, kFuel, 0, gas20, ItemData(), 1, 20, false},
       Texts{{"7 100:3 gas x1 > 9:0"}}},
      {"a stack onto the same item in the fuel slot adds to it",
       {true, kPlayer, 3, kFuel, 0, gas20, gas5, 20, 20, false},
       Texts{{"7 100:3 gas x20 > 9:0"}}},
      {"onto a full fuel slot the two slots trade places",
       {true, kPlayer, 3, kFuel, 0, gas5, gas20, 5, 20, false},
       Texts{{"1 100:3 - x0 > 9:0"}}},
      {"an item the fuel container takes onto another item trades places",
       {true, kPlayer, 3, kFuel, 0, gas5, battery, 5, 20, false},
       Texts{{"1 100:3 - x0 > 9:0"}}},
      {"an item the fuel container's list lacks asks nothing",
       {true, kPlayer, 3, kFuel, 0, battery, ItemData(), 1, 20, true},
       kNothing},
      {"the fuel slot back onto a hotbar slot",
       {true, kFuel, 0, kPlayer, 6, gas5, ItemData(), 5, 256, false},
       Texts{{"7 9:0 gas x5 > 100:6"}}},
      {"a stack let go where it was taken from",
       {true, kPlayer, 3, kPlayer, 3, gas5, gas5, 5, 256, false},
       Texts{std::vector<std::string>{}}},
      {"a container the client does not know",
       {true, kPlayer, 3, -1, 0, gas5, ItemData(), 5, 20, false},
       kNothing},
      {"without a limited inventory the transaction has no action",
       {false, kPlayer, 3, kFuel, 0, gas20, ItemData(), 20, 20, false},
       Texts{std::vector<std::string>{}}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(describe(planDrop(c.drop)), c.expected) << c.szName;
}

TEST(EngineFuelMoves, AShiftClickMovesTheSlotWithTheLimitedInventoryAndSpendsAndCollectsWithout) {
  struct Case {
    const char* szName;
    QuickCase quick;
    Texts expected;
  };
  // Builds a click on hotbar slot 4 or on fuel slot 0, with the other container as target. Shift,
  // dragging and the target's acceptance keep their defaults, so the rows that expect an action
  // depend on those defaults allowing one.
  auto make = [](bool bLimited, bool bFromFuel, uint32_t uQuantity, uint32_t uRoom, int32_t iButton) {
    QuickCase q;
    q.bLimited = bLimited;
    q.bFromFuelSlot = bFromFuel;
    q.iPlayer = kPlayer;
    q.iSource = bFromFuel ? kFuel : kPlayer;
    q.iTarget = bFromFuel ? kPlayer : kFuel;
    q.uSlot = bFromFuel ? 0 : 4;
    q.item = {kGas, -1, uQuantity, 0};
    q.uSourceQuantity = uQuantity;
    q.uRoom = uRoom;
    q.iMouseButton = iButton;
    return q;
  };
  // This case and the next two each change one flag of the first row below, which does plan a
  // move, so the flag alone accounts for getting nothing.
  QuickCase refused = make(true, false, 20, 0, 0);
  refused.bTargetAccepts = false;
  QuickCase noShift = make(true, false, 20, 0, 0);
  noShift.bShift = false;
  QuickCase dragging = make(true, false, 20, 0, 0);
  dragging.bDragging = true;
  QuickCase empty = make(true, false, 0, 0, 0);
  empty.item = ItemData();
  // Room counts when the stack leaves the fuel slot: limited, none means no move; unlimited, it
  // caps the amount, so 10 with room for 4 spends 4. The hotbar rows pass room 0 and still act.
  const Case cases[] = {
      {"limited: the hotbar slot's stack goes to the fuel container", make(true, false, 20, 0, 0),
       Texts{{"8 100:4 - x0 > 9:0"}}},
      {"limited: the fuel slot's stack goes to the player", make(true, true, 20, 40, 0),
       Texts{{"8 9:0 - x0 > 100:0"}}},
      {"the hotbar has no room for the fuel: nothing", make(true, true, 20, 0, 0), kNothing},
      {"unlimited: ten in the fuel slot with room for four spends four", make(false, true, 10, 4, 0),
       Texts{{"6 9:0 gas x4 strict"}}},
      {"unlimited: with room for all the whole stack is spent", make(false, true, 10, 40, 0),
       Texts{{"6 9:0 gas x10 strict"}}},
      {"unlimited: the right button on the fuel slot takes one", make(false, true, 10, 40, 1),
       Texts{{"6 9:0 gas x1 strict"}}},
      {"unlimited: from the hotbar the fuel container collects", make(false, false, 1, 0, 0),
       Texts{{"2 9:0 gas x1 strict"}}},
      {"the fuel container refuses the item", refused, kNothing},
      {"a click without Shift", noShift, kNothing},
      {"a click while a drag is under way", dragging, kNothing},
      {"an empty cell", empty, kNothing},
  };
  for (const Case& c : cases)
    EXPECT_EQ(describe(planQuickMove(c.quick)), c.expected) << c.szName;
}

TEST(EngineFuelMoves, TheDragQuantityIsOneOrHalfOnlyWithTheLimitedInventory) {
  EXPECT_EQ(dragQuantity(20, 0, true), 20u);
  EXPECT_EQ(dragQuantity(20, 1, true), 1u);
  // Button 2 takes half rounded up: 7 gives 4, not 3.
  EXPECT_EQ(dragQuantity(7, 2, true), 4u);
  // Without the limited inventory the button is ignored and the whole stack is dragged.
  EXPECT_EQ(dragQuantity(7, 1, false), 7u);
  // An empty stack stays at 0; the single-item button does not raise it to 1.
  EXPECT_EQ(dragQuantity(0, 1, true), 0u);
}

} // namespace

} // namespace engine_fuel_moves_test
