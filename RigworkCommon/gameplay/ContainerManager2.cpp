#include "gameplay/ContainerManager2.h"

#include "gameplay/Container2.h"
#include "network/NetObjManager.h"

#include "core/Assert.h"
#include "core/FrameGlobals.h"
#include "core/Log.h"
#include "gameplay/Player.h"
#include "gameplay/PlayerManager.h"
#include "gameplay/ToolManagerBase.h"
#include "network/ContainerTransactionRecord.h"
#include "shape/ShapeManager.h"

#include <algorithm>
#include <climits>
#include <map>
#include <set>

ContainerManager2* g_rigworkContainerManager2 = nullptr;

bool Container::isEmpty() const {
  return std::all_of(m_vecSlots.begin(), m_vecSlots.end(),
                     [](const ContainerSlot& s) { return s.isEmpty(); });
}

uint32_t ContainerManager2::definedStackSize(const Uuid& uuid) {
  if (g_rigworkShapeManager->m_vecRenderEntries.empty()) return 0xFFFFu;
  return uint32_t(std::clamp<int32_t>(g_rigworkShapeManager->getStackSize(uuid), 1, 0xFFFF));
}

int64_t Container::count(const Uuid& uuid) const {
  int64_t iTotal = 0;
  for (const ContainerSlot& slot : m_vecSlots)
    if (!slot.isEmpty() && slot.uuid == uuid) iTotal += slot.uQuantity;
  return iTotal;
}

bool Container::acceptsFiltered(const Uuid& uuid) const {
  return sameItem(uuid, UidNil) ||
         std::find(m_vecFilters.begin(), m_vecFilters.end(), uuid) != m_vecFilters.end();
}

namespace {

int64_t quantityOf(const ContainerSlot& slot) { return slot.isEmpty() ? 0 : slot.uQuantity; }

// The player that owns the container and whose script listens for changes of it; null when none.
const Player* listeningOwner(int32_t iContainerId) {
  const int32_t iOwner = g_rigworkPlayerManager->getPlayerIdByContainerId(iContainerId);
  const Player* pPlayer = iOwner > 0 ? g_rigworkPlayerManager->findPlayer(iOwner) : nullptr;
  return pPlayer && pPlayer->hearsInventoryChanges() ? pPlayer : nullptr;
}

int32_t toolIdOf(uint32_t uInstance) {
  return uInstance != 0xFFFFFFFFu && uInstance <= uint32_t(INT32_MAX) ? int32_t(uInstance) : -1;
}

// Per item (uuid and instance), what the slots hold after minus what they held before, in the order
// the items are first met slot by slot; items whose totals did not change are left out.
std::vector<Player::InventoryChange> differences(const std::vector<ContainerSlot>& vecBefore,
                                                 const std::vector<ContainerSlot>& vecAfter) {
  struct Tally {
    Uuid uuid;
    uint32_t uInstance;
    int64_t iDifference;
  };
  std::vector<Tally> vecTallies;
  auto add = [&vecTallies](const ContainerSlot& slot, int64_t iSign) {
    if (slot.isEmpty()) return;
    auto itr = std::find_if(vecTallies.begin(), vecTallies.end(), [&slot](const Tally& tally) {
      return tally.uInstance == slot.uInstance && sameItem(tally.uuid, slot.uuid);
    });
    if (itr == vecTallies.end())
      itr = vecTallies.insert(vecTallies.end(), Tally{slot.uuid, slot.uInstance, 0});
    itr->iDifference += iSign * int64_t(slot.uQuantity);
  };
  for (size_t i = 0; i < std::max(vecBefore.size(), vecAfter.size()); ++i) {
    if (i < vecAfter.size()) add(vecAfter[i], 1);
    if (i < vecBefore.size()) add(vecBefore[i], -1);
  }
  std::vector<Player::InventoryChange> vecChanges;
  for (const Tally& tally : vecTallies)
    if (tally.iDifference != 0)
      vecChanges.push_back({tally.uuid, toolIdOf(tally.uInstance),
                            int32_t(std::clamp<int64_t>(tally.iDifference, INT32_MIN, INT32_MAX))});
  return vecChanges;
}

} // namespace

ContainerManager2::ContainerManager2() {
  RW_ASSERT(g_rigworkContainerManager2 == nullptr);
  g_rigworkContainerManager2 = this;
}

ContainerManager2::~ContainerManager2() {
  RW_ASSERT(g_rigworkContainerManager2 == this);
  g_rigworkContainerManager2 = nullptr;
}

