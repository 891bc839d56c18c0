// Sensors: the host's sweep on the real physics world (reach by range, its own block, colours), the
// vision volume and the projectiles that cross it, the output in button and switch mode with its
// sound, blueprint keys, the child limit, and the survival sensor's levels and window.
#include "PartFixture.h"
#include "body/VisionPhysicsProxy.h"
#include "effect/EffectManager.h"
#include "gameplay/GameScript.h"
#include "physics/PhysicsHooks.h"
#include "support/AssertCapture.h"
#include "support/PhysicsTestWorld.h"
#include "world/World.h"
#include "world/WorldManager.h"

#include <BulletCollision/CollisionDispatch/btCollisionWorld.h>
#include <BulletCollision/CollisionShapes/btCompoundShape.h>
#include <json/reader.h>

namespace sensor_tests {

using namespace parttest;

namespace {

constexpr uint32_t kSensor = 40;
constexpr uint32_t kShapeColor = 0xFF2030C0u;

// A sensor on block 0 of a static body looking along +z; further blocks of the same body stand in
// its view. The body's compound has one box per child shape, in child order.
class SensorSweep : public PartTest {
protected:
  void SetUp() override {
    PartTest::SetUp();
    m_pWorld = std::make_shared<World>(uint16_t(1));
    m_worlds.addWorld(m_pWorld);
    m_pWorld->m_pPhysics = m_scene.m_pPhysics;
    m_pSensor = make<SensorController>(kSensor);
    m_pSensor->loadDefinition(Json::Value());
  }
  void TearDown() override {
    if (m_pSensor->m_pVisionProxy) m_pSensor->detachForRemoval(1);
    PartTest::TearDown();
  }
  // The body with the sensor's block and one block at each of the cells along z; bodies of other
  // ids stand apart along x.
  void build(const std::vector<int32_t>& vecCells, uint32_t uColor = kShapeColor) {
    build(*m_pSensor, 1, vecCells, uColor);
  }
  void build(SensorController& sensor, int32_t iBodyId, const std::vector<int32_t>& vecCells,
             uint32_t uColor = kShapeColor) {
    auto pBody = std::make_shared<StaticBody>(uint32_t(iBodyId));
    pBody->setWorldId(1);
    pBody->m_iCreationId = 7;
    NetObj::setSelf(pBody);
    btCompoundShape* pCompound = m_scene.compound();
    auto addBlock = [&](int32_t iCell) {
      btTransform local = btTransform::getIdentity();
      local.setOrigin(btVector3(0.125f, 0.125f, 0.25f * float(iCell) + 0.125f));
      pCompound->addChildShape(local, m_scene.box(0.125f, 0.125f, 0.125f));
    };
    addBlock(0);
    for (int32_t iCell : vecCells)
      addBlock(iCell);
    auto pProxy = m_scene.addBody(iBodyId, pCompound, at(10.0f * float(iBodyId - 1), 0, 2), 0.0f, 0);
    m_creations.addBody(pBody, pProxy);
    host(sensor, iBodyId);
    for (int32_t iCell : vecCells) {
      auto pShape = std::make_shared<ChildShape>(m_uNextShape++, Uuid(), Vec3i(0, 0, iCell), Vec3i(0, 0, 1),
                                                 Vec3i(1, 0, 0), Vec3i(1, 1, 1), uColor);
      NetObj::setSelf(pShape);
      m_creations.addChildShape(pShape);
      m_creations.mergeIntoBody(pShape, pBody);
    }
  }
  // One logic tick of the sensor alone; its output after it.
  bool sweepOnce() { return sweepOnce(*m_pSensor); }
  static bool sweepOnce(SensorController& sensor) {
    sensor.tick();
    sensor.postTick();
    return sensor.isActive();
  }

