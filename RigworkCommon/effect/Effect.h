#pragma once
// One effect a game object keeps (a light's glow, a seat's sound): its name, world and host, its
// play state and the named parameters it was given. The least form of it: the state is kept and
// answered, nothing is drawn or heard yet. Main thread.
#include "core/math/MathTypes.h"

#include <cstdint>
#include <map>
#include <string>
#include <variant>

struct EffectDefinition;

class Effect {
public:
  using Value = std::variant<float, Vec4>;

  Effect(std::string sName, uint16_t uWorldId, uint8_t uHostKind, int32_t iHostId, std::string sBone,
         const EffectDefinition* pDefinition)
      : m_sName(std::move(sName)), m_uWorldId(uWorldId), m_uHostKind(uHostKind), m_iHostId(iHostId),
        m_sBone(std::move(sBone)), m_pDefinition(pDefinition) {}

  // Starts (or restarts) the effect's instances.
  void start(float fStartTime);
  // The instances that still play run out.
  void stop() { m_bStopping = true; }
  // Stops and lets go of the instances; the effect plays no more.
  void destroy() {
    m_bDestroyed = true;
    m_bStopping = true;
  }
  // Not destroyed, started, and not asked to stop since.
  bool isPlaying() const { return !m_bDestroyed && m_bStarted && !m_bStopping; }
  bool isDestroyed() const { return m_bDestroyed; }
  // Ignored for hosted effects (they follow their host).
  void setPosition(const Vec3& position) {
    if (m_uHostKind == 0) m_position = position;
  }
  // How fast the effect moves (for its sound); kept for hosted effects too.
  void setVelocity(const Vec3& velocity) { m_velocity = velocity; }
  void setRotation(const Quat& rotation) { m_rotation = rotation; }
  // Hosted effects take it too; ignored once destroyed.
  void setScale(const Vec3& scale) {
    if (!m_bDestroyed) m_scale = scale;
  }
  void setParameter(const std::string& sName, const Value& value) { m_mapParameters[sName] = value; }
  // Null when no definition has the effect's name.
  const EffectDefinition* getDefinition() const { return m_pDefinition; }

  const std::string& getName() const { return m_sName; }
  uint16_t getWorldId() const { return m_uWorldId; }
  uint8_t getHostKind() const { return m_uHostKind; }
  int32_t getHostId() const { return m_iHostId; }
  const Vec3& getPosition() const { return m_position; }
  const Vec3& getVelocity() const { return m_velocity; }
  const Quat& getRotation() const { return m_rotation; }
  const Vec3& getScale() const { return m_scale; }
  const std::map<std::string, Value>& getParameters() const { return m_mapParameters; }
  uint32_t getStartCount() const { return m_uStartCount; }

private:
  std::string m_sName;
  uint16_t m_uWorldId = 0;
  uint8_t m_uHostKind = 0;
  int32_t m_iHostId = -1;
  std::string m_sBone;
  const EffectDefinition* m_pDefinition = nullptr;
  bool m_bStarted = false;
  bool m_bStopping = false;
  bool m_bDestroyed = false;
  uint32_t m_uStartCount = 0;
  Vec3 m_position{0.0f};
  Vec3 m_velocity{0.0f};
  Quat m_rotation{1.0f, 0.0f, 0.0f, 0.0f};
  Vec3 m_scale{1.0f};
  std::map<std::string, Value> m_mapParameters;
};

// The default of a definition's colour parameter as a packed 0xRRGGBBAA colour (each component
// times 255); the fallback without a definition or that parameter.
uint32_t getEffectParameterDefault(const EffectDefinition* pDefinition, const std::string& sName,
                                   uint32_t uFallback);
