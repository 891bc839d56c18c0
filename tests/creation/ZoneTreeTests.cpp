// The zones of a terrain cell: growth from placed blocks, snapping to 4 m, pruning of small zones,
// the point and box queries and the stream form.
#include "core/io/BitStream.h"
#include "creation/ZoneTree.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace zone_tree_tests {

namespace {

// Corners are taken as given, so a case can ask for an inverted box, such as min (1, 1, 1) with
// max (0, 0, 0), which prune drops as empty.
Zone box(const Vec3i& min, const Vec3i& max) {
  Zone zone;
  zone.min = min;
  zone.max = max;
  return zone;
}

TEST(ZoneTree, GrowSnapAndPrune) {
  // Snapping goes to the nearest multiple of 16, with halves away from zero: 8 is half a step and
  // gives 16, -24 is one and a half steps and gives -32, while 23 falls back to 16. INT32_MAX
  // stays as it is; the next multiple, 2^31, does not fit the type.
  struct SnapCase {
    int32_t iValue, iSnapped;
  } snapCases[] = {{8, 16},
                   {7, 0},
                   {-8, -16},
                   {-24, -32},
                   {23, 16},
                   {24, 32},
                   {0, 0},
                   {std::numeric_limits<int32_t>::max(), std::numeric_limits<int32_t>::max()},
                   {std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::min()}};
  for (const SnapCase& c : snapCases) {
    SCOPED_TRACE(c.iValue);
    ZoneTree tree;
    tree.vecZones = {Zone(), box(Vec3i(c.iValue, 0, 0), Vec3i(c.iValue, 0, 0))};
    tree.snap();
    EXPECT_TRUE(tree.vecZones[0].isEmpty()); // an empty zone stays empty
    EXPECT_EQ(tree.vecZones[1].min.x, c.iSnapped);
  }

  // Size is counted in cells with both end faces included, so a side from 0 to 16 counts 17. The
  // whole range has 2^32 cells a side, a product far past 64 bits, and must still come out as
  // large.
  struct PruneCase {
    const char* szName;
    Vec3i min, max;
    bool bKept;
  } pruneCases[] = {
      {"4 m cube", Vec3i(0, 0, 0), Vec3i(16, 16, 16), true},        // 17^3 = 4913
      {"flat 4 m by 4 m", Vec3i(0, 0, 0), Vec3i(16, 16, 0), false}, // 289
      {"flat 4 m by 8 m", Vec3i(0, 0, 0), Vec3i(16, 32, 0), true},  // 561
      {"empty", Vec3i(1, 1, 1), Vec3i(0, 0, 0), false},
      {"whole range", Vec3i(INT32_MIN, INT32_MIN, INT32_MIN), Vec3i(INT32_MAX, INT32_MAX, INT32_MAX), true},
  };
  for (const PruneCase& c : pruneCases) {
    SCOPED_TRACE(c.szName);
    LogCapture log;
    ZoneTree tree;
    // Zone 0 is empty and still survives, and the last zone is big enough to stay, so a size of 2
    // can only mean that zone 1 went.
    tree.vecZones = {Zone(), box(c.min, c.max), box(Vec3i(0, 0, 0), Vec3i(16, 16, 16))};
    tree.prune();
    EXPECT_EQ(tree.vecZones.size(), c.bKept ? 3u : 2u);
    EXPECT_EQ(log.count("Removed Zone: '' Id: 1 Min: {"), c.bKept ? 0u : 1u) << log.all();
  }

  // Blocks grow their zone; the whole list then snaps and prunes (zone 0 is never pruned).
  ZoneTree tree;
  // A block is a position and a size, and its far corner is their sum: (1, 2, 3) plus (4, 4, 4)
  // gives (5, 6, 7). The next block ends at (19, -4, 4), so zone 2 spans (1, -5, 3) to (19, 6, 7).
  EXPECT_TRUE(tree.grow(2, Vec3i(1, 2, 3), Vec3i(4, 4, 4)));
  EXPECT_TRUE(tree.grow(2, Vec3i(10, -5, 3), Vec3i(9, 1, 1)));
  EXPECT_TRUE(tree.grow(3, Vec3i(0, 0, 0), Vec3i(1, 1, 1)));
  // A refused id adds no zones. Growing id 4 below sets the length to 5, and id 1 stays empty
  // because no block names it.
  EXPECT_FALSE(tree.grow(1025, Vec3i(0, 0, 0), Vec3i(1, 1, 1)));
  EXPECT_FALSE(tree.grow(-1, Vec3i(0, 0, 0), Vec3i(1, 1, 1)));
  EXPECT_TRUE(tree.grow(4, Vec3i(std::numeric_limits<int32_t>::max(), 0, 0), Vec3i(10, 1, 1)));
  ASSERT_EQ(tree.vecZones.size(), 5u);
  EXPECT_EQ(tree.vecZones[2].min, Vec3i(1, -5, 3));
  EXPECT_EQ(tree.vecZones[2].max, Vec3i(19, 6, 7));
  EXPECT_EQ(tree.vecZones[4].max.x, std::numeric_limits<int32_t>::max()); // saturated, not wrapped
  tree.snap();
  // -5 and 3 are both less than half a step from 0, and 19 goes back to 16. What remains is 17 by
  // 1 by 1 cells, too small for prune to keep.
  EXPECT_EQ(tree.vecZones[2].min, Vec3i(0, 0, 0));
  EXPECT_EQ(tree.vecZones[2].max, Vec3i(16, 0, 0));
  LogCapture log;
  tree.prune();
  EXPECT_EQ(tree.vecZones.size(), 1u) << log.all(); // zones 1 (empty) to 4 are all too small
  EXPECT_EQ(log.count("Removed Zone:"), 4u);
}

TEST(ZoneTree, QueriesAndStreamForm) {
  ZoneTree tree;
  tree.vecZones = {box(Vec3i(-100, -100, -100), Vec3i(100, 100, 100)), box(Vec3i(0, 0, 0), Vec3i(16, 16, 16)),
                   box(Vec3i(16, 0, 0), Vec3i(32, 16, 16))};
  // Points are in metres and zones in quarter metres, so x = 4.0 is unit 16, the face that zones 1
  // and 2 share. findZone counts a minimum face as inside and a maximum face as outside, and falls
  // back to 0.
  struct Case {
    const char* szName;
    Vec3 point;
    uint32_t uZone, uNearest;
  } cases[] = {
      {"inside zone 1", Vec3(1.0f, 1.0f, 1.0f), 1, 1},
      {"minimum face of zone 1", Vec3(0.0f, 1.0f, 1.0f), 1, 1},
      {"shared face: zone 2's minimum", Vec3(4.0f, 1.0f, 1.0f), 2, 2},
      {"maximum face of zone 2", Vec3(8.0f, 1.0f, 1.0f), 0, 2},
      {"outside, nearer zone 1", Vec3(-3.0f, 1.0f, 1.0f), 0, 1},
      {"outside, nearer zone 2", Vec3(9.0f, 5.0f, 1.0f), 0, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.szName);
    EXPECT_EQ(tree.findZone(c.point), c.uZone);
    EXPECT_EQ(tree.findNearestZone(c.point), c.uNearest);
  }
  ZoneTree outsideOnly;
  outsideOnly.vecZones = {tree.vecZones[0]};
  EXPECT_EQ(outsideOnly.findZone(Vec3(1.0f)), 0u);
  EXPECT_EQ(outsideOnly.findNearestZone(Vec3(1.0f)), 0u);

  // The second argument is a zone id to leave out of the result; 99 matches none here.
  EXPECT_TRUE(tree.findOverlappingZones(Aabb(), 99).empty());
  Aabb infinite;
  infinite.m_uState = Aabb::Infinite;
  EXPECT_EQ(tree.findOverlappingZones(infinite, 1), (std::vector<uint32_t>{0, 2}));
  EXPECT_EQ(tree.findOverlappingZones(Aabb::fromMinMax(Vec3(-1.0f), Vec3(0.0f)), 99),
            (std::vector<uint32_t>{0, 1})); // touching faces count
  // 8.5 m lies past the end of zone 2 at 8 m, so only zone 0 overlaps, and that is the id left
  // out.
  EXPECT_EQ(tree.findOverlappingZones(Aabb::fromMinMax(Vec3(8.5f, 0, 0), Vec3(9.0f, 1, 1)), 0),
            (std::vector<uint32_t>{}));

  BitStream stream;
  tree.write(stream);
  ZoneTree read;
  ASSERT_TRUE(read.read(stream));
  ASSERT_EQ(read.vecZones.size(), 3u);
  EXPECT_EQ(read.vecZones[2].min, Vec3i(16, 0, 0));
  EXPECT_EQ(read.vecZones[2].max, Vec3i(32, 16, 16));

  // A cut stream leaves the values it lacks as they were; a huge count is refused.
  BitStream cut;
  // The zone count comes first, then the corners from min.x on. With a single corner value
  // present, min.x becomes 5 and min.y keeps the value a new Zone has.
  cut.Write(uint32_t(2));
  cut.Write(int32_t(5));
  ZoneTree partial;
  ASSERT_TRUE(partial.read(cut));
  ASSERT_EQ(partial.vecZones.size(), 2u);
  EXPECT_EQ(partial.vecZones[0].min.x, 5);
  EXPECT_EQ(partial.vecZones[0].min.y, std::numeric_limits<int32_t>::max());
  EXPECT_TRUE(partial.vecZones[1].isEmpty());
  BitStream huge;
  huge.Write(uint32_t(0xFFFFFFFFu));
  EXPECT_FALSE(partial.read(huge));
  EXPECT_EQ(partial.vecZones.size(), 2u);
}

} // namespace

} // namespace zone_tree_tests
