#include "interactable/PartControllers.h"

#include "body/Joint.h"
#include "core/Log.h"
#include "interactable/PartJson.h"

#include <json/value.h>

#include <algorithm>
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
  m_sEffectName = definition["effect"].isString() ? definition["effect"].asString() : "Suspension - Level 1";
  if (auto pJoint = std::dynamic_pointer_cast<SpringJoint>(getHostJoint())) pJoint->setEffect(m_sEffectName);
  return true;
}

bool PistonController::loadDefinition(const Json::Value& definition) {
  if (!definition.isNull() && !definition.isObject()) return false;
  static const Json::Value kNone;
  const Json::Value& levels = definition.isObject() ? definition["speedLevels"] : kNone;
  if (!levels.isNull() && !levels.isArray()) return false;
  if (levels.size() >= 255) {
    RW_LOG_ERROR("Speed level list max size: ", 255);
    return false;
  }
  // The range travels in a byte: no piston is longer than its steps can say.
  m_iLength = int32_t(std::clamp<uint32_t>(PartJson::readUInt(definition, "length", 16), 1, 255));
  const float fForce = PartJson::readFloat(definition, "force", 100000.0f);
  m_fForce = fForce >= 0.0f ? fForce : 100000.0f;
  m_iDefaultRange = int32_t(std::min<uint32_t>(PartJson::readUInt(definition, "defaultRange", 3), 256));
  m_uRange = uint8_t(std::min<uint32_t>(uint32_t(m_iLength - 1), uint32_t(m_iDefaultRange) - 1u));
  m_vecSpeedLevels.clear();
  for (const Json::Value& level : levels)
    m_vecSpeedLevels.push_back(std::max(0.0f, PartJson::readFloat(level, "speed", 1.0f)));
  if (m_vecSpeedLevels.size() < 2) {
    m_vecSpeedLevels.push_back(1.0f);
    m_vecSpeedLevels.push_back(2.0f);
  }
  m_iDefaultSpeedLevel =
      int32_t(std::min<uint32_t>(PartJson::readUInt(definition, "defaultSpeedLevel", 0), 255));
  m_uSpeedLevel = uint8_t(std::min<size_t>(size_t(m_iDefaultSpeedLevel), m_vecSpeedLevels.size() - 1));
  m_uPendingRange = m_uRange;
  m_uPendingSpeedLevel = m_uSpeedLevel;
  m_sEffectName = definition.isObject() && definition["effect"].isString() ? definition["effect"].asString()
                                                                           : std::string("Piston - Default");
  if (auto pJoint = std::dynamic_pointer_cast<PistonJoint>(getHostJoint())) {
    pJoint->setLength(uint32_t(m_iLength));
    pJoint->setForce(m_fForce);
    pJoint->setEffect(m_sEffectName);
  }
  return true;
}
