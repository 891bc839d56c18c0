/*
 * Keeps selector entities: a transform, a payload of settings and callbacks, and an optional
 * visible marker, stored by entity id. Most behaviour is forwarded to the payload's callbacks,
 * through which whoever made the selector learns of moves, selection, connection, duplication and
 * destruction. Lookups of an unknown id yield a neutral default or do nothing. Callbacks may
 * destroy the selector they belong to, so code that runs after one must look the id up again.
 */
#include "PlotsmithCommon/SelectorEntityType.h"

#include "PlotsmithCommon/EntityMarker.h"
#include "core/Log.h"

namespace plotsmith {

// Null for an unknown id. The pointer refers to the stored entry and must not be used once destroy
// has erased it.
const SelectorEntityType::Instance* SelectorEntityType::find(uint32_t uId) const {
  const auto it = m_mapInstances.find(uId);
  return it == m_mapInstances.end() ? nullptr : &it->second;
}

bool SelectorEntityType::create(EntityCreateArgs& args, PrefabStack /*prefabStack*/) {
  markIconsChanged();
  // A second selector under a live id would leave the first one's owner talking to nothing.
  if (m_mapInstances.count(args.id) != 0) {
    RW_LOG_ERROR("Failed to create selector: entity ", args.id, " is a selector already");
    return false;
  }
  Instance& instance = m_mapInstances[args.id];
  // Args without a selector payload still make a selector, with a default payload and hence no
  // callbacks from the args.
  if (const auto* pPayload = args.payloadAs<EntityCreateArgs::Selector>()) instance.payload = *pPayload;
  instance.transform = args.transform;
  // Payload and transform must be set by now, since markerTransform reads both. An empty path
  // means no marker.
  if (!instance.payload.renderablePath.empty()) {
    const std::array<float, 4>& c = instance.payload.color;
    instance.pMarker = EntityMarker::create(instance.payload.renderablePath, markerTransform(instance),
                                            Vec4(c[0], c[1], c[2], c[3]), instance.payload.overlay);
  }
  return true;
}

// A renderable scale other than 1 replaces the instance's scale and is not multiplied with it:
// instance scale 2 with renderable scale 3 gives a marker at 3, while renderable scale 1 leaves it
// at 2.
Transform SelectorEntityType::markerTransform(const Instance& instance) {
  const Vec3 vScale = instance.payload.renderableScale;
  if (vScale == Vec3(1.0f)) return instance.transform;
  return Transform(instance.transform.getPosition(), instance.transform.getRotation(), vScale);
}

void SelectorEntityType::destroy(uint32_t uId, bool bDetachLinks) {
  markIconsChanged();
  const auto it = m_mapInstances.find(uId);
  if (it == m_mapInstances.end()) return;
  // The callback may outlive the instance's erasure; the marker goes with it.
  const std::function<void(bool)> onDestroyed = it->second.payload.onDestroyed;
  // Erased before the callback runs, so a callback that destroys the same id again finds nothing
  // and the call ends there.
  m_mapInstances.erase(it);
  if (onDestroyed) onDestroyed(bDetachLinks);
}

std::string SelectorEntityType::getName(uint32_t uId) const {
  const Instance* pInstance = find(uId);
  return pInstance != nullptr ? pInstance->payload.name : std::string();
}

Transform SelectorEntityType::getPivotWorldTransform(uint32_t uId) const {
  const Instance* pInstance = find(uId);
  return pInstance != nullptr ? pInstance->transform : Transform();
}

void SelectorEntityType::setPivotWorldTransform(uint32_t uId, const Transform& transform) {
  markIconsChanged();
  const auto it = m_mapInstances.find(uId);
  // An unchanged transform stops here. This also ends the recursion when the callback writes the
  // same transform back, which works because the new value is stored before the callback is
  // called.
  if (it == m_mapInstances.end() || it->second.transform == transform) return;
  it->second.transform = transform;
  if (it->second.payload.onTransformChanged) it->second.payload.onTransformChanged(transform);
  // The callback may have destroyed the selector.
  const auto moved = m_mapInstances.find(uId);
  // Reads the transform from the entry again, not from the parameter, so the marker follows a
  // position the callback may have set itself.
  if (moved != m_mapInstances.end() && moved->second.pMarker)
    moved->second.pMarker->setTransform(markerTransform(moved->second));
}

// False only for an unknown id, in which case the caller's box is untouched. Bounds from the
// payload replace the box's contents.
bool SelectorEntityType::getBounds(uint32_t uId, Aabb& box) const {
  const Instance* pInstance = find(uId);
  if (pInstance == nullptr) return false;
  // Bounds of its own first, then its marker's; else a unit box about its origin, so it can still
  // be seen selected and framed.
  if (pInstance->payload.bounds.m_uState != Aabb::Empty) {
    box = pInstance->payload.bounds;
    return true;
  }
  if (pInstance->pMarker && pInstance->pMarker->getBounds(box)) return true;
  box = Aabb::fromMinMax(Vec3(-0.5f), Vec3(0.5f));
  return true;
}

void SelectorEntityType::onSelected(uint32_t uId) {
  EntityTypeI::onSelected(uId);
  const Instance* pInstance = find(uId);
  if (pInstance != nullptr && pInstance->payload.onSelected) pInstance->payload.onSelected();
}

void SelectorEntityType::onDeselected(uint32_t uId) {
  const Instance* pInstance = find(uId);
  if (pInstance != nullptr && pInstance->payload.onDeselected) pInstance->payload.onDeselected();
}

// The interface hands out an untyped, mutable pointer; callers such as the properties panel cast
// it back to Instance after checking the type id.
void* SelectorEntityType::findInstance(uint32_t uId) const { return const_cast<Instance*>(find(uId)); }

float SelectorEntityType::getFieldOfView(uint32_t uId) const {
  const Instance* pInstance = find(uId);
  return pInstance != nullptr ? pInstance->payload.fieldOfView : 0.0f;
}

// Only stores the value: no callback is told and an unknown id is ignored.
void SelectorEntityType::setFieldOfView(uint32_t uId, float fFov) {
  const auto it = m_mapInstances.find(uId);
  if (it != m_mapInstances.end()) it->second.payload.fieldOfView = fFov;
}

// True only if the payload has a connect callback and that callback accepts the target. Icons are
// marked as changed whatever the outcome.
bool SelectorEntityType::connect(uint32_t uId, const Entity& target) {
  markIconsChanged();
  const Instance* pInstance = find(uId);
  return pInstance != nullptr && pInstance->payload.onConnect && pInstance->payload.onConnect(target);
}

// The properties panel comes here only for a selector without a living owner; otherwise it draws
// the owner's rows.
void SelectorEntityType::drawProperties(uint32_t uId, WidgetLayout& layout) {
  const Instance* pInstance = find(uId);
  if (pInstance != nullptr && pInstance->payload.onDrawProperties)
    pInstance->payload.onDrawProperties(&layout);
}

// The result is left to the callback, so it stays as passed in when there is none.
bool SelectorEntityType::duplicate(uint32_t uId, Entity& result) {
  const Instance* pInstance = find(uId);
  return pInstance != nullptr && pInstance->payload.onDuplicate && pInstance->payload.onDuplicate(result);
}

// Passes on the transform and payload, the same two things create takes from its args besides the
// id.
bool SelectorEntityType::makeCreateArgs(uint32_t uId, EntityCreateArgs& args) const {
  const Instance* pInstance = find(uId);
  if (pInstance == nullptr) return false;
  args = EntityCreateArgs::makeSelector(pInstance->transform, pInstance->payload);
  return true;
}

// 0 for an unknown id reads as not scalable, so the properties panel shows no Scale row.
uint8_t SelectorEntityType::getScaleFlags(uint32_t uId) const {
  const Instance* pInstance = find(uId);
  return pInstance != nullptr ? pInstance->payload.scaleFlags : 0;
}

uint32_t SelectorEntityType::getRoleFlags(uint32_t uId) const {
  const Instance* pInstance = find(uId);
  return pInstance != nullptr ? pInstance->payload.roleFlags : 0;
}

// Uses the first three colour components; the fourth reaches only the marker, through create.
Vec3 SelectorEntityType::getIconTint(uint32_t uId) const {
  const Instance* pInstance = find(uId);
  if (pInstance == nullptr) return Vec3(0.0f);
  return Vec3(pInstance->payload.color[0], pInstance->payload.color[1], pInstance->payload.color[2]);
}

} // namespace plotsmith
