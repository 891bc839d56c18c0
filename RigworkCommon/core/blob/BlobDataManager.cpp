/*
 * Keeps compressed records by key and moves them between the store, per-channel queues and the
 * network, with one mutex guarding the shared maps and queues. On the host, setData numbers each
 * change with a revision, sendToUser writes what is newer than the user's last accepted revision,
 * and endTick then drops transient records and deletions, so it must follow the sends to all
 * users. On a client, sendToServer queues requests, writeClientMessages sends them, and
 * receiveFromServer fills the store and the receive queues. Values are decompressed into the
 * thread's scratch buffer, where the next read or set on that thread overwrites them.
 */
#include "core/blob/BlobDataManager.h"

#include "core/Assert.h"
#include "core/Log.h"
#include "core/io/BitStream.h"
#include "core/memory/MemoryManager.h"
#include "core/net/NetworkSendInterface.h"
#include "core/net/SharedCore.h"

#include <lz4.h>

#include <cstdlib>
#include <functional>
#include <vector>

// Each pointer is set by its manager's constructor and cleared by the destructor, so it is null
// outside that lifetime and users must check it.
ScriptDataManager* g_rigworkScriptDataManager = nullptr;
GenericDataManager* g_rigworkGenericDataManager = nullptr;

namespace {

// Who may see a record with an owner: everyone but the owner with ExceptOwner, else the owner only.
bool passesOwnerTest(const BlobData& data, uint64_t uUserId) {
  // Owner 0 means no owner, and such a record passes for everyone, whatever ExceptOwner says. For
  // owner 7, user 8 passes only with ExceptOwner and user 7 only without it.
  if (data.m_uOwner == 0) return true;
  if (data.m_u8Flags & BlobDataFlag::ExceptOwner) return data.m_uOwner != uUserId;
  return data.m_uOwner == uUserId;
}

// Overlap test of two half-open ranges, so data that lies only partly in the buffer counts too.
// The addresses are compared as integers because ordering pointers into unrelated blocks is
// unspecified.
bool inScratchBuffer(const void* pData, uint32_t uSize, const uint8_t* pScratch) {
  const auto uBegin = reinterpret_cast<uintptr_t>(pData);
  const auto uScratch = reinterpret_cast<uintptr_t>(pScratch);
  return uBegin < uScratch + MemoryManager::kThreadScratchBufferSize && uBegin + uSize > uScratch;
}

uint32_t sendMessage(NetworkSendInterface& sendInterface, uint64_t uUserId, const BitStream& message,
                     NetworkSendType eType, bool bBatched, bool& bAccepted) {
  uint32_t uBytesSent = 0;
  bAccepted = sendInterface.send(uUserId, message.GetData(), message.GetNumberOfBytesUsed(), eType, bBatched,
                                 uBytesSent);
  return bAccepted ? uBytesSent : 0;
}

} // namespace

BlobDataManager::BlobDataManager(uint8_t uServerInitId, uint8_t uClientInitId, uint8_t uServerDataId,
                                 uint8_t uClientDataId)
    : m_uServerInitId(uServerInitId), m_uClientInitId(uClientInitId), m_uServerDataId(uServerDataId),
      m_uClientDataId(uClientDataId) {}

BlobDataManager::~BlobDataManager() = default;

