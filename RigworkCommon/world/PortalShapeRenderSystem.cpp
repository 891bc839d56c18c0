/*
 * Works out, for each view, what a world divided into zones shows. Once a frame, update runs
 * prepareFrame, which sorts changed chunks into zones, queues mesh rebuilds, clusters parts and
 * finds the openings in the zone walls. Each view then goes through collect, which walks from the
 * eye's zone through the openings and notes the frusta that reach each zone; cull tests items
 * against the frusta of their own zone, and emit turns the survivors into draws per queue. Both
 * halves work on the same group, so prepareFrame must be done before a view is collected.
 */
#include "world/PortalShapeRenderSystem.h"

#include "core/Assert.h"
#include "core/ShapeGridData.h"
#include "platform/concurrency/Parallel.h"
#include "renderer/BlockRendering.h"
#include "renderer/CullingJob.h"
#include "renderer/RenderQueue.h"
#include "renderer/Renderable.h"
#include "renderer/ShapeRenderQueue.h"
#include "renderer/ShapeRendering.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <limits>
#include <map>

namespace {

// The axes of each face of a zone box: normal, u and v (0 x, 1 y, 2 z).
constexpr int kNormalAxis[6] = {0, 0, 1, 1, 2, 2};
// Column f of these tables belongs to bit 1 << f of a chunk's uFaceMask, so the order here and the
// bits set in distributeBlocks must change together. Example: f = 3 is the minimum y face, bit
// 0x8, spanned by x and z.
constexpr int kUAxis[6] = {1, 1, 0, 0, 0, 0};
constexpr int kVAxis[6] = {2, 2, 2, 2, 1, 1};
// Even faces lie at the maximum of their axis, odd ones at the minimum. In rebuildPortals this one
// flag picks the cell layer, the zone bound and the sign of the normal, which have to agree.
constexpr bool kMaxSide[6] = {true, false, true, false, true, false};

// Positive on the inner side of a frustum plane. The result is in metres only for a normal of unit
// length, which the comparisons with radii rely on.
float planeDistance(const Vec4& plane, const Vec3& p) {
  return plane.x * p.x + plane.y * p.y + plane.z * p.z + plane.w;
}

// The distance of the box corner furthest along the plane's normal: no corner lies further in, so
// the whole box is outside exactly when this one is.
float farthestCornerDistance(const Vec4& plane, const Vec3& min, const Vec3& max) {
  // Example: normal (-1, 0, 0) with w = 3 and a box from x = 2 to 4 takes min.x and gives 1, so
  // part of the box is inside although its other side gives -1.
  return planeDistance(plane, Vec3(plane.x >= 0.0f ? max.x : min.x, plane.y >= 0.0f ? max.y : min.y,
                                   plane.z >= 0.0f ? max.z : min.z));
}

// The cube form of the corner test: fHalf is half the edge length, 2.0 for a chunk of 4 m.
bool allCornersOutside(const Vec4& plane, const Vec3& centre, float fHalf) {
  return farthestCornerDistance(plane, centre - Vec3(fHalf), centre + Vec3(fHalf)) < 0.0f;
}

// A sphere test (distance at least minus the radius from every plane), then no plane with the whole
// box outside.
bool boxVisible(const zoned::FrustumPlanes& planes, const Vec3& centre, float fNegRadius, const Aabb& box) {
  // The radius arrives already negated: with -3, a centre 2 m behind a plane passes and one 4 m
  // behind it is rejected.
  for (const Vec4& plane : planes)
    if (planeDistance(plane, centre) < fNegRadius) return false;
  // Without finite bounds there are no corners to test, so the sphere alone has decided and the
  // item counts as visible.
  if (box.m_uState != Aabb::Finite) return true;
  for (const Vec4& plane : planes)
    if (farthestCornerDistance(plane, box.m_min, box.m_max) < 0.0f) return false;
  // The answer errs towards visible: a box beside a frustum edge may pass because no single plane
  // has all of it outside. That costs a draw but hides nothing.
  return true;
}

int32_t zoneBound(const Zone& zone, int iAxis, bool bMax) { return bMax ? zone.max[iAxis] : zone.min[iAxis]; }

} // namespace

