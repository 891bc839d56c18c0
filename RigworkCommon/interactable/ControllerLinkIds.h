#pragma once
// The network ids of a controller's child controllers and child joints, in link order, in one
// block of 24 bytes: the counts, a few ids in place and a heap block once there are more. A
// controller keeps it first, beside its object header, so writing a state record of a part with
// a few links reads no memory beyond the lines of the controller it already touches.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

class ControllerLinkIds {
public:
  // Each list holds at most this many ids (records count them in a byte).
  static constexpr uint32_t kMaxCount = 255;
  static constexpr uint32_t kInline = 3;

  ControllerLinkIds() = default;
  ControllerLinkIds(const ControllerLinkIds&) = delete;
  ControllerLinkIds& operator=(const ControllerLinkIds&) = delete;

  uint32_t childCount() const { return m_uChildren; }
  uint32_t jointCount() const { return m_uJoints; }
  uint32_t child(uint32_t i) const { return data()[i]; }
  uint32_t joint(uint32_t i) const { return data()[m_uChildren + i]; }
  std::vector<uint32_t> children() const { return std::vector<uint32_t>(data(), data() + m_uChildren); }
  std::vector<uint32_t> joints() const {
    return std::vector<uint32_t>(data() + m_uChildren, data() + m_uChildren + m_uJoints);
  }

  // False, changing nothing, when the list is full.
  bool pushChild(uint32_t uId) {
    if (m_uChildren >= kMaxCount) return false;
    insertAt(m_uChildren, uId);
    ++m_uChildren;
    return true;
  }
  bool pushJoint(uint32_t uId) {
    if (m_uJoints >= kMaxCount) return false;
    insertAt(uint32_t(m_uChildren) + m_uJoints, uId);
    ++m_uJoints;
    return true;
  }
  // Removes the i-th entry of a list, keeping the order of the rest; nothing past its end.
  void eraseChild(uint32_t i) {
    if (i >= m_uChildren) return;
    eraseAt(i);
    --m_uChildren;
  }
  void eraseJoint(uint32_t i) {
    if (i >= m_uJoints) return;
    eraseAt(m_uChildren + i);
    --m_uJoints;
  }
  void clearChildren() {
    eraseRange(0, m_uChildren);
    m_uChildren = 0;
  }
  void clearJoints() {
    m_uJoints = 0;
    if (m_uChildren == 0) releaseHeap();
  }

private:
  uint32_t total() const { return uint32_t(m_uChildren) + m_uJoints; }
  uint32_t* data() { return m_pHeap ? m_pHeap.get() : m_arrInline; }
  const uint32_t* data() const { return m_pHeap ? m_pHeap.get() : m_arrInline; }
  void insertAt(uint32_t uAt, uint32_t uId) {
    const uint32_t uTotal = total();
    if (uTotal + 1 > m_uCapacity) {
      const uint32_t uCapacity = std::max<uint32_t>(uTotal + 1, uint32_t(m_uCapacity) * 2);
      std::unique_ptr<uint32_t[]> pNew(new uint32_t[uCapacity]);
      std::memcpy(pNew.get(), data(), uTotal * sizeof(uint32_t));
      m_pHeap = std::move(pNew);
      m_uCapacity = uint16_t(uCapacity);
    }
    uint32_t* p = data();
    std::memmove(p + uAt + 1, p + uAt, (uTotal - uAt) * sizeof(uint32_t));
    p[uAt] = uId;
  }
  void eraseAt(uint32_t uAt) { eraseRange(uAt, 1); }
  void eraseRange(uint32_t uAt, uint32_t uCount) {
    uint32_t* p = data();
    std::memmove(p + uAt, p + uAt + uCount, (total() - uAt - uCount) * sizeof(uint32_t));
    if (total() == uCount) releaseHeap();
  }
  void releaseHeap() {
    m_pHeap.reset();
    m_uCapacity = kInline;
  }

  std::unique_ptr<uint32_t[]> m_pHeap;
  uint8_t m_uChildren = 0;
  uint8_t m_uJoints = 0;
  uint16_t m_uCapacity = kInline;
  uint32_t m_arrInline[kInline] = {};
};
static_assert(sizeof(ControllerLinkIds) == 24, "the link ids fill the rest of the first line");
