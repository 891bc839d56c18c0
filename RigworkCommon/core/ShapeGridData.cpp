/*
 * Stores block values in chunks and tracks which of them need a new mesh. Adding and removing
 * blocks both run through fillCells, which first asks fillChanges whether anything would differ,
 * then ends or discards a prebuild, and only then writes. The same walk over the box and its
 * surroundings serves both passes, so they visit the same chunks. Reads go from grid coordinates
 * to a chunk through the index map, while getCellWithNeighbours works on raw cell pointers that
 * addChunk linked.
 */
#include "core/ShapeGridData.h"

#include "core/memory/MemoryManager.h"

#include "core/Assert.h"
#include "platform/concurrency/Parallel.h"
#include "platform/concurrency/TaskCollection.h"

#include <xxhash.h>

#include <algorithm>
#include <atomic>
#include <cstring>

namespace {

// Shared by all grids, so chunks in different grids draw from one sequence; atomic because grids
// may be filled on different threads.
std::atomic<uint32_t> s_uNextChunkSerial{0};

// Division rounding down, where C++ rounds toward zero: cell -1 with size 16 gives quotient 0 and
// remainder -1, so the result is chunk -1. Exact quotients such as -16 / 16 stay as they are.
int32_t floorDiv(int32_t v, int32_t d) {
  const int32_t q = v / d;
  return (v % d != 0 && (v < 0) != (d < 0)) ? q - 1 : q;
}

// Order matters: it matches the neighbour arrays, and each pair differs only in the lowest bit, so
// d ^ 1 is the opposite direction (2 is -y, 3 is +y).
const Vec3i kDirections[6] = {{-1, 0, 0}, {1, 0, 0}, {0, -1, 0}, {0, 1, 0}, {0, 0, -1}, {0, 0, 1}};

} // namespace

size_t ShapeGridData::ChunkKeyHash::operator()(const Vec3i& v) const noexcept {
  uint8_t bytes[12];
  // The coordinates are written lowest byte first, so the hash doesn't depend on the machine's
  // byte order.
  const int32_t arr[3] = {v.x, v.y, v.z};
  for (int i = 0; i < 3; ++i)
    for (int b = 0; b < 4; ++b)
      bytes[i * 4 + b] = uint8_t(uint32_t(arr[i]) >> (8 * b));
  return XXH32(bytes, sizeof(bytes), 0);
}

ShapeGridData::ShapeGridData() = default;

ShapeGridData::~ShapeGridData() { waitForPrebuild(); }

std::shared_ptr<ShapeGridData> ShapeGridData::create(const char* szFile, int iLine) {
  return MemoryManager::allocateShared<ShapeGridData>(szFile, iLine);
}

int32_t ShapeGridData::findChunk(const Vec3i& chunkCoords) const {
  auto it = m_mapChunkIndices.find(chunkCoords);
  return it == m_mapChunkIndices.end() ? -1 : it->second;
}

bool ShapeGridData::addChunk(const Vec3i& chunkCoords, std::unique_ptr<uint32_t[]> pCells) {
  prepareChange();
  // Capacity grows in powers of two (0, 1, 2, 4, ...) and all per-chunk arrays grow together, so
  // one index is valid in each of them. The dirty words must be grown before setDirty below.
  if (m_uChunkCount == m_uChunkCapacity) {
    uint32_t uCapacity = 1;
    while (uCapacity < m_uChunkCapacity + 1)
      uCapacity <<= 1;
    m_uChunkCapacity = uCapacity;
    m_arrChunkSerials.resize(uCapacity);
    m_arrChunkCoords.resize(uCapacity);
    m_arrChunkCells.resize(uCapacity);
    m_arrChunkNeighbours.resize(uCapacity, {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr});
    m_arrChunkCellBlocks.resize(uCapacity);
    if (m_dirtyChunks.size() < uCapacity / 64 + 1) m_dirtyChunks.resize(uCapacity / 64 + 1, 0);
  }
  const uint32_t uIndex = m_uChunkCount++;
  m_arrChunkSerials[uIndex] = s_uNextChunkSerial++;
  m_arrChunkCoords[uIndex] = chunkCoords;
  m_arrChunkCells[uIndex] = std::move(pCells);
  setDirty(uIndex);
  m_mapChunkIndices[chunkCoords] = int32_t(uIndex);
  for (int d = 0; d < 6; ++d) {
    const int32_t iOther = findChunk(chunkCoords + kDirections[d]);
    if (iOther < 0) continue;
    // Links both ways. These raw pointers survive later growth of the arrays, because moving a
    // unique_ptr leaves its cell array where it is.
    m_arrChunkNeighbours[uIndex][size_t(d)] = m_arrChunkCells[size_t(iOther)].get();
    m_arrChunkNeighbours[size_t(iOther)][size_t(d ^ 1)] = m_arrChunkCells[uIndex].get();
  }
  return true;
}

