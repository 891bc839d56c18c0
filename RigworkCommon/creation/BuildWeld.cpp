// Welding: moving a whole creation onto another body by an integer grid transform. The test and
// the move work on the cell boxes of the 0.25 m grid, like the placement checks of single shapes:
// what lies in the target body's grid, or in a grid that lines up with it, is compared cell for
// cell.
#include "creation/BuildUtil.h"

#include "body/BodyPhysicsProxy.h"
#include "body/Joint.h"
#include "body/Lift.h"
#include "body/LiftManager.h"
#include "body/RigidBody.h"
#include "core/Assert.h"
#include "creation/ChildShape.h"
#include "creation/CreationHooks.h"
#include "creation/CreationManager.h"
#include "network/UniqueIdProvider.h"

#include <BulletCollision/CollisionDispatch/btCollisionWorld.h>

#include <algorithm>
#include <vector>

namespace {

constexpr int32_t kBodyIdKind = 0;
constexpr int32_t kMinCell = -32768, kMaxCell = 32767;

// How two cell boxes meet: 0 apart (or only along an edge or a corner), 1 face to face on exactly
// one axis with area on the other two, 2 overlapping. A box may be flat along one axis (a bearing's
// reach): it then overlaps what it cuts through and touches what lies against its plane.
int testContact(const Vec3i& aMin, const Vec3i& aMax, const Vec3i& bMin, const Vec3i& bMax) {
  int iOverlap = 0, iTouch = 0;
  for (int i = 0; i < 3; ++i) {
    if (aMin[i] < bMax[i] && bMin[i] < aMax[i])
      ++iOverlap;
    else if (aMax[i] == bMin[i] || bMax[i] == aMin[i])
      ++iTouch;
  }
  if (iOverlap == 3) return 2;
  return iOverlap == 2 && iTouch == 1 ? 1 : 0;
}

// Whether the box lies against the free end of a dangling joint whose reach is [min, max) and
// whose z axis is zAxis, both in the same grid: on the side the joint points to, not beside it.
bool coversFreeEnd(const Vec3i& jointMin, const Vec3i& jointMax, const Vec3i& zAxis, const Vec3i& min,
                   const Vec3i& max) {
  const int a = BuildUtil::dominantAxis(zAxis);
  if (zAxis[a] >= 0 ? min[a] != jointMax[a] : max[a] != jointMin[a]) return false;
  for (int i = 0; i < 3; ++i)
    if (i != a && !(min[i] < jointMax[i] && jointMin[i] < max[i])) return false;
  return true;
}

struct Item {
  uint32_t uId = 0;
  BuildUtil::WeldContactType type = BuildUtil::WeldContactType_Shape;
  Vec3i min, max;
  Vec3i zAxis;            // joints: the z axis in the common grid
  bool bDangling = false; // joints: the far end is free
};

// The shapes and joint reaches of a body, in the common grid through the transform.
std::vector<Item> collectItems(const CreationManager& creations, const RigidBody& body,
                               const GridTransform& toCommon) {
  std::vector<Item> vecItems;
  for (const std::shared_ptr<ChildShape>& pShape : creations.getBodyChildShapes(body.getBodyId())) {
    Item item;
    item.uId = pShape->getId();
    pShape->getCellBounds(item.min, item.max);
    toCommon.applyToBox(item.min, item.max);
    vecItems.push_back(item);
  }
  for (const std::shared_ptr<Joint>& pJoint : creations.getBodyJoints(body.getBodyId())) {
    if (pJoint->wantsDestroyOrUnload()) continue;
    Item item;
    item.uId = pJoint->getId();
    item.type = BuildUtil::WeldContactType_Joint;
    BuildUtil::getAxisCellRange(*pJoint, item.min, item.max);
    toCommon.applyToBox(item.min, item.max);
    item.zAxis = toCommon.rotate(pJoint->m_zAxisA);
    item.bDangling = !pJoint->isComplete() && pJoint->m_uShapeAId != 0;
    vecItems.push_back(item);
  }
  return vecItems;
}

// Counts the contacts deeper than 0.04 m with what is not a body or a body's joint piece (terrain,
// characters, lifts, harvestables): the grid test of the weld compares the bodies cell for cell.
struct WorldContactCounter : btCollisionWorld::ContactResultCallback {
  WorldContactCounter(const btCollisionObject* pProbe, int32_t iMask) : m_pProbe(pProbe) {
    m_collisionFilterGroup = -1;
    m_collisionFilterMask = iMask;
  }
  btScalar addSingleResult(btManifoldPoint& point, const btCollisionObjectWrapper* pObject0, int, int,
                           const btCollisionObjectWrapper* pObject1, int, int) override {
    const btCollisionObject* pOther = pObject0->getCollisionObject() == m_pProbe
                                          ? pObject1->getCollisionObject()
                                          : pObject0->getCollisionObject();
    const PhysicsProxy* pProxy = PhysicsProxy::fromObject(pOther);
    const PhysicsProxyType eType = pProxy ? pProxy->getType() : PhysicsProxyType::None;
    if (eType == PhysicsProxyType::Body || eType == PhysicsProxyType::BodyJoint) return 0;
    if (point.getDistance() < -0.04f) ++m_uCount;
    return 0;
  }
  const btCollisionObject* m_pProbe;
  uint32_t m_uCount = 0;
};

btTransform gridFrame(const RigidBody& body) {
  const Quat& q = body.m_gridRotation;
  return btTransform(btQuaternion(q.x, q.y, q.z, q.w),
                     btVector3(body.m_gridOrigin.x, body.m_gridOrigin.y, body.m_gridOrigin.z));
}

btTransform toTransform(const GridTransform& grid) {
  const btMatrix3x3 basis(float(grid.xAxis.x), float(grid.yAxis.x), float(grid.zAxis.x), float(grid.xAxis.y),
                          float(grid.yAxis.y), float(grid.zAxis.y), float(grid.xAxis.z), float(grid.yAxis.z),
                          float(grid.zAxis.z));
  return btTransform(
      basis, btVector3(float(grid.position.x), float(grid.position.y), float(grid.position.z)) * 0.25f);
}

// Whether the body, moved by grid into the target's grid, would meet the world deeper than 0.04 m.
// A body without a physics proxy cannot be tested and counts as blocked.
bool meetsTheWorld(const CreationManager& creations, const RigidBody& body, const RigidBody& target,
                   const GridTransform& grid, btCollisionWorld& world) {
  const std::shared_ptr<BodyPhysicsProxy> pProxy = creations.getBodyProxy(body.getBodyId());
  const btCollisionObject* pOwn = pProxy ? pProxy->m_pTickRaycastCollisionObject : nullptr;
  if (!pOwn || !pOwn->getCollisionShape()) {
    RW_ASSERT_TEXT("proxy");
    return true;
  }
  // The body frame lands on the target's frame through the grid; its objects stand at the rigid
  // body's frame, which the local frame takes to the body frame.
  const btTransform bodyFrame = gridFrame(target) * toTransform(grid);
  btCollisionObject probe;
  probe.setCollisionShape(const_cast<btCollisionShape*>(pOwn->getCollisionShape()));
  probe.setWorldTransform(bodyFrame * pProxy->m_localFrame.inverse());
  WorldContactCounter counter(&probe, target.isDynamicBody() ? 0x9787 : 0x1607);
  world.contactTest(&probe, counter);
  return counter.m_uCount > 0;
}

GridTransform shifted(const GridTransform& grid, const Vec3i& offset) {
  GridTransform out = grid;
  out.position = grid.applyToPoint(offset);
  return out;
}

GridTransform translation(const Vec3i& offset) {
  GridTransform out;
  out.position = offset;
  return out;
}

// Moves every child shape of the body into pTo through the transform, with the ends of the joints
// at them; joints hosted there hang on pTo from now on.
void moveShapesWith(CreationManager& creations, const RigidBody& from, const std::shared_ptr<RigidBody>& pTo,
                    const GridTransform& grid) {
  const std::vector<std::shared_ptr<ChildShape>> vecShapes = creations.getBodyChildShapes(from.getBodyId());
  for (const std::shared_ptr<ChildShape>& pShape : vecShapes) {
    for (const ChildShape::JointAttachment& attachment : pShape->getJoints()) {
      std::shared_ptr<Joint> pJoint = creations.getJoint(attachment.uJointId);
      if (!pJoint) continue;
      if (pJoint->m_uShapeAId == pShape->getId()) {
        pJoint->m_posA = grid.applyToCell(pJoint->m_posA);
        pJoint->m_zAxisA = grid.rotate(pJoint->m_zAxisA);
        pJoint->m_xAxisA = grid.rotate(pJoint->m_xAxisA);
        pJoint->setBodyA(pTo);
      } else if (pJoint->m_uShapeBId == pShape->getId()) {
        pJoint->m_posB = grid.applyToCell(pJoint->m_posB);
        pJoint->m_zAxisB = grid.rotate(pJoint->m_zAxisB);
        pJoint->m_xAxisB = grid.rotate(pJoint->m_xAxisB);
      }
      pJoint->setChanged();
    }
    creations.takeOutOfBody(pShape->getId());
    pShape->applyTransform(grid);
    creations.mergeIntoBody(pShape, pTo);
  }
}

std::vector<std::shared_ptr<RigidBody>> byId(const std::set<std::shared_ptr<RigidBody>>& setBodies) {
  std::vector<std::shared_ptr<RigidBody>> vec(setBodies.begin(), setBodies.end());
  std::sort(vec.begin(), vec.end(),
            [](const auto& a, const auto& b) { return a->getBodyId() < b->getBodyId(); });
  return vec;
}

} // namespace

