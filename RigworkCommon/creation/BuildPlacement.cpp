// Placing one shape by aiming at a body: the grid rules of the build preview and the scripts, on
// the shapes' block boxes in the body's grid.
#include "body/BodyPhysicsProxy.h"
#include "body/Joint.h"
#include "body/Lift.h"
#include "body/RigidBody.h"
#include "body/Shape.h"
#include "core/Assert.h"
#include "creation/BuildUtil.h"
#include "creation/ChildShape.h"
#include "creation/CreationManager.h"
#include "shape/ShapeDefinition.h"
#include "shape/ShapeManager.h"

#include <BulletCollision/CollisionShapes/btBoxShape.h>
#include <BulletDynamics/Dynamics/btRigidBody.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <memory>
#include <set>

namespace {

// Decides whether one new shape may sit at a grid position on a body, looks for a nearby position
// when it may not, and gathers what is needed to stand a creation on a lift. validatePlacement
// holds the placement rules: the nearest-position search runs it on shifted copies of one query,
// and canPlace and findPlacement add the answer for a missing body. Shapes are read from the
// creation manager by body id, so without a manager a body counts as having none. The lift
// functions collect collision objects and boxes and leave the final answer to Lift.
constexpr float kCell = 0.25f;
// Neighbours are looked up in the new box grown by this much; the extra box shrinks by it.
constexpr float kQueryMargin = 0.1f;
constexpr uint32_t kJointPartFlag = 0x80;
constexpr int32_t kSearchReach = 3;
// The farthest offset scores 9 + 9 = 18, so a start value of 19 lets the strict comparison in the
// search still accept it.
constexpr int32_t kNoCandidate = 19; // beyond the farthest offset searched (3, 3)

bool isFinite(const Vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

bool overlaps(const Vec3& aMin, const Vec3& aMax, const Vec3& bMin, const Vec3& bMax) {
  // Strict on both sides, so boxes that only share a face do not overlap: 0 to 0.25 against 0.25
  // to 0.5 fails on 0.25 < 0.25. One separated axis is enough to clear the pair.
  for (int i = 0; i < 3; ++i)
    if (!(aMin[i] < bMax[i] && bMin[i] < aMax[i])) return false;
  return true;
}

// The box in metres of a child shape in its body's frame.
void shapeBounds(const ChildShape& shape, Vec3& min, Vec3& max) {
  Vec3i cellMin, cellMax;
  BuildUtil::getChildShapeBox(shape).getCellRange(shape.getPosition(), cellMin, cellMax);
  min = Vec3(cellMin) * kCell;
  max = Vec3(cellMax) * kCell;
}

const std::vector<std::shared_ptr<ChildShape>>& bodyShapes(const RigidBody& body) {
  // The function returns a reference, so the empty list has to outlive the call.
  static const std::vector<std::shared_ptr<ChildShape>> kNone;
  return g_rigworkCreationManager ? g_rigworkCreationManager->getBodyChildShapes(body.getBodyId()) : kNone;
}

bool isCell(const Vec3i& a, const Vec3i& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

} // namespace

namespace BuildUtil {

ShapeBox getChildShapeBox(const ChildShape& shape) {
  ShapeBox box{shape.getSize(), ShapeBox::kAllFaces};
  // Without a shape manager the kind is unknown and a slant keeps all six faces.
  if (g_rigworkShapeManager && (g_rigworkShapeManager->getShapeFlags(shape.getUuid()) & ShapeFlag::Slant))
    box.uFaceMask = ShapeBox::kSlantFaces;
  return ShapeBox::rotate(box, shape.getZAxis(), shape.getXAxis());
}

bool validatePlacement(const PlacementQuery& query) {
  if (!query.body || !query.shape || !ShapeBox::isValidOrientation(query.zAxis, query.xAxis) ||
      query.buildAxis < 0 || query.buildAxis > 2)
    return false;
  const ShapeBox box = ShapeBox::rotate(query.shape->getShapeBox(), query.zAxis, query.xAxis);
  // The shape must cover the aimed cell.
  if (ShapeBox::testContact(box, query.position, ShapeBox{}, query.targetCell) != ShapeBox::kOverlap)
    return false;
  // With nothing aimed at, covering the target cell is the whole test; the extra box, joints and
  // neighbours below are not consulted.
  if (!query.attachShape) return true;

  if (!(query.extraBox == NullAabb)) {
    const Aabb& extra = query.extraBox;
    if (extra.m_uState != Aabb::Finite || !isFinite(extra.m_min) || !isFinite(extra.m_max)) return false;
    // The extra cells carried into the body's frame (metres), shrunk so that touching is no hit.
    const Vec3 x = Vec3(query.xAxis) * kCell, z = Vec3(query.zAxis) * kCell;
    // z and x each carry the cell size, so their cross product carries it twice; dividing once
    // brings y back to 0.25 m per cell (0.25 * 0.25 * 4).
    const Vec3 y = glm::cross(z, x) * (1.0f / kCell);
    const Vec3 origin = Vec3(query.position) * kCell;
    Vec3 lo(1e30f), hi(-1e30f);
    // The bits of i pick the minimum or maximum on each axis, giving all eight corners. Minimum
    // and maximum are taken anew because a turned axis swaps them: with x pointing to -X, cells 0
    // and 2 land at 0 and -0.5 m from the origin.
    for (int i = 0; i < 8; ++i) {
      const Vec3 c((i & 1) ? extra.m_max.x : extra.m_min.x, (i & 2) ? extra.m_max.y : extra.m_min.y,
                   (i & 4) ? extra.m_max.z : extra.m_min.z);
      const Vec3 p = origin + x * c.x + y * c.y + z * c.z;
      lo = glm::min(lo, p);
      hi = glm::max(hi, p);
    }
    // An extra box one cell thick keeps 0.05 m in its middle, which still hits a shape filling
    // that cell but not one beside it.
    lo += Vec3(kQueryMargin);
    hi -= Vec3(kQueryMargin);
    for (const std::shared_ptr<ChildShape>& pOther : bodyShapes(*query.body)) {
      Vec3 otherMin, otherMax;
      shapeBounds(*pOther, otherMin, otherMax);
      if (overlaps(lo, hi, otherMin, otherMax)) return false;
    }
  }

  // The joints of the aimed shape at the aimed cell, and the aimed joint's free end.
  std::vector<std::shared_ptr<Joint>> vecJoints;
  // Attachments are only ids here; one that no longer resolves to a joint is left out.
  if (g_rigworkCreationManager)
    for (const ChildShape::JointAttachment& attachment : query.attachShape->getJoints())
      if (isCell(attachment.position, query.targetCell))
        if (std::shared_ptr<Joint> pJoint = g_rigworkCreationManager->getJoint(attachment.uJointId))
          vecJoints.push_back(pJoint);
  if (query.attachJoint) {
    vecJoints.push_back(query.attachJoint);
    // The aimed joint must end exactly in the target cell. It joins the list first, so the
    // joint-part rule and the free-end rule below apply to it too.
    if (!isCell(query.attachJoint->getFreeEndCell(), query.targetCell)) return false;
  } else {
    // A spring or piston stands on the aimed cell: only its free end takes a shape.
    for (const std::shared_ptr<Joint>& pJoint : vecJoints)
      if (pJoint->getLengthInCells() != 0) return false;
  }
  // A joint part does not go onto a joint.
  if (!vecJoints.empty() && (query.definitionFlags & kJointPartFlag)) return false;

  // Neighbours: any overlap refuses; face contacts across the build axis hold the shape.
  int iFaceContacts = 0;
  for (const std::shared_ptr<ChildShape>& pOther : bodyShapes(*query.body)) {
    const int iContact = ShapeBox::testContactOnAxis(box, query.position, getChildShapeBox(*pOther),
                                                     pOther->getPosition(), query.buildAxis);
    if (iContact == ShapeBox::kOverlap) return false;
    if (iContact == ShapeBox::kFace) ++iFaceContacts;
  }
  // One face contact is enough, with or without joints at the cell.
  if (iFaceContacts > 0) return true;
  if (vecJoints.empty()) return false;
  // With no face contact the shape can only hang on a joint, and every joint gathered must then
  // have length. Joints with length got this far only if a joint's free end was aimed at, so a
  // bearing alone never holds the shape.
  for (const std::shared_ptr<Joint>& pJoint : vecJoints)
    if (pJoint->getLengthInCells() == 0) return false;
  return true;
}

bool findNearestValidPlacement(const PlacementQuery& query, Vec3i& outPosition) {
  if (validatePlacement(query)) {
    outPosition = query.position;
    return true;
  }
  // A bad axis has already failed validation, but the indices below are computed from it, so it
  // must not get further.
  if (query.buildAxis < 0 || query.buildAxis > 2) return false;
  // The two axes across the build axis, in cyclic order: build axis 1 gives a = 2 and b = 0. This
  // order also settles ties.
  const int a = (query.buildAxis + 1) % 3, b = (query.buildAxis + 2) % 3;
  // Only the position changes between candidates; the target cell stays, so a shifted shape must
  // still cover the aimed cell.
  PlacementQuery candidate = query;
  int32_t iBest = kNoCandidate;
  for (int32_t i = -kSearchReach; i <= kSearchReach; ++i) {
    for (int32_t j = -kSearchReach; j <= kSearchReach; ++j) {
      const int32_t iDistance = i * i + j * j;
      // Tested before the costly validation. Being strict, it keeps the first of equally near
      // positions: (-1, 0) is met before (0, -1), and both score 1.
      if (iDistance >= iBest) continue;
      candidate.position = query.position;
      candidate.position[a] += i;
      candidate.position[b] += j;
      if (!validatePlacement(candidate)) continue;
      iBest = iDistance;
      // outPosition must not refer to the query's own position, which later rounds still read. It
      // stays untouched when nothing fits.
      outPosition = candidate.position;
    }
  }
  return iBest < kNoCandidate;
}

bool canPlace(const PlacementQuery& query) { return !query.body || validatePlacement(query); }

bool findPlacement(const PlacementQuery& query, Vec3i& outPosition) {
  if (!query.body) {
    outPosition = query.position;
    return true;
  }
  return findNearestValidPlacement(query, outPosition);
}

bool hasRestrictedShapeInBox(const std::shared_ptr<RigidBody>& pBody, const Vec3i& minCell,
                             const Vec3i& maxCell, uint8_t uMask) {
  if (!pBody) return false;
  const Vec3 lo = Vec3(minCell) * kCell, hi = Vec3(maxCell) * kCell;
  for (const std::shared_ptr<ChildShape>& pShape : bodyShapes(*pBody)) {
    // One shared bit is enough: flags 0x06 match a mask of 0x04.
    if (!(pShape->getRestrictionFlags() & uMask)) continue;
    Vec3 min, max;
    shapeBounds(*pShape, min, max);
    if (overlaps(lo, hi, min, max)) return true;
  }
  return false;
}

bool checkLiftCollision(const std::vector<std::shared_ptr<RigidBody>>& vecBodies, const Vec3& position,
                        btCollisionWorld* pWorld, const Vec3i& min, const Vec3i& max,
                        const LiftRotation& rotation, const Vec3i& anchor, int32_t& iLevel) {
  // Set first, so that the early return below also leaves a defined level.
  iLevel = 0;
  // The limit lies below the int32 maximum of 2147483647, so the casts further down stay in range.
  if (!isFinite(position) || std::fabs(position.x) > 2e9f || std::fabs(position.y) > 2e9f ||
      std::fabs(position.z) > 2e9f)
    return false;
  // The creation's own objects are never in its way, in whichever world the check runs.
  std::set<const btCollisionObject*> setIgnore;
  // A body has up to three collision objects, and each one present is ignored. Bodies without a
  // proxy add nothing.
  for (const std::shared_ptr<RigidBody>& pBody : vecBodies) {
    if (!pBody || !g_rigworkCreationManager) continue;
    const std::shared_ptr<BodyPhysicsProxy> pProxy =
        g_rigworkCreationManager->getBodyProxy(pBody->getBodyId());
    if (!pProxy) continue;
    for (const btCollisionObject* pObject :
         {static_cast<const btCollisionObject*>(pProxy->m_pDynamicsWorldRigidBody),
          static_cast<const btCollisionObject*>(pProxy->m_pTickRaycastCollisionObject),
          static_cast<const btCollisionObject*>(pProxy->m_pInterpolatedRaycastCollisionObject)})
      if (pObject) setIgnore.insert(pObject);
  }
  // The casts cut toward zero: 3.9 becomes 3 and -3.9 becomes -3.
  const Vec3i liftPosition(int32_t(position.x), int32_t(position.y), int32_t(position.z));
  return Lift::checkCollision(pWorld, setIgnore, min, max, rotation, liftPosition, anchor, iLevel);
}

Vec3i computeCreationLiftPlacement(const std::vector<std::shared_ptr<RigidBody>>& vecBodies, Vec3i& outMin,
                                   Vec3i& outMax) {
  // Starting inverted lets the first body's bounds replace these values whatever their sign.
  outMin = Vec3i(INT32_MAX, INT32_MAX, INT32_MAX);
  outMax = Vec3i(INT32_MIN, INT32_MIN, INT32_MIN);
  // A body with a proxy is probed by its collision shape; one without stands in by its shapes'
  // cell boxes.
  std::vector<Lift::AnchorBody> vecBodiesProbed;
  std::vector<std::unique_ptr<btBoxShape>> vecStandIns;
  bool bAny = false;
  for (const std::shared_ptr<RigidBody>& pBody : vecBodies) {
    if (!pBody || !g_rigworkCreationManager) continue;
    // The body's own bounds, recomputed from its shapes' cells.
    Vec3i bodyMin(0, 0, 0), bodyMax(0, 0, 0);
    // The first shape replaces the zero bounds instead of joining them; otherwise a body spanning
    // cells 5 to 7 would come out as 0 to 7.
    bool bFirst = true;
    std::vector<std::pair<Vec3i, Vec3i>> vecBoxes;
    for (const std::shared_ptr<ChildShape>& pShape :
         g_rigworkCreationManager->getBodyChildShapes(pBody->getBodyId())) {
      Vec3i min, max;
      pShape->getCellBounds(min, max);
      vecBoxes.emplace_back(min, max);
      for (int i = 0; i < 3; ++i) {
        bodyMin[i] = bFirst ? min[i] : std::min(bodyMin[i], min[i]);
        bodyMax[i] = bFirst ? max[i] : std::max(bodyMax[i], max[i]);
      }
      bFirst = false;
    }
    // Bounds still at zero mean that no shape was seen. Such a body is skipped before it can pull
    // the union toward the origin.
    if (bodyMin == Vec3i(0, 0, 0) && bodyMax == Vec3i(0, 0, 0)) {
      RW_ASSERT_TEXT("m_localAabbMin != Vec3i::ZERO || m_localAabbMax != Vec3i::ZERO");
      continue;
    }
    bAny = true;
    // Cells are joined as they stand, with no offset between the grids of different bodies.
    for (int i = 0; i < 3; ++i) {
      outMin[i] = std::min(outMin[i], bodyMin[i]);
      outMax[i] = std::max(outMax[i], bodyMax[i]);
    }
    const std::shared_ptr<BodyPhysicsProxy> pProxy =
        g_rigworkCreationManager->getBodyProxy(pBody->getBodyId());
    if (pProxy && pProxy->m_pTickRaycastCollisionObject) {
      vecBodiesProbed.push_back(Lift::anchorBodyOf(*pProxy));
      continue;
    }
    for (const auto& [min, max] : vecBoxes) {
      // Half of 0.25 m is 0.125: cells 2 to 6 give a half extent of 0.5 m and a centre at 1 m, a
      // box from 0.5 to 1.5 m.
      const Vec3 half = Vec3(max - min) * 0.125f, centre = Vec3(min + max) * 0.125f;
      // A box without thickness is not probed, though its cells already count in the bounds.
      if (!(half.x > 0.0f && half.y > 0.0f && half.z > 0.0f)) continue;
      vecStandIns.push_back(std::make_unique<btBoxShape>(btVector3(half.x, half.y, half.z)));
      vecBodiesProbed.push_back(
          Lift::AnchorBody{vecStandIns.back().get(), btTransform(btQuaternion::getIdentity(),
                                                                 btVector3(centre.x, centre.y, centre.z))});
    }
  }
  // Replaces the inverted start values, which would otherwise reach the caller.
  if (!bAny) {
    outMin = outMax = Vec3i(0, 0, 0);
    return Vec3i(0, 0, 0);
  }
  return Lift::findAnchor(vecBodiesProbed, outMin, outMax);
}

} // namespace BuildUtil
