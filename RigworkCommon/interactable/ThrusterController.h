#pragma once
// The thruster.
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

// A thruster pushes its body at the part, against the part's z axis, while its parent gives power.
// The logic tick decides the run state, frameUpdate copies it and the level for the physics step,
// which reads only those copies and writes only the phase of the force's slowly turning sideways
// part (the host sends the phase with every tick; clients follow it). Its flame (an effect hosted
// on the part) burns while it runs, and a ground effect sits where the exhaust meets the ground.
class ThrusterController : public ControllerBase {
public:
  explicit ThrusterController(uint32_t uId) : ThrusterController(uId, ControllerType_Thruster) {}
  ~ThrusterController() override;
  // Every peer: the effects once the part has a body, the run state from the parent, the flame's
  // parameters and the ground ray.
  void tick() override;
  void prePhysicsTick() override;
  void frameUpdate(uint32_t uTickCount) override;
  // Every rendered frame: the flicker phases, the flame's ramp and its "radius" and "intensity".
  void updateVisuals(float fDt) override;
  bool isActive() const override { return m_fActive != 0.0f; }
  // The run condition besides the parent's power.
  virtual bool canThrust() const { return true; }
  // The highest level this part may run at (the last of its list).
  virtual uint8_t getMaxLevel() const;
  // The host's phase for a tick, interpolated between the samples received; false without any.
  bool findPhaseAtTick(uint32_t uTick, float& fPhase) const;
  static constexpr float kMinCycleTime = 0.2f;
  static constexpr float kMaxCycleTime = 0.5f;
  uint32_t getConnectionTypeIn() const override { return ConnectionType::Logic | ConnectionType::Power; }
  uint32_t getColorNormal() const override { return 0xFFC9C520u; }
  uint32_t getColorHighlight() const override { return 0xFFF3EB2Cu; }
  // "levels": 1 to 254 force levels, the middle one chosen at first; "effect": the flame.
  bool loadDefinition(const Json::Value& definition) override;
  // One byte, the force level; the host keeps it within the level list.
  bool hasSettingsChanged() const override { return m_bPendingSettings; }
  void clearSettingsChanged() override { m_bPendingSettings = false; }
  void writeSettings(BitStream& stream) const override { stream.Write(m_uPendingLevel); }
  bool readSettings(BitStream& stream, uint64_t uSender) override;
  // "level": a blueprint's level goes the settings path.
  void writeJson(Json::Value& object) const override;
  void readJson(const Json::Value& object, uint16_t uWorldId, int32_t iVersion,
                const BlueprintConnections& connections) override;
  // The settings window: its level slider ("Setting") over the level list.
  bool onInteract(const std::shared_ptr<Character>& pCharacter) override;
  // Window side: the slider moved to a level.
  void onLevelSlider(uint32_t uPosition) {
    m_uPendingLevel = uint8_t(std::min<uint32_t>(uPosition, 0xFF));
    m_bPendingSettings = true;
  }
  // The flame's three poses: low level, high level and their flicker.
  uint32_t getPoseWeightCount() const override { return 3; }
  float getPoseWeight(uint32_t uIndex) const override;
  struct Level {
    float fAverageForce = 7500.0f;
    float fForceVariation = 200.0f;
  };
  std::vector<Level> m_vecLevels;
  uint8_t m_uPendingLevel = 0;
  bool m_bPendingSettings = false;
  bool hasTickData() const override { return true; }
  void writeTickData(BitStream& stream) const override { stream.Write(m_fCycle_l); }
  void readTickData(uint32_t uServerTick, BitStream& stream) override;

  float m_fCycleTime_s = 0.0f;
  float m_fCycle_l = 0.0f;
  // The flame's flicker phases (3.7 and 7.3 turns a second), the poses' (10) and its ramp 0..1.
  float m_fVisualPhaseA = 0.0f;
  float m_fVisualPhaseB = 0.0f;
  float m_fFlickerPhase = 0.0f;
  float m_fThrustAmount = 0.0f;
  uint8_t m_uLevel = 0;
  // The phases the host sent, by tick, newest at m_uNextSample - 1.
  struct PhaseSample {
    uint32_t uTick = 0;
    float fPhase = 0.0f;
  };
  PhaseSample m_arrSamples[10];
  uint32_t m_uSampleCount = 0;
  uint32_t m_uNextSample = 0;
  // Written by the logic tick; the applied copies the physics step reads, made by frameUpdate.
  float m_fTargetActive = 0.0f;
  float m_fActive = 0.0f;
  Level m_currentLevel{0.0f, 0.0f};
  std::string m_strEffectName = "Thruster - Level 1";
  std::shared_ptr<Effect> m_pEffect;
  std::shared_ptr<Effect> m_pGroundEffect;

protected:
  // Draws the wobble's speed and phase: the host's values travel in the creation data.
  ThrusterController(uint32_t uId, int32_t iType);
  void writeCreateData(BitStream& stream, bool bToDatabase) const override;
  bool readCreateData(BitStream& stream, bool bFromDatabase) override;
  void writeClassState(BitStream& stream, bool bToDatabase, bool bIsCreate) const override;
  void readClassState(BitStream& stream, bool bFromDatabase) override;
  // The level's share of the list (0 at the first, 1 at the last) that the effects and poses show.
  float levelShare() const;
  // The ray along the exhaust: the ground effect where it meets the ground.
  void castGroundRay();
  // Stops the ground effect at its far end.
  void stopGroundEffect();
};
