// The thruster's force on its body: by level and parent power, the survival part's level bound,
// and bad values from a definition, a record or a phase that never reach the body; its definition,
// flame and ground effects, poses, window and blueprint level.
#include "PartFixture.h"
#include "body/BodyPhysicsProxy.h"
#include "character/Character.h"
#include "character/CharacterManager.h"
#include "effect/Effect.h"
#include "effect/EffectManager.h"
#include "gameplay/Container2.h"
#include "gameplay/ContainerManager2.h"
#include "gameplay/GameScript.h"
#include "gameplay/Player.h"
#include "gameplay/PlayerManager.h"
#include "network/UniqueIdProvider.h"
#include "physics/PhysicsBase.h"
#include "support/EffectTestSupport.h"
#include "support/PhysicsTestWorld.h"
#include "world/World.h"
#include "world/WorldManager.h"

#include <BulletCollision/CollisionDispatch/btCollisionWorld.h>
#include <json/reader.h>

#include <BulletCollision/CollisionShapes/btBoxShape.h>
#include <BulletDynamics/Dynamics/btRigidBody.h>
#include <json/value.h>

#include <cmath>
#include <limits>

namespace thruster_tests {

using namespace parttest;

namespace {

// Drives thrusters through their logic tick, frame and physics step and checks the force on the
// body, the effects and poses, the ground ray, the window and the fuel. PowerParent stands in for
// a connected controller whose power and output type a test can set at will. ThrusterTest supplies
// a body, a fixed phase and step(), which returns the force of one round; the later fixtures add
// effects, a ray world or fuel containers. Tests that loop over rows reuse controller ids, so a
// row takes its controllers out before the next one starts.
class PowerParent : public ActiveBitController {
public:
  explicit PowerParent(uint32_t uId) : ActiveBitController(uId, ControllerType_Logic) {}
  uint32_t getConnectionTypeOut() const override { return m_uOut; }
  float getPower() const override { return m_fPower; }
  float m_fPower = 0.0f;
  uint32_t m_uOut = ConnectionType::Power;
};

// The values are doubles so that a test can pass numbers beyond the float range, such as 1e300.
// The first append() turns the missing "levels" member into an array; an empty list would leave
// the definition null.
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
  // Gives the thruster id 100 and its parent id 50, so a test that calls this again has to remove
  // both first. The parent starts with power 0, and nothing pushes until the test sets m_fPower.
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
    // Bullet adds up forces and torques until they are cleared. Clearing first makes the result
    // the force of this round alone, and the torque stays readable on the body until the next
    // call.
    m_pProxy->m_pDynamicsWorldRigidBody->clearForces();
    // The order matters: tick() decides from the parents, frameUpdate() copies that decision, and
    // prePhysicsTick() turns the copy into a force. With the frame left out, the physics step
    // would work with the state of the previous round.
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
  // The tolerance is absolute. A float near 4000 has steps of about 0.00024, so 1e-3 leaves room
  // for a few rounding steps at the largest force used here.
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
    // The level takes the same way as a player's choice: it is put in as pending and applied
    // through the settings. Level 9 of a list of three ends up as index 2, which gives 4000.
    p->m_uPendingLevel = row.uLevel;
    ASSERT_TRUE(sendSettings(*p)) << row.szName;
    m_pParent->m_fPower = row.fPower;
    m_pParent->m_uOut = row.uParentOut;
    expectNear(step(*p), row.force, row.szName);
    // The active state must agree with the force: a row that expects a zero vector also expects an
    // inactive thruster.
    EXPECT_EQ(p->isActive(), !row.force.isZero()) << row.szName;
    // The next row builds its thruster and parent under the same ids 100 and 50, so those of this
    // row have to go first.
    m_vecOrder.clear();
    m_creations.removeController(100);
    m_creations.removeController(50);
  }
}

TEST_F(ThrusterTest, PushesAtThePartSoOffCentrePartsTurnTheBody) {
  auto p = thruster<ThrusterController>(levels({{1000, 0}}));
  m_pParent->m_fPower = 1.0f;
  // The returned force is not needed here. The same step leaves the torque, which is arm x force:
  // (0.125, 0.125, 0.125) x (0, 0, -1000) = (-125, 125, 0).
  step(*p);
  // The part's centre sits at (0.125, 0.125, 0.125) from the body's centre of mass.
  expectNear(m_pProxy->m_pDynamicsWorldRigidBody->getTotalTorque(),
             btVector3(0.125f, 0.125f, 0.125f).cross(btVector3(0, 0, -1000)), "torque");
}

