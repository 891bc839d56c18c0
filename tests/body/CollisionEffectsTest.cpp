// Collision effects from contacts: telling impacts, rolling and sliding apart, the sides' materials and
// sizes, merged impacts and vehicle impacts, and the looping effects of sustained contacts.
#include "body/AssetPhysics.h"
#include "body/CollisionEffectsExtracter.h"
#include "body/CollisionEffectsFrame.h"
#include "effect/Effect.h"
#include "effect/EffectManager.h"
#include "support/EffectTestSupport.h"
#include "support/LogCapture.h"

#include <BulletCollision/CollisionDispatch/btCollisionObject.h>
#include <BulletCollision/CollisionShapes/btSphereShape.h>
#include <BulletCollision/NarrowPhaseCollision/btManifoldPoint.h>
#include <BulletDynamics/Dynamics/btRigidBody.h>
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>
#include <string>
#include <variant>

namespace collision_effects_test {

namespace {

using namespace CollisionEffectsExtracter;

// Builds a contact whose side A is always body 10. Velocity and point velocity are separate
// arguments because their difference tells the motions apart: equal values mean the body moves
// without turning, and a still point under a moving body means it rolls. The world points are not
// set, so a test that depends on where the contact lies sets them itself.
CollisionPair pairOf(PhysicsProxyType eB, const Vec3& vA, const Vec3& pvA, const Vec3& vB = Vec3(0.0f),
                     const Vec3& pvB = Vec3(0.0f), const Vec3& normal = Vec3(0.0f, 0.0f, 1.0f)) {
  CollisionPair p;
  p.m_uWorldId = 1;
  p.m_eProxyTypeA = PhysicsProxyType::Body;
  p.m_eProxyTypeB = eB;
  p.m_iProxyIdA = 10;
  p.m_iProxyIdB = 20;
  // The creation ids differ, so a pair counts as two separate creations until a test copies one
  // side's id to the other.
  p.m_iCreationIdA = 100;
  p.m_iCreationIdB = 200;
  p.m_vVelocityA = vA;
  p.m_vPointVelocityA = pvA;
  p.m_vVelocityB = vB;
  p.m_vPointVelocityB = pvB;
  p.m_vNormal = normal;
  return p;
}

// Both vectors have length 3 and differ only in direction. kSlide lies across the default normal
// and kFall runs against it, so a different classification comes from the direction alone.
const Vec3 kSlide(3.0f, 0.0f, 0.0f);
const Vec3 kFall(0.0f, 0.0f, -3.0f);

TEST(CollisionEffects, ClassifyingPairsOfBodies) {
  struct Case {
    const char* szName;
    CollisionPair pair;
    bool bSameCreation;
    int iExpected;
  };
  // A wheel rolling: the body moves at 1 m/s, its contact point stands still.
  const CollisionPair rolling = pairOf(PhysicsProxyType::Body, Vec3(1, 0, 0), Vec3(0.0f));
  // The fall cases bracket the impact threshold: 1.5 m/s along the normal gives None and 3 m/s
  // gives Impact. In the last two cases both sides share a creation and there is no previous pair,
  // which leaves only the impact test, so the slide that gave Sliding above gives None.
  const Case arrCases[] = {
      {"B not a body: never", pairOf(PhysicsProxyType::TerrainSurface, kSlide, kSlide), false, None},
      {"sliding", pairOf(PhysicsProxyType::Body, kSlide, kSlide), false, Sliding},
      {"sliding but along the normal: an impact", pairOf(PhysicsProxyType::Body, kFall, kFall), false,
       Impact},
      {"slow fall: nothing", pairOf(PhysicsProxyType::Body, Vec3(0, 0, -1.5f), Vec3(0, 0, -1.5f)), false,
       None},
      {"rolling", rolling, false, Rolling},
      {"one creation, no previous pair: sliding is no impact", pairOf(PhysicsProxyType::Body, kSlide, kSlide),
       true, None},
      {"one creation, no previous pair: impact", pairOf(PhysicsProxyType::Body, kFall, kFall), true, Impact},
  };
  for (const Case& c : arrCases) {
    // The table is const, so the case is copied before its creation id is changed.
    CollisionPair p = c.pair;
    if (c.bSameCreation) p.m_iCreationIdB = p.m_iCreationIdA;
    EXPECT_EQ(classifyPair(p, nullptr), c.iExpected) << c.szName;
  }
  // The same body on both sides is no pair.
  CollisionPair self = pairOf(PhysicsProxyType::Body, kSlide, kSlide);
  // The creation ids still differ here, and the same velocities gave Sliding in the table, so None
  // can only come from the matching proxy ids.
  self.m_iProxyIdB = self.m_iProxyIdA;
  EXPECT_EQ(classifyPair(self, nullptr), None);

  // Within one creation the contact must stay put to roll: moved 0.01 m along the normal it counts as an
  // impact test alone.
  CollisionPair now = rolling;
  now.m_iCreationIdB = now.m_iCreationIdA;
  // Copied after the creation ids are made equal, so at first the two pairs are identical and the
  // contact counts as having stayed put. The lines below move only the newer one.
  CollisionPair previous = now;
  EXPECT_EQ(classifyPair(now, &previous), Rolling);
  // Both points move by the same amount, so the gap between them stays as it was and only the
  // place of the contact changes. The rolling velocities have no part along the normal, so the
  // impact test that remains gives None.
  now.m_vWorldPointA.z += 0.01f;
  now.m_vWorldPointB.z += 0.01f;
  EXPECT_EQ(classifyPair(now, &previous), None);
  // The counterpart of the rolling case: after the same 0.01 m shift a fall at 3 m/s is still an
  // Impact, so a contact that moves loses rolling but not impacts.
  CollisionPair falling = pairOf(PhysicsProxyType::Body, kFall, kFall);
  falling.m_iCreationIdB = falling.m_iCreationIdA;
  CollisionPair fallingBefore = falling;
  falling.m_vWorldPointA.z += 0.01f;
  falling.m_vWorldPointB.z += 0.01f;
  EXPECT_EQ(classifyPair(falling, &fallingBefore), Impact);
}

// classifySingle takes no previous pair. Sliding starts somewhere between 1.5 and 3 m/s, since the
// slower slide gives None. A straight fall at 3 m/s gives None as well, although classifyPair
// calls the same motion against a body an Impact.
TEST(CollisionEffects, ClassifyingAnObjectOnASurface) {
  const std::pair<CollisionPair, int> arrCases[] = {
      {pairOf(PhysicsProxyType::TerrainSurface, Vec3(1, 0, 0), Vec3(0.0f)), Rolling},
      {pairOf(PhysicsProxyType::TerrainSurface, kSlide, kSlide), Sliding},
      {pairOf(PhysicsProxyType::TerrainSurface, Vec3(1.5f, 0, 0), Vec3(1.5f, 0, 0)), None},
      {pairOf(PhysicsProxyType::TerrainSurface, kFall, kFall), None},
  };
  for (const auto& [pair, iExpected] : arrCases)
    EXPECT_EQ(classifySingle(pair), iExpected);
}

// Bodies 10 (material 7, 38400 kg), 11 (material 8, 2 x 76800 kg) and 12 (material 7, 76800 kg) at revision
// 5; harvestable 30 (material 9, 7680 kg); ground material 3; default material 1. Bodies 10 and 11 are one
// creation of two moving bodies, body 12 a creation of one.
class CollisionEffectsLookupTest : public ::testing::Test {
protected:
  CollisionEffectsLookupTest() {
    // Fails for an unknown body and also for a known body at a revision other than 5, leaving both
    // outputs untouched. The tests use this to play a body that is gone (id 99) or a stale contact
    // (revision 4).
    m_lookup.fnBodyChild = [](int32_t iBody, int32_t iRevision, const Vec3&, int32_t& iMaterial,
                              float& fMass) {
      // The expected sizes are these masses divided by 76800: 38400 gives 0.5, 76800 gives 1, and
      // 153600 gives 2, which is limited to 1 except where a test says otherwise. Changing a mass
      // changes the sizes expected below.
      static const std::map<int32_t, std::pair<int32_t, float>> s_bodies = {
          {10, {7, 38400.0f}}, {11, {8, 153600.0f}}, {12, {7, 76800.0f}}};
      auto it = s_bodies.find(iBody);
      if (it == s_bodies.end() || iRevision != 5) return false;
      iMaterial = it->second.first;
      fMass = it->second.second;
      return true;
    };
    m_lookup.fnHarvestable = [](int32_t iId, int32_t& iMaterial, float& fMass) {
      if (iId != 30) return false;
      iMaterial = 9;
      fMass = 7680.0f;
      return true;
    };
    m_lookup.fnGroundMaterial = [](uint16_t, const Vec3&) { return 3; };
    m_lookup.fnDefaultMaterial = [] { return 1; };
    // Answers by body, not by creation id. Each body other than 12 reports two bodies weighing
    // 192000 kg together, which is the sum of bodies 10 and 11.
    m_lookup.fnCreationMotion = [](int32_t iBody, uint32_t& uCount, float& fMass) {
      uCount = iBody == 12 ? 1 : 2;
      fMass = iBody == 12 ? 76800.0f : 38400.0f + 153600.0f;
    };
    // Hands over a pointer to a member of the fixture, so the lookup is valid only as long as the
    // fixture. The destructor takes it back so that no later test reads a destroyed object.
    setCollisionEffectLookup(&m_lookup);
  }
  ~CollisionEffectsLookupTest() override { setCollisionEffectLookup(nullptr); }

