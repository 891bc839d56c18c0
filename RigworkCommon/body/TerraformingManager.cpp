/*
 * Keeps, for each world, a grid of 32 m ground cells listing the boxes of shapes and harvestables
 * that cover them, in a working and a published copy. Adding and removing edit the working index
 * and note the touched cells; publish() copies the index over and hands on the noted cells. Point
 * queries read only the published index, so a change shows up after the next publish(). A world
 * must be added before its boxes, which are otherwise skipped.
 */
#include "body/TerraformingManager.h"

#include "core/Assert.h"
#include "core/Log.h"

#include <algorithm>
#include <cmath>

TerraformingManager* g_rigworkTerraformingManager = nullptr;

namespace {

constexpr float kGrowth = 0.25f;

// Whole metres, then 32 m cells; both round toward negative infinity.
int32_t cellCoordinate(float f) {
  const double d = std::floor(double(f));
  // Clamped so that a far-off or broken coordinate cannot overflow the cell's 32 bits.
  const double dClamped = std::clamp(d, double(INT32_MIN), double(INT32_MAX));
  const int64_t i = int64_t(dClamped);
  // Integer division truncates toward zero, so negatives are shifted first: -1 gives -(32 / 32) =
  // -1, -32 gives -(63 / 32) = -1 and -33 gives -(64 / 32) = -2.
  return int32_t(i >= 0 ? i / 32 : -((-i + 31) / 32));
}

void logMissingWorld(uint16_t uWorldId) {
  RW_LOG_COLOUR(UTILS::LogColour::Error, UTILS::LogFlag::Error | UTILS::LogFlag::World, __FILE__, ":",
                __LINE__, " World ", uWorldId, " does not exist");
}

} // namespace

size_t TerraformingManager::GroundCellHash::operator()(const GroundCell& cell) const {
  // The cast to uint32_t keeps a negative y from sign-extending into the upper half, which holds
  // x.
  return std::hash<uint64_t>()((uint64_t(uint32_t(cell.first)) << 32) | uint32_t(cell.second));
}

size_t TerraformingManager::WorldIdHash::operator()(uint16_t uWorldId) const {
  uint32_t uHash = 2166136261u;
  for (const uint8_t uByte : {uint8_t(uWorldId & 0xFF), uint8_t(uWorldId >> 8)}) {
    uHash ^= uByte;
    uHash *= 16777619u;
  }
  return uHash;
}

TerraformingManager::TerraformingManager() {
  RW_ASSERT(g_rigworkTerraformingManager == nullptr);
  g_rigworkTerraformingManager = this;
}

TerraformingManager::~TerraformingManager() {
  RW_ASSERT(g_rigworkTerraformingManager);
  if (g_rigworkTerraformingManager == this) g_rigworkTerraformingManager = nullptr;
  removeAllWorlds();
}

void TerraformingManager::addWorld(uint16_t uWorldId) {
  if (m_mapWorldInstances.contains(uWorldId)) {
    // A second creation keeps the first instance and what it holds.
    RW_ASSERT_TEXT("Create the same world twice");
    return;
  }
  m_mapWorldInstances.emplace(uWorldId, WorldInstance{});
  RW_LOG(UTILS::LogFlag::World, "Added world ", uWorldId, " to TerraformingManager");
}

void TerraformingManager::removeWorld(uint16_t uWorldId) {
  if (m_mapWorldInstances.erase(uWorldId) == 0) return;
  RW_LOG(UTILS::LogFlag::World, "Removed world ", uWorldId, " from TerraformingManager");
}

void TerraformingManager::removeAllWorlds() {
  // removeWorld() erases the entry, so begin() is read afresh each time; the id is passed by value
  // and outlives the erased key.
  while (!m_mapWorldInstances.empty())
    removeWorld(m_mapWorldInstances.begin()->first);
}

TerraformingManager::WorldInstance* TerraformingManager::findWorld(uint16_t uWorldId) {
  auto it = m_mapWorldInstances.find(uWorldId);
  if (it != m_mapWorldInstances.end()) return &it->second;
  logMissingWorld(uWorldId);
  return nullptr;
}

const TerraformingManager::WorldInstance* TerraformingManager::findWorld(uint16_t uWorldId) const {
  return const_cast<TerraformingManager*>(this)->findWorld(uWorldId);
}

TerraformingManager::Box TerraformingManager::childShapeBounds(const Vec3& localMin, const Vec3& localMax,
                                                               const Vec3& origin, const Quat& rotation) {
  const glm::mat3 turn = glm::mat3_cast(rotation);
  const Vec3 centre = origin + turn * ((localMin + localMax) * 0.5f);
  const Vec3 half = (localMax - localMin) * 0.5f;
  // The half extents of the turned box: each world axis takes the absolute projections.
  Vec3 extent{0.0f};
  // turn[j] is column j, the body's axis j in world space. Half extents (1, 0.5, 0.25) turned a
  // quarter about z give (0.5, 1, 0.25).
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      extent[i] += std::abs(turn[j][i]) * half[j];
  Box box;
  box.min = centre - extent - Vec3(kGrowth);
  box.max = centre + extent + Vec3(kGrowth, kGrowth, 0.0f);
  return box;
}

TerraformingManager::GroundCell TerraformingManager::cellOf(float fX, float fY) {
  return {cellCoordinate(fX), cellCoordinate(fY)};
}

