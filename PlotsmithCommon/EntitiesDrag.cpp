// The selection's gizmo drag, deleting the selection.
#include "PlotsmithCommon/Entities.h"
#include "PlotsmithCommon/Plotsmith.h"
#include "editor/TransformTool.h"
#include "renderer/DebugDrawer.h"

#include <glm/gtc/quaternion.hpp>

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace plotsmith {

namespace {

// Only a move: the transform that shifts by the vector.
Transform translation(const Vec3& vBy) { return Transform(vBy, Quat(1.0f, 0.0f, 0.0f, 0.0f), Vec3(1.0f)); }

// The tool's scale factors as the entity's scale flags allow them.
Vec3 allowedFactors(const Vec3& vFactors, uint8_t uScaleFlags) {
  // An entity that is not scalable gets factors of 1 whatever the tool says, so the drag still
  // moves and turns it but leaves its size alone.
  if ((uScaleFlags & ScaleFlag::Scalable) == 0) return Vec3(1.0f);
  Vec3 vResult = vFactors;
  // One factor has to serve all three axes, and the largest is taken: (2, 1, 1) becomes (2, 2, 2).
  if (uScaleFlags & ScaleFlag::Uniform) vResult = Vec3(std::max({vFactors.x, vFactors.y, vFactors.z}));
  // Comes after the uniform step so that the height stays fixed even when both flags are set: (2,
  // 1, 1) ends as (2, 1, 2).
  if (uScaleFlags & ScaleFlag::FixedHeight) vResult.y = 1.0f;
  return vResult;
}

// A start scale of (near) zero that is to grow starts from 0.001 on each growing axis.
void liftZeroScale(Transform& start, const Vec3& vFactors, uint8_t uScaleFlags) {
  // Multiplying zero by a factor stays zero, so lifting is needed only when some axis grows. A
  // pure move, turn or shrink leaves the start as it is.
  if (!(vFactors.x > 1.0f || vFactors.y > 1.0f || vFactors.z > 1.0f)) return;
  Vec3 vScale = start.getScale();
  const auto lifted = [](float fFactor) { return fFactor > 1.0f ? 0.001f : 0.0f; };
  if (uScaleFlags & ScaleFlag::FixedHeight) {
    // The height plays no part here. A real size on x or z means the factors have something to
    // work on, so the start is kept.
    if (vScale.x > FLT_EPSILON || vScale.z > FLT_EPSILON) return;
    vScale.x = lifted(vFactors.x);
    vScale.z = lifted(vFactors.z);
  } else {
    if (vScale.x > FLT_EPSILON || vScale.y > FLT_EPSILON || vScale.z > FLT_EPSILON) return;
    vScale = Vec3(lifted(vFactors.x), lifted(vFactors.y), lifted(vFactors.z));
  }
  start.setScale(vScale);
}

} // namespace

// The active handle is the only mark of a running drag: startTransformDrag sets it and
// endTransformDrag clears it.
bool Entities::isDragging() const { return m_pTransformTool->activeHandle != TransformTool::kNoHandle; }

void Entities::beginTransformDrag(const Vec3& vRayFrom, const Vec3& vRayTo, bool bDuplicate) {
  if (m_vecSelection.empty()) return;
  TransformTool& tool = *m_pTransformTool;
  const Plotsmith* pEditor = Plotsmith::pInstance;
  const int iMode = pEditor != nullptr ? pEditor->m_iTransformMode : 0;
  uint8_t uHandle = TransformTool::kNoHandle;
  Vec3 vHit(0.0f);
  // A ray that misses the handles returns before any state is touched, so no drag begins.
  if (!tool.pickHandle(m_mCameraView, vRayFrom, vRayTo, iMode, uHandle, vHit)) return;
  startTransformDrag(uHandle, vHit, bDuplicate);
}

void Entities::startTransformDrag(uint8_t uHandle, const Vec3& vPickPoint, bool bDuplicate) {
  TransformTool& tool = *m_pTransformTool;
  tool.activeHandle = uHandle;
  tool.pickPoint = vPickPoint;
  tool.dragStarted = true;
  if (bDuplicate) {
    // A copy is needed because the selection is emptied next and then refilled with the
    // duplicates, which are what the drag moves.
    const std::vector<Entity> vecOriginals = m_vecSelection;
    clearSelection();
    for (const Entity& original : vecOriginals) {
      if (original.type == nullptr) continue;
      Entity copy;
      if (original.type->duplicate(original.id, copy) && copy.exists()) {
        copy.type->connect(copy.id, original);
        selectEntity(copy, true);
      }
    }
    // When nothing could be duplicated, the handle set above must be released again, or isDragging
    // would stay true without anything to drag.
    if (m_vecSelection.empty()) {
      endTransformDrag();
      return;
    }
  }
  // Holds one start per existing entity in selection order. applyTransformDelta pairs them by
  // counting, so the selection must keep its order and its existing members during the drag.
  tool.startTransforms.clear();
  tool.startTransforms.reserve(m_vecSelection.size());
  for (const Entity& entity : m_vecSelection)
    if (entity.exists()) tool.startTransforms.push_back(getEditTransform(entity));
}

void Entities::applyDragTo(size_t uStart, Entity entity, const Transform& delta, const Transform& reference,
                           bool bLocal) {
  // Works on a copy of the stored start, not on the entity's current transform. The delta
  // therefore has to cover the whole drag so far, and repeated updates do not add up.
  Transform start = m_pTransformTool->startTransforms[uStart];
  const uint8_t uScaleFlags = entity.type->getScaleFlags(entity.id);
  const Vec3 vFactors = allowedFactors(delta.getScale(), uScaleFlags);
  const Transform allowed(delta.getPosition(), delta.getRotation(), vFactors);
  liftZeroScale(start, vFactors, uScaleFlags);
  Transform moved;
  if (bLocal) {
    moved = Transform(start, allowed);
  } else {
    // Turns and scales act around the active entity's start position, in world axes.
    const Vec3& vPivot = reference.getPosition();
    // Uses the allowed factors, so an entity that may not scale keeps its distance too. With the
    // pivot at x = 10 and factor 2, a start at x = 12 goes to 2, then 4, then 14.
    moved = Transform(Transform(Transform(translation(vPivot), allowed), translation(-vPivot)), start);
  }
  // Each axis is held at FLT_EPSILON or more. The negated comparison also catches NaN, and
  // liftZeroScale treats this floor as zero when a later drag grows the entity.
  Vec3 vScale = moved.getScale();
  for (int k = 0; k < 3; ++k)
    if (!(vScale[k] >= FLT_EPSILON)) vScale[k] = FLT_EPSILON;
  moved.setScale(vScale);
  setEditTransform(entity, moved);
  markRefresh(0);
}

void Entities::updateTransformTool(const Vec3& vRayFrom, const Vec3& vRayTo, bool bLocal) {
  TransformTool& tool = *m_pTransformTool;
  if (!isDragging() || tool.startTransforms.empty()) return;
  // All entities share one delta, so a single restricted entity restricts the whole drag and also
  // turns snapping on.
  bool bRestricted = false;
  for (const Entity& entity : m_vecSelection) {
    if (entity.exists() && entity.type->isTransformRestricted(entity.id)) {
      bRestricted = true;
      break;
    }
  }
  const bool bSnap = m_bGridSnap || bRestricted;
  const Entity active = getActiveEntity();
  // The grid is dragged in world axes even when local ones are asked for, as is a selection
  // without an existing active entity.
  const bool bLocalAxes = bLocal && active.exists() && active.type->getTypeId() != EntityTypeId_Grid;
  applyTransformDelta(tool.update(m_vCameraPosition, vRayFrom, vRayTo, bLocalAxes, bSnap, bRestricted),
                      bLocalAxes);
}

void Entities::applyTransformDelta(const Transform& delta, bool bLocal) {
  TransformTool& tool = *m_pTransformTool;
  if (!isDragging() || tool.startTransforms.empty()) return;
  // The start of the last existing entity in the selection is the pivot for all of them in world
  // mode.
  const Transform reference = tool.startTransforms.back();
  size_t uStart = 0;
  // Walks a copy, so a selection changed by the calls below cannot invalidate the loop. Missing
  // entities are skipped without using up a start, just as when the starts were recorded.
  for (const Entity& entity : std::vector<Entity>(m_vecSelection)) {
    if (!entity.exists()) continue;
    if (uStart >= tool.startTransforms.size()) break;
    applyDragTo(uStart++, entity, delta, reference, bLocal);
  }
}

void Entities::endTransformDrag() {
  if (rend::DebugDrawer* pDrawer = rend::DebugDrawer::getInstance()) {
    pDrawer->removeNamedArrow("Entities::Arrow0");
    pDrawer->removeNamedArrow("Entities::Arrow1");
  }
  m_pTransformTool->startTransforms.clear();
  m_pTransformTool->activeHandle = TransformTool::kNoHandle;
}

// During a drag the selection is only cleared and no entity is destroyed. The list is copied first
// because clearing empties it.
void Entities::deleteSelection() {
  const std::vector<Entity> vecSelected = m_vecSelection;
  clearSelection();
  if (!isDragging())
    for (const Entity& entity : vecSelected)
      destroyEntity(entity, true);
  markRefresh(ChangeFlag::Entities);
}

} // namespace plotsmith
