/*
 * Converts a triangle mesh into weighted cells in three stages. Triangles are moved to world space
 * and tested against the unit cells near them, which collects a 64-bit mask of sub-samples per
 * touched cell. The masks become surface weights in a dense grid, where a flood from outside tells
 * the enclosed cells from the open ones, and the filled grid may then be blurred. Cells are
 * centred on whole coordinates, so cell 2 spans 1.5 to 2.5. A cancelled stage returns an empty
 * result, and voxelize checks the flag again after each to tell that from a mesh without cells.
 */
#include "PlotsmithCommon/Voxelizer.h"

#include "PlotsmithCommon/EditorTables.h"
#include "core/Assert.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

#include <glm/geometric.hpp>
#include <glm/vec4.hpp>

namespace plotsmith {

namespace {

bool isSet(const Voxelizer::CancelFlag* pCancel) {
  return pCancel && pCancel->load(std::memory_order_relaxed);
}

float outward(float c) { return c >= 0.0f ? c + 0.5f : c - 0.5f; }

// Projections of the three vertices on the axis against the box's radius on it.
bool separatedOn(const glm::vec3& vAxis, const glm::vec3& vHalf, const glm::vec3& v0, const glm::vec3& v1,
                 const glm::vec3& v2) {
  // The box is centred on the origin, so its projection is -fRad to fRad. Touching does not
  // separate. A zero axis, from an edge parallel to a box axis, projects everything to 0 and so
  // separates nothing.
  const float p0 = glm::dot(vAxis, v0), p1 = glm::dot(vAxis, v1), p2 = glm::dot(vAxis, v2);
  const float fMin = std::min({p0, p1, p2}), fMax = std::max({p0, p1, p2});
  const float fRad = vHalf.x * std::abs(vAxis.x) + vHalf.y * std::abs(vAxis.y) + vHalf.z * std::abs(vAxis.z);
  return fMin > fRad || fMax < -fRad;
}

// One cell of margin around the box of cells [vLow, vHigh] on every side: the flood fill starts
// in a corner that must be outside the mesh, and reaches around it from every side (a bowl whose
// rim lies on the last layer of the bounds would otherwise be filled solid).
Voxelizer::Grid makeGrid(glm::ivec3 vLow, glm::ivec3 vHigh) {
  Voxelizer::Grid grid;
  // Cells 2 to 5 give origin 1 and size 5 - 2 + 3 = 6, which covers 1 to 6.
  grid.vOrigin = vLow - glm::ivec3(1);
  grid.vSize = vHigh - vLow + glm::ivec3(3);
  grid.vecValues.assign(size_t(grid.vSize.x) * size_t(grid.vSize.y) * size_t(grid.vSize.z), 0.0f);
  return grid;
}

// Marks every zero cell reachable from the grid's first cell through faces -1; false when the
// cancel flag was seen.
bool floodOutside(Voxelizer::Grid& grid, const Voxelizer::CancelFlag* pCancel) {
  std::vector<glm::ivec3> vecOpen;
  vecOpen.emplace_back(0, 0, 0);
  grid.vecValues[0] = -1.0f;
  static constexpr glm::ivec3 kSteps[6] = {{0, 0, 1},  {0, 0, -1}, {0, 1, 0},
                                           {0, -1, 0}, {1, 0, 0},  {-1, 0, 0}};
  while (!vecOpen.empty()) {
    if (isSet(pCancel)) return false;
    const glm::ivec3 v = vecOpen.back();
    vecOpen.pop_back();
    for (const glm::ivec3& step : kSteps) {
      const glm::ivec3 n = v + step;
      if (n.x < 0 || n.y < 0 || n.z < 0 || n.x >= grid.vSize.x || n.y >= grid.vSize.y || n.z >= grid.vSize.z)
        continue;
      float& fValue = grid.vecValues[grid.index(n.x, n.y, n.z)];
      if (fValue != 0.0f) continue;
      // Marked when pushed, not when popped, so that a cell enters the stack once. Surface cells
      // are above 0 and stop the flood; stepping through faces alone keeps it from slipping
      // between cells that meet at an edge.
      fValue = -1.0f;
      vecOpen.push_back(n);
    }
  }
  return true;
}

} // namespace

size_t Voxelizer::CellKeyHash::operator()(const CellKey& k) const noexcept {
  uint64_t h = uint32_t(k.x) * 0x9E3779B97F4A7C15ull;
  h ^= (uint64_t(uint32_t(k.y)) + 0x7F4A7C15ull + (h << 6) + (h >> 2)) * 0xC2B2AE3D27D4EB4Full;
  h ^= (uint64_t(uint32_t(k.z)) + 0x165667B1ull + (h << 6) + (h >> 2)) * 0x94D049BB133111EBull;
  return size_t(h ^ (h >> 31));
}

// Picks the box corners lying furthest against and furthest along the normal, relative to the
// plane's vertex. The plane meets the box when the first is not in front and the second not
// behind; touching counts as overlap. The normal need not have unit length, as just the signs are
// used.
bool Voxelizer::planeBoxOverlap(const glm::vec3& vNormal, const glm::vec3& vVertex, const glm::vec3& vHalf) {
  glm::vec3 vMin, vMax;
  for (int k = 0; k < 3; ++k) {
    if (vNormal[k] > 0.0f) {
      vMin[k] = -vHalf[k] - vVertex[k];
      vMax[k] = vHalf[k] - vVertex[k];
    } else {
      vMin[k] = vHalf[k] - vVertex[k];
      vMax[k] = -vHalf[k] - vVertex[k];
    }
  }
  if (glm::dot(vNormal, vMin) > 0.0f) return false;
  return glm::dot(vNormal, vMax) >= 0.0f;
}

// Moves the triangle so that the box is centred on the origin, then tries nine edge cross
// products, three box axes and the triangle's plane. One separating axis is enough to reject, and
// overlap is what remains when none is found.
bool Voxelizer::triBoxOverlap(const glm::vec3& vCentre, const glm::vec3& vHalf, const Triangle& tri) {
  const glm::vec3 v0 = tri[0] - vCentre, v1 = tri[1] - vCentre, v2 = tri[2] - vCentre;
  const glm::vec3 edges[3] = {v1 - v0, v2 - v1, v0 - v2};
  static constexpr glm::vec3 kAxes[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  for (const glm::vec3& e : edges)
    for (const glm::vec3& a : kAxes)
      if (separatedOn(glm::cross(a, e), vHalf, v0, v1, v2)) return false;
  for (int k = 0; k < 3; ++k) {
    if (std::min({v0[k], v1[k], v2[k]}) > vHalf[k]) return false;
    if (std::max({v0[k], v1[k], v2[k]}) < -vHalf[k]) return false;
  }
  return planeBoxOverlap(glm::cross(edges[0], edges[1]), v0, vHalf);
}

Voxelizer::SurfaceMap Voxelizer::voxelizeTriangles(const std::vector<glm::vec3>& vecWorld,
                                                   const CancelFlag* pCancel) {
  SurfaceMap map;
  const glm::vec3 vHalf(0.5f);
  for (size_t t = 0; t + 2 < vecWorld.size(); t += 3) {
    const glm::vec3 &p = vecWorld[t], &q = vecWorld[t + 1], &r = vecWorld[t + 2];
    const glm::vec3 c = glm::cross(r - p, q - p);
    const double dLength = std::sqrt(double(c.x) * c.x + double(c.y) * c.y + double(c.z) * c.z);
    // Half the cross product's length is the triangle's area. Slivers are skipped because
    // normalising a zero normal below would give NaN.
    if (float(0.5 * dLength) < 1e-7f) continue;
    const glm::vec3 vLow = glm::min(p, glm::min(q, r)), vHigh = glm::max(p, glm::max(q, r));
    glm::ivec3 vFirst, vLast;
    for (int k = 0; k < 3; ++k) {
      // A triangle from 2.3 to 4.1 on an axis gives floor(2.8) = 2 and ceil(4.6) = 5. Cell 5
      // starts at 4.5 and is an extra candidate that triBoxOverlap rejects.
      vFirst[k] = int32_t(std::floor(outward(vLow[k])));
      vLast[k] = int32_t(std::ceil(outward(vHigh[k])));
    }
    const Triangle tri = {p, q, r};
    const glm::vec3 vCentroid = (p + q + r) * (1.0f / 3.0f);
    const glm::vec3 vNormal = glm::normalize(glm::cross(p - q, p - r));
    for (int32_t x = vFirst.x; x <= vLast.x; ++x) {
      for (int32_t y = vFirst.y; y <= vLast.y; ++y) {
        for (int32_t z = vFirst.z; z <= vLast.z; ++z) {
          if (isSet(pCancel)) return {};
          const glm::vec3 vCell{float(x), float(y), float(z)};
          if (!triBoxOverlap(vCell, vHalf, tri)) continue;
          // Creates the entry even if no bit gets set below: a touched cell lying wholly behind
          // its triangles has mask 0 and full weight.
          uint64_t& uMask = map[CellKey{x, y, z}];
          // Four sub-samples per axis, counted on an integer so that large coordinates still give four.
          for (int ix = 0; ix < 4; ++ix) {
            for (int iy = 0; iy < 4; ++iy) {
              for (int iz = 0; iz < 4; ++iz) {
                const glm::vec3 s = vCell - vHalf + glm::vec3(float(ix), float(iy), float(iz)) * 0.3333f;
                // True for a sub-sample more than 0.05 in front of the triangle's plane; nearer
                // ones count as behind. Bits from several triangles add up, so one triangle is
                // enough to exclude a sub-sample. Indices 1, 2, 3 set bit 16 + 8 + 3 = 27.
                if (glm::dot(vNormal, vCentroid - s) < -0.05f)
                  uMask |= uint64_t(1) << (16 * ix + 4 * iy + iz);
              }
            }
          }
        }
      }
    }
  }
  return map;
}

// The kernel needs an odd length: five weights give offsets -2 to 2. Each pass reads current and
// writes next, and the swap hands its result to the following axis. Cells that are 0 in the input
// are never written, so both buffers keep them at 0 and smoothing cannot widen the mesh. Weights
// are not rescaled at the border, so cells there get lighter.
Voxelizer::Grid Voxelizer::blur(const Grid& grid, const std::vector<float>& vecKernel) {
  const int iHalf = int(vecKernel.size() / 2);
  Grid current = grid;
  Grid next = grid;
  for (int iAxis = 0; iAxis < 3; ++iAxis) {
    for (int x = 0; x < grid.vSize.x; ++x) {
      for (int y = 0; y < grid.vSize.y; ++y) {
        for (int z = 0; z < grid.vSize.z; ++z) {
          const size_t uIndex = grid.index(x, y, z);
          if (grid.vecValues[uIndex] == 0.0f) continue;
          float fSum = 0.0f;
          for (int t = -iHalf; t <= iHalf; ++t) {
            glm::ivec3 n(x, y, z);
            n[iAxis] += t;
            if (n[iAxis] < 0 || n[iAxis] >= grid.vSize[iAxis]) continue;
            fSum += vecKernel[size_t(t + iHalf)] * current.vecValues[grid.index(n.x, n.y, n.z)];
          }
          next.vecValues[uIndex] = fSum;
        }
      }
    }
    std::swap(current, next);
  }
  return current;
}

std::vector<VoxelSample> Voxelizer::fillAndBlur(const std::vector<VoxelSample>& vecSurface,
                                                const Aabb& worldBounds, int32_t iBlurMode,
                                                const CancelFlag* pCancel) {
  // Must come first: without samples the limits below would keep their extreme starting values and
  // give no usable grid size.
  if (vecSurface.empty()) return {};
  glm::ivec3 vLow(std::numeric_limits<int32_t>::max()), vHigh(std::numeric_limits<int32_t>::min());
  for (const VoxelSample& s : vecSurface) {
    vLow = glm::min(vLow, glm::ivec3(s.x, s.y, s.z));
    vHigh = glm::max(vHigh, glm::ivec3(s.x, s.y, s.z));
  }
  if (worldBounds.m_uState == Aabb::Finite) {
    for (int k = 0; k < 3; ++k) {
      vLow[k] = std::min(vLow[k], int32_t(std::floor(worldBounds.m_min[k])));
      vHigh[k] = std::max(vHigh[k], int32_t(std::ceil(worldBounds.m_max[k])));
    }
  }
  Grid grid = makeGrid(vLow, vHigh);
  for (const VoxelSample& s : vecSurface) {
    const glm::ivec3 v = glm::ivec3(s.x, s.y, s.z) - grid.vOrigin;
    // A cell with its whole mask set arrives with weight 0, which the flood would take for open
    // space and leak through; 1/64 keeps it a wall.
    grid.vecValues[grid.index(v.x, v.y, v.z)] = std::clamp(s.fWeight, 1.0f / 64.0f, 1.0f);
  }
  if (!floodOutside(grid, pCancel)) return {};
  // Zero cells the flood did not reach are enclosed and become solid, outside marks go back to 0,
  // and surface weights stay.
  for (float& fValue : grid.vecValues)
    fValue = fValue == 0.0f ? 1.0f : (fValue < 0.0f ? 0.0f : fValue);

  if (iBlurMode > 0) {
    size_t uKernel = size_t(iBlurMode);
    if (uKernel >= g_vecBlurWeights.size()) {
      RW_ASSERT_TEXT("id < details::s_kernels.size() && \"\"");
      uKernel = 0;
    }
    if (uKernel > 0) grid = blur(grid, g_vecBlurWeights[uKernel]);
  }

  std::vector<VoxelSample> vecOut;
  // x outermost and z innermost gives voxelKeyLess order, which the merges in VoxelTask rely on.
  for (int x = 0; x < grid.vSize.x; ++x) {
    if (isSet(pCancel)) return {};
    for (int y = 0; y < grid.vSize.y; ++y) {
      for (int z = 0; z < grid.vSize.z; ++z) {
        const float fValue = grid.vecValues[grid.index(x, y, z)];
        if (!(fValue > 0.0f)) continue;
        const glm::ivec3 v = glm::ivec3(x, y, z) + grid.vOrigin;
        vecOut.push_back(VoxelSample{int16_t(v.x), int16_t(v.y), int16_t(v.z), 0, fValue});
      }
    }
  }
  return vecOut;
}

std::vector<VoxelSample> Voxelizer::voxelize(const std::vector<float>& vecVertices, Aabb worldBounds,
                                             const glm::mat4& mTransform, int32_t iBlurMode,
                                             const CancelFlag* pCancel) {
  std::vector<glm::vec3> vecWorld;
  vecWorld.reserve(vecVertices.size() / 3);
  for (size_t i = 0; i + 2 < vecVertices.size(); i += 3)
    vecWorld.emplace_back(mTransform *
                          glm::vec4(vecVertices[i], vecVertices[i + 1], vecVertices[i + 2], 1.0f));
  vecWorld.resize(vecWorld.size() - vecWorld.size() % 3);

  const SurfaceMap map = voxelizeTriangles(vecWorld, pCancel);
  if (isSet(pCancel)) return {};
  std::vector<VoxelSample> vecSurface;
  vecSurface.reserve(map.size());
  for (const auto& [key, uMask] : map) {
    // Clear bits are the sub-samples behind the touching triangles: 16 set bits give 48 / 64 =
    // 0.75.
    const float fWeight = float(64 - std::popcount(uMask)) / 64.0f;
    vecSurface.push_back(VoxelSample{int16_t(key.x), int16_t(key.y), int16_t(key.z), 0, fWeight});
  }
  std::sort(vecSurface.begin(), vecSurface.end(), voxelKeyLess);
  std::vector<VoxelSample> vecOut = fillAndBlur(vecSurface, worldBounds, iBlurMode, pCancel);
  if (isSet(pCancel)) return {};
  return vecOut;
}

} // namespace plotsmith