Container* ContainerManager2::createContainer(int32_t iId, uint16_t uSize, uint16_t uStackSize) {
  auto [itr, bNew] = m_mapContainers.try_emplace(iId, iId, uSize, std::max<uint16_t>(uStackSize, 1));
  m_arrRecent.fill({});
  return bNew ? &itr->second : nullptr;
}

void ContainerManager2::createUnlimitedContainer(const std::vector<Uuid>& vecItems) {
  if (m_mapContainers.count(kUnlimitedContainerId) != 0) return;
  const size_t uCount = std::min<size_t>(vecItems.size(), 0xFFFF);
  Container* pContainer = createContainer(kUnlimitedContainerId, uint16_t(uCount), 0xFFFF);
  if (!pContainer) return;
  for (size_t i = 0; i < uCount; ++i)
    pContainer->m_vecSlots[i] = ContainerSlot{vecItems[i], 1};
  ++pContainer->m_uRevision;
}

void ContainerManager2::initToolContainer(uint32_t uGameMode) {
  if (m_mapContainers.count(kUnlimitedContainerId) != 0) return;
  std::vector<InventoryEntry> vecEntries;
  if (g_rigworkToolManager) vecEntries = g_rigworkToolManager->getInventoryToolEntries(uGameMode);
  if (g_rigworkShapeManager) {
    std::vector<InventoryEntry> vecShapes = g_rigworkShapeManager->getInventoryEntries();
    vecEntries.insert(vecEntries.end(), vecShapes.begin(), vecShapes.end());
  }
  std::erase_if(vecEntries, [](const InventoryEntry& entry) { return !entry.bShown; });
  std::stable_sort(vecEntries.begin(), vecEntries.end(),
                   [](const InventoryEntry& a, const InventoryEntry& b) { return a.uSortKey < b.uSortKey; });
  std::vector<Uuid> vecItems;
  vecItems.reserve(vecEntries.size());
  for (const InventoryEntry& entry : vecEntries)
    vecItems.push_back(entry.uuid);
  createUnlimitedContainer(vecItems);
}

void ContainerManager2::removeContainer(int32_t iId) {
  // What an open transaction kept of it goes with it: nothing is put back into a removed container.
  if (auto itr = m_mapContainers.find(iId); itr != m_mapContainers.end()) {
    Container* pGone = &itr->second;
    const auto kept = m_vecUndo.begin() + std::ptrdiff_t(m_uUndo);
    m_uUndo = size_t(std::remove_if(m_vecUndo.begin(), kept,
                                    [pGone](const UndoEntry& entry) { return entry.pContainer == pGone; }) -
                     m_vecUndo.begin());
  }
  m_mapContainers.erase(iId);
  m_mapObjects.erase(iId);
  m_arrRecent.fill({});
}

bool ContainerManager2::registerContainer(const std::shared_ptr<Container2>& pContainer) {
  if (!pContainer) return false;
  const int32_t iId = int32_t(pContainer->getId());
  // No host sends the unlimited container: a record of it would stand in for this process's own.
  if (iId == kUnlimitedContainerId || m_mapContainers.count(iId) != 0) return false;
  Container* pCreated = createContainer(iId, pContainer->m_uReadSize, pContainer->m_uReadStackSize);
  if (!pCreated) return false;
  for (uint16_t i = 0; i < pCreated->getSize() && i < pContainer->m_vecReadSlots.size(); ++i)
    pCreated->setSlot(i, pContainer->m_vecReadSlots[i]);
  pCreated->m_vecFilters = pContainer->m_vecReadFilters;
  pContainer->m_vecReadSlots.clear();
  m_mapObjects[iId] = pContainer;
  return true;
}

std::shared_ptr<Container2> ContainerManager2::getContainerObject(int32_t iId) {
  if (m_mapContainers.count(iId) == 0) return nullptr;
  std::shared_ptr<Container2>& pObject = m_mapObjects[iId];
  if (!pObject) {
    pObject = std::make_shared<Container2>(uint32_t(iId));
    NetObj::setSelf(pObject);
  }
  return pObject;
}

