// The buffer side of the resource manager: registries, deferred creation, recreation, the byte
// totals and the borrowable dynamic buffers.
#include "Resources/BufferResource.h"
#include "Resources/ResourceManager.h"

#include "core/Assert.h"
#include "core/Log.h"
#include "renderer/dx11/d3d11_device.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

// Adds the buffer at the end of the vector and records its position in the map, so that
// unregisterFrom can find it without a search. The caller holds the registry's mutex; the two
// containers are valid only while each map entry equals the buffer's index in the vector.
template <typename T>
void registerIn(std::vector<T*>& vec, std::unordered_map<const T*, size_t>& map, T* pBuffer) {
  map[pBuffer] = vec.size();
  vec.push_back(pBuffer);
}

// Removes a buffer in constant time on average by moving the last element into its slot, so the
// order of the vector is not kept. With A, B, C registered, removing A leaves C, B, with C mapped
// to index 0. Returns false and changes nothing for a pointer not registered; the buffer itself is
// not deleted here.
template <typename T>
bool unregisterFrom(std::vector<T*>& vec, std::unordered_map<const T*, size_t>& map, T* pBuffer) {
  const auto found = map.find(pBuffer);
  if (found == map.end()) return false;
  const size_t uIndex = found->second;
  T* pLast = vec.back();
  vec[uIndex] = pLast;
  map[pLast] = uIndex;
  vec.pop_back();
  // The erase must follow the write of the moved element's index: when the buffer is itself the
  // last one, that write refreshes its own entry, and erasing first would put it back.
  map.erase(pBuffer);
  return true;
}

} // namespace

// Takes uSize off the total but stops at zero instead of wrapping around: 100 minus 150 gives 0. A
// failed exchange reloads uOld, so the result is computed again from the value another thread has
// just stored.
void ResourceManager::subtractClamped(std::atomic<uint64_t>& uTotal, uint64_t uSize) {
  uint64_t uOld = uTotal.load();
  while (!uTotal.compare_exchange_weak(uOld, uOld >= uSize ? uOld - uSize : 0)) {
  }
}

// True only on a thread other than the main one when the device cannot create resources
// concurrently. Without a device it answers false, which sends callers down the direct path.
bool ResourceManager::HasToCreateBufferResourceDeferred() const {
  rend::D3D11Device* pDevice = rend::D3D11Device::getInstance();
  if (!pDevice) return false;
  return !pDevice->supportsConcurrentCreates() && !pDevice->isMainThread();
}

// Creates the GPU buffer at once and registers it. On failure the object is deleted and null is
// returned before anything is counted or registered, so there is nothing to undo. Creation runs
// outside the registry lock, which is held just for the insertion.
BufferResource* ResourceManager::createBuffer(const void* pData, uint64_t uSize, uint32_t uStride,
                                              resource::BufferType eType, const std::string& sName,
                                              resource::BufferUsage eUsage) {
  if (HasToCreateBufferResourceDeferred()) RW_ASSERT_TEXT("!HasToCreateBufferResourceDeferred()");
  auto* pBuffer = new BufferResource();
  if (!pBuffer->create(pData, uSize, uStride, eType, eUsage)) {
    delete pBuffer;
    return nullptr;
  }
  pBuffer->setName(sName);
  // The size the device holds (a constant buffer rounds up), as destruction takes it away.
  m_uTotalBufferMemory += pBuffer->getBufferSize();
  std::lock_guard<std::mutex> lock(m_bufferMutex);
  registerIn(m_vecBuffers, m_mapBufferIndices, pBuffer);
  return pBuffer;
}

