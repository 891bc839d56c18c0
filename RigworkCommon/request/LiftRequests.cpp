// Lifts on the host: creating a player's lift with a creation on it, giving the creation back to
// its owner and taking the owner's lift input.
#include "request/LiftRequests.h"
#include "body/LiftManager.h"
#include "core/io/BitStream.h"
#include "network/NetMessageId.h"
#include "network/RequestRecords.h"
#include "request/RequestRouter.h"

#include "body/Joint.h"
#include "body/Lift.h"
#include "body/RigidBody.h"
#include "character/CharacterManager.h"
#include "core/Log.h"
#include "core/MessageManager.h"
#include "core/io/BitStream.h"
#include "core/net/SharedCore.h"
#include "creation/ChildShape.h"
#include "creation/CreationManager.h"
#include "gameplay/ContainerManager2.h"
#include "gameplay/GameScript.h"
#include "interactable/ControllerBase.h"
#include "network/ClientCommunication.h"
#include "network/NetLog.h"
#include "request/LiftCommon.h"
#include "request/RequestRules.h"
#include "shape/ShapeManager.h"

#include <cstring>
#include <map>
#include <set>
#include <vector>

namespace {

using RequestRules::limitedInventory;
using RequestRules::restrictionsOn;
using RequestRules::withinGrid;

constexpr uint8_t kAlertMessageType = 4;

// A creation may go on a lift only when neither a body (with restrictions on) nor a shape of it
// forbids lifting.
bool mayLift(const std::set<std::shared_ptr<RigidBody>>& setCreation) {
  const bool bRestrictions = restrictionsOn();
  for (const std::shared_ptr<RigidBody>& pBody : setCreation) {
    if (bRestrictions && (pBody->m_uRestrictions & ShapeRestriction::Lift)) return false;
    for (const auto& pShape : g_rigworkCreationManager->getBodyChildShapes(pBody->getBodyId()))
      if (pShape->getRestrictionFlags() & ShapeRestriction::Lift) return false;
  }
  return true;
}

// Taking a creation back erases every shape of it: refused when a shape, its part or (with
// restrictions on) a body forbids erasing, as removing that shape alone would be.
bool mayErase(const std::set<std::shared_ptr<RigidBody>>& setCreation) {
  const bool bRestrictions = restrictionsOn();
  CreationManager& creations = *g_rigworkCreationManager;
  for (const std::shared_ptr<RigidBody>& pBody : setCreation) {
    if (bRestrictions && (pBody->m_uRestrictions & ShapeRestriction::Erase)) return false;
    for (const auto& pShape : creations.getBodyChildShapes(pBody->getBodyId())) {
      if (pShape->getRestrictionFlags() & ShapeRestriction::Erase) return false;
      std::shared_ptr<ControllerBase> pController =
          pShape->m_uControllerId ? creations.getController(pShape->m_uControllerId) : nullptr;
      if (pController && !pController->canErase()) return false;
    }
  }
  return true;
}

void sendAlert(uint64_t uUserId, const char* szText) {
  if (!g_rigworkMessageManager) return;
  BitStream payload;
  payload.WriteString(szText);
  g_rigworkMessageManager->sendToUser(uUserId, kAlertMessageType, payload);
}

// What a creation is worth in items: what its shapes and the joints they host cost, and the whole
// of each item stack. Paying for a creation and taking it back count alike, so a creation put on a
// lift and collected again never makes or loses items.
std::map<Uuid, int64_t> countCreationItems(const std::set<std::shared_ptr<RigidBody>>& setBodies) {
  CreationManager& creations = *g_rigworkCreationManager;
  std::vector<std::shared_ptr<ChildShape>> vecShapes;
  for (const std::shared_ptr<RigidBody>& pBody : setBodies) {
    const std::vector<std::shared_ptr<ChildShape>>& vecBodyShapes =
        creations.getBodyChildShapes(pBody->getBodyId());
    vecShapes.insert(vecShapes.end(), vecBodyShapes.begin(), vecBodyShapes.end());
  }
  return LiftCommon::countWorth(
      vecShapes, [&creations](uint32_t uControllerId) { return creations.getController(uControllerId); });
}

// The owner's inventory when the game limits items, the owner has one and the managers that count
// a creation's worth are there.
Container* findOwnerInventory(uint64_t uOwner) {
  if (!limitedInventory() || !g_rigworkCreationManager || !g_rigworkShapeManager) return nullptr;
  return LiftCommon::findInventory(uOwner);
}

// Pays for a creation that is not built yet (ghost bodies) from the owner's inventory in limited
// inventory games, in one transaction. Nothing is spent unless all of it is.
bool spendCreationItems(uint64_t uOwner, const std::set<std::shared_ptr<RigidBody>>& setBodies) {
  if (!limitedInventory()) return true;
  Container* pInventory = findOwnerInventory(uOwner);
  if (!pInventory) return false;
  const LiftCommon::Payment payment = LiftCommon::spendAll(*pInventory, countCreationItems(setBodies));
  if (payment == LiftCommon::Payment::Short) sendAlert(uOwner, "#{ALERT_INSUFFICIENT_MATERIALS}");
  return payment == LiftCommon::Payment::Paid;
}

// Gives a creation back to its owner's inventory in one transaction: what it is worth and what the
// containers of its parts hold (those containers are then empty; their ids go to vecEmptied).
// Nothing is given unless all of it fits. A game that does not limit items gives nothing back and
// lets the creation go, as it took nothing for it.
bool collectCreationItems(uint64_t uOwner, const std::set<std::shared_ptr<RigidBody>>& setBodies,
                          std::vector<int32_t>& vecEmptied) {
  if (!limitedInventory()) return true;
  Container* pInventory = findOwnerInventory(uOwner);
  ContainerManager2* pContainers = g_rigworkContainerManager2;
  if (!pInventory) return false;
  ContainerTransactionScope transaction(*pContainers);
  if (!transaction.isOpen()) return false;
  for (const auto& [uuid, iCount] : countCreationItems(setBodies))
    pContainers->collect(pInventory->getId(), uuid, iCount, true);
  for (const std::shared_ptr<RigidBody>& pBody : setBodies) {
    for (const std::shared_ptr<ChildShape>& pShape :
         g_rigworkCreationManager->getBodyChildShapes(pBody->getBodyId())) {
      std::shared_ptr<ControllerBase> pController =
          pShape->m_uControllerId ? g_rigworkCreationManager->getController(pShape->m_uControllerId)
                                  : nullptr;
      const int32_t iPartContainer = pController ? pController->getContainerId() : -1;
      if (iPartContainer < 0 || iPartContainer == pInventory->getId()) continue;
      pContainers->moveAllItems(iPartContainer, pInventory->getId());
      vecEmptied.push_back(iPartContainer);
    }
  }
  if (!transaction.commit()) {
    vecEmptied.clear();
    sendAlert(uOwner, "#{ALERT_UNABLE_TO_COLLECT_ALL}");
    return false;
  }
  return true;
}

} // namespace

