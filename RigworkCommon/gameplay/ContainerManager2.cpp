#include "gameplay/ContainerManager2.h"

#include "gameplay/Container2.h"

#include "core/Assert.h"

#include <algorithm>

ContainerManager2* g_rigworkContainerManager2 = nullptr;

bool Container::isEmpty() const {
  return std::all_of(m_vecSlots.begin(), m_vecSlots.end(), [](const ContainerSlot& s) { return s.isEmpty(); });
}

int64_t Container::count(const Uuid& uuid) const {
  int64_t iTotal = 0;
  for (const ContainerSlot& slot : m_vecSlots)
    if (!slot.isEmpty() && slot.uuid == uuid) iTotal += slot.uQuantity;
  return iTotal;
}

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
  return bNew ? &itr->second : nullptr;
}

void ContainerManager2::removeContainer(int32_t iId) {
  m_mapContainers.erase(iId);
  m_mapStaged.erase(iId);
  m_mapObjects.erase(iId);
}

bool ContainerManager2::registerContainer(const std::shared_ptr<Container2>& pContainer) {
  if (!pContainer) return false;
  const int32_t iId = int32_t(pContainer->getId());
  if (m_mapContainers.count(iId) != 0) return false;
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

Container* ContainerManager2::getContainer(int32_t iId) {
  auto itr = m_mapContainers.find(iId);
  return itr == m_mapContainers.end() ? nullptr : &itr->second;
}

bool ContainerManager2::beginTransaction() {
  if (m_bOpen) return false;
  m_bOpen = true;
  m_bFailed = false;
  m_mapStaged.clear();
  return true;
}

Container* ContainerManager2::staged(int32_t iContainerId) {
  if (!m_bOpen) {
    RW_ASSERT_TEXT("m_bOpen");
    return nullptr;
  }
  auto itr = m_mapStaged.find(iContainerId);
  if (itr != m_mapStaged.end()) return &itr->second;
  Container* pCommitted = getContainer(iContainerId);
  if (!pCommitted) return nullptr;
  return &m_mapStaged.emplace(iContainerId, *pCommitted).first->second;
}

int64_t ContainerManager2::spendFromSlot(int32_t iContainerId, uint16_t uSlot, const Uuid& uuid, int64_t iCount,
                                         bool bStrict) {
  Container* pContainer = staged(iContainerId);
  if (!pContainer || uSlot >= pContainer->getSize() || iCount < 0) {
    m_bFailed = true;
    return 0;
  }
  ContainerSlot& slot = pContainer->m_vecSlots[uSlot];
  const int64_t iHave = (!slot.isEmpty() && slot.uuid == uuid) ? slot.uQuantity : 0;
  if (bStrict && iHave < iCount) {
    m_bFailed = true;
    return 0;
  }
  const int64_t iTaken = std::min(iHave, iCount);
  slot.uQuantity = uint16_t(slot.uQuantity - iTaken);
  if (slot.uQuantity == 0) slot = ContainerSlot{};
  return iTaken;
}

int64_t ContainerManager2::spend(int32_t iContainerId, const Uuid& uuid, int64_t iCount, bool bStrict) {
  Container* pContainer = staged(iContainerId);
  if (!pContainer || iCount < 0) {
    m_bFailed = true;
    return 0;
  }
  if (bStrict && pContainer->count(uuid) < iCount) {
    m_bFailed = true;
    return 0;
  }
  int64_t iTaken = 0;
  for (uint16_t u = 0; u < pContainer->getSize() && iTaken < iCount; ++u)
    iTaken += spendFromSlot(iContainerId, u, uuid, iCount - iTaken, false);
  return iTaken;
}

int64_t ContainerManager2::collect(int32_t iContainerId, const Uuid& uuid, int64_t iCount, bool bStrict) {
  Container* pContainer = staged(iContainerId);
  if (!pContainer || iCount < 0 || uuid == UidNil) {
    m_bFailed = true;
    return 0;
  }
  const Container before = *pContainer;
  int64_t iPut = 0;
  for (int iPass = 0; iPass < 2 && iPut < iCount; ++iPass) {
    for (ContainerSlot& slot : pContainer->m_vecSlots) {
      const bool bMatch = iPass == 0 ? (!slot.isEmpty() && slot.uuid == uuid) : slot.isEmpty();
      if (!bMatch) continue;
      const int64_t iRoom = int64_t(pContainer->m_uStackSize) - (slot.isEmpty() ? 0 : slot.uQuantity);
      const int64_t iAdd = std::min(iRoom, iCount - iPut);
      if (iAdd <= 0) continue;
      if (slot.isEmpty()) slot = ContainerSlot{uuid, 0};
      slot.uQuantity = uint16_t(slot.uQuantity + iAdd);
      iPut += iAdd;
      if (iPut == iCount) break;
    }
  }
  if (bStrict && iPut < iCount) {
    *pContainer = before;
    m_bFailed = true;
    return 0;
  }
  return iPut;
}

void ContainerManager2::moveAllItems(int32_t iFromId, int32_t iToId) {
  if (iFromId == iToId || !getContainer(iFromId)) return;
  Container* pFrom = staged(iFromId);
  if (!pFrom) return;
  const Container from = *pFrom;
  for (uint16_t u = 0; u < from.getSize(); ++u) {
    const ContainerSlot& slot = from.getSlot(u);
    if (slot.isEmpty()) continue;
    spendFromSlot(iFromId, u, slot.uuid, slot.uQuantity, true);
    collect(iToId, slot.uuid, slot.uQuantity, true);
  }
}

bool ContainerManager2::endTransaction() {
  if (!m_bOpen) return false;
  m_bOpen = false;
  if (m_bFailed) {
    m_mapStaged.clear();
    return false;
  }
  for (auto& [iId, container] : m_mapStaged) {
    auto itr = m_mapContainers.find(iId);
    if (itr == m_mapContainers.end()) continue;
    itr->second.m_vecSlots = container.m_vecSlots;
    itr->second.m_bChanged = true;
  }
  m_mapStaged.clear();
  return true;
}

void ContainerManager2::abortTransaction() {
  m_bOpen = false;
  m_bFailed = false;
  m_mapStaged.clear();
}
