#pragma once
// The zones of a terrain cell: boxes in grid cells (four per metre) of the cell's merged static
// body that mark its enclosed regions. Index 0 is the outside: the point queries never answer it
// and pruning never removes it. The merged cell build grows the zones from the blocks it places on
// standing bodies, then snaps them to 4 m and drops the small ones; the cell and its world only
// query them afterwards (the build's worker first, then any reader of a finished list).
//
// All arithmetic is defined for any value: corners stay 32-bit, volumes are counted in 64 bits
// and saturate.
#include "core/math/Aabb.h"
#include "core/math/Vec3.h"

#include <cstdint>
#include <limits>
#include <vector>

class BitStream;

struct Zone {
  // [min, max) in grid cells; a new zone is empty (min above max).
  Vec3i min{std::numeric_limits<int32_t>::max(), std::numeric_limits<int32_t>::max(),
            std::numeric_limits<int32_t>::max()};
  Vec3i max{std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::min(),
            std::numeric_limits<int32_t>::min()};
  bool isEmpty() const { return min.x > max.x || min.y > max.y || min.z > max.z; }
  // (max - min + 1) per axis multiplied; negative extents (an empty zone) count as 0.
  int64_t volume() const;
};

class ZoneTree {
public:
  // The merged builder names zones 0 to 1024.
  static constexpr uint32_t kMaxZones = 1025;
  // Zones whose volume is below this are removed by prune.
  static constexpr int64_t kMinVolume = 512;

  std::vector<Zone> vecZones;

  // Grows the list to iIndex + 1 zones (new ones empty); indices outside 0 .. 1024 are refused.
  bool resize(uint32_t uCount);
  // Merges the box [pos, pos + size) of a placed block into the zone (which is created on
  // demand); false for an index outside 0 .. 1024.
  bool grow(int32_t iIndex, const Vec3i& pos, const Vec3i& size);
  // Every value to the nearest multiple of 16 (halves away from zero); empty zones stay empty.
  void snap();
  // Removes every zone from index 1 whose volume is below kMinVolume, logging each one.
  void prune();

  // The first zone from index 1 that holds the point (metres; the minimum face is inside, the
  // maximum face outside); 0 for none.
  uint32_t findZone(const Vec3& point) const;
  // As findZone, else the zone with the least summed distance to the point (lower index on a tie).
  uint32_t findNearestZone(const Vec3& point) const;
  // Every zone but the skipped one that the box touches (faces count), ascending.
  std::vector<uint32_t> findOverlappingZones(const Aabb& bounds, uint32_t uSkip) const;

  // A u32 count, then six 32-bit values a zone. A count above kMaxZones is refused (false, the
  // list unchanged); values the stream does not hold stay as they were.
  bool read(BitStream& stream);
  void write(BitStream& stream) const;
};
