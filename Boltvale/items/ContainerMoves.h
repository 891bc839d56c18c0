#pragma once
// What a drag, a Shift-click, the take-all button or an entered amount in a container window asks
// of the host, as plain data: the container each of the window's three grids stands for, the slot a
// grid index names, and the container transaction (or drop-item request) that follows. The window
// builds the case from its grids and the containers it reads on the client and queues the plan; the
// host checks and applies it, and nothing changes on the client until its update comes back.
//
// Without a limited inventory a grid set to the player's own container (or to container 0) shows
// the catalogue (container 0), an endless source: items taken from it are added to the target, items
// dropped onto it or onto the player's hotbar row are only taken from their source.
#include "Boltvale/items/ItemFilter.h"
#include "network/ContainerTransactionRecord.h"
#include "network/RequestRecords.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace ContainerMoves {

constexpr int32_t kNone = -1;
constexpr int32_t kCatalogue = 0;
constexpr uint32_t kHotbarSize = 10;

enum class Grid { None, Upper, Lower, Hotbar, Root };

// The window's state the rules read: the game-wide inventory mode, the player's container id (P,
// -1 while it has none), the ids the grids were set to (-1 for none) and the current hotbar row.
struct Window {
  bool bLimited = false;
  int32_t iPlayer = kNone;
  int32_t iUpper = kNone;
  int32_t iLower = kNone;
  uint32_t uRow = 0;
};

// The hotbar grid is used while one of the grids is the player's container or the catalogue.
bool showsHotbar(const Window& window);
// The container a grid stands for; kNone for none.
int32_t containerForGrid(const Window& window, Grid eGrid);
// The container slot of a grid index: past the hotbar for the player's own container with the
// limited inventory, in the current row for the hotbar without it.
uint32_t gridIndexToSlot(const Window& window, Grid eGrid, uint32_t uIndex);

// The actions the rules build, as the host's transaction reads them: a swap of two slots (kind 1),
// a move of a quantity of an item between two slots (kind 7, not strict), and an action on one slot
// of one container with an item and a quantity (spend from a slot 6, collect 2, into a slot 4, ...).
ContainerAction swapAction(int32_t iFrom, uint32_t uFrom, int32_t iTo, uint32_t uTo);
ContainerAction moveAction(int32_t iFrom, uint32_t uFrom, int32_t iTo, uint32_t uTo, const ItemData& item,
                           uint32_t uQuantity);
ContainerAction slotAction(uint8_t uType, int32_t iContainer, uint32_t uSlot, const Uuid& item,
                           int32_t iInstance, uint32_t uQuantity, bool bStrict);
// Kind 8: the whole stack of a slot into another container, wherever it fits there.
ContainerAction moveSlotAction(int32_t iFrom, uint32_t uFrom, int32_t iTo);

// How many items a drag with a mouse button (0 left, 1 right, 2 middle) carries of a stack: all,
// except with the limited inventory one (right) or the larger half (middle).
uint32_t dragQuantity(uint32_t uStack, int32_t iMouseButton, bool bLimited);

// What the window does for a gesture. bQueue: a container transaction of vecActions is queued (also
// with none); bDrop: the drop-item request; bAskAmount: the amount is asked for (at once as "1" when
// bAmountAtOnce) and then amountAction fills the target slot.
struct Plan {
  bool bQueue = false;
  std::vector<ContainerAction> vecActions;
  bool bDrop = false;
  DropFromSlotRecord drop;
  bool bAskAmount = false;
  bool bAmountAtOnce = false;
  int32_t iAmountContainer = kNone;
  uint16_t uAmountSlot = 0;
  ItemData amountItem;
  // Without a limited inventory: hotbar cells of the current row that get an item kind (index, kind).
  std::vector<std::pair<uint32_t, Uuid>> vecHotbarSets;
  // The release sound plays.
  bool bSound = false;
};

// A drag's end. The containers are the ones containerForGrid names, their existence as the client
// sees it; the target entry is the item shown at the receiver index (empty for none).
struct DropCase {
  Window window;
  bool bChallengeBuilder = false;
  Grid eSender = Grid::None;
  uint32_t uSenderIndex = 0;
  Grid eReceiver = Grid::None;
  // kNone when the pointer was not over a cell.
  int32_t iReceiverIndex = kNone;
  bool bUpperExists = false;
  bool bLowerExists = false;
  bool bSourceExists = false;
  bool bTargetExists = false;
  ItemData dragged;
  ItemData target;
  uint32_t uDragQuantity = 0;
  // The smaller of the target container's stack size and the item's.
  uint32_t uTargetMax = 0;
  bool bTargetAccepts = true;
  // The item stacks (its stack size is 2 or more).
  bool bItemStacks = true;
};

Plan planDrop(const DropCase& drop);

// A Shift-click on a cell: the clicked grid and index, the item and quantity of its slot, the
// mouse button, and whether the other grid's container exists and accepts the item.
struct QuickCase {
  Window window;
  Grid eGrid = Grid::None;
  uint32_t uIndex = 0;
  bool bUpperExists = false;
  bool bLowerExists = false;
  bool bSourceExists = false;
  bool bTargetExists = false;
  bool bTargetAccepts = true;
  ContainerItemRef item; // uuid, instance (uA), quantity (uFirst)
  int32_t iMouseButton = 0;
};

// The target grid of a Shift-click on a grid.
Grid quickTarget(const Window& window, Grid eGrid);
Plan planQuickMove(const QuickCase& quick);

// Everything of the upper container into the lower one; nothing without both.
Plan planTakeAll(int32_t iUpperContainer, int32_t iLowerContainer);

// The most an entered amount asks for: a transaction carries its quantity in 16 bits.
constexpr uint16_t kMaxEnteredAmount = 0xFFFF;
// The entered amount: the digits the text starts with (after leading blanks and a '+'; what
// follows is ignored), at most kMaxEnteredAmount. Empty for a text that starts with no digit (a
// minus sign included) or amounts to 0: nothing is to be added then.
std::optional<uint16_t> parseAmount(const std::string& sText);
// The transaction that adds the amount to the captured slot (the rest anywhere in the container).
ContainerAction amountAction(int32_t iContainer, uint16_t uSlot, const ItemData& item, uint16_t uAmount);

} // namespace ContainerMoves
