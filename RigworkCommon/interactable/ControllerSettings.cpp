// The settings records of the part controllers: what a client's part window (or a blueprint read
// on a client) sends to the host, and how the host puts it in force. Every value a client sends is
// bounded here to what the part can use, and a record is read whole before anything changes.
#include "core/net/SharedCore.h"
#include "interactable/PartControllers.h"

#include "character/Character.h"
#include "character/CharacterManager.h"
#include "core/Log.h"
#include "core/io/BitStream.h"
#include "gameplay/Player.h"
#include "gameplay/PlayerManager.h"

#include <json/value.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

namespace {

// The last index of a list of n entries as the byte a record carries (0 for an empty list).
uint8_t lastIndex(size_t uCount) { return uCount == 0 ? 0 : uint8_t(std::min<size_t>(uCount - 1, 0xFF)); }

// Definition lists hold at most 254 entries: their indices travel as one byte.
constexpr size_t kMaxDefinitionList = 255;

const Json::Value kNull;

float readFloat(const Json::Value& object, const char* szKey, float fDefault) {
  const Json::Value& v = object[szKey];
  // A finite double beyond the float range would become infinite.
  return v.isNumeric() && std::fabs(v.asDouble()) <= double(FLT_MAX) ? v.asFloat() : fDefault;
}

} // namespace

// ---- engines ----

bool MotorController::loadDefinition(const Json::Value& definition) {
  if (!definition.isNull() && !definition.isObject()) return false;
  m_vecGears.clear();
  m_sEffectName = definition.isObject() && definition["effect"].isString()
                      ? definition["effect"].asString()
                      : std::string("GasEngine - Level 1");
  const Json::Value& gears = definition.isObject() ? definition["gears"] : kNull;
  if (gears.isNull()) return true;
  if (!gears.isArray()) return false;
  if (gears.size() >= kMaxDefinitionList) {
    RW_LOG_ERROR("Gear list max size: ", kMaxDefinitionList);
    return false;
  }
  for (const Json::Value& gear : gears) {
    if (!gear.isObject()) return false;
    Gear entry;
    entry.fVelocity = readFloat(gear, "velocity", 0.0f) * 0.0055555557f * 3.1415927f;
    entry.fPower = readFloat(gear, "power", 0.0f);
    m_vecGears.push_back(entry);
  }
  return true;
}

bool MotorController::takeGear(uint8_t uGear) {
  // An engine without gears stays in gear 0: there is no gear beyond the list to be in.
  const uint8_t uNew = std::min(uGear, lastIndex(m_vecGears.size()));
  const bool bChanged = uNew != m_uGear;
  if (bChanged) m_bVisualsChanged = true;
  m_uGear = m_uPendingGear = uNew;
  return bChanged;
}

bool MotorController::readSettings(BitStream& stream, uint64_t) {
  uint8_t uGear = 0;
  if (!stream.Read(uGear)) return false;
  takeGear(uGear);
  setChanged();
  return true;
}

// ---- seats ----

void SteeringController::writeSettings(BitStream& stream) const {
  const bool bSeatRequest = m_seat.m_iPendingUserId > 0;
  m_steering.writeSettings(stream, bSeatRequest);
  if (bSeatRequest) stream.Write(m_seat.m_iPendingUserId);
}

bool SteeringController::readSettings(BitStream& stream, uint64_t uSender) {
  // The record is read whole (the steering part, then the seat request) before it is applied.
  const uint32_t uStart = stream.GetReadOffset();
  bool bSeatRequest = false;
  SteeringComponent probe;
  if (!probe.readSettings(stream, false, bSeatRequest)) return false;
  int32_t iCharacterId = 0;
  if (bSeatRequest && !stream.Read(iCharacterId)) return false;
  const uint32_t uEnd = stream.GetReadOffset();
  if (bSeatRequest && m_seat.applyRequest(iCharacterId, uSender)) setChanged();
  // The keys in force are the seated driver's: anybody else's are read and dropped.
  std::shared_ptr<Player> pPlayer =
      g_rigworkPlayerManager ? g_rigworkPlayerManager->findPlayerByUserId(uSender) : nullptr;
  const int32_t iDriver = getSeatedCharacterId();
  const bool bFromDriver = iDriver > 0 && pPlayer && pPlayer->m_iCharacterId == iDriver;
  stream.SetReadOffset(uStart);
  m_steering.readSettings(stream, bFromDriver, bSeatRequest);
  stream.SetReadOffset(uEnd);
  if (iDriver <= 0) m_steering.m_uSteeringFlags = m_steering.m_uInputFlags = 0;
  return true;
}

