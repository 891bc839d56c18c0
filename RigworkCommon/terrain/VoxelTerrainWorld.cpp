/*
 * Stores voxel chunks in reusable slots, keeps their borders and neighbour tables in step, and
 * passes changes to the octree and, through callbacks, to network and collision code. The per-slot
 * arrays share one index, m_mapPositions leads from a chunk position to it, and each cell lists
 * the slots it owns. Edits write voxels or queue work, and update() then carries it out in a fixed
 * order: borders and dirty marks, sphere edits, collision, network, unloading. Unloading a cell
 * only flags its chunks; their slots come free in the next update(). Sphere edits reach meshes and
 * collision one update() later than the voxels.
 */
#include "terrain/VoxelTerrainWorld.h"
#include "terrain/VoxelTerrainOctree.h"

#include <initializer_list>
#include <tuple>
#include <xxhash.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/Assert.h"
#include "core/Log.h"
#include "terrain/VoxelChunkState.h"

namespace terrain {

namespace {

// Seen from a chunk, the seven chunks at minus these offsets are the ones whose aprons copy voxels
// from it.
constexpr std::array<Vec3i, 7> kLowerNeighbours = {Vec3i(1, 0, 0), Vec3i(0, 1, 0), Vec3i(1, 1, 0),
                                                   Vec3i(0, 0, 1), Vec3i(1, 0, 1), Vec3i(0, 1, 1),
                                                   Vec3i(1, 1, 1)};

// Division that rounds down, where C++ rounds towards zero: -1 / 16 is 0 with remainder -1, so the
// result becomes -1. Without this, chunks -1 and 0 would share voxels -15 to 15.
int32_t floorDiv(int32_t iA, int32_t iB) {
  const int32_t iQ = iA / iB;
  return (iA % iB != 0 && ((iA < 0) != (iB < 0))) ? iQ - 1 : iQ;
}

std::array<Vec3i, 27> makeOffsets() {
  std::array<Vec3i, 27> arr{};
  // This order fixes the slots of the neighbour tables: index 0 is the chunk itself, (1, 0, 0) is
  // 9 and (0, -1, 1) is 7.
  constexpr int kSteps[3] = {0, 1, -1};
  for (int a = 0; a < 3; ++a)
    for (int b = 0; b < 3; ++b)
      for (int c = 0; c < 3; ++c)
        arr[size_t(a * 9 + b * 3 + c)] = Vec3i(kSteps[a], kSteps[b], kSteps[c]);
  return arr;
}

} // namespace

size_t Vec3iHash::operator()(const Vec3i& v) const noexcept {
  const int32_t arr[3] = {v.x, v.y, v.z};
  return size_t(XXH3_64bits(arr, sizeof(arr)));
}
const std::array<Vec3i, 27>& VoxelTerrainWorld::neighbourOffsets() {
  static const std::array<Vec3i, 27> s_arr = makeOffsets();
  return s_arr;
}

namespace {

uint32_t formatBytes(uint32_t uFormat) {
  switch (uFormat) {
  case VoxelVertexFormat::R8_UNORM:
    return 1;
  case VoxelVertexFormat::R16_SINT:
  case VoxelVertexFormat::R16_SNORM:
  case VoxelVertexFormat::R8G8_UNORM:
    return 2;
  // Covers the formats of 4 bytes used below. A new format of another size needs its own case, or
  // the offsets after it come out wrong.
  default:
    return 4;
  }
}

using VoxelElementSpec = std::tuple<const char*, uint32_t, uint32_t>;

// Each element follows the one before it, aligned to its own size up to 4 bytes.
std::vector<VoxelVertexElement> appendLayout(const std::vector<VoxelElementSpec>& elements) {
  std::vector<VoxelVertexElement> vecLayout;
  uint32_t uOffset = 0;
  for (const auto& [szSemantic, uIndex, uFormat] : elements) {
    const uint32_t uAlign = std::min<uint32_t>(formatBytes(uFormat), 4);
    // For the leaf elements the offsets come out as 0, 4, 6, 8, 12 and 14, ending at 15. The LOD
    // element aligns to 4 bytes and so starts at 16, which makes the 20 bytes of a LOD vertex.
    uOffset = (uOffset + uAlign - 1) / uAlign * uAlign;
    vecLayout.push_back({szSemantic, uIndex, uFormat, uOffset});
    uOffset += formatBytes(uFormat);
  }
  return vecLayout;
}

// The leaf vertex's elements; a LOD vertex has the same ones followed by its displacement data.
const std::vector<VoxelElementSpec>& leafElements() {
  static const std::vector<VoxelElementSpec> s_elements = {
      {"POSITION", 0, VoxelVertexFormat::R16G16_SINT}, {"POSITION", 1, VoxelVertexFormat::R16_SINT},
      {"NORMAL", 0, VoxelVertexFormat::R16_SNORM},     {"NORMAL", 1, VoxelVertexFormat::R16G16_SNORM},
      {"WEIGHTS", 0, VoxelVertexFormat::R8G8_UNORM},   {"WEIGHTS", 1, VoxelVertexFormat::R8_UNORM},
  };
  return s_elements;
}

} // namespace

const std::vector<VoxelVertexElement>& VoxelTerrainWorld::vertexLayout() {
  static const std::vector<VoxelVertexElement> s_layout = appendLayout(leafElements());
  return s_layout;
}

const std::vector<VoxelVertexElement>& VoxelTerrainWorld::vertexLayoutWithLod() {
  static const std::vector<VoxelVertexElement> s_layout = [] {
    std::vector<VoxelElementSpec> elements = leafElements();
    elements.emplace_back("LODDATA", 0, VoxelVertexFormat::R8G8B8A8_SNORM);
    return appendLayout(elements);
  }();
  return s_layout;
}

// A cell is a column of 4 x 4 chunks with any z. Chunk (-1, 5, 9) starts at x -16 and y 80 and so
// belongs to cell (-1, 1).
IntPos VoxelTerrainWorld::cellOfChunk(const Vec3i& position) {
  return IntPos{floorDiv(position.x * TerrainVoxelChunkDim, 64),
                floorDiv(position.y * TerrainVoxelChunkDim, 64)};
}

// The default voxel is stored relative to 32, the density at which the surface lies, so 0 becomes
// -32.
VoxelTerrainWorld::VoxelTerrainWorld(const VoxelTerrainWorldDesc& desc, uint32_t uSlotLimit)
    : m_desc(desc), m_iDefaultDensity(int8_t(int(desc.uDefaultVoxel) - 32)),
      m_uSlotLimit(std::min(uSlotLimit, kMaxChunkSlots)),
      m_pOctree(std::make_unique<VoxelTerrainOctree>(desc.vMin, desc.vMax, desc.uGroundMaterialSet)) {}

void VoxelTerrainWorld::setGroundMaterialSet(uint32_t uId, const std::string& sPath) {
  m_desc.uGroundMaterialSet = uId;
  m_desc.sGroundMaterialSet = sPath;
  // The octree keeps its own copy of the id for the sort keys, so both must change together. No
  // mesh is rebuilt.
  m_pOctree->setMaterialSet(uId);
}

// Defaulted here because deleting the octree needs its complete type.
VoxelTerrainWorld::~VoxelTerrainWorld() = default;

Vec3i VoxelTerrainWorld::getChunkPosition(uint32_t uIndex) const {
  const auto& p = m_vecPositions[uIndex];
  return Vec3i(p[0], p[1], p[2]);
}

bool VoxelTerrainWorld::insideBounds(const Vec3i& position) const {
  for (int i = 0; i < 3; ++i) {
    // Only the chunk's low corner is tested, with the upper bound excluded. For bounds of 0 to
    // 100, chunk 6 at 96 m is accepted although it reaches 112, and chunk 7 is refused.
    const float fCorner = float(position[i] * TerrainVoxelChunkDim);
    if (!(fCorner >= m_desc.vMin[i] && fCorner < m_desc.vMax[i])) return false;
  }
  return true;
}

uint32_t VoxelTerrainWorld::findChunk(const Vec3i& position) const {
  auto it = m_mapPositions.find(position);
  return it == m_mapPositions.end() ? InvalidChunkIndex : it->second;
}

uint8_t VoxelTerrainWorld::getVoxel(const Vec3i& v) const {
  // Voxel -1 falls in chunk -1 at local 15. Local coordinates stay within 0 to 15, so the apron is
  // never read. Where no chunk exists, the voxel reads as 0.
  const Vec3i chunk(floorDiv(v.x, 16), floorDiv(v.y, 16), floorDiv(v.z, 16));
  const uint32_t uIndex = findChunk(chunk);
  if (uIndex == InvalidChunkIndex) return 0;
  const Vec3i local = v - chunk * TerrainVoxelChunkDim;
  return m_vecChunks[uIndex][voxelIndex(local.x, local.y, local.z)];
}

// Freed slots are used again before new ones, so an index may later name a different chunk, and
// m_uSlotCount never shrinks.
uint32_t VoxelTerrainWorld::allocateChunkSlot() {
  if (!m_vecFreeSlots.empty()) {
    const uint32_t uIndex = m_vecFreeSlots.back();
    m_vecFreeSlots.pop_back();
    return uIndex;
  }
  if (m_uSlotCount >= m_uSlotLimit) {
    RW_LOG_ERROR_ONCE("Max voxel terrain chunks reached");
    return InvalidChunkIndex;
  }
  // The five arrays grow together, to the next power of two that holds two more than the current
  // count: 2, 4, 8 and so on. Growth invalidates references into them, but not the voxel buffers,
  // which are separate heap blocks that the neighbour tables may keep pointing at.
  if (size_t(m_uSlotCount) + 1 > m_vecFlags.size()) {
    size_t uCapacity = 1;
    while (uCapacity < size_t(m_uSlotCount) + 2)
      uCapacity *= 2;
    m_vecFlags.resize(uCapacity, 0);
    m_vecPositions.resize(uCapacity, {0, 0, 0});
    m_vecChunks.resize(uCapacity);
    m_vecNeighbours.resize(uCapacity, std::array<uint8_t*, 27>{});
    m_vecLeaves.resize(uCapacity, nullptr);
  }
  return m_uSlotCount++;
}

// Makes this one chunk only; the lower neighbours are the business of addChunk. Bounds are checked
// before a slot is taken, so a refused position costs none.
uint32_t VoxelTerrainWorld::createChunk(VoxelCellEntry& cell, const Vec3i& position, ChunkBuffer pData,
                                        bool bPublish) {
  if (!insideBounds(position)) return InvalidChunkIndex;
  const uint32_t uIndex = allocateChunkSlot();
  if (uIndex == InvalidChunkIndex) return uIndex;
  if (!pData) {
    pData = std::make_unique<uint8_t[]>(kVoxelChunkBytes);
    std::memset(pData.get(), 0, kVoxelChunkBytes);
  }
  m_vecChunks[uIndex] = std::move(pData);
  m_vecPositions[uIndex] = {int16_t(position.x), int16_t(position.y), int16_t(position.z)};
  m_vecFlags[uIndex] = VoxelTerrainChunkFlags::SlotUsed;
  if (bPublish) {
    createNetChunk(uIndex);
    m_vecFlags[uIndex] |= VoxelTerrainChunkFlags::NetDirty;
  }
  // Must come before the tables are filled, since findChunk has to see the new chunk for entry 0
  // to point at its own buffer.
  m_mapPositions[position] = uIndex;
  cell.vecChunks.push_back(uIndex);
  const auto& offsets = neighbourOffsets();
  auto& table = m_vecNeighbours[uIndex];
  table.fill(nullptr);
  for (size_t i = 0; i < offsets.size(); ++i) {
    const uint32_t uOther = findChunk(position + offsets[i]);
    if (uOther != InvalidChunkIndex) table[i] = m_vecChunks[uOther].get();
  }
  // The link back: the chunk at position - offsets[i] sees this one at +offsets[i], so the same i
  // is the right entry in its table.
  for (size_t i = 0; i < offsets.size(); ++i) {
    const uint32_t uOther = findChunk(position - offsets[i]);
    if (uOther != InvalidChunkIndex) m_vecNeighbours[uOther][i] = m_vecChunks[uIndex].get();
  }
  // The point is the chunk's centre, 8 m in from its low corner, well clear of the leaf's faces.
  m_vecLeaves[uIndex] =
      m_pOctree->findOrCreateLeaf(uIndex, Vec3f(position * TerrainVoxelChunkDim) + Vec3f(8.0f));
  // The meshing levels above a leaf (32 m and 64 m) must exist for its chunk to be drawn.
  const VoxelTerrainNode* pLeaf = m_vecLeaves[uIndex];
  if (!pLeaf)
    RW_ASSERT_TEXT("m_vecNodes[uChunkIndex] != nullptr");
  else if (!pLeaf->m_pParent)
    RW_ASSERT_TEXT("m_vecNodes[uChunkIndex]->m_pParent != nullptr");
  else if (!pLeaf->m_pParent->m_pParent)
    RW_ASSERT_TEXT("m_vecNodes[uChunkIndex]->m_pParent->m_pParent != nullptr");
  if (m_vecLeaves[uIndex]) m_pOctree->markMeshDirty(*m_vecLeaves[uIndex]);
  // The neighbours need this too: those below must copy the new voxels into their aprons and be
  // meshed again.
  queueNeighbourhoodRefresh(position);
  return uIndex;
}

// Adds a chunk and sees to the seven below it, whose last layer of cells uses this chunk's first
// voxels and would otherwise leave the surface between them unmeshed. Adding an existing position
// returns its index and changes nothing.
uint32_t VoxelTerrainWorld::addChunk(bool bForce, bool bPublish, const Vec3i& position, ChunkBuffer pData) {
  const uint32_t uExisting = findChunk(position);
  if (uExisting != InvalidChunkIndex) {
    if (pData) RW_ASSERT_TEXT("pChunk == nullptr");
    return uExisting;
  }
  VoxelCellEntry& cell = m_mapCells[cellOfChunk(position)];
  const uint32_t uIndex = createChunk(cell, position, std::move(pData), bPublish);
  // Dropped whether or not creation worked, so that a later loadCell does not try the position
  // again.
  cell.setPending.erase(position);
  if (uIndex == InvalidChunkIndex) return uIndex;
  for (const Vec3i& offset : kLowerNeighbours) {
    const Vec3i lower = position - offset;
    if (!insideBounds(lower) || findChunk(lower) != InvalidChunkIndex) continue;
    VoxelCellEntry& lowerCell = m_mapCells[cellOfChunk(lower)];
    // Calling createChunk rather than addChunk keeps this from spreading downwards chunk after
    // chunk. If the lower chunk's cell is not loaded and bForce is off, the position waits in that
    // cell's setPending until loadCell.
    if (bForce || lowerCell.bLoaded)
      createChunk(lowerCell, lower, nullptr, false);
    else
      lowerCell.setPending.insert(lower);
  }
  return uIndex;
}

void VoxelTerrainWorld::applyVoxelBlocks(const std::vector<CellVoxelChunk>& vecBlocks, const Vec3i& offset) {
  for (const CellVoxelChunk& block : vecBlocks) {
    // Positions far outside the bounds could wrap; they are outside either way.
    const int64_t iX = int64_t(block.x) + offset.x, iY = int64_t(block.y) + offset.y,
                  iZ = int64_t(block.z) + offset.z;
    // The limit also keeps later products small enough: 2^24 chunks times 16 voxels is 2^28, which
    // fits in 32 bits.
    constexpr int64_t kLimit = 1 << 24;
    if (std::abs(iX) > kLimit || std::abs(iY) > kLimit || std::abs(iZ) > kLimit) continue;
    const Vec3i position{int32_t(iX), int32_t(iY), int32_t(iZ)};
    const uint32_t uIndex = addChunk(false, false, position, nullptr);
    if (uIndex == InvalidChunkIndex) continue;
    // Taken after addChunk, which may have reallocated m_vecChunks.
    uint8_t* pChunk = m_vecChunks[uIndex].get();
    const uint8_t* pSource = block.voxels.data();
    // The source holds 16 voxels per axis without gaps, while the chunk has an apron after each
    // row, so rows along z are copied one at a time.
    for (int iVx = 0; iVx < TerrainVoxelChunkDim; ++iVx)
      for (int iVy = 0; iVy < TerrainVoxelChunkDim; ++iVy, pSource += TerrainVoxelChunkDim)
        std::memcpy(pChunk + voxelIndex(iVx, iVy, 0), pSource, TerrainVoxelChunkDim);
    // A new chunk has queued this already, but one that existed before has not, and its voxels
    // were just overwritten.
    queueNeighbourhoodRefresh(position);
  }
}

void VoxelTerrainWorld::releaseChunkSlot(uint32_t uIndex) {
  // Read first, because the stored position is zeroed two lines below.
  const Vec3i position = getChunkPosition(uIndex);
  m_vecFlags[uIndex] = 0;
  m_vecPositions[uIndex] = {0, 0, 0};
  const auto& offsets = neighbourOffsets();
  // Neighbours hold plain pointers to this chunk's buffer, so their entries must go before the
  // slot can be reused. Their aprons keep the values last copied, as copyBorder skips a null
  // entry.
  for (size_t i = 0; i < offsets.size(); ++i) {
    const uint32_t uOther = findChunk(position - offsets[i]);
    if (uOther != InvalidChunkIndex && uOther != uIndex) m_vecNeighbours[uOther][i] = nullptr;
  }
  m_vecNeighbours[uIndex].fill(nullptr);
  // Both callbacks run while the index is still off the free list, so it cannot name another chunk
  // yet. The position and flags are already zero by then.
  if (m_collisionRemoveSink) m_collisionRemoveSink(uIndex);
  if (m_releaseSink) m_releaseSink(uIndex);
  m_setNear.erase(uIndex);
  if (m_vecLeaves[uIndex]) m_pOctree->releaseLeaf(*m_vecLeaves[uIndex]);
  m_vecLeaves[uIndex] = nullptr;
  m_vecChunks[uIndex].reset();
  // The slot is reused; a cell still listing it would later unload another cell's chunk.
  if (auto itCell = m_mapCells.find(cellOfChunk(position)); itCell != m_mapCells.end()) {
    auto& vecChunks = itCell->second.vecChunks;
    vecChunks.erase(std::remove(vecChunks.begin(), vecChunks.end(), uIndex), vecChunks.end());
  }
  // From here allocateChunkSlot may hand the index out again, so this follows all the clearing
  // above.
  m_vecFreeSlots.push_back(uIndex);
  m_mapPositions.erase(position);
}

// Queues fixed groups of 3 x 3 x 3 chunks that cover p and its neighbours, named by their centres
// 3k + 1. On one axis p = 4 needs 3 to 5, which is the group at 4; p = 0 needs -1 to 1, so the
// groups at -2 and 1. As groups do not overlap, many edits close together still refresh each chunk
// once per update().
void VoxelTerrainWorld::queueNeighbourhoodRefresh(const Vec3i& p) {
  Vec3i lo, hi;
  for (int i = 0; i < 3; ++i) {
    lo[i] = floorDiv(p[i] - 1, 3);
    hi[i] = floorDiv(p[i] + 1, 3);
  }
  for (int kx = lo.x; kx <= hi.x; ++kx)
    for (int ky = lo.y; ky <= hi.y; ++ky)
      for (int kz = lo.z; kz <= hi.z; ++kz)
        m_setRefresh.insert(Vec3i(3 * kx + 1, 3 * ky + 1, 3 * kz + 1));
}

// Fills the 817 apron voxels (17^3 - 16^3) from up to seven neighbours. Only voxels 0 to 15 of a
// neighbour are read, never its apron, so chunks can be refreshed in any order.
void VoxelTerrainWorld::copyBorder(uint32_t uIndex) {
  uint8_t* pOwn = m_vecChunks[uIndex].get();
  const auto& table = m_vecNeighbours[uIndex];
  const auto& offsets = neighbourOffsets();
  auto neighbour = [&](int x, int y, int z) -> const uint8_t* {
    for (size_t i = 0; i < offsets.size(); ++i)
      if (offsets[i] == Vec3i(x, y, z)) return table[i];
    return nullptr;
  };
  // Each apron voxel (a coordinate of 16) takes the voxel of the chunk beyond, at 0 there.
  for (int dx = 0; dx <= 1; ++dx)
    for (int dy = 0; dy <= 1; ++dy)
      for (int dz = 0; dz <= 1; ++dz) {
        if (dx + dy + dz == 0) continue;
        const uint8_t* pOther = neighbour(dx, dy, dz);
        // Without a neighbour this part of the apron keeps its old values, which are zeros in a
        // chunk created without data.
        if (!pOther) continue;
        for (int x = dx ? 16 : 0; x <= (dx ? 16 : 15); ++x)
          for (int y = dy ? 16 : 0; y <= (dy ? 16 : 15); ++y)
            for (int z = dz ? 16 : 0; z <= (dz ? 16 : 15); ++z)
              pOwn[voxelIndex(x, y, z)] = pOther[voxelIndex(dx ? 0 : x, dy ? 0 : y, dz ? 0 : z)];
      }
}

void VoxelTerrainWorld::createNetChunk(uint32_t uIndex) {
  if (m_netChunkFactory) m_netChunkFactory(uIndex);
}

// Border and mesh work is started at once, so those two bits are never stored. The net and physics
// bits stay in m_vecFlags until update() handles them.
void VoxelTerrainWorld::markChunk(uint32_t uIndex, uint8_t uFlags) {
  if (uFlags & VoxelTerrainChunkFlags::BorderDirty) copyBorder(uIndex);
  if ((uFlags & VoxelTerrainChunkFlags::MeshDirty) && uIndex < m_vecLeaves.size() && m_vecLeaves[uIndex])
    m_pOctree->markMeshDirty(*m_vecLeaves[uIndex]);
  if (uFlags & VoxelTerrainChunkFlags::NetDirty) createNetChunk(uIndex);
  m_vecFlags[uIndex] |=
      uint8_t(uFlags & ~(VoxelTerrainChunkFlags::BorderDirty | VoxelTerrainChunkFlags::MeshDirty));
}

bool VoxelTerrainWorld::applyChunkState(uint32_t uIndex, const uint8_t* pData, size_t uSize, bool bFromHost,
                                        bool bAnnounce) {
  // Comes first because the index is used on the slot arrays below and may name a slot that was
  // released.
  if (uIndex >= m_uSlotCount || !(m_vecFlags[uIndex] & VoxelTerrainChunkFlags::SlotUsed)) {
    RW_ASSERT_TEXT("m_vecFlags[uChunkIndex] & VoxelTerrainChunkFlags::SlotUsed");
    return false;
  }
  if (!bFromHost) {
    RW_LOG_ERROR("Voxel terrain state from a client refused");
    return false;
  }
  // The state is decoded straight into the chunk's own buffer. When decoding fails, nothing is
  // marked or queued.
  if (!readVoxelChunkState(pData, uSize, m_vecChunks[uIndex].get())) return false;
  if (bAnnounce) markChunk(uIndex, VoxelTerrainChunkFlags::NetDirty);
  queueNeighbourhoodRefresh(getChunkPosition(uIndex));
  return true;
}

// Only checks and stores the edit; the voxels change in the next update(). The radius limit bounds
// how many voxels one edit can visit.
bool VoxelTerrainWorld::queueSphereModification(const Vec3f& centre, float fRadius, float fStrength) {
  // Written as "not greater" so that NaN is refused too.
  if (!(fRadius > 0.0f) || !(fRadius <= kMaxSphereRadius)) {
    RW_ASSERT_TEXT("Invalid radius value");
    return false;
  }
  if (!(fStrength > 0.0f) || !std::isfinite(fStrength)) {
    RW_ASSERT_TEXT("Invalid strenght value");
    return false;
  }
  if (!std::isfinite(centre.x) || !std::isfinite(centre.y) || !std::isfinite(centre.z)) {
    RW_ASSERT_TEXT("Invalid centre value");
    return false;
  }
  m_vecModifications.push_back({centre, fRadius, fStrength});
  return true;
}

void VoxelTerrainWorld::applySphereModifications() {
  std::vector<VoxelSphereModification> vecModifications;
  // Swapped out first, so the member list is empty and ready for new edits while these are
  // applied.
  vecModifications.swap(m_vecModifications);
  for (const VoxelSphereModification& m : vecModifications) {
    // Stores the centre with the negated radius, grown by the same 1 m as the box of voxels
    // visited. The list is cleared when the next update() starts, so readers have until then.
    m_vecChangedRegions.emplace_back(m.centre, -(m.fRadius + 1.0f));
    applySphereModification(m);
  }
}

void VoxelTerrainWorld::applySphereModification(const VoxelSphereModification& m) {
  const Vec3f vMin = m.centre - Vec3f(m.fRadius + 1.0f), vMax = m.centre + Vec3f(m.fRadius + 1.0f);
  const Vec3i iMin(int(std::floor(vMin.x)), int(std::floor(vMin.y)), int(std::floor(vMin.z)));
  const Vec3i iMax(int(std::floor(vMax.x)), int(std::floor(vMax.y)), int(std::floor(vMax.z)));
  if (iMax.x < iMin.x || iMax.y < iMin.y || iMax.z < iMin.z) {
    RW_ASSERT_TEXT("vLength.x >= 0 && vLength.y >= 0 && vLength.z >= 0");
    return;
  }
  // Rounding down matters for negative voxels: a box from -3 to 5 covers chunks -1 and 0, with
  // local voxels 13 to 15 in the first and 0 to 5 in the second.
  const Vec3i cMin(floorDiv(iMin.x, 16), floorDiv(iMin.y, 16), floorDiv(iMin.z, 16));
  const Vec3i cMax(floorDiv(iMax.x, 16), floorDiv(iMax.y, 16), floorDiv(iMax.z, 16));
  for (int cx = cMin.x; cx <= cMax.x; ++cx)
    for (int cy = cMin.y; cy <= cMax.y; ++cy)
      for (int cz = cMin.z; cz <= cMax.z; ++cz) {
        const Vec3i chunk(cx, cy, cz);
        const uint32_t uIndex = findChunk(chunk);
        // An edit never creates chunks; parts of the sphere without one are passed over.
        if (uIndex == InvalidChunkIndex) continue;
        uint8_t* pData = m_vecChunks[uIndex].get();
        const Vec3i base = chunk * TerrainVoxelChunkDim;
        const Vec3i lo = glm::max(iMin - base, Vec3i(0)), hi = glm::min(iMax - base, Vec3i(15));
        // Each coordinate is checked once on its own loop level: the clipping above keeps them
        // inside the chunk's own 16 voxels, the apron is filled from the neighbours.
        for (int x = lo.x; x <= hi.x; ++x) {
          if (x < 0 || x >= TerrainVoxelChunkDim) RW_ASSERT_TEXT("x >= 0 && x < TerrainVoxelChunkDim<i32>()");
          for (int y = lo.y; y <= hi.y; ++y) {
            if (y < 0 || y >= TerrainVoxelChunkDim)
              RW_ASSERT_TEXT("y >= 0 && y < TerrainVoxelChunkDim<i32>()");
            for (int z = lo.z; z <= hi.z; ++z) {
              if (z < 0 || z >= TerrainVoxelChunkDim)
                RW_ASSERT_TEXT("z >= 0 && z < TerrainVoxelChunkDim<i32>()");
              const Vec3f p = Vec3f(base + Vec3i(x, y, z));
              // The weight is positive up to half a metre outside the radius and grows towards the
              // centre. With radius 2 and strength 0.25, a voxel 1.5 m away has weight 1, so a
              // density of 63 drops from 1.0 to 0.75 and is stored as 47, rounded down.
              const float fW = m.fRadius - glm::length(p - m.centre) + 0.5f;
              if (!(fW > 0.0f)) continue;
              uint8_t& uVoxel = pData[voxelIndex(x, y, z)];
              float fD = float(voxelDensity(uVoxel)) / 63.0f;
              if (!(fD > 0.0f)) continue;
              fD = std::clamp(fD - fW * m.fStrength, 0.0f, 1.0f);
              // The top two bits are not density and pass through unchanged.
              uVoxel = uint8_t((uVoxel & 0xC0) | (uint8_t(fD * 63.0f) & 0x3F));
            }
          }
        }
        // Every chunk the box reaches is marked, even if no voxel in it changed.
        markChunk(uIndex, VoxelTerrainChunkFlags::NetDirty);
        queueNeighbourhoodRefresh(chunk);
      }
}

// The order carries meaning. Refreshes come before the sphere edits, so an edit's borders, meshes
// and collision follow in the next call, while its net change goes out in this one. Physics marks
// set by the refresh are used by updateCollision in the same call.
void VoxelTerrainWorld::update() {
  m_vecChangedRegions.clear();
  std::unordered_set<Vec3i, Vec3iHash> setRefresh;
  setRefresh.swap(m_setRefresh);
  for (const Vec3i& centre : setRefresh)
    for (const Vec3i& offset : neighbourOffsets()) {
      const uint32_t uIndex = findChunk(centre + offset);
      if (uIndex != InvalidChunkIndex)
        markChunk(uIndex, VoxelTerrainChunkFlags::BorderDirty | VoxelTerrainChunkFlags::MeshDirty |
                              VoxelTerrainChunkFlags::PhysicsDirty);
    }
  applySphereModifications();
  if (!(m_desc.uFlags & 0x1)) updateCollision();
  for (uint32_t i = 0; i < m_uSlotCount; ++i) {
    // The reference points into m_vecFlags, so the callbacks in this loop must not add chunks,
    // which could reallocate it.
    uint8_t& uFlags = m_vecFlags[i];
    if (!(uFlags & VoxelTerrainChunkFlags::SlotUsed)) continue;
    // Without a net callback the bit stays set and goes out once there is one. Sending comes
    // before unloading, while the voxel buffer is still here.
    if ((uFlags & VoxelTerrainChunkFlags::NetDirty) && m_netDirtySink) {
      m_netDirtySink(i);
      uFlags &= uint8_t(~VoxelTerrainChunkFlags::NetDirty);
    }
    if (uFlags & VoxelTerrainChunkFlags::UnloadRequested) {
      // Ownership of the voxel buffer passes to the callback here; the slot itself is released in
      // the loop below.
      if (m_unloadSink) m_unloadSink(i, std::move(m_vecChunks[i]));
      if (m_vecChunks[i] != nullptr) RW_ASSERT_TEXT("m_vecChunks[uChunkIndex] == nullptr");
      uFlags =
          uint8_t((uFlags & ~VoxelTerrainChunkFlags::UnloadRequested) | VoxelTerrainChunkFlags::Unloaded);
    }
  }
  for (uint32_t i = 0; i < m_uSlotCount; ++i)
    if ((m_vecFlags[i] & VoxelTerrainChunkFlags::SlotUsed) &&
        (m_vecFlags[i] & VoxelTerrainChunkFlags::Unloaded))
      releaseChunkSlot(i);
}

void VoxelTerrainWorld::updateCollision() {
  namespace F = VoxelTerrainChunkFlags;
  if (m_desc.uFlags & 0x2) {
    // Static terrain keeps no collision objects of its own: out-of-date chunks are only noted.
    for (uint32_t i = 0; i < m_uSlotCount; ++i)
      if ((m_vecFlags[i] & F::SlotUsed) && (m_vecFlags[i] & F::PhysicsDirty)) {
        m_setNear.insert(i);
        m_vecFlags[i] &= uint8_t(~F::PhysicsDirty);
      }
    return;
  }
  std::vector<uint32_t> vecRebuild;
  for (uint32_t uIndex : m_setNear) {
    // The set may hold indices whose slots have since been released, and those are skipped.
    if (uIndex >= m_uSlotCount || !(m_vecFlags[uIndex] & F::SlotUsed)) continue;
    uint8_t& uFlags = m_vecFlags[uIndex];
    // NearPlayer holds for one round: it is cleared here and must be set again by
    // collectChunksInBox before the next. A chunk that nobody collected is not in the set, so its
    // collision stays as it is.
    if (uFlags & F::NearPlayer) {
      if (uFlags & F::PhysicsDirty) vecRebuild.push_back(uIndex);
      uFlags &= uint8_t(~(F::NearPlayer | F::PhysicsDirty));
    } else {
      // Touched by a load box that moved on: the collision goes until a player comes back.
      if (m_collisionRemoveSink) m_collisionRemoveSink(uIndex);
      // Marked out of date so that the collision is built again when the chunk is next near, even
      // if its voxels did not change.
      uFlags |= F::PhysicsDirty;
    }
  }
  m_setNear.clear();
  // The set has no stable order; sorting gives the callback the same order for the same chunks.
  std::sort(vecRebuild.begin(), vecRebuild.end());
  if (!vecRebuild.empty() && m_collisionBuildSink) m_collisionBuildSink(vecRebuild);
}

// Creates the empty chunks that addChunk left waiting for this cell. They are not published, and
// their own lower neighbours are not created. With flag 0x4 one call at (0, 0) stands for all
// cells.
void VoxelTerrainWorld::loadCell(const IntPos& cellPos) {
  if (m_desc.uFlags & 0x4) {
    if (!(cellPos == IntPos{0, 0})) RW_ASSERT_TEXT("vCellPos == IntPos( 0, 0 )");
    loadAllCells();
    return;
  }
  VoxelCellEntry& cell = m_mapCells[cellPos];
  if (cell.bLoaded) RW_ASSERT_TEXT("!cell.bLoaded");
  // Set before the pending chunks are made; from now on addChunk creates lower neighbours in this
  // cell directly.
  cell.bLoaded = true;
  std::unordered_set<Vec3i, Vec3iHash> setPending;
  setPending.swap(cell.setPending);
  for (const Vec3i& position : setPending)
    if (findChunk(position) == InvalidChunkIndex) createChunk(m_mapCells[cellPos], position, nullptr, false);
}

void VoxelTerrainWorld::loadAllCells() {
  // createChunk adds no entries to m_mapCells, which keeps this iteration valid. addChunk would,
  // so it must not be called here.
  for (auto& [pos, cell] : m_mapCells) {
    cell.bLoaded = true;
    std::unordered_set<Vec3i, Vec3iHash> setPending;
    setPending.swap(cell.setPending);
    for (const Vec3i& position : setPending)
      if (findChunk(position) == InvalidChunkIndex) createChunk(cell, position, nullptr, false);
  }
}

void VoxelTerrainWorld::unloadCell(const IntPos& cellPos) {
  if (m_desc.uFlags & 0x4) {
    if (!(cellPos == IntPos{0, 0})) RW_ASSERT_TEXT("vCellPos == IntPos( 0, 0 )");
    unloadAllCells();
    return;
  }
  auto it = m_mapCells.find(cellPos);
  if (it == m_mapCells.end()) {
    RW_ASSERT_TEXT("itr != m_mapCells.end()");
    return;
  }
  // Voxels and slots stay usable until update() sees the flag; only the cell's entry goes now,
  // along with its pending positions.
  for (uint32_t uIndex : it->second.vecChunks)
    if (m_vecFlags[uIndex] & VoxelTerrainChunkFlags::SlotUsed)
      m_vecFlags[uIndex] |= VoxelTerrainChunkFlags::UnloadRequested;
  m_mapCells.erase(it);
}

// For callers that cannot know whether the cell exists: an unknown one is ignored, where
// unloadCell would assert.
void VoxelTerrainWorld::releaseCell(const IntPos& cellPos) {
  if ((m_desc.uFlags & 0x4) || m_mapCells.count(cellPos)) unloadCell(cellPos);
}

void VoxelTerrainWorld::collectChunksInBox(const Vec3f& outerMin, const Vec3f& outerMax,
                                           const Vec3f& innerMin, const Vec3f& innerMax,
                                           std::unordered_set<uint32_t>& setNear) {
  auto overlaps = [](const Vec3i& chunk, const Vec3f& lo, const Vec3f& hi) {
    for (int a = 0; a < 3; ++a) {
      const float fMin = float(chunk[a] * TerrainVoxelChunkDim), fMax = fMin + float(TerrainVoxelChunkDim);
      if (!(fMin <= hi[a] && fMax >= lo[a])) return false;
    }
    return true;
  };
  // The inner box is tested only for chunks that reach the outer one, so it should lie inside it.
  // Chunks that touch just the outer box enter the set without NearPlayer and lose their collision
  // in updateCollision, while chunks beyond both are left alone. Calls for several players add up:
  // being inside one inner box is enough to count as near.
  for (const auto& [position, uIndex] : m_mapPositions) {
    if (!overlaps(position, outerMin, outerMax)) continue;
    setNear.insert(uIndex);
    if (overlaps(position, innerMin, innerMax)) m_vecFlags[uIndex] |= VoxelTerrainChunkFlags::NearPlayer;
  }
}

void VoxelTerrainWorld::unloadAllCells() {
  for (auto& [pos, cell] : m_mapCells)
    for (uint32_t uIndex : cell.vecChunks)
      if (m_vecFlags[uIndex] & VoxelTerrainChunkFlags::SlotUsed)
        m_vecFlags[uIndex] |= VoxelTerrainChunkFlags::UnloadRequested;
  // Follows the marking because the chunk lists go with the cells; update() finds the flagged
  // chunks through their slots.
  m_mapCells.clear();
}

} // namespace terrain
