#pragma once
// One entry of a character set, as far as the host's requests read it so far: the entry's uuid,
// its paint settings and the shape that stands for the character when it is carried.
#include "core/Uuid.h"

#include <cstdint>

namespace Json {
class Value;
}

struct CharacterDefinition {
  Uuid uuid;
  // "characterShapeUuid": nil when missing or not a uuid.
  Uuid characterShape;
  // "paint": "enable", "defaultColor" (0xRRGGBBAA, alpha 0xFF; 0xFFFFFFFF while painting is off)
  // and the name hash of "effect" (0 when missing or painting is off).
  bool bPaintEnable = false;
  uint32_t uDefaultColor = 0xFFFFFFFFu;
  uint64_t uPaintEffect = 0;
};

// Reads one definition object. False (with the error logged) when its "uuid" is not a uuid, or is
// of no uuid version 1 to 5 and not nil; out is then unchanged.
bool readCharacterDefinition(const Json::Value& value, CharacterDefinition& out);
