#pragma once
// One entry of a character set: its uuid, the collision files of its body parts and tumble body
// with their offsets, its movement values, its paint settings and the shape that stands for the
// character when it is carried.
#include "character/CharacterMovementSettings.h"
#include "core/Uuid.h"
#include "core/math/MathTypes.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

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
  // "ragdoll"; "tumble" "col" and "offset"; "hit" "stand" and "crouch", each "col" and "offset".
  // Empty files mean the default boxes.
  std::string sRagdollFile;
  std::string sTumbleCollisionFile;
  Vec3 tumbleOffset{0.0f};
  std::string sStandCollisionFile;
  Vec3 standOffset{0.0f};
  std::string sCrouchCollisionFile;
  Vec3 crouchOffset{0.0f};
  // "movement", its "capsule" and the entry's "mass" (raised to 1.0 when not above it).
  CharacterMovementSettings movement;
  // "movement" "headingRotationSpeed" and "facingRotationSpeed": a unit's turn speeds (radians a
  // second, pi by default; a value that is not a positive finite number keeps the default).
  float fHeadingRotationSpeed = 3.14159265f;
  float fFacingRotationSpeed = 3.14159265f;
  // "unit": present for characters that can be AI units: its script and the data handed to it.
  bool bUnit = false;
  std::string sUnitScriptPath;
  std::string sUnitScriptClass;
  std::shared_ptr<const Json::Value> pUnitData;
  // "character": the character's own script (made on every machine that registers the character)
  // and the data handed to it (none when missing).
  std::string sCharacterScriptPath;
  std::string sCharacterScriptClass;
  std::shared_ptr<const Json::Value> pCharacterData;
  // "renderables": the third-person renderable files of the character's look, in order.
  std::vector<std::string> vecRenderables;
};

// Reads one definition object. False (with the error logged) when its "uuid" is not a uuid, or is
// of no uuid version 1 to 5 and not nil, or when one of its members has a kind the entry cannot
// hold (an object member that is neither an object nor null, a number or flag given as something
// else, a "renderables" that is not a list of paths); out is then unchanged.
bool readCharacterDefinition(const Json::Value& value, CharacterDefinition& out);
