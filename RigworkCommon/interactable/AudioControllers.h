#pragma once
// The parts that sound: the horn, the tone generator and the radio.
#include "core/io/BitStream.h"
#include "interactable/ControllerBase.h"
#include "shape/ControllerKind.h"

#include <json/value.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class AudioEvent;
class Character;

// A horn sounds "Horn" while its one logic parent is on, at its saved pitch.
class HornController : public ControllerBase {
public:
  explicit HornController(uint32_t uId) : HornController(uId, ControllerType_Horn) {}
  ~HornController() override;
  uint32_t getConnectionTypeIn() const override { return ConnectionType::Logic; }
  uint32_t getColorNormal() const override { return 0xFF8C8C8Cu; }
  uint32_t getColorHighlight() const override { return 0xFFA8A8A8u; }
  // Every peer: the sound follows the parent, the part's motion and the pitch.
  void tick() override;
  // The press pose follows the sound; the pitch request's delay runs down.
  void updateVisuals(float fDt) override;
  bool addParent(const std::shared_ptr<ControllerBase>& pParent) override;
  uint32_t getPoseWeightCount() const override { return 1; }
  float getPoseWeight(uint32_t) const override { return m_fPressWeight; }
  // One bit, then the requested pitch when it is set; sent once the request's delay ran out.
  bool hasSettingsChanged() const override { return m_bPitchRequest && m_fPitchRequestDelay <= 0.0f; }
  void clearSettingsChanged() override { m_bPitchRequest = false; }
  void writeSettings(BitStream& stream) const override;
  bool readSettings(BitStream& stream, uint64_t uSender) override;
  void writeJson(Json::Value& object) const override;
  void readJson(const Json::Value& object, uint16_t uWorldId, int32_t iVersion,
                const BlueprintConnections& connections) override;
  void requestPitch(float fPitch) {
    m_fRequestedPitch = fPitch;
    m_bPitchRequest = true;
  }
  // The current sound's event name; empty without one.
  virtual std::string getAudioEventName() const;

  std::shared_ptr<AudioEvent> m_pAudioEvent;
  float m_fPressWeight = 0.0f;
  float m_fPitch = 0.5f;
  bool m_bPlaying = false;
  float m_fRequestedPitch = 0.5f;
  bool m_bPitchRequest = false;
  float m_fPitchRequestDelay = 0.0f;

protected:
  HornController(uint32_t uId, int32_t iType) : ControllerBase(uId, iType) { m_uMaxParentCount = 1; }
  void writeClassState(BitStream& stream, bool bToDatabase, bool bIsCreate) const override;
  void readClassState(BitStream& stream, bool bFromDatabase) override;
  // The open window's pitch slider follows a new pitch (not while the player's own change waits).
  virtual void updatePitchWindow(float fOldPitch);
};

// A tone generator: a horn whose sound is one of its definition's "audio" events, at a volume,
// chosen in its window, with a short preview of each pitch change.
class ToneController : public HornController {
public:
  explicit ToneController(uint32_t uId) : HornController(uId, ControllerType_Tone) {}
  ~ToneController() override;
  uint32_t getColorNormal() const override { return 0xFFA2A2A2u; }
  uint32_t getColorHighlight() const override { return 0xFFBBBBBBu; }
  bool canInteract(const std::shared_ptr<Character>&) const override { return true; }
  // "audio": at most 254 entries, each an "event" name.
  bool loadDefinition(const Json::Value& definition) override;
  // The horn's tick, the volume, then the preview countdown.
  void tick() override;
  void updateVisuals(float fDt) override;
  bool onInteract(const std::shared_ptr<Character>& pCharacter) override;
  // Window side: the sound buttons, the volume slider (0..100) and the pitch slider (0..24).
  void onSoundButton(uint8_t uIndex);
  void onVolumeSlider(uint32_t uPosition);
  void onPitchSlider(uint32_t uPosition);
  // Three presence bits (pitch, sound, volume), the horn's pitch record when present, then the
  // sound index and the volume (0..100) when present.
  bool hasSettingsChanged() const override {
    return ((m_bPitchRequest && m_fPitchRequestDelay <= 0.0f) || m_bAudioIndexRequest || m_bVolumeRequest) &&
           m_fVolumeRequestDelay <= 0.0f;
  }
  void clearSettingsChanged() override { m_bPitchRequest = m_bAudioIndexRequest = m_bVolumeRequest = false; }
  void writeSettings(BitStream& stream) const override;
  bool readSettings(BitStream& stream, uint64_t uSender) override;
  void writeJson(Json::Value& object) const override;
  void readJson(const Json::Value& object, uint16_t uWorldId, int32_t iVersion,
                const BlueprintConnections& connections) override;
  static constexpr size_t kMaxAudioEvents = 254;