  TestScene m_scene;
  WorldManager m_worlds;
  std::shared_ptr<World> m_pWorld;
  std::shared_ptr<SensorController> m_pSensor;
};

// The sweep ends 0.071 + 0.25 x range in front of the part's centre (the sphere 0.004 further): a
// block whose near face lies within it is seen, one cell further is not.
TEST_F(SensorSweep, ReachFollowsTheRange) {
  struct Case {
    uint8_t uRange;
    int32_t iCell;
    bool bSeen;
  };
  const Case cases[] = {{1, 1, true},  {1, 2, false},  {4, 4, true},
                        {4, 5, false}, {20, 20, true}, {20, 21, false}};
  int32_t iBody = 10;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "range " << int(c.uRange) << " cell " << c.iCell);
    auto pSensor = make<SensorController>(uint32_t(100 + iBody), false);
    pSensor->m_uRange = c.uRange;
    build(*pSensor, ++iBody, {c.iCell});
    EXPECT_EQ(sweepOnce(*pSensor), c.bSeen);
  }
}

TEST_F(SensorSweep, ItsOwnBlockNeverTriggersIt) {
  build({});
  for (int i = 0; i < 3; ++i)
    EXPECT_FALSE(sweepOnce());
}

// In colour mode only a hit on a shape of the sensor's colour counts; a projectile never does.
TEST_F(SensorSweep, ColourModeSeesOnlyItsColour) {
  struct Case {
    const char* szName;
    uint32_t uSensorColor;
    bool bSeen;
  };
  const Case cases[] = {{"same colour", kShapeColor, true},
                        {"another colour", 0xFF00FF00u, false},
                        {"same rgb, other alpha", kShapeColor & 0x00FFFFFFu, false}};
  build({2});
  m_pSensor->m_bColorMode = true;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.szName);
    m_pSensor->m_uColor = c.uSensorColor;
    EXPECT_EQ(sweepOnce(), c.bSeen);
  }
  m_pSensor->m_uColor = 0xFF00FF00u;
  m_pSensor->onVisionCrossed();
  EXPECT_FALSE(sweepOnce()) << "projectiles never trigger a sensor in colour mode";
}

// The vision volume sits in the tick ray-cast world in front of the part, follows the range, and a
// projectile crossing it (through the physics layer's hook) turns the sensor on for a tick.
TEST_F(SensorSweep, TheVisionVolumeStandsInFrontAndHearsProjectiles) {
  build({});
  m_pSensor->m_uRange = 8;
  m_pSensor->updateTick(1);
  ASSERT_TRUE(m_pSensor->m_pVisionProxy);
  btCollisionObject* pObject = m_pSensor->m_pVisionProxy->m_pTickRaycastCollisionObject;
  ASSERT_NE(pObject->getBroadphaseHandle(), nullptr);
  btVector3 min, max;
  pObject->getCollisionShape()->getAabb(pObject->getWorldTransform(), min, max);
  // The part's centre is at z = 2.125: the box reaches from 0.125 to 0.125 + 8 x 0.25 beyond it.
  EXPECT_NEAR(min.z(), 2.25f, 1e-3f);
  EXPECT_NEAR(max.z(), 4.25f, 1e-3f);
  EXPECT_EQ(PhysicsProxy::fromObject(pObject)->getType(), PhysicsProxyType::Vision);

  m_pSensor->m_uRange = 2;
  m_pSensor->updateTick(1);
  pObject->getCollisionShape()->getAabb(pObject->getWorldTransform(), min, max);
  EXPECT_NEAR(max.z(), 2.75f, 1e-3f);

  ASSERT_TRUE(getSensorHooks().fnVisionCrossed);
  getSensorHooks().fnVisionCrossed(kSensor);
  EXPECT_TRUE(sweepOnce());
  EXPECT_FALSE(sweepOnce());

  m_pSensor->detachForRemoval(1);
  EXPECT_FALSE(m_pSensor->m_pVisionProxy);
}

TEST_F(SensorSweep, DestroyedWithItsVolumeStillInTheWorldIsReported) {
  auto pSensor = std::make_shared<SensorController>(kSensor + 1);
  NetObj::setSelf(pSensor);
  build(*pSensor, 2, {});
  pSensor->updateTick(1);
  ASSERT_TRUE(pSensor->m_pVisionProxy);
  AssertCapture asserts;
  auto pProxy = pSensor->m_pVisionProxy;
  m_scene.physics().removeProxyFromWorlds(pProxy.get());
  pSensor.reset();
  EXPECT_TRUE(asserts.saw("m_pVisionProxy == nullptr"));
}

