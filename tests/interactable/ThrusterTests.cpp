// The thruster's force on its body: by level and parent power, the survival part's level bound,
// and bad values from a definition, a record or a phase that never reach the body.
#include "PartFixture.h"
#include "body/BodyPhysicsProxy.h"

#include <BulletCollision/CollisionShapes/btBoxShape.h>
#include <BulletDynamics/Dynamics/btRigidBody.h>
#include <json/value.h>

#include <cmath>
#include <limits>

using namespace parttest;

namespace {

class PowerParent : public ActiveBitController {
public:
  explicit PowerParent(uint32_t uId) : ActiveBitController(uId, ControllerType_Logic) {}
  uint32_t getConnectionTypeOut() const override { return m_uOut; }
  float getPower() const override { return m_fPower; }
  float m_fPower = 0.0f;
  uint32_t m_uOut = ConnectionType::Power;
};

Json::Value levels(std::initializer_list<std::pair<double, double>> list) {
  Json::Value definition;
  for (const auto& [dAverage, dVariation] : list) {
    Json::Value level;
    level["averageForce"] = dAverage;
    level["forceVariation"] = dVariation;
    definition["levels"].append(level);
  }
  return definition;
}

class ThrusterTest : public PartTest {
protected:
  // A dynamic body at the origin, unturned, whose proxy the thruster finds through the creations.
  void SetUp() override {
    PartTest::SetUp();
    m_pBody = std::make_shared<DynamicBody>(1u);
    m_pBody->setWorldId(1);
    m_pBody->m_iCreationId = 7;
    NetObj::setSelf(m_pBody);
    m_pProxy = std::make_shared<BodyPhysicsProxy>(1, 1, &m_box, 10.0f, btTransform::getIdentity(),
                                                  BodyPhysicsProxyFlags::Dynamic);
    m_creations.addBody(m_pBody, m_pProxy);
  }
  template <typename T> std::shared_ptr<T> thruster(const Json::Value& definition) {
    auto p = make<T>(100);
    host(*p);
    EXPECT_TRUE(p->loadDefinition(definition));
    p->m_fCycleTime_s = 0.0f; // a fixed phase: the sideways part stays along x
    p->m_fCycle_l = 0.0f;
    m_pParent = make<PowerParent>(50);
    EXPECT_TRUE(p->addParent(m_pParent));
    return p;
  }
  // One logic tick, the frame's copy, then one physics step; the force it left on the body.
  btVector3 step(ControllerBase& thruster) {
    m_pProxy->m_pDynamicsWorldRigidBody->clearForces();
    thruster.tick();
    thruster.frameUpdate(1);
    thruster.prePhysicsTick();
    return m_pProxy->m_pDynamicsWorldRigidBody->getTotalForce();
  }
  btBoxShape m_box{btVector3(0.5f, 0.5f, 0.5f)};
  std::shared_ptr<RigidBody> m_pBody;
  std::shared_ptr<BodyPhysicsProxy> m_pProxy;
  std::shared_ptr<PowerParent> m_pParent;
};

void expectNear(const btVector3& a, const btVector3& b, const char* szName) {
  EXPECT_NEAR(a.x(), b.x(), 1e-3f) << szName;
  EXPECT_NEAR(a.y(), b.y(), 1e-3f) << szName;
  EXPECT_NEAR(a.z(), b.z(), 1e-3f) << szName;
}

} // namespace

TEST_F(ThrusterTest, ForceByLevelAndPower) {
  struct Row {
    const char* szName;
    uint8_t uLevel;
    float fPower;
    uint32_t uParentOut;
    btVector3 force;
  } rows[] = {
      {"level 0, straight back along -z", 0, 1.0f, ConnectionType::Power, {0, 0, -1000}},
      {"level 1 with its sideways part along x at phase 0", 1, 1.0f, ConnectionType::Power, {100, 0, -2000}},
      {"a logic parent that is on", 2, 1.0f, ConnectionType::Logic, {0, 0, -4000}},
      {"a level beyond the list runs the last", 9, 1.0f, ConnectionType::Power, {0, 0, -4000}},
      {"power 0 stops it", 2, 0.0f, ConnectionType::Power, {0, 0, 0}},
      {"negative power stops it", 2, -1.0f, ConnectionType::Power, {0, 0, 0}},
      {"a parent with neither logic nor power output", 2, 1.0f, ConnectionType::Bearing, {0, 0, 0}},
  };
  for (const Row& row : rows) {
    auto p = thruster<ThrusterController>(levels({{1000, 0}, {2000, 100}, {4000, 0}}));
    p->m_uPendingLevel = row.uLevel;
    ASSERT_TRUE(sendSettings(*p)) << row.szName;
    m_pParent->m_fPower = row.fPower;
    m_pParent->m_uOut = row.uParentOut;
    expectNear(step(*p), row.force, row.szName);
    EXPECT_EQ(p->isActive(), !row.force.isZero()) << row.szName;
    m_vecOrder.clear();
    m_creations.removeController(100);
    m_creations.removeController(50);
  }
}

