#pragma once
// Wandering: RoamingState picks, at each start, a target ahead of the character within a ring,
// pulled towards a tether and set onto walkable ground, then steers there (smoothed side steps
// while blocked, the unit's avoidance) until it arrives or its navigation time runs out.
// FlockingRoamingState shifts that target away from or towards other units of the same type.
//
// Threads: the logic side only.
#include "unit/AiState.h"

class RoamingState : public AiState {
public:
  explicit RoamingState(std::shared_ptr<Unit> pUnit);
  void start() override;
  void stop() override { m_fNavigationTimeLeft = 0.0f; }
  void onFixedUpdate(float fDt) override;
  bool isDone(std::string& sEvent) override;
  Vec3 getMovementDirection() const override { return m_movementDirection; }
  Vec3 getFacingDirection() const override;
  MovementType getMovementType() const override {
    return m_bBlocked ? MovementType::Stand : MovementType::Walk;
  }
  bool setParameter(lua_State* L, int iIndex, std::string_view key) override;
  int pushParameter(lua_State* L, std::string_view key) override;
  void describe(std::ostream& out) const override;

  // A new target for the character (the origin without one): ahead within the ring, tethered,
  // on the ground the walk probe finds.
  Vec3 pickTarget() const;
  const Vec3& getTarget() const { return m_target; }
  float getNavigationTimeLeft() const { return m_fNavigationTimeLeft; }
  float getOuterRadius() const { return m_fMaxRadius + m_fRoamCenterOffset; }

  float m_fMaxRadius = 7.0f;
  float m_fMinRadius = 0.0f;
  float m_fRoamCenterOffset = 5.0f;
  float m_fMaxHeadingChange = 2.3561945f;
  float m_fMinMoveDistance = 3.0f;
  float m_fNavigationTimeModifier = 1.2f;
  Vec3 m_tetherPosition{0.0f};
  float m_fMaxTetherDistance = 20.0f;
  float m_fTetherStrength = 0.5f;
  bool m_bAvoidance = true;
  bool m_bCliffAvoidance = true;
  bool m_bWaterAvoidance = true;

protected:
  Vec3 m_target{0.0f};
  float m_fNavigationTimeLeft = 0.0f;
  Vec3 m_movementDirection{1.0f, 0.0f, 0.0f};
  bool m_bSlowDown = false;
  bool m_bBlocked = false;
  bool m_bSide = false;
  float m_fCurrentDeviation = 0.0f;
  float m_fTargetDeviation = 0.0f;
  float m_fDeviationTimeLeft = 0.0f;
};

class FlockingRoamingState : public RoamingState {
public:
  using RoamingState::RoamingState;
  void start() override;
  bool setParameter(lua_State* L, int iIndex, std::string_view key) override;
  int pushParameter(lua_State* L, std::string_view key) override;
  void describe(std::ostream& out) const override;

  int32_t m_iMaxDistanceChecks = 2;
  float m_fMinSeparationDistance = 3.0f;
  float m_fMaxSeparationDistance = 6.0f;
  float m_fRejectionForce = 0.9f;
  float m_fAttractionForce = 0.3f;
};