void ContainerManager2::tick() {
  NetObjManager* pManager = g_rigworkNetObjManager;
  if (!pManager) return;
  // The unlimited container is every process's own, built from its own sets: it is never sent.
  for (auto& [iId, container] : m_mapContainers) {
    if (iId == kUnlimitedContainerId) continue;
    auto itObject = m_mapObjects.find(iId);
    if (!container.m_bChanged && itObject != m_mapObjects.end() && itObject->second) continue;
    container.m_bChanged = false;
    if (std::shared_ptr<Container2> pObject = getContainerObject(iId)) pObject->setChanged();
  }
  std::vector<int32_t> vecGone;
  for (const auto& [iId, pObject] : m_mapObjects) {
    if (!pObject || iId == kUnlimitedContainerId) continue;
    pObject->updateNetworkChanges();
    pManager->queueForEveryUser(pObject);
    if (pObject->wantsDestruction()) vecGone.push_back(iId);
  }
  for (int32_t iId : vecGone)
    removeContainer(iId);
}

Container* ContainerManager2::findContainer(int32_t iId) {
  auto itr = m_mapContainers.find(iId);
  if (itr == m_mapContainers.end()) return nullptr;
  m_arrRecent[uint32_t(iId) % m_arrRecent.size()] = {iId, &itr->second};
  return &itr->second;
}

const Container* ContainerManager2::getPendingContainer(int32_t iId) const {
  auto itr = m_mapContainers.find(iId);
  return itr == m_mapContainers.end() ? nullptr : &itr->second;
}

int64_t ContainerManager2::unlimitedQuantity(int64_t iCount, const char* szOperation) {
  if (!m_bOpen) {
    stagedOutsideTransaction(szOperation);
    return 0;
  }
  return std::max<int64_t>(iCount, 0);
}

Container* ContainerManager2::stagedOutsideTransaction(const char* szOperation) {
  RW_LOG_ERROR("No pending container transaction! ", szOperation, " ignored");
  return nullptr;
}

void ContainerManager2::growUndo() {
  m_vecUndo.resize(std::max<size_t>(16, m_vecUndo.size() * 2));
  m_uUndoCapacity = m_vecUndo.size();
}

void ContainerManager2::keepTouch(Container& container) {
  container.m_uTouchedBy = m_uTransaction;
  if (m_uUndo == m_uUndoCapacity) growUndo();
  UndoEntry& entry = m_vecUndo[m_uUndo++];
  entry.pContainer = &container;
  entry.uSlot = kTouch;
}

void ContainerManager2::keepWhole(Container& container) {
  if (m_uUndo == m_uUndoCapacity) growUndo();
  m_vecUndo[m_uUndo++] = UndoEntry{&container, kWhole, uint32_t(m_vecWholes.size()), ContainerSlot{}};
  m_vecWholes.push_back(WholeContainer{container.m_vecSlots, container.m_uStackSize});
}

void ContainerManager2::undoTo(size_t uKeep) {
  while (m_uUndo > uKeep) {
    const UndoEntry& entry = m_vecUndo[m_uUndo - 1];
    Container& container = *entry.pContainer;
    if (entry.uSlot == kWhole) {
      WholeContainer& whole = m_vecWholes[entry.uWhole];
      container.assignSlots(std::move(whole.vecSlots));
      container.m_uStackSize = whole.uStackSize;
    } else if (entry.uSlot < container.m_vecSlots.size()) { // a touch (kTouch) keeps no slot
      container.m_vecSlots[entry.uSlot] = entry.old;
    }
    --m_uUndo;
  }
  if (uKeep == 0) m_vecWholes.clear();
}

int64_t ContainerManager2::spendFromSlot(int32_t iContainerId, uint16_t uSlot, const Uuid& uuid,
                                         int64_t iCount, bool bStrict) {
  if (isUnlimitedContainer(iContainerId)) return unlimitedQuantity(iCount, "spendFromSlot");
  Container* pContainer = staged(iContainerId, "spendFromSlot");
  if (!pContainer || uSlot >= pContainer->getSize() || iCount < 0 || !pContainer->m_bAllowSpend) {
    m_bFailed = true;
    return 0;
  }
  ContainerSlot& slot = pContainer->m_vecSlots[uSlot];
  // A slot without the item fails the transaction, strict or not: a caller that goes on to give
  // something for what it took would otherwise give it for nothing. Nothing is written there.
  const bool bHolds = slot.isEmpty() ? isNilItem(uuid) : sameItem(slot.uuid, uuid);
  if (!bHolds) {
    m_bFailed = true;
    return 0;
  }
  const int64_t iHave = quantityOf(slot);
  if (bStrict && iHave < iCount) {
    m_bFailed = true;
    return 0;
  }
  if (iHave == 0) return 0;
  const int64_t iTaken = std::min(iHave, iCount);
  keepSlot(*pContainer, uSlot);
  slot.uQuantity = uint16_t(slot.uQuantity - iTaken);
  if (slot.uQuantity == 0) slot = ContainerSlot{};
  return iTaken;
}

