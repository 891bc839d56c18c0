/*
 * Turns a part's JSON definition into the starting state of its spring or piston controller and
 * passes that state to the hosting joint. A definition or level list of the wrong type, or a list
 * that is too long, is refused before a member is written, so a false return leaves the controller
 * as it was. Level lists are filled before the level indices, since each index is cut to its list.
 */
#include "interactable/PartControllers.h"

#include "body/Joint.h"
#include "core/Assert.h"
#include "core/Log.h"
#include "interactable/PartJson.h"

#include <json/value.h>

#include <algorithm>
#include <cmath>

bool ControllerBase::loadDefinition(const Json::Value& definition) {
  return definition.isNull() || definition.isObject();
}

bool SpringController::loadDefinition(const Json::Value& definition) {
  // Null when the host joint is no SpringJoint; the settings are then kept in the controller alone
  // and the joint calls are skipped.
  std::shared_ptr<SpringJoint> pJoint = std::dynamic_pointer_cast<SpringJoint>(getHostJoint());
  if (!getHostJoint()) RW_ASSERT_TEXT("m_hostJoint");
  if (!definition.isNull() && !definition.isObject()) return false;
  static const Json::Value kNone;
  const Json::Value& levels = definition.isObject() ? definition["stiffnessLevels"] : kNone;
  if (!levels.isNull() && !levels.isArray()) {
    RW_LOG_ERROR("Spring 'stiffnessLevels' is not a list");
    return false;
  }
  // At most 254 entries pass, so the last index, 253, survives the cast to uint8_t below.
  if (levels.size() >= 255) {
    RW_LOG_ERROR("Stifness level list max size: ", 255);
    return false;
  }
  // A spring's length travels in 16 bits where the creation keeps it.
  m_iLength = int32_t(std::clamp<uint32_t>(PartJson::readUInt(definition, "length", 2), 1, 65535));
  if (pJoint) pJoint->setSpringLength(uint32_t(m_iLength));
  m_vecStiffnessLevels.clear();
  // A stiffness that is no number reads as missing; a spring does not push back below 0.
  for (const Json::Value& level : levels)
    m_vecStiffnessLevels.push_back(std::max(0.0f, PartJson::readFloat(level, "stiffness", 20000.0f)));
  // Keeps the list from being empty, which the size() - 1 below relies on.
  if (m_vecStiffnessLevels.empty()) m_vecStiffnessLevels.push_back(20000.0f);
  uint32_t uLevel = PartJson::readUInt(definition, "defaultStiffnessLevel", 0);
  // A default past the end falls back to the last entry: with 3 levels, 5 becomes 2.
  if (uLevel >= m_vecStiffnessLevels.size()) {
    RW_ASSERT_TEXT("uStiffnessLevel >= 0 && uStiffnessLevel < m_vecStiffnessLevelValues.size()");
    uLevel = uint32_t(m_vecStiffnessLevels.size() - 1);
  }
  m_iDefaultStiffnessLevel = int32_t(uLevel);
  m_uStiffnessLevel = m_uPendingStiffnessLevel = uint8_t(uLevel);
  applyStiffness();
  m_sEffectName = definition.isObject() && definition["effect"].isString()
                      ? definition["effect"].asString()
                      : std::string("Suspension - Level 1");
  if (pJoint) pJoint->createEffect(m_sEffectName);
  return true;
}

// Cuts the current level to lastStiffnessLevel() before indexing with it. An empty list has no
// stiffness to pass on, so nothing changes then.
void SpringController::applyStiffness() {
  if (m_vecStiffnessLevels.empty()) return;
  m_uStiffnessLevel = std::min(m_uStiffnessLevel, lastStiffnessLevel());
  if (auto pJoint = std::dynamic_pointer_cast<SpringJoint>(getHostJoint()))
    pJoint->setStiffness(m_vecStiffnessLevels[m_uStiffnessLevel]);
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
  // A negative force gives the default, whereas a negative speed below becomes 0.
  m_fForce = fForce >= 0.0f ? fForce : 100000.0f;
  m_iDefaultRange = int32_t(std::min<uint32_t>(PartJson::readUInt(definition, "defaultRange", 3), 256));
  // The range in use counts from 0: length 16 with defaultRange 3 gives min(15, 2) = 2, and length
  // 2 gives min(1, 2) = 1.
  m_uRange = uint8_t(std::min<uint32_t>(uint32_t(m_iLength - 1), uint32_t(m_iDefaultRange) - 1u));
  m_vecSpeedLevels.clear();
  for (const Json::Value& level : levels)
    m_vecSpeedLevels.push_back(std::max(0.0f, PartJson::readFloat(level, "speed", 1.0f)));
  // Adds to what is there: {5} becomes {5, 1, 2} and an empty list {1, 2}.
  if (m_vecSpeedLevels.size() < 2) {
    m_vecSpeedLevels.push_back(1.0f);
    m_vecSpeedLevels.push_back(2.0f);
  }
  m_iDefaultSpeedLevel =
      int32_t(std::min<uint32_t>(PartJson::readUInt(definition, "defaultSpeedLevel", 0), 255));
  // The default keeps its defined number, up to 255; the level in use is cut to the list, so a
  // default of 9 with 2 levels runs at 1.
  m_uSpeedLevel = uint8_t(std::min<size_t>(size_t(m_iDefaultSpeedLevel), m_vecSpeedLevels.size() - 1));
  m_uPendingRange = m_uRange;
  m_uPendingSpeedLevel = m_uSpeedLevel;
  m_sEffectName = definition.isObject() && definition["effect"].isString() ? definition["effect"].asString()
                                                                           : std::string("Piston - Default");
  if (auto pJoint = std::dynamic_pointer_cast<PistonJoint>(getHostJoint())) {
    pJoint->setLength(uint32_t(m_iLength));
    pJoint->setForce(m_fForce);
    pJoint->createEffect(m_sEffectName);
  }
  return true;
}
