#include "renderer/DynamicShapeGroup.h"

#include "core/Assert.h"
#include "core/Log.h"
#include "renderer/Renderable.h"

#include <algorithm>

namespace rend {

namespace {

const Uuid s_nilUuid;

// The box a placed instance takes in its body: its renderable's finest bounds moved to where it
// sits, or a unit cube around that point when the renderable has none.
Aabb localBoxOf(const ShapeInstance& instance) {
  Aabb box;
  if (instance.pRenderable && !instance.pRenderable->m_vecLods.empty())
    for (const Aabb& bounds : rend::lodBounds(instance.pRenderable->m_vecLods.front()))
      box.merge(bounds);
  if (box.m_uState != Aabb::Finite)
    return Aabb::fromMinMax(instance.position - Vec3(0.5f), instance.position + Vec3(0.5f));
  // Turned with the shape: the corners of the turned box, boxed again.
  Aabb placed;
  for (int i = 0; i < 8; ++i) {
    const Vec3 corner((i & 1) ? box.m_max.x : box.m_min.x, (i & 2) ? box.m_max.y : box.m_min.y,
                      (i & 4) ? box.m_max.z : box.m_min.z);
    const Vec3 p = instance.position + instance.rotation * corner;
    placed.merge(Aabb::fromMinMax(p, p));
  }
  return placed;
}

ShapeInstance* reportInvalid(ShapeInstance* pInstance, const char* szOperation) {
  if (!pInstance) RW_LOG_ERROR("Attempt to access non valid body in ", szOperation);
  return pInstance;
}

} // namespace

int32_t DynamicBodyCollection::add() {
  const int32_t iIndex = BodyCollection::add();
  if (iIndex < 0) return iIndex;
  const size_t uIndex = size_t(iIndex);
  if (m_vecLocalAabbs.size() <= uIndex) {
    m_vecLocalAabbs.resize(uIndex + 1);
    m_vecPartCollections.resize(uIndex + 1);
    m_vecSlantCollections.resize(uIndex + 1);
  }
  // A reused slot shows nothing of the body that had it before.
  m_vecLocalAabbs[uIndex] = NullAabb;
  m_vecPartCollections[uIndex].instances().clear();
  m_vecSlantCollections[uIndex].instances().clear();
  return iIndex;
}

void DynamicBodyCollection::remove(uint32_t uIndex) {
  if (uIndex < m_vecPartCollections.size()) {
    m_vecPartCollections[uIndex].instances().clear();
    m_vecSlantCollections[uIndex].instances().clear();
  }
  BodyCollection::remove(uIndex);
}

DynamicShapeGroup::DynamicShapeGroup() = default;
DynamicShapeGroup::~DynamicShapeGroup() = default;

bool DynamicShapeGroup::isValidBody(uint64_t uId) const {
  const uint32_t uIndex = bodyIndex(uId);
  return uIndex < m_bodies.getCount() && bodyGeneration(uId) == m_bodies.slot(uIndex).uGeneration;
}

uint32_t DynamicShapeGroup::addBody(uint32_t uKind) {
  const int32_t iIndex = m_bodies.add();
  if (iIndex < 0) return ~0u;
  BodyCollection::Slot& slot = m_bodies.slot(uint32_t(iIndex));
  slot.uState = BodyCollection::kStateUsed | kStateDrawn | (uKind == kBodyMoving ? kStateMoving : 0u);
  // Ghost bodies carry group kind 2, everything else kind 0.
  const uint32_t uType = uKind == kBodyGhost ? 2u : 0u;
  return (((uint32_t(slot.uGeneration) & 0x7F) | (uType << 7)) << 23) | (uint32_t(iIndex) & 0x7FFFFF);
}

void DynamicShapeGroup::removeBody(uint32_t uBodyId) {
  if (!isValidBody(uBodyId)) return;
  const uint32_t uSlot = bodyIndex(uBodyId);
  for (const ShapeInstance& instance : m_bodies.m_vecPartCollections[uSlot].instances()) {
    m_mapShapeSlots.erase(instance.uShapeId);
    --m_uPartCount;
  }
  for (const ShapeInstance& instance : m_bodies.m_vecSlantCollections[uSlot].instances()) {
    m_mapShapeSlots.erase(instance.uShapeId);
    --m_uSlantCount;
  }
  m_bodies.remove(uSlot);
}

void DynamicShapeGroup::setBodyShapeGrid(uint32_t uBodyId, std::shared_ptr<ShapeGridData> pGrid) {
  if (isValidBody(uBodyId)) m_bodies.slot(bodyIndex(uBodyId)).pGrid = std::move(pGrid);
}

void DynamicShapeGroup::setBodyTransform(uint32_t uBodyId, uint32_t uTransformIndex) {
  if (isValidBody(uBodyId)) m_bodies.slot(bodyIndex(uBodyId)).uTransformIndex = uTransformIndex;
}

uint32_t& DynamicShapeGroup::unsupported() {
  RW_ASSERT_TEXT("false && \"Unspupported!\"");
  return m_uDummy;
}

const Aabb& DynamicShapeGroup::getBodyAabb(uint32_t uBodyId) const {
  return isValidBody(uBodyId) ? m_bodies.m_vecLocalAabbs[bodyIndex(uBodyId)] : NullAabb;
}

uint64_t DynamicShapeGroup::addShape(const ShapeDescription& description, uint32_t uBodyId) {
  if (!isValidBody(uBodyId)) {
    RW_LOG_ERROR_ONCE("Attempt to add shape to non valid body {", description.uuid.toString(), "}");
    return kInvalidShape;
  }
  const uint32_t uSlot = bodyIndex(uBodyId);
  if (!(m_bodies.slot(uSlot).uState & BodyCollection::kStateUsed)) {
    RW_LOG_ERROR_ONCE("Attempt to add shape to non existing body {", description.uuid.toString(), "}");
    return kInvalidShape;
  }
  if (!inShapeRange(description.position)) {
    RW_LOG_ERROR_ONCE("Shape positioned outside acceptable range {", description.uuid.toString(), "}");
    return kInvalidShape;
  }
  const bool bSlant = (description.uFlags & ShapeDescription::kFlagSlant) != 0;
  // Bound here, once; setPartDesc, which the caller follows with, places it.
  std::shared_ptr<Renderable> pRenderable = m_fnRenderable ? m_fnRenderable(description, bSlant) : nullptr;
  if (!pRenderable) return kInvalidShape;
  ShapeInstanceCollection& collection =
      bSlant ? m_bodies.m_vecSlantCollections[uSlot] : m_bodies.m_vecPartCollections[uSlot];
  const uint32_t uIndex =
      collection.add(bSlant ? 0u : (description.uFlags & ShapeDescription::kFlagPassedToCollection));
  if (m_uShapeSerial == 0x1FFFFF) m_uShapeSerial = 0;
  const uint64_t uSerial = m_uShapeSerial++;
  (bSlant ? m_uSlantCount : m_uPartCount) += 1;
  const uint64_t uId = uint64_t(uBodyId) | uSerial << 32 | (bSlant ? uint64_t(1) << 53 : 0);
  ShapeInstance& instance = collection.at(uIndex);
  instance.uShapeId = uId;
  instance.uuid = description.uuid;
  instance.pRenderable = std::move(pRenderable);
  m_mapShapeSlots[uId] = uIndex;
  return uId;
}

void DynamicShapeGroup::removeShape(uint64_t uShapeId) {
  if (!isValidBody(uShapeId & 0xFFFFFFFFu)) return;
  auto it = m_mapShapeSlots.find(uShapeId);
  if (it == m_mapShapeSlots.end()) return;
  const uint32_t uSlot = bodyIndex(uShapeId), uIndex = it->second;
  const bool bSlant = isSlant(uShapeId);
  ShapeInstanceCollection& collection =
      bSlant ? m_bodies.m_vecSlantCollections[uSlot] : m_bodies.m_vecPartCollections[uSlot];
  const bool bMoved = uIndex + 1 < collection.size();
  const uint64_t uMovedId = collection.remove(uIndex);
  if (bMoved) m_mapShapeSlots[uMovedId] = uIndex;
  (bSlant ? m_uSlantCount : m_uPartCount) -= 1;
  m_mapShapeSlots.erase(uShapeId);
}

ShapeInstance* DynamicShapeGroup::findInstance(uint64_t uShapeId) {
  if (!isValidBody(uShapeId & 0xFFFFFFFFu)) return nullptr;
  auto it = m_mapShapeSlots.find(uShapeId);
  if (it == m_mapShapeSlots.end()) return nullptr;
  const uint32_t uSlot = bodyIndex(uShapeId);
  ShapeInstanceCollection& collection =
      isSlant(uShapeId) ? m_bodies.m_vecSlantCollections[uSlot] : m_bodies.m_vecPartCollections[uSlot];
  return it->second < collection.size() ? &collection.at(it->second) : nullptr;
}

void DynamicShapeGroup::setPartDesc(uint64_t uShapeId, const ShapeDescription& description) {
  ShapeInstance* pInstance = findInstance(uShapeId);
  if (!pInstance) {
    RW_LOG_ERROR("Attempt to access non valid body in setPartDesc {", description.uuid.toString(), "}");
    return;
  }
  const bool bSlant = isSlant(uShapeId);
  if (!pInstance->pRenderable) {
    // Bound once: a shape whose definition changes is removed and added again.
    pInstance->pRenderable = m_fnRenderable ? m_fnRenderable(description, bSlant) : nullptr;
    if (!pInstance->pRenderable) return;
    pInstance->uuid = description.uuid;
  }
  const uint32_t uSlot = bodyIndex(uShapeId);
  BodyCollection::Slot& body = m_bodies.slot(uSlot);
  pInstance->uTransformIndex = body.uTransformIndex;
  pInstance->position = description.position;
  pInstance->rotation = description.rotation;
  pInstance->uColor = description.uColor;
  // Bounds only grow: removing shapes does not shrink them.
  m_bodies.m_vecLocalAabbs[uSlot].merge(localBoxOf(*pInstance));
  if (!(body.uState & kStateMoving)) body.uState |= kStateBoundsChanged;
}

bool DynamicShapeGroup::setAnimTime(uint64_t uShapeId, const std::string& sAnimation, float fTime, bool) {
  ShapeInstance* pInstance = reportInvalid(findInstance(uShapeId), "setAnimTime");
  if (!pInstance) return false;
  auto [it, bNew] = pInstance->mapAnimationTimes.try_emplace(sAnimation, fTime);
  if (!bNew && it->second == fTime) return false;
  it->second = fTime;
  pInstance->bAnimationsDirty = true;
  return true;
}

void DynamicShapeGroup::updateAnimations(uint64_t uShapeId) {
  if (ShapeInstance* pInstance = reportInvalid(findInstance(uShapeId), "updateAnimations"))
    pInstance->bAnimationsDirty = false;
}

const Renderable* DynamicShapeGroup::getSkeleton(uint64_t uShapeId) {
  // The creation rendering keeps animated parts' skeletons; the group's instances have none yet.
  if (reportInvalid(findInstance(uShapeId), "getSkeleton"))
    RW_LOG_ERROR("Attempt to get skeleton on part instance which dosen't have a skeleton");
  return nullptr;
}

const float* DynamicShapeGroup::getAnimation(uint64_t uShapeId, const std::string& sAnimation) {
  ShapeInstance* pInstance = reportInvalid(findInstance(uShapeId), "getAnimation");
  if (!pInstance) return nullptr;
  auto it = pInstance->mapAnimationTimes.find(sAnimation);
  return it == pInstance->mapAnimationTimes.end() ? nullptr : &it->second;
}

void DynamicShapeGroup::setPoseWeight(uint64_t uShapeId, uint32_t uIndex, float fWeight) {
  ShapeInstance* pInstance = reportInvalid(findInstance(uShapeId), "setPoseWeight");
  // Three weight slots: a larger index would write past them.
  if (pInstance && uIndex < 3) pInstance->arrPoseWeights[uIndex] = uint16_t(int32_t(fWeight * 65535.0f));
}

void DynamicShapeGroup::setUvFrame(uint64_t uShapeId, uint16_t uFrame) {
  if (ShapeInstance* pInstance = reportInvalid(findInstance(uShapeId), "setUvFrame"))
    pInstance->uUvFrame = uFrame;
}

void DynamicShapeGroup::setGlowMultiplier(uint64_t uShapeId, float fGlow) {
  if (ShapeInstance* pInstance = reportInvalid(findInstance(uShapeId), "setGlowMultiplier"))
    pInstance->uGlow = uint8_t(int32_t(std::min(std::max(fGlow * 255.0f, 0.0f), 255.0f)));
}

void DynamicShapeGroup::showSubMesh(uint64_t uShapeId, uint32_t uNameHash, bool bShow) {
  ShapeInstance* pInstance = reportInvalid(findInstance(uShapeId), "showSubMesh");
  if (!pInstance || !pInstance->pRenderable) return;
  // The masks hold 32 sub-meshes of 4 levels; a name that matches nothing changes nothing.
  const std::vector<Renderable::Lod>& vecLods = pInstance->pRenderable->m_vecLods;
  for (size_t uLod = 0; uLod < std::min<size_t>(vecLods.size(), 4); ++uLod) {
    const std::vector<Renderable::SubMesh>& vecSubMeshes = vecLods[uLod].m_vecSubMeshes;
    for (size_t j = 0; j < std::min<size_t>(vecSubMeshes.size(), 32); ++j) {
      if (subMeshNameHash(vecSubMeshes[j].m_sName) != uNameHash) continue;
      if (bShow)
        pInstance->arrSubMeshMasks[uLod] |= 1u << j;
      else
        pInstance->arrSubMeshMasks[uLod] &= ~(1u << j);
    }
  }
}

const Uuid& DynamicShapeGroup::getUuid(uint64_t uShapeId) {
  ShapeInstance* pInstance = reportInvalid(findInstance(uShapeId), "getUuid");
  return pInstance && pInstance->pRenderable ? pInstance->uuid : s_nilUuid;
}

void DynamicShapeGroup::clear() {
  for (uint32_t i = 0; i < m_bodies.getCount(); ++i)
    m_bodies.remove(i);
  m_mapShapeSlots.clear();
  m_uPartCount = 0;
  m_uSlantCount = 0;
}

} // namespace rend