std::shared_ptr<Lift> LiftRequests::createLift(const RequestContext& ctx, const CreateLiftRecord& record) {
  const uint64_t uUserId = ctx.uUserId;
  // 1. The sender and its world.
  if (!ctx.pClient) return nullptr;
  uint16_t uWorldId = 0;
  if (!ctx.findWorld("create a lift", uWorldId)) return nullptr;
  if (!g_rigworkLiftManager || !g_rigworkCreationManager) return nullptr;
  // Values from the client are bounded before anything uses them.
  if (!withinGrid(record.position) || !withinGrid(record.offset) || record.iHeight < 0 ||
      record.iHeight > Lift::kMaxLevel) {
    NET_LOG_WARNING("Client ", uUserId, " sent a create-lift request out of bounds");
    return nullptr;
  }
  if (!ctx.withinReach((Vec3(record.position) + 0.5f) * 0.25f, "place a lift", RequestContext::kLiftReach))
    return nullptr;
  LiftManager& lifts = *g_rigworkLiftManager;
  CreationManager& creations = *g_rigworkCreationManager;

  // The named body may stand on the old lift, which turns it into a new body as it lets go: one of
  // its shapes finds it again afterwards.
  std::shared_ptr<RigidBody> pBody =
      record.iBodyId > 0 ? ctx.findBodyInWorld(uint32_t(record.iBodyId)) : nullptr;
  const std::vector<std::shared_ptr<ChildShape>>& vecNamedShapes =
      pBody ? creations.getBodyChildShapes(pBody->getBodyId()) : std::vector<std::shared_ptr<ChildShape>>();
  const uint32_t uNamedShapeId = vecNamedShapes.empty() ? 0 : vecNamedShapes.front()->getId();

  // 2. A player has one lift: the old one lets its creation go and is destroyed. Lifts destroyed
  // earlier in this tick are still registered, so every live one of the owner is looked at.
  for (const auto& [uLiftId, pOld] : lifts.getLifts()) {
    if (pOld->getOwner() != uUserId || pOld->wantsDestruction()) continue;
    pOld->releaseAllBodies();
    pOld->setWantsDestroy();
  }

  // 3. The new lift.
  std::shared_ptr<Lift> pLift = lifts.createLift(uUserId, uWorldId, Vec3(record.position), record.iHeight);
  if (!pLift) return nullptr;

  // 4. The creation goes on it when all of it can move and may be lifted; else the lift stays empty.
  if (pBody && pBody->wantsDestroyOrUnload() && uNamedShapeId) {
    std::shared_ptr<ChildShape> pShape = creations.getChildShape(uNamedShapeId);
    pBody = pShape ? pShape->getBody() : nullptr;
  }
  if (pBody && !pBody->wantsDestroyOrUnload()) {
    std::set<std::shared_ptr<RigidBody>> setCreation;
    creations.collectConnectedBodies(pBody, setCreation);
    bool bMovable = true;
    for (const std::shared_ptr<RigidBody>& pMember : setCreation)
      bMovable = bMovable && (pMember->isDynamicBody() || pMember->isGhostBody()) &&
                 pMember->getWorldId() == uWorldId;
    if (bMovable && mayLift(setCreation)) {
      pLift->placeCreation(
          setCreation, LiftCommon::liftRotation(record.iRotation), record.offset,
          [uUserId](const std::set<std::shared_ptr<RigidBody>>& setBodies) {
            return spendCreationItems(uUserId, setBodies);
          },
          pBody);
    }
  }

  // 5. What now stands on the lift may have come apart on the way.
  for (const std::shared_ptr<RigidBody>& pOnLift : pLift->getBodies())
    creations.queueBodySplit(pOnLift, false);
  return pLift;
}

