/*
 * Moves a unit about by picking a random point near it, steering there while swerving around what
 * blocks it, and reporting when it has arrived or run out of time. Starting the state chooses the
 * target and the time budget, each fixed update turns them into a movement direction and flags,
 * and the done test reads the same target and time. A start must therefore come before the
 * updates. The flocking variant runs the plain start first, then shifts the chosen target
 * according to units of the same character type. Script parameters are bound by name straight to
 * the fields that tune all this.
 */
#include "unit/RoamingStates.h"

#include "character/Character.h"
#include "core/Assert.h"
#include "unit/AIUtil.h"
#include "unit/Unit.h"
#include "unit/UnitManager.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace {

constexpr float kPi = 3.1415927f;
// The square of float's machine epsilon, for comparison with squared lengths: a shorter vector
// counts as having no direction.
constexpr float kEpsilon2 = 1.4210855e-14f;

// A zero vector comes back as zero instead of being divided by its length, so callers may pass two
// equal points.
Vec3 normalisedOrZero(const Vec3& v) {
  const float f = glm::length(v);
  return f > 0.0f ? v / f : Vec3(0.0f);
}

Vec3 flat(const Vec3& v) { return Vec3(v.x, v.y, 0.0f); }

} // namespace

// The first swerve side is random, so units that start together need not all turn the same way.
RoamingState::RoamingState(std::shared_ptr<Unit> pUnit)
    : AiState(std::move(pUnit)), m_bSide(aiRand() % 2 == 0) {}

Vec3 RoamingState::pickTarget() const {
  const std::shared_ptr<Character> pCharacter = m_pUnit ? m_pUnit->getCharacter() : nullptr;
  if (!pCharacter) return Vec3(0.0f);
  const Vec3 p = pCharacter->getWorldPosition();
  // Yaw 0 looks along +y, while the cosine and sine below measure from +x, hence the quarter turn.
  const float a = pCharacter->m_fYaw + kPi / 2;
  // A draw of 0.5 gives straight ahead, a draw of 0 the full heading change to one side.
  const float b = a + m_fMaxHeadingChange * (1.0f - 2.0f * aiUniform());
  const float r = m_fMinRadius + (m_fMaxRadius - m_fMinRadius) * aiUniform();
  // The centre lies ahead of the character by the roam offset, and the point lies r from that
  // centre along heading b.
  Vec3 t = p + m_fRoamCenterOffset * Vec3(std::cos(a), std::sin(a), 0.0f) +
           r * Vec3(std::cos(b), std::sin(b), 0.0f);
  t.z = p.z;
  // A step that is too short is stretched along its own direction; a point exactly on the
  // character has no direction and stays there.
  if (glm::length(flat(t - p)) < m_fMinMoveDistance)
    t = p + normalisedOrZero(flat(t - p)) * m_fMinMoveDistance;
  const float d = glm::length(flat(t - m_tetherPosition));
  if (d > m_fMaxTetherDistance) {
    // Only the part beyond the tether is pulled back, scaled by the strength: with a limit of 10,
    // a point 14 away and strength 0.5, it moves 2 towards the tether.
    t += normalisedOrZero(flat(m_tetherPosition - t)) * (d - m_fMaxTetherDistance) * m_fTetherStrength;
    // The pull can make the step long when the character itself is far from the tether, so the
    // step is cut to the outer radius again.
    if (glm::length(flat(t - p)) > getOuterRadius()) t = p + normalisedOrZero(flat(t - p)) * getOuterRadius();
  }
  const float fHalfHeight = AIUtil::currentHalfHeight(*pCharacter);
  AIUtil::SweepResult sweep;
  sweep.position = Vec3(0.0f);
  // When the probe succeeds, its height is raised by half a height to match the character's
  // position; otherwise its position is returned as it stands, which is why it is set beforehand.
  if (AIUtil::probeWalkable(p, Vec3(t.x, t.y, p.z), pCharacter->getMovementSettings().radius, fHalfHeight,
                            pCharacter->getTickRaycastWorld(), sweep))
    return Vec3(t.x, t.y, sweep.position.z + fHalfHeight);
  return sweep.position;
}

