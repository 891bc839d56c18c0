#pragma once
// One array of block vertices (12 bytes each) of a cell's mesh for one block shader id: 16-byte
// aligned storage that grows to the smallest power of two above the needed count and never
// shrinks, so rebuilding a cell rarely reallocates. A cell block is 16 of them, one per shader id.
// A copy allocates exactly the count; a move takes the storage and leaves the source empty.
//
// The renderer keeps a copy of the vertices on the GPU, written when they change and not every
// frame: the array carries the number of its GPU copy (0 for none), which moves and swaps with the
// vertices, and a revision that every change of the vertices raises (clear, reserve, and
// markChanged for a change in place). A copy of an array has no GPU copy of its own. When an array
// with a GPU copy dies, the release the renderer set gives that copy back (from any thread).
#include <array>
#include <cstdint>

// Gives back the GPU copy of the number (called with the number of a dying array's copy).
using BlockVertexRelease = void (*)(uint32_t uGpuSlot);
// Set by the renderer while it keeps GPU copies (null: none kept).
void setBlockVertexRelease(BlockVertexRelease pRelease);

struct BlockVertexArray {
  static constexpr uint32_t kVertexBytes = 12;

  BlockVertexArray() = default;
  BlockVertexArray(const BlockVertexArray& other);
  BlockVertexArray(BlockVertexArray&& other) noexcept;
  BlockVertexArray& operator=(const BlockVertexArray& other);
  BlockVertexArray& operator=(BlockVertexArray&& other) noexcept;
  ~BlockVertexArray();

  // Makes room for n vertices: when the capacity is below n it becomes 2^ceil(log2(n + 1)) and the
  // storage is reallocated keeping the vertices. A failed reallocation is logged and leaves no
  // storage with the new capacity and no vertices.
  void reserve(uint32_t n);
  void clear() {
    m_uCount = 0;
    ++m_uRevision;
  }
  void swap(BlockVertexArray& other) noexcept;
  // After the vertices were changed in place.
  void markChanged() { ++m_uRevision; }

  uint8_t* m_pData = nullptr;
  uint32_t m_uCount = 0;    // vertices
  uint32_t m_uCapacity = 0; // vertices
  uint32_t m_uRevision = 0;
  // The renderer's GPU copy (0: none); the renderer sets it while drawing.
  mutable uint32_t m_uGpuSlot = 0;
};

// The growth rule of block storage: the smallest power of two strictly above n.
uint32_t blockGrowthCapacity(uint32_t n);

using CellBlock = std::array<BlockVertexArray, 16>;
