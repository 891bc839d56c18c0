/*
 * Turns contacts between world objects into the data and effects of collisions. contactProcessed
 * passes raw contacts on to the installed sinks; the classify functions sort a contact pair into
 * rolling, sliding, impact or none, and the extract functions turn it into events with material,
 * size, velocity and position. Impacts are merged into a list, while sliding and rolling events
 * are queued and CollisionEffectsSustained::update keeps a pair of playing effects for each
 * lasting contact. Materials and masses come through a lookup table behind a global pointer, and a
 * missing table or entry is tested for at each use.
 */
#include "body/CollisionEffectsExtracter.h"

#include "body/AssetPhysics.h"
#include "core/Assert.h"
#include "effect/Effect.h"
#include "effect/EffectManager.h"

#include "core/math/Transform.h"
#include <BulletCollision/CollisionDispatch/btCollisionObject.h>
#include <BulletCollision/NarrowPhaseCollision/btManifoldPoint.h>
#include <glm/geometric.hpp>

#include <algorithm>
#include <cmath>

// Reports a failed check through the assertion handler and goes on.
#define REPORT_IF(cond, text)                                                                                \
  do {                                                                                                       \
    if (cond) RW_ASSERT_TEXT(text);                                                                          \
  } while (0)

namespace {

// Both pointers are kept as given, without a copy or ownership, so the tables have to stay alive
// until another pointer or null is set.
const CollisionEffectLookup* g_pLookup = nullptr;
const CollisionContactSinks* g_pSinks = nullptr;

// isEffectCapable builds on this list too, so a kind added here also starts to record contacts for
// effects.
bool touchesCharacter(PhysicsProxyType eKind) {
  switch (eKind) {
  case PhysicsProxyType::TerrainSurface:
  case PhysicsProxyType::TerrainAsset:
  case PhysicsProxyType::Body:
  case PhysicsProxyType::Lift:
  case PhysicsProxyType::Harvestable:
  case PhysicsProxyType::VoxelTerrain:
    return true;
  default:
    return false;
  }
}

// The dot product of a unit direction with the unit normal is the sine of its angle to the contact
// plane, so a value below this means motion within 15 degrees of the surface.
constexpr float kSinFifteenDegrees = 0.25881904f;

// Tests for NaN alone; an infinite component passes.
void assertFinite(const Vec3& v) {
  REPORT_IF(std::isnan(v.x), "!isnan( v.x() )");
  REPORT_IF(std::isnan(v.y), "!isnan( v.y() )");
  REPORT_IF(std::isnan(v.z), "!isnan( v.z() )");
}

float lengthSquared(const Vec3& v) { return glm::dot(v, v); }

// The faster side gives the direction of the effect; on a tie it is B.
Vec3 slidingVelocity(const CollisionPair& p) {
  assertFinite(p.m_vVelocityA);
  assertFinite(p.m_vVelocityB);
  return lengthSquared(p.m_vVelocityA) > lengthSquared(p.m_vVelocityB) ? p.m_vVelocityA : p.m_vVelocityB;
}
float slidingSpeed(const CollisionPair& p) {
  assertFinite(p.m_vPointVelocityA);
  assertFinite(p.m_vPointVelocityB);
  return glm::length(p.m_vPointVelocityA - p.m_vPointVelocityB);
}
// Half the sum is the mean of the contact point's velocity and the side's own. A wheel moving at
// 10 whose contact point is at rest gives 5, while rollingSpeed gives 10 for it.
Vec3 rollingVelocity(const CollisionPair& p) {
  const Vec3 a = p.m_vPointVelocityA + p.m_vVelocityA, b = p.m_vPointVelocityB + p.m_vVelocityB;
  assertFinite(a);
  assertFinite(b);
  return (lengthSquared(a) > lengthSquared(b) ? a : b) * 0.5f;
}
// Taking the side's own velocity from that of its contact point leaves the part that comes from
// turning; the faster turning side counts.
float rollingSpeed(const CollisionPair& p) {
  return std::max(glm::length(p.m_vPointVelocityB - p.m_vVelocityB),
                  glm::length(p.m_vPointVelocityA - p.m_vVelocityA));
}

// A body side's material and mass factor; false when the lookup finds no child there.
bool bodySide(uint16_t /*uWorldId*/, int32_t iBodyId, int32_t iRevision, const Vec3& localPoint,
              int32_t& iMaterialId, float& fMass) {
  // A missing lookup counts the same as a child that was not found.
  return g_pLookup && g_pLookup->fnBodyChild &&
         g_pLookup->fnBodyChild(iBodyId, iRevision, localPoint, iMaterialId, fMass);
}

int32_t groundMaterial(uint16_t uWorldId, const Vec3& point) {
  return g_pLookup && g_pLookup->fnGroundMaterial ? g_pLookup->fnGroundMaterial(uWorldId, point) : 0;
}

// Fills both sides of an event with one shared velocity and speed. Side A must be a body whose
// child is found, or the result is false; the event may be partly written by then and should not
// be used. An unknown side B gets substitute values and does not stop the event.
bool extractSustained(const CollisionPair& pair, CollisionEffectEvent& event, const Vec3& velocity,
                      float fSpeed) {
  REPORT_IF(pair.m_eProxyTypeA != PhysicsProxyType::Body, "pair.m_eProxyTypeA == PhysicsProxyType::Body");
  if (pair.m_eProxyTypeA != PhysicsProxyType::Body) return false;
  assertFinite(pair.m_vWorldPointA);
  assertFinite(pair.m_vWorldPointB);
  CollisionEffectSide& a = event.a;
  a = CollisionEffectSide{};
  a.m_uWorldId = pair.m_uWorldId;
  a.m_eProxyType = pair.m_eProxyTypeA;
  a.m_iProxyId = pair.m_iProxyIdA;
  a.m_vPosition = pair.m_vWorldPointA;
  float fMassA = 0.0f;
  if (!bodySide(pair.m_uWorldId, pair.m_iProxyIdA, pair.m_iRevisionA, pair.m_vLocalPointA, a.m_iMaterialId,
                fMassA))
    return false;
  a.m_fSize = std::min(fMassA * CollisionEffectsExtracter::kMassScale, 1.0f);
  a.m_vVelocity = velocity;
  a.m_fSpeed = fSpeed;

  CollisionEffectSide& b = event.b;
  b = CollisionEffectSide{};
  b.m_uWorldId = pair.m_uWorldId;
  b.m_eProxyType = pair.m_eProxyTypeB;
  b.m_iProxyId = pair.m_iProxyIdB;
  b.m_vPosition = pair.m_vWorldPointB;
  switch (pair.m_eProxyTypeB) {
  case PhysicsProxyType::Body: {
    float fMass = 0.0f;
    if (bodySide(pair.m_uWorldId, pair.m_iProxyIdB, pair.m_iRevisionB, pair.m_vLocalPointB, b.m_iMaterialId,
                 fMass)) {
      b.m_fSize = std::min(fMass * CollisionEffectsExtracter::kMassScale, 1.0f);
    } else {
      // Side B has no child at this point, so it takes the default material at full size and the
      // event goes on.
      b.m_iMaterialId = g_pLookup && g_pLookup->fnDefaultMaterial ? g_pLookup->fnDefaultMaterial() : 0;
      b.m_fSize = 1.0f;
    }
    break;
  }
  case PhysicsProxyType::Harvestable: {
    float fMass = 0.0f;
    int32_t iMaterial = 0;
    if (!g_pLookup || !g_pLookup->fnHarvestable ||
        !g_pLookup->fnHarvestable(pair.m_iProxyIdB, iMaterial, fMass))
      return true; // material 0, size 1, at rest
    b.m_iMaterialId = iMaterial;
    b.m_fSize = std::min(fMass * CollisionEffectsExtracter::kMassScale, 1.0f);
    break;
  }
  default:
    if (pair.m_eProxyTypeB == PhysicsProxyType::TerrainAsset && pair.m_pAssetPhysicsB) {
      b.m_iMaterialId = pair.m_pAssetPhysicsB->m_iMaterialId;
      b.m_fSize = std::min(pair.m_pAssetPhysicsB->m_fMass * CollisionEffectsExtracter::kMassScale, 1.0f);
    } else {
      // Ground has no asset to ask, so the material is sampled at A's contact point and the size
      // follows A's mass, without the cap.
      b.m_iMaterialId = groundMaterial(pair.m_uWorldId, pair.m_vWorldPointA);
      b.m_fSize = fMassA * CollisionEffectsExtracter::kMassScale;
    }
    break;
  }
  b.m_vVelocity = velocity;
  b.m_fSpeed = fSpeed;
  return true;
}

// The vehicle entry of a creation, walked once per frame: only creations of several moving bodies.
void noteVehicle(VehicleCollisionMap& map, int32_t iCreationId, int32_t iBodyId, const CollisionPair& pair,
                 float fSpeed) {
  // The first contact noted for a creation stays, and later ones return here before the lookup is
  // called. A creation with one body or none is not stored, so it is looked up again at its next
  // contact.
  if (map.count(iCreationId) || !g_pLookup || !g_pLookup->fnCreationMotion) return;
  uint32_t uCount = 0;
  float fMass = 0.0f;
  g_pLookup->fnCreationMotion(iBodyId, uCount, fMass);
  if (uCount <= 1) return;
  VehicleCollision& v = map[iCreationId];
  v.m_uWorldId = pair.m_uWorldId;
  v.m_vPosition = pair.m_vWorldPointA;
  v.m_vVelocity = pair.m_vVelocityA;
  v.m_fSpeed = fSpeed;
  v.m_fBodyCount = float(uCount);
  // Mean mass per body over 76800: four bodies with 307200 in total give 1.0.
  v.m_fSize = fMass / (float(uCount) * 76800.0f);
}

// The distance is compared squared, so the limit is one unit. The same two objects touching
// further away, or with another material, do not match and can get a record of their own.
bool sidesMatch(const CollisionEffectSide& x, const CollisionEffectSide& y) {
  return x.m_uWorldId == y.m_uWorldId && x.m_eProxyType == y.m_eProxyType && x.m_iProxyId == y.m_iProxyId &&
         x.m_iMaterialId == y.m_iMaterialId && lengthSquared(x.m_vPosition - y.m_vPosition) < 1.0f;
}
// Leaves out material and position; it only tells which side of a matched event belongs to which
// side of the record.
bool sameObject(const CollisionEffectSide& x, const CollisionEffectSide& y) {
  return x.m_uWorldId == y.m_uWorldId && x.m_eProxyType == y.m_eProxyType && x.m_iProxyId == y.m_iProxyId;
}
// Each merge is half old, half new, so later contacts weigh more: sizes 4, 8 and 8 give 6 and then
// 7, not the plain mean of 6.67.
void mergeSide(CollisionEffectSide& into, const CollisionEffectSide& other) {
  REPORT_IF(into.m_uWorldId != other.m_uWorldId, "m_uWorldId == other.m_uWorldId");
  REPORT_IF(into.m_eProxyType != other.m_eProxyType, "m_eProxyType == other.m_eProxyType");
  REPORT_IF(into.m_iProxyId != other.m_iProxyId, "m_iProxyId == other.m_iProxyId");
  REPORT_IF(into.m_iMaterialId != other.m_iMaterialId, "m_iMaterialId == other.m_iMaterialId");
  into.m_fSize = (into.m_fSize + other.m_fSize) * 0.5f;
  into.m_fSpeed = (into.m_fSpeed + other.m_fSpeed) * 0.5f;
  into.m_vPosition = (into.m_vPosition + other.m_vPosition) * 0.5f;
  into.m_vVelocity = (into.m_vVelocity + other.m_vVelocity) * 0.5f;
}

void updateEffect(Effect& effect, const CollisionEffectSide& side) {
  effect.setPosition(side.m_vPosition);
  effect.setRotation(fromToDirection(side.m_vVelocity));
  effect.setParameter("Material", float(side.m_iMaterialId));
  effect.setParameter("Size", side.m_fSize);
  effect.setParameter("Velocity_max_50", side.m_fSpeed);
  // An effect that has run out is started again for as long as its record is updated.
  if (!effect.isPlaying()) effect.start(0.0f);
}

} // namespace

