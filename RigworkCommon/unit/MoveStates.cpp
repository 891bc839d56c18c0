/*
 * Steers a unit by turning a goal into a movement direction, a facing direction and a gait. In
 * each fixed step a subclass first updates its goal, then MoveState::onFixedUpdate reads it
 * through getDesiredDirection, turns it by the current side-step angle and passes it to the unit's
 * obstacle avoidance. The blocked and slow-down flags that come back set the angle for the next
 * step and the gait reported by getMovementType. A state has to be started before it is stepped,
 * because start resets the alignment phase and the timers. Script parameters go through the
 * subclass first and fall back to the base for unknown keys.
 */
#include "unit/MoveStates.h"

#include "body/RigidBody.h"
#include "character/Character.h"
#include "character/CharacterManager.h"
#include "creation/ChildShape.h"
#include "creation/CreationManager.h"
#include "script/ScriptApi.h"
#include "script/ScriptApiPush.h"
#include "shape/ShapeDefinition.h"
#include "shape/ShapeManager.h"
#include "unit/AIUtil.h"
#include "unit/Unit.h"
#include "unit/UnitManager.h"

#include <lua.hpp>

#include <LinearMath/btTransform.h>

#include <algorithm>
#include <cmath>

namespace {

constexpr float kPi = 3.1415927f;
// Compared with a squared length, so vectors shorter than about 1.19e-7 count as zero.
constexpr float kEpsilon2 = 1.4210855e-14f;

// Written as a negated "greater than" so that a vector holding NaN also counts as near zero and
// never reaches glm::normalize.
bool nearZero(const Vec3& v) { return !(glm::dot(v, v) > kEpsilon2); }

// Rotates counter-clockwise seen from +z and leaves z alone: (1, 0, 0) turned by kPi / 2 becomes
// (0, 1, 0).
Vec3 turnAboutZ(const Vec3& v, float a) {
  const float c = std::cos(a), s = std::sin(a);
  return Vec3(v.x * c - v.y * s, v.x * s + v.y * c, v.z);
}

} // namespace

// ---- MoveState ------------------------------------------------------------------------------

MoveState::MoveState(std::shared_ptr<Unit> pUnit) : AiState(std::move(pUnit)), m_bSide(aiRand() % 2 == 0) {}

// Every start begins with alignment, during which getMovementType reports Stand. The side-step
// side is swapped as well, so a restarted state does not keep trying the same way round.
void MoveState::start() {
  m_bAligning = true;
  m_bSlowDown = m_bBlocked = false;
  m_bSide = !m_bSide;
  m_fCurrentDeviation = m_fTargetDeviation = 0.0f;
  m_fDeviationTimeLeft = 0.0f;
}