// Returns an object that has no GPU buffer yet; createDeferredBuffers fills it in, and the pointer
// stays the same from then on. The requested size is counted straight away, and both the creation
// pass and destroyBuffer take off that same amount.
BufferResource* ResourceManager::createBufferDeferred(const void* pData, uint64_t uSize, uint32_t uStride,
                                                      resource::BufferType eType, bool bCopyData,
                                                      const std::string& sName,
                                                      resource::BufferUsage eUsage) {
  auto* pBuffer = new BufferResource();
  pBuffer->setName(sName);
  // Without bCopyData the caller's own block is queued and ownership passes to the manager. It is
  // later released with std::free, so it must come from malloc and stay untouched by the caller.
  void* pStaged = const_cast<void*>(pData);
  if (bCopyData && pData) {
    pStaged = std::malloc(uSize);
    if (pStaged) std::memcpy(pStaged, pData, uSize);
  }
  m_uTotalBufferMemory += uSize;
  std::lock_guard<std::mutex> lock(m_deferredBufferMutex);
  m_vecDeferredBuffers.push_back({pBuffer, pStaged, uSize, uStride, eType, eUsage});
  m_bDeferredBuffersPending.store(true, std::memory_order_release);
  return pBuffer;
}

// Turns the queued entries into real buffers and moves them to the registries, vertex and constant
// buffers first, then index buffers. The deferred mutex is taken before the registry mutex in both
// halves; code that needs both together must keep this order to avoid a deadlock.
void ResourceManager::createDeferredBuffers() {
  // A buffer another thread defers meanwhile is one this pass would also have missed had it
  // locked first.
  if (m_bDeferredBuffersPending.load(std::memory_order_acquire)) {
    std::lock_guard<std::mutex> deferred(m_deferredBufferMutex);
    std::lock_guard<std::mutex> lock(m_bufferMutex);
    for (DeferredBuffer& entry : m_vecDeferredBuffers) {
      // Counted at the requested size until now; from here at what the device holds (nothing
      // when it refused the buffer).
      if (!entry.pBuffer->create(entry.pData, entry.uSize, entry.uStride, entry.eType, entry.eUsage))
        RW_LOG_ERROR("Failed to create deferred BUFFER '", entry.pBuffer->getName(), "'");
      // The estimate is replaced by the real size: an entry queued with 100 bytes for which the
      // device holds 112 takes 100 off and adds 112.
      subtractClamped(m_uTotalBufferMemory, entry.uSize);
      m_uTotalBufferMemory += entry.pBuffer->getBufferSize();
      std::free(entry.pData);
      // An entry whose creation failed is registered too, because its holder already has the
      // pointer and destroyBuffer must be able to find it.
      registerIn(m_vecBuffers, m_mapBufferIndices, entry.pBuffer);
    }
    m_vecDeferredBuffers.clear();
    // Cleared while the list's lock is still held. Cleared after it, the store could wipe out the
    // flag of an entry added in between, which would then wait until something else is deferred.
    m_bDeferredBuffersPending.store(false, std::memory_order_relaxed);
  }
  if (!m_bDeferredIndexBuffersPending.load(std::memory_order_acquire)) return;
  std::lock_guard<std::mutex> deferred(m_deferredIndexBufferMutex);
  std::lock_guard<std::mutex> lock(m_indexBufferMutex);
  for (DeferredIndexBuffer& entry : m_vecDeferredIndexBuffers) {
    if (!entry.pBuffer->create(entry.pData, entry.uSize, entry.b32Bit, entry.eUsage))
      RW_LOG_ERROR("Failed to create deferred INDEX BUFFER '", entry.pBuffer->getName(), "'");
    subtractClamped(m_uTotalIndexBufferMemory, entry.uSize);
    m_uTotalIndexBufferMemory += entry.pBuffer->getBufferSize();
    std::free(const_cast<void*>(entry.pData));
    registerIn(m_vecIndexBuffers, m_mapIndexBufferIndices, entry.pBuffer);
  }
  m_vecDeferredIndexBuffers.clear();
  m_bDeferredIndexBuffersPending.store(false, std::memory_order_relaxed);
}

