/*
 * Files the shapes and block chunks of bodies into dense arrays, one set per zone of a zone tree.
 * setZones has to come first, then addBody and setTransformIndex, because addShape uses the body's
 * matrix to choose the zone. A shape id packs the body id, a serial, the slant bit and the zone,
 * so later calls find the right collection from the id alone and look up only the index in
 * m_mapShapeIndices. Removal fills the gap with the last element, so each removal also has to
 * correct the stored index of whatever moved.
 */
#include "world/PortalShapeGroup.h"

#include "renderer/ShapeRendering.h"

#include "core/Assert.h"
#include "core/Log.h"
#include "renderer/Renderable.h"
#include "renderer/TransformManager.h"

#include <algorithm>
#include <cmath>

namespace {

// getUuid returns a reference, so a lookup that fails needs an object that outlives the call.
const Uuid s_nilUuid;

} // namespace

// Grows the four parallel arrays by one and returns the new last index. They share the length
// m_uCount, and an index stays good only until a remove moves another chunk.
uint32_t PortalBlockCollection::add() {
  const uint32_t uIndex = m_uCount++;
  m_vecCentres.resize(m_uCount);
  m_vecSubMeshes.resize(m_uCount);
  m_vecTransformIndices.resize(m_uCount);
  m_vecZoneRecords.resize(m_uCount);
  m_vecCentres[uIndex] = Vec3(0.0f);
  m_vecSubMeshes[uIndex] = CellBlock{};
  m_vecTransformIndices[uIndex] = 0;
  m_vecZoneRecords[uIndex] = PortalChunkZoneRecord{};
  return uIndex;
}

void PortalBlockCollection::remove(uint32_t uIndex) {
  if (m_uCount == 0) RW_ASSERT_TEXT("m_uCount > 0");
  if (m_uCount == 0 || uIndex >= m_uCount) return;
  const uint32_t uLast = m_uCount - 1;
  // With 5 chunks, removing index 1 copies chunk 4 into place 1 and then cuts the arrays to 4. The
  // copy has to come before the resize, which destroys the last element. The caller must repoint
  // whoever held the old index; removeBody does it through the zone record.
  if (uIndex != uLast) {
    m_vecCentres[uIndex] = m_vecCentres[uLast];
    m_vecSubMeshes[uIndex] = std::move(m_vecSubMeshes[uLast]);
    m_vecTransformIndices[uIndex] = m_vecTransformIndices[uLast];
    m_vecZoneRecords[uIndex] = m_vecZoneRecords[uLast];
  }
  --m_uCount;
  m_vecCentres.resize(m_uCount);
  m_vecSubMeshes.resize(m_uCount);
  m_vecTransformIndices.resize(m_uCount);
  m_vecZoneRecords.resize(m_uCount);
}

int32_t PortalBodyCollection::add() {
  const int32_t iIndex = BodyCollection::add();
  if (iIndex < 0) return iIndex;
  // The side arrays grow only when the slot lies past their end. A slot may have been used before,
  // so both entries are cleared for the new body.
  if (m_vecChunkMaps.size() <= size_t(iIndex)) {
    m_vecChunkMaps.resize(size_t(iIndex) + 1);
    m_vecShapeIds.resize(size_t(iIndex) + 1);
  }
  m_vecChunkMaps[size_t(iIndex)].clear();
  m_vecShapeIds[size_t(iIndex)].clear();
  return iIndex;
}

void PortalBodyCollection::remove(uint32_t uIndex) {
  if (uIndex < m_vecChunkMaps.size()) {
    m_vecChunkMaps[uIndex].clear();
    m_vecShapeIds[uIndex].clear();
  }
  BodyCollection::remove(uIndex);
}

PortalShapeGroup::PortalShapeGroup() = default;
PortalShapeGroup::~PortalShapeGroup() = default;