void MoveState::onFixedUpdate(float fDt) {
  // Alignment ends once the unit's movement direction lies within the threshold angle of the
  // wanted one; with the default 0.5235988 rad (30 degrees) the dot product must reach about
  // 0.866. Only start sets the flag again, so a later sharp turn does not stop the unit. A
  // near-zero wish leaves it aligning.
  if (m_bAligning && m_pUnit) {
    const Vec3 wanted = getDesiredDirection();
    if (!nearZero(wanted) && glm::dot(glm::normalize(wanted), m_pUnit->getCurrentMovementDirection()) >=
                                 std::cos(m_fMovementAngleThreshold))
      m_bAligning = false;
  }
  // While the timer runs, the angle moves 5% of the way to its target each step: from 0 towards
  // kPi it goes to about 0.157, then 0.306. The blend is per call and not scaled by fDt, so its
  // speed depends on the step rate; only the timer counts seconds.
  if (m_fDeviationTimeLeft > 0.0f) {
    m_fCurrentDeviation = m_fCurrentDeviation * 0.95f + m_fTargetDeviation * 0.05f;
    m_fDeviationTimeLeft = std::max(m_fDeviationTimeLeft - fDt, 0.0f);
  } else {
    // With no side step running the angle fades by 2.5% a step, which brings the unit smoothly
    // back to its wanted direction.
    m_fCurrentDeviation *= 0.975f;
    m_fTargetDeviation = 0.0f;
  }
  m_movementDirection = turnAboutZ(getDesiredDirection(), m_fCurrentDeviation);
  // The flags are cleared here because getMovementType still reads them: if avoidance is switched
  // off while the unit is blocked, a stale flag would keep it standing.
  if (!m_bAvoidance) {
    m_bSlowDown = m_bBlocked = false;
    return;
  }
  // The direction is already set at this point, so an aligning unit turns towards its goal without
  // being tested for obstacles.
  if (m_bAligning || !m_pUnit) return;
  const Unit::Avoidance avoided =
      m_pUnit->avoidObstacles(m_movementDirection, m_bCliffAvoidance, m_bWaterAvoidance);
  m_movementDirection = avoided.direction;
  m_bSlowDown = avoided.bSlowDown;
  m_bBlocked = avoided.bBlocked;
  // A side change happens only between side steps, so a running one keeps its direction. The timer
  // is armed only while the angle is under 5 degrees (0.08726646 rad), so a large angle has to
  // fade before the next 0.375 s side step. The new target takes effect in the next step, as the
  // angle was already applied above.
  if (m_bBlocked) {
    if (m_fDeviationTimeLeft <= 0.0f) m_bSide = !m_bSide;
    if (std::fabs(m_fCurrentDeviation) < 0.08726646f) m_fDeviationTimeLeft = 0.375f;
    m_fTargetDeviation = m_bSide ? -kPi : kPi;
  }
}

// Looks where the state steers, including the side step. When that direction is near zero it falls
// back to the unit's current movement, then to its current facing, so the result does not depend
// on normalising a zero vector.
Vec3 MoveState::getFacingDirection() const {
  if (!nearZero(m_movementDirection)) return glm::normalize(m_movementDirection);
  if (!m_pUnit) return Vec3(0.0f, 1.0f, 0.0f);
  const Vec3 current = m_pUnit->getCurrentMovementDirection();
  return nearZero(current) ? m_pUnit->getCurrentFacingDirection() : current;
}

// A blocked unit stands while its side-step angle goes on turning the direction, until avoidance
// reports a way through. Slowing down only turns Sprint into Walk; other gaits stay as they are.
MovementType MoveState::getMovementType() const {
  if (m_bAligning || m_bBlocked) return MovementType::Stand;
  if (m_bSlowDown && m_eMovementType == MovementType::Sprint) return MovementType::Walk;
  return m_eMovementType;
}

bool MoveState::setParameter(lua_State* L, int iIndex, std::string_view key) {
  if (!setAiParameter(L, iIndex, key,
                      {{"movementType", AiParameter::Movement, &m_eMovementType},
                       {"maxDeviation", AiParameter::Float, &m_fMaxDeviation},
                       {"deviationChangeCooldownMin", AiParameter::Float, &m_fDeviationCooldownMin},
                       {"deviationChangeCooldownMax", AiParameter::Float, &m_fDeviationCooldownMax},
                       {"avoidance", AiParameter::Boolean, &m_bAvoidance},
                       {"cliffAvoidance", AiParameter::Boolean, &m_bCliffAvoidance},
                       {"waterAvoidance", AiParameter::Boolean, &m_bWaterAvoidance},
                       {"movementAngleThreshold", AiParameter::Float, &m_fMovementAngleThreshold}}))
    return AiState::setParameter(L, iIndex, key);
  // The limits are applied again after any key handled here. The angle must not pass kPi, because
  // the cosine rises again beyond it and a larger threshold would then become stricter; at kPi
  // itself the cosine is -1 and alignment ends at once.
  m_fMaxDeviation = std::clamp(m_fMaxDeviation, 0.0f, kPi);
  m_fMovementAngleThreshold = std::clamp(m_fMovementAngleThreshold, 0.0f, kPi);
  m_fDeviationCooldownMin = std::max(m_fDeviationCooldownMin, 0.0f);
  m_fDeviationCooldownMax = std::max(m_fDeviationCooldownMax, 0.0f);
  return true;
}