void RoamingState::start() {
  if (std::shared_ptr<Character> pCharacter = m_pUnit ? m_pUnit->getCharacter() : nullptr) {
    m_target = pickTarget();
    // The budget is the travel time at move speed times the modifier: distance 10, speed 4 and
    // modifier 2 give 5. A speed of 0 gives no time, so the state times out unless it is already
    // there.
    const float fSpeed = pCharacter->getMovementSettings().moveSpeed;
    m_fNavigationTimeLeft = fSpeed > 0.0f ? m_fNavigationTimeModifier / fSpeed *
                                                glm::length(m_target - pCharacter->getWorldPosition())
                                          : 0.0f;
  }
  m_bSlowDown = m_bBlocked = false;
  m_fCurrentDeviation = m_fTargetDeviation = 0.0f;
  // Successive starts alternate the side tried first.
  m_bSide = !m_bSide;
  m_fDeviationTimeLeft = 0.0f;
}

void RoamingState::onFixedUpdate(float fDt) {
  // Time runs down even while the unit has no character.
  m_fNavigationTimeLeft = std::max(m_fNavigationTimeLeft - fDt, 0.0f);
  const std::shared_ptr<Character> pCharacter = m_pUnit ? m_pUnit->getCharacter() : nullptr;
  if (!pCharacter) return;
  if (m_fDeviationTimeLeft > 0.0f) {
    // The hold shrinks by a fixed step, not by fDt: 0.375 lasts about 15 updates. In each of them
    // the deviation closes 5% of the gap to its target; afterwards it fades by 2.5% an update.
    m_fDeviationTimeLeft = std::max(m_fDeviationTimeLeft - 0.025f, 0.0f);
    m_fCurrentDeviation = m_fCurrentDeviation * 0.95f + m_fTargetDeviation * 0.05f;
  } else {
    m_fTargetDeviation = 0.0f;
    m_fCurrentDeviation *= 0.975f;
  }
  const Vec3 d = flat(m_target - pCharacter->getWorldPosition());
  // On top of the target there is no direction to normalise, so the previous one is kept.
  if (glm::dot(d, d) > kEpsilon2) {
    const Vec3 n = glm::normalize(d);
    const float c = std::cos(m_fCurrentDeviation), s = std::sin(m_fCurrentDeviation);
    // Turns the direct way by the deviation, positive from +x towards +y.
    m_movementDirection = Vec3(n.x * c - n.y * s, n.x * s + n.y * c, 0.0f);
  }
  if (!m_bAvoidance) {
    m_bSlowDown = m_bBlocked = false;
    return;
  }
  // Avoidance is given the already deviated direction and may replace it; its blocked flag steers
  // the deviation of later updates.
  const Unit::Avoidance avoided =
      m_pUnit->avoidObstacles(m_movementDirection, m_bCliffAvoidance, m_bWaterAvoidance);
  m_movementDirection = avoided.direction;
  m_bSlowDown = avoided.bSlowDown;
  m_bBlocked = avoided.bBlocked;
  if (m_bBlocked) {
    // The side changes only when no hold is running, so one swerve keeps its side. A new hold
    // needs a deviation under 5 degrees; without one, the target deviation set here is cleared by
    // the next update.
    if (m_fDeviationTimeLeft <= 0.0f) m_bSide = !m_bSide;
    if (std::fabs(m_fCurrentDeviation) < 0.08726646f) m_fDeviationTimeLeft = 0.375f;
    m_fTargetDeviation = m_bSide ? -kPi / 2 : kPi / 2;
  }
}

bool RoamingState::isDone(std::string& sEvent) {
  const std::shared_ptr<Character> pCharacter = m_pUnit ? m_pUnit->getCharacter() : nullptr;
  if (!pCharacter) return false;
  const float s = pCharacter->getCurrentMovementSpeed(0);
  const Vec3 d = m_target - pCharacter->getWorldPosition();
  // Arrival is within 0.2 s of travel at the current speed, but at least 0.375: at speed 3 the
  // radius is 0.6. Height counts here, unlike in the steering. Arrival is tested before the time,
  // so it wins when both hold.
  if (glm::dot(d, d) < std::max(s * s * 0.040000003f, 0.140625f)) {
    sEvent = "arrived";
    return true;
  }
  if (m_fNavigationTimeLeft <= 0.0f) {
    sEvent = "timeout";
    return true;
  }
  return false;
}