// The output from detection: in button mode it follows the ticks that saw something; in switch
// mode each new detection toggles it, and an object that stays in view toggles it once.
TEST(SensorOutput, ButtonAndSwitchModes) {
  NetObjManager host;
  struct Case {
    const char* szName;
    bool bButtonMode;
    const char* szDetections; // per tick: '.' nothing, 's' the sweep, 'p' a projectile
    const char* szOutputs;    // per tick: '0' off, '1' on
  };
  const Case cases[] = {
      {"button follows detection", true, "s.ss.p..", "10110100"},
      {"switch toggles on each new detection", false, "s..s..s.", "11100011"},
      {"switch: staying in view toggles once", false, "ssss.ss.", "11111000"},
      {"switch: a projectile is a detection", false, "p.s.", "1100"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.szName);
    SensorController sensor(1);
    sensor.m_bButtonMode = c.bButtonMode;
    std::string sOutputs;
    for (const char* p = c.szDetections; *p; ++p) {
      sensor.m_bSweepDetected = *p == 's';
      if (*p == 'p') sensor.onVisionCrossed();
      sensor.postTick();
      sOutputs += sensor.isActive() ? '1' : '0';
    }
    EXPECT_EQ(sOutputs, c.szOutputs);
  }
}

// A change of output marks the active bit and, with audio on, plays the on or off effect hosted on
// the part at the next frame update; without audio nothing plays.
TEST(SensorOutput, ChangesMarkTheBitAndPlayTheirEffect) {
  NetObjManager host;
  CreationManager creations;
  EffectManager effects;
  for (bool bAudio : {true, false}) {
    SCOPED_TRACE(bAudio ? "audio" : "silent");
    auto pSensor = std::make_shared<SensorController>(9);
    NetObj::setSelf(pSensor);
    auto pBody = std::make_shared<DynamicBody>(3u);
    pBody->setWorldId(4);
    NetObj::setSelf(pBody);
    creations.addBody(pBody, nullptr);
    auto pShape = std::make_shared<ChildShape>(30, Uuid(), Vec3i(0, 0, 0), Vec3i(0, 0, 1), Vec3i(1, 0, 0),
                                               Vec3i(1, 1, 1), 0xFFFFFFFFu);
    NetObj::setSelf(pShape);
    creations.addChildShape(pShape);
    creations.mergeIntoBody(pShape, pBody);
    pSensor->m_pHostShape = pShape;
    Json::Value definition;
    definition["onEffect"] = "Beep";
    pSensor->loadDefinition(definition);
    pSensor->m_bAudioEnabled = bAudio;

    pSensor->m_bSweepDetected = true;
    pSensor->postTick();
    EXPECT_TRUE(pSensor->isActiveBitChanged());
    pSensor->clearActiveBitChanged();
    pSensor->frameUpdate(1);
    pSensor->postTick(); // nothing seen: off again
    EXPECT_TRUE(pSensor->isActiveBitChanged());
    pSensor->frameUpdate(1);
    pSensor->frameUpdate(1); // played once
    std::vector<HostedEffect> vecPlayed = effects.takeHostedEffects();
    if (!bAudio) {
      EXPECT_TRUE(vecPlayed.empty());
    } else {
      ASSERT_EQ(vecPlayed.size(), 2u);
      EXPECT_EQ(vecPlayed[0].sName, "Beep");
      EXPECT_EQ(vecPlayed[1].sName, "Sensor off") << "the default of a missing key";
      EXPECT_EQ(vecPlayed[0].uWorldId, 4);
      EXPECT_EQ(vecPlayed[0].uHostKind, EffectHost::Interactable);
      EXPECT_EQ(vecPlayed[0].iHostId, 9);
    }
    creations.removeChildShape(30);
    creations.removeBody(3);
  }
}

// On a lift a switch-mode sensor turns off (its bit goes out); a button-mode one is left alone.
TEST(SensorOutput, ALiftTurnsASwitchModeSensorOff) {
  NetObjManager host;
  for (bool bButtonMode : {false, true}) {
    SensorController sensor(1);
    sensor.m_bButtonMode = bButtonMode;
    sensor.assignActive(true);
    sensor.m_bSweepDetected = true;
    sensor.onPlacedOnLift();
    EXPECT_EQ(sensor.isActive(), bButtonMode);
    EXPECT_EQ(sensor.isActiveBitChanged(), !bButtonMode);
  }
}

