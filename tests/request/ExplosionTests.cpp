// Explosions: which cells of which bodies a radius and a level reach, how the level falls off from
// the centre, how a shape the level cannot break shadows what lies behind it, and the refusals.
#include "RequestTestWorld.h"

#include "body/BodyPhysicsProxy.h"
#include "body/CollisionEffectsExtracter.h"
#include "effect/EffectManager.h"
#include "gameplay/CollisionEffectServices.h"
#include "interactable/PartControllers.h"
#include "network/NetObjManager.h"
#include "physics/PhysicsBase.h"
#include "request/Explosion.h"
#include "request/HitDestruction.h"
#include "request/RequestManager.h"

#include <BulletCollision/CollisionShapes/btBoxShape.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

namespace explosion_tests {

namespace {

const Uuid kSoft = Uuid::fromString("5d1c7a8e-3b2f-4c6d-9e0a-1f2b3c4d5e6f");  // quality 1
const Uuid kTough = Uuid::fromString("6e2d8b9f-4c30-4d7e-8f1b-2a3c4d5e6f70"); // quality 2
const Uuid kSolid = Uuid::fromString("7f3e9ca0-5d41-4e8f-9a2c-3b4d5e6f7081"); // quality 0: never breaks
const Uuid kPart = Uuid::fromString("80a4adb1-6e52-4f90-ab3d-4c5e6f708192");  // a part of quality 1
constexpr uint16_t kWorld = 1;
constexpr uint32_t kBody = 1;

// Counts the onExplosion calls a part hears.
struct ProbeController : LogicController {
  using LogicController::LogicController;
  void onExplosion(const Vec3& centre, int32_t iLevel) override {
    ++iCalls;
    lastCentre = centre;
    iLastLevel = iLevel;
  }
  int iCalls = 0;
  Vec3 lastCentre{0.0f};
  int32_t iLastLevel = 0;
};

class ExplosionTest : public ::testing::Test, public ConsoleFirst, public HostManagers {
protected:
  ExplosionTest() {
    define(kSoft, ShapeFlag::Block | ShapeFlag::BoxCollision, 0x808080FFu).m_iQualityLevel = 1;
    define(kTough, ShapeFlag::Block | ShapeFlag::BoxCollision, 0x808080FFu).m_iQualityLevel = 2;
    define(kSolid, ShapeFlag::Block | ShapeFlag::BoxCollision, 0x808080FFu).m_iQualityLevel = 0;
    define(kPart, ShapeFlag::BoxCollision, 0xFF0000FFu).m_iQualityLevel = 1;
    auto pWorld = std::make_shared<World>(kWorld);
    pWorld->m_pPhysics = std::make_shared<PhysicsBase>();
    pWorld->m_pPhysics->createWorlds(kWorld);
    m_pPhysics = pWorld->m_pPhysics;
    m_pWorlds->addWorld(pWorld);
    for (uint32_t uKind : {0u, 2u, 4u})
      while (m_pIds->getNextId(uKind) < 1000) {
      }
    m_effects.addDefinition(RequestManager::kDestructionEffectName, 8);
    m_requests.addWorld(kWorld);
  }
  ~ExplosionTest() override {
    m_pCreations->waitForSplitChecks();
    if (m_pProxy) m_pPhysics->removeProxyFromWorlds(m_pProxy.get());
  }