// Replaces the GPU buffer behind an existing object, so holders keep their pointer and the
// registry needs no change. No lock is taken here. On failure it returns false with the old GPU
// buffer already released and its bytes taken off the total; the object itself is not deleted.
bool ResourceManager::recreateBuffer(BufferResource* pBuffer, const void* pData, uint64_t uSize,
                                     uint32_t uStride, int32_t, resource::BufferUsage eUsage) {
  if (!pBuffer) return false;
  if (HasToCreateBufferResourceDeferred()) RW_ASSERT_TEXT("!HasToCreateBufferResourceDeferred()");
  if (m_uTotalBufferMemory.load() < pBuffer->getBufferSize())
    RW_ASSERT_TEXT("m_uTotalBufferMemory >= pBuffer->getBufferSize()");
  // The old size is read and taken off before the release and the new creation, after which
  // getBufferSize may answer for a different buffer.
  subtractClamped(m_uTotalBufferMemory, pBuffer->getBufferSize());
  pBuffer->releaseGpuBuffer();
  if (!pBuffer->create(pData, uSize, uStride, resource::BufferType_Vertex, eUsage)) return false;
  pBuffer->setName(pBuffer->getName());
  m_uTotalBufferMemory += pBuffer->getBufferSize();
  return true;
}

// Looks among the created buffers first, then among those still waiting for creation, locking one
// list at a time. The object is deleted on either path, so the caller's pointer is dead
// afterwards; a pointer found in neither list is logged and left alone.
void ResourceManager::destroyBuffer(BufferResource* pBuffer) {
  if (!pBuffer) {
    RW_LOG_ERROR("Could not delete BUFFER was nullptr!");
    RW_ASSERT_TEXT("false");
    return;
  }
  {
    std::lock_guard<std::mutex> lock(m_bufferMutex);
    if (unregisterFrom(m_vecBuffers, m_mapBufferIndices, pBuffer)) {
      if (m_uTotalBufferMemory.load() < pBuffer->getBufferSize())
        RW_ASSERT_TEXT("m_uTotalBufferMemory >= pBuffer->getBufferSize()");
      subtractClamped(m_uTotalBufferMemory, pBuffer->getBufferSize());
      delete pBuffer;
      return;
    }
  }
  {
    std::lock_guard<std::mutex> lock(m_deferredBufferMutex);
    for (size_t i = 0; i < m_vecDeferredBuffers.size(); ++i) {
      if (m_vecDeferredBuffers[i].pBuffer != pBuffer) continue;
      // The staged data has not been handed to the device yet, so it goes with the entry, and the
      // bytes taken off are the requested size that createBufferDeferred counted.
      std::free(m_vecDeferredBuffers[i].pData);
      subtractClamped(m_uTotalBufferMemory, m_vecDeferredBuffers[i].uSize);
      delete pBuffer;
      m_vecDeferredBuffers[i] = m_vecDeferredBuffers.back();
      m_vecDeferredBuffers.pop_back();
      return;
    }
  }
  RW_LOG_ERROR("Could not find BUFFER '", pBuffer->getName(), "' when attempting to destroy it!");
  RW_ASSERT_TEXT("false");
}

IndexBufferResource* ResourceManager::createIndexBuffer(const void* pData, uint64_t uSize, bool b32Bit,
                                                        const std::string& sName,
                                                        resource::BufferUsage eUsage) {
  if (HasToCreateBufferResourceDeferred()) RW_ASSERT_TEXT("!HasToCreateBufferResourceDeferred()");
  auto* pBuffer = new IndexBufferResource();
  if (!pBuffer->create(pData, uSize, b32Bit, eUsage)) {
    delete pBuffer;
    return nullptr;
  }
  pBuffer->setName(sName);
  m_uTotalIndexBufferMemory += pBuffer->getBufferSize();
  std::lock_guard<std::mutex> lock(m_indexBufferMutex);
  registerIn(m_vecIndexBuffers, m_mapIndexBufferIndices, pBuffer);
  return pBuffer;
}

// Unlike createBufferDeferred this has no copy option: the queued pointer is the caller's block,
// and the manager frees it with std::free after creation or when the buffer is destroyed first. It
// must therefore be a malloc block that the caller no longer uses.
IndexBufferResource* ResourceManager::createIndexBufferDeferred(const void* pData, uint64_t uSize,
                                                                bool b32Bit, const std::string& sName,
                                                                resource::BufferUsage eUsage) {
  auto* pBuffer = new IndexBufferResource();
  pBuffer->setName(sName);
  m_uTotalIndexBufferMemory += uSize;
  std::lock_guard<std::mutex> lock(m_deferredIndexBufferMutex);
  m_vecDeferredIndexBuffers.push_back({pBuffer, pData, uSize, b32Bit, eUsage});
  m_bDeferredIndexBuffersPending.store(true, std::memory_order_release);
  return pBuffer;
}

