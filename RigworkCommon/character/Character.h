#pragma once
// A character of a world: its id, its world and its movement settings.
#include "character/CharacterMovementSettings.h"

#include <cstdint>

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

private:
  int32_t m_iId;
};