// uLevel is what remains of the level asked for through the settings, uMax what remains of 255
// from a state record. The last row shows the difference: 1 is within the bound and stays 1, while
// the record then lifts the same thruster to 2.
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
    // The bound comes from the part, so the host gets its id before the definition is loaded.
    host(*p)->replaceUuid(Uuid::fromString(row.szPart));
    ASSERT_TRUE(p->loadDefinition(Json::Value()));
    p->m_uPendingLevel = row.uAsked;
    ASSERT_TRUE(sendSettings(*p)) << row.szName;
    EXPECT_EQ(p->m_uLevel, row.uLevel) << row.szName;
    // A state record from the network is held to the same bound.
    SurvivalThrusterController writer(101);
    // The writer has no host and no definition, and its level is set directly, so 255 goes into
    // the record unbounded and the limit has to come from the reader.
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
  // Set by hand in place of a container that yields fuel. This test is about the way from the flag
  // to the force, not about burning.
  p->m_bHasFuel = true;
  step(*p); // the frame latches the fuel the tick saw
  // The step above changed the active state from off to on, which is what marks the bit as
  // changed. The push itself is checked one step later, when the latched fuel is in effect.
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
  // The record also carries the host, so the writer takes over the id and type of the real one.
  // Otherwise reading it back would point the thruster at a different host.
  writer.m_uHostId = p->m_uHostId;
  writer.m_uHostType = p->m_uHostType;
  writer.m_fCycleTime_s = std::numeric_limits<float>::quiet_NaN();
  writer.m_fCycle_l = std::numeric_limits<float>::infinity();
  BitStream record;
  writer.writeDatabaseData(record, false);
  ASSERT_TRUE(p->readDatabaseData(record, false));
  // The two fields fall back differently: the cycle time goes to its minimum, which is a usable
  // period, and the phase goes to its start.
  EXPECT_EQ(p->m_fCycleTime_s, ThrusterController::kMinCycleTime);
  EXPECT_EQ(p->m_fCycle_l, 0.0f);

  // A phase gone bad is reset before it turns into a force.
  m_pParent->m_fPower = 1.0f;
  // This goes straight into the field, past the checks on reading, so the calculation of the force
  // has to catch it. The default force of 7500 from above must still come out along -z.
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
  // The definition has not been loaded at this point, so there is no level list to hold 255
  // against. The bound has to be applied later, when frameUpdate() picks the current level.
  p->readState(state, false);
  ASSERT_TRUE(p->loadDefinition(Json::Value()));
  p->frameUpdate(1);
  EXPECT_EQ(p->m_currentLevel.fAverageForce, 5000.0f); // the third level, the first part's last
}

TEST_F(ThrusterTest, ASurvivalThrusterTakesAPowerAndAGasolineParent) {
  auto p = thruster<SurvivalThrusterController>(Json::Value());
  auto pGas = make<PowerParent>(51);
  pGas->m_uOut = ConnectionType::Gasoline;
  // The power parent attached by thruster() does not use up the gasoline place; the two kinds are
  // counted apart.
  EXPECT_EQ(p->getAvailableParentConnectionCount(ConnectionType::Gasoline), 1);
  EXPECT_TRUE(p->addParent(pGas));
  // The power place was taken in thruster(). The parent tried next has power output by default and
  // is therefore refused.
  EXPECT_EQ(p->getAvailableParentConnectionCount(ConnectionType::Power), 0);
  EXPECT_FALSE(p->addParent(make<PowerParent>(52))) << "a third parent";
}

// ---- definition, effects, visuals, window and blueprint ----

namespace {

// Adds an effect manager that knows the listed names, because tick() creates the flame and the
// ground effect by name. It lives as long as the fixture, so the tests can look at the effects at
// any point.
class ThrusterParts : public ThrusterTest {
protected:
  DefinedEffectManager m_effects{{"Thruster - Level 1", "Thruster - Level 2", "Thruster - Level 3",
                                  "Thruster - Level 4", "Thruster - Level 5", "Thruster - Ground effect",
                                  "Part - Upgrade"}};
};

// The list is created as an explicit empty array, so a count of 0 gives a list without entries,
// which is a different case from a missing list. The entries are empty objects and leave the
// forces out.
Json::Value manyLevels(uint32_t uCount) {
  Json::Value definition;
  definition["levels"] = Json::Value(Json::arrayValue);
  for (uint32_t i = 0; i < uCount; ++i)
    definition["levels"].append(Json::Value(Json::objectValue));
  return definition;
}

} // namespace

TEST_F(ThrusterParts, DefinitionLevelsAndEffect) {
  struct Row {
    const char* szName;
    Json::Value definition;
    bool bLoads;
    const char* szError;
    uint8_t uLevel;
  };
  Json::Value named = manyLevels(3);
  named["effect"] = "Thruster - Level 4";
  // The level chosen at first is the count divided by two, rounded down: 254 gives 127, 3 and 2
  // give 1, and 1 gives 0. The limit lies between 254, which loads, and 255, which is refused.
  const Row rows[] = {
      {"no levels", Json::Value(Json::objectValue), false, "Thruster invalid 'levels' json", 0},
      {"an empty list", manyLevels(0), false, "Thruster invalid 'levels' json", 0},
      {"255 levels", manyLevels(255), false, "Thruster level list max size: 255", 0},
      {"254 levels load, the middle one chosen", manyLevels(254), true, nullptr, 127},
      {"two levels choose the second", manyLevels(2), true, nullptr, 1},
      {"one level", manyLevels(1), true, nullptr, 0},
      {"a named flame", named, true, nullptr, 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.szName);
    // A new capture for the row, so the check for exactly one error does not count those of
    // earlier rows.
    LogCapture log;
    ThrusterController thruster(100);
    EXPECT_EQ(thruster.loadDefinition(row.definition), row.bLoads);
    if (row.szError) {
      ASSERT_EQ(log.errors().size(), 1u);
      EXPECT_NE(log.errors()[0].find(row.szError), std::string::npos) << log.errors()[0];
      // A refused definition leaves no level or effect worth checking, so uLevel of those rows is
      // not used.
      continue;
    }
    EXPECT_EQ(thruster.m_uLevel, row.uLevel);
    EXPECT_EQ(thruster.m_strEffectName,
              row.definition.isMember("effect") ? "Thruster - Level 4" : "Thruster - Level 1");
  }
}

