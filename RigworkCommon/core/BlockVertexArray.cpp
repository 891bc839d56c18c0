/*
 * Manages the storage of a block vertex array along with the number of its GPU copy. Moves go
 * through swap, so vertices, revision and GPU number travel together, while a copy takes the
 * vertices alone. A dying or move-assigned array hands its number to one process-wide hook, which
 * may be null.
 */
#include "core/BlockVertexArray.h"

#include "core/memory/MemoryManager.h"

#include <atomic>
#include <bit>
#include <cstring>
#include <utility>

namespace {
std::atomic<BlockVertexRelease> g_pBlockVertexRelease{nullptr};

void releaseGpuCopy(uint32_t& uSlot) {
  if (uSlot == 0) return;
  if (BlockVertexRelease pRelease = g_pBlockVertexRelease.load(std::memory_order_acquire)) pRelease(uSlot);
  uSlot = 0;
}
} // namespace

void setBlockVertexRelease(BlockVertexRelease pRelease) {
  g_pBlockVertexRelease.store(pRelease, std::memory_order_release);
}

// Strict growth: 5 gives 8, but 8 gives 16 and 0 gives 1. The cap avoids std::bit_ceil past the
// largest 32-bit power of two, which is undefined.
uint32_t blockGrowthCapacity(uint32_t n) { return n >= 0x80000000u ? 0x80000000u : std::bit_ceil(n + 1); }

BlockVertexArray::BlockVertexArray(const BlockVertexArray& other) { *this = other; }

BlockVertexArray::BlockVertexArray(BlockVertexArray&& other) noexcept { swap(other); }

BlockVertexArray& BlockVertexArray::operator=(const BlockVertexArray& other) {
  if (this == &other) return *this;
  MemoryManager::alignedFree(m_pData);
  m_pData = nullptr;
  m_uCount = m_uCapacity = 0;
  // This array keeps its own GPU number, so the raised revision marks that copy as outdated, even
  // when the source is empty.
  ++m_uRevision;
  if (other.m_uCount == 0) return *this;
  const size_t uBytes = size_t(other.m_uCount) * kVertexBytes;
  m_pData = static_cast<uint8_t*>(MemoryManager::alignedAllocate(__FILE__, __LINE__, uBytes, 16));
  if (!m_pData) return *this;
  std::memcpy(m_pData, other.m_pData, uBytes);
  m_uCount = m_uCapacity = other.m_uCount;
  return *this;
}

BlockVertexArray& BlockVertexArray::operator=(BlockVertexArray&& other) noexcept {
  if (this != &other) {
    MemoryManager::alignedFree(m_pData);
    m_pData = nullptr;
    m_uCount = m_uCapacity = 0;
    // Before the swap, so that the source receives number 0 and not a released one.
    releaseGpuCopy(m_uGpuSlot);
    swap(other);
  }
  return *this;
}

BlockVertexArray::~BlockVertexArray() {
  MemoryManager::alignedFree(m_pData);
  releaseGpuCopy(m_uGpuSlot);
}

void BlockVertexArray::swap(BlockVertexArray& other) noexcept {
  std::swap(m_pData, other.m_pData);
  std::swap(m_uCount, other.m_uCount);
  std::swap(m_uCapacity, other.m_uCapacity);
  std::swap(m_uRevision, other.m_uRevision);
  std::swap(m_uGpuSlot, other.m_uGpuSlot);
}

void BlockVertexArray::reserve(uint32_t n) {
  // A failed reallocation leaves a capacity without storage; testing m_pData makes the next call
  // try again.
  if (m_uCapacity >= n && (m_pData || n == 0)) return;
  ++m_uRevision;
  const uint32_t uCapacity = blockGrowthCapacity(n);
  void* pNew =
      MemoryManager::alignedReallocate(__FILE__, __LINE__, m_pData, size_t(uCapacity) * kVertexBytes, 16);
  if (!pNew) {
    // The old block stays valid and owned; it is given up so the array holds nothing wrong.
    MemoryManager::alignedFree(m_pData);
    m_pData = nullptr;
    m_uCount = 0;
    m_uCapacity = uCapacity;
    return;
  }
  m_pData = static_cast<uint8_t*>(pNew);
  m_uCapacity = uCapacity;
}