int MoveState::pushParameter(lua_State* L, std::string_view key) {
  const int iPushed =
      pushAiParameter(L, key,
                      {{"movementType", AiParameter::Movement, &m_eMovementType},
                       {"maxDeviation", AiParameter::Float, &m_fMaxDeviation},
                       {"deviationChangeCooldownMin", AiParameter::Float, &m_fDeviationCooldownMin},
                       {"deviationChangeCooldownMax", AiParameter::Float, &m_fDeviationCooldownMax},
                       {"avoidance", AiParameter::Boolean, &m_bAvoidance},
                       {"cliffAvoidance", AiParameter::Boolean, &m_bCliffAvoidance},
                       {"waterAvoidance", AiParameter::Boolean, &m_bWaterAvoidance},
                       {"movementAngleThreshold", AiParameter::Float, &m_fMovementAngleThreshold}});
  // Zero pushed values means the key is not one of these, so the base gets its turn.
  return iPushed ? iPushed : AiState::pushParameter(L, key);
}

void MoveState::describe(std::ostream& out) const {
  out << ", movementType = " << movementTypeName(m_eMovementType) << ", maxDeviation = " << m_fMaxDeviation
      << ", deviationChangeCooldownMin = " << m_fDeviationCooldownMin
      << ", deviationChangeCooldownMax = " << m_fDeviationCooldownMax
      << ", avoidance = " << (m_bAvoidance ? 1 : 0);
}

// ---- FleeState ------------------------------------------------------------------------------

FleeState::FleeState(std::shared_ptr<Unit> pUnit) : MoveState(std::move(pUnit)) {
  // Sprinting by default, so the slow-down flag has an effect on a fleeing unit.
  m_eMovementType = MovementType::Sprint;
}

void FleeState::start() {
  m_fElapsed = 0.0f;
  MoveState::start();
}

// The id is reset so that no id of an earlier player, unit or shape stays behind with a point.
void FleeState::setFleeFromPosition(const Vec3& position) {
  m_eFleeFrom = Position;
  m_iFleeFromId = -1;
  m_fleeFromPosition = position;
}

// With kind None the nearest player is looked up anew in each step, so the one fled from can
// change on the way.
void FleeState::clearFleeFrom() {
  m_eFleeFrom = None;
  m_iFleeFromId = -1;
}

namespace {

// The character of the player with that id (also one going this tick).
std::shared_ptr<Character> playerCharacter(int32_t iPlayerId) {
  if (!g_rigworkCharacterManager) return nullptr;
  for (const std::shared_ptr<Character>& pCharacter : g_rigworkCharacterManager->getCharacters())
    if (pCharacter->isPlayer() && pCharacter->getOwnerId() == iPlayerId) return pCharacter;
  return nullptr;
}

// Where a shape's centre was at the last tick: its body's tick transform applied to the centre of
// its cells in the body (grid position a quarter metre a cell, turned by its axes).
bool shapeTickPosition(int32_t iShapeId, Vec3& out) {
  // The sign is tested before the cast, as -1 would turn into a huge unsigned id. On any failed
  // lookup the function returns false and leaves out untouched.
  const std::shared_ptr<ChildShape> pShape = g_rigworkCreationManager && iShapeId >= 0
                                                 ? g_rigworkCreationManager->getChildShape(uint32_t(iShapeId))
                                                 : nullptr;
  const std::shared_ptr<RigidBody> pBody = pShape ? pShape->getBody() : nullptr;
  if (!pBody) return false;
  const Vec3i& zi = pShape->getZAxis();
  const Vec3i& xi = pShape->getXAxis();
  const btVector3 z(btScalar(zi.x), btScalar(zi.y), btScalar(zi.z));
  const btVector3 x(btScalar(xi.x), btScalar(xi.y), btScalar(xi.z));
  // The third axis follows from the other two as z cross x: z = (0, 0, 1) and x = (1, 0, 0) give y
  // = (0, 1, 0).
  const btVector3 y = z.cross(x);
  Vec3i size = pShape->getSize();
  // Shapes without the Block flag take their cell size from the shape manager; an all-zero answer
  // keeps the size the shape itself reports.
  if (g_rigworkShapeManager &&
      (g_rigworkShapeManager->getShapeFlags(pShape->getUuid()) & ShapeFlag::Block) == 0)
    if (const Vec3i cells = g_rigworkShapeManager->getShapeCellSize(pShape->getUuid()); cells != Vec3i())
      size = cells;
  const Vec3i& p = pShape->getPosition();
  // Half the size at a quarter metre a cell gives the factor 0.125. A shape at grid (2, 0, 0) of
  // size (4, 1, 1) with unturned axes has its centre at (0.5 + 0.5, 0.125, 0.125) = (1.0, 0.125,
  // 0.125) in the body.
  const btVector3 local = btVector3(btScalar(p.x), btScalar(p.y), btScalar(p.z)) * 0.25f +
                          (x * btScalar(size.x) + y * btScalar(size.y) + z * btScalar(size.z)) * 0.125f;
  const btVector3 world = pBody->getTickTransform() * local;
  out = Vec3(float(world.x()), float(world.y()), float(world.z()));
  return true;
}

} // namespace

