#pragma once
// Per-thread bump allocator for memory that lives until the start of the next frame. Each thread
// owns one 4 MiB block; the main loop calls resetAll() at the frame start, which returns every
// thread's frame memory at once. Memory from it must not be used past the frame it came from.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

class FrameAllocator {
public:
  static constexpr uint64_t kCapacity = 0x400000;
  static constexpr uint32_t kMaxAllocators = 1024;
  static constexpr uint64_t kAlignment = 16;

  // This thread's allocator, registered on first use; null only when every slot is taken by a
  // live thread (or the block could not be allocated). Callers must not use one they did not get.
  static FrameAllocator* getThreadAllocator();

  // size bytes rounded up to 16, 16-byte aligned, valid until the next resetAll(). When the frame
  // block is exhausted the request is served from the heap and logged as an error.
  void* allocate(uint64_t uSize) {
    const uint64_t uRounded = (uSize + (kAlignment - 1)) & ~(kAlignment - 1);
    if (uRounded >= uSize && m_uCapacity - m_uUsed >= uRounded) {
      void* pResult = m_pBlock + m_uUsed;
      m_uUsed += uRounded;
      return pResult;
    }
    return allocateFromHeap(uSize);
  }

  template <typename T> T* allocateArray(uint64_t uCount) {
    return static_cast<T*>(allocate(uCount * sizeof(T)));
  }

  // Main thread, frame start, while no thread uses frame memory.
  static void resetAll();
  // Releases this thread's allocator and frees its slot; runs by itself when a thread ends.
  static void releaseThreadAllocator();

  uint64_t getUsed() const { return m_uUsed; }
  uint64_t getCapacity() const { return m_uCapacity; }
  size_t getOverflowCount() const { return m_vecOverflow.size(); }
  // Requests served from the heap by every thread since the program started (a steady frame adds
  // none).
  static uint64_t getHeapFallbackCount() { return s_uHeapFallbacks.load(std::memory_order_relaxed); }
  uint32_t getIndex() const { return m_uIndex; }

  FrameAllocator() = default;
  ~FrameAllocator();
  FrameAllocator(const FrameAllocator&) = delete;
  FrameAllocator& operator=(const FrameAllocator&) = delete;

private:
  bool initialize(uint32_t uIndex);
  void* allocateFromHeap(uint64_t uSize);
  void release();
  void resetFrame();

  static inline std::atomic<uint64_t> s_uHeapFallbacks{0};
  uint64_t m_uCapacity = 0;
  uint64_t m_uUsed = 0;
  uint8_t* m_pBlock = nullptr;
  std::vector<void*> m_vecOverflow;
  uint32_t m_uIndex = 0;
};

// Registered allocators by slot; the counter keeps counting past the table size, after which
// new threads search for a slot freed by an ended thread under the mutex.
extern std::atomic<FrameAllocator*> g_arrUsedAllocators[FrameAllocator::kMaxAllocators];
extern std::atomic<uint32_t> g_uUsedAllocatorCount;
extern std::mutex g_usedAllocatorsMutex;
