/*
 * Runs two attacks for a unit: one fires projectiles at an aim point, the other strikes once after
 * a delay. The ranged state works in fixed steps with one timer that serves for aiming and for
 * cooldown, and shoots through the global projectile manager. The melee state counts whole ticks
 * and strikes through a callback kept in the shared services, which has to be set beforehand for a
 * strike to reach anything. Both look their character up again on each use and do nothing in a
 * step without one. Scripts tune them through the parameter tables.
 */
#include "unit/AttackStates.h"

#include "character/Character.h"
#include "physics/ProjectileManager.h"
#include "physics/ProjectileMath.h"
#include "physics/ProjectileTypes.h"
#include "unit/Unit.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float kPi = 3.1415927f;
// The square of the single-precision epsilon, since it is compared with a squared length and no
// root is needed.
constexpr float kEpsilon2 = 1.4210855e-14f;

UnitAttackServices s_services;

// Written as a negated comparison so that a vector with a NaN component also counts as near zero
// and is never normalized.
bool nearZero(const Vec3& v) { return !(glm::dot(v, v) > kEpsilon2); }

int32_t currentTick() {
  return g_rigworkProjectileManager ? int32_t(g_rigworkProjectileManager->currentTick()) : 0;
}

} // namespace

// Replaces the whole set, so a caller that changes one service has to pass the others along too.
void setUnitAttackServices(const UnitAttackServices& services) { s_services = services; }
const UnitAttackServices& getUnitAttackServices() { return s_services; }

// ---- RangedAttackState ----------------------------------------------------------------------

RangedAttackState::RangedAttackState(std::shared_ptr<Unit> pUnit)
    : AiState(std::move(pUnit)), m_projectile(Uuid::fromString("5e8eeaae-b5c1-4992-bb21-dec5254ce722")) {}

// Turns an offset of right, forward and up into world axes. The right axis comes from the yaw
// alone and stays level, while up tilts with the view. With yaw 0 and a view of (0,1,0), right is
// (1,0,0) and up is (0,0,1), so the offset comes out unchanged.
Vec3 RangedAttackState::placeOffset(const Vec3& offset) const {
  const std::shared_ptr<Character> pCharacter = m_pUnit ? m_pUnit->getCharacter() : nullptr;
  if (!pCharacter) return Vec3(0.0f);
  const float y = pCharacter->m_fYaw;
  const Vec3 right(std::cos(y), std::sin(y), 0.0f);
  const Vec3 view = pCharacter->getDirection();
  const Vec3 up = glm::cross(right, view);
  return offset.x * right + offset.y * view + offset.z * up;
}

Vec3 RangedAttackState::muzzlePosition() const {
  const std::shared_ptr<Character> pCharacter = m_pUnit ? m_pUnit->getCharacter() : nullptr;
  return pCharacter ? pCharacter->getWorldPosition() + placeOffset(m_offset) : Vec3(0.0f);
}

// On false the output is left untouched, so callers must not read it; the getters below then fall
// back to the unit's current direction.
bool RangedAttackState::aimDirection(Vec3& direction) const {
  if (!m_pUnit || !m_pUnit->getCharacter()) return false;
  const Vec3 d = m_aimPoint - muzzlePosition();
  if (nearZero(d)) return false;
  direction = glm::normalize(d);
  return true;
}

Vec3 RangedAttackState::getMovementDirection() const {
  Vec3 a;
  if (aimDirection(a)) return a;
  return m_pUnit ? m_pUnit->getCurrentMovementDirection() : Vec3(0.0f);
}

Vec3 RangedAttackState::getFacingDirection() const {
  Vec3 a;
  if (aimDirection(a)) return a;
  return m_pUnit ? m_pUnit->getCurrentFacingDirection() : Vec3(0.0f, 1.0f, 0.0f);
}

void RangedAttackState::start() {
  // Stopping and starting again does not shorten a cooldown. With 2 left on the timer and 40 ticks
  // since the last shot, 2 - 40 * 0.025 = 1 remains, and an aim time of 0.5 does not lower it. The
  // full aim time is the least wait.
  m_fAimTimeLeft = std::max(m_fAimTime, m_fAimTimeLeft - float(currentTick() - m_iLastShotTick) * 0.025f);
  m_iShotsFired = 0;
}