// The flame is hosted on the part and burns while the thruster runs; the ground effect stands free.
// Both carry the level's share of the list as "power".
TEST_F(ThrusterParts, TheFlameFollowsTheRunState) {
  auto p = thruster<ThrusterController>(levels({{1000, 0}, {2000, 0}, {3000, 0}}));
  p->m_uPendingLevel = 1;
  ASSERT_TRUE(sendSettings(*p));
  m_pParent->m_fPower = 1.0f;
  // One tick is enough to create and start both effects; no frame has run yet.
  p->tick();
  ASSERT_TRUE(p->m_pEffect && p->m_pGroundEffect);
  EXPECT_EQ(p->m_pEffect->getName(), "Thruster - Level 1");
  EXPECT_EQ(p->m_pEffect->getHostKind(), EffectHost::Interactable);
  EXPECT_EQ(p->m_pEffect->getHostId(), int32_t(p->getId()));
  EXPECT_EQ(p->m_pGroundEffect->getName(), "Thruster - Ground effect");
  EXPECT_EQ(p->m_pGroundEffect->getHostKind(), EffectHost::None);
  EXPECT_TRUE(p->m_pEffect->isPlaying());
  // The share is the level index over the highest index: level 1 of 0 to 2 gives 1 / 2 = 0.5.
  EXPECT_FLOAT_EQ(p->m_pEffect->getParameters().at(nameHash("power")).asFloat(), 0.5f);
  EXPECT_FLOAT_EQ(p->m_pGroundEffect->getParameters().at(nameHash("power")).asFloat(), 0.5f);
  EXPECT_TRUE(p->m_pEffect->getParameters().count(nameHash("velocity")));

  m_pParent->m_fPower = 0.0f;
  p->tick();
  // Stopping keeps both effect objects, so they can still be read here. The ground effect goes
  // back to distance 1, the far end of its ray.
  EXPECT_FALSE(p->m_pEffect->isPlaying());
  EXPECT_FALSE(p->m_pGroundEffect->isPlaying());
  EXPECT_FLOAT_EQ(p->m_pGroundEffect->getParameters().at(nameHash("ground_distance")).asFloat(), 1.0f);
}

TEST_F(ThrusterParts, OneLevelShowsNoHighPoses) {
  auto p = thruster<ThrusterController>(levels({{1000, 0}}));
  m_pParent->m_fPower = 1.0f;
  p->tick();
  // With one level the share would be 0 / 0. The result has to be 0, and a NaN would fail this
  // check.
  EXPECT_FLOAT_EQ(p->m_pEffect->getParameters().at(nameHash("power")).asFloat(), 0.0f);
  p->frameUpdate(1);
  p->updateVisuals(0.2f);
  // Poses 1 and 2 scale with the level's share, so a share of 0 keeps both at zero even while the
  // thruster runs.
  EXPECT_EQ(p->getPoseWeight(1), 0.0f);
  EXPECT_EQ(p->getPoseWeight(2), 0.0f);
}

// The flame ramps up in 0.1 s of frames and down again; the poses share the flicker between the
// low and the high level.
TEST_F(ThrusterParts, FlameRampAndPoses) {
  auto p = thruster<ThrusterController>(levels({{1000, 0}, {2000, 0}, {3000, 0}}));
  m_pParent->m_fPower = 1.0f;
  p->tick();
  p->frameUpdate(1);
  struct Frame {
    // The amount moves by fDt / 0.1 and is held within 0 and 1. Two frames of 0.05 reach 1.0 and
    // the third stays there; with the power off 0.03 takes away 0.3 and leaves 0.7, and 0.2 would
    // lead to -1.3 and ends at 0.
    float fDt;
    bool bOn;
    float fAmount;
  } frames[] = {{0.05f, true, 0.5f},
                {0.05f, true, 1.0f},
                {0.05f, true, 1.0f},
                {0.03f, false, 0.7f},
                {0.2f, false, 0.0f}};
  for (const Frame& frame : frames) {
    m_pParent->m_fPower = frame.bOn ? 1.0f : 0.0f;
    p->tick();
    p->frameUpdate(1);
    // Cleared after the tick and the frame, so a true value below can come from updateVisuals()
    // alone.
    p->m_bVisualsChanged = false;
    p->updateVisuals(frame.fDt);
    EXPECT_NEAR(p->m_fThrustAmount, frame.fAmount, 1e-5f);
    EXPECT_TRUE(p->m_bVisualsChanged) << "the flicker moves";
    // The radius follows the amount linearly: at 0.7 it is 1.75 x 0.7 = 1.225.
    EXPECT_NEAR(p->m_pEffect->getParameters().at(nameHash("radius")).asFloat(), 1.75f * frame.fAmount, 1e-5f);
    // The sine is moved from the range -1 to 1 into 0 to 1 and then scaled by the amount. With e =
    // 0 the weights are 0, 0.5 and 0; with e = 1 they are 0.5, 0 and 0.5. Poses 1 and 2 thus add
    // up to the level's share of 0.5 at any flicker.
    const float e = (std::sin(p->m_fFlickerPhase) + 1.0f) * 0.5f * p->m_fThrustAmount;
    EXPECT_NEAR(p->getPoseWeight(0), 0.5f * e, 1e-5f); // level 1 of 0..2
    EXPECT_NEAR(p->getPoseWeight(1), (1.0f - e) * 0.5f, 1e-5f);
    EXPECT_NEAR(p->getPoseWeight(2), e * 0.5f, 1e-5f);
    EXPECT_EQ(p->getPoseWeight(3), 0.0f);
    // The phase is wrapped at one full turn. Without that it would grow with play time and the
    // steps of a float would make the flicker coarse.
    EXPECT_LE(p->m_fFlickerPhase, 6.2831853f);
  }
}

