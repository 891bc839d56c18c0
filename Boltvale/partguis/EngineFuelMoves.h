#pragma once
// What a drag or a Shift-click between the engine window's fuel slot and its copy of the hotbar asks
// of the host, as plain data: the transaction of container actions to queue, or nothing. The window
// reads the two containers as the client knows them and queues the plan; the host checks and
// applies it, and the window redraws when the containers' revisions change.
//
// The hotbar copy stands for the player's container P (slots 0-9 are the hotbar with the limited
// inventory), the fuel slot for slot 0 of the part's fuel container. Without a limited inventory a
// drag moves nothing (the creative hotbar holds item kinds, not items), and a Shift-click only takes
// from or adds to a container that is neither P nor the catalogue (container 0).
#include "Boltvale/items/ItemFilter.h"
#include "network/ContainerTransactionRecord.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace EngineFuelMoves {

using Actions = std::vector<ContainerAction>;

// A drag's end: source S and target T (their ids; -1 for one that does not exist), the slots, the
// dragged entry and the entry under the pointer, the dragged quantity, the most the target slot
// takes of the item (the smaller of T's stack size and the item's) and whether T has an item
// filter list that lacks the dragged item.
struct DropCase {
  bool bLimited = false;
  int32_t iSource = -1;
  uint32_t uSourceSlot = 0;
  int32_t iTarget = -1;
  uint32_t uTargetSlot = 0;
  ItemData dragged;
  ItemData target;
  uint32_t uDragQuantity = 0;
  uint32_t uTargetMax = 0;
  bool bFilterLacksItem = false;
};

// The transaction to queue (without a limited inventory an empty one); nothing for a drop that
// changes nothing.
std::optional<Actions> planDrop(const DropCase& drop);

// A Shift-click on a cell. From the fuel slot: S the fuel container, T = P, uRoom the hotbar's room
// for the item (the sum over slots 0-9); from the hotbar copy: S = P, T the fuel container.
struct QuickCase {
  bool bLimited = false;
  bool bFromFuelSlot = false;
  int32_t iPlayer = -1;
  int32_t iSource = -1;
  uint32_t uSlot = 0;
  int32_t iTarget = -1;
  // The target accepts the source's item at the slot.
  bool bTargetAccepts = true;
  ItemData item;
  // What the source slot holds now.
  uint32_t uSourceQuantity = 0;
  uint32_t uRoom = 0;
  // 0 left, 1 right, 2 middle.
  int32_t iMouseButton = 0;
  bool bPress = true;
  bool bShift = true;
  bool bDragging = false;
};

// The transaction to queue (the release sound plays with it); nothing when the click moves nothing.
std::optional<Actions> planQuickMove(const QuickCase& quick);

// How many items a drag carries from a stack: all, with the limited inventory one for the right
// button and the larger half for the middle one.
uint32_t dragQuantity(uint32_t uStack, int32_t iMouseButton, bool bLimited);

} // namespace EngineFuelMoves
