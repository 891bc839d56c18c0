#include "savedb/DatabaseManager.h"

#include "core/Assert.h"
#include "core/Log.h"
#include "core/RigworkException.h"
#include "core/blob/BlobDataManager.h"
#include "core/net/SharedCore.h"
#include "core/task/TaskManager.h"
#include "network/NetObj.h"
#include "network/NetObjManager.h"
#include "network/NetObjReceiver.h"
#include "network/NetObjUser.h"
#include "network/NetObjUtil.h"
#include "network/UniqueIdProvider.h"
#include "platform/concurrency/Parallel.h"
#include "savedb/DatabaseTransaction.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <map>
#include <unordered_map>
#include <utility>

namespace {

// Deletes run parents last (shape groups first, containers last); stores the reverse.
constexpr uint8_t kDeleteOrder[13] = {NetObjType::ShapeGroup,       NetObjType::ScriptableObject,
                                      NetObjType::VoxelTerrainCell, NetObjType::Unit,
                                      NetObjType::PathNode,         NetObjType::Tool,
                                      NetObjType::Controller,       NetObjType::Joint,
                                      NetObjType::ChildShape,       NetObjType::RigidBody,
                                      NetObjType::Portal,           NetObjType::Harvestable,
                                      NetObjType::Container};

int64_t nowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void startTiming(int64_t& iStart, bool& bRunning) {
  iStart = nowNs();
  bRunning = true;
}

// The unique id provider's counters now; a single 0 count when there is none, so that the entry
// still holds the byte the Game row needs.
void snapshotUniqueIds(BitStream& stream) {
  if (g_rigworkUniqueIdProvider != nullptr)
    g_rigworkUniqueIdProvider->writeCounters(stream);
  else
    stream.Write(uint32_t(0));
}

// Child shapes a thread writes the store records of in one go, and the fewest queued for the
// records to be spread over threads at all.
constexpr int64_t kStoreRecordsPerThread = 512;

// One store record for a queued update of kind create, update or unload, written straight into
// the stream (taken back whole when refused); any other kind writes nothing.
bool writeQueuedStoreRecord(const NetObjUser::NetObjUpdate& update, BitStream& stream) {
  if (update.eUpdateType != NetObjUpdateType_Create && update.eUpdateType != NetObjUpdateType_Update &&
      update.eUpdateType != NetObjUpdateType_Unload)
    return false;
  return update.pNetObj && update.pNetObj->isPersistent() &&
         NetObjUtil::writeStoreRecordInPlace(*update.pNetObj, stream);
}

// The store records of one type's queued updates, appended in queue order; true when any was
// written, and the objects written leave the periodic pass. A creation's many child shapes are
// written on the scheduler's threads, each run into a stream of its own that is appended after
// the runs before it: a shape's record reads nothing but the shape and its body, and nothing else
// runs while the frame's updates are collected. Each record starts on a byte, so the bytes are
// those of one stream.
bool writeStoreRecords(uint8_t uType, const std::vector<NetObjUser::NetObjUpdate>& vecUpdates, BitStream& bs,
                       std::map<const NetObj*, std::shared_ptr<NetObj>>& mapPeriodic) {
  const int64_t iCount = int64_t(vecUpdates.size());
  bool bWritten = false;
  // A type with a run writer writes its records in one go, appended in queue order.
  if (NetObjUtil::recordRunWriter(uType) != nullptr) {
    std::vector<NetObjUtil::RecordRunEntry> vecRun;
    vecRun.reserve(vecUpdates.size());
    for (const auto& update : vecUpdates) {
      const auto& pObject = update.pNetObj;
      if (!pObject || !pObject->isPersistent()) continue;
      if (update.eUpdateType != NetObjUpdateType_Create && update.eUpdateType != NetObjUpdateType_Update &&
          update.eUpdateType != NetObjUpdateType_Unload)
        continue;
      vecRun.push_back({pObject.get()});
    }
    NetObjUtil::writeStoreRecordRun(uType, vecRun, bs);
    for (const NetObjUtil::RecordRunEntry& entry : vecRun) {
      if (entry.uBytes == 0) continue;
      bWritten = true;
      mapPeriodic.erase(entry.pObject);
    }
    return bWritten;
  }
  if (uType != NetObjType::ChildShape || iCount < 2 * kStoreRecordsPerThread) {
    for (const auto& update : vecUpdates) {
      if (!writeQueuedStoreRecord(update, bs)) continue;
      bWritten = true;
      mapPeriodic.erase(update.pNetObj.get());
    }
    return bWritten;
  }
  std::vector<BitStream> vecRuns(size_t((iCount + kStoreRecordsPerThread - 1) / kStoreRecordsPerThread));
  std::vector<uint8_t> vecWritten(size_t(iCount), 0);
  concurrency::parallelForChunked(0, iCount, kStoreRecordsPerThread, [&](int64_t iBegin, int64_t iEnd) {
    BitStream& run = vecRuns[size_t(iBegin / kStoreRecordsPerThread)];
    for (int64_t i = iBegin; i < iEnd; ++i)
      if (writeQueuedStoreRecord(vecUpdates[size_t(i)], run)) vecWritten[size_t(i)] = 1;
  });
  for (BitStream& run : vecRuns) {
    bs.AlignWriteToByteBoundary();
    bs.WriteBytes(run.GetData(), run.GetNumberOfBytesUsed());
  }
  for (int64_t i = 0; i < iCount; ++i)
    if (vecWritten[size_t(i)]) {
      bWritten = true;
      mapPeriodic.erase(vecUpdates[size_t(i)].pNetObj.get());
    }
  return bWritten;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// UpdateData

DatabaseManager::UpdateData::UpdateData(uint32_t uSequenceNumber, uint32_t uGameTick, uint8_t* pObjectData,
                                        uint32_t uObjectDataSize)
    : m_uSequenceNumber(uSequenceNumber), m_uGameTick(uGameTick), m_pObjectData(pObjectData),
      m_uObjectDataSize(pObjectData != nullptr ? uObjectDataSize : 0) {}

DatabaseManager::UpdateData::~UpdateData() { releaseObjectData(); }

DatabaseManager::UpdateData::UpdateData(UpdateData&& other) noexcept
    : m_uSequenceNumber(other.m_uSequenceNumber), m_uGameTick(other.m_uGameTick),
      m_pObjectData(std::exchange(other.m_pObjectData, nullptr)),
      m_uObjectDataSize(std::exchange(other.m_uObjectDataSize, 0)),
      m_bsUniqueIds(std::move(other.m_bsUniqueIds)), m_vecScriptData(std::move(other.m_vecScriptData)),
      m_vecGenericData(std::move(other.m_vecGenericData)) {}

DatabaseManager::UpdateData& DatabaseManager::UpdateData::operator=(UpdateData&& other) noexcept {
  if (this != &other) {
    releaseObjectData();
    m_uSequenceNumber = other.m_uSequenceNumber;
    m_uGameTick = other.m_uGameTick;
    m_pObjectData = std::exchange(other.m_pObjectData, nullptr);
    m_uObjectDataSize = std::exchange(other.m_uObjectDataSize, 0);
    m_bsUniqueIds = std::move(other.m_bsUniqueIds);
    m_vecScriptData = std::move(other.m_vecScriptData);
    m_vecGenericData = std::move(other.m_vecGenericData);
  }
  return *this;
}

void DatabaseManager::UpdateData::releaseObjectData() {
  std::free(m_pObjectData);
  m_pObjectData = nullptr;
  m_uObjectDataSize = 0;
}

// ---------------------------------------------------------------------------------------------
// DatabaseManager

DatabaseManager::DatabaseManager() = default;

DatabaseManager::~DatabaseManager() {
  // A running task uses the queues and the connection: it must end before they go.
  m_taskHandle.wait();
}

NetObjManager* DatabaseManager::netObjManager() const {
  return m_pNetObjManager != nullptr ? m_pNetObjManager : g_rigworkNetObjManager;
}

void DatabaseManager::appendUpdate(uint32_t uTick, const BitStream& objects,
                                   std::vector<BlobDataPtr> vecScript, std::vector<BlobDataPtr> vecGeneric) {
  uint8_t* pBytes = nullptr;
  const uint32_t uBytes = objects.GetNumberOfBytesUsed();
  if (uBytes > 0) {
    pBytes = static_cast<uint8_t*>(std::malloc(uBytes));
    if (pBytes == nullptr) {
      RW_LOG_ERROR("Out of memory for a save update of ", uBytes, " bytes");
      return;
    }
    std::memcpy(pBytes, objects.GetData(), uBytes);
  }
  UpdateData& update = m_updateQueue.emplace_back(takeSequenceNumber(), uTick, pBytes, uBytes);
  snapshotUniqueIds(update.m_bsUniqueIds);
  update.m_vecScriptData = std::move(vecScript);
  update.m_vecGenericData = std::move(vecGeneric);
}

void DatabaseManager::collectUpdates(uint32_t uTick, bool bForce) {
  NetObjManager* pManager = netObjManager();
  NetObjUser* pUser = pManager != nullptr ? pManager->findUser(0) : nullptr;

  // 1. Objects unloaded since the last frame, as their own entry.
  if (pManager != nullptr) {
    BitStream& bsUnloaded = pManager->m_bsUnloaded;
    if (bsUnloaded.GetNumberOfBitsUsed() > 0) {
      if (bsUnloaded.GetNumberOfBitsUsed() % 8 != 0)
        RW_ASSERT_TEXT("bsUnloaded.GetNumberOfBitsUsed() % 8 == 0");
      appendUpdate(uTick, bsUnloaded, {}, {});
    }
    bsUnloaded.Reset();
  }

  BitStream bs;
  // Ordered by identity; holds the objects alive while this frame's records are written.
  std::map<const NetObj*, std::shared_ptr<NetObj>> mapPeriodic;
  bool bWritten = false;

  if (pUser != nullptr) {
    // 2. Periodic pass over what replicates by unreliable updates (positions of moving objects).
    if (uTick >= m_uLastPeriodicTick + kPeriodicTicks || bForce) {
      for (uint8_t uType = 0; uType < kObjectTypeCount; ++uType) {
        if (!pUser->getHighPriorityList(uType).empty())
          RW_ASSERT_TEXT("m_arrVecUnreliableObjectsHighPriority[eNetObjType].empty()");
        for (const auto& pObject : pUser->getLowPriorityList(uType))
          if (pObject && pObject->isPersistent()) mapPeriodic.emplace(pObject.get(), pObject);
      }
      m_uLastPeriodicTick = uTick;
    }

    // 3. Deletes, children before parents.
    for (uint8_t uType : kDeleteOrder) {
      for (const auto& update : pUser->getPendingUpdates(uType)) {
        const auto& pObject = update.pNetObj;
        if (!pObject || !pObject->isPersistent() || update.eUpdateType != NetObjUpdateType_Remove) continue;
        bs.AlignWriteToByteBoundary();
        const uint32_t uStart = bs.GetNumberOfBitsUsed();
        bs.Write(uint16_t(0));
        bs.Write(pObject->getType());
        bs.Write(pObject->getSubType());
        bs.Write(uint8_t(DbRemove));
        bs.Write(pObject->getId());
        pObject->writeRemoveData(bs, true);
        writeLengthPrefix(bs, uStart);
        bWritten = true;
        if (mapPeriodic.count(pObject.get()) != 0)
          RW_ASSERT_TEXT("unreliableUpdateSet.find( update.pNetObj ) == unreliableUpdateSet.end()");
        mapPeriodic.erase(pObject.get());
      }
    }

    // 4. Stores, parents before children.
    for (int i = 12; i >= 0; --i)
      if (writeStoreRecords(kDeleteOrder[i], pUser->getPendingUpdates(kDeleteOrder[i]), bs, mapPeriodic))
        bWritten = true;

    // 5. The queues are consumed whether or not a record came of them.
    pUser->clearPendingUpdates();
  }

  // 6. The rest of the periodic pass, in the map's order; a type with a run writer writes its
  // records in one go.
  if (!mapPeriodic.empty()) {
    std::vector<const NetObj*> vecPeriodic;
    vecPeriodic.reserve(mapPeriodic.size());
    for (const auto& entry : mapPeriodic)
      vecPeriodic.push_back(entry.second.get());
    if (NetObjUtil::writeStoreRecordsInOrder(vecPeriodic, bs)) bWritten = true;
  }

  // 7. Changed keyed data.
  std::vector<BlobDataPtr> vecScript;
  std::vector<BlobDataPtr> vecGeneric;
  if (g_rigworkScriptDataManager != nullptr) vecScript = g_rigworkScriptDataManager->takeDatabaseUpdates();
  if (g_rigworkGenericDataManager != nullptr) vecGeneric = g_rigworkGenericDataManager->takeDatabaseUpdates();

  if (bWritten || !vecScript.empty() || !vecGeneric.empty()) {
    if (bs.GetNumberOfBitsUsed() % 8 != 0) RW_ASSERT_TEXT("bs.GetNumberOfBitsUsed() % 8 == 0");
    appendUpdate(uTick, bs, std::move(vecScript), std::move(vecGeneric));
  }

  startSave(bForce);
}

bool DatabaseManager::startSave(bool bForce) {
  if (m_bTaskHasLoadAreaResult.load() || !m_taskHandle.isDone()) return true;
  m_taskHandle.wait();
  if (m_updateQueue.empty() && m_loadAreaRequestQueue.empty() && m_pendingUpdateQueue.empty() &&
      m_pendingLoadAreaRequestQueue.empty())
    return false;
  if (!m_database || !m_database->isOpen()) {
    RW_LOG_ERROR("No save database is open; ", m_updateQueue.size() + m_pendingUpdateQueue.size(),
                 " updates and ", m_loadAreaRequestQueue.size() + m_pendingLoadAreaRequestQueue.size(),
                 " load requests dropped");
    m_updateQueue.clear();
    m_loadAreaRequestQueue.clear();
    m_pendingUpdateQueue.clear();
    m_pendingLoadAreaRequestQueue.clear();
    return false;
  }
  // After a failed save the next unforced one waits a while: a full disk does not fill at once.
  if (!bForce && !m_bLastSaveSucceeded.load() && nowNs() < m_iRetryAtNs) return false;

  // What a failed task kept goes first: it is older than anything queued since.
  m_pendingUpdateQueue.splice(m_pendingUpdateQueue.end(), m_updateQueue);

  if (m_loadedBodySource) {
    m_vecLoadedBodyIds.clear();
    m_loadedBodySource(m_vecLoadedBodyIds);
  }

  m_pendingLoadAreaRequestQueue.splice(m_pendingLoadAreaRequestQueue.end(), m_loadAreaRequestQueue);

  const size_t uUpdates = m_pendingUpdateQueue.size();
  const size_t uRequests = m_pendingLoadAreaRequestQueue.size();
  const bool bUrgent = bForce || uUpdates > 3 || uRequests > 100;
  if (uUpdates > 8 || uRequests > 150) {
    RW_LOG_WARNING("SAVE QUEUES - Store: ", uUpdates, ", Load: ", uRequests);
    RW_LOG(UTILS::LogFlag::Default, "Save (avg): ",
           m_taskTiming.fAccumulated / float(m_taskTiming.uCount > 0 ? m_taskTiming.uCount : 1));
    uint64_t uObjectBytes = 0;
    uint64_t uScriptBytes = 0;
    for (const UpdateData& update : m_pendingUpdateQueue) {
      uObjectBytes += update.m_uObjectDataSize;
      for (const auto& pData : update.m_vecScriptData)
        if (pData) uScriptBytes += pData->m_uBlobSize;
    }
    RW_LOG(UTILS::LogFlag::Default, "Store size - NetObj: ", uObjectBytes, ", ScriptData: ", uScriptBytes);
  }

  if (g_rigworkTaskManager != nullptr && g_rigworkTaskManager->isStarted()) {
    g_rigworkTaskManager->submit(m_taskHandle, bUrgent);
  } else {
    // Without worker threads (tools, tests) the task runs here, with the same hand-over.
    m_taskHandle.m_bIsDone = false;
    m_taskHandle.m_event.reset();
    run(0.0f);
    m_taskHandle.m_bIsDone = true;
    m_taskHandle.m_event.set();
  }
  return true;
}

void DatabaseManager::run(float) {
  startTiming(m_taskTiming.iStartNs, m_taskTiming.bRunning);
  m_failure = SaveFailure();
  try {
    runTask();
    m_bLastSaveSucceeded = true;
  } catch (const std::exception& e) {
    // One failed statement must not leave half a save: the whole transaction goes back, so the
    // file keeps the state of the last good save. Nothing is lost with it: the entries and
    // requests stay pending for the next task, less a part that the save refuses outright.
    // The task's transaction scope has rolled back already.
    const int iCode = m_database ? m_database->lastFailure() : 0;
    m_results.clear();
    m_vecLoadedBodyIds.clear();
    m_bLastFailureDropped = iCode != 0 && !Database::isTransientFailure(iCode) && dropFailedPart();
    if (m_bLastFailureDropped) ++m_uDroppedParts;
    mergeUpdates(m_pendingUpdateQueue);
    RW_LOG_ERROR("Save failed and was rolled back: ", e.what(), "; ", m_pendingUpdateQueue.size(),
                 " updates and ", m_pendingLoadAreaRequestQueue.size(),
                 " load requests are kept for the next save");
    m_iRetryAtNs = nowNs() + kRetryDelayNs;
    m_bLastSaveSucceeded = false;
  }
  if (m_database) m_database->releaseCachedStatements();
  m_taskTiming.fAccumulated += float(double(nowNs() - m_taskTiming.iStartNs) * 1e-9);
  ++m_taskTiming.uCount;
  m_taskTiming.bRunning = false;
  m_bTaskHasLoadAreaResult = !m_results.empty();
}

void DatabaseManager::runTask() {
  m_database->clearLastFailure();
  // Entries and requests served so far; they return to the pending queues if the task fails.
  std::list<UpdateData> stored;
  std::list<LoadAreaRequest> served;
  try {
    DatabaseTransaction transaction(*m_database);
    std::vector<int32_t> vecClaimed;
    while (!m_pendingUpdateQueue.empty() || !m_pendingLoadAreaRequestQueue.empty()) {
      const uint32_t uUpdate =
          m_pendingUpdateQueue.empty() ? UINT32_MAX : m_pendingUpdateQueue.front().m_uSequenceNumber;
      const uint32_t uRequest = m_pendingLoadAreaRequestQueue.empty()
                                    ? UINT32_MAX
                                    : m_pendingLoadAreaRequestQueue.front().m_uSequenceNumber;
      if (uUpdate < uRequest) {
        storeUpdate(m_pendingUpdateQueue.front());
        stored.splice(stored.end(), m_pendingUpdateQueue, m_pendingUpdateQueue.begin());
      } else {
        try {
          processLoadAreaRequest(m_pendingLoadAreaRequestQueue.front(), vecClaimed);
        } catch (const DatabaseException&) {
          m_failure.eWhere = SaveFailure::Where::Request;
          m_failure.uSequenceNumber = uRequest;
          throw;
        }
        served.splice(served.end(), m_pendingLoadAreaRequestQueue, m_pendingLoadAreaRequestQueue.begin());
      }
    }
    m_vecLoadedBodyIds.clear();
    transaction.commit();
  } catch (...) {
    m_pendingUpdateQueue.splice(m_pendingUpdateQueue.begin(), stored);
    m_pendingLoadAreaRequestQueue.splice(m_pendingLoadAreaRequestQueue.begin(), served);
    throw;
  }
  // Stored for good: the callbacks go to the results (one per served request, in order).
  auto itRequest = served.begin();
  for (LoadAreaResult& result : m_results) {
    if (itRequest == served.end()) break;
    result.m_callback = std::move(itRequest->m_callback);
    ++itRequest;
  }
}

bool DatabaseManager::dropFailedPart() {
  const SaveFailure& failure = m_failure;
  if (failure.eWhere == SaveFailure::Where::Request) {
    for (LoadAreaRequest& request : m_pendingLoadAreaRequestQueue) {
      if (request.m_uSequenceNumber != failure.uSequenceNumber) continue;
      // Answered with nothing loaded, so that its world goes on without waiting for ever.
      RW_LOG_ERROR("Load request ", request.m_uSequenceNumber, " of world ", request.m_key.worldId, " cell (",
                   request.m_key.x, ", ", request.m_key.y, ") cannot be served by the save; answered empty");
      request.m_uFlags = 0;
      return true;
    }
    return false;
  }
  for (UpdateData& update : m_pendingUpdateQueue) {
    if (update.m_uSequenceNumber != failure.uSequenceNumber) continue;
    switch (failure.eWhere) {
    case SaveFailure::Where::Record: {
      if (uint64_t(failure.uRecordByte) + failure.uRecordBytes > update.m_uObjectDataSize) return false;
      RW_LOG_ERROR("Stored record of ", netObjTypeName(failure.uType), " ", failure.uId,
                   " is refused by the save and dropped; the rest of the save is kept");
      std::memmove(update.m_pObjectData + failure.uRecordByte,
                   update.m_pObjectData + failure.uRecordByte + failure.uRecordBytes,
                   update.m_uObjectDataSize - failure.uRecordByte - failure.uRecordBytes);
      update.m_uObjectDataSize -= failure.uRecordBytes;
      return true;
    }
    case SaveFailure::Where::ScriptData:
    case SaveFailure::Where::GenericData: {
      auto& vecData =
          failure.eWhere == SaveFailure::Where::ScriptData ? update.m_vecScriptData : update.m_vecGenericData;
      if (failure.uIndex >= vecData.size()) return false;
      RW_LOG_ERROR("Stored ", failure.eWhere == SaveFailure::Where::ScriptData ? "script" : "generic",
                   " data record is refused by the save and dropped; the rest of the save is kept");
      vecData.erase(vecData.begin() + ptrdiff_t(failure.uIndex));
      return true;
    }
    default:
      return false;
    }
  }
  return false;
}

void DatabaseManager::mergeUpdates(std::list<UpdateData>& updates) {
  if (updates.size() < 2) return;
  struct Record {
    const uint8_t* pBytes;
    uint32_t uBytes;
    uint64_t uKey;
  };
  std::vector<Record> vecRecords;
  std::unordered_map<uint64_t, size_t> mapLast;
  std::vector<BlobDataPtr> arrKeyed[2];
  std::unordered_map<BlobDataKey, size_t, BlobDataKey::Hash> arrLast[2];
  for (UpdateData& update : updates) {
    BitStream stream(update.m_pObjectData, update.m_uObjectDataSize, false);
    while (update.m_pObjectData != nullptr && stream.GetNumberOfUnreadBits() >= 16) {
      NetObjUtil::StoredRecordHeader header;
      if (!NetObjUtil::readStoredRecordHeader(stream, header)) break;
      const uint64_t uKey = (uint64_t(header.uType) << 32) | header.uId;
      mapLast[uKey] = vecRecords.size();
      vecRecords.push_back({update.m_pObjectData + header.uStartBit / 8, header.uSize, uKey});
      stream.SetReadOffset(header.uStartBit + uint32_t(header.uSize) * 8);
    }
    std::vector<BlobDataPtr>* arrSource[2] = {&update.m_vecScriptData, &update.m_vecGenericData};
    for (int i = 0; i < 2; ++i)
      for (BlobDataPtr& pData : *arrSource[i]) {
        if (!pData) continue;
        arrLast[i][pData->m_key] = arrKeyed[i].size();
        arrKeyed[i].push_back(pData);
      }
  }
  // Each object's and key's last record wins, in the order of those last records.
  uint32_t uTotal = 0;
  for (size_t i = 0; i < vecRecords.size(); ++i)
    if (mapLast[vecRecords[i].uKey] == i) uTotal += vecRecords[i].uBytes;
  uint8_t* pMerged = uTotal > 0 ? static_cast<uint8_t*>(std::malloc(uTotal)) : nullptr;
  if (uTotal > 0 && pMerged == nullptr) return; // kept unmerged
  uint32_t uAt = 0;
  for (size_t i = 0; i < vecRecords.size(); ++i)
    if (mapLast[vecRecords[i].uKey] == i) {
      std::memcpy(pMerged + uAt, vecRecords[i].pBytes, vecRecords[i].uBytes);
      uAt += vecRecords[i].uBytes;
    }
  UpdateData merged(updates.front().m_uSequenceNumber, updates.back().m_uGameTick, pMerged, uTotal);
  merged.m_bsUniqueIds = std::move(updates.back().m_bsUniqueIds);
  std::vector<BlobDataPtr>* arrTarget[2] = {&merged.m_vecScriptData, &merged.m_vecGenericData};
  for (int i = 0; i < 2; ++i)
    for (size_t j = 0; j < arrKeyed[i].size(); ++j)
      if (arrLast[i][arrKeyed[i][j]->m_key] == j) arrTarget[i]->push_back(arrKeyed[i][j]);
  updates.clear();
  updates.push_back(std::move(merged));
}

bool DatabaseManager::handleLoadResults() {
  if (m_bTaskHasLoadAreaResult.load() && m_taskHandle.isDone()) {
    m_taskHandle.wait();
    // Taken out first: a callback may queue new requests or even flush.
    std::list<LoadAreaResult> results;
    results.swap(m_results);
    m_bTaskHasLoadAreaResult = false;
    for (LoadAreaResult& result : results) {
      // A refused record is not an object of the area: the world is told what was loaded.
      const LoadCounts refused = createObjectsFromBlobs(result.m_streams);
      for (uint32_t uType = 0; uType < kObjectTypeCount; ++uType)
        result.m_counts[uType] -= std::min(result.m_counts[uType], refused[uType]);
      if (result.m_callback) result.m_callback(result.m_uSequenceNumber, result.m_uWorldId, result.m_counts);
    }
  }
  return m_bTaskHasLoadAreaResult.load();
}

void DatabaseManager::flush(bool bCanHaveLoadAreaRequests) {
  // Each failure that refuses a part leaves less to save; one that refuses nothing would only
  // repeat itself, so the flush ends there and the kept entries wait for a later save.
  constexpr uint32_t kMaxFailures = 64;
  uint32_t uFailures = 0;
  while (startSave(true)) {
    m_taskHandle.wait();
    if (!bCanHaveLoadAreaRequests && m_bTaskHasLoadAreaResult.load())
      RW_ASSERT_TEXT("bCanHaveLoadAreaRequests || !m_bTaskHasLoadAreaResult");
    handleLoadResults();
    if (!m_bLastSaveSucceeded.load() && (!m_bLastFailureDropped || ++uFailures >= kMaxFailures)) {
      RW_LOG_ERROR("Save could not be completed: ", m_pendingUpdateQueue.size(), " updates and ",
                   m_pendingLoadAreaRequestQueue.size(), " load requests wait for a later save");
      break;
    }
  }
}

void DatabaseManager::requestLoadArea(LoadAreaRequest request) {
  m_loadAreaRequestQueue.push_back(std::move(request));
}
