#include "network/NetObjUser.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <set>
#include <utility>

#include "core/Assert.h"
#include "core/io/BitStream.h"
#include "network/NetLog.h"
#include "network/NetObjReceiver.h"
#include "network/NetObjUtil.h"

namespace {

// (type, pass kind) in the order the records of messages 21/22 are written.
constexpr uint8_t kPasses[37][2] = {{4, 1},  {4, 3},  {4, 5},  {6, 1},  {6, 3}, {6, 5}, {5, 1}, {5, 3},
                                    {5, 5},  {7, 5},  {7, 1},  {7, 3},  {8, 1}, {8, 3}, {8, 5}, {2, 2},
                                    {0, 1},  {3, 5},  {2, 5},  {14, 5}, {1, 5}, {1, 1}, {1, 3}, {0, 3},
                                    {2, 1},  {2, 3},  {14, 1}, {14, 3}, {3, 1}, {3, 3}, {0, 5}, {12, 1},
                                    {12, 3}, {12, 5}, {13, 1}, {13, 3}, {13, 5}};

// The state records of one pass written by the type's run writer before the pass frames them:
// those of the updates the pass writes itself (not left out, not found in the send's cache).
class StateRun {
public:
  void write(uint8_t uType, const std::vector<NetObjUser::NetObjUpdate>& vecPending,
             const std::set<std::pair<uint8_t, uint32_t>>& setLeftOut, const NetObjRecordCache* pCache) {
    m_vecEntries.clear();
    m_vecEntryOf.clear();
    const NetObjUtil::RecordRunWriter fnRun = NetObjUtil::recordRunWriter(uType);
    if (fnRun == nullptr) return;
    m_vecEntryOf.assign(vecPending.size(), kNone);
    m_run.Reset();
    for (size_t i = 0; i < vecPending.size(); ++i) {
      const NetObjUser::NetObjUpdate& update = vecPending[i];
      if (update.eUpdateType != NetObjUpdateType_Update && update.eUpdateType != NetObjUpdateType_Create)
        continue;
      if (setLeftOut.count({uType, update.pNetObj->getId()})) continue;
      uint32_t uCached = 0;
      if (pCache != nullptr &&
          pCache->find(*update.pNetObj, 3, update.eUpdateType, update.iPreviousRevision, uCached))
        continue;
      m_vecEntryOf[i] = uint32_t(m_vecEntries.size());
      m_vecEntries.push_back(
          {update.pNetObj.get(), update.eUpdateType == NetObjUpdateType_Create, update.iPreviousRevision});
    }
    if (!m_vecEntries.empty()) fnRun(NetObjUtil::RecordForm::UpdateState, m_vecEntries, m_run);
  }
  // The record written for the pending update at iPending; null when there is none.
  const uint8_t* find(size_t iPending, uint32_t& uBytes) const {
    if (iPending >= m_vecEntryOf.size() || m_vecEntryOf[iPending] == kNone) return nullptr;
    const NetObjUtil::RecordRunEntry& entry = m_vecEntries[m_vecEntryOf[iPending]];
    uBytes = entry.uBytes;
    return m_run.GetData() + entry.uByteOffset;
  }

private:
  static constexpr uint32_t kNone = ~0u;
  BitStream m_run;
  std::vector<NetObjUtil::RecordRunEntry> m_vecEntries;
  std::vector<uint32_t> m_vecEntryOf;
};

// An object's record of one pass kind, into the reset stream: its length prefix, its type and
// kind byte, then the kind's fields.
void writeRecord(BitStream& record, const NetObjUser::NetObjUpdate& update, uint8_t uKind) {
  const NetObj& obj = *update.pNetObj;
  record.Reset();
  const uint32_t uStart = 0;
  record.Write(uint16_t(0));
  record.Write(uint8_t((obj.getType() & 0x1F) | (uKind << 5)));
  if (uKind == 1) {
    record.Write(obj.getSubType());
    record.Write(obj.getId());
    obj.writeDatabaseData(record, false);
  } else if (uKind == 2) {
    record.Write(obj.getId());
  } else if (uKind == 3) {
    record.Write(obj.getId());
    obj.writeNetState(record, false, update.eUpdateType == NetObjUpdateType_Create, update.iPreviousRevision);
  } else {
    record.Write(obj.getId());
    obj.writeRemoveData(record, false);
  }
  writeLengthPrefix(record, uStart);
}

// A record's payload as its repeat form (a bitfield of the bytes the same as the previous record's
// of this size, then the bytes that differ), when that is the shorter; false when it is not and
// nothing was written.
bool writeRepeat(BitStream& out, const uint8_t* pPayload, const uint8_t* pPrevious, uint32_t uBytes) {
  const uint32_t uBitfieldSizeInBytes = (uBytes + 8) / 8;
  uint8_t arrBitfield[8] = {};
  uint32_t uDiffering = 0;
  for (uint32_t i = 0; i < uBytes; ++i) {
    if (pPayload[i] == pPrevious[i])
      arrBitfield[uBitfieldSizeInBytes - 1 - i / 8] |= uint8_t(1u << (i % 8));
    else
      ++uDiffering;
  }
  if (uBitfieldSizeInBytes + uDiffering >= uBytes + 2) return false;
  arrBitfield[0] |= 0x80;
  out.WriteBytes(arrBitfield, uBitfieldSizeInBytes);
  for (uint32_t i = 0; i < uBytes; ++i)
    if (pPayload[i] != pPrevious[i]) out.Write(pPayload[i]);
  return true;
}

} // namespace