void PortalShapeGroup::setZones(const ZoneTree* pZoneTree) {
  if (!pZoneTree || pZoneTree->vecZones.empty()) {
    RW_ASSERT_TEXT("!pZoneTree->vecZones.empty()");
    return;
  }
  // The first tree stays: assigning the arrays again would empty the collections while shape ids
  // and body sets still refer to them. Only the pointer is kept, so the tree must outlive its use
  // in addShape.
  if (m_pZoneTree) return;
  const uint32_t uCount = uint32_t(pZoneTree->vecZones.size());
  if (uCount > kMaxZones) {
    // Zone indices are 10 bits of a shape id: more zones could not be told apart.
    RW_ASSERT_TEXT("m_uZoneCount <= ( 0xFFC0'0000'0000'0000 >> 54 )");
    return;
  }
  m_pZoneTree = pZoneTree;
  m_uZoneCount = uCount;
  // Each per-zone array gets exactly m_uZoneCount entries, so a single check of a zone against
  // that count covers indexing them all.
  m_vecPortalSets.assign(uCount, ZonePortalSet{});
  m_vecPartCollections.assign(uCount, zoned::ShapeInstanceCollection{});
  m_vecPartResort.assign(uCount, 0);
  m_vecPartClusters.assign(uCount, {});
  m_vecBlockCollections.assign(uCount, PortalBlockCollection{});
  m_vecSlantCollections.assign(uCount, zoned::ShapeInstanceCollection{});
}

bool PortalShapeGroup::isValidBody(uint64_t uId) const {
  const uint32_t uIndex = bodyIndex(uId);
  // The slot is read only once the index is known to be in range. An old id fails when its slot
  // now carries another generation.
  return uIndex < m_bodies.getCount() && bodyGeneration(uId) == m_bodies.slot(uIndex).uGeneration;
}

Mat4 PortalShapeGroup::getBodyMatrix(uint32_t uTransformIndex) const {
  // Without a transform manager the identity is used, and shape positions then count as world
  // positions.
  return g_rigworkTransformManager ? g_rigworkTransformManager->getMatrix(uTransformIndex)
                                   : Mat4(glm::mat4(1.0f));
}

uint32_t PortalShapeGroup::addBody(uint32_t) {
  const int32_t iIndex = m_bodies.add();
  if (iIndex < 0) return ~0u;
  zoned::BodyCollection::Slot& slot = m_bodies.slot(uint32_t(iIndex));
  slot.uState = kBodyStateDrawn;
  // The low 23 bits are the slot, the generation sits above them. Slot 5 of generation 1 gives
  // 0x81 << 23 | 5 = 0x40800005. The 0x80 bit keeps an id from being zero, even for slot 0 of
  // generation 0.
  return (uint32_t(slot.uGeneration | 0x80) << 23) | (uint32_t(iIndex) & 0x7FFFFF);
}

// Takes the shape out of its collection, the index map and the counters, but not out of the body's
// id set. That is left to the callers, which lets removeBody loop over the set while calling this.
void PortalShapeGroup::removeShapeAt(uint64_t uShapeId, uint32_t uIndex) {
  const uint32_t uZone = zoneOf(uShapeId);
  if (uZone >= m_uZoneCount) return;
  const bool bSlant = isSlant(uShapeId);
  zoned::ShapeInstanceCollection& collection =
      bSlant ? m_vecSlantCollections[uZone] : m_vecPartCollections[uZone];
  // Worked out before the removal shrinks the collection. With 3 shapes, removing index 0 moves
  // the last one there and its map entry becomes 0; removing index 2 moves nothing.
  const bool bMoved = uIndex + 1 < collection.size();
  const uint64_t uMovedId = collection.remove(uIndex);
  if (bMoved) {
    if (zoneOf(uMovedId) != uZone) RW_ASSERT_TEXT("UnpackZoneIndex( lastRenderId ) == uZoneIndex");
    m_mapShapeIndices[uMovedId] = uIndex;
  }
  (bSlant ? m_uSlantShapeCount : m_uPartShapeCount) -= 1;
  m_mapShapeIndices.erase(uShapeId);
  // The clusters cull by runs of instances: with one gone and another moved they must be built
  // again before the next view.
  if (!bSlant) m_vecPartResort[uZone] = 1;
}

