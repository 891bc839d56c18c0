/*
 * Turns a body's recorded child shapes into merged children of a Bullet compound, working in whole
 * grid cells. addShape reduces a shape to a cell box plus a record whose key says what it may
 * merge with; build sorts the boxes, splits them into groups by key and chunk, and lets each group
 * merge on its own. Within a group a box grows over cells the group's items cover, takes a pooled
 * shape of the grown size and marks its cells, so later boxes lying wholly inside it are dropped.
 * Only the last loop of build adds to the compound and the handle list. Boxes are grown in place,
 * so the recorded sizes do not survive a build.
 */
#include "body/BodyPhysicsProxyOptimizer.h"

#include "body/Shape.h"
#include "core/Assert.h"
#include "core/Log.h"
#include "core/memory/MemoryManager.h"
#include "platform/concurrency/Parallel.h"

#include <BulletCollision/CollisionShapes/btCompoundShape.h>
#include <xxhash.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>

namespace {

// A cell is 0.25 units wide in body space and growth moves only the upper face, so each added cell
// shifts the centre by half a cell: 3 added cells move it by 0.375.
constexpr float kHalfCell = 0.125f;

btVector3 toBt(const Vec3i& v) { return btVector3(btScalar(v.x), btScalar(v.y), btScalar(v.z)); }

// Columns x, z x x, z.
btMatrix3x3 rotationOf(const Vec3i& zAxis, const Vec3i& xAxis) {
  // The matrix constructor takes rows, so each triple below holds one component of all three axes.
  // The result is a rotation only for perpendicular unit axes, which addShape checks first.
  const btVector3 z = toBt(zAxis), x = toBt(xAxis), y = z.cross(x);
  return btMatrix3x3(x.x(), y.x(), z.x(), x.y(), y.y(), z.y(), x.z(), y.z(), z.z());
}

Vec3i roundToInt(const btVector3& v) {
  return Vec3i(int32_t(std::lround(v.x())), int32_t(std::lround(v.y())), int32_t(std::lround(v.z())));
}

// The sign is dropped, so directions +x and -x both give axis 0 and shapes turned end to end can
// still share a key. Ties go to the lower axis, and a zero vector gives 0.
int largestAxis(const btVector3& v) {
  const btVector3 a = v.absolute();
  return a.x() >= a.y() && a.x() >= a.z() ? 0 : (a.y() >= a.z() ? 1 : 2);
}

// Codes 0 to 2 are the positive axes and 3 to 5 the negative ones, so code 4 is (0, -1, 0); a code
// outside that range gives the zero vector.
btVector3 axisCodeToVector(int32_t iCode) {
  static const btVector3 s_arr[6] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {-1, 0, 0}, {0, -1, 0}, {0, 0, -1}};
  return iCode >= 0 && iCode < 6 ? s_arr[iCode] : btVector3(0, 0, 0);
}

Vec3i minOf(const Vec3i& a, const Vec3i& b) {
  return Vec3i(std::min(a.x, b.x), std::min(a.y, b.y), std::min(a.z, b.z));
}
Vec3i maxOf(const Vec3i& a, const Vec3i& b) {
  return Vec3i(std::max(a.x, b.x), std::max(a.y, b.y), std::max(a.z, b.z));
}

// With integer components an absolute sum of 1 leaves exactly one component at 1 or -1 and the
// others at 0.
bool isUnitAxis(const Vec3i& v) { return std::abs(v.x) + std::abs(v.y) + std::abs(v.z) == 1; }

// Hashes the raw bytes, so two floats match only when they are bit for bit equal. Passing the
// previous hash as the seed chains several fields into one key, which makes the order of the calls
// part of the key.
template <typename T> uint64_t hashOf(const T& value, uint64_t uSeed) {
  return XXH3_64bits_withSeed(&value, sizeof(T), uSeed);
}
uint64_t hashOf(const Vec3i& v, uint64_t uSeed) {
  const int32_t arr[3] = {v.x, v.y, v.z};
  return XXH3_64bits_withSeed(arr, sizeof(arr), uSeed);
}

} // namespace

// The compound and the handle list are held by reference and written in build, so both must
// outlive it.
BodyPhysicsProxyOptimizer::BodyPhysicsProxyOptimizer(btCompoundShape& compound,
                                                     std::vector<PooledCollisionShape>& vecHandles,
                                                     const Vec3i& boundsMin, const Vec3i& boundsMax)
    : m_compound(compound), m_vecHandles(vecHandles), m_boundsMin(boundsMin), m_boundsMax(boundsMax) {}

