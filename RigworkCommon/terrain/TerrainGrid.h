#pragma once
// The terrain grid shared by every generator: 64 m cells, six levels of detail, the cell of a
// position and the position inside it, and the key of a tile cell.
#include <array>
#include <cstddef>
#include <cstdint>

#include "core/Uuid.h"

namespace terrain {

constexpr int kCellSize = 64;
// A world spans at most 256 x 256 cells (cell coordinates -128 to 127 on each axis).
constexpr int32_t MaxTerrainSizeX = 256;
constexpr int32_t MaxTerrainSizeY = 256;
constexpr int kLevelCount = 6;
// Metres between neighbouring samples of the level's material grid; heights and colours use twice
// this spacing.
constexpr std::array<int, kLevelCount> kLevelSteps = {1, 2, 4, 8, 16, 32};
// Clutter samples per cell side (0.5 m apart) and the index of no clutter.
constexpr int kClutterSamplesPerCell = 128;
constexpr uint8_t kNoClutter = 255;

// The step of a level; levels past the table answer the coarsest one.
constexpr int levelStep(uint32_t uLod) { return kLevelSteps[uLod < kLevelCount ? uLod : kLevelCount - 1]; }

// floor(p / size) with truncating division, as the cell maths has always been written.
constexpr int32_t cellOf(int32_t iPos, int32_t iSize = kCellSize) {
  return (iPos < 0 ? iPos - (iSize - 1) : iPos) / iSize;
}
// The non-negative remainder inside the cell, 0 to size - 1.
constexpr int32_t insideCell(int32_t iPos, int32_t iSize = kCellSize) {
  return iPos - iSize * cellOf(iPos, iSize);
}

// A cell inside a tile: the tile's uuid and the cell's integer position in it (both 0 or more).
// A nil uuid means no tile.
struct TileCellKey {
  Uuid uuid;
  struct Offset {
    int32_t x = 0;
    int32_t y = 0;
    friend bool operator==(const Offset&, const Offset&) = default;
  } m_offset;

  friend bool operator==(const TileCellKey&, const TileCellKey&) = default;
};

struct TileCellKeyHash {
  size_t operator()(const TileCellKey& key) const noexcept;
};

// A world cell (x, y), the key of the tile lookup caches.
struct CellCoord {
  int32_t x = 0;
  int32_t y = 0;
  friend bool operator==(const CellCoord&, const CellCoord&) = default;
};

struct CellCoordHash {
  size_t operator()(const CellCoord& cell) const noexcept;
};

// The integer position of a cell on the ground plane (the voxel cells, the cells to regenerate).
using IntPos = CellCoord;
using IntPosHash = CellCoordHash;

// A position on the ground plane in metres, such as an offset inside a tile.
struct FloatPos {
  float x = 0.0f;
  float y = 0.0f;
};

} // namespace terrain
