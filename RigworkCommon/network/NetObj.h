#pragma once
// The base of every replicated world object (bodies, child shapes, joints, controllers and the
// rest): its id, its revision and world, and a weak reference to the shared pointer that owns it,
// which its creator sets when it wraps the object (setSelf), so that the object can hand out
// shared pointers to itself.
//
// The revision tells receivers what to send: 0 never changed, 1 and above the current revision,
// -1 destruction requested, -2 unloading requested.
#include <cstdint>
#include <memory>

class BitStream;

namespace NetObjSubType {
enum : uint8_t { Block = 31, Part = 32, Slant = 40 };
}

enum NetObjType : uint8_t {
  NetObjType_RigidBody = 0,
  NetObjType_ChildShape = 1,
  NetObjType_Joint = 2,
  NetObjType_Controller = 3,
  NetObjType_Container = 4,
  NetObjType_Harvestable = 5,
  NetObjType_Character = 6,
  NetObjType_Lift = 7,
  NetObjType_Tool = 8,
  NetObjType_Portal = 9,
  NetObjType_PathNode = 10,
  NetObjType_Unit = 11,
  NetObjType_VoxelTerrainCell = 12,
  NetObjType_ScriptableObject = 13,
  NetObjType_ShapeGroup = 14,
  NetObjType_Count = 15,
};

// What a receiver that knows a revision must be sent.
enum NetObjRevisionState : uint8_t {
  NetObjRevision_None = 0,
  NetObjRevision_Create = 1,
  NetObjRevision_Update = 3,
  NetObjRevision_Unload = 4,
  NetObjRevision_Destroy = 5,
};

class NetObj {
public:
  explicit NetObj(uint32_t uId) : m_uId(uId) {}
  virtual ~NetObj() = default;
  NetObj(const NetObj&) = delete;
  NetObj& operator=(const NetObj&) = delete;

  virtual uint8_t getType() const { return NetObjType_Count; }
  virtual uint8_t getSubType() const { return 0; }
  // Host only: the next revision (not for objects being destroyed or unloaded).
  virtual void setChanged();
  // Either side: the next revision.
  virtual void bumpRevision();
  virtual uint8_t getRevisionState(int32_t iKnownRevision) const;
  virtual void setWantsDestroy();
  virtual void setWantsUnload();
  virtual bool isPersistent() const { return false; }

  // Records for the network and the save database (the same path, told apart by bToDatabase).
  virtual void writeDatabaseData(BitStream&, bool /*bToDatabase*/) const {}
  virtual void writeState(BitStream&, bool /*bToDatabase*/, bool /*bIsCreate*/, int32_t /*iPreviousRevision*/) const {}
  virtual void writeRemoveData(BitStream&, bool /*bToDatabase*/) const {}
  virtual bool hasActiveBit() const { return false; }
  virtual bool isActiveBitChanged() const { return false; }
  virtual void writeActiveBit(BitStream&) const {}
  virtual void clearActiveBitChanged() {}
  virtual bool hasTickData() const { return false; }
  virtual void writeTickData(BitStream&) const {}
  virtual bool isControlledBy(uint64_t /*uUserId*/) const { return false; }

  uint32_t getId() const { return m_uId; }
  int32_t getRevision() const { return m_iRevision; }
  uint16_t getWorldId() const { return m_uWorldId; }
  bool wantsDestruction() const { return m_iRevision == -1; }
  bool wantsUnload() const { return m_iRevision == -2; }
  bool wantsDestroyOrUnload() const { return m_iRevision < 0; }

  template <typename T>
  static void setSelf(const std::shared_ptr<T>& pObject) {
    if (pObject) pObject->m_wpSelf = std::static_pointer_cast<NetObj>(pObject);
  }
  std::shared_ptr<NetObj> getSelf() const { return m_wpSelf.lock(); }

protected:
  uint32_t m_uId = 0;
  int32_t m_iRevision = 0;
  uint16_t m_uWorldId = 0;

private:
  std::weak_ptr<NetObj> m_wpSelf;
};

// Patches the 16-bit length reserved at uStartOffset (bits) with the byte length from there to
// the byte-rounded write position; returns it.
uint16_t writeLengthPrefix(BitStream& stream, uint32_t uStartOffset);