void PortalShapeGroup::removeBody(uint32_t uBodyId) {
  if (!isValidBody(uBodyId)) return;
  const uint32_t uSlot = bodyIndex(uBodyId);
  for (uint64_t uShapeId : m_bodies.m_vecShapeIds[uSlot]) {
    auto it = m_mapShapeIndices.find(uShapeId);
    if (it != m_mapShapeIndices.end()) removeShapeAt(uShapeId, it->second);
  }
  m_bodies.m_vecShapeIds[uSlot].clear();
  // The body's chunks leave their zones: a chunk left behind empty would still be culled and
  // counted for every frame that follows.
  for (const auto& [uChunk, uPacked] : m_bodies.m_vecChunkMaps[uSlot]) {
    // The packed value is the zone in the high 32 bits and the index in the low 32. Both are
    // copied because the repointing below may write to this same map.
    const uint32_t uZone = uint32_t(uPacked >> 32), uIndex = uint32_t(uPacked);
    if (uZone >= m_vecBlockCollections.size()) continue;
    PortalBlockCollection& blocks = m_vecBlockCollections[uZone];
    if (uIndex >= blocks.m_uCount) continue;
    blocks.remove(uIndex);
    if (uIndex < blocks.m_uCount) {
      // The last chunk now sits at uIndex, and its record names the body slot and chunk key whose
      // entry must follow it. In zone 2 with a new index of 1 that entry becomes 0x200000001. If
      // the chunk belongs to the body being removed, the loop meets the corrected index later.
      const PortalChunkZoneRecord& moved = blocks.m_vecZoneRecords[uIndex];
      if (moved.uBodySlot < m_bodies.m_vecChunkMaps.size())
        m_bodies.m_vecChunkMaps[moved.uBodySlot][moved.uChunk] = uint64_t(uZone) << 32 | uIndex;
    }
  }
  // Freed last, because this clears the chunk map and the id set that the loops above walk.
  m_bodies.remove(uSlot);
}

void PortalShapeGroup::setShapeGrid(uint32_t uBodyId, std::shared_ptr<ShapeGridData> pGrid) {
  if (isValidBody(uBodyId)) m_bodies.slot(bodyIndex(uBodyId)).pGrid = std::move(pGrid);
}

void PortalShapeGroup::setTransformIndex(uint32_t uBodyId, uint32_t uTransformIndex) {
  // Shapes copy this index in addShape and again in setPartDesc, so those already added keep the
  // old one until their next setPartDesc.
  if (isValidBody(uBodyId)) m_bodies.slot(bodyIndex(uBodyId)).uTransformIndex = uTransformIndex;
}

const Aabb& PortalShapeGroup::getBodyAabb(uint32_t) {
  static const Aabb s_empty;
  return s_empty;
}

uint64_t PortalShapeGroup::addShape(const rend::PartDesc& description, uint32_t uBodyId) {
  const std::string sUuid = description.uuid.toString();
  if (!isValidBody(uBodyId)) {
    RW_LOG_ERROR_ONCE("Attempt to add shape to non valid body {", sUuid, "}");
    return kInvalidShape;
  }
  const uint32_t uSlot = bodyIndex(uBodyId);
  const zoned::BodyCollection::Slot& body = m_bodies.slot(uSlot);
  if (!(body.uState & zoned::BodyCollection::kStateUsed)) {
    RW_LOG_ERROR_ONCE("Attempt to add shape to non existing body {", sUuid, "}");
    return kInvalidShape;
  }
  if (!zoned::inShapeRange(description.position)) {
    RW_LOG_ERROR_ONCE("Shape positioned outside acceptable range {", sUuid, "}");
    return kInvalidShape;
  }
  if (!m_pZoneTree) {
    RW_LOG_ERROR_ONCE("No zone tree attached for this portal shape group");
    return kInvalidShape;
  }
  // The zone is chosen from where the shape stands in the world at this moment. The w of 1 makes
  // the matrix's translation count.
  const Vec4 world = getBodyMatrix(body.uTransformIndex) * Vec4(description.position, 1.0f);
  const uint32_t uZone = m_pZoneTree->findZone(Vec3(world));
  if (uZone == 0 || uZone >= m_uZoneCount) {
    RW_LOG_ERROR_ONCE("Shape positioned outside of zone tree {", sUuid, "}");
    return kInvalidShape;
  }
  const bool bSlant = (description.uKindFlags & rend::PartDesc::kFlagSlant) != 0;
  // Fetched before anything is stored, so a refusal here leaves no index, counter or id to undo.
  std::shared_ptr<Renderable> pRenderable = m_fnRenderable ? m_fnRenderable(description, bSlant) : nullptr;
  if (!pRenderable) return kInvalidShape;
  zoned::ShapeInstanceCollection& collection =
      bSlant ? m_vecSlantCollections[uZone] : m_vecPartCollections[uZone];
  const uint32_t uIndex = collection.add(bSlant ? 0u : (description.uKindFlags & rend::PartDesc::kFlagJoint));
  // The serial has 21 bits of the id and runs from 0 to 0x1FFFFE before starting again, so it
  // never spills into the slant bit.
  if (m_uSerial == 0x1FFFFF) m_uSerial = 0;
  const uint64_t uSerial = m_uSerial++;
  (bSlant ? m_uSlantShapeCount : m_uPartShapeCount) += 1;
  // Bits 0 to 31 are the body id, 32 to 52 the serial, 53 the slant flag and 54 to 63 the zone.
  // Body 0x40800005, serial 3, slant, zone 2 gives 0x00A0000340800005.
  const uint64_t uId =
      uint64_t(uBodyId) | uSerial << 32 | (bSlant ? uint64_t(1) << 53 : 0) | uint64_t(uZone) << 54;
  zoned::ShapeInstance& instance = collection.at(uIndex);
  instance.uShapeId = uId;
  instance.uuid = description.uuid;
  instance.pRenderable = std::move(pRenderable);
  instance.position = description.position;
  instance.rotation = description.rotation;
  instance.uColor = description.uColor;
  instance.size = description.size;
  instance.uTransformIndex = body.uTransformIndex;
  instance.centre = Vec3(world);
  // A box of edge 1 around the world position; the radius below is half its diagonal, sqrt(3) / 2,
  // stored negated.
  instance.bounds = Aabb::fromMinMax(Vec3(world) - Vec3(0.5f), Vec3(world) + Vec3(0.5f));
  instance.fNegRadius = -0.8660254f;
  // Only parts are grouped in clusters, so a new slant needs no rebuild.
  if (!bSlant) m_vecPartResort[uZone] = 1;
  m_mapShapeIndices[uId] = uIndex;
  m_bodies.m_vecShapeIds[uSlot].insert(uId);
  return uId;
}

