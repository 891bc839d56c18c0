#pragma once
// A unit (an AI-driven character) as far as its script, the host's requests and its save record
// need it: a replicated object with its character, script instance and class record, definition
// data, creation parameters, and the placement and headings that its save record keeps.
#include "character/Character.h"
#include "core/Uuid.h"
#include "core/io/BitStream.h"
#include "core/math/MathTypes.h"
#include "network/NetObj.h"
#include "script/LuaScriptClasses.h"
#include "unit/AIUtil.h"
#include "unit/AiState.h"

#include <json/value.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class Unit : public NetObj {
public:
  Unit(int32_t iId, int32_t iCharacterId) : NetObj(uint32_t(iId)), m_iCharacterId(iCharacterId) {}
  // A new unit of a character type at a position, facing and moving along the yaw.
  Unit(int32_t iId, uint16_t uWorldId, const Vec3& position, const Uuid& characterType, float fYaw,
       float fPitch);
  // For a save record about to be read.
  explicit Unit(uint32_t uId) : NetObj(uId) {}

  int32_t getCharacterId() const { return m_iCharacterId; }
  void setWorldId(uint16_t uWorldId) { m_uWorldId = uWorldId; }
  void setCharacterId(int32_t iCharacterId) { m_iCharacterId = iCharacterId; }
  uint8_t getType() const override { return NetObjType::Unit; }
  // A unit is saved unless its class says otherwise.
  bool isPersistent() const override { return m_scriptClass.bIsSaveObject != 0; }
  // Column: world, cell of the position, size 255.
  void writeDatabaseKeys(BitStream& stream) const override;
  // Character type, world, position, facing yaw, movement yaw and pitch, the remembered positions.
  // Only the save form exists: asked for another, only the character type is written (and read).
  void writeDatabaseData(BitStream& stream, bool bToDatabase) const override;
  bool readDatabaseData(BitStream& stream, bool bFromDatabase) override;
  // A unit has no state of its own; a state record marks a new revision.
  void readState(BitStream&, bool) override { bumpRevision(); }

  // (-sin f, cos f, 0) for the facing yaw f.
  Vec3 getCurrentFacingDirection() const;
  // (0, 1, 0) turned about +x by the movement pitch, then about +z by the movement yaw.
  Vec3 getCurrentMovementDirection() const;
  // The unit's character: a registered one (also while its destruction is pending), else a
  // pending one; empty when neither has the id.
  std::shared_ptr<Character> getCharacter() const;

  // The script's wishes. A zero or non-finite direction is ignored; yaws are atan2(-x, y) brought
  // into [0, 2 pi), the pitch asin of z kept inside +-pi/2.
  void setMovementDirection(const Vec3& direction);
  void setFacingDirection(const Vec3& direction);
  void setMovementType(MovementType eType) { m_eMovementType = eType; }
  MovementType getMovementType() const { return m_eMovementType; }
  void setWantsJump(bool bWantsJump) { m_bWantsJump = bWantsJump; }
  // One step of dt seconds: the facing turns towards its target at the facing rotation speed, the
  // movement follows its targets at once, and the character's input record is rebuilt from them.
  void update(float fDt);
  const CharacterInput& getInput() const { return m_input; }
  // After the manager handed the input over: the jump wish stands for one step.
  void clearWantsJump() { m_bWantsJump = false; }

  struct Avoidance {
    Vec3 direction{0.0f};
    bool bSlowDown = false;
    bool bBlocked = false;
  };
  // The wanted direction steered around walls and, when asked, away from drops and water, by
  // capsule sweeps in the character's tick ray-cast world; unchanged without a character or world.
  Avoidance avoidObstacles(const Vec3& wanted, bool bCliffAvoidance, bool bWaterAvoidance) const;

  // The bv.ai sight queries with the unit's eye height, frustum and sight radius.
  std::shared_ptr<Character> getClosestVisiblePlayerCharacter() const;
  std::shared_ptr<Character> getClosestVisibleCharacterType(const Uuid& type) const;
  std::shared_ptr<Character> getClosestVisibleTeamOpponent() const;
  // The harvestable id of the nearest crop the unit sees, -1 for none (or without a character).
  int32_t getClosestVisibleCrop() const;
  // Whether the game lets units go for players (bv.game.setEnableAggro).
  static void setAggroEnabled(bool bEnabled);
  static bool isAggroEnabled();

  // When the manager removes the unit: its script and public data go, its character stops and is
  // destroyed, its states are deleted.
  void cleanUp();
  // The AI state of that name ("idle", "wait"), appended to the unit's states, which own it; null
  // for an empty or unknown name and for the kinds not built yet (those are logged once).
  AiState* createState(std::string_view name);
  AiState* findState(int32_t iStateId) const;
  // The named character event for the unit's character (host only in effect).
  void sendCharacterEvent(std::string_view name);
  // Deletes every state: they hold the unit, so a unit that goes releases them.
  void releaseStates();
  // The script instance is asked to go (its destroy callback queued); the unit keeps none.
  void destroyScript();

  int32_t m_iScriptRef = -2;
  // Counts logic ticks; every fifth one the script's unit update runs.
  uint32_t m_uTickCounter = 0;
  std::vector<std::unique_ptr<AiState>> m_vecAiStates;
  UnitScriptClass m_scriptClass;
  Json::Value m_data; // the "data" of the "unit" entry of its character definition
  BitStream m_params;

  Uuid m_uidCharacterType;
  // The core data the save record keeps: the unit's feet, headings and remembered positions.
  Vec3 m_vPosition{0.0f};
  float m_fFacingYaw = 0.0f;
  float m_fMovementYaw = 0.0f;
  float m_fMovementPitch = 0.0f;
  float m_fTargetFacingYaw = 0.0f;
  float m_fTargetMovementYaw = 0.0f;
  float m_fTargetMovementPitch = 0.0f;
  std::vector<Vec3> m_vecRememberedPositions;
  // Taken from the type on admission (radians per second).
  float m_fHeadingRotationSpeed = 6.2831855f;
  float m_fFacingRotationSpeed = 6.2831855f;
  // Senses: set by the script methods; the sight queries read the eye, radius and frustum.
  float m_fHearing = 1.0f;
  int32_t m_iWhiskerCount = 3;
  float m_fWhiskerAngle = 1.0471976f, m_fWhiskerLength = 1.5f, m_fWhiskerFar = 5.0f;
  float m_fEyeHeight = 1.25f;
  float m_fSightRadius = 0.05f;
  std::vector<VisionFrustumBand> m_vecVisionFrustum{VisionFrustumBand{}};
  int32_t m_iPublicDataRef = -2;

private:
  int32_t m_iCharacterId = -1;
  bool m_bWantsJump = false;
  MovementType m_eMovementType = MovementType::Stand;
  CharacterInput m_input;
};
