#pragma once
// The sensor.
#include "core/io/BitStream.h"
#include "interactable/ActiveBitController.h"
#include "interactable/ControllerBase.h"
#include "shape/ControllerKind.h"

#include <json/value.h>

#include <cstdint>
#include <memory>
#include <string>

class Character;
class Joint;

class VisionPhysicsProxy;

// A sensor looks along its part's +z axis and is on while something is within its range (button
// mode), or toggles on each new detection (switch mode); in colour mode only shapes of its colour
// count and projectiles never do. The host sweeps a tiny sphere each logic tick; a box in front of
// the part (the vision volume) lets projectiles that cross the view count too.
class SensorController : public ActiveBitController {
public:
  explicit SensorController(uint32_t uId) : SensorController(uId, ControllerType_Sensor) {}
  ~SensorController() override;
  uint32_t getConnectionTypeOut() const override { return ConnectionType::Logic; }
  uint32_t getColorNormal() const override { return 0xFF400691u; }
  uint32_t getColorHighlight() const override { return 0xFF550EB6u; }
  int32_t getAvailableChildConnectionCount(uint32_t uType, bool bShowMessage) const override {
    return availableLogicChildren(uType, bShowMessage);
  }
  bool addChildJoint(const std::shared_ptr<Joint>&) override { return false; }
  using ControllerBase::addChildJoint;
  bool isActiveBitChanged() const override { return m_bActiveBitChanged; }
  void clearActiveBitChanged() override { m_bActiveBitChanged = false; }
  // "onEffect" and "offEffect" (default "Sensor on" and "Sensor off").
  bool loadDefinition(const Json::Value& definition) override;

  // Every creation-manager tick (every peer): makes the vision volume once the body exists and
  // keeps it in front of the part at the drawn pose.
  void updateTick(uint32_t uTickCount) override;
  // Host: the sweep of this tick.
  void tick() override;
  // Host: detection to output; the sound waits for the frame update.
  void postTick() override;
  // Host: the pending on or off effect.
  void frameUpdate(uint32_t uTickCount) override;
  // Host, switch mode: a sensor put on a lift turns off.
  void onPlacedOnLift() override;
  // Host: a projectile crossed the vision volume (ignored in colour mode).
  void onVisionCrossed() {
    if (!m_bColorMode) m_bProjectileDetected = true;
  }
  void detachForRemoval(uint16_t uWorldId) override;
  bool onInteract(const std::shared_ptr<Character>& pCharacter) override;
  void readActiveBit(BitStream& stream) override;
  // The open window follows the settings in force.
  void updateVisuals(float fDt) override;
  // The window's upgrade button (only the survival sensor offers one).
  virtual void onWindowUpgrade() {}

  // Window side: the mode buttons turn the setting in force; the range slider (positions 0..19
  // are ranges 1..20) and the colour grid set pending values.
  void onButtonModeToggle() {
    m_bPendingButtonMode = !m_bButtonMode;
    m_bButtonModePending = true;
  }
  void onAudioToggle() {
    m_bPendingAudio = !m_bAudioEnabled;
    m_bAudioPending = true;
  }
  void onColorModeToggle() {
    m_bPendingColorMode = !m_bColorMode;
    m_bColorModePending = true;
  }
  void onRangeSlider(uint32_t uPosition);
  void onColorGridItem(uint32_t uColor) {
    m_uPendingColor = uColor;
    m_bColorPending = true;
  }
  // The range slider's limit (positions 0 to limit - 1); 20 for a plain sensor.
  virtual uint32_t getRangeLimit() const { return 20; }

  // Five presence bits (range, audio, button mode, colour mode, colour), then each present value.
  bool hasSettingsChanged() const override {
    return m_bRangePending || m_bAudioPending || m_bButtonModePending || m_bColorModePending ||
           m_bColorPending;
  }
  void clearSettingsChanged() override {
    m_bRangePending = m_bAudioPending = m_bButtonModePending = m_bColorModePending = m_bColorPending = false;
  }
  void writeSettings(BitStream& stream) const override;
  bool readSettings(BitStream& stream, uint64_t uSender) override;
  void writeJson(Json::Value& object) const override;
  void readJson(const Json::Value& object, uint16_t uWorldId, int32_t iVersion,
                const BlueprintConnections& connections) override;

  // Where the sweep starts and ends for a part at a world frame (the sphere's centre).
  static constexpr float kSweepRadius = 0.0040001f;
  static constexpr float kSweepExtra = 0.0669998f;
  static constexpr int32_t kSweepMask = 0x9787;

  // Settings.
  uint8_t m_uRange = 10;
  bool m_bAudioEnabled = false;
  bool m_bButtonMode = true;
  bool m_bColorMode = false;
  uint32_t m_uColor = 0;
  // What the open window was last told.
  struct ShownWindow {
    bool bButtonMode = true, bAudio = false, bColorMode = false;
    uint32_t uColor = 0;
    bool operator==(const ShownWindow&) const = default;
  };
  ShownWindow m_shownWindow;
  // State.
  bool m_bActiveBitChanged = false;
  bool m_bSweepDetected = false;
  bool m_bProjectileDetected = false;
  bool m_bPrevDetected = false;
  bool m_bSoundPending = false;
  std::string m_strOnEffect;
  std::string m_strOffEffect;
  std::shared_ptr<VisionPhysicsProxy> m_pVisionProxy;
  // Pending settings.
  bool m_bRangePending = false, m_bAudioPending = false, m_bButtonModePending = false,
       m_bColorModePending = false, m_bColorPending = false;
  uint8_t m_uPendingRange = 10;
  bool m_bPendingAudio = false;
  bool m_bPendingButtonMode = true;
  bool m_bPendingColorMode = false;
  uint32_t m_uPendingColor = 0;

protected:
  SensorController(uint32_t uId, int32_t iType);
  // The settings in a record, read whole before any is applied.
  struct SettingsRecord {
    bool bRange = false, bAudio = false, bButtonMode = false, bColorMode = false, bColor = false;
    uint8_t uRange = 0;
    bool bAudioEnabled = false, bButtonModeOn = false, bColorModeOn = false;
    uint32_t uColor = 0;
  };
  static bool readSettingsRecord(BitStream& stream, SettingsRecord& out);
  // Host: the present values in force (the range at least 1), then the controller marked changed.
  void applySettings(const SettingsRecord& settings);
  void writeClassState(BitStream& stream, bool bToDatabase, bool bIsCreate) const override;
  void readClassState(BitStream& stream, bool bFromDatabase) override;
  // The one-shot on or off effect on the part, in its body's world.
  void playOutputEffect() const;
  // The vision volume in the body's world; false (reported) without a host, body or physics.
  bool createVisionProxy();
};
