#pragma once
// The item containers of a game (inventories, carry containers, part containers) and the
// transactions that change them. A transaction writes into the containers it touches and keeps the
// slots it overwrote; commit keeps the changes (and tells the containers' watchers), a failure or
// abort puts every overwritten slot back, so a refused request never loses or creates an item.
// While a transaction is open the containers show its changes so far. One transaction at a time;
// game-logic side only.
#include "core/FrameGlobals.h"
#include "core/Uuid.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

class Container2;
class PlayerManager;
class ShapeManager;
struct ContainerAction;

// The players' side of a commit: the owner of each changed container is looked up there, and the
// player's script told what changed in it.
extern PlayerManager* g_rigworkPlayerManager;
// The shape database: an item's own stack size caps every slot that holds it.
extern ShapeManager* g_rigworkShapeManager;

// Whether two item uuids are the same, as two 8-byte compares: every slot step compares them.
inline bool sameItem(const Uuid& a, const Uuid& b) {
  uint64_t a0 = 0, a1 = 0, b0 = 0, b1 = 0;
  std::memcpy(&a0, a.m_arrBytes.data(), 8);
  std::memcpy(&a1, a.m_arrBytes.data() + 8, 8);
  std::memcpy(&b0, b.m_arrBytes.data(), 8);
  std::memcpy(&b1, b.m_arrBytes.data() + 8, 8);
  return a0 == b0 && a1 == b1;
}

// Whether an item uuid is the nil one (an empty slot's).
inline bool isNilItem(const Uuid& uuid) {
  uint64_t u0 = 0, u1 = 0;
  std::memcpy(&u0, uuid.m_arrBytes.data(), 8);
  std::memcpy(&u1, uuid.m_arrBytes.data() + 8, 8);
  return (u0 | u1) == 0;
}

struct ContainerSlot {
  Uuid uuid;
  uint16_t uQuantity = 0;
  uint32_t uInstance = 0xFFFFFFFFu; // the tool instance a tool item stands for; ~0 for others
  bool isEmpty() const { return uQuantity == 0 || isNilItem(uuid); }
  // Makes it an empty slot field by field: assigning a whole empty slot is compiled into a string
  // store, which costs as much as the rest of a move.
  void empty() {
    uint64_t uZero = 0;
    std::memcpy(uuid.m_arrBytes.data(), &uZero, 8);
    std::memcpy(uuid.m_arrBytes.data() + 8, &uZero, 8);
    uQuantity = 0;
    uInstance = 0xFFFFFFFFu;
  }
};

class Container {
public:
  Container(int32_t iId, uint16_t uSize, uint16_t uStackSize)
      : m_iId(iId), m_uStackSize(uStackSize), m_uSize(uSize), m_vecSlots(uSize) {}
  int32_t getId() const { return m_iId; }
  uint16_t getSize() const { return m_uSize; }
  uint16_t getStackSize() const { return m_uStackSize; }
  const ContainerSlot& getSlot(uint16_t uSlot) const { return m_vecSlots[uSlot]; }
  void setSlot(uint16_t uSlot, const ContainerSlot& slot) {
    m_vecSlots[uSlot] = slot;
    ++m_uRevision;
  }
  bool isEmpty() const;
  int64_t count(const Uuid& uuid) const;
  // Moves with every change of the slots, so that a window watching the container redraws then.
  uint32_t getRevision() const { return m_uRevision; }
  // Set by a committed change; the container's next update sends it.
  bool m_bChanged = false;
  // The tick of the last committed change or change of filters.
  uint32_t m_uChangeTick = 0;
  // Items the container accepts; empty accepts any.
  std::vector<Uuid> m_vecFilters;
  // A container without filters (most) answers in line.
  bool acceptsItem(const Uuid& uuid) const { return m_vecFilters.empty() || acceptsFiltered(uuid); }
  // Whether items may be taken from it (spending, and the source of a client's move) and put into
  // it by a client's transaction.
  bool m_bAllowSpend = true;
  bool m_bAllowCollect = true;

private:
  friend class ContainerManager2;
  bool acceptsFiltered(const Uuid& uuid) const;
  // Every slot change goes through the manager, which keeps m_uSize equal to the slots' count
  // (read on every step of every transaction: a stored count spares the division of a size()).
  void assignSlots(std::vector<ContainerSlot>&& vecSlots) {
    m_vecSlots = std::move(vecSlots);
    m_uSize = uint16_t(m_vecSlots.size());
  }
  int32_t m_iId;
  uint16_t m_uStackSize;
  uint16_t m_uSize;
  std::vector<ContainerSlot> m_vecSlots;
  // Raised by every committed change of the slots or the stack size.
  uint32_t m_uRevision = 0;
  // The transaction that last listed the container as touched without a kept slot (its number), so
  // that it is listed once; and the last whose commit marked it, so that it is marked once.
  uint32_t m_uTouchedBy = 0;
  uint32_t m_uSettledBy = 0;
};

