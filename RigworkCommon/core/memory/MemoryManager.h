#pragma once
// The program's allocation layer. Every wrapper takes the caller's source file and line; a failed
// allocation is logged with both, breaks into an attached debugger and yields null instead of
// throwing. Short-lived work data (compression, hashing, blob and script data) goes into the
// calling thread's 4 MiB scratch buffer.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <utility>

namespace MemoryManager {

inline constexpr size_t kThreadScratchBufferSize = 0x400000;

void logAllocationFailure(size_t uSize, const char* szFile, int iLine);
void logReallocationFailure(size_t uSize, const char* szFile, int iLine);
void logAlignedAllocationFailure(size_t uSize, const char* szFile, int iLine);
void logAlignedReallocationFailure(size_t uSize, const char* szFile, int iLine);

namespace detail {
// Single allocations still to succeed on this thread before one fails (the test seam below); -1:
// none fails.
inline thread_local int64_t t_iSingleAllocationsBeforeFailure = -1;
} // namespace detail

// Test seam: on the calling thread, the single allocation after the next uSucceeding ones fails as
// when memory runs out (logged with its caller's file and line, null), so that the refusal paths
// of its callers can be exercised; the ones after it succeed again.
inline void failSingleAllocationAfter(uint32_t uSucceeding) {
  detail::t_iSingleAllocationsBeforeFailure = int64_t(uSucceeding);
}

// Constructs one object; null (after the log line) when memory runs out.
template <typename T, typename... Args> T* allocateSingle(const char* szFile, int iLine, Args&&... args) {
  if (detail::t_iSingleAllocationsBeforeFailure >= 0 && detail::t_iSingleAllocationsBeforeFailure-- == 0) {
    logAllocationFailure(sizeof(T), szFile, iLine);
    return nullptr;
  }
  try {
    return new T(std::forward<Args>(args)...);
  } catch (const std::bad_alloc&) {
    logAllocationFailure(sizeof(T), szFile, iLine);
    return nullptr;
  }
}

// Constructs one object owned by a shared pointer (the allocation of the owner's count included);
// empty (after the log line) when memory runs out. Objects are 16-byte aligned, as the physics and
// vector code that touches them expects.
template <typename T, typename... Args>
std::shared_ptr<T> allocateShared(const char* szFile, int iLine, Args&&... args) {
  static_assert(alignof(T) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__,
                "over-aligned types need their own allocation");
  static_assert(__STDCPP_DEFAULT_NEW_ALIGNMENT__ >= 16, "objects must be 16-byte aligned");
  T* pObject = allocateSingle<T>(szFile, iLine, std::forward<Args>(args)...);
  if (!pObject) return {};
  try {
    return std::shared_ptr<T>(pObject);
  } catch (const std::bad_alloc&) {
    // The shared pointer deleted the object already.
    logAllocationFailure(sizeof(T), szFile, iLine);
    return {};
  }
}

// Raw blocks, released with std::free. A block that fails to grow stays valid and owned by the
// caller.
void* reallocate(const char* szFile, int iLine, void* pBlock, size_t uSize);

template <typename T> T* reallocateArray(const char* szFile, int iLine, T* pBlock, size_t uCount) {
  if (uCount > SIZE_MAX / sizeof(T)) {
    logReallocationFailure(SIZE_MAX, szFile, iLine);
    return nullptr;
  }
  return static_cast<T*>(reallocate(szFile, iLine, pBlock, uCount * sizeof(T)));
}

// Aligned blocks, released with alignedFree only (they carry a small header so that they can be
// reallocated). The alignment must be a power of two.
void* alignedAllocate(const char* szFile, int iLine, size_t uSize, size_t uAlignment);
void* alignedReallocate(const char* szFile, int iLine, void* pBlock, size_t uSize, size_t uAlignment);
void alignedFree(void* pBlock);

// This thread's scratch buffer of kThreadScratchBufferSize bytes, created on first use and
// released when the thread ends. Use it within one operation only: the next user on the thread
// overwrites it. Null only when the buffer itself could not be allocated (logged).
uint8_t* getThreadScratchBuffer();

} // namespace MemoryManager

// Raw allocation of uSize bytes, released with std::free.
void* linearAllocate(const char* szFile, int iLine, size_t uSize);

#define RW_NEW(T, ...) ::MemoryManager::allocateSingle<T>(__FILE__, __LINE__ __VA_OPT__(, ) __VA_ARGS__)
#define RW_NEW_SHARED(T, ...)                                                                                \
  ::MemoryManager::allocateShared<T>(__FILE__, __LINE__ __VA_OPT__(, ) __VA_ARGS__)
#define RW_LINEAR_ALLOC(size) ::linearAllocate(__FILE__, __LINE__, (size))
#define RW_ALIGNED_ALLOC(size, alignment)                                                                    \
  ::MemoryManager::alignedAllocate(__FILE__, __LINE__, (size), (alignment))
