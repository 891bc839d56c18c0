#pragma once
// The base of every replicated world object (controllers and joints among them): its id, its
// revision and world, and a weak reference to the shared pointer that owns it, which its creator
// sets when it wraps the object (setSelf), so that the object can hand out shared pointers to itself.
#include "core/Assert.h"
#include "network/SharedCore.h"

#include <cstdint>
#include <memory>

class BitStream;

namespace NetObjType {
enum : uint8_t { Tool = 8, ScriptableObject = 13 };
}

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
  // Both sides: a received state is a new revision.
  virtual void bumpRevision() {
    if (m_iRevision == -1) {
      RW_ASSERT_TEXT("!wantsDestruction()");
      return;
    }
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

  // --- storage and replication ---
  virtual bool isPersistent() const { return false; }
  virtual void writeToDatabase(BitStream&) const {}
  virtual bool readFromDatabase(BitStream&) { return false; }
  virtual void writeState(BitStream&, bool /*bToDatabase*/) const {}
  virtual void readState(BitStream&, bool /*bFromDatabase*/) {}

  uint32_t getId() const { return m_uId; }
  int32_t getRevision() const { return m_iRevision; }
  uint16_t getWorldId() const { return m_uWorldId; }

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