class ContainerManager2 {
public:
  ContainerManager2();
  ~ContainerManager2();
  ContainerManager2(const ContainerManager2&) = delete;
  ContainerManager2& operator=(const ContainerManager2&) = delete;

  Container* createContainer(int32_t iId, uint16_t uSize, uint16_t uStackSize);
  // The unlimited container (id 0): one slot per item given (at most 65535), one of each, stack
  // size 65535. It stands for "any quantity of anything": spending from it and collecting into it
  // give the quantity asked (inside a transaction) and never change it. Built once; a second call
  // changes nothing.
  static constexpr int32_t kUnlimitedContainerId = 0;
  void createUnlimitedContainer(const std::vector<Uuid>& vecItems);
  // The container of tools: the unlimited container over what the game lists (once its tool sets
  // and shape sets are loaded), when it does not exist yet: the tool manager's inventory entries
  // of the game mode, then the shape database's, the hidden ones left out, in the order of their
  // sort keys (stable among equal keys).
  void initToolContainer(uint32_t uGameMode);
  bool isUnlimitedContainer(int32_t iId) const {
    return iId == kUnlimitedContainerId && m_mapContainers.count(iId) != 0;
  }
  void removeContainer(int32_t iId);
  // The committed state; null when no container has the id. The last few found answer in line
  // (a transaction asks for the same one or two on every step).
  Container* getContainer(int32_t iId) {
    const RecentContainer& recent = m_arrRecent[uint32_t(iId) % m_arrRecent.size()];
    if (recent.iId == iId && recent.pContainer) [[likely]]
      return recent.pContainer;
    return findContainer(iId);
  }
  // The container as the open transaction has it so far (the committed state when the transaction
  // has not touched it, or none is open); null when no container has the id. While a transaction
  // is open this is the container itself.
  const Container* getPendingContainer(int32_t iId) const;

  // Replication: a container the host sent or the save held, with the content its record gave;
  // false (nothing entered) when the id is taken or is the unlimited container's, which no host
  // sends and no save keeps.
  bool registerContainer(const std::shared_ptr<Container2>& pContainer);
  // The replicated object of a container (made on first use for one created here); empty when no
  // container has the id.
  std::shared_ptr<Container2> getContainerObject(int32_t iId);
  // Once a logic tick, host: a container whose content a transaction committed (or that has no
  // replicated face yet) is marked changed; every container's change list is brought up to date
  // and the container queued for every user, the save's among them. A container whose destruction
  // was requested is removed once queued.
  void tick();

  // False while another transaction is open. In line, as is commit's success path: a transaction
  // of one move is otherwise mostly the calls around it.
  bool beginTransaction() {
    if (m_bOpen) return false;
    m_bOpen = true;
    m_bFailed = false;
    ++m_uTransaction;
    // The kept slots are empty here: every end of a transaction (commit, failure, abort) empties
    // them, and nothing adds to them while none is open.
    return true;
  }
  bool isTransactionOpen() const { return m_bOpen; }
  // Takes uCount of the item from one slot. Strict: all or nothing, and a shortfall fails the
  // transaction. Not strict: as much as the slot has. Gives what was taken.
  int64_t spendFromSlot(int32_t iContainerId, uint16_t uSlot, const Uuid& uuid, int64_t iCount, bool bStrict);
  // Takes the item from any slots, the last matching slot first.
  int64_t spend(int32_t iContainerId, const Uuid& uuid, int64_t iCount, bool bStrict);
  // Puts items into free room of matching or empty slots; strict fails the transaction when not all fit.
  int64_t collect(int32_t iContainerId, const Uuid& uuid, int64_t iCount, bool bStrict);
  // Moves everything one container holds into another, strictly: a shortfall of room fails the
  // transaction. Nothing happens when the source does not exist or is the target.
  void moveAllItems(int32_t iFromId, int32_t iToId);
  // Gives the container uSize slots (at least one) of uStackSize (at least one) and empties it.
  // Undone like every other change: an abort leaves the committed size and content as they were.
  bool resize(int32_t iContainerId, uint16_t uSize, uint16_t uStackSize);