// Gives every new or changed chunk its place in the block collection of the zone that holds its
// centre, and refreshes its zone record. It only reads the prebuilt and dirty flags; prepareFrame
// clears them afterwards, so it has to run first.
void PortalShapeRenderSystem::distributeBlocks() {
  PortalShapeGroup& g = m_group;
  for (uint32_t uSlot = 0; uSlot < g.m_bodies.getCount(); ++uSlot) {
    zoned::BodyCollection::Slot& body = g.m_bodies.slot(uSlot);
    // Both bits must be set; a test for nonzero would let in slots that have only one of them.
    // prepareFrame uses the same condition, so the two loops cover the same bodies.
    if ((body.uState & 0x5) != 0x5 || !body.pGrid) continue;
    ShapeGridData& grid = *body.pGrid;
    // Meshes still being built beside this thread are waited for before the flag is read.
    grid.waitForPrebuild();
    const Mat4 matrix = g.getBodyMatrix(body.uTransformIndex);
    auto& chunkMap = g.m_bodies.m_vecChunkMaps[uSlot];
    for (uint32_t uChunk = 0; uChunk < grid.m_uChunkCount; ++uChunk) {
      // A grid given whole has all its chunks placed at once. Otherwise only dirty chunks are
      // looked at, and the others keep their place and their mesh.
      if (!grid.m_uPrebuilt && !grid.isDirty(uChunk)) continue;
      const Vec3i c = grid.m_arrChunkCoords[uChunk];
      // A chunk is 16 cells of a quarter metre. Example: c.x = 2 covers 8 m to 12 m and gives the
      // centre (32 + 8) / 4 = 10 m.
      const Vec3 centre(float(c.x * 16 + 8) / 4.0f, float(c.y * 16 + 8) / 4.0f, float(c.z * 16 + 8) / 4.0f);
      const uint32_t uZone = g.m_pZoneTree->findZone(Vec3(matrix * Vec4(centre, 1.0f)));
      // Zone 0 takes no chunks: prepareFrame asserts that its collection is empty, and the culling
      // loops start at zone 1.
      if (uZone == 0 || uZone >= g.m_uZoneCount) continue;
      // A changed chunk may open or close a wall, so the zone's openings are computed again later
      // in the same frame.
      g.m_vecPortalSets[uZone].uRebuild = 1;
      PortalBlockCollection& blocks = g.m_vecBlockCollections[uZone];
      auto it = chunkMap.find(uChunk);
      uint32_t uIndex;
      // The upper 32 bits of a map entry are the zone, the lower 32 the index in that zone's
      // collection.
      if (it == chunkMap.end() || uint32_t(it->second >> 32) != uZone) {
        if (it != chunkMap.end()) {
          // The chunk moved to another zone with its body: it leaves the old one first.
          PortalBlockCollection& old = g.m_vecBlockCollections[uint32_t(it->second >> 32)];
          const uint32_t uOld = uint32_t(it->second);
          old.remove(uOld);
          // remove fills the gap with the last chunk, whose map entry must then name the new
          // index. Example: removing index 2 of 5 moves chunk 4 to 2, and since 2 < 4 its entry is
          // rewritten; removing index 4 leaves a count of 4 and nothing has moved.
          if (uOld < old.m_uCount) {
            const PortalChunkZoneRecord& moved = old.m_vecZoneRecords[uOld];
            g.m_bodies.m_vecChunkMaps[moved.uBodySlot][moved.uChunk] = (it->second & ~0xFFFFFFFFull) | uOld;
          }
        }
        uIndex = blocks.add();
        blocks.m_vecCentres[uIndex] = centre;
        blocks.m_vecTransformIndices[uIndex] = body.uTransformIndex;
        chunkMap[uChunk] = uint64_t(uZone) << 32 | uIndex;
      } else {
        uIndex = uint32_t(it->second);
      }
      const Zone& zone = g.m_pZoneTree->vecZones[uZone];
      PortalChunkZoneRecord& record = blocks.m_vecZoneRecords[uIndex];
      record.uFaceMask = 0;
      // Example: c.x = 2 covers cells 32 to 48, so it touches the minimum face when zone.min.x is
      // 32 and the maximum face when zone.max.x is 48. In a zone one chunk wide it touches both.
      if (c.x * 16 == zone.min.x) record.uFaceMask |= 0x2;
      if (c.x * 16 + 16 == zone.max.x) record.uFaceMask |= 0x1;
      if (c.y * 16 == zone.min.y) record.uFaceMask |= 0x8;
      if (c.y * 16 + 16 == zone.max.y) record.uFaceMask |= 0x4;
      if (c.z * 16 == zone.min.z) record.uFaceMask |= 0x20;
      if (c.z * 16 + 16 == zone.max.z) record.uFaceMask |= 0x10;
      // A raw pointer that keeps nothing alive: the record may be read only while the body still
      // holds this grid.
      record.pGrid = &grid;
      record.uChunk = uChunk;
      record.origin = Vec3i(c.x * 16, c.y * 16, c.z * 16);
      record.uBodySlot = uSlot;
    }
  }
}

// Reorders a zone's parts so that each cluster is one unbroken run, which cullParts can reject
// with a single test. prepareFrame calls it for several zones at the same time; each call touches
// its own zone's lists, and only the shape index map is shared.
void PortalShapeRenderSystem::resortZone(uint32_t uZone) {
  PortalShapeGroup& g = m_group;
  std::vector<zoned::ShapeInstance>& vecInstances = g.m_vecPartCollections[uZone].instances();
  // Clusters in order of first appearance, instances of a cluster kept in their order.
  std::map<std::array<int32_t, 3>, size_t> mapClusterOf;
  std::vector<std::vector<size_t>> vecMembers;
  std::vector<PortalPartCluster>& vecClusters = g.m_vecPartClusters[uZone];
  vecClusters.clear();
  for (size_t i = 0; i < vecInstances.size(); ++i) {
    const Vec3& p = vecInstances[i].centre;
    // The factor is 1 / 10.5. Rounding down rather than towards zero keeps the cells on both sides
    // of the origin apart: x = 12 gives cell 1, x = 3 gives 0 and x = -1 gives -1.
    const std::array<int32_t, 3> key = {int32_t(std::floor(p.x * 0.0952381f)),
                                        int32_t(std::floor(p.y * 0.0952381f)),
                                        int32_t(std::floor(p.z * 0.0952381f))};
    auto [it, bNew] = mapClusterOf.emplace(key, vecMembers.size());
    if (bNew) {
      vecMembers.emplace_back();
      vecClusters.emplace_back();
    }
    // Indices are collected first and instances moved later, because the start of a run is known
    // only when the sizes of all earlier clusters are.
    vecMembers[it->second].push_back(i);
    vecClusters[it->second].box.merge(vecInstances[i].bounds);
  }
  std::vector<zoned::ShapeInstance> vecSorted;
  // Reserving the old capacity, not just the size, keeps the spare room when the sorted vector
  // replaces the old one.
  vecSorted.reserve(vecInstances.capacity());
  for (size_t c = 0; c < vecMembers.size(); ++c) {
    PortalPartCluster& cluster = vecClusters[c];
    cluster.uFirst = uint32_t(vecSorted.size());
    cluster.uCount = uint32_t(vecMembers[c].size());
    if (cluster.box.m_uState == Aabb::Finite) {
      const Vec3 size = glm::abs(cluster.box.m_max - cluster.box.m_min);
      cluster.centre = cluster.box.m_min + size * 0.5f;
      // Half the box diagonal, negated for the sphere test. Example: a box of 4 by 4 by 2 m has a
      // diagonal of 6 and gives -3.
      cluster.fNegRadius = -0.5f * glm::length(size);
    }
    for (size_t i : vecMembers[c])
      vecSorted.push_back(std::move(vecInstances[i]));
  }
  vecInstances = std::move(vecSorted);
  // The instances have changed places, so every shape id of the zone must be mapped to its new
  // index. The lock covers only this step; the sorting above runs without it.
  std::lock_guard<std::mutex> lock(g.m_mutex);
  for (uint32_t i = 0; i < vecInstances.size(); ++i)
    g.m_mapShapeIndices[vecInstances[i].uShapeId] = i;
}

