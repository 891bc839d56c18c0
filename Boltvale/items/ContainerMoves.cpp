/*
 * Turns the end of a drag, a Shift-click, a take-all or a typed amount into plain data and touches
 * no container or widget itself. planDrop and planQuickMove map grids to containers with
 * containerForGrid, return early when something needed is missing, then map indices to slots and
 * choose actions by inventory mode. The builders near the top fill the ContainerAction fields, and
 * all of them go through setFirst. Nothing is kept between calls, so the same case gives the same
 * plan.
 */
#include "Boltvale/items/ContainerMoves.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <limits>

namespace ContainerMoves {

namespace {

// The same bits as an instance id of -1 cast to unsigned, so both ways of writing "no instance"
// match.
constexpr uint32_t kNoInstance = 0xFFFFFFFFu;

// Caps instead of truncating: 70000 becomes 65535, where a bare cast would give 4464.
uint16_t wireQuantity(uint32_t uQuantity) { return uint16_t(std::min<uint32_t>(uQuantity, 0xFFFFu)); }

// The first place of an action: container and slot, and the item with its quantity.
void setFirst(ContainerAction& action, int32_t iContainer, uint32_t uSlot, const Uuid& item,
              int32_t iInstance, uint32_t uQuantity) {
  action.a.uB = uint32_t(iContainer);
  action.a.uSecond = uint16_t(uSlot);
  action.a.uuid = item;
  action.a.uA = uint32_t(iInstance);
  action.a.uFirst = wireQuantity(uQuantity);
}

// The second place: container and slot, no item.
void setSecond(ContainerAction& action, int32_t iContainer, uint32_t uSlot) {
  action.b.uB = uint32_t(iContainer);
  action.b.uSecond = uint16_t(uSlot);
  action.b.uA = kNoInstance;
}

} // namespace

ContainerAction swapAction(int32_t iFrom, uint32_t uFrom, int32_t iTo, uint32_t uTo) {
  ContainerAction action;
  action.uType = 1;
  setFirst(action, iFrom, uFrom, Uuid(), -1, 0);
  setSecond(action, iTo, uTo);
  return action;
}

ContainerAction moveAction(int32_t iFrom, uint32_t uFrom, int32_t iTo, uint32_t uTo, const ItemData& item,
                           uint32_t uQuantity) {
  ContainerAction action;
  action.uType = 7;
  setFirst(action, iFrom, uFrom, item.uuid, item.iInstanceId, uQuantity);
  setSecond(action, iTo, uTo);
  return action;
}

ContainerAction slotAction(uint8_t uType, int32_t iContainer, uint32_t uSlot, const Uuid& item,
                           int32_t iInstance, uint32_t uQuantity, bool bStrict) {
  ContainerAction action;
  action.uType = uType;
  setFirst(action, iContainer, uSlot, item, iInstance, uQuantity);
  action.b.uA = kNoInstance;
  action.bFlag = bStrict;
  return action;
}

ContainerAction moveSlotAction(int32_t iFrom, uint32_t uFrom, int32_t iTo) {
  ContainerAction action;
  action.uType = 8;
  setFirst(action, iFrom, uFrom, Uuid(), -1, 0);
  setSecond(action, iTo, 0);
  return action;
}

namespace {

bool isPlayersOrCatalogue(const Window& window, int32_t iId) {
  return iId == window.iPlayer || iId == kCatalogue;
}

// The limited inventory's rule (and the challenge builder's inside one container): a swap when the
// target is full or holds another item, else a move unless the stack goes back where it was.
void moveOrSwap(Plan& plan, int32_t iS, uint32_t uS, int32_t iT, uint32_t uT, const DropCase& drop,
                bool bOther) {
  // With a maximum of 10, a target holding 10 of the same item gives a swap and one holding 4
  // gives a move. The move asks for the full dragged quantity even if that exceeds the room left;
  // no room is computed here.
  if (drop.target.uQuantity == drop.uTargetMax || bOther)
    plan.vecActions.push_back(swapAction(iS, uS, iT, uT));
  else if (iS != iT || uS != uT)
    plan.vecActions.push_back(moveAction(iS, uS, iT, uT, drop.dragged, drop.uDragQuantity));
}

} // namespace

bool showsHotbar(const Window& window) {
  return window.iPlayer == window.iUpper || window.iPlayer == window.iLower || window.iUpper == kCatalogue ||
         window.iLower == kCatalogue;
}

int32_t containerForGrid(const Window& window, Grid eGrid) {
  const auto replaced = [&](int32_t iId) {
    // The kNone test matters while the player has no container: both ids are then -1, and an unset
    // grid would turn into the catalogue.
    return !window.bLimited && iId != kNone && iId == window.iPlayer ? kCatalogue : iId;
  };
  switch (eGrid) {
  case Grid::Upper:
    return replaced(window.iUpper);
  case Grid::Lower:
    return replaced(window.iLower);
  case Grid::Hotbar:
    if (!showsHotbar(window)) return kNone;
    // The id is returned without the catalogue replacement, which lets planDrop tell the player's
    // hotbar from a grid that shows the catalogue.
    return window.iLower == window.iPlayer ? window.iLower : window.iUpper;
  default:
    return kNone;
  }
}

uint32_t gridIndexToSlot(const Window& window, Grid eGrid, uint32_t uIndex) {
  switch (eGrid) {
  case Grid::Upper:
    // Index 3 is slot 13 here, because slots 0 to 9 belong to the hotbar grid.
    return window.bLimited && window.iUpper == window.iPlayer ? uIndex + kHotbarSize : uIndex;
  case Grid::Lower:
    return window.bLimited && window.iLower == window.iPlayer ? uIndex + kHotbarSize : uIndex;
  case Grid::Hotbar:
    // Row 2 and index 3 give slot 23; with the limited inventory the row is ignored and the slot
    // is 3.
    return window.bLimited ? uIndex : uIndex + window.uRow * kHotbarSize;
  default:
    return uIndex;
  }
}

uint32_t dragQuantity(uint32_t uStack, int32_t iMouseButton, bool bLimited) {
  if (!bLimited) return uStack;
  if (iMouseButton == 1) return std::min<uint32_t>(uStack, 1);
  // Rounds up: a stack of 5 gives 3, a stack of 1 gives 1 and an empty one 0.
  if (iMouseButton == 2) return (uStack + 1) / 2;
  return uStack;
}

Plan planDrop(const DropCase& drop) {
  Plan plan;
  const Window& window = drop.window;
  const int32_t iS = containerForGrid(window, drop.eSender);
  if (drop.eReceiver == Grid::None) return plan;
  if (drop.eReceiver == Grid::Root) {
    // Thrown out of the window: only counted items leave as loot.
    if (!window.bLimited || iS == kNone || !drop.bSourceExists) return plan;
    plan.bSound = true;
    plan.bDrop = true;
    plan.drop = DropFromSlotRecord{uint32_t(iS), gridIndexToSlot(window, drop.eSender, drop.uSenderIndex),
                                   drop.uDragQuantity};
    return plan;
  }
  const int32_t iT = containerForGrid(window, drop.eReceiver);
  // A release between the cells of a grid names no slot: it changes nothing.
  if (!drop.bUpperExists || !drop.bLowerExists || iS == kNone || iT == kNone || !drop.bSourceExists ||
      !drop.bTargetExists || drop.iReceiverIndex < 0)
    return plan;
  // Set before the acceptance test, so a drop the target refuses still sounds but queues nothing.
  plan.bSound = true;
  const uint32_t uS = gridIndexToSlot(window, drop.eSender, drop.uSenderIndex);
  const uint32_t uT = gridIndexToSlot(window, drop.eReceiver, uint32_t(drop.iReceiverIndex));
  // An empty target does not count as another item. The same uuid with a different instance id
  // does, so two such stacks are not merged.
  const bool bOther = !drop.target.uuid.isNil() && !(drop.target.uuid == drop.dragged.uuid &&
                                                     drop.target.iInstanceId == drop.dragged.iInstanceId);
  if (!drop.dragged.uuid.isNil() && !drop.bTargetAccepts) return plan;
  plan.bQueue = true;
  if (window.bLimited) {
    moveOrSwap(plan, iS, uS, iT, uT, drop, bOther);
    return plan;
  }
  // The creative hotbar holds item kinds: a drop onto it sets the kind there (a swap from another
  // hotbar cell), and takes nothing from the catalogue.
  const bool bOntoHotbar = drop.eReceiver == Grid::Hotbar;
  if (bOntoHotbar) {
    // The cast cannot wrap, since negative indices returned above. Dragging cell 2 onto cell 5
    // sets 5 to the dragged kind and then 2 to the kind 5 held, which is nil if 5 was empty.
    plan.vecHotbarSets.emplace_back(uint32_t(drop.iReceiverIndex), drop.dragged.uuid);
    if (drop.eSender == Grid::Hotbar && drop.uSenderIndex != uint32_t(drop.iReceiverIndex))
      plan.vecHotbarSets.emplace_back(drop.uSenderIndex, drop.target.uuid);
  }
  // No action is built yet, as the endless source sets no quantity: container, slot and item are
  // captured in the plan until the amount is known.
  if (iS == kCatalogue && iT != kCatalogue && !bOntoHotbar) {
    plan.bAskAmount = true;
    plan.bAmountAtOnce = !drop.bItemStacks;
    plan.iAmountContainer = iT;
    plan.uAmountSlot = uint16_t(uT);
    plan.amountItem = drop.dragged;
    return plan;
  }
  if (drop.bChallengeBuilder && drop.eSender == Grid::Upper && drop.eReceiver == Grid::Upper &&
      iS != kCatalogue) {
    moveOrSwap(plan, iS, uS, iT, uT, drop, bOther);
    return plan;
  }
  // From here a transfer has up to two halves, a spend (6) from a real source and an add (4) to a
  // real target. Chest to chest with the same item gives both in that order, chest to catalogue
  // only the spend, hotbar to chest only the add, and catalogue to hotbar neither.
  if (iS == window.iPlayer) {
    // Items on the player's hotbar are not used up.
  } else if (bOther && !isPlayersOrCatalogue(window, iT)) {
    plan.vecActions.push_back(swapAction(iS, uS, iT, uT));
    return plan;
  } else if (iS != kCatalogue) {
    plan.vecActions.push_back(
        slotAction(6, iS, uS, drop.dragged.uuid, drop.dragged.iInstanceId, drop.uDragQuantity, true));
  }
  if (!isPlayersOrCatalogue(window, iT))
    plan.vecActions.push_back(
        slotAction(4, iT, uT, drop.dragged.uuid, drop.dragged.iInstanceId, drop.uDragQuantity, true));
  return plan;
}

Grid quickTarget(const Window& window, Grid eGrid) {
  switch (eGrid) {
  case Grid::Hotbar:
    return window.iLower == window.iPlayer ? Grid::Upper : Grid::Lower;
  case Grid::Upper:
    return Grid::Lower;
  case Grid::Lower:
    return Grid::Upper;
  default:
    return Grid::None;
  }
}

Plan planQuickMove(const QuickCase& quick) {
  Plan plan;
  const Window& window = quick.window;
  const int32_t iS = containerForGrid(window, quick.eGrid);
  const int32_t iT = containerForGrid(window, quickTarget(window, quick.eGrid));
  // Unlike in planDrop, a target that refuses the item ends the gesture here without a sound.
  if (!quick.bUpperExists || !quick.bLowerExists || iS == kNone || iT == kNone || !quick.bSourceExists ||
      !quick.bTargetExists || !quick.bTargetAccepts || quick.item.uuid.isNil())
    return plan;
  const uint32_t uS = gridIndexToSlot(window, quick.eGrid, quick.uIndex);
  uint32_t uQuantity = quick.item.uFirst;
  // Passing true applies the button rule even without a limited inventory, because a real
  // container's items are counted: a right click on a chest stack of 8 gives 1. The catalogue and
  // the hotbar keep the full quantity.
  if (window.bLimited || !isPlayersOrCatalogue(window, iS))
    uQuantity = dragQuantity(uQuantity, quick.iMouseButton, true);
  plan.bSound = true;
  plan.bQueue = true;
  const int32_t iInstance = int32_t(quick.item.uA);
  if (window.bLimited) {
    plan.vecActions.push_back(moveSlotAction(iS, uS, iT));
    return plan;
  }
  if (!isPlayersOrCatalogue(window, iS))
    plan.vecActions.push_back(slotAction(6, iS, uS, quick.item.uuid, iInstance, uQuantity, true));
  if (!isPlayersOrCatalogue(window, iT)) {
    ContainerAction action = slotAction(2, iT, 0, quick.item.uuid, iInstance, uQuantity, true);
    plan.vecActions.push_back(action);
  }
  return plan;
}

Plan planTakeAll(int32_t iUpperContainer, int32_t iLowerContainer) {
  Plan plan;
  if (iUpperContainer == kNone || iLowerContainer == kNone) return plan;
  ContainerAction action;
  action.uType = 9;
  setFirst(action, iUpperContainer, 0, Uuid(), -1, 0);
  setSecond(action, iLowerContainer, 0);
  plan.bQueue = true;
  plan.vecActions.push_back(action);
  return plan;
}

std::optional<uint16_t> parseAmount(const std::string& sText) {
  size_t u = 0;
  while (u < sText.size() && (sText[u] == ' ' || sText[u] == '\t'))
    ++u;
  if (u < sText.size() && sText[u] == '+') ++u;
  uint32_t uValue = 0;
  bool bDigit = false;
  for (; u < sText.size() && sText[u] >= '0' && sText[u] <= '9'; ++u) {
    bDigit = true;
    // Clamping at each digit keeps the 32-bit product from overflowing, as it is at most 65535 *
    // 10 + 9. "70000" ends as 65535, and further digits leave it there.
    uValue = std::min<uint32_t>(uValue * 10 + uint32_t(sText[u] - '0'), kMaxEnteredAmount);
  }
  if (!bDigit || uValue == 0) return std::nullopt;
  return uint16_t(uValue);
}

ContainerAction amountAction(int32_t iContainer, uint16_t uSlot, const ItemData& item, uint16_t uAmount) {
  // The quantity is passed as 0 and written directly below, as uAmount already has the field's
  // 16-bit width.
  ContainerAction action = slotAction(5, iContainer, uSlot, item.uuid, item.iInstanceId, 0, false);
  action.a.uFirst = uAmount;
  return action;
}

} // namespace ContainerMoves
