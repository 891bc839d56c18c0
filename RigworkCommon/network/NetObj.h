#pragma once
// The base of every replicated world object (controllers and joints among them): its id, its
// revision and world, and a weak reference to the shared pointer that owns it, which its creator
// sets when it wraps the object (setSelf), so that the object can hand out shared pointers to itself.
#include "core/Assert.h"
#include "core/memory/MemoryManager.h"
#include "core/net/SharedCore.h"

#include <cstdint>
#include <memory>
#include <utility>

class BitStream;

// The kinds of replicated objects; the value travels in every object record.
namespace NetObjType {
enum : uint8_t {
  RigidBody = 0,
  ChildShape = 1,
  Joint = 2,
  Controller = 3,
  Container = 4,
  Harvestable = 5,
  Character = 6,
  Lift = 7,
  Tool = 8,
  Portal = 9,
  PathNode = 10,
  Unit = 11,
  VoxelTerrainCell = 12,
  ScriptableObject = 13,
  ShapeGroup = 14,
  Count = 15,
};
}
constexpr uint8_t NetObjType_RigidBody = NetObjType::RigidBody;
constexpr uint8_t NetObjType_ChildShape = NetObjType::ChildShape;
constexpr uint8_t NetObjType_Joint = NetObjType::Joint;
constexpr uint8_t NetObjType_Controller = NetObjType::Controller;
constexpr uint8_t NetObjType_Character = NetObjType::Character;
constexpr uint8_t NetObjType_Container = NetObjType::Container;
constexpr uint8_t NetObjType_Harvestable = NetObjType::Harvestable;
constexpr uint8_t NetObjType_Tool = NetObjType::Tool;
constexpr uint8_t NetObjType_ScriptableObject = NetObjType::ScriptableObject;
constexpr uint8_t NetObjType_Portal = NetObjType::Portal;
constexpr uint8_t NetObjType_Unit = NetObjType::Unit;
constexpr uint8_t NetObjType_Count = NetObjType::Count;

// What a receiver that knows a revision must be sent (getRevisionState).
enum NetObjRevisionState : uint8_t {
  NetObjRevision_None = 0,
  NetObjRevision_Create = 1,
  NetObjRevision_Update = 3,
  NetObjRevision_Unload = 4,
  NetObjRevision_Destroy = 5,
};

namespace NetObjSubType {
enum : uint8_t { Block = 31, Part = 32, Slant = 40 };
}

class NetObj {
public:
  explicit NetObj(uint32_t uId) : m_uId(uId) {}
  virtual ~NetObj() = default;
  NetObj(const NetObj&) = delete;
  NetObj& operator=(const NetObj&) = delete;

  virtual uint8_t getType() const { return 0; }
  virtual uint8_t getSubType() const { return 0; }

  // --- revision and lifetime ---
  // m_iRevision: 0 never changed, above 0 the current revision, -1 destruction requested, -2
  // unloading requested.
  // Host only: a client's objects change only through what the host sends.
  virtual void setChanged() {
    if (SharedCore::isServer() && m_iRevision >= 0) ++m_iRevision;
  }
  // Both sides: a received state is a new revision. An object on its way out keeps its request:
  // counting on from -2 would turn an unload into a destruction and delete it from the save.
  virtual void bumpRevision() {
    if (m_iRevision == -1) {
      RW_ASSERT_TEXT("!wantsDestruction()");
      return;
    }
    if (m_iRevision == -2) return;
    ++m_iRevision;
  }
  // What to send to a receiver that knows revision iKnown: 0 nothing, 1 create, 3 update, 4 unload,
  // 5 destroy.
  virtual uint8_t getRevisionState(int32_t iKnown) const {
    if (iKnown < 0) RW_ASSERT_TEXT("iRevision >= 0");
    if (m_iRevision == 0) RW_ASSERT_TEXT("m_iRevision != 0");
    if (iKnown == 0 && m_iRevision > 0) return 1;
    if (iKnown < m_iRevision) return 3;
    if (iKnown <= 0) return 0;
    if (m_iRevision == -1) return 5;
    if (m_iRevision == -2) return 4;
    return 0;
  }
  virtual void setWantsDestroy() {
    if (m_iRevision < 0) RW_ASSERT_TEXT("!wantsDestroyOrUnload()");
    m_iRevision = -1;
  }
  virtual void setWantsUnload() {
    if (m_iRevision < 0) RW_ASSERT_TEXT("!wantsDestroyOrUnload()");
    m_iRevision = -2;
  }
  bool wantsDestruction() const { return m_iRevision == -1; }
  bool wantsUnload() const { return m_iRevision == -2; }
  bool wantsDestroyOrUnload() const { return m_iRevision < 0; }