// Copies the bone poses of all parts into the frame's skinning buffer and leaves each instance the
// offset of its own. update resets the buffer beforehand, so an offset holds for one frame only.
void PortalShapeRenderSystem::uploadSkinning(zoned::SkinningBuffer& skinning) {
  for (zoned::ShapeInstanceCollection& collection : m_group.m_vecPartCollections)
    for (zoned::ShapeInstance& instance : collection.instances()) {
      if (instance.vecBonePose.empty()) continue;
      const uint32_t uOffset = skinning.reserve(uint32_t(instance.vecBonePose.size()));
      std::copy(instance.vecBonePose.begin(), instance.vecBonePose.end(), skinning.at(uOffset));
      instance.uSkinningOffset = uOffset;
    }
}

// Finds at most one opening per zone face: the rectangle around all free cells in the outermost
// cell layer of that face. Two doors in one wall therefore become a single opening that also spans
// the wall between them, so more may be drawn than is seen, but nothing behind a door is lost.
void PortalShapeRenderSystem::rebuildPortals(uint32_t uZone) {
  PortalShapeGroup& g = m_group;
  ZonePortalSet& set = g.m_vecPortalSets[uZone];
  set.uRebuild = 0;
  // Only the count is reset. Entries past it may still hold openings of an earlier build, so
  // readers must stop at uCount.
  set.uCount = 0;
  const Zone& zone = g.m_pZoneTree->vecZones[uZone];
  const PortalBlockCollection& blocks = g.m_vecBlockCollections[uZone];
  for (int f = 0; f < 6; ++f) {
    const int iN = kNormalAxis[f], iU = kUAxis[f], iV = kVAxis[f];
    std::vector<uint32_t> vecChunks;
    for (uint32_t i = 0; i < blocks.m_uCount; ++i)
      if (blocks.m_vecZoneRecords[i].uFaceMask & (1u << f)) vecChunks.push_back(i);
    bool bNarrows = true;
    int32_t iMinU = INT32_MAX, iMinV = INT32_MAX, iMaxU = INT32_MIN, iMaxV = INT32_MIN;
    auto addPoint = [&](int32_t u, int32_t v) {
      iMinU = std::min(iMinU, u);
      iMinV = std::min(iMinV, v);
      iMaxU = std::max(iMaxU, u);
      iMaxV = std::max(iMaxV, v);
    };
    // Walks the face in chunk-sized tiles. Example: bounds of 16 to 48 give tiles 1 and 2 with the
    // origins 16 and 32, which are compared with the chunk origins below. This needs zone bounds
    // that are multiples of 16.
    for (int32_t iTileU = zone.min[iU] / 16; iTileU < zone.max[iU] / 16; ++iTileU)
      for (int32_t iTileV = zone.min[iV] / 16; iTileV < zone.max[iV] / 16; ++iTileV) {
        const int32_t iOriginU = iTileU * 16, iOriginV = iTileV * 16;
        const PortalChunkZoneRecord* pRecord = nullptr;
        for (uint32_t i : vecChunks) {
          const PortalChunkZoneRecord& r = blocks.m_vecZoneRecords[i];
          if (r.origin[iU] == iOriginU && r.origin[iV] == iOriginV) pRecord = &r;
        }
        if (!pRecord || !pRecord->pGrid || pRecord->uChunk >= pRecord->pGrid->m_arrChunkCells.size() ||
            !pRecord->pGrid->m_arrChunkCells[pRecord->uChunk]) {
          // No wall here at all: the opening spans the tile and does not narrow the view.
          addPoint(iOriginU + 15, iOriginV + 15);
          addPoint(iOriginU + 1, iOriginV + 1);
          bNarrows = false;
          continue;
        }
        const uint32_t* pCells = pRecord->pGrid->m_arrChunkCells[pRecord->uChunk].get();
        // The cell layer against the zone face: the last one of the chunk on a maximum face, the
        // first on a minimum face.
        const int32_t iLayer = kMaxSide[f] ? 15 : 0;
        for (int32_t a = 0; a < 16; ++a)
          for (int32_t b = 0; b < 16; ++b) {
            int32_t xyz[3];
            xyz[iN] = iLayer;
            xyz[iU] = a;
            xyz[iV] = b;
            if (pCells[ShapeGridData::cellIndex(xyz[0], xyz[1], xyz[2])] == 0)
              addPoint(iOriginU + a, iOriginV + b);
          }
      }
    // No free cell was found, so the limits still hold their starting values: the wall is closed
    // and the face has no opening.
    if (iMinU > iMaxU) continue;
    ZonePortalOpening portal;
    portal.bNarrows = bNarrows;
    // The limits name cells, so the far edge lies one cell further. Example: free cells 20 to 23
    // give an opening from 5.0 m to 6.0 m.
    const float fUMin = float(iMinU) * 0.25f, fUMax = float(iMaxU + 1) * 0.25f;
    const float fVMin = float(iMinV) * 0.25f, fVMax = float(iMaxV + 1) * 0.25f;
    const float fPlane = float(zoneBound(zone, iN, kMaxSide[f])) * 0.25f;
    auto corner = [&](float u, float v) {
      Vec3 p(0.0f);
      p[iN] = fPlane;
      p[iU] = u;
      p[iV] = v;
      return p;
    };
    // The corners must run round the opening so that the cross products in collect point into the
    // view for an eye inside the zone. That direction depends on the face's axes and side, hence
    // the two orders; with the wrong one, the narrowed frustum would keep what lies outside the
    // opening.
    if (f == 0 || f == 3 || f == 4)
      portal.vecVertices = {corner(fUMax, fVMin), corner(fUMax, fVMax), corner(fUMin, fVMax),
                            corner(fUMin, fVMin)};
    else
      portal.vecVertices = {corner(fUMin, fVMin), corner(fUMin, fVMax), corner(fUMax, fVMax),
                            corner(fUMax, fVMin)};
    // Equal corners would give collect an edge of no length, whose normal cannot be normalized.
    for (int i = 0; i < 4; ++i)
      for (int j = i + 1; j < 4; ++j)
        if (portal.vecVertices[i] == portal.vecVertices[j])
          RW_ASSERT_TEXT("portal corners are pairwise different");
    if (f >= 6) RW_ASSERT_TEXT("uDirection < 6");
    Vec3 normal(0.0f);
    normal[iN] = kMaxSide[f] ? 1.0f : -1.0f;
    // The normal points out of the zone. Example: a maximum x face at 8 m gives (1, 0, 0, -8), so
    // an eye at x = 5 is at -3 and looks out through it, while one at x = 9 is at 1 and is turned
    // away.
    portal.plane = Vec4(normal, -glm::dot(normal, portal.vecVertices[0]));
    Vec3 boxMin = glm::min(portal.vecVertices[0], portal.vecVertices[2]);
    Vec3 boxMax = glm::max(portal.vecVertices[0], portal.vecVertices[2]);
    if (kMaxSide[f])
      boxMax[iN] += 1.0f;
    else
      boxMin[iN] -= 1.0f;
    // The search box reaches 1 m out from the face and is then drawn in by 0.1 m on every side, so
    // zones that merely touch it do not count. Example: a face at x = 8 is searched from 8.1 to
    // 8.9. An opening one cell wide still leaves 0.05 m.
    boxMin += Vec3(0.1f);
    boxMax -= Vec3(0.1f);
    const Aabb query = Aabb::fromMinMax(boxMin, boxMax);
    portal.vecTargets = g.m_pZoneTree->findOverlappingZones(query, uZone);
    // The middle of the search box, which lies half a metre beyond the face and not on it.
    portal.centre = (boxMin + boxMax) * 0.5f;
    // Openings that lead nowhere are dropped, so the walk never meets an empty target list. The
    // portal is moved from here and must not be used afterwards.
    if (!portal.vecTargets.empty()) set.arrPortals[set.uCount++] = std::move(portal);
  }
}

