/*
 * Answers what the player's containers hold and turns inventory input into requests to the host.
 * Input leaves a requested slot and row, updateSelection copies them into the applied pair, and
 * the container-side hotbar queries use that pair, while the unlimited hotbar is indexed by the
 * requested row. The main container is not written here: moves, drops and hotbar changes become
 * records pushed through g_rigworkClient2ServerEvents. The first tick that finds the container
 * settles whether an unlimited hotbar is read from it or sent to it.
 */
#include "Boltvale/player/Inventory.h"

#include "Boltvale/net/Client2ServerEvents.h"
#include "Boltvale/player/GameGuiServices.h"
#include "Boltvale/player/MyPlayer.h"
#include "gui/GuiBase.h"
#include "network/RequestRecords.h"
#include "shape/ShapeManager.h"

#include "core/Assert.h"
#include "core/net/SharedCore.h"
#include "gameplay/Player.h"
#include "gameplay/PlayerManager.h"
#include "request/RequestRules.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace {

const Container* containerById(int32_t iId) {
  if (g_rigworkContainerManager2 == nullptr || iId < 0) return nullptr;
  return SharedCore::isServer() ? g_rigworkContainerManager2->getPendingContainer(iId)
                                : g_rigworkContainerManager2->getContainer(iId);
}

// An item's own stack limit: the shape's (at least 1); an item no shape has stacks as far as
// the container lets it.
uint32_t stackSizeOf(const Uuid& item) {
  // 0xFFFF is only an upper bound: both callers take the smaller of this and the container's stack
  // size, so with a container limit of 100 an unknown item stacks to 100.
  if (g_rigworkShapeManager == nullptr || !g_rigworkShapeManager->exists(item)) return 0xFFFFu;
  // The floor of 1 comes before the cast, as a negative size would otherwise turn into a huge
  // unsigned limit.
  return uint32_t(std::max(g_rigworkShapeManager->getStackSize(item), 1));
}

// The range test has to come before the narrowing to 16 bits, or slot 65536 would read slot 0.
ContainerSlot slotAt(const Container* pContainer, uint32_t uSlot) {
  if (pContainer == nullptr || uSlot >= pContainer->getSize()) return ContainerSlot();
  return pContainer->getSlot(uint16_t(uSlot));
}

} // namespace

const Container* Inventory::getContainer() const {
  const Player* pPlayer =
      g_rigworkPlayerManager != nullptr ? g_rigworkPlayerManager->findPlayer(m_iPlayerId) : nullptr;
  return pPlayer ? containerById(pPlayer->m_iInventoryContainerId) : nullptr;
}

const Container* Inventory::getCarryContainer() const {
  const Player* pPlayer =
      g_rigworkPlayerManager != nullptr ? g_rigworkPlayerManager->findPlayer(m_iPlayerId) : nullptr;
  return pPlayer ? containerById(pPlayer->m_iCarryContainerId) : nullptr;
}

// Copies without a range check, since setRequestedSlot takes any value. A request of 0xFFFFFFFF
// becomes -1 here, which getSelectedItem answers with the empty stack.
void Inventory::updateSelection() {
  m_iSelectedSlot = int32_t(m_uRequestedSlot);
  m_iHotbarRow = int32_t(m_uRequestedRow);
}

void Inventory::tick() {
  // While no container is found the last revision seen stays; it does not go back to -1.
  if (const Container* pContainer = getContainer()) m_iContainerRevision = int32_t(pContainer->getRevision());
  // Nothing sets the flag back, so the hotbar is taken over at most once for each Inventory and
  // later container changes do not replace it.
  if (!m_bContainerFound && getContainer() != nullptr) {
    m_bContainerFound = true;
    // The applied slot becomes the request again, which drops a request made since the last
    // updateSelection.
    if (m_iSelectedSlot >= 0 && m_iSelectedSlot < int32_t(kHotbarRowSize))
      m_uRequestedSlot = uint32_t(m_iSelectedSlot);
    if (!RequestRules::limitedInventory()) takeOverHotbar(*getContainer());
  }
  // Tests the applied row but resets the requested one, so the applied row reaches 0 with the next
  // updateSelection.
  if (RequestRules::limitedInventory() && m_iHotbarRow != 0) m_uRequestedRow = 0;
}