// ---- switch and button ----

bool LeverController::readSettings(BitStream&, uint64_t) {
  toggleTo(!isActive());
  setChanged();
  return true;
}

bool ButtonController::readSettings(BitStream& stream, uint64_t) {
  bool bRelease = false;
  if (!stream.ReadBit(bRelease)) return false;
  if (isActive())
    toggleTo(false);
  else if (!bRelease)
    toggleTo(true);
  else
    return true; // a release of a button that is up changes nothing
  setChanged();
  return true;
}

// ---- horn and tone generator ----

// ---- springs and pistons ----

uint8_t SpringController::lastStiffnessLevel() const { return lastIndex(m_vecStiffnessLevels.size()); }

bool SpringController::readSettings(BitStream& stream, uint64_t) {
  uint8_t uLevel = 0;
  if (!stream.Read(uLevel)) return false;
  m_uStiffnessLevel = std::min(uLevel, lastStiffnessLevel());
  applyStiffness();
  setChanged();
  return true;
}

uint8_t PistonController::clampRange(uint8_t uRange) const {
  // The piston extends to its range step plus two cells, which its length must hold.
  return uint8_t(std::clamp<int32_t>(uRange, 0, std::clamp<int32_t>(m_iLength - 1, 0, 254)));
}

uint8_t PistonController::clampSpeedLevel(uint8_t uLevel) const {
  return std::min(uLevel, lastIndex(m_vecSpeedLevels.size()));
}

void PistonController::writeSettings(BitStream& stream) const {
  stream.Write(m_bPendingRange ? m_uPendingRange : uint8_t(255));
  stream.Write(m_bPendingSpeed ? m_uPendingSpeedLevel : uint8_t(255));
}

bool PistonController::readSettings(BitStream& stream, uint64_t uSender) {
  uint8_t uRange = 0, uSpeed = 0;
  if (!stream.Read(uRange) || !stream.Read(uSpeed)) return false;
  const uint8_t uOldRange = m_uRange, uOldSpeed = m_uSpeedLevel;
  if (uRange != 255) m_uRange = m_uPendingRange = clampRange(uRange);
  if (uSpeed != 255) m_uSpeedLevel = m_uPendingSpeedLevel = clampSpeedLevel(uSpeed);
  // The host's own player already sees what it chose.
  if (uSender != g_localUserId) echoToWindow(uOldRange, uOldSpeed);
  setChanged();
  return true;
}

// ---- thrusters ----

bool ThrusterController::loadDefinition(const Json::Value& definition) {
  if (!definition.isNull() && !definition.isObject()) return false;
  m_vecLevels.clear();
  const Json::Value& levels = definition.isObject() ? definition["levels"] : kNull;
  if (!levels.isNull() && !levels.isArray()) return false;
  if (levels.size() >= kMaxDefinitionList) {
    RW_LOG_ERROR("Thruster level list max size: ", kMaxDefinitionList);
    return false;
  }
  for (const Json::Value& level : levels) {
    if (!level.isObject()) return false;
    m_vecLevels.push_back(
        {readFloat(level, "averageForce", 7500.0f), readFloat(level, "forceVariation", 200.0f)});
  }
  m_vecLevels.shrink_to_fit();
  m_uLevel = uint8_t(m_vecLevels.size() / 2);
  if (m_uLevel >= m_vecLevels.size()) {
    RW_LOG_ERROR("Thruster invalid 'levels' json");
    return false;
  }
  m_currentLevel = m_vecLevels[m_uLevel];
  const Json::Value& effect = definition.isObject() ? definition["effect"] : kNull;
  m_strEffectName = effect.isString() ? effect.asString() : std::string("Thruster - Level 1");
  return true;
}

