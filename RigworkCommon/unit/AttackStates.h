#pragma once
// The attack states. RangedAttackState aims at a point, waits until the unit faces it and the aim
// or cooldown time has passed, then fires a projectile from a muzzle offset on the character
// (ballistic when an arc exists, with a random spread). MeleeAttackState swings one melee attack
// after a delay counted in server ticks, then reports when its animation and cooldown passed.
//
// Threads: the logic side only.
#include "core/Uuid.h"
#include "unit/AiState.h"

#include <functional>

// How the attack states reach the game: the server tick, the projectile and the melee managers.
// The melee manager lives above this library; the program fills the melee attack at start-up.
struct UnitAttackServices {
  // (attack, damage, world, origin, range, attacker kind, attacker id, delay ticks, power)
  std::function<void(const Uuid&, int32_t, uint16_t, const Vec3&, const Vec3&, uint8_t, int32_t, int32_t,
                     float)>
      fnMeleeAttack;
};
void setUnitAttackServices(const UnitAttackServices& services);
const UnitAttackServices& getUnitAttackServices();

class RangedAttackState : public AiState {
public:
  explicit RangedAttackState(std::shared_ptr<Unit> pUnit);
  void start() override;
  void stop() override { m_iShotsFired = 0; }
  void onFixedUpdate(float fDt) override;
  Vec3 getMovementDirection() const override;
  Vec3 getFacingDirection() const override;
  bool setParameter(lua_State* L, int iIndex, std::string_view key) override;
  int pushParameter(lua_State* L, std::string_view key) override;
  void describe(std::ostream& out) const override;

  // The muzzle: the character's position and the offset in its aim frame.
  Vec3 muzzlePosition() const;
  int32_t getShotsFired() const { return m_iShotsFired; }
  float getAimTimeLeft() const { return m_fAimTimeLeft; }

  int32_t m_iDamage = 1;
  double m_dSpreadAngle = 8.0;
  float m_fVelocity = 100.0f;
  Uuid m_projectile;
  std::string m_sEvent;
  Vec3 m_offset{0.0f};
  Vec3 m_fakeOffset{0.0f};
  float m_fCooldown = 2.0f;
  float m_fAimTime = 1.0f;
  int32_t m_iDelay = 0;
  bool m_bPreferHighAngle = false;
  Vec3 m_aimPoint{0.0f};

private:
  Vec3 placeOffset(const Vec3& offset) const;
  bool aimDirection(Vec3& direction) const;
  int32_t m_iLastShotTick = 0;
  float m_fAimTimeLeft = 0.0f;
  int32_t m_iShotsFired = 0;
};

class MeleeAttackState : public AiState {
public:
  explicit MeleeAttackState(std::shared_ptr<Unit> pUnit);
  void start() override;
  void stop() override;
  void tick(uint32_t uTickIndex) override;
  bool isDone(std::string& sEvent) override;
  Vec3 getMovementDirection() const override { return m_attackDirection; }
  Vec3 getFacingDirection() const override { return m_attackDirection; }
  bool setParameter(lua_State* L, int iIndex, std::string_view key) override;
  int pushParameter(lua_State* L, std::string_view key) override;
  void describe(std::ostream& out) const override;

  const std::string& getStatus() const { return m_sStatus; }
  // Normalised; a near-zero direction keeps the previous one.
  void setAttackDirection(const Vec3& direction);

  Uuid m_meleeType;
  std::string m_sEvent;
  int32_t m_iDamage = 1;
  float m_fAttackRange = 2.5f;
  int32_t m_iAnimationCooldown = 40;
  int32_t m_iAttackCooldown = 40;
  int32_t m_iGlobalCooldown = 0;
  int32_t m_iAttackDelay = 20;
  float m_fPower = 5000.0f;

private:
  int32_t m_iAnimationTicksLeft = 0;
  int32_t m_iCooldownTicksLeft = 0;
  int32_t m_iDelayTicksLeft = 0;
  Vec3 m_attackDirection{0.0f, 1.0f, 0.0f};
  std::string m_sStatus = "ready";
};
