/*
 * Plans container actions for dragging a stack onto a slot and for shift-click moves, executing
 * none itself. Both planners return nullopt for a refused move, whereas an empty list is an
 * accepted move that needs no container action. They share no state, so each call depends on its
 * arguments alone.
 */
#include "Boltvale/partguis/EngineFuelMoves.h"

#include "Boltvale/items/ContainerMoves.h"

namespace EngineFuelMoves {

namespace {
constexpr int32_t kCatalogue = 0;
} // namespace

// Without a limited inventory the button is ignored and the whole stack goes. Halves round up:
// button 2 takes 3 of 5, and 1 of 1.
uint32_t dragQuantity(uint32_t uStack, int32_t iMouseButton, bool bLimited) {
  if (bLimited && iMouseButton == 1) return uStack > 0 ? 1 : 0;
  if (bLimited && iMouseButton == 2) return (uStack + 1) / 2;
  return uStack;
}

std::optional<Actions> planDrop(const DropCase& drop) {
  if (drop.iSource < 0 || drop.iTarget < 0) return std::nullopt;
  // A container that takes only some items refuses the others before anything is asked.
  if (!drop.dragged.uuid.isNil() && drop.bFilterLacksItem) return std::nullopt;
  Actions vecActions;
  if (!drop.bLimited) return vecActions;
  const bool bOther = !drop.target.uuid.isNil() && !(drop.target.uuid == drop.dragged.uuid &&
                                                     drop.target.iInstanceId == drop.dragged.iInstanceId);
  // A full target swaps even when it holds the same item, since nothing could be merged into it.
  if (drop.target.uQuantity == drop.uTargetMax || bOther)
    vecActions.push_back(
        ContainerMoves::swapAction(drop.iSource, drop.uSourceSlot, drop.iTarget, drop.uTargetSlot));
  else if (drop.iSource != drop.iTarget || drop.uSourceSlot != drop.uTargetSlot)
    vecActions.push_back(ContainerMoves::moveAction(drop.iSource, drop.uSourceSlot, drop.iTarget,
                                                    drop.uTargetSlot, drop.dragged, drop.uDragQuantity));
  return vecActions;
}

std::optional<Actions> planQuickMove(const QuickCase& quick) {
  // The hotbar has no room for what the fuel slot holds: nothing, not even the sound.
  if (quick.bFromFuelSlot && quick.uRoom == 0) return std::nullopt;
  if (quick.iSource < 0 || quick.iTarget < 0 || !quick.bTargetAccepts || !quick.bPress || !quick.bShift ||
      quick.item.uuid.isNil() || quick.bDragging)
    return std::nullopt;
  const auto playersOrCatalogue = [&](int32_t iId) { return iId == quick.iPlayer || iId == kCatalogue; };
  uint32_t q = quick.uSourceQuantity;
  // Passing true makes the mouse button count for other containers even when the inventory is
  // unlimited.
  if (quick.bLimited || !playersOrCatalogue(quick.iSource)) q = dragQuantity(q, quick.iMouseButton, true);
  Actions vecActions;
  if (quick.bLimited) {
    vecActions.push_back(ContainerMoves::moveSlotAction(quick.iSource, quick.uSlot, quick.iTarget));
    return vecActions;
  }
  // Room caps the amount: 5 items with button 2 give 3, and room for 2 leaves 2. Zero room sets no
  // cap here.
  const uint32_t n = quick.uRoom > 0 && quick.uRoom < q ? quick.uRoom : q;
  if (!playersOrCatalogue(quick.iSource))
    vecActions.push_back(ContainerMoves::slotAction(6, quick.iSource, quick.uSlot, quick.item.uuid,
                                                    quick.item.iInstanceId, n, true));
  if (!playersOrCatalogue(quick.iTarget))
    vecActions.push_back(
        ContainerMoves::slotAction(2, quick.iTarget, 0, quick.item.uuid, quick.item.iInstanceId, n, true));
  return vecActions;
}

} // namespace EngineFuelMoves