bool ThrusterController::readSettings(BitStream& stream, uint64_t) {
  uint8_t uLevel = 0;
  if (!stream.Read(uLevel)) return false;
  if (!m_vecLevels.empty()) m_uLevel = std::min(uLevel, getMaxLevel());
  setChanged();
  return true;
}

// ---- sequences ----

void SequenceSettings::write(BitStream& stream) const {
  stream.Write(uPlayMode);
  stream.Write(fTimePerFrame);
  // The counts and lengths travel as bytes: rows and values past 255 are not sent.
  auto writeRows = [&](const std::map<int32_t, std::vector<int32_t>>& rows) {
    uint32_t uRow = 0;
    for (auto it = rows.begin(); it != rows.end() && uRow < 255; ++it, ++uRow) {
      stream.Write(it->first);
      const uint8_t uCount = uint8_t(std::min<size_t>(it->second.size(), kMaxRowValues));
      stream.Write(uCount);
      for (uint32_t i = 0; i < uCount; ++i)
        stream.Write(it->second[i]);
    }
  };
  stream.Write(uint8_t(std::min<size_t>(mapBearingRows.size(), 255)));
  stream.Write(uint8_t(std::min<size_t>(mapPistonRows.size(), 255)));
  writeRows(mapBearingRows);
  writeRows(mapPistonRows);
}

bool SequenceSettings::read(BitStream& stream, SequenceSettings& out) {
  uint8_t uBearings = 0, uPistons = 0;
  if (!stream.Read(out.uPlayMode) || !stream.Read(out.fTimePerFrame) || !stream.Read(uBearings) ||
      !stream.Read(uPistons))
    return false;
  auto readRows = [&](uint8_t uRows, std::map<int32_t, std::vector<int32_t>>& rows) {
    for (uint32_t r = 0; r < uRows; ++r) {
      int32_t iId = 0;
      uint8_t uCount = 0;
      if (!stream.Read(iId) || !stream.Read(uCount)) return false;
      std::vector<int32_t>& values = rows[iId];
      values.assign(uCount, 0);
      for (int32_t& iValue : values)
        if (!stream.Read(iValue)) return false;
    }
    return true;
  };
  return readRows(uBearings, out.mapBearingRows) && readRows(uPistons, out.mapPistonRows);
}

bool SequenceController::readSettings(BitStream& stream, uint64_t uSender) {
  SequenceSettings received;
  if (!SequenceSettings::read(stream, received)) return false;
  const float fOldTimePerFrame = m_settings.fTimePerFrame;
  applyReceivedSettings(received);
  refreshWindowAfterSettings(fOldTimePerFrame, uSender);
  return true;
}

void SequenceController::applyReceivedSettings(const SequenceSettings& received) {
  m_settings.uPlayMode = std::min(received.uPlayMode, kMaxPlayMode);
  // Frames are timed by this value and speeds divided by it: it stays a positive time.
  m_settings.fTimePerFrame = std::isfinite(received.fTimePerFrame)
                                 ? std::clamp(received.fTimePerFrame, kMinTimePerFrame, kMaxTimePerFrame)
                                 : m_settings.fTimePerFrame;
  // Rows are kept only for what the sequence is linked to, so a client cannot grow the settings
  // without bound by naming ids that drive nothing.
  for (const auto& [iId, values] : received.mapBearingRows)
    if (isChildJoint(uint32_t(iId))) m_settings.mapBearingRows[iId] = values;
  for (const auto& [iId, values] : received.mapPistonRows)
    if (isChild(uint32_t(iId))) m_settings.mapPistonRows[iId] = values;
  std::erase_if(m_settings.mapBearingRows,
                [&](const auto& row) { return !isChildJoint(uint32_t(row.first)); });
  std::erase_if(m_settings.mapPistonRows, [&](const auto& row) { return !isChild(uint32_t(row.first)); });
  applySettings(m_settings);
  setChanged();
}

