#pragma once
// The local player's view of its item containers: the main container (the inventory, whose first
// thirty slots are three hotbar rows of ten) and the carry container, and the hotbar row and slot
// chosen. It owns no items; the containers are the container manager's, looked up by the player's
// container ids whenever they are read (a container that goes leaves nothing dangling). Input
// requests a slot and a row at any time; updateSelection applies them once a frame, so every query
// of a frame sees one selection. Without a limited inventory the hotbar holds items by kind, chosen
// from every buildable shape; the inventory keeps those too. Main thread.
#include "core/Uuid.h"
#include "gameplay/ContainerManager2.h"

#include <array>
#include <cstdint>

class Inventory {
public:
  static constexpr uint32_t kHotbarRowSize = 10;
  static constexpr uint32_t kHotbarRowCount = 3;

  explicit Inventory(int32_t iPlayerId = -1) : m_iPlayerId(iPlayerId) {}

  // The player's main and carry containers as the game logic sees them now (on the host the open
  // transaction's copy); null while the player or the container is unknown.
  const Container* getContainer() const;
  const Container* getCarryContainer() const;

  // Once a frame: the requested slot and row become the applied ones.
  void updateSelection();
  // Once a frame: a main container found for the first time keeps the applied slot; with the
  // limited inventory only row 0 is a hotbar. Without it the hotbar is the player's own as the
  // container keeps it: a container the player has changed (a reopened world) gives the hotbar
  // its items, and a new game's default inventory takes the hotbar shown (through the host), so
  // that the save holds what the player sees.
  void tick();
  // The slot input asked for (what the local player's own handling follows at once); the applied
  // one is what the frame's queries and requests use.
  void setRequestedSlot(uint32_t uSlot) { m_uRequestedSlot = uSlot; }
  uint32_t getRequestedSlot() const { return m_uRequestedSlot; }
  // False for a row above 2 (with an assertion), while the applied slot is outside the hotbar, or
  // for the row already requested.
  bool setHotbarRow(uint32_t uRow);
  int32_t getSelectedSlot() const { return m_iSelectedSlot; }
  int32_t getHotbarRow() const { return m_iHotbarRow; }
  uint32_t getRequestedHotbarRow() const { return m_uRequestedRow; }

  // The container slot of a slot of the applied row (row x 10 + slot); 0 with an assertion for a
  // slot or row outside the hotbar.
  uint32_t getHotbarContainerSlot(uint32_t uSlot) const;
  // The stack of a slot of the applied row; the empty stack without a container or past the row.
  ContainerSlot getHotbarItem(uint32_t uSlot) const;
  ContainerSlot getSelectedItem() const;
  // 1 outside the limited inventory; else the slot's real quantity (0 without a container).
  uint32_t getHotbarQuantity(uint32_t uSlot) const;
  // The hotbar of an unlimited inventory: one item kind a slot of the requested row (the nil uuid
  // for an empty slot or one out of range); three rows of ten.
  void setUnlimitedHotbarItem(int32_t iSlot, const Uuid& uuid);
  // Moves with every change of the creative hotbar's items, so that a window showing them redraws then.
  uint32_t getUnlimitedHotbarRevision() const { return m_uUnlimitedHotbarRevision; }
  // The main container's revision as the last tick saw it (-1 before the container is known).
  int32_t getContainerRevision() const { return m_iContainerRevision; }
  Uuid getUnlimitedHotbarItem(int32_t iSlot) const {
    return iSlot >= 0 && iSlot < int32_t(kHotbarRowSize)
               ? m_arrUnlimitedHotbar[m_uRequestedRow * kHotbarRowSize + size_t(iSlot)]
               : Uuid();
  }

  // The inventory window: opened and closed through the in-game GUI manager; false when it would
  // not open (no character, downed).
  bool setGuiOpen(bool bOpen);
  bool isGuiOpen() const { return m_bGuiOpen; }
  void clearGuiOpen() { m_bGuiOpen = false; }
  // Requests to the host on the player's container (container transactions, drops); each does
  // nothing without a container or for a slot outside it (with an assertion).
  void moveItem(uint32_t uFrom, uint32_t uTo, uint32_t uQuantity);
  // Unlimited inventory only: the hotbar slot of the current row holds the item (the nil uuid
  // clears it), here at once and in the player's container through the host.
  void setHotbarItem(uint32_t uHotbarSlot, const Uuid& item);
  void dropItem(uint32_t uSlot, uint32_t uQuantity);
  // How many more of the item the slot takes: 0 for a slot holding another item or outside.
  uint32_t getAddableQuantity(uint32_t uSlot, const Uuid& item, uint32_t uInstance) const;
  // The slots past the hotbar (the limited inventory's own part); 0 without a container.
  uint32_t getInventorySize() const;
  // The hands hold something: the carry container's first slot holds an item. Without a limited
  // inventory the host keeps the hotbar buildable the player holds in the carry container, so that
  // its builds find it to spend: that copy of a hotbar item, or of the item last reported held
  // (the slot's item may have changed since), is not carried.
  bool isCarrying() const;
  // The plain item the host last heard the player holds (what its copy in the carry container is of).
  void setReportedItem(const Uuid& item) { m_reportedItem = item; }
  ContainerSlot getCarriedItem() const;

private:
  // The first container found: the hotbar taken from it or written into it.
  void takeOverHotbar(const Container& container);

  int32_t m_iPlayerId;
  bool m_bContainerFound = false;
  uint32_t m_uRequestedSlot = 0;
  uint32_t m_uRequestedRow = 0;
  int32_t m_iSelectedSlot = 0;
  int32_t m_iHotbarRow = 0;
  int32_t m_iContainerRevision = -1;
  uint32_t m_uUnlimitedHotbarRevision = 0;
  bool m_bGuiOpen = false;
  std::array<Uuid, kHotbarRowSize * kHotbarRowCount> m_arrUnlimitedHotbar{};
  Uuid m_reportedItem;
};