void removeSharedPtrSwap(std::vector<std::shared_ptr<NetObj>>& vecObjects, const NetObj* pObject) {
  for (size_t i = 0; i < vecObjects.size(); ++i) {
    if (vecObjects[i].get() == pObject) {
      vecObjects[i] = std::move(vecObjects.back());
      vecObjects.pop_back();
      return;
    }
  }
}

uint8_t writeRecordSize8(BitStream& stream, uint32_t uStartOffset) {
  stream.AlignWriteToByteBoundary();
  const uint32_t endOffset = stream.GetNumberOfBitsUsed();
  RW_ASSERT((endOffset - uStartOffset) / 8 <= 255);
  const uint8_t uSize = uint8_t((endOffset - uStartOffset) / 8);
  stream.GetData()[uStartOffset / 8] = uSize;
  return uSize;
}

NetObjRecordCache::Key NetObjRecordCache::keyOf(const NetObj& obj, uint8_t uKind, uint8_t uUpdateType,
                                                int32_t iPreviousRevision) {
  return Key{&obj, obj.getId(), obj.getRevision(), iPreviousRevision, obj.getType(), uKind, uUpdateType};
}

size_t NetObjRecordCache::KeyHash::operator()(const Key& key) const {
  uint64_t u = uint64_t(reinterpret_cast<uintptr_t>(key.pObject));
  for (uint64_t uPart :
       {uint64_t(key.uId), uint64_t(uint32_t(key.iRevision)), uint64_t(uint32_t(key.iPreviousRevision)),
        uint64_t(key.uType) | uint64_t(key.uKind) << 8 | uint64_t(key.uUpdateType) << 16})
    u = (u ^ uPart) * 0x9E3779B97F4A7C15ull;
  return size_t(u ^ (u >> 29));
}

const uint8_t* NetObjRecordCache::find(const NetObj& obj, uint8_t uKind, uint8_t uUpdateType,
                                       int32_t iPreviousRevision, uint32_t& uBytes) const {
  if (m_uVisible == 0) return nullptr;
  if (m_uIndexed < m_uVisible) {
    m_map.reserve(m_uVisible);
    // The first stored of a key stands, as later copies hold the same bytes.
    for (; m_uIndexed < m_uVisible; ++m_uIndexed)
      m_map.try_emplace(m_vecEntries[m_uIndexed].first, m_vecEntries[m_uIndexed].second);
  }
  auto it = m_map.find(keyOf(obj, uKind, uUpdateType, iPreviousRevision));
  if (it == m_map.end()) return nullptr;
  uBytes = it->second.second;
  return m_vecBytes.data() + it->second.first;
}