void Inventory::takeOverHotbar(const Container& container) {
  // A container smaller than the thirty hotbar slots limits both directions: with 20 slots the
  // third row is neither read nor sent.
  const uint32_t uSlots = std::min<uint32_t>(container.getSize(), kHotbarRowSize * kHotbarRowCount);
  bool bDefault = true;
  // One slot that differs from the creative default is enough to make the container the player's
  // own. Only the item kind is compared, not the quantity.
  for (uint32_t u = 0; u < uSlots && bDefault; ++u)
    bDefault = container.getSlot(uint16_t(u)).uuid == PlayerManager::creativeDefaultItem(uint16_t(u));
  if (!bDefault) {
    // The player's own hotbar, saved with the world.
    for (uint32_t u = 0; u < uSlots; ++u)
      m_arrUnlimitedHotbar[u] =
          container.getSlot(uint16_t(u)).isEmpty() ? Uuid() : container.getSlot(uint16_t(u)).uuid;
    ++m_uUnlimitedHotbarRevision;
    // What the hands hold follows the selected slot's item.
    if (g_rigworkMyPlayer != nullptr && &g_rigworkMyPlayer->getInventory() == this && m_iSelectedSlot >= 0 &&
        m_iSelectedSlot < int32_t(kHotbarRowSize))
      g_rigworkMyPlayer->setHotbarItem(m_iSelectedSlot, getUnlimitedHotbarItem(m_iSelectedSlot));
    // The container already holds these items, so nothing goes to the host on this path.
    return;
  }
  // A new game's default inventory: the hotbar shown goes into it, slot by slot where they differ.
  const std::shared_ptr<Player> pPlayer =
      g_rigworkPlayerManager != nullptr ? g_rigworkPlayerManager->getPlayer(m_iPlayerId) : nullptr;
  if (!pPlayer || g_rigworkClient2ServerEvents == nullptr) return;
  std::vector<ContainerAction> vecActions;
  for (uint32_t u = 0; u < uSlots; ++u) {
    const Uuid& item = m_arrUnlimitedHotbar[u];
    if (container.getSlot(uint16_t(u)).uuid == item) continue;
    ContainerAction action;
    // The fields are laid out as in moveItem: uB is the container id, uSecond the slot, uA the
    // instance and uFirst the quantity. A nil item goes with quantity 0 and clears the slot.
    action.uType = 0;
    action.a.uB = uint32_t(pPlayer->m_iInventoryContainerId);
    action.a.uSecond = uint16_t(u);
    action.a.uuid = item;
    action.a.uA = 0xFFFFFFFFu;
    action.a.uFirst = item.isNil() ? 0 : 1;
    vecActions.push_back(action);
  }
  // All differing slots travel in one transaction; when the hotbar already matches, nothing is
  // sent.
  if (!vecActions.empty()) g_rigworkClient2ServerEvents->pushContainerTransaction(std::move(vecActions));
}

bool Inventory::setHotbarRow(uint32_t uRow) {
  if (m_iSelectedSlot < 0 || m_iSelectedSlot >= int32_t(kHotbarRowSize)) return false;
  if (uRow >= kHotbarRowCount) {
    RW_ASSERT_TEXT("isWithinHotbarIndex( iRow )");
    return false;
  }
  // Compared with the requested row, not the applied one: asking for row 1 twice within a frame
  // answers true, then false, while getHotbarRow still gives the old row.
  if (uRow == m_uRequestedRow) return false;
  m_uRequestedRow = uRow;
  return true;
}

// Row 2, slot 7 gives 27. The 0 of a failed call is also the valid index of row 0, slot 0, so a
// caller cannot tell the two apart by the result.
uint32_t Inventory::getHotbarContainerSlot(uint32_t uSlot) const {
  if (m_iHotbarRow < 0 || m_iHotbarRow >= int32_t(kHotbarRowCount) || uSlot >= kHotbarRowSize) {
    RW_ASSERT_TEXT("isWithinHotbarIndex( hotbarIndex ) && isWithinHotbar( slot )");
    return 0;
  }
  return uint32_t(m_iHotbarRow) * kHotbarRowSize + uSlot;
}

ContainerSlot Inventory::getHotbarItem(uint32_t uSlot) const {
  const Container* pContainer = getContainer();
  // Tested before the slot, so that asking before the container is known gives the empty stack
  // without an assertion.
  if (pContainer == nullptr) return ContainerSlot();
  if (uSlot >= kHotbarRowSize) {
    RW_ASSERT_TEXT("slot < HotbarRowSize");
    return ContainerSlot();
  }
  return slotAt(pContainer, getHotbarContainerSlot(uSlot));
}

ContainerSlot Inventory::getSelectedItem() const {
  // A negative slot is caught before the cast, which would make it a huge index and raise the
  // assertion in getHotbarItem.
  return m_iSelectedSlot < 0 ? ContainerSlot() : getHotbarItem(uint32_t(m_iSelectedSlot));
}

