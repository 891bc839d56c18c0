#pragma once
// The controllers of joint parts: the suspension spring and the piston.
#include "core/io/BitStream.h"
#include "interactable/ControllerBase.h"
#include "shape/ControllerKind.h"

#include <json/value.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class Character;
class Effect;

class SpringController : public ControllerBase {
public:
  explicit SpringController(uint32_t uId) : ControllerBase(uId, ControllerType_Spring) {}
  void writeJson(Json::Value& object) const override;
  void readJson(const Json::Value& object, uint16_t uWorldId, int32_t iVersion,
                const BlueprintConnections& connections) override;
  bool loadDefinition(const Json::Value& definition) override;
  // One byte, the stiffness level; the host keeps it within the level list.
  bool hasSettingsChanged() const override { return m_bPendingSettings; }
  void clearSettingsChanged() override { m_bPendingSettings = false; }
  void writeSettings(BitStream& stream) const override { stream.Write(m_uPendingStiffnessLevel); }
  // The suspension's window (the engine window's layout): title, interaction hint, the level
  // slider and the part's icon. False when no window opened.
  bool onInteract(const std::shared_ptr<Character>& pCharacter) override;
  // The level slider: each step is sent with the next settings flush; the window does not follow
  // later changes.
  void onSettingSlider(uint32_t uPosition) {
    m_uPendingStiffnessLevel = uint8_t(std::min<uint32_t>(uPosition, 255));
    m_bPendingSettings = true;
  }
  bool readSettings(BitStream& stream, uint64_t uSender) override;
  uint8_t lastStiffnessLevel() const;
  // The host joint's stiffness becomes the current level's (a level past the list is held to the
  // last one first); the joint rebuilds its spring when the value changed.
  void applyStiffness();
  std::vector<float> m_vecStiffnessLevels;
  std::string m_sEffectName; // the joint's, played while it moves
  int32_t m_iDefaultStiffnessLevel = 0;
  int32_t m_iLength = 1;
  uint8_t m_uStiffnessLevel = 0;
  uint8_t m_uPendingStiffnessLevel = 0;
  bool m_bPendingSettings = false;

protected:
  SpringController(uint32_t uId, int32_t iType) : ControllerBase(uId, iType) {}
  void writeClassState(BitStream& stream, bool bToDatabase, bool bIsCreate) const override;
  void readClassState(BitStream& stream, bool bFromDatabase) override;
};

class PistonController : public ControllerBase {
public:
  explicit PistonController(uint32_t uId) : ControllerBase(uId, ControllerType_Piston) {
    m_uMaxParentCount = 1;
  }
  ~PistonController() override;
  uint32_t getConnectionTypeIn() const override { return ConnectionType::Logic | ConnectionType::Piston; }
  uint32_t getColorNormal() const override { return 0xFFE44C10u; }
  uint32_t getColorHighlight() const override { return 0xFFEE5C23u; }
  void writeJson(Json::Value& object) const override;
  void readJson(const Json::Value& object, uint16_t uWorldId, int32_t iVersion,
                const BlueprintConnections& connections) override;
  bool loadDefinition(const Json::Value& definition) override;
  // Two bytes, the range step and the speed level; 255 leaves that one as it is. The host keeps
  // the range within the piston's length and the level within the level list. A choice leaves
  // once the window's echo timers ran out, so a dragged slider sends its resting place.
  bool hasSettingsChanged() const override {
    return (m_bPendingRange || m_bPendingSpeed) && m_fRangeEchoTimer == 0.0f && m_fSpeedEchoTimer == 0.0f;
  }
  void clearSettingsChanged() override { m_bPendingRange = m_bPendingSpeed = false; }
  void writeSettings(BitStream& stream) const override;
  bool readSettings(BitStream& stream, uint64_t uSender) override;
  uint8_t clampRange(uint8_t uRange) const;
  uint8_t clampSpeedLevel(uint8_t uLevel) const;
  uint8_t m_uPendingRange = 0;
  uint8_t m_uPendingSpeedLevel = 0;
  bool m_bPendingRange = false;
  bool m_bPendingSpeed = false;
  std::vector<float> m_vecSpeedLevels;
  int32_t m_iDefaultSpeedLevel = 0;
  int32_t m_iLength = 1;
  int32_t m_iDefaultRange = 1;
  float m_fForce = 0.0f;
  uint8_t m_uRange = 1;
  uint8_t m_uSpeedLevel = 0;
  std::string m_sEffectName;

  // The range steps the window offers: the joint's length less 1.
  uint32_t getMaxRange() const { return uint32_t(std::max(m_iLength - 1, 0)); }
  // Refused while a parent that drives pistons (a sequence) holds it; a player trying is told so.
  bool canInteract(const std::shared_ptr<Character>& pCharacter) const override;
  // The piston's window: the range and speed sliders at the piston's values, no upgrade part.
  bool onInteract(const std::shared_ptr<Character>& pCharacter) override;
  // The sliders: the choice waits 0.1 s (restarted by each step) before it is sent and shown.
  void onRangeSlider(uint32_t uPosition);
  void onSpeedSlider(uint32_t uPosition);
  // Runs the echo timers down; one that reaches 0 shows its pending value in the open window.
  // Drawn or not: a piston read from a blueprint sends its choice once they ran out.
  void updateVisuals(float fDt) override;
  bool updatesVisualsUndrawn() const override { return true; }
  // The open window shows a range or speed that another player's settings or the host's state
  // changed, unless this machine's own choice is still on its way.
  void echoToWindow(uint8_t uOldRange, uint8_t uOldSpeed) const;
  // The open window (of either kind) shows a slider at the value.
  void showSliderPosition(const char* szSlider, uint8_t uValue) const;
  static constexpr float kEchoSeconds = 0.1f;
  float m_fRangeEchoTimer = 0.0f;
  float m_fSpeedEchoTimer = 0.0f;
  // A logic parent extends the piston to its range while on and retracts it while off; a parent
  // that drives pistons itself (a sequence) or a script commands it through setTargetLength.
  void tick() override;
  // On every peer: each extension that started since the last call puffs the exhaust once (the
  // effect is made when the joint first has a body); the next call stops it.
  void postTick() override;
  // The scripted and sequenced drive: a length in cells (1 retracted), a speed and a force (-1 for
  // the default); non-finite values are refused.
  void setTargetLength(float fLength, float fSpeed, float fForce);
  float getCommandedLength() const { return m_fCommandLength; }
  float getCommandedSpeed() const { return m_fCommandSpeed; }
  bool m_bExtended = false;
  bool m_bExtendStarted = false;
  std::shared_ptr<Effect> m_pEffect; // the exhaust

protected:
  PistonController(uint32_t uId, int32_t iType) : ControllerBase(uId, iType) { m_uMaxParentCount = 1; }
  // Puts the commanded length, speed and force into the host joint.
  void applyCommand();
  float m_fCommandLength = 1.0f;
  float m_fCommandSpeed = 0.0f;
  float m_fCommandForce = -1.0f;
  void writeClassState(BitStream& stream, bool bToDatabase, bool bIsCreate) const override;
  void readClassState(BitStream& stream, bool bFromDatabase) override;
};
