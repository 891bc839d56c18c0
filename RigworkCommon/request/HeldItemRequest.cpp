// The item a player's character holds, as its client reports it.
#include "request/RequestRouter.h"
#include "request/WorldObjectRequests.h"

#include "character/Character.h"
#include "character/CharacterManager.h"
#include "gameplay/Player.h"
#include "gameplay/PlayerManager.h"
#include "network/ClientCommunication.h"
#include "network/NetLog.h"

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
  return true;
}