// Compresses into the scratch buffer and copies the result into a new record, whose owner and
// revision stay 0 for the caller to set. uCapacity limits the compressed size, not uSize: LZ4
// returns 0 when the output does not fit, and the value is then refused as a whole. A null return
// comes with eResult at Failed.
BlobDataPtr BlobDataManager::makeRecord(const BlobDataKey& key, uint16_t u16WorldId, uint8_t u8Flags,
                                        const void* pData, uint32_t uSize, uint32_t uCapacity,
                                        Result& eResult) {
  eResult = Result::Failed;
  // This id is the wildcard when popping and the mark that removeData puts on deletions, so it
  // cannot name a real world.
  if (u16WorldId == BlobDataKey::AnyWorld) RW_ASSERT_TEXT("u16WorldId != BlobDataKey::AnyWorld");
  // A value larger than the scratch buffer could be stored but never read back.
  if (pData == nullptr || uSize == 0 || uSize > kMaxValueSize) {
    RW_LOG_ERROR("BlobDataManager refused a value of ", uSize, " bytes (1 to ", kMaxValueSize,
                 " bytes allowed)");
    return nullptr;
  }
  uint8_t* pScratch = MemoryManager::getThreadScratchBuffer();
  if (pScratch == nullptr) return nullptr;
  // A value just read with getData lies in the scratch buffer that compression writes to.
  std::vector<uint8_t> vecAside;
  if (inScratchBuffer(pData, uSize, pScratch)) {
    // The copy is declared outside this block because pData points into it until compression has
    // finished.
    vecAside.assign(static_cast<const uint8_t*>(pData), static_cast<const uint8_t*>(pData) + uSize);
    pData = vecAside.data();
  }
  const int iCompressed = LZ4_compress_default(static_cast<const char*>(pData),
                                               reinterpret_cast<char*>(pScratch), int(uSize), int(uCapacity));
  if (iCompressed <= 0) return nullptr;
  auto pRecord = std::make_shared<BlobData>(key);
  pRecord->m_u16WorldId = u16WorldId;
  pRecord->m_u8Flags = u8Flags;
  if (!pRecord->setBlob(pScratch, uint32_t(iCompressed))) return nullptr;
  eResult = Result::Success;
  return pRecord;
}

BlobDataManager::Result BlobDataManager::setRawData(const BlobDataKey& key, uint16_t u16WorldId,
                                                    uint8_t u8Flags, const void* pData, uint32_t uSize,
                                                    uint64_t uOwner) {
  Result eResult = Result::Failed;
  BlobDataPtr pRecord = makeRecord(key, u16WorldId, u8Flags, pData, uSize, kMaxStoredCompressedSize, eResult);
  if (!pRecord) return Result::Failed;
  pRecord->m_uOwner = uOwner;
  setData(std::move(pRecord), false);
  return Result::Success;
}

void BlobDataManager::setData(BlobDataPtr pData, bool bFromDatabase) {
  if (!SharedCore::isServer()) {
    RW_LOG_ERROR("BlobDataManager::setData called from a client");
    return;
  }
  if (!pData) return;
  std::lock_guard<std::mutex> lock(m_mutex);
  // The mutex is not recursive, so setDataLocked relies on the caller's lock and must not call a
  // method that locks again.
  setDataLocked(std::move(pData), bFromDatabase);
}

void BlobDataManager::setDataLocked(BlobDataPtr pData, bool bFromDatabase) {
  const bool bToOwnQueue =
      (pData->m_u8Flags & BlobDataFlag::Networked) && !(pData->m_u8Flags & BlobDataFlag::NotLocal);
  // Transient records bypass the store and get no revision; they wait in their own queue until
  // endTick clears it. A value loaded from the database is expected to be a stored one.
  if (pData->m_u8Flags & BlobDataFlag::Transient) {
    if (bFromDatabase) RW_ASSERT_TEXT("!bFromDatabase");
    m_transientQueue.push_back(pData);
    if (bToOwnQueue && passesOwnerTest(*pData, g_localUserId)) {
      m_mapReceiveQueues[pData->m_key.getChannel()].push_back(pData);
    }
    return;
  }

  auto it = m_mapStore.find(pData->m_key);
  if (it != m_mapStore.end()) {
    const BlobData& previous = *it->second;
    // Compares the compressed bytes, which avoids decompressing either value. Only the bytes
    // count: a call that changes nothing but owner, world or flags also ends here, and so does a
    // second deletion of the same key.
    if (previous.m_uBlobSize == pData->m_uBlobSize &&
        (pData->m_uBlobSize == 0 ||
         std::memcmp(previous.m_pBlobData, pData->m_pBlobData, pData->m_uBlobSize) == 0)) {
      return; // unchanged: no revision, no traffic
    }
    pData->m_uRevision = previous.m_uRevision + 1;
    if (pData->isDeletion()) {
      // A deletion takes the flags of the value it replaces, so it reaches the same users and the
      // database. Initial is cleared so that it travels in the data message and not in the
      // initialisation message.
      pData->m_u8Flags = uint8_t(previous.m_u8Flags & ~BlobDataFlag::Initial);
    } else if (pData->m_u8Flags != previous.m_u8Flags) {
      RW_ASSERT_TEXT("pData->m_u8Flags == pPrevData->m_u8Flags");
    }
    // The pointer is replaced and the old record left untouched, because queues and callers may
    // still hold it.
    it->second = pData;
  } else {
    // Revisions start at 1 because sendToUser takes 0 for a key the user has never received.
    pData->m_uRevision = 1;
    m_mapStore.emplace(pData->m_key, pData);
  }

  // A loaded value is delivered to the host's own queue even without Networked, so that its
  // readers see it. It returns before the save queue, since it would otherwise be written straight
  // back to the database.
  const bool bDeliver = bFromDatabase || ((pData->m_u8Flags & BlobDataFlag::Networked) &&
                                          !(pData->m_u8Flags & BlobDataFlag::NotLocal));
  if (bDeliver) m_mapReceiveQueues[pData->m_key.getChannel()].push_back(pData);
  if (bFromDatabase) return;
  if (pData->m_u8Flags & BlobDataFlag::Saved) m_databaseUpdateQueue.push_back(pData);
}

