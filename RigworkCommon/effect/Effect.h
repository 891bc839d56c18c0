#pragma once
// The long-lived handle through which game code, parts and scripts own an effect: what to play
// (the definition's name hash), where (a world place, or a host object with a bone and an offset),
// with which parameters, and the instances its starts made. It starts and stops itself for time
// windows, start and stop distances and automatic replay.
//
// Threads: any. Changes reach the instances at once from the Synchronized and PreRend contexts;
// from other threads they are queued as per-instance flag bits the manager applies once a frame.
#include "core/math/MathTypes.h"
#include "effect/ParamValue.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <variant>
#include <vector>

struct EffectDefinition;
class EffectInstance;

// A script callback bound to an effect's script events.
struct EffectEventCallback {
  uint32_t uScriptInstance = 0;
  int32_t arrReference[2] = {-1, 0}; // none: first word -1 or -2 with the second 0
  std::string sCallback;
  std::vector<uint8_t> vecArguments;
};

class Effect {
public:
  using Value = std::variant<float, Vec4>;
  enum Flag : uint8_t {
    Flag_Stop = 0x01,
    Flag_StopBreakSustain = 0x02,
    Flag_StopImmediate = 0x04,
    Flag_Transform = 0x08,
    Flag_Offset = 0x10,
    Flag_Parameters = 0x20,
  };

  Effect(uint64_t uNameHash, uint32_t uId, uint16_t uWorldId, uint8_t uLayer, uint8_t uHostType,
         int32_t iHostId, std::string sBone, std::string sName = {});

  void start(float fStartTime);
  void stop();
  void stopBreakSustain();
  void stopImmediate();
  void destroy();
  bool isPlaying() const;
  bool isDone() const;
  bool isDestroyed() const { return m_bDestroyed; }

  void setPosition(const Vec3& position);
  void setRotation(const Quat& rotation);
  void setVelocity(const Vec3& velocity);
  void setScale(const Vec3& scale);
  void setOffsetPosition(const Vec3& offset);
  void setOffsetRotation(const Quat& rotation);
  void setParameter(uint64_t uNameHash, const ParamValue& value);
  // A float, or a colour (r, g, b, a), by name.
  void setParameter(const std::string& sName, const Value& value);

  const EffectDefinition* getDefinition() const;
  uint16_t getWorldId() const;
  // The world an effect without host plays in (a hosted one plays in its host's); kept for later
  // starts, the running instances stay where they are.
  void setWorldId(uint16_t uWorldId) { m_uWorldId = uWorldId; }
  uint16_t getPlacedWorldId() const { return m_uWorldId; }
  bool hasHost() const { return isHosted(); }
  void updateDistance(const Vec3& listener);
  void update();

  void setTimeOfDay(bool bEnabled, float fStart, float fEnd, bool bInvert);
  void setAutoPlay(bool bAutoPlay) { m_bAutoPlay = bAutoPlay; }
  // 0 <= start < stop, kept squared; false for other values.
  bool setStartStopDistance(float fStart, float fStop);
  void addEventCallback(EffectEventCallback callback);
  void clearEventCallbacks();

  uint64_t getNameHash() const { return m_uNameHash; }
  uint32_t getId() const { return m_uId; }
  const std::string& getName() const { return m_sName; }
  uint8_t getLayer() const { return m_uLayer; }
  uint8_t getHostKind() const { return m_uHostType; }
  int32_t getHostId() const { return m_iHostId; }
  const std::string& getBoneName() const { return m_sBone; }
  const Vec3& getPosition() const { return m_position; }
  const Vec3& getVelocity() const { return m_velocity; }
  const Quat& getRotation() const { return m_rotation; }
  const Vec3& getScale() const { return m_scale; }
  const Vec3& getOffsetPosition() const { return m_offsetPosition; }
  const Quat& getOffsetRotation() const { return m_offsetRotation; }
  size_t getEventCallbackCount() const { return m_pEventCallbacks ? m_pEventCallbacks->size() : 0; }
  const ParamMap& getParameters() const { return m_mapParameters; }
  uint32_t getStartCount() const { return m_uStartCount; }
  std::vector<std::shared_ptr<EffectInstance>> getInstances() const;
  std::vector<uint8_t> getInstanceFlags() const;
  float getStartDistanceSq() const { return m_fStartDistanceSq; }
  float getStopDistanceSq() const { return m_fStopDistanceSq; }

private:
  bool isHosted() const { return m_iHostId != -1; }
  // Writes into the instances at once, or queues the flag for update.
  template <typename Fn> void apply(uint8_t uFlag, Fn fnWrite);

  uint64_t m_uNameHash = 0;
  uint32_t m_uId = 0;
  uint16_t m_uWorldId = 0xFFFF;
  uint8_t m_uLayer = 0;
  uint8_t m_uHostType = 0;
  int32_t m_iHostId = -1;
  std::string m_sBone;
  std::string m_sName;
  Vec3 m_position{0.0f};
  Quat m_rotation{1.0f, 0.0f, 0.0f, 0.0f};
  Vec3 m_scale{1.0f};
  Vec3 m_velocity{0.0f};
  Vec3 m_offsetPosition{0.0f};
  Quat m_offsetRotation{1.0f, 0.0f, 0.0f, 0.0f};
  ParamMap m_mapParameters;
  std::shared_ptr<std::vector<EffectEventCallback>> m_pEventCallbacks;
  mutable std::recursive_mutex m_mutex; // guards the instances and their flags
  std::vector<uint8_t> m_vecInstanceFlags;
  std::vector<std::shared_ptr<EffectInstance>> m_vecInstances;
  float m_fTimeOfDayStart = 0.0f, m_fTimeOfDayEnd = 1.0f;
  bool m_bTimeOfDayEnabled = false, m_bTimeOfDayInvert = false;
  bool m_bAutoPlay = false;
  bool m_bStoppedByDistance = false;
  float m_fStartDistanceSq = 0.0f, m_fStopDistanceSq = 0.0f;
  bool m_bHostSeen = false;
  bool m_bDestroyed = false;
  uint32_t m_uStartCount = 0;
};

// The default of a definition's colour parameter as a packed 0xRRGGBBAA colour (each component
// times 255); the fallback without a definition or that parameter.
uint32_t getEffectParameterDefault(const EffectDefinition* pDefinition, const std::string& sName,
                                   uint32_t uFallback);
