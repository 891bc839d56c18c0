#include "character/CharacterDefinition.h"

#include "core/Log.h"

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
  uValue <<= 4 * (6 - uDigits);
  return uValue << 8 | 0xFFu;
}

uint64_t nameHash(const std::string& sName) {
  uint64_t h = 0;
  for (char c : sName)
    h = h * 101 + uint64_t(int64_t(static_cast<signed char>(c)));
  return h;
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
  const int iVersion = uuid.m_arrBytes[6] >> 4;
  if (!bParsed || (!uuid.isNil() && (iVersion < 1 || iVersion > 5))) {
    RW_LOG_ERROR("Invalid UUID '", sUuid, "'.");
    return false;
  }
  CharacterDefinition def;
  def.uuid = uuid;
  const Json::Value& jPaint = value["paint"];
  if (jPaint.isObject()) {
    const Json::Value& jEnable = jPaint["enable"];
    def.bPaintEnable = jEnable.isConvertibleTo(Json::booleanValue) && jEnable.asBool();
    if (def.bPaintEnable) {
      const Json::Value& jColor = jPaint["defaultColor"];
      def.uDefaultColor = parseHexColor(jColor.isString() ? jColor.asString() : "FFFFFF");
      if (jPaint["effect"].isString()) def.uPaintEffect = nameHash(jPaint["effect"].asString());
    }
  }
  const Json::Value& jShape = value["characterShapeUuid"];
  if (jShape.isString()) Uuid::tryParse(jShape.asString(), def.characterShape);
  out = def;
  return true;
}
