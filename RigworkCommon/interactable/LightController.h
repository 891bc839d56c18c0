#pragma once
// The lights: the point light and the spot light.
#include "core/Uuid.h"
#include "core/io/BitStream.h"
#include "interactable/ControllerBase.h"
#include "shape/ControllerKind.h"

#include <json/value.h>

#include <cstdint>
#include <memory>
#include <string>

class Character;
class Effect;

// A light glows in its part's colour with the luminance chosen in its window. A point light is
// always on; a spot light follows its one logic parent (on without one) and drives an effect that
// carries its colour and luminance and follows the part. Its colours (m_uColor and the others) are
// packed 0xRRGGBBAA: a child shape's colour byte-reversed.
class LightController : public ControllerBase {
public:
  explicit LightController(uint32_t uId) : LightController(uId, ControllerType_PointLight) {}
  LightController(uint32_t uId, int32_t iType) : ControllerBase(uId, iType) {}
  ~LightController() override;
  // "defaultLuminance" (50 when missing).
  bool loadDefinition(const Json::Value& definition) override;
  // Takes the host shape's current colour, then marks the controller changed.
  void setChanged() override;
  // Every peer: the effect once the part has a body, and the on state from the parent.
  void tick() override;
  // Every rendered frame: an effect on a moving body follows the part.
  void updateVisuals(float fDt) override;
  // Opens the light window with its slider at the luminance's step.
  bool onInteract(const std::shared_ptr<Character>& pCharacter) override;
  // Window side: step s of the ten-step slider is luminance (s + 1) x 10.
  void onSliderChanged(uint32_t uStep);
  bool isActive() const override { return m_bOn; }
  uint32_t getPoseWeightCount() const override { return 1; }
  float getPoseWeight(uint32_t) const override { return m_bOn ? 1.0f : 0.0f; }
  // The part's emissive surfaces glow while the light is on and show plain while it is off.
  float getGlowMultiplier() const override { return m_bOn ? 1.0f : 0.0f; }
  void writeJson(Json::Value& object) const override;
  void readJson(const Json::Value& object, uint16_t uWorldId, int32_t iVersion,
                const BlueprintConnections& connections) override;
  // One byte, the luminance in per cent.
  bool hasSettingsChanged() const override { return m_bPendingSettings; }
  void clearSettingsChanged() override { m_bPendingSettings = false; }
  void writeSettings(BitStream& stream) const override { stream.Write(m_uPendingLuminance); }
  bool readSettings(BitStream& stream, uint64_t uSender) override;
  // Editor: the light of a part of that uuid and shape colour, its effect started in world 1.
  void setupPreview(const Uuid& uuid, uint32_t uShapeColor);
  // The effect's "color" (unpainted: the effect's own) and "luminance"; nothing without an effect.
  void refreshEffectParameters() const;
  // A shape colour (0xAABBGGRR) as this class keeps colours, and back.
  static uint32_t reversed(uint32_t uColor) { return __builtin_bswap32(uColor); }

  bool m_bPendingSettings = false;
  std::string m_effectName;
  std::shared_ptr<Effect> m_pEffect;
  uint32_t m_uDefaultColor = 0;
  uint32_t m_uEffectColor = 0;
  bool m_bOn = false;
  uint32_t m_uColor = 0;
  uint8_t m_uLuminance = 0;
  uint32_t m_uPendingColor = 0;
  uint8_t m_uPendingLuminance = 0;
  bool m_bStaticBody = false;
  // The host's luminance when the open window last took it: a new one from the host moves the window.
  uint8_t m_uWindowLuminance = 0;

protected:
  void writeClassState(BitStream& stream, bool bToDatabase, bool bIsCreate) const override;
  void readClassState(BitStream& stream, bool bFromDatabase) override;
  // The effect at the host shape's drawn pose; false without a body proxy.
  bool placeEffect();
  // The part's default colour and the effect definition's colour, then the parameters.
  void takeEffectColors(const Uuid& uuid);
};

class SpotLightController : public LightController {
public:
  explicit SpotLightController(uint32_t uId) : LightController(uId, ControllerType_SpotLight) {
    m_uMaxParentCount = 1;
  }
  uint32_t getConnectionTypeIn() const override { return ConnectionType::Logic; }
  uint32_t getColorNormal() const override { return 0xFF6AE4F6u; }
  uint32_t getColorHighlight() const override { return 0xFF99EBF7u; }
  // "defaultLuminance" and "effect".
  bool loadDefinition(const Json::Value& definition) override;
  // The light's keys, then "coneAngle".
  void writeJson(Json::Value& object) const override;
  void readJson(const Json::Value& object, uint16_t uWorldId, int32_t iVersion,
                const BlueprintConnections& connections) override;
  uint8_t m_uConeAngle = 0;
};
