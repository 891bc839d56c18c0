#pragma once
// The GPU copies of the cell meshes' block vertices: one vertex buffer (default usage, written by
// sub-range updates) cut into ranges of power-of-two vertex counts, one range per block vertex
// array that has been drawn. An array's range is written when its vertices changed since it was
// last written (its revision, storage or count differ), not every frame, so a frame's passes and
// the frames after draw the cells from where they already are. A dying array gives its range back
// through the release it calls (any thread; locked). When the buffer is full a buffer of twice the
// size takes its place and every range is written again as it is next drawn.
//
// Owned by the shape rendering manager; used on the render thread inside the block draws.
#include "core/BlockVertexArray.h"

#include <array>
#include <cstdint>
#include <mutex>
#include <vector>

class BufferResource;

namespace rend {

class BlockVertexStore {
  struct Range;

public:
  BlockVertexStore();
  ~BlockVertexStore();
  BlockVertexStore(const BlockVertexStore&) = delete;
  BlockVertexStore& operator=(const BlockVertexStore&) = delete;

  // Makes the array's GPU copy current, writing it when it changed; its first vertex in the
  // buffer. False when no copy could be had (no buffer, or larger than the store grows).
  bool makeResident(const BlockVertexArray& array, uint32_t& uFirstVertex);
  // The same for many arrays under one taking of the lock (a draw's whole stream): the store's
  // lock is held while the batch lives.
  class Batch {
  public:
    explicit Batch(BlockVertexStore& store) : m_store(store), m_lock(s_mutex) { look(); }
    bool makeResident(const BlockVertexArray& array, uint32_t& uFirstVertex) {
      // A copy that is current (the common case: a cell drawn again) is found here, with no call,
      // in the ranges as the batch last saw them. A number of no range (0, another generation's,
      // past the end) fails the index test; a written range is in use and holds vertices, so an
      // empty array never matches one.
      const uint32_t uSlot = array.m_uGpuSlot;
      const uint32_t uIndex = (uSlot & kSlotMask) - 1;
      if ((uSlot >> kSlotBits) == m_uGeneration && uIndex < m_uRanges) {
        const Range& range = m_pRanges[uIndex];
        if (holdsCurrent(range, array)) {
          uFirstVertex = range.uFirst;
          return true;
        }
      }
      uint32_t uWritten = 0; // not the caller's: its first vertex can stay in a register
      const bool bResident = m_store.makeResidentLocked(array, uWritten);
      uFirstVertex = uWritten;
      look(); // a range may have been added (the list moved) or the buffer replaced
      return bResident;
    }

  private:
    void look() {
      m_pRanges = m_store.m_vecRanges.data();
      m_uRanges = uint32_t(m_store.m_vecRanges.size());
      m_uGeneration = m_store.m_uGeneration;
    }
    BlockVertexStore& m_store;
    std::lock_guard<std::mutex> m_lock;
    const Range* m_pRanges = nullptr;
    uint32_t m_uRanges = 0;
    uint32_t m_uGeneration = 0;
  };
  // The buffer the copies are in (null before the first copy); a later makeResident may replace it.
  BufferResource* getBuffer() const { return m_pBuffer; }
  // Arrays written since the store was made, and ranges in use.
  uint64_t getWriteCount() const { return m_uWrites; }
  uint32_t getRangesInUse() const;
  uint32_t getCapacityVertices() const { return m_uCapacity; }

  // The largest buffer the store grows to, in vertices (12 bytes each).
  static constexpr uint32_t kMaxVertices = 1u << 27;
  // An array's GPU copy number: the store's generation above its range's index + 1.
  static constexpr uint32_t kSlotBits = 22, kSlotMask = (1u << kSlotBits) - 1;

private:
  struct Range {
    uint32_t uFirst = 0;    // vertices
    uint32_t uLog2 = 0;     // size: 2^uLog2 vertices
    uint32_t uRevision = 0; // of the array when written
    uint32_t uCount = 0;
    const uint8_t* pData = nullptr;
    bool bUsed = false;
    bool bWritten = false;
  };
  // The range the array's copy number names in this generation, if it is in use; null otherwise.
  Range* usedRange(const BlockVertexArray& array) {
    const uint32_t uSlot = array.m_uGpuSlot;
    if (uSlot == 0 || (uSlot >> kSlotBits) != m_uGeneration) return nullptr;
    const uint32_t uIndex = (uSlot & kSlotMask) - 1;
    return uIndex < m_vecRanges.size() && m_vecRanges[uIndex].bUsed ? &m_vecRanges[uIndex] : nullptr;
  }
  // The range holds the array's vertices as they are now.
  static bool holdsCurrent(const Range& range, const BlockVertexArray& array) {
    return range.bWritten && range.uRevision == array.m_uRevision && range.pData == array.m_pData &&
           range.uCount == array.m_uCount;
  }
  static void release(uint32_t uSlot);
  void releaseLocked(uint32_t uSlot);
  bool makeResidentLocked(const BlockVertexArray& array, uint32_t& uFirstVertex);
  bool allocate(uint32_t uLog2, uint32_t& uFirst);
  bool grow(uint32_t uAtLeast);

  static std::mutex s_mutex; // the live store and every store's ranges
  static BlockVertexStore* s_pLive;
  uint32_t m_uGeneration = 0;
  std::vector<Range> m_vecRanges;
  std::vector<uint32_t> m_vecFreeSlots;
  std::array<std::vector<uint32_t>, 32> m_arrFreeRanges; // first vertices of free ranges by size
  uint32_t m_uEnd = 0;                                   // vertices handed out from the end
  uint32_t m_uCapacity = 0;                              // vertices
  BufferResource* m_pBuffer = nullptr;
  uint64_t m_uWrites = 0;
};

} // namespace rend
