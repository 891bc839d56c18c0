#pragma once
// The network ids of a controller's child controllers and child joints, in link order, in one
// block of 24 bytes: the counts and up to five ids in place, or the address of a heap block once
// there are more. A controller keeps it first, beside its object header, so writing a state record
// of a part with a few links reads no memory beyond the lines of the controller it already touches.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

class ControllerLinkIds {
public:
  // Each list holds at most this many ids (records count them in a byte).
  static constexpr uint32_t kMaxCount = 255;
  static constexpr uint32_t kInline = 5;

  ControllerLinkIds() = default;
  ControllerLinkIds(const ControllerLinkIds&) = delete;
  ControllerLinkIds& operator=(const ControllerLinkIds&) = delete;
  ~ControllerLinkIds() { releaseHeap(); }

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
    eraseRange(i, 1);
    --m_uChildren;
  }
  void eraseJoint(uint32_t i) {
    if (i >= m_uJoints) return;
    eraseRange(m_uChildren + i, 1);
    --m_uJoints;
  }
  void clearChildren() {
    eraseRange(0, m_uChildren);
    m_uChildren = 0;
  }
  void clearJoints() {
    eraseRange(m_uChildren, m_uJoints);
    m_uJoints = 0;
  }

private:
  // Past the inline room the words hold the heap block's address instead of ids.
  bool onHeap() const { return m_uCapacity > kInline; }
  uint32_t* heap() const {
    uint32_t* p = nullptr;
    std::memcpy(&p, m_arrWords, sizeof(p));
    return p;
  }
  uint32_t total() const { return uint32_t(m_uChildren) + m_uJoints; }
  uint32_t* data() { return onHeap() ? heap() : m_arrWords; }
  const uint32_t* data() const { return onHeap() ? heap() : m_arrWords; }
  void insertAt(uint32_t uAt, uint32_t uId) {
    const uint32_t uTotal = total();
    if (uTotal + 1 > m_uCapacity) {
      const uint32_t uCapacity = std::max<uint32_t>(uTotal + 1, uint32_t(m_uCapacity) * 2);
      uint32_t* pNew = new uint32_t[uCapacity];
      std::memcpy(pNew, data(), uTotal * sizeof(uint32_t));
      releaseHeap();
      std::memcpy(m_arrWords, &pNew, sizeof(pNew));
      m_uCapacity = uint16_t(uCapacity);
    }
    uint32_t* p = data();
    std::memmove(p + uAt + 1, p + uAt, (uTotal - uAt) * sizeof(uint32_t));
    p[uAt] = uId;
  }
  void eraseRange(uint32_t uAt, uint32_t uCount) {
    const uint32_t uTotal = total();
    if (uCount == 0) return;
    if (uTotal == uCount) {
      releaseHeap();
      return;
    }
    uint32_t* p = data();
    std::memmove(p + uAt, p + uAt + uCount, (uTotal - uAt - uCount) * sizeof(uint32_t));
  }
  void releaseHeap() {
    if (!onHeap()) return;
    delete[] heap();
    m_uCapacity = kInline;
  }

  uint8_t m_uChildren = 0;
  uint8_t m_uJoints = 0;
  uint16_t m_uCapacity = kInline;
  uint32_t m_arrWords[kInline] = {};
};
static_assert(sizeof(ControllerLinkIds) == 24, "the link ids fill the rest of the first line");