void RangedAttackState::onFixedUpdate(float fDt) {
  const std::shared_ptr<Character> pCharacter = m_pUnit ? m_pUnit->getCharacter() : nullptr;
  if (!pCharacter) return;
  // Clamped to exactly zero, which is what makes the plain comparison with 0.0f below reliable.
  m_fAimTimeLeft = std::max(m_fAimTimeLeft - fDt, 0.0f);
  if (m_fAimTimeLeft != 0.0f) return;
  const Vec3 muzzle = muzzlePosition();
  const Vec3 shown = muzzle + placeOffset(m_fakeOffset);
  const Vec3 toAim = m_aimPoint - muzzle;
  if (nearZero(toAim)) return;
  Vec3 aim = glm::normalize(toAim);
  const Vec3 flatAim(aim.x, aim.y, 0.0f);
  // An aim point straight above or below gives no heading to compare with the unit's facing, so no
  // shot is made.
  if (nearZero(flatAim)) return;
  const Vec3 h = glm::normalize(flatAim);
  Vec3 low, high;
  const int iSolutions = solveBallisticArc(muzzle, m_aimPoint, m_fVelocity, 10.0f, low, high);
  // Two arcs can reach the point, and the high one is taken only if it exists and is preferred.
  // With no solution the straight line to the aim point stays in use, so the unit still fires at a
  // target out of reach.
  if (m_bPreferHighAngle && iSolutions == 2)
    aim = glm::normalize(high);
  else if (iSolutions >= 1)
    aim = glm::normalize(low);
  // The facing yaw is a quarter turn behind the usual angle: yaw 0 faces (0,1,0). The limit is the
  // cosine of 2 degrees, so the shot waits until the unit has turned that close to the target. The
  // timer stays at zero meanwhile, and every further step tries again.
  const float f = m_pUnit->m_fFacingYaw + kPi / 2;
  if (std::cos(f) * h.x + std::sin(f) * h.y < 0.99939084f) return;
  // The event, the cooldown and the shot count do not depend on a projectile: with a nil id or no
  // manager they still happen.
  if (!m_sEvent.empty()) m_pUnit->sendCharacterEvent(m_sEvent);
  const Vec3 direction = gunSpreadDirection(aim, m_dSpreadAngle);
  if (!m_projectile.isNil() && g_rigworkProjectileManager)
    g_rigworkProjectileManager->fireProjectile(pCharacter->getWorldId(), m_projectile, uint32_t(m_iDamage),
                                               EProjectileSourceType::Unit, m_pUnit->getId(), muzzle,
                                               direction * m_fVelocity, shown, shown, m_iDelay, nullptr, 0);
  // The same timer now holds the cooldown. Later shots wait for that alone; the aim time comes in
  // again at the next start.
  m_fAimTimeLeft = m_fCooldown;
  m_iLastShotTick = currentTick();
  ++m_iShotsFired;
}

// The table holds the addresses of this object's fields and lives only for the call. A new
// parameter needs an entry here and in pushParameter, with the same kind in both.
bool RangedAttackState::setParameter(lua_State* L, int iIndex, std::string_view key) {
  if (setAiParameter(L, iIndex, key,
                     {{"aimPoint", AiParameter::Vector, &m_aimPoint},
                      {"damage", AiParameter::Integer, &m_iDamage},
                      {"spreadAngle", AiParameter::Double, &m_dSpreadAngle},
                      {"cooldown", AiParameter::Float, &m_fCooldown},
                      {"aimTime", AiParameter::Float, &m_fAimTime},
                      {"velocity", AiParameter::Float, &m_fVelocity},
                      {"projectile", AiParameter::UuidValue, &m_projectile},
                      {"event", AiParameter::Text, &m_sEvent},
                      {"offset", AiParameter::Vector, &m_offset},
                      {"fakeOffset", AiParameter::Vector, &m_fakeOffset},
                      {"preferHighAngle", AiParameter::Boolean, &m_bPreferHighAngle},
                      {"delay", AiParameter::Integer, &m_iDelay}}))
    return true;
  return AiState::setParameter(L, iIndex, key);
}