// The flee direction has to be updated before the base step, which reads it through
// getDesiredDirection. Time counts on even when the unit has no character.
void FleeState::onFixedUpdate(float fDt) {
  m_fElapsed += fDt;
  if (std::shared_ptr<Character> pCharacter = m_pUnit ? m_pUnit->getCharacter() : nullptr) {
    // What cannot be found any more leaves the last place it was fled from.
    std::shared_ptr<Character> pFrom;
    if (m_eFleeFrom == None) {
      pFrom = AIUtil::getClosestPlayerCharacter(*pCharacter);
    } else if (m_eFleeFrom == Player) {
      pFrom = playerCharacter(m_iFleeFromId);
    } else if (m_eFleeFrom == UnitKind && g_rigworkUnitManager) {
      if (std::shared_ptr<Unit> pOther = g_rigworkUnitManager->getUnit(m_iFleeFromId))
        pFrom = pOther->getCharacter();
    } else if (m_eFleeFrom == Shape) {
      // Writes the remembered place directly and leaves pFrom empty; when the lookup fails the old
      // place stays.
      shapeTickPosition(m_iFleeFromId, m_fleeFromPosition);
    }
    if (pFrom) m_fleeFromPosition = pFrom->getWorldPosition();
    const Vec3 away = pCharacter->getWorldPosition() - m_fleeFromPosition;
    // Standing exactly on the place fled from keeps the previous direction, as there is none to
    // compute.
    if (!nearZero(away)) m_fleeDirection = glm::normalize(away);
  }
  MoveState::onFixedUpdate(fDt);
}

// A maximum time of zero or less means the state never ends by itself. The event text is left as
// the caller passed it.
bool FleeState::isDone(std::string&) { return m_fMaxFleeTime > 0.0f && m_fElapsed >= m_fMaxFleeTime; }

// The last half second is walked: with a maximum of 3 s, Walk begins after 2.5 s. This comes
// before the base rules, so it also replaces their Stand.
MovementType FleeState::getMovementType() const {
  if (m_fMaxFleeTime > 0.0f && m_fElapsed > m_fMaxFleeTime - 0.5f) return MovementType::Walk;
  return MoveState::getMovementType();
}

bool FleeState::setParameter(lua_State* L, int iIndex, std::string_view key) {
  if (key == "fleeFrom") {
    if (lua_isnil(L, iIndex)) {
      clearFleeFrom();
      return true;
    }
    // Only userdata is asked for its type name; every other Lua value except nil ends in the error
    // below.
    const char* szType = lua_type(L, iIndex) == LUA_TUSERDATA ? ScriptApi::typeNameOf(L, iIndex) : "";
    if (std::string_view(szType) == "Vec3") {
      setFleeFromPosition(ScriptApi::checkVec3(L, iIndex));
    } else if (std::string_view(szType) == "Unit") {
      setFleeFrom(UnitKind, ScriptApi::checkHandle(L, iIndex, "Unit"));
    } else if (std::string_view(szType) == "Player") {
      setFleeFrom(Player, ScriptApi::checkHandle(L, iIndex, "Player"));
    } else if (std::string_view(szType) == "Shape") {
      setFleeFrom(Shape, ScriptApi::checkHandle(L, iIndex, "Shape"));
    } else {
      // luaL_error does not return, so the return after this chain is reached only when a source
      // was set.
      luaL_error(L, "unknown fleeFrom type");
    }
    return true;
  }
  if (setAiParameter(L, iIndex, key, {{"maxFleeTime", AiParameter::Float, &m_fMaxFleeTime}})) return true;
  return MoveState::setParameter(L, iIndex, key);
}

