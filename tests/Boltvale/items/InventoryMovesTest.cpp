// The inventory window's move rules: what a drag's end and a Shift-click ask of the inventory, by
// grid, mode and slot, as one table each.
#include "Boltvale/items/InventoryMoves.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace inventory_moves_test {

namespace {

using InventoryMoves::dragQuantity;
using InventoryMoves::DropCase;
using InventoryMoves::Grid;
using InventoryMoves::Kind;
using InventoryMoves::Move;
using InventoryMoves::planDrop;
using InventoryMoves::planQuickMove;
using InventoryMoves::QuickCase;

// Two different items, so that the Shift-click cases can tell a stack of the same item from a slot
// that is merely occupied.
const Uuid kBlock = Uuid::fromString("8a5c91f6-34e2-58f5-86dd-b3dbab99b2c8");
const Uuid kPart = Uuid::fromString("6263c2e6-60cd-5b79-86da-75ba5e30f0d0");

// A move between slots carries no item, only the two slots and the quantity. The comparisons cover
// the whole Move, so a plan that filled in the item would not match.
Move mv(uint32_t uFrom, uint32_t uTo, uint32_t q) { return {Kind::Move, uFrom, uTo, q, {}}; }
// A nil item stands for emptying the slot and goes with quantity 0; a real one is set with
// quantity 1. For example, setBar(2, Uuid()) clears slot 2.
Move setBar(uint32_t uTo, const Uuid& item) {
  return {Kind::SetHotbar, 0, uTo, item.isNil() ? 0u : 1u, {item, -1, item.isNil() ? 0u : 1u, 0}};
}
Move drp(uint32_t uFrom, uint32_t q) { return {Kind::Drop, uFrom, 0, q, {}}; }

// Serves the failure message alone; the check itself compares the moves directly. An empty list
// prints as "nothing" so that the message does not end in a blank.
std::string describe(const std::vector<Move>& vec) {
  std::string s;
  for (const Move& m : vec)
    s += "[" + std::to_string(int(m.eKind)) + " " + std::to_string(m.uFrom) + "->" + std::to_string(m.uTo) +
         " x" + std::to_string(m.uQuantity) + " " + m.item.uuid.toString() + "]";
  return s.empty() ? "nothing" : s;
}

// Inventory slots follow the ten hotbar slots, so limited Main index 3 is slot 13 and hotbar index
// 5 is slot 5. Without the limit, a drag changes what a hotbar slot shows and never moves counted
// items.
TEST(InventoryMoves, EachDragEndAsksWhatItsSenderReceiverAndModeCallFor) {
  const ItemData part{kPart, -1, 1, 0};
  const ItemData stack{kBlock, -1, 9, 4}; // a search result of inventory index 4
  struct Case {
    const char* szName;
    bool bLimited;
    Grid eSender;
    int32_t iSender;
    Grid eReceiver;
    int32_t iReceiver;
    bool bAccepted;
    ItemData sender;
    std::optional<uint32_t> firstEmpty;
    std::vector<Move> expected;
  };
  // Root and None are different receivers. Unlimited, a hotbar item stays when dropped on Root and
  // is cleared on None; limited, Root throws the stack out and None does nothing. Main drags go by
  // the grid index (3 gives 13) although the stack's own index is 4, while search drags use that
  // index and give 14.
  const std::vector<Case> vecCases = {
      {"catalogue item onto hotbar slot 3",
       false,
       Grid::Main,
       12,
       Grid::Hotbar,
       3,
       true,
       part,
       {},
       {setBar(3, kPart)}},
      {"hotbar item onto the catalogue empties the slot",
       false,
       Grid::Hotbar,
       2,
       Grid::Main,
       5,
       true,
       part,
       {},
       {setBar(2, Uuid())}},
      {"hotbar item over the window's background stays",
       false,
       Grid::Hotbar,
       2,
       Grid::Root,
       -1,
       true,
       part,
       {},
       {}},
      {"hotbar item dropped nowhere leaves the hotbar",
       false,
       Grid::Hotbar,
       2,
       Grid::None,
       -1,
       false,
       part,
       {},
       {setBar(2, Uuid())}},
      {"hotbar to hotbar trades the slots",
       false,
       Grid::Hotbar,
       1,
       Grid::Hotbar,
       6,
       true,
       part,
       {},
       {mv(1, 6, 1)}},
      {"hotbar onto the search results empties the slot",
       false,
       Grid::Hotbar,
       4,
       Grid::Search,
       0,
       false,
       part,
       {},
       {setBar(4, Uuid())}},
      {"search result onto hotbar slot 9",
       false,
       Grid::Search,
       0,
       Grid::Hotbar,
       9,
       true,
       part,
       {},
       {setBar(9, kPart)}},
      {"catalogue to catalogue changes nothing", false, Grid::Main, 1, Grid::Main, 2, true, part, {}, {}},
      {"a hotbar index past the row moves nothing",
       false,
       Grid::Main,
       1,
       Grid::Hotbar,
       10,
       true,
       part,
       {},
       {}},
      {"a drop between hotbar cells moves nothing",
       false,
       Grid::Main,
       1,
       Grid::Hotbar,
       -1,
       false,
       part,
       {},
       {}},
      {"mod item onto the hotbar outside the mod-tab modes",
       false,
       Grid::Mod,
       0,
       Grid::Hotbar,
       0,
       true,
       part,
       {},
       {}},
      {"limited: inventory slot onto hotbar slot",
       true,
       Grid::Main,
       3,
       Grid::Hotbar,
       0,
       true,
       stack,
       {},
       {mv(13, 0, 9)}},
      {"limited: inventory to inventory",
       true,
       Grid::Main,
       3,
       Grid::Main,
       7,
       true,
       stack,
       {},
       {mv(13, 17, 9)}},
      {"limited: inventory stack thrown out",
       true,
       Grid::Main,
       3,
       Grid::Root,
       -1,
       true,
       stack,
       {},
       {drp(13, 9)}},
      {"limited: hotbar stack thrown out",
       true,
       Grid::Hotbar,
       5,
       Grid::Root,
       -1,
       true,
       stack,
       {},
       {drp(5, 9)}},
      {"limited: hotbar onto the inventory grid",
       true,
       Grid::Hotbar,
       5,
       Grid::Main,
       2,
       true,
       stack,
       {},
       {mv(5, 12, 9)}},
      {"limited: hotbar between inventory cells goes nowhere",
       true,
       Grid::Hotbar,
       5,
       Grid::Main,
       -1,
       false,
       stack,
       {},
       {}},
      {"limited: hotbar onto the results goes to the first empty slot",
       true,
       Grid::Hotbar,
       5,
       Grid::Search,
       -1,
       false,
       stack,
       21u,
       {mv(5, 21, 9)}},
      {"limited: hotbar onto the results with no empty slot",
       true,
       Grid::Hotbar,
       5,
       Grid::Search,
       -1,
       false,
       stack,
       {},
       {}},
      {"limited: search result onto the hotbar",
       true,
       Grid::Search,
       0,
       Grid::Hotbar,
       2,
       true,
       stack,
       {},
       {mv(14, 2, 9)}},
      {"limited: search result thrown out",
       true,
       Grid::Search,
       0,
       Grid::Root,
       -1,
       true,
       stack,
       {},
       {drp(14, 9)}},
      {"limited: nothing dropped nowhere", true, Grid::Hotbar, 5, Grid::None, -1, false, stack, {}, {}},
  };
  for (const Case& c : vecCases) {
    DropCase d;
    d.bLimited = c.bLimited;
    d.eSender = c.eSender;
    d.iSender = c.iSender;
    d.eReceiver = c.eReceiver;
    d.iReceiver = c.iReceiver;
    d.bAccepted = c.bAccepted;
    d.sender = c.sender;
    d.uQuantity = c.sender.uQuantity;
    // This value is already a slot number, not a grid index: 21 comes out as the destination
    // unchanged, without the ten hotbar slots being added.
    d.firstEmptyInventorySlot = c.firstEmpty;
    const std::vector<Move> vecGot = planDrop(d);
    EXPECT_EQ(vecGot, c.expected) << c.szName << ": " << describe(vecGot);
  }
  // A search result dropped on another goes to that entry's slot.
  DropCase onto;
  // Both ends come from the entries' own inventory indices, 4 + 10 = 14 and 8 + 10 = 18. The
  // receiver's position 1 in the results plays no part.
  onto.bLimited = true;
  onto.eSender = onto.eReceiver = Grid::Search;
  onto.iSender = 0;
  onto.iReceiver = 1;
  onto.sender = stack;
  onto.uQuantity = 9;
  onto.receiverEntry = ItemData{kBlock, -1, 3, 8};
  EXPECT_EQ(planDrop(onto), std::vector<Move>{mv(14, 18, 9)});
  // Reuses the same drop with the mode switched. The hotbar slot is now the receiver index 1, and
  // the item is set with quantity 1 and index 0, not with the stack's 9 and 4.
  onto.bModTabMode = true;
  onto.bLimited = false;
  onto.eSender = Grid::Mod;
  onto.eReceiver = Grid::Hotbar;
  EXPECT_EQ(planDrop(onto), std::vector<Move>{setBar(1, kBlock)});
}

// The half is rounded up: 9 gives 5 and 8 gives 4. Taking one from an empty stack gives 0, so a
// drag cannot create an item.
TEST(InventoryMoves, TheMouseButtonTakesAllOneOrTheLargerHalfOnlyWithTheLimitedInventory) {
  EXPECT_EQ(dragQuantity(9, 0, true), 9u);
  EXPECT_EQ(dragQuantity(9, 1, true), 1u);
  EXPECT_EQ(dragQuantity(9, 2, true), 5u);
  EXPECT_EQ(dragQuantity(8, 2, true), 4u);
  EXPECT_EQ(dragQuantity(9, 1, false), 9u);
  EXPECT_EQ(dragQuantity(0, 1, true), 0u);
}

TEST(InventoryMoves, AShiftClickFillsTheFirstFreeHotbarSlotOrTopsUpAStackOfTheSameItem) {
  const ItemData none;
  const ItemData part{kPart, -1, 1, 0};
  const ItemData block{kBlock, -1, 5, 0};
  // One QuickCase is changed step by step through the whole test, so a field set earlier still
  // holds later. Moving or removing a block changes the input of those after it.
  QuickCase c;
  c.eGrid = Grid::Main;
  c.uIndex = 7;
  c.item = part;
  c.uQuantity = 1;
  c.vecHotbar = {block, block, none, none, none, none, none, none, none, none};
  EXPECT_EQ(planQuickMove(c), setBar(2, kPart)) << "the first empty slot of the row";
  c.vecHotbar.assign(10, block);
  EXPECT_EQ(planQuickMove(c), std::nullopt) << "a full row takes nothing";
  c.eGrid = Grid::Hotbar;
  c.uIndex = 4;
  EXPECT_EQ(planQuickMove(c), setBar(4, Uuid())) << "unlimited: a hotbar click empties the slot";
  // The row has indices 0 to 9, so 10 is the first one past it and yields no move.
  c.uIndex = 10;
  EXPECT_EQ(planQuickMove(c), std::nullopt);

  // Limited: a hotbar stack tops up an inventory stack of the same item before an empty slot.
  c.bLimited = true;
  // Index 0 holds another item, index 1 is empty, index 2 is a full block stack and index 3 has
  // room for 7. The top-up wins over the earlier empty slot, and index 3 becomes slot 13.
  c.uIndex = 3;
  c.item = block;
  c.uQuantity = 5;
  c.vecInventory = {part, none, block, block};
  c.vecInventoryRoom = {0, 20, 0, 7};
  EXPECT_EQ(planQuickMove(c), mv(3, 13, 5))
      << "the block stack with room, not the full one or the empty slot";
  // With no room left in either block stack, the empty index 1 is taken, which is slot 11.
  c.vecInventoryRoom = {0, 20, 0, 0};
  EXPECT_EQ(planQuickMove(c), mv(3, 11, 5)) << "else the first empty slot";
  // No stack of the same item and no empty slot leaves no target, so the result is nullopt and not
  // a move of quantity 0.
  c.vecInventory = {part};
  c.vecInventoryRoom = {0};
  EXPECT_EQ(planQuickMove(c), std::nullopt);
  // Limited: an inventory stack (grid index 2 = slot 12) to the hotbar.
  c.eGrid = Grid::Main;
  // Hotbar slot 1 has room for 3, yet the move asks for all 5: any room makes the stack a target,
  // and the quantity is not cut down to fit.
  c.uIndex = 2;
  c.vecHotbar = {part, block, none, none, none, none, none, none, none, none};
  c.vecHotbarRoom = {0, 3, 20, 20, 20, 20, 20, 20, 20, 20};
  EXPECT_EQ(planQuickMove(c), mv(12, 1, 5));
  // A search result moves from its own inventory index.
  c.eGrid = Grid::Search;
  // The grid index is still 2 from the step above. The source is slot 16 and not 12, which shows
  // that the item's own index 6 is used.
  c.item.uIndex = 6;
  EXPECT_EQ(planQuickMove(c), mv(16, 1, 5));
}

} // namespace

} // namespace inventory_moves_test