  // The slot operations of a client's transaction. Every write is checked: a slot past the
  // container, more than its stack size or an item its filters refuse is not written.
  // Writes the slot; a refused write gives false and does not fail the transaction.
  bool setItem(int32_t iContainerId, uint16_t uSlot, const Uuid& uuid, int64_t iCount);
  // Exchanges two slots' contents; a side that cannot take the other's fails the transaction.
  bool swap(int32_t iContainerA, int32_t iContainerB, uint16_t uSlotA, uint16_t uSlotB);
  // Adds to one slot that is empty or holds the item. Not strict: as much as fits there. Gives what
  // was placed; a slot holding something else, or a refused write, fails the transaction.
  int64_t collectToSlot(int32_t iContainerId, uint16_t uSlot, const Uuid& uuid, int64_t iCount, bool bStrict);
  // Moves uCount of a slot's stack onto a slot holding nothing or the same item, as much as its
  // stack size leaves room for. Fails the transaction when the source holds fewer, the target holds
  // another item, or (strict) not all fit. Gives what was left over.
  int64_t move(int32_t iFromId, int32_t iToId, uint16_t uFromSlot, uint16_t uToSlot, int64_t iCount,
               bool bStrict);
  // A transaction of that one move: beginTransaction, move and endTransaction as one call with
  // their outcome (slots, revisions, change marks, hasFailed), for the many requests that are a
  // single move. What it would write is checked before anything is written, so it keeps no undo
  // entries and no list of touched containers. False, with nothing changed, when another
  // transaction is open (nothing runs) or the move fails; piLeft, when given, receives what move
  // gives.
  [[gnu::always_inline]] inline bool moveTransaction(int32_t iFromId, int32_t iToId, uint16_t uFromSlot,
                                                     uint16_t uToSlot, int64_t iCount, bool bStrict,
                                                     int64_t* piLeft = nullptr);
  // Collects a slot's stack into another container and takes from the slot what was placed.
  int64_t moveFromSlot(int32_t iFromId, int32_t iToId, uint16_t uSlot, bool bStrict);
  // moveFromSlot for every slot of the source, first slot first.
  void moveAll(int32_t iFromId, int32_t iToId, bool bStrict);
  // A client's transaction as one: every action in order inside one transaction, committed when
  // none failed, else nothing of it applied. False when another transaction is open (nothing runs)
  // or it did not commit. Action types past the known ones do nothing. With bKeepItemCount (where
  // the game counts items) the transaction must leave the containers it names holding as many of
  // each item as before: what it takes from one it puts into another, else nothing of it applies.
  bool applyTransactionRequests(const std::vector<ContainerAction>& vecActions, bool bKeepItemCount = false);
  bool hasFailed() const { return m_bFailed; }
  // The most of an item one slot holds whatever its container: the item's stack size in the shape
  // database (1 for an item it does not define); no cap (65535) while the database defines no items,
  // as before any definitions are loaded.
  static uint32_t itemStackSize(const Uuid& uuid) {
    return g_rigworkShapeManager == nullptr ? 0xFFFFu : definedStackSize(uuid);
  }
  // The most of the item one slot of the container holds: its stack size or the item's, the lower.
  static uint32_t stackLimit(const Container& container, const Uuid& uuid) {
    return std::min<uint32_t>(container.getStackSize(), itemStackSize(uuid));
  }
  // Commit: false (nothing applied) when the transaction failed or none is open.
  bool endTransaction() {
    if (!m_bOpen) return false;
    m_bOpen = false;
    if (m_bFailed) return discardFailed();
    if (g_rigworkPlayerManager != nullptr) reportOwnedChanges();
    // Every container a write was tried in has an entry among the kept slots (a slot it kept, or
    // the mark of a refused write that kept none): each is marked once, here rather than on every
    // step.
    const uint32_t uTick = getRunningTick();
    const uint32_t uTransaction = m_uTransaction;
    for (size_t i = 0; i < m_uUndo; ++i) {
      Container* pContainer = m_vecUndo[i].pContainer;
      if (pContainer->m_uSettledBy == uTransaction) continue;
      pContainer->m_uSettledBy = uTransaction;
      pContainer->m_bChanged = true;
      pContainer->m_uChangeTick = uTick;
      ++pContainer->m_uRevision;
    }
    m_uUndo = 0;
    if (!m_vecWholes.empty()) m_vecWholes.clear();
    return true;
  }
  void abortTransaction();

private:
  // itemStackSize with the shape database there (out of line: most moves run without one).
  [[gnu::noinline]] static uint32_t definedStackSize(const Uuid& uuid);
  // Commit: every touched container a player owns is compared with what it held before the
  // transaction (its kept slots put back on a copy), and the owner's script is told the items whose
  // totals changed (Player::onInventoryChanges), containers in the order of their ids (the
  // container map's). Before the kept slots are let go.
  void reportOwnedChanges();
  // The same for the one move of moveTransaction between two containers: the source's owner lost
  // iMoved of the item, the destination's gained it; the lower id is told first.
  void reportOwnedMove(const Container& from, const Container& to, const Uuid& item, uint32_t uInstance,
                       int64_t iMoved);
  // The container an operation of the open transaction works on; null when none has the id or no
  // transaction is open. Naming a container does not mark it: only a write tried there does. This and the
  // slot steps below are called on every operation of every transaction: they are defined in line where they
  // are used, so that a move is one call rather than a dozen small ones.
  [[gnu::always_inline]] inline Container* staged(int32_t iContainerId, const char* szOperation);
  // Outside a transaction: logs that the operation is ignored and gives no container.
  [[gnu::cold, gnu::noinline]] Container* stagedOutsideTransaction(const char* szOperation);
  // The slot checks and writes of move between two looked-up containers, their slots in range and
  // room for two kept slots made; with bFilters the item is tested against both containers'
  // filters and its own stack size, else neither container has filters and no shape database
  // gives the item a stack size.
  template <bool bFilters>
  [[gnu::always_inline]] inline int64_t moveSlots(Container& from, Container& to, uint16_t uFromSlot,
                                                  uint16_t uToSlot, int64_t iCount, bool bStrict);
  // moveSlots<true>, out of line: a move from or into a container with filters, or of an item whose
  // own stack size may be the lower limit.
  [[gnu::noinline]] int64_t moveFiltered(Container& from, Container& to, uint16_t uFromSlot, uint16_t uToSlot,
                                         int64_t iCount, bool bStrict);
  // A slot moved onto itself (rare: kept out of the in-line move).
  int64_t moveOntoItself(Container& container, uint16_t uSlot, uint16_t uLeft, int64_t iMoved, int64_t iCount,
                         bool bStrict);
  // moveTransaction through the general transaction: a slot onto itself, or a move from or into
  // the unlimited container (both rare).
  bool moveTransactionInGeneral(int32_t iFromId, int32_t iToId, uint16_t uFromSlot, uint16_t uToSlot,
                                int64_t iCount, bool bStrict, int64_t* piLeft);
  // The slot checks, writes and commit of moveTransaction between two looked-up containers, their
  // slots in range; with bFilters the item is tested against both containers' filters and its own
  // stack size, else neither container has filters and no shape database gives the item one.
  template <bool bFilters>
  [[gnu::always_inline]] inline bool moveTransactionSlots(Container& from, Container& to, uint16_t uFromSlot,
                                                          uint16_t uToSlot, int64_t iCount, bool bStrict,
                                                          int64_t* piLeft);
  // moveTransactionSlots<true>, out of line (a move from or into a container with filters, or of
  // an item whose own stack size may be the lower limit).
  [[gnu::noinline]] bool moveTransactionFiltered(Container& from, Container& to, uint16_t uFromSlot,
                                                 uint16_t uToSlot, int64_t iCount, bool bStrict,
                                                 int64_t* piLeft);
  // A refused moveTransaction: failed, nothing written; piLeft, when given, receives iLeft.
  bool refuseMoveTransaction(int64_t iLeft, int64_t* piLeft) {
    m_bFailed = true;
    if (piLeft) *piLeft = iLeft;
    return false;
  }
  // Whether a looked-up container is the unlimited one (only it can have its id).
  static bool isUnlimited(const Container& container) { return container.getId() == kUnlimitedContainerId; }
  // move from or into the unlimited container: its side is checked as any other but not written,
  // and counts as done.
  [[gnu::cold, gnu::noinline]] int64_t moveWithUnlimited(Container& from, Container& to, uint16_t uFromSlot,
                                                         uint16_t uToSlot, int64_t iCount, bool bStrict);
  // collect's slot writes: the item's stacks topped up to its limit, then empty slots filled, in
  // slot order; with bCutDown a stack above the limit is cut to it and its excess placed with the
  // rest. What is left unplaced (above iCount when a cut-down excess found no room).
  int64_t fillSlots(Container& container, const Uuid& uuid, int64_t iCount, bool bCutDown);
  // collect into a container whose filters refuse the item: nothing is written (the container
  // stays unmarked) and 0 is given; the transaction fails when a slot had room for it, or when
  // strict and any was asked.
  [[gnu::cold, gnu::noinline]] int64_t collectRefused(const Container& container, const Uuid& uuid,
                                                      int64_t iCount, bool bStrict);
  // What an operation on the unlimited container gives: the quantity asked, inside a transaction.
  int64_t unlimitedQuantity(int64_t iCount, const char* szOperation);
  // Lists a container as touched by the open transaction without keeping a slot of it: a write
  // that the container's filters let through but that its slot range or stack size then refused
  // still has the container marked at commit, as a write that stored would. A write the filters
  // refuse, or an operation that found nothing to write, leaves it unmarked.
  [[gnu::noinline]] void keepTouch(Container& container);
  // Keeps a slot's content before the open transaction overwrites it.
  // Filled in place: an entry built aside and copied in would be read back in wider words than it
  // was written in, and each such read waits for the stores to drain.
  [[gnu::always_inline]] void keepSlot(Container& container, uint16_t uSlot) {
    if (m_uUndo == m_uUndoCapacity) [[unlikely]]
      growUndo();
    UndoEntry& entry = m_vecUndo[m_uUndo++];
    entry.pContainer = &container;
    entry.uSlot = uSlot;
    entry.old = container.m_vecSlots[uSlot];
  }
  // A failed transaction's end: every kept slot put back; false.
  bool discardFailed();
  // Room for more kept slots (out of line: a transaction rarely keeps more than it kept before).
  [[gnu::noinline]] void growUndo();
  // Keeps every slot and the stack size before a change of the whole container.
  void keepWhole(Container& container);
  // Puts back what the open transaction overwrote after the first uKeep entries, newest first.
  void undoTo(size_t uKeep);
  // One checked slot write into a touched container.
  [[gnu::always_inline]] inline bool writeSlot(Container& container, uint16_t uSlot,
                                               const ContainerSlot& slot);
  [[gnu::always_inline]] inline bool writeSlot(Container& container, uint16_t uSlot, const Uuid& uuid,
                                               uint16_t uQuantity, uint32_t uInstance);
  void applyAction(const ContainerAction& action);
  // The map look-up behind getContainer; remembers what it found.
  Container* findContainer(int32_t iId);