void ShapeGridData::addBlock(uint32_t uIndex, const Vec3i& position, const Vec3i& extent, uint32_t uColor) {
  if (uIndex >= 256) RW_ASSERT_TEXT("iBasicMaterialIndex < 256 && \"Max basic materials 256\"");
  // Index 5 with colour 0xFF112233 is stored as 0x05112233: the colour's own top byte is dropped.
  const uint32_t uValue = (uIndex << 24) | (uColor & 0xFFFFFFu);
  // A negative extent reaches back from the position: position 4 with extent -2 covers cells 2 and
  // 3.
  const Vec3i min = position + Vec3i(glm::min(glm::ivec3(extent), glm::ivec3(0)));
  const Vec3i max = position + Vec3i(glm::max(glm::ivec3(extent), glm::ivec3(0)));
  fillCells(min, max, uValue, true);
}

void ShapeGridData::removeBlock(const Vec3i& min, const Vec3i& max) { fillCells(min, max, 0, false); }

void ShapeGridData::startPrebuild(std::function<void(uint32_t)> fnBuild) {
  // An earlier build must end first, since it writes the same flags and cell blocks that are reset
  // and reused here.
  waitForPrebuild();
  const uint32_t uCount = m_uChunkCount;
  for (uint32_t k = 0; k < uCount; ++k)
    clearDirty(k);
  m_uPrebuilt = 0;
  m_bPrebuildFailed = false;
  // The task reads the cells and writes only the chunks' own cell blocks and the two flags; the
  // grid outlives it, as its destructor waits.
  auto pBuild = std::make_unique<concurrency::TaskCollection>();
  pBuild->schedule([this, fnBuild = std::move(fnBuild), uCount] {
    try {
      // parallelFor returns after all chunks are built, so the prebuilt flag never covers a partly
      // built grid.
      concurrency::parallelFor(0, int64_t(uCount), [&](int64_t k) { fnBuild(uint32_t(k)); });
      m_uPrebuilt = 1;
    } catch (...) {
      m_bPrebuildFailed = true;
    }
  });
  m_pPrebuild = std::move(pBuild);
}

void ShapeGridData::waitForPrebuild() {
  if (!m_pPrebuild) return;
  m_pPrebuild->wait();
  m_pPrebuild.reset();
  // Taking the failure flag also clears it, so one failed build marks the chunks dirty once. The
  // flag is read only after the wait, when the task can no longer write it.
  if (m_bPrebuildFailed.exchange(false)) {
    m_uPrebuilt = 0;
    for (uint32_t k = 0; k < m_uChunkCount; ++k)
      setDirty(k);
  }
}

void ShapeGridData::prepareChange() {
  waitForPrebuild();
  if (!m_uPrebuilt) return;
  m_uPrebuilt = 0;
  for (uint32_t k = 0; k < m_uChunkCount; ++k)
    setDirty(k);
}

namespace {

// Each chunk place one cell around the box [min, max), with the part of the box inside it
// ([lo, hi), in the grid's cells); fn returns true to stop the walk, and the walk gives whether it
// was stopped.
template <typename Fn> bool forChunksAround(const Vec3i& min, const Vec3i& max, Fn&& fn) {
  constexpr int32_t kSize = ShapeGridData::kChunkSize;
  // For a box from 0 to 16 on x this runs from chunk -1 to chunk 1, so both chunks touching the
  // box's faces are visited.
  for (int32_t cx = floorDiv(min.x - 1, kSize); cx <= floorDiv(max.x + 1, kSize); ++cx)
    for (int32_t cy = floorDiv(min.y - 1, kSize); cy <= floorDiv(max.y + 1, kSize); ++cy)
      for (int32_t cz = floorDiv(min.z - 1, kSize); cz <= floorDiv(max.z + 1, kSize); ++cz) {
        const Vec3i coords(cx, cy, cz);
        const Vec3i base = coords * kSize;
        // In a chunk the box doesn't reach, lo is not below hi on some axis, so the callers' cell
        // loops do nothing there.
        const Vec3i lo = Vec3i(glm::max(glm::ivec3(min), glm::ivec3(base)));
        const Vec3i hi = Vec3i(glm::min(glm::ivec3(max), glm::ivec3(base + Vec3i(kSize, kSize, kSize))));
        if (fn(coords, base, lo, hi)) return true;
      }
  return false;
}

} // namespace

