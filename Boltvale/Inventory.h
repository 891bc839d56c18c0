#pragma once
// The local player's view of its item containers: the main container (the inventory, whose first
// thirty slots are three hotbar rows of ten) and the carry container, and the hotbar row and slot
// chosen. It owns no items; the containers are the container manager's, looked up by the player's
// container ids whenever they are read (a container that goes leaves nothing dangling). Input
// requests a slot and a row at any time; updateSelection applies them once a frame, so every query
// of a frame sees one selection. Main thread.
#include "gameplay/ContainerManager2.h"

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
  // limited inventory only row 0 is a hotbar.
  void tick();
  void setRequestedSlot(uint32_t uSlot) { m_uRequestedSlot = uSlot; }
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
  // The hands hold something: the carry container's first slot holds an item.
  bool isCarrying() const;
  ContainerSlot getCarriedItem() const;

private:
  int32_t m_iPlayerId;
  bool m_bContainerFound = false;
  uint32_t m_uRequestedSlot = 0;
  uint32_t m_uRequestedRow = 0;
  int32_t m_iSelectedSlot = 0;
  int32_t m_iHotbarRow = 0;
};
