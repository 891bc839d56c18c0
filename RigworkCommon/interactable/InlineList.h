#pragma once
// A short list of plain values kept inside its owner: up to N entries need no heap block, so a
// record writer that walks many controllers reads each one's list from the lines it already
// touches. Longer lists move to the heap whole and stay there until cleared.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <type_traits>
#include <vector>

template <typename T, uint32_t N> class InlineList {
  static_assert(std::is_trivially_copyable_v<T>, "InlineList holds plain values");
  static_assert(N > 0, "InlineList needs inline room");

public:
  InlineList() = default;
  InlineList(std::initializer_list<T> values) { assign(values.begin(), values.end()); }
  InlineList(const InlineList& other) { assign(other.begin(), other.end()); }
  InlineList& operator=(const InlineList& other) {
    if (this != &other) {
      clear();
      assign(other.begin(), other.end());
    }
    return *this;
  }
  ~InlineList() = default;

  uint32_t size() const { return m_uSize; }
  bool empty() const { return m_uSize == 0; }
  T* data() { return m_pHeap ? m_pHeap.get() : m_arrInline; }
  const T* data() const { return m_pHeap ? m_pHeap.get() : m_arrInline; }
  T* begin() { return data(); }
  T* end() { return data() + m_uSize; }
  const T* begin() const { return data(); }
  const T* end() const { return data() + m_uSize; }
  T& operator[](uint32_t i) { return data()[i]; }
  const T& operator[](uint32_t i) const { return data()[i]; }
  std::vector<T> toVector() const { return std::vector<T>(begin(), end()); }

  void push_back(const T& value) { insert(m_uSize, value); }
  // Inserts before position uAt (clamped to the end).
  void insert(uint32_t uAt, const T& value) {
    uAt = std::min(uAt, m_uSize);
    const T copy = value; // value may live in this list
    reserve(m_uSize + 1);
    T* p = data();
    std::memmove(p + uAt + 1, p + uAt, (m_uSize - uAt) * sizeof(T));
    p[uAt] = copy;
    ++m_uSize;
  }
  // Removes the entry at uAt, keeping the order of the rest; nothing past the end.
  void erase(uint32_t uAt) {
    if (uAt >= m_uSize) return;
    T* p = data();
    std::memmove(p + uAt, p + uAt + 1, (m_uSize - uAt - 1) * sizeof(T));
    --m_uSize;
  }
  // Grows with value-initialised entries or drops the last ones.
  void resize(uint32_t uSize) {
    reserve(uSize);
    T* p = data();
    for (uint32_t i = m_uSize; i < uSize; ++i)
      p[i] = T{};
    m_uSize = uSize;
  }
  void clear() {
    m_pHeap.reset();
    m_uCapacity = N;
    m_uSize = 0;
  }

private:
  template <typename It> void assign(It first, It last) {
    for (; first != last; ++first)
      push_back(*first);
  }
  void reserve(uint32_t uNeeded) {
    if (uNeeded <= m_uCapacity) return;
    const uint32_t uCapacity = std::max(uNeeded, m_uCapacity * 2);
    std::unique_ptr<T[]> pNew(new T[uCapacity]);
    std::memcpy(pNew.get(), data(), m_uSize * sizeof(T));
    m_pHeap = std::move(pNew);
    m_uCapacity = uCapacity;
  }

  uint32_t m_uSize = 0;
  uint32_t m_uCapacity = N;
  std::unique_ptr<T[]> m_pHeap;
  T m_arrInline[N] = {};
};
