#pragma once
// The host's side of what a client's join, input and leave need of the game: its player, the
// restore of its character into the cell it was saved in (or a new one at the game mode's spawn
// point), the game script's join event, input onto the character and the leave. The game instance
// makes one with its ClientCommunication; it also routes the engine's player warnings (physics,
// for example) into that ClientCommunication for as long as it lives.
//
// Threads: main thread (the host's receive step) and the logic side for the cell callbacks; the
// two never run at once. findUserOfCharacter is also called by the warning hook.
#include "core/math/MathTypes.h"
#include "network/ClientCommunication.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class Player;

class HostGameServices : public ClientGameServices {
public:
  // Modes in which a returning player's character is restored (bit per mode number).
  static constexpr uint32_t kRestoreModes = 0x1C197;
  // Modes whose new characters are dropped onto the ground under (16, 16).
  static constexpr uint32_t kSweepModes = 0x10197;
  static constexpr uint32_t kSpawnSweepMask = 0x9787;
  static constexpr uint16_t kNoWorld = 0xFFFF;

  HostGameServices(ClientCommunication& clientCommunication, uint32_t uGameMode);
  ~HostGameServices() override;
  HostGameServices(const HostGameServices&) = delete;
  HostGameServices& operator=(const HostGameServices&) = delete;

  void setGameTick(uint32_t uTick) { m_uGameTick = uTick; }

  std::string getPlayerName(uint64_t uUserId) override;
  void onUserLeft(uint64_t uUserId) override;
  bool joinPlayer(uint64_t uUserId, const std::string& sName,
                  const std::vector<uint8_t>& vecCustomization) override;
  bool applyPlayerInput(uint64_t uUserId, uint8_t uFlags, float fAngle0, float fAngle1,
                        float fAngle2) override;
  uint32_t getGameTick() override { return m_uGameTick; }
  uint64_t findUserOfCharacter(int32_t iCharacterId) override;

  // Where a new character of this game mode stands in the world.
  Vec3 getSpawnPosition(uint16_t uWorldId) const;
  // The cell of a world coordinate: floor(floor(v) / 64); values no cell can hold are clamped
  // into the 32-bit range first, and NaN counts as 0.
  static int32_t cellOf(float fValue);

  // What a character is restored from: the player's saved state at the time of the join.
  struct SavedState {
    uint16_t uWorldId = kNoWorld;
    Vec3 position{0.0f};
    Vec3 savedVector{0.0f};
    float fYaw = 0.0f;
    float fPitch = 0.0f;
  };

private:
  // Asks for the saved cell and restores the character there once it is loaded (the game script
  // told then): true while that is under way; false when the character was made at once or could
  // not be (the caller tells the game script).
  bool restoreCharacter(const std::shared_ptr<Player>& pPlayer, uint64_t uUserId);
  // The game script hears that the player joined; a player with a character is saved where it
  // stands.
  void tellJoined(Player& player, bool bNewPlayer);
  void spawnCharacter(const std::shared_ptr<Player>& pPlayer, uint64_t uUserId, const SavedState& state);

  ClientCommunication& m_clientCommunication;
  uint32_t m_uGameMode;
  uint32_t m_uGameTick = 0;
  // Cell callbacks may outlive this object (the world keeps them); they hold this weakly.
  std::shared_ptr<HostGameServices*> m_pSelf;
};