// Brings the group up to date for the frame. The order matters: chunks get their places before
// meshes are swapped in or rebuild jobs point at them, and the openings are read from the zone
// records written by then.
void PortalShapeRenderSystem::prepareFrame(zoned::SkinningBuffer& skinning,
                                           std::vector<rend::CellRebuildRecord>& vecJobs) {
  PortalShapeGroup& g = m_group;
  if (!g.m_pZoneTree) return;
  distributeBlocks();
  for (uint32_t uSlot = 0; uSlot < g.m_bodies.getCount(); ++uSlot) {
    zoned::BodyCollection::Slot& body = g.m_bodies.slot(uSlot);
    if ((body.uState & 0x5) != 0x5 || !body.pGrid) continue;
    ShapeGridData& grid = *body.pGrid;
    auto& chunkMap = g.m_bodies.m_vecChunkMaps[uSlot];
    if (grid.m_uPrebuilt) {
      // A grid given whole brings its meshes along.
      for (const auto& [uChunk, uPacked] : chunkMap) {
        if (uChunk >= grid.m_arrChunkCellBlocks.size()) continue;
        // A grid given whole carries finished meshes; a chunk still marked dirty has none yet.
        if (uChunk < grid.m_uChunkCount && grid.isDirty(uChunk))
          RW_ASSERT_TEXT("!pShapeGrid->isDirty( uIndex )");
        CellBlock& subMeshes =
            g.m_vecBlockCollections[uint32_t(uPacked >> 32)].m_vecSubMeshes[uint32_t(uPacked)];
        for (size_t i = 0; i < 16; ++i)
          subMeshes[i].swap(grid.m_arrChunkCellBlocks[uChunk][i]);
      }
      // Cleared once the meshes are taken; if it stayed set, the next frame would swap them back
      // into the grid.
      grid.m_uPrebuilt = 0;
    }
    for (uint32_t uChunk = 0; uChunk < grid.m_uChunkCount; ++uChunk) {
      if (!grid.isDirty(uChunk)) continue;
      // Cleared as the job is queued, so one change gives one rebuild and not one per frame.
      grid.clearDirty(uChunk);
      auto it = chunkMap.find(uChunk);
      if (it == chunkMap.end()) continue;
      // The job keeps a pointer into the zone's mesh list. Adding a chunk could move that list, so
      // distributeBlocks must have placed them all before the first job is made.
      vecJobs.push_back(
          {body.pGrid, uChunk, 0, body.uTransformIndex,
           &g.m_vecBlockCollections[uint32_t(it->second >> 32)].m_vecSubMeshes[uint32_t(it->second)]});
    }
  }
  if (!g.m_vecBlockCollections.empty() && g.m_vecBlockCollections[0].m_uCount != 0)
    RW_ASSERT_TEXT("m_pGroup->m_vecBlockCollections[0].m_uCount == 0");
  // Becomes the size of the visible chunk list in cullBlocks, so it must count every chunk of the
  // zones from 1 on.
  g.m_uBlockChunkTotal = 0;
  for (uint32_t z = 1; z < g.m_vecBlockCollections.size(); ++z)
    g.m_uBlockChunkTotal += g.m_vecBlockCollections[z].m_uCount;
  concurrency::parallelFor(0, int64_t(g.m_uZoneCount), [&](int64_t iZone) {
    const uint32_t z = uint32_t(iZone);
    if (!g.m_vecPartResort[z]) return;
    g.m_vecPartResort[z] = 0;
    resortZone(z);
  });
  for (uint32_t z = 1; z < g.m_uZoneCount; ++z)
    if (g.m_vecPortalSets[z].uRebuild) rebuildPortals(z);
  uploadSkinning(skinning);
}