  // A static body whose grid origin sits at the world point; its proxy is one box of 4 m around it.
  void makeBody(const Vec3& origin, const btQuaternion& rotation = btQuaternion::getIdentity()) {
    m_pBody = makeRigidBody(kBody, true);
    m_pBody->setWorldId(kWorld);
    m_pBody->setGridOrigin(origin);
    m_pBody->setGridRotation(
        Quat(float(rotation.w()), float(rotation.x()), float(rotation.y()), float(rotation.z())));
    const btTransform frame(rotation, btVector3(origin.x, origin.y, origin.z));
    m_pProxy = std::make_shared<BodyPhysicsProxy>(kWorld, int32_t(kBody), &m_box, 0.0f, frame, 0);
    m_pPhysics->addProxyToWorlds(m_pProxy.get());
    m_pCreations->addBody(m_pBody, m_pProxy);
  }
  std::shared_ptr<ChildShape> block(uint32_t uId, const Uuid& uuid, const Vec3i& cell) {
    return addChildShape(m_pBody, uId, uuid, cell, Vec3i(1, 1, 1), 0xFFFFFFFFu);
  }
  // Whether some shape of the body still covers the cell.
  bool filled(const Vec3i& cell) const {
    for (const auto& pShape : m_pCreations->getBodyChildShapes(int32_t(kBody))) {
      if (pShape->wantsDestroyOrUnload()) continue;
      Vec3i min, max;
      pShape->getCellBounds(min, max);
      if (cell.x >= min.x && cell.x < max.x && cell.y >= min.y && cell.y < max.y && cell.z >= min.z &&
          cell.z < max.z)
        return true;
    }
    return false;
  }
  // The cells of a row along +x (y = z = 0) that are still filled, from x = 1 up to n.
  std::string row(int32_t n) const {
    std::string s;
    for (int32_t x = 1; x <= n; ++x)
      s += filled(Vec3i(x, 0, 0)) ? '#' : '.';
    return s;
  }
  void explode(const Vec3& centre, float fRadius, int32_t iLevel, int32_t iIgnored = -1) {
    Explosion explosion;
    ASSERT_TRUE(explosion.generate(centre, fRadius, iLevel, kWorld, iIgnored));
    explosion.apply();
    m_requests.processRequests();
  }

