#pragma once
// A shape placed in a body: its id, the body it belongs to and its index among the body's children
// (the child index of the body's compound collision shape).
#include <cstdint>
#include <memory>

class RigidBody;

class ChildShape {
public:
  explicit ChildShape(uint32_t uId) : m_uId(uId) {}
  ChildShape(const ChildShape&) = delete;
  ChildShape& operator=(const ChildShape&) = delete;

  uint32_t getId() const { return m_uId; }
  // Empty while the shape is in no body, or once its body is gone.
  std::shared_ptr<RigidBody> getBody() const { return m_pBody.lock(); }
  int32_t getChildIndex() const { return m_iChildIndex; }
  void setBody(const std::shared_ptr<RigidBody>& pBody, int32_t iChildIndex) {
    m_pBody = pBody;
    m_iChildIndex = iChildIndex;
  }

private:
  uint32_t m_uId;
  std::weak_ptr<RigidBody> m_pBody;
  int32_t m_iChildIndex = -1;
};