void SequenceController::applySettings(const SequenceSettings& settings) {
  m_fTimePerFrame = settings.fTimePerFrame;
  m_uPlayMode = settings.uPlayMode;
  int32_t iCount = 1;
  for (auto& [uJointId, entry] : m_mapJointEntries) {
    auto it = settings.mapBearingRows.find(int32_t(uJointId));
    if (it == settings.mapBearingRows.end()) continue;
    const std::vector<int32_t>& row = it->second;
    entry.iStartAngle = 0;
    entry.iEndAngle = 0;
    int32_t iLength = 0;
    for (size_t i = 0; i < row.size() && i < SequenceJointEntry::kFrameCount; ++i) {
      const int32_t iStep = row[i];
      // Degrees summed in 64 bits and kept within the 32-bit angle.
      entry.iEndAngle = int32_t(std::clamp<int64_t>(int64_t(entry.iEndAngle) + iStep, INT32_MIN, INT32_MAX));
      entry.arrFrames[i].iAngle = entry.iEndAngle;
      entry.arrFrames[i].fSpeed =
          iStep == 0 ? 6.2831855f : std::fabs(float(iStep) * 0.017453294f / settings.fTimePerFrame);
      if (iStep != 0) iLength = int32_t(i) + 1;
    }
    if (!row.empty()) entry.iStartAngle = row[0];
    iCount = std::max(iCount, iLength);
  }
  for (auto& [uControllerId, entry] : m_mapControllerEntries) {
    auto it = settings.mapPistonRows.find(int32_t(uControllerId));
    if (it == settings.mapPistonRows.end()) continue;
    const std::vector<int32_t>& row = it->second;
    int32_t iLength = 0, iPrevious = -1;
    for (size_t i = 0; i < row.size() && i < SequenceControllerEntry::kFrameCount; ++i) {
      entry.arrSettings[i] = row[i];
      if (row[i] != iPrevious) iLength = int32_t(i) + 1;
      iPrevious = row[i];
    }
    if (!row.empty()) entry.iFirstSetting = row[0];
    iCount = std::max(iCount, iLength);
  }
  m_iFrameCount = iCount;
}

// ---- radio, logic gate, timer, particle preview ----

bool LogicController::readSettings(BitStream& stream, uint64_t) {
  uint8_t uMode = 0;
  if (!stream.Read(uMode)) return false;
  uMode = std::min(uMode, kMaxMode);
  m_uPendingMode = uMode;
  if (uMode != m_uMode) {
    m_uMode = uMode;
    m_bVisualsChanged = true;
    setChanged();
  }
  return true;
}

void TimerController::writeSettings(BitStream& stream) const {
  stream.WriteBool(m_bSecondsPending);
  stream.WriteBool(m_bTicksPending);
  if (m_bSecondsPending) stream.Write(m_uPendingSeconds);
  if (m_bTicksPending) stream.Write(m_uPendingTicks);
}

bool TimerController::readSettings(BitStream& stream, uint64_t) {
  bool bSeconds = false, bTicks = false;
  uint8_t uSeconds = m_uSeconds, uTicks = m_uTicks;
  if (!stream.ReadBit(bSeconds) || !stream.ReadBit(bTicks)) return false;
  if (bSeconds && !stream.Read(uSeconds)) return false;
  if (bTicks && !stream.Read(uTicks)) return false;
  // The delay indexes the line: seconds x 40 + ticks stays within its 2432 positions.
  uSeconds = std::min(uSeconds, kMaxSeconds);
  uTicks = std::min(uTicks, kMaxTicks);
  if (bSeconds) m_uPendingSeconds = uSeconds;
  if (bTicks) m_uPendingTicks = uTicks;
  if (uSeconds != m_uSeconds || uTicks != m_uTicks) {
    m_uSeconds = uSeconds;
    m_uTicks = uTicks;
    clearLine();
    m_bNextActive = false;
    setActive(false);
  }
  setChanged();
  return true;
}

bool ParticlePreviewController::readSettings(BitStream& stream, uint64_t) {
  uint16_t uLength = 0;
  if (!stream.Read(uLength)) return false;
  stream.AlignReadToByteBoundary();
  if (uint64_t(uLength) * 8 > stream.GetNumberOfUnreadBits()) return false;
  std::string sName(uLength, '\0');
  if (uLength && !stream.ReadAlignedBytes(sName.data(), uLength)) return false;
  // A name ends at its first zero byte and holds at most 255 bytes.
  takeActiveEffect(effectName(std::move(sName)));
  setChanged();
  return true;
}