  uint8_t m_uAudioIndex = 0;
  uint8_t m_uRequestedAudioIndex = 0;
  uint8_t m_uRequestedVolume = 100;
  uint8_t m_uVolume = 100;
  float m_fVolumeRequestDelay = 0.0f;
  std::vector<std::shared_ptr<AudioEvent>> m_vecAudioEvents;
  std::shared_ptr<AudioEvent> m_pPreviewEvent;
  int32_t m_iPreviewCountdown = 0;
  bool m_bAudioIndexRequest = false;
  bool m_bVolumeRequest = false;

protected:
  void writeClassState(BitStream& stream, bool bToDatabase, bool bIsCreate) const override;
  void readClassState(BitStream& stream, bool bFromDatabase) override;
  // A new index stops the current sound and takes the list's entry (an index past the list keeps
  // the old sound); the open window follows.
  void takeAudioIndex(uint8_t uOldIndex, uint8_t uOldVolume, float fOldPitch);
};

// A radio plays "Radio" while it is on (its own switch, or its one parent when it has one).
class RadioController : public ControllerBase {
public:
  explicit RadioController(uint32_t uId) : ControllerBase(uId, ControllerType_Radio) {
    m_uMaxParentCount = 1;
  }
  ~RadioController() override;
  uint32_t getConnectionTypeIn() const override { return ConnectionType::Logic | ConnectionType::Seated; }
  uint32_t getColorNormal() const override { return 0xFF767676u; }
  uint32_t getColorHighlight() const override { return 0xFF979797u; }
  bool canInteract(const std::shared_ptr<Character>&) const override { return true; }
  // Every peer: the sound follows the part and plays while wanted.
  void tick() override;
  void frameUpdate(uint32_t uTickCount) override;
  // Without a parent a use asks the host to toggle; with one the player is told the parent rules.
  bool onInteract(const std::shared_ptr<Character>& pCharacter) override;
  // Host: a hit toggles a radio without parent or under a seat.
  void onProjectile(const LuaProjectileHitArgs& hit) override;
  bool isActive() const override { return m_bOn; }
  uint32_t getPoseWeightCount() const override { return 1; }
  float getPoseWeight(uint32_t) const override { return m_bShownPlaying ? 1.0f : 0.0f; }
  // A settings message with no bytes of its own toggles the radio.
  bool hasSettingsChanged() const override { return m_bToggleRequest; }
  void clearSettingsChanged() override { m_bToggleRequest = false; }
  bool readSettings(BitStream& stream, uint64_t uSender) override;
  void writeJson(Json::Value& object) const override { object["active"] = m_bOn; }
  void readJson(const Json::Value& object, uint16_t uWorldId, int32_t iVersion,
                const BlueprintConnections& connections) override;

  std::shared_ptr<AudioEvent> m_pAudioEvent;
  bool m_bPlaying = false;
  bool m_bShownPlaying = false;
  bool m_bOn = false;
  bool m_bToggleRequest = false;

protected:
  void writeClassState(BitStream& stream, bool, bool) const override { stream.WriteBool(m_bOn); }
  void readClassState(BitStream& stream, bool) override { stream.ReadBit(m_bOn); }
};
