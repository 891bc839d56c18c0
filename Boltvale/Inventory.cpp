/*
 * Answers what the local player has selected, holds in a hotbar slot or carries, by reading the
 * containers anew at each call. The path runs from the player id to the player, from there to a
 * container id and then to the container; a gap anywhere gives null, which the queries turn into
 * an empty stack, zero or false. Requests and applied values are kept apart: setHotbarRow and tick
 * write requests, and updateSelection alone applies them.
 */
#include "Boltvale/Inventory.h"

#include "core/Assert.h"
#include "core/net/SharedCore.h"
#include "gameplay/Player.h"
#include "gameplay/PlayerManager.h"
#include "request/RequestRules.h"

#include <algorithm>
#include <memory>

namespace {

// The host reads the pending container, a client the settled one. A negative id means that the
// player has no such container.
const Container* containerById(int32_t iId) {
  if (g_rigworkContainerManager2 == nullptr || iId < 0) return nullptr;
  return SharedCore::isServer() ? g_rigworkContainerManager2->getPendingContainer(iId)
                                : g_rigworkContainerManager2->getContainer(iId);
}

ContainerSlot slotAt(const Container* pContainer, uint32_t uSlot) {
  // The bound is tested on the full 32-bit index, before it is narrowed: 65536 would otherwise
  // turn into slot 0.
  if (pContainer == nullptr || uSlot >= pContainer->getSize()) return ContainerSlot();
  return pContainer->getSlot(uint16_t(uSlot));
}

} // namespace

const Container* Inventory::getContainer() const {
  const std::shared_ptr<Player> pPlayer =
      g_rigworkPlayerManager != nullptr ? g_rigworkPlayerManager->getPlayer(m_iPlayerId) : nullptr;
  return pPlayer ? containerById(pPlayer->m_iInventoryContainerId) : nullptr;
}

const Container* Inventory::getCarryContainer() const {
  const std::shared_ptr<Player> pPlayer =
      g_rigworkPlayerManager != nullptr ? g_rigworkPlayerManager->getPlayer(m_iPlayerId) : nullptr;
  return pPlayer ? containerById(pPlayer->m_iCarryContainerId) : nullptr;
}

void Inventory::updateSelection() {
  // A request of 0xFFFFFFFF becomes -1 here, which getSelectedItem takes as nothing selected.
  m_iSelectedSlot = int32_t(m_uRequestedSlot);
  m_iHotbarRow = int32_t(m_uRequestedRow);
}

void Inventory::tick() {
  // Happens once, as the flag is never cleared here. A slot requested but not yet applied is
  // overwritten by the applied one.
  if (!m_bContainerFound && getContainer() != nullptr) {
    m_bContainerFound = true;
    if (m_iSelectedSlot >= 0 && m_iSelectedSlot < int32_t(kHotbarRowSize))
      m_uRequestedSlot = uint32_t(m_iSelectedSlot);
  }
  // Looks at the applied row but changes only the request, so the hotbar is back on row 0 after
  // the next updateSelection.
  if (RequestRules::limitedInventory() && m_iHotbarRow != 0) m_uRequestedRow = 0;
}

bool Inventory::setHotbarRow(uint32_t uRow) {
  if (m_iSelectedSlot < 0 || m_iSelectedSlot >= int32_t(kHotbarRowSize)) return false;
  if (uRow >= kHotbarRowCount) {
    RW_ASSERT_TEXT("isWithinHotbarIndex( iRow )");
    return false;
  }
  // Compared with the request rather than the applied row, so asking twice within a frame succeeds
  // only the first time.
  if (uRow == m_uRequestedRow) return false;
  m_uRequestedRow = uRow;
  return true;
}

uint32_t Inventory::getHotbarContainerSlot(uint32_t uSlot) const {
  if (m_iHotbarRow < 0 || m_iHotbarRow >= int32_t(kHotbarRowCount) || uSlot >= kHotbarRowSize) {
    RW_ASSERT_TEXT("isWithinHotbarIndex( hotbarIndex ) && isWithinHotbar( slot )");
    return 0;
  }
  // Row 2, slot 7 gives container slot 27.
  return uint32_t(m_iHotbarRow) * kHotbarRowSize + uSlot;
}

ContainerSlot Inventory::getHotbarItem(uint32_t uSlot) const {
  const Container* pContainer = getContainer();
  // The container is tested before the slot, so without one even a slot out of range gives the
  // empty stack and no assertion.
  if (pContainer == nullptr) return ContainerSlot();
  if (uSlot >= kHotbarRowSize) {
    RW_ASSERT_TEXT("slot < HotbarRowSize");
    return ContainerSlot();
  }
  return slotAt(pContainer, getHotbarContainerSlot(uSlot));
}

ContainerSlot Inventory::getSelectedItem() const {
  return m_iSelectedSlot < 0 ? ContainerSlot() : getHotbarItem(uint32_t(m_iSelectedSlot));
}

uint32_t Inventory::getHotbarQuantity(uint32_t uSlot) const {
  // Comes before all other tests: outside the limited inventory even a missing container or a slot
  // out of range gives 1.
  if (!RequestRules::limitedInventory()) return 1;
  const Container* pContainer = getContainer();
  if (pContainer == nullptr) return 0;
  if (uSlot >= kHotbarRowSize) {
    RW_ASSERT_TEXT("slot < HotbarRowSize");
    return 0;
  }
  return slotAt(pContainer, getHotbarContainerSlot(uSlot)).uQuantity;
}

// A slot outside the row is ignored. isCarrying searches these entries when the inventory is not
// limited.
void Inventory::setUnlimitedHotbarItem(int32_t iSlot, const Uuid& uuid) {
  if (iSlot >= 0 && iSlot < int32_t(kHotbarRowSize)) m_arrUnlimitedHotbar[size_t(iSlot)] = uuid;
}

bool Inventory::isCarrying() const {
  const Container* pCarry = getCarryContainer();
  if (pCarry == nullptr) return false;
  // The empty item is the nil uuid with no instance; anything else in the first slot is carried.
  const ContainerSlot carried = slotAt(pCarry, 0);
  const ContainerSlot empty;
  // With the unlimited inventory, an item that is also in the hotbar does not count as carried. A
  // nil uuid with an instance does, and is tested before the search because a hotbar entry holding
  // nil would match it.
  if (carried.uuid == empty.uuid && carried.uInstance == empty.uInstance) return false;
  // Taking the host's copy for carried would hold the carry tool and never report the next hotbar
  // item.
  return RequestRules::limitedInventory() || carried.uuid == empty.uuid ||
         std::find(m_arrUnlimitedHotbar.begin(), m_arrUnlimitedHotbar.end(), carried.uuid) ==
             m_arrUnlimitedHotbar.end();
}

// Gives the raw first slot, so it can return an item while isCarrying says false.
ContainerSlot Inventory::getCarriedItem() const { return slotAt(getCarryContainer(), 0); }