// Works as recreateBuffer does, against the index buffer total: the object and its registration
// stay, and a failure leaves it without the GPU buffer it had.
bool ResourceManager::recreateIndexBuffer(IndexBufferResource* pBuffer, const void* pData, uint64_t uSize,
                                          int32_t, resource::BufferUsage eUsage) {
  if (!pBuffer) return false;
  if (HasToCreateBufferResourceDeferred()) RW_ASSERT_TEXT("!HasToCreateBufferResourceDeferred()");
  if (m_uTotalIndexBufferMemory.load() < pBuffer->getBufferSize())
    RW_ASSERT_TEXT("m_uTotalIndexBufferMemory >= pBuffer->getBufferSize()");
  subtractClamped(m_uTotalIndexBufferMemory, pBuffer->getBufferSize());
  pBuffer->releaseGpuBuffer();
  if (!pBuffer->create(pData, uSize, false, eUsage)) return false;
  pBuffer->setName(pBuffer->getName());
  m_uTotalIndexBufferMemory += pBuffer->getBufferSize();
  return true;
}

void ResourceManager::destroyIndexBuffer(IndexBufferResource* pBuffer) {
  if (!pBuffer) {
    RW_LOG_ERROR("Could not delete BUFFER was nullptr!");
    RW_ASSERT_TEXT("false");
    return;
  }
  {
    std::lock_guard<std::mutex> lock(m_indexBufferMutex);
    if (unregisterFrom(m_vecIndexBuffers, m_mapIndexBufferIndices, pBuffer)) {
      if (m_uTotalIndexBufferMemory.load() < pBuffer->getBufferSize())
        RW_ASSERT_TEXT("m_uTotalIndexBufferMemory >= pBuffer->getBufferSize()");
      subtractClamped(m_uTotalIndexBufferMemory, pBuffer->getBufferSize());
      delete pBuffer;
      return;
    }
  }
  {
    // Reached only when the buffer was not among the created ones: it may still be queued, with
    // its data block owned by the entry.
    std::lock_guard<std::mutex> lock(m_deferredIndexBufferMutex);
    for (size_t i = 0; i < m_vecDeferredIndexBuffers.size(); ++i) {
      if (m_vecDeferredIndexBuffers[i].pBuffer != pBuffer) continue;
      std::free(const_cast<void*>(m_vecDeferredIndexBuffers[i].pData));
      subtractClamped(m_uTotalIndexBufferMemory, m_vecDeferredIndexBuffers[i].uSize);
      delete pBuffer;
      m_vecDeferredIndexBuffers[i] = m_vecDeferredIndexBuffers.back();
      m_vecDeferredIndexBuffers.pop_back();
      return;
    }
  }
  RW_LOG_ERROR("Could not find BUFFER '", pBuffer->getName(), "' when attempting to destroy it!");
  RW_ASSERT_TEXT("false");
}

