#pragma once
// The movement states: a goal turned into a movement wish. MoveState owns the common steering
// (turning in place before walking off, a smoothed side step while blocked, the unit's obstacle,
// cliff and water avoidance); FleeState runs from a player, unit, shape or point, FollowDirection
// walks one way, Positioning walks to a point and turns to a direction.
//
// Threads: the logic side only.
#include "unit/AiState.h"

class MoveState : public AiState {
public:
  explicit MoveState(std::shared_ptr<Unit> pUnit);
  void start() override;
  void onFixedUpdate(float fDt) override;
  Vec3 getMovementDirection() const override { return m_movementDirection; }
  Vec3 getFacingDirection() const override;
  MovementType getMovementType() const override;
  bool setParameter(lua_State* L, int iIndex, std::string_view key) override;
  int pushParameter(lua_State* L, std::string_view key) override;
  void describe(std::ostream& out) const override;
  // The direction the state wants before deviation and avoidance.
  virtual Vec3 getDesiredDirection() const = 0;

  bool isAligning() const { return m_bAligning; }
  bool isBlocked() const { return m_bBlocked; }
  float getCurrentDeviation() const { return m_fCurrentDeviation; }

  MovementType m_eMovementType = MovementType::Walk;
  float m_fMaxDeviation = 0.5235988f;
  float m_fDeviationCooldownMin = 0.1f;
  float m_fDeviationCooldownMax = 0.5f;
  bool m_bAvoidance = true;
  bool m_bCliffAvoidance = true;
  bool m_bWaterAvoidance = true;
  float m_fMovementAngleThreshold = 0.5235988f;

protected:
  Vec3 m_movementDirection{1.0f, 0.0f, 0.0f};
  bool m_bAligning = false;
  bool m_bSlowDown = false;
  bool m_bBlocked = false;
  bool m_bSide = false;
  float m_fCurrentDeviation = 0.0f;
  float m_fTargetDeviation = 0.0f;
  float m_fDeviationTimeLeft = 0.0f;
};

class FleeState : public MoveState {
public:
  enum FleeFrom : int32_t { None = 0, Player = 1, UnitKind = 2, Shape = 3, Position = 4 };
  explicit FleeState(std::shared_ptr<Unit> pUnit);
  void start() override;
  void onFixedUpdate(float fDt) override;
  bool isDone(std::string& sEvent) override;
  MovementType getMovementType() const override;
  Vec3 getDesiredDirection() const override { return m_fleeDirection; }
  bool setParameter(lua_State* L, int iIndex, std::string_view key) override;
  int pushParameter(lua_State* L, std::string_view key) override;
  void describe(std::ostream& out) const override;

  // Flee from a point (kind Position) or from the nearest player (None).
  void setFleeFromPosition(const Vec3& position);
  void clearFleeFrom();
  // Flee from a player, unit or shape by id (its place looked up every step).
  void setFleeFrom(FleeFrom eKind, int32_t iId) {
    m_eFleeFrom = eKind;
    m_iFleeFromId = iId;
  }

  float m_fMaxFleeTime = 0.0f;

private:
  float m_fElapsed = 0.0f;
  Vec3 m_fleeDirection{1.0f, 0.0f, 0.0f};
  int32_t m_eFleeFrom = None;
  int32_t m_iFleeFromId = -1;
  Vec3 m_fleeFromPosition{0.0f};
};

class FollowDirectionState : public MoveState {
public:
  using MoveState::MoveState;
  Vec3 getDesiredDirection() const override { return m_desiredDirection; }
  bool setParameter(lua_State* L, int iIndex, std::string_view key) override;
  int pushParameter(lua_State* L, std::string_view key) override;
  void describe(std::ostream& out) const override;
  // Normalised; a near-zero direction keeps the previous one.
  void setDesiredDirection(const Vec3& direction);

private:
  Vec3 m_desiredDirection{1.0f, 0.0f, 0.0f};
};

class PositioningState : public MoveState {
public:
  explicit PositioningState(std::shared_ptr<Unit> pUnit);
  void start() override;
  void onFixedUpdate(float fDt) override;
  bool isDone(std::string& sEvent) override;
  Vec3 getFacingDirection() const override { return m_desiredDirection; }
  MovementType getMovementType() const override;
  Vec3 getDesiredDirection() const override;
  bool setParameter(lua_State* L, int iIndex, std::string_view key) override;
  int pushParameter(lua_State* L, std::string_view key) override;
  void describe(std::ostream& out) const override;
  void setDesiredDirection(const Vec3& direction);

  Vec3 m_desiredPosition{0.0f};
  float m_fTolerance = 1.0f;
  float m_fTimeout = 5.0f;

private:
  bool isWithinTolerance() const;
  Vec3 m_desiredDirection{1.0f, 0.0f, 0.0f};
  float m_fElapsed = 0.0f;
};
