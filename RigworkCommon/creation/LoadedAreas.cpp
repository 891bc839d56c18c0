/*
 * Sorts loaded cells and merges them in two passes into fewer boxes, which keepsLoaded then scans
 * in turn. The first pass joins neighbours along x within a row, and the second stacks the joined
 * rows along y. Both passes compare an entry with the latest area alone, so they depend on the
 * sort by world, y and x. Nothing is kept between calls.
 */
#include "creation/LoadedAreas.h"

#include "core/Assert.h"

#include <algorithm>
#include <tuple>

namespace LoadedAreas {

bool compareCellEntries(const LoadedCell& a, const LoadedCell& b) {
  if (a.uWorldId != b.uWorldId) return a.uWorldId < b.uWorldId;
  if (a.bFullWorld || b.bFullWorld) RW_ASSERT_TEXT("a.m_bFullWorld == false && b.m_bFullWorld == false");
  return std::tie(a.iY, a.iX) < std::tie(b.iY, b.iX);
}

std::vector<LoadedArea> build(std::vector<LoadedCell> vecCells) {
  std::sort(vecCells.begin(), vecCells.end(), compareCellEntries);
  // Cells in 64-bit arithmetic: a cell index at the ends of the 32-bit range still has its box.
  auto cellBox = [](const LoadedCell& cell) {
    const float fX = float(double(cell.iX) * kCellSize), fY = float(double(cell.iY) * kCellSize);
    return Aabb::fromMinMax(Vec3(fX, fY, 0.0f), Vec3(fX + kCellSize, fY + kCellSize, kCellSize));
  };
  std::vector<LoadedArea> vecAreas;
  for (const LoadedCell& cell : vecCells) {
    if (!vecAreas.empty() && vecAreas.back().uWorldId == cell.uWorldId && !cell.bFullWorld) {
      Aabb& last = vecAreas.back().aabb;
      if (last.m_uState == Aabb::Infinite) RW_ASSERT_TEXT("!merged.aabb.isInfinite()");
      const Aabb box = cellBox(cell);
      // Edges are compared exactly: cell 0 ends at 0 + 64 and cell 1 starts at 1 * 64, so both
      // give 64. A repeated cell finds no match and gets an area of its own.
      if (last.m_uState == Aabb::Finite && last.m_min.y == box.m_min.y && last.m_max.y == box.m_max.y &&
          last.m_max.x == box.m_min.x) {
        last.m_max.x = box.m_max.x;
        continue;
      }
    }
    LoadedArea area;
    area.uWorldId = cell.uWorldId;
    if (cell.bFullWorld)
      area.aabb.m_uState = Aabb::Infinite;
    else
      area.aabb = cellBox(cell);
    vecAreas.push_back(area);
  }
  // Rows of the same extent that follow each other become one box.
  if (vecAreas.empty()) return vecAreas;
  size_t w = 0;
  for (size_t r = 1; r < vecAreas.size(); ++r) {
    LoadedArea& write = vecAreas[w];
    const LoadedArea& read = vecAreas[r];
    if (read.uWorldId == write.uWorldId) {
      const bool bInfinite = write.aabb.m_uState == Aabb::Infinite || read.aabb.m_uState == Aabb::Infinite;
      if (bInfinite) RW_ASSERT_TEXT("!w.aabb.isInfinite() && !r.aabb.isInfinite()");
      if (!bInfinite && read.aabb.m_min.x == write.aabb.m_min.x && read.aabb.m_max.x == write.aabb.m_max.x &&
          read.aabb.m_min.y == write.aabb.m_max.y) {
        write.aabb.m_max.y = read.aabb.m_max.y;
        continue;
      }
    }
    // Only the last kept area is a candidate for merging: where rows 0 and 1 both hold cells 0 and
    // 2, the four boxes stay apart. The write index never passes r, so no unread area is
    // overwritten.
    vecAreas[++w] = read;
  }
  vecAreas.resize(w + 1);
  return vecAreas;
}

bool keepsLoaded(const std::vector<LoadedArea>& vecAreas, uint16_t uWorldId, const Aabb& bounds) {
  if (bounds.m_uState == Aabb::Empty) return false;
  for (const LoadedArea& area : vecAreas) {
    if (area.uWorldId != uWorldId || area.aabb.m_uState == Aabb::Empty) continue;
    // States are tested before corners, as build sets only the state of a full-world area.
    if (area.aabb.m_uState == Aabb::Infinite || bounds.m_uState == Aabb::Infinite) return true;
    if (bounds.m_min.x <= area.aabb.m_max.x && area.aabb.m_min.x <= bounds.m_max.x &&
        bounds.m_min.y <= area.aabb.m_max.y && area.aabb.m_min.y <= bounds.m_max.y)
      return true;
  }
  return false;
}

} // namespace LoadedAreas
