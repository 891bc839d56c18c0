/*
 * Collects spark points and joint ids from a running weld test into the caller's lists, adding to
 * what they hold and never clearing them.
 */
#include "Boltvale/player/WeldContactHandler.h"

#include "body/RigidBody.h"
#include "core/Assert.h"

#include <LinearMath/btTransform.h>

void WeldContactHandler::onContact(const BuildUtil::WeldContact& contact, const Vec3i& regionMin,
                                   const Vec3i& regionMax, const RigidBody&, const RigidBody& otherBody) {
  const bool bJoint0 = contact.type0 == BuildUtil::WeldContactType_Joint;
  const bool bJoint1 = contact.type1 == BuildUtil::WeldContactType_Joint;
  if (!bJoint0 && !bJoint1) return;
  appendContactRectanglePoints(regionMin, regionMax, otherBody.getInterpolatedTransform(), m_vecPoints);
  // A joint on side 0 alone gives points but no id.
  if (bJoint1) m_vecJointIds.push_back(contact.uObject1);
}

void appendContactRectanglePoints(const Vec3i& min, const Vec3i& max, const btTransform& body,
                                  std::vector<Vec3>& vecPoints) {
  const glm::ivec3 extent = max - min;
  const int a = extent.x < extent.y && extent.x < extent.z    ? 0
                : extent.y <= extent.x && extent.y < extent.z ? 1
                                                              : 2;
  // The two axes that span the face. A box from (0, 0, 2) to (2, 1, 2) is flat along z, so u is x,
  // v is y, and 3 by 2 points come out, all six on the border.
  const int u = a == 0 ? 1 : 0, v = a == 2 ? 1 : 2;
  const size_t uBefore = vecPoints.size();
  for (int32_t i = min[u]; i <= max[u]; ++i) {
    for (int32_t j = min[v]; j <= max[v]; ++j) {
      // Inner points lie on neither pair of edges.
      if (i != min[u] && i != max[u] && j != min[v] && j != max[v]) continue;
      btVector3 p;
      p[a] = float(min[a]) * 0.25f;
      p[u] = float(i) * 0.25f;
      p[v] = float(j) * 0.25f;
      const btVector3 world = body * p;
      vecPoints.emplace_back(float(world.x()), float(world.y()), float(world.z()));
    }
  }
  if (vecPoints.size() == uBefore) RW_ASSERT_TEXT("vecParticles.size() > 0");
}
