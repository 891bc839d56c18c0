#pragma once
// One party that follows the replicated objects on the host: a connected client, or the save
// database (user 0). It remembers the revision it was told of per object, collects what the next
// messages must carry, and writes the record bodies of the object messages 21/22, 23 and 24.
// Queued in the logic tick, written on the main thread afterwards; the two never overlap.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <unordered_map>
#include <vector>

#include "core/memory/IdTable.h"
#include "network/NetObj.h"

class BitStream;

enum NetObjUpdateType : uint8_t {
  NetObjUpdateType_Create = 1,
  NetObjUpdateType_Pre = 2,
  NetObjUpdateType_Update = 3,
  NetObjUpdateType_Unload = 4,
  NetObjUpdateType_Remove = 5,
};

// The record bytes of the object messages written for one user, kept for the other users of the
// same send: every record writer is const, so a record depends only on the object as it stands, the
// pass and the revision the user knew. Clear it whenever objects may have changed (each send).
class NetObjRecordCache {
public:
  // The bytes of a record written before for the same object, pass and known revision (null when
  // none).
  const uint8_t* find(const NetObj& obj, uint8_t uKind, uint8_t uUpdateType, int32_t iPreviousRevision,
                      uint32_t& uBytes) const;
  void store(const NetObj& obj, uint8_t uKind, uint8_t uUpdateType, int32_t iPreviousRevision,
             const uint8_t* pBytes, uint32_t uBytes);
  // From here on the records stored before are the ones find gives; those the new writer stores
  // wait for the next one (a writer never asks for a record of its own).
  void beginWriter() { m_uVisible = m_vecEntries.size(); }
  void clear() {
    m_map.clear();
    m_vecEntries.clear();
    m_uIndexed = m_uVisible = 0;
    m_vecBytes.clear();
    m_vecMessages.clear();
  }
  size_t size() const { return m_vecEntries.size(); }
  size_t messageCount() const { return m_vecMessages.size(); }

  // A whole update body as written for one user, with what it was written from: users whose
  // queued updates are the same (clients that joined before a creation was made all get it) are
  // given these bytes instead of putting the body together again record by record.
  struct QueuedUpdate {
    const NetObj* pObject;
    int32_t iRevision;
    int32_t iPreviousRevision;
    uint8_t uUpdateType;
    bool operator==(const QueuedUpdate&) const = default;
  };
  struct Message {
    std::array<std::vector<QueuedUpdate>, NetObjType_Count> arrQueued;
    std::vector<uint8_t> vecBytes;
    // The creates that were too large to send: the user forgets those objects.
    std::vector<std::pair<uint8_t, std::shared_ptr<NetObj>>> vecLeftOut;
    bool bWrote = false;
  };
  std::vector<Message>& messages() { return m_vecMessages; }

private:
  struct Key {
    const NetObj* pObject;
    uint32_t uId;
    int32_t iRevision;
    int32_t iPreviousRevision;
    uint8_t uType, uKind, uUpdateType;
    bool operator==(const Key&) const = default;
  };
  struct KeyHash {
    size_t operator()(const Key& key) const;
  };
  static Key keyOf(const NetObj& obj, uint8_t uKind, uint8_t uUpdateType, int32_t iPreviousRevision);
  using Place = std::pair<size_t, uint32_t>; // offset and size in m_vecBytes
  // The records in the order stored. They enter the look-up table only when a later writer first
  // asks for one: the clients of a send are mostly queued alike and take the first one's whole
  // body, so the table of a new creation's ten thousand records is seldom needed at all.
  std::vector<std::pair<Key, Place>> m_vecEntries;
  mutable std::unordered_map<Key, Place, KeyHash> m_map;
  mutable size_t m_uIndexed = 0;
  size_t m_uVisible = 0;
  std::vector<uint8_t> m_vecBytes;
  std::vector<Message> m_vecMessages;
};

class NetObjUser {
public:
  explicit NetObjUser(uint64_t uUserId);

  // Queues what the user has not been told of the object (nothing for a null pointer). Taking the
  // object's own pointer type, the common case (told already) holds no new reference to it.
  template <typename Object> void queueObjectUpdate(const std::shared_ptr<Object>& pObject) {
    if (pObject) queueObject(*pObject, &shareAs<Object>, &pObject);
  }
  void queueObjectUpdate(std::nullptr_t) {}
  // queueObjectUpdate for each object of a run, in order. What the user was told at the object's
  // revision already, the common case of a pass over many changed objects, is passed over inline
  // after one look-up in its table; objects at revision 0 are skipped. pNotTold (as many as the
  // run, when given): set to 1 for each object the user was not told of at its revision.
  template <typename Object>
  void queueObjectUpdates(std::span<const std::shared_ptr<Object>* const> run, uint8_t* pNotTold = nullptr) {
    constexpr size_t kLookAhead = 16;
    for (size_t i = 0; i < run.size(); ++i) {
      if (i + kLookAhead < run.size()) {
        const Object& ahead = **run[i + kLookAhead];
        if (ahead.getType() < NetObjType_Count)
          m_arrMapKnownRevisions[ahead.getType()].prefetch(ahead.getId());
      }
      const std::shared_ptr<Object>* pHolder = run[i];
      Object& object = **pHolder;
      const int32_t iRevision = object.getRevision();
      const uint8_t uType = object.getType();
      if (iRevision > 0 && uType < NetObjType_Count) {
        const int32_t* pKnown = m_arrMapKnownRevisions[uType].find(object.getId());
        if (pKnown && *pKnown == iRevision) continue;
      }
      if (pNotTold) pNotTold[i] = 1;
      if (iRevision == 0) continue;
      queueObject(object, &shareAs<Object>, pHolder);
    }
  }
  void queueObjects(const std::vector<std::shared_ptr<NetObj>>& vecObjects);
  // Messages 21/22, 23 and 24 (after the header the caller wrote); true when a record was written.
  // With a cache, records another user was sent in the same send are copied, not written again.
  bool writeUpdates(BitStream& stream, NetObjRecordCache* pCache = nullptr);
  bool writeActiveBits(BitStream& stream);
  // Once every client was served message 23: the changed flags of the objects it covered.
  void clearActiveBitChanges();
  bool writeLowPriority(BitStream& stream, int32_t iBudget);

