#pragma once
// The records an effect definition file turns into: the definition with its parameters, parameter
// curves, distances, instance limit and parts (particle systems, audio events, lights, camera
// shakes, renderables, texts, camera tracks and script events) with their conditions.
#include "core/math/Easing.h"
#include "core/math/MathTypes.h"
#include "effect/ParamValue.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

enum class EffectPartType : uint32_t {
  Particle = 0,
  Audio = 1,
  PointLight = 2,
  SpotLight = 3,
  AmbientLight = 4,
  CameraShake = 5,
  Renderable = 6,
  ShapeRenderable = 7,
  CustomizationRenderable = 8,
  CameraTrack = 9,
  Text = 10,
  LuaEvent = 11,
  None = 12,
};

enum class EffectComparison : uint32_t { Greater = 0, Less = 1, Equal = 2, NotEqual = 3 };

struct EffectCondition;
using EffectConditionMap = std::map<uint64_t, std::vector<EffectCondition>>;

struct EffectCondition {
  EffectComparison eComparison = EffectComparison::Equal;
  std::vector<ParamValue> vecValues;
  std::vector<std::string> vecNames;
  EffectConditionMap mapNested;
};

struct CameraTrackTangent {
  Vec3 position{0.0f};
  Quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
};

struct CameraTrackKey {
  Easing::Function easing = Easing::getFunction("");
  float fDuration = 1.0f;
  bool bJumpCut = false;
  bool bOverrideFOV = false;
  float fFOV = 60.0f;
  Vec3 position{0.0f};
  Quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
  std::vector<CameraTrackTangent> vecTangents;
};

// A parameter curve: keys in ascending time with their values and easings.
struct TimeValue {
  std::vector<float> m_vecTimes;
  std::vector<ParamValue> m_vecValues;
  std::vector<Easing::Function> m_vecEasings;
  ParamValue m_defaultValue;
  float m_fLoopTime = 0.0f;

  // Inserts a key in time order; a key at a time already held is dropped (the first stays).
  void addKey(float fTime, const ParamValue& value, Easing::Function easing);
  // The value at t (a curve has two keys at least).
  ParamValue evaluate(float t) const;
};

struct EffectPartDefinition {
  EffectPartType eType = EffectPartType::None;
  std::vector<std::string> vecNames;
  uint32_t uSelectedName = 0; // which name an activated part uses
  Vec3 offset{0.0f};
  Quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
  float fDelay = 0.0f;
  float m_fDuration = -1.0f;
  bool bAttached = true;
  std::vector<uint64_t> vecParameterHashes;
  std::vector<std::string> vecParameterNames;
  EffectConditionMap mapConditions;
  std::vector<CameraTrackKey> vecCameraKeys;
  std::string sEventName;
};

struct EffectDefinition {
  std::string sName;
  std::string sPath;
  ParamMap mapParameters;
  std::map<uint64_t, TimeValue> mapCurves;
  std::vector<EffectPartDefinition> vecParts;
  uint32_t uMaxInstances = 16384;
  float fStartDistance = 0.0f;
  float fStopDistance = 0.0f;
  // Counts the times the set file was read again with this effect changed: an effect made from an
  // older revision is out of date.
  uint32_t uRevision = 0;
};

// The blend of a and b with weight w, in a's type (Vec4 and Color give Vec4); logs "Unimplemeted
// blending" and gives a for a type that does not blend.
ParamValue blendParamValues(const ParamValue& a, const ParamValue& b, float w);

// The name a part uses: names[selected], replaced through its conditions on the parameters.
std::string effectPartName(const EffectPartDefinition& part, const ParamMap& parameters);