// A new sensor's settings, and the blueprint keys: the colour as RRGGBB, fewer than six digits
// white, the range reduced to a byte (at least one cell); a key of the wrong type refuses the
// blueprint.
TEST(SensorBlueprint, KeysReadAndWritten) {
  SensorController fresh(1);
  EXPECT_EQ(fresh.m_uRange, 10);
  EXPECT_FALSE(fresh.m_bAudioEnabled);
  EXPECT_TRUE(fresh.m_bButtonMode);
  EXPECT_EQ(fresh.m_uColor, 0u);
  EXPECT_EQ(fresh.getMaxParentCount(), 0u);

  struct Case {
    const char* szJson;
    uint8_t uRange;
    uint32_t uColor;
    bool bButtonMode;
  };
  const Case cases[] = {
      {R"({"range":7,"color":"FF8000","buttonMode":false})", 7, 0xFF0080FFu, false},
      {R"({"color":"12"})", 10, 0xFFFFFFFFu, true},
      {R"({"range":300})", 44, 0xFFFFFFFFu, true},
      {R"({"range":0})", 1, 0xFFFFFFFFu, true},
      {R"({"range":1e12})", 255, 0xFFFFFFFFu, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.szJson);
    Json::Value object;
    ASSERT_TRUE(Json::Reader().parse(c.szJson, object));
    SensorController sensor(1);
    sensor.readJson(object, 1, 0, {});
    EXPECT_EQ(sensor.m_uRange, c.uRange);
    EXPECT_EQ(sensor.m_uColor, c.uColor);
    EXPECT_EQ(sensor.m_bButtonMode, c.bButtonMode);
  }
  for (const char* szBad : {R"({"range":"far"})", R"({"color":5})", R"({"colorMode":1})"}) {
    SCOPED_TRACE(szBad);
    Json::Value object;
    ASSERT_TRUE(Json::Reader().parse(szBad, object));
    SensorController sensor(1);
    EXPECT_THROW(sensor.readJson(object, 1, 0, {}), std::invalid_argument);
  }

  SensorController written(1);
  written.m_uRange = 12;
  written.m_uColor = 0xFF0A0B0Cu;
  written.m_bColorMode = true;
  Json::Value object;
  written.writeJson(object);
  EXPECT_EQ(object["color"].asString(), "0C0B0A");
  SensorController read(2);
  read.readJson(object, 1, 0, {});
  EXPECT_EQ(read.m_uRange, 12);
  EXPECT_EQ(read.m_uColor, 0xFF0A0B0Cu);
  EXPECT_TRUE(read.m_bColorMode);
}

// A colour in the state loses its alpha; the record ends with the four bits, and a record cut
// after the colour keeps the flags it had.
TEST(SensorRecord, StateRoundTrip) {
  SensorController sensor(1);
  sensor.m_uRange = 20;
  sensor.m_uColor = 0x01020304u;
  sensor.m_bButtonMode = false;
  sensor.m_bColorMode = true;
  BitStream stream;
  sensor.writeState(stream, true);
  SensorController read(1);
  read.readState(stream, true);
  EXPECT_EQ(read.m_uRange, 20);
  EXPECT_EQ(read.m_uColor, 0xFF020304u);
  EXPECT_FALSE(read.m_bButtonMode);
  EXPECT_TRUE(read.m_bColorMode);
}

TEST_F(PartTest, SensorsRefuseTheir256thChildWithTheAlert) {
  auto pSensor = make<SensorController>(1);
  for (uint32_t i = 0; i < 255; ++i)
    ASSERT_TRUE(pSensor->addChild(make<LogicController>(100 + i)));
  EXPECT_EQ(pSensor->getAvailableChildConnectionCount(ConnectionType::Logic, false), 0);
  EXPECT_TRUE(m_gui.vecAlerts.empty());
  EXPECT_EQ(pSensor->getAvailableChildConnectionCount(ConnectionType::Logic, true), 0);
  ASSERT_EQ(m_gui.vecAlerts.size(), 1u);
  EXPECT_EQ(m_gui.vecAlerts[0].first, "#{ALERT_MAX_CONNECTIONS}");
  EXPECT_EQ(pSensor->getAvailableChildConnectionCount(ConnectionType::Bearing, false), 0);
  EXPECT_FALSE(pSensor->addChildJoint(std::shared_ptr<Joint>()));
}