bool LiftRequests::collectLift(const RequestContext& ctx, uint32_t uLiftId) {
  const uint64_t uUserId = ctx.uUserId;
  if (!ctx.pClient) return false;
  std::shared_ptr<Lift> pLift = g_rigworkLiftManager ? g_rigworkLiftManager->getLift(uLiftId) : nullptr;
  if (!pLift) {
    NET_LOG_WARNING("Client ", uUserId, " asked to collect the creation of lift ", uLiftId,
                    ", which does not exist");
    return false;
  }
  if (!ctx.findOwnLift(uLiftId)) return false; // logged there
  if (!ctx.liftWithinReach(*pLift, "collect its lift")) return false;
  if (!g_rigworkCreationManager || !g_rigworkContainerManager2) return false;
  pLift->dropDestroyedBodies();
  if (!mayErase(pLift->getBodies())) {
    NET_LOG_WARNING("Client ", uUserId, " may not take the creation of lift ", uLiftId, " apart");
    return false;
  }
  std::vector<int32_t> vecEmptied;
  const uint16_t uWorldId = pLift->getWorldId();
  const auto& fnWakeTouching = g_rigworkLiftManager->m_fnWakeBodiesTouching;
  const bool bCollected = pLift->collectAllBodies(
      [&](const std::set<std::shared_ptr<RigidBody>>& setBodies) {
        return collectCreationItems(uUserId, setBodies, vecEmptied);
      },
      [&](btCollisionObject* pProbe) {
        if (fnWakeTouching) fnWakeTouching(uWorldId, pProbe);
      });
  if (!bCollected) {
    NET_LOG_WARNING("Client ", uUserId, " could not take the creation of lift ", uLiftId,
                    " back into its inventory");
    return false;
  }
  // Their items are in the inventory now.
  for (int32_t iContainerId : vecEmptied)
    g_rigworkContainerManager2->removeContainer(iContainerId);
  return true;
}

bool LiftRequests::receiveLiftData(const RequestContext& ctx, BitStream& stream) {
  const uint64_t uUserId = ctx.uUserId;
  LiftDataRecord record;
  if (!record.read(stream)) return false;
  const uint32_t uLiftId = record.uLiftId;
  std::shared_ptr<Lift> pLift = g_rigworkLiftManager ? g_rigworkLiftManager->getLift(uLiftId) : nullptr;
  if (!pLift) return false;
  // Only the owner steers its lift.
  if (pLift->getOwner() != uUserId) {
    NET_LOG_WARNING("Client ", uUserId, " sent input for lift ", uLiftId, " of another player; dropped");
    return false;
  }
  if (!pLift->readLiftData(stream)) {
    NET_LOG_WARNING("Client ", uUserId, " sent lift data too short for lift ", uLiftId, "; dropped");
    return false;
  }
  return true;
}

void LiftRequests::addRoutes(RequestRouter& router) {
  router.addRoute(ID_R_CREATE_LIFT_CLIENT2SERVER, [](const RequestContext& ctx, BitStream& stream) {
    CreateLiftRecord record;
    return record.read(stream) && createLift(ctx, record) != nullptr;
  });
  router.addRoute(ID_R_LIFT_COLLECT_CLIENT2SERVER, [](const RequestContext& ctx, BitStream& stream) {
    ObjectIdRecord record;
    return record.read(stream) && collectLift(ctx, record.uObjectId);
  });
  router.addRoute(ID_R_LIFT_DATA_CLIENT2SERVER, &receiveLiftData);
}