void PortalShapeGroup::removeShape(uint64_t uShapeId) {
  if (!isValidBody(uShapeId & 0xFFFFFFFFu)) return;
  m_bodies.m_vecShapeIds[bodyIndex(uShapeId)].erase(uShapeId);
  auto it = m_mapShapeIndices.find(uShapeId);
  if (it == m_mapShapeIndices.end()) return;
  removeShapeAt(uShapeId, it->second);
}

// Turns an id into its instance, or null when the body, the map entry or the zone does not hold.
// Use the pointer at once: a later removal in the same collection can put another shape in its
// place.
zoned::ShapeInstance* PortalShapeGroup::findInstance(uint64_t uShapeId) {
  if (!isValidBody(uShapeId & 0xFFFFFFFFu)) return nullptr;
  auto it = m_mapShapeIndices.find(uShapeId);
  const uint32_t uZone = zoneOf(uShapeId);
  if (it == m_mapShapeIndices.end() || uZone >= m_uZoneCount) return nullptr;
  zoned::ShapeInstanceCollection& collection =
      isSlant(uShapeId) ? m_vecSlantCollections[uZone] : m_vecPartCollections[uZone];
  return it->second < collection.size() ? &collection.at(it->second) : nullptr;
}

namespace {
// Logs a miss and passes the pointer through unchanged, so callers still have to test it for null.
zoned::ShapeInstance* reportInvalid(zoned::ShapeInstance* pInstance, const char* szOperation) {
  if (!pInstance) RW_LOG_ERROR("Attempt to access non valid body in ", szOperation);
  return pInstance;
}
} // namespace

void PortalShapeGroup::setPartDesc(uint64_t uShapeId, const rend::PartDesc& description) {
  zoned::ShapeInstance* pInstance = findInstance(uShapeId);
  if (!pInstance) {
    RW_LOG_ERROR("Attempt to access non valid body in setPartDesc {", description.uuid.toString(), "}");
    return;
  }
  const bool bSlant = isSlant(uShapeId);
  if (!pInstance->pRenderable) {
    pInstance->pRenderable = m_fnRenderable ? m_fnRenderable(description, bSlant) : nullptr;
    if (!pInstance->pRenderable) return;
  }
  // The instance stays in its collection, since the zone is part of its id; centre and bounds keep
  // their values from addShape. The colour is taken over for slants only.
  const zoned::BodyCollection::Slot& body = m_bodies.slot(bodyIndex(uShapeId));
  pInstance->uTransformIndex = body.uTransformIndex;
  pInstance->position = description.position;
  pInstance->rotation = description.rotation;
  pInstance->size = description.size;
  if (bSlant) pInstance->uColor = description.uColor;
}

