#pragma once
// The cells whose creations stay loaded, merged into boxes per world: cells of one row that follow
// each other become one box, and rows of equal extent that follow each other merge too. A creation
// stays loaded while its box meets a box of its world. Pure functions; the host's tick uses them.
#include "core/math/Aabb.h"

#include <cstdint>
#include <vector>

struct LoadedCell {
  uint16_t uWorldId = 0;
  int32_t iX = 0, iY = 0;
  // The whole world is loaded (a world has either one such entry or cell entries).
  bool bFullWorld = false;
};

struct LoadedArea {
  uint16_t uWorldId = 0;
  Aabb aabb; // metres; cells are 64 m, their boxes run from z 0 to 64
};

namespace LoadedAreas {

inline constexpr float kCellSize = 64.0f;

// The order of cell entries: by world (unsigned), then y, then x (signed). Two entries of one world
// never include a full-world entry (asserted).
bool compareCellEntries(const LoadedCell& a, const LoadedCell& b);
// Sorts the cells by world, then y, then x, and merges them into areas.
std::vector<LoadedArea> build(std::vector<LoadedCell> vecCells);
// Whether a creation box of the world meets an area of it in x and y (touching counts; an infinite
// area meets everything, an empty box nothing).
bool keepsLoaded(const std::vector<LoadedArea>& vecAreas, uint16_t uWorldId, const Aabb& bounds);

} // namespace LoadedAreas
