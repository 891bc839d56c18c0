#include "gameplay/PlayerManager.h"

#include "core/Assert.h"
#include "gameplay/Player.h"

PlayerManager* g_rigworkPlayerManager = nullptr;

PlayerManager::PlayerManager() {
  RW_ASSERT(g_rigworkPlayerManager == nullptr);
  g_rigworkPlayerManager = this;
}

PlayerManager::~PlayerManager() {
  RW_ASSERT(g_rigworkPlayerManager == this);
  g_rigworkPlayerManager = nullptr;
}

std::shared_ptr<Player> PlayerManager::addPlayer(int32_t iPlayerId) {
  std::shared_ptr<Player>& pPlayer = m_mapPlayers[iPlayerId];
  if (!pPlayer) pPlayer = std::make_shared<Player>();
  return pPlayer;
}

void PlayerManager::removePlayer(int32_t iPlayerId) { m_mapPlayers.erase(iPlayerId); }

std::shared_ptr<Player> PlayerManager::getPlayer(int32_t iPlayerId) const {
  auto itr = m_mapPlayers.find(iPlayerId);
  return itr == m_mapPlayers.end() ? nullptr : itr->second;
}

std::shared_ptr<Player> PlayerManager::findPlayerByUserId(uint64_t uUserId) const {
  for (const auto& [iId, pPlayer] : m_mapPlayers)
    if (pPlayer && pPlayer->m_uUserId == uUserId) return pPlayer;
  return nullptr;
}

int32_t PlayerManager::findPlayerIdByUserId(uint64_t uUserId) const {
  for (const auto& [iId, pPlayer] : m_mapPlayers)
    if (pPlayer && pPlayer->m_uUserId == uUserId) return iId;
  return -1;
}

std::shared_ptr<Player> PlayerManager::findPlayerByCharacterId(int32_t iCharacterId) const {
  for (const auto& [iId, pPlayer] : m_mapPlayers)
    if (pPlayer && pPlayer->m_iCharacterId == iCharacterId) return pPlayer;
  return nullptr;
}
