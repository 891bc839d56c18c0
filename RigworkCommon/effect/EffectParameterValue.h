#pragma once
// One named parameter's value as effects are started with it: a type tag, the inline value of the
// short types and a pointer to the data of the long ones (a long string).
#include <cstdint>

struct EffectParameterValue {
  enum class Type : uint8_t { None = 0, Float = 1, LongString = 2 };

  Type eType = Type::None;
  const void* pData = nullptr; // the long types' data; null for the inline ones
  float fValue = 0.0f;         // the inline value of Float
};

inline EffectParameterValue makeFloatValue(float fValue) {
  EffectParameterValue value;
  value.eType = EffectParameterValue::Type::Float;
  value.fValue = fValue;
  return value;
}