TEST_F(ThrusterParts, WindowAndBlueprintLevel) {
  auto p = thruster<ThrusterController>(levels({{1000, 0}, {2000, 0}, {3000, 0}}));
  ASSERT_TRUE(p->onInteract(nullptr));
  EXPECT_EQ(m_gui.vecOpened.back().first, "Engine");
  EXPECT_EQ(m_gui.mapWidgets["Name.text"].asString(), "#{CONTROLLER_THRUSTER_TITLE}");
  EXPECT_EQ(m_gui.mapWidgets["Interaction.text"].asString(), "#{CONTROLLER_THRUSTER_INSTRUCTION}");
  EXPECT_EQ(m_gui.mapWidgets["Setting.range"].asUInt(), 3u);
  EXPECT_EQ(m_gui.mapWidgets["Setting.rangeLimit"].asUInt(), 3u);
  // Three levels start at index 1, the middle one, while range and limit are counts.
  EXPECT_EQ(m_gui.mapWidgets["Setting.position"].asUInt(), 1u);
  // The slider marks the settings as changed; the level itself is applied when they are sent.
  p->onLevelSlider(2);
  ASSERT_TRUE(p->hasSettingsChanged());
  ASSERT_TRUE(sendSettings(*p));
  EXPECT_EQ(p->m_uLevel, 2);

  struct Row {
    // A missing or non-numeric level becomes 0, and one that is too high becomes the last index,
    // 2. 5e9 does not fit a 32-bit integer, so a plain asInt() of jsoncpp would fail on it, as it
    // would on the text "high".
    const char* szJson;
    uint8_t uPending;
  } rows[] = {{R"({"level": 1})", 1},
              {R"({})", 0},
              {R"({"level": 9})", 2},
              {R"({"level": 5e9})", 2},
              {R"({"level": "high"})", 0}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.szJson);
    Json::Value object;
    ASSERT_TRUE(Json::Reader().parse(row.szJson, object));
    // The rows share one thruster, and reading changes the pending level alone, so m_uLevel keeps
    // the 2 set through the slider in every row.
    p->readJson(object, 1, 0, {});
    EXPECT_TRUE(p->m_bPendingSettings);
    EXPECT_EQ(p->m_uPendingLevel, row.uPending);
    EXPECT_EQ(p->m_uLevel, 2) << "the level changes only when the host applies it";
  }
  Json::Value written;
  p->writeJson(written);
  // The last row left 0 as the pending level, so a 2 here shows that the applied level is written
  // and not the pending one.
  EXPECT_EQ(written["level"].asInt(), 2);
}

// ---- the ground ray on the physics world ----