bool BodyPhysicsProxyOptimizer::addShape(const Shape& shape, const Vec3i& pos, const Vec3i& zAxis,
                                         const Vec3i& xAxis, const btTransform& compoundTransform) {
  // Later steps rely on grid-aligned axes: a rotated size then stays a whole number of cells and a
  // box stays a box.
  if (!isUnitAxis(zAxis) || !isUnitAxis(xAxis) || toBt(zAxis).dot(toBt(xAxis)) != 0) return false;
  const btMatrix3x3 rotation = rotationOf(zAxis, xAxis);
  // Components turn negative where a shape axis points down a grid axis, so the minimum and
  // maximum with zero below restore an ordered box. Size (2, 1, 1) with x axis (-1, 0, 0) and z
  // axis (0, 0, 1) becomes (-2, -1, 1); at position (5, 5, 0) the box is (3, 4, 0) to (5, 5, 1).
  const Vec3i rotated = roundToInt(rotation * toBt(shape.getSizeInCells()));
  CellBox cell;
  // build sorts the boxes but not the records, so each box carries the index of its record.
  cell.uRecord = uint32_t(m_vecRecords.size());
  cell.min = pos + minOf(Vec3i(0, 0, 0), rotated);
  cell.max = pos + maxOf(Vec3i(0, 0, 0), rotated);

  ShapeRecord record;
  record.iType = shape.getCollisionShapeType();
  // A box's key stays at this type hash, so boxes of different sizes can merge with each other.
  record.uKey = XXH3_64bits(&record.iType, sizeof(record.iType));
  // The child's centre in the compound, with the child's own rotation taken out.
  const Vec3& centre = shape.getLocalCenter();
  const btVector3 centreInBody = toBt(pos) * 0.25f + rotation * btVector3(centre.x, centre.y, centre.z);
  // Only the compound's basis is kept here, so a growth offset measured along the body's grid axes
  // can be multiplied on directly. The shape's own rotation is kept apart for the wedge, which
  // needs it back.
  record.transform = btTransform(compoundTransform.getBasis(), compoundTransform * centreInBody);
  record.ownRotation = rotation;

  switch (record.iType) {
  case CollisionShapeType_Box:
    break;
  case CollisionShapeType_Cylinder: {
    const auto& cylinder = static_cast<const CylinderShape&>(shape);
    record.fParam0 = cylinder.getRadius();
    record.fParam1 = cylinder.getMargin();
    record.iAxis = largestAxis(rotation * axisCodeToVector(std::clamp(cylinder.getAxis(), 0, 2)));
    // Across its axis the cylinder is reduced to the one cell at its lower corner. Cylinders then
    // merge only when those corners line up; with full cross-sections, shifted neighbours could
    // pass as a continuous row.
    for (int i = 0; i < 3; ++i)
      if (i != record.iAxis) cell.max[i] = cell.min[i] + 1;
    record.uKey = hashOf(record.fParam1, record.uKey);
    record.uKey = hashOf(record.fParam0, record.uKey);
    record.uKey = hashOf(record.iAxis, record.uKey);
    break;
  }
  case CollisionShapeType_Slant: {
    const auto& slant = static_cast<const SlantShape&>(shape);
    // The local x size is left at 0 because the pooled wedge gets its length from the grown box; y
    // and z are the unchanging cross-section.
    record.slantSize = Vec3i(0, shape.getSizeInCells().y, shape.getSizeInCells().z);
    record.iAxisB = slant.getAxisB();
    record.iAxisA = slant.getAxisA();
    const btVector3 u = -axisCodeToVector(record.iAxisB), v = -axisCodeToVector(record.iAxisA);
    // The extrusion axis is perpendicular to both coded directions. With u = (0, 1, 0) and v = (0,
    // 0, 1) it is (1, 0, 0).
    const btVector3 w = u.cross(v);
    record.iAxis = largestAxis(rotation * w);
    for (int i = 0; i < 3; ++i)
      if (i != record.iAxis) cell.max[i] = cell.min[i] + 1;
    // The length is zeroed out of the key, so wedges of different lengths but equal cross-section
    // can share a group.
    Vec3i section(std::abs(rotated.x), std::abs(rotated.y), std::abs(rotated.z));
    section[record.iAxis] = 0;
    const btMatrix3x3 basis(w.x(), u.x(), v.x(), w.y(), u.y(), v.y(), w.z(), u.z(), v.z());
    // The basis maps (0, 1, 1) to u + v, so this is that diagonal turned into the body's grid. It
    // keeps wedges facing different ways out of one group: (0, 1, 1) and (0, -1, 1) hash
    // differently.
    const btVector3 turned = rotation * basis * btVector3(0, 1, 1);
    const Vec3i orientation(int32_t(turned.x()), int32_t(turned.y()), int32_t(turned.z()));
    record.uKey = hashOf(section, record.uKey);
    record.uKey = hashOf(orientation, record.uKey);
    break;
  }
  default:
    RW_ASSERT_TEXT("!\"Invalid path\"");
    return false;
  }
  m_vecRecords.push_back(record);
  m_vecCells.push_back(cell);
  return true;
}

