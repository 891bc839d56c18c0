// Welding: moving a whole creation onto another body by an integer grid transform. The test and
// the move work on the cell boxes of the 0.25 m grid, like the placement checks of single shapes:
// what lies in the target body's grid, or in a grid that lines up with it, is compared cell for
// cell.
#include "creation/BuildUtil.h"

#include "body/BodyPhysicsProxy.h"
#include "body/Joint.h"
#include "body/JointPhysicsProxy.h"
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

btTransform gridFrame(const RigidBody& body) { return body.getPlacementTransform(); }

// Runs the world test of one moved body, moved by grid into the target's grid, into the
// callback's pairs; false when the body has no proxy to test with or something blocks.
bool testBodyInWorld(const CreationManager& creations, const RigidBody& body, const RigidBody& target,
                     const GridTransform& grid, const std::set<int32_t>& setIgnored, btCollisionWorld& world,
                     std::vector<BuildUtil::WeldContact>& vecPairs) {
  const std::shared_ptr<BodyPhysicsProxy> pProxy = creations.getBodyProxy(body.getBodyId());
  const btCollisionObject* pOwn = pProxy ? pProxy->m_pTickRaycastCollisionObject : nullptr;
  if (!pOwn || !pOwn->getCollisionShape()) {
    RW_ASSERT_TEXT("proxy");
    return false;
  }
  // The body frame lands on the target's frame through the grid; its objects stand at the rigid
  // body's frame, which the local frame takes to the body frame. The joint piece shares that frame.
  const btTransform placed = gridFrame(target) * toRigidTransform(grid) * pProxy->m_localOffset.inverse();
  const int32_t iMask = target.isDynamicBody() ? 0x9787 : 0x1607;
  std::vector<std::pair<const btCollisionObject*, PhysicsProxy*>> vecObjects{{pOwn, pProxy.get()}};
  if (pProxy->m_pBodyJointProxy && pProxy->m_pBodyJointProxy->m_pTickRaycastCollisionObject)
    vecObjects.emplace_back(pProxy->m_pBodyJointProxy->m_pTickRaycastCollisionObject,
                            pProxy->m_pBodyJointProxy.get());
  for (const auto& [pObject, pObjectProxy] : vecObjects) {
    if (!pObject->getCollisionShape()) continue;
    btCollisionObject probe;
    probe.setCollisionShape(const_cast<btCollisionShape*>(pObject->getCollisionShape()));
    probe.setWorldTransform(placed);
    probe.setUserPointer(pObjectProxy);
    BuildUtil::WeldContactResultCallback callback(&probe, body, setIgnored, iMask);
    world.contactTest(&probe, callback);
    if (callback.m_uBlockingCount > 0) return false;
    for (const auto& entry : callback.m_pairs)
      vecPairs.push_back(entry.second);
  }
  return true;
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

std::vector<std::shared_ptr<RigidBody>> byId(const std::set<std::shared_ptr<RigidBody>>& setBodies) {
  std::vector<std::shared_ptr<RigidBody>> vec(setBodies.begin(), setBodies.end());
  std::sort(vec.begin(), vec.end(),
            [](const auto& a, const auto& b) { return a->getBodyId() < b->getBodyId(); });
  return vec;
}

} // namespace

