// The container window's rules as data: which container each grid stands for, the slot a grid
// index names, and the transaction (or drop request) each drag, Shift-click, take-all and entered
// amount becomes.
#include "Boltvale/items/ContainerMoves.h"
#include "Boltvale/items/ContainerGui2.h"
#include "Boltvale/net/Client2ServerEvents.h"
#include "gameplay/ContainerManager2.h"

#include <gtest/gtest.h>

#include <climits>
#include <optional>

#include <string>
#include <vector>

namespace container_moves_test {

namespace {

using ContainerMoves::amountAction;
using ContainerMoves::containerForGrid;
using ContainerMoves::dragQuantity;
using ContainerMoves::DropCase;
using ContainerMoves::Grid;
using ContainerMoves::gridIndexToSlot;
using ContainerMoves::kCatalogue;
using ContainerMoves::kNone;
using ContainerMoves::parseAmount;
using ContainerMoves::Plan;
using ContainerMoves::planDrop;
using ContainerMoves::planTakeAll;
using ContainerMoves::QuickCase;
using ContainerMoves::showsHotbar;
using ContainerMoves::Window;

// These two numbers are how the expected strings below name a place: "100:13" is slot 13 of the
// player's container and "7:5" is slot 5 of the chest. They must differ, or a move with its ends
// swapped would read the same.
constexpr int32_t kPlayer = 100;
constexpr int32_t kChest = 7;
// The describe function below knows just these two items by name, so a case that brings in a third
// would read "?" until it is added there.
const Uuid kWood = Uuid::fromString("df953d9c-234f-4ac2-af5e-f0490b223e71");
const Uuid kStone = Uuid::fromString("0603b36e-0bdb-4828-b90c-ff19abcdfe34");

// The ids after the flag are the player, the upper container and the lower one. Passing the player
// again as the lower one makes this the ordinary window of a chest above the player's own
// inventory. A case with another lower container has to spell the Window out.
Window chestWindow(bool bLimited, uint32_t uRow = 0) { return {bLimited, kPlayer, kChest, kPlayer, uRow}; }

// One action as a short text: type, first place (container:slot item quantity), second place, strict.
std::string describe(const ContainerAction& a) {
  // The container id is held unsigned, so it is cast back to int32_t to make a negative id print
  // as a negative number and not as one above four billion.
  std::string s = std::to_string(a.uType) + " " + std::to_string(int32_t(a.a.uB)) + ":" +
                  std::to_string(a.a.uSecond) + " ";
  // A nil item prints as "-", which is how swaps, whole-stack sends and take-all look, since those
  // name places and no item. An item that is neither nil nor known prints "?", so a wrong id fails
  // the comparison visibly.
  s += a.a.uuid == kWood ? "wood" : a.a.uuid == kStone ? "stone" : a.a.uuid.isNil() ? "-" : "?";
  s += " x" + std::to_string(a.a.uFirst);
  // Of the types met in these tests, 1, 7, 8 and 9 have a destination. For another type the second
  // place is left out of the text, so a stray value there would go unnoticed.
  if (a.uType == 1 || a.uType == 7 || a.uType == 8 || a.uType == 9)
    s += " > " + std::to_string(int32_t(a.b.uB)) + ":" + std::to_string(a.b.uSecond);
  if (a.bFlag) s += " strict";
  return s;
}

// Keeps the order of the actions, so the expected lists check order as well as content. A plan
// without actions gives an empty list, which the cases write as {}.
std::vector<std::string> describe(const Plan& plan) {
  std::vector<std::string> vec;
  for (const ContainerAction& a : plan.vecActions)
    vec.push_back(describe(a));
  return vec;
}

// The player's container holds the hotbar in slots 0-9 and the grid after it, so limited Lower
// index 0 is slot 10. The unlimited hotbar has rows of ten: row 2, index 4 is 2 * 10 + 4 = 24.
// With the limited window the row is ignored, and the same row and index give slot 4.
TEST(ContainerMoves, EachGridStandsForItsContainerAndItsIndicesNameSlots) {
  struct Case {
    const char* szName;
    Window window;
    Grid eGrid;
    uint32_t uIndex;
    int32_t iContainer;
    uint32_t uSlot;
    bool bHotbar;
  };
  const Case cases[] = {
      {"limited: the chest itself", chestWindow(true), Grid::Upper, 3, kChest, 3, true},
      {"limited: the player's grid starts past the hotbar", chestWindow(true), Grid::Lower, 0, kPlayer, 10,
       true},
      {"limited: the hotbar is slots 0-9", chestWindow(true, 2), Grid::Hotbar, 4, kPlayer, 4, true},
      {"unlimited: the player's grid shows the catalogue", chestWindow(false), Grid::Lower, 5, kCatalogue, 5,
       true},
      {"unlimited: the hotbar follows the row", chestWindow(false, 2), Grid::Hotbar, 4, kPlayer, 24, true},
      {"two chests: no hotbar", {true, kPlayer, kChest, 8, 0}, Grid::Hotbar, 0, kNone, 0, false},
      {"catalogue below: the hotbar stands for the upper one",
       {false, kPlayer, kChest, 0, 0},
       Grid::Hotbar,
       1,
       kChest,
       1,
       true},
      {"the root is no container", chestWindow(true), Grid::Root, 0, kNone, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.szName);
    EXPECT_EQ(containerForGrid(c.window, c.eGrid), c.iContainer);
    EXPECT_EQ(showsHotbar(c.window), c.bHotbar);
    // A grid without a container has no slot to name, so the 0 in the kNone rows is a filler and
    // is not compared.
    if (c.iContainer != kNone) {
      EXPECT_EQ(gridIndexToSlot(c.window, c.eGrid, c.uIndex), c.uSlot);
    }
  }
}

// Each row runs one DropCase through planDrop. The leading number of an expected action is its
// type: 7 moves a quantity between two places, 1 swaps two slots, 6 takes out of a container and 4
// puts into one. Types 6 and 4 name one place because the other end is the catalogue or the
// unlimited hotbar, where nothing is counted.
TEST(ContainerMoves, ADragsEndBecomesTheMoveSwapSpendOrCollectOfItsCase) {
  struct Case {
    const char* szName;
    DropCase drop;
    bool bQueue;
    std::vector<std::string> vecActions;
    bool bSound;
  };
  // Builds a drop in which nothing stands in the way: all four existence flags are set and the
  // target slot is left at its default. A case then changes the one thing it is about, so its
  // result can be put down to that change.
  const auto base = [](bool bLimited, Grid eFrom, uint32_t uFrom, Grid eTo, int32_t iTo, uint32_t uQuantity) {
    DropCase d;
    d.window = chestWindow(bLimited);
    d.eSender = eFrom;
    d.uSenderIndex = uFrom;
    d.eReceiver = eTo;
    d.iReceiverIndex = iTo;
    d.bUpperExists = d.bLowerExists = d.bSourceExists = d.bTargetExists = true;
    // The source stack is 20 in each case, while the dragged quantity is set apart from it, so a
    // row with quantity 1 shows that the action carries what was dragged and not the whole stack.
    d.dragged = {kWood, -1, 20, 0};
    d.uDragQuantity = uQuantity;
    d.uTargetMax = 64;
    return d;
  };
  // These variants differ in the target slot alone. Another item there means a swap. The same item
  // at 64 of 64 has no room and is swapped too, while 30 of 64 takes the dragged 20 and ends at
  // 50, so it stays a move.
  DropCase other = base(true, Grid::Lower, 1, Grid::Upper, 2, 20);
  other.target = {kStone, -1, 3, 0};
  DropCase full = base(true, Grid::Lower, 1, Grid::Upper, 2, 20);
  full.target = {kWood, -1, 64, 0};
  DropCase topUp = base(true, Grid::Lower, 1, Grid::Upper, 2, 20);
  topUp.target = {kWood, -1, 30, 0};
  DropCase refused = base(true, Grid::Lower, 1, Grid::Upper, 2, 20);
  refused.bTargetAccepts = false;
  DropCase noLower = base(true, Grid::Lower, 1, Grid::Upper, 2, 20);
  noLower.bLowerExists = false;
  // The window is replaced after base has built it: with container 8 below instead of the player,
  // the lower grid is a real chest and not the catalogue. That is why an unlimited drag here swaps
  // 7:0 with 8:4 instead of just taking the wood out.
  DropCase swapChests = base(false, Grid::Upper, 0, Grid::Lower, 4, 20);
  swapChests.window = {false, kPlayer, kChest, 8, 0};
  swapChests.target = {kStone, -1, 3, 0};
  // bQueue, the actions and bSound are separate answers. A stack put back in its own slot queues
  // with no action and still sounds, a refused item sounds without queueing, and a missing
  // container or a drop between cells does neither.
  const Case cases[] = {
      {"limited: into an empty chest slot",
       base(true, Grid::Lower, 3, Grid::Upper, 5, 1),
       true,
       {"7 100:13 wood x1 > 7:5"},
       true},
      {"limited: onto the same item with room", topUp, true, {"7 100:11 wood x20 > 7:2"}, true},
      {"limited: onto another item", other, true, {"1 100:11 - x0 > 7:2"}, true},
      {"limited: onto a full stack", full, true, {"1 100:11 - x0 > 7:2"}, true},
      {"limited: back where it came from", base(true, Grid::Upper, 4, Grid::Upper, 4, 20), true, {}, true},
      {"limited: chest to hotbar",
       base(true, Grid::Upper, 0, Grid::Hotbar, 9, 20),
       true,
       {"7 7:0 wood x20 > 100:9"},
       true},
      {"the target refuses the item", refused, false, {}, true},
      {"a grid's container is missing", noLower, false, {}, false},
      {"between the cells", base(true, Grid::Lower, 1, Grid::Upper, kNone, 20), false, {}, false},
      {"unlimited: chest onto the catalogue",
       base(false, Grid::Upper, 2, Grid::Lower, 0, 20),
       true,
       {"6 7:2 wood x20 strict"},
       true},
      {"unlimited: hotbar into the chest",
       base(false, Grid::Hotbar, 3, Grid::Upper, 6, 1),
       true,
       {"4 7:6 wood x1 strict"},
       true},
      {"unlimited: chest onto the hotbar",
       base(false, Grid::Upper, 2, Grid::Hotbar, 0, 20),
       true,
       {"6 7:2 wood x20 strict"},
       true},
      {"unlimited: chest onto another chest's other item", swapChests, true, {"1 7:0 - x0 > 8:4"}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.szName);
    const Plan plan = planDrop(c.drop);
    EXPECT_EQ(plan.bQueue, c.bQueue);
    EXPECT_EQ(describe(plan), c.vecActions);
    EXPECT_EQ(plan.bSound, c.bSound);
    // None of the rows leaves the window or starts in the catalogue, so neither a drop request nor
    // a question for the amount may appear in them.
    EXPECT_FALSE(plan.bDrop);
    EXPECT_FALSE(plan.bAskAmount);
  }
}

// Lower index 2 lies past the ten hotbar slots, so the request names slot 12, with the dragged 10
// and not the stack's 20. Throwing out is a request of its own, so bQueue stays false. The same
// drag with the unlimited window starts in the catalogue and yields neither a request nor a sound.
TEST(ContainerMoves, OutOfTheWindowOnlyCountedItemsAreThrownOut) {
  DropCase drop;
  drop.window = chestWindow(true);
  drop.eSender = Grid::Lower;
  drop.uSenderIndex = 2;
  drop.eReceiver = Grid::Root;
  drop.bSourceExists = true;
  drop.dragged = {kWood, -1, 20, 0};
  drop.uDragQuantity = 10;
  Plan plan = planDrop(drop);
  EXPECT_TRUE(plan.bDrop);
  EXPECT_EQ(plan.drop.uContainerId, uint32_t(kPlayer));
  EXPECT_EQ(plan.drop.uSlot, 12u);
  EXPECT_EQ(plan.drop.uQuantity, 10u);
  EXPECT_FALSE(plan.bQueue);
  drop.window.bLimited = false;
  plan = planDrop(drop);
  EXPECT_FALSE(plan.bDrop);
  EXPECT_FALSE(plan.bSound);
}

// The catalogue has no stack to take a number from, so the plan carries the target container and
// slot for the later answer and holds no action yet. bQueue is nevertheless true, so a caller must
// not take it as proof that there are actions. For an item that does not stack, bAmountAtOnce is
// set.
TEST(ContainerMoves, FromTheCatalogueTheAmountIsAskedUnlessTheItemDoesNotStack) {
  DropCase drop;
  drop.window = chestWindow(false);
  drop.eSender = Grid::Lower;
  drop.uSenderIndex = 8;
  drop.eReceiver = Grid::Upper;
  drop.iReceiverIndex = 3;
  drop.bUpperExists = drop.bLowerExists = drop.bSourceExists = drop.bTargetExists = true;
  drop.dragged = {kWood, -1, 1, 0};
  drop.uDragQuantity = 1;
  Plan plan = planDrop(drop);
  EXPECT_TRUE(plan.bAskAmount);
  EXPECT_FALSE(plan.bAmountAtOnce);
  EXPECT_EQ(plan.iAmountContainer, kChest);
  EXPECT_EQ(plan.uAmountSlot, 3u);
  EXPECT_TRUE(plan.bQueue);
  EXPECT_TRUE(plan.vecActions.empty());
  drop.bItemStacks = false;
  EXPECT_TRUE(planDrop(drop).bAmountAtOnce);
  // Onto the creative hotbar the kind is set there instead.
  drop.eReceiver = Grid::Hotbar;
  // The window is on row 0, so hotbar index 4 is also slot 4. The item still does not stack at
  // this point, and no amount is asked for either way.
  drop.iReceiverIndex = 4;
  plan = planDrop(drop);
  EXPECT_FALSE(plan.bAskAmount);
  // The size is asserted, not just expected, because the next lines index the first element and
  // would read past an empty vector.
  ASSERT_EQ(plan.vecHotbarSets.size(), 1u);
  EXPECT_EQ(plan.vecHotbarSets[0].first, 4u);
  EXPECT_EQ(plan.vecHotbarSets[0].second, kWood);
}

// Button 1 takes one and button 2 the larger half, so 7 gives 4 and leaves 3. Button 0 takes the
// whole stack. Where items are not counted the button is ignored and 7 stays 7.
TEST(ContainerMoves, DragQuantityFollowsTheButtonOnlyWhereItemsAreCounted) {
  EXPECT_EQ(dragQuantity(20, 1, true), 1u);
  EXPECT_EQ(dragQuantity(7, 2, true), 4u);
  EXPECT_EQ(dragQuantity(7, 0, true), 7u);
  EXPECT_EQ(dragQuantity(7, 1, false), 7u);
}

// Type 8 names the source slot and the other container with slot 0, no item and quantity 0, so the
// plan does not pick a landing slot, and the button makes no difference. Unlimited, the button
// counts on the way out of the chest (one of 5), but the catalogue sends all 5 even with button 1.
TEST(ContainerMoves, AShiftClickSendsTheStackToTheOtherGrid) {
  struct Case {
    const char* szName;
    Window window;
    Grid eGrid;
    uint32_t uIndex;
    int32_t iButton;
    bool bAccepts;
    std::vector<std::string> vecActions;
    bool bQueue;
  };
  const Case cases[] = {
      {"limited: chest slot to the player",
       chestWindow(true),
       Grid::Upper,
       4,
       1,
       true,
       {"8 7:4 - x0 > 100:0"},
       true},
      {"limited: hotbar to the chest",
       chestWindow(true),
       Grid::Hotbar,
       2,
       0,
       true,
       {"8 100:2 - x0 > 7:0"},
       true},
      {"unlimited: out of the chest, one with the right button",
       chestWindow(false),
       Grid::Upper,
       4,
       1,
       true,
       {"6 7:4 wood x1 strict"},
       true},
      {"unlimited: the catalogue into the chest",
       chestWindow(false),
       Grid::Lower,
       9,
       1,
       true,
       {"2 7:0 wood x5 strict"},
       true},
      {"the other container refuses the item", chestWindow(true), Grid::Upper, 4, 0, false, {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.szName);
    QuickCase quick;
    quick.window = c.window;
    quick.eGrid = c.eGrid;
    quick.uIndex = c.uIndex;
    quick.iMouseButton = c.iButton;
    quick.bUpperExists = quick.bLowerExists = quick.bSourceExists = quick.bTargetExists = true;
    quick.bTargetAccepts = c.bAccepts;
    quick.item.uuid = kWood;
    quick.item.uFirst = 5;
    // No using-declaration above brings in planQuickMove; it is found through the namespace of its
    // argument's type.
    const Plan plan = planQuickMove(quick);
    EXPECT_EQ(describe(plan), c.vecActions);
    EXPECT_EQ(plan.bQueue, c.bQueue);
  }
}

// One action covers the whole container: both slots are 0 and no item is named. If either side is
// kNone, nothing is queued.
TEST(ContainerMoves, TakeAllNeedsBothContainers) {
  EXPECT_FALSE(planTakeAll(kChest, kNone).bQueue);
  EXPECT_FALSE(planTakeAll(kNone, kPlayer).bQueue);
  EXPECT_EQ(describe(planTakeAll(kChest, kPlayer)), std::vector<std::string>{"9 7:0 - x0 > 100:0"});
}

TEST(ContainerMoves, AnEnteredAmountIsTheNumberItStartsWithUpToWhatATransactionCarries) {
  struct Case {
    const char* szText;
    std::optional<uint16_t> amount;
  };
  // No amount, a negative one or 0 gives nothing to send; a larger one than 16 bits hold asks for
  // the most, never for its low bits (70,000 was once 4,464 and -1 was 65,535).
  const Case cases[] = {{"12", 12},
                        {"+7", 7},
                        {"  42 apples", 42},
                        {"65535", 65535},
                        {"65536", 65535},
                        {"70000", 65535},
                        {"99999999999999999999999", 65535},
                        {"-1", std::nullopt},
                        {"  -3 apples", std::nullopt},
                        {"-2147483648", std::nullopt},
                        {"0", std::nullopt},
                        {"000", std::nullopt},
                        {"abc", std::nullopt},
                        {"+", std::nullopt},
                        {"", std::nullopt}};
  for (const Case& c : cases)
    EXPECT_EQ(parseAmount(c.szText), c.amount) << c.szText;
  // The entered amount replaces the quantity of the item passed in, which is 1 here. 65535 is the
  // largest value 16 bits hold.
  const ContainerAction action = amountAction(kChest, 3, {kWood, -1, 1, 0}, 65535);
  EXPECT_EQ(describe(action), "5 7:3 wood x65535");
}

// The pop-up's answer: a text with no amount sends nothing at all, any other one transaction of
// the clamped amount.
TEST(ContainerMoves, TheAmountPopUpSendsNothingForATextWithoutAnAmount) {
  // The window is handed neither of these objects, yet its transactions turn up in the queues, so
  // it reaches those by itself. Declaring both first means they exist before the window and are
  // destroyed after it.
  ContainerManager2 containers;
  containers.createContainer(kChest, 4, 256);
  Client2ServerEvents queues;
  ContainerGui2 window;
  const ItemData wood{kWood, -1, 1, 0};
  // The queues are not emptied between texts, so a transaction sent for one text would also fail
  // the checks of those after it. The first message to appear names the culprit.
  for (const char* szText : {"abc", "", "-1", "0"}) {
    window.onAmountEntered(szText, kChest, 1, wood);
    EXPECT_TRUE(queues.getQueuedContainerTransactions().empty()) << szText;
  }
  window.onAmountEntered("70000", kChest, 1, wood);
  // Both sizes are asserted because front() on an empty container is undefined. Together they also
  // show that one answer makes one transaction holding a single action.
  ASSERT_EQ(queues.getQueuedContainerTransactions().size(), 1u);
  ASSERT_EQ(queues.getQueuedContainerTransactions().front().size(), 1u);
  EXPECT_EQ(describe(queues.getQueuedContainerTransactions().front().front()), "5 7:1 wood x65535");
}

} // namespace

} // namespace container_moves_test