  uint64_t getUserId() const { return m_u64UserId; }
  // Different for every user made in this process (a user made anew under the same id, or at the
  // same address, is another user): what NetObjManager tells its sets of users apart by.
  uint64_t getSerial() const { return m_uSerial; }
  uint32_t getUpdateMessageCount() const { return m_uUpdateMessageCount; }
  bool isKnown(uint8_t uType, uint32_t uId) const {
    return uType < NetObjType_Count && m_arrMapKnownRevisions[uType].contains(uId);
  }
  int32_t getKnownRevision(uint8_t uType, uint32_t uId) const;
  void setKnownRevision(uint8_t uType, uint32_t uId, int32_t iRevision, bool& bInserted);
  std::vector<std::shared_ptr<NetObj>>& getLowPriorityList(uint8_t uType) {
    return m_arrVecLowPriority[uType];
  }

  struct NetObjUpdate {
    std::shared_ptr<NetObj> pNetObj;
    uint8_t eUpdateType;
    int32_t iPreviousRevision;
  };
  // The save database reads its user's queued updates and empties them once stored.
  const std::vector<NetObjUpdate>& getPendingUpdates(uint8_t uType) const {
    compactPending(uType);
    return m_arrVecPending[uType];
  }
  void clearPendingUpdates();
  const std::vector<std::shared_ptr<NetObj>>& getHighPriorityList(uint8_t uType) const {
    return m_arrVecHighPriority[uType];
  }

  // The fewest queued updates whose written body is kept for other users of the same send.
  static constexpr size_t kSharedMessageMinimum = 64;

private:
  // The object's pointer made only when it is queued: the holder's own shared pointer, as given.
  using ShareFn = std::shared_ptr<NetObj> (*)(const void* pHolder);
  template <typename Object> static std::shared_ptr<NetObj> shareAs(const void* pHolder) {
    return *static_cast<const std::shared_ptr<Object>*>(pHolder);
  }
  void queueObject(NetObj& object, ShareFn fnShare, const void* pHolder);
  void forget(uint8_t uType, const NetObj& object);
  // Whether the queued updates are those the message was written from, objects at the same revisions.
  bool queuedAs(const NetObjRecordCache::Message& message) const;
  bool dropPending(uint8_t uType, const NetObj* pObject);
  // Brings the index of the pending updates by id up to the end of the queue.
  void indexPending(uint8_t uType);
  // Takes out the updates a removal dropped, the order of the rest unchanged.
  void compactPending(uint8_t uType) const;

  uint64_t m_u64UserId;
  uint64_t m_uSerial;
  uint32_t m_uUpdateMessageCount = 0;
  uint32_t m_uLowPriorityMessageCount = 0;
  std::array<IdTable<int32_t>, NetObjType_Count> m_arrMapKnownRevisions;
  // A removal drops the object's pending updates by emptying their pointers; they are taken out in
  // one pass when the queue is read, since erasing each at once costs the whole queue per removal
  // and a large creation's removal would then take quadratic time. (Compacting is no change the
  // reader sees, hence in const readers.)
  mutable std::array<std::vector<NetObjUpdate>, NetObjType_Count> m_arrVecPending;
  mutable std::array<uint32_t, NetObjType_Count> m_arrDroppedPending{};
  // The pending updates by object id: the last one's index, each linked to the one before of the
  // same id. Built only as far as a removal needed it, so queueing pays nothing for it.
  static constexpr uint32_t kNoPending = ~0u;
  mutable std::array<IdTable<uint32_t>, NetObjType_Count> m_arrMapLastPending;
  mutable std::array<std::vector<uint32_t>, NetObjType_Count> m_arrVecPendingBefore;
  std::array<std::vector<std::shared_ptr<NetObj>>, NetObjType_Count> m_arrVecActiveBit;
  std::array<std::vector<std::shared_ptr<NetObj>>, NetObjType_Count> m_arrVecLowPriority;
  std::array<std::vector<std::shared_ptr<NetObj>>, NetObjType_Count> m_arrVecHighPriority;
};

// Removes the entry holding the object by moving the last entry into its place.
void removeSharedPtrSwap(std::vector<std::shared_ptr<NetObj>>& vecObjects, const NetObj* pObject);

// Patches the size byte reserved at uStartOffset with the byte length of the record.
uint8_t writeRecordSize8(BitStream& stream, uint32_t uStartOffset);