  // An overwritten slot (uSlot < kWhole) or, for kWhole, the whole container as m_vecWholes
  // keeps it at uWhole; kTouch keeps nothing and lists the container as touched. The entries in
  // order are also the order in which the transaction first wrote into its containers.
  static constexpr uint32_t kWhole = 0x10000;
  static constexpr uint32_t kTouch = 0x20000;
  struct UndoEntry {
    Container* pContainer = nullptr;
    uint32_t uSlot = 0;
    uint32_t uWhole = 0;
    ContainerSlot old;
  };
  struct WholeContainer {
    std::vector<ContainerSlot> vecSlots;
    uint16_t uStackSize = 1;
  };

  std::map<int32_t, Container> m_mapContainers;
  // Scratch for the commit's reports: the touched containers, each once, in the order touched.
  std::vector<Container*> m_vecTouched;
  // The kept slots (and touches) are the first m_uUndo entries; the vector keeps the most a
  // transaction has needed, so that keeping one is a store rather than a growth check and a
  // construction.
  std::vector<UndoEntry> m_vecUndo;
  size_t m_uUndo = 0;
  size_t m_uUndoCapacity = 0; // m_vecUndo.size(), kept by growUndo
  std::vector<WholeContainer> m_vecWholes;
  uint32_t m_uTransaction = 0;
  // The last containers looked up, each in the entry its id picks (a transaction touches one or
  // two again and again, and ids are handed out in sequence, so those rarely share an entry): a
  // look-up is one compare. Cleared whenever a container is made or removed.
  struct RecentContainer {
    int32_t iId = 0;
    Container* pContainer = nullptr;
  };
  std::array<RecentContainer, 8> m_arrRecent{};
  std::map<int32_t, std::shared_ptr<Container2>> m_mapObjects;
  bool m_bOpen = false;
  bool m_bFailed = false;
};

