#include "core/memory/FrameAllocator.h"

#include "core/Assert.h"
#include "core/Log.h"
#include "core/memory/MemoryManager.h"

std::atomic<FrameAllocator*> g_arrUsedAllocators[FrameAllocator::kMaxAllocators];
std::atomic<uint32_t> g_uUsedAllocatorCount{0};
std::mutex g_usedAllocatorsMutex;

namespace {

// The thread's allocator object lives in thread-local storage; its destructor releases the slot
// and the memory when the thread ends.
FrameAllocator& threadAllocator() {
  thread_local FrameAllocator s_allocator;
  return s_allocator;
}

} // namespace

FrameAllocator::~FrameAllocator() { release(); }

FrameAllocator* FrameAllocator::getThreadAllocator() {
  FrameAllocator& allocator = threadAllocator();
  if (allocator.m_pBlock) return &allocator;

  const uint32_t uIndex = g_uUsedAllocatorCount.fetch_add(1, std::memory_order_relaxed);
  // A slot handed out by the counter is fresh unless the counter wrapped; then search as well.
  if (uIndex < kMaxAllocators && g_arrUsedAllocators[uIndex].load(std::memory_order_acquire) == nullptr)
    return allocator.initialize(uIndex) ? &allocator : nullptr;

  std::lock_guard<std::mutex> lock(g_usedAllocatorsMutex);
  for (uint32_t i = 0; i < kMaxAllocators; ++i) {
    if (g_arrUsedAllocators[i].load(std::memory_order_acquire) == nullptr)
      return allocator.initialize(i) ? &allocator : nullptr;
  }
  RW_ASSERT(!"Out of used indices!");
  return nullptr;
}

bool FrameAllocator::initialize(uint32_t uIndex) {
  m_pBlock = static_cast<uint8_t*>(MemoryManager::alignedAllocate(__FILE__, __LINE__, kCapacity, kAlignment));
  if (!m_pBlock) return false;
  m_uCapacity = kCapacity;
  m_uUsed = 0;
  RW_ASSERT(g_arrUsedAllocators[uIndex] == nullptr);
  m_uIndex = uIndex;
  g_arrUsedAllocators[uIndex].store(this, std::memory_order_release);
  return true;
}

void* FrameAllocator::allocateFromHeap(uint64_t uSize) {
  // The frame block is exhausted: fall back to the heap (freed by the next reset) and say so.
  // A size too large to round is passed on as it is, so that the heap refuses it.
  const uint64_t uRounded =
      uSize > UINT64_MAX - (kAlignment - 1) ? uSize : (uSize + (kAlignment - 1)) & ~(kAlignment - 1);
  s_uHeapFallbacks.fetch_add(1, std::memory_order_relaxed);
  void* pHeap = MemoryManager::alignedAllocate(__FILE__, __LINE__, uRounded, kAlignment);
  if (pHeap) m_vecOverflow.push_back(pHeap);
  RW_LOG_ERROR("Out of frame memory! Heap used instead. Requested ", uRounded,
               " bytes. Unused: ", m_uCapacity - m_uUsed, "/", m_uCapacity);
  return pHeap;
}

void FrameAllocator::resetFrame() {
  m_uUsed = 0;
  for (void* pBlock : m_vecOverflow)
    MemoryManager::alignedFree(pBlock);
  m_vecOverflow.clear();
}

void FrameAllocator::resetAll() {
  // The mutex keeps an ending thread from freeing its allocator while it is being reset.
  std::lock_guard<std::mutex> lock(g_usedAllocatorsMutex);
  const uint32_t uCount = g_uUsedAllocatorCount.load(std::memory_order_relaxed);
  const uint32_t uEnd = uCount < kMaxAllocators ? uCount : kMaxAllocators;
  for (uint32_t i = 0; i < uEnd; ++i) {
    if (FrameAllocator* pAllocator = g_arrUsedAllocators[i].load(std::memory_order_acquire))
      pAllocator->resetFrame();
  }
}

void FrameAllocator::releaseThreadAllocator() { threadAllocator().release(); }

void FrameAllocator::release() {
  if (!m_pBlock) return;
  {
    std::lock_guard<std::mutex> lock(g_usedAllocatorsMutex);
    RW_ASSERT(g_arrUsedAllocators[m_uIndex]);
    g_arrUsedAllocators[m_uIndex].store(nullptr, std::memory_order_release);
  }
  MemoryManager::alignedFree(m_pBlock);
  m_pBlock = nullptr;
  m_uCapacity = 0;
  m_uUsed = 0;
  for (void* pBlock : m_vecOverflow)
    MemoryManager::alignedFree(pBlock);
  m_vecOverflow.clear();
  m_vecOverflow.shrink_to_fit();
}
