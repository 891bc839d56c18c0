/*
 * Converts the settings of each effect kind to JSON and back, and creates effects by kind name.
 * Copy and paste use the same pair of methods: copySettings stores the result of writeJson in the
 * kind's slot, and pasteSettings hands that slot to readJson. Where both methods name a fallback
 * for a setting, it is the same value, so the two must be changed together. One index from 0 to 8
 * ties the kind names, the clipboard slots and the table of makers to each other, so their order
 * must agree.
 */
#include "Sparkbench/SparkbenchEffects.h"

#include "core/Log.h"

#include <algorithm>
#include <array>
#include <cmath>

using namespace ParticleForms;

// The position of a name is the kind's index: it selects the clipboard slot and the maker. Names
// are matched exactly, so "color" does not find "Color".
const char* const kEffectKindNames[9] = {
    "TextureAnimator",      "Color", "Scale", "Velocity", "Cutoff", "RotationBySpeed", "RotationOverTime",
    "LifeTimeOverDuration", "Pose"};

namespace {

// The array is built on first use, so it is ready even for a caller that runs during static
// initialisation. Its nine values start as null, which is what makes canPasteSettings false before
// the first copy.
std::array<Json::Value, 9>& clipboards() {
  static std::array<Json::Value, 9> s_clipboards;
  return s_clipboards;
}

// An object member of an effect (anything else reads as an object without members).
const Json::Value& objectOf(const Json::Value& value) {
  return value.isObject() ? value : Json::Value::nullSingleton();
}

// An empty object or array counts as nothing to paste, but a plain value counts as content even
// when it is 0 or false.
bool notEmpty(const Json::Value& v) {
  if (v.isNull()) return false;
  if (v.isArray() || v.isObject()) return !v.empty();
  return true;
}

// Leaves out a range that is 1 with no spread, which is what readRange falls back to for both
// callers. The tolerance loses tiny differences: 1.00005 with a delta of 0 is not written and
// reads back as 1.
void writeRangeOr(Json::Value& object, const char* szKey, const RangeValue& range) {
  if (std::fabs(range.fValue - 1.0f) <= 0.0001f && std::fabs(range.fDelta) <= 0.0001f)
    object.removeMember(szKey);
  else
    writeRange(object, szKey, range);
}

template <size_t kKind> struct Clipboard {
  static Json::Value& value() { return clipboards()[kKind]; }
};

} // namespace

Json::Value& effectClipboard(std::string_view kindName) {
  for (size_t i = 0; i < 9; ++i)
    if (kindName == kEffectKindNames[i]) return clipboards()[i];
  static Json::Value s_none;
  // Cleared on each call, because the caller gets a writable reference and an earlier caller may
  // have stored something in it.
  s_none = Json::Value();
  return s_none;
}

// Pasting replaces the settings rather than merging them: a member missing from the clipboard is
// read as its fallback, not left at the effect's present value. The guid is not among the values
// readJson sets, so the effect keeps its identity.
#define SPARKBENCH_EFFECT_CLIPBOARD(Class, kKind)                                                            \
  void Class::copySettings() { Clipboard<kKind>::value() = writeJson(); }                                    \
  bool Class::canPasteSettings() { return notEmpty(Clipboard<kKind>::value()); }                             \
  void Class::pasteSettings() {                                                                              \
    if (canPasteSettings()) readJson(Clipboard<kKind>::value());                                             \
  }

// Each number must be the kind's position in kEffectKindNames, or effectClipboard would show
// another kind's slot. Two classes with one number would overwrite each other's copies.
SPARKBENCH_EFFECT_CLIPBOARD(SparkbenchAnimatorEffect, 0)
SPARKBENCH_EFFECT_CLIPBOARD(SparkbenchColorEffect, 1)
SPARKBENCH_EFFECT_CLIPBOARD(SparkbenchScaleEffect, 2)
SPARKBENCH_EFFECT_CLIPBOARD(SparkbenchVelocityEffect, 3)
SPARKBENCH_EFFECT_CLIPBOARD(SparkbenchCutoffEffect, 4)
SPARKBENCH_EFFECT_CLIPBOARD(SparkbenchRotationBySpeedEffect, 5)
SPARKBENCH_EFFECT_CLIPBOARD(SparkbenchRotationOverTimeEffect, 6)
SPARKBENCH_EFFECT_CLIPBOARD(SparkbenchLifeTimeOverDurationEffect, 7)
SPARKBENCH_EFFECT_CLIPBOARD(SparkbenchPoseEffect, 8)
#undef SPARKBENCH_EFFECT_CLIPBOARD