int FleeState::pushParameter(lua_State* L, std::string_view key) {
  if (key == "fleeFrom") {
    switch (m_eFleeFrom) {
    case Player:
      ScriptApi::pushPlayer(L, m_iFleeFromId);
      break;
    case UnitKind:
      ScriptApi::pushUnit(L, m_iFleeFromId);
      break;
    case Shape:
      ScriptApi::pushShape(L, m_iFleeFromId);
      break;
    case Position:
      ScriptApi::pushVec3(L, m_fleeFromPosition);
      break;
    // Kind None reads back as nil, the same value that selects it in setParameter.
    default:
      lua_pushnil(L);
      break;
    }
    return 1;
  }
  if (const int i = pushAiParameter(L, key, {{"maxFleeTime", AiParameter::Float, &m_fMaxFleeTime}})) return i;
  return MoveState::pushParameter(L, key);
}

void FleeState::describe(std::ostream& out) const {
  MoveState::describe(out);
  out << ", fleeFrom = ";
  switch (m_eFleeFrom) {
  case Player:
    out << "player:" << m_iFleeFromId;
    break;
  case UnitKind:
    out << "unit:" << m_iFleeFromId;
    break;
  case Shape:
    out << "shape:" << m_iFleeFromId;
    break;
  case Position:
    out << "position:" << aiVec3Text(m_fleeFromPosition);
    break;
  default:
    out << "nil";
    break;
  }
  out << ", maxFleeTime = " << m_fMaxFleeTime;
}

// ---- FollowDirectionState -------------------------------------------------------------------

void FollowDirectionState::setDesiredDirection(const Vec3& direction) {
  if (!nearZero(direction)) m_desiredDirection = glm::normalize(direction);
}

bool FollowDirectionState::setParameter(lua_State* L, int iIndex, std::string_view key) {
  // Read into a copy so that the value passes through the setter: (3, 4, 0) is stored as (0.6,
  // 0.8, 0), and a near-zero vector is accepted but changes nothing.
  Vec3 v = m_desiredDirection;
  if (!setAiParameter(L, iIndex, key, {{"desiredDirection", AiParameter::Vector, &v}}))
    return MoveState::setParameter(L, iIndex, key);
  setDesiredDirection(v);
  return true;
}

int FollowDirectionState::pushParameter(lua_State* L, std::string_view key) {
  if (const int i = pushAiParameter(L, key, {{"desiredDirection", AiParameter::Vector, &m_desiredDirection}}))
    return i;
  return MoveState::pushParameter(L, key);
}

void FollowDirectionState::describe(std::ostream& out) const {
  MoveState::describe(out);
  out << ", desiredDirection = " << aiVec3Text(m_desiredDirection);
}

// ---- PositioningState -----------------------------------------------------------------------

PositioningState::PositioningState(std::shared_ptr<Unit> pUnit) : MoveState(std::move(pUnit)) {
  // Without avoidance the base step returns early, so the unit heads straight for its point and is
  // not reported blocked unless a script turns avoidance on.
  m_bAvoidance = false;
}

void PositioningState::start() {
  m_fElapsed = 0.0f;
  MoveState::start();
}

// The elapsed time feeds the timeout in isDone and starts again at zero with each start.
void PositioningState::onFixedUpdate(float fDt) {
  m_fElapsed += fDt;
  MoveState::onFixedUpdate(fDt);
}

void PositioningState::setDesiredDirection(const Vec3& direction) {
  if (!nearZero(direction)) m_desiredDirection = glm::normalize(direction);
}