namespace BuildUtil {

std::function<void(ChildShape&)> transformShapeLambda(const GridTransform& grid) {
  return [grid](ChildShape& shape) {
    if (g_rigworkCreationManager)
      for (const ChildShape::JointAttachment& attachment : shape.getJoints()) {
        std::shared_ptr<Joint> pJoint = g_rigworkCreationManager->getJoint(attachment.uJointId);
        if (!pJoint) continue;
        if (pJoint->m_uShapeAId == shape.getId()) {
          pJoint->m_posA = grid.applyToCell(pJoint->m_posA);
          pJoint->m_zAxisA = grid.rotate(pJoint->m_zAxisA);
          pJoint->m_xAxisA = grid.rotate(pJoint->m_xAxisA);
        } else if (pJoint->m_uShapeBId == shape.getId()) {
          pJoint->m_posB = grid.applyToCell(pJoint->m_posB);
          pJoint->m_zAxisB = grid.rotate(pJoint->m_zAxisB);
          pJoint->m_xAxisB = grid.rotate(pJoint->m_xAxisB);
        }
        pJoint->setChanged();
      }
    shape.applyTransform(grid);
  };
}

void moveShapesWithGrid(RigidBody& from, const std::shared_ptr<RigidBody>& pTo, const GridTransform& grid) {
  from.moveAllShapesToWith(pTo, transformShapeLambda(grid));
}

WeldContactResultCallback::WeldContactResultCallback(const btCollisionObject* pOwnObject,
                                                     const RigidBody& ownBody,
                                                     std::set<int32_t> setIgnoredBodies, int32_t iMask)
    : m_pOwnObject(pOwnObject), m_setIgnoredBodies(std::move(setIgnoredBodies)), m_ownBody(ownBody) {
  m_collisionFilterGroup = -1;
  m_collisionFilterMask = iMask;
}

btScalar WeldContactResultCallback::addSingleResult(btManifoldPoint& point,
                                                    const btCollisionObjectWrapper* pObject0, int,
                                                    int iIndex0, const btCollisionObjectWrapper* pObject1,
                                                    int, int iIndex1) {
  const float fDistance = point.getDistance();
  const bool bOwnFirst = pObject0->getCollisionObject() == m_pOwnObject;
  const btCollisionObject* pOwnObject =
      bOwnFirst ? pObject0->getCollisionObject() : pObject1->getCollisionObject();
  const btCollisionObject* pOtherObject =
      bOwnFirst ? pObject1->getCollisionObject() : pObject0->getCollisionObject();
  const int iOwnIndex = bOwnFirst ? iIndex0 : iIndex1, iOtherIndex = bOwnFirst ? iIndex1 : iIndex0;
  PhysicsProxy* pOwn = PhysicsProxy::fromObject(pOwnObject);
  PhysicsProxy* pOther = PhysicsProxy::fromObject(pOtherObject);
  auto isBodyKind = [](const PhysicsProxy* p) {
    return p && (p->getType() == PhysicsProxyType::Body || p->getType() == PhysicsProxyType::BodyJoint);
  };
  if (!isBodyKind(pOwn) || !isBodyKind(pOther)) {
    if (fDistance < -0.04f) ++m_uBlockingCount;
    return 0;
  }
  const int32_t iOtherBodyId = pOther->m_iObjectId;
  if (m_setIgnoredBodies.count(iOtherBodyId)) return 0;
  const CreationManager* pCreations = g_rigworkCreationManager;
  const std::shared_ptr<RigidBody> pOtherBody = pCreations ? pCreations->getBody(iOtherBodyId) : nullptr;
  if (!pOtherBody) {
    RW_ASSERT_TEXT("false");
    return 0;
  }
  auto asJoint = [](const PhysicsProxy* p) {
    return p->getType() == PhysicsProxyType::BodyJoint ? static_cast<const BodyJointPhysicsProxy*>(p)
                                                       : nullptr;
  };
  const BodyJointPhysicsProxy* pOwnJoint = asJoint(pOwn);
  const BodyJointPhysicsProxy* pOtherJoint = asJoint(pOther);
  if (pOwnJoint && pOtherJoint) {
    ++m_uBlockingCount;
    return 0;
  }
  // Each side as the child shape or joint of the compound child it met.
  auto resolve = [&](const BodyJointPhysicsProxy* pJointProxy, const RigidBody& body, int iIndex,
                     uint32_t& uId, WeldContactType& type) {
    uId = 0;
    if (pJointProxy) {
      type = WeldContactType_Joint;
      if (std::shared_ptr<Joint> pJoint = pJointProxy->getJoint(iIndex)) uId = pJoint->getId();
      return;
    }
    type = WeldContactType_Shape;
    const std::vector<std::shared_ptr<ChildShape>>& vecShapes =
        pCreations->getBodyChildShapes(body.getBodyId());
    if (iIndex >= 0 && size_t(iIndex) < vecShapes.size()) uId = vecShapes[size_t(iIndex)]->getId();
  };
  WeldContact contact;
  resolve(pOwnJoint, m_ownBody, iOwnIndex, contact.uObject0, contact.type0);
  resolve(pOtherJoint, *pOtherBody, iOtherIndex, contact.uObject1, contact.type1);
  contact.fDistance = fDistance;
  contact.iBody1 = iOtherBodyId;
  const PairKey key{contact.uObject0, contact.type0, contact.uObject1, contact.type1, iOtherBodyId};
  auto [it, bInserted] = m_pairs.emplace(key, contact);
  if (!bInserted) it->second.fDistance = std::min(it->second.fDistance, fDistance);
  return 0;
}

void MergeShapesContactHandler::onContact(const WeldContact& contact, const Vec3i&, const Vec3i&,
                                          const RigidBody&, const RigidBody&) {
  // A shape beside a joint, or on a joint's end that is taken, gains nothing.
  if (!g_rigworkCreationManager || !contact.bJoinsFreeEnd) return;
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
    bool bBoxTested = false;       // the target or a standing body: touching pairs count
    Vec3i offset = Vec3i(0, 0, 0); // the body's grid in the target's grid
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

  // What the grid cannot compare must not be in the way either, where the world has physics to
  // ask: terrain, characters, lifts, and bodies off the target's grid.
  const CreationPhysicsHooks& physics = getCreationPhysicsHooks();
  std::vector<WeldContact> vecWorldPairs;
  if (btCollisionWorld* pWorld =
          physics.fnTickRaycastWorld ? physics.fnTickRaycastWorld(pTarget->getWorldId()) : nullptr) {
    std::set<int32_t> setIgnored;
    for (const std::shared_ptr<RigidBody>& pBody : movedBodies)
      setIgnored.insert(pBody->getBodyId());
    for (const std::shared_ptr<RigidBody>& pBody : byId(movedBodies)) {
      Vec3i offset;
      gridOffset(pMovedBody.get(), pBody.get(), offset);
      if (!testBodyInWorld(creations, *pBody, *pTarget, shifted(grid, offset), setIgnored, *pWorld,
                           vecWorldPairs))
        return false;
    }
  }

  std::set<std::shared_ptr<RigidBody>> setTargetCreation;
  creations.collectConnectedBodies(pTarget, setTargetCreation);
  std::vector<Side> vecOther;
  for (const std::shared_ptr<RigidBody>& pBody : creations.getBodiesInWorld(pTarget->getWorldId())) {
    if (movedBodies.count(pBody) || pBody->wantsDestroyOrUnload()) continue;
    const bool bInCreation = setTargetCreation.count(pBody) != 0;
    // Moving bodies outside the target's creation keep no grid where they were placed.
    if (!bInCreation && !pBody->isStaticBody()) continue;
    Vec3i offset;
    if (!gridOffset(pTarget.get(), pBody.get(), offset)) continue;
    vecOther.push_back({pBody, collectItems(creations, *pBody, translation(offset)), bInCreation,
                        pBody == pTarget || pBody->isStaticBody(), offset});
  }

  // A body the grid compares cell for cell is judged there: touching is no penetration on the grid,
  // while its collision shapes may meet a little. Any other body blocks when met deeply.
  std::set<int32_t> setGridTested;
  for (const Side& other : vecOther)
    setGridTested.insert(other.pBody->getBodyId());
  for (const WeldContact& pair : vecWorldPairs)
    if (!setGridTested.count(pair.iBody1) && pair.fDistance < -0.04f) return false;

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
          WeldContact contact{a.uId, b.uId, a.type, b.type};
          contact.iBody1 = other.pBody->getBodyId();
          if (a.type != b.type) {
            const Item& joint = a.type == WeldContactType_Joint ? a : b;
            const Item& shape = a.type == WeldContactType_Joint ? b : a;
            contact.bJoinsFreeEnd =
                joint.bDangling && coversFreeEnd(joint.min, joint.max, joint.zAxis, shape.min, shape.max);
          }
          // The shared face, in the other body's own grid.
          Vec3i regionMin, regionMax;
          for (int i = 0; i < 3; ++i) {
            regionMin[i] = std::max(a.min[i], b.min[i]) - other.offset[i];
            regionMax[i] = std::min(a.max[i], b.max[i]) - other.offset[i];
          }
          pHandler->onContact(contact, regionMin, regionMax, *own.pBody, *other.pBody);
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

  std::shared_ptr<Lift> pLift = pTarget->isStaticBody() && pTarget->isOnLift() && g_rigworkLiftManager
                                    ? g_rigworkLiftManager->getLift(uint32_t(pTarget->m_iLiftId))
                                    : nullptr;
  for (const std::shared_ptr<RigidBody>& pBody : byId(setMoved)) {
    Vec3i offset;
    gridOffset(pMoved.get(), pBody.get(), offset); // the test made sure every body lines up
    const GridTransform bodyGrid = shifted(grid, offset);
    if (handler.m_pairs.empty() && pBody == pMoved) {
      moveShapesWithGrid(*pBody, pTarget, bodyGrid);
      pTarget->setChanged();
    } else if (!creations.getBodyChildShapes(pBody->getBodyId()).empty()) {
      // In the target's frame, so that its cells are the target's cells.
      std::shared_ptr<RigidBody> pNew;
      if (pLift)
        pNew = creations.createStaticBody(pTarget->getGridOrigin(), pTarget->getGridRotation(),
                                          pBody->getWorldId());
      else
        pNew = creations.createDynamicBody(pTarget->getGridOrigin(), pTarget->getGridRotation(),
                                           pBody->getWorldId(), Vec3(0.0f), Vec3(0.0f));
      if (!pNew) continue; // reported by the manager; the body stays as it is
      pNew->m_iCreationId = pTarget->m_iCreationId;
      pNew->m_uRestrictions = pBody->m_uRestrictions;
      moveShapesWithGrid(*pBody, pNew, bodyGrid);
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
    pJoint->attachChildB(pShape->getId(), end, pJoint->m_zAxisA, pJoint->m_xAxisA);
    pShape->addJoint(pJoint->getId(), end);
    pJoint->setChanged();
  }
  return true;
}

} // namespace BuildUtil
