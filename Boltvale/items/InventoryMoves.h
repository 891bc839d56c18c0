#pragma once
// What a drag or a Shift-click in the inventory window asks of the local inventory, as plain data:
// which grid a drag left and where it ended, and the moves that follow (a move between two slots
// of the player's container, an item set on a hotbar slot, items thrown out). The window builds
// the case from its grids and runs the moves through the `Inventory`; nothing changes until the
// host's container update comes back. Slots are slots of the player's container: with the limited
// inventory grid index k of the main grid is slot k + 10 and a search result carries its inventory
// index; without it the main grid is the catalogue and the hotbar a row of the player's container.
#include "Boltvale/items/ItemFilter.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace InventoryMoves {

constexpr uint32_t kHotbarSize = 10;
constexpr uint32_t kInventoryStart = 10;

enum class Grid { None, Main, Hotbar, Search, Mod, Root };

enum class Kind {
  Move,      // uFrom -> uTo, uQuantity (slots of the player's container)
  SetHotbar, // hotbar slot uTo of the current row gets item (the empty item clears it)
  Drop,      // uQuantity of slot uFrom thrown out
};

struct Move {
  Kind eKind = Kind::Move;
  uint32_t uFrom = 0;
  uint32_t uTo = 0;
  uint32_t uQuantity = 0;
  ItemData item;
  bool operator==(const Move&) const = default;
};

// A drag's end. The entries are what the grids showed at the indices (the receiver's only for a
// drop on a search result); the first empty slots are the container's, none when it has none.
struct DropCase {
  bool bLimited = false;
  bool bModTabMode = false;
  Grid eSender = Grid::None;
  Grid eReceiver = Grid::None;
  int32_t iSender = -1;
  int32_t iReceiver = -1;
  bool bAccepted = false;
  uint32_t uQuantity = 0;
  ItemData sender;
  std::optional<ItemData> receiverEntry;
  std::optional<uint32_t> firstEmptyInventorySlot;
};

// The moves of a drag's end; none for combinations that change nothing.
std::vector<Move> planDrop(const DropCase& drop);

// How many items a drag with a mouse button takes of a stack: all with the left button; with the
// limited inventory one with the right button and the larger half with the middle button.
uint32_t dragQuantity(uint32_t uStack, int32_t iMouseButton, bool bLimited);

// A Shift-click. For the hotbar and for the inventory the slots' entries in order (hotbar slot i,
// inventory slot 10 + k) and how many of the clicked item each still takes.
struct QuickCase {
  bool bLimited = false;
  Grid eGrid = Grid::None;
  uint32_t uIndex = 0;
  uint32_t uQuantity = 0;
  ItemData item;
  std::vector<ItemData> vecHotbar;
  std::vector<uint32_t> vecHotbarRoom;
  std::vector<ItemData> vecInventory;
  std::vector<uint32_t> vecInventoryRoom;
};

std::optional<Move> planQuickMove(const QuickCase& quick);

} // namespace InventoryMoves
