/*
 * Turns a Color into hexadecimal text and reads one from a JSON array or object, starting from
 * opaque black so that a value of another type leaves that result.
 */
#include "core/math/ColorForms.h"

#include <json/value.h>

#include <cstdint>
#include <cstdio>

std::string colorToHexString(const Color& colour) {
  // Goes through a signed integer because converting a negative float straight to an unsigned type
  // is undefined. 0.5 gives 127 (7f); 1.5 gives 382, whose low byte is 7e.
  const auto byte = [](float f) { return uint32_t(int64_t(f * 255.0f)) & 0xFFu; };
  const uint32_t uValue = byte(colour.r) << 24 | byte(colour.g) << 16 | byte(colour.b) << 8 | byte(colour.a);
  char szText[9];
  std::snprintf(szText, sizeof(szText), "%08x", uValue);
  return szText;
}

Color colorFromJson(const Json::Value& value) {
  Color colour{0.0f, 0.0f, 0.0f, 1.0f};
  const auto number = [](const Json::Value& v, float fDefault) {
    return v.isNumeric() ? v.asFloat() : fDefault;
  };
  if (value.isArray()) {
    // A short array yields a null value here, which is not numeric, so the default applies.
    colour.r = number(value.get(Json::ArrayIndex(0), Json::Value()), 0.0f);
    colour.g = number(value.get(Json::ArrayIndex(1), Json::Value()), 0.0f);
    colour.b = number(value.get(Json::ArrayIndex(2), Json::Value()), 0.0f);
    colour.a = number(value.get(Json::ArrayIndex(3), Json::Value()), 1.0f);
  } else if (value.isObject()) {
    colour.r = number(value["r"], 0.0f);
    colour.g = number(value["g"], 0.0f);
    colour.b = number(value["b"], 0.0f);
    colour.a = number(value["a"], 1.0f);
  }
  return colour;
}