// Lends the smallest fitting returned buffer, or creates a new dynamic one when none fits. The
// borrow mutex stays held while createBuffer takes the buffer mutex, so code holding the buffer
// mutex must not ask for the borrow mutex.
BufferResource* ResourceManager::borrowBuffer(uint64_t uSize, uint32_t uStride, resource::BufferType eType) {
  std::lock_guard<std::mutex> lock(m_borrowMutex);
  // An index equal to the list's size means that no candidate has been found yet.
  size_t uBest = m_vecReturnedBorrowBuffers.size();
  for (size_t i = 0; i < m_vecReturnedBorrowBuffers.size(); ++i) {
    BufferResource* pCandidate = m_vecReturnedBorrowBuffers[i].pBuffer;
    const uint64_t uHave = pCandidate->getBufferSize();
    if (pCandidate->getBufferType() != eType || uHave >= 4294967295ull || !lendsFor(uHave, uSize)) continue;
    if (uBest == m_vecReturnedBorrowBuffers.size() ||
        uHave < m_vecReturnedBorrowBuffers[uBest].pBuffer->getBufferSize())
      uBest = i;
  }
  if (uBest < m_vecReturnedBorrowBuffers.size()) {
    BufferResource* pBuffer = m_vecReturnedBorrowBuffers[uBest].pBuffer;
    // The lent buffer leaves the returned list, so it cannot be lent twice or retired while in
    // use. It stays in m_vecBorrowableBuffers, by which returnBorrowedBuffer recognises it.
    m_vecReturnedBorrowBuffers[uBest] = m_vecReturnedBorrowBuffers.back();
    m_vecReturnedBorrowBuffers.pop_back();
    // The last borrower may have used another vertex layout, so the stride is set again on each
    // loan; types other than vertex get 0.
    pBuffer->setStride(eType == resource::BufferType_Vertex ? uStride : 0);
    return pBuffer;
  }
  ++m_uBorrowableBufferCounter;
  // Rounds up to a multiple of 64 bytes so that slightly different requests can share a buffer. A
  // request for 100 bytes gives ceil(1.5625) = 2 blocks, or 128 bytes, which lendsFor later
  // accepts for requests from 13 to 128 bytes.
  const uint64_t uRounded = static_cast<uint64_t>(std::ceil(float(uSize) * (1.0f / 64.0f))) * 64u;
  const std::string sName =
      (eType == resource::BufferType_Vertex ? "Borrowable Vertex Buffer" : "Borrowable CBuffer") +
      std::to_string(m_uBorrowableBufferCounter);
  BufferResource* pBuffer =
      createBuffer(nullptr, uRounded, eType == resource::BufferType_Vertex ? uStride : 0, eType, sName,
                   resource::BufferUsage_Dynamic);
  if (!pBuffer) {
    RW_ASSERT_TEXT("pBuffer");
    return nullptr;
  }
  m_vecBorrowableBuffers.push_back(pBuffer);
  return pBuffer;
}

// Puts a lent buffer on the returned list, stamped with the current frame. Only pointers that
// borrowBuffer created are accepted; others are logged and not taken over.
void ResourceManager::returnBorrowedBuffer(BufferResource* pBuffer) {
  if (!pBuffer) {
    RW_LOG_ERROR("Could not give back BORROW BUFFER was nullptr!");
    RW_ASSERT_TEXT("false");
    return;
  }
  std::lock_guard<std::mutex> lock(m_borrowMutex);
  for (BufferResource* pBorrowable : m_vecBorrowableBuffers) {
    if (pBorrowable == pBuffer) {
      // The frame counter never goes back: an earlier bound stays the list's.
      if (m_uOldestReturnFrame.load(std::memory_order_relaxed) == kNoReturnedBuffers)
        m_uOldestReturnFrame.store(m_uFrameCounter, std::memory_order_relaxed);
      m_vecReturnedBorrowBuffers.push_back({pBuffer, m_uFrameCounter});
      return;
    }
  }
  RW_LOG_ERROR("Attempted to give buffer that is not a BORROW BUFFER! name: '", pBuffer->getName(), "'");
  RW_ASSERT_TEXT("false");
}

