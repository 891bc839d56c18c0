// The item a player's character holds, as its client reports it.
#include "request/RequestRouter.h"
#include "request/WorldObjectRequests.h"

#include "character/Character.h"
#include "character/CharacterManager.h"
#include "gameplay/ContainerManager2.h"
#include "gameplay/Player.h"
#include "gameplay/PlayerManager.h"
#include "network/ClientCommunication.h"
#include "network/NetLog.h"
#include "request/RequestRules.h"
#include "shape/ShapeDefinition.h"
#include "shape/ShapeManager.h"

#include <algorithm>

bool WorldObjectRequests::setHeldItem(const RequestContext& ctx, uint32_t uCharacterId, const Uuid& item,
                                      int32_t iValue) {
  const uint64_t uUserId = ctx.uUserId;
  if (!ctx.pClient || !g_rigworkPlayerManager || !g_rigworkCharacterManager) return false;
  // What a character holds shows to everybody: only the player whose character it is may say.
  std::shared_ptr<Player> pPlayer = ctx.pPlayer;
  if (!pPlayer || pPlayer->m_iCharacterId != int32_t(uCharacterId)) {
    NET_LOG_WARNING("Client ", uUserId, " asked to change the held item of character ", uCharacterId,
                    " it does not control");
    return false;
  }
  std::shared_ptr<Character> pCharacter =
      g_rigworkCharacterManager->getCharacter(int32_t(uCharacterId), true);
  if (!pCharacter) return false;
  pCharacter->setHeldItem(item, iValue);
  // Without a limited inventory a player builds with what it holds: the carry container keeps one
  // stack of a held buildable shape, filled again at each report, so that the next build finds it.
  if (!RequestRules::limitedInventory() && g_rigworkShapeManager && g_rigworkContainerManager2 &&
      (g_rigworkShapeManager->getShapeFlags(item) & ShapeFlag::CollisionOrJointMask) != 0) {
    ContainerManager2& containers = *g_rigworkContainerManager2;
    Container* pCarry = containers.getContainer(pPlayer->m_iCarryContainerId);
    if (pCarry && pCarry->getSize() > 0) {
      const int64_t iStack = std::clamp<int64_t>(g_rigworkShapeManager->getStackSize(item), 1,
                                                 std::max<int64_t>(1, pCarry->getStackSize()));
      // A fresh stack in the hands has the shape's own colour; one that already held this item
      // keeps the colour it was picked up with.
      const bool bFresh = pCarry->getSlot(0).uuid != item;
      ContainerTransactionScope transaction(containers);
      if (transaction.isOpen() && containers.setItem(pCarry->getId(), 0, item, iStack)) {
        transaction.commit();
        const uint32_t uColor = g_rigworkShapeManager->getDefaultColor(item);
        if (bFresh && pPlayer->m_uCarryColor != uColor) pPlayer->setCarryColor(uColor);
      }
    }
  }
  return true;
}
