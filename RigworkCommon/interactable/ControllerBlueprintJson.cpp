// The blueprint keys of switches, lights, springs, pistons and sequences. A blueprint is outside input: a
// value of the wrong type, or a negative one where a count or level is read, throws, which ends
// the import as invalid. Read on the host, the settings take effect at once (clamped as the
// settings message would be), and stay pending so that a client's window shows them.
#include "body/Joint.h"
#include "core/Assert.h"
#include "core/Log.h"
#include "interactable/PartControllers.h"
#include "shape/ShapeManager.h"

#include <json/value.h>

#include <algorithm>
#include <cmath>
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

// A boolean, or a number that is true when not zero (as blueprints of older writers hold them).
bool readBool(const Json::Value& object, const char* szKey, bool bDefault) {
  const Json::Value& v = object.isObject() ? object[szKey] : Json::Value::nullSingleton();
  if (v.isNull()) return bDefault;
  if (v.isBool()) return v.asBool();
  if (v.isNumeric()) return v.asDouble() != 0.0;
  throw std::invalid_argument(std::string("\"") + szKey + "\" must be a boolean");
}

uint8_t lastIndexOf(size_t uCount) { return uCount == 0 ? 0 : uint8_t(std::min<size_t>(uCount - 1, 0xFF)); }

} // namespace

void LeverController::writeJson(Json::Value& object) const { object["active"] = isActive(); }

void LeverController::readJson(const Json::Value& object, uint16_t, int32_t,
                               const BlueprintConnections& connections) {
  const bool bActive = readBool(object, "active", false);
  if (bActive != isActive()) m_bVisualsChanged = true;
  assignActive(bActive);
}

void SpringController::writeJson(Json::Value& object) const {
  object["stiffnessLevel"] = int32_t(m_uStiffnessLevel);
}

void SpringController::readJson(const Json::Value& object, uint16_t, int32_t,
                                const BlueprintConnections& connections) {
  m_uPendingStiffnessLevel = readUnsignedByte(object, "stiffnessLevel", 2);
  m_uStiffnessLevel = std::min(m_uPendingStiffnessLevel, lastStiffnessLevel());
  applyStiffness();
  m_bPendingSettings = true;
}

void PistonController::writeJson(Json::Value& object) const {
  object["length"] = int32_t(m_uRange);
  object["speed"] = int32_t(m_uSpeedLevel);
}

void PistonController::readJson(const Json::Value& object, uint16_t, int32_t,
                                const BlueprintConnections& connections) {
  m_uPendingRange = readUnsignedByte(object, "length", 0);
  m_uPendingSpeedLevel = std::min(readUnsignedByte(object, "speed", 0), lastIndexOf(m_vecSpeedLevels.size()));
  m_uRange = clampRange(m_uPendingRange);
  m_uSpeedLevel = clampSpeedLevel(m_uPendingSpeedLevel);
  m_bPendingRange = m_bPendingSpeed = true;
  // Sent like a slider's choice, once the echo timers ran out.
  m_fRangeEchoTimer = m_fSpeedEchoTimer = kEchoSeconds;
}

// ---- sequences ----

namespace {

// A whole number clamped to the 32-bit range (fractions cut off); missing gives the default.
int32_t readClampedInt(const Json::Value& object, const char* szKey, int32_t iDefault) {
  const Json::Value& v = object.isObject() ? object[szKey] : Json::Value::nullSingleton();
  if (v.isNull()) return iDefault;
  if (!v.isNumeric() || v.isBool())
    throw std::invalid_argument(std::string("\"") + szKey + "\" must be a number");
  const double d = v.asDouble();
  if (std::isnan(d)) return iDefault;
  return int32_t(std::clamp(d, -2147483648.0, 2147483647.0));
}

const Json::Value& arrayOf(const Json::Value& object, const char* szKey) {
  const Json::Value& v = object.isObject() ? object[szKey] : Json::Value::nullSingleton();
  if (!v.isNull() && !v.isArray())
    throw std::invalid_argument(std::string("\"") + szKey + "\" must be an array");
  return v;
}

} // namespace

void SequenceController::writeJson(Json::Value& object) const {
  object["playMode"] = int32_t(m_uPlayMode);
  object["timePerFrame"] = double(m_fTimePerFrame);
  // Element i of each link list (which the writer filled with the links) carries the i-th entry.
  Json::ArrayIndex i = 0;
  for (const auto& [uJointId, entry] : m_mapJointEntries) {
    Json::Value& joint = object["joints"][i++];
    joint["id"] = int32_t(uJointId);
    joint["startAngle"] = entry.iStartAngle;
    joint["endAngle"] = entry.iEndAngle;
    joint["index"] = entry.iIndex;
    joint["reverse"] = entry.bReverse;
    Json::Value frames(Json::arrayValue);
    for (int32_t iStep : getJointSettingsRow(uJointId)) {
      Json::Value frame(Json::objectValue);
      frame["targetAngle"] = iStep;
      frames.append(frame);
    }
    joint["frames"] = frames;
  }
  i = 0;
  for (const auto& [uControllerId, entry] : m_mapControllerEntries) {
    Json::Value& controller = object["controllers"][i++];
    controller["id"] = int32_t(uControllerId);
    controller["index"] = entry.iIndex;
    Json::Value frames(Json::arrayValue);
    for (int32_t iSetting : entry.arrSettings) {
      Json::Value frame(Json::objectValue);
      frame["setting"] = iSetting;
      frames.append(frame);
    }
    controller["frames"] = frames;
  }
}