// Faces the way the unit moves, or keeps its present facing when it stands still.
Vec3 RoamingState::getFacingDirection() const {
  if (!m_pUnit) return Vec3(0.0f, 1.0f, 0.0f);
  const Vec3 current = m_pUnit->getCurrentMovementDirection();
  return glm::dot(current, current) > kEpsilon2 ? current : m_pUnit->getCurrentFacingDirection();
}

bool RoamingState::setParameter(lua_State* L, int iIndex, std::string_view key) {
  // This name is reported and refused here, without being offered to the base class.
  if (key == "roamRadius") {
    RW_ASSERT_TEXT("key != \"roamRadius\"");
    return false;
  }
  if (setAiParameter(L, iIndex, key,
                     {{"maxRadius", AiParameter::Float, &m_fMaxRadius},
                      {"minRadius", AiParameter::Float, &m_fMinRadius},
                      {"roamCenterOffset", AiParameter::Float, &m_fRoamCenterOffset},
                      {"maxHeadingChange", AiParameter::Float, &m_fMaxHeadingChange},
                      {"minMoveDistance", AiParameter::Float, &m_fMinMoveDistance},
                      {"navigationTimeModifier", AiParameter::Float, &m_fNavigationTimeModifier},
                      {"tetherPosition", AiParameter::Vector, &m_tetherPosition},
                      {"maxTetherDistance", AiParameter::Float, &m_fMaxTetherDistance},
                      {"tetherStrength", AiParameter::Float, &m_fTetherStrength},
                      {"avoidance", AiParameter::Boolean, &m_bAvoidance},
                      {"cliffAvoidance", AiParameter::Boolean, &m_bCliffAvoidance},
                      {"waterAvoidance", AiParameter::Boolean, &m_bWaterAvoidance}}))
    return true;
  return AiState::setParameter(L, iIndex, key);
}

// The table must name the same fields and types as the one in setParameter. A result of 0 means
// the key was not found here and passes it on to the base class.
int RoamingState::pushParameter(lua_State* L, std::string_view key) {
  if (const int i =
          pushAiParameter(L, key,
                          {{"maxRadius", AiParameter::Float, &m_fMaxRadius},
                           {"minRadius", AiParameter::Float, &m_fMinRadius},
                           {"roamCenterOffset", AiParameter::Float, &m_fRoamCenterOffset},
                           {"maxHeadingChange", AiParameter::Float, &m_fMaxHeadingChange},
                           {"minMoveDistance", AiParameter::Float, &m_fMinMoveDistance},
                           {"navigationTimeModifier", AiParameter::Float, &m_fNavigationTimeModifier},
                           {"tetherPosition", AiParameter::Vector, &m_tetherPosition},
                           {"maxTetherDistance", AiParameter::Float, &m_fMaxTetherDistance},
                           {"tetherStrength", AiParameter::Float, &m_fTetherStrength},
                           {"avoidance", AiParameter::Boolean, &m_bAvoidance},
                           {"cliffAvoidance", AiParameter::Boolean, &m_bCliffAvoidance},
                           {"waterAvoidance", AiParameter::Boolean, &m_bWaterAvoidance}}))
    return i;
  return AiState::pushParameter(L, key);
}

void RoamingState::describe(std::ostream& out) const {
  out << "maxRadius = " << m_fMaxRadius << ", minRadius = " << m_fMinRadius
      << ", roamCenterOffset = " << m_fRoamCenterOffset << ", maxHeadingChange = " << m_fMaxHeadingChange
      << ", minMoveDistance = " << m_fMinMoveDistance
      << ", navigationTimeModifier = " << m_fNavigationTimeModifier
      << ", tetherPosition = " << aiVec3Text(m_tetherPosition)
      << ", maxTetherDistance = " << m_fMaxTetherDistance << ", tetherStrength = " << m_fTetherStrength;
}