// The window: the buttons turn the setting in force, the slider's positions are ranges.
TEST_F(PartTest, SensorWindowFillsAndSetsPendingValues) {
  auto pSensor = make<SensorController>(3);
  host(*pSensor);
  pSensor->m_uRange = 5;
  ASSERT_TRUE(pSensor->onInteract(nullptr));
  EXPECT_EQ(m_gui.vecOpened.back().first, "InteractableSensorGui");
  EXPECT_EQ(m_gui.mapWidgets["Range.position"].asUInt(), 4u);
  EXPECT_EQ(m_gui.mapWidgets["Range.rangeLimit"].asUInt(), 20u);
  EXPECT_TRUE(m_gui.mapWidgets["Mode.state"].asBool());
  EXPECT_TRUE(m_gui.mapWidgets["ColorGrid.visible"].asBool());

  pSensor->onRangeSlider(4); // where it is: nothing to send
  EXPECT_FALSE(pSensor->hasSettingsChanged());
  pSensor->onButtonModeToggle();
  pSensor->onButtonModeToggle(); // the opposite of the mode in force, not of the pending one
  pSensor->onRangeSlider(19);
  ASSERT_TRUE(sendSettings(*pSensor));
  EXPECT_FALSE(pSensor->m_bButtonMode);
  EXPECT_EQ(pSensor->m_uRange, 20);
}

// ---- survival sensor ----

const Uuid kLevel1 = Uuid::fromString("1d4793af-cb66-4628-804a-9d7404712643");
const Uuid kLevel4 = Uuid::fromString("de018bc6-1db5-492c-bfec-045e63f9d64b");
const Uuid kLevel5 = Uuid::fromString("20dcd41c-0a11-4668-9b00-97f278ce21af");

TEST(SurvivalSensorLevels, Table) {
  struct Case {
    const char* szPart;
    const char* szTitle;
    uint32_t uRangeLimit;
    uint32_t uCost;
    bool bColors;
    const char* szNext;
  };
  const Case cases[] = {
      {"1d4793af-cb66-4628-804a-9d7404712643", "#{LEVEL} 1", 4, 1, false,
       "cf46678b-c947-4267-ba85-f66930f5faa4"},
      {"cf46678b-c947-4267-ba85-f66930f5faa4", "#{LEVEL} 2", 8, 1, false,
       "90fc3603-3544-4254-97ef-ea6723510961"},
      {"90fc3603-3544-4254-97ef-ea6723510961", "#{LEVEL} 3", 12, 1, false,
       "de018bc6-1db5-492c-bfec-045e63f9d64b"},
      {"de018bc6-1db5-492c-bfec-045e63f9d64b", "#{LEVEL} 4", 16, 3, false,
       "20dcd41c-0a11-4668-9b00-97f278ce21af"},
      {"20dcd41c-0a11-4668-9b00-97f278ce21af", "#{LEVEL} 5", 20, 0, true, ""},
      {"00000000-0000-0000-0000-000000000042", "#{LEVEL} 5", 20, 0, true, ""}, // no row: the last level
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.szPart);
    SurvivalSensorController sensor(1);
    EXPECT_EQ(sensor.m_uRange, 1);
    EXPECT_EQ(sensor.m_uColor, 0xFFEEEEEEu);
    ASSERT_TRUE(sensor.setupUpgradable(Uuid::fromString(c.szPart)));
    ASSERT_NE(sensor.m_pUpgradeLevel, nullptr);
    EXPECT_EQ(sensor.m_pUpgradeLevel->strTitle, c.szTitle);
    EXPECT_EQ(sensor.getRangeLimit(), c.uRangeLimit);
    EXPECT_EQ(sensor.m_pUpgradeLevel->uCost, c.uCost);
    EXPECT_EQ(sensor.m_pUpgradeLevel->uColors == 1, c.bColors);
    EXPECT_EQ(sensor.m_pUpgradeLevel->next, *c.szNext ? Uuid::fromString(c.szNext) : UidNil);
    EXPECT_EQ(sensor.m_strOnEffect, std::string("Sensor on - Level ") + (c.szTitle + 9));
  }
}

