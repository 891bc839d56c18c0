/*
 * Draws a list of bodies as ghosts, either at their own transforms or through a shared transform
 * slot. setBodies() just stores the list; update() compares its hash, the mode, the world and the
 * style with the last ones and rebuilds when one differs, then moves the free placement and
 * switches drawing on or off. A rebuild sorts the bodies by style into GhostCollections, which
 * either refer to the world's own render records or hold copies of the body's blocks and parts.
 */
#include "visualization/CreationVisualization.h"

#include "body/Lift.h"
#include "body/PartRenderRecord.h"
#include "body/RigidBody.h"
#include "core/ShapeGridData.h"
#include "creation/ChildShape.h"
#include "creation/CreationManager.h"
#include "renderer/CreationRendering.h"
#include "renderer/TransformManager.h"
#include "shape/ShapeDefinition.h"
#include "shape/ShapeManager.h"
#include "visualization/GhostCollection.h"

#include <glm/common.hpp>
#include <glm/geometric.hpp>
#include <xxhash.h>

#include <algorithm>

namespace {

// A copy of a body's block grid for the ghost: the ghost's render system builds and clears the
// chunks of its own copy, and leaves the body's own chunks to the world's drawing.
std::shared_ptr<ShapeGridData> copyGrid(const ShapeGridData& grid) {
  std::shared_ptr<ShapeGridData> pCopy = ShapeGridData::create(__FILE__, __LINE__);
  if (!pCopy) return nullptr;
  for (uint32_t k = 0; k < grid.m_uChunkCount; ++k) {
    std::unique_ptr<uint32_t[]> pCells(new uint32_t[ShapeGridData::kChunkCells]);
    std::copy_n(grid.m_arrChunkCells[k].get(), ShapeGridData::kChunkCells, pCells.get());
    pCopy->addChunk(grid.m_arrChunkCoords[k], std::move(pCells));
  }
  return pCopy;
}

} // namespace

CreationVisualization::CreationVisualization() = default;

CreationVisualization::~CreationVisualization() { clear(); }

// The hash comes from the caller, and update() looks at it rather than at the list: a new list
// under the old hash is not built. listHash() makes one from ids, revisions and styles.
void CreationVisualization::setBodies(std::vector<BodyRef> vecBodies, uint32_t uHash) {
  m_vecBodies = std::move(vecBodies);
  m_uHash = uHash;
}

// The pointers belong to m_mapCollections and end with the next clear() or rebuild.
std::vector<const GhostCollection*> CreationVisualization::getCollections() const {
  std::vector<const GhostCollection*> vecCollections;
  for (const auto& [uKey, pCollection] : m_mapCollections)
    vecCollections.push_back(pCollection.get());
  return vecCollections;
}

uint64_t CreationVisualization::getQueueMask() const {
  // Known codes 0 and 1 take the valid queues and codes from 2 up the invalid ones; while validity
  // is unknown the valid queues are used.
  return m_bValidityKnown && m_uInvalidCode >= 2 ? kInvalidQueueMask : kValidQueueMask;
}

void CreationVisualization::clear() {
  m_mapCollections.clear();
  m_setOwnTransforms.clear();
  m_standIns.clear();
  m_vecShown.clear();
  m_vecShownStyles.clear();
}

void CreationVisualization::update(int16_t iWorldId, bool bVisible) {
  // 256 lies outside the uint8_t range of the styles, so the unknown state cannot be taken for a
  // code such as 0.
  const int32_t iStyleKey = m_bValidityKnown ? int32_t(m_uInvalidCode) : 256;
  if (!m_bBuilt || m_uHash != m_uLastHash || m_iMode != m_iLastMode || iWorldId != m_iLastWorld ||
      iStyleKey != m_iLastStyleKey) {
    m_uLastHash = m_uHash;
    m_iLastMode = m_iMode;
    m_iLastWorld = iWorldId;
    m_iLastStyleKey = iStyleKey;
    m_bBuilt = true;
    rebuild(iWorldId);
  }
  // Runs on each update in this mode, since the free position and rotation are not part of the
  // rebuild test, and after the rebuild, which sets the m_anchorOffset it uses.
  if (m_iMode == kFreePlacement) placeFreely();
  m_bDrawn = bVisible && !m_vecShown.empty();
  for (const auto& [uKey, pCollection] : m_mapCollections)
    pCollection->setDrawn(m_bDrawn);
}