// Walks the zones depth first from the eye, narrowing the frustum at each opening, then culls and
// emits. One zone may gather several frusta, one for each different way it is seen. The result
// must come in reset, as the assertions check.
void PortalShapeRenderSystem::collect(const Frustum& view, uint64_t uViewQueueMask, zoned::ViewResult& result,
                                      uint32_t uPassFlags) {
  PortalShapeGroup& g = m_group;
  const uint64_t uQueueMask = uViewQueueMask & m_uRenderSystemMask;
  if (result.pZoneTree != nullptr) RW_ASSERT_TEXT("pResult->zones.pZoneTree == nullptr");
  if (result.pPortalSets != nullptr) RW_ASSERT_TEXT("pResult->zones.vecPortalSets == nullptr");
  result.pZoneTree = g.m_pZoneTree;
  result.pPortalSets = &g.m_vecPortalSets;
  result.uZoneCount = g.m_uZoneCount;
  result.uBlockChunkTotal = g.m_uBlockChunkTotal;
  if (g.m_uZoneCount == 0 || !g.m_pZoneTree) return;
  for (const auto& list : result.vecVisibleZones)
    if (!list.empty()) RW_ASSERT_TEXT("pResult->zones.vecVisibleZones.count() == 0");
  // Grown by powers of two and kept with the result, so that a result reused frame after frame
  // stops allocating.
  if (result.vecVisibleZones.size() < g.m_uZoneCount)
    result.vecVisibleZones.resize(std::bit_ceil(g.m_uZoneCount + 1));
  // There may be more lists than zones: five zones give bit_ceil(6) = 8. Loops over the lists
  // therefore also stop at the zone count.
  for (std::vector<zoned::FrustumPlanes>& vec : result.vecVisibleZones)
    vec.clear();

  auto viewPlane = [&](int i) {
    const auto& p = view.arrPlanes[size_t(i)];
    return Vec4(p[0], p[1], p[2], p[3]);
  };
  const Vec3 eye = view.cameraPosition;
  using Entry = CullingEntry;
  // Scratch kept with the system: after the first view no walk allocates.
  std::vector<Entry>& vecStack = m_vecCullingStack;
  vecStack.clear();
  vecStack.reserve(kMaxCullingEntries);
  // The walk begins with the whole view. Slots 0 to 3 hold the side planes, which openings may
  // replace; slots 4 and 5 hold view planes 5 and 4, which each step carries on unchanged.
  const uint32_t uStart = g.m_pZoneTree->findNearestZone(eye);
  vecStack.push_back(
      {uStart, {viewPlane(3), viewPlane(1), viewPlane(2), viewPlane(0), viewPlane(5), viewPlane(4)}, 0});
  std::vector<uint32_t>& vecPath = m_vecPath;
  vecPath.clear();
  while (!vecStack.empty()) {
    // A copy, since the pushes below may overwrite the place it was popped from.
    const Entry entry = vecStack.back();
    vecStack.pop_back();
    if (entry.uZone >= g.m_uZoneCount) continue;
    // A zone reached again through the same frustum (openings that do not narrow pass the view
    // on unchanged) would see and lead to exactly what it did the first time; walking it again
    // makes the walk grow with the number of paths, which in a floor of open rooms is exponential.
    std::vector<zoned::FrustumPlanes>& vecReached = result.vecVisibleZones[entry.uZone];
    if (std::find(vecReached.begin(), vecReached.end(), entry.planes) != vecReached.end()) continue;
    // Cutting the path to this depth drops what an earlier branch left behind. Example: zone 1
    // leads to 2 and 3; after {1, 3, 5} is walked, zone 2 comes up at depth 1 and the path becomes
    // {1, 2}.
    vecPath.resize(entry.uDepth + 1);
    vecPath[entry.uDepth] = entry.uZone;
    vecReached.push_back(entry.planes);
    const ZonePortalSet& set = g.m_vecPortalSets[entry.uZone];
    for (uint32_t p = 0; p < set.uCount; ++p) {
      const ZonePortalOpening& portal = set.arrPortals[p];
      if (planeDistance(portal.plane, eye) >= 0.0f) continue; // the opening faces away
      bool bCulled = false;
      // An opening is dropped only when a single plane has all four corners outside.
      for (const Vec4& plane : entry.planes) {
        bool bAllOut = true;
        for (const Vec3& corner : portal.vecVertices)
          bAllOut = bAllOut && planeDistance(plane, corner) < 0.0f;
        if (bAllOut) {
          bCulled = true;
          break;
        }
      }
      if (bCulled) continue;
      zoned::FrustumPlanes planes = entry.planes;
      for (int j = 0; j < 4; ++j) {
        // Side plane j is replaced by the plane through the eye and the edge ending at corner j,
        // for j = 0 the edge from corner 3 to corner 0. Where that corner lies outside the old
        // plane, the old plane stays, since the view is already cut there.
        const Vec3& start = portal.vecVertices[size_t((j + 3) % 4)];
        const Vec3& end = portal.vecVertices[size_t(j)];
        if (portal.bNarrows && planeDistance(entry.planes[size_t(j)], end) >= 0.0f) {
          const Vec3 n = glm::normalize(glm::cross(start - eye, end - eye));
          planes[size_t(j)] = Vec4(n, -glm::dot(n, eye));
        }
      }
      planes[4] = viewPlane(5);
      planes[5] = viewPlane(4);
      for (uint32_t uTarget : portal.vecTargets) {
        bool bOnPath = false;
        // Zones on the way here are not entered again, which stops the walk from circling. At
        // depth 1 nothing is compared, so the start zone can be reached once more from a
        // neighbour.
        for (uint32_t m = 0; m < entry.uDepth && entry.uDepth > 1; ++m)
          bOnPath = bOnPath || vecPath[m] == uTarget;
        if (bOnPath) continue;
        if (uTarget == entry.uZone) RW_ASSERT_TEXT("uGroupIndex != cullingData.uGroupIndex");
        // A full stack drops the target, so the walk stays within the reserved room.
        if (vecStack.size() >= kMaxCullingEntries) continue;
        vecStack.push_back({uTarget, planes, entry.uDepth + 1});
      }
    }
  }

  cull(result);
  emit(view, uQueueMask, uPassFlags, result);
}

