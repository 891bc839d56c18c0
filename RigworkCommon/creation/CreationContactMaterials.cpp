#include "creation/CreationContactMaterials.h"

#include "body/RigidBody.h"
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
  const std::shared_ptr<RigidBody> pBody = pManager->getBody(iBodyId);
  if (!pBody) return false;
  // The body's tree of its children's boxes (its own frame) finds the child near the point without
  // walking every child: a large creation's contacts would otherwise scan it all for each point.
  const btVector3 reach(kPointReach, kPointReach, kPointReach);
  const int32_t iIndex = pBody->m_compound.findFirst(bodyPoint - reach, bodyPoint + reach);
  const std::vector<std::shared_ptr<ChildShape>>& vecChildren = pManager->getBodyChildShapes(iBodyId);
  if (iIndex < 0 || size_t(iIndex) >= vecChildren.size() || !vecChildren[size_t(iIndex)]) return false;
  return materialOf(*vecChildren[size_t(iIndex)], fFriction, fRestitution);
}

bool CreationContactMaterials::getChildMaterialByIndex(int32_t iBodyId, int iChildIndex, float& fFriction,
                                                       float& fRestitution) const {
  const CreationManager* pManager = g_rigworkCreationManager;
  if (!pManager || iChildIndex < 0) return false;
  const auto& vecChildren = pManager->getBodyChildShapes(iBodyId);
  if (size_t(iChildIndex) >= vecChildren.size()) return false;
  return materialOf(*vecChildren[size_t(iChildIndex)], fFriction, fRestitution);
}
