// Message 50: a client's settings for one part controller, edited in the part's window or read from
// a blueprint on that client.
#include "request/PartSettingsRequests.h"
#include "core/io/BitStream.h"
#include "network/NetMessageId.h"
#include "network/RequestRecords.h"
#include "request/RequestRouter.h"

#include "body/Joint.h"
#include "body/RigidBody.h"
#include "core/io/BitStream.h"
#include "creation/ChildShape.h"
#include "creation/CreationManager.h"
#include "interactable/ControllerBase.h"
#include "network/ClientCommunication.h"
#include "network/NetLog.h"
#include "request/RequestRules.h"

bool PartSettingsRequests::applyInteractableSettings(const RequestContext& ctx, BitStream& stream) {
  const uint64_t uUserId = ctx.uUserId;
  if (!ctx.pClient || !g_rigworkCreationManager) return false;
  InteractableSettingsRecord record;
  if (!record.read(stream)) return false;
  const uint32_t uControllerId = record.uControllerId;
  // A controller that is gone, or on its way out, takes no settings.
  std::shared_ptr<ControllerBase> pController = g_rigworkCreationManager->getController(uControllerId);
  if (!pController || pController->wantsDestroyOrUnload()) return false;
  // Settings change a creation as much as wiring does: only from a client whose character is in
  // the creation's world, and only for a part its creation lets players use.
  const uint16_t uWorldId = ctx.uWorldId;
  std::shared_ptr<RigidBody> pBody = pController->getBody();
  if (!pBody || uWorldId == 0xFFFF || pBody->getWorldId() != uWorldId) {
    NET_LOG_WARNING("Client ", uUserId, " tried to change the settings of controller ", uControllerId,
                    " outside its world");
    return false;
  }
  // A part's window, its switch and its seat are used beside it; a part held by no shape is taken
  // where its body is.
  const bool bInReach = pController->getHostShape()
                            ? ctx.shapeWithinReach(*pController->getHostShape(), "change a part's settings")
                            : ctx.bodyWithinReach(*pBody, "change a part's settings");
  if (!bInReach) return false;
  if (!pController->takesSettingsFromPlayers()) {
    NET_LOG_WARNING("Client ", uUserId, " tried to change the settings of controller ", uControllerId,
                    " that its creation does not let players use");
    return false;
  }
  if (!pController->readSettings(stream, uUserId)) {
    NET_LOG_ERROR("Dropped the settings of controller ", uControllerId, " from client ", uUserId,
                  ": the record is cut short");
    return false;
  }
  return true;
}

void PartSettingsRequests::addRoutes(RequestRouter& router) {
  router.addRoute(ID_R_CONNECT_INTERACTABLE_CLIENT2SERVER, [](const RequestContext& ctx, BitStream& stream) {
    ConnectRecord record;
    // Wiring is the connect tool's: a client that does not hold it does not wire.
    return record.read(stream) && RequestRules::senderHolds(ctx, RequestRules::kConnectTool, "wire parts") &&
           connectInteractables(ctx, record.uFlags, record.uSourceId, record.uTargetId);
  });
  router.addRoute(ID_R_INTERACTABLE_SETTINGS_CLIENT2SERVER, &applyInteractableSettings);
}

