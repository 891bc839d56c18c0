/*
 * Decides which inventory moves follow from a finished drag or a Shift-click. The functions keep
 * no state and touch no inventory: they read a case filled in by the caller and return moves as
 * plain data, with an empty result meaning that nothing is to be done. The limited mode moves real
 * stacks between container slots, while the unlimited mode only sets or clears hotbar slots. Main
 * grid and search indices are shifted by kInventoryStart to become container slots; hotbar indices
 * are used as they are.
 */
#include "Boltvale/items/InventoryMoves.h"

namespace InventoryMoves {

namespace {

// The quantity is left out on purpose of the comparison, but the instance id counts: two items of
// one kind with different instances do not stack.
bool sameItem(const ItemData& a, const ItemData& b) {
  return a.uuid == b.uuid && a.iInstanceId == b.iInstanceId;
}

Move move(uint32_t uFrom, uint32_t uTo, uint32_t uQuantity) {
  return {Kind::Move, uFrom, uTo, uQuantity, {}};
}

// The copy is reduced to one item at index 0, so a source grid's stack size and position do not
// travel with it. A nil item gets quantity 0, which is how a slot is cleared.
Move setHotbar(uint32_t uSlot, const ItemData& item) {
  ItemData one = item;
  one.uQuantity = item.uuid.isNil() ? 0 : 1;
  one.uIndex = 0;
  return {Kind::SetHotbar, 0, uSlot, one.uQuantity, one};
}

Move clearHotbar(uint32_t uSlot) { return setHotbar(uSlot, ItemData()); }

Move drop(uint32_t uFrom, uint32_t uQuantity) { return {Kind::Drop, uFrom, 0, uQuantity, {}}; }

} // namespace

uint32_t dragQuantity(uint32_t uStack, int32_t iMouseButton, bool bLimited) {
  if (!bLimited) return uStack;
  if (iMouseButton == 1) return uStack > 0 ? 1 : 0; // right
  // Rounding up gives the larger half: 5 yields 3, 1 yields 1 and an empty stack 0.
  if (iMouseButton == 2) return (uStack + 1) / 2;   // middle
  return uStack;
}

std::vector<Move> planDrop(const DropCase& d) {
  const bool bSlot = d.iReceiver >= 0;
  // A receiver of -1 turns into a huge number here, so r may be used only where bSlot holds. The
  // sender is covered by the check for negative values below.
  const uint32_t r = uint32_t(d.iReceiver), i = uint32_t(d.iSender), q = d.uQuantity;
  // Hotbar indices past the row are refused whatever the mode.
  if (d.eSender == Grid::Hotbar && d.iSender >= int32_t(kHotbarSize)) return {};
  if (d.eReceiver == Grid::Hotbar && d.iReceiver >= int32_t(kHotbarSize)) return {};
  if (d.iSender < 0) return {};
  switch (d.eSender) {
  case Grid::Hotbar:
    if (d.eReceiver == Grid::Hotbar && d.bAccepted && bSlot) return {move(i, r, q)};
    if (d.eReceiver == Grid::Hotbar) return {};
    if (d.eReceiver == Grid::Main) {
      if (!d.bLimited) return {clearHotbar(i)};
      // A drop between the cells goes to no slot.
      return bSlot ? std::vector<Move>{move(i, r + kInventoryStart, q)} : std::vector<Move>{};
    }
    if (d.eReceiver == Grid::Search) {
      if (!d.bLimited) return {clearHotbar(i)};
      // The result cell under the pointer plays no part for an item from the hotbar; it goes to
      // the first empty slot, or nowhere when there is none.
      if (d.firstEmptyInventorySlot) return {move(i, *d.firstEmptyInventorySlot, q)};
      return {};
    }
    // For the remaining receivers the modes act in opposite ways: an accepted drop throws the
    // items out in limited mode and does nothing otherwise, while a refused one clears the slot
    // only in unlimited mode.
    if (d.bAccepted) return d.bLimited ? std::vector<Move>{drop(i, q)} : std::vector<Move>{};
    return d.bLimited ? std::vector<Move>{} : std::vector<Move>{clearHotbar(i)};
  case Grid::Main:
    if (!d.bAccepted) return {};
    if (d.eReceiver == Grid::Hotbar && bSlot)
      return d.bLimited ? std::vector<Move>{move(i + kInventoryStart, r, q)}
                        : std::vector<Move>{setHotbar(r, d.sender)};
    if (d.eReceiver == Grid::Main && bSlot && d.bLimited)
      return {move(i + kInventoryStart, r + kInventoryStart, q)};
    if (d.eReceiver == Grid::Root && d.bLimited) return {drop(i + kInventoryStart, q)};
    return {};
  case Grid::Search: {
    // A result's place in the search grid says nothing about its slot, so the index stored in the
    // entry is used: a result with index 7 comes from slot 17, wherever it is shown.
    const uint32_t uFrom = d.sender.uIndex + kInventoryStart;
    if (d.eReceiver == Grid::Hotbar)
      return !bSlot       ? std::vector<Move>{}
             : d.bLimited ? std::vector<Move>{move(uFrom, r, q)}
                          : std::vector<Move>{setHotbar(r, d.sender)};
    if (!d.bLimited) return {};
    if (d.eReceiver == Grid::Search) {
      if (d.receiverEntry) return {move(uFrom, d.receiverEntry->uIndex + kInventoryStart, q)};
      if (d.firstEmptyInventorySlot) return {move(uFrom, *d.firstEmptyInventorySlot, q)};
      return {};
    }
    if (d.bAccepted && d.eReceiver == Grid::Root) return {drop(uFrom, q)};
    return {};
  }
  case Grid::Mod:
    if (d.eReceiver == Grid::Hotbar && bSlot && !d.bLimited && d.bModTabMode) return {setHotbar(r, d.sender)};
    return {};
  default:
    return {};
  }
}

std::optional<Move> planQuickMove(const QuickCase& c) {
  if (c.item.uuid.isNil() && c.eGrid != Grid::Hotbar) return std::nullopt;
  // The first slot holding the same item with room, else the first empty one.
  auto target = [&](const std::vector<ItemData>& vecSlots, const std::vector<uint32_t>& vecRoom,
                    bool bTopUp) -> std::optional<uint32_t> {
    // Topping up is tried over all slots before an empty one is considered, so a matching stack
    // with room in slot 6 wins over an empty slot 2. Slots without a room value count as full.
    if (bTopUp)
      for (size_t u = 0; u < vecSlots.size(); ++u)
        if (sameItem(vecSlots[u], c.item) && u < vecRoom.size() && vecRoom[u] > 0) return uint32_t(u);
    for (size_t u = 0; u < vecSlots.size(); ++u)
      if (vecSlots[u].uuid.isNil()) return uint32_t(u);
    return std::nullopt;
  };
  if (c.eGrid == Grid::Hotbar) {
    if (c.uIndex >= kHotbarSize) return std::nullopt;
    // Without the limited inventory a click on a hotbar slot just clears it, and this comes before
    // the nil check, so an empty slot yields a clearing move too.
    if (!c.bLimited) return clearHotbar(c.uIndex);
    if (c.item.uuid.isNil()) return std::nullopt;
    const std::optional<uint32_t> to = target(c.vecInventory, c.vecInventoryRoom, true);
    if (!to) return std::nullopt;
    return move(c.uIndex, *to + kInventoryStart, c.uQuantity);
  }
  if (c.eGrid != Grid::Main && c.eGrid != Grid::Search && c.eGrid != Grid::Mod) return std::nullopt;
  const uint32_t uFrom = (c.eGrid == Grid::Search ? c.item.uIndex : c.uIndex) + kInventoryStart;
  // In unlimited mode matching items are not looked for, so clicking the same item twice can fill
  // two empty hotbar slots.
  const std::optional<uint32_t> to = target(c.vecHotbar, c.vecHotbarRoom, c.bLimited);
  if (!to || *to >= kHotbarSize) return std::nullopt;
  if (!c.bLimited) return setHotbar(*to, c.item);
  return move(uFrom, *to, c.uQuantity);
}

} // namespace InventoryMoves