uint32_t Inventory::getHotbarQuantity(uint32_t uSlot) const {
  // The 1 is given without looking at the slot, even for an empty one.
  if (!RequestRules::limitedInventory()) return 1;
  const Container* pContainer = getContainer();
  if (pContainer == nullptr) return 0;
  if (uSlot >= kHotbarRowSize) {
    RW_ASSERT_TEXT("slot < HotbarRowSize");
    return 0;
  }
  return slotAt(pContainer, getHotbarContainerSlot(uSlot)).uQuantity;
}

void Inventory::setUnlimitedHotbarItem(int32_t iSlot, const Uuid& uuid) {
  if (iSlot < 0 || iSlot >= int32_t(kHotbarRowSize)) return;
  // Uses the requested row, so an item set right after a row change already lands in the new row:
  // row 1, slot 3 is index 13.
  Uuid& held = m_arrUnlimitedHotbar[m_uRequestedRow * kHotbarRowSize + size_t(iSlot)];
  // An unchanged item leaves the revision alone and so causes no redraw.
  if (held == uuid) return;
  held = uuid;
  ++m_uUnlimitedHotbarRevision;
}

bool Inventory::setGuiOpen(bool bOpen) {
  if (g_rigworkGameGuiServices == nullptr) return false;
  GuiBase& gui = g_rigworkGameGuiServices->getInventoryWindow();
  if (bOpen) {
    // A window that is already active counts as opened. The flag is then taken from the window
    // itself, not from the manager's answer.
    if (!gui.isActive() && !g_rigworkGameGuiServices->openGui(&gui)) return false;
    m_bGuiOpen = gui.isActive();
    return m_bGuiOpen;
  }
  // When the manager does not close the window it is closed directly, so closing answers true
  // whenever the GUI services exist.
  if (gui.isActive() && !g_rigworkGameGuiServices->closeGui(&gui)) gui.close();
  m_bGuiOpen = false;
  return true;
}

// Sends a single action for both slots, chosen by what the receiver holds. Slots outside the
// container assert; a zero quantity or a move onto itself is dropped quietly.
void Inventory::moveItem(uint32_t uFrom, uint32_t uTo, uint32_t uQuantity) {
  const std::shared_ptr<Player> pPlayer =
      g_rigworkPlayerManager != nullptr ? g_rigworkPlayerManager->getPlayer(m_iPlayerId) : nullptr;
  const Container* pContainer = getContainer();
  if (pContainer == nullptr || g_rigworkClient2ServerEvents == nullptr || uQuantity == 0) return;
  if (uFrom >= pContainer->getSize()) {
    RW_ASSERT_TEXT("isWithinInventory( iSenderSlot )");
    return;
  }
  if (uTo >= pContainer->getSize()) {
    RW_ASSERT_TEXT("isWithinInventory( iReceiverSlot )");
    return;
  }
  if (uFrom == uTo) return;
  const ContainerSlot& from = pContainer->getSlot(uint16_t(uFrom));
  const ContainerSlot& to = pContainer->getSlot(uint16_t(uTo));
  const uint32_t uLimit = std::min<uint32_t>(pContainer->getStackSize(), stackSizeOf(from.uuid));
  ContainerAction action;
  action.a.uB = action.b.uB = uint32_t(pPlayer->m_iInventoryContainerId);
  action.a.uSecond = uint16_t(uFrom);
  action.b.uSecond = uint16_t(uTo);
  // Type 7 needs an empty receiver or the same item and instance with room left. With a limit of
  // 100, a matching stack of 60 takes type 7 and a full one of 100 takes type 1.
  if (to.isEmpty() || (to.uuid == from.uuid && to.uInstance == from.uInstance && to.uQuantity < uLimit)) {
    action.uType = 7;
    action.a.uuid = from.uuid;
    action.a.uA = from.uInstance;
    // Cut to what the sender holds and to what 16 bits can carry: asking for 50 from a stack of 20
    // sends 20.
    action.a.uFirst = uint16_t(std::min<uint32_t>(uQuantity, std::min<uint32_t>(from.uQuantity, 0xFFFFu)));
  } else {
    // Names only the two slots, so the quantity asked for plays no part here.
    action.uType = 1;
  }
  g_rigworkClient2ServerEvents->pushContainerTransaction({action});
}

