#pragma once
// How each kind of value of a particle system file is stored under a key: numbers cut to five
// decimals, ranges, vectors, colours, names of enumerated settings, graphs and gradients. The
// writers replace what the key held; the readers also take the older forms (suffixed keys) and
// never fail: a missing key gives the default, and a value of the wrong type gives the default
// with a warning naming the file being read and the key. Main thread only.
#include "core/math/MathTypes.h"
#include "core/math/Vec3.h"
#include "effect/ParticleFileForms.h"

#include <json/value.h>

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

// A value varying over value +- delta (delta is the half width).
struct RangeValue {
  float fValue = 0.0f;
  float fDelta = 0.0f;
  friend bool operator==(const RangeValue&, const RangeValue&) = default;
};

// A point of a value curve; inside a document the values are normalised to 0..1 over the value
// range of the setting that owns the curve.
struct GraphNode {
  float fTime = 0.0f;
  float fValue = 0.0f;
  friend bool operator==(const GraphNode&, const GraphNode&) = default;
};

struct GradientNode {
  float fTime = 0.0f;
  Color color;
  friend bool operator==(const GradientNode&, const GradientNode&) = default;
};

// The names an enumerated setting is written with, ordered by name.
using EnumNameTable = std::map<std::string, int32_t, std::less<>>;