void SparkbenchAnimatorEffect::readJson(const Json::Value& value) {
  const Json::Value& o = objectOf(value);
  // "texture_start_random" picks the random still frame, as the game reads it.
  mode = ParticleFile::animatorMode(o);
  animation = readEnum(o, "animation", ParticleEnums::kTextureSheetLayout, 0);
  fps = readInt(o, "fps", int32_t(ParticleFile::Defaults::kAnimatorFps));
  repeat = readBool(o, "repeat", false);
  start_texture_coords_range = readInt(o, "start_texture_coords_range", 0);
  end_texture_coords_range = readInt(o, "end_texture_coords_range", 0);
  use_graph = readBool(o, "use_graph", false);
  graph = readUnitGraph(o, "graph");
}

Json::Value SparkbenchAnimatorEffect::writeJson() {
  Json::Value o(Json::objectValue);
  writeEnumIfSet(o, "mode", ParticleEnums::kTextureAnimationMode, mode, 0);
  writeEnum(o, "animation", ParticleEnums::kTextureSheetLayout, animation);
  o["fps"] = fps;
  writeBoolOr(o, "repeat", repeat, false);
  writeIntOr(o, "start_texture_coords_range", start_texture_coords_range, 0);
  writeIntOr(o, "end_texture_coords_range", end_texture_coords_range, 0);
  // In mode 2 neither the flag nor the curve is written, so use_graph reads back as false. In the
  // other modes the curve is written only while the flag is on, so a curve that is switched off is
  // not kept in the file or the clipboard.
  if (mode != 2) {
    writeBoolOr(o, "use_graph", use_graph, false);
    if (use_graph) writeGraph(o, "graph", graph, 0.0f, 1.0f);
  }
  return o;
}

void SparkbenchColorEffect::readJson(const Json::Value& value) {
  gradient = readGradientPoints(member(objectOf(value), "control_point"));
}

Json::Value SparkbenchColorEffect::writeJson() {
  Json::Value o(Json::objectValue);
  // Assigned even for an empty gradient, so a copied colour effect is never an empty object and
  // can always be pasted.
  o["control_point"] = gradientPoints(gradient);
  return o;
}

void SparkbenchScaleEffect::readJson(const Json::Value& value) {
  const Json::Value& o = objectOf(value);
  // The range must be known before the curve is read, since the nodes are normalised over it: with
  // 0 to 10, a node at 5 is held as 0.5.
  base_scale = readFloat(o, "base_scale", 0.0f);
  max_scale = readFloat(o, "max_scale", 10.0f);
  repeat = readBool(o, "repeat", false);
  time = readFloat(o, "time", 1.0f);
  // Nodes beyond the range widen it, so that the curve is written back as it was read.
  graph = readGraph(o, "control_point", base_scale, max_scale, &base_scale, &max_scale);
  axis = readEnum(o, "axis", ParticleEnums::kScaleAxis, 3);
}

Json::Value SparkbenchScaleEffect::writeJson() {
  Json::Value o(Json::objectValue);
  // The same range that normalised the nodes scales them back, so 0.5 over 0 to 10 is written as
  // 5.
  writeGraph(o, "control_point", graph, base_scale, max_scale);
  writeEnumIfSet(o, "axis", ParticleEnums::kScaleAxis, axis, 3);
  writeFloatOr(o, "base_scale", base_scale, 0.0f);
  writeFloatOr(o, "max_scale", max_scale, 10.0f);
  writeBoolOr(o, "repeat", repeat, false);
  writeFloatOr(o, "time", time, 1.0f);
  return o;
}

void SparkbenchPoseEffect::readJson(const Json::Value& value) {
  const Json::Value& o = objectOf(value);
  index = readIntWithin(o, "index", 0, 0, 2);
  repeat = readBool(o, "repeat", false);
  time = readFloat(o, "time", 1.0f);
  // This curve has the fixed range 0 to 1, so there are no limits to read first or to widen.
  graph = readUnitGraph(o, "graph");
}