// In line: a transaction of one move is otherwise mostly the calls around it.
inline Container* ContainerManager2::staged(int32_t iContainerId, const char* szOperation) {
  if (!m_bOpen) [[unlikely]]
    return stagedOutsideTransaction(szOperation);
  return getContainer(iContainerId);
}

inline int64_t ContainerManager2::move(int32_t iFromId, int32_t iToId, uint16_t uFromSlot, uint16_t uToSlot,
                                       int64_t iCount, bool bStrict) {
  // Not staged: a move that writes nothing fails the transaction, so a committed one always kept
  // the slots it wrote, and those entries list both containers for the commit's marks.
  if (!m_bOpen) [[unlikely]] {
    stagedOutsideTransaction("move");
    m_bFailed = true;
    return 0;
  }
  // Room for the two kept slots first, while nothing else is held: the calls that may follow
  // below would otherwise make the compiler keep the move's values in memory.
  if (m_uUndo + 2 > m_uUndoCapacity) [[unlikely]]
    growUndo();
  Container* pFrom = getContainer(iFromId);
  Container* pTo = getContainer(iToId);
  if (!pFrom || !pTo || iCount < 0 || uFromSlot >= pFrom->getSize() || uToSlot >= pTo->getSize()) {
    m_bFailed = true;
    return 0;
  }
  if (iFromId == kUnlimitedContainerId || iToId == kUnlimitedContainerId) [[unlikely]]
    return moveWithUnlimited(*pFrom, *pTo, uFromSlot, uToSlot, iCount, bStrict);
  // Most containers have no filters: their moves need no call to test the item against them. The
  // item's own stack size, where the shape database gives one, is checked out of line as well.
  if (!pFrom->m_vecFilters.empty() || !pTo->m_vecFilters.empty() || g_rigworkShapeManager != nullptr)
      [[unlikely]]
    return moveFiltered(*pFrom, *pTo, uFromSlot, uToSlot, iCount, bStrict);
  return moveSlots<false>(*pFrom, *pTo, uFromSlot, uToSlot, iCount, bStrict);
}

