#pragma once
// The rooms of a zoned (warehouse-type) world as culling reads them: group boxes in quarter metres
// joined by portals, and per group the view volumes through which the camera sees it this frame.
// The zoned world's render system fills it for its view; the light manager culls spot lights
// through it. Entry 0 of the group table is unused. Read-only while a frame renders.
#include "core/math/MathTypes.h"

#include <array>
#include <cstdint>
#include <vector>

namespace rend {

struct PortalCullingData {
  // [min x 0.25, max x 0.25) per axis.
  struct Group {
    int32_t arrMin[3] = {};
    int32_t arrMax[3] = {};
  };
  struct Portal {
    std::vector<uint32_t> vecTargets;
    std::array<Vec3, 4> arrCorners{}; // in order around the opening
    Vec4 plane{0.0f};                 // normal, distance term
    bool bNarrowing = false;
  };
  struct GroupPortals {
    std::array<Portal, 6> arrPortals;
    uint32_t uCount = 0;
  };
  using ViewVolume = std::array<Vec4, 6>;

  std::vector<Group> vecGroups;
  std::vector<GroupPortals> vecPortals;
  uint32_t uGroupCount = 0;
  uint32_t uRevision = 0; // changes when the portals or view volumes change
  std::vector<std::vector<ViewVolume>> vecViewVolumes;

  // Whether both tables are there; the light manager treats anything else as no culling data.
  bool hasTables() const { return !vecGroups.empty() && !vecPortals.empty(); }
  // The group whose box holds the point; else the one with the least summed distance to it per axis
  // (the first on a tie); 0 without groups.
  uint32_t findGroup(const Vec3& point) const;
};

} // namespace rend