// Removal stores an empty record instead of erasing the entry: sendToUser needs something to
// write, and endTick erases it afterwards. Until then getData answers Empty, and later NotFound.
void BlobDataManager::removeData(const BlobDataKey& key) {
  auto pDeletion = std::make_shared<BlobData>(key);
  pDeletion->m_u16WorldId = BlobDataKey::AnyWorld;
  setData(std::move(pDeletion), false);
}

BlobDataManager::Result BlobDataManager::decompress(const BlobData& data, const uint8_t*& pOut,
                                                    uint32_t& uOutSize) {
  if (data.isDeletion()) return Result::Empty;
  uint8_t* pScratch = MemoryManager::getThreadScratchBuffer();
  if (pScratch == nullptr) return Result::Failed;
  // The output limit is the scratch buffer's size, and LZ4 returns a negative number for malformed
  // input or output that would not fit.
  const int iOriginalSize =
      LZ4_decompress_safe(reinterpret_cast<const char*>(data.m_pBlobData), reinterpret_cast<char*>(pScratch),
                          int(data.m_uBlobSize), int(MemoryManager::kThreadScratchBufferSize));
  if (iOriginalSize <= 0) {
    RW_ASSERT_TEXT("iOriginalSize > 0");
    return Result::Failed;
  }
  pOut = pScratch;
  uOutSize = uint32_t(iOriginalSize);
  return Result::Success;
}

BlobDataManager::Result BlobDataManager::getData(const BlobDataKey& key, const uint8_t*& pOut,
                                                 uint32_t& uOutSize) {
  BlobDataPtr pRecord;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_mapStore.find(key);
    if (it == m_mapStore.end()) return Result::NotFound;
    // The shared pointer keeps the record alive after the lock is released, even if another thread
    // replaces the value, so decompression does not block the manager.
    pRecord = it->second;
  }
  return decompress(*pRecord, pOut, uOutSize);
}

// Takes the oldest record that matches and leaves the others in order: with worlds 1, 2, 1
// waiting, a pop for world 2 leaves 1, 1. Emptied queues are removed from the map, so the map
// holds no entries for drained channels.
BlobDataPtr BlobDataManager::popReceivedRecord(const Uuid& channel, uint16_t u16WorldId) {
  std::lock_guard<std::mutex> lock(m_mutex);
  auto itQueue = m_mapReceiveQueues.find(channel);
  if (itQueue == m_mapReceiveQueues.end()) return nullptr;
  BlobDataPtr pRecord;
  Queue& queue = itQueue->second;
  for (auto it = queue.begin(); it != queue.end(); ++it) {
    if (u16WorldId == BlobDataKey::AnyWorld || (*it)->m_u16WorldId == u16WorldId) {
      pRecord = *it;
      queue.erase(it);
      break;
    }
  }
  if (queue.empty()) m_mapReceiveQueues.erase(itQueue);
  return pRecord;
}

