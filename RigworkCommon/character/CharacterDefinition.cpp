/*
 * Turns one JSON object of a character set into a CharacterDefinition. The uuid is checked first;
 * a local definition is then filled through small typed readers and copied to the caller only at
 * the end. A reader leaves its target alone when the key is missing, so the defaults of the
 * structs stand. A number, flag or object of the wrong kind is logged and passed up as false,
 * which refuses the whole entry, while a string of the wrong kind is merely ignored.
 */
#include "character/CharacterDefinition.h"

#include <cmath>
#include <utility>

#include "core/Assert.h"
#include "core/Log.h"
#include "core/math/Transform.h"

#include <json/value.h>

#include <string>

namespace {

// The six hexadecimal digits RRGGBB as 0xRRGGBBFF; digits are read as far as they go.
uint32_t parseHexColor(const std::string& sText) {
  uint32_t uValue = 0;
  size_t uDigits = 0;
  for (char c : sText) {
    if (uDigits == 6) break;
    int iDigit;
    if (c >= '0' && c <= '9')
      iDigit = c - '0';
    else if (c >= 'a' && c <= 'f')
      iDigit = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F')
      iDigit = c - 'A' + 10;
    else
      break;
    uValue = uValue << 4 | uint32_t(iDigit);
    ++uDigits;
  }
  // Missing digits count as zeros on the right: "FF8" gives 0xFF8 << 12 = 0xFF8000, returned as
  // 0xFF8000FF. Text that starts with another character, such as '#', stops at once and gives
  // opaque black, 0x000000FF.
  uValue <<= 4 * (6 - uDigits);
  return uValue << 8 | 0xFFu;
}

// Each step multiplies by 101 and adds the next byte, wrapping at 64 bits: "ab" gives 97 * 101 +
// 98 = 9895. Bytes are taken as signed, so the hash is the same whether or not the platform's
// plain char is signed.
uint64_t nameHash(const std::string& sName) {
  uint64_t h = 0;
  for (char c : sName)
    h = h * 101 + uint64_t(int64_t(static_cast<signed char>(c)));
  return h;
}

// The member as an object: null when missing or null; false (logged) when it is something else.
bool objectMember(const Json::Value& parent, const char* szName, const Json::Value*& pOut) {
  // A static null gives pOut something to point at that outlives the call, so callers may
  // dereference it without a test when the member is missing.
  static const Json::Value kNull;
  pOut = &kNull;
  // isObject comes first because the JSON library refuses isMember on a number, a string or a
  // list.
  if (!parent.isObject() || !parent.isMember(szName)) return true;
  const Json::Value& member = parent[szName];
  if (member.isNull()) return true;
  if (!member.isObject()) {
    RW_LOG_ERROR("Character definition member '", szName, "' is not an object");
    return false;
  }
  pOut = &member;
  return true;
}

// A number or a flag when present (null reads as 0 or false, not as the default); false (logged)
// for a value of another kind, which the JSON library would refuse to convert.
bool readFloat(const Json::Value& parent, const char* szName, float& fOut) {
  if (!parent.isObject() || !parent.isMember(szName)) return true;
  const Json::Value& member = parent[szName];
  if (!member.isConvertibleTo(Json::realValue)) {
    RW_LOG_ERROR("Character definition value '", szName, "' is not a number");
    return false;
  }
  fOut = member.asFloat();
  return true;
}

bool readBool(const Json::Value& parent, const char* szName, bool& bOut) {
  if (!parent.isObject() || !parent.isMember(szName)) return true;
  const Json::Value& member = parent[szName];
  // Numbers convert too, so 1 reads as true and 0 as false; the text "true" does not and refuses
  // the entry.
  if (!member.isConvertibleTo(Json::booleanValue)) {
    RW_LOG_ERROR("Character definition flag '", szName, "' is not a flag");
    return false;
  }
  bOut = member.asBool();
  return true;
}

// Unlike the number and flag readers this one cannot fail: a value that is not a string leaves
// sOut as it was.
void readString(const Json::Value& parent, const char* szName, std::string& sOut) {
  if (!parent.isObject()) return;
  const Json::Value& member = parent[szName];
  if (member.isString()) sOut = member.asString();
}

// A collision file and its offset ("col", "offset") of one object member.
bool readCollision(const Json::Value& parent, const char* szName, std::string& sFile, Vec3& offset) {
  const Json::Value* pObject = nullptr;
  if (!objectMember(parent, szName, pObject)) return false;
  readString(*pObject, "col", sFile);
  if (pObject->isMember("offset")) offset = jsonToVec3f((*pObject)["offset"], Vec3(0.0f));
  return true;
}

bool readMovement(const Json::Value& value, CharacterMovementSettings& m) {
  const Json::Value *pMovement = nullptr, *pCapsule = nullptr;
  // "capsule" and "mass" are read from the entry itself, beside "movement" and not inside it.
  if (!objectMember(value, "movement", pMovement) || !objectMember(value, "capsule", pCapsule)) return false;
  const Json::Value& jm = *pMovement;
  const Json::Value& jc = *pCapsule;
  // The chain stops at the first bad value and may leave m half filled. That does no harm, since m
  // belongs to the local definition that readCharacterDefinition drops on false.
  const bool bRead =
      readFloat(jm, "moveSpeed", m.moveSpeed) && readFloat(jm, "slowDownSpeed", m.slowDownSpeed) &&
      readFloat(jm, "crouchSpeed", m.crouchSpeed) && readFloat(jm, "sprintSpeed", m.sprintSpeed) &&
      readFloat(jm, "jumpImpulse", m.jumpImpulse) && readBool(jm, "canSwim", m.canSwim) &&
      readBool(jm, "static", m.bStatic) && readFloat(jc, "radius", m.radius) &&
      readFloat(jc, "height", m.height) && readFloat(jc, "crouchHeight", m.crouchHeight) &&
      readFloat(value, "mass", m.mass);
  if (!bRead) return false;
  // The negated comparison also catches a value that is not a number: 0.5, -3 and NaN all become
  // 1, while 80 stays.
  if (!(m.mass > 1.0f)) m.mass = 1.0f;
  return true;
}

// "character": script path, class and data. Every entry is expected to name one (empty strings for
// a character without a script); a missing one is reported and read as empty.
bool readCharacterScript(const Json::Value& value, CharacterDefinition& def) {
  if (!value.isMember("character")) RW_ASSERT_TEXT("jCharacter.isMember(\"character\")");
  const Json::Value* pCharacter = nullptr;
  if (!objectMember(value, "character", pCharacter)) return false;
  if (!pCharacter->isObject()) return true;
  if (!pCharacter->isMember("scriptPath")) RW_ASSERT_TEXT("jCharacterInfo.isMember(\"scriptPath\")");
  if (!pCharacter->isMember("scriptClass")) RW_ASSERT_TEXT("jCharacterInfo.isMember(\"scriptClass\")");
  readString(*pCharacter, "scriptPath", def.sCharacterScriptPath);
  readString(*pCharacter, "scriptClass", def.sCharacterScriptClass);
  // The data is copied, so it outlives the parsed file, and copies of the definition share the one
  // constant block. An explicit null still makes a block, holding null; only a missing key leaves
  // the pointer empty.
  if (pCharacter->isMember("data"))
    def.pCharacterData = std::make_shared<const Json::Value>((*pCharacter)["data"]);
  return true;
}

// "renderables": a list of paths (null or missing: none).
bool readRenderables(const Json::Value& value, std::vector<std::string>& vecOut) {
  const Json::Value& jList = value["renderables"];
  if (jList.isNull()) return true;
  if (!jList.isArray()) {
    RW_LOG_ERROR("Character definition member 'renderables' is not a list");
    return false;
  }
  // One element that is not a path refuses the entire entry, not just that element.
  for (const Json::Value& jPath : jList) {
    if (!jPath.isString()) {
      RW_LOG_ERROR("Character definition member 'renderables' holds something that is not a path");
      return false;
    }
    vecOut.push_back(jPath.asString());
  }
  return true;
}

} // namespace

