// The host's handling of a client's container transaction (message 32): items moved between the
// sender's inventory, its carry slot and the containers of parts in the world its character is in.
// Every action is checked before any runs; one refused action refuses the whole transaction.
#include "request/ContainerRequests.h"
#include "core/io/BitStream.h"
#include "network/NetMessageId.h"
#include "request/RequestRouter.h"
#include "request/RequestRules.h"

#include "body/RigidBody.h"
#include "core/io/BitStream.h"
#include "creation/ChildShape.h"
#include "creation/CreationManager.h"
#include "gameplay/ContainerManager2.h"
#include "gameplay/Player.h"
#include "gameplay/PlayerManager.h"
#include "interactable/ControllerBase.h"
#include "interactable/PartControllers.h"
#include "network/ClientCommunication.h"
#include "network/ContainerTransactionRecord.h"
#include "network/NetLog.h"
#include "world/WorldManager.h"

#include <map>
#include <set>

namespace {

// The containers held by the parts of the world's creations (chests, fuel tanks, the containers
// scripts give their parts and the like), each with the part that holds it.
std::map<int32_t, std::shared_ptr<ChildShape>> partContainersInWorld(uint16_t uWorldId) {
  std::map<int32_t, std::shared_ptr<ChildShape>> mapIds;
  if (!g_rigworkCreationManager || !g_rigworkWorldManager || !g_rigworkWorldManager->getWorld(uWorldId))
    return mapIds;
  const CreationManager& creations = *g_rigworkCreationManager;
  for (const std::shared_ptr<RigidBody>& pBody : creations.getBodiesInWorld(uWorldId)) {
    // A body on its way out takes its parts along; what they hold is no longer to be had.
    if (pBody->wantsDestroyOrUnload()) continue;
    for (const std::shared_ptr<ChildShape>& pShape : creations.getBodyChildShapes(pBody->getBodyId())) {
      std::shared_ptr<ControllerBase> pController =
          pShape->m_uControllerId ? creations.getController(pShape->m_uControllerId) : nullptr;
      if (!pController || pController->wantsDestroyOrUnload()) continue;
      if (pController->m_iContainerId >= 0) mapIds.emplace(pController->m_iContainerId, pShape);
      if (auto pChest = std::dynamic_pointer_cast<ChestController>(pController);
          pChest && pChest->m_uContainerId != 0)
        mapIds.emplace(int32_t(pChest->m_uContainerId), pShape);
      if (auto pThruster = std::dynamic_pointer_cast<SurvivalThrusterController>(pController);
          pThruster && pThruster->m_iFuelContainerId > 0)
        mapIds.emplace(pThruster->m_iFuelContainerId, pShape);
      // A scripted part's containers are what its script shows in a container window (a chest's
      // twenty slots): a player moves items in and out of them as of any part's.
      if (auto pScripted = std::dynamic_pointer_cast<ScriptController>(pController))
        for (const auto& [uIndex, uContainerId] : pScripted->m_mapContainers)
          mapIds.emplace(int32_t(uContainerId), pShape);
    }
  }
  return mapIds;
}

// What an action type names: its first container always, the second, and its slots.
struct ActionShape {
  bool bKnown = false;
  bool bSecondContainer = false;
  bool bFirstSlot = false;
  bool bSecondSlot = false;
  // The quantity goes into or out of the first slot alone (else it may spread over the container).
  bool bSlotQuantity = false;
  bool bQuantity = false;
};

ActionShape shapeOf(uint8_t uType) {
  switch (uType) {
  case 0:
    return {true, false, true, false, true, true}; // set a slot
  case 1:
    return {true, true, true, true, false, false}; // swap two slots
  case 2:                                          // collect
  case 3:
    return {true, false, false, false, false, true}; // spend
  case 4:
    return {true, false, true, false, true, true}; // collect into a slot
  case 5:
    return {true, false, true, false, false, true}; // into a slot, the rest anywhere
  case 6:
    return {true, false, true, false, true, true}; // spend from a slot
  case 7:
    return {true, true, true, true, true, true}; // move between slots
  case 8:
    return {true, true, true, false, false, false}; // move a whole slot
  case 9:
    return {true, true, false, false, false, false}; // move everything
  default:
    return {}; // changes nothing
  }
}

// Whether the action puts items into a container without taking them from another one.
bool createsItems(const ContainerAction& action) {
  switch (action.uType) {
  case 0:
    return action.a.uFirst != 0 && action.a.uuid != UidNil; // clearing a slot makes nothing
  case 2:
  case 4:
  case 5:
    return true;
  default:
    return false;
  }
}

} // namespace

