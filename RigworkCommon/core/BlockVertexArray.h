#pragma once
// One array of block vertices (12 bytes each) of a cell's mesh for one block shader id: 16-byte
// aligned storage that grows to the smallest power of two above the needed count and never
// shrinks, so rebuilding a cell rarely reallocates. A cell block is 16 of them, one per shader id.
// A copy allocates exactly the count; a move takes the storage and leaves the source empty.
#include <array>
#include <cstdint>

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
  void clear() { m_uCount = 0; }
  void swap(BlockVertexArray& other) noexcept;

  uint8_t* m_pData = nullptr;
  uint32_t m_uCount = 0;    // vertices
  uint32_t m_uCapacity = 0; // vertices
};

// The growth rule of block storage: the smallest power of two strictly above n.
uint32_t blockGrowthCapacity(uint32_t n);

using CellBlock = std::array<BlockVertexArray, 16>;
