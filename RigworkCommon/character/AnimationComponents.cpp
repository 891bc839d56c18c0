#include "character/AnimationComponents.h"

#include "core/Log.h"
#include "core/Util.h"

#include <json/value.h>

namespace {

void readNames(const Json::Value& list, std::vector<std::string>& out) {
  if (list.isString()) out.push_back(list.asString());
  if (!list.isArray()) return;
  for (const Json::Value& v : list) {
    if (v.isString())
      out.push_back(v.asString());
    else if (v.isObject() && v["name"].isString())
      out.push_back(v["name"].asString());
  }
}

} // namespace

void CharacterMovementEffects::load(const std::string& sPath) {
  m_arrStateEffects = {};
  m_arrEventEffects = {};
  if (sPath.empty()) return;
  Json::Value doc;
  if (!loadJsonFile(sPath, doc) || !doc.isObject()) return;
  for (size_t i = 0; i < 5; ++i) {
    const Json::Value& state = doc[kStateNames[i]];
    if (!state.isObject()) continue;
    readNames(state["sustainedEffects"], m_arrStateEffects[i].m_vecSustainedEffects);
    readNames(state["frameEffects"], m_arrStateEffects[i].m_vecFrameEffects);
  }
  for (size_t i = 0; i < 4; ++i)
    if (doc[kEventNames[i]].isString()) m_arrEventEffects[i] = doc[kEventNames[i]].asString();
}