void NetObjRecordCache::store(const NetObj& obj, uint8_t uKind, uint8_t uUpdateType,
                              int32_t iPreviousRevision, const uint8_t* pBytes, uint32_t uBytes) {
  m_vecEntries.emplace_back(keyOf(obj, uKind, uUpdateType, iPreviousRevision),
                            Place{m_vecBytes.size(), uBytes});
  m_vecBytes.insert(m_vecBytes.end(), pBytes, pBytes + uBytes);
}

NetObjUser::NetObjUser(uint64_t uUserId) : m_u64UserId(uUserId) {
  static std::atomic<uint64_t> s_uNextSerial{1};
  m_uSerial = s_uNextSerial.fetch_add(1, std::memory_order_relaxed);
}

int32_t NetObjUser::getKnownRevision(uint8_t uType, uint32_t uId) const {
  if (uType >= NetObjType_Count) return 0;
  const int32_t* pKnown = m_arrMapKnownRevisions[uType].find(uId);
  return pKnown ? *pKnown : 0;
}

void NetObjUser::setKnownRevision(uint8_t uType, uint32_t uId, int32_t iRevision, bool& bInserted) {
  bInserted = false;
  if (uType >= NetObjType_Count) return;
  bInserted = m_arrMapKnownRevisions[uType].tryEmplace(uId, iRevision).second;
}

void NetObjUser::forget(uint8_t uType, const NetObj& object) {
  m_arrMapKnownRevisions[uType].erase(object.getId());
  object.clearTold();
  removeSharedPtrSwap(m_arrVecActiveBit[uType], &object);
  removeSharedPtrSwap(m_arrVecLowPriority[uType], &object);
  removeSharedPtrSwap(m_arrVecHighPriority[uType], &object);
}

bool NetObjUser::dropPending(uint8_t uType, const NetObj* pObject) {
  // The removal supersedes everything still pending for the object: an update written after it
  // would reach a receiver (or the save) that has just dropped it. True when one was a create.
  indexPending(uType);
  uint32_t* pLast = m_arrMapLastPending[uType].find(pObject->getId());
  if (pLast == nullptr) return false;
  auto& vecPending = m_arrVecPending[uType];
  const auto& vecBefore = m_arrVecPendingBefore[uType];
  bool bCreate = false, bOthers = false;
  // Another object may carry the same id (one removed, its id handed out again): only the
  // object's own updates go.
  for (uint32_t i = *pLast; i != kNoPending; i = vecBefore[i]) {
    NetObjUpdate& update = vecPending[i];
    if (update.pNetObj.get() != pObject) {
      bOthers = bOthers || update.pNetObj != nullptr;
      continue;
    }
    bCreate = bCreate || update.eUpdateType == NetObjUpdateType_Create;
    update.pNetObj.reset();
    ++m_arrDroppedPending[uType];
  }
  if (!bOthers) m_arrMapLastPending[uType].erase(pObject->getId());
  return bCreate;
}

void NetObjUser::indexPending(uint8_t uType) {
  const auto& vecPending = m_arrVecPending[uType];
  auto& mapLast = m_arrMapLastPending[uType];
  auto& vecBefore = m_arrVecPendingBefore[uType];
  for (size_t i = vecBefore.size(); i < vecPending.size(); ++i) {
    uint32_t uBefore = kNoPending;
    if (vecPending[i].pNetObj != nullptr) {
      auto [pLast, bAdded] = mapLast.tryEmplace(vecPending[i].pNetObj->getId(), uint32_t(i));
      if (!bAdded) uBefore = std::exchange(*pLast, uint32_t(i));
    }
    vecBefore.push_back(uBefore);
  }
}

void NetObjUser::compactPending(uint8_t uType) const {
  if (uType >= NetObjType_Count || m_arrDroppedPending[uType] == 0) return;
  std::erase_if(m_arrVecPending[uType], [](const NetObjUpdate& update) { return update.pNetObj == nullptr; });
  m_arrDroppedPending[uType] = 0;
  // The indices moved: the index is built again when the next removal needs it.
  m_arrMapLastPending[uType].clear();
  m_arrVecPendingBefore[uType].clear();
}

void NetObjUser::clearPendingUpdates() {
  for (uint8_t uType = 0; uType < NetObjType_Count; ++uType) {
    m_arrVecPending[uType].clear();
    m_arrDroppedPending[uType] = 0;
    if (!m_arrVecPendingBefore[uType].empty()) {
      m_arrMapLastPending[uType].clear();
      m_arrVecPendingBefore[uType].clear();
    }
  }
}

