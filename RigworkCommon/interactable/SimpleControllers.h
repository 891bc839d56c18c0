#pragma once
// The parts without logic of their own: the particle preview and the simple animated part.
#include "core/io/BitStream.h"
#include "interactable/ControllerBase.h"
#include "shape/ControllerKind.h"

#include <json/value.h>

#include <cstdint>
#include <memory>
#include <string>

class AudioEvent;
class Effect;

// A part that shows a named effect. The name its definition or a blueprint asks for travels the
// settings path; the host's name in force comes back with the state, and a changed name is shown,
// hosted on the part, at the next rendered frame.
class ParticlePreviewController : public ControllerBase {
public:
  explicit ParticlePreviewController(uint32_t uId) : ControllerBase(uId, ControllerType_ParticlePreview) {
    m_uMaxParentCount = 0;
  }
  ~ParticlePreviewController() override;
  // The effect's name as a bit-stream string of at most 255 bytes, ending at its first zero byte.
  static constexpr uint32_t kMaxEffectName = 255;
  static std::string effectName(std::string sName);
  // "effect" ("" when missing) is the name asked for.
  bool loadDefinition(const Json::Value& definition) override;
  bool hasSettingsChanged() const override { return m_bSettingsPending; }
  void clearSettingsChanged() override { m_bSettingsPending = false; }
  void writeSettings(BitStream& stream) const override { stream.WriteString(m_strEffect); }
  bool readSettings(BitStream& stream, uint64_t uSender) override;
  // "effect": written from the name in force, read as the name asked for ("preview" when missing).
  void writeJson(Json::Value& object) const override;
  void readJson(const Json::Value& object, uint16_t uWorldId, int32_t iVersion,
                const BlueprintConnections& connections) override;
  // Shows the name in force once it changed (nothing for the empty name).
  void updateVisuals(float fDt) override;
  // A new name waits to be sent.
  void setEffect(const std::string& sName);
  std::string m_strActiveEffect = "preview";
  std::string m_strEffect;
  bool m_bSettingsPending = false;
  bool m_bActiveEffectChanged = true;
  std::shared_ptr<Effect> m_pPreview;

protected:
  // A different name in force is taken and marked changed.
  void takeActiveEffect(const std::string& sName);
  void writeClassState(BitStream& stream, bool, bool) const override {
    stream.WriteString(m_strActiveEffect);
  }
  void readClassState(BitStream& stream, bool bFromDatabase) override;
};

// A part without logic of its own: it sweeps one pose between 0 and 1 in its animation time while
// its one logic parent is on and back while it is off, plays its "enableAudio" and "disableAudio"
// as the parent switches, and keeps its "sustainedAudio" running while the parent is on.
class SimpleController : public ControllerBase {
public:
  explicit SimpleController(uint32_t uId) : ControllerBase(uId, ControllerType_SimpleInteractive) {
    m_uMaxParentCount = 1;
  }
  ~SimpleController() override;
  uint32_t getConnectionTypeIn() const override { return ConnectionType::Logic; }
  uint32_t getColorNormal() const override { return 0xFF8C8C8Cu; }
  uint32_t getColorHighlight() const override { return 0xFFA8A8A8u; }
  // "animationTime" (1.0 s; one that is not above 0 logs and gives 1.0) and "sustainedAudio".
  bool loadDefinition(const Json::Value& definition) override;
  // Every peer: samples the first parent and plays the switching sounds.
  void tick() override;
  void frameUpdate(uint32_t) override { m_bActive = m_bParentActive; }
  // Every rendered frame: the pose moves towards the state.
  void updateVisuals(float fDt) override;
  uint32_t getPoseWeightCount() const override { return 1; }
  float getPoseWeight(uint32_t) const override { return m_fAnimationValue; }

  std::shared_ptr<AudioEvent> m_pSustainedAudio;
  float m_fAnimationTime = 1.0f;
  float m_fAnimationValue = 0.0f;
  bool m_bActive = false;
  bool m_bParentActive = false;

protected:
  // The one-shot of that kind at the part (nothing without the name or a body).
  void playSwitchSound(uint32_t uKind) const;
};
