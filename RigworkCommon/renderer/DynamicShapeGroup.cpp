/*
 * Keeps the render-side record of bodies and the shapes on them, parts and slants, each kind in
 * its own collection per body. A shape id carries its body id in the low 32 bits, and
 * m_mapShapeSlots turns the full id into the entry's index in that collection. Work runs in order:
 * addBody, addShape to reserve an entry and get an id, then setPartDesc to attach the renderable
 * and place the shape. The setters find the entry again through findEntry, and uploadBones writes
 * the skeletons' matrices and notes in each part where they went. Removing a shape can move
 * another entry, so the map must be kept in step.
 */
#include "renderer/DynamicShapeGroup.h"

#include "Resources/Skeleton.h"
#include "core/Assert.h"
#include "core/Log.h"
#include "core/ShapeGridData.h"
#include "core/memory/MemoryManager.h"
#include "renderer/Renderable.h"
#include "renderer/ShapeRendering.h"

#include <xxhash.h>

#include <algorithm>
#include <cmath>

namespace rend {

namespace {

// Returned by reference when a lookup fails, so they need static lifetime.
const Uuid s_nilUuid;
const Aabb s_nullAabb;

// The six floats are two corner points, x, y, z each; adding both makes the bounds cover the whole
// box.
void growBounds(Aabb& bounds, const std::array<float, 6>& box) {
  bounds.addPoint(Vec3(box[0], box[1], box[2]));
  bounds.addPoint(Vec3(box[3], box[4], box[5]));
}

} // namespace

size_t ShapeRenderIdHash::operator()(uint64_t uId) const noexcept { return size_t(XXH3_64bits(&uId, 8)); }

DynamicShapeGroup* DynamicShapeGroup::create(const char* szFile, int iLine) {
  return MemoryManager::allocateSingle<DynamicShapeGroup>(szFile, iLine);
}

// The body is checked before the map, using the low half of the shape id. Passing null for
// szOperation makes a bad body silent; an id absent from the map is silent in either case. On
// false uEntry is not written, so callers must not read it.
bool DynamicShapeGroup::findEntry(uint64_t uShapeId, uint32_t& uEntry, const char* szOperation) {
  if (!m_bodies.isValid(uint32_t(uShapeId))) {
    if (szOperation) RW_LOG_ERROR("Attempt to access non valid body in ", szOperation);
    return false;
  }
  auto it = m_mapShapeSlots.find(uShapeId);
  if (it == m_mapShapeSlots.end()) return false;
  uEntry = it->second;
  return true;
}

uint32_t DynamicShapeGroup::addBody(uint32_t uKind) {
  const uint32_t uIndex = m_bodies.add();
  if (uIndex == BodyCollection::kNone) return kInvalidRenderId;
  // A moving body gets 7, which is 5 plus one more flag bit; ghosts and the rest get 5. What sets
  // a ghost apart is the type packed into its id.
  m_bodies.m_vecFlags[uIndex] = uKind == BodyKind_Moving ? 7u : 5u;
  const uint32_t uType = uKind == BodyKind_Ghost ? ShapeGroupType_Ghost : ShapeGroupType_Dynamic;
  return packBodyRenderId(uIndex, m_bodies.m_vecGenerations[uIndex], uType);
}

void DynamicShapeGroup::removeBody(uint32_t uBodyId) {
  if (!m_bodies.isValid(uBodyId)) return;
  const uint32_t uSlot = renderIdSlot(uBodyId);
  const PartCollection& parts = *m_bodies.m_vecPartCollections[uSlot];
  // The shape ids are read from the body's collections, so the map must be cleaned before
  // m_bodies.remove gives the slot up.
  for (uint32_t i = 0; i < parts.m_uCount; ++i)
    m_mapShapeSlots.erase(parts.m_vecShapeIds[i]);
  // The subtraction is capped at the current total so that the unsigned count cannot wrap below
  // zero.
  m_uPartCount -= std::min(m_uPartCount, parts.m_uCount);
  const SlantCollection& slants = *m_bodies.m_vecSlantCollections[uSlot];
  for (uint32_t i = 0; i < slants.m_uCount; ++i)
    m_mapShapeSlots.erase(slants.m_vecShapeIds[i]);
  m_uSlantCount -= std::min(m_uSlantCount, slants.m_uCount);
  m_bodies.remove(uSlot);
}

void DynamicShapeGroup::setShapeGrid(uint32_t uBodyId, std::shared_ptr<ShapeGridData> pGrid) {
  if (m_bodies.isValid(uBodyId)) m_bodies.m_vecShapeGrids[renderIdSlot(uBodyId)] = std::move(pGrid);
}

void DynamicShapeGroup::setTransformIndex(uint32_t uBodyId, uint32_t uTransformIndex) {
  // Only the body's stored index changes here. setPartDesc hands it on to the entry it writes, so
  // shapes described earlier are not touched by this call.
  if (m_bodies.isValid(uBodyId)) m_bodies.m_vecTransformIndices[renderIdSlot(uBodyId)] = uTransformIndex;
}

const Aabb& DynamicShapeGroup::getBodyAabb(uint32_t uBodyId) {
  if (!m_bodies.isValid(uBodyId)) return s_nullAabb;
  // Refers to the body's stored box, so later setPartDesc calls show through the reference.
  return m_bodies.m_vecLocalAabbs[renderIdSlot(uBodyId)];
}

uint64_t DynamicShapeGroup::addShape(const PartDesc& desc, uint32_t uBodyId) {
  const std::string sUuid = desc.uuid.toString();
  if (!m_bodies.isValid(uBodyId)) {
    RW_LOG_ERROR_ONCE("Attempt to add shape to non valid body {", sUuid, "}");
    return kInvalidShapeRenderId;
  }
  const uint32_t uSlot = renderIdSlot(uBodyId);
  if (!(m_bodies.m_vecFlags[uSlot] & BodyCollection::kFlagUsed)) {
    RW_LOG_ERROR_ONCE("Attempt to add shape to non existing body {", sUuid, "}");
    return kInvalidShapeRenderId;
  }
  for (int a = 0; a < 3; ++a) {
    const float f = std::trunc(desc.position[a] * 8.0f);
    // Position times 8 must fit a signed 16-bit number on each axis: 4095.9 gives 32767 and
    // passes, 4096 gives 32768 and is refused, -4096 gives -32768 and passes. The negated test
    // refuses NaN too.
    if (!(f >= -32768.0f && f <= 32767.0f)) {
      RW_LOG_ERROR_ONCE("Shape positioned outside acceptable range {", sUuid, "}");
      return kInvalidShapeRenderId;
    }
  }
  ShapeRendering* pShapes = g_rigworkShapeRendering;
  if (!pShapes) return kInvalidShapeRenderId;
  uint32_t uEntry;
  uint64_t uId;
  if (desc.uKindFlags & PartDesc::kFlagSlant) {
    // The renderable is looked up before an entry is taken, and the serial only after, so a
    // refused shape changes neither the counts nor the map. The renderable is not stored yet;
    // setPartDesc does that.
    if (!pShapes->getSlantRenderable(desc.uuid)) return kInvalidShapeRenderId;
    uEntry = m_bodies.m_vecSlantCollections[uSlot]->add();
    if (uEntry == SlantCollection::kNone) return kInvalidShapeRenderId;
    uId = packShapeRenderId(uBodyId, takeShapeSerial(m_uShapeSerial), true, 0);
    ++m_uSlantCount;
  } else {
    if (!pShapes->getPartRenderable(desc.uuid)) return kInvalidShapeRenderId;
    uEntry = m_bodies.m_vecPartCollections[uSlot]->add(uint8_t(desc.uKindFlags));
    if (uEntry == PartCollection::kNone) return kInvalidShapeRenderId;
    uId = packShapeRenderId(uBodyId, takeShapeSerial(m_uShapeSerial), false, 0);
    ++m_uPartCount;
  }
  m_mapShapeSlots[uId] = uEntry;
  return uId;
}

void DynamicShapeGroup::removeShape(uint64_t uShapeId) {
  uint32_t uEntry;
  if (!findEntry(uShapeId, uEntry, nullptr)) return;
  const uint32_t uSlot = renderIdSlot(uShapeId);
  if (renderIdIsSlant(uShapeId)) {
    SlantCollection& slants = *m_bodies.m_vecSlantCollections[uSlot];
    if (uEntry >= slants.m_uCount) return;
    slants.remove(uEntry);
    // Removal may put another shape at uEntry, and its map slot must follow. Removing entry 1 of 5
    // leaves 4, so the shape now at 1 is mapped to 1; removing entry 4 leaves nothing there to
    // correct.
    if (uEntry < slants.m_uCount) m_mapShapeSlots[slants.m_vecShapeIds[uEntry]] = uEntry;
    m_uSlantCount -= m_uSlantCount > 0 ? 1 : 0;
  } else {
    PartCollection& parts = *m_bodies.m_vecPartCollections[uSlot];
    if (uEntry >= parts.m_uCount) return;
    parts.remove(uEntry);
    if (uEntry < parts.m_uCount) m_mapShapeSlots[parts.m_vecShapeIds[uEntry]] = uEntry;
    m_uPartCount -= m_uPartCount > 0 ? 1 : 0;
  }
  m_mapShapeSlots.erase(uShapeId);
}

void DynamicShapeGroup::setPartDesc(uint64_t uShapeId, const PartDesc& desc) {
  // Tested apart from findEntry so that the log can name the uuid of the shape.
  if (!m_bodies.isValid(uint32_t(uShapeId))) {
    RW_LOG_ERROR("Attempt to access non valid body in setPartDesc {", desc.uuid.toString(), "}");
    return;
  }
  uint32_t uEntry;
  if (!findEntry(uShapeId, uEntry, nullptr)) return;
  ShapeRendering* pShapes = g_rigworkShapeRendering;
  const uint32_t uSlot = renderIdSlot(uShapeId);
  const uint32_t uTransform = m_bodies.m_vecTransformIndices[uSlot];
  const std::array<float, 6>* pBox = nullptr;
  if (renderIdIsSlant(uShapeId)) {
    SlantCollection& slants = *m_bodies.m_vecSlantCollections[uSlot];
    if (uEntry >= slants.m_uCount) return;
    // The renderable is attached on the first call only. Later calls for the same id change
    // placement and colour and do not look at desc.uuid.
    if (!slants.m_vecSlantRenderables[uEntry]) {
      SlantRenderable* pSlant = pShapes ? pShapes->getSlantRenderable(desc.uuid) : nullptr;
      if (!pSlant) return;
      slants.m_vecShapeIds[uEntry] = uShapeId;
      slants.m_vecSlantRenderables[uEntry] = pSlant;
    }
    // Rounds to the nearest whole number, where plain truncation would turn 2.999 into 2.
    const Vec3i size(int32_t(std::lround(desc.size.x)), int32_t(std::lround(desc.size.y)),
                     int32_t(std::lround(desc.size.z)));
    slants.setTransform(uEntry, uTransform, desc.position, desc.rotation, size, desc.uColor);
    pBox = &slants.m_vecBoxes[uEntry];
  } else {
    PartCollection& parts = *m_bodies.m_vecPartCollections[uSlot];
    if (uEntry >= parts.m_uCount) return;
    if (!parts.m_vecPartRenderables[uEntry]) {
      PartRenderable* pPart = pShapes ? pShapes->getPartRenderable(desc.uuid) : nullptr;
      if (!pPart) return;
      const Aabb& bounds = pPart->bounds;
      // The value passed on is minus one eighth of the diagonal of the part's bounds: a 3 x 4 x 12
      // box has diagonal 13 and gives -1.625. Bounds that are not finite count as diagonal 0.
      const float fDiagonal =
          bounds.m_uState == Aabb::Finite ? glm::length(bounds.m_max - bounds.m_min) : 0.0f;
      parts.setRenderable(uEntry, uShapeId, pPart, -fDiagonal * 0.125f);
    }
    parts.setTransform(uEntry, uTransform, desc.position, desc.rotation, desc.uColor);
    pBox = &parts.m_vecBoxes[uEntry];
  }
  // The body's box only grows here. A shape that moves leaves its old extent inside it, and the
  // dirty flag marks the bounds as changed.
  growBounds(m_bodies.m_vecLocalAabbs[uSlot], *pBox);
  m_bodies.m_vecFlags[uSlot] |= BodyCollection::kFlagBoundsDirty;
}

bool DynamicShapeGroup::setAnimTime(uint64_t uShapeId, const std::string& sAnimation, float fTime,
                                    uint8_t uActive) {
  uint32_t uEntry;
  if (!findEntry(uShapeId, uEntry, "setAnimTime")) return false;
  return m_bodies.m_vecPartCollections[renderIdSlot(uShapeId)]->setAnimTime(uEntry, sAnimation, fTime,
                                                                            uActive != 0);
}

void DynamicShapeGroup::updateAnimations(uint64_t uShapeId) {
  uint32_t uEntry;
  if (findEntry(uShapeId, uEntry, "updateAnimations"))
    m_bodies.m_vecPartCollections[renderIdSlot(uShapeId)]->updateAnimations(uEntry);
}

Skeleton* DynamicShapeGroup::getSkeleton(uint64_t uShapeId) {
  uint32_t uEntry;
  if (!findEntry(uShapeId, uEntry, "getSkeleton")) return nullptr;
  Skeleton* pSkeleton = m_bodies.m_vecPartCollections[renderIdSlot(uShapeId)]->getSkeleton(uEntry);
  // Null comes back both for an unknown shape and for a part without a skeleton, so callers must
  // test the result.
  if (!pSkeleton) RW_LOG_ERROR("Attempt to get skeleton on part instance which dosen't have a skeleton");
  return pSkeleton;
}

SkeletonAnimation* DynamicShapeGroup::getAnimation(uint64_t uShapeId, const std::string& sAnimation) {
  uint32_t uEntry;
  if (!findEntry(uShapeId, uEntry, "getAnimation")) return nullptr;
  return m_bodies.m_vecPartCollections[renderIdSlot(uShapeId)]->getAnimation(uEntry, sAnimation);
}

void DynamicShapeGroup::setPoseWeight(uint64_t uShapeId, uint8_t uPose, float fWeight) {
  uint32_t uEntry;
  if (!findEntry(uShapeId, uEntry, "setPoseWeight") || uPose > 2) return;
  PartCollection& parts = *m_bodies.m_vecPartCollections[renderIdSlot(uShapeId)];
  // Stores a weight from 0 to 1 as 16 bits: 0.5 gives 32767 and 1.0 gives 65535.
  if (uEntry < parts.m_uCount)
    parts.m_vecInstances[uEntry].arrPoseWeights[uPose] = uint16_t(int64_t(fWeight * 65535.0f) & 0xFFFF);
}

void DynamicShapeGroup::setUvFrame(uint64_t uShapeId, int32_t iFrame) {
  uint32_t uEntry;
  if (!findEntry(uShapeId, uEntry, "setUvFrame")) return;
  PartCollection& parts = *m_bodies.m_vecPartCollections[renderIdSlot(uShapeId)];
  if (uEntry < parts.m_uCount) parts.m_vecInstances[uEntry].uUvFrame = uint16_t(uint32_t(iFrame) & 0xFFFF);
}

void DynamicShapeGroup::setGlowMultiplier(uint64_t uShapeId, float fGlow) {
  uint32_t uEntry;
  if (!findEntry(uShapeId, uEntry, "setGlowMultiplier")) return;
  PartCollection& parts = *m_bodies.m_vecPartCollections[renderIdSlot(uShapeId)];
  if (uEntry >= parts.m_uCount) return;
  // Clamped before the conversion so the result fits the low 8 bits of the colour, which hold the
  // glow; the other 24 bits are kept. 0.5 gives 127.
  const float f = std::floor(std::clamp(fGlow * 255.0f, 0.0f, 255.0f));
  uint32_t& uColor = parts.m_vecInstances[uEntry].uColor;
  uColor = (uColor & 0xFFFFFF00u) | uint32_t(f);
}

void DynamicShapeGroup::showSubMesh(uint64_t uShapeId, uint32_t uSubMeshId, uint8_t uVisible) {
  uint32_t uEntry;
  if (findEntry(uShapeId, uEntry, "showSubMesh"))
    m_bodies.m_vecPartCollections[renderIdSlot(uShapeId)]->showSubMesh(uEntry, uSubMeshId, uVisible != 0);
}

const Uuid& DynamicShapeGroup::getUuid(uint64_t uShapeId) {
  uint32_t uEntry;
  if (!findEntry(uShapeId, uEntry, "getUuid")) return s_nilUuid;
  const uint32_t uSlot = renderIdSlot(uShapeId);
  if (renderIdIsSlant(uShapeId)) {
    const SlantCollection& slants = *m_bodies.m_vecSlantCollections[uSlot];
    // An entry has no renderable between addShape and its first setPartDesc; the nil uuid is
    // returned then.
    if (uEntry < slants.m_uCount && slants.m_vecSlantRenderables[uEntry])
      return slants.m_vecSlantRenderables[uEntry]->m_uuid;
    return s_nilUuid;
  }
  const PartCollection& parts = *m_bodies.m_vecPartCollections[uSlot];
  if (uEntry < parts.m_uCount && parts.m_vecPartRenderables[uEntry])
    return parts.m_vecPartRenderables[uEntry]->uuid;
  return s_nilUuid;
}

// Gives null for a slant id, as findSlantInstance does for a part id. Use the pointer at once,
// since removing a shape can put a different one at this entry.
PartInstance* DynamicShapeGroup::findPartInstance(uint64_t uShapeId) {
  uint32_t uEntry;
  if (renderIdIsSlant(uShapeId) || !findEntry(uShapeId, uEntry, nullptr)) return nullptr;
  PartCollection& parts = *m_bodies.m_vecPartCollections[renderIdSlot(uShapeId)];
  return uEntry < parts.m_uCount ? &parts.m_vecInstances[uEntry] : nullptr;
}

SlantInstance* DynamicShapeGroup::findSlantInstance(uint64_t uShapeId) {
  uint32_t uEntry;
  if (!renderIdIsSlant(uShapeId) || !findEntry(uShapeId, uEntry, nullptr)) return nullptr;
  SlantCollection& slants = *m_bodies.m_vecSlantCollections[renderIdSlot(uShapeId)];
  return uEntry < slants.m_uCount ? &slants.m_vecInstances[uEntry] : nullptr;
}

void DynamicShapeGroup::uploadBones(BoneBuffer& bones) {
  for (uint32_t uSlot = 0; uSlot < m_bodies.m_uCount; ++uSlot) {
    if (!(m_bodies.m_vecFlags[uSlot] & BodyCollection::kFlagUsed)) continue;
    PartCollection& parts = *m_bodies.m_vecPartCollections[uSlot];
    for (AnimatedPart* pPart : parts.m_vecAnimatedParts) {
      if (!pPart || !pPart->pSkeleton || pPart->uEntry >= parts.m_uCount) continue;
      // Room is reserved first, so that the number, count and pointer read next describe the
      // buffer the matrices go into.
      bones.reserve(pPart->uBoneCount);
      const uint32_t uNumber = bones.getCurrentNumber();
      const uint32_t uFirst = bones.getCount();
      float* pBase = bones.getWritePointer();
      const uint32_t uWritten =
          pBase ? pPart->pSkeleton->writeBoneMatrices(pBase - size_t(uFirst) * 16, uFirst) : 0;
      bones.advance(uWritten);
      parts.m_vecBoneBufferNumbers[pPart->uEntry] = uint8_t(std::min<uint32_t>(uNumber, 254));
      parts.m_vecInstances[pPart->uEntry].uFirstBone = uint16_t(uFirst);
    }
  }
}

void DynamicShapeGroup::bindShapeAnimation(uint64_t uShapeId, bool bSteering) {
  if (!bSteering) return;
  // Sets the time to 0.5 first, then updates, so that the update works with the new time.
  setAnimTime(uShapeId, "j_ratt", 0.5f, 1);
  updateAnimations(uShapeId);
}

void DynamicShapeGroup::clear() {
  for (uint32_t i = 0; i < m_bodies.m_uCount; ++i)
    m_bodies.remove(i);
  // The whole map is emptied at once, where removeBody erases id by id. m_uShapeSerial is left
  // alone, so shapes added afterwards continue the numbering.
  m_mapShapeSlots.clear();
  m_uPartCount = m_uCellCount = m_uSlantCount = 0;
}

} // namespace rend