void FlockingRoamingState::start() {
  RoamingState::start();
  const std::shared_ptr<Character> pCharacter = m_pUnit ? m_pUnit->getCharacter() : nullptr;
  if (!pCharacter || !g_rigworkUnitManager) return;
  const Vec3 t = m_target;
  std::map<float, Vec3> mapFlock;
  for (const std::shared_ptr<Unit>& pOther : g_rigworkUnitManager->getAllUnits()) {
    const std::shared_ptr<Character> pOtherCharacter = pOther->getCharacter();
    if (!pOtherCharacter || pOtherCharacter == pCharacter) continue;
    if (pOtherCharacter->m_uidCharacterType != pCharacter->m_uidCharacterType) continue;
    const Vec3 o = pOtherCharacter->getWorldPosition();
    // Keyed by squared distance to the target, so the loop below runs nearest first; of two units
    // at an equal distance only the later is kept.
    mapFlock[glm::dot(t - o, t - o)] = o;
  }
  Vec3 offset(0.0f);
  uint32_t uHandled = 0;
  for (const auto& [q, o] : mapFlock) {
    const float fDistance = std::sqrt(q);
    if (q < m_fMinSeparationDistance * m_fMinSeparationDistance) {
      Vec3 n1 = normalisedOrZero(t - o);
      const Vec3 n2 = normalisedOrZero(t - pCharacter->getWorldPosition());
      // A push that would point along the unit's own way to the target is replaced by a sideways
      // one, that way turned by a quarter.
      if (glm::dot(n1, n2) > 0.0f)
        n1 = n1.y * n2.x - n2.y * n1.x + n1.z * n2.z > 0.0f ? Vec3(n2.y, -n2.x, n2.z)
                                                            : Vec3(-n2.y, n2.x, n2.z);
      offset += n1 * fDistance * m_fRejectionForce;
    } else if (q > m_fMaxSeparationDistance * m_fMaxSeparationDistance) {
      // Pulls by the excess only: with a maximum of 8, a unit 12 away and force 0.5, the target
      // moves 2 towards it. Units between the two distances add nothing.
      offset += normalisedOrZero(o - t) * (fDistance - m_fMaxSeparationDistance) * m_fAttractionForce;
    }
    // Units that add nothing count too. The test follows the work, so a limit of 0 still handles
    // one unit, and a negative limit becomes a huge unsigned number that handles them all.
    if (++uHandled >= uint32_t(m_iMaxDistanceChecks)) break;
  }
  // Every offset was measured from the unshifted target; the time budget stays as the base start
  // set it.
  m_target = t + offset;
}

bool FlockingRoamingState::setParameter(lua_State* L, int iIndex, std::string_view key) {
  // The base class goes first, so a name known to both would reach its field.
  if (RoamingState::setParameter(L, iIndex, key)) return true;
  return setAiParameter(L, iIndex, key,
                        {{"minSeparationDistance", AiParameter::Float, &m_fMinSeparationDistance},
                         {"maxSeparationDistance", AiParameter::Float, &m_fMaxSeparationDistance},
                         {"attractionForce", AiParameter::Float, &m_fAttractionForce},
                         {"rejectionForce", AiParameter::Float, &m_fRejectionForce},
                         {"maxDistanceChecks", AiParameter::Integer, &m_iMaxDistanceChecks}});
}

int FlockingRoamingState::pushParameter(lua_State* L, std::string_view key) {
  if (const int i = RoamingState::pushParameter(L, key)) return i;
  return pushAiParameter(L, key,
                         {{"minSeparationDistance", AiParameter::Float, &m_fMinSeparationDistance},
                          {"maxSeparationDistance", AiParameter::Float, &m_fMaxSeparationDistance},
                          {"attractionForce", AiParameter::Float, &m_fAttractionForce},
                          {"rejectionForce", AiParameter::Float, &m_fRejectionForce},
                          {"maxDistanceChecks", AiParameter::Integer, &m_iMaxDistanceChecks}});
}

void FlockingRoamingState::describe(std::ostream& out) const {
  RoamingState::describe(out);
  out << ", minSeparationDistance = " << m_fMinSeparationDistance
      << ", maxSeparationDistance = " << m_fMaxSeparationDistance
      << ", attractionForce = " << m_fAttractionForce << ", rejectionForce = " << m_fRejectionForce
      << ", maxDistanceChecks = " << m_iMaxDistanceChecks;
}