void BlobDataManager::forgetReceiveQueue(const Uuid& channel) {
  std::lock_guard<std::mutex> lock(m_mutex);
  auto it = m_mapReceiveQueues.find(channel);
  if (it != m_mapReceiveQueues.end() && it->second.empty()) m_mapReceiveQueues.erase(it);
}

void BlobDataManager::forgetRequestQueue(const Uuid& channel) {
  std::lock_guard<std::mutex> lock(m_mutex);
  auto it = m_mapRequestQueues.find(channel);
  if (it != m_mapRequestQueues.end() && it->second.empty()) m_mapRequestQueues.erase(it);
}

// Drops only the waiting notices. The values stay in the store, and requeueData can queue them
// again.
void BlobDataManager::discardReceived(const Uuid& channel) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_mapReceiveQueues.erase(channel);
}

void BlobDataManager::discardRequests(const Uuid& channel) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_mapRequestQueues.erase(channel);
}

BlobDataManager::Result BlobDataManager::popReceivedData(const Uuid& channel, uint16_t u16WorldId,
                                                         BlobDataKey& outKey, uint16_t& outWorldId,
                                                         const uint8_t*& pOut, uint32_t& uOutSize) {
  BlobDataPtr pRecord = popReceivedRecord(channel, u16WorldId);
  if (!pRecord) return Result::NotFound;
  // Key and world are filled in before decompression, so the caller can tell which record was a
  // deletion or failed. With NotFound all outputs keep their old contents.
  outKey = pRecord->m_key;
  outWorldId = pRecord->m_u16WorldId;
  if (!(outWorldId == u16WorldId || u16WorldId == BlobDataKey::AnyWorld)) {
    RW_ASSERT_TEXT("out_u16WorldId == u16WorldId || u16WorldId == BlobDataKey::AnyWorld");
  }
  return decompress(*pRecord, pOut, uOutSize);
}

void BlobDataManager::requeueData(const BlobDataKey& key) {
  std::lock_guard<std::mutex> lock(m_mutex);
  auto it = m_mapStore.find(key);
  if (it == m_mapStore.end()) return;
  // A channel's queue holds the records of all its keys: the key counts as queued only when one of
  // its own records waits there, whatever the channel's other keys have waiting.
  Queue& queue = m_mapReceiveQueues[key.getChannel()];
  for (const BlobDataPtr& pQueued : queue)
    if (pQueued->m_key == key) return;
  // Queues the value stored now, which can be a deletion that endTick has not yet erased.
  queue.push_back(it->second);
}

bool BlobDataManager::hasData(const BlobDataKey& key) {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_mapStore.find(key) != m_mapStore.end();
}

BlobDataPtr BlobDataManager::findRecord(const BlobDataKey& key) {
  std::lock_guard<std::mutex> lock(m_mutex);
  auto it = m_mapStore.find(key);
  return it == m_mapStore.end() ? nullptr : it->second;
}

// Builds a request with flags 0. The host puts it straight into its own request queue under the
// local user id, while a client keeps it until writeClientMessages runs.
BlobDataManager::Result BlobDataManager::sendToServer(const BlobDataKey& key, uint16_t u16WorldId,
                                                      const void* pData, uint32_t uSize) {
  Result eResult = Result::Failed;
  BlobDataPtr pRecord = makeRecord(key, u16WorldId, 0, pData, uSize,
                                   uint32_t(MemoryManager::kThreadScratchBufferSize), eResult);
  if (!pRecord) return Result::Failed;
  std::lock_guard<std::mutex> lock(m_mutex);
  if (SharedCore::isServer()) {
    pRecord->m_uOwner = g_localUserId;
    // Counted although no limit is applied here, because popRequestData subtracts every record it
    // hands out.
    PendingRequests& pending = m_mapPendingRequests[pRecord->m_uOwner];
    ++pending.uCount;
    pending.uBytes += pRecord->m_uBlobSize;
    m_mapRequestQueues[key.getChannel()].push_back(std::move(pRecord));
  } else {
    m_scriptDataRequestQueue.push_back(std::move(pRecord));
  }
  return Result::Success;
}