// The shot count appears in this list only, which lets scripts read it but not set it.
int RangedAttackState::pushParameter(lua_State* L, std::string_view key) {
  if (const int i = pushAiParameter(L, key,
                                    {{"aimPoint", AiParameter::Vector, &m_aimPoint},
                                     {"damage", AiParameter::Integer, &m_iDamage},
                                     {"spreadAngle", AiParameter::Double, &m_dSpreadAngle},
                                     {"cooldown", AiParameter::Float, &m_fCooldown},
                                     {"aimTime", AiParameter::Float, &m_fAimTime},
                                     {"velocity", AiParameter::Float, &m_fVelocity},
                                     {"projectile", AiParameter::UuidValue, &m_projectile},
                                     {"event", AiParameter::Text, &m_sEvent},
                                     {"offset", AiParameter::Vector, &m_offset},
                                     {"fakeOffset", AiParameter::Vector, &m_fakeOffset},
                                     {"preferHighAngle", AiParameter::Boolean, &m_bPreferHighAngle},
                                     {"delay", AiParameter::Integer, &m_iDelay},
                                     {"shotsFired", AiParameter::Integer, &m_iShotsFired}}))
    return i;
  return AiState::pushParameter(L, key);
}

void RangedAttackState::describe(std::ostream& out) const {
  out << "aimPoint = " << aiVec3Text(m_aimPoint) << "damage = " << m_iDamage
      << "spreadAngle = " << m_dSpreadAngle << "cooldown = " << m_fCooldown << "aimTime = " << m_fAimTime
      << "projectile = " << m_projectile.toString() << "event = " << m_sEvent << "velocity = " << m_fVelocity
      << "offset = " << aiVec3Text(m_offset) << "fakeOffset = " << aiVec3Text(m_fakeOffset)
      << "preferHighAngle = " << (m_bPreferHighAngle ? 1 : 0) << "shotsFired = " << m_iShotsFired
      << "delay = " << m_iDelay;
}

// ---- MeleeAttackState -----------------------------------------------------------------------

MeleeAttackState::MeleeAttackState(std::shared_ptr<Unit> pUnit)
    : AiState(std::move(pUnit)), m_meleeType(Uuid::fromString("e7fa1286-152e-463b-a126-100478f50aa8")) {}

// Copies the set tick counts into running counters, so parameters changed during an attack take
// effect at the next start.
void MeleeAttackState::start() {
  m_iDelayTicksLeft = m_iAttackDelay;
  m_iCooldownTicksLeft = m_iAttackCooldown;
  m_iAnimationTicksLeft = m_iAnimationCooldown;
  if (!m_sEvent.empty() && m_pUnit) Character::sendEvent(m_pUnit->getCharacterId(), m_sEvent);
  m_sStatus = "started";
}

void MeleeAttackState::stop() {
  m_sStatus = "stopped";
  // Cancels a strike still to come, since tick strikes only when this counter goes from 1 to 0.
  m_iDelayTicksLeft = 0;
}

// Later steps overwrite the status of earlier ones, so when counters end together "finished" wins
// over "attacked" and "attacked" over "ready". With delay 4, animation 8 and cooldown 10, tick 4
// gives "attacked", tick 8 "finished" and tick 10 "ready".
void MeleeAttackState::tick(uint32_t) {
  const std::shared_ptr<Character> pCharacter = m_pUnit ? m_pUnit->getCharacter() : nullptr;
  if (!pCharacter) return;
  if (m_iCooldownTicksLeft > 0) --m_iCooldownTicksLeft;
  if (m_iCooldownTicksLeft <= 0) {
    m_iCooldownTicksLeft = 0;
    m_sStatus = "ready";
  }
  // The test for more than zero comes first, so the counter stops at zero and strikes once per
  // start. A delay of 1 strikes in the first tick; a delay of 0 never strikes.
  if (m_iDelayTicksLeft > 0 && --m_iDelayTicksLeft == 0) {
    // The direction has unit length, so the product's length is the reach from the character's
    // position: radius 0.5 and range 1.5 reach 2.
    if (s_services.fnMeleeAttack)
      s_services.fnMeleeAttack(
          m_meleeType, m_iDamage, pCharacter->getWorldId(), pCharacter->getWorldPosition(),
          m_attackDirection * (pCharacter->getMovementSettings().radius + m_fAttackRange), 1,
          m_pUnit->getId(), 0, m_fPower);
    m_sStatus = "attacked";
  }
  if (m_iAnimationTicksLeft > 0 && --m_iAnimationTicksLeft == 0) m_sStatus = "finished";
}

