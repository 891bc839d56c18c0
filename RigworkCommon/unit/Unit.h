#pragma once
// A unit (an AI-driven character) as far as its script, the host's requests and its save record
// need it: a replicated object with its character, script instance and class record, definition
// data, creation parameters, and the placement and headings that its save record keeps.
#include "core/Uuid.h"
#include "core/io/BitStream.h"
#include "core/math/MathTypes.h"
#include "network/NetObj.h"
#include "script/LuaScriptClasses.h"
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
  // For a save record about to be read.
  explicit Unit(uint32_t uId) : NetObj(uId) {}

  int32_t getCharacterId() const { return m_iCharacterId; }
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
  Vec3 m_vPosition{0.0f};
  float m_fFacingYaw = 0.0f;
  float m_fMovementYaw = 0.0f;
  float m_fMovementPitch = 0.0f;
  float m_fTargetFacingYaw = 0.0f;
  float m_fTargetMovementYaw = 0.0f;
  float m_fTargetMovementPitch = 0.0f;
  std::vector<Vec3> m_vecRememberedPositions;

private:
  int32_t m_iCharacterId = -1;
};