template <bool bFilters>
inline int64_t ContainerManager2::moveSlots(Container& from, Container& to, uint16_t uFromSlot,
                                            uint16_t uToSlot, int64_t iCount, bool bStrict) {
  // The checks read the slots in place: copies read back piecewise right after being stored
  // would wait for their stores to drain.
  ContainerSlot& source = from.m_vecSlots[uFromSlot];
  ContainerSlot& target = to.m_vecSlots[uToSlot];
  const uint16_t uSourceQuantity = source.uQuantity;
  const bool bTargetEmpty = target.isEmpty();
  if (uSourceQuantity == 0 || isNilItem(source.uuid) || uSourceQuantity < iCount ||
      (!bTargetEmpty && (!sameItem(target.uuid, source.uuid) || target.uInstance != source.uInstance))) {
    m_bFailed = true;
    return 0;
  }
  const int64_t iTargetQuantity = bTargetEmpty ? 0 : target.uQuantity;
  const uint32_t uItemStack = bFilters ? itemStackSize(source.uuid) : 0xFFFFu;
  const int64_t iToLimit = std::min<uint32_t>(to.getStackSize(), uItemStack);
  const int64_t iMoved = std::clamp<int64_t>(iToLimit - iTargetQuantity, 0, iCount);
  const uint16_t uLeft = uint16_t(uSourceQuantity - iMoved);
  if (&source == &target) [[unlikely]]
    return moveOntoItself(from, uFromSlot, uLeft, iMoved, iCount, bStrict);
  // Two slots: the same writes as two checked slot writes, their checks made first. The item is
  // not nil, so a write of a quantity above 0 checks the container's filters (when it has any)
  // and stack size, and one of 0 empties the slot. The item is read from the source, which is
  // written last.
  const int64_t iPlaced = iTargetQuantity + iMoved;
  const bool bSourceWrites = uLeft == 0 || ((!bFilters || from.acceptsItem(source.uuid)) &&
                                            uLeft <= from.getStackSize() && uLeft <= uItemStack);
  // A write of none of the item still asks the filters.
  const bool bTargetWrites =
      iPlaced == 0 ? (!bFilters || to.acceptsItem(source.uuid))
                   : (iPlaced <= 0xFFFF && (!bFilters || to.acceptsItem(source.uuid)) && iPlaced <= iToLimit);
  if (!bSourceWrites) {
    m_bFailed = true;
    return iCount - iMoved;
  }
  UndoEntry* pEntry = &m_vecUndo[m_uUndo];
  pEntry->pContainer = &from;
  pEntry->uSlot = uFromSlot;
  pEntry->old = source;
  if (bTargetWrites) {
    pEntry[1].pContainer = &to;
    pEntry[1].uSlot = uToSlot;
    pEntry[1].old = target;
    m_uUndo += 2;
    if (iPlaced == 0) {
      target.empty();
    } else {
      target.uuid = source.uuid;
      target.uQuantity = uint16_t(iPlaced);
      target.uInstance = source.uInstance;
    }
  } else {
    m_uUndo += 1;
    m_bFailed = true;
  }
  if (uLeft == 0) {
    source.empty();
  } else {
    source.uQuantity = uLeft;
  }
  if (bStrict && iMoved < iCount) m_bFailed = true;
  return iCount - iMoved;
}