int64_t ContainerManager2::spend(int32_t iContainerId, const Uuid& uuid, int64_t iCount, bool bStrict) {
  if (isUnlimitedContainer(iContainerId)) return unlimitedQuantity(iCount, "spend");
  Container* pContainer = staged(iContainerId, "spend");
  if (!pContainer || iCount < 0 || !pContainer->m_bAllowSpend) {
    m_bFailed = true;
    return 0;
  }
  if (bStrict && pContainer->count(uuid) < iCount) {
    m_bFailed = true;
    return 0;
  }
  // The last stacks go first, so that what the player keeps at the front of an inventory (the
  // hotbar's slots) is used up last.
  // Only the slots that hold the item are asked: the others have nothing to give.
  int64_t iTaken = 0;
  for (uint16_t u = pContainer->getSize(); u > 0 && iTaken < iCount; --u) {
    const ContainerSlot& slot = pContainer->m_vecSlots[u - 1];
    if (!slot.isEmpty() && sameItem(slot.uuid, uuid))
      iTaken += spendFromSlot(iContainerId, uint16_t(u - 1), uuid, iCount - iTaken, false);
  }
  return iTaken;
}

int64_t ContainerManager2::collect(int32_t iContainerId, const Uuid& uuid, int64_t iCount, bool bStrict) {
  if (isUnlimitedContainer(iContainerId)) return unlimitedQuantity(iCount, "collect");
  Container* pContainer = staged(iContainerId, "collect");
  if (!pContainer || iCount < 0 || uuid == UidNil) {
    m_bFailed = true;
    return 0;
  }
  // A container whose filters refuse the item takes none of it: a slot it would have gone into is
  // a refused write, which fails the transaction; with no such slot only strictness can.
  if (!pContainer->acceptsItem(uuid)) [[unlikely]]
    return collectRefused(*pContainer, uuid, iCount, bStrict);
  const size_t uBefore = m_uUndo;
  int64_t iLeft = fillSlots(*pContainer, uuid, iCount, true);
  // A stack above the item's own limit (written before its definition was loaded) is cut down
  // only when its excess finds room here too: stored items are never dropped for want of it.
  if (iLeft > iCount) {
    undoTo(uBefore);
    iLeft = fillSlots(*pContainer, uuid, iCount, false);
  }
  // A strict collect that does not all fit fails the transaction, which then keeps none of it;
  // what it answers is still what it placed.
  if (bStrict && iLeft > 0) m_bFailed = true;
  return iCount - iLeft;
}

int64_t ContainerManager2::fillSlots(Container& container, const Uuid& uuid, int64_t iCount, bool bCutDown) {
  const int64_t iLimit = stackLimit(container, uuid);
  int64_t iLeft = iCount;
  for (int iPass = 0; iPass < 2 && iLeft > 0; ++iPass) {
    for (uint16_t u = 0; u < container.getSize() && iLeft > 0; ++u) {
      ContainerSlot& slot = container.m_vecSlots[u];
      const bool bMatch = iPass == 0 ? (!slot.isEmpty() && sameItem(slot.uuid, uuid)) : slot.isEmpty();
      if (!bMatch) continue;
      const int64_t iHave = slot.isEmpty() ? 0 : slot.uQuantity;
      if (iHave > iLimit && !bCutDown) continue;
      const int64_t iNow = std::min(iHave + iLeft, iLimit);
      if (iNow == iHave) continue;
      keepSlot(container, u);
      if (slot.isEmpty()) slot = ContainerSlot{uuid, 0};
      slot.uQuantity = uint16_t(iNow);
      iLeft = iHave + iLeft - iNow;
    }
  }
  return iLeft;
}

int64_t ContainerManager2::collectRefused(const Container& container, const Uuid& uuid, int64_t iCount,
                                          bool bStrict) {
  if (iCount == 0) return 0;
  const bool bHasRoom =
      std::any_of(container.m_vecSlots.begin(), container.m_vecSlots.end(), [&](const ContainerSlot& slot) {
        return slot.isEmpty() || (sameItem(slot.uuid, uuid) && slot.uQuantity < stackLimit(container, uuid));
      });
  if (bHasRoom || bStrict) m_bFailed = true;
  return 0;
}