namespace {

// A thruster on a static body at height 2 whose exhaust (the part's +z) points up; what stands
// above it is what the ray meets.
class ThrusterGround : public PartTest {
protected:
  void SetUp() override {
    PartTest::SetUp();
    m_pWorld = std::make_shared<World>(uint16_t(1));
    m_worlds.addWorld(m_pWorld);
    // The world uses the physics of the test scene, so what a test adds to m_scene or its cast
    // world is what the thruster's ray can meet.
    m_pWorld->m_pPhysics = m_scene.m_pPhysics;
    auto pBody = std::make_shared<StaticBody>(1u);
    pBody->setWorldId(1);
    pBody->m_iCreationId = 7;
    NetObj::setSelf(pBody);
    m_creations.addBody(pBody,
                        m_scene.addBody(1, m_scene.compoundBox(0.125f, 0.125f, 0.125f), at(0, 0, 2), 0, 0));
    m_pThruster = make<ThrusterController>(100);
    host(*m_pThruster);
    ASSERT_TRUE(m_pThruster->loadDefinition(levels({{1000, 0}})));
    m_pParent = make<PowerParent>(50);
    m_pParent->m_fPower = 1.0f;
    ASSERT_TRUE(m_pThruster->addParent(m_pParent));
  }
  // Bullet's collision world keeps a plain pointer and does not own its objects. The terrain must
  // leave it while m_scene still exists and before the unique_ptr frees it. The pointer is null
  // when a test added no ground or took it out itself.
  void TearDown() override {
    if (m_pTerrain)
      m_scene.physics()
          .getCastWorld(EPhysicsCastWorld::InterpolatedRaycastWorld)
          ->removeCollisionObject(m_pTerrain.get());
    PartTest::TearDown();
  }
  // Ground without a proxy of its own (a terrain surface) whose lower face is at that height.
  void addTerrainAt(float fBottom) {
    m_pTerrain = std::make_unique<btCollisionObject>();
    m_pTerrain->setCollisionShape(m_scene.box(5, 5, 0.5f));
    // The box has a half height of 0.5, so its centre lies that much above the wanted lower face:
    // for 4.5 the centre is at 5.0.
    m_pTerrain->setWorldTransform(at(0, 0, fBottom + 0.5f));
    m_scene.physics()
        .getCastWorld(EPhysicsCastWorld::InterpolatedRaycastWorld)
        ->addCollisionObject(m_pTerrain.get());
  }
  static btTransform at(float x, float y, float z) {
    return btTransform(btQuaternion::getIdentity(), btVector3(x, y, z));
  }

  DefinedEffectManager m_effects{{"Thruster - Level 1", "Thruster - Level 2", "Thruster - Level 3",
                                  "Thruster - Level 4", "Thruster - Level 5", "Thruster - Ground effect",
                                  "Part - Upgrade"}};
  TestScene m_scene;
  WorldManager m_worlds;
  std::shared_ptr<World> m_pWorld;
  std::unique_ptr<btCollisionObject> m_pTerrain;
  std::shared_ptr<ThrusterController> m_pThruster;
  std::shared_ptr<PowerParent> m_pParent;
};

} // namespace

TEST_F(ThrusterGround, TheGroundEffectSitsWhereTheExhaustMeetsTheGround) {
  // The part's centre is at 2.125; the ray runs from 2.625 to 7.625.
  addTerrainAt(4.5f);
  m_pThruster->tick();
  // The reference is used again after the second tick, which relies on the thruster keeping the
  // same ground effect while its level does not change.
  Effect& ground = *m_pThruster->m_pGroundEffect;
  EXPECT_TRUE(ground.isPlaying());
  // The distance is a share of the ray's length of 5: (4.5 - 2.625) / 5 = 0.375.
  EXPECT_NEAR(ground.getParameters().at(nameHash("ground_distance")).asFloat(), (4.5f - 2.625f) / 5.0f,
              1e-4f);
  EXPECT_NEAR(ground.getPosition().z, 4.5f, 1e-4f);
  // Turned onto the face's normal (down).
  const Vec3 up = ground.getRotation() * Vec3(0.0f, 0.0f, 1.0f);
  EXPECT_NEAR(up.z, -1.0f, 1e-3f);

  // The ground gone: the effect stops at its far end.
  m_scene.physics()
      .getCastWorld(EPhysicsCastWorld::InterpolatedRaycastWorld)
      ->removeCollisionObject(m_pTerrain.get());
  // A null pointer tells TearDown() that nothing is left to remove.
  m_pTerrain.reset();
  m_pThruster->tick();
  EXPECT_FALSE(ground.isPlaying());
  EXPECT_FLOAT_EQ(ground.getParameters().at(nameHash("ground_distance")).asFloat(), 1.0f);
}

TEST_F(ThrusterGround, ABodyInTheWayChangesNothing) {
  addTerrainAt(6.0f);
  m_pThruster->tick();
  Effect& ground = *m_pThruster->m_pGroundEffect;
  ASSERT_TRUE(ground.isPlaying());
  // With the ground at 6.0 this is (6.0 - 2.625) / 5 = 0.675. A hit on the block added below would
  // give a clearly smaller share.
  const float fDistance = ground.getParameters().at(nameHash("ground_distance")).asFloat();
  // A block of another body nearer than the ground.
  auto pOther = std::make_shared<StaticBody>(2u);
  pOther->setWorldId(1);
  NetObj::setSelf(pOther);
  // The block lies around height 3.5, between the start of the ray at 2.625 and the ground at 6.0.
  // Unlike the terrain it belongs to a body with a proxy, and that is what makes the ray pass over
  // it.
  m_creations.addBody(pOther, m_scene.addBody(2, m_scene.compoundBox(1, 1, 0.25f), at(0, 0, 3.5f), 0, 0));
  m_scene.frame();
  m_pThruster->tick();
  EXPECT_TRUE(ground.isPlaying());
  EXPECT_FLOAT_EQ(ground.getParameters().at(nameHash("ground_distance")).asFloat(), fDistance);
}

// ---- the survival thruster's fuel, window and upgrades ----

