#pragma once
// The base of every replicated world object (controllers and joints among them): its id, its
// revision and world, and a weak reference to the shared pointer that owns it, which its creator
// sets when it wraps the object (setSelf), so that the object can hand out shared pointers to itself.
#include <cstdint>
#include <memory>

namespace NetObjSubType {
enum : uint8_t { Block = 31, Part = 32, Slant = 40 };
}

class NetObj {
public:
  explicit NetObj(uint32_t uId) : m_uId(uId) {}
  virtual ~NetObj() = default;
  NetObj(const NetObj&) = delete;
  NetObj& operator=(const NetObj&) = delete;

  virtual uint8_t getSubType() const { return 0; }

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