void NetObjUser::queueObjects(const std::vector<std::shared_ptr<NetObj>>& vecObjects) {
  for (const auto& pObject : vecObjects)
    queueObjectUpdate(pObject);
}

void NetObjUser::queueObject(NetObj& object, ShareFn fnShare, const void* pHolder) {
  if (object.getRevision() == 0) {
    RW_ASSERT(object.getRevision() != 0);
    return;
  }
  const uint8_t uType = object.getType();
  if (uType >= NetObjType_Count) return;
  auto& known = m_arrMapKnownRevisions[uType];
  // An object already known costs one look-up in a flat table, no allocation, on every tick it is
  // queued; the entry is written only when the object is queued (nothing below adds to the table
  // before that write).
  const int32_t* pKnown = known.find(object.getId());
  const int32_t iKnown = pKnown ? *pKnown : 0;
  uint8_t eKind = object.getRevisionState(iKnown);
  if (eKind == NetObjRevision_Unload) {
    if (m_u64UserId == 0) {
      forget(uType, object);
      return;
    }
    eKind = NetObjRevision_Destroy;
  }
  if (eKind == NetObjRevision_None) return; // never told, or told this revision
  if (eKind == NetObjRevision_Destroy && dropPending(uType, &object)) {
    // Created and destroyed between two messages: the user never hears of it. Sending the removal
    // would put it before the create (removes are written first) and leave the object standing.
    forget(uType, object);
    return;
  }
  // Only what is queued holds the object: an unchanged object costs no reference count change.
  std::shared_ptr<NetObj> pNetObj = fnShare(pHolder);
  known.set(object.getId(), object.getRevision());
  object.clearTold();
  if (eKind == NetObjRevision_Destroy) {
    forget(uType, object);
  } else if (eKind == NetObjRevision_Create) {
    if (object.hasActiveBit() && m_u64UserId != 0) m_arrVecActiveBit[uType].push_back(pNetObj);
    if (object.hasTickData() || (uType == NetObjType_Unit && m_u64UserId == 0))
      m_arrVecLowPriority[uType].push_back(pNetObj);
  }
  m_arrVecPending[uType].push_back({std::move(pNetObj), eKind, iKnown});
}

bool NetObjUser::queuedAs(const NetObjRecordCache::Message& message) const {
  for (uint8_t uType = 0; uType < NetObjType_Count; ++uType) {
    const std::vector<NetObjUpdate>& vecPending = m_arrVecPending[uType];
    const std::vector<NetObjRecordCache::QueuedUpdate>& vecQueued = message.arrQueued[uType];
    if (vecPending.size() != vecQueued.size()) return false;
    for (size_t i = 0; i < vecPending.size(); ++i) {
      const NetObjUpdate& update = vecPending[i];
      if (!(vecQueued[i] == NetObjRecordCache::QueuedUpdate{update.pNetObj.get(),
                                                            update.pNetObj->getRevision(),
                                                            update.iPreviousRevision, update.eUpdateType}))
        return false;
    }
  }
  return true;
}