namespace {

// Indexed from 0, while the window counts from 1: place(0) builds the part that is shown as level
// 1.
const char* const kThrusterLevels[5] = {
    "df8528ed-15ad-4a39-a33a-698880684001", "9fc793b2-250b-40ab-bcb3-97cf97c7b481",
    "4c1cc8de-7af1-4f8e-a5c4-c583460af9e5", "e6db321c-6f98-47f6-9f7f-4e6794a62cb8",
    "a736ffdf-22c1-40f2-8e40-988cab7c0559"};

// Offers gasoline and names the container to draw it from. The id stays at -1 until a test sets
// it.
class GasParent : public ControllerBase {
public:
  explicit GasParent(uint32_t uId) : ControllerBase(uId, ControllerType_Script) {}
  uint32_t getConnectionTypeOut() const override { return ConnectionType::Gasoline; }
  int32_t getContainerId() const override { return m_iContainer; }
  int32_t m_iContainer = -1;
};

class SurvivalThrusters : public ThrusterTest {
protected:
  // As a build makes it: the part, its definition, then registered on the host (its container).
  std::shared_ptr<SurvivalThrusterController> place(int iLevel, uint32_t uId = 100) {
    auto p = make<SurvivalThrusterController>(uId, false);
    host(*p)->replaceUuid(Uuid::fromString(kThrusterLevels[iLevel]));
    EXPECT_TRUE(p->loadDefinition(Json::Value()));
    // The fuel container is made on registration, so m_iFuelContainerId and fuelOf() can be used
    // from here on.
    m_creations.addController(p->getId(), p);
    m_pParent = make<PowerParent>(50);
    EXPECT_TRUE(p->addParent(m_pParent));
    return p;
  }
  // Needs a thruster that is registered and whose container still exists, since the pointer is
  // dereferenced unchecked.
  Container& fuelOf(const SurvivalThrusterController& thruster) {
    return *m_containers.getContainer(thruster.m_iFuelContainerId);
  }
  // Replaces the content of slot 0 and does not add to it. A count of 0 is allowed and is used for
  // empty containers.
  void fill(Container& container, uint16_t uItems) {
    container.setSlot(0, {Uuid::fromString(SurvivalThrusterController::kFuelItem), uItems});
  }
  // The managers are not passed to the thruster, which finds them by itself, so they have to exist
  // before place() is called.
  ContainerManager2 m_containers;
  UniqueIdProvider m_ids;
  GameScript m_game;
  EffectManager m_effects;
};

} // namespace

TEST_F(SurvivalThrusters, RegistrationMakesItsFuelContainerAndItGoesWithThePart) {
  auto p = place(0);
  ASSERT_GT(p->m_iFuelContainerId, 0);
  Container& fuel = fuelOf(*p);
  EXPECT_EQ(fuel.getSize(), 1);
  EXPECT_EQ(fuel.getStackSize(), 20);
  EXPECT_TRUE(fuel.acceptsItem(Uuid::fromString(SurvivalThrusterController::kFuelItem)));
  EXPECT_FALSE(fuel.acceptsItem(Uuid::fromString(kThrusterLevels[0])));
  const int32_t iId = p->m_iFuelContainerId;
  // A second call must keep the container it has; a new one would leave the first behind with its
  // fuel.
  p->createFuelContainer();
  EXPECT_EQ(p->m_iFuelContainerId, iId) << "once";
  p->setWantsDestroy();
  // The container is marked and not removed at once, so it can still be found under its id here.
  EXPECT_TRUE(m_containers.getContainerObject(iId)->wantsDestruction());
}

// One fuel item lasts fuel points / (force x 0.004) ticks of power: 4000 / (2222.22 x 0.004) = 450
// at level 1 with the first force level.
TEST_F(SurvivalThrusters, FuelBurnsWhilePowered) {
  m_game.m_gameClass.bEnableFuelConsumption = 1;
  auto p = place(0);
  fill(fuelOf(*p), 2);
  m_pParent->m_fPower = 1.0f;
  p->tick();
  EXPECT_TRUE(p->m_bHasFuel);
  // The first powered tick finds no points left and takes an item, which leaves one of the two.
  EXPECT_EQ(fuelOf(*p).count(Uuid::fromString(SurvivalThrusterController::kFuelItem)), 1) << "one item taken";
  // With the tick above this makes 445 ticks, just short of the 450 one item lasts. The next loop
  // ends at 455, past the point where the second item is taken. The margin of five on both sides
  // absorbs float rounding.
  for (int i = 1; i < 445; ++i)
    p->tick();
  EXPECT_EQ(fuelOf(*p).count(Uuid::fromString(SurvivalThrusterController::kFuelItem)), 1);
  for (int i = 445; i < 455; ++i)
    p->tick();
  EXPECT_EQ(fuelOf(*p).count(Uuid::fromString(SurvivalThrusterController::kFuelItem)), 0)
      << "the second item";
  // This brings the total to 905 ticks, and two items last 900, so the thruster has run dry.
  for (int i = 0; i < 450; ++i)
    p->tick();
  EXPECT_FALSE(p->m_bHasFuel) << "out of fuel";
  EXPECT_EQ(p->m_fTargetActive, 0.0f);
  // Without power nothing burns.
  fill(fuelOf(*p), 1);
  m_pParent->m_fPower = 0.0f;
  p->tick();
  // Read after a first tick without power, so the loop below compares against a settled value even
  // though there is a new item in the container.
  const float fPoints = p->m_fFuelPoints;
  for (int i = 0; i < 100; ++i)
    p->tick();
  EXPECT_EQ(p->m_fFuelPoints, fPoints);
}

