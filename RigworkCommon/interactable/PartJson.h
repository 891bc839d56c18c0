#pragma once
// Readers of the keys of a blueprint "controller" object that never throw: a missing key, a value
// of another type or a negative one gives the default; unsigned values at 2^32 or above give the
// largest value of the target width, others keep their low bits (fractions are cut off).
#include <json/value.h>

#include <cmath>
#include <cstdint>

namespace PartJson {

inline uint32_t readUInt(const Json::Value& object, const char* szKey, uint32_t uDefault) {
  if (!object.isObject()) return uDefault;
  const Json::Value& v = object[szKey];
  if (!v.isNumeric() || v.isBool()) return uDefault;
  const double d = v.asDouble();
  if (!std::isfinite(d) || d < 0.0) return uDefault;
  if (d >= 4294967296.0) return 0xFFFFFFFFu;
  return uint32_t(d);
}

inline uint8_t readByte(const Json::Value& object, const char* szKey, uint8_t uDefault) {
  if (!object.isObject()) return uDefault;
  const Json::Value& v = object[szKey];
  if (!v.isNumeric() || v.isBool()) return uDefault;
  const double d = v.asDouble();
  if (!std::isfinite(d) || d < 0.0) return uDefault;
  if (d >= 4294967296.0) return 0xFF;
  return uint8_t(uint32_t(d) & 0xFF);
}

inline bool readBool(const Json::Value& object, const char* szKey, bool bDefault) {
  if (!object.isObject()) return bDefault;
  const Json::Value& v = object[szKey];
  return v.isBool() ? v.asBool() : bDefault;
}

// A finite float, else the default.
inline float readFloat(const Json::Value& object, const char* szKey, float fDefault) {
  if (!object.isObject()) return fDefault;
  const Json::Value& v = object[szKey];
  if (!v.isNumeric() || v.isBool()) return fDefault;
  const double d = v.asDouble();
  return std::isfinite(d) && std::fabs(d) < 3.0e38 ? float(d) : fDefault;
}

} // namespace PartJson
