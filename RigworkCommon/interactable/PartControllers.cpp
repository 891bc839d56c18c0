#include "interactable/PartControllers.h"

#include <json/value.h>

#include <cmath>

bool ControllerBase::loadDefinition(const Json::Value& definition) {
  return definition.isNull() || definition.isObject();
}

namespace {

bool readLevels(const Json::Value& list, const char* szKey, std::vector<float>& out) {
  if (!list.isArray()) return false;
  out.clear();
  for (const Json::Value& level : list) {
    if (!level.isObject() || !level[szKey].isNumeric() || !std::isfinite(level[szKey].asDouble()))
      return false;
    out.push_back(level[szKey].asFloat());
  }
  return !out.empty();
}

int32_t readInt(const Json::Value& v, int32_t iDefault) {
  return v.isNumeric() && std::isfinite(v.asDouble()) ? int32_t(v.asDouble()) : iDefault;
}

} // namespace

bool SpringController::loadDefinition(const Json::Value& definition) {
  if (!definition.isObject() || !readLevels(definition["stiffnessLevels"], "stiffness", m_vecStiffnessLevels))
    return false;
  m_iLength = readInt(definition["length"], 1);
  m_iDefaultStiffnessLevel = readInt(definition["defaultStiffnessLevel"], 0);
  return true;
}

bool PistonController::loadDefinition(const Json::Value& definition) {
  if (!definition.isObject() || !readLevels(definition["speedLevels"], "speed", m_vecSpeedLevels))
    return false;
  m_iLength = readInt(definition["length"], 1);
  m_iDefaultRange = readInt(definition["defaultRange"], 1);
  m_iDefaultSpeedLevel = readInt(definition["defaultSpeedLevel"], 0);
  m_fForce = definition["force"].isNumeric() ? definition["force"].asFloat() : 0.0f;
  return true;
}
