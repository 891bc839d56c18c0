#pragma once
// The host's store of keyed values for a game and its mirror on each client. The host is the only
// authority: it stores records (one per key, with a revision that grows with each change), sends
// each user the records it has not seen, and collects the values users send as requests, which
// the host's code pops and decides upon. A client mirrors what it receives.
//
// Messages (ids per manager: server init, client init, server data, client data):
//   server -> client: [id][u32 server tick][records...]   client -> server: [id][records...]
// with the init ids carrying the Initial records and the data ids the others.
//
// Threads: every operation takes the manager's one mutex for its whole duration. Values are
// decompressed into the calling thread's scratch buffer, valid until that thread's next use.
#include "core/blob/BlobData.h"

#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <unordered_map>
#include <vector>

class BitStream;
class NetworkSendInterface;

class BlobDataManager {
public:
  enum class Result : uint8_t { Success = 0, Empty = 1, NotFound = 2, Failed = 3 };

  // Compressed values stored by the host fit this; decompressed values fit the scratch buffer.
  static constexpr uint32_t kMaxStoredCompressedSize = 0xFFFF1;
  static constexpr uint32_t kMaxValueSize = 0x400000;
  // What one user may have waiting in the host's request queues before more is refused.
  static constexpr uint32_t kMaxPendingRequestsPerUser = 1024;
  static constexpr uint64_t kMaxPendingRequestBytesPerUser = 16ull * 1024 * 1024;

  BlobDataManager(uint8_t uServerInitId, uint8_t uClientInitId, uint8_t uServerDataId, uint8_t uClientDataId);
  virtual ~BlobDataManager();
  BlobDataManager(const BlobDataManager&) = delete;
  BlobDataManager& operator=(const BlobDataManager&) = delete;

  // ---- host: values ----
  Result setRawData(const BlobDataKey& key, uint16_t u16WorldId, uint8_t u8Flags, const void* pData,
                    uint32_t uSize, uint64_t uOwner = 0);
  // The host's entry for every stored record; the save database loader passes bFromDatabase.
  void setData(BlobDataPtr pData, bool bFromDatabase);
  void removeData(const BlobDataKey& key);

  // ---- both sides: reading ----
  Result getData(const BlobDataKey& key, const uint8_t*& pOut, uint32_t& uOutSize);
  // The oldest received record of the channel in that world (any world with AnyWorld).
  Result popReceivedData(const Uuid& channel, uint16_t u16WorldId, BlobDataKey& outKey, uint16_t& outWorldId,
                         const uint8_t*& pOut, uint32_t& uOutSize);
  // The same record as it was received, still compressed; null when none waits.
  BlobDataPtr popReceivedRecord(const Uuid& channel, uint16_t u16WorldId);
  void requeueData(const BlobDataKey& key);
  bool hasData(const BlobDataKey& key);
  // The record stored under the key as the store keeps it (compressed), or null.
  BlobDataPtr findRecord(const BlobDataKey& key);

  // ---- client requests ----
  Result sendToServer(const BlobDataKey& key, uint16_t u16WorldId, const void* pData, uint32_t uSize);
  // Host: the oldest request on the channel, or null.
  BlobDataPtr popRequestData(const Uuid& channel);
  // Drop a drained channel's queue (a queue is dropped when its last record is popped too; a
  // record queued meanwhile is kept).
  void forgetReceiveQueue(const Uuid& channel);
  void forgetRequestQueue(const Uuid& channel);
  // Drops every record still waiting on the channel, drained or not (records of worlds nobody
  // takes would otherwise pile up frame after frame).
  void discardReceived(const Uuid& channel);
  void discardRequests(const Uuid& channel);

  // ---- network ----
  // Host: this tick's messages for one user; returns the bytes the transport reported.
  uint32_t sendToUser(uint64_t uUserId, NetworkSendInterface& sendInterface, uint32_t uServerTick);
  // Client: the queued requests, Initial ones in the init message, then the queue is emptied.
  void writeClientMessages(NetworkSendInterface& sendInterface, uint64_t uServerUserId);
  // Client: a server message positioned after its id and tick.
  void receiveFromServer(BitStream& stream);
  // Host: a client message positioned after its id.
  void receiveFromClient(uint64_t uUserId, BitStream& stream);
  void addUser(uint64_t uUserId);
  void removeUser(uint64_t uUserId);
  std::vector<BlobDataKey> getInitialKeys();
  // Host: drops this tick's transient records and the stored deletions.
  void endTick();

  // A record's value decompressed into this thread's scratch buffer; Empty for a deletion.
  static Result decompress(const BlobData& data, const uint8_t*& pOut, uint32_t& uOutSize);

  // Host: the records whose changes the save database is to store, oldest first; emptied.
  std::vector<BlobDataPtr> takeDatabaseUpdates();

  uint8_t getServerInitId() const { return m_uServerInitId; }
  uint8_t getClientInitId() const { return m_uClientInitId; }
  uint8_t getServerDataId() const { return m_uServerDataId; }
  uint8_t getClientDataId() const { return m_uClientDataId; }

private:
  using Queue = std::deque<BlobDataPtr>;

  void setDataLocked(BlobDataPtr pData, bool bFromDatabase);
  BlobDataPtr makeRecord(const BlobDataKey& key, uint16_t u16WorldId, uint8_t u8Flags, const void* pData,
                         uint32_t uSize, uint32_t uCapacity, Result& eResult);
  void forgetRequest(const BlobData& data);

  std::unordered_map<BlobDataKey, BlobDataPtr, BlobDataKey::Hash> m_mapStore;
  std::map<uint64_t, std::unordered_map<BlobDataKey, uint32_t, BlobDataKey::Hash>> m_mapSentRevisions;
  std::vector<BlobDataPtr> m_databaseUpdateQueue;
  std::vector<BlobDataPtr> m_scriptDataRequestQueue;
  std::unordered_map<Uuid, Queue> m_mapReceiveQueues;
  std::unordered_map<Uuid, Queue> m_mapRequestQueues;
  std::vector<BlobDataPtr> m_transientQueue;
  struct PendingRequests {
    uint32_t uCount = 0;
    uint64_t uBytes = 0;
  };
  std::unordered_map<uint64_t, PendingRequests> m_mapPendingRequests;
  std::mutex m_mutex;

  uint8_t m_uServerInitId;
  uint8_t m_uClientInitId;
  uint8_t m_uServerDataId;
  uint8_t m_uClientDataId;
};

// Script storage (messages 11, 12, 25, 26), saved in the ScriptData table.
class ScriptDataManager : public BlobDataManager {
public:
  ScriptDataManager();
  ~ScriptDataManager() override;
};

// Game settings, players, worlds and other engine data (messages 13, 14, 27, 28), saved in the
// GenericData table.
class GenericDataManager : public BlobDataManager {
public:
  GenericDataManager();
  ~GenericDataManager() override;
};

extern ScriptDataManager* g_rigworkScriptDataManager;
extern GenericDataManager* g_rigworkGenericDataManager;