bool MeleeAttackState::isDone(std::string& sEvent) {
  sEvent = m_sStatus;
  // "attacked" and "stopped" are not done; after a strike the script has to wait for the animation
  // or the cooldown to end.
  return m_sStatus == "finished" || m_sStatus == "ready";
}

void MeleeAttackState::setAttackDirection(const Vec3& direction) {
  // A zero or NaN vector keeps the former direction. Normalizing keeps the strike's reach
  // independent of the length a script passes.
  if (!nearZero(direction)) m_attackDirection = glm::normalize(direction);
}

bool MeleeAttackState::setParameter(lua_State* L, int iIndex, std::string_view key) {
  // Scripts write into this copy, so a new direction reaches the field only through
  // setAttackDirection. For any other key the copy still holds the current direction, and setting
  // it again changes nothing of note.
  Vec3 direction = m_attackDirection;
  if (setAiParameter(L, iIndex, key,
                     {{"meleeType", AiParameter::UuidValue, &m_meleeType},
                      {"event", AiParameter::Text, &m_sEvent},
                      {"damage", AiParameter::Integer, &m_iDamage},
                      {"attackRange", AiParameter::Float, &m_fAttackRange},
                      {"animationCooldown", AiParameter::Integer, &m_iAnimationCooldown},
                      {"attackCooldown", AiParameter::Integer, &m_iAttackCooldown},
                      {"globalCooldown", AiParameter::Integer, &m_iGlobalCooldown},
                      {"attackDelay", AiParameter::Integer, &m_iAttackDelay},
                      {"attackDirection", AiParameter::Vector, &direction},
                      {"power", AiParameter::Float, &m_fPower}})) {
    setAttackDirection(direction);
    return true;
  }
  return AiState::setParameter(L, iIndex, key);
}

// The direction is read from the field itself, so a script that set (0,3,0) reads back (0,1,0).
int MeleeAttackState::pushParameter(lua_State* L, std::string_view key) {
  if (const int i = pushAiParameter(L, key,
                                    {{"meleeType", AiParameter::UuidValue, &m_meleeType},
                                     {"event", AiParameter::Text, &m_sEvent},
                                     {"damage", AiParameter::Integer, &m_iDamage},
                                     {"attackRange", AiParameter::Float, &m_fAttackRange},
                                     {"animationCooldown", AiParameter::Integer, &m_iAnimationCooldown},
                                     {"attackCooldown", AiParameter::Integer, &m_iAttackCooldown},
                                     {"globalCooldown", AiParameter::Integer, &m_iGlobalCooldown},
                                     {"attackDelay", AiParameter::Integer, &m_iAttackDelay},
                                     {"attackDirection", AiParameter::Vector, &m_attackDirection},
                                     {"power", AiParameter::Float, &m_fPower}}))
    return i;
  return AiState::pushParameter(L, key);
}

void MeleeAttackState::describe(std::ostream& out) const {
  out << "meleeType = " << m_meleeType.toString() << "event = " << m_sEvent << "damage = " << m_iDamage
      << "attackRange = " << m_fAttackRange << "animationCooldown = " << m_iAnimationCooldown
      << "attackCooldown = " << m_iAttackCooldown << "globalCooldown = " << m_iGlobalCooldown
      << "attackDelay = " << m_iAttackDelay << "attackDirection = " << aiVec3Text(m_attackDirection)
      << "power = " << m_fPower;
}