inline bool ContainerManager2::moveTransaction(int32_t iFromId, int32_t iToId, uint16_t uFromSlot,
                                               uint16_t uToSlot, int64_t iCount, bool bStrict,
                                               int64_t* piLeft) {
  if (m_bOpen) [[unlikely]]
    return false;
  Container* pFrom = getContainer(iFromId);
  Container* pTo = getContainer(iToId);
  if (!pFrom || !pTo || iCount < 0 || uFromSlot >= pFrom->getSize() || uToSlot >= pTo->getSize())
    return refuseMoveTransaction(0, piLeft);
  // Decided once: with neither container filtering and no shape database, the slot checks below
  // test no filters and no item stack size, and hold fewer values across the move.
  if (!pFrom->m_vecFilters.empty() || !pTo->m_vecFilters.empty() || g_rigworkShapeManager != nullptr)
      [[unlikely]]
    return moveTransactionFiltered(*pFrom, *pTo, uFromSlot, uToSlot, iCount, bStrict, piLeft);
  return moveTransactionSlots<false>(*pFrom, *pTo, uFromSlot, uToSlot, iCount, bStrict, piLeft);
}

template <bool bFilters>
inline bool ContainerManager2::moveTransactionSlots(Container& from, Container& to, uint16_t uFromSlot,
                                                    uint16_t uToSlot, int64_t iCount, bool bStrict,
                                                    int64_t* piLeft) {
  ContainerSlot& source = from.m_vecSlots[uFromSlot];
  ContainerSlot& target = to.m_vecSlots[uToSlot];
  const uint16_t uSourceQuantity = source.uQuantity;
  const bool bTargetEmpty = target.isEmpty();
  if (uSourceQuantity == 0 || isNilItem(source.uuid) || uSourceQuantity < iCount ||
      (!bTargetEmpty && (!sameItem(target.uuid, source.uuid) || target.uInstance != source.uInstance)))
    return refuseMoveTransaction(0, piLeft);
  if (&source == &target || isUnlimited(from) || isUnlimited(to)) [[unlikely]]
    return moveTransactionInGeneral(from.getId(), to.getId(), uFromSlot, uToSlot, iCount, bStrict, piLeft);
  const int64_t iTargetQuantity = bTargetEmpty ? 0 : target.uQuantity;
  const uint32_t uItemStack = bFilters ? itemStackSize(source.uuid) : 0xFFFFu;
  const int64_t iToLimit = std::min<uint32_t>(to.getStackSize(), uItemStack);
  const int64_t iMoved = std::clamp<int64_t>(iToLimit - iTargetQuantity, 0, iCount);
  const uint16_t uLeft = uint16_t(uSourceQuantity - iMoved);
  const int64_t iPlaced = iTargetQuantity + iMoved;
  const int64_t iLeft = iCount - iMoved;
  // The checks of move's two slot writes and of its strictness, all made before either write, so
  // that a refusal has nothing to put back.
  const bool bSourceWrites = uLeft == 0 || ((!bFilters || from.acceptsItem(source.uuid)) &&
                                            uLeft <= from.getStackSize() && uLeft <= uItemStack);
  const bool bTargetWrites =
      iPlaced == 0 ? (!bFilters || to.acceptsItem(source.uuid))
                   : (iPlaced <= 0xFFFF && (!bFilters || to.acceptsItem(source.uuid)) && iPlaced <= iToLimit);
  if (!bSourceWrites || !bTargetWrites || (bStrict && iMoved < iCount))
    return refuseMoveTransaction(iLeft, piLeft);
  // Nothing refuses it any more: the owners hear of it before the slots are written.
  if (g_rigworkPlayerManager != nullptr && &from != &to && iMoved > 0)
    reportOwnedMove(from, to, source.uuid, source.uInstance, iMoved);
  if (iPlaced == 0) {
    target.empty();
  } else {
    target.uuid = source.uuid;
    target.uQuantity = uint16_t(iPlaced);
    target.uInstance = source.uInstance;
  }
  if (uLeft == 0) {
    source.empty();
  } else {
    source.uQuantity = uLeft;
  }
  // The commit of the two touched containers (one when both slots are in the same container).
  const uint32_t uTick = getRunningTick();
  from.m_bChanged = true;
  from.m_uChangeTick = uTick;
  ++from.m_uRevision;
  if (&to != &from) {
    to.m_bChanged = true;
    to.m_uChangeTick = uTick;
    ++to.m_uRevision;
  }
  m_bFailed = false;
  if (piLeft) *piLeft = iLeft;
  return true;
}

extern ContainerManager2* g_rigworkContainerManager2;

// One transaction of the container manager that is aborted unless committed: every way out of the
// scope that does not commit leaves the containers as they were. A scope whose transaction could
// not begin (another one is open) is not open and aborts nothing.
class ContainerTransactionScope {
public:
  explicit ContainerTransactionScope(ContainerManager2& containers)
      : m_containers(containers), m_bOpen(containers.beginTransaction()) {}
  ~ContainerTransactionScope() {
    if (m_bOpen) m_containers.abortTransaction();
  }
  ContainerTransactionScope(const ContainerTransactionScope&) = delete;
  ContainerTransactionScope& operator=(const ContainerTransactionScope&) = delete;

  bool isOpen() const { return m_bOpen; }
  // Applies the transaction; false (nothing applied) when it failed or was not open.
  bool commit() {
    if (!m_bOpen) return false;
    m_bOpen = false;
    return m_containers.endTransaction();
  }

private:
  ContainerManager2& m_containers;
  bool m_bOpen;
};