bool ContainerRequests::containerTransaction(const RequestContext& ctx, BitStream& stream) {
  const uint64_t uUserId = ctx.uUserId;
  std::vector<ContainerAction> vecActions;
  if (!readContainerTransaction(stream, vecActions)) {
    NET_LOG_WARNING("Client ", uUserId, " sent a container transaction cut short; dropped");
    return false;
  }
  return applyContainerTransaction(ctx, vecActions);
}

bool ContainerRequests::applyContainerTransaction(const RequestContext& ctx,
                                                  const std::vector<ContainerAction>& vecActions) {
  const uint64_t uUserId = ctx.uUserId;
  if (!ctx.pClient || !g_rigworkContainerManager2 || !g_rigworkPlayerManager) return false;
  if (vecActions.size() > kMaxContainerActions) {
    NET_LOG_WARNING("Client ", uUserId, " sent a container transaction of ", vecActions.size(),
                    " actions; refused");
    return false;
  }
  std::shared_ptr<Player> pPlayer = ctx.pPlayer;
  if (!pPlayer) return false;
  ContainerManager2& containers = *g_rigworkContainerManager2;
  const std::map<int32_t, std::shared_ptr<ChildShape>> mapParts = partContainersInWorld(ctx.uWorldId);
  const bool bLimited = RequestRules::limitedInventory();

  // Only containers the sender may open: its own inventory and hands, and the parts' containers of
  // the world it is in. Another player's inventory, or a chest in another world, is refused.
  auto check = [&](uint32_t uContainerId, bool bSlot, uint16_t uSlot,
                   const char*& szWhy) -> const Container* {
    const int32_t iId = int32_t(uContainerId);
    const Container* pContainer = containers.getContainer(iId);
    if (!pContainer) {
      szWhy = "that does not exist";
    } else if (iId != pPlayer->m_iInventoryContainerId && iId != pPlayer->m_iCarryContainerId &&
               mapParts.count(iId) == 0) {
      szWhy = "it may not open";
    } else if (iId != pPlayer->m_iInventoryContainerId && iId != pPlayer->m_iCarryContainerId &&
               !ctx.shapeWithinReach(*mapParts.at(iId), "open a part's container")) {
      szWhy = nullptr; // the reach check's own line says it
    } else if (bSlot && uSlot >= pContainer->getSize()) {
      szWhy = "past its slots";
    } else {
      return pContainer;
    }
    return nullptr;
  };
  for (size_t i = 0; i < vecActions.size(); ++i) {
    const ContainerAction& action = vecActions[i];
    const ActionShape shape = shapeOf(action.uType);
    if (!shape.bKnown) continue;
    const char* szWhy = nullptr;
    const Container* pFirst = check(action.a.uB, shape.bFirstSlot, action.a.uSecond, szWhy);
    if (!pFirst) {
      if (!szWhy) return false;
      NET_LOG_WARNING("Client ", uUserId, " sent a container transaction whose action ", i,
                      " names container ", action.a.uB, " (slot ", action.a.uSecond, ") ", szWhy,
                      "; refused");
      return false;
    }
    if (shape.bSecondContainer && !check(action.b.uB, shape.bSecondSlot, action.b.uSecond, szWhy)) {
      if (!szWhy) return false;
      NET_LOG_WARNING("Client ", uUserId, " sent a container transaction whose action ", i,
                      " names container ", action.b.uB, " (slot ", action.b.uSecond, ") ", szWhy,
                      "; refused");
      return false;
    }
    // No more than one slot, or the whole container, could ever hold.
    const uint64_t uMost = uint64_t(pFirst->getStackSize()) * (shape.bSlotQuantity ? 1u : pFirst->getSize());
    if (shape.bQuantity && action.a.uFirst > uMost) {
      NET_LOG_WARNING("Client ", uUserId, " sent a container transaction whose action ", i, " asks for ",
                      action.a.uFirst, " items where container ", action.a.uB, " holds at most ", uMost,
                      "; refused");
      return false;
    }
    // Where items are counted, a client only moves what exists; making items is the host's business,
    // and so is using them up (the transaction as a whole keeps every item's count, below).
    if (bLimited && createsItems(action)) {
      NET_LOG_WARNING("Client ", uUserId, " sent a container transaction whose action ", i,
                      " would make items from nothing; refused");
      return false;
    }
  }
  if (!containers.applyTransactionRequests(vecActions, bLimited)) {
    NET_LOG_WARNING("Container transaction of client ", uUserId, " refused; nothing changed");
    return false;
  }
  return true;
}

void ContainerRequests::addRoutes(RequestRouter& router) {
  router.addRoute(ID_R_CONTAINER_TRANSACTION_CLIENT2SERVER, &containerTransaction);
}
