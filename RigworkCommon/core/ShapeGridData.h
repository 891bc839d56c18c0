#pragma once
// The block grid of one body (or of a blueprint ghost or item preview): for every cell a block
// occupies, its block render index and colour, in sparse 16 x 16 x 16 chunks that exist only
// where blocks were placed and next to them. Block rendering rebuilds the chunks whose dirty bit
// is set. One thread at a time (the main thread) changes and reads a grid, except for a build of
// the grid's own meshes started beside it (startPrebuild), which only reads the cells: every change
// of the grid waits for that build first.
#include "core/BlockVertexArray.h"
#include "core/math/Vec3.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

namespace concurrency {
class TaskCollection;
}

class ShapeGridData {
public:
  static constexpr int32_t kChunkSize = 16;
  static constexpr uint32_t kChunkCells = 4096;

  ShapeGridData();
  ~ShapeGridData();
  ShapeGridData(const ShapeGridData&) = delete;
  ShapeGridData& operator=(const ShapeGridData&) = delete;

  // A new empty grid through the tracked allocation, tagged with the caller's file and line; empty
  // (after the allocator's line) when memory runs out.
  static std::shared_ptr<ShapeGridData> create(const char* szFile, int iLine);

  // Enters a block covering position + min(extent, 0) up to position + max(extent, 0) (exclusive):
  // each cell holds the block's render index (the shape database's, below 256) in its top byte and
  // the colour's low 24 bits. A block whose cells already hold its value, in chunks that exist,
  // changes nothing and marks nothing dirty.
  void addBlock(uint32_t uBlockRenderIndex, const Vec3i& position, const Vec3i& extent, uint32_t uColor);
  // Empties the cells of [min, max) in the chunks that exist; creates or frees no chunk.
  void removeBlock(const Vec3i& min, const Vec3i& max);
  // Appends a chunk with its cells (4096 values) and links it to its face neighbours.
  bool addChunk(const Vec3i& chunkCoords, std::unique_ptr<uint32_t[]> pCells);

  // Runs fnBuild (chunk index) for every chunk, as a parallel loop in one task beside the calling
  // thread, with the chunks' dirty bits cleared: each call builds that chunk's mesh into
  // m_arrChunkCellBlocks. When every call returned the prebuilt flag is set; when one throws, the
  // flag stays clear and every chunk is marked dirty again, so the render system meshes them.
  void startPrebuild(std::function<void(uint32_t)> fnBuild);
  // Waits for a build started by startPrebuild (the waiting thread helps). The render system calls
  // it before it reads the prebuilt flag or the grid's own cell blocks; every change calls it first.
  void waitForPrebuild();
  bool isPrebuilding() const { return m_pPrebuild != nullptr; }

  // Index of the chunk at chunk coordinates, -1 when there is none.
  int32_t findChunk(const Vec3i& chunkCoords) const;
  // The value of a grid cell (0 when empty or outside every chunk).
  uint32_t getCell(const Vec3i& cell) const;
  static uint32_t cellIndex(int32_t x, int32_t y, int32_t z) { return uint32_t(x * 256 + y * 16 + z); }

  bool isDirty(uint32_t uChunk) const { return (m_dirtyChunks[uChunk >> 6] >> (uChunk & 63)) & 1; }
  void setDirty(uint32_t uChunk) {
    m_dirtyChunks[uChunk >> 6] |= uint64_t(1) << (uChunk & 63);
    ++m_uRevision;
  }
  void clearDirty(uint32_t uChunk) { m_dirtyChunks[uChunk >> 6] &= ~(uint64_t(1) << (uChunk & 63)); }

  uint32_t m_uChunkCount = 0;
  // Advanced by every change of a chunk (a chunk marked dirty): those who mesh the grid for
  // themselves see it changed although its dirty bits were taken by another.
  uint32_t m_uRevision = 0;
  uint32_t m_uChunkCapacity = 0;
  std::vector<uint32_t> m_arrChunkSerials;
  std::vector<Vec3i> m_arrChunkCoords;
  std::vector<std::unique_ptr<uint32_t[]>> m_arrChunkCells;
  std::vector<std::array<const uint32_t*, 6>> m_arrChunkNeighbours; // -x, +x, -y, +y, -z, +z
  // The grid's own cell block per chunk: meshes built ahead of time (by the creation importer),
  // which the render system takes over once the prebuilt flag is set.
  std::vector<CellBlock> m_arrChunkCellBlocks;
  std::vector<uint64_t> m_dirtyChunks = std::vector<uint64_t>(1, 0);
  // Set once every chunk's mesh was built into m_arrChunkCellBlocks; the render system clears it
  // when it takes them over.
  uint8_t m_uPrebuilt = 0;

private:
  // Sets every cell in [min, max) to uValue, marking its chunks and their neighbours dirty.
  void fillCells(const Vec3i& min, const Vec3i& max, uint32_t uValue, bool bMakeChunks);
  // Whether fillCells would change a cell or make a chunk.
  bool fillChanges(const Vec3i& min, const Vec3i& max, uint32_t uValue, bool bMakeChunks) const;
  // Before a change: the build beside this thread has ended, and meshes it left that the render
  // system has not taken yet are given up (every chunk dirty), as the change may make them stale.
  void prepareChange();

  struct ChunkKeyHash {
    size_t operator()(const Vec3i& v) const noexcept;
  };
  // Keyed by the coordinates themselves, so that two chunks whose hashes collide stay apart.
  std::unordered_map<Vec3i, int32_t, ChunkKeyHash> m_mapChunkIndices;
  // Set by the build beside the main thread when one of its chunks failed; read after its wait.
  std::atomic<bool> m_bPrebuildFailed{false};
  // The build in flight (null when none). Last, so that it is the first member to go: the
  // destructor waits for the build before the cells it reads are freed.
  std::unique_ptr<concurrency::TaskCollection> m_pPrebuild;
};

// The cell at local coordinates -16..31 of a chunk, read from a face neighbour when outside.
// A cell outside on more than one axis lies in no face neighbour and reads as 0.
uint32_t getCellWithNeighbours(const uint32_t* pCells, const std::array<const uint32_t*, 6>& neighbours,
                               int32_t x, int32_t y, int32_t z);
