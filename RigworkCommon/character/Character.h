#pragma once
// A character of a world: its id, its world, its movement settings and its physics proxy.
#include "character/CharacterMovementSettings.h"
#include "core/MathTypes.h"
#include "core/Uuid.h"
#include "script/LuaScriptClasses.h"

#include <cstdint>
#include <memory>

namespace Json {
class Value;
}

class CharacterPhysicsProxy;
class ControllerBase;

// One tick's input of a character. Flags: bit 0 jump, 1 crouch, 2 move (the move angle is valid),
// 3 sprint, 4 aim, 5 and 6 the host's own, 7 carried as received. Angles in radians; the move
// angle is measured in the view frame from +x towards +y.
struct CharacterInput {
  static constexpr uint8_t kHostFlags = 0x60;
  uint8_t uFlags = 0;
  float fMoveAngle = 0.0f;
  float fYaw = 0.0f;
  float fPitch = 0.0f;
};

class Character {
public:
  explicit Character(int32_t iId) : m_iId(iId) {}
  virtual ~Character() = default;
  Character(const Character&) = delete;
  Character& operator=(const Character&) = delete;

  int32_t getId() const { return m_iId; }
  uint16_t getWorldId() const { return m_uWorldId; }

  // Host: takes the movement values of its definition and clears the input.
  void init(const CharacterMovementSettings& movement);
  // Host: who controls the character, a player (bIsPlayer) or a unit, by id.
  void setOwner(int32_t iOwnerId, bool bIsPlayer);
  bool isPlayer() const { return m_bIsPlayer; }
  int32_t getOwnerId() const { return m_iOwnerId; }
  uint64_t getOwnerUserId() const { return m_uOwnerUserId; }
  // Host: a received input. The host's own flag bits stay; the view follows the input unless the
  // character is this machine's own player's.
  void setInput(const CharacterInput& input);
  const CharacterInput& getInput() const { return m_input; }
  const std::shared_ptr<CharacterPhysicsProxy>& getPhysicsProxy() const { return m_pPhysicsProxy; }

  // Whether the character sits, and what holds it: an interactable (a seat) or a harvestable by id.
  bool isSeated() const { return m_bSeated; }
  std::shared_ptr<ControllerBase> getLockingInteractable() const { return m_pLockingInteractable.lock(); }
  int32_t getLockingHarvestableId() const { return m_iLockingHarvestableId; }

  // Per frame, after the physics tasks: in frames with ticks the tick objects take the controller's
  // and the tumble body's poses of the last tick; the drawn objects take the controller's pose and
  // the tumble body's pose carried back to the drawn moment (fLeftover - one tick) by its velocities.
  void updateTumble(double dFrameSeconds, uint32_t uTickCounter, uint32_t uTicks, float fLeftover);

  uint16_t m_uWorldId = 0;
  uint64_t m_uOwnerUserId = 0;  // network user of the owning player; 0 for none
  bool m_bIsPlayer = false;
  int32_t m_iOwnerId = -1;      // player or unit id
  Vec3 m_position{0.0f};  // where it was made
  Vec3 m_velocity{0.0f};
  float m_fSmoothYaw = 0.0f, m_fSmoothPitch = 0.0f;
  CharacterInput m_input;
  CharacterMovementSettings m_movementSettings;
  std::shared_ptr<CharacterPhysicsProxy> m_pPhysicsProxy;
  uint32_t m_uLastTumbleTick = 0;  // tick counter of the last update with ticks
  bool m_bSeated = false;
  std::weak_ptr<ControllerBase> m_pLockingInteractable;
  int32_t m_iLockingHarvestableId = -1;
  // Its script instance (-2 while none), class record, and the "data" of the "character" entry of
  // its definition (none when null).
  int32_t m_iScriptRef = -2;
  CharacterScriptClass m_scriptClass;
  std::shared_ptr<const Json::Value> m_pScriptData;

  // --- type, look and pose ---
  // The builder type: no kinematic seats.
  static const Uuid kBuilderType;
  // Its character set entry (nil for none) and the colour painted onto it.
  Uuid m_uidCharacterType;
  Color m_color;
  // The entry's paint switch and default colour (white without an entry).
  bool isPaintable() const;
  Color getDefaultColor() const;
  // Host: stores the colour; false when it was the colour already.
  bool setColor(const Color& color);
  // Where the character stood at the last tick (where it was made, without physics) and where it looks: (0, 1, 0)
  // turned about +x by the pitch, then about +z by the yaw.
  Vec3 getWorldPosition() const;
  Vec3 getDirection() const;
  float m_fYaw = 0.0f;
  float m_fPitch = 0.0f;
  // Locks the character to the kinematic seat of a harvestable, or releases it with -1. Locking
  // fails while another harvestable holds it, and for a builder.
  bool updateHarvestableLock(int32_t iHarvestableId);

private:
  int32_t m_iId;
};