  // --- storage and replication ---
  virtual bool isPersistent() const { return false; }
  virtual void writeToDatabase(BitStream&) const {}
  virtual bool readFromDatabase(BitStream&) { return false; }
  virtual void writeState(BitStream&, bool /*bToDatabase*/) const {}
  virtual void readState(BitStream&, bool /*bFromDatabase*/) {}

  // --- object records of the replication messages ---
  // The create record's data and the state record (by default the storage forms above).
  virtual void writeDatabaseData(BitStream& stream, bool /*bToDatabase*/) const { writeToDatabase(stream); }
  virtual void writeNetState(BitStream& stream, bool bToDatabase, bool /*bIsCreate*/,
                             int32_t /*iPreviousRevision*/) const {
    writeState(stream, bToDatabase);
  }
  virtual void writeRemoveData(BitStream&, bool /*bToDatabase*/) const {}
  // The create record's reader: false when the object cannot use the record (it is then refused
  // and never registered). bFromDatabase tells a stored record from one the host sent.
  virtual bool readDatabaseData(BitStream& stream, bool /*bFromDatabase*/) {
    return readFromDatabase(stream);
  }
  // Client side of a removal and of a joint's pre-update: the object lets go of what it is linked to.
  virtual void detachLinks(BitStream& /*stream*/, bool /*bFromDatabase*/) {}
  virtual void applyPreUpdate() {}
  // The columns the save database indexes for this object's type (none by default).
  virtual void writeDatabaseKeys(BitStream&) const {}
  virtual bool hasActiveBit() const { return false; }
  virtual bool isActiveBitChanged() const { return false; }
  virtual void writeActiveBit(BitStream&) const {}
  virtual void readActiveBit(BitStream&) {}
  virtual void clearActiveBitChanged() {}
  virtual bool hasTickData() const { return false; }
  virtual void writeTickData(BitStream&) const {}
  virtual void readTickData(uint32_t /*uServerTick*/, BitStream&) {}
  // Whether this tick's data is worth sending to a user (a body far from the user's character or
  // asleep is not); the object waits in its queue meanwhile.
  virtual bool isTickRelevantTo(uint64_t /*uUserId*/) const { return true; }
  virtual bool isControlledBy(uint64_t /*uUserId*/) const { return false; }
  // Bodies: whether the body is simulated, and the creation it belongs to (-1 for none). The
  // tick data of one creation's bodies travels together.
  virtual bool isDynamicBody() const { return false; }
  virtual int32_t getCreationId() const { return -1; }
  // Called once for each object a load made, after every object of the load exists and is known to
  // the save's user: the object checks what it was loaded with (a body without shapes asks for its
  // destruction). Nothing to check by default.
  virtual void validate() {}

  uint32_t getId() const { return m_uId; }
  int32_t getRevision() const { return m_iRevision; }
  uint16_t getWorldId() const { return m_uWorldId; }

  // The host's note that every user of one set of users (the epoch NetObjManager gives that set,
  // never 0) was told of the object at its revision: a pass over many objects then passes over it
  // without looking it up in each user's table. Any user's entry for the object that changes
  // clears it (NetObjUser does), and a new revision no longer matches it.
  bool isToldAt(uint16_t uEpoch) const {
    return uEpoch != 0 && m_uToldEpoch == uEpoch && m_iToldRevision == m_iRevision && m_iRevision > 0;
  }
  void setToldAt(uint16_t uEpoch) const {
    m_uToldEpoch = uEpoch;
    m_iToldRevision = m_iRevision;
  }
  void clearTold() const { m_uToldEpoch = 0; }

  template <typename T> static void setSelf(const std::shared_ptr<T>& pObject) {
    if (pObject) pObject->m_wpSelf = std::static_pointer_cast<NetObj>(pObject);
  }
  std::shared_ptr<NetObj> getSelf() const { return m_wpSelf.lock(); }
  // A new object through the tracked allocation, its owner bound (setSelf); empty after the
  // allocator's log line (with the caller's file and line) when memory runs out.
  template <typename T, typename... Args>
  static std::shared_ptr<T> allocate(const char* szFile, int iLine, Args&&... args) {
    std::shared_ptr<T> pObject = MemoryManager::allocateShared<T>(szFile, iLine, std::forward<Args>(args)...);
    setSelf(pObject);
    return pObject;
  }

protected:
  uint32_t m_uId = 0;
  int32_t m_iRevision = 0;
  uint16_t m_uWorldId = 0;

private:
  // In what was padding after the world id: the object keeps its size.
  mutable uint16_t m_uToldEpoch = 0;
  mutable int32_t m_iToldRevision = 0;
  std::weak_ptr<NetObj> m_wpSelf;
};
static_assert(sizeof(void*) != 8 || sizeof(NetObj) == 40, "the told note fits the padding");

// Patches the 16-bit length reserved at uStartOffset (bits) with the byte length from there to
// the byte-rounded write position; returns it.
uint16_t writeLengthPrefix(BitStream& stream, uint32_t uStartOffset);