namespace ParticleForms {

// The file whose values are being read on this thread, named by the warnings; one at a time,
// restored when the scope ends.
class ReadingFile {
public:
  explicit ReadingFile(const std::string& sPath);
  ~ReadingFile();
  ReadingFile(const ReadingFile&) = delete;
  ReadingFile& operator=(const ReadingFile&) = delete;

private:
  const std::string* m_pBefore;
  ParticleFile::ReadingPath m_gamePath; // names the file in the lines of the shared value forms
};
// The file named by the warnings of this thread's reading (empty outside one).
const std::string& readingFile();
// Logs that the key's value was refused and its default taken: "Particle system '<file>': key
// '<key>' must be <wanted>, not <what it held>; its default is used".
void refuseValue(std::string_view key, std::string_view wanted, const Json::Value& value);

// The number a float is written as: the float's shortest decimal form cut to five decimals toward
// minus infinity, so that a value read from a file is written back as it was.
double cutToFiveDecimals(double fValue);
double cutFloat(float fValue);

// Compact one-line JSON text (numbers to fifteen digits, so a five-decimal number reads as written).
std::string compactJsonText(const Json::Value& value);

// Member access that treats anything but an object as an object without members.
const Json::Value& member(const Json::Value& object, std::string_view key);
bool hasMember(const Json::Value& object, std::string_view key);

// Plain value conversions of a member: numbers and truth values convert, null gives the
// default, other types give the default with a warning.
float readFloat(const Json::Value& object, std::string_view key, float fDefault);
// A number clamped to the signed 32-bit range and truncated.
int32_t readInt(const Json::Value& object, std::string_view key, int32_t iDefault);
bool readBool(const Json::Value& object, std::string_view key, bool bDefault);
// A count: a negative number takes the default with a warning.
int32_t readCount(const Json::Value& object, std::string_view key, int32_t iDefault);
// A value limited to iLow..iHigh (fLow..fHigh): one outside is brought to the nearer end with a
// warning.
int32_t readIntWithin(const Json::Value& object, std::string_view key, int32_t iDefault, int32_t iLow,
                      int32_t iHigh);
float readFloatWithin(const Json::Value& object, std::string_view key, float fDefault, float fLow,
                      float fHigh);
std::string readString(const Json::Value& object, std::string_view key, const std::string& sDefault = {});
// The same conversions of a bare value; the key only names it in the warning.
float toFloat(const Json::Value& value, std::string_view key, float fDefault);
int32_t toInt(const Json::Value& value, std::string_view key, int32_t iDefault);

// Writers.
void writeStringIfSet(Json::Value& object, const char* szKey, const std::string& sValue);
bool writeStringOr(Json::Value& object, const char* szKey, const std::string& sValue,
                   const std::string& sDefault);
bool writeBoolOr(Json::Value& object, const char* szKey, bool bValue, bool bDefault);
void writeIntOr(Json::Value& object, const char* szKey, int32_t iValue, int32_t iDefault);
bool writeFloatOr(Json::Value& object, const char* szKey, float fValue, float fDefault);
void writeFloat(Json::Value& object, const char* szKey, float fValue);
bool writeVec3Or(Json::Value& object, const char* szKey, const Vec3& value, const Vec3& fallback);
void writeVec2(Json::Value& object, const char* szKey, const Vec2& value);
void writeVec3(Json::Value& object, const char* szKey, const Vec3& value);
void writeIntPair(Json::Value& object, const char* szKey, int32_t iFirst, int32_t iSecond);
void writeIntTriple(Json::Value& object, const char* szKey, const Vec3i& value);
void writeColorArray(Json::Value& object, const char* szKey, const Color& color);
// A plain number when the delta is within float epsilon of 0 (uncut), else [value, delta]; a
// negative delta (an unordered range read from a file) as [min, max, 0].
void writeRange(Json::Value& object, const char* szKey, const RangeValue& range);
// One [time, value] pair per node, the value mapped back from 0..1 to fMin..fMax.
void writeGraph(Json::Value& object, const char* szKey, const std::vector<GraphNode>& graph, float fMin,
                float fMax);
// Sorts the nodes by time, then stores {"control_point": [[time, [r, g, b, a]], ...]} under the key.
void writeGradient(Json::Value& object, const char* szKey, std::vector<GradientNode>& gradient);
// The gradient's "control_point" list alone, into the given array value (sorted first).
Json::Value gradientPoints(std::vector<GradientNode>& gradient);

// Readers.
RangeValue readRange(const Json::Value& object, std::string_view key, float fDefault);
Vec3 readSize3(const Json::Value& object, std::string_view key);
Vec2 readSize2(const Json::Value& object, std::string_view key);
// Tiles: [rows, columns], or key_rows and key_columns (1 each when absent).
void readIntPair(const Json::Value& object, std::string_view key, int32_t& iFirst, int32_t& iSecond);
Vec3i readIntTriple(const Json::Value& object, std::string_view key, const Vec3i& fallback);
Vec3 readVec3Member(const Json::Value& object, std::string_view key, const Vec3& fallback);
std::string readStringOr(const Json::Value& object, std::string_view key, const std::string& sDefault);
Color readColor(const Json::Value& object, std::string_view key, const Color& fallback);
// A colour of a particle file, as the game reads it: missing components 0, a missing alpha 1.
Color readParticleColor(const Json::Value& object, std::string_view key, const Color& fallback);
// The nodes as the game reads them (a first node after time 0 gets a copy at time 0; a graph of one
// node or none stays so), at most 32; values normalised over [min(fMin, lowest), max(fMax,
// highest)]. When the nodes reach outside fMin..fMax the widened
// range is given back through the optional outputs, so that writing maps them back unchanged.
std::vector<GraphNode> readGraph(const Json::Value& object, std::string_view key, float fMin, float fMax,
                                 float* pLower = nullptr, float* pUpper = nullptr);
// The nodes as the game reads them (at most 32), for a graph whose value range is 0..1: values
// outside 0..1 are kept as they are, so that writing gives them back.
std::vector<GraphNode> readUnitGraph(const Json::Value& object, std::string_view key);
std::vector<GraphNode> readGraphNodes(const Json::Value& object, std::string_view key);
// The list of gradient points (a "control_point" value) as the game reads them (a point whose
// colour leaves out its alpha is opaque; a first point after time 0 gets a copy at time 0): at most
// 32, none becomes white at 0 and opaque black at 1, sorted by time.
std::vector<GradientNode> readGradientPoints(const Json::Value& points);

// Enumerations by name.
// The name of the value; the fallback when none matches; the table's first name when the
// fallback is empty.
std::string enumName(const EnumNameTable& table, int32_t iValue, std::string_view fallback = {});
// The member's name looked up exactly; a missing key gives the default; an unknown name or a
// value that is no name gives the default with a warning.
int32_t readEnum(const Json::Value& object, std::string_view key, const EnumNameTable& table,
                 int32_t iDefault);
void writeEnum(Json::Value& object, const char* szKey, const EnumNameTable& table, int32_t iValue);
void writeEnumIfSet(Json::Value& object, const char* szKey, const EnumNameTable& table, int32_t iValue,
                    int32_t iDefault);

} // namespace ParticleForms