void SequenceController::readJson(const Json::Value& object, uint16_t, int32_t,
                                  const BlueprintConnections& connections) {
  SequenceSettings settings;
  settings.uPlayMode = readUnsignedByte(object, "playMode", 0);
  const Json::Value& time = object.isObject() ? object["timePerFrame"] : Json::Value::nullSingleton();
  if (!time.isNull() && (!time.isNumeric() || time.isBool()))
    throw std::invalid_argument("\"timePerFrame\" must be a number");
  const double dTime = time.isNull() ? 0.0 : time.asDouble();
  settings.fTimePerFrame = dTime >= 0.0001 ? float(std::min(dTime, 3.0e38)) : 0.0001f;
  // Elements name their links by the blueprint's ids, which the import's maps turn into the joints
  // and controllers it made. An element whose id names nothing the import made, or something this
  // sequence is not linked to (its link was refused), is reported and skipped.
  const Json::Value& joints = arrayOf(object, "joints");
  for (const Json::Value& joint : joints) {
    const int32_t iId = readClampedInt(joint, "id", -1);
    if (iId == -1) RW_ASSERT_TEXT("SequenceController connected to non existing joint");
    auto itJoint = connections.mapIdToJoint.find(iId);
    if (itJoint == connections.mapIdToJoint.end() || !itJoint->second) {
      RW_ASSERT_TEXT("Missing joint!");
      continue;
    }
    const uint32_t uJointId = itJoint->second->getId();
    auto itEntry = m_mapJointEntries.find(uJointId);
    if (itEntry == m_mapJointEntries.end()) {
      RW_LOG_ERROR("Sequence ", getId(), ": blueprint row of joint ", iId,
                   " that is not linked to it; not read");
      continue;
    }
    SequenceJointEntry& entry = itEntry->second;
    entry.iStartAngle = readClampedInt(joint, "startAngle", 0);
    entry.iEndAngle = readClampedInt(joint, "endAngle", 0);
    entry.iIndex = readClampedInt(joint, "index", 0);
    entry.bReverse = readBool(joint, "reverse", false);
    std::vector<int32_t>& row = settings.mapBearingRows[int32_t(uJointId)];
    row.clear();
    const Json::Value& frames = arrayOf(joint, "frames");
    for (Json::ArrayIndex j = 0; j < frames.size() && j < SequenceSettings::kMaxRowValues; ++j) {
      const int32_t iAngle = readClampedInt(frames[j], "targetAngle", 0);
      if (j < SequenceJointEntry::kFrameCount) entry.arrFrames[j].iAngle = iAngle;
      row.push_back(iAngle);
    }
  }
  const Json::Value& controllers = arrayOf(object, "controllers");
  for (const Json::Value& controller : controllers) {
    const int32_t iId = readClampedInt(controller, "id", -1);
    if (iId == -1) RW_ASSERT_TEXT("SequenceController connected to non existing controller");
    auto itController = connections.mapIdToController.find(iId);
    if (itController == connections.mapIdToController.end() || !itController->second) {
      RW_ASSERT_TEXT("Missing controller!");
      continue;
    }
    const uint32_t uControllerId = itController->second->getId();
    auto itEntry = m_mapControllerEntries.find(uControllerId);
    if (itEntry == m_mapControllerEntries.end()) {
      RW_LOG_ERROR("Sequence ", getId(), ": blueprint row of controller ", iId,
                   " that is not linked to it; not read");
      continue;
    }
    SequenceControllerEntry& entry = itEntry->second;
    entry.iIndex = readClampedInt(controller, "index", 0);
    std::vector<int32_t>& row = settings.mapPistonRows[int32_t(uControllerId)];
    row.clear();
    const Json::Value& frames = arrayOf(controller, "frames");
    for (Json::ArrayIndex j = 0; j < frames.size() && j < SequenceSettings::kMaxRowValues; ++j) {
      const int32_t iSetting = readClampedInt(frames[j], "setting", 0);
      if (j < SequenceControllerEntry::kFrameCount) entry.arrSettings[j] = iSetting;
      row.push_back(iSetting);
    }
  }
  m_settings = std::move(settings);
  m_bSettingsPending = true;
}