namespace {

// A list every task of a kind writes into through one counter; sized for every item of the group.
struct VisibleOutput {
  std::vector<uint32_t>& vec;
  std::atomic<uint32_t> uCount{0};
  explicit VisibleOutput(std::vector<uint32_t>& v, size_t uRoom) : vec(v) { vec.resize(uRoom); }
  void write(uint32_t uItem) {
    // Each writer draws its own position, so no two threads write the same element. The counter
    // orders nothing else, which is why relaxed order is enough.
    const uint32_t uAt = uCount.fetch_add(1, std::memory_order_relaxed);
    if (uAt < vec.size()) vec[uAt] = uItem;
  }
  // The list has its true length only after this runs, at the end of the culling method. The
  // counter may have passed the room, as write drops items that do not fit, hence the minimum.
  ~VisibleOutput() { vec.resize(std::min<size_t>(uCount.load(), vec.size())); }
};

bool sphereInside(const zoned::FrustumPlanes& planes, const Vec3& centre, float fNegRadius) {
  for (const Vec4& plane : planes)
    if (planeDistance(plane, centre) < fNegRadius) return false;
  return true;
}

bool boxNotOutside(const zoned::FrustumPlanes& planes, const Aabb& box) {
  // A radius of minus infinity switches the sphere test off, since no distance is below it; the
  // corner test alone decides and the centre does not matter.
  return boxVisible(planes, box.m_uState == Aabb::Finite ? (box.m_min + box.m_max) * 0.5f : Vec3(0.0f),
                    -std::numeric_limits<float>::infinity(), box);
}

} // namespace

// Tests each chunk against the frusta of its own zone and stops at the first that sees it, so a
// chunk seen through two openings is listed once.
void PortalShapeRenderSystem::cullBlocks(zoned::ViewResult& result) {
  PortalShapeGroup& g = m_group;
  VisibleOutput out(result.vecVisibleChunks, g.m_uBlockChunkTotal);
  for (uint32_t z = 1; z < g.m_uZoneCount && z < result.vecVisibleZones.size(); ++z) {
    const auto& vecFrusta = result.vecVisibleZones[z];
    if (vecFrusta.empty()) continue;
    const PortalBlockCollection& blocks = g.m_vecBlockCollections[z];
    for (uint32_t i = 0; i < blocks.m_uCount; ++i) {
      const Vec3& centre = blocks.m_vecCentres[i];
      for (const zoned::FrustumPlanes& planes : vecFrusta) {
        bool bVisible = true;
        // The sphere around a cube of 4 m has the radius 2 * sqrt(3) = 3.4641016, which makes a
        // quick first test before the corners.
        for (const Vec4& plane : planes)
          if (planeDistance(plane, centre) < -3.4641016f || allCornersOutside(plane, centre, 2.0f)) {
            bVisible = false;
            break;
          }
        if (bVisible) {
          // An item is the zone above 18 bits of index, so a zone can address 262144 items.
          // Example: zone 3, index 5 gives 786437. emit and fillBlockQueues take it apart the same
          // way.
          out.write(z << 18 | i);
          break;
        }
      }
    }
  }
}

// Rejects whole clusters first and tests single parts only in those that remain. Here the frusta
// are the outer loop, so a part could be found once for each of them; the written bits prevent
// that.
void PortalShapeRenderSystem::cullParts(zoned::ViewResult& result) {
  PortalShapeGroup& g = m_group;
  VisibleOutput out(result.vecVisibleParts, g.m_uPartShapeCount);
  std::vector<uint64_t>& vecWritten = m_vecWrittenBits;
  for (uint32_t z = 1; z < g.m_uZoneCount && z < result.vecVisibleZones.size(); ++z) {
    const auto& vecFrusta = result.vecVisibleZones[z];
    if (vecFrusta.empty()) continue;
    const zoned::ShapeInstanceCollection& parts = g.m_vecPartCollections[z];
    const bool bSeveral = vecFrusta.size() > 1;
    for (const PortalPartCluster& cluster : g.m_vecPartClusters[z]) {
      // Clusters are rebuilt whenever the zone's parts change; one that no longer matches its
      // instances is skipped rather than read past them.
      if (cluster.uFirst + cluster.uCount > parts.size()) continue;
      // One bit per part of the cluster, all cleared again for the next cluster. Example: 70 parts
      // need (70 + 63) / 64 = 2 words, and part 70 - 1 = 69 is bit 5 of word 1.
      if (bSeveral) vecWritten.assign((cluster.uCount + 63) / 64, 0);
      for (const zoned::FrustumPlanes& planes : vecFrusta) {
        if (!sphereInside(planes, cluster.centre, cluster.fNegRadius) || !boxNotOutside(planes, cluster.box))
          continue;
        for (uint32_t k = 0; k < cluster.uCount; ++k) {
          if (bSeveral && (vecWritten[k / 64] >> (k % 64) & 1)) continue;
          if (!boxNotOutside(planes, parts.at(cluster.uFirst + k).bounds)) continue;
          if (bSeveral) vecWritten[k / 64] |= uint64_t(1) << (k % 64);
          out.write(z << 18 | (cluster.uFirst + k));
        }
      }
    }
  }
}

void PortalShapeRenderSystem::cullSlants(zoned::ViewResult& result) {
  PortalShapeGroup& g = m_group;
  VisibleOutput out(result.vecVisibleSlants, g.m_uSlantShapeCount);
  for (uint32_t z = 1; z < g.m_uZoneCount && z < result.vecVisibleZones.size(); ++z) {
    const auto& vecFrusta = result.vecVisibleZones[z];
    if (vecFrusta.empty()) continue;
    const zoned::ShapeInstanceCollection& slants = g.m_vecSlantCollections[z];
    for (uint32_t i = 0; i < slants.size(); ++i) {
      const zoned::ShapeInstance& instance = slants.at(i);
      for (const zoned::FrustumPlanes& planes : vecFrusta)
        if (boxVisible(planes, instance.centre, instance.fNegRadius, instance.bounds)) {
          out.write(z << 18 | i);
          break;
        }
    }
  }
}