void ContainerManager2::moveAllItems(int32_t iFromId, int32_t iToId) {
  if (iFromId == iToId || !getContainer(iFromId)) return;
  Container* pFrom = staged(iFromId, "moveAll");
  if (!pFrom) return;
  const Container from = *pFrom;
  for (uint16_t u = 0; u < from.getSize(); ++u) {
    const ContainerSlot& slot = from.getSlot(u);
    if (slot.isEmpty()) continue;
    spendFromSlot(iFromId, u, slot.uuid, slot.uQuantity, true);
    collect(iToId, slot.uuid, slot.uQuantity, true);
  }
}

bool ContainerManager2::resize(int32_t iContainerId, uint16_t uSize, uint16_t uStackSize) {
  Container* pContainer = staged(iContainerId, "resize");
  if (!pContainer) {
    m_bFailed = true;
    return false;
  }
  keepWhole(*pContainer);
  pContainer->assignSlots(std::vector<ContainerSlot>(std::max<uint16_t>(uSize, 1)));
  pContainer->m_uStackSize = std::max<uint16_t>(uStackSize, 1);
  return true;
}

inline bool ContainerManager2::writeSlot(Container& container, uint16_t uSlot, const Uuid& uuid,
                                         uint16_t uQuantity, uint32_t uInstance) {
  // The filters come first: a write they refuse leaves the container as if never asked. One they
  // let through marks the container at commit even when the slot or the stack size refuses it.
  // An item the filters refuse is refused even with a quantity of 0: such a write must not empty
  // a slot of what the container does accept.
  if (!container.acceptsItem(uuid)) return false;
  const bool bClears = uQuantity == 0 || sameItem(uuid, UidNil);
  if (uSlot >= container.getSize() || (!bClears && uQuantity > stackLimit(container, uuid))) {
    if (container.m_uTouchedBy != m_uTransaction) keepTouch(container);
    return false;
  }
  keepSlot(container, uSlot);
  if (bClears) {
    container.m_vecSlots[uSlot] = ContainerSlot{};
    return true;
  }
  // Field by field from values in registers: a slot built just before the call and copied as one
  // wide load would wait for its narrower stores to drain.
  ContainerSlot& target = container.m_vecSlots[uSlot];
  target.uuid = uuid;
  target.uQuantity = uQuantity;
  target.uInstance = uInstance;
  return true;
}

inline bool ContainerManager2::writeSlot(Container& container, uint16_t uSlot, const ContainerSlot& slot) {
  return writeSlot(container, uSlot, slot.uuid, slot.uQuantity, slot.uInstance);
}

namespace {

// A stack of iCount of the item, or nothing when that cannot be a slot's quantity (the write is
// then refused rather than wrapped into a smaller stack).
bool makeStack(const Uuid& uuid, uint32_t uInstance, int64_t iCount, ContainerSlot& out) {
  if (iCount < 0 || iCount > 0xFFFF) return false;
  out = ContainerSlot{uuid, uint16_t(iCount), uInstance};
  return true;
}

} // namespace

bool ContainerManager2::setItem(int32_t iContainerId, uint16_t uSlot, const Uuid& uuid, int64_t iCount) {
  if (isUnlimitedContainer(iContainerId)) return unlimitedQuantity(iCount, "setItem") == iCount;
  Container* pContainer = staged(iContainerId, "setItem");
  ContainerSlot slot;
  return pContainer && makeStack(uuid, ContainerSlot{}.uInstance, iCount, slot) &&
         writeSlot(*pContainer, uSlot, slot);
}

bool ContainerManager2::swap(int32_t iContainerA, int32_t iContainerB, uint16_t uSlotA, uint16_t uSlotB) {
  Container* pA = staged(iContainerA, "swap");
  Container* pB = pA ? staged(iContainerB, "swap") : nullptr; // one report outside a transaction
  if (!pA || !pB || uSlotA >= pA->getSize() || uSlotB >= pB->getSize()) {
    m_bFailed = true;
    return false;
  }
  // The unlimited container's side is not written (it lists every item once, whatever is given
  // to it) and counts as done.
  const ContainerSlot a = pA->getSlot(uSlotA), b = pB->getSlot(uSlotB);
  const bool bDone =
      (isUnlimited(*pA) || writeSlot(*pA, uSlotA, b)) && (isUnlimited(*pB) || writeSlot(*pB, uSlotB, a));
  if (!bDone) m_bFailed = true;
  return bDone;
}

