/*
 * Keeps the table of users that world-object changes are replicated to, and numbers each distinct
 * set of them with an epoch so that unchanged objects can be passed over. The constructor
 * publishes the manager in the global pointer and adds user 0, the save database, against which
 * loaded objects are then recorded. Snapshot sources supply a newcomer with the objects that are
 * not queued every tick.
 */
#include "network/NetObjManager.h"

#include "core/Assert.h"
#include "core/net/SharedCore.h"
#include "network/NetObjUtil.h"

#include <algorithm>
#include <atomic>

NetObjManager::NetObjManager() {
  RW_ASSERT(g_rigworkNetObjManager == nullptr);
  g_rigworkNetObjManager = this;
  addClient(0);
}

NetObjManager::~NetObjManager() {
  removeClient(0);
  if (g_rigworkNetObjManager == this) g_rigworkNetObjManager = nullptr;
}

void NetObjManager::addClient(uint64_t uUserId) {
  if (m_mapClients.find(uUserId) != m_mapClients.end()) {
    RW_ASSERT_TEXT("m_mapClients.find(userId) == m_mapClients.end()");
    return;
  }
  m_mapClients.emplace(uUserId, std::make_shared<NetObjUser>(uUserId));
}

// Compares users by serial, not by id: a client that left and came back under the same id has a
// new NetObjUser with nothing known, so it must bring a new epoch. Sorting makes the comparison
// independent of the hash map's iteration order.
uint16_t NetObjManager::toldEpoch() {
  m_vecUsersNow.clear();
  for (const auto& [uUser, pUser] : m_mapClients)
    if (pUser) m_vecUsersNow.push_back(pUser->getSerial());
  std::sort(m_vecUsersNow.begin(), m_vecUsersNow.end());
  if (m_uToldEpoch != 0 && m_vecUsersNow == m_vecToldUsers) return m_uToldEpoch;
  // Shared by every manager of the process: an object's note from another manager, or from
  // another set of users, never matches.
  static std::atomic<uint32_t> s_uNextEpoch{1};
  uint32_t uNext = s_uNextEpoch.load(std::memory_order_relaxed);
  // A compare-and-swap instead of a plain increment stops the counter at 65536: epoch 65535 is the
  // last handed out, and the 0 stored after that also defeats the early return above.
  do {
    if (uNext > 0xFFFFu) {
      m_uToldEpoch = 0;
      return 0;
    }
  } while (!s_uNextEpoch.compare_exchange_weak(uNext, uNext + 1, std::memory_order_relaxed));
  m_uToldEpoch = uint16_t(uNext);
  m_vecToldUsers.swap(m_vecUsersNow);
  return m_uToldEpoch;
}

void NetObjManager::removeClient(uint64_t uUserId) { m_mapClients.erase(uUserId); }

NetObjUser* NetObjManager::findUser(uint64_t uUserId) const {
  auto it = m_mapClients.find(uUserId);
  return it == m_mapClients.end() ? nullptr : it->second.get();
}

void NetObjManager::clearActiveBitChanges() {
  for (const auto& [uUser, pUser] : m_mapClients)
    if (pUser) pUser->clearActiveBitChanges();
}

bool NetObjManager::queueInitialSnapshot(uint64_t uUserId) {
  auto it = m_mapClients.find(uUserId);
  if (it == m_mapClients.end()) {
    RW_ASSERT_TEXT("it != m_mapClients.end()");
    return false;
  }
  for (const auto& source : m_vecSnapshotSources) {
    std::vector<std::shared_ptr<NetObj>> vecObjects;
    source(vecObjects);
    it->second->queueObjects(vecObjects);
  }
  return true;
}

void NetObjManager::addLoadedObject(const std::shared_ptr<NetObj>& pNetObj) {
  NetObjUser* pUser = findUser(0);
  if (!pUser || !pNetObj) return;
  const uint8_t eNetObjType = pNetObj->getType();
  bool bInserted = false;
  // Noting the loaded revision as known to the save user keeps the object from being queued for
  // saving again until it changes.
  pUser->setKnownRevision(eNetObjType, pNetObj->getId(), pNetObj->getRevision(), bInserted);
  if (!bInserted && eNetObjType != NetObjType_Portal && eNetObjType != NetObjType_Unit)
    RW_ASSERT_TEXT("res.second || eNetObjType == NetObjType_Portal || eNetObjType == NetObjType_Unit");
  if ((pNetObj->hasTickData() || eNetObjType == NetObjType_Unit) && eNetObjType < NetObjType_Count)
    pUser->getLowPriorityList(eNetObjType).push_back(pNetObj);
}

void NetObjManager::writeUnloadedObject(const std::shared_ptr<NetObj>& pNetObj) {
  if (!pNetObj) return;
  RW_ASSERT(pNetObj->wantsUnload());
  if (!pNetObj->isPersistent()) return;
  // The save stores the unloaded object's last state as an ordinary store record.
  NetObjUtil::writeDatabaseRecord(NetObjUpdateType_Unload, pNetObj, m_bsUnloaded);
}