// Runs under the caller's lock. Both subtractions stop at 0, since unsigned counters would wrap:
// 100 bytes pending minus a record of 120 gives 0.
void BlobDataManager::forgetRequest(const BlobData& data) {
  auto it = m_mapPendingRequests.find(data.m_uOwner);
  if (it == m_mapPendingRequests.end()) return;
  it->second.uCount -= it->second.uCount > 0 ? 1 : 0;
  it->second.uBytes -= std::min<uint64_t>(it->second.uBytes, data.m_uBlobSize);
  if (it->second.uCount == 0) m_mapPendingRequests.erase(it);
}

BlobDataPtr BlobDataManager::popRequestData(const Uuid& channel) {
  std::lock_guard<std::mutex> lock(m_mutex);
  auto it = m_mapRequestQueues.find(channel);
  if (it == m_mapRequestQueues.end()) return nullptr;
  // front needs no check for an empty queue: an entry is created by pushing a record and erased
  // here with its last one.
  BlobDataPtr pRecord = std::move(it->second.front());
  it->second.pop_front();
  if (it->second.empty()) m_mapRequestQueues.erase(it);
  forgetRequest(*pRecord);
  return pRecord;
}

uint32_t BlobDataManager::sendToUser(uint64_t uUserId, NetworkSendInterface& sendInterface,
                                     uint32_t uServerTick) {
  if (!SharedCore::isServer()) RW_ASSERT_TEXT("SharedCore::isServer()");
  std::lock_guard<std::mutex> lock(m_mutex);
  auto& mapSent = m_mapSentRevisions[uUserId];
  uint32_t uBytes = 0;

  // Revisions are remembered only once the transport took the message, so that a refused send is
  // repeated with the next tick instead of leaving the user without the value.
  std::vector<const BlobData*> vecWritten;
  auto commit = [&]() {
    for (const BlobData* pData : vecWritten) {
      if (pData->isDeletion()) {
        // After endTick a key can be set anew and start again at revision 1. Had the old number,
        // say 5, been kept, 1 <= 5 would hold back the new value.
        mapSent.erase(pData->m_key);
      } else {
        mapSent[pData->m_key] = pData->m_uRevision;
      }
    }
    vecWritten.clear();
  };
  auto writeStored = [&](BitStream& message, bool bInitial) {
    for (const auto& [key, pData] : m_mapStore) {
      if (!passesOwnerTest(*pData, uUserId) || !(pData->m_u8Flags & BlobDataFlag::Networked)) continue;
      if (((pData->m_u8Flags & BlobDataFlag::Initial) != 0) != bInitial) continue;
      auto itSent = mapSent.find(key);
      const uint32_t uSent = itSent == mapSent.end() ? 0 : itSent->second;
      // Only the latest value is sent: a user at revision 3 gets one record for revision 5 and
      // nothing for 4.
      if (pData->m_uRevision <= uSent) continue;
      pData->write(message);
      // The raw pointers stay valid because the lock is held to the end and the store keeps the
      // records alive.
      vecWritten.push_back(pData.get());
    }
  };

  BitStream message;
  message.Write<uint8_t>(m_uServerInitId);
  message.Write<uint32_t>(uServerTick);
  writeStored(message, true);
  bool bAccepted = false;
  if (!vecWritten.empty()) {
    uBytes += sendMessage(sendInterface, uUserId, message, NetworkSendType::ServerInit, false, bAccepted);
    if (bAccepted) commit();
    // After a refused initialisation message its records must leave the list, or the commit of the
    // data message below would mark them as received.
    vecWritten.clear();
  }

  message.Reset();
  message.Write<uint8_t>(m_uServerDataId);
  message.Write<uint32_t>(uServerTick);
  writeStored(message, false);
  bool bAny = !vecWritten.empty();
  // Transient records are not added to vecWritten: they have no revision to remember and are not
  // repeated.
  for (const BlobDataPtr& pData : m_transientQueue) {
    if (!passesOwnerTest(*pData, uUserId)) continue;
    pData->write(message);
    bAny = true;
  }
  if (bAny) {
    uBytes += sendMessage(sendInterface, uUserId, message, NetworkSendType::ReliableBatch, true, bAccepted);
    if (bAccepted) commit();
  }
  return uBytes;
}

