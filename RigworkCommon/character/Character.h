#pragma once
// A character of a world: its id, its world and its movement settings.
#include "character/CharacterMovementSettings.h"
#include "script/LuaScriptClasses.h"

#include <cstdint>
#include <memory>

namespace Json {
class Value;
}

class Character {
public:
  explicit Character(int32_t iId) : m_iId(iId) {}
  virtual ~Character() = default;
  Character(const Character&) = delete;
  Character& operator=(const Character&) = delete;

  int32_t getId() const { return m_iId; }
  uint16_t getWorldId() const { return m_uWorldId; }

  uint16_t m_uWorldId = 0;
  CharacterMovementSettings m_movementSettings;
  // Its script instance (-2 while none), class record, and the "data" of the "character" entry of
  // its definition (none when null).
  int32_t m_iScriptRef = -2;
  CharacterScriptClass m_scriptClass;
  std::shared_ptr<const Json::Value> m_pScriptData;
  bool m_bMarkedForDestruction = false;

private:
  int32_t m_iId;
};
