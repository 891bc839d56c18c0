#pragma once
// The local player's view rig: each frame the local player hands it the character's place and
// view, the tool's and the hands' camera overrides, a pullback level and a maximum distance, and
// the rig works out where the camera is, where it looks, its up vector, its field of view and
// where the player's interaction rays start. Level 0 is first person at the eye; levels 1 to 10
// pull the camera back over the shoulder, stopped short by whatever lies behind. Scripts may force
// a state (cutscenes, forced third person, the gyro seat views) and shake it.
//
// The world's forward axis is +y and its up axis +z. A plain member of the local player, updated
// where the player is (the logic side); no lock of its own.
#include "core/math/MathTypes.h"

#include <glm/gtc/quaternion.hpp>

#include <cstdint>
#include <functional>

class PlayerCamera {
public:
  // The camera states scripts set (bv.camera.state).
  static constexpr uint8_t kStateDefault = 1, kStateCutsceneFP = 2, kStateCutsceneTP = 3, kStateForcedTP = 4,
                           kStateGyroSeatFP = 5, kStateGyroSeatTP = 6;
  static constexpr float kCastRadius = 0.2f;

  // The free fraction (0 to 1) of a sphere swept from a point along a vector; 1 when nothing is in
  // the way or there is no world to sweep.
  using Cast = std::function<float(const Vec3& from, const Vec3& vector)>;

  // A camera override (a tool's third-person one, the hands' first-person one): applies when its
  // weight is at least 0 and, clamped to 1, above 0.
  struct Override {
    float fWeight = -1.0f;
    float fDistance = 0.0f;
    float fFieldOfView = 45.0f;
    Vec3 offset{0.0f};
  };

  struct Inputs {
    Vec3 characterPosition{0.0f}; // the character's physics position (the middle of its body)
    Vec3 viewDirection{0.0f, 1.0f, 0.0f};
    float fYaw = 0.0f;
    // The character's height as it stands now (its crouching height while it crouches).
    float fCharacterHeight = 1.4f;
    bool bSeated = false;
    Override tool;  // the held tool's third-person camera
    Override hands; // the first-person hands' camera (weight: blend x override weight)
    int32_t iLevel = 0;
    float fMaxDistance = 4.0f;
    float fDt = 0.0f;
    float fDefaultFieldOfView = 45.0f;
    double dGameTicks = 0.0; // the tick count plus 40 x the seconds since the last tick
    Cast cast;               // none: everything is free
  };

  void update(const Inputs& in);

  // The results of the last update.
  const Vec3& getRaycastStart() const { return m_raycastStart; }
  const Vec3& getPivot() const { return m_pivot; }
  const Vec3& getPosition() const { return m_position; }
  const Vec3& getDirection() const { return m_direction; }
  const Vec3& getUp() const { return m_up; }
  float getFieldOfView() const { return m_fFieldOfView; }
  bool isThirdPerson() const { return m_bThirdPerson; }
  float getEyeHeight() const { return m_fEyeHeight; }
  float getSmoothedLevel() const { return m_fLevel; }

  // What the local player sets: the axis the eye height is measured along and the rotation the
  // view is turned by (both the world's except in a seat).
  void setUpAxis(const Vec3& up) { m_upAxis = up; }
  const Vec3& getUpAxis() const { return m_upAxis; }
  void setBaseRotation(const glm::quat& q) { m_baseRotation = q; }
  const glm::quat& getBaseRotation() const { return m_baseRotation; }

  // What scripts set.
  uint8_t getState() const { return m_uState; }
  void setState(uint8_t uState) { m_uState = uState; }
  void setScriptPosition(const Vec3& v) { m_scriptPosition = v; }
  const Vec3& getScriptPosition() const { return m_scriptPosition; }
  void setScriptRotation(const glm::quat& q) { m_scriptRotation = q; }
  const glm::quat& getScriptRotation() const { return m_scriptRotation; }
  void setScriptFieldOfView(float f) { m_fScriptFieldOfView = f; }
  float getScriptFieldOfView() const { return m_fScriptFieldOfView; }
  void setShake(float f) { m_fShake = f; }
  float getShake() const { return m_fShake; }

  // The script rotation turned to look along a vector, level (its side axis horizontal).
  void setDirection(const Vec3& v);
  // Where the camera would stand by default at an on-foot level, and how it would be turned.
  Vec3 defaultPosition(const Inputs& in) const;
  glm::quat defaultRotation(const Inputs& in) const;

  // The pull-back distance of the third-person camera at a smoothed level, before the clamp.
  static float pullbackDistance(float fLevel, float fMaxDistance) {
    return (0.005f * fLevel * fLevel + 0.05f * fLevel) * (fMaxDistance - 0.5f) + 0.5f;
  }

private:
  Vec3 m_raycastStart{0.0f};
  Vec3 m_pivot{0.0f};
  Vec3 m_position{0.0f};
  Vec3 m_direction{0.0f, 1.0f, 0.0f};
  Vec3 m_up{0.0f, 0.0f, 1.0f};
  Vec3 m_upAxis{0.0f, 0.0f, 1.0f};
  glm::quat m_baseRotation{1.0f, 0.0f, 0.0f, 0.0f};
  float m_fEyeHeight = 0.0f;
  float m_fLevel = 0.0f;
  float m_fFieldOfView = 45.0f;
  float m_fShake = 0.0f;
  bool m_bThirdPerson = false;
  uint8_t m_uState = kStateDefault;
  Vec3 m_scriptPosition{0.0f};
  glm::quat m_scriptRotation{1.0f, 0.0f, 0.0f, 0.0f};
  float m_fScriptFieldOfView = 45.0f;
};