void BlobDataManager::writeClientMessages(NetworkSendInterface& sendInterface, uint64_t uServerUserId) {
  std::lock_guard<std::mutex> lock(m_mutex);
  BitStream init;
  BitStream data;
  init.Write<uint8_t>(m_uClientInitId);
  data.Write<uint8_t>(m_uClientDataId);
  bool bInit = false;
  bool bData = false;
  for (const BlobDataPtr& pRecord : m_scriptDataRequestQueue) {
    // Requests are split over two messages by their Initial flag, each sent only when it holds a
    // record. Those built by sendToServer have flags 0 and go into the data message.
    if (pRecord->m_u8Flags & BlobDataFlag::Initial) {
      pRecord->write(init);
      bInit = true;
    } else {
      pRecord->write(data);
      bData = true;
    }
  }
  bool bAccepted = false;
  if (bInit) sendMessage(sendInterface, uServerUserId, init, NetworkSendType::ClientInit, false, bAccepted);
  if (bData) sendMessage(sendInterface, uServerUserId, data, NetworkSendType::Game, false, bAccepted);
  m_scriptDataRequestQueue.clear();
}

// Applies the records one by one, so those before a cut-short record stay in effect. Each one
// replaces the stored record of its key and is queued for the channel's readers.
void BlobDataManager::receiveFromServer(BitStream& stream) {
  if (SharedCore::isServer()) RW_ASSERT_TEXT("!SharedCore::isServer()");
  std::lock_guard<std::mutex> lock(m_mutex);
  while (stream.GetReadOffset() < stream.GetNumberOfBitsUsed()) {
    auto pData = std::make_shared<BlobData>();
    if (!pData->read(stream)) {
      RW_LOG_ERROR(
          "BlobDataManager: a record from the server is cut short; the rest of the message is dropped");
      return;
    }
    uint32_t uOldRevision = 0;
    auto it = m_mapStore.find(pData->m_key);
    if (it != m_mapStore.end()) {
      if (pData->isDeletion()) {
        // The host cleared Initial on the deletion, so the flags come from the stored record
        // again.
        pData->m_u8Flags = it->second->m_u8Flags;
      } else if (pData->m_u8Flags != it->second->m_u8Flags) {
        RW_ASSERT_TEXT("pData->m_u8Flags == pOldData->m_u8Flags");
      }
      uOldRevision = it->second->m_uRevision;
      m_mapStore.erase(it);
    }
    if (!pData->isDeletion()) {
      // Revisions are not transmitted; the client counts its own, for instance from 2 to 3 when a
      // value is replaced.
      pData->m_uRevision = uOldRevision + 1;
      if (!(pData->m_u8Flags & BlobDataFlag::Transient)) m_mapStore.emplace(pData->m_key, pData);
    }
    // Deletions are queued as well, and popReceivedData reports them as Empty with their key,
    // which tells a reader that the value is gone.
    m_mapReceiveQueues[pData->m_key.getChannel()].push_back(pData);
  }
}

// Queues each request under the sender's id, within a limit per user on the records and bytes
// waiting. Capacity comes back as popRequestData hands records out.
void BlobDataManager::receiveFromClient(uint64_t uUserId, BitStream& stream) {
  if (!SharedCore::isServer()) RW_ASSERT_TEXT("SharedCore::isServer()");
  std::lock_guard<std::mutex> lock(m_mutex);
  uint32_t uRefused = 0;
  while (stream.GetReadOffset() < stream.GetNumberOfBitsUsed()) {
    auto pData = std::make_shared<BlobData>();
    if (!pData->read(stream)) {
      RW_LOG_ERROR("BlobDataManager: a request from user ", uUserId,
                   " is cut short; the rest of the message is dropped");
      break;
    }
    // A request has to carry a value, so a user cannot delete a key with an empty record.
    if (pData->isDeletion()) continue;
    pData->m_uOwner = uUserId;
    PendingRequests& pending = m_mapPendingRequests[uUserId];
    if (pending.uCount >= kMaxPendingRequestsPerUser ||
        pending.uBytes + pData->m_uBlobSize > kMaxPendingRequestBytesPerUser) {
      ++uRefused;
      // The refused record has already been read in full, so the stream stands at the next one,
      // and a smaller request may still fit the byte limit.
      continue;
    }
    ++pending.uCount;
    pending.uBytes += pData->m_uBlobSize;
    m_mapRequestQueues[pData->m_key.getChannel()].push_back(std::move(pData));
  }
  if (uRefused > 0) {
    RW_LOG_ERROR("BlobDataManager refused ", uRefused, " requests from user ", uUserId,
                 ": too many requests waiting (at most ", kMaxPendingRequestsPerUser, " records, ",
                 kMaxPendingRequestBytesPerUser, " bytes)");
  }
}