Json::Value SparkbenchPoseEffect::writeJson() {
  Json::Value o(Json::objectValue);
  writeIntOr(o, "index", index, 0);
  writeGraph(o, "graph", graph, 0.0f, 1.0f);
  writeBoolOr(o, "repeat", repeat, false);
  writeFloatOr(o, "time", time, 1.0f);
  return o;
}

void SparkbenchVelocityEffect::readJson(const Json::Value& value) {
  const Json::Value& o = objectOf(value);
  // Base and max are the curve's range here and may be widened by readGraph, so both are read
  // before it.
  base = readFloat(o, "base", 0.0f);
  max = readFloat(o, "max", 10.0f);
  local = readBool(o, "local", true);
  graph = readGraph(o, "control_point", base, max, &base, &max);
  axis = readEnum(o, "axis", ParticleEnums::kEffectAxis, 3);
  repeat_over_time = readBool(o, "repeat_over_time", false);
  repeat_time = readFloat(o, "repeat_time", 1.0f);
}

Json::Value SparkbenchVelocityEffect::writeJson() {
  Json::Value o(Json::objectValue);
  writeFloatOr(o, "base", base, 0.0f);
  writeFloatOr(o, "max", max, 10.0f);
  writeBoolOr(o, "local", local, true);
  writeGraph(o, "control_point", graph, base, max);
  writeEnumIfSet(o, "axis", ParticleEnums::kEffectAxis, axis, 3);
  writeBoolOr(o, "repeat_over_time", repeat_over_time, false);
  writeFloatOr(o, "repeat_time", repeat_time, 1.0f);
  return o;
}

void SparkbenchCutoffEffect::readJson(const Json::Value& value) {
  const Json::Value& o = objectOf(value);
  graph = readUnitGraph(o, "control_point");
  length = readFloat(o, "length", ParticleFile::Defaults::kCutoffLength);
  fade = readFloat(o, "fade", ParticleFile::Defaults::kCutoffFade);
  repeat = readBool(o, "repeat", false);
  time = readFloat(o, "time", 1.0f);
}

Json::Value SparkbenchCutoffEffect::writeJson() {
  Json::Value o(Json::objectValue);
  writeGraph(o, "control_point", graph, 0.0f, 1.0f);
  // Length and fade are written without a fallback, unlike the time below.
  writeFloat(o, "length", length);
  writeFloat(o, "fade", fade);
  writeBoolOr(o, "repeat", repeat, false);
  writeFloatOr(o, "time", time, 1.0f);
  return o;
}

void SparkbenchRotationBySpeedEffect::readJson(const Json::Value& value) {
  const Json::Value& o = objectOf(value);
  speed = readFloat(o, "speed", 0.0f);
  const Json::Value& range = member(o, "range");
  // A null range is accepted, because writeJson leaves it null when both bounds are close to zero.
  if (!range.isNull() && !range.isObject()) refuseValue("range", "an object", range);
  range_max = readFloat(range, "max", 0.0f);
  range_min = readFloat(range, "min", 0.0f);
}

Json::Value SparkbenchRotationBySpeedEffect::writeJson() {
  Json::Value o(Json::objectValue);
  writeFloatOr(o, "speed", speed, 0.0f);
  // This access creates the member at once, so "range" is present even if neither bound is written
  // below.
  Json::Value& range = o["range"];
  if (std::fabs(range_min) > 0.0001f) writeFloat(range, "min", range_min);
  if (std::fabs(range_max) > 0.0001f) writeFloat(range, "max", range_max);
  return o;
}

void SparkbenchRotationOverTimeEffect::readJson(const Json::Value& value) {
  const Json::Value& o = objectOf(value);
  // Min and max are the limits of the curve, by default 0 to 360, so a node at 90 is held as 0.25
  // and written back as 90.
  min = readFloat(o, "min", 0.0f);
  max = readFloat(o, "max", 360.0f);
  local = readBool(o, "local", true);
  graph = readGraph(o, "control_point", min, max, &min, &max);
  axis = readEnum(o, "axis", ParticleEnums::kEffectAxis, 3);
  repeat_over_time = readBool(o, "repeat_over_time", false);
  repeat_time = readFloat(o, "repeat_time", 1.0f);
}