bool NetObjUser::writeUpdates(BitStream& stream, NetObjRecordCache* pCache) {
  uint32_t uUpdateStartOffset = stream.GetNumberOfBitsUsed();
  if (((uUpdateStartOffset + 7) >> 3) != uUpdateStartOffset / 8) {
    RW_ASSERT_TEXT("(((uUpdateStartOffset)+7)>>3) == uUpdateStartOffset / 8");
    stream.AlignWriteToByteBoundary();
    uUpdateStartOffset = stream.GetNumberOfBitsUsed();
  }
  if (pCache != nullptr) pCache->beginWriter();
  size_t uQueued = 0;
  for (uint8_t uType = 0; uType < NetObjType_Count; ++uType) {
    compactPending(uType);
    uQueued += m_arrVecPending[uType].size();
  }
  // The body depends only on the queued updates and the objects as they stand: a user queued as
  // one served before in this send gets the same bytes and forgets the same left-out objects.
  if (pCache != nullptr && uQueued > 0)
    for (const NetObjRecordCache::Message& message : pCache->messages()) {
      if (!queuedAs(message)) continue;
      stream.WriteBytes(message.vecBytes.data(), uint32_t(message.vecBytes.size()));
      for (const auto& [uType, pObject] : message.vecLeftOut)
        forget(uType, *pObject);
      if (message.bWrote) ++m_uUpdateMessageCount;
      clearPendingUpdates();
      return message.bWrote;
    }
  std::vector<std::pair<uint8_t, std::shared_ptr<NetObj>>> vecLeftOut;
  BitStream out;
  // One record stream for all records: a fresh one per record would clear its inline buffer each time.
  BitStream record;
  uint8_t arrPrevious[64];
  uint32_t uPreviousLength = 0;
  bool bWrote = false;
  // Objects whose create record was left out: none of their records may follow it.
  std::set<std::pair<uint8_t, uint32_t>> setLeftOut;
  // A type with a run writer has the state records of its pass written by it in one go, ahead of
  // the pass; the pass then frames them in its order as if it had just written each.
  StateRun stateRun;
  for (const auto& pass : kPasses) {
    const uint8_t uType = pass[0], uKind = pass[1];
    const std::vector<NetObjUpdate>& vecPending = m_arrVecPending[uType];
    if (uKind == 3) stateRun.write(uType, vecPending, setLeftOut, pCache);
    for (size_t iPending = 0; iPending < vecPending.size(); ++iPending) {
      const NetObjUpdate& update = vecPending[iPending];
      const bool bMatch = update.eUpdateType == uKind ||
                          (uKind == 3 && update.eUpdateType == NetObjUpdateType_Create) ||
                          (uKind == 2 && update.eUpdateType == NetObjUpdateType_Update);
      if (!bMatch) continue;
      if (setLeftOut.count({uType, update.pNetObj->getId()})) continue;
      // Joints alone have a pre-update; other types' updates go only through the state pass.
      if (uKind == 2 && uType != NetObjType_Joint) continue;
      const NetObj& obj = *update.pNetObj;
      uint32_t uRecordBytes = 0;
      const uint8_t* pRecord = pCache != nullptr ? pCache->find(obj, uKind, update.eUpdateType,
                                                                update.iPreviousRevision, uRecordBytes)
                                                 : nullptr;
      if (pRecord == nullptr && uKind == 3 && (pRecord = stateRun.find(iPending, uRecordBytes)) != nullptr) {
        if (pCache != nullptr)
          pCache->store(obj, uKind, update.eUpdateType, update.iPreviousRevision, pRecord, uRecordBytes);
      }
      if (pRecord == nullptr) {
        writeRecord(record, update, uKind);
        pRecord = record.GetData();
        uRecordBytes = record.GetNumberOfBytesUsed();
        if (pCache != nullptr)
          pCache->store(obj, uKind, update.eUpdateType, update.iPreviousRevision, pRecord, uRecordBytes);
      }
      // The length prefix as written (cut to 16 bits for a record too large to send).
      const uint16_t uSize = uint16_t(pRecord[0] << 8 | pRecord[1]);
      const uint32_t u16ObjSize = uint32_t(uSize) - 2;
      const uint8_t* pPayload = pRecord + 2;
      // The size field's top bit marks the repeat form, so a larger record cannot be read back:
      // written, it would garble every record after it. It is left out instead; a left-out create
      // also takes the object's later records with it and is forgotten, so that the user is never
      // sent updates of an object it does not have.
      const uint32_t uPayloadBytes = uRecordBytes - 2;
      if (uPayloadBytes > 0x7FFD) {
        RW_ASSERT_TEXT("u16ObjSize <= 0x7fff");
        NET_LOG_ERROR("Object record of ", uPayloadBytes, " bytes for ", netObjTypeName(uType), " ",
                      obj.getId(), " is too large to send to user ", m_u64UserId, "; left out");
        if (uKind == NetObjUpdateType_Create) {
          setLeftOut.insert({uType, obj.getId()});
          forget(uType, *update.pNetObj);
          vecLeftOut.emplace_back(uType, update.pNetObj);
        }
        continue;
      }
      const bool bRepeat = u16ObjSize <= 63 && u16ObjSize == uPreviousLength && u16ObjSize > 0 &&
                           writeRepeat(out, pPayload, arrPrevious, u16ObjSize);
      if (!bRepeat) out.WriteBytes(pRecord, uSize);
      if (u16ObjSize <= 63 && u16ObjSize <= 0x7FFD) {
        std::memcpy(arrPrevious, pPayload, u16ObjSize);
        uPreviousLength = u16ObjSize;
      } else {
        uPreviousLength = 0;
      }
      if (!bWrote) ++m_uUpdateMessageCount;
      bWrote = true;
    }
  }
  stream.WriteBytes(out.GetData(), out.GetNumberOfBytesUsed());
  // Worth keeping only for a body another user is likely to be queued for as well: one of some size.
  if (pCache != nullptr && uQueued >= kSharedMessageMinimum) {
    NetObjRecordCache::Message& message = pCache->messages().emplace_back();
    for (uint8_t uType = 0; uType < NetObjType_Count; ++uType) {
      message.arrQueued[uType].reserve(m_arrVecPending[uType].size());
      for (const NetObjUpdate& update : m_arrVecPending[uType])
        message.arrQueued[uType].push_back({update.pNetObj.get(), update.pNetObj->getRevision(),
                                            update.iPreviousRevision, update.eUpdateType});
    }
    message.vecBytes.assign(out.GetData(), out.GetData() + out.GetNumberOfBytesUsed());
    message.vecLeftOut = std::move(vecLeftOut);
    message.bWrote = bWrote;
  }
  clearPendingUpdates();
  return bWrote;
}