void BodyPhysicsProxyOptimizer::build() {
  if (m_vecRecords.empty()) return;
  // Growth runs only towards higher coordinates, so boxes with lower corners must come first to
  // absorb the ones after them. The stable sort keeps boxes with the same corner in the order they
  // were added.
  std::stable_sort(m_vecCells.begin(), m_vecCells.end(), [](const CellBox& a, const CellBox& b) {
    if (a.min.x != b.min.x) return a.min.x < b.min.x;
    if (a.min.y != b.min.y) return a.min.y < b.min.y;
    return a.min.z < b.min.z;
  });
  // Groups in the order their first cell comes, so that the compound's children come in the same
  // order on every run.
  std::vector<Group> vecGroups;
  std::unordered_map<uint64_t, size_t> mapGroups;
  for (uint32_t i = 0; i < m_vecCells.size(); ++i) {
    // The chunk comes from the lower corner alone: offsets 0 to 31 from the bounds' minimum fall
    // in chunk 0 and offset 32 in chunk 1. It seeds into the key, so equal shapes in different
    // chunks land in different groups.
    const Vec3i chunk = (m_vecCells[i].min - m_boundsMin) / kChunkCells;
    const uint64_t uKey = hashOf(chunk, m_vecRecords[m_vecCells[i].uRecord].uKey);
    auto [it, bNew] = mapGroups.try_emplace(uKey, vecGroups.size());
    if (bNew) vecGroups.emplace_back();
    vecGroups[it->second].vecItems.push_back(i);
  }
  if (vecGroups.size() == 1) {
    processGroup(vecGroups[0]);
  } else {
    // Each box index belongs to one group, so the workers write to separate boxes and separate
    // Group objects. The pools are called from these workers too. All groups have to be finished
    // when this returns, as the loop below reads their children.
    concurrency::parallelForChunked(0, int64_t(vecGroups.size()), 1, [&](int64_t iFirst, int64_t iLast) {
      for (int64_t i = iFirst; i < iLast; ++i)
        processGroup(vecGroups[size_t(i)]);
    });
  }
  for (Group& group : vecGroups) {
    for (Child& child : group.vecChildren) {
      m_compound.addChildShape(child.transform, child.handle.m_pShape);
      m_vecHandles.push_back(child.handle);
    }
  }
}

void BodyPhysicsProxyOptimizer::processGroup(Group& group) {
  // Coverage must exist before the first cell is processed, since both the skip test and the
  // growth consult it.
  buildCoverage(group);
  for (uint32_t uCell : group.vecItems)
    processCell(group, uCell);
}