bool PartSettingsRequests::connectInteractables(const RequestContext& ctx, uint8_t uFlags, uint32_t uSourceId,
                                                uint32_t uTargetId) {
  const uint64_t uUserId = ctx.uUserId;
  // Wiring changes a creation as much as building on it does: only a client whose character is in
  // the creation's world may do it.
  if (!ctx.pClient || !g_rigworkCreationManager) return false;
  const uint16_t uWorldId = ctx.uWorldId;
  CreationManager& creations = *g_rigworkCreationManager;
  const bool bRestrictions = RequestRules::restrictionsOn();
  auto mayConnect = [&](const ControllerBase& controller) {
    std::shared_ptr<RigidBody> pBody = controller.getBody();
    if (!pBody || pBody->getWorldId() != uWorldId) return false;
    if (controller.getHostShape())
      return (controller.getHostShape()->getRestrictionFlags() & ShapeRestriction::Connect) == 0;
    return !(bRestrictions && (pBody->m_uRestrictions & ShapeRestriction::Connect));
  };
  std::shared_ptr<ControllerBase> pSource = creations.getController(uSourceId);
  if (!pSource || !mayConnect(*pSource)) return false;
  // The connect tool holds the source part it picked with the look ray.
  const bool bInReach = pSource->getHostShape()
                            ? ctx.shapeWithinReach(*pSource->getHostShape(), "connect a part")
                            : ctx.bodyWithinReach(*pSource->getBody(), "connect a part");
  if (!bInReach) return false;
  // Links join parts of one creation only.
  std::shared_ptr<RigidBody> pSourceBody = pSource->getBody();
  auto sameCreation = [&](const std::shared_ptr<RigidBody>& pBody) {
    return pBody && pSourceBody && pBody->getCreationId() == pSourceBody->getCreationId();
  };
  // The controller's own rules decide (types, parent places, no two-way link); the part's limit of
  // children and joints (an engine's 5, a seat's 10, a sequence's level) is checked here, since
  // adding a link alone does not check it.
  if (uFlags & 0x01) {
    std::shared_ptr<ControllerBase> pTarget = creations.getController(uTargetId);
    if (!pTarget || !mayConnect(*pTarget)) return false;
    if (uFlags & 0x40) return pSource->onChildControllerAction(pTarget);
    if (uFlags & 0x80) return pSource->onChildControllerActionAlt(pTarget);
    const bool bLinked = pSource->findController(pTarget.get());
    if ((uFlags & 0x20) && bLinked) return pSource->removeChild(pTarget);
    if ((uFlags & 0x10) && !bLinked) {
      if (!sameCreation(pTarget->getBody())) {
        NET_LOG_WARNING("Client ", uUserId, " tried to connect controller ", uSourceId, " to controller ",
                        uTargetId, " of another creation");
        return false;
      }
      if (pSource->getAvailableChildConnectionCount(pTarget->getConnectionTypeIn(), false) < 1) {
        NET_LOG_WARNING("Client ", uUserId, " tried to connect controller ", uSourceId,
                        " past its connections");
        return false;
      }
      return pSource->addChild(pTarget);
    }
    return false;
  }
  if (uFlags & 0x02) {
    std::shared_ptr<Joint> pJoint = creations.getJoint(uTargetId);
    std::shared_ptr<RigidBody> pBody = pJoint ? pJoint->getBodyA() : nullptr;
    if (!pBody || pBody->getWorldId() != uWorldId) return false;
    if (bRestrictions && (pBody->m_uRestrictions & ShapeRestriction::Connect)) return false;
    if (uFlags & 0x40) return pSource->toggleChildJointReversed(pJoint);
    if (uFlags & 0x80) return pSource->toggleChildJointReversedAlt(pJoint);
    const bool bLinked = pSource->findJoint(pJoint.get());
    if ((uFlags & 0x20) && bLinked) return pSource->removeChildJoint(pJoint);
    if ((uFlags & 0x10) && !bLinked) {
      if (!sameCreation(pBody)) {
        NET_LOG_WARNING("Client ", uUserId, " tried to connect controller ", uSourceId, " to joint ",
                        uTargetId, " of another creation");
        return false;
      }
      // A joint already driven by another controller stays with it.
      if (pJoint->getConnectedController()) return false;
      if (pSource->getAvailableChildConnectionCount(pJoint->getConnectionType(), false) < 1) {
        NET_LOG_WARNING("Client ", uUserId, " tried to connect controller ", uSourceId,
                        " past its joint connections");
        return false;
      }
      return pSource->addChildJoint(pJoint);
    }
    return false;
  }
  return false;
}
