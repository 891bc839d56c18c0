#pragma once
// Which one-time features (creations, harvestables, voxel terrain, the world's own objects) were
// already generated for each cell of a world, so that they are generated only the first time a
// cell is built. Host only; kept as one record of the generic data channel per world, in blocks
// of 8 by 8 cells. Logic thread only.
#include <array>
#include <cstdint>
#include <map>
#include <vector>

#include "core/Uuid.h"

namespace terrain {

// Bits of a cell's visited byte.
namespace VisitedBit {
enum : uint8_t {
  ScriptObjects = 0x01,
  VoxelTerrain = 0x04,
  Creations = 0x08,
  Harvestables0 = 0x10, // to 0x80 for size class 3
};
} // namespace VisitedBit

struct VisitedBlockKey {
  int16_t x = 0;
  int16_t y = 0;
  friend bool operator<(const VisitedBlockKey& a, const VisitedBlockKey& b) {
    return a.y != b.y ? a.y < b.y : a.x < b.x;
  }
  friend bool operator==(const VisitedBlockKey&, const VisitedBlockKey&) = default;
};

class Visited {
public:
  static constexpr const char* kChannel = "c52659a0-efd0-4187-85b5-9962dff015a9";
  using Block = std::array<uint8_t, 64>;

  // Loads the world's saved record from the generic data channel (empty when none is saved).
  explicit Visited(uint16_t uWorldId, bool bLoad = true);

  // ORs the bits into the cell's byte and returns the byte as it was; creates the cell's block.
  uint8_t markVisited(int32_t iCellX, int32_t iCellY, uint8_t uBits);
  // Writes the record when it changed since the last save or load.
  void save();
  bool isDirty() const { return m_bDirty; }

  // The record's bytes: u32 block count, then per block x, y (i16) and its 64 bytes, big-endian.
  std::vector<uint8_t> encode() const;
  // Replaces the blocks with a record's; false (logged, nothing changed) when the bytes are
  // malformed: a count the bytes cannot hold, or trailing bytes.
  bool decode(const uint8_t* pData, size_t uSize);

  static VisitedBlockKey blockOf(int32_t iCellX, int32_t iCellY);
  static size_t indexInBlock(int32_t iCellX, int32_t iCellY);
  const std::map<VisitedBlockKey, Block>& getBlocks() const { return m_mapBlocks; }

private:
  uint16_t m_uWorldId;
  std::map<VisitedBlockKey, Block> m_mapBlocks;
  bool m_bDirty = false;
  // A stored record the data manager failed to give is kept as it is rather than overwritten (the
  // failure may pass); one whose bytes are malformed is replaced at the next save.
  bool m_bStoredRecordUnreadable = false;
  bool m_bReplaceMalformedRecord = false;
};

} // namespace terrain