void PortalShapeRenderSystem::cull(zoned::ViewResult& result) {
  // The three tasks can run side by side because each fills its own list and only reads the group.
  concurrency::parallelInvoke([&] { cullBlocks(result); }, [&] { cullParts(result); },
                              [&] { cullSlants(result); });
}

void PortalShapeRenderSystem::emit(const Frustum& view, uint64_t uQueueMask, uint32_t uPassFlags,
                                   zoned::ViewResult& result) {
  PortalShapeGroup& g = m_group;
  // A draw is stored once for every queue in the mask, so later steps can handle each queue by
  // itself.
  auto addToQueues = [](std::vector<zoned::ShapeDraw>& vecOut, uint64_t uMask, zoned::ShapeDraw draw) {
    for (uint32_t q = 0; q < 64; ++q)
      if (uMask & (uint64_t(1) << q)) {
        draw.uQueue = q;
        vecOut.push_back(draw);
      }
  };
  // Block draws: every filled sub-mesh a queue of this view takes, sorted by slot and transform.
  auto blocks = [&] {
    for (uint32_t uItem : result.vecVisibleChunks) {
      const uint32_t uZone = uItem >> 18, uIndex = uItem & 0x3FFFF;
      const PortalBlockCollection& collection = g.m_vecBlockCollections[uZone];
      for (uint32_t i = 0; i < 16; ++i) {
        const BlockVertexArray& subMesh = collection.m_vecSubMeshes[uIndex][i];
        const uint64_t uSubMeshMask = rend::getBlockRenderQueueMask(i);
        const uint64_t uMask = uSubMeshMask & uQueueMask;
        if (subMesh.m_uCount == 0 || uMask == 0) continue;
        const uint64_t uKey = rend::blockSortKey(i, collection.m_vecTransformIndices[uIndex] >> 10, 0);
        for (uint32_t q = 0; q < 64; ++q) {
          if (!(uMask & (uint64_t(1) << q))) continue;
          if ((uSubMeshMask & (uint64_t(1) << q)) == 0)
            RW_ASSERT_TEXT("( uSubMeshRenderQueueMask & (1ull << q) ) != 0");
          result.vecBlockDraws.push_back({uItem, i, 0, uKey, q});
        }
      }
    }
  };
  // Part draws: the level the part renderer picks for the pass, at most level 4, and each of its
  // shown sub-meshes a queue of this view takes.
  const uint32_t uLodMode = (uPassFlags & 0x2) ? 1 : (uPassFlags & 0x4) ? 2 : 0;
  auto parts = [&] {
    for (uint32_t uItem : result.vecVisibleParts) {
      const zoned::ShapeInstance& instance = g.m_vecPartCollections[uItem >> 18].at(uItem & 0x3FFFF);
      if (!instance.pRenderable) continue;
      // Flag 0x2 wins over 0x4 when both are set. A negative level means that the part is not
      // drawn in this view.
      const int32_t iLod =
          zoned::selectPartLod(uLodMode, *instance.pRenderable, instance.centre, instance.fNegRadius, view);
      if (iLod < 0) continue;
      const uint32_t uLod = uint32_t(std::min(iLod, 4));
      if (uLod >= instance.pRenderable->m_vecLods.size()) continue;
      // The mask of shown sub-meshes has 32 bits, and a shift by 32 or more would be undefined.
      const uint32_t uSubMeshes =
          std::min<uint32_t>(32, uint32_t(instance.pRenderable->m_vecLods[uLod].m_vecSubMeshes.size()));
      // The instance keeps masks for levels 0 to 3 only; at level 4 every sub-mesh counts as
      // shown.
      const uint32_t uShown = uLod < 4 ? instance.arrSubMeshMasks[uLod] : ~0u;
      for (uint32_t i = 0; i < uSubMeshes; ++i) {
        if (!(uShown & (1u << i))) continue;
        const uint64_t uMask = zoned::subMeshQueueMask(*instance.pRenderable, uLod, i) & uQueueMask;
        if (uMask != 0) addToQueues(result.vecPartDraws, uMask, {uItem, i, uLod, 0, 0});
      }
    }
  };
  // Slant draws: the slant renderable's two sub-meshes.
  auto slants = [&] {
    for (uint32_t uItem : result.vecVisibleSlants) {
      const zoned::ShapeInstance& instance = g.m_vecSlantCollections[uItem >> 18].at(uItem & 0x3FFFF);
      if (!instance.pRenderable) continue;
      for (uint32_t i = 0; i < 2; ++i) {
        const uint64_t uMask = zoned::subMeshQueueMask(*instance.pRenderable, 0, i) & uQueueMask;
        if (uMask != 0) addToQueues(result.vecSlantDraws, uMask, {uItem, i, 0, 0, 0});
      }
    }
  };
  // Each of the three appends to its own draw list, so they need no lock.
  concurrency::parallelInvoke(blocks, parts, slants);
}

// Passes the block draws on to the render queues; part and slant draws stay in the result. The
// items point at the vertex arrays inside the group, so they hold only until those lists next
// change.
void PortalShapeRenderSystem::fillBlockQueues(const zoned::ViewResult& result, rend::RenderQueueSet& set) {
  const ShapeRendering* pShapes = g_rigworkShapeRendering;
  if (!pShapes) return;
  rend::ShapeJobItems& items = set.shapeItems;
  for (const zoned::ShapeDraw& draw : result.vecBlockDraws) {
    const uint32_t uZone = draw.uVisibleItem >> 18, uIndex = draw.uVisibleItem & 0x3FFFF;
    if (draw.uQueue >= rend::kRenderQueueCount || uZone >= m_group.m_vecBlockCollections.size() ||
        uIndex >= m_group.m_vecBlockCollections[uZone].m_uCount || draw.uSubMesh >= 16)
      continue;
    const BlockVertexArray& vertices =
        m_group.m_vecBlockCollections[uZone].m_vecSubMeshes[uIndex][draw.uSubMesh];
    // Taken before the push, so it is the index the new item will get. If the push fails, no
    // record is written that would name a missing item.
    const uint32_t uItem = items.vecBlocks.size();
    if (!items.vecBlocks.pushBack({pShapes->m_vecBlockRenderables[draw.uSubMesh], &vertices})) continue;
    rend::ShapeQueueStreams& streams = set.writeBucket(draw.uQueue).shapes;
    streams.uBlockVertexTotal += vertices.m_uCount;
    streams.vecBlockRecords.pushBack({draw.uSortKey, uItem, 0});
  }
}