uint32_t CreationVisualization::listHash(const std::vector<BodyRef>& vecBodies) {
  uint32_t uHash = 0;
  for (const BodyRef& ref : vecBodies) {
    // Each result seeds the next, so the order of the bodies counts. Fields are hashed one by one,
    // which keeps padding bytes of BodyRef out. An empty list gives 0.
    uHash = XXH32(&ref.iBodyId, 4, uHash);
    uHash = XXH32(&ref.iRevision, 4, uHash);
    uHash = XXH32(&ref.uStyle, 1, uHash);
  }
  return uHash;
}

void CreationVisualization::placeFreely() {
  if (g_rigworkTransformManager == nullptr) return;
  Vec3i xAxis(1, 0, 0), zAxis(0, 0, 1);
  if (g_rigworkShapeManager != nullptr) {
    const int32_t iSet = std::max(g_rigworkShapeManager->getRotationSetIndex("Lift", 0), 0);
    const RotationSet* pSet = g_rigworkShapeManager->getRotationSet(iSet);
    if (pSet && !pSet->m_vecRotations.empty()) {
      const int32_t iSize = int32_t(pSet->m_vecRotations.size());
      // The double remainder keeps the index in range for negative rotations: with 4 entries, -1
      // gives 3 and 5 gives 1.
      const RotationEntry& entry = pSet->m_vecRotations[size_t(((m_iFreeRotation % iSize) + iSize) % iSize)];
      xAxis = entry.m_east;
      zAxis = entry.m_up;
    }
  }
  const Vec3 x(xAxis), z(zAxis), y = glm::cross(z, x);
  Mat4 transform(glm::mat4(glm::mat3(x, y, z)));
  // Anchor cells are 0.25 units. With no rotation, an anchor of (4, 0, 0) and a free position of
  // (10, 0, 0) put the origin at x 9.0, so the anchor itself lands on x 10.0.
  transform[3] = Vec4(m_freePosition - glm::mat3(x, y, z) * (Vec3(m_anchorOffset) * 0.25f), 1.0f);
  g_rigworkTransformManager->setTransform(uint32_t(kFreePlacement), transform);
}

void CreationVisualization::addCellBounds(const RigidBody& body,
                                          std::vector<std::pair<Vec3i, Vec3i>>& vecBoxes) {
  for (const std::shared_ptr<ChildShape>& pShape : body.getChildShapes()) {
    if (!pShape) continue;
    Vec3i boxMin, boxMax;
    pShape->getCellBounds(boxMin, boxMax);
    vecBoxes.emplace_back(boxMin, boxMax);
  }
}

// False means the body is not drawn in the world's dynamic group; nothing has been added then and
// rebuild() makes a copy instead.
bool CreationVisualization::addWorldEntry(CreationRendering::WorldInstance& world, uint16_t uWorldId,
                                          int32_t iBodyId, uint8_t uStyle, uint64_t uQueueMask) {
  // The body as the world draws it, read again every frame: its blocks meshed for the ghost, its
  // parts the world's own records, drawn by its own transform or the free placement's slot.
  const uint32_t uRenderId = g_rigworkCreationManager->getBodyRenderId(iBodyId);
  rend::DynamicShapeGroup& group = world.getDynamicGroup();
  if (uRenderId == CreationRendering::kNone || world.getGroupOf(uRenderId) != &group) return false;
  const uint64_t uGroupId = world.getGroupId(uRenderId);
  // The 64-bit id is compared with kNoGroupId before it is narrowed, and isValid() comes before
  // the id is used as an index below.
  if (uGroupId == CreationRendering::kNoGroupId || !group.m_bodies.isValid(uint32_t(uGroupId))) return false;
  const uint32_t uBody = uint32_t(uGroupId);
  uint32_t uIndex = rend::ShapeBodyEntry::kBodyTransform;
  if (m_iMode != kOwnTransforms)
    uIndex = uint32_t(m_iMode);
  else
    m_setOwnTransforms.insert(group.m_bodies.m_vecTransformIndices[uBody & 0x7FFFFFu]);
  std::unique_ptr<GhostCollection>& pCollection = m_mapCollections[uStyle];
  if (!pCollection)
    pCollection = std::make_unique<GhostCollection>(uWorldId, GhostCollection::WorldGroup::Dynamic,
                                                    uQueueMask, uStyle, true, true);
  pCollection->addDrawnElsewhereEntry(uBody, uIndex);
  return true;
}

