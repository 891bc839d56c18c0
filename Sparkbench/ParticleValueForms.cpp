/*
 * Converts between the JSON values of particle system files and the editor's numbers, ranges,
 * colours, graphs, gradients and enum names. The readers look a key up through member and fall
 * back to a default; most wrong types are reported by refuseValue, which names the file held by
 * the innermost ReadingFile on the thread, so one must be alive while a file is read. The writers
 * cut floats to five decimals so that repeated saves give the same text, and many of them leave
 * out a value at its default. Graph values are scaled to 0 to 1 on reading and scaled back on
 * writing, which ties readGraph and writeGraph to the same bounds.
 */
#include "Sparkbench/ParticleValueForms.h"

#include "MyGuiCommon/EditorHelpers.h"
#include "core/Log.h"
#include "core/Util.h"
#include "core/math/Transform.h"

#include <json/writer.h>

#include <algorithm>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdlib>

namespace ParticleForms {

namespace {

// Points at the string handed to ReadingFile and holds no copy, so that string must outlive the
// scope. Each thread has its own pointer, so files read in parallel do not mix up their names in
// the log.
thread_local const std::string* t_pReadingFile = nullptr;

const char* typeName(const Json::Value& v) {
  switch (v.type()) {
  case Json::nullValue:
    return "null";
  case Json::intValue:
  case Json::uintValue:
  case Json::realValue:
    return "a number";
  case Json::stringValue:
    return "a text";
  case Json::booleanValue:
    return "true or false";
  case Json::arrayValue:
    return "an array";
  case Json::objectValue:
    return "an object";
  }
  return "?";
}

// Booleans pass as numbers, true as 1 and false as 0; plain does the conversion and expects a
// value accepted here.
bool numberLike(const Json::Value& v) { return v.isNumeric() || v.isBool(); }

double plain(const Json::Value& v) { return v.isBool() ? (v.asBool() ? 1.0 : 0.0) : v.asDouble(); }

// An element of an array read as a float (missing ones and nulls give the default).
float element(const Json::Value& array, Json::ArrayIndex i, std::string_view key, float fDefault) {
  return i < array.size() ? toFloat(array[i], key, fDefault) : fDefault;
}

Json::Value number(float f) { return Json::Value(cutFloat(f)); }

// A graph value mapped back to its range carries the rounding of the float steps at the range's
// size (fScale): within a few of them of a five-decimal number it is that number, else it is cut.
Json::Value cutMapped(float fValue, float fScale) {
  // JSON has no form for infinity or NaN, so such a value is stored as 0.
  if (!std::isfinite(fValue)) return Json::Value(0.0);
  const double d = fValue;
  const double dNearest = std::nearbyint(d * 100000.0) / 100000.0;
  // For bounds within 0 to 1 the slack is at most about 4.8e-7, so 0.29999998 is written as 0.3
  // where a plain cut would give 0.29999. From a scale of about 10.5 it exceeds half a step of
  // 0.00001, and each value is rounded to the nearest step.
  const double dSlack = 4.0 * double(FLT_EPSILON) * std::max(std::fabs(d), double(std::fabs(fScale)));
  // The double of a decimal can lie just below it; the added 1e-12 keeps the cut from taking it a
  // step down.
  if (std::fabs(d - dNearest) <= dSlack) return Json::Value(roundToDecimals(dNearest + 1e-12, 5));
  return Json::Value(cutFloat(fValue));
}

} // namespace

// Remembers the name that was current before, so a file read while another is being read can nest.
// The destructor puts it back, which requires the scopes to end in the reverse order of their
// start.
ReadingFile::ReadingFile(const std::string& sPath) : m_pBefore(t_pReadingFile), m_gamePath(sPath) {
  t_pReadingFile = &sPath;
}
ReadingFile::~ReadingFile() { t_pReadingFile = m_pBefore; }

// Outside a ReadingFile the name is empty. The static string keeps the returned reference valid in
// that case.
const std::string& readingFile() {
  static const std::string s_sNone;
  return t_pReadingFile != nullptr ? *t_pReadingFile : s_sNone;
}

// Just logs; the caller has to return its default itself. A text is shown with its content in
// quotes, other values by their kind.
void refuseValue(std::string_view key, std::string_view wanted, const Json::Value& value) {
  std::string sShown = value.isString() ? "'" + value.asString() + "'" : typeName(value);
  RW_LOG_WARNING("Particle system '", readingFile(), "': key '", key, "' must be ", wanted, ", not ", sShown,
                 "; its default is used");
}

double cutToFiveDecimals(double fValue) {
  // A few units of the last place up, so that a product landing just below a whole number (0.29 x
  // 100 is 28.999999999999996) is not cut a whole step down.
  return roundToDecimals(fValue + std::fabs(fValue) * 8.0 * DBL_EPSILON, 5);
}

double cutFloat(float fValue) {
  if (!std::isfinite(fValue)) return 0.0;
  // The float's shortest decimal form: 0.7f is 0.699999988 as a double, which would be cut to
  // 0.69999 and lose a step on every save.
  char arrText[32];
  // to_chars writes no terminator, so one byte of the buffer is held back for the one strtod
  // needs.
  const auto result = std::to_chars(arrText, arrText + sizeof(arrText) - 1, fValue);
  *result.ptr = '\0';
  return cutToFiveDecimals(std::strtod(arrText, nullptr));
}

std::string compactJsonText(const Json::Value& value) {
  Json::StreamWriterBuilder builder;
  builder["indentation"] = "";
  builder["commentStyle"] = "None";
  // Fifteen digits give every five-decimal number back as it was cut (0.7, not 0.69999999999999996).
  builder["precision"] = 15;
  return Json::writeString(builder, value);
}

// An absent key, a null and a parent that is not an object all come back as the null value, so
// callers can chain without checks. The result refers into the object and is valid as long as that
// entry is. The key goes in as a begin and end pointer because a string_view need not be
// terminated.
const Json::Value& member(const Json::Value& object, std::string_view key) {
  if (!object.isObject()) return Json::Value::nullSingleton();
  const Json::Value* p = object.find(key.data(), key.data() + key.size());
  return p != nullptr ? *p : Json::Value::nullSingleton();
}

// A key that holds null counts as absent here, unlike with isMember, which readVec3Member and
// readColor use to tell the two apart.
bool hasMember(const Json::Value& object, std::string_view key) { return !member(object, key).isNull(); }

float toFloat(const Json::Value& value, std::string_view key, float fDefault) {
  if (numberLike(value)) {
    // The comparison is made in double, where a value past the float range is still finite: 1e39
    // is clamped to FLT_MAX and -1e39 to -FLT_MAX. A value that is not finite even as a double
    // gives the default.
    const double d = plain(value);
    // Past the float range the value would be infinite, which no file form holds.
    if (std::isfinite(d) && !std::isfinite(float(d))) {
      RW_LOG_WARNING("Particle system '", readingFile(), "': key '", key, "' holds ", d,
                     ", outside the range of a float; it is clamped");
      return d > 0.0 ? FLT_MAX : -FLT_MAX;
    }
    return std::isfinite(d) ? float(d) : fDefault;
  }
  // A missing value is normal and takes the default silently; a warning is for a value of the
  // wrong kind.
  if (!value.isNull()) refuseValue(key, "a number", value);
  return fDefault;
}

int32_t toInt(const Json::Value& value, std::string_view key, int32_t iDefault) {
  if (numberLike(value)) {
    const double d = plain(value);
    // This test just logs; the clamping is left to jsonAsIntClamped below.
    if (d < -2147483648.0 || d > 2147483647.0)
      RW_LOG_WARNING("Particle system '", readingFile(), "': key '", key, "' holds ", d,
                     ", outside the 32-bit range; it is clamped");
    return jsonAsIntClamped(value, iDefault);
  }
  if (!value.isNull()) refuseValue(key, "a whole number", value);
  return iDefault;
}

float readFloat(const Json::Value& object, std::string_view key, float fDefault) {
  return toFloat(member(object, key), key, fDefault);
}

int32_t readInt(const Json::Value& object, std::string_view key, int32_t iDefault) {
  return toInt(member(object, key), key, iDefault);
}

// A negative count is replaced by the default and not raised to 0: -5 with a default of 100 gives
// 100.
int32_t readCount(const Json::Value& object, std::string_view key, int32_t iDefault) {
  const int32_t i = readInt(object, key, iDefault);
  if (i >= 0) return i;
  RW_LOG_WARNING("Particle system '", readingFile(), "': key '", key, "' holds ", i,
                 ", which is below 0; its default is used");
  return iDefault;
}

// Unlike readCount this moves the value to the nearer limit: 300 within 0 to 255 gives 255. The
// default passes through the same test, so it should lie within the limits, and iLow must not
// exceed iHigh for std::clamp.
int32_t readIntWithin(const Json::Value& object, std::string_view key, int32_t iDefault, int32_t iLow,
                      int32_t iHigh) {
  const int32_t i = readInt(object, key, iDefault);
  if (i >= iLow && i <= iHigh) return i;
  RW_LOG_WARNING("Particle system '", readingFile(), "': key '", key, "' holds ", i, ", outside ", iLow,
                 " to ", iHigh, "; it is limited to them");
  return std::clamp(i, iLow, iHigh);
}

float readFloatWithin(const Json::Value& object, std::string_view key, float fDefault, float fLow,
                      float fHigh) {
  // toFloat turns a value that is not finite into the default, so given a finite default no NaN
  // reaches the comparison or the clamp.
  const float f = readFloat(object, key, fDefault);
  if (f >= fLow && f <= fHigh) return f;
  RW_LOG_WARNING("Particle system '", readingFile(), "': key '", key, "' holds ", f, ", outside ", fLow,
                 " to ", fHigh, "; it is limited to them");
  return std::clamp(f, fLow, fHigh);
}

// Accepts any kind of value without a warning: a number is true unless 0, a text, array or object
// is true unless empty. The text "false" therefore reads as true, and just null or an absent key
// gives the default.
bool readBool(const Json::Value& object, std::string_view key, bool bDefault) {
  const Json::Value& v = member(object, key);
  if (v.isBool()) return v.asBool();
  if (v.isNumeric()) return v.asDouble() != 0.0;
  if (v.isString()) return !v.asString().empty();
  if (v.isArray() || v.isObject()) return !v.empty();
  return bDefault;
}

std::string readString(const Json::Value& object, std::string_view key, const std::string& sDefault) {
  const Json::Value& v = member(object, key);
  if (v.isString()) return v.asString();
  if (!v.isNull()) refuseValue(key, "a text", v);
  return sDefault;
}

// An empty text leaves the object as it is, so a key already there stays; the writers that call
// removeMember would take it out.
void writeStringIfSet(Json::Value& object, const char* szKey, const std::string& sValue) {
  if (!sValue.empty()) object[szKey] = sValue;
}

// Returns whether the key was written. At the default an existing entry is left in place, as in
// writeStringIfSet.
bool writeStringOr(Json::Value& object, const char* szKey, const std::string& sValue,
                   const std::string& sDefault) {
  if (sValue == sDefault) return false;
  object[szKey] = sValue;
  return true;
}

// At the default an existing entry is removed, so an object that already has keys does not keep an
// outdated one. The result tells whether the key was written, letting a caller add settings that
// depend on it.
bool writeBoolOr(Json::Value& object, const char* szKey, bool bValue, bool bDefault) {
  if (bValue == bDefault) {
    object.removeMember(szKey);
    return false;
  }
  object[szKey] = bValue;
  return true;
}

void writeIntOr(Json::Value& object, const char* szKey, int32_t iValue, int32_t iDefault) {
  if (iValue == iDefault)
    object.removeMember(szKey);
  else
    object[szKey] = iValue;
}

bool writeFloatOr(Json::Value& object, const char* szKey, float fValue, float fDefault) {
  // A value of 0.00005 against a default of 0 is left out. NaN fails this comparison, so it goes
  // on to number and is stored as 0.
  if (std::fabs(fValue - fDefault) <= 0.0001f) {
    object.removeMember(szKey);
    return false;
  }
  object[szKey] = number(fValue);
  return true;
}

void writeFloat(Json::Value& object, const char* szKey, float fValue) { object[szKey] = number(fValue); }

// All three axes must match for the key to be left out; one differing axis writes the whole
// vector, as a file has no form for a single component.
bool writeVec3Or(Json::Value& object, const char* szKey, const Vec3& value, const Vec3& fallback) {
  if (std::fabs(value.x - fallback.x) <= 0.0001f && std::fabs(value.y - fallback.y) <= 0.0001f &&
      std::fabs(value.z - fallback.z) <= 0.0001f) {
    object.removeMember(szKey);
    return false;
  }
  writeVec3(object, szKey, value);
  return true;
}

void writeVec2(Json::Value& object, const char* szKey, const Vec2& value) {
  Json::Value& out = object[szKey] = Json::Value(Json::arrayValue);
  out.append(number(value.x));
  out.append(number(value.y));
}

void writeVec3(Json::Value& object, const char* szKey, const Vec3& value) {
  Json::Value& out = object[szKey] = Json::Value(Json::arrayValue);
  out.append(number(value.x));
  out.append(number(value.y));
  out.append(number(value.z));
}

void writeIntPair(Json::Value& object, const char* szKey, int32_t iFirst, int32_t iSecond) {
  Json::Value& out = object[szKey] = Json::Value(Json::arrayValue);
  out.append(iFirst);
  out.append(iSecond);
}

void writeIntTriple(Json::Value& object, const char* szKey, const Vec3i& value) {
  Json::Value& out = object[szKey] = Json::Value(Json::arrayValue);
  out.append(value.x);
  out.append(value.y);
  out.append(value.z);
}

void writeColorArray(Json::Value& object, const char* szKey, const Color& color) {
  Json::Value& out = object[szKey] = Json::Value(Json::arrayValue);
  for (float f : {color.r, color.g, color.b, color.a})
    out.append(number(f));
}

// Picks the shortest form that keeps the range: a single number without a spread, [centre, half
// width] with a positive one, and the three element form with a negative one.
void writeRange(Json::Value& object, const char* szKey, const RangeValue& range) {
  if (std::fabs(range.fDelta) <= FLT_EPSILON) {
    object[szKey] = number(range.fValue);
    return;
  }
  Json::Value& out = object[szKey] = Json::Value(Json::arrayValue);
  // A centre of 3 with a half width of -2 gives [5, 1, 0]. Written as [3, -2] it would be a centre
  // with a deviation and lose the order of the ends.
  if (range.fDelta < 0.0f) {
    // A file's unordered [min, max, ...] (its min above its max) keeps its ends in their order.
    out.append(number(range.fValue - range.fDelta));
    out.append(number(range.fValue + range.fDelta));
    // The third element marks the form: two elements mean centre and deviation, three mean min and
    // max.
    out.append(0);
    return;
  }
  out.append(number(range.fValue));
  out.append(number(range.fDelta));
}

// Undoes the scaling of readGraph, so fMin and fMax must be the bounds the node values are
// relative to, as given out through pLower and pUpper. With bounds 2 and 6 a node at 0.25 is
// written as 3. Times are not scaled.
void writeGraph(Json::Value& object, const char* szKey, const std::vector<GraphNode>& graph, float fMin,
                float fMax) {
  Json::Value& out = object[szKey] = Json::Value(Json::arrayValue);
  for (const GraphNode& node : graph) {
    Json::Value pair(Json::arrayValue);
    pair.append(number(node.fTime));
    // The scale is the larger of the two bounds, not the result: between -100 and 100 a node near
    // 0.5 lands near 0 but carries the rounding of numbers around 100.
    pair.append(cutMapped((fMax - fMin) * node.fValue + fMin, std::max(std::fabs(fMin), std::fabs(fMax))));
    out.append(pair);
  }
}

// Sorts the caller's nodes by time in place. The stable sort keeps two nodes at the same time in
// their order, which matters for a hard step from one colour to another. Each point becomes [time,
// [r, g, b, a]].
Json::Value gradientPoints(std::vector<GradientNode>& gradient) {
  std::stable_sort(gradient.begin(), gradient.end(),
                   [](const GradientNode& a, const GradientNode& b) { return a.fTime < b.fTime; });
  Json::Value points(Json::arrayValue);
  for (const GradientNode& node : gradient) {
    Json::Value pair(Json::arrayValue);
    pair.append(number(node.fTime));
    Json::Value rgba(Json::arrayValue);
    for (float f : {node.color.r, node.color.g, node.color.b, node.color.a})
      rgba.append(number(f));
    pair.append(rgba);
    points.append(pair);
  }
  return points;
}

void writeGradient(Json::Value& object, const char* szKey, std::vector<GradientNode>& gradient) {
  Json::Value& out = object[szKey] = Json::Value(Json::objectValue);
  out["control_point"] = gradientPoints(gradient);
}

// The game's range forms (a number, [centre, deviation], [min, max, ...], or the key with "_min" and
// "_max" appended) as a value and its half width.
RangeValue readRange(const Json::Value& object, std::string_view key, float fDefault) {
  const Json::Value& v = member(object, key);
  // A plain number or boolean is a range without a spread.
  if (numberLike(v)) return {toFloat(v, key, fDefault), 0.0f};
  // Elements past the float range are named as a plain number would be (the game clamps them alike).
  for (Json::ArrayIndex i = 0; v.isArray() && i < std::min<Json::ArrayIndex>(v.size(), 2); ++i)
    (void)toFloat(v[i], key, fDefault);
  // Gets the whole object and not just v, because the form with "_min" and "_max" is stored under
  // other keys.
  const ParticleFile::RangeForm form = ParticleFile::rangeForm(object, std::string(key), fDefault);
  return {form.fCentre, form.fHalfWidth};
}

// The fallbacks differ by form. An array fills missing elements with 0, so [2, 3] gives (2, 3, 0).
// Without an array the sizes come from the key with "_width", "_height" and "_depth" appended,
// each 1 when absent, so a lone "_width" of 4 gives (4, 1, 1).
Vec3 readSize3(const Json::Value& object, std::string_view key) {
  const Json::Value& v = member(object, key);
  if (v.isArray()) return Vec3(element(v, 0, key, 0.0f), element(v, 1, key, 0.0f), element(v, 2, key, 0.0f));
  if (!v.isNull()) refuseValue(key, "an array of numbers", v);
  const std::string sKey(key);
  return Vec3(readFloat(object, sKey + "_width", 1.0f), readFloat(object, sKey + "_height", 1.0f),
              readFloat(object, sKey + "_depth", 1.0f));
}

Vec2 readSize2(const Json::Value& object, std::string_view key) {
  const Json::Value& v = member(object, key);
  if (v.isArray()) return Vec2(element(v, 0, key, 0.0f), element(v, 1, key, 0.0f));
  if (!v.isNull()) refuseValue(key, "an array of numbers", v);
  const std::string sKey(key);
  return Vec2(readFloat(object, sKey + "_width", 1.0f), readFloat(object, sKey + "_height", 1.0f));
}

// As with the sizes, an array fills up with 0 and the separate keys with 1: [4] gives 4 and 0, no
// key at all gives 1 and 1.
void readIntPair(const Json::Value& object, std::string_view key, int32_t& iFirst, int32_t& iSecond) {
  const Json::Value& v = member(object, key);
  if (v.isArray()) {
    iFirst = v.size() > 0 ? toInt(v[0], key, 0) : 0;
    iSecond = v.size() > 1 ? toInt(v[1], key, 0) : 0;
    return;
  }
  if (!v.isNull()) refuseValue(key, "an array of whole numbers", v);
  const std::string sKey(key);
  iFirst = readInt(object, sKey + "_rows", 1);
  iSecond = readInt(object, sKey + "_columns", 1);
}

Vec3i readIntTriple(const Json::Value& object, std::string_view key, const Vec3i& fallback) {
  const Json::Value& v = member(object, key);
  if (v.isNull()) return fallback;
  if (!v.isArray() && !v.isObject()) {
    refuseValue(key, "an array of whole numbers", v);
    return fallback;
  }
  // Arrays and objects are both left to jsonToVec3i, so their elements are not reported under this
  // key here.
  return jsonToVec3i(v);
}

Vec3 readVec3Member(const Json::Value& object, std::string_view key, const Vec3& fallback) {
  // The fallback is for an absent key. A key that is present but holds null or a wrong type gives
  // the zero vector, and missing components are 0 as well.
  if (!object.isObject() || !object.isMember(std::string(key))) return fallback;
  const Json::Value& v = member(object, key);
  if (v.isArray()) return Vec3(element(v, 0, key, 0.0f), element(v, 1, key, 0.0f), element(v, 2, key, 0.0f));
  if (v.isObject()) return Vec3(readFloat(v, "x", 0.0f), readFloat(v, "y", 0.0f), readFloat(v, "z", 0.0f));
  if (!v.isNull()) refuseValue(key, "an array of three numbers", v);
  return Vec3(0.0f);
}

std::string readStringOr(const Json::Value& object, std::string_view key, const std::string& sDefault) {
  return readString(object, key, sDefault);
}

namespace {
Color colorOf(const Json::Value& v, std::string_view key, const Color& fallback) {
  // A null has no elements, so it reads as (0, 0, 0, 0) and not as the fallback. An array of three
  // numbers likewise gets an alpha of 0.
  if (v.isArray() || v.isNull())
    return Color(element(v, 0, key, 0.0f), element(v, 1, key, 0.0f), element(v, 2, key, 0.0f),
                 element(v, 3, key, 0.0f));
  if (v.isObject())
    return Color(readFloat(v, "r", 0.0f), readFloat(v, "g", 0.0f), readFloat(v, "b", 0.0f),
                 readFloat(v, "a", 0.0f));
  refuseValue(key, "a colour", v);
  return fallback;
}
} // namespace

Color readColor(const Json::Value& object, std::string_view key, const Color& fallback) {
  if (!object.isObject() || !object.isMember(std::string(key))) return fallback;
  return colorOf(member(object, key), key, fallback);
}

// The conversion is left to ParticleFile::colour, which also receives the fallback; this method
// adds the warning about a wrong type. An absent key and a null arrive there alike, while
// readColor treats them differently.
Color readParticleColor(const Json::Value& object, std::string_view key, const Color& fallback) {
  const Json::Value& v = member(object, key);
  if (!v.isNull() && !v.isArray() && !v.isObject()) refuseValue(key, "a colour", v);
  const Vec4 c = ParticleFile::colour(v, Vec4(fallback.r, fallback.g, fallback.b, fallback.a));
  return Color(c.r, c.g, c.b, c.a);
}

std::vector<GraphNode> readGraphNodes(const Json::Value& object, std::string_view key) {
  const Json::Value& v = member(object, key);
  if (!v.isNull() && !v.isArray()) refuseValue(key, "an array of points", v);
  std::vector<GraphNode> graph;
  for (const ParticleGraphPoint& point : ParticleFile::graph(v)) {
    // The test comes before the push, so exactly 32 points load without a warning and the 33rd
    // ends the loop with the first 32 kept.
    if (graph.size() == 32) {
      RW_LOG_WARNING("A loaded graph uses more then the max ", 32, " nodes.");
      break;
    }
    graph.push_back({point.fTime, point.fValue});
  }
  return graph;
}

// Scales the node values to 0 to 1 over bounds that start at fMin and fMax and widen to take in
// each node. With 0 to 1 given and nodes at 0.5 and 3, the upper bound becomes 3 and the nodes
// about 0.167 and 1. The caller needs the resulting bounds to write the graph back.
std::vector<GraphNode> readGraph(const Json::Value& object, std::string_view key, float fMin, float fMax,
                                 float* pLower, float* pUpper) {
  std::vector<GraphNode> graph = readGraphNodes(object, key);
  float fLower = fMin, fUpper = fMax;
  for (const GraphNode& node : graph) {
    fLower = std::min(fLower, node.fValue);
    fUpper = std::max(fUpper, node.fValue);
  }
  const float fSpan = fUpper - fLower;
  // The span is 0 when fMin equals fMax and the nodes all share that value. Storing 0 avoids
  // dividing by zero, and writeGraph still restores the value, as 0 maps to fMin.
  for (GraphNode& node : graph)
    node.fValue = fSpan == 0.0f ? 0.0f : (node.fValue - fLower) / fSpan;
  if (pLower != nullptr) *pLower = fLower;
  if (pUpper != nullptr) *pUpper = fUpper;
  return graph;
}

// Returns the values as they stand in the file, unscaled and without widening any bounds.
std::vector<GraphNode> readUnitGraph(const Json::Value& object, std::string_view key) {
  return readGraphNodes(object, key);
}

std::vector<GradientNode> readGradientPoints(const Json::Value& points) {
  std::vector<GradientNode> gradient;
  if (!points.isNull() && !points.isArray()) refuseValue("control_point", "an array of points", points);
  for (const ParticleGradientPoint& point : ParticleFile::gradient(points)) {
    // The limit applies in the order ParticleFile::gradient delivers the points, before the sort
    // below.
    if (gradient.size() == 32) {
      RW_LOG_WARNING("A loaded gradient uses more then the max ", 32, " nodes.");
      break;
    }
    gradient.push_back({point.fTime, Color(point.rgba.r, point.rgba.g, point.rgba.b, point.rgba.a)});
  }
  // Null, a wrong type and an empty list all end here, so the result has at least two nodes:
  // opaque white at 0 and opaque black at 1.
  if (gradient.empty())
    gradient = {{0.0f, Color(1.0f, 1.0f, 1.0f, 1.0f)}, {1.0f, Color(0.0f, 0.0f, 0.0f, 1.0f)}};
  std::stable_sort(gradient.begin(), gradient.end(),
                   [](const GradientNode& a, const GradientNode& b) { return a.fTime < b.fTime; });
  return gradient;
}

// The table is keyed by name, so a value is found by going through it, and if two names share a
// value the first one is used. A value without a name gives the fallback or, when that is empty,
// the first name of the table, so a non-empty table yields a name from it or the fallback.
std::string enumName(const EnumNameTable& table, int32_t iValue, std::string_view fallback) {
  for (const auto& [sName, iEntry] : table)
    if (iEntry == iValue) return sName;
  if (!fallback.empty() || table.empty()) return std::string(fallback);
  return table.begin()->first;
}

// Enums are accepted by name; a number is refused even if it equals an entry's value. Both a
// refused value and an unknown name are logged and give the default, while an absent key gives it
// silently.
int32_t readEnum(const Json::Value& object, std::string_view key, const EnumNameTable& table,
                 int32_t iDefault) {
  const Json::Value& v = member(object, key);
  if (v.isNull()) return iDefault;
  if (!v.isString()) {
    refuseValue(key, "a name", v);
    return iDefault;
  }
  const auto it = table.find(v.asString());
  if (it != table.end()) return it->second;
  RW_LOG_WARNING("Particle system '", readingFile(), "': key '", key, "' names '", v.asString(),
                 "', which is none of its names; its default '", enumName(table, iDefault), "' is used");
  return iDefault;
}

void writeEnum(Json::Value& object, const char* szKey, const EnumNameTable& table, int32_t iValue) {
  object[szKey] = enumName(table, iValue);
}

// Removes the key at the default, so an object that already holds an older name does not keep it.
void writeEnumIfSet(Json::Value& object, const char* szKey, const EnumNameTable& table, int32_t iValue,
                    int32_t iDefault) {
  if (iValue == iDefault)
    object.removeMember(szKey);
  else
    writeEnum(object, szKey, table, iValue);
}

} // namespace ParticleForms
