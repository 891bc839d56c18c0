#pragma once
// The value forms of particle system files and the values their missing keys take, as the game
// plays them. Every reader of those files goes through these (the particle system manager's and
// the particle editor's document), so that a file means one thing wherever it is opened. A value of
// the wrong type is logged naming the file being read on this thread and its key, and the default
// is taken. Any thread; the file named is per thread.
#include "effect/ParticleDefinition.h"
#include "effect/ParticleNameTables.h"

#include <json/value.h>

#include <cstdint>
#include <string>

namespace ParticleFile {

// The file named by this thread's lines about wrong values while the scope lasts.
class ReadingPath {
public:
  explicit ReadingPath(const std::string& sPath);
  ~ReadingPath();
  ReadingPath(const ReadingPath&) = delete;
  ReadingPath& operator=(const ReadingPath&) = delete;

private:
  const std::string* m_pBefore;
};
const std::string& readingPath();

// What a missing key means: the values the game plays (the editor's new emitters start from its own
// values, written into the file).
namespace Defaults {
inline constexpr int32_t kMaxParticles = 1;
inline constexpr float kEmissionRate = 1.0f;
inline constexpr float kDuration = 0.0f;
inline constexpr bool kKeepLocal = false;
inline constexpr const char* kDirectionType = "constant";
inline constexpr int32_t kDirectionTypeUnknown = 0; // a name outside the set
inline constexpr const char* kSceneBlend = "addative";
inline constexpr int32_t kSceneBlendUnknown = 1;
inline constexpr float kGlowStrength = 0.0f;
inline constexpr float kShapeDimension = 0.0f; // radii, angles, heights and box sides
inline constexpr float kMeshDepth = 0.0f;
inline constexpr float kCutoffLength = 1.0f;
inline constexpr float kCutoffFade = 0.0f;
inline constexpr float kAnimatorFps = 0.0f;
} // namespace Defaults

const Json::Value& member(const Json::Value& object, const char* szKey);
bool has(const Json::Value& object, const char* szKey);
// Logs "Particle system '<file>': key '<key>' must be <wanted>, not <type>; its default is used".
void refuseValue(const char* szKey, const char* szWanted, const Json::Value& value);

// Numbers and truth values convert into each other; a number past the float range is clamped to it.
float toFloat(const Json::Value& value, float fDefault);
float number(const Json::Value& object, const char* szKey, float fDefault);
// Through a double clamped to the signed 32-bit range.
int32_t toInteger(const Json::Value& value, int32_t iDefault);
int32_t integer(const Json::Value& object, const char* szKey, int32_t iDefault);
bool boolean(const Json::Value& object, const char* szKey, bool bDefault);
std::string text(const Json::Value& object, const char* szKey, const std::string& sDefault = {});
// The name's number in the table; the default name when the key is missing, iFallback for a name
// outside the table.
int32_t named(const Json::Value& object, const char* szKey, const ParticleNames::Table& table,
              const char* szDefault, int32_t iFallback);

// A range in both its forms: min and max as the runtime draws from, and the centre and half width
// that an editor shows, each exact for the file's own form (a number, [centre, deviation], [min,
// max, ...], or the key with "_min" and "_max" appended). fHalfWidth is negative for an unordered
// [min, max, ...].
struct RangeForm {
  ParticleRange range;
  float fCentre = 0.0f;
  float fHalfWidth = 0.0f;
};
RangeForm rangeForm(const Json::Value& object, const std::string& sKey, float fDefault);
inline ParticleRange range(const Json::Value& object, const std::string& sKey, float fDefault) {
  return rangeForm(object, sKey, fDefault).range;
}
// The birth size of an emitter, before the system's scale: "size" (every side), else "size_min" and
// "size_max", else the "width", "height" and "depth" ranges.
struct SizeForm {
  RangeForm width, height, depth;
};
SizeForm sizeForm(const Json::Value& emitter);

Vec3 vec3(const Json::Value& object, const char* szKey, const Vec3& fallback);
// [r, g, b], [r, g, b, a] or {"r", "g", "b", "a"}: missing components 0, a missing alpha 1; null
// gives the fallback, any other value opaque black.
Vec4 colour(const Json::Value& value, const Vec4& fallback);
// Points [time, value] or {"time", "scale"}; null entries are (0, 0), others skipped; a first point
// after time 0 gets a copy at time 0 in front.
ParticleGraph graph(const Json::Value& points);
// Points [time, colour] or {"time", "color"}, the colour as above (an opaque point unless it says
// otherwise); null entries are points of zeros; the same time-0 rule.
ParticleGradient gradient(const Json::Value& points);

// An affector object's "enabled" (true when missing): a disabled one plays nothing.
inline bool affectorEnabled(const Json::Value& affector) { return boolean(affector, "enabled", true); }
// The texture animator's mode: "texture_start_random" true picks a random still frame (2), else
// "mode" by name.
int32_t animatorMode(const Json::Value& affector);

} // namespace ParticleFile
