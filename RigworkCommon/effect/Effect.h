#pragma once
// One effect instance made by the effect manager: where it plays, how it is turned, its named float
// parameters and whether it plays. So far the least of it: the instance keeps what it was told, and nothing
// is heard or drawn.
#include "core/math/MathTypes.h"

#include <cstdint>
#include <map>
#include <string>

class Effect {
public:
  Effect(std::string sName, uint16_t uWorldId) : m_sName(std::move(sName)), m_uWorldId(uWorldId) {}

  const std::string& getName() const { return m_sName; }
  uint16_t getWorldId() const { return m_uWorldId; }
  void setPosition(const Vec3& position) { m_position = position; }
  const Vec3& getPosition() const { return m_position; }
  void setRotation(const Quat& rotation) { m_rotation = rotation; }
  const Quat& getRotation() const { return m_rotation; }
  void setParameter(const std::string& sName, float fValue) { m_mapParameters[sName] = fValue; }
  // NaN when the parameter was never set.
  float getParameter(const std::string& sName) const;
  void start();
  void stop() { m_bPlaying = false; }
  bool isPlaying() const { return m_bPlaying; }
  uint32_t getStartCount() const { return m_uStarts; }

private:
  std::string m_sName;
  uint16_t m_uWorldId;
  Vec3 m_position{0.0f};
  Quat m_rotation{1.0f, 0.0f, 0.0f, 0.0f};
  std::map<std::string, float> m_mapParameters;
  bool m_bPlaying = false;
  uint32_t m_uStarts = 0;
};