int64_t ContainerManager2::collectToSlot(int32_t iContainerId, uint16_t uSlot, const Uuid& uuid,
                                         int64_t iCount, bool bStrict) {
  if (isUnlimitedContainer(iContainerId)) return unlimitedQuantity(iCount, "collectToSlot");
  Container* pContainer = staged(iContainerId, "collectToSlot");
  if (!pContainer || uSlot >= pContainer->getSize() || iCount < 0 || uuid == UidNil) {
    m_bFailed = true;
    return 0;
  }
  const ContainerSlot current = pContainer->getSlot(uSlot);
  if (!current.isEmpty() && !sameItem(current.uuid, uuid)) {
    m_bFailed = true;
    return 0;
  }
  const int64_t iHave = quantityOf(current);
  ContainerSlot slot;
  if (makeStack(uuid, current.uInstance, iHave + iCount, slot) && writeSlot(*pContainer, uSlot, slot))
    return iCount;
  // Not strict: fill the slot to its stack size. A slot already that full takes nothing more, and
  // one above it is left as it is rather than cut down.
  const int64_t iLimit = stackLimit(*pContainer, uuid);
  if (!bStrict && iHave < iLimit && makeStack(uuid, current.uInstance, iLimit, slot) &&
      writeSlot(*pContainer, uSlot, slot))
    return iLimit - iHave;
  m_bFailed = true;
  return 0;
}

int64_t ContainerManager2::moveFiltered(Container& from, Container& to, uint16_t uFromSlot, uint16_t uToSlot,
                                        int64_t iCount, bool bStrict) {
  return moveSlots<true>(from, to, uFromSlot, uToSlot, iCount, bStrict);
}

int64_t ContainerManager2::moveWithUnlimited(Container& from, Container& to, uint16_t uFromSlot,
                                             uint16_t uToSlot, int64_t iCount, bool bStrict) {
  // Copies: with the same container on both sides the first write may change what the second reads.
  const ContainerSlot source = from.getSlot(uFromSlot);
  const ContainerSlot target = to.getSlot(uToSlot);
  if (source.isEmpty() || source.uQuantity < iCount ||
      (!target.isEmpty() && (!sameItem(target.uuid, source.uuid) || target.uInstance != source.uInstance))) {
    m_bFailed = true;
    return 0;
  }
  const int64_t iTargetQuantity = quantityOf(target);
  const int64_t iMoved =
      std::clamp<int64_t>(int64_t(stackLimit(to, source.uuid)) - iTargetQuantity, 0, iCount);
  const uint16_t uLeft = uint16_t(source.uQuantity - iMoved);
  const int64_t iPlaced = iTargetQuantity + iMoved;
  bool bDone = isUnlimited(from) || writeSlot(from, uFromSlot, uLeft == 0 ? UidNil : source.uuid, uLeft,
                                              uLeft == 0 ? ContainerSlot{}.uInstance : source.uInstance);
  if (bDone && !isUnlimited(to))
    bDone = iPlaced <= 0xFFFF && writeSlot(to, uToSlot, source.uuid, uint16_t(iPlaced), source.uInstance);
  if (!bDone || (bStrict && iMoved < iCount)) m_bFailed = true;
  return iCount - iMoved;
}

int64_t ContainerManager2::moveOntoItself(Container& container, uint16_t uSlot, uint16_t uLeft,
                                          int64_t iMoved, int64_t iCount, bool bStrict) {
  // The item and instance as values: the source write may empty the slot they are read from.
  const Uuid item = container.getSlot(uSlot).uuid;
  const uint32_t uInstance = container.getSlot(uSlot).uInstance;
  // The target is what the source write left.
  bool bDone = writeSlot(container, uSlot, item, uLeft, uInstance);
  if (bDone) {
    const int64_t iPlaced = quantityOf(container.getSlot(uSlot)) + iMoved;
    bDone = iPlaced <= 0xFFFF && writeSlot(container, uSlot, item, uint16_t(iPlaced), uInstance);
  }
  if (!bDone || (bStrict && iMoved < iCount)) m_bFailed = true;
  return iCount - iMoved;
}

int64_t ContainerManager2::moveFromSlot(int32_t iFromId, int32_t iToId, uint16_t uSlot, bool bStrict) {
  Container* pFrom = staged(iFromId, "moveFromSlot");
  if (!pFrom || !staged(iToId, "moveFromSlot") || uSlot >= pFrom->getSize()) {
    m_bFailed = true;
    return 0;
  }
  const ContainerSlot source = pFrom->getSlot(uSlot);
  if (source.isEmpty()) return 0;
  const int64_t iCollectedAmount = collect(iToId, source.uuid, source.uQuantity, bStrict);
  const int64_t iSpentAmount = spendFromSlot(iFromId, uSlot, source.uuid, iCollectedAmount, true);
  if (iCollectedAmount != iSpentAmount) {
    // What was collected but not taken would be made from nothing.
    RW_ASSERT_TEXT("iCollectedAmount == iSpentAmount");
    m_bFailed = true;
  }
  return iSpentAmount;
}