// Compares squared lengths in all three axes: with a tolerance of 2, an offset of (1, 1, 1) gives
// 3 <= 4 and is close enough. A unit without a character is never within tolerance.
bool PositioningState::isWithinTolerance() const {
  const std::shared_ptr<Character> pCharacter = m_pUnit ? m_pUnit->getCharacter() : nullptr;
  if (!pCharacter) return false;
  const Vec3 d = m_desiredPosition - pCharacter->getWorldPosition();
  return glm::dot(d, d) <= m_fTolerance * m_fTolerance;
}

// This is the way to the desired position, not m_desiredDirection, which is the facing to end
// with. Exactly on the spot the current movement direction stands in, so no zero vector is
// normalised.
Vec3 PositioningState::getDesiredDirection() const {
  if (std::shared_ptr<Character> pCharacter = m_pUnit ? m_pUnit->getCharacter() : nullptr) {
    const Vec3 d = m_desiredPosition - pCharacter->getWorldPosition();
    if (!nearZero(d)) return glm::normalize(d);
  }
  return m_pUnit ? m_pUnit->getCurrentMovementDirection() : Vec3(0.0f, 1.0f, 0.0f);
}

// Measured again on every call, so a unit pushed out of the tolerance starts walking again. Being
// in place also comes before alignment.
MovementType PositioningState::getMovementType() const {
  return isWithinTolerance() ? MovementType::Stand : MoveState::getMovementType();
}

bool PositioningState::isDone(std::string& sEvent) {
  // The timeout is tested first, so a unit that arrives in the very step the time runs out still
  // reports "timeout".
  if (m_fElapsed >= m_fTimeout) {
    sEvent = "timeout";
    return true;
  }
  if (m_pUnit && isWithinTolerance()) {
    // A yaw of 0 faces +y, hence the added quarter turn: cos(kPi / 2) = 0 and sin(kPi / 2) = 1.
    // The limit 0.9961947 is the cosine of 5 degrees, so success needs both the place and a facing
    // within that angle.
    const float f = m_pUnit->m_fFacingYaw + kPi / 2;
    if (std::cos(f) * m_desiredDirection.x + std::sin(f) * m_desiredDirection.y > 0.9961947f) {
      sEvent = "success";
      return true;
    }
  }
  return false;
}

bool PositioningState::setParameter(lua_State* L, int iIndex, std::string_view key) {
  Vec3 direction = m_desiredDirection;
  if (!setAiParameter(L, iIndex, key,
                      {{"desiredPosition", AiParameter::Vector, &m_desiredPosition},
                       {"desiredDirection", AiParameter::Vector, &direction},
                       {"tolerance", AiParameter::Float, &m_fTolerance},
                       {"timeout", AiParameter::Float, &m_fTimeout}}))
    return MoveState::setParameter(L, iIndex, key);
  setDesiredDirection(direction);
  // A negative tolerance would act as a positive one once squared (-2 would give 4), so it is
  // raised to a tiny positive value. A timeout of 0 ends the state at the first isDone.
  m_fTolerance = std::max(m_fTolerance, 1.1920929e-7f);
  m_fTimeout = std::max(m_fTimeout, 0.0f);
  return true;
}

int PositioningState::pushParameter(lua_State* L, std::string_view key) {
  if (const int i = pushAiParameter(L, key,
                                    {{"desiredPosition", AiParameter::Vector, &m_desiredPosition},
                                     {"desiredDirection", AiParameter::Vector, &m_desiredDirection},
                                     {"tolerance", AiParameter::Float, &m_fTolerance},
                                     {"timeout", AiParameter::Float, &m_fTimeout}}))
    return i;
  return MoveState::pushParameter(L, key);
}

void PositioningState::describe(std::ostream& out) const {
  MoveState::describe(out);
  out << ", desiredPosition = " << aiVec3Text(m_desiredPosition)
      << ", desiredDirection = " << aiVec3Text(m_desiredDirection) << ", tolerance = " << m_fTolerance
      << ", timeout = " << m_fTimeout;
}