void Inventory::setHotbarItem(uint32_t uHotbarSlot, const Uuid& item) {
  if (RequestRules::limitedInventory() || uHotbarSlot >= kHotbarRowSize) return;
  // The hotbar changes before the container is looked up, so the player sees the item even when
  // the return below skips the request.
  if (g_rigworkMyPlayer != nullptr && &g_rigworkMyPlayer->getInventory() == this)
    g_rigworkMyPlayer->setHotbarItem(int32_t(uHotbarSlot), item);
  else
    setUnlimitedHotbarItem(int32_t(uHotbarSlot), item);
  const std::shared_ptr<Player> pPlayer =
      g_rigworkPlayerManager != nullptr ? g_rigworkPlayerManager->getPlayer(m_iPlayerId) : nullptr;
  const Container* pContainer = getContainer();
  // The requested row again, to match the row getUnlimitedHotbarItem reads.
  const uint32_t uSlot = m_uRequestedRow * kHotbarRowSize + uHotbarSlot;
  if (pContainer == nullptr || uSlot >= pContainer->getSize() || g_rigworkClient2ServerEvents == nullptr)
    return;
  ContainerAction action;
  action.uType = 0;
  action.a.uB = uint32_t(pPlayer->m_iInventoryContainerId);
  action.a.uSecond = uint16_t(uSlot);
  action.a.uuid = item;
  action.a.uA = 0xFFFFFFFFu;
  action.a.uFirst = item.isNil() ? 0 : 1;
  g_rigworkClient2ServerEvents->pushContainerTransaction({action});
}

void Inventory::dropItem(uint32_t uSlot, uint32_t uQuantity) {
  const std::shared_ptr<Player> pPlayer =
      g_rigworkPlayerManager != nullptr ? g_rigworkPlayerManager->getPlayer(m_iPlayerId) : nullptr;
  const Container* pContainer = getContainer();
  if (pContainer == nullptr || g_rigworkClient2ServerEvents == nullptr || uQuantity == 0) return;
  if (uSlot >= pContainer->getSize()) {
    RW_ASSERT_TEXT("isWithinInventory( iSlot )");
    return;
  }
  // The quantity is passed on as asked, without comparing it with the stack.
  g_rigworkClient2ServerEvents->pushDropFromSlot(
      DropFromSlotRecord{uint32_t(pPlayer->m_iInventoryContainerId), uSlot, uQuantity});
}

uint32_t Inventory::getAddableQuantity(uint32_t uSlot, const Uuid& item, uint32_t uInstance) const {
  const Container* pContainer = getContainer();
  if (pContainer == nullptr || uSlot >= pContainer->getSize()) return 0;
  const ContainerSlot& slot = pContainer->getSlot(uint16_t(uSlot));
  const uint32_t uLimit = std::min<uint32_t>(pContainer->getStackSize(), stackSizeOf(item));
  if (slot.isEmpty()) return uLimit;
  if (slot.uuid != item || slot.uInstance != uInstance) return 0;
  // With a limit of 100 a stack of 60 takes 40 more. A stack above the limit gives 0, where a
  // plain subtraction would wrap round.
  return slot.uQuantity < uLimit ? uLimit - slot.uQuantity : 0;
}

// Only the first row is taken off, whatever the mode: 40 slots give 30, and 10 or fewer give 0.
uint32_t Inventory::getInventorySize() const {
  const Container* pContainer = getContainer();
  return pContainer != nullptr && pContainer->getSize() > kHotbarRowSize
             ? pContainer->getSize() - kHotbarRowSize
             : 0;
}

bool Inventory::isCarrying() const {
  const Container* pCarry = getCarryContainer();
  if (pCarry == nullptr) return false;
  // The empty item is the nil uuid with no instance; anything else in the first slot is carried.
  const ContainerSlot carried = slotAt(pCarry, 0);
  const ContainerSlot empty;
  if (carried.uuid == empty.uuid && carried.uInstance == empty.uInstance) return false;
  // Taking the host's copy for carried would hold the carry tool and never report the next hotbar
  // item.
  if (RequestRules::limitedInventory() || carried.uuid == empty.uuid) return true;
  // A hotbar item put in the selected slot leaves the copy of the one before until the host hears:
  // taking that copy for carried would report the carry tool, and the host would never refill it.
  if (carried.uuid == m_reportedItem) return false;
  // All three rows are searched, so changing the row does not make a copy from another row count
  // as carried.
  return std::find(m_arrUnlimitedHotbar.begin(), m_arrUnlimitedHotbar.end(), carried.uuid) ==
         m_arrUnlimitedHotbar.end();
}

// Gives the raw first slot, including the host's copy of a hotbar item that isCarrying leaves out,
// so ask isCarrying first where that matters.
ContainerSlot Inventory::getCarriedItem() const { return slotAt(getCarryContainer(), 0); }