void ContainerManager2::moveAll(int32_t iFromId, int32_t iToId, bool bStrict) {
  Container* pFrom = staged(iFromId, "moveAll");
  if (!pFrom) {
    m_bFailed = true;
    return;
  }
  for (uint16_t u = 0; u < pFrom->getSize(); ++u)
    moveFromSlot(iFromId, iToId, u, bStrict);
}

void ContainerManager2::applyAction(const ContainerAction& action) {
  const int32_t iFirst = int32_t(action.a.uB), iSecond = int32_t(action.b.uB);
  const uint16_t uQuantity = action.a.uFirst, uSlot = action.a.uSecond, uSlot2 = action.b.uSecond;
  const Uuid& item = action.a.uuid;
  const bool bStrict = action.bFlag;
  // Whether a named container exists and lets the action take from or put into it.
  auto opens = [this](int32_t iId, bool bTake, bool bPut) {
    const Container* p = getContainer(iId);
    return p && (!bTake || p->m_bAllowSpend) && (!bPut || p->m_bAllowCollect);
  };
  bool bGate = true;
  switch (action.uType) {
  case 0:
    if ((bGate = opens(iFirst, false, true))) setItem(iFirst, uSlot, item, uQuantity);
    break;
  case 1:
    if ((bGate = opens(iFirst, true, true) && opens(iSecond, true, true)))
      swap(iFirst, iSecond, uSlot, uSlot2);
    break;
  case 2:
    if ((bGate = opens(iFirst, false, true))) collect(iFirst, item, uQuantity, bStrict);
    break;
  case 3:
    if ((bGate = opens(iFirst, true, false))) spend(iFirst, item, uQuantity, bStrict);
    break;
  case 4:
    if ((bGate = opens(iFirst, false, true))) collectToSlot(iFirst, uSlot, item, uQuantity, bStrict);
    break;
  case 5:
    if ((bGate = opens(iFirst, false, true))) {
      const int64_t iPlaced = collectToSlot(iFirst, uSlot, item, uQuantity, false);
      if (iPlaced < uQuantity) collect(iFirst, item, uQuantity - iPlaced, bStrict);
    }
    break;
  case 6:
    if ((bGate = opens(iFirst, true, false))) spendFromSlot(iFirst, uSlot, item, uQuantity, bStrict);
    break;
  case 7:
    if ((bGate = opens(iFirst, true, false) && opens(iSecond, false, true)))
      move(iFirst, iSecond, uSlot, uSlot2, uQuantity, bStrict);
    break;
  // The whole-slot moves take what fits and leave the rest where it was.
  case 8:
    if ((bGate = opens(iFirst, true, false) && opens(iSecond, false, true)))
      moveFromSlot(iFirst, iSecond, uSlot, false);
    break;
  case 9:
    if ((bGate = opens(iFirst, true, false) && opens(iSecond, false, true))) moveAll(iFirst, iSecond, false);
    break;
  default:
    break; // a type this host does not know changes nothing
  }
  if (!bGate) m_bFailed = true;
}

namespace {

// How many of each item the named containers hold, in the state the manager shows now.
std::map<Uuid, int64_t> countItems(ContainerManager2& containers, const std::set<int32_t>& setIds) {
  std::map<Uuid, int64_t> mapCounts;
  for (int32_t iId : setIds)
    if (const Container* pContainer = containers.getPendingContainer(iId))
      for (uint16_t u = 0; u < pContainer->getSize(); ++u) {
        const ContainerSlot& slot = pContainer->getSlot(u);
        if (!slot.isEmpty()) mapCounts[slot.uuid] += slot.uQuantity;
      }
  return mapCounts;
}

} // namespace

