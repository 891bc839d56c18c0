/*
 * Places block vertex arrays in one shared GPU vertex buffer and uploads them when their contents
 * have changed. An array carries a slot number that leads to its range, and ranges are powers of
 * two, reused through a free list per size. Arrays give ranges back through a static callback that
 * reaches the live store, so one static mutex guards the bookkeeping. Growing replaces the buffer,
 * so a pointer to it taken before a makeResident call may be stale afterwards.
 */
#include "renderer/BlockVertexStore.h"

#include "Resources/BufferResource.h"
#include "Resources/ResourceManager.h"
#include "core/BlockVertexArray.h"
#include "core/Log.h"
#include "renderer/dx11/d3d11_device.h"

#include <algorithm>
#include <bit>

namespace rend {

namespace {
// The generation fills the bits of a slot number above the slot index.
constexpr uint32_t kGenerations = 1u << (32 - BlockVertexStore::kSlotBits);
constexpr uint32_t kMinLog2 = 6;              // ranges of at least 64 vertices
constexpr uint32_t kFirstCapacity = 1u << 16; // vertices of the first buffer (768 KiB)
uint32_t g_uNextGeneration = 0;
} // namespace

std::mutex BlockVertexStore::s_mutex;
BlockVertexStore* BlockVertexStore::s_pLive = nullptr;

BlockVertexStore::BlockVertexStore() {
  std::lock_guard lock(s_mutex);
  // Wraps to 1 and skips 0, so the slot number 0 of an array without a range matches no store.
  g_uNextGeneration = g_uNextGeneration + 1 < kGenerations ? g_uNextGeneration + 1 : 1;
  m_uGeneration = g_uNextGeneration;
  // The newest store takes over the callback; releases no longer reach an older one that still
  // exists.
  s_pLive = this;
  setBlockVertexRelease(&BlockVertexStore::release);
}

BlockVertexStore::~BlockVertexStore() {
  {
    std::lock_guard lock(s_mutex);
    // If a newer store has taken over, its callback must stay registered.
    if (s_pLive == this) {
      s_pLive = nullptr;
      setBlockVertexRelease(nullptr);
    }
  }
  if (m_pBuffer && g_rigworkResourceManager) g_rigworkResourceManager->destroyBuffer(m_pBuffer);
  m_pBuffer = nullptr;
}

uint32_t BlockVertexStore::getRangesInUse() const {
  std::lock_guard lock(s_mutex);
  return uint32_t(m_vecRanges.size() - m_vecFreeSlots.size());
}

void BlockVertexStore::release(uint32_t uSlot) {
  std::lock_guard lock(s_mutex);
  if (s_pLive) s_pLive->releaseLocked(uSlot);
}

void BlockVertexStore::releaseLocked(uint32_t uSlot) {
  // A number of an earlier store (one made before this one) names nothing here.
  if ((uSlot >> kSlotBits) != m_uGeneration) return;
  // The low bits hold the index plus one. A low part of 0 wraps to a huge index, which the size
  // check below turns away.
  const uint32_t uIndex = (uSlot & kSlotMask) - 1;
  if (uIndex >= m_vecRanges.size() || !m_vecRanges[uIndex].bUsed) return;
  Range& range = m_vecRanges[uIndex];
  // Ranges are neither split nor joined, so a freed one serves later requests of the same size
  // class.
  m_arrFreeRanges[range.uLog2].push_back(range.uFirst);
  range = Range{};
  m_vecFreeSlots.push_back(uIndex);
}

bool BlockVertexStore::grow(uint32_t uAtLeast) {
  ResourceManager* pManager = g_rigworkResourceManager;
  if (!pManager || uAtLeast > kMaxVertices) return false;
  // With 65536 vertices in use and 65600 needed, doubling gives 131072.
  const uint32_t uCapacity =
      std::min(kMaxVertices, std::bit_ceil(std::max({uAtLeast, kFirstCapacity, m_uCapacity * 2})));
  BufferResource* pBuffer = pManager->createBuffer(
      nullptr, uint64_t(uCapacity) * BlockVertexArray::kVertexBytes, BlockVertexArray::kVertexBytes,
      resource::BufferType_Vertex, "BlockVertexStore", resource::BufferUsage_Default);
  // The old buffer is still in place here, so a failure leaves the store as it was.
  if (!pBuffer || !pBuffer->getBuffer()) {
    if (pBuffer) pManager->destroyBuffer(pBuffer);
    RW_LOG_ERROR("Block vertex store could not grow to ", uCapacity, " vertices");
    return false;
  }
  // The ranges keep their places in the larger buffer; each is written again when next drawn.
  if (m_pBuffer) pManager->destroyBuffer(m_pBuffer);
  m_pBuffer = pBuffer;
  m_uCapacity = uCapacity;
  for (Range& range : m_vecRanges)
    range.bWritten = false;
  return true;
}

bool BlockVertexStore::allocate(uint32_t uLog2, uint32_t& uFirst) {
  std::vector<uint32_t>& vecFree = m_arrFreeRanges[uLog2];
  if (!vecFree.empty()) {
    uFirst = vecFree.back();
    vecFree.pop_back();
    return true;
  }
  const uint64_t uEnd = uint64_t(m_uEnd) + (1ull << uLog2);
  // Clamped to one past the limit, so an oversized end cannot wrap in the cast and grow still
  // refuses it. The end mark moves after growing has succeeded.
  if (uEnd > m_uCapacity && !grow(uint32_t(std::min<uint64_t>(uEnd, kMaxVertices + 1ull)))) return false;
  uFirst = m_uEnd;
  m_uEnd = uint32_t(uEnd);
  return true;
}

bool BlockVertexStore::makeResident(const BlockVertexArray& array, uint32_t& uFirstVertex) {
  std::lock_guard lock(s_mutex);
  return makeResidentLocked(array, uFirstVertex);
}

bool BlockVertexStore::makeResidentLocked(const BlockVertexArray& array, uint32_t& uFirstVertex) {
  if (array.m_uCount == 0 || !array.m_pData) return false;
  // The callback's mutex is already held and is not recursive, so code from here on must use
  // releaseLocked, not release.
  Range* pRange = usedRange(array);
  const uint32_t uSlot = array.m_uGpuSlot;
  if (pRange && holdsCurrent(*pRange, array)) {
    uFirstVertex = pRange->uFirst;
    return true;
  }
  // 65 vertices give 7, a range of 128; 64 give 6; a single one gives 0 and is raised to 6. An
  // array that shrinks keeps its larger range.
  const uint32_t uLog2 = std::max(kMinLog2, uint32_t(std::bit_width(array.m_uCount - 1)));
  if (pRange && (1ull << pRange->uLog2) < array.m_uCount) {
    // Grown past its range: the range goes back, a larger one is taken.
    releaseLocked(uSlot);
    // Cleared at once, so a failed allocation below does not leave the array naming a slot it gave
    // back.
    array.m_uGpuSlot = 0;
    pRange = nullptr;
  }
  if (!pRange) {
    uint32_t uFirst = 0;
    if (uLog2 >= 32 || !allocate(uLog2, uFirst)) return false;
    uint32_t uIndex = 0;
    if (!m_vecFreeSlots.empty()) {
      uIndex = m_vecFreeSlots.back();
      m_vecFreeSlots.pop_back();
    } else {
      // The index plus one has to fit the slot bits. When it would not, the range just taken goes
      // back to its free list.
      if (m_vecRanges.size() >= kSlotMask) {
        m_arrFreeRanges[uLog2].push_back(uFirst);
        return false;
      }
      uIndex = uint32_t(m_vecRanges.size());
      m_vecRanges.emplace_back();
    }
    pRange = &m_vecRanges[uIndex];
    pRange->uFirst = uFirst;
    pRange->uLog2 = uLog2;
    pRange->bUsed = true;
    array.m_uGpuSlot = (m_uGeneration << kSlotBits) | (uIndex + 1);
  }
  D3D11Device* pDevice = D3D11Device::getInstance();
  if (!pDevice || !m_pBuffer || !m_pBuffer->getBuffer()) return false;
  // Vertex 64 starts at byte 768. Just the vertices in use are written, not the rest of the range.
  const uint32_t uBytes = array.m_uCount * BlockVertexArray::kVertexBytes;
  const uint32_t uLeft = pRange->uFirst * BlockVertexArray::kVertexBytes;
  pDevice->updateBufferRange(array.m_pData, uBytes, uLeft, uLeft + uBytes,
                             m_pBuffer->getBuffer()->getBuffer());
  pRange->bWritten = true;
  // Records which contents the range now holds, so that a later call can tell whether they are
  // still current.
  pRange->uRevision = array.m_uRevision;
  pRange->pData = array.m_pData;
  pRange->uCount = array.m_uCount;
  ++m_uWrites;
  uFirstVertex = pRange->uFirst;
  return true;
}

} // namespace rend
