#pragma once
// The two array containers every list of a culling result is made of. Both keep their storage
// from frame to frame (a user clears one by setting its count to 0), so that a steady scene
// reaches a fixed set of capacities and then allocates nothing.
//
// - NodeBuffer<T>: a growable array with one writer at a time. Capacities are powers of two and
//   always above the count that was asked for: push on an empty buffer gives 2, 4, 8 ...; reserve
//   asks for the smallest power of two that is at least count + extra + 1.
// - FixedNodeBuffer<T>: an array whose capacity is set once per job, written by many threads at
//   once through an atomic count. A write past the capacity is dropped while the count keeps
//   growing, so that the owner can tell that it overflowed.
//
// Elements are plain records copied bitwise; new elements take T's default contents. A failed
// allocation is logged with its size and source line and leaves the buffer as it was (a push
// then yields null), never a buffer whose capacity exceeds its storage.
#include "core/memory/MemoryManager.h"

#include <atomic>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>

namespace rend {

namespace detail {
// The smallest power of two that is at least u (1 for 0); 0 when it does not fit 32 bits.
inline uint32_t powerOfTwoAtLeast(uint64_t u) {
  if (u <= 1) return 1;
  if (u > (uint64_t(1) << 31)) return 0;
  return uint32_t(std::bit_ceil(u));
}
} // namespace detail

template <typename T> class NodeBuffer {
  static_assert(std::is_trivially_copyable_v<T>, "node buffers copy their elements bitwise");

public:
  NodeBuffer() = default;
  NodeBuffer(const NodeBuffer&) = delete;
  NodeBuffer& operator=(const NodeBuffer&) = delete;
  NodeBuffer(NodeBuffer&& other) noexcept : items(other.items), capacity(other.capacity), count(other.count) {
    other.items = nullptr;
    other.capacity = other.count = 0;
  }
  NodeBuffer& operator=(NodeBuffer&& other) noexcept {
    if (this != &other) {
      std::free(items);
      items = other.items;
      capacity = other.capacity;
      count = other.count;
      other.items = nullptr;
      other.capacity = other.count = 0;
    }
    return *this;
  }
  ~NodeBuffer() { std::free(items); }

  // Room for uExtra more elements; false (logged) when the storage could not grow.
  bool reserve(uint32_t uExtra) {
    const uint64_t uNeeded = uint64_t(count) + uExtra;
    if (uint64_t(capacity) >= uNeeded) return true;
    return growTo(detail::powerOfTwoAtLeast(uNeeded + 1));
  }
  // The address of a new element at index count (count grows by one); null when the storage could
  // not grow.
  T* push() {
    if (capacity < count + 1u &&
        !growTo(items == nullptr ? 2u : detail::powerOfTwoAtLeast(uint64_t(count) + 2)))
      return nullptr;
    return &items[count++];
  }
  bool pushBack(const T& value) {
    T* p = push();
    if (!p) return false;
    *p = value;
    return true;
  }
  // Appends n elements copied from p; false when the storage could not grow.
  bool append(const T* p, uint32_t n) {
    if (n == 0) return true;
    if (!reserve(n)) return false;
    std::memcpy(static_cast<void*>(items + count), p, size_t(n) * sizeof(T));
    count += n;
    return true;
  }
  void clear() { count = 0; }
  uint32_t size() const { return count; }
  bool empty() const { return count == 0; }
  T& operator[](uint32_t i) { return items[i]; }
  const T& operator[](uint32_t i) const { return items[i]; }
  T* begin() { return items; }
  T* end() { return items + count; }
  const T* begin() const { return items; }
  const T* end() const { return items + count; }
  T* data() { return items; }
  const T* data() const { return items; }

  T* items = nullptr;
  uint32_t capacity = 0;
  uint32_t count = 0;

private:
  bool growTo(uint32_t uCapacity) {
    if (uCapacity == 0) { // past 32 bits
      MemoryManager::logReallocationFailure(SIZE_MAX, __FILE__, __LINE__);
      return false;
    }
    if (uCapacity <= capacity) return true;
    T* pNew = nullptr;
    if (items == nullptr) {
      pNew = static_cast<T*>(std::malloc(size_t(uCapacity) * sizeof(T)));
      if (!pNew) {
        MemoryManager::logAllocationFailure(size_t(uCapacity) * sizeof(T), __FILE__, __LINE__);
        return false;
      }
    } else {
      pNew = static_cast<T*>(std::realloc(static_cast<void*>(items), size_t(uCapacity) * sizeof(T)));
      if (!pNew) {
        MemoryManager::logReallocationFailure(size_t(uCapacity) * sizeof(T), __FILE__, __LINE__);
        return false;
      }
    }
    for (uint32_t i = capacity; i < uCapacity; ++i)
      new (static_cast<void*>(pNew + i)) T();
    items = pNew;
    capacity = uCapacity;
    return true;
  }
};

template <typename T> class FixedNodeBuffer {
  static_assert(std::is_trivially_copyable_v<T>, "node buffers copy their elements bitwise");

public:
  FixedNodeBuffer() = default;
  FixedNodeBuffer(const FixedNodeBuffer&) = delete;
  FixedNodeBuffer& operator=(const FixedNodeBuffer&) = delete;
  ~FixedNodeBuffer() { std::free(items); }

  // Gives the buffer at least uCapacity elements (the old ones are kept); false (logged) when it
  // could not grow. Not while writers run.
  bool setCapacity(uint32_t uCapacity) {
    if (uCapacity <= capacity) return true;
    T* pNew = static_cast<T*>(std::malloc(size_t(uCapacity) * sizeof(T)));
    if (!pNew) {
      MemoryManager::logAllocationFailure(size_t(uCapacity) * sizeof(T), __FILE__, __LINE__);
      return false;
    }
    for (uint32_t i = 0; i < uCapacity; ++i)
      new (static_cast<void*>(pNew + i)) T();
    if (items) std::memcpy(static_cast<void*>(pNew), items, size_t(capacity) * sizeof(T));
    std::free(items);
    items = pNew;
    capacity = uCapacity;
    return true;
  }
  // Takes a slot and writes the value; false (the value dropped, the count still raised) past the
  // capacity. Any thread.
  bool tryPush(const T& value) {
    const uint32_t uSlot = count.fetch_add(1, std::memory_order_relaxed);
    if (uSlot >= capacity) return false;
    items[uSlot] = value;
    return true;
  }
  // Takes n slots at once and copies as many of the values as fit; the number copied.
  uint32_t tryAppend(const T* p, uint32_t n) {
    const uint32_t uFirst = count.fetch_add(n, std::memory_order_relaxed);
    if (uFirst >= capacity) return 0;
    const uint32_t uCopied = n < capacity - uFirst ? n : capacity - uFirst;
    std::memcpy(static_cast<void*>(items + uFirst), p, size_t(uCopied) * sizeof(T));
    return uCopied;
  }
  void clear() { count.store(0, std::memory_order_relaxed); }
  // Writes made so far (beyond the capacity when writes were dropped).
  uint32_t written() const { return count.load(std::memory_order_relaxed); }
  bool overflowed() const { return written() > capacity; }
  // Elements readable once the writers finished: min(count, capacity).
  uint32_t size() const {
    const uint32_t u = written();
    return u < capacity ? u : capacity;
  }
  bool empty() const { return written() == 0; }
  T& operator[](uint32_t i) { return items[i]; }
  const T& operator[](uint32_t i) const { return items[i]; }

  T* items = nullptr;
  std::atomic<uint32_t> count{0};
  uint32_t capacity = 0;
};

} // namespace rend
