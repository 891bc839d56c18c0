// Messages 48 and 49: a client welds a creation onto a shape of another body, or re-places a
// creation that hangs on a joint. The weld itself is BuildUtil::weld; this file checks that the
// sender may move that creation onto that body.
#include "request/WeldRequests.h"
#include "body/LiftManager.h"
#include "core/io/BitStream.h"
#include "network/NetMessageId.h"
#include "request/RequestRouter.h"

#include "body/Joint.h"
#include "body/Lift.h"
#include "body/RigidBody.h"
#include "character/CharacterManager.h"
#include "creation/BuildUtil.h"
#include "creation/ChildShape.h"
#include "creation/CreationManager.h"
#include "network/ClientCommunication.h"
#include "network/NetLog.h"
#include "request/RequestRules.h"

#include <cstring>
#include <set>
#include <vector>

namespace {

// A joint's end B, let go of for a re-placement and put back when it is refused.
// The shape's joint list is restored whole, in its order.
class DetachedEnd {
public:
  DetachedEnd(const std::shared_ptr<Joint>& pJoint, const std::shared_ptr<ChildShape>& pShape)
      : m_pJoint(pJoint), m_pShape(pShape), m_vecAttachments(pShape->getJoints()), m_posB(pJoint->m_posB),
        m_zAxisB(pJoint->m_zAxisB), m_xAxisB(pJoint->m_xAxisB), m_uShapeBId(pJoint->m_uShapeBId) {
    m_pShape->removeJoint(m_pJoint->getId());
    m_pJoint->attachChildB(0, Vec3i(0, 0, 0), Vec3i(0, 0, 1), Vec3i(1, 0, 0));
  }
  void restore() {
    for (const ChildShape::JointAttachment& attachment : m_vecAttachments)
      m_pShape->removeJoint(attachment.uJointId);
    for (const ChildShape::JointAttachment& attachment : m_vecAttachments)
      m_pShape->addJoint(attachment.uJointId, attachment.position);
    m_pJoint->attachChildB(m_uShapeBId, m_posB, m_zAxisB, m_xAxisB);
  }

private:
  std::shared_ptr<Joint> m_pJoint;
  std::shared_ptr<ChildShape> m_pShape;
  std::vector<ChildShape::JointAttachment> m_vecAttachments;
  Vec3i m_posB, m_zAxisB, m_xAxisB;
  uint32_t m_uShapeBId;
};

} // namespace

bool WeldRequests::weldShapes(const RequestContext& ctx, uint32_t uFirstShapeId, uint32_t uSecondShapeId,
                              uint32_t uJointId, bool bMoveJoint, const JointPlacementRecord& record) {
  const uint64_t uUserId = ctx.uUserId;
  // 1. The sender and its world.
  if (!ctx.pClient) return false;
  uint16_t uWorldId = 0;
  if (!ctx.findWorld(bMoveJoint ? "move a joint" : "create a joint", uWorldId)) return false;
  if (!g_rigworkCreationManager) return false;
  CreationManager& creations = *g_rigworkCreationManager;

  // 2. A rigid placement on the grid, within the grid's bounds.
  const JointPlacementRecord identity;
  if (!record.grid.isValid() ||
      std::memcmp(record.arrFurther, identity.arrFurther, sizeof(identity.arrFurther)) != 0 ||
      !RequestRules::withinGrid(record.grid.position)) {
    NET_LOG_WARNING("Client ", uUserId, " sent a weld request out of bounds");
    return false;
  }

  // 3. Two distinct shapes, alive, in bodies of the sender's world. The first is welded onto.
  std::shared_ptr<ChildShape> pTargetShape = creations.getChildShape(uFirstShapeId);
  std::shared_ptr<ChildShape> pMovedShape = creations.getChildShape(uSecondShapeId);
  if (!pTargetShape || !pMovedShape || pTargetShape == pMovedShape || pTargetShape->wantsDestroyOrUnload() ||
      pMovedShape->wantsDestroyOrUnload())
    return false;
  std::shared_ptr<RigidBody> pTarget = pTargetShape->getBody();
  std::shared_ptr<RigidBody> pMoved = pMovedShape->getBody();
  if (!pTarget || !pMoved || !ctx.findBodyInWorld(uint32_t(pTarget->getBodyId())) ||
      !ctx.findBodyInWorld(uint32_t(pMoved->getBodyId())))
    return false;
  // The weld tool picks the target with the look ray; the creation it moves there was picked
  // before, and the player may have walked on since (the lift's reach).
  if (!ctx.shapeWithinReach(*pTargetShape, "weld onto a shape") ||
      !ctx.shapeWithinReach(*pMovedShape, "weld a shape", RequestContext::kLiftReach))
    return false;

  // 4. Building on the first shape and its body.
  const bool bRestrictions = RequestRules::restrictionsOn();
  if ((pTargetShape->getRestrictionFlags() & ShapeRestriction::Build) ||
      (bRestrictions && (pTarget->m_uRestrictions & ShapeRestriction::Build)))
    return false;

  // 5. A re-placement names a joint that joins the two shapes; it lets go of the moved side.
  std::unique_ptr<DetachedEnd> pDetached;
  std::shared_ptr<Joint> pJoint;
  if (bMoveJoint) {
    pJoint = creations.getJoint(uJointId);
    if (!pJoint || pJoint->wantsDestroyOrUnload()) return false;
    const bool bHostedOnTarget =
        pJoint->m_uShapeAId == uFirstShapeId && pJoint->m_uShapeBId == uSecondShapeId;
    const bool bHostedOnMoved = pJoint->m_uShapeAId == uSecondShapeId && pJoint->m_uShapeBId == uFirstShapeId;
    if (!bHostedOnTarget && !bHostedOnMoved) {
      NET_LOG_WARNING("Client ", uUserId, " asked to move joint ", uJointId, ", which does not join shapes ",
                      uFirstShapeId, " and ", uSecondShapeId);
      return false;
    }
    // The joint stays with its host; its end B is let go of (on the moved shape, or on the target
    // when the moved creation hosts it).
    pDetached = std::make_unique<DetachedEnd>(pJoint, bHostedOnTarget ? pMovedShape : pTargetShape);
  }
  auto refuse = [&]() {
    if (pDetached) pDetached->restore();
    return false;
  };

  // 6. The moved creation: alive in the sender's world, movable, on no other player's lift. Only
  // what moves may be moved: dynamic bodies and those on a lift. A standing creation is part of
  // the world, and a ghost has not been paid for until it goes on a lift.
  std::set<std::shared_ptr<RigidBody>> setMoved;
  creations.collectConnectedBodies(pMoved, setMoved);
  if (setMoved.count(pTarget)) return refuse();
  for (const std::shared_ptr<RigidBody>& pBody : setMoved) {
    if (!ctx.findBodyInWorld(uint32_t(pBody->getBodyId()))) return refuse();
    if (!pBody->isDynamicBody() && !(pBody->isStaticBody() && pBody->isOnLift())) return refuse();
    if (bRestrictions && (pBody->m_uRestrictions & ShapeRestriction::Lift)) return refuse();
    for (const std::shared_ptr<ChildShape>& pShape : creations.getBodyChildShapes(pBody->getBodyId()))
      if (pShape->getRestrictionFlags() & ShapeRestriction::Lift) return refuse();
    if (pBody->isOnLift()) {
      std::shared_ptr<Lift> pLift =
          g_rigworkLiftManager ? g_rigworkLiftManager->getLift(uint32_t(pBody->m_iLiftId)) : nullptr;
      if (pLift && pLift->getOwner() != uUserId) {
        NET_LOG_WARNING("Client ", uUserId, " asked to weld a creation on lift ", pLift->getId(),
                        ", which is not its own lift");
        return refuse();
      }
    }
  }

  // 7. The weld, which changes nothing when it fails.
  if (!BuildUtil::weld(pMovedShape, record.grid, pTargetShape)) return refuse();
  if (pJoint) pJoint->setChanged();
  return true;
}