void BodyPhysicsProxyOptimizer::buildCoverage(Group& group) const {
  Coverage& coverage = group.coverage;
  Vec3i lo = m_vecCells[group.vecItems.front()].min, hi = m_vecCells[group.vecItems.front()].max;
  for (uint32_t uIndex : group.vecItems) {
    lo = minOf(lo, m_vecCells[uIndex].min);
    hi = maxOf(hi, m_vecCells[uIndex].max);
  }
  const Vec3i size = hi - lo;
  // Returning early leaves bBuilt false, which sends the coverage questions to isCovered instead.
  if (size.x <= 0 || size.y <= 0 || size.z <= 0) return;
  // Looking box by box costs about the square of the item count; the sums cost the bounds' cells.
  const uint64_t uCells = uint64_t(size.x) * uint64_t(size.y) * uint64_t(size.z);
  const uint64_t uItems = group.vecItems.size();
  // Ten items, for example, get the tables only if their bounds hold at most 100 cells.
  if (uCells > kMaxCoverageCells || uCells > uItems * uItems) return;
  coverage.origin = lo;
  coverage.size = size;
  const size_t uSx = size_t(size.x), uSy = size_t(size.y), uSz = size_t(size.z);
  std::vector<uint8_t>& vecCovered = coverage.vecUsed; // the covered flags first, then cleared
  vecCovered.assign(uSx * uSy * uSz, 0);
  for (uint32_t uIndex : group.vecItems) {
    const CellBox& item = m_vecCells[uIndex];
    const Vec3i a = item.min - lo, b = item.max - lo;
    // Rows run along x, so each is one memset. Overlapping items set the same flags again, so a
    // shared cell counts once in the sums.
    for (int32_t z = a.z; z < b.z; ++z)
      for (int32_t y = a.y; y < b.y; ++y)
        std::memset(&vecCovered[(size_t(z) * uSy + size_t(y)) * uSx + size_t(a.x)], 1, size_t(b.x - a.x));
  }
  const size_t uPx = uSx + 1, uPy = uSy + 1;
  // The extra layer at index 0 of each axis stays zero, so the recurrence below needs no special
  // case at the borders.
  coverage.vecSums.assign(uPx * uPy * (uSz + 1), 0);
  uint32_t* pSums = coverage.vecSums.data();
  auto at = [&](size_t x, size_t y, size_t z) -> uint32_t& { return pSums[(z * uPy + y) * uPx + x]; };
  // Each corner adds its own cell to the three neighbouring sums, takes off the three overlaps
  // counted twice and puts back the one removed too often. The ascending loops ensure those seven
  // earlier sums are ready.
  for (size_t z = 0; z < uSz; ++z)
    for (size_t y = 0; y < uSy; ++y)
      for (size_t x = 0; x < uSx; ++x)
        at(x + 1, y + 1, z + 1) = uint32_t(vecCovered[(z * uSy + y) * uSx + x]) + at(x, y + 1, z + 1) +
                                  at(x + 1, y, z + 1) + at(x + 1, y + 1, z) - at(x, y, z + 1) -
                                  at(x, y + 1, z) - at(x + 1, y, z) + at(x, y, z);
  std::fill(vecCovered.begin(), vecCovered.end(), uint8_t(0));
  coverage.bBuilt = true;
}

namespace {

// The checks every coverage question starts with: an empty box is covered, and a box of more
// cells than a thread's scratch buffer holds is never merged into.
enum class Precheck { Covered, Refused, Ask };
// Mirrors the limits in isCovered, so a box that is empty or too large gets the same answer
// whether or not the tables were built.
Precheck precheck(const Vec3i& extent) {
  if (extent.x <= 0 || extent.y <= 0 || extent.z <= 0) return Precheck::Covered;
  if (uint64_t(extent.x) * uint64_t(extent.y) * uint64_t(extent.z) >
      MemoryManager::kThreadScratchBufferSize) {
    RW_ASSERT_TEXT("iCount * sizeof( bool ) <= UTempBufferSize");
    return Precheck::Refused;
  }
  return Precheck::Ask;
}

bool inside(const Vec3i& min, const Vec3i& max, const Vec3i& origin, const Vec3i& size) {
  const Vec3i end = origin + size;
  return min.x >= origin.x && min.y >= origin.y && min.z >= origin.z && max.x <= end.x && max.y <= end.y &&
         max.z <= end.z;
}

} // namespace

bool BodyPhysicsProxyOptimizer::isCoveredByItems(const Group& group, const Vec3i& min,
                                                 const Vec3i& max) const {
  const Coverage& coverage = group.coverage;
  if (!coverage.bBuilt) return isCovered(min, max, group.vecItems);
  const Vec3i extent = max - min;
  const Precheck eCheck = precheck(extent);
  if (eCheck != Precheck::Ask) return eCheck == Precheck::Covered;
  // The items cover nothing outside their bounds.
  if (!inside(min, max, coverage.origin, coverage.size)) return false;
  const size_t uPx = size_t(coverage.size.x) + 1, uPy = size_t(coverage.size.y) + 1;
  const uint32_t* pSums = coverage.vecSums.data();
  auto at = [&](int32_t x, int32_t y, int32_t z) {
    return int64_t(pSums[(size_t(z - coverage.origin.z) * uPy + size_t(y - coverage.origin.y)) * uPx +
                         size_t(x - coverage.origin.x)]);
  };
  // Inclusion and exclusion over the box's eight corners gives the number of covered cells in it,
  // and the box is covered when that equals its volume. Along a single axis this is sum(max) -
  // sum(min): with cells 0 to 3 covered, the range 1 to 3 gives 3 - 1 = 2, its full length.
  const int64_t iCovered = at(max.x, max.y, max.z) - at(min.x, max.y, max.z) - at(max.x, min.y, max.z) -
                           at(max.x, max.y, min.z) + at(min.x, min.y, max.z) + at(min.x, max.y, min.z) +
                           at(max.x, min.y, min.z) - at(min.x, min.y, min.z);
  return iCovered == int64_t(extent.x) * int64_t(extent.y) * int64_t(extent.z);
}