bool readCharacterDefinition(const Json::Value& value, CharacterDefinition& out) {
  if (!value.isObject()) {
    RW_LOG_ERROR("Character definition is not an object");
    return false;
  }
  const Json::Value& jUuid = value["uuid"];
  const std::string sUuid = jUuid.isString() ? jUuid.asString() : std::string();
  Uuid uuid;
  const bool bParsed = Uuid::tryParse(sUuid, uuid);
  // The version is the high half of byte 6: in a1be3ed5-4af6-4e4a-... that byte is 0x4e, so the
  // version is 4. The nil uuid has version 0 and needs its own exception in the test below.
  const int iVersion = uuid.m_arrBytes[6] >> 4;
  if (!bParsed || (!uuid.isNil() && (iVersion < 1 || iVersion > 5))) {
    RW_LOG_ERROR("Invalid UUID '", sUuid, "'.");
    return false;
  }
  CharacterDefinition def;
  def.uuid = uuid;
  const Json::Value* pPaint = nullptr;
  if (!objectMember(value, "paint", pPaint)) {
    RW_LOG_ERROR("Character definition '", sUuid, "' refused");
    return false;
  }
  const Json::Value& jPaint = *pPaint;
  if (jPaint.isObject()) {
    const Json::Value& jEnable = jPaint["enable"];
    // An "enable" that cannot be read as a flag turns painting off instead of refusing the entry.
    // Colour and effect are looked at only while painting is on.
    def.bPaintEnable = jEnable.isConvertibleTo(Json::booleanValue) && jEnable.asBool();
    if (def.bPaintEnable) {
      const Json::Value& jColor = jPaint["defaultColor"];
      def.uDefaultColor = parseHexColor(jColor.isString() ? jColor.asString() : "FFFFFF");
      if (jPaint["effect"].isString()) def.uPaintEffect = nameHash(jPaint["effect"].asString());
    }
  }
  const Json::Value& jShape = value["characterShapeUuid"];
  // The parse result is not tested: a malformed shape uuid does not refuse the entry.
  if (jShape.isString()) Uuid::tryParse(jShape.asString(), def.characterShape);
  readString(value, "ragdoll", def.sRagdollFile);
  const Json::Value* pHit = nullptr;
  // The order matters: objectMember must have set pHit before the "stand" and "crouch" reads
  // dereference it, and || guarantees that.
  if (!readCollision(value, "tumble", def.sTumbleCollisionFile, def.tumbleOffset) ||
      !objectMember(value, "hit", pHit) ||
      !readCollision(*pHit, "stand", def.sStandCollisionFile, def.standOffset) ||
      !readCollision(*pHit, "crouch", def.sCrouchCollisionFile, def.crouchOffset) ||
      !readMovement(value, def.movement)) {
    RW_LOG_ERROR("Character definition '", sUuid, "' refused");
    return false;
  }
  const Json::Value* pUnit = nullptr;
  if (!objectMember(value, "unit", pUnit)) {
    RW_LOG_ERROR("Character definition '", sUuid, "' refused");
    return false;
  }
  // The presence of the object alone makes the character a unit, even when it is empty; null or
  // missing leaves bUnit false.
  if (pUnit->isObject()) {
    def.bUnit = true;
    if (!pUnit->isMember("scriptPath")) RW_ASSERT_TEXT("jUnitInfo.isMember(\"scriptPath\")");
    if (!pUnit->isMember("scriptClass")) RW_ASSERT_TEXT("jUnitInfo.isMember(\"scriptClass\")");
    readString(*pUnit, "scriptPath", def.sUnitScriptPath);
    readString(*pUnit, "scriptClass", def.sUnitScriptClass);
    if (pUnit->isMember("data")) def.pUnitData = std::make_shared<const Json::Value>((*pUnit)["data"]);
  }
  if (!readCharacterScript(value, def) || !readRenderables(value, def.vecRenderables)) {
    RW_LOG_ERROR("Character definition '", sUuid, "' refused");
    return false;
  }
  // readMovement has already refused a "movement" that is neither an object nor null, so only
  // those kinds arrive here.
  const Json::Value& jMovement = value["movement"];
  for (auto [szName, pSpeed] : {std::pair{"headingRotationSpeed", &def.fHeadingRotationSpeed},
                                std::pair{"facingRotationSpeed", &def.fFacingRotationSpeed}}) {
    // The value is read into a copy so that an unusable one never reaches the definition: 6.0
    // replaces pi, while 0, -1 or null (read as 0) leaves it.
    float fSpeed = *pSpeed;
    if (!readFloat(jMovement, szName, fSpeed)) {
      RW_LOG_ERROR("Character definition '", sUuid, "' refused");
      return false;
    }
    if (std::isfinite(fSpeed) && fSpeed > 0.0f) *pSpeed = fSpeed;
  }
  out = def;
  return true;
}