void BlobDataManager::addUser(uint64_t uUserId) {
  std::lock_guard<std::mutex> lock(m_mutex);
  // try_emplace leaves the revisions of a user who is already known untouched, so nothing is sent
  // to them twice.
  m_mapSentRevisions.try_emplace(uUserId);
}

void BlobDataManager::removeUser(uint64_t uUserId) {
  std::lock_guard<std::mutex> lock(m_mutex);
  // With the revisions forgotten, a user who returns is sent all stored networked records that
  // pass the owner test.
  m_mapSentRevisions.erase(uUserId);
}

std::vector<BlobDataKey> BlobDataManager::getInitialKeys() {
  std::lock_guard<std::mutex> lock(m_mutex);
  std::vector<BlobDataKey> vecKeys;
  constexpr uint8_t kMask = BlobDataFlag::Initial | BlobDataFlag::Networked;
  for (const auto& [key, pData] : m_mapStore) {
    // Both bits are required: the mask is 0x01 | 0x04 = 0x05, so flags 0x07 match, while 0x03
    // (Initial and Saved) leave 0x01 and do not.
    if ((pData->m_u8Flags & kMask) == kMask) vecKeys.push_back(key);
  }
  return vecKeys;
}

void BlobDataManager::endTick() {
  if (!SharedCore::isServer()) RW_ASSERT_TEXT("SharedCore::isServer()");
  std::lock_guard<std::mutex> lock(m_mutex);
  m_transientQueue.clear();
  // Deletions stay in the store until this point so that each user's sendToUser can write them.
  std::erase_if(m_mapStore, [](const auto& entry) { return entry.second->isDeletion(); });
  if (!m_scriptDataRequestQueue.empty()) RW_ASSERT_TEXT("m_scriptDataRequestQueue.empty()");
}

std::vector<BlobDataPtr> BlobDataManager::takeDatabaseUpdates() {
  std::lock_guard<std::mutex> lock(m_mutex);
  std::vector<BlobDataPtr> vecOut;
  // Swapping empties the queue in one step under the lock, so the caller can save without blocking
  // the manager. A key changed twice appears twice, oldest first, and the entries must be applied
  // in that order.
  vecOut.swap(m_databaseUpdateQueue);
  return vecOut;
}

// The four message ids differ from those of GenericDataManager, which keeps the two managers'
// messages apart on the same connection.
ScriptDataManager::ScriptDataManager() : BlobDataManager(11, 12, 25, 26) {
  RW_ASSERT(g_rigworkScriptDataManager == nullptr);
  g_rigworkScriptDataManager = this;
}

ScriptDataManager::~ScriptDataManager() {
  RW_ASSERT(g_rigworkScriptDataManager == this);
  if (g_rigworkScriptDataManager == this) g_rigworkScriptDataManager = nullptr;
}

GenericDataManager::GenericDataManager() : BlobDataManager(13, 14, 27, 28) {
  RW_ASSERT(g_rigworkGenericDataManager == nullptr);
  g_rigworkGenericDataManager = this;
}

GenericDataManager::~GenericDataManager() {
  RW_ASSERT(g_rigworkGenericDataManager == this);
  // Cleared only while it still points here, so destroying one instance does not unset the pointer
  // to another.
  if (g_rigworkGenericDataManager == this) g_rigworkGenericDataManager = nullptr;
}