  // Body 10 slides at 3 m/s over a B at rest. Revision 5 on both sides is what lets fnBodyChild
  // find the bodies. The two points lie 0.1 m apart, so a test can tell which side's point ended
  // up in an event.
  static CollisionPair pair(PhysicsProxyType eB, int32_t iIdB) {
    CollisionPair p = pairOf(eB, kSlide, kSlide);
    p.m_iRevisionA = p.m_iRevisionB = 5;
    p.m_iProxyIdB = iIdB;
    p.m_vWorldPointA = Vec3(1, 2, 3);
    p.m_vWorldPointB = Vec3(1, 2, 2.9f);
    return p;
  }

  // Captures the asserts raised during a test, so that a test can check them instead of having
  // them fail it unseen.
  LogCapture m_console{LogCapture::Asserts::Apart};
  CollisionEffectLookup m_lookup;
};

// B's velocity is zero in each case, yet its expected speed is 3 m/s, so a side's speed is that of
// the contact and not its own. The harvestable that is gone is the exception: it ends with
// material 0, size 1 and speed 0.
TEST_F(CollisionEffectsLookupTest, TheSidesOfASlidingEventByTheKindOfB) {
  struct Case {
    const char* szName;
    PhysicsProxyType eB;
    int32_t iIdB;
    int32_t iMaterialB;
    float fSizeB;
    float fSpeedB;
  };
  // The first value is the material id expected on B's side. The second gives B's size as 38400 /
  // 76800 = 0.5.
  const AssetPhysicsMaterial rock{11, 38400.0f};
  const Case arrCases[] = {
      {"body", PhysicsProxyType::Body, 11, 8, 1.0f, 3.0f},
      {"body that is gone: the default material", PhysicsProxyType::Body, 99, 1, 1.0f, 3.0f},
      {"harvestable", PhysicsProxyType::Harvestable, 30, 9, 0.1f, 3.0f},
      {"harvestable that is gone: at rest", PhysicsProxyType::Harvestable, 31, 0, 1.0f, 0.0f},
      {"terrain asset with its material", PhysicsProxyType::TerrainAsset, -1, 11, 0.5f, 3.0f},
      {"ground: A's mass factor", PhysicsProxyType::TerrainSurface, -1, 3, 0.5f, 3.0f},
  };
  for (const Case& c : arrCases) {
    CollisionPair p = pair(c.eB, c.iIdB);
    // Only the terrain asset carries a pointer to its physics material. The pair does not own it,
    // so rock has to outlive the extraction.
    p.m_pAssetPhysicsB = c.eB == PhysicsProxyType::TerrainAsset ? &rock : nullptr;
    CollisionEffectEvent event;
    ASSERT_TRUE(extractSliding(p, event)) << c.szName;
    EXPECT_EQ(event.a.m_iMaterialId, 7) << c.szName;
    EXPECT_FLOAT_EQ(event.a.m_fSize, 0.5f) << c.szName;
    EXPECT_FLOAT_EQ(event.a.m_fSpeed, 3.0f) << c.szName;
    EXPECT_EQ(event.a.m_vPosition, Vec3(1, 2, 3)) << c.szName;
    EXPECT_EQ(event.b.m_iMaterialId, c.iMaterialB) << c.szName;
    EXPECT_FLOAT_EQ(event.b.m_fSize, c.fSizeB) << c.szName;
    EXPECT_EQ(event.b.m_vPosition, Vec3(1, 2, 2.9f)) << c.szName;
    EXPECT_FLOAT_EQ(event.b.m_fSpeed, c.fSpeedB) << c.szName;
  }
  // A heavy body against the ground: B takes A's factor without the limit of 1.
  CollisionPair heavy = pair(PhysicsProxyType::TerrainSurface, -1);
  // Body 11 weighs 153600 kg, which gives a factor of 2. Side A is limited to 1 while the ground
  // keeps the full 2, and this is the case that shows the difference.
  heavy.m_iProxyIdA = 11;
  CollisionEffectEvent event;
  ASSERT_TRUE(extractRolling(heavy, event));
  EXPECT_FLOAT_EQ(event.a.m_fSize, 1.0f);
  EXPECT_FLOAT_EQ(event.b.m_fSize, 2.0f);
  // Rolling takes the larger of the sums of point and body velocity, halved.
  EXPECT_EQ(event.a.m_vVelocity, Vec3(3, 0, 0));
}

TEST_F(CollisionEffectsLookupTest, NoEventWithoutSideA) {
  CollisionPair stale = pair(PhysicsProxyType::TerrainSurface, -1);
  // Body 10 exists only at revision 5, so its lookup fails and neither a sliding event nor an
  // impact comes out, not even for the ground on side B.
  stale.m_iRevisionA = 4;
  CollisionEffectEvent event;
  EXPECT_FALSE(extractSliding(stale, event));
  std::vector<CollisionImpactEvent> vecImpacts;
  VehicleCollisionMap vehicles;
  extractImpact(stale, vecImpacts, vehicles);
  EXPECT_TRUE(vecImpacts.empty());
  CollisionPair notBody = pair(PhysicsProxyType::TerrainSurface, -1);
  // The extraction accepts only a body on side A. The pair is otherwise valid, so the refusal is
  // due to the type.
  notBody.m_eProxyTypeA = PhysicsProxyType::Character;
  EXPECT_FALSE(extractRolling(notBody, event));
  EXPECT_TRUE(m_console.asserts().size() > 0);
}

TEST_F(CollisionEffectsLookupTest, ImpactsOfBothSidesAndTheVehicleOfACreationOfSeveralBodies) {
  CollisionPair p = pair(PhysicsProxyType::Body, 12);
  // Moves body 12 out of creation 200, so that a vehicle entry for it would be found under 300 and
  // could not be mistaken for one of creation 100.
  p.m_iCreationIdB = 300;
  p.m_vVelocityA = p.m_vPointVelocityA = Vec3(0, 0, -4);
  // Bodies 10 and 12 both have material 7, so distance alone keeps the two impacts apart. At the
  // fixture's usual 0.1 m they would merge into one.
  p.m_vWorldPointB = Vec3(3, 2, 3); // 2 m away: no merge
  std::vector<CollisionImpactEvent> vecImpacts;
  VehicleCollisionMap vehicles;
  extractImpact(p, vecImpacts, vehicles);
  ASSERT_EQ(vecImpacts.size(), 2u);
  EXPECT_FLOAT_EQ(vecImpacts[0].m_fSpeed, 4.0f);
  // Speed squared times mass times 0.0005: 16 * 38400 * 0.0005 = 307.2. The mass is that of body
  // 10, and B's impact carries the same energy although body 12 weighs twice as much.
  EXPECT_FLOAT_EQ(vecImpacts[0].m_fEnergy, 16.0f * 38400.0f * 0.0005f);
  EXPECT_FLOAT_EQ(vecImpacts[0].m_fSize, 0.5f);
  EXPECT_FLOAT_EQ(vecImpacts[1].m_fSize, 1.0f);
  EXPECT_FLOAT_EQ(vecImpacts[1].m_fEnergy, vecImpacts[0].m_fEnergy);
  EXPECT_EQ(vecImpacts[1].m_vPosition, Vec3(3, 2, 3));
  // Creation 100 (bodies 10 and 11) is a vehicle; creation 300 (body 12 alone) is not.
  ASSERT_EQ(vehicles.size(), 1u);
  EXPECT_FLOAT_EQ(vehicles.at(100).m_fBodyCount, 2.0f);
  // The mean mass per body over 76800: 192000 / 153600 = 1.25. Unlike the size of an impact's
  // side, this one is not limited to 1.
  EXPECT_FLOAT_EQ(vehicles.at(100).m_fSize, 192000.0f / (2.0f * 76800.0f));
  // B gone: A's event alone.
  vecImpacts.clear();
  // Id 99 is unknown to the lookup. Losing side B drops only B's impact, whereas losing side A
  // drops the whole event.
  p.m_iProxyIdB = 99;
  extractImpact(p, vecImpacts, vehicles);
  EXPECT_EQ(vecImpacts.size(), 1u);
}

// Two impacts are appended in turn, and a merge happens only if both the distance and the material
// fit. The first stays at the origin, so the second's x is the distance between them.
TEST(CollisionEffects, ImpactsOfOneMaterialWithinAMetreMerge) {
  struct Case {
    const char* szName;
    Vec3 position;
    int32_t iMaterial;
    size_t uEvents;
  };
  const Case arrCases[] = {
      {"0.9 m apart: one", Vec3(0.9f, 0, 0), 7, 1},
      {"1.1 m apart: two", Vec3(1.1f, 0, 0), 7, 2},
      {"another material: two", Vec3(0.5f, 0, 0), 8, 2},
  };
  for (const Case& c : arrCases) {
    std::vector<CollisionImpactEvent> vecImpacts;
    CollisionImpactEvent first;
    first.m_uWorldId = 1;
    first.m_iMaterialId = 7;
    first.m_fSize = 0.25f;
    first.m_fSpeed = 2.0f;
    first.m_fEnergy = 5.0f;
    first.m_vNormal = Vec3(0, 0, 1);
    CollisionImpactEvent second = first;
    second.m_iMaterialId = c.iMaterial;
    second.m_vPosition = c.position;
    // The second impact is faster but has less energy than the first, so the checks can show that
    // each maximum is taken on its own and not copied from one winning impact.
    second.m_fSize = 0.5f;
    second.m_fSpeed = 3.0f;
    second.m_fEnergy = 1.0f;
    second.m_vNormal = Vec3(1, 0, 0);
    appendImpact(vecImpacts, first);
    appendImpact(vecImpacts, second);
    ASSERT_EQ(vecImpacts.size(), c.uEvents) << c.szName;
    // The merged values are meaningful only when the two became one.
    if (c.uEvents != 1) continue;
    const CollisionImpactEvent& e = vecImpacts[0];
    // Sizes add up (0.25 + 0.5), while speed and energy each keep the larger value (3 of 2 and 3,
    // 5 of 5 and 1).
    EXPECT_FLOAT_EQ(e.m_fSize, 0.75f);
    EXPECT_FLOAT_EQ(e.m_fSpeed, 3.0f);
    EXPECT_FLOAT_EQ(e.m_fEnergy, 5.0f);
    // The midpoint of 0 and 0.9.
    EXPECT_FLOAT_EQ(e.m_vPosition.x, 0.45f);
    EXPECT_NEAR(glm::length(e.m_vNormal), 1.0f, 1e-6f);
    // The normals (0, 0, 1) and (1, 0, 0) are summed and brought back to length 1, which leaves
    // sqrt(0.5), about 0.707, on each of the two axes.
    EXPECT_NEAR(e.m_vNormal.x, std::sqrt(0.5f), 1e-6f);
    // Counts the merges and not the impacts, so two impacts in one event give 1.
    EXPECT_FLOAT_EQ(e.m_fMergeCount, 1.0f);
  }
}

// A float parameter an effect was given; NaN when it has none.
float param(const Effect& effect, const std::string& sName) {
  auto it = effect.getParameters().find(nameHash(sName));
  // The type is checked before asFloat reads the value. NaN equals nothing, so a parameter that is
  // absent or of another type fails the comparison in the test.
  if (it == effect.getParameters().end() || it->second.getType() != ParamType::Float) return NAN;
  return it->second.asFloat();
}

// The speed sets the intensity, while the velocity of 2 m/s along y only moves the effect, so the
// tests can check fading and drifting independently. The two materials differ to show which side
// an effect belongs to.
CollisionEffectEvent sustainedEvent(int32_t iIdA, int32_t iIdB, float fSpeed) {
  CollisionEffectEvent e;
  e.a.m_uWorldId = e.b.m_uWorldId = 1;
  e.a.m_eProxyType = PhysicsProxyType::Body;
  e.b.m_eProxyType = PhysicsProxyType::TerrainSurface;
  e.a.m_iProxyId = iIdA;
  e.b.m_iProxyId = iIdB;
  e.a.m_iMaterialId = 7;
  e.b.m_iMaterialId = 3;
  e.a.m_fSpeed = e.b.m_fSpeed = fSpeed;
  e.a.m_vVelocity = e.b.m_vVelocity = Vec3(0, 2, 0);
  return e;
}

TEST(CollisionEffects, ASustainedPairFadesOutOverEightTicksWithoutEvents) {
  EffectManager effects;
  defineEffects(effects, {"Collision - SlidingA", "Collision - SlidingB"});
  CollisionEffectsSustained sliding("Collision - SlidingA", "Collision - SlidingB");
  sliding.queueEvent(sustainedEvent(10, -1, 4.0f));
  sliding.update(effects, 0.025f, 1);
  ASSERT_EQ(sliding.getRecords().size(), 1u);
  // Holding a reference of its own keeps the effect alive after its record is removed, so the end
  // of the test can still ask whether it was destroyed.
  std::shared_ptr<Effect> pB = sliding.getRecords()[0].pEffectB;
  EXPECT_EQ(pB->getName(), "Collision - SlidingB");
  EXPECT_EQ(sliding.getRecords()[0].pEffectA->getName(), "Collision - SlidingA");
  EXPECT_TRUE(pB->isPlaying());
  EXPECT_EQ(pB->getStartCount(), 1u);
  // The same pair seen the other way round refreshes it: full intensity, no second record.
  CollisionEffectEvent swapped = sustainedEvent(10, -1, 4.0f);
  // Only the order of the sides changes. The record has to be found from either order, and it
  // keeps the orientation it was created with, as the check for Body on side a shows.
  std::swap(swapped.a, swapped.b);
  sliding.queueEvent(swapped);
  sliding.update(effects, 0.025f, 1);
  ASSERT_EQ(sliding.getRecords().size(), 1u);
  EXPECT_FLOAT_EQ(param(*pB, "Intensity"), 4.0f);
  EXPECT_EQ(sliding.getRecords()[0].a.m_eProxyType, PhysicsProxyType::Body);
  // Without events it drifts along its velocity and fades by an eighth a tick.
  const float arrIntensity[] = {3.5f, 3.0f, 2.5f, 2.0f};
  for (float fIntensity : arrIntensity) {
    sliding.update(effects, 0.025f, 1);
    EXPECT_FLOAT_EQ(param(*pB, "Intensity"), fIntensity);
  }
  // Half intensity at 4 ticks.
  EXPECT_EQ(sliding.getRecords()[0].m_uTicksSinceRefresh, 4u);
  // Four ticks of 0.025 s at 2 m/s move the effect 0.2 m along y.
  EXPECT_NEAR(pB->getPosition().y, 4 * 0.025f * 2.0f, 1e-6f);
  // Only the intensity fades. The velocity parameter keeps the value of the last event, and the
  // material is 3 because this is side B's effect.
  EXPECT_FLOAT_EQ(param(*pB, "Velocity_max_50"), 4.0f);
  EXPECT_FLOAT_EQ(param(*pB, "Material"), 3.0f);
  // These are the fifth to eighth ticks without events. The refreshed record is still there after
  // the eighth and goes with the ninth update. The records in the next test, never refreshed after
  // their creation, are gone after eight.
  for (int i = 0; i < 4; ++i)
    sliding.update(effects, 0.025f, 1);
  EXPECT_EQ(sliding.getRecords().size(), 1u);
  sliding.update(effects, 0.025f, 1);
  EXPECT_TRUE(sliding.getRecords().empty());
  EXPECT_TRUE(pB->isDestroyed());
  EXPECT_FALSE(pB->isPlaying());
}

TEST(CollisionEffects, AtMostOneHundredTwentyEightSustainedPairs) {
  EffectManager effects;
  CollisionEffectsSustained rolling("Collision - RollingA", "Collision - RollingB");
  // The pairs differ only in A's id, so each needs a record of its own. Id 128 is queued last and
  // finds no room.
  for (int32_t i = 0; i < 129; ++i)
    rolling.queueEvent(sustainedEvent(i, -1, 1.0f));
  rolling.update(effects, 0.025f, 1);
  EXPECT_EQ(rolling.getRecords().size(), 128u);
  // Counts distinct instances: 128 records with two sides each give 256, so no effect is shared
  // between sides or pairs.
  std::set<const Effect*> setEffects;
  for (const auto& record : rolling.getRecords()) {
    setEffects.insert(record.pEffectA.get());
    setEffects.insert(record.pEffectB.get());
  }
  EXPECT_EQ(setEffects.size(), 256u);
  // Once the records expire the dropped pair gets one.
  for (int i = 0; i < 8; ++i)
    rolling.update(effects, 0.025f, 1);
  EXPECT_TRUE(rolling.getRecords().empty());
  // The dropped pair was not kept waiting. It gets a record only because its event is queued again
  // once there is room.
  rolling.queueEvent(sustainedEvent(128, -1, 1.0f));
  rolling.update(effects, 0.025f, 1);
  ASSERT_EQ(rolling.getRecords().size(), 1u);
  EXPECT_EQ(rolling.getRecords()[0].a.m_iProxyId, 128);
}

TEST(CollisionEffects, EvaluatingACurve) {
  // Two points share x = 0.5, which makes a vertical step from 1 to 3. At exactly 0.5 the first of
  // them counts, while 0.65 lies halfway between (0.5, 3) and (0.8, 2) and gives 2.5.
  const std::vector<Vec2> curve = {{0.0f, 0.0f}, {0.5f, 1.0f}, {0.5f, 3.0f}, {0.8f, 2.0f}};
  struct Case {
    float x;
    bool bFound;
    float y;
  };
  const Case arrCases[] = {
      {0.25f, true, 0.5f}, {-1.0f, true, 0.0f}, {0.5f, true, 1.0f}, {0.65f, true, 2.5f}, {0.9f, false, -7.0f},
  };
  for (const Case& c : arrCases) {
    // A preset value that the curve never yields, to show that y stays untouched when x lies past
    // the last point. Before the first point the curve holds that point's value and still reports
    // success.
    float y = -7.0f;
    EXPECT_EQ(evaluateCurve(curve, c.x, y), c.bFound) << c.x;
    EXPECT_FLOAT_EQ(y, c.y) << c.x;
  }
}

} // namespace

namespace {

// A proxy with no object behind it, just enough for code that asks a collision object's user
// pointer for its kind and id. The id is set in the constructor's body because the field belongs
// to the base class.
struct KindProxy : PhysicsProxy {
  KindProxy(PhysicsProxyType eKind, int32_t iId) : m_eKind(eKind) { m_iObjectId = iId; }
  PhysicsProxyType getType() const override { return m_eKind; }
  int32_t getCollisionGroup() const override { return -1; }
  int32_t getCollisionMask() const override { return -1; }
  PhysicsProxyType m_eKind;
};

TEST(CollisionEffects, TheContactHookNotesCharacterContactsAndRecordsEffectCapablePairs) {
  struct Case {
    const char* szName;
    PhysicsProxyType eA, eB;
    float fDistance;
    int iCharacterNotes; // character id noted, 0 none
    int32_t iNotedBody;
    bool bRecorded;
  };
  using K = PhysicsProxyType;
  // The depth cases bracket the threshold for noting a character: 0.03 m of penetration is too
  // little and 0.05 m is enough. Recording does not depend on depth, since the touching contact is
  // recorded too. It depends on the kinds, and the trigger and the joint are the ones left out.
  const Case arrCases[] = {
      {"character deep in a body", K::Character, K::Body, -0.05f, 1, 2, true},
      {"body deep in a character: same", K::Body, K::Character, -0.05f, 2, 1, true},
      {"character just touching", K::Character, K::Body, -0.03f, 0, 0, true},
      {"character on the ground: no body id", K::Character, K::TerrainSurface, -0.1f, 1, 0, true},
      {"two characters: the first one notes nothing", K::Character, K::Character, -0.1f, 0, 0, true},
      {"character in a trigger", K::Character, K::AreaTrigger, -0.1f, 0, 0, false},
      {"body on a joint", K::Body, K::Joint, -0.1f, 0, 0, false},
      {"body on a harvestable", K::Body, K::Harvestable, -0.1f, 0, 0, true},
  };
  for (const Case& c : arrCases) {
    // The noted body starts at -1, so that a note with body id 0, as expected for the ground,
    // differs from no note at all.
    int iNotedCharacter = 0, iNotedBody = -1, iRecords = 0;
    CollisionContactSinks sinks;
    sinks.fnCharacterContact = [&](int32_t iCharacter, PhysicsProxyType, int32_t iBody) {
      iNotedCharacter = iCharacter;
      iNotedBody = iBody;
    };
    sinks.fnRecordContact = [&](const btManifoldPoint&, const btCollisionObject*, const btCollisionObject*) {
      ++iRecords;
    };
    // The sinks and the counters they capture live for one pass of the loop, so they are
    // unregistered at its end, before they go out of scope.
    setCollisionContactSinks(&sinks);
    btSphereShape sphere(1.0f);
    KindProxy proxyA(c.eA, 1), proxyB(c.eB, 2);
    btCollisionObject a, b;
    a.setCollisionShape(&sphere);
    b.setCollisionShape(&sphere);
    a.setUserPointer(&proxyA);
    b.setUserPointer(&proxyB);
    // A negative distance in a Bullet contact point means the shapes overlap by that much.
    btManifoldPoint point(btVector3(0, 0, 0), btVector3(0, 0, 0), btVector3(0, 0, 1), c.fDistance);
    EXPECT_FALSE(contactProcessed(point, &a, &b)) << c.szName;
    EXPECT_EQ(iNotedCharacter, c.iCharacterNotes) << c.szName;
    if (c.iCharacterNotes) {
      EXPECT_EQ(iNotedBody, c.iNotedBody) << c.szName;
    }
    EXPECT_EQ(iRecords, c.bRecorded ? 1 : 0) << c.szName;
    setCollisionContactSinks(nullptr);
  }
}

} // namespace

namespace {

// The two sides differ in point and in velocity, and the normal has a direction, so a swap of the
// sides shows in each of these fields.
CollisionPair recorded(PhysicsProxyType eA, int32_t iA, PhysicsProxyType eB, int32_t iB) {
  CollisionPair p;
  p.m_uWorldId = 1;
  p.m_eProxyTypeA = eA;
  p.m_iProxyIdA = iA;
  p.m_eProxyTypeB = eB;
  p.m_iProxyIdB = iB;
  p.m_vWorldPointA = Vec3(1, 0, 0);
  p.m_vWorldPointB = Vec3(2, 0, 0);
  p.m_vVelocityA = Vec3(0, 0, -1);
  p.m_vNormal = Vec3(0, 0, 1);
  return p;
}

TEST(CollisionEffectsFrame, CanonicalOrderPutsRagdollsCharactersAndBodiesOnSideA) {
  using K = PhysicsProxyType;
  struct Case {
    const char* szName;
    K eA;
    int32_t iA;
    K eB;
    int32_t iB;
    bool bSwapped;
  };
  // The kind decides first: ragdoll before character before body before the rest. Ids count only
  // between equal kinds, where the lower goes to A. The lift has the lower id in the last case,
  // yet the body takes side A.
  const Case arrCases[] = {
      {"harvestable, body", K::Harvestable, 1, K::Body, 2, true},
      {"body, ground", K::Body, 2, K::TerrainSurface, -1, false},
      {"body, character", K::Body, 2, K::Character, 3, true},
      {"character, ragdoll", K::Character, 3, K::Ragdoll, 4, true},
      {"ragdoll, character", K::Ragdoll, 4, K::Character, 3, false},
      {"two bodies, higher id first", K::Body, 9, K::Body, 2, true},
      {"two bodies, lower id first", K::Body, 2, K::Body, 9, false},
      {"lift, body", K::Lift, 5, K::Body, 9, true},
  };
  for (const Case& c : arrCases) {
    CollisionPair p = recorded(c.eA, c.iA, c.eB, c.iB);
    CollisionEffectsFrame::canonicalise(p);
    const bool bSwapped = p.m_eProxyTypeA != c.eA || p.m_iProxyIdA != c.iA;
    EXPECT_EQ(bSwapped, c.bSwapped) << c.szName;
    EXPECT_EQ(p.m_vWorldPointA, c.bSwapped ? Vec3(2, 0, 0) : Vec3(1, 0, 0)) << c.szName;
    EXPECT_EQ(p.m_vVelocityB, c.bSwapped ? Vec3(0, 0, -1) : Vec3(0.0f)) << c.szName;
    // The normal is tied to the order of the sides, so it has to be negated when they swap.
    // Otherwise a speed measured along it would change its sign.
    EXPECT_EQ(p.m_vNormal, c.bSwapped ? Vec3(0, 0, -1) : Vec3(0, 0, 1)) << c.szName;
  }
}

TEST(CollisionEffectsFrame, PointsOfOneTouchingPairMergeIntoTheirMean) {
  using K = PhysicsProxyType;
  std::vector<CollisionPair> vecPairs;
  for (int i = 0; i < 3; ++i) {
    CollisionPair p = recorded(K::Body, 2, K::TerrainSurface, -1);
    p.m_iShapeIndexA = 0;
    p.m_vWorldPointA = Vec3(float(i), 0, 0);
    p.m_vVelocityA = Vec3(0, 0, -float(i + 1));
    vecPairs.push_back(p);
  }
  CollisionPair other = recorded(K::Body, 2, K::TerrainSurface, -1);
  other.m_iShapeIndexA = 1; // another child of the body: a pair of its own
  // Inserted between the points of the first pair, so the merge has to match pairs by their
  // identity and cannot rely on equal ones being neighbours.
  vecPairs.insert(vecPairs.begin() + 1, other);
  CollisionEffectsFrame::mergePairs(vecPairs);
  ASSERT_EQ(vecPairs.size(), 2u);
  EXPECT_EQ(vecPairs[0].m_iShapeIndexA, 0);
  // The means of x = 0, 1, 2 and of the fall speeds 1, 2, 3. The weight ends at 1, so a merged
  // pair reads like a single contact.
  EXPECT_EQ(vecPairs[0].m_vWorldPointA, Vec3(1, 0, 0));
  EXPECT_EQ(vecPairs[0].m_vVelocityA, Vec3(0, 0, -2));
  EXPECT_EQ(vecPairs[0].m_vNormal, Vec3(0, 0, 1));
  EXPECT_FLOAT_EQ(vecPairs[0].m_fWeight, 1.0f);
  EXPECT_EQ(vecPairs[1].m_iShapeIndexA, 1);
  EXPECT_EQ(vecPairs[1].m_vWorldPointA, Vec3(1, 0, 0));
}

TEST(CollisionEffectsFrame, TheRecorderSkipsStillContactsAndKeepsOneStepsWorth) {
  struct Case {
    const char* szName;
    btVector3 velocityA, velocityB, spinA;
    bool bRecorded;
  };
  // What counts is the velocity of one contact point relative to the other. Two bodies moving
  // together at 3 m/s are still to each other, and 0.06 m/s lies just under the limit of 0.0625.
  const Case arrCases[] = {
      {"both at rest", btVector3(0, 0, 0), btVector3(0, 0, 0), btVector3(0, 0, 0), false},
      {"moving together", btVector3(3, 0, 0), btVector3(3, 0, 0), btVector3(0, 0, 0), false},
      {"just below 1/16 m/s apart", btVector3(0.06f, 0, 0), btVector3(0, 0, 0), btVector3(0, 0, 0), false},
      {"falling onto the other", btVector3(0, 0, -2), btVector3(0, 0, 0), btVector3(0, 0, 0), true},
      {"spinning in place", btVector3(0, 0, 0), btVector3(0, 0, 0), btVector3(0, 0, 1), true},
  };
  for (const Case& c : arrCases) {
    btSphereShape sphere(1.0f);
    btRigidBody a(btRigidBody::btRigidBodyConstructionInfo(1.0f, nullptr, &sphere, btVector3(1, 1, 1)));
    btRigidBody b(btRigidBody::btRigidBodyConstructionInfo(1.0f, nullptr, &sphere, btVector3(1, 1, 1)));
    // With a at the origin and both radii 1, the spheres meet at z = -1.
    b.setWorldTransform(btTransform(btQuaternion::getIdentity(), btVector3(0, 0, -2)));
    a.setLinearVelocity(c.velocityA);
    a.setAngularVelocity(c.spinA);
    b.setLinearVelocity(c.velocityB);
    KindProxy proxyA(PhysicsProxyType::Body, 1), proxyB(PhysicsProxyType::Harvestable, 2);
    proxyA.m_uWorldId = proxyB.m_uWorldId = 3;
    a.setUserPointer(&proxyA);
    b.setUserPointer(&proxyB);
    btManifoldPoint point(btVector3(0, 0, -1), btVector3(0, 0, -1), btVector3(0, 0, 1), -0.01f);
    // The contact is put 1 m off the z axis on purpose. On the axis a spin about z would not move
    // the point, and the spinning case would look like rest.
    point.m_positionWorldOnA = point.m_positionWorldOnB = btVector3(1, 0, -1);
    point.m_index0 = 4;
    CollisionPair pair;
    EXPECT_EQ(CollisionEffectsFrame::fillPair(point, &a, &b, pair), c.bRecorded) << c.szName;
    if (!c.bRecorded) continue;
    EXPECT_EQ(pair.m_uWorldId, 3) << c.szName;
    EXPECT_EQ(pair.m_iProxyIdB, 2) << c.szName;
    EXPECT_EQ(pair.m_iShapeIndexB, -1) << c.szName;
    EXPECT_EQ(pair.m_vNormal, Vec3(0, 0, 1)) << c.szName;
    // The point velocity takes the spin about the centre of mass: (0, 0, 1) x (1, 0, -1).
    const Vec3 expected = Vec3(float(c.velocityA.x()), float(c.velocityA.y()), float(c.velocityA.z())) +
                          (c.spinA.z() != 0 ? Vec3(0, 1, 0) : Vec3(0.0f));
    EXPECT_EQ(pair.m_vPointVelocityA, expected) << c.szName;
  }

  // The pool has room for one step's contacts and refuses further ones until rotate starts a new
  // step. Each rotation turns the current step into the previous one and the previous into the
  // older one, so the contacts of two finished steps stay readable.
  CollisionContactPool pool(CollisionEffectsFrame::kWorldPoolSize);
  const CollisionPair p = recorded(PhysicsProxyType::Body, 1, PhysicsProxyType::TerrainSurface, -1);
  for (uint32_t i = 0; i < CollisionEffectsFrame::kWorldPoolSize; ++i)
    ASSERT_TRUE(pool.add(p));
  EXPECT_FALSE(pool.add(p)); // the 129th contact of the step
  pool.rotate();
  EXPECT_EQ(pool.getPrevious().size(), size_t(CollisionEffectsFrame::kWorldPoolSize));
  EXPECT_TRUE(pool.add(p));
  pool.rotate();
  EXPECT_EQ(pool.getOlder().size(), size_t(CollisionEffectsFrame::kWorldPoolSize));
  EXPECT_EQ(pool.getPrevious().size(), 1u);
}

TEST(CollisionEffectsFrame, OnlyTheSixteenNearestImpactsPlay) {
  CollisionEffectLookup lookup;
  lookup.fnBodyChild = [](int32_t iBody, int32_t, const Vec3&, int32_t& iMaterial, float& fMass) {
    iMaterial = iBody; // one material per body: no two impacts merge
    fMass = 76800.0f;
    return true;
  };
  // Differs from the body materials 1 to 20, so the two sides of a hit do not merge although they
  // share a point. The ground impacts all have this material and stay apart because the bodies are
  // 2 m from each other.
  lookup.fnGroundMaterial = [](uint16_t, const Vec3&) { return 100; };
  setCollisionEffectLookup(&lookup);
  // The frame is never handed this manager, yet what it plays is collected from it below, so the
  // manager has to exist before processTick runs.
  EffectManager effects;
  CollisionEffectsFrame frame;
  btSphereShape sphere(0.5f);
  // Each proxy and body is allocated on its own because user pointers and recorded contacts refer
  // to them by address. Stored directly in a vector, they would move as it grows.
  std::vector<std::unique_ptr<KindProxy>> vecProxies;
  std::vector<std::unique_ptr<btRigidBody>> vecBodies;
  btCollisionObject ground;
  KindProxy groundProxy(PhysicsProxyType::TerrainSurface, -1);
  ground.setUserPointer(&groundProxy);
  // Twenty bodies hitting the ground at x = 0, 2, ... 38 m from the listener, listed farthest first.
  for (int i = 19; i >= 0; --i) {
    vecProxies.push_back(std::make_unique<KindProxy>(PhysicsProxyType::Body, i + 1));
    vecBodies.push_back(std::make_unique<btRigidBody>(
        btRigidBody::btRigidBodyConstructionInfo(1.0f, nullptr, &sphere, btVector3(1, 1, 1))));
    vecBodies.back()->setWorldTransform(
        btTransform(btQuaternion::getIdentity(), btVector3(2.0f * i, 0, 0.5f)));
    vecBodies.back()->setLinearVelocity(btVector3(0, 0, -5));
    vecBodies.back()->setUserPointer(vecProxies.back().get());
    btManifoldPoint point(btVector3(0, 0, -0.5f), btVector3(0, 0, 0), btVector3(0, 0, 1), -0.01f);
    point.m_positionWorldOnA = point.m_positionWorldOnB = btVector3(2.0f * i, 0, 0);
    frame.recordContact(point, vecBodies.back().get(), &ground);
  }
  // endTick closes the step and makes its contacts available. processTick then works on that
  // closed step, so the order of the two calls matters.
  frame.endTick();
  frame.processTick(Vec3(0.0f));
  // Extraction keeps all impacts, 20 bodies with two sides each. The limit of 16 applies only to
  // what is played.
  EXPECT_EQ(frame.getImpacts().size(), 40u); // the body's side and the ground's side of each
  const std::vector<LocalEffect> vecPlayed = effects.takeLocalEffects();
  ASSERT_EQ(vecPlayed.size(), 16u);
  for (size_t i = 0; i < vecPlayed.size(); ++i) {
    EXPECT_EQ(vecPlayed[i].sName, "Collision - Impact");
    EXPECT_LE(vecPlayed[i].position.x, 14.0f) << i; // eight bodies, two sides each
  }
  setCollisionEffectLookup(nullptr);
}

// Records a contact of two collision objects moving against each other, for the frame to read.
struct MovingContact {
  // The body uses the address of sphere, which works because sphere is declared before it and
  // members are initialised in the order of declaration. The user pointers lead to the object's
  // own proxies, so an instance must not be copied or moved. Only a gets a velocity, since b is a
  // plain collision object.
  MovingContact(PhysicsProxyType eA, int32_t iA, PhysicsProxyType eB, int32_t iB, const btVector3& velocity)
      : proxyA(eA, iA), proxyB(eB, iB),
        a(btRigidBody::btRigidBodyConstructionInfo(1.0f, nullptr, &sphere, btVector3(1, 1, 1))) {
    proxyA.m_uWorldId = proxyB.m_uWorldId = 2;
    a.setLinearVelocity(velocity);
    a.setUserPointer(&proxyA);
    b.setUserPointer(&proxyB);
    point.m_positionWorldOnA = point.m_positionWorldOnB = btVector3(0, 0, 0);
  }
  btSphereShape sphere{0.5f};
  KindProxy proxyA, proxyB;
  btRigidBody a;
  btCollisionObject b;
  btManifoldPoint point{btVector3(0, 0, 0), btVector3(0, 0, 0), btVector3(0, 0, 1), -0.01f};
};

TEST(CollisionEffectsFrame, MovingPairsOfABodyOrCharacterGatherCallbacksThatRunAtTheEndOfTheTick) {
  CollisionEffectLookup lookup;
  lookup.fnCharacterVelocity = [](int32_t, Vec3& velocity) {
    velocity = Vec3(0, 4, 0);
    return true;
  };
  setCollisionEffectLookup(&lookup);
  std::vector<std::string> vecRan;
  std::vector<std::pair<PhysicsProxyType, PhysicsProxyType>> vecAsked;
  CollisionCallbackServices services;
  // The proxy ids are copied into a string for the returned function, since that function runs
  // later, when the pair may no longer exist. Asking and running are logged separately to show
  // that they happen at different times.
  services.fnCollisionCallbacks = [&](const CollisionPair& pair) -> std::function<void()> {
    vecAsked.emplace_back(pair.m_eProxyTypeA, pair.m_eProxyTypeB);
    const std::string sName = std::to_string(pair.m_iProxyIdA) + "-" + std::to_string(pair.m_iProxyIdB);
    return [&vecRan, sName] { vecRan.push_back(sName); };
  };
  setCollisionCallbackServices(&services);
  CollisionEffectsFrame frame;
  using K = PhysicsProxyType;
  // Recorded with the more dynamic side second: the frame turns each round.
  MovingContact ground(K::TerrainSurface, -1, K::Body, 5, btVector3(0, 0, 0));
  // Stands in for ground.b, which cannot carry a velocity, and shares its proxy so that it still
  // counts as body 5.
  btRigidBody falling(
      btRigidBody::btRigidBodyConstructionInfo(1.0f, nullptr, &ground.sphere, btVector3(1, 1, 1)));
  falling.setLinearVelocity(btVector3(0, 0, -3));
  falling.setUserPointer(&ground.proxyB);
  // At 0.5 m/s it is above the recorder's limit of 1/16 m/s, so it appears among the gathered
  // pairs, but it is too slow to be asked for callbacks.
  MovingContact slow(K::Body, 6, K::TerrainSurface, -1, btVector3(0.5f, 0, 0));
  MovingContact walker(K::Character, 7, K::TerrainSurface, -1, btVector3(0, 0, 0));
  btCollisionObject capsule; // a character's capsule is no rigid body: it moves as the character
  capsule.setUserPointer(&walker.proxyA);
  MovingContact ragdoll(K::Ragdoll, 8, K::TerrainSurface, -1, btVector3(0, 0, -5));
  frame.recordContact(ground.point, &ground.a, &falling);
  frame.recordContact(slow.point, &slow.a, &slow.b);
  frame.recordContact(walker.point, &capsule, &walker.b);
  // Ragdoll contacts go into a pool of their own, so this one is missing from the three body and
  // character pairs expected below.
  frame.recordRagdollContact(ragdoll.point, &ragdoll.a, &ragdoll.b);
  frame.endTick();
  EXPECT_EQ(frame.getRagdollPool().getPrevious().size(), 1u);
  frame.processTick(Vec3(0.0f));
  // The slow body and the ragdoll are asked nothing; the character moves at its own velocity.
  const std::vector<std::pair<K, K>> vecWanted = {{K::Body, K::TerrainSurface},
                                                  {K::Character, K::TerrainSurface}};
  EXPECT_EQ(vecAsked, vecWanted);
  ASSERT_EQ(frame.getBodyCharacterPairs().size(), 3u);
  for (const CollisionPair& pair : frame.getBodyCharacterPairs())
    if (pair.m_eProxyTypeA == K::Character) {
      EXPECT_EQ(pair.m_vPointVelocityA, Vec3(0, 4, 0));
    }
  EXPECT_TRUE(vecRan.empty()); // nothing runs on the task
  EXPECT_EQ(frame.getQueuedCallbackCount(), 2u);
  // The second endTick runs the functions that processTick queued, in the order they were
  // gathered, and empties the queue. The first had nothing to run because no tick had been
  // processed yet.
  frame.endTick();
  // Each name is A's id, a dash and B's id, so body 5 against the ground with id -1 reads 5--1.
  EXPECT_EQ(vecRan, (std::vector<std::string>{"5--1", "7--1"}));
  EXPECT_EQ(frame.getQueuedCallbackCount(), 0u);
  setCollisionCallbackServices(nullptr);
  setCollisionEffectLookup(nullptr);
}

TEST(CollisionEffectsFrame, AStillCharacterWithoutAVelocityRecordsNothing) {
  CollisionEffectsFrame frame;
  MovingContact walker(PhysicsProxyType::Character, 7, PhysicsProxyType::TerrainSurface, -1,
                       btVector3(0, 0, 0));
  btCollisionObject capsule;
  capsule.setUserPointer(&walker.proxyA);
  CollisionPair pair;
  // The capsule is no rigid body and no lookup supplies a character velocity here, so both sides
  // count as still and the pair falls under the recorder's speed limit.
  EXPECT_FALSE(CollisionEffectsFrame::fillPair(walker.point, &capsule, &walker.b, pair));
}

TEST(CollisionEffectsFrame, APlayersRagdollHittingTheWorldPlaysAnImpact) {
  CollisionEffectLookup lookup;
  lookup.fnRagdollOfPlayer = [](int32_t iId) { return iId == 8; };
  lookup.fnRagdollMaterial = [] { return 42; };
  setCollisionEffectLookup(&lookup);
  EffectManager effects;
  using K = PhysicsProxyType;
  struct Case {
    const char* szName;
    int32_t iRagdoll;
    K eOther;
    btVector3 velocity;
    bool bPlays;
  };
  // Each failing case changes one thing against the first: whose ragdoll it is, the speed, or the
  // kind on the other side.
  const Case arrCases[] = {
      {"a player's ragdoll hits the ground", 8, K::TerrainSurface, {0, 0, -4}, true},
      {"a unit's ragdoll", 9, K::TerrainSurface, {0, 0, -4}, false},
      {"slower than 1 m/s", 8, K::TerrainSurface, {0, 0, -0.9f}, false},
      {"against a character", 8, K::Character, {0, 0, -4}, false},
  };
  for (const Case& c : arrCases) {
    // A new frame for each case, so no contact of an earlier case is still in its pools. The
    // effect manager is shared, and taking its effects empties it for the next case.
    CollisionEffectsFrame frame;
    MovingContact ragdoll(K::Ragdoll, c.iRagdoll, c.eOther, 1, c.velocity);
    frame.recordRagdollContact(ragdoll.point, &ragdoll.a, &ragdoll.b);
    frame.endTick();
    frame.processTick(Vec3(0.0f));
    const std::vector<LocalEffect> vecPlayed = effects.takeLocalEffects();
    // A ragdoll hit plays a single impact, unlike a body's hit on the ground, which gives one for
    // each side.
    ASSERT_EQ(vecPlayed.size(), c.bPlays ? 1u : 0u) << c.szName;
    if (!c.bPlays) continue;
    EXPECT_EQ(vecPlayed[0].sName, "Collision - Impact");
    // Size and energy agree with the formulas checked for bodies at a mass of 75: 75 / 76800 =
    // 0.0009765625 and 16 * 75 * 0.0005 = 0.6.
    const std::map<std::string, float> mapWanted = {
        {"Size", 0.0009765625f}, {"Velocity_max_50", 4.0f}, {"Material", 42.0f}, {"Phys_energy", 0.6f}};
    // An unexpected key makes at() throw and fails the test, and the size check after the loop
    // catches a missing one.
    for (const auto& [sKey, fValue] : vecPlayed[0].vecParameters)
      EXPECT_FLOAT_EQ(fValue, mapWanted.at(sKey)) << sKey;
    EXPECT_EQ(vecPlayed[0].vecParameters.size(), mapWanted.size());
  }
  setCollisionEffectLookup(nullptr);
}

TEST(CollisionEffectsFrame, APairWithAnotherKindOnSideAIsLoggedAndDropped) {
  LogCapture log;
  CollisionEffectsFrame frame;
  // At 3 m/s the contact passes the recorder's speed limit, so it is the kind of its sides that
  // gets it dropped while the tick is processed.
  MovingContact lift(PhysicsProxyType::Lift, 3, PhysicsProxyType::TerrainSurface, -1, btVector3(0, 0, -3));
  frame.recordContact(lift.point, &lift.a, &lift.b);
  frame.endTick();
  frame.processTick(Vec3(0.0f));
  // The message holds the numeric value of the proxy type, so renumbering that enum would also
  // affect this check.
  EXPECT_TRUE(log.contains("Collision pair with invalid type in A. Type is 6"));
  EXPECT_TRUE(frame.getBodyCharacterPairs().empty());
}

} // namespace

} // namespace collision_effects_test
