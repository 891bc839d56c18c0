#pragma once
// The players of a game by id. On the host it creates a player for each user that joins, keeps it
// while its user is away (a returning user gets the same player), gives each one a mask bit,
// containers and its script, and saves the player records. Game-logic side only.
#include "gameplay/GameScriptDataSource.h"

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

class Player;

class PlayerManager {
public:
  PlayerManager();
  ~PlayerManager();
  PlayerManager(const PlayerManager&) = delete;
  PlayerManager& operator=(const PlayerManager&) = delete;

  // The game mode decides the players' inventories and scripts.
  void setGameMode(uint32_t uGameMode) { m_uGameMode = uGameMode; }

  std::shared_ptr<Player> addPlayer(int32_t iPlayerId);
  void removePlayer(int32_t iPlayerId);
  // Empty when no player has that id.
  std::shared_ptr<Player> getPlayer(int32_t iPlayerId) const;
  // The same without taking a share of the player (null when none), for reading its fields at
  // once: the look-ups a frame makes many times need no reference count moved each time. Valid
  // until the player is removed, which happens on the same thread as every look-up.
  Player* findPlayer(int32_t iPlayerId) const;
  // The player of a network user; empty when the user has none.
  std::shared_ptr<Player> findPlayerByUserId(uint64_t uUserId) const;
  // The id of the network user's player; -1 when the user has none.
  int32_t findPlayerIdByUserId(uint64_t uUserId) const;
  // The player whose character has the id; empty when it is no player's.
  std::shared_ptr<Player> findPlayerByCharacterId(int32_t iCharacterId) const;
  // The player whose inventory or carry container has the id; -1 when it is no player's.
  int32_t getPlayerIdByContainerId(int32_t iContainerId) const;
  // Every player present in the game (Player::isPresent), by ascending id; a player who left is
  // kept for a later join of its user but not listed.
  std::vector<std::shared_ptr<Player>> getAllPlayers() const;

  // Host: a new player for a joining user, with the next player id, a mask bit, its containers and
  // its script instance queued.
  std::shared_ptr<Player> createPlayer(uint64_t uUserId);
  // -1 when the user has no player.
  int32_t getPlayerIdFromUserId(uint64_t uUserId) const;
  std::shared_ptr<Player> getPlayerByUserId(uint64_t uUserId) const;
  // The same lookup under the name the body layer's tick relevance asks it by.
  std::shared_ptr<Player> getPlayerFromUserId(uint64_t uUserId) const { return getPlayerByUserId(uUserId); }
  // The player whose character has the id; empty when none.
  std::shared_ptr<Player> getPlayerByCharacterId(int32_t iCharacterId) const;
  // Host: the user left. The script is told, the player's state saved, its public record removed
  // and its character destroyed; the player itself stays for the user's return.
  void onUserLeft(uint64_t uUserId);
  // Enters a created or loaded player into the maps with the next mask bit.
  void registerPlayer(const std::shared_ptr<Player>& pPlayer);
  // Takes the player records received so far: on the host the saved players of the world being
  // loaded (each gets a mask bit, a carry container when its own is missing, and its script), on a
  // client the players the host publishes.
  void receivePlayerData();
  // Per update with the ticks it ran (> 0): on the host the customisations the clients sent are
  // worn and then their draw distances taken, and every player with a character is saved about every 30
  // seconds (once more than 1200 ticks have passed); on a client the player records the host published since
  // are taken.
  void update(uint32_t uTickCount);
  // Host: a customisation record a user sent for a player (the customisation upload). It is taken
  // only from that player's own user and only as one whole record of the current form (its
  // version, body type 0 or 1, nine slots, nothing behind them), each garment one of its own
  // slot's; a garment the catalogue does not know falls back to its slot's default (logged). The
  // player wears it and every machine is sent it. Refused records are logged and change nothing;
  // the result says why.
  enum class UploadResult : uint8_t { Worn, NoPlayer, NotTheSender, Malformed, WrongSlot, Taken };
  UploadResult applyCustomizationUpload(uint64_t uSender, int32_t iPlayerId, const uint8_t* pData,
                                        uint32_t uSize);
  // Host: every customisation upload received so far, oldest first.
  void receiveCustomizationUploads();
  // Host: a draw distance a user sent for a player (the draw-distance upload): taken only from
  // that player's own user and only as one int32 (most significant byte first); a value outside 1
  // to 4 is taken as 2. The player's wanted area follows it. "Could not find player: " id for a
  // player that does not exist; refused records are logged and change nothing.
  UploadResult applyDrawDistanceUpload(uint64_t uSender, int32_t iPlayerId, const uint8_t* pData,
                                       uint32_t uSize);
  // Host: every draw-distance upload received so far, oldest first.
  void receiveDrawDistanceUploads();
  // Host: saves every player that has a character (also at the end of a game): each one's
  // location is taken from its character, then its record stored.
  void saveAllPlayers();
  // Host: the player's saved state into the generic data (for the save; never sent).
  void storePlayerData(const Player& player);
  // Host: the user's player is to control the character (made for it behind a portal, or by a
  // script); applied by the next update, which removes the player's old character when asked and
  // otherwise leaves it in the world without an owner.
  void queueCharacterSwap(uint64_t uUserId, uint32_t uNewCharacterId, bool bDestroyOldCharacter = true);
  // Applies the queued swaps; a user without a player drops its swap.
  void processCharacterSwaps();
  // The item kind a creative game's new default inventory holds in a slot (a tool's kind for its
  // tool slots); the nil uuid for a slot it leaves empty.
  static Uuid creativeDefaultItem(uint16_t uSlot);

private:
  // Registered as the script managers' source of received script data while the manager lives.
  GameScriptDataSource m_scriptDataSource;
  void createInventory(Player& player);
  void createCarry(Player& player);
  // A player loaded from a save gets the tools it must have and lacks (auto tools, the mode's own),
  // and in creative-like modes its hotbar's tools or, without a hotbar, a new default inventory.
  void ensureDefaultTools(Player& player);
  void queuePlayerScript(Player& player);

  std::unordered_map<int32_t, std::shared_ptr<Player>> m_mapPlayers;
  std::unordered_map<uint64_t, int32_t> m_mapUserIds;
  std::vector<uint8_t> m_vecAvailableMaskBits;
  std::unordered_map<int32_t, int32_t> m_mapInventoryOwners;
  std::unordered_map<int32_t, int32_t> m_mapCarryOwners;
  uint32_t m_uGameMode = 0;
  struct CharacterSwapRequest {
    uint64_t u64UserId = 0;
    uint32_t uNewCharacterId = 0xFFFFFFFFu;
    bool bDestroyOldCharacter = true;
  };
  std::vector<CharacterSwapRequest> m_vecCharacterSwaps;
  uint32_t m_uSaveTickCounter = 0;
};

extern PlayerManager* g_rigworkPlayerManager;