void PortalShapeRenderSystem::update(rend::BoneBuffer&, std::vector<rend::CellRebuildRecord>& vecRebuild) {
  // Must come before prepareFrame, which fills the buffer anew and hands out its offsets.
  m_skinning.reset();
  prepareFrame(m_skinning, vecRebuild);
}

void PortalShapeRenderSystem::collect(const rend::CullingJob& job, uint32_t, rend::RenderQueueSet& output) {
  // Jobs may be collected at the same time on several threads: each keeps its own result.
  thread_local zoned::ViewResult t_result;
  // Needed before every job, because the walk asserts that the tree and portal pointers are null
  // and the zone lists empty.
  t_result.reset();
  collect(job.cullFrustum, job.renderQueueMask & m_uRenderSystemMask, t_result, job.cullFlags);
  fillBlockQueues(t_result, output);
  fillCullingData(t_result, output);
}

// Copies the zones, openings and frusta of a view into the queue set, and raises the revision only
// when the contents differ from the last ones written there. Readers can thus keep what they made
// from them while the revision stays the same.
void PortalShapeRenderSystem::fillCullingData(const zoned::ViewResult& result, rend::RenderQueueSet& set) {
  if (!result.pZoneTree || !result.pPortalSets || result.uZoneCount == 0) return;
  // The smallest of the three counts, so that neither the tree nor the portal sets are read past
  // their end.
  const uint32_t uCount = std::min(
      {result.uZoneCount, uint32_t(result.pZoneTree->vecZones.size()), uint32_t(result.pPortalSets->size())});
  rend::PortalCullingData& c = set.culling;
  // Grown, never shrunk: the portals' target lists keep their storage from view to view.
  if (c.vecGroups.size() < uCount) c.vecGroups.resize(uCount);
  if (c.vecPortals.size() < uCount) c.vecPortals.resize(uCount);
  if (c.vecViewVolumes.size() < uCount) c.vecViewVolumes.resize(uCount);
  uint64_t uHash = 0xcbf29ce484222325ull;
  // Works on raw bytes: padding inside a hashed struct would count too and could change the hash
  // without any change of content.
  auto mix = [&uHash](const void* pData, size_t uBytes) {
    const auto* p = static_cast<const uint8_t*>(pData);
    for (size_t i = 0; i < uBytes; ++i)
      uHash = (uHash ^ p[i]) * 0x100000001b3ull;
  };
  mix(&uCount, sizeof uCount);
  for (uint32_t z = 0; z < uCount; ++z) {
    const Zone& zone = result.pZoneTree->vecZones[z];
    rend::PortalCullingData::Group& group = c.vecGroups[z];
    for (int a = 0; a < 3; ++a) {
      group.arrMin[a] = zone.min[a];
      group.arrMax[a] = zone.max[a];
    }
    mix(&group, sizeof group);
    const ZonePortalSet& from = (*result.pPortalSets)[z];
    rend::PortalCullingData::GroupPortals& to = c.vecPortals[z];
    to.uCount = std::min<uint32_t>(from.uCount, uint32_t(from.arrPortals.size()));
    mix(&to.uCount, sizeof to.uCount);
    for (uint32_t p = 0; p < to.uCount; ++p) {
      const ZonePortalOpening& opening = from.arrPortals[p];
      rend::PortalCullingData::Portal& portal = to.arrPortals[p];
      portal.vecTargets.assign(opening.vecTargets.begin(), opening.vecTargets.end());
      portal.arrCorners = opening.vecVertices;
      portal.plane = opening.plane;
      portal.bNarrowing = opening.bNarrows;
      mix(portal.vecTargets.data(), portal.vecTargets.size() * sizeof(uint32_t));
      mix(portal.arrCorners.data(), sizeof portal.arrCorners);
      mix(&portal.plane, sizeof portal.plane);
      mix(&portal.bNarrowing, sizeof portal.bNarrowing);
    }
    std::vector<rend::PortalCullingData::ViewVolume>& vecVolumes = c.vecViewVolumes[z];
    vecVolumes.clear();
    if (z < result.vecVisibleZones.size())
      for (const zoned::FrustumPlanes& planes : result.vecVisibleZones[z])
        vecVolumes.push_back(planes);
    // The count is hashed ahead of the volumes, so the same volumes divided differently among the
    // zones give another hash.
    const uint32_t uVolumes = uint32_t(vecVolumes.size());
    mix(&uVolumes, sizeof uVolumes);
    mix(vecVolumes.data(), vecVolumes.size() * sizeof(rend::PortalCullingData::ViewVolume));
  }
  // The storage never shrinks, so an earlier view with more zones may have left volumes here.
  // Groups and portals past the end are not cleared; uGroupCount tells how many are valid.
  for (uint32_t z = uCount; z < uint32_t(c.vecViewVolumes.size()); ++z)
    c.vecViewVolumes[z].clear();
  c.uGroupCount = uCount;
  // Revision 0 means nothing was written yet, so the first write raises it even if the hash
  // happens to match the stored one.
  if (uHash != set.uCullingHash || c.uRevision == 0) {
    set.uCullingHash = uHash;
    ++c.uRevision;
  }
  set.bCullingWritten = true;
}

// Reports no hit for every cone, and still sets the distance, to the largest float, so that the
// caller finds a defined value.
bool PortalShapeRenderSystem::queryCone(const rend::LightCone&, float& fOutDistance) {
  // The group holds bodies that do not move.
  fOutDistance = 3.4028235e38f;
  return false;
}