bool ShapeGridData::fillChanges(const Vec3i& min, const Vec3i& max, uint32_t uValue, bool bMakeChunks) const {
  return forChunksAround(min, max,
                         [&](const Vec3i& coords, const Vec3i& base, const Vec3i& lo, const Vec3i& hi) {
                           const int32_t iChunk = findChunk(coords);
                           // A missing chunk counts as a change only when filling would create it;
                           // for a removal it is already empty.
                           if (iChunk < 0) return bMakeChunks;
                           const uint32_t* pCells = m_arrChunkCells[size_t(iChunk)].get();
                           for (int32_t x = lo.x; x < hi.x; ++x)
                             for (int32_t y = lo.y; y < hi.y; ++y)
                               for (int32_t z = lo.z; z < hi.z; ++z)
                                 if (pCells[cellIndex(x - base.x, y - base.y, z - base.z)] != uValue)
                                   return true;
                           return false;
                         });
}

// The walk takes the chunks one cell around the box too: their faces toward it must be drawn again.
void ShapeGridData::fillCells(const Vec3i& min, const Vec3i& max, uint32_t uValue, bool bMakeChunks) {
  // Unchanged cells keep their meshes (a block written again as it stands, as the creation
  // manager writes the blocks an import entered already).
  if (!fillChanges(min, max, uValue, bMakeChunks)) return;
  prepareChange();
  forChunksAround(min, max, [&](const Vec3i& coords, const Vec3i& base, const Vec3i& lo, const Vec3i& hi) {
    int32_t iChunk = findChunk(coords);
    if (iChunk < 0) {
      if (!bMakeChunks) return false;
      addChunk(coords, std::make_unique<uint32_t[]>(kChunkCells)); // zeroed
      // addChunk appends, so the new chunk is the last one.
      iChunk = int32_t(m_uChunkCount - 1);
    }
    setDirty(uint32_t(iChunk));
    uint32_t* pCells = m_arrChunkCells[size_t(iChunk)].get();
    for (int32_t x = lo.x; x < hi.x; ++x)
      for (int32_t y = lo.y; y < hi.y; ++y)
        for (int32_t z = lo.z; z < hi.z; ++z)
          pCells[cellIndex(x - base.x, y - base.y, z - base.z)] = uValue;
    return false;
  });
}

uint32_t ShapeGridData::getCell(const Vec3i& cell) const {
  const Vec3i coords(floorDiv(cell.x, kChunkSize), floorDiv(cell.y, kChunkSize),
                     floorDiv(cell.z, kChunkSize));
  const int32_t iChunk = findChunk(coords);
  if (iChunk < 0) return 0;
  // Cell -1 lies in chunk -1, whose base is -16, so its local coordinate is 15.
  const Vec3i local = cell - coords * kChunkSize;
  return m_arrChunkCells[size_t(iChunk)][cellIndex(local.x, local.y, local.z)];
}

uint32_t getCellWithNeighbours(const uint32_t* pCells, const std::array<const uint32_t*, 6>& neighbours,
                               int32_t x, int32_t y, int32_t z) {
  int32_t arr[3] = {x, y, z};
  const uint32_t* pSource = pCells;
  // The first axis found outside picks the neighbour and is shifted into its range: x = -1 becomes
  // x = 15 in the -x neighbour. Later axes are left unshifted for the range check below.
  for (int a = 0; a < 3; ++a) {
    if (arr[a] < 0) {
      pSource = neighbours[size_t(2 * a)];
      arr[a] += 16;
      break;
    }
    if (arr[a] >= 16) {
      pSource = neighbours[size_t(2 * a + 1)];
      arr[a] -= 16;
      break;
    }
  }
  // A missing neighbour reads as empty.
  if (!pSource) return 0;
  for (int32_t v : arr)
    if (v < 0 || v >= 16) return 0; // outside on two axes: no face neighbour holds the cell
  return pSource[ShapeGridData::cellIndex(arr[0], arr[1], arr[2])];
}