bool NetObjUser::writeActiveBits(BitStream& stream) {
  const uint32_t uUpdateStartOffset = stream.GetNumberOfBitsUsed();
  if (((uUpdateStartOffset + 7) >> 3) != uUpdateStartOffset / 8) {
    RW_ASSERT_TEXT("(((uUpdateStartOffset)+7)>>3) == uUpdateStartOffset / 8");
    stream.AlignWriteToByteBoundary();
  }
  uint8_t arrPrevious[8];
  uint32_t uPreviousLength = 0;
  bool bWrote = false;
  for (uint8_t uType = 0; uType < NetObjType_Count; ++uType) {
    for (const auto& pObject : m_arrVecActiveBit[uType]) {
      if (!pObject->isActiveBitChanged()) continue;
      BitStream record;
      record.Write(uint8_t(0));
      record.Write(pObject->getType());
      record.Write(pObject->getId());
      pObject->writeActiveBit(record);
      const uint8_t uSize = writeRecordSize8(record, 0);
      const uint32_t u8ObjSize = uint32_t(uSize) - 1;
      // As in the update messages: a size byte with its top bit set would read as the repeat form.
      if (record.GetNumberOfBytesUsed() - 1 > 0x7E) {
        RW_ASSERT_TEXT("u8ObjSize <= 0x7f");
        NET_LOG_ERROR("Active bit record of ", record.GetNumberOfBytesUsed() - 1, " bytes for ",
                      netObjTypeName(pObject->getType()), " ", pObject->getId(),
                      " is too large to send; left out");
        continue;
      }
      const uint8_t* pPayload = record.GetData() + 1;
      bool bRepeat = false;
      if (u8ObjSize <= 7 && u8ObjSize == uPreviousLength && u8ObjSize > 0) {
        uint8_t uBitfield = 0x80;
        uint32_t uDiffering = 0;
        for (uint32_t i = 0; i < u8ObjSize; ++i) {
          if (pPayload[i] == arrPrevious[i])
            uBitfield |= uint8_t(1u << i);
          else
            ++uDiffering;
        }
        if (uDiffering < u8ObjSize) {
          stream.Write(uBitfield);
          for (uint32_t i = 0; i < u8ObjSize; ++i)
            if (pPayload[i] != arrPrevious[i]) stream.Write(pPayload[i]);
          bRepeat = true;
        }
      }
      if (!bRepeat) stream.WriteBytes(record.GetData(), uSize);
      if (u8ObjSize <= 7) {
        std::memcpy(arrPrevious, pPayload, u8ObjSize);
        uPreviousLength = u8ObjSize;
      } else {
        uPreviousLength = 0;
      }
      bWrote = true;
    }
  }
  return bWrote;
}