class SurvivalSensorWindow : public PartTest {
protected:
  std::shared_ptr<SurvivalSensorController> open(const Uuid& part, bool bUpgrades) {
    m_game.m_gameClass.bEnableUpgrade = bUpgrades ? 1 : 0;
    auto pSensor = make<SurvivalSensorController>(m_uNext++);
    host(*pSensor)->setUpgradedUuid(part);
    EXPECT_TRUE(pSensor->loadDefinition(Json::Value()));
    m_gui.mapWidgets.clear();
    EXPECT_TRUE(pSensor->onInteract(nullptr));
    return pSensor;
  }
  GameScript m_game;
  uint32_t m_uNext = 1;
};

TEST_F(SurvivalSensorWindow, LevelOneLimitsTheSliderAndOffersTheUpgrade) {
  auto pSensor = open(kLevel1, true);
  EXPECT_EQ(m_gui.mapWidgets["SubTitle.text"].asString(), "#{LEVEL} 1");
  EXPECT_EQ(m_gui.mapWidgets["Range.rangeLimit"].asUInt(), 4u);
  EXPECT_TRUE(m_gui.mapWidgets["Upgrade.visible"].asBool());
  EXPECT_EQ(m_gui.mapWidgets["Upgrade.data"]["cost"].asUInt(), 1u);
  EXPECT_FALSE(m_gui.mapWidgets["ColorGrid.visible"].asBool());
  EXPECT_EQ(m_gui.mapWidgets["UpgradeInfo.data"]["Range"].asInt(), 4);
  EXPECT_FALSE(m_gui.mapWidgets["UpgradeInfo.data"].isMember("Colors"));
  pSensor->onRangeSlider(19); // past the level's limit: the slider stops at range 4
  EXPECT_EQ(pSensor->m_uPendingRange, 4);
}

TEST_F(SurvivalSensorWindow, LevelFourAnnouncesTheColoursAndLevelFiveShowsThem) {
  open(kLevel4, true);
  EXPECT_EQ(m_gui.mapWidgets["Upgrade.data"]["cost"].asUInt(), 3u);
  EXPECT_EQ(m_gui.mapWidgets["UpgradeInfo.data"]["Colors"].asString(), "#{UNLOCKED}");
  open(kLevel5, true);
  EXPECT_FALSE(m_gui.mapWidgets["Upgrade.visible"].asBool());
  EXPECT_TRUE(m_gui.mapWidgets["ColorGrid.visible"].asBool());
  EXPECT_TRUE(m_gui.mapWidgets["UpgradeInfo.data"].isNull());
  EXPECT_FALSE(m_gui.mapWidgets["UpgradeIcon.visible"].asBool());
}

TEST_F(SurvivalSensorWindow, WithoutPaidUpgradesTheColourGridAlwaysShows) {
  open(kLevel1, false);
  EXPECT_FALSE(m_gui.mapWidgets["Upgrade.visible"].asBool());
  EXPECT_TRUE(m_gui.mapWidgets["ColorGrid.visible"].asBool());
}

// A client switches its row when a state shows the next level's part: the range set stays.
TEST_F(SurvivalSensorWindow, AStateWithTheNextPartSwitchesTheLevel) {
  EffectManager effects;
  auto pSensor = open(kLevel1, true);
  pSensor->m_uRange = 3;
  BitStream stream;
  pSensor->writeState(stream, false);
  const Uuid next = pSensor->m_pUpgradeLevel->next;
  pSensor->getHostShape()->setUpgradedUuid(next);
  pSensor->readState(stream, false);
  EXPECT_EQ(pSensor->getRangeLimit(), 8u);
  EXPECT_EQ(pSensor->m_uRange, 3);
  EXPECT_EQ(m_gui.mapWidgets["Range.rangeLimit"].asUInt(), 8u);
  ASSERT_EQ(effects.getHostedEffects().size(), 1u);
  EXPECT_EQ(effects.getHostedEffects()[0].uNameHash, hashEffectName("Part - Upgrade"));
}

} // namespace

} // namespace sensor_tests