bool BodyPhysicsProxyOptimizer::isCoveredByUsed(const Group& group, const Vec3i& min,
                                                const Vec3i& max) const {
  const Coverage& coverage = group.coverage;
  if (!coverage.bBuilt) return isCovered(min, max, group.vecUsed);
  const Precheck eCheck = precheck(max - min);
  if (eCheck != Precheck::Ask) return eCheck == Precheck::Covered;
  // Merged boxes lie within what the items cover.
  if (!inside(min, max, coverage.origin, coverage.size)) return false;
  const size_t uSx = size_t(coverage.size.x), uSy = size_t(coverage.size.y);
  // Flags are scanned one by one because they change after each merged box, which would make
  // running sums stale.
  for (int32_t z = min.z; z < max.z; ++z)
    for (int32_t y = min.y; y < max.y; ++y) {
      const uint8_t* pRow =
          &coverage.vecUsed[(size_t(z - coverage.origin.z) * uSy + size_t(y - coverage.origin.y)) * uSx +
                            size_t(min.x - coverage.origin.x)];
      for (int32_t x = 0; x < max.x - min.x; ++x)
        if (!pRow[x]) return false;
    }
  return true;
}

void BodyPhysicsProxyOptimizer::processCell(Group& group, uint32_t uCell) {
  CellBox& box = m_vecCells[uCell];
  // Only a box wholly inside the merged ones is skipped. A partly covered one still gets its own
  // child, so children may overlap.
  if (isCoveredByUsed(group, box.min, box.max)) return;
  const ShapeRecord& record = m_vecRecords[box.uRecord];
  btVector3 offset(0, 0, 0);
  PooledCollisionShape handle;
  btTransform transform;
  ShapeCollisionManager* pPools = g_rigworkShapeCollisionManager;
  if (!pPools) return;
  switch (record.iType) {
  case CollisionShapeType_Box:
    // Growing x, then y, then z builds a row, then a sheet, then a block, as each later slab spans
    // the extent already reached. A 4 by 4 sheet of unit boxes becomes one child.
    for (int iAxis = 0; iAxis < 3; ++iAxis)
      grow(group, box, iAxis, offset);
    handle = pPools->acquireBox(box.max - box.min);
    transform = record.transform * btTransform(btMatrix3x3::getIdentity(), offset);
    break;
  case CollisionShapeType_Cylinder: {
    grow(group, box, record.iAxis, offset);
    const float fLength = float(box.max[record.iAxis] - box.min[record.iAxis]);
    // The axis is already a grid axis of the body, so the transform needs no rotation of the
    // cylinder's own.
    handle = pPools->acquireCylinder(record.fParam0, fLength * 0.5f, record.fParam1, record.iAxis);
    transform = record.transform * btTransform(btMatrix3x3::getIdentity(), offset);
    break;
  }
  case CollisionShapeType_Slant: {
    grow(group, box, record.iAxis, offset);
    const int32_t iLength = box.max[record.iAxis] - box.min[record.iAxis];
    handle = pPools->acquireSlant(Vec3i(iLength, record.slantSize.y, record.slantSize.z), record.iAxisA,
                                  record.iAxisB);
    // The pooled wedge is built in the shape's local axes, so its rotation is reapplied here. The
    // offset sits outside that rotation and still runs along the grid axis.
    transform = record.transform * btTransform(record.ownRotation, offset);
    break;
  }
  default:
    return;
  }
  // Recorded in both forms, the list for isCovered and the flags for the tables, before the null
  // check: cells of a refused shape count as used too.
  group.vecUsed.push_back(uCell);
  if (Coverage& coverage = group.coverage; coverage.bBuilt) {
    const Vec3i a = box.min - coverage.origin, b = box.max - coverage.origin;
    const size_t uSx = size_t(coverage.size.x), uSy = size_t(coverage.size.y);
    for (int32_t z = a.z; z < b.z; ++z)
      for (int32_t y = a.y; y < b.y; ++y)
        std::memset(&coverage.vecUsed[(size_t(z) * uSy + size_t(y)) * uSx + size_t(a.x)], 1,
                    size_t(b.x - a.x));
  }
  if (!handle.m_pShape) return; // refused by the pool (logged there): left out
  group.vecChildren.push_back({transform, handle});
}