// Destroys buffers that have lain unused for more than four frames: one returned in frame 10 is
// kept through frame 14 and destroyed by a pass in frame 15. The bound may belong to a buffer that
// has since been lent again; that costs one pass over the list, which then works out the bound
// anew.
void ResourceManager::releaseIdleBorrowedBuffers() {
  // A buffer returned beside this check is this frame's, far from retiring.
  const uint32_t uOldest = m_uOldestReturnFrame.load(std::memory_order_relaxed);
  if (uOldest == kNoReturnedBuffers || (m_uFrameCounter >= uOldest && m_uFrameCounter - uOldest <= 4)) return;
  std::lock_guard<std::mutex> lock(m_borrowMutex);
  uint32_t uKeptOldest = kNoReturnedBuffers;
  // Runs from the back because removal moves the last record into slot i. That record has already
  // been examined, so none is skipped.
  for (size_t i = m_vecReturnedBorrowBuffers.size(); i-- > 0;) {
    const ReturnedBuffer record = m_vecReturnedBorrowBuffers[i];
    if (m_uFrameCounter < record.uLastReturnFrame)
      RW_ASSERT_TEXT("m_uFrameCounter >= borrowBuffer.uLastReturnFrame");
    if (m_uFrameCounter - record.uLastReturnFrame <= 4) {
      uKeptOldest = std::min(uKeptOldest, record.uLastReturnFrame);
      continue;
    }
    bool bFound = false;
    for (size_t j = 0; j < m_vecBorrowableBuffers.size(); ++j) {
      if (m_vecBorrowableBuffers[j] == record.pBuffer) {
        m_vecBorrowableBuffers[j] = m_vecBorrowableBuffers.back();
        m_vecBorrowableBuffers.pop_back();
        bFound = true;
        break;
      }
    }
    if (!bFound) RW_LOG_ERROR("A BORROW BUFFER got outdated but not found in the borrowBuffer list!");
    m_vecReturnedBorrowBuffers[i] = m_vecReturnedBorrowBuffers.back();
    m_vecReturnedBorrowBuffers.pop_back();
    // The buffer was made by createBuffer, so it is also in the main registry; destroyBuffer
    // removes it there, takes its bytes off the total and deletes it.
    destroyBuffer(record.pBuffer);
  }
  // Stored before the borrow mutex is let go, so a buffer returned by another thread cannot have
  // its frame overwritten. When nothing was kept, the value is kNoReturnedBuffers and later passes
  // end at the first check.
  m_uOldestReturnFrame.store(uKeptOldest, std::memory_order_relaxed);
}

// Deletes every object the manager handed out, so all pointers still held by callers, lent buffers
// included, dangle afterwards. The mutexes are taken one after another, never nested.
void ResourceManager::destroyAllBuffers() {
  s_uBufferGeneration.fetch_add(1, std::memory_order_relaxed);
  {
    std::lock_guard<std::mutex> lock(m_borrowMutex);
    // These lists are cleared without deleting anything: their buffers are also in m_vecBuffers,
    // and deleting them here would free them twice.
    m_vecBorrowableBuffers.clear();
    m_vecReturnedBorrowBuffers.clear();
  }
  {
    std::lock_guard<std::mutex> deferred(m_deferredBufferMutex);
    for (DeferredBuffer& entry : m_vecDeferredBuffers) {
      std::free(entry.pData);
      delete entry.pBuffer;
    }
    m_vecDeferredBuffers.clear();
  }
  {
    std::lock_guard<std::mutex> lock(m_bufferMutex);
    for (BufferResource* pBuffer : m_vecBuffers)
      delete pBuffer;
    m_vecBuffers.clear();
    m_mapBufferIndices.clear();
  }
  {
    std::lock_guard<std::mutex> deferred(m_deferredIndexBufferMutex);
    for (DeferredIndexBuffer& entry : m_vecDeferredIndexBuffers) {
      std::free(const_cast<void*>(entry.pData));
      delete entry.pBuffer;
    }
    m_vecDeferredIndexBuffers.clear();
  }
  {
    std::lock_guard<std::mutex> lock(m_indexBufferMutex);
    for (IndexBufferResource* pBuffer : m_vecIndexBuffers)
      delete pBuffer;
    m_vecIndexBuffers.clear();
    m_mapIndexBufferIndices.clear();
  }
  m_uTotalBufferMemory = 0;
  m_uTotalIndexBufferMemory = 0;
}

// Counts created buffers, including deferred ones once createDeferredBuffers has handled them;
// those still queued are not in the number, although their bytes are already in the total.
size_t ResourceManager::getBufferCount() const {
  std::lock_guard<std::mutex> lock(m_bufferMutex);
  return m_vecBuffers.size();
}

size_t ResourceManager::getIndexBufferCount() const {
  std::lock_guard<std::mutex> lock(m_indexBufferMutex);
  return m_vecIndexBuffers.size();
}

// Counts both the buffers out on loan and those returned and waiting; the number falls when idle
// ones are retired or all buffers are destroyed.
size_t ResourceManager::getBorrowableBufferCount() const {
  std::lock_guard<std::mutex> lock(m_borrowMutex);
  return m_vecBorrowableBuffers.size();
}