// Stores the time under the animation's name and marks the instance until updateAnimations clears
// the mark. True means the shape exists, not that it has such an animation.
bool PortalShapeGroup::setAnimTime(uint64_t uShapeId, const std::string& sAnimation, float fTime, uint8_t) {
  zoned::ShapeInstance* pInstance = reportInvalid(findInstance(uShapeId), "setAnimTime");
  if (!pInstance) return false;
  pInstance->mapAnimationTimes[sAnimation] = fTime;
  pInstance->bAnimationsDirty = true;
  return true;
}

void PortalShapeGroup::updateAnimations(uint64_t uShapeId) {
  if (zoned::ShapeInstance* pInstance = reportInvalid(findInstance(uShapeId), "updateAnimations"))
    pInstance->bAnimationsDirty = false;
}

Skeleton* PortalShapeGroup::getSkeleton(uint64_t uShapeId) {
  // Parts have no skeletons until the part renderer loads them.
  reportInvalid(findInstance(uShapeId), "getSkeleton");
  return nullptr;
}

SkeletonAnimation* PortalShapeGroup::getAnimation(uint64_t uShapeId, const std::string&) {
  reportInvalid(findInstance(uShapeId), "getAnimation");
  return nullptr;
}

// Scales the weight to 16 bits and cuts the fraction: 0.5 is stored as 32767 and 1.0 as 65535.
void PortalShapeGroup::setPoseWeight(uint64_t uShapeId, uint8_t uIndex, float fWeight) {
  zoned::ShapeInstance* pInstance = reportInvalid(findInstance(uShapeId), "setPoseWeight");
  // Three weight slots: a larger index would write past them.
  if (pInstance && uIndex < 3) pInstance->arrPoseWeights[uIndex] = uint16_t(int32_t(fWeight * 65535.0f));
}

void PortalShapeGroup::setUvFrame(uint64_t uShapeId, int32_t iFrame) {
  if (zoned::ShapeInstance* pInstance = reportInvalid(findInstance(uShapeId), "setUvFrame"))
    pInstance->uUvFrame = uint16_t(uint32_t(iFrame) & 0xFFFF);
}

void PortalShapeGroup::setGlowMultiplier(uint64_t uShapeId, float fGlow) {
  // Clamped before the narrowing, which would otherwise wrap: 2.0 gives 510 and is stored as 255,
  // not 254. 0.5 is stored as 127.
  if (zoned::ShapeInstance* pInstance = reportInvalid(findInstance(uShapeId), "setGlowMultiplier"))
    pInstance->uGlow = uint8_t(int32_t(std::min(std::max(fGlow * 255.0f, 0.0f), 255.0f)));
}

void PortalShapeGroup::showSubMesh(uint64_t uShapeId, uint32_t uNameHash, uint8_t uVisible) {
  const bool bShow = uVisible != 0;
  zoned::ShapeInstance* pInstance = reportInvalid(findInstance(uShapeId), "showSubMesh");
  if (!pInstance || !pInstance->pRenderable) return;
  // The masks hold 32 sub-meshes of 4 levels; a name that matches nothing changes nothing.
  const std::vector<Renderable::Lod>& vecLods = pInstance->pRenderable->m_vecLods;
  for (size_t uLod = 0; uLod < std::min<size_t>(vecLods.size(), 4); ++uLod) {
    const std::vector<Renderable::SubMesh>& vecSubMeshes = vecLods[uLod].m_vecSubMeshes;
    for (size_t j = 0; j < std::min<size_t>(vecSubMeshes.size(), 32); ++j) {
      // The search goes on after a match, so sub-meshes sharing the name switch together on each
      // level. For sub-mesh 3 the bit is 8: showing sets it, hiding clears it and leaves the
      // others alone.
      if (rend::subMeshNameHash(vecSubMeshes[j].m_sName) != uNameHash) continue;
      if (bShow)
        pInstance->arrSubMeshMasks[uLod] |= 1u << j;
      else
        pInstance->arrSubMeshMasks[uLod] &= ~(1u << j);
    }
  }
}

const Uuid& PortalShapeGroup::getUuid(uint64_t uShapeId) {
  zoned::ShapeInstance* pInstance = reportInvalid(findInstance(uShapeId), "getUuid");
  return pInstance ? pInstance->uuid : s_nilUuid;
}