Json::Value SparkbenchRotationOverTimeEffect::writeJson() {
  Json::Value o(Json::objectValue);
  writeFloatOr(o, "min", min, 0.0f);
  writeFloatOr(o, "max", max, 360.0f);
  writeBoolOr(o, "local", local, true);
  writeGraph(o, "control_point", graph, min, max);
  writeEnumIfSet(o, "axis", ParticleEnums::kEffectAxis, axis, 3);
  writeBoolOr(o, "repeat_over_time", repeat_over_time, false);
  writeFloatOr(o, "repeat_time", repeat_time, 1.0f);
  return o;
}

void SparkbenchLifeTimeOverDurationEffect::readJson(const Json::Value& value) {
  const Json::Value& o = objectOf(value);
  // Unlike in the rotation effect, min and max are settings of their own, each a value with a
  // delta, and do not scale the curve, which stays within 0 to 1.
  min = readRange(o, "min", 1.0f);
  max = readRange(o, "max", 1.0f);
  graph = readUnitGraph(o, "control_point");
}

Json::Value SparkbenchLifeTimeOverDurationEffect::writeJson() {
  Json::Value o(Json::objectValue);
  writeRangeOr(o, "min", min);
  writeRangeOr(o, "max", max);
  writeGraph(o, "control_point", graph, 0.0f, 1.0f);
  return o;
}

namespace {
template <class T> std::unique_ptr<SparkbenchEffect> allocate() {
  // The nothrow form gives null when the object's memory cannot be had, so the failure is logged
  // here and the caller receives an empty pointer.
  std::unique_ptr<SparkbenchEffect> p(new (std::nothrow) T());
  if (!p) RW_LOG_ERROR("Single memory allocation failed (", sizeof(T), " bytes)");
  return p;
}
} // namespace

std::unique_ptr<SparkbenchEffect> newAnimatorEffect() { return allocate<SparkbenchAnimatorEffect>(); }
std::unique_ptr<SparkbenchEffect> newColorEffect() { return allocate<SparkbenchColorEffect>(); }
std::unique_ptr<SparkbenchEffect> newScaleEffect() { return allocate<SparkbenchScaleEffect>(); }
std::unique_ptr<SparkbenchEffect> newVelocityEffect() { return allocate<SparkbenchVelocityEffect>(); }
std::unique_ptr<SparkbenchEffect> newCutoffEffect() { return allocate<SparkbenchCutoffEffect>(); }
std::unique_ptr<SparkbenchEffect> newRotationBySpeedEffect() {
  return allocate<SparkbenchRotationBySpeedEffect>();
}
std::unique_ptr<SparkbenchEffect> newRotationOverTimeEffect() {
  return allocate<SparkbenchRotationOverTimeEffect>();
}
std::unique_ptr<SparkbenchEffect> newLifeTimeOverDurationEffect() {
  return allocate<SparkbenchLifeTimeOverDurationEffect>();
}
std::unique_ptr<SparkbenchEffect> newPoseEffect() { return allocate<SparkbenchPoseEffect>(); }

// Gives null both for an unknown name and for a failed allocation; only the latter is logged. A
// new effect holds its class's initial values, not the JSON fallbacks: a velocity effect starts
// with max 0 and local false, and gets 10 and true only once readJson has run on an object without
// those members.
std::unique_ptr<SparkbenchEffect> createEffect(std::string_view kindName) {
  using Maker = std::unique_ptr<SparkbenchEffect> (*)();
  // The order must follow kEffectKindNames, since the index of the matching name picks the maker;
  // a kind inserted in only one of the two would create the wrong class.
  static constexpr Maker kMakers[9] = {newAnimatorEffect,
                                       newColorEffect,
                                       newScaleEffect,
                                       newVelocityEffect,
                                       newCutoffEffect,
                                       newRotationBySpeedEffect,
                                       newRotationOverTimeEffect,
                                       newLifeTimeOverDurationEffect,
                                       newPoseEffect};
  for (size_t i = 0; i < 9; ++i)
    if (kindName == kEffectKindNames[i]) return kMakers[i]();
  return nullptr;
}
