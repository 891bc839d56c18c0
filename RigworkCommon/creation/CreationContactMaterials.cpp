#include "creation/CreationContactMaterials.h"

#include "core/math/Vec3.h"
#include "creation/ChildShape.h"
#include "creation/CreationManager.h"
#include "shape/ShapeDefinition.h"
#include "shape/ShapeManager.h"

#include <LinearMath/btVector3.h>

namespace {

// Half the edge of the box a contact point looks for its child in, in metres.
constexpr float kPointReach = 0.1f;

bool materialOf(const ChildShape& shape, float& fFriction, float& fRestitution) {
  const ShapeDefinition* pDefinition =
      g_rigworkShapeManager ? g_rigworkShapeManager->findDefinition(shape.getUuid()) : nullptr;
  if (!pDefinition) return false;
  fFriction = pDefinition->m_fFriction;
  fRestitution = pDefinition->m_fRestitution;
  return true;
}

} // namespace

bool CreationContactMaterials::getChildMaterialAtPoint(int32_t iBodyId, const btVector3& bodyPoint,
                                                       float& fFriction, float& fRestitution) const {
  const CreationManager* pManager = g_rigworkCreationManager;
  if (!pManager) return false;
  const float arrPoint[3] = {bodyPoint.x(), bodyPoint.y(), bodyPoint.z()};
  // The body's frame is its grid: a child's cells are 0.25 m boxes from its cell bounds.
  for (const std::shared_ptr<ChildShape>& pShape : pManager->getBodyChildShapes(iBodyId)) {
    Vec3i min, max;
    pShape->getCellBounds(min, max);
    const int32_t arrMin[3] = {min.x, min.y, min.z}, arrMax[3] = {max.x, max.y, max.z};
    bool bOverlaps = true;
    for (int i = 0; i < 3 && bOverlaps; ++i)
      bOverlaps =
          arrPoint[i] + kPointReach >= arrMin[i] * 0.25f && arrPoint[i] - kPointReach <= arrMax[i] * 0.25f;
    if (bOverlaps) return materialOf(*pShape, fFriction, fRestitution);
  }
  return false;
}

bool CreationContactMaterials::getChildMaterialByIndex(int32_t iBodyId, int iChildIndex, float& fFriction,
                                                       float& fRestitution) const {
  const CreationManager* pManager = g_rigworkCreationManager;
  if (!pManager || iChildIndex < 0) return false;
  const auto& vecChildren = pManager->getBodyChildShapes(iBodyId);
  if (size_t(iChildIndex) >= vecChildren.size()) return false;
  return materialOf(*vecChildren[size_t(iChildIndex)], fFriction, fRestitution);
}