TEST_F(SurvivalThrusters, WhereTheFuelComesFrom) {
  // A row runs a single tick, so at most one item is taken, and from one container. In the fourth
  // row gas goes from 2 to 1 while its own 3 stay; in the fifth the gas is empty and its own go
  // from 3 to 2.
  struct Row {
    const char* szName;
    bool bConsumption;
    int iGasItems; // -1 no gas parent
    bool bGasSpends;
    int iOwnItems;
    bool bHasFuel;
    int iGasLeft;
    int iOwnLeft;
  } rows[] = {
      {"free without consumption or gas", false, -1, true, 0, true, 0, 0},
      {"a gas container makes it need fuel again", false, 0, true, 0, false, 0, 0},
      {"its own container", true, -1, true, 3, true, 0, 2},
      {"a gas container with fuel comes first", true, 2, true, 3, true, 1, 3},
      {"an empty gas container leaves its own", true, 0, true, 3, true, 0, 2},
      {"a gas container that does not give counts as empty", true, 2, false, 0, false, 2, 0},
      {"nothing anywhere", true, -1, true, 0, false, 0, 0},
  };
  const Uuid fuel = Uuid::fromString(SurvivalThrusterController::kFuelItem);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.szName);
    m_game.m_gameClass.bEnableFuelConsumption = row.bConsumption ? 1 : 0;
    auto p = place(0);
    fill(fuelOf(*p), uint16_t(row.iOwnItems));
    Container* pGas = nullptr;
    // 0 attaches a gas parent with an empty container, which is not the same as -1. Without fuel
    // consumption the thruster runs free when there is no gas parent, but an attached one makes it
    // depend on fuel again.
    if (row.iGasItems >= 0) {
      pGas = m_containers.createContainer(900, 1, 20);
      fill(*pGas, uint16_t(row.iGasItems));
      pGas->m_bAllowSpend = row.bGasSpends;
      auto pGasParent = make<GasParent>(51);
      pGasParent->m_iContainer = 900;
      ASSERT_TRUE(p->addParent(pGasParent));
    }
    m_pParent->m_fPower = 1.0f;
    p->tick();
    EXPECT_EQ(p->m_bHasFuel, row.bHasFuel);
    EXPECT_EQ(fuelOf(*p).count(fuel), row.iOwnLeft);
    if (pGas) {
      EXPECT_EQ(pGas->count(fuel), row.iGasLeft);
    }
    m_vecOrder.clear();
    m_creations.removeController(100);
    m_creations.removeController(50);
    m_creations.removeController(51);
    // The test made this container itself, so removing the controllers does not cover it, and the
    // next row may need id 900 again.
    m_containers.removeContainer(900);
  }
}

TEST_F(SurvivalThrusters, AGasParentOnTheUnlimitedContainerNeverRunsOut) {
  m_game.m_gameClass.bEnableFuelConsumption = 1;
  const Uuid fuel = Uuid::fromString(SurvivalThrusterController::kFuelItem);
  m_containers.createUnlimitedContainer({Uuid::fromString(kThrusterLevels[0])}); // lists no fuel even
  auto p = place(0);
  auto pGasParent = make<GasParent>(51);
  pGasParent->m_iContainer = ContainerManager2::kUnlimitedContainerId;
  ASSERT_TRUE(p->addParent(pGasParent));
  m_pParent->m_fPower = 1.0f;
  // At 450 ticks an item, 2000 ticks would use up more than four. Its own container was not
  // filled, so the fuel can only come through the gas parent.
  for (int i = 0; i < 2000; ++i) {
    p->tick();
    ASSERT_TRUE(p->m_bHasFuel) << "tick " << i;
  }
  EXPECT_EQ(fuelOf(*p).count(fuel), 0) << "its own container was never needed";
  EXPECT_EQ(m_containers.getContainer(0)->getSlot(0).uQuantity, 1) << "the unlimited container is unchanged";
}