std::set<TerraformingManager::GroundCell> TerraformingManager::cellsOfBox(const Box& box) {
  std::set<GroundCell> setCells;
  // A box from x = 30 to 33 and y = 5 to 6 lands in cells (0, 0) and (1, 0). One ending exactly at
  // x = 32 is listed in cell 1 too, though containsPoint() matches no point of it there.
  const GroundCell low = cellOf(box.min.x, box.min.y), high = cellOf(box.max.x, box.max.y);
  for (int64_t i = low.first; i <= high.first; ++i)
    for (int64_t j = low.second; j <= high.second; ++j)
      setCells.emplace(int32_t(i), int32_t(j));
  return setCells;
}

// A box with a corner that is not a number, or turned inside out, would land in no sensible cell.
static bool isSoundBox(const TerraformingManager::Box& box, int32_t iShapeId) {
  // Equal corners pass, which admits the point box of a harvestable without bounds.
  for (int i = 0; i < 3; ++i)
    if (!std::isfinite(box.min[i]) || !std::isfinite(box.max[i]) || box.min[i] > box.max[i]) {
      RW_LOG_ERROR("TerraformingManager: shape ", iShapeId, " has a box that is not finite, not indexed");
      return false;
    }
  return true;
}

void TerraformingManager::addChildShape(uint16_t uWorldId, int32_t iShapeId, const Box& box) {
  // Looked up directly and not through findWorld(), so a world without an instance is skipped
  // without a log line.
  auto it = m_mapWorldInstances.find(uWorldId);
  if (it == m_mapWorldInstances.end() || !isSoundBox(box, iShapeId)) return;
  for (const GroundCell& cell : cellsOfBox(box))
    addEntry(it->second, cell, Key{ChildShapeKind, iShapeId}, box);
}

TerraformingManager::Box TerraformingManager::harvestableBounds(bool bHasBounds, const Vec3& boundsMin,
                                                                const Vec3& boundsMax, const Vec3& position) {
  // Such a box contains no point, as min <= p < max cannot hold, but adding it still marks its
  // cell as changed.
  if (!bHasBounds) return Box{position, position};
  return Box{boundsMin - Vec3(0.25f), Vec3(boundsMax.x + 0.25f, boundsMax.y + 0.25f, boundsMax.z)};
}

void TerraformingManager::addHarvestable(uint16_t uWorldId, int32_t iId, const Box& box) {
  auto it = m_mapWorldInstances.find(uWorldId);
  if (it == m_mapWorldInstances.end() || !isSoundBox(box, iId)) return;
  for (const GroundCell& cell : cellsOfBox(box))
    addEntry(it->second, cell, Key{HarvestableKind, iId}, box);
}

void TerraformingManager::removeHarvestable(uint16_t uWorldId, int32_t iId, const Box& box) {
  auto it = m_mapWorldInstances.find(uWorldId);
  if (it == m_mapWorldInstances.end() || !isSoundBox(box, iId)) return;
  for (const GroundCell& cell : cellsOfBox(box))
    removeEntry(it->second, cell, Key{HarvestableKind, iId});
}

// The kind in the key keeps a shape and a harvestable with the same id apart. A box other than the
// one added could leave entries behind in cells that are not visited.
void TerraformingManager::removeStaticShape(uint16_t uWorldId, int32_t iShapeId, const Box& box) {
  auto it = m_mapWorldInstances.find(uWorldId);
  if (it == m_mapWorldInstances.end() || !isSoundBox(box, iShapeId)) return;
  for (const GroundCell& cell : cellsOfBox(box))
    removeEntry(it->second, cell, Key{ChildShapeKind, iShapeId});
}

void TerraformingManager::addEntry(WorldInstance& instance, const GroundCell& cell, const Key& key,
                                   const Box& box) {
  // operator[] creates the cell on first use. If the key is already there, emplace fails and
  // nothing is marked as changed.
  if (!instance.mapWorking[cell].emplace(key, Entry{box, 2}).second) return;
  instance.setWorking.insert(cell);
  instance.bChanged = true;
}

void TerraformingManager::removeEntry(WorldInstance& instance, const GroundCell& cell, const Key& key) {
  auto it = instance.mapWorking.find(cell);
  if (it == instance.mapWorking.end()) return;
  it->second.erase(key);
  instance.setWorking.insert(cell);
  instance.bChanged = true;
}

void TerraformingManager::publish() {
  for (auto& [uWorldId, instance] : m_mapWorldInstances) {
    if (!instance.bChanged) continue;
    // A full copy, so later edits to the working index do not reach what the terrain task reads. A
    // world skipped above keeps its earlier published index and cells.
    instance.mapPublished = instance.mapWorking;
    instance.setPublished.clear();
    // Clearing first means the swap leaves the working set empty; otherwise the previously
    // published cells would be handed out again later.
    std::swap(instance.setPublished, instance.setWorking);
    instance.bChanged = false;
  }
}

bool TerraformingManager::containsPoint(uint16_t uWorldId, const Vec3& point) const {
  const WorldInstance* pInstance = findWorld(uWorldId);
  return pInstance && containsPoint(*pInstance, point);
}

bool TerraformingManager::containsPoint(const WorldInstance& instance, const Vec3& point) {
  // Only the point's own cell is searched, which is enough because a box is stored in each cell it
  // covers.
  auto it = instance.mapPublished.find(cellOf(point.x, point.y));
  if (it == instance.mapPublished.end()) return false;
  for (const auto& [key, entry] : it->second) {
    const Box& b = entry.box;
    if (b.min.x <= point.x && point.x < b.max.x && b.min.y <= point.y && point.y < b.max.y &&
        b.min.z <= point.z && point.z < b.max.z)
      return true;
  }
  return false;
}
