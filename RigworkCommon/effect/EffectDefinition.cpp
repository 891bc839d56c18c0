/*
 * Evaluates parameter curves over time and works out which name an effect part uses under the
 * current parameters. addKey() keeps three parallel arrays sorted, and evaluate() relies on that
 * order for its binary search before handing the two neighbouring keys to blendParamValues().
 * effectPartName() starts from the part's selected name and lets resolveName() replace it through
 * nested conditions, each tested by conditionHolds().
 */
#include "effect/EffectDefinition.h"

#include "core/Assert.h"
#include "core/Log.h"

#include <algorithm>
#include <cmath>

// The new key goes to the back and is swapped forward past later ones, in all three arrays alike
// so that index i stays one key: adding 1 to times {0, 2} takes one swap.
void TimeValue::addKey(float fTime, const ParamValue& value, Easing::Function easing) {
  m_vecTimes.push_back(fTime);
  m_vecValues.push_back(value);
  m_vecEasings.push_back(easing);
  size_t i = m_vecTimes.size() - 1;
  while (i > 0 && m_vecTimes[i - 1] > m_vecTimes[i]) {
    std::swap(m_vecTimes[i - 1], m_vecTimes[i]);
    std::swap(m_vecValues[i - 1], m_vecValues[i]);
    std::swap(m_vecEasings[i - 1], m_vecEasings[i]);
    --i;
  }
  // A second key at a time already held goes again: the key read first stays.
  if (i > 0 && m_vecTimes[i - 1] == m_vecTimes[i]) {
    m_vecTimes.erase(m_vecTimes.begin() + long(i));
    m_vecValues.erase(m_vecValues.begin() + long(i));
    m_vecEasings.erase(m_vecEasings.begin() + long(i));
  }
}

ParamValue TimeValue::evaluate(float t) const {
  const size_t n = m_vecTimes.size();
  if (n < 2) {
    RW_ASSERT_TEXT("m_vecTimes.size() >= 2");
    return n == 1 && t >= m_vecTimes[0] ? m_vecValues[0] : m_defaultValue;
  }
  // A loop time near zero means no looping. With a loop time of 4, t = 9.5 is read at 1.5.
  if (m_fLoopTime > 1.1920929e-7f) t = std::fmod(t, m_fLoopTime);
  // Searches segments, not keys: segment i covers times[i] up to but excluding times[i + 1]. The
  // indices are signed because hi falls to -1 when t lies before the first key.
  int64_t lo = 0, hi = int64_t(n) - 2;
  while (lo <= hi) {
    const int64_t mid = lo + (hi - lo) / 2;
    if (t < m_vecTimes[size_t(mid)] || t >= m_vecTimes[size_t(mid) + 1]) {
      if (t > m_vecTimes[size_t(mid)])
        lo = mid + 1;
      else
        hi = mid - 1;
      continue;
    }
    const size_t i = size_t(mid);
    const float f = (t - m_vecTimes[i]) / (m_vecTimes[i + 1] - m_vecTimes[i]);
    if (f > 0.0f) return blendParamValues(m_vecValues[i], m_vecValues[i + 1], m_vecEasings[i](f));
    return m_vecValues[i];
  }
  // Past the last key its value holds; before the first the default applies.
  return t >= m_vecTimes[n - 1] ? m_vecValues[n - 1] : m_defaultValue;
}

// Components that b cannot supply count as zero: Float 2 against a Vec3 at weight 0.25 gives 1.5.
ParamValue blendParamValues(const ParamValue& a, const ParamValue& b, float w) {
  auto lerp = [w](float x, float y) { return x * (1.0f - w) + y * w; };
  const ParamType eB = b.getType();
  const bool bB4 = eB == ParamType::Vec4 || eB == ParamType::Color;
  switch (a.getType()) {
  case ParamType::Float:
    return ParamValue::makeFloat(lerp(a.asFloat(), eB == ParamType::Float ? b.asFloat() : 0.0f));
  case ParamType::Vec2: {
    const Vec2 va = a.asVec2(Vec2(0.0f));
    Vec2 vb(0.0f);
    if (eB == ParamType::Vec2) vb = b.asVec2(vb);
    if (eB == ParamType::Vec3 || bB4) vb = Vec2(b.asVec3(Vec3(0.0f)));
    return ParamValue::makeVec2(Vec2(lerp(va.x, vb.x), lerp(va.y, vb.y)));
  }
  case ParamType::Vec3: {
    const Vec3 va = a.asVec3(Vec3(0.0f));
    const Vec3 vb = eB == ParamType::Vec3 || bB4 ? b.asVec3(Vec3(0.0f)) : Vec3(0.0f);
    return ParamValue::makeVec3(va * (1.0f - w) + vb * w);
  }
  case ParamType::Vec4:
  case ParamType::Color: {
    const Vec4 va = a.asVec4(Vec4(0.0f));
    const Vec4 vb = bB4 ? b.asVec4(Vec4(0.0f)) : Vec4(0.0f);
    return ParamValue::makeVec4(va * (1.0f - w) + vb * w);
  }
  default:
    RW_LOG_ERROR("Unimplemeted blending");
    return a;
  }
}

namespace {

// A parameter that is not set arrives as type None. Greater and Less need floats on both sides and
// read the first listed value only; an empty value list never holds.
bool conditionHolds(const EffectCondition& condition, const ParamValue& value) {
  switch (condition.eComparison) {
  case EffectComparison::Greater:
  case EffectComparison::Less: {
    if (value.getType() != ParamType::Float || condition.vecValues.empty() ||
        condition.vecValues[0].getType() != ParamType::Float)
      return false;
    const float f = value.asFloat(), c = condition.vecValues[0].asFloat();
    return condition.eComparison == EffectComparison::Greater ? f > c : f < c;
  }
  case EffectComparison::Equal:
    return std::any_of(condition.vecValues.begin(), condition.vecValues.end(), [&](const ParamValue& v) {
      return value.getType() != ParamType::None && value.equals(v);
    });
  case EffectComparison::NotEqual:
    return std::any_of(condition.vecValues.begin(), condition.vecValues.end(), [&](const ParamValue& v) {
      return value.getType() == ParamType::None || !value.equals(v);
    });
  }
  RW_ASSERT_TEXT("Unimplemented parameter condition");
  return false;
}

std::string resolveName(std::string sName, const EffectConditionMap& conditions, const ParamMap& parameters,
                        int iDepth) {
  // Conditions nest as deep as their file; a bound keeps a hostile file from exhausting the stack.
  if (iDepth > 32) return sName;
  for (const auto& [uParameter, vecConditions] : conditions) {
    auto it = parameters.find(uParameter);
    const ParamValue none;
    const ParamValue& value = it == parameters.end() ? none : it->second;
    for (const EffectCondition& condition : vecConditions) {
      // Later conditions that hold replace the name found so far, so the last one wins, in
      // ascending order of parameter hash and then list order.
      if (!conditionHolds(condition, value)) continue;
      sName = resolveName(condition.vecNames.empty() ? std::string() : condition.vecNames[0],
                          condition.mapNested, parameters, iDepth + 1);
    }
  }
  return sName;
}

} // namespace

std::string effectPartName(const EffectPartDefinition& part, const ParamMap& parameters) {
  if (part.uSelectedName >= part.vecNames.size()) return {};
  return resolveName(part.vecNames[part.uSelectedName], part.mapConditions, parameters, 0);
}
