/*
 * Makes portals under fresh ids, holds them in a waiting list and files them in the id table at
 * the next tick. The path is createPortal, addNewPortal, then update; getNewPortal finds a portal
 * before that update and getPortal after it. World hooks are a separate table with its own
 * ownership, so removePortal leaves a hooked portal alive.
 */
#include "world/PortalManager.h"

#include "core/Assert.h"
#include "network/NetObjManager.h"
#include "network/UniqueIdProvider.h"
#include "world/Portal.h"

PortalManager* g_rigworkPortalManager = nullptr;

namespace {
constexpr uint32_t kPortalIdKind = 14;
} // namespace

PortalManager::PortalManager() {
  RW_ASSERT(g_rigworkPortalManager == nullptr);
  g_rigworkPortalManager = this;
}

PortalManager::~PortalManager() {
  RW_ASSERT(g_rigworkPortalManager == this);
  g_rigworkPortalManager = nullptr;
}

std::shared_ptr<Portal> PortalManager::createPortal(const Vec3& openingSize) {
  if (g_rigworkUniqueIdProvider == nullptr) {
    RW_ASSERT_TEXT("g_rigworkUniqueIdProvider != nullptr");
    return nullptr;
  }
  const uint32_t uId = uint32_t(g_rigworkUniqueIdProvider->getNextId(kPortalIdKind));
  std::shared_ptr<Portal> pPortal = NetObj::allocate<Portal>(__FILE__, __LINE__, uId);
  if (!pPortal) return nullptr;
  pPortal->m_openingSize = openingSize;
  pPortal->setChanged();
  return pPortal;
}

void PortalManager::addNewPortal(const std::shared_ptr<Portal>& pPortal) {
  // Nulls stop here because getNewPortal reads the id of each waiting entry without a check.
  if (pPortal) m_vecNewPortals.push_back(pPortal);
}

bool PortalManager::addPortal(const std::shared_ptr<Portal>& pPortal) {
  return pPortal && m_mapPortals.emplace(pPortal->getId(), pPortal).second;
}

void PortalManager::update() {
  // Filing comes before queueHolderObjects, so a portal made since the last tick is queued in this
  // one. If its id is taken, the clear below just drops the list's hold on the newcomer.
  for (const std::shared_ptr<Portal>& pPortal : m_vecNewPortals)
    addPortal(pPortal);
  m_vecNewPortals.clear();
  queueHolderObjects(m_mapPortals);
}

void PortalManager::removePortal(uint32_t uId) { m_mapPortals.erase(uId); }

std::shared_ptr<Portal> PortalManager::getPortal(uint32_t uId) const {
  auto it = m_mapPortals.find(uId);
  return it == m_mapPortals.end() ? nullptr : it->second;
}

std::shared_ptr<Portal> PortalManager::getNewPortal(uint32_t uId) const {
  for (const std::shared_ptr<Portal>& pPortal : m_vecNewPortals)
    if (pPortal->getId() == uId) return pPortal;
  return nullptr;
}

uint64_t PortalManager::hookKey(uint16_t uWorldId, std::string_view sName) {
  // World 1 with the name "a" (97) gives 65535 x 101 + 97 = 6619132.
  uint64_t uKey = uint64_t(uWorldId) * 0xFFFFu;
  for (const char c : sName)
    uKey = uKey * 101u + uint64_t(int64_t(static_cast<signed char>(c)));
  return uKey;
}

bool PortalManager::addWorldPortalHook(uint16_t uWorldId, std::string_view sName,
                                       const std::shared_ptr<Portal>& pPortal) {
  return m_mapWorldPortalHooks.emplace(hookKey(uWorldId, sName), pPortal).second;
}

std::shared_ptr<Portal> PortalManager::popWorldPortalHook(uint16_t uWorldId, std::string_view sName) {
  auto it = m_mapWorldPortalHooks.find(hookKey(uWorldId, sName));
  if (it == m_mapWorldPortalHooks.end()) return nullptr;
  // Moved out before the erase destroys the entry, so the hook's ownership passes to the caller.
  std::shared_ptr<Portal> pPortal = std::move(it->second);
  m_mapWorldPortalHooks.erase(it);
  return pPortal;
}
