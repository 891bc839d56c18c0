/*
 * Wraps the C heap so that a failed request is logged with the caller's file and line and comes
 * back as null. Plain blocks come straight from malloc or realloc, while aligned ones are
 * over-allocated and carry a header in front of the returned pointer, which alignedReallocate and
 * alignedFree read back. The two kinds must not be mixed: std::free on an aligned block would get
 * an address malloc never returned.
 */
#include "core/memory/MemoryManager.h"

#include "core/Assert.h"
#include "core/Log.h"

#include <cstdlib>
#include <cstring>
#include <memory>

namespace MemoryManager {
namespace {

void logFailure(const char* szMessage, size_t uSize, const char* szFile, int iLine) {
  RW_LOG_ERROR(szMessage, uSize, " bytes) - ", szFile ? szFile : "?", ":", iLine);
  if (UTILS::isDebuggerAttached()) UTILS::breakIntoDebugger();
}

// Aligned blocks keep the start of the underlying allocation and the requested size right in
// front of the pointer handed out, so that reallocation knows how much to copy.
struct AlignedHeader {
  void* pBase;
  size_t uSize;
};

// Rounds up to a power of two no smaller than the header's own alignment, because the header is
// written directly below the aligned address: 24 becomes 32.
size_t effectiveAlignment(size_t uAlignment) {
  size_t uResult = alignof(AlignedHeader);
  while (uResult < uAlignment)
    uResult <<= 1;
  return uResult;
}

AlignedHeader* headerOf(void* pBlock) {
  return reinterpret_cast<AlignedHeader*>(static_cast<uint8_t*>(pBlock) - sizeof(AlignedHeader));
}

void* rawAlignedAllocate(size_t uSize, size_t uAlignment) {
  const size_t uAlign = effectiveAlignment(uAlignment);
  const size_t uExtra = uAlign + sizeof(AlignedHeader);
  // Without this test the sum could wrap, and malloc would return a block far smaller than
  // requested.
  if (uSize > SIZE_MAX - uExtra) return nullptr;
  void* pBase = std::malloc(uSize + uExtra);
  if (!pBase) return nullptr;
  const uintptr_t uStart = reinterpret_cast<uintptr_t>(pBase) + sizeof(AlignedHeader);
  // With a 16-byte header, an alignment of 16 and a base of 0x1008, uStart is 0x1018 and the block
  // begins at 0x1020, its header at 0x1010. Rounding adds at most uAlign - 1, which uExtra covers.
  const uintptr_t uAligned = (uStart + uAlign - 1) & ~(static_cast<uintptr_t>(uAlign) - 1);
  void* pBlock = reinterpret_cast<void*>(uAligned);
  *headerOf(pBlock) = AlignedHeader{pBase, uSize};
  return pBlock;
}

} // namespace

void logAllocationFailure(size_t uSize, const char* szFile, int iLine) {
  logFailure("Single memory allocation failed (", uSize, szFile, iLine);
}
void logReallocationFailure(size_t uSize, const char* szFile, int iLine) {
  logFailure("Linear memory reallocation failed (", uSize, szFile, iLine);
}
void logAlignedAllocationFailure(size_t uSize, const char* szFile, int iLine) {
  logFailure("Aligned linear memory allocation failed (", uSize, szFile, iLine);
}
void logAlignedReallocationFailure(size_t uSize, const char* szFile, int iLine) {
  logFailure("Aligned linear memory reallocation failed (", uSize, szFile, iLine);
}

void* reallocate(const char* szFile, int iLine, void* pBlock, size_t uSize) {
  void* pResult = std::realloc(pBlock, uSize);
  // realloc may return null for a size of 0, which is no failure to report.
  if (!pResult && uSize != 0) logReallocationFailure(uSize, szFile, iLine);
  return pResult;
}

void* alignedAllocate(const char* szFile, int iLine, size_t uSize, size_t uAlignment) {
  void* pResult = rawAlignedAllocate(uSize, uAlignment);
  if (!pResult && uSize != 0) logAlignedAllocationFailure(uSize, szFile, iLine);
  return pResult;
}

void* alignedReallocate(const char* szFile, int iLine, void* pBlock, size_t uSize, size_t uAlignment) {
  if (!pBlock) return alignedAllocate(szFile, iLine, uSize, uAlignment);
  if (uSize == 0) {
    alignedFree(pBlock);
    return nullptr;
  }
  // A new block is made because realloc could move the base and change its distance to the aligned
  // address; both blocks exist until the copy is done.
  void* pResult = rawAlignedAllocate(uSize, uAlignment);
  if (!pResult) {
    logAlignedReallocationFailure(uSize, szFile, iLine);
    return nullptr; // the old block stays valid
  }
  const size_t uOld = headerOf(pBlock)->uSize;
  std::memcpy(pResult, pBlock, uOld < uSize ? uOld : uSize);
  alignedFree(pBlock);
  return pResult;
}

void alignedFree(void* pBlock) {
  if (pBlock) std::free(headerOf(pBlock)->pBase);
}

uint8_t* getThreadScratchBuffer() {
  // Owned by the thread: released when it ends, so short-lived worker threads do not leak 4 MiB.
  thread_local std::unique_ptr<uint8_t[]> s_pBuffer;
  if (!s_pBuffer) {
    // A failed attempt leaves the pointer null, so the next call tries again; the bytes start
    // uninitialised.
    s_pBuffer.reset(new (std::nothrow) uint8_t[kThreadScratchBufferSize]);
    if (!s_pBuffer) logAllocationFailure(kThreadScratchBufferSize, __FILE__, __LINE__);
  }
  return s_pBuffer.get();
}

} // namespace MemoryManager

void* linearAllocate(const char* szFile, int iLine, size_t uSize) {
  void* pResult = std::malloc(uSize);
  if (!pResult && uSize != 0) {
    RW_LOG_ERROR("Linear memory allocation failed (", uSize, " bytes) - ", szFile ? szFile : "?", ":", iLine);
    if (UTILS::isDebuggerAttached()) UTILS::breakIntoDebugger();
  }
  return pResult;
}
