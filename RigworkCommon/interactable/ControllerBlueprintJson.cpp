// The blueprint keys of switches, lights, springs and pistons. A blueprint is outside input: a
// value of the wrong type, or a negative one where a count or level is read, throws, which ends
// the import as invalid. Read on the host, the settings take effect at once (clamped as the
// settings message would be), and stay pending so that a client's window shows them.
#include "interactable/PartControllers.h"
#include "shape/ShapeManager.h"

#include <json/value.h>

#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <string>

namespace {

// An unsigned number as a byte: beyond 32 bits 255, else its low byte; missing gives the default.
uint8_t readUnsignedByte(const Json::Value& object, const char* szKey, uint8_t uDefault) {
  const Json::Value& v = object.isObject() ? object[szKey] : Json::Value::nullSingleton();
  if (v.isNull()) return uDefault;
  if (!v.isNumeric()) throw std::invalid_argument(std::string("\"") + szKey + "\" must be a number");
  const double d = v.asDouble();
  if (!(d >= 0.0)) throw std::invalid_argument(std::string("\"") + szKey + "\" must not be negative");
  if (d >= 4294967296.0) return 255;
  return uint8_t(uint32_t(d) & 0xFFu);
}

bool readBool(const Json::Value& object, const char* szKey, bool bDefault) {
  const Json::Value& v = object.isObject() ? object[szKey] : Json::Value::nullSingleton();
  if (v.isNull()) return bDefault;
  if (!v.isBool()) throw std::invalid_argument(std::string("\"") + szKey + "\" must be a boolean");
  return v.asBool();
}

uint8_t lastIndexOf(size_t uCount) { return uCount == 0 ? 0 : uint8_t(std::min<size_t>(uCount - 1, 0xFF)); }

} // namespace

void LeverController::writeJson(Json::Value& object) const { object["active"] = m_bActive; }

void LeverController::readJson(const Json::Value& object, uint16_t, int32_t) {
  const bool bActive = readBool(object, "active", false);
  if (bActive != m_bActive) m_bVisualsChanged = true;
  m_bActive = bActive;
}

void SpringController::writeJson(Json::Value& object) const {
  object["stiffnessLevel"] = int32_t(m_uStiffnessLevel);
}

void SpringController::readJson(const Json::Value& object, uint16_t, int32_t) {
  m_uPendingStiffnessLevel = readUnsignedByte(object, "stiffnessLevel", 2);
  m_uStiffnessLevel = std::min(m_uPendingStiffnessLevel, lastStiffnessLevel());
  m_bPendingSettings = true;
}

void PistonController::writeJson(Json::Value& object) const {
  object["length"] = int32_t(m_uRange);
  object["speed"] = int32_t(m_uSpeedLevel);
}

void PistonController::readJson(const Json::Value& object, uint16_t, int32_t) {
  m_uPendingRange = readUnsignedByte(object, "length", 0);
  m_uPendingSpeedLevel = std::min(readUnsignedByte(object, "speed", 0), lastIndexOf(m_vecSpeedLevels.size()));
  m_uRange = clampRange(m_uPendingRange);
  m_uSpeedLevel = clampSpeedLevel(m_uPendingSpeedLevel);
  m_bPendingRange = m_bPendingSpeed = true;
}
