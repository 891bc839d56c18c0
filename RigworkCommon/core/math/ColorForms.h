#pragma once
// The text, packed and JSON forms of a colour beside Color::fromHexString: data files, GUI code and
// scripts write colours as eight hexadecimal digits, as 0xRRGGBBAA numbers or as JSON arrays and
// objects.
#include "core/math/MathTypes.h"

#include <cstdint>
#include <string>

namespace Json {
class Value;
}

// Eight lowercase digits RRGGBBAA, no "#": each component times 255 truncated toward zero (not
// clamped) to its low eight bits.
std::string colorToHexString(const Color& colour);
// The colour of a packed 0xRRGGBBAA value: red in the top byte, then green, blue and alpha, each
// byte over 255.
inline constexpr Color colorFromRGBA(uint32_t uPacked) {
  constexpr float kByte = 0.003921569f;
  return Color(float((uPacked >> 24) & 0xFFu) * kByte, float((uPacked >> 16) & 0xFFu) * kByte,
               float((uPacked >> 8) & 0xFFu) * kByte, float(uPacked & 0xFFu) * kByte);
}
// [r, g, b, a] or {"r", "g", "b", "a"}, each a number (a missing one: 0, alpha 1); any other value
// is opaque black.
Color colorFromJson(const Json::Value& value);