void CreationVisualization::rebuild(int16_t iWorldId) {
  clear();
  ++m_uRebuilds;
  if (g_rigworkCreationManager == nullptr || g_rigworkTransformManager == nullptr || iWorldId < 0) return;
  const uint64_t uQueueMask = getQueueMask();
  std::vector<std::pair<Vec3i, Vec3i>> vecBoxes;
  CreationRendering::WorldInstance* pWorld =
      g_rigworkCreationRendering ? g_rigworkCreationRendering->getWorldInstance(uint16_t(iWorldId)) : nullptr;
  for (const BodyRef& ref : m_vecBodies) {
    const std::shared_ptr<RigidBody> pBody = g_rigworkCreationManager->getBody(ref.iBodyId);
    // Bodies that are gone or in another world are left out, so m_vecShown can be shorter than
    // m_vecBodies.
    if (!pBody || pBody->getWorldId() != uint16_t(iWorldId)) continue;
    // A known validity gives every body the same style; otherwise each keeps its own.
    const uint8_t uStyle = m_bValidityKnown ? m_uInvalidCode : ref.uStyle;
    if (pWorld && addWorldEntry(*pWorld, uint16_t(iWorldId), ref.iBodyId, uStyle, uQueueMask)) {
      m_vecShown.push_back(ref.iBodyId);
      m_vecShownStyles.push_back(uStyle);
      addCellBounds(*pBody, vecBoxes);
      continue;
    }
    // A body the world does not draw in its dynamic group (a zoned world's own group, or no world's
    // drawing at all) is drawn from a copy of its blocks and parts.
    uint32_t uIndex = 0;
    if (m_iMode != kOwnTransforms) {
      uIndex = uint32_t(m_iMode);
    } else {
      uIndex = m_standIns.indexFor(*pBody);
      m_setOwnTransforms.insert(uIndex);
    }
    // kCopyKey keeps copies apart from the entries of addWorldEntry(), so one style can have two
    // collections.
    std::unique_ptr<GhostCollection>& pCollection = m_mapCollections[uint16_t(uStyle | kCopyKey)];
    if (!pCollection) pCollection = std::make_unique<GhostCollection>(uQueueMask, uStyle, true);
    rend::DynamicShapeGroup& group = pCollection->group();
    const uint32_t uRenderBody = group.addBody(rend::BodyKind_Moving);
    if (uRenderBody == rend::kInvalidRenderId) continue;
    group.setTransformIndex(uRenderBody, uIndex);
    const PartRenderRecords records = pBody->collectPartRenderRecords();
    if (records.pShapeGrid) group.setShapeGrid(uRenderBody, copyGrid(*records.pShapeGrid));
    group.m_bRefreshAll = 1;
    for (const PartRenderRecord& record : records.vecRecords)
      rend::addPart(group, uRenderBody, record.uuid, record.position, record.rotation, Vec3(record.size),
                    record.uColor,
                    rend::partKindFlags(record.uKind == PartRenderRecord::Joint,
                                        record.uKind == PartRenderRecord::Slant));
    m_vecShown.push_back(ref.iBodyId);
    m_vecShownStyles.push_back(uStyle);
    addCellBounds(*pBody, vecBoxes);
  }
  // Where a lift would hold them: the anchor of their combined bounds.
  m_anchorOffset = Vec3i(0, 0, 0);
  if (m_iMode == kFreePlacement && !vecBoxes.empty()) {
    // Starting from the first box rather than from zero keeps the origin out of the bounds: boxes
    // of 4 to 6 and 8 to 10 give 4 to 10.
    Vec3i min = vecBoxes[0].first, max = vecBoxes[0].second;
    for (const auto& [boxMin, boxMax] : vecBoxes) {
      min = Vec3i(glm::min(glm::ivec3(min), glm::ivec3(boxMin)));
      max = Vec3i(glm::max(glm::ivec3(max), glm::ivec3(boxMax)));
    }
    m_anchorOffset = Lift::findAnchor(vecBoxes, min, max);
  }
}
