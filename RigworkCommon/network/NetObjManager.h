#pragma once
// The host's object replication: one NetObjUser per client that said hello plus the save
// database's (user 0). Its existence (g_rigworkNetObjManager) is what tells the rest of the engine
// that this process hosts the game.
#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

#include "core/BitStream.h"
#include "network/NetworkSendInterface.h"
#include "network/NetObjUser.h"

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
  void queueForEveryUser(const std::shared_ptr<NetObj>& pNetObj);
  void addLoadedObject(const std::shared_ptr<NetObj>& pNetObj);
  void writeUnloadedObject(const std::shared_ptr<NetObj>& pNetObj);
  bool queueInitialSnapshot(uint64_t uUserId);
  // The kinds the managers do not queue every tick (child shapes, voxel terrain chunks) come from
  // these sources, in order; the creation and terrain managers install theirs.
  void addSnapshotSource(SnapshotSource source) { m_vecSnapshotSources.push_back(std::move(source)); }

  std::unordered_map<uint64_t, std::shared_ptr<NetObjUser>, NetworkSendInterface::UserHash> m_mapClients;
  BitStream m_bsUnloaded;

private:
  std::vector<SnapshotSource> m_vecSnapshotSources;
};