void setCollisionEffectLookup(const CollisionEffectLookup* pLookup) { g_pLookup = pLookup; }
void setCollisionContactSinks(const CollisionContactSinks* pSinks) { g_pSinks = pSinks; }
const CollisionContactSinks* getCollisionContactSinks() { return g_pSinks; }
const CollisionEffectLookup* getCollisionEffectLookup() { return g_pLookup; }

namespace CollisionEffectsExtracter {

bool isEffectCapable(PhysicsProxyType eKind) {
  return eKind == PhysicsProxyType::Character || touchesCharacter(eKind);
}

// Two independent reports can leave here for one contact: the character report, which needs a
// certain depth, and the effect record, which does not. The result is false on each path.
bool contactProcessed(btManifoldPoint& point, void* pObject0, void* pObject1) {
  const auto* pCo0 = static_cast<const btCollisionObject*>(pObject0);
  const auto* pCo1 = static_cast<const btCollisionObject*>(pObject1);
  if (!pCo0 || !pCo1 || !pCo0->getCollisionShape() || !pCo1->getCollisionShape()) return false;
  // The hook hears every manifold of the process, also those of debris pieces, which are no
  // proxies of the world (no user pointer) and make no collision effects.
  if (!pCo0->getUserPointer() || !pCo1->getUserPointer()) return false;
  const PhysicsProxy* pProxy0 = PhysicsProxy::fromObject(pCo0);
  const PhysicsProxy* pProxy1 = PhysicsProxy::fromObject(pCo1);
  if (!pProxy0 || !pProxy1) return false;
  // With two characters the first is taken as the character and the other fails touchesCharacter,
  // so no character contact is reported.
  const PhysicsProxy* pCharacter = pProxy0->getType() == PhysicsProxyType::Character   ? pProxy0
                                   : pProxy1->getType() == PhysicsProxyType::Character ? pProxy1
                                                                                       : nullptr;
  // Negative distance is penetration: a depth of 0.05 is reported, 0.03 is not.
  if (pCharacter && point.getDistance() < -0.04f && g_pSinks && g_pSinks->fnCharacterContact) {
    const PhysicsProxy* pOther = pCharacter == pProxy0 ? pProxy1 : pProxy0;
    // The sink gets the other object's id only for a body; the remaining kinds pass 0.
    if (touchesCharacter(pOther->getType()))
      g_pSinks->fnCharacterContact(pCharacter->m_iObjectId, pOther->getType(),
                                   pOther->getType() == PhysicsProxyType::Body ? pOther->m_iObjectId : 0);
  }
  if (isEffectCapable(pProxy0->getType()) && isEffectCapable(pProxy1->getType()) && g_pSinks &&
      g_pSinks->fnRecordContact)
    g_pSinks->fnRecordContact(point, pCo0, pCo1);
  return false;
}

// Needs a relative point speed above 2, nearly along the surface. With normal z, (3,0,0.5) has a
// sine of 0.16 and slides; (3,0,1) has 0.32 and does not. The speed test comes first and so also
// keeps the division by m away from zero.
int isSliding(const CollisionPair& p) {
  const Vec3 r = p.m_vPointVelocityA - p.m_vPointVelocityB;
  const float m = glm::length(r);
  return m > 2.0f && std::abs(glm::dot(r / m, p.m_vNormal)) < kSinFifteenDegrees ? Sliding : None;
}

// Rolling means the two contact points hardly move against each other while one side turns. With a
// turning part of 2, the relative point speed has to stay below 0.6. The 0.55 floor keeps out slow
// turning, and either side may be the one that rolls.
int isRolling(const CollisionPair& p) {
  const float m = glm::length(p.m_vPointVelocityA - p.m_vPointVelocityB);
  const float a = glm::length(p.m_vPointVelocityA - p.m_vVelocityA);
  if (m < 0.3f * a && a > 0.55f) return Rolling;
  const float b = glm::length(p.m_vPointVelocityB - p.m_vVelocityB);
  return m < 0.3f * b && b > 0.55f ? Rolling : None;
}

// The normal is expected to point so that approach gives a negative dot product. A falling at
// (0,0,-3) without spin onto a resting B, with normal (0,0,1), gives 3 for both tests and is an
// impact. Both the sides' own velocities and their contact points have to close in, so spin alone
// does not count.
int isImpact(const CollisionPair& p) {
  const Vec3 r = p.m_vPointVelocityA - p.m_vPointVelocityB;
  if (lengthSquared(r) > 0.5235988f && -glm::dot(p.m_vVelocityA - p.m_vVelocityB, p.m_vNormal) > 1.0f)
    return -glm::dot(r, p.m_vNormal) > 2.0f ? Impact : None;
  return None;
}

// Handles pairs whose side B is another body. The order decides when several tests would hold:
// rolling, then sliding, then impact. The short form of the tests relies on None being zero.
int classifyPair(const CollisionPair& pair, const CollisionPair* pPrevious) {
  if (pair.m_eProxyTypeB != PhysicsProxyType::Body || pair.m_iProxyIdA == pair.m_iProxyIdB) return None;
  if (pair.m_iCreationIdA != pair.m_iCreationIdB) {
    if (int c = isRolling(pair)) return c;
    if (int c = isSliding(pair)) return c;
    return isImpact(pair);
  }
  // Within one creation, rolling and sliding need the previous contact for comparison; without it
  // only an impact can be found.
  if (!pPrevious) return isImpact(pair);
  // Mean shift of the two contact points since the previous pair.
  const Vec3 d = ((pair.m_vWorldPointA - pPrevious->m_vWorldPointA) +
                  (pair.m_vWorldPointB - pPrevious->m_vWorldPointB)) *
                 0.5f;
  const float D = glm::length(d);
  // The contact counts as moving when it shifted by at least 0.005 and more than 5 percent of that
  // lies along the mean normal. With normal z, a shift of (0.1,0,0.01) is moving and leaves only
  // the impact test, while (0.1,0,0.002) may still roll or slide.
  const bool bMoving =
      D >= 0.005f && std::abs(glm::dot(d, (pair.m_vNormal + pPrevious->m_vNormal) * 0.5f)) > 0.05f * D;
  if (!bMoving && isRolling(pair) == Rolling) return Rolling;
  if (!bMoving && isSliding(pair) == Sliding) return Sliding;
  return isImpact(pair);
}

// The same rolling and sliding tests as for a pair, with side B taken as motionless; an impact is
// never returned.
int classifySingle(const CollisionPair& p) {
  const float fPoint = glm::length(p.m_vPointVelocityA);
  const float a = glm::length(p.m_vPointVelocityA - p.m_vVelocityA);
  if (fPoint < 0.3f * a && a > 0.55f) return Rolling;
  if (fPoint > 2.0f && std::abs(glm::dot(p.m_vPointVelocityA / fPoint, p.m_vNormal)) < kSinFifteenDegrees)
    return Sliding;
  return None;
}

bool extractSliding(const CollisionPair& pair, CollisionEffectEvent& event) {
  return extractSustained(pair, event, slidingVelocity(pair), slidingSpeed(pair));
}

bool extractRolling(const CollisionPair& pair, CollisionEffectEvent& event) {
  return extractSustained(pair, event, rollingVelocity(pair), rollingSpeed(pair));
}

// Merges the event into the first entry of the same world and material less than one unit away,
// else appends it. The proxy kinds are not compared, so a merged entry keeps those of its first
// event.
void appendImpact(std::vector<CollisionImpactEvent>& vecImpacts, const CollisionImpactEvent& event) {
  for (CollisionImpactEvent& e : vecImpacts) {
    // The negated comparison also turns away a distance that is NaN.
    if (e.m_uWorldId != event.m_uWorldId || e.m_iMaterialId != event.m_iMaterialId ||
        !(lengthSquared(e.m_vPosition - event.m_vPosition) < 1.0f))
      continue;
    const float k = e.m_fMergeCount;
    // Sizes add up, so a merged impact can exceed the cap of 1 that applies to a single body side;
    // speed and energy keep the largest value.
    e.m_fSize += event.m_fSize;
    e.m_fSpeed = std::max(e.m_fSpeed, event.m_fSpeed);
    e.m_fEnergy = std::max(e.m_fEnergy, event.m_fEnergy);
    // From a count of 0 this is a running mean: positions 0, 0.6 and 0.9 give 0.3 and then 0.5.
    // The count is raised only at the end because all three means use the old one.
    e.m_vPosition = ((k + 1.0f) * e.m_vPosition + event.m_vPosition) / (k + 2.0f);
    e.m_vVelocity = ((k + 1.0f) * e.m_vVelocity + event.m_vVelocity) / (k + 2.0f);
    const Vec3 normal = ((k + 1.0f) * e.m_vNormal + event.m_vNormal) / (k + 2.0f);
    const float fSquared = lengthSquared(normal);
    // Opposite normals can cancel to almost nothing; the old normal is then kept, which avoids a
    // division by zero.
    if (fSquared >= 1.4210855e-14f) e.m_vNormal = normal / std::sqrt(fSquared);
    e.m_fMergeCount = k + 1.0f;
    return;
  }
  vecImpacts.push_back(event);
}

// Adds up to two impacts, one per side. A's is added before B is looked up, so it stays even when
// B cannot be resolved.
void extractImpact(const CollisionPair& pair, std::vector<CollisionImpactEvent>& vecImpacts,
                   VehicleCollisionMap& mapVehicles) {
  REPORT_IF(pair.m_eProxyTypeA != PhysicsProxyType::Body, "pair.m_eProxyTypeA == PhysicsProxyType::Body");
  if (pair.m_eProxyTypeA != PhysicsProxyType::Body) return;
  const Vec3& n = pair.m_vNormal;
  // Speed along the normal, from the contact points or from the sides' own velocities, whichever
  // is larger. Its sign is dropped.
  const float s = std::max(std::abs(glm::dot(n, pair.m_vPointVelocityA - pair.m_vPointVelocityB)),
                           std::abs(glm::dot(n, pair.m_vVelocityA - pair.m_vVelocityB)));
  int32_t iMaterialA = 0;
  float fMassA = 0.0f;
  if (!bodySide(pair.m_uWorldId, pair.m_iProxyIdA, pair.m_iRevisionA, pair.m_vLocalPointA, iMaterialA,
                fMassA))
    return;
  noteVehicle(mapVehicles, pair.m_iCreationIdA, pair.m_iProxyIdA, pair, s);

  CollisionImpactEvent a;
  a.m_uWorldId = pair.m_uWorldId;
  a.m_eProxyTypeA = pair.m_eProxyTypeA;
  a.m_eProxyTypeB = pair.m_eProxyTypeB;
  a.m_iMaterialId = iMaterialA;
  a.m_fSize = std::min(fMassA * kMassScale, 1.0f);
  a.m_fSpeed = s;
  // Half the mass times speed squared, divided by 1000: speed 4 and mass 500 give 4.
  a.m_fEnergy = s * s * fMassA * 0.0005f;
  a.m_vPosition = pair.m_vWorldPointA;
  a.m_vVelocity = pair.m_vVelocityA;
  a.m_vNormal = n;
  appendImpact(vecImpacts, a);

  // B shares A's kinds, speed, energy and normal; only position, velocity, material and size are
  // replaced. If both sides have the same material and their points are close, appendImpact folds
  // the two into one entry.
  CollisionImpactEvent b = a;
  b.m_vPosition = pair.m_vWorldPointB;
  b.m_vVelocity = pair.m_vVelocityB;
  switch (pair.m_eProxyTypeB) {
  case PhysicsProxyType::Body: {
    float fMass = 0.0f;
    // Here an unknown body drops B's impact, whereas extractSustained would fall back to the
    // default material.
    if (!bodySide(pair.m_uWorldId, pair.m_iProxyIdB, pair.m_iRevisionB, pair.m_vLocalPointB, b.m_iMaterialId,
                  fMass))
      return;
    noteVehicle(mapVehicles, pair.m_iCreationIdB, pair.m_iProxyIdB, pair, s);
    b.m_fSize = std::min(fMass * kMassScale, 1.0f);
    break;
  }
  case PhysicsProxyType::Harvestable: {
    float fMass = 0.0f;
    if (!g_pLookup || !g_pLookup->fnHarvestable ||
        !g_pLookup->fnHarvestable(pair.m_iProxyIdB, b.m_iMaterialId, fMass))
      return;
    b.m_fSize = std::min(fMass * kMassScale, 1.0f);
    break;
  }
  default:
    if (pair.m_eProxyTypeB == PhysicsProxyType::TerrainAsset && pair.m_pAssetPhysicsB) {
      b.m_iMaterialId = pair.m_pAssetPhysicsB->m_iMaterialId;
      b.m_fSize = std::min(pair.m_pAssetPhysicsB->m_fMass * kMassScale, 1.0f);
    } else {
      b.m_iMaterialId = groundMaterial(pair.m_uWorldId, pair.m_vWorldPointA);
      b.m_fSize = fMassA * kMassScale;
    }
    break;
  }
  appendImpact(vecImpacts, b);
}

// Linear interpolation over points that have to be sorted by ascending x. Points (0,0) and (1,10)
// give 2.5 at x = 0.25. With fewer than two points, or a curve that ends before x, the result is
// false and y is left alone.
bool evaluateCurve(const std::vector<Vec2>& vecCurve, float x, float& y) {
  x = std::clamp(x, 0.0f, 1.0f);
  for (size_t i = 1; i < vecCurve.size(); ++i) {
    if (!(x <= vecCurve[i].x)) continue;
    const Vec2& p0 = vecCurve[i - 1];
    const Vec2& p1 = vecCurve[i];
    const float fWidth = p1.x - p0.x;
    // Two points at practically the same x form a step; the later value is taken and nothing is
    // divided by the tiny width.
    y = fWidth > 1.1920929e-7f ? p1.y + (p1.x - x) / fWidth * (p0.y - p1.y) : p1.y;
    return true;
  }
  return false;
}

} // namespace CollisionEffectsExtracter