bool WeldRequests::attachBodies(const RequestContext& ctx, uint32_t uReceivingId, uint32_t uAbsorbedId) {
  // Joining bodies changes the world as much as building does: the sender must be a client of this
  // world, and both bodies distinct, static, alive and in that world.
  if (!ctx.pClient || !g_rigworkCreationManager) return false;
  if (uReceivingId == uAbsorbedId) return false;
  std::shared_ptr<RigidBody> pReceiving = ctx.findBodyInWorld(uReceivingId);
  std::shared_ptr<RigidBody> pAbsorbed = ctx.findBodyInWorld(uAbsorbedId);
  if (!pReceiving || !pAbsorbed) return false;
  // The weld tool picks the body on the lift first, with the look ray; the player may walk on
  // before it aims at the second (the lift's reach for the first, as for a weld's moved creation).
  if (!ctx.bodyWithinReach(*pAbsorbed, "join a body") ||
      !ctx.bodyWithinReach(*pReceiving, "join a body onto", RequestContext::kLiftReach))
    return false;
  if (!pReceiving->isStaticBody() || !pAbsorbed->isStaticBody()) return false;
  // The absorbed shapes take the receiving body's protection and the absorbed body is erased: that
  // is building on the one and erasing the other, and no protection may be gained or lost on the way.
  if (RequestRules::restrictionsOn() && ((pReceiving->m_uRestrictions & ShapeRestriction::Build) ||
                                         (pAbsorbed->m_uRestrictions & ShapeRestriction::Erase) ||
                                         pReceiving->m_uRestrictions != pAbsorbed->m_uRestrictions)) {
    NET_LOG_WARNING("Client ", ctx.uUserId, " asked to join body ", uAbsorbedId, " to body ", uReceivingId,
                    ", which their restrictions forbid");
    return false;
  }
  return std::static_pointer_cast<StaticBody>(pReceiving)->attachBody(pAbsorbed);
}

void WeldRequests::addRoutes(RequestRouter& router) {
  router.addRoute(ID_R_ATTACH_BODIES_CLIENT2SERVER, [](const RequestContext& ctx, BitStream& stream) {
    AttachBodiesRecord record;
    return record.read(stream) && attachBodies(ctx, record.uReceivingId, record.uAbsorbedId);
  });
  router.addRoute(ID_R_CREATE_JOINT_CLIENT2SERVER, [](const RequestContext& ctx, BitStream& stream) {
    CreateJointRecord record;
    return record.read(stream) &&
           weldShapes(ctx, record.uFirstShapeId, record.uSecondShapeId, 0, false, record.placement);
  });
  router.addRoute(ID_R_MOVE_JOINT_CLIENT2SERVER, [](const RequestContext& ctx, BitStream& stream) {
    MoveJointRecord record;
    return record.read(stream) && weldShapes(ctx, record.uFirstShapeId, record.uSecondShapeId,
                                             record.uJointId, true, record.placement);
  });
}
