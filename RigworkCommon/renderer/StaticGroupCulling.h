#pragma once
// The render scene's pass over the static culling groups. Once a frame `update` brings the bounds
// of every group whose instances changed up to date, publishes each group's box, sphere, queue mask
// and kind flags in arrays by group index, and compacts the map when groups went empty. Each view
// then `cull`s: a coarse pass over the published arrays, the instances of the visible groups by
// their spheres, and the level-0 sub-meshes of each instance by sphere and box, into one bucket per
// render queue; every bucket's draw records are sorted by key and grouped into runs that share a
// sub-mesh (`cull`, the main view's inspection copy: level 0 only).
//
// A culling job's pass (`cullJob`) splits its visible groups into near and far static instances
// and near and far clutter by where the job's eye stands: within 1000 m of a group's static box
// (across x and y) its instances are chosen by screen size, beyond it each is its impostor or,
// without one, its last level. A group's clutter is sorted into runs of one kind (and, for the
// kinds with a far picture, runs of one picture) by `update` whenever it changed, so that a job
// only merges the runs of the groups it lists, kind by kind. Its steps run as parallel loops on
// the current scheduler, and what it writes is ordered by group and slot, so the same view gives
// the same set on any number of threads. `update` runs on the render thread (its groups in
// parallel); the groups must not change while a view is culled.
#include "core/math/Aabb.h"
#include "core/math/MathTypes.h"
#include "renderer/Renderable.h"
#include "renderer/StaticCullingGroup.h"

#include <array>
#include <cstdint>
#include <vector>

struct Frustum;
namespace rend {
struct CullingJob;
struct RenderQueueSet;
} // namespace rend

class StaticGroupCulling {
public:
  // What a group holds, in its published flags (its clutter's own flags and the static bit).
  enum GroupFlag : uint32_t {
    Group_Static = 1,
    Group_Clutter = StaticCullingGroup::ClutterSlots::Flag_Clutter,
    Group_FarClutter = StaticCullingGroup::ClutterSlots::Flag_FarClutter,
  };
  // The lists a job's visible groups are split into.
  enum SplitList : uint32_t {
    List_NearStatic = 0,
    List_FarStatic = 1,
    List_NearClutter = 2,
    List_FarClutter = 3,
    List_COUNT = 4,
  };
  // A group's static instances are near while the eye stands strictly inside their box grown by
  // this many metres across (x and y).
  static constexpr float kNearStaticMargin = 1000.0f;
  // Clutter is drawn in queue 8.
  static constexpr uint64_t kClutterQueue = 1ull << 8;
  // At most this many entries per bucket and view; later ones are dropped.
  static constexpr size_t kBucketCapacity = 100000;
  // A job merges at most this many runs of near clutter, and as many of far clutter: when its
  // groups hold more, it draws none of that clutter (near or far) at all.
  static constexpr uint32_t kClutterRunCapacity = 10000;

  struct Published {
    Aabb box;
    Vec4 sphere{0.0f}; // centre and negated radius
    uint64_t uMask = 0;
    uint32_t uFlags = 0;
    // Min x, min y, max x, max y of the static box and of the clutter box, grown by their near
    // margins; an empty box gives a rectangle no eye is inside, an infinite one holds every eye.
    Vec4 staticRect{0.0f};
    Vec4 clutterRect{0.0f};
  };
  // A job's visible groups (by index, ascending) and the four lists they fall into (ascending).
  struct Split {
    std::vector<uint16_t> vecVisible;
    std::array<std::vector<uint16_t>, List_COUNT> arrLists;
  };
  struct Entry {
    uint32_t uSortKey = 0;
    uint32_t uFade = 0;
    const StaticDrawRecord* pDraw = nullptr;
  };
  struct Run {
    const Renderable::SubMesh* pSubMesh = nullptr;
    uint32_t uCount = 0;
    uint32_t uStart = 0; // index of its first record
  };
  struct Bucket {
    std::vector<Entry> vecEntries;
    std::vector<StaticDrawRecord> vecRecords;
    std::vector<Run> vecRuns;
    size_t uDropped = 0;
  };
  struct Result {
    std::array<Bucket, 64> arrBuckets;
    std::vector<uint16_t> vecVisibleGroups;
    void reset();
  };

  // Bounds and clutter runs of changed groups, compaction when any group is empty, then the
  // published arrays.
  void update(StaticCullingGroupMap& groups);
  // The group's clutter lists, flags and box made again from its live slots (see ClutterSlots).
  static void rebuildClutter(StaticCullingGroup& group);
  const std::vector<Published>& getPublished() const { return m_vecPublished; }
  // Culls the map's groups (as published by the last update) for one view into result, for the
  // queues of uQueueMask.
  void cull(const StaticCullingGroupMap& groups, const Frustum& frustum, uint64_t uQueueMask,
            Result& result) const;
  // The groups a job sees (its queues, the kinds it culls: clutter only with CullFlag_Clutter, and
  // their spheres in its cull frustum) and the lists each falls into (their boxes in the frustum
  // too, the near tests against the job's level-of-detail eye).
  void split(uint32_t uGroupCount, const rend::CullingJob& job, Split& split) const;

  // One culling job's share of the groups, into its queue set: every visible instance of a near
  // group is drawn as its mesh (the level its screen size picks, fading in above the smallest
  // visible size), as its impostor once its screen size falls below its renderable's impostor
  // threshold (both inside the cross-fade band); every one of a far group as its impostor, or its
  // last level without one; each impostor considered is counted on its renderable. The visible
  // clutter goes with it, as meshes from near groups and as pictures from far ones. The set's static
  // draws are runs of one sub-mesh over 96-byte instance records.
  void cullJob(const StaticCullingGroupMap& groups, const rend::CullingJob& job,
               rend::RenderQueueSet& set) const;
  // The type runs of the set's near clutter groups (`vecClutterGroups`) merged by kind: each
  // kind's records, group by group, appended to `vecClutterInstances` and drawn as one run of
  // `vecClutterDraws`.
  static void gatherNearClutter(rend::RenderQueueSet& set);
  // The far runs of the set's far clutter groups (`vecFarClutterGroups`) by picture, appended to
  // `vecClutterQuads`; each record names its picture in its kind byte.
  static void gatherFarClutter(rend::RenderQueueSet& set);

private:
  void cullInstances(const StaticCullingGroup& group, const Frustum& frustum, uint64_t uQueueMask,
                     Result& result) const;
  static void buildRuns(Bucket& bucket);

  std::vector<Published> m_vecPublished;
};