  NetObjManager m_netObjects; // this process hosts
  EffectManager m_effects;
  RequestManager m_requests;
  btBoxShape m_box{btVector3(2.0f, 2.0f, 2.0f)};
  std::shared_ptr<PhysicsBase> m_pPhysics;
  std::shared_ptr<RigidBody> m_pBody;
  std::shared_ptr<BodyPhysicsProxy> m_pProxy;
};

TEST(ExplosionRadius, TheRadiusInCellsRoundsHalvesAwayFromZero) {
  const std::pair<float, int32_t> arrCases[] = {
      {0.0f, 0},   {0.12f, 0},  {0.1249f, 0}, {0.125f, 1}, {0.25f, 1},
      {0.374f, 1}, {0.375f, 2}, {1.0f, 4},    {1.13f, 5},
  };
  for (const auto& [fRadius, iCells] : arrCases)
    EXPECT_EQ(Explosion::radiusInCells(fRadius), iCells) << fRadius;
}

// A row of eight single blocks along +x from the centre's cell corner; the explosion sits on the
// body's grid origin, so explosion cells are body cells.
TEST_F(ExplosionTest, TheRadiusAndTheLevelFallOffDecideHowFarARowBreaks) {
  struct Case {
    const char* szName;
    float fRadius;
    int32_t iLevel;
    const Uuid* pUuid;
    const char* szRow; // cells x = 1..8 after the explosion, # still filled
  };
  // R = 4 cells: the core reaches x = 2 at level L - 1; the level steps at x = 3 (L - 1) and x = 4
  // (L - 2); nothing beyond the bound. The inner cube (R/4 = 1) holds x = 1 at the full level.
  const Case arrCases[] = {
      {"radius 0: nothing", 0.0f, 5, &kSoft, "########"},
      {"just under a cell: nothing", 0.12f, 5, &kSoft, "########"},
      {"one cell", 0.125f, 5, &kSoft, ".#######"},
      {"1 m, soft blocks: up to the bound", 1.0f, 5, &kSoft, "....####"},
      {"1 m, level 1: every volume clamps to 1", 1.0f, 1, &kSoft, "....####"},
      {"1 m, level 3 on quality 2: the last step is too weak", 1.0f, 3, &kTough, "...#####"},
      {"1 m, level 2 on quality 2: only the full level of the inner cube", 1.0f, 2, &kTough, ".#######"},
      {"2 m, soft: eight cells", 2.0f, 5, &kSoft, "........"},
  };
  uint32_t uNextShape = 100;
  for (const Case& c : arrCases) {
    makeBody(Vec3(0.0f));
    for (int32_t x = 1; x <= 8; ++x)
      block(uNextShape++, *c.pUuid, Vec3i(x, 0, 0));
    explode(Vec3(0.0f), c.fRadius, c.iLevel);
    EXPECT_EQ(row(8), c.szRow) << c.szName;
    m_pPhysics->removeProxyFromWorlds(m_pProxy.get());
    m_pCreations->removeAll();
    m_pCreations->tick(1);
    m_pProxy.reset();
  }
}

TEST_F(ExplosionTest, AnIndestructibleBlockShadowsTheCellsBehindItAndHearsTheExplosion) {
  makeBody(Vec3(0.0f));
  // A wall three cells high and wide in the x-y plane (z = 0), from x = 1 to 4, with the
  // indestructible block in its middle row at x = 2.
  uint32_t uId = 100;
  for (int32_t x = 1; x <= 4; ++x)
    for (int32_t y = -1; y <= 1; ++y)
      if (!(x == 2 && y == 0)) block(uId++, kSoft, Vec3i(x, y, 0));
  std::shared_ptr<ChildShape> pBlocker = block(50, kSolid, Vec3i(2, 0, 0));
  auto pProbe = std::make_shared<ProbeController>(60);
  pBlocker->m_uControllerId = 60;
  ASSERT_TRUE(m_pCreations->addController(60, pProbe));

  Explosion explosion;
  ASSERT_TRUE(explosion.generate(Vec3(0.0f), 1.0f, 5, kWorld, -1));
  EXPECT_EQ(explosion.getHitShapes().count(pBlocker), 1u);
  explosion.apply();
  m_requests.processRequests();

  EXPECT_TRUE(filled(Vec3i(2, 0, 0)));
  // Right behind it the cells stay; beside it the free boxes grew on.
  EXPECT_TRUE(filled(Vec3i(3, 0, 0)));
  EXPECT_TRUE(filled(Vec3i(4, 0, 0)));
  for (int32_t y : {-1, 1})
    for (int32_t x = 1; x <= 4; ++x)
      EXPECT_FALSE(filled(Vec3i(x, y, 0))) << x << ", " << y;
  EXPECT_FALSE(filled(Vec3i(1, 0, 0)));
  EXPECT_EQ(pProbe->iCalls, 1);
  EXPECT_EQ(pProbe->iLastLevel, 5);
}

TEST_F(ExplosionTest, TheIgnoredShapeNeitherBreaksNorStopsTheGrowth) {
  // The ignored shape is the part that went off: a solid one between the centre and the row.
  makeBody(Vec3(0.0f));
  define(kPart, ShapeFlag::BoxCollision, 0xFF0000FFu).m_iQualityLevel = 0;
  for (int32_t x = 1; x <= 4; ++x)
    if (x != 2) block(uint32_t(100 + x), kSoft, Vec3i(x, 0, 0));
  std::shared_ptr<ChildShape> pIgnored =
      addChildShape(m_pBody, 50, kPart, Vec3i(2, 0, 0), Vec3i(1, 1, 1), 0u);
  {
    Explosion explosion;
    ASSERT_TRUE(explosion.generate(Vec3(0.0f), 1.0f, 5, kWorld, 50));
    EXPECT_TRUE(explosion.getHitShapes().empty());
    explosion.apply();
    m_requests.processRequests();
  }
  EXPECT_EQ(row(4), ".#..");
  // Not ignored, the same part stops the row behind it.
  block(103, kSoft, Vec3i(3, 0, 0));
  block(104, kSoft, Vec3i(4, 0, 0));
  explode(Vec3(0.0f), 1.0f, 5);
  EXPECT_EQ(row(4), ".###");
}

TEST_F(ExplosionTest, ABodyAwayFromTheCentreBreaksInItsOwnCellsAndPartsGoWhole) {
  // The body's grid origin 2 m along -x: explosion cell 1 is the body's cell 9.
  makeBody(Vec3(-2.0f, 0.0f, 0.0f));
  for (int32_t x = 9; x <= 16; ++x)
    block(uint32_t(100 + x), kSoft, Vec3i(x, 0, 0));
  std::shared_ptr<ChildShape> pPart = addChildShape(m_pBody, 70, kPart, Vec3i(9, 1, 0), Vec3i(1, 1, 1), 0u);
  std::shared_ptr<ChildShape> pFarPart =
      addChildShape(m_pBody, 71, kPart, Vec3i(15, 1, 0), Vec3i(1, 1, 1), 0u);
  explode(Vec3(0.0f), 1.0f, 5);
  std::string s;
  for (int32_t x = 9; x <= 16; ++x)
    s += filled(Vec3i(x, 0, 0)) ? '#' : '.';
  EXPECT_EQ(s, "....####");
  EXPECT_TRUE(pPart->wantsDestroyOrUnload());
  EXPECT_FALSE(pFarPart->wantsDestroyOrUnload());
}

TEST_F(ExplosionTest, ATurnedBodyBreaksAlongItsOwnAxes) {
  // Turned a quarter about z, the body's row along its +x lies along the world's +y, in the
  // explosion cells x = -1.
  makeBody(Vec3(0.0f), btQuaternion(btVector3(0, 0, 1), float(M_PI / 2)));
  for (int32_t x = 1; x <= 8; ++x)
    block(uint32_t(100 + x), kSoft, Vec3i(x, 0, 0));
  explode(Vec3(0.0f), 1.0f, 5);
  EXPECT_EQ(row(8), "....####");
}

TEST_F(ExplosionTest, RefusalsAreLoggedAndChangeNothing) {
  makeBody(Vec3(0.0f));
  block(100, kSoft, Vec3i(1, 0, 0));
  {
    Explosion explosion;
    explosion.apply();
    explosion.applyDestruction(3, Vec3(0.0f, 0.0f, 1.0f));
    EXPECT_TRUE(m_console.contains("Explosion:408 Failed to apply an ungenerated explosion"));
    EXPECT_TRUE(
        m_console.contains("Explosion:456 Failed to apply destruction from an ungenerated explosion"));
  }
  struct Case {
    const char* szName;
    Vec3 centre;
    float fRadius;
    const char* szLine;
  };
  const Case arrCases[] = {
      {"negative radius", Vec3(0.0f), -1.0f, "Explosion:64 Failed to use negative radius: "},
      {"radius not a number", Vec3(0.0f), NAN, "Explosion:64 Failed to use negative radius: "},
      {"radius beyond the bound", Vec3(0.0f), 1e9f, "Explosion:64 Failed to use a radius beyond 64 m"},
      {"centre not finite", Vec3(INFINITY, 0.0f, 0.0f), 1.0f, "Explosion:64 Failed to use a centre"},
  };
  for (const Case& c : arrCases) {
    Explosion explosion;
    EXPECT_FALSE(explosion.generate(c.centre, c.fRadius, 5, kWorld, -1)) << c.szName;
    EXPECT_FALSE(explosion.isGenerated()) << c.szName;
    EXPECT_TRUE(explosion.getBodies().empty()) << c.szName;
    EXPECT_TRUE(m_console.contains(c.szLine)) << c.szName;
    Explosion uniform;
    EXPECT_FALSE(uniform.generateUniform(c.centre, c.fRadius, 5, kWorld)) << c.szName;
  }
  EXPECT_TRUE(m_console.contains("Explosion:325 Failed to use negative radius: "));

  Explosion twice;
  ASSERT_TRUE(twice.generate(Vec3(0.0f), 1.0f, 5, kWorld, -1));
  const size_t uVolumes = twice.getVolumes().size();
  EXPECT_FALSE(twice.generate(Vec3(1.0f), 2.0f, 1, kWorld, -1));
  EXPECT_FALSE(twice.generateUniform(Vec3(1.0f), 2.0f, 1, kWorld));
  EXPECT_TRUE(m_console.contains("Explosion:51 Failed to generate an already existing explosion"));
  EXPECT_TRUE(m_console.contains("Explosion:312 Failed to generate an already existing explosion"));
  EXPECT_EQ(twice.getVolumes().size(), uVolumes);
  EXPECT_EQ(twice.getCentre(), Vec3(0.0f));
  m_requests.processRequests();
  EXPECT_TRUE(filled(Vec3i(1, 0, 0)));
}

TEST_F(ExplosionTest, AUniformExplosionBreaksTheWholeCubeAtOneLevel) {
  makeBody(Vec3(0.0f));
  for (int32_t x = 1; x <= 8; ++x)
    block(uint32_t(100 + x), kTough, Vec3i(x, 0, 0));
  Explosion explosion;
  ASSERT_TRUE(explosion.generateUniform(Vec3(0.0f), 1.0f, 2, kWorld));
  ASSERT_EQ(explosion.getVolumes().size(), 1u);
  EXPECT_EQ(explosion.getVolumes()[0].m_min, Vec3i(-4, -4, -4));
  EXPECT_EQ(explosion.getVolumes()[0].m_max, Vec3i(4, 4, 4));
  explosion.applyDestruction(2, Vec3(1.0f, 0.0f, 0.0f));
  m_requests.processRequests();
  EXPECT_EQ(row(8), "....####");
}

TEST_F(ExplosionTest, AHitDestroysByTheChanceOfTheShapesQualityLevel) {
  struct Case {
    const char* szName;
    const Uuid* pUuid;
    std::map<int32_t, float> mapChances;
    uint32_t uDraw;
    float fRadius;
    bool bQueued;
    const char* szRow;
  };
  // The hit comes down onto the top of cell x = 3 (or a part there).
  const Case arrCases[] = {
      {"no chance for its level, whatever the others",
       &kSoft,
       {{2, 1.0f}, {3, 1.0f}},
       0u,
       -1.0f,
       false,
       "########"},
      {"the draw is not below the chance", &kSoft, {{1, 0.5f}}, 0x80000000u, -1.0f, false, "########"},
      {"the draw is below: the hit cell", &kSoft, {{1, 0.5f}}, 0x7FFFFFFFu, -1.0f, true, "##.#####"},
      {"indestructible", &kSolid, {{0, 1.0f}, {1, 1.0f}}, 0u, -1.0f, false, "########"},
      {"with a radius: a uniform explosion at the hit", &kSoft, {{1, 1.0f}}, 0u, 0.5f, true, "#.....##"},
  };
  uint32_t uNextShape = 100;
  for (const Case& c : arrCases) {
    makeBody(Vec3(0.0f));
    std::shared_ptr<ChildShape> pHit;
    for (int32_t x = 1; x <= 8; ++x) {
      std::shared_ptr<ChildShape> pShape = block(uNextShape++, *c.pUuid, Vec3i(x, 0, 0));
      if (x == 3) pHit = pShape;
    }
    HitDestructionTable table;
    table.mapChanceByLevel = c.mapChances;
    table.fRadius = c.fRadius;
    const Vec3 hit = c.fRadius > 0.0f ? Vec3(1.0f, 0.0f, 0.0f) : Vec3(0.875f, 0.125f, 0.25f);
    EXPECT_EQ(tryDestroyByHit(*pHit, hit, Vec3(0, 0, -1), table, [&] { return c.uDraw; }), c.bQueued)
        << c.szName;
    m_requests.processRequests();
    EXPECT_EQ(row(8), c.szRow) << c.szName;
    m_pPhysics->removeProxyFromWorlds(m_pProxy.get());
    m_pCreations->removeAll();
    m_pCreations->tick(1);
    m_pProxy.reset();
  }
}

TEST_F(ExplosionTest, AHitPartGoesWholeAndAHitFromNowhereDestroysNothing) {
  makeBody(Vec3(0.0f));
  std::shared_ptr<ChildShape> pPart = addChildShape(m_pBody, 70, kPart, Vec3i(2, 0, 0), Vec3i(1, 1, 1), 0u);
  HitDestructionTable table;
  table.mapChanceByLevel = {{1, 1.0f}};
  EXPECT_FALSE(tryDestroyByHit(*pPart, Vec3(NAN, 0, 0), Vec3(0, 0, -1), table, [] { return 0u; }));
  m_requests.processRequests();
  EXPECT_FALSE(pPart->wantsDestroyOrUnload());
  EXPECT_TRUE(tryDestroyByHit(*pPart, Vec3(0.6f, 0.1f, 0.25f), Vec3(0, 0, -1), table, [] { return 0u; }));
  m_requests.processRequests();
  EXPECT_TRUE(pPart->wantsDestroyOrUnload());
}

TEST_F(ExplosionTest, CollisionEffectsFindTheChildAtAContactPointOfABodyAtItsRevision) {
  registerCollisionEffectServices();
  makeBody(Vec3(0.0f));
  block(100, kSoft, Vec3i(1, 0, 0));
  CollisionPair pair;
  pair.m_uWorldId = kWorld;
  pair.m_eProxyTypeA = PhysicsProxyType::Body;
  pair.m_eProxyTypeB = PhysicsProxyType::TerrainSurface;
  pair.m_iProxyIdA = int32_t(kBody);
  pair.m_iRevisionA = m_pBody->getRevision();
  pair.m_iCreationIdA = 5;
  pair.m_vLocalPointA = Vec3(0.375f, 0.125f, 0.0f); // the block's bottom face
  pair.m_vVelocityA = pair.m_vPointVelocityA = Vec3(0, 0, -3);
  pair.m_vNormal = Vec3(0, 0, 1);
  pair.m_vWorldPointB = Vec3(5, 0, 0); // far enough not to merge with A's event
  const float fMass = m_pShapes->getMass(kSoft, Vec3i(1, 1, 1));
  struct Case {
    const char* szName;
    Vec3 point;
    int32_t iRevisionOffset;
    size_t uEvents;
  };
  const Case arrCases[] = {
      {"on the block's face", Vec3(0.375f, 0.125f, 0.0f), 0, 2},
      {"a cell away from it", Vec3(1.0f, 0.125f, 0.0f), 0, 0},
      {"at another revision", Vec3(0.375f, 0.125f, 0.0f), 1, 0},
  };
  for (const Case& c : arrCases) {
    CollisionPair p = pair;
    p.m_vLocalPointA = c.point;
    p.m_iRevisionA += c.iRevisionOffset;
    std::vector<CollisionImpactEvent> vecImpacts;
    VehicleCollisionMap vehicles;
    CollisionEffectsExtracter::extractImpact(p, vecImpacts, vehicles);
    ASSERT_EQ(vecImpacts.size(), c.uEvents) << c.szName;
    if (c.uEvents) {
      EXPECT_FLOAT_EQ(vecImpacts[0].m_fSize, std::min(fMass * CollisionEffectsExtracter::kMassScale, 1.0f))
          << c.szName;
      EXPECT_FLOAT_EQ(vecImpacts[0].m_fEnergy, 9.0f * fMass * 0.0005f) << c.szName;
    }
    EXPECT_TRUE(vehicles.empty()) << c.szName; // one static body is no vehicle
  }
  setCollisionEffectLookup(nullptr);
}

} // namespace

} // namespace explosion_tests
