// Loaded cells merged into areas per world, and which creation boxes they keep loaded.
#include "creation/LoadedAreas.h"

#include <gtest/gtest.h>

#include <limits>

namespace loaded_areas_tests {

namespace {

// Checks how build merges 64 m cells into one-world boxes, and how keepsLoaded decides from those
// boxes whether a creation's bounds meet a loaded area. The first test compares built areas with
// Box rows; the second feeds built areas straight into keepsLoaded. Both walk a table under
// SCOPED_TRACE, so a failure names its row.
struct Box {
  uint16_t uWorld;
  Vec3 min, max;
  bool bInfinite;
};

TEST(LoadedAreas, CellsMergeIntoRowsAndRowsIntoBoxes) {
  const Vec3 kZ0(0, 0, 0);
  struct Case {
    const char* szName;
    std::vector<LoadedCell> vecCells;
    std::vector<Box> vecAreas;
  };
  // Cell x spans x * 64 to (x + 1) * 64, likewise in y, with z from 0 to 64. Cells -1 and 0 of row
  // -1 therefore give x -64 to 64 and y -64 to 0.
  const std::vector<Case> cases = {
      {"two cells of a row", {{1, 1, 0}, {1, 0, 0}}, {{1, Vec3(0, 0, 0), Vec3(128, 64, 64), false}}},
      {"two rows of equal extent",
       {{1, 0, 1}, {1, 1, 0}, {1, 0, 0}, {1, 1, 1}},
       {{1, Vec3(0, 0, 0), Vec3(128, 128, 64), false}}},
      {"a gap in the row",
       {{1, 0, 0}, {1, 2, 0}},
       {{1, Vec3(0, 0, 0), Vec3(64, 64, 64), false}, {1, Vec3(128, 0, 0), Vec3(192, 64, 64), false}}},
      {"rows of different extent stay apart",
       {{1, 0, 0}, {1, 1, 0}, {1, 0, 1}},
       {{1, Vec3(0, 0, 0), Vec3(128, 64, 64), false}, {1, Vec3(0, 64, 0), Vec3(64, 128, 64), false}}},
      {"worlds never merge",
       {{2, 1, 0}, {1, 0, 0}},
       {{1, Vec3(0, 0, 0), Vec3(64, 64, 64), false}, {2, Vec3(64, 0, 0), Vec3(128, 64, 64), false}}},
      {"negative cells", {{1, -1, -1}, {1, 0, -1}}, {{1, Vec3(-64, -64, 0), Vec3(64, 0, 64), false}}},
      {"a whole world", {{3, 0, 0, true}}, {{3, kZ0, kZ0, true}}},
      {"no cells", {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.szName);
    const std::vector<LoadedArea> vecAreas = LoadedAreas::build(c.vecCells);
    ASSERT_EQ(vecAreas.size(), c.vecAreas.size());
    // Compared by index, so the order counts too: worlds ascending, then rows, then x, whatever
    // order the cells came in.
    for (size_t i = 0; i < vecAreas.size(); ++i) {
      EXPECT_EQ(vecAreas[i].uWorldId, c.vecAreas[i].uWorld);
      // An infinite area is told by its state alone; the zero corners in its expected row are mere
      // filler.
      if (c.vecAreas[i].bInfinite) {
        EXPECT_EQ(vecAreas[i].aabb.m_uState, Aabb::Infinite);
        continue;
      }
      EXPECT_EQ(vecAreas[i].aabb.m_min, c.vecAreas[i].min);
      EXPECT_EQ(vecAreas[i].aabb.m_max, c.vecAreas[i].max);
    }
  }
  // The ends of the cell range keep finite, ordered boxes.
  const std::vector<LoadedArea> vecFar = LoadedAreas::build(
      {{1, std::numeric_limits<int32_t>::max(), 0}, {1, std::numeric_limits<int32_t>::min(), 0}});
  // The largest x went in first but comes back last. Its far edge, x + 1, does not fit an int32.
  ASSERT_EQ(vecFar.size(), 2u);
  EXPECT_LT(vecFar[0].aabb.m_max.x, vecFar[1].aabb.m_min.x);
}

TEST(LoadedAreas, CreationsStayLoadedWhileTheirBoxMeetsAnArea) {
  // World 1 gets one area, x 0 to 128 and y 0 to 64; world 2 is loaded whole and world 3 not at
  // all.
  const std::vector<LoadedArea> vecAreas = LoadedAreas::build({{1, 0, 0}, {1, 1, 0}, {2, 0, 0, true}});
  Aabb infinite;
  infinite.m_uState = Aabb::Infinite;
  struct Case {
    const char* szName;
    uint16_t uWorld;
    Aabb bounds;
    bool bLoaded;
  } cases[] = {
      {"inside", 1, Aabb::fromMinMax(Vec3(10, 10, 5), Vec3(12, 12, 7)), true},
      {"touching the far edge", 1, Aabb::fromMinMax(Vec3(128, 10, 0), Vec3(130, 12, 1)), true},
      {"beyond the edge", 1, Aabb::fromMinMax(Vec3(128.5f, 10, 0), Vec3(130, 12, 1)), false},
      {"high above counts (only x and y)", 1, Aabb::fromMinMax(Vec3(10, 10, 900), Vec3(12, 12, 901)), true},
      {"other world", 3, Aabb::fromMinMax(Vec3(10, 10, 5), Vec3(12, 12, 7)), false},
      {"whole world loaded", 2, Aabb::fromMinMax(Vec3(1e9f, 1e9f, 0), Vec3(1e9f, 1e9f, 0)), true},
      {"empty box", 1, Aabb(), false},
      {"infinite box", 1, infinite, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.szName);
    EXPECT_EQ(LoadedAreas::keepsLoaded(vecAreas, c.uWorld, c.bounds), c.bLoaded);
  }
}

} // namespace

} // namespace loaded_areas_tests