TEST_F(ThrusterTest, PushesAtThePartSoOffCentrePartsTurnTheBody) {
  auto p = thruster<ThrusterController>(levels({{1000, 0}}));
  m_pParent->m_fPower = 1.0f;
  step(*p);
  // The part's centre sits at (0.125, 0.125, 0.125) from the body's centre of mass.
  expectNear(m_pProxy->m_pDynamicsWorldRigidBody->getTotalTorque(),
             btVector3(0.125f, 0.125f, 0.125f).cross(btVector3(0, 0, -1000)), "torque");
}

TEST_F(ThrusterTest, SurvivalLevelsWithinThePartsUpgradeLevel) {
  struct Row {
    const char* szName;
    const char* szPart;
    uint8_t uAsked;
    uint8_t uLevel;
    uint8_t uMax;
  } rows[] = {
      {"level 1 part: levels 0 to 2", "df8528ed-15ad-4a39-a33a-698880684001", 6, 2, 2},
      {"level 2 part: 0 to 3", "9fc793b2-250b-40ab-bcb3-97cf97c7b481", 6, 3, 3},
      {"level 5 part: all seven", "a736ffdf-22c1-40f2-8e40-988cab7c0559", 200, 6, 6},
      {"a part without a level counts as the last", "00000000-0000-0000-0000-000000000001", 200, 6, 6},
      {"within the bound it is kept", "df8528ed-15ad-4a39-a33a-698880684001", 1, 1, 2},
  };
  for (const Row& row : rows) {
    auto p = make<SurvivalThrusterController>(100);
    host(*p)->replaceUuid(Uuid::fromString(row.szPart));
    ASSERT_TRUE(p->loadDefinition(Json::Value()));
    p->m_uPendingLevel = row.uAsked;
    ASSERT_TRUE(sendSettings(*p)) << row.szName;
    EXPECT_EQ(p->m_uLevel, row.uLevel) << row.szName;
    // A state record from the network is held to the same bound.
    SurvivalThrusterController writer(101);
    writer.m_uLevel = 255;
    BitStream state;
    writer.writeNetState(state, false, false, 0);
    p->readState(state, false);
    EXPECT_EQ(p->m_uLevel, row.uMax) << row.szName;
    m_creations.removeController(100);
    m_vecOrder.clear();
  }
}

TEST_F(ThrusterTest, SurvivalThrusterPushesOnlyOnLatchedFuel) {
  auto p = thruster<SurvivalThrusterController>(Json::Value());
  p->m_iFuelContainerId = 3;
  m_pParent->m_fPower = 1.0f;
  EXPECT_TRUE(step(*p).isZero()) << "no fuel";
  p->m_bHasFuel = true;
  step(*p); // the frame latches the fuel the tick saw
  EXPECT_TRUE(p->isActiveBitChanged());
  EXPECT_NEAR(step(*p).z(), -2222.22f, 0.01f) << "first force level of a new part";
}

TEST_F(ThrusterTest, BadValuesNeverReachTheBody) {
  // A force beyond the float range in a definition takes the default.
  auto p = thruster<ThrusterController>(levels({{1e300, 0}}));
  ASSERT_EQ(p->m_vecLevels.size(), 1u);
  EXPECT_EQ(p->m_vecLevels[0].fAverageForce, 7500.0f);

  // A creation record with a cycle time and phase that are not finite is brought into range.
  ThrusterController writer(101);
  writer.m_uHostId = p->m_uHostId;
  writer.m_uHostType = p->m_uHostType;
  writer.m_fCycleTime_s = std::numeric_limits<float>::quiet_NaN();
  writer.m_fCycle_l = std::numeric_limits<float>::infinity();
  BitStream record;
  writer.writeDatabaseData(record, false);
  ASSERT_TRUE(p->readDatabaseData(record, false));
  EXPECT_EQ(p->m_fCycleTime_s, ThrusterController::kMinCycleTime);
  EXPECT_EQ(p->m_fCycle_l, 0.0f);

  // A phase gone bad is reset before it turns into a force.
  m_pParent->m_fPower = 1.0f;
  p->m_fCycle_l = std::numeric_limits<float>::quiet_NaN();
  const btVector3 force = step(*p);
  EXPECT_TRUE(std::isfinite(force.x()) && std::isfinite(force.y()) && std::isfinite(force.z()));
  EXPECT_NEAR(force.z(), -7500.0f, 0.01f);

  // A non-dynamic body gets no force.
  m_pProxy->m_uFlags &= ~BodyPhysicsProxyFlags::Dynamic;
  EXPECT_TRUE(step(*p).isZero());
}

TEST_F(ThrusterTest, ALevelReceivedBeforeSetUpIsBoundedWhenApplied) {
  auto p = make<SurvivalThrusterController>(100);
  host(*p)->replaceUuid(Uuid::fromString("df8528ed-15ad-4a39-a33a-698880684001"));
  SurvivalThrusterController writer(101);
  writer.m_uLevel = 255;
  BitStream state;
  writer.writeNetState(state, false, false, 0);
  p->readState(state, false);
  ASSERT_TRUE(p->loadDefinition(Json::Value()));
  p->frameUpdate(1);
  EXPECT_EQ(p->m_currentLevel.fAverageForce, 5000.0f); // the third level, the first part's last
}