void NetObjUser::clearActiveBitChanges() {
  for (const auto& vecObjects : m_arrVecActiveBit)
    for (const auto& pObject : vecObjects)
      pObject->clearActiveBitChanged();
}

bool NetObjUser::writeLowPriority(BitStream& stream, int32_t iBudget) {
  constexpr uint8_t kTypes[3] = {NetObjType_Character, NetObjType_RigidBody, NetObjType_Controller};
  for (uint8_t uType : kTypes) {
    auto& low = m_arrVecLowPriority[uType];
    auto& high = m_arrVecHighPriority[uType];
    for (size_t i = low.size(); i-- > 0;) {
      if (low[i]->isControlledBy(m_u64UserId)) {
        high.push_back(low[i]);
        low.erase(low.begin() + std::ptrdiff_t(i));
      }
    }
    for (size_t i = high.size(); i-- > 0;) {
      if (!high[i]->isControlledBy(m_u64UserId)) {
        low.push_back(high[i]);
        high.erase(high.begin() + std::ptrdiff_t(i));
      }
    }
  }
  int32_t arrHighUnsent[3], arrLowUnsent[3];
  for (int i = 0; i < 3; ++i) {
    arrHighUnsent[i] = int32_t(m_arrVecHighPriority[kTypes[i]].size());
    arrLowUnsent[i] = int32_t(m_arrVecLowPriority[kTypes[i]].size());
  }
  auto anyUnsent = [](const int32_t* p) { return p[0] > 0 || p[1] > 0 || p[2] > 0; };
  bool bLastWrote = false;
  while (iBudget > 0 && (anyUnsent(arrHighUnsent) || anyUnsent(arrLowUnsent))) {
    const int32_t iCharacter = std::max(1, int32_t(float(iBudget) * 0.15f));
    int32_t arrBudget[3] = {iCharacter, std::max(1, int32_t(float(iBudget) * 0.7f)), iCharacter};
    const bool bHigh = anyUnsent(arrHighUnsent);
    int32_t* pUnsent = bHigh ? arrHighUnsent : arrLowUnsent;
    bLastWrote = false;
    for (int t = 0; t < 3; ++t) {
      if (pUnsent[t] <= 0) continue;
      auto& list = bHigh ? m_arrVecHighPriority[kTypes[t]] : m_arrVecLowPriority[kTypes[t]];
      std::vector<std::shared_ptr<NetObj>> vecWritten, vecLeft;
      // Bodies of a creation written in this sweep: the rest of that creation follows whatever the
      // budget, so a client never moves half a creation.
      std::vector<int32_t> vecCreations;
      for (const auto& pObject : list) {
        bool bWithItsCreation = false;
        if (kTypes[t] == NetObjType_RigidBody) {
          if (!pObject->isDynamicBody()) RW_ASSERT_TEXT("pBody->isDynamicBody()");
          const int32_t iCreation = pObject->getCreationId();
          bWithItsCreation = iCreation >= 0 && std::find(vecCreations.begin(), vecCreations.end(),
                                                         iCreation) != vecCreations.end();
          if (!bWithItsCreation && arrBudget[t] > 0 && iCreation >= 0) vecCreations.push_back(iCreation);
        }
        if ((!bWithItsCreation && arrBudget[t] <= 0) || !pObject->isTickRelevantTo(m_u64UserId)) {
          vecLeft.push_back(pObject);
          continue;
        }
        const uint32_t uStart = stream.GetNumberOfBitsUsed();
        stream.Write(uint8_t(0));
        stream.Write(pObject->getType());
        stream.Write(pObject->getId());
        pObject->writeTickData(stream);
        const uint8_t uSize = writeRecordSize8(stream, uStart);
        arrBudget[t] -= uSize;
        --pUnsent[t];
        vecWritten.push_back(pObject);
        bLastWrote = true;
      }
      list = std::move(vecLeft);
      list.insert(list.end(), vecWritten.begin(), vecWritten.end());
    }
    iBudget = arrBudget[0] + arrBudget[1] + arrBudget[2];
    if (!bLastWrote) break;
  }
  if (bLastWrote) ++m_uLowPriorityMessageCount;
  return bLastWrote;
}