// Extends the upper face with growing steps and narrows down after a miss, so long runs take few
// coverage tests. From box 0 to 1 with bounds ending at 20 and everything covered, the steps are
// 1, 4 and 14. The step stays within the remaining distance, so the box does not pass the bounds.
void BodyPhysicsProxyOptimizer::grow(const Group& group, CellBox& box, int iAxis, btVector3& offset) const {
  int32_t iRemaining = m_boundsMax[iAxis] - box.max[iAxis];
  int32_t iStep = 1;
  int32_t iPhase = 0;
  while (iRemaining > 0 && iStep > 0) {
    Vec3i slabMin = box.min, slabMax = box.max;
    slabMin[iAxis] = box.max[iAxis];
    slabMax[iAxis] = box.max[iAxis] + iStep;
    // The items are asked, not the merged boxes, so growth may run over cells another child
    // already holds.
    if (isCoveredByItems(group, slabMin, slabMax)) {
      box.max[iAxis] += iStep;
      iRemaining -= iStep;
      offset[iAxis] += btScalar(iStep) * kHalfCell;
      const int32_t iNext = (iRemaining + 1) / 2;
      if (iPhase == 0) {
        iStep = iNext > 4 ? 4 : iNext;
        iPhase = 1;
      } else if (iPhase == 1) {
        iStep = iRemaining;
        iPhase = 2;
      } else {
        iStep = iNext;
        ++iPhase;
      }
    } else {
      // A slab of iStep cells failed, so at most iStep - 1 more can fit. If only cells 0 to 9 are
      // covered in the example above, the box at 6 fails with 14 and 7, gains 3, fails with 2,
      // gains 1 and stops at 10.
      iRemaining = iStep - 1;
      iStep /= 2;
      iPhase = -1;
    }
  }
}

bool BodyPhysicsProxyOptimizer::isCovered(const Vec3i& min, const Vec3i& max,
                                          const std::vector<uint32_t>& vecList) const {
  const Vec3i extent = max - min;
  if (extent.x <= 0 || extent.y <= 0 || extent.z <= 0) return true;
  const uint64_t uCount = uint64_t(extent.x) * uint64_t(extent.y) * uint64_t(extent.z);
  if (uCount > MemoryManager::kThreadScratchBufferSize) {
    // Larger than the scratch buffer: not merged rather than overrun.
    RW_ASSERT_TEXT("iCount * sizeof( bool ) <= UTempBufferSize");
    return false;
  }
  // The buffer is per thread and is cleared for each question, so parallel groups do not disturb
  // each other and nothing in it carries over between calls.
  uint8_t* pFlags = MemoryManager::getThreadScratchBuffer();
  if (!pFlags) return false;
  std::memset(pFlags, 0, size_t(uCount));
  uint64_t uSet = 0;
  for (uint32_t uIndex : vecList) {
    const CellBox& other = m_vecCells[uIndex];
    const Vec3i lo = maxOf(other.min, min), hi = minOf(other.max, max);
    if (lo.x >= hi.x || lo.y >= hi.y || lo.z >= hi.z) continue;
    for (int32_t z = lo.z; z < hi.z; ++z) {
      for (int32_t y = lo.y; y < hi.y; ++y) {
        for (int32_t x = lo.x; x < hi.x; ++x) {
          uint8_t& flag =
              pFlags[(size_t(z - min.z) * size_t(extent.y) + size_t(y - min.y)) * size_t(extent.x) +
                     size_t(x - min.x)];
          // Counting only newly set flags keeps overlapping boxes from inflating the total, so
          // reaching uCount means no cell is left open and the rest of the list can be skipped.
          if (!flag) {
            flag = 1;
            ++uSet;
          }
        }
      }
    }
    if (uSet == uCount) return true;
  }
  return false;
}
