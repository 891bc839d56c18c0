#pragma once
// The players of a game by id. The least registry so far (adding, removing, lookup); the script
// set-up and the bindings reach players through it. Game-logic side only.
#include <cstdint>
#include <memory>
#include <unordered_map>

class Player;

class PlayerManager {
public:
  PlayerManager();
  ~PlayerManager();
  PlayerManager(const PlayerManager&) = delete;
  PlayerManager& operator=(const PlayerManager&) = delete;

  std::shared_ptr<Player> addPlayer(int32_t iPlayerId);
  void removePlayer(int32_t iPlayerId);
  // Empty when no player has that id.
  std::shared_ptr<Player> getPlayer(int32_t iPlayerId) const;
  // The player of a network user; empty when the user has none.
  std::shared_ptr<Player> findPlayerByUserId(uint64_t uUserId) const;
  // The id of the network user's player; -1 when the user has none.
  int32_t findPlayerIdByUserId(uint64_t uUserId) const;
  // The player whose character has the id; empty when it is no player's.
  std::shared_ptr<Player> findPlayerByCharacterId(int32_t iCharacterId) const;

private:
  std::unordered_map<int32_t, std::shared_ptr<Player>> m_mapPlayers;
};

extern PlayerManager* g_rigworkPlayerManager;