namespace BuildUtil {

void MergeShapesContactHandler::onContact(const WeldContact& contact, const Vec3i&, const Vec3i&,
                                          const RigidBody&, const RigidBody&) {
  if (!g_rigworkCreationManager) return;
  const CreationManager& creations = *g_rigworkCreationManager;
  if (contact.type0 == WeldContactType_Joint) {
    if (contact.type1 != WeldContactType_Shape) {
      RW_ASSERT_TEXT("contact.type1 == WeldContactType_Shape");
      return;
    }
    m_pairs.emplace_back(creations.getChildShape(contact.uObject1), creations.getJoint(contact.uObject0));
  } else if (contact.type1 == WeldContactType_Joint) {
    if (contact.type0 != WeldContactType_Shape) {
      RW_ASSERT_TEXT("contact.type0 == WeldContactType_Shape");
      return;
    }
    m_pairs.emplace_back(creations.getChildShape(contact.uObject0), creations.getJoint(contact.uObject1));
  }
}

bool testWeld(const std::shared_ptr<RigidBody>& pTarget, const GridTransform& grid,
              const std::shared_ptr<RigidBody>& pMovedBody,
              const std::set<std::shared_ptr<RigidBody>>& movedBodies, IContactInterface* pHandler) {
  if (!g_rigworkCreationManager || !pTarget || !pMovedBody || !grid.isValid()) return false;
  const CreationManager& creations = *g_rigworkCreationManager;

  // The moved side, in the target's grid: each body through its offset from the grabbed one.
  struct Side {
    std::shared_ptr<RigidBody> pBody;
    std::vector<Item> vecItems;
    bool bInTargetCreation = false;
    bool bBoxTested = false; // the target or a standing body: touching pairs count
  };
  std::vector<Side> vecOwn;
  for (const std::shared_ptr<RigidBody>& pBody : byId(movedBodies)) {
    Vec3i offset;
    // A body with a frame of its own would need its own placement: such creations are not welded.
    if (!gridOffset(pMovedBody.get(), pBody.get(), offset)) return false;
    vecOwn.push_back({pBody, collectItems(creations, *pBody, shifted(grid, offset))});
    // Shape and joint records hold their cells in 16 bits.
    for (const Item& item : vecOwn.back().vecItems)
      for (int i = 0; i < 3; ++i)
        if (item.min[i] < kMinCell || item.max[i] > kMaxCell) return false;
  }

  // What is not a body (terrain, characters) must not be in the way either, where the world has
  // physics to ask.
  const CreationPhysicsHooks& physics = getCreationPhysicsHooks();
  if (btCollisionWorld* pWorld =
          physics.fnTickRaycastWorld ? physics.fnTickRaycastWorld(pTarget->getWorldId()) : nullptr) {
    for (const std::shared_ptr<RigidBody>& pBody : byId(movedBodies)) {
      Vec3i offset;
      gridOffset(pMovedBody.get(), pBody.get(), offset);
      if (meetsTheWorld(creations, *pBody, *pTarget, shifted(grid, offset), *pWorld)) return false;
    }
  }

  std::set<std::shared_ptr<RigidBody>> setTargetCreation;
  creations.collectConnectedBodies(pTarget, setTargetCreation);
  std::vector<Side> vecOther;
  for (const std::shared_ptr<RigidBody>& pBody : creations.getBodiesInWorld(pTarget->getWorldId())) {
    if (movedBodies.count(pBody) || pBody->wantsDestroyOrUnload()) continue;
    const bool bInCreation = setTargetCreation.count(pBody) != 0;
    // Moving bodies outside the target's creation keep no grid where they were placed.
    if (!bInCreation && !pBody->isStatic()) continue;
    Vec3i offset;
    if (!gridOffset(pTarget.get(), pBody.get(), offset)) continue;
    vecOther.push_back({pBody, collectItems(creations, *pBody, translation(offset)), bInCreation,
                        pBody == pTarget || pBody->isStatic()});
  }

  for (const Side& own : vecOwn) {
    for (const Item& a : own.vecItems) {
      for (const Side& other : vecOther) {
        for (const Item& b : other.vecItems) {
          const int iContact = testContact(a.min, a.max, b.min, b.max);
          if (iContact == 0) continue;
          const bool bJoints = a.type == WeldContactType_Joint && b.type == WeldContactType_Joint;
          // Overlap blocks, and two joint parts may not even touch.
          if (iContact == 2 || bJoints) return false;
          if (!pHandler || !other.bInTargetCreation || !other.bBoxTested) continue;
          if (a.type == b.type) continue; // two shapes face to face: nothing to connect
          // Only a dangling joint's free end takes a shape; a shape beside a joint gains nothing.
          const Item& joint = a.type == WeldContactType_Joint ? a : b;
          const Item& shape = a.type == WeldContactType_Joint ? b : a;
          if (!joint.bDangling || !coversFreeEnd(joint.min, joint.max, joint.zAxis, shape.min, shape.max))
            continue;
          Vec3i regionMin, regionMax;
          for (int i = 0; i < 3; ++i) {
            regionMin[i] = std::max(a.min[i], b.min[i]);
            regionMax[i] = std::min(a.max[i], b.max[i]);
          }
          pHandler->onContact(WeldContact{a.uId, b.uId, a.type, b.type}, regionMin, regionMax, *own.pBody,
                              *other.pBody);
        }
      }
    }
  }
  return true;
}

bool weld(const std::shared_ptr<ChildShape>& pMovedShape, const GridTransform& grid,
          const std::shared_ptr<ChildShape>& pTargetShape) {
  if (!pMovedShape || !pTargetShape) {
    RW_ASSERT_TEXT("false");
    return false;
  }
  if (!g_rigworkCreationManager || !g_rigworkUniqueIdProvider || !grid.isValid()) return false;
  CreationManager& creations = *g_rigworkCreationManager;
  std::shared_ptr<RigidBody> pMoved = pMovedShape->getBody();
  std::shared_ptr<RigidBody> pTarget = pTargetShape->getBody();
  if (!pMoved || !pTarget || pMovedShape->wantsDestroyOrUnload() || pTargetShape->wantsDestroyOrUnload())
    return false;
  if ((pTargetShape->getRestrictionFlags() & ShapeRestriction::Build) ||
      pMoved->getWorldId() != pTarget->getWorldId())
    return false;

  std::set<std::shared_ptr<RigidBody>> setMoved;
  creations.collectConnectedBodies(pMoved, setMoved);
  // A creation cannot be welded onto itself: the target would move away under its own shapes.
  if (setMoved.count(pTarget)) return false;
  for (const std::shared_ptr<RigidBody>& pBody : setMoved)
    if (pBody->wantsDestroyOrUnload()) return false;

  MergeShapesContactHandler handler;
  if (!testWeld(pTarget, grid, pMoved, setMoved, &handler)) return false;

  std::shared_ptr<Lift> pLift = pTarget->isStatic() && pTarget->isOnLift() && g_rigworkLiftManager
                                    ? g_rigworkLiftManager->getLift(uint32_t(pTarget->m_iLiftId))
                                    : nullptr;
  for (const std::shared_ptr<RigidBody>& pBody : byId(setMoved)) {
    Vec3i offset;
    gridOffset(pMoved.get(), pBody.get(), offset); // the test made sure every body lines up
    const GridTransform bodyGrid = shifted(grid, offset);
    if (handler.m_pairs.empty() && pBody == pMoved) {
      moveShapesWith(creations, *pBody, pTarget, bodyGrid);
      pTarget->setChanged();
    } else if (!creations.getBodyChildShapes(pBody->getBodyId()).empty()) {
      const uint32_t uId = uint32_t(g_rigworkUniqueIdProvider->getNextId(kBodyIdKind));
      std::shared_ptr<RigidBody> pNew = makeRigidBody(uId, pLift != nullptr);
      pNew->setWorldId(pBody->getWorldId());
      // In the target's frame, so that its cells are the target's cells.
      pNew->m_gridOrigin = pTarget->m_gridOrigin;
      pNew->m_gridRotation = pTarget->m_gridRotation;
      pNew->m_iCreationId = pTarget->m_iCreationId;
      pNew->m_uRestrictions = pBody->m_uRestrictions;
      creations.addBody(pNew, nullptr);
      moveShapesWith(creations, *pBody, pNew, bodyGrid);
      if (pLift) pLift->placeBody(pNew);
      pNew->setChanged();
    }
    // The old body comes off its lift before it goes, or the lift would carry a dead body.
    if (pBody->isOnLift() && g_rigworkLiftManager)
      if (std::shared_ptr<Lift> pOldLift = g_rigworkLiftManager->getLift(uint32_t(pBody->m_iLiftId)))
        pOldLift->removeBody(pBody);
    pBody->setWantsDestroy();
  }

  // The dangling joints whose free end a shape now covers hang on it.
  for (const auto& [pShape, pJoint] : handler.m_pairs) {
    if (!pShape || !pJoint || pJoint->isComplete()) continue;
    std::shared_ptr<RigidBody> pShapeBody = pShape->getBody();
    std::shared_ptr<RigidBody> pJointBody = pJoint->getBodyA();
    Vec3i offset;
    if (!pShapeBody || !pJointBody || !gridOffset(pShapeBody.get(), pJointBody.get(), offset)) continue;
    const Vec3i end = Vec3i(pJoint->getFreeEndCell() + offset);
    pJoint->m_uShapeBId = pShape->getId();
    pJoint->m_posB = end;
    pJoint->m_zAxisB = pJoint->m_zAxisA;
    pJoint->m_xAxisB = pJoint->m_xAxisA;
    pShape->addJoint(pJoint->getId(), end);
    pJoint->setChanged();
  }
  return true;
}

} // namespace BuildUtil