// Works in two passes: the queued events first refresh or create records, then each record is
// aged, moved and written to its effects. The queue is empty afterwards, including events that
// found no room.
void CollisionEffectsSustained::update(EffectManager& effects, float fTimeStep, uint32_t uTicks) {
  for (const CollisionEffectEvent& event : m_vecQueue) {
    // The same contact may arrive with its sides exchanged, so both orders are tried.
    auto it = std::find_if(m_vecRecords.begin(), m_vecRecords.end(), [&](const SustainedCollisionEffect& r) {
      return (sidesMatch(r.a, event.a) && sidesMatch(r.b, event.b)) ||
             (sidesMatch(r.a, event.b) && sidesMatch(r.b, event.a));
    });
    if (it != m_vecRecords.end()) {
      // Puts the event's sides in the record's order, so that each effect stays with its own
      // object.
      const bool bSwap = !sameObject(event.a, it->a);
      const CollisionEffectSide& a = bSwap ? event.b : event.a;
      const CollisionEffectSide& b = bSwap ? event.a : event.b;
      // The first event of this call replaces the stored sides; further ones for the same record
      // are averaged into them.
      if (!it->m_bRefreshed) {
        it->m_bRefreshed = true;
        it->m_uTicksSinceRefresh = 0;
        it->a = a;
        it->b = b;
      } else {
        mergeSide(it->a, a);
        mergeSide(it->b, b);
      }
      continue;
    }
    // At the limit new contacts are dropped, while events for existing records still get through
    // above.
    if (m_vecRecords.size() >= kMaxRecords) continue;
    SustainedCollisionEffect record;
    record.pEffectA = effects.createEffect(m_sEffectA, event.a.m_uWorldId, false, EffectHost::None, -1);
    record.pEffectB = effects.createEffect(m_sEffectB, event.b.m_uWorldId, false, EffectHost::None, -1);
    record.pEffectA->setPosition(event.a.m_vPosition);
    record.pEffectB->setPosition(event.b.m_vPosition);
    record.pEffectA->start(0.0f);
    record.pEffectB->start(0.0f);
    record.a = event.a;
    record.b = event.b;
    m_vecRecords.push_back(std::move(record));
  }
  m_vecQueue.clear();

  for (auto it = m_vecRecords.begin(); it != m_vecRecords.end();) {
    SustainedCollisionEffect& r = *it;
    // Checked before ageing, so a record that has just run out is still updated once at zero
    // intensity and is destroyed in the next call, unless a new event resets its ticks first.
    if (r.m_uTicksSinceRefresh >= kFadeTicks) {
      if (r.pEffectA) r.pEffectA->destroy();
      if (r.pEffectB) r.pEffectB->destroy();
      it = m_vecRecords.erase(it);
      continue;
    }
    // Without a fresh contact the effect drifts on along its last velocity while it fades.
    if (!r.m_bRefreshed) {
      r.a.m_vPosition += r.a.m_vVelocity * fTimeStep;
      r.b.m_vPosition += r.b.m_vVelocity * fTimeStep;
      r.m_uTicksSinceRefresh += uTicks;
    }
    // Falls by 0.125 per tick without contact: with a kFadeTicks of 8, two ticks leave 0.75. The
    // min keeps the difference from dropping below zero when uTicks jumps past the limit.
    const float fFade = float(kFadeTicks - std::min(r.m_uTicksSinceRefresh, kFadeTicks)) * 0.125f;
    updateEffect(*r.pEffectA, r.a);
    updateEffect(*r.pEffectB, r.b);
    // Only the second effect takes an intensity, which combines the fade with B's speed.
    r.pEffectB->setParameter("Intensity", fFade * r.b.m_fSpeed);
    // Cleared for the next call, whose first matching event then replaces the sides again.
    r.m_bRefreshed = false;
    ++it;
  }
}
