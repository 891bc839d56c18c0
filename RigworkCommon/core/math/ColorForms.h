#pragma once
// The text and JSON forms of a colour beside Color::fromHexString: data files, GUI code and
// scripts write colours as eight hexadecimal digits or as JSON arrays and objects.
#include "core/math/MathTypes.h"

#include <string>

namespace Json {
class Value;
}

// Eight lowercase digits RRGGBBAA, no "#": each component times 255 truncated toward zero (not
// clamped) to its low eight bits.
std::string colorToHexString(const Color& colour);
// [r, g, b, a] or {"r", "g", "b", "a"}, each a number (a missing one: 0, alpha 1); any other value
// is opaque black.
Color colorFromJson(const Json::Value& value);
