#pragma once
// The host's object replication: one NetObjUser per client that said hello plus the save
// database's (user 0). Its existence (g_rigworkNetObjManager) is what tells the rest of the engine
// that this process hosts the game.
#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <iterator>
#include <memory>
#include <span>
#include <unordered_map>
#include <vector>

#include "core/io/BitStream.h"
#include "core/net/NetworkSendInterface.h"
#include "core/net/SharedCore.h"
#include "network/NetObjUser.h"

// The per-tick pass of a holder of world objects over one of its maps (Get gives the shared
// pointer to the object of a map value): on the host every object is queued for every user (one
// still at revision 0 is marked changed first), an unloading one first leaving its last state to
// the save; on both sides an object whose
// destruction or unloading was requested is let go once it was queued. Costs no allocation for an
// object nobody has to hear of.
template <typename Map, typename Get> void queueHolderObjects(Map& map, Get get);
template <typename Map> void queueHolderObjects(Map& map) {
  queueHolderObjects(
      map, [](const auto& pObject) -> const auto& { return pObject; });
}

class NetObjManager {
public:
  using SnapshotSource = std::function<void(std::vector<std::shared_ptr<NetObj>>&)>;

  NetObjManager();
  virtual ~NetObjManager();
  NetObjManager(const NetObjManager&) = delete;
  NetObjManager& operator=(const NetObjManager&) = delete;

  void addClient(uint64_t uUserId);
  void removeClient(uint64_t uUserId);
  NetObjUser* findUser(uint64_t uUserId) const;
  // queueObjectUpdate on every user, the database user included: what the holders of world
  // objects call for each object that may have changed. Objects never marked changed (revision 0)
  // are skipped.
  template <typename Object> void queueForEveryUser(const std::shared_ptr<Object>& pObject) {
    if (!pObject || pObject->getRevision() == 0) return;
    for (const auto& [uUser, pUser] : m_mapClients)
      if (pUser) pUser->queueObjectUpdate(pObject);
  }
  void queueForEveryUser(std::nullptr_t) {}
  // The same for a run of objects (none empty), one user after the other: each user's look-ups stay
  // in its own table, and its queue gets the run in order. The caller keeps runs short enough for
  // the objects to stay in the cache between users. An object every user already knew at its
  // revision the last time (and still does) is passed over without the users' look-ups, which a
  // large creation's shapes noted tick after tick mostly are.
  template <typename Object> void queueForEveryUser(std::span<const std::shared_ptr<Object>* const> run) {
    const uint16_t uEpoch = toldEpoch();
    constexpr size_t kPiece = 256;
    std::array<const std::shared_ptr<Object>*, kPiece> arrLeft;
    std::array<uint8_t, kPiece> arrNotTold;
    for (size_t uBegin = 0; uBegin < run.size(); uBegin += kPiece) {
      const size_t uEnd = std::min(run.size(), uBegin + kPiece);
      size_t uLeft = 0;
      for (size_t i = uBegin; i < uEnd; ++i)
        if (!(*run[i])->isToldAt(uEpoch)) arrLeft[uLeft++] = run[i];
      if (uLeft == 0) continue;
      std::fill_n(arrNotTold.begin(), uLeft, uint8_t(0));
      const std::span<const std::shared_ptr<Object>* const> left(arrLeft.data(), uLeft);
      for (const auto& [uUser, pUser] : m_mapClients)
        if (pUser) pUser->queueObjectUpdates(left, arrNotTold.data());
      if (uEpoch == 0) continue;
      for (size_t i = 0; i < uLeft; ++i)
        if (!arrNotTold[i]) (*left[i])->setToldAt(uEpoch);
    }
  }
  void addLoadedObject(const std::shared_ptr<NetObj>& pNetObj);
  void writeUnloadedObject(const std::shared_ptr<NetObj>& pNetObj);
  bool queueInitialSnapshot(uint64_t uUserId);
  // After message 23 went to every client: no active bit counts as changed any more.
  void clearActiveBitChanges();
  // The kinds the managers do not queue every tick (child shapes, voxel terrain chunks) come from
  // these sources, in order; the creation and terrain managers install theirs.
  void addSnapshotSource(SnapshotSource source) { m_vecSnapshotSources.push_back(std::move(source)); }

  std::unordered_map<uint64_t, std::shared_ptr<NetObjUser>, NetworkSendInterface::UserHash> m_mapClients;
  BitStream m_bsUnloaded;

private:
  // The epoch of the users in m_mapClients now (which the holders of world objects may change
  // directly): a new one whenever that set is not the one the last epoch was given to. 0 once the
  // process ran out of epochs: objects are then looked up in every user's table every time.
  uint16_t toldEpoch();
  std::vector<SnapshotSource> m_vecSnapshotSources;
  uint16_t m_uToldEpoch = 0;
  std::vector<uint64_t> m_vecToldUsers, m_vecUsersNow;
};

template <typename Map, typename Get> void queueHolderObjects(Map& map, Get get) {
  NetObjManager* pManager = g_rigworkNetObjManager;
  for (auto it = map.begin(); it != map.end();) {
    const auto& pObject = get(it->second);
    bool bGone = true;
    if (pObject) {
      if (pManager) {
        // Registered without ever being marked changed: new to every user.
        if (pObject->getRevision() == 0) pObject->setChanged();
        if (pObject->wantsUnload()) pManager->writeUnloadedObject(pObject);
        pManager->queueForEveryUser(pObject);
      }
      bGone = pObject->wantsDestroyOrUnload();
    }
    it = bGone ? map.erase(it) : std::next(it);
  }
}
