/*
 * Turns the JSON values of particle files into numbers, ranges, colours and curves, accepting
 * several spellings of each. The readers of single keys fetch through member, report a value of
 * the wrong type through refuseValue and then fall back to a default, so a bad value does not stop
 * the load. The range, size, graph and gradient readers are built on top of these. The only state
 * is a per-thread pointer to the path being read, used for the log lines.
 */
#include "effect/ParticleFileForms.h"

#include "core/Log.h"
#include "core/Util.h"
#include "core/math/Transform.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace ParticleFile {

namespace {

// Points at the caller's string and does not copy it.
thread_local const std::string* t_pReadingPath = nullptr;

const char* typeName(const Json::Value& v) {
  switch (v.type()) {
  case Json::nullValue:
    return "null";
  case Json::intValue:
  case Json::uintValue:
  case Json::realValue:
    return "number";
  case Json::stringValue:
    return "text";
  case Json::booleanValue:
    return "bool";
  case Json::arrayValue:
    return "array";
  case Json::objectValue:
    return "object";
  }
  return "?";
}

// Truth values pass as numbers, so true where a number is wanted reads as 1 without a log line.
bool numberLike(const Json::Value& v) { return v.isNumeric() || v.isBool(); }

// 2 and 6 give centre 4 and half width 2; swapped, they give centre 4 and half width -2, which
// keeps the order recoverable.
RangeForm fromMinMax(float fMin, float fMax) {
  return {{fMin, fMax}, fMin + (fMax - fMin) * 0.5f, (fMax - fMin) * 0.5f};
}

} // namespace

// Scopes nest: each remembers the path before it and its destructor puts that back, so they must
// end in reverse order. The string has to outlive the scope, which rules out passing a temporary.
ReadingPath::ReadingPath(const std::string& sPath) : m_pBefore(t_pReadingPath) { t_pReadingPath = &sPath; }
ReadingPath::~ReadingPath() { t_pReadingPath = m_pBefore; }

const std::string& readingPath() {
  static const std::string s_sNone;
  return t_pReadingPath != nullptr ? *t_pReadingPath : s_sNone;
}

// The type check comes first because jsoncpp does not allow a key look-up on a number, text or
// array. A missing key gives the shared null value, so callers can test the result without a
// separate check.
const Json::Value& member(const Json::Value& object, const char* szKey) {
  return object.isObject() ? object[szKey] : Json::Value::nullSingleton();
}
// A key that is present with the value null counts as present.
bool has(const Json::Value& object, const char* szKey) { return object.isObject() && object.isMember(szKey); }

// Only logs; the caller picks the default itself.
void refuseValue(const char* szKey, const char* szWanted, const Json::Value& v) {
  RW_LOG_ERROR("Particle system '", readingPath(), "': key '", szKey, "' must be ", szWanted, ", not ",
               typeName(v), "; its default is used");
}

float toFloat(const Json::Value& v, float fDefault) {
  if (v.isBool()) return v.asBool() ? 1.0f : 0.0f;
  if (!v.isNumeric()) return fDefault;
  // Clamped because converting a double beyond the float range is undefined; 1e300 becomes
  // FLT_MAX.
  return float(std::clamp(v.asDouble(), -double(FLT_MAX), double(FLT_MAX)));
}

float number(const Json::Value& object, const char* szKey, float fDefault) {
  const Json::Value& v = member(object, szKey);
  // A missing key and an explicit null both take the default silently.
  if (!v.isNull() && !numberLike(v)) refuseValue(szKey, "a number", v);
  return toFloat(v, fDefault);
}

// A file's huge count must not become an undefined conversion.
int32_t toInteger(const Json::Value& v, int32_t iDefault) {
  if (v.isBool()) return v.asBool() ? 1 : 0;
  if (!v.isNumeric()) return iDefault;
  // The fraction is cut off toward zero, so 2.9 gives 2 and -2.9 gives -2; 5e9 gives 2147483647.
  return int32_t(std::clamp(v.asDouble(), -2147483648.0, 2147483647.0));
}

int32_t integer(const Json::Value& object, const char* szKey, int32_t iDefault) {
  const Json::Value& v = member(object, szKey);
  if (!v.isNull() && !numberLike(v)) refuseValue(szKey, "a number", v);
  return toInteger(v, iDefault);
}

bool boolean(const Json::Value& object, const char* szKey, bool bDefault) {
  const Json::Value& v = member(object, szKey);
  if (v.isBool()) return v.asBool();
  if (!v.isNull() && !v.isNumeric()) refuseValue(szKey, "true or false", v);
  // Any number other than 0 is true, 0.5 included.
  return v.isNumeric() ? v.asDouble() != 0.0 : bDefault;
}

std::string text(const Json::Value& object, const char* szKey, const std::string& sDefault) {
  const Json::Value& v = member(object, szKey);
  if (!v.isNull() && !v.isString()) refuseValue(szKey, "a text", v);
  return v.isString() ? v.asString() : sDefault;
}

int32_t named(const Json::Value& object, const char* szKey, const ParticleNames::Table& table,
              const char* szDefault, int32_t iFallback) {
  return ParticleNames::lookup(table, text(object, szKey, szDefault), iFallback);
}