bool ContainerManager2::applyTransactionRequests(const std::vector<ContainerAction>& vecActions,
                                                 bool bKeepItemCount) {
  // Most requests are one move between two slots: that transaction in one call, its gates first.
  if (vecActions.size() == 1 && vecActions.front().uType == 7 && !m_bOpen) {
    const ContainerAction& action = vecActions.front();
    const int32_t iFrom = int32_t(action.a.uB), iTo = int32_t(action.b.uB);
    const Container* pFrom = getContainer(iFrom);
    const Container* pTo = getContainer(iTo);
    if (!pFrom || !pFrom->m_bAllowSpend || !pTo || !pTo->m_bAllowCollect) {
      m_bFailed = true;
      return false;
    }
    return moveTransaction(iFrom, iTo, action.a.uSecond, action.b.uSecond, action.a.uFirst, action.bFlag);
  }
  if (!beginTransaction()) return false;
  // A lone move between two slots (above) keeps the count by itself; any other action may take or
  // make items.
  std::set<int32_t> setNamed;
  if (bKeepItemCount)
    for (const ContainerAction& action : vecActions) {
      setNamed.insert(int32_t(action.a.uB));
      setNamed.insert(int32_t(action.b.uB));
    }
  const std::map<Uuid, int64_t> mapBefore =
      bKeepItemCount ? countItems(*this, setNamed) : std::map<Uuid, int64_t>{};
  for (const ContainerAction& action : vecActions) {
    if (m_bFailed) break; // the end discards everything; the rest need not run
    applyAction(action);
  }
  if (bKeepItemCount && m_bOpen && !m_bFailed && countItems(*this, setNamed) != mapBefore) m_bFailed = true;
  if (!m_bOpen) {
    RW_LOG_ERROR("No pending container transaction! endTransaction ignored");
    return false;
  }
  return endTransaction();
}

bool ContainerManager2::moveTransactionInGeneral(int32_t iFromId, int32_t iToId, uint16_t uFromSlot,
                                                 uint16_t uToSlot, int64_t iCount, bool bStrict,
                                                 int64_t* piLeft) {
  beginTransaction();
  const int64_t iLeft = move(iFromId, iToId, uFromSlot, uToSlot, iCount, bStrict);
  if (piLeft) *piLeft = iLeft;
  return endTransaction();
}

bool ContainerManager2::moveTransactionFiltered(Container& from, Container& to, uint16_t uFromSlot,
                                                uint16_t uToSlot, int64_t iCount, bool bStrict,
                                                int64_t* piLeft) {
  return moveTransactionSlots<true>(from, to, uFromSlot, uToSlot, iCount, bStrict, piLeft);
}

bool ContainerManager2::discardFailed() {
  undoTo(0);
  return false;
}

void ContainerManager2::reportOwnedChanges() {
  m_vecTouched.clear();
  for (size_t i = 0; i < m_uUndo; ++i)
    if (std::find(m_vecTouched.begin(), m_vecTouched.end(), m_vecUndo[i].pContainer) == m_vecTouched.end())
      m_vecTouched.push_back(m_vecUndo[i].pContainer);
  std::sort(m_vecTouched.begin(), m_vecTouched.end(),
            [](const Container* a, const Container* b) { return a->getId() < b->getId(); });
  for (Container* pContainer : m_vecTouched) {
    const Player* pOwner = listeningOwner(pContainer->getId());
    if (!pOwner) continue;
    // What the container held when the transaction began: its kept slots put back newest first,
    // as a failed transaction would.
    std::vector<ContainerSlot> vecBefore = pContainer->m_vecSlots;
    for (size_t i = m_uUndo; i-- > 0;) {
      const UndoEntry& entry = m_vecUndo[i];
      if (entry.pContainer != pContainer) continue;
      if (entry.uSlot == kWhole) {
        vecBefore = m_vecWholes[entry.uWhole].vecSlots;
      } else if (entry.uSlot < vecBefore.size()) {
        vecBefore[entry.uSlot] = entry.old;
      }
    }
    pOwner->onInventoryChanges(pContainer->getId(), differences(vecBefore, pContainer->m_vecSlots));
  }
}

void ContainerManager2::reportOwnedMove(const Container& from, const Container& to, const Uuid& item,
                                        uint32_t uInstance, int64_t iMoved) {
  const int32_t iMoved32 = int32_t(std::min<int64_t>(iMoved, INT32_MAX));
  auto tell = [&](const Container& container, int32_t iDifference) {
    if (const Player* pOwner = listeningOwner(container.getId()))
      pOwner->onInventoryChanges(container.getId(), {{item, toolIdOf(uInstance), iDifference}});
  };
  if (from.getId() < to.getId()) {
    tell(from, -iMoved32);
    tell(to, iMoved32);
  } else {
    tell(to, iMoved32);
    tell(from, -iMoved32);
  }
}

void ContainerManager2::abortTransaction() {
  m_bOpen = false;
  m_bFailed = false;
  undoTo(0);
}