TEST_F(SurvivalThrusters, RunningOutShowsTheAlertOnceNearby) {
  CharacterManager characters;
  PlayerManager players;
  // The way to the local character runs from this user id to the player with the same id and on to
  // character 9, placed 3 units from the origin.
  g_localUserId = 5;
  auto pPlayer = players.addPlayer(1);
  pPlayer->m_uUserId = 5;
  pPlayer->m_iCharacterId = 9;
  auto pCharacter = std::make_shared<Character>(9);
  pCharacter->m_position = Vec3(3.0f, 0.0f, 0.0f);
  characters.addCharacter(pCharacter);
  m_game.m_gameClass.bEnableFuelConsumption = 1;
  auto p = place(0);
  fill(fuelOf(*p), 1);
  m_pParent->m_fPower = 1.0f;
  // One item lasts 450 ticks, so the fuel ends inside the loop and about ten more rounds follow
  // without any. They must not repeat the alert. frameUpdate() belongs in the loop because it
  // latches the fuel state.
  for (int i = 0; i < 460; ++i) {
    p->tick();
    p->frameUpdate(1);
  }
  EXPECT_FALSE(p->m_bHasFuelLatched);
  ASSERT_EQ(m_gui.vecAlerts.size(), 1u);
  EXPECT_EQ(m_gui.vecAlerts[0].first, "#{INFO_OUT_OF_FUEL}");
  EXPECT_EQ(m_gui.vecAlerts[0].second, 4.0f);

  // A client hears it from the active bit, and not from 10 units away.
  pCharacter->m_position = Vec3(10.5f, 0.0f, 0.0f);
  // The bit goes on and then off, since running out shows as a change from on to off. The count
  // stays at the one alert from the loop above.
  for (bool bBit : {true, false}) {
    BitStream bit;
    bit.WriteBool(bBit);
    p->readActiveBit(bit);
  }
  EXPECT_EQ(m_gui.vecAlerts.size(), 1u);
  // The variable is global and outlives the test, so it is set back for those that follow.
  g_localUserId = 0;
}

TEST_F(SurvivalThrusters, TheWindowShowsItsLevel) {
  struct Row {
    int iLevel;
    bool bUpgrades;
    uint32_t uRangeLimit;
    Json::Value info;
    bool bUpgrade;
  };
  Json::Value next(Json::objectValue);
  // The types differ on purpose: jsoncpp's comparison takes them into account, so the thrust must
  // be unsigned and the efficiency signed to equal what the window is given.
  next["Thrust"] = 1u;
  next["Efficiency"] = 1;
  // The limit is the number of levels the part may use, 3 for the first part and one more for each
  // next: index 3 gives 6 and index 4 gives all 7. The range stays at 7, so the slider shows the
  // locked levels too.
  const Row rows[] = {{0, true, 3, next, true},
                      {3, true, 6, next, true},
                      {4, true, 7, Json::Value(), false},
                      {0, false, 3, next, false}};
  uint32_t uId = 100;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.iLevel);
    m_game.m_gameClass.bEnableUpgrade = row.bUpgrades ? 1 : 0;
    auto p = place(row.iLevel, uId);
    m_gui.mapWidgets.clear();
    ASSERT_TRUE(p->onInteract(nullptr));
    EXPECT_EQ(m_gui.mapWidgets["SubTitle.text"].asString(), "#{LEVEL} " + std::to_string(row.iLevel + 1));
    EXPECT_EQ(m_gui.mapWidgets["Setting.range"].asUInt(), 7u);
    EXPECT_EQ(m_gui.mapWidgets["Setting.rangeLimit"].asUInt(), row.uRangeLimit);
    EXPECT_EQ(m_gui.mapWidgets["UpgradeInfo.data"], row.info);
    EXPECT_EQ(m_gui.mapWidgets["UpgradeIcon.visible"].asBool(), row.iLevel < 4);
    EXPECT_EQ(m_gui.mapWidgets["Upgrade.visible"].asBool(), row.bUpgrade);
    EXPECT_EQ(m_gui.mapWidgets["Fuel.data"].asInt(), p->m_iFuelContainerId);
    EXPECT_FALSE(m_gui.mapWidgets["FuelGrid.visible"].asBool()) << "no fuel consumption";
    m_vecOrder.clear();
    m_creations.removeController(uId++);
    m_creations.removeController(50);
  }
}

// An upgrade that costs nothing (the game does not ask for payment) turns the part into the next
// level's: one more force level, the next flame, "Part - Upgrade" on the part.
TEST_F(SurvivalThrusters, TheUpgradeTakesTheNextLevel) {
  PlayerManager players;
  players.addPlayer(1)->m_uUserId = 5;
  auto p = place(0);
  // Creates the flame of the first level, so that the checks below can see it dropped and
  // replaced.
  p->tick();
  ASSERT_TRUE(p->m_pEffect);
  EXPECT_EQ(p->m_pEffect->getName(), "Thruster - Level 1");
  p->onUpgradeButton();
  p->m_uPendingLevel = 6;
  BitStream settings;
  p->writeSettings(settings);
  p->clearSettingsChanged();
  // The second argument is the user who sent the settings; it matches the player added above.
  ASSERT_TRUE(p->readSettings(settings, 5));
  EXPECT_EQ(p->getHostShape()->getUuid(), Uuid::fromString(kThrusterLevels[1]));
  EXPECT_EQ(p->m_pUpgradeLevel->uUsableLevels, 4u);
  // Four usable levels are the indices 0 to 3, so the highest level is one less than the count.
  EXPECT_EQ(p->getMaxLevel(), 3);
  EXPECT_FALSE(p->m_pEffect) << "the next tick makes the new flame";
  p->tick();
  EXPECT_EQ(p->m_pEffect->getName(), "Thruster - Level 2");
  // back() on an empty list is undefined, so the test stops here if no effect was hosted.
  ASSERT_FALSE(m_effects.getHostedEffects().empty());
  EXPECT_EQ(m_effects.getHostedEffects().back().uNameHash, hashEffectName("Part - Upgrade"));
}

} // namespace thruster_tests