// The array length picks the meaning: [5, -2] is centre 5 with deviation 2, so 3 to 7, while [1,
// 3, 9] is min 1 and max 3 with the rest ignored. An empty array gives the default with no width.
RangeForm rangeForm(const Json::Value& object, const std::string& sKey, float fDefault) {
  const Json::Value& v = member(object, sKey.c_str());
  if (numberLike(v)) {
    const float f = toFloat(v, fDefault);
    return {{f, f}, f, 0.0f};
  }
  if (v.isArray()) {
    if (v.size() <= 2) {
      const float c = v.size() > 0 ? toFloat(v[0], fDefault) : fDefault;
      const float d = v.size() > 1 ? std::fabs(toFloat(v[1], 0.0f)) : 0.0f;
      return {{c - d, c + d}, c, d};
    }
    return fromMinMax(toFloat(v[0], fDefault), toFloat(v[1], fDefault));
  }
  // After the log line a value of the wrong type still falls through to the "_min" and "_max"
  // keys.
  if (!v.isNull()) refuseValue(sKey.c_str(), "a number or an array of numbers", v);
  const std::string sMin = sKey + "_min", sMax = sKey + "_max";
  // One of the two keys is enough; the other side then takes the default, which can put min above
  // max.
  if (!has(object, sMin.c_str()) && !has(object, sMax.c_str())) return {{fDefault, fDefault}, fDefault, 0.0f};
  return fromMinMax(number(object, sMin.c_str(), fDefault), number(object, sMax.c_str(), fDefault));
}

// The presence of a key decides, not its value: a "size" of the wrong type still wins and gives 1.
// "size_max" without "size_min" is not looked at.
SizeForm sizeForm(const Json::Value& e) {
  if (has(e, "size")) {
    const float f = number(e, "size", 1.0f);
    const RangeForm side{{f, f}, f, 0.0f};
    return {side, side, side};
  }
  if (has(e, "size_min")) {
    const RangeForm side = fromMinMax(number(e, "size_min", 1.0f), number(e, "size_max", 1.0f));
    return {side, side, side};
  }
  return {rangeForm(e, "width", 1.0f), rangeForm(e, "height", 1.0f), rangeForm(e, "depth", 1.0f)};
}

Vec3 vec3(const Json::Value& object, const char* szKey, const Vec3& fallback) {
  return jsonToVec3f(member(object, szKey), fallback);
}

Vec4 colour(const Json::Value& v, const Vec4& fallback) {
  if (v.isArray() && (v.size() == 3 || v.size() == 4))
    return Vec4(toFloat(v[0], 0.0f), toFloat(v[1], 0.0f), toFloat(v[2], 0.0f),
                v.size() == 4 ? toFloat(v[3], 1.0f) : 1.0f);
  if (v.isObject())
    return Vec4(number(v, "r", 0.0f), number(v, "g", 0.0f), number(v, "b", 0.0f), number(v, "a", 1.0f));
  // Arrays of other lengths end here as well and become opaque black without a log line.
  return v.isNull() ? fallback : Vec4(0.0f, 0.0f, 0.0f, 1.0f);
}

// Points stay in file order and are not sorted.
ParticleGraph graph(const Json::Value& v) {
  ParticleGraph out;
  if (!v.isArray()) return out;
  for (const Json::Value& entry : v) {
    if (entry.isNull())
      out.push_back({0.0f, 0.0f});
    else if (entry.isArray())
      out.push_back({entry.size() > 0 ? toFloat(entry[0], 0.0f) : 0.0f,
                     entry.size() > 1 ? toFloat(entry[1], 0.0f) : 0.0f});
    else if (entry.isObject())
      out.push_back({number(entry, "time", 0.0f), number(entry, "scale", 0.0f)});
  }
  // [[0.5, 2]] becomes (0, 2), (0.5, 2), so the curve has a value from time 0 on.
  if (!out.empty() && out.front().fTime > 0.0f) out.insert(out.begin(), {0.0f, out.front().fValue});
  return out;
}

ParticleGradient gradient(const Json::Value& v) {
  ParticleGradient out;
  if (!v.isArray()) return out;
  for (const Json::Value& entry : v) {
    if (entry.isNull()) {
      out.push_back({0.0f, Vec4(0.0f)});
    } else if (entry.isArray()) {
      // A point's colour with three components is opaque, as every other colour of the file is: a
      // point that left its alpha out must not make its particles invisible.
      const Json::Value& c = entry.size() > 1 ? entry[1] : Json::Value::nullSingleton();
      Vec4 rgba(0.0f, 0.0f, 0.0f, 1.0f);
      // Takes up to four components from an array of any length, unlike colour(): [1, 0.5] gives
      // (1, 0.5, 0, 1).
      for (Json::ArrayIndex i = 0; c.isArray() && i < std::min<Json::ArrayIndex>(4, c.size()); ++i)
        rgba[int(i)] = toFloat(c[i], 0.0f);
      if (c.isObject()) rgba = colour(c, rgba);
      out.push_back({entry.size() > 0 ? toFloat(entry[0], 0.0f) : 0.0f, rgba});
    } else if (entry.isObject()) {
      out.push_back(
          {number(entry, "time", 0.0f), colour(member(entry, "color"), Vec4(0.0f, 0.0f, 0.0f, 1.0f))});
    }
  }
  if (!out.empty() && out.front().fTime > 0.0f) out.insert(out.begin(), {0.0f, out.front().rgba});
  return out;
}

// "mode" is not read when the random start is on, so a wrong value there goes unlogged.
int32_t animatorMode(const Json::Value& affector) {
  return boolean(affector, "texture_start_random", false)
             ? 2
             : named(affector, "mode", ParticleNames::kTextureAnimMode, "over_life_time", 0);
}

} // namespace ParticleFile
