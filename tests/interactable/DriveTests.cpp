// Engines and the driver's seat: throttle, the two drives, bearings with their direction, gears,
// the steering keys and the steered bearings.
#include "PartFixture.h"

#include "effect/Effect.h"
#include "effect/EffectManager.h"
#include "support/EffectTestSupport.h"
#include "support/LogCapture.h"

#include <json/value.h>

#include <cmath>
#include <functional>
#include <map>

namespace drive_tests {

using namespace parttest;

namespace {

// A parent whose power a test sets directly. getPower returns m_fPower whatever the active state
// is, so input and activity can be varied separately, and NaN can be passed on unchanged.
class FakeParent : public ActiveBitController {
public:
  explicit FakeParent(uint32_t uId) : ActiveBitController(uId, ControllerType_Logic) {}
  uint32_t getConnectionTypeOut() const override { return ConnectionType::Power; }
  float getPower() const override { return m_fPower; }
  float m_fPower = 0.0f;
};

// Builds an engine definition from pairs of degrees and power: {{180, 50}} becomes one gear with
// velocity 180 and power 50. The engine turns the degrees into radians when it loads them, so 180
// shows up as pi in the tests. An empty list leaves the value null, without a "gears" member.
Json::Value gears(std::initializer_list<std::pair<float, float>> list) {
  Json::Value definition;
  for (const auto& [fDegrees, fPower] : list) {
    Json::Value gear;
    gear["velocity"] = fDegrees;
    gear["power"] = fPower;
    definition["gears"].append(gear);
  }
  return definition;
}

class DriveTest : public PartTest {
protected:
  // Makes an engine and loads its definition. The check is an EXPECT because gtest's ASSERT macros
  // return without a value, which a function returning a pointer does not allow.
  template <typename T> std::shared_ptr<T> engine(uint32_t uId, const Json::Value& definition) {
    auto p = make<T>(uId);
    EXPECT_TRUE(p->loadDefinition(definition));
    return p;
  }
  // Links a new bearing to the controller but does not register it with m_creations. A test that
  // reads links back from a record must also call addJoint, since the reader finds joints by id.
  std::shared_ptr<RotationalJoint> bearingOf(ControllerBase& controller, uint32_t uId) {
    auto p = std::make_shared<RotationalJoint>(uId, Uuid(), 0u);
    EXPECT_TRUE(controller.addChildJoint(p));
    return p;
  }
};

// Electric: 2 x 0.5 input x 0.5 throttle gives velocity 0.5, with the gear's 90 as impulse,
// doubled to 180 when nobody is seated. Gas: the velocity is the fixed target speed with the sign
// of the input, and the throttle scales the impulse instead, 90 x 0.5 = 45.
TEST_F(DriveTest, TheTwoDrivesFromInputThrottleAndParent) {
  struct Row {
    const char* szName;
    bool bPetrol;
    float fGearVelocity, fInput, fThrottle;
    bool bActive;
    float fVelocity, fImpulse;
  } rows[] = {
      {"electric: velocity drive", false, 2.0f, 0.5f, 0.5f, true, 0.5f, 90.0f},
      {"electric, nobody seated: holds with twice the power", false, 2.0f, 0.5f, 0.5f, false, 0.5f, 180.0f},
      {"gas in a neutral gear", true, 0.0f, 1.0f, 1.0f, true, PetrolMotor::kTargetSpeed, 0.0f},
      {"gas, seated, no input: coasts", true, 2.0f, 0.0f, 1.0f, true, 0.0f, 0.0f},
      {"gas, nobody seated: brakes", true, 2.0f, 0.0f, 1.0f, false, 0.0f, 180.0f},
      {"gas, backwards", true, 2.0f, -1.0f, 0.5f, true, -PetrolMotor::kTargetSpeed, 45.0f},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.szName);
    std::shared_ptr<MotorController> p;
    // &r - rows is the row's index, so the six engines get the ids 100 to 105. It works because
    // the loop variable is a reference into the array; a copy would have an unrelated address.
    if (r.bPetrol)
      p = make<PetrolMotor>(100 + uint32_t(&r - rows));
    else
      p = make<ElectricMotor>(100 + uint32_t(&r - rows));
    // The gear is put in directly, past loadDefinition, so its velocity is already in the engine's
    // own unit and no conversion from degrees takes place.
    p->m_vecGears = {{r.fGearVelocity, 90.0f}};
    p->setDrive(r.fInput, r.fThrottle, r.bActive);
    EXPECT_FLOAT_EQ(p->m_fTargetVelocity, r.fVelocity);
    EXPECT_FLOAT_EQ(p->m_fMaxImpulse, r.fImpulse);
  }
}

// Follows one drive from the parent's power to the bearings. tick raises the throttle and computes
// a drive, postTick hands that drive over, and the next tick passes it to the bearings. A change
// in the order of these calls shows up as a tick of delay or as a drive that never arrives.
TEST_F(DriveTest, TheThrottleRampsAndTheBearingsTakeTheAppliedDrive) {
  auto pEngine = engine<ElectricMotor>(1, gears({{180.0f, 50.0f}}));
  auto pParent = make<FakeParent>(2);
  ASSERT_TRUE(pParent->addChild(pEngine));
  auto pForward = bearingOf(*pEngine, 10);
  auto pReversed = bearingOf(*pEngine, 11);
  ASSERT_TRUE(pEngine->toggleChildJointReversed(pReversed));
  pParent->m_fPower = 1.0f;
  pParent->assignActive(true);
  // Forty ticks at full input are enough for the whole ramp. No postTick runs among them, so the
  // bearings still have a target of 0 afterwards although the throttle is full.
  for (int i = 0; i < 40; ++i)
    pEngine->tick();
  EXPECT_NEAR(pEngine->m_fThrottle, 1.0f, 1e-6f);
  // The bearings follow the previous tick's drive: nothing before a tick's end hands it over.
  EXPECT_DOUBLE_EQ(pForward->getMotorState().dTargetVelocity, 0.0);
  pEngine->frameUpdate(1);
  pEngine->tick();
  EXPECT_DOUBLE_EQ(pForward->getMotorState().dTargetVelocity, 0.0) << "a frame hands nothing over";
  pEngine->postTick();
  pEngine->tick();
  // 180 degrees is pi. A forward bearing gets the negated velocity and a reversed one the
  // positive, while the impulse is the gear's power of 50.
  EXPECT_NEAR(pForward->getMotorState().dTargetVelocity, -M_PI, 1e-5);
  EXPECT_NEAR(pReversed->getMotorState().dTargetVelocity, M_PI, 1e-5);
  EXPECT_FLOAT_EQ(pForward->getMotorState().fMaxImpulse, 50.0f);
  // Input 0 with the parent on: the throttle falls back to 0.
  pParent->m_fPower = 0.0f;
  for (int i = 0; i < 41; ++i)
    pEngine->tick();
  EXPECT_FLOAT_EQ(pEngine->m_fThrottle, 0.0f);
  // A power that is not a number counts as full reverse.
  pParent->m_fPower = std::nanf("");
  pEngine->tick();
  EXPECT_FLOAT_EQ(pEngine->m_fInput, -1.0f);
}

// Without gears, a full tick, postTick, tick round still gives no throttle and no impulse. Without
// a parent the very first tick already computes the full 90 degrees, since the second tick applies
// -pi/2: there is no ramp to wait for.
TEST_F(DriveTest, AnEngineWithoutGearsDoesNothingAndWithoutAParentRunsFull) {
  auto pIdle = engine<ElectricMotor>(1, Json::Value());
  auto pIdleBearing = bearingOf(*pIdle, 10);
  pIdle->postTick();
  pIdle->tick();
  EXPECT_FLOAT_EQ(pIdle->m_fThrottle, 0.0f);
  EXPECT_FLOAT_EQ(pIdleBearing->getMotorState().fMaxImpulse, 0.0f);
  auto pFree = engine<ElectricMotor>(2, gears({{90.0f, 10.0f}}));
  auto pBearing = bearingOf(*pFree, 11);
  pFree->tick();
  pFree->postTick();
  pFree->tick();
  EXPECT_NEAR(pBearing->getMotorState().dTargetVelocity, -M_PI / 2, 1e-5);
}

// A gear can come from a settings stream, from JSON or from being linked to a seat, and in each
// case it must end as a valid index into the gears. With three gears, 200 from the stream and 7
// from JSON both become 2.
TEST_F(DriveTest, GearsAreBoundedFromEveryRoad) {
  auto pEngine = engine<PetrolMotor>(1, gears({{90, 1}, {180, 2}, {270, 3}}));
  BitStream settings;
  settings.Write(uint8_t(200));
  ASSERT_TRUE(pEngine->readSettings(settings, 0));
  EXPECT_EQ(pEngine->m_uGear, 2);
  Json::Value object;
  object["gear"] = 7;
  pEngine->readJson(object, 1, 4, {});
  // JSON sets the pending gear and not the current one; m_uGear is still the 2 that the settings
  // gave it.
  EXPECT_EQ(pEngine->m_uPendingGear, 2);
  EXPECT_EQ(pEngine->m_uGear, 2);
  auto pTen = engine<PetrolMotor>(
      2, gears({{1, 1}, {1, 1}, {1, 1}, {1, 1}, {1, 1}, {1, 1}, {1, 1}, {1, 1}, {1, 1}, {1, 1}}));
  // With ten gears the last index is 9, yet 256 ends as 0 rather than 9: in eight bits 256 is 0,
  // which is already in range.
  object["gear"] = 256;
  pTen->readJson(object, 1, 4, {});
  EXPECT_EQ(pTen->m_uPendingGear, 0);
  // A definition of 255 gears is refused.
  Json::Value many;
  for (int i = 0; i < 255; ++i)
    many["gears"].append(Json::Value(Json::objectValue));
  EXPECT_FALSE(make<ElectricMotor>(3)->loadDefinition(many));
  // The gear lever pose.
  auto pFive = engine<ElectricMotor>(4, gears({{1, 1}, {1, 1}, {1, 1}, {1, 1}, {1, 1}}));
  pFive->m_uGear = 2;
  // The weight is the gear's share of the way to the last one: index 2 of 0 to 4 gives 2 / 4 =
  // 0.5.
  EXPECT_FLOAT_EQ(pFive->getPoseWeight(0), 0.5f);
  // A driver's seat as the parent puts an engine in neutral into gear 1.
  auto pDriver = make<SteeringController>(5);
  ASSERT_TRUE(pDriver->addChild(pFive));
  // An engine already in a gear keeps it; the change to gear 1 applies to an engine still in gear
  // 0, as the next one is.
  EXPECT_EQ(pFive->m_uGear, 2);
  auto pNeutral = engine<ElectricMotor>(6, gears({{1, 1}, {1, 1}}));
  ASSERT_TRUE(pDriver->addChild(pNeutral));
  EXPECT_EQ(pNeutral->m_uGear, 1);
}

// Writes an engine's links and gear, checks the exact bytes, then reads them into a second engine
// that has the same gears but no links of its own.
TEST_F(DriveTest, TheEnginesStateCarriesTheGearAndEachBearingsDirection) {
  auto pEngine = engine<ElectricMotor>(1, gears({{1, 1}, {1, 1}}));
  auto pA = bearingOf(*pEngine, 0x10);
  auto pB = bearingOf(*pEngine, 0x11);
  // The record holds joint ids alone, so the bearings must be in m_creations for the reader to
  // turn the ids back into joints.
  m_creations.addJoint(pA);
  m_creations.addJoint(pB);
  ASSERT_TRUE(pEngine->toggleChildJointReversed(pB));
  pEngine->m_uGear = 1;
  BitStream state;
  pEngine->writeNetState(state, false, false, 0);
  // No children; two joints, each id followed by its direction bit; the gear.
  EXPECT_EQ(bytesOf(state), (Bytes{0x00, 0x02, 0x00, 0x00, 0x00, 0x10, 0x00, 0x00, 0x00, 0x08, 0xC0, 0x40}));
  auto pClient = make<ElectricMotor>(2, false);
  pClient->loadDefinition(gears({{1, 1}, {1, 1}}));
  pClient->readState(state, false);
  EXPECT_FALSE(pClient->isChildJointReversed(pA.get()));
  EXPECT_TRUE(pClient->isChildJointReversed(pB.get()));
  EXPECT_EQ(pClient->m_uGear, 1);
}

// A record naming a link the reader does not hold (a part or bearing that did not load) keeps the
// links it does hold, their per-link data and the class's state after them, and logs the one it
// passed over; the old links it no longer names still go.
TEST_F(DriveTest, ALinkThatNamesNothingIsPassedOverAndTheRestOfTheRecordIsRead) {
  // An engine's record: bearings 0x10 (forward), 0x11 and 0x12 (reversed) and its gear; the reader
  // drove a bearing 0x40 of its own. Each row has its own id range.
  const uint32_t rows[] = {0, 0x10, 0x11, 0x12};
  uint32_t uBase = 0;
  for (const uint32_t uMissing : rows) {
    SCOPED_TRACE(uMissing);
    // The first row uses engine 0x101, reader 0x102, bearings 0x110 to 0x112 and the stale bearing
    // 0x140; the next row starts at 0x200. Joints left in m_creations by one row therefore cannot
    // be found by another.
    uBase += 0x100;
    auto pEngine = engine<ElectricMotor>(uBase + 1, gears({{1, 1}, {1, 1}, {1, 1}}));
    std::map<uint32_t, std::shared_ptr<RotationalJoint>> mapBearings;
    for (uint32_t uId : {0x10u, 0x11u, 0x12u}) {
      mapBearings[uId] = bearingOf(*pEngine, uBase + uId);
      m_creations.addJoint(mapBearings[uId]);
    }
    ASSERT_TRUE(pEngine->toggleChildJointReversed(mapBearings[0x11]));
    ASSERT_TRUE(pEngine->toggleChildJointReversed(mapBearings[0x12]));
    pEngine->m_uGear = 2;
    BitStream state;
    // The order matters: the record is written while all three links exist, then the writer lets
    // go of them, and only then is a joint removed. Detaching first would leave no links to
    // record.
    pEngine->writeNetState(state, true, false, 0);
    pEngine->detachLinks();
    if (uMissing != 0) m_creations.removeJoint(uBase + uMissing);
    auto pReader = make<ElectricMotor>(uBase + 2, false);
    pReader->loadDefinition(gears({{1, 1}, {1, 1}, {1, 1}}));
    auto pStale = std::make_shared<RotationalJoint>(uBase + 0x40, Uuid(), 0u);
    m_creations.addJoint(pStale);
    ASSERT_TRUE(pReader->addChildJoint(pStale));
    // The capture starts just before the read, so the error count below covers that read alone.
    LogCapture log(LogCapture::Asserts::Apart);
    pReader->readState(state, true);
    // The gear comes after all the links, so a correct value depends on the reader also consuming
    // the direction bit of a bearing it passes over. Leaving that bit unread would shift the later
    // fields by one place.
    EXPECT_EQ(pReader->m_uGear, 2);
    EXPECT_FALSE(pReader->isChildJoint(uBase + 0x40)) << "a bearing the record does not name goes";
    for (const auto& [uId, pBearing] : mapBearings) {
      EXPECT_EQ(pReader->isChildJoint(uBase + uId), uId != uMissing) << uId;
      // Direction is asked only for bearings that were linked. The map still owns the missing
      // joint, so its pointer stays valid here even after removeJoint.
      if (uId != uMissing) {
        EXPECT_EQ(pReader->isChildJointReversed(pBearing.get()), uId != 0x10) << uId;
      }
    }
    EXPECT_EQ(log.errors().size(), uMissing != 0 ? 1u : 0u) << log.all();
    if (uMissing != 0) {
      EXPECT_TRUE(log.contains("joint " + std::to_string(uBase + uMissing) + ", which does not exist"))
          << log.all();
    }
  }
  // A logic gate's record whose first child part is unknown: the second is linked, the mode read.
  auto pGate = make<LogicController>(0x1001);
  auto pFirst = make<LogicController>(0x1030);
  auto pSecond = make<LogicController>(0x1031);
  ASSERT_TRUE(pGate->addChild(pFirst));
  ASSERT_TRUE(pGate->addChild(pSecond));
  pGate->m_uMode = 3;
  BitStream state;
  pGate->writeNetState(state, true, false, 0);
  pGate->detachLinks();
  // Takes the first child out of the manager, so its id no longer resolves, while pFirst keeps the
  // object itself alive. The mode is read after the child links, which makes it the check that the
  // rest of the record was not lost.
  m_creations.removeController(0x1030);
  auto pReader = make<LogicController>(0x1002, false);
  LogCapture log(LogCapture::Asserts::Apart);
  pReader->readState(state, true);
  EXPECT_FALSE(pReader->isChild(0x1030));
  EXPECT_TRUE(pReader->isChild(0x1031));
  EXPECT_EQ(pReader->getMode(), 3);
  EXPECT_TRUE(log.contains("interactable " + std::to_string(0x1030) + ", which does not exist")) << log.all();
}

// A load belongs to its link and not to a position in the list. Adding or removing another bearing
// must leave a load alone, and a bearing that is linked again starts from 0.
TEST_F(DriveTest, EachBearingKeepsItsOwnLoadAcrossLinkChanges) {
  // Bearings 10 and 20 both used an impulse of 100: each update moves a load up by 1.5. The change
  // comes after one update, the loads are read after a second.
  struct Row {
    const char* szName;
    std::function<void(ElectricMotor&, std::shared_ptr<RotationalJoint>&)> change;
    std::vector<std::pair<uint32_t, float>> vecLoads;
  };
  // The step is a fixed amount: two updates give 1.5 + 1.5 = 3. Bearing 5 joins after the first
  // update and so has 1.5; an unlinked bearing reads 0; one unlinked and linked again has 1.5 from
  // the second update alone. Bearing 20 reads 3 in every row.
  const Row rows[] = {
      {"nothing changes", [](ElectricMotor&, std::shared_ptr<RotationalJoint>&) {}, {{10, 3.0f}, {20, 3.0f}}},
      {"a bearing of a lower id linked before them",
       [this](ElectricMotor& engine, std::shared_ptr<RotationalJoint>&) {
         bearingOf(engine, 5)->m_fPreviousAppliedImpulse = 100.0f;
       },
       {{5, 1.5f}, {10, 3.0f}, {20, 3.0f}}},
      {"the first unlinked",
       [](ElectricMotor& engine, std::shared_ptr<RotationalJoint>& pFirst) {
         EXPECT_TRUE(engine.removeChildJoint(pFirst));
       },
       {{10, 0.0f}, {20, 3.0f}}},
      {"the first unlinked and linked again",
       [](ElectricMotor& engine, std::shared_ptr<RotationalJoint>& pFirst) {
         EXPECT_TRUE(engine.removeChildJoint(pFirst));
         EXPECT_TRUE(engine.addChildJoint(pFirst));
       },
       {{10, 1.5f}, {20, 3.0f}}},
  };
  AudioManager audio;
  // The global points to a local object, so it is reset to null before the function ends. The
  // other tests that use audio follow the same pattern.
  g_rigworkAudioManager = &audio;
  uint32_t uId = 60;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.szName);
    auto pEngine = engine<ElectricMotor>(uId++, gears({{90, 90}}));
    // The engine has to be on a body, since an engine without one runs no sound and so updates no
    // loads.
    host(*pEngine);
    auto pFirst = bearingOf(*pEngine, 10);
    auto pSecond = bearingOf(*pEngine, 20);
    pFirst->m_fPreviousAppliedImpulse = pSecond->m_fPreviousAppliedImpulse = 100.0f;
    pEngine->updateSound(0.025f);
    row.change(*pEngine, pFirst);
    pEngine->updateSound(0.025f);
    for (const auto& [uJoint, fLoad] : row.vecLoads)
      EXPECT_FLOAT_EQ(pEngine->getBearingLoad(uJoint), fLoad) << "bearing " << uJoint;
  }
  g_rigworkAudioManager = nullptr;
}

// The first updateSound both creates the audio event and moves the load: an impulse of 100 over
// 0.025 seconds gives 1.5, not the full 100.
TEST_F(DriveTest, LoadsMoveTowardsTheImpulseTheBearingsUsed) {
  auto pEngine = engine<ElectricMotor>(1, gears({{90, 90}}));
  host(*pEngine);
  AudioManager audio;
  g_rigworkAudioManager = &audio;
  auto pBearing = bearingOf(*pEngine, 10);
  pBearing->m_fPreviousAppliedImpulse = 100.0f;
  pEngine->updateSound(0.025f);
  EXPECT_FLOAT_EQ(pEngine->getBearingLoad(10), 1.5f);
  ASSERT_TRUE(pEngine->m_pAudioEvent);
  EXPECT_EQ(pEngine->m_pAudioEvent->getName(), "Brake");
  g_rigworkAudioManager = nullptr;
}

// The frame's tick of an engine runs its sound once the part is on a body: the audio event is made
// and the bearing's load follows the impulse it used. A part on no body has neither.
TEST_F(DriveTest, TheFramesTickRunsTheSoundOfAnEngineOnABody) {
  AudioManager audio;
  g_rigworkAudioManager = &audio;
  struct Row {
    bool bPetrol, bHosted;
  } rows[] = {{false, true}, {true, true}, {false, false}, {true, false}};
  uint32_t uId = 1;
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << (r.bPetrol ? "petrol" : "electric") << (r.bHosted ? ", hosted" : ""));
    std::shared_ptr<MotorController> pEngine;
    if (r.bPetrol)
      pEngine = engine<PetrolMotor>(uId, gears({{90, 90}}));
    else
      pEngine = engine<ElectricMotor>(uId, gears({{90, 90}}));
    if (r.bHosted) host(*pEngine);
    // The id is advanced here, after the engine has used it, so engine 1 gets bearing 101 and
    // engine 2 gets bearing 102.
    const uint32_t uBearingId = 100 + uId++;
    auto pBearing = bearingOf(*pEngine, uBearingId);
    pBearing->m_fPreviousAppliedImpulse = 100.0f;
    ControllerFrame frame;
    frame.setControllers({pEngine});
    frame.tick();
    EXPECT_EQ(pEngine->m_pAudioEvent != nullptr, r.bHosted);
    EXPECT_EQ(pEngine->getBearingLoad(uBearingId) != 0.0f, r.bHosted);
  }
  g_rigworkAudioManager = nullptr;
}

// Takes each engine through the life of its effect: none while it has no body, made but silent
// once hosted, started when driving, stopped when the drive ends, and destroyed together with the
// engine.
TEST_F(DriveTest, TheEnginesEffectFollowsTheDrive) {
  EffectManager effects;
  defineEffects(effects, {"Engine - Electric", "GasEngine - Level 1"});
  AudioManager audio;
  g_rigworkAudioManager = &audio;
  struct Row {
    const char* szName;
    bool bPetrol;
    const char* szEffect; // "" when the definition names none
    std::string sExpected;
  } const rows[] = {
      {"electric", false, "Engine - Electric", "Engine - Electric"},
      {"gas, the default effect", true, "", "GasEngine - Level 1"},
  };
  uint32_t uId = 1;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.szName);
    Json::Value definition = gears({{90, 90}});
    // With an empty name the member is left out of the definition altogether, which lets the gas
    // engine fall back to its default effect.
    if (*row.szEffect) definition["effect"] = row.szEffect;
    std::shared_ptr<MotorController> pEngine;
    if (row.bPetrol)
      pEngine = engine<PetrolMotor>(uId++, definition);
    else
      pEngine = engine<ElectricMotor>(uId++, definition);
    // Without a body (carried) there is no effect.
    pEngine->frameUpdate(1);
    EXPECT_FALSE(pEngine->m_pEffect);
    host(*pEngine, int32_t(uId++));
    auto pBearing = bearingOf(*pEngine, 100 + uId++);
    pEngine->frameUpdate(1);
    ASSERT_TRUE(pEngine->m_pEffect);
    EXPECT_EQ(pEngine->m_pEffect->getName(), row.sExpected);
    EXPECT_EQ(pEngine->m_pEffect->getHostKind(), EffectHost::Interactable);
    EXPECT_EQ(pEngine->m_pEffect->getHostId(), int32_t(pEngine->getId()));
    EXPECT_EQ(pEngine->m_pEffect->getWorldId(), 1);
    EXPECT_FALSE(pEngine->m_pEffect->isPlaying());

    // Driving: started once, with the parameters the ticks computed.
    pEngine->m_fAppliedVelocity = 1.0f;
    pBearing->m_fPreviousAngularVelocity = 0.5f;
    pEngine->m_fInput = 1.0f;
    pEngine->m_bParentActive = true;
    pEngine->updateSound(0.025f);
    pEngine->m_fTargetVelocity = 1.0f;
    pEngine->frameUpdate(1);
    // A second frame while still driving must not start the effect again; the start count stays at
    // 1.
    pEngine->frameUpdate(1);
    EXPECT_TRUE(pEngine->m_pEffect->isPlaying());
    EXPECT_EQ(pEngine->m_pEffect->getStartCount(), 1u);
    // This is a reference to the effect's own parameters, not a copy, so the checks after the
    // drive ends read the new values through it.
    const auto& parameters = pEngine->m_pEffect->getParameters();
    ASSERT_EQ(parameters.count(nameHash("rpm")), 1u);
    EXPECT_FLOAT_EQ(parameters.at(nameHash("rpm")).asFloat(), pEngine->m_fEffectRpm);
    EXPECT_FLOAT_EQ(parameters.at(nameHash("load")).asFloat(), pEngine->m_fEffectLoad);

    // Driving ends: stopped with the rest values.
    pEngine->m_bParentActive = false;
    pEngine->m_fAppliedVelocity = 0.0f;
    pBearing->m_fPreviousAngularVelocity = 0.0f;
    // The stored loads are cleared as well as the velocities, and then the bearing is unlinked, so
    // the last updateSound has nothing left over to work from. At rest the effect is sent rpm 0
    // and load 0.5, not a load of 0.
    for (MotorController::BearingLink& link : pEngine->m_vecBearings)
      link.fLoad = 0.0f;
    pEngine->removeChildJoint(pBearing);
    pEngine->updateSound(0.025f);
    pEngine->m_fTargetVelocity = 0.0f;
    pEngine->frameUpdate(1);
    EXPECT_FALSE(pEngine->m_pEffect->isPlaying());
    EXPECT_FLOAT_EQ(parameters.at(nameHash("rpm")).asFloat(), 0.0f);
    EXPECT_FLOAT_EQ(parameters.at(nameHash("load")).asFloat(), 0.5f);
  }
  // The effect goes with the engine.
  auto pLoose = std::make_shared<ElectricMotor>(90);
  ASSERT_TRUE(pLoose->loadDefinition(gears({{90, 90}})));
  host(*pLoose, 40);
  pLoose->frameUpdate(1);
  // This copy keeps the effect object alive past the engine, so it can still be asked whether it
  // was destroyed.
  std::shared_ptr<Effect> pEffect = pLoose->m_pEffect;
  ASSERT_TRUE(pEffect);
  pLoose.reset();
  EXPECT_TRUE(pEffect->isDestroyed());
  g_rigworkAudioManager = nullptr;
}

// ---- the driver's seat ----

TEST_F(DriveTest, KeysBecomeInputsAndTheSeatsPower) {
  auto pDriver = make<SteeringController>(1);
  struct Row {
    uint8_t uFlags;
    float fSteer, fDrive;
  } rows[] = {{0, 0, 0}, {1, -1, 0}, {2, 1, 0}, {3, 0, 0}, {4, 0, 1}, {8, 0, -1}, {12, 0, 0}, {6, 1, 1}};
  for (const Row& r : rows) {
    SCOPED_TRACE(int(r.uFlags));
    pDriver->m_steering.m_uSteeringFlags = r.uFlags;
    pDriver->updateTick(1);
    EXPECT_FLOAT_EQ(pDriver->m_steering.m_fSteerInput, r.fSteer);
    EXPECT_FLOAT_EQ(pDriver->getPower(), r.fDrive);
  }
  // Key presses go into m_uInputFlags, a different field from the m_uSteeringFlags that updateTick
  // reads above. A press marks the settings as changed, and a release clears its own bit alone: 6
  // goes back to 4.
  EXPECT_TRUE(pDriver->onAction(ControllerAction::Right));
  EXPECT_TRUE(pDriver->onAction(ControllerAction::Forward));
  EXPECT_EQ(pDriver->m_steering.m_uInputFlags, 2 | 4);
  EXPECT_TRUE(pDriver->hasSettingsChanged());
  EXPECT_TRUE(pDriver->onActionRelease(ControllerAction::Right));
  EXPECT_EQ(pDriver->m_steering.m_uInputFlags, 4);
  // Exit is not a steering key, so the component reports it as not handled.
  EXPECT_FALSE(pDriver->onAction(ControllerAction::Exit));
}

// A bearing steers to a target angle in equal steps, stops at its limit and comes back when the
// keys are released. A reversed bearing mirrors the target, and a piston is refused as a steered
// joint.
TEST_F(DriveTest, ASteeredBearingMovesToItsLimitAndBack) {
  auto pDriver = make<SteeringController>(1);
  auto pBearing = bearingOf(*pDriver, 10);
  auto pReversed = bearingOf(*pDriver, 11);
  ASSERT_TRUE(pDriver->toggleChildJointReversed(pReversed));
  EXPECT_FALSE(pDriver->addChildJoint(std::make_shared<PistonJoint>(12, Uuid(), 0u)));
  // One simulation step in the order the component needs: updateTick turns the flags into an
  // input, postTick hands it over, and prePhysicsTick moves the target angles and drives the
  // motors.
  auto step = [&](uint8_t uFlags) {
    pDriver->m_steering.m_uSteeringFlags = uFlags;
    pDriver->updateTick(1);
    pDriver->postTick();
    pDriver->prePhysicsTick();
  };
  // 27 degrees is 0.4712389 rad. Nine steps of 0.05 reach 0.45 and the tenth would reach 0.5, so
  // it is cut to the limit; the eleventh step after the loop must not go past it.
  const double dLimit = 27.0 * 0.017453292;
  for (int i = 1; i <= 10; ++i) {
    step(SteeringFlag::Right);
    // 4.244132 x 0.025 x 0.4712389 = 0.05 rad a step.
    EXPECT_NEAR(pDriver->m_steering.getPhysicsJoints()[0].dTargetAngle, -std::min(0.05 * i, dLimit), 1e-5)
        << i;
    EXPECT_NEAR(pDriver->m_steering.getPhysicsJoints()[1].dTargetAngle, std::min(0.05 * i, dLimit), 1e-5)
        << i;
  }
  step(SteeringFlag::Right);
  EXPECT_NEAR(pDriver->m_steering.getPhysicsJoints()[0].dTargetAngle, -dLimit, 1e-6);
  // The motor turns the bearing to the target: (target - angle) x 40 with 9000.
  pBearing->m_dAngle = -0.2f;
  pDriver->prePhysicsTick();
  EXPECT_NEAR(pBearing->getAppliedMotorState().dTargetVelocity, (-dLimit + 0.2) * 40.0, 1e-3);
  EXPECT_FLOAT_EQ(pBearing->getAppliedMotorState().fMaxImpulse, 9000.0f);
  // Released: an unlocked bearing returns to centre at the same rate.
  for (int i = 0; i < 10; ++i)
    step(0);
  EXPECT_NEAR(pDriver->m_steering.getPhysicsJoints()[0].dTargetAngle, 0.0, 1e-6);
}

// Values read from a stream are bounded before they reach the steering: the NaN speed becomes
// 4.244132 and the limit of 1000 degrees becomes kMaxAngleLimit. The bearing is then steered left
// and released to show that a locked one keeps its angle.
TEST_F(DriveTest, ALockedBearingHoldsAndLimitsAreBoundedOnTheHost) {
  auto pDriver = make<SteeringController>(1);
  bearingOf(*pDriver, 10);
  // Settings from a client: a locked bearing, a NaN speed and a limit of 1000 degrees.
  BitStream stream;
  stream.Write(uint8_t(0x40));
  stream.Write(uint8_t(1));
  stream.Write(uint32_t(10));
  // This mask goes in front of the two floats that follow, so the fields must be written in
  // exactly this order for the reader to match them.
  stream.Write(uint8_t(1 | 8 | 16));
  stream.Write(std::nanf(""));
  stream.Write(1000.0f);
  stream.Write0();
  SteeringComponent& steering = pDriver->m_steering;
  bool bSeat = false;
  ASSERT_TRUE(steering.readSettings(stream, true, bSeat));
  const SteeringJointSettings& applied = steering.m_mapJoints.at(10).applied;
  EXPECT_FLOAT_EQ(applied.fLeftAngleSpeed, 4.244132f);
  EXPECT_FLOAT_EQ(applied.fRightAngleLimit, SteeringJointSettings::kMaxAngleLimit);
  EXPECT_FALSE(applied.bUnlocked);
  for (int i = 0; i < 3; ++i) {
    steering.m_uSteeringFlags = SteeringFlag::Left;
    pDriver->updateTick(1);
    pDriver->postTick();
    pDriver->prePhysicsTick();
  }
  // Left gives a positive target on a forward bearing, the opposite of the right turn in the test
  // above. It must be above 0 here, or the check that it holds would pass without any movement.
  const double dHeld = steering.getPhysicsJoints()[0].dTargetAngle;
  ASSERT_GT(dHeld, 0.0);
  steering.m_uSteeringFlags = 0;
  pDriver->updateTick(1);
  pDriver->postTick();
  pDriver->prePhysicsTick();
  EXPECT_DOUBLE_EQ(steering.getPhysicsJoints()[0].dTargetAngle, dHeld);
  // A NaN speed that got through would have made the target NaN as well, so this also guards the
  // arithmetic after the read.
  EXPECT_TRUE(std::isfinite(steering.getPhysicsJoints()[0].dTargetAngle));
}

// Ticks 100 to 109 are stored with the flags 0 to 9. A tick newer than the last gives the last
// entry (112 gives 9), one older than the first gives the first (95 gives 0), and an empty history
// returns false.
TEST_F(DriveTest, ClientsTakeTheFlagsOfTheTickTheySimulate) {
  SteeringInputHistory history;
  uint8_t uFlags = 0;
  EXPECT_FALSE(history.find(5, uFlags));
  for (uint32_t t = 100; t < 110; ++t)
    history.write(t, uint8_t(t - 100));
  struct Row {
    uint32_t uTick;
    uint8_t uFlags;
  } rows[] = {{112, 9}, {95, 0}, {104, 4}, {109, 9}};
  for (const Row& r : rows) {
    ASSERT_TRUE(history.find(r.uTick, uFlags));
    EXPECT_EQ(uFlags, r.uFlags) << r.uTick;
  }
  history.write(110, 42); // the oldest (100) drops out
  ASSERT_TRUE(history.find(95, uFlags));
  // The history holds ten ticks, so after 110 is written the oldest is 101, whose flags are 1.
  EXPECT_EQ(uFlags, 1);
}

// The network and saved records have the same layout and differ in the seated character: 7 over
// the network, -1 in a save. The flags 0x5 (left and forward) are written to both.
TEST_F(DriveTest, TheDriversSeatStateAndJointRecords) {
  auto pDriver = make<SteeringController>(1);
  auto pBearing = bearingOf(*pDriver, 0x10);
  m_creations.addJoint(pBearing);
  ASSERT_TRUE(pDriver->toggleChildJointReversed(pBearing));
  pDriver->m_seat.seat(std::make_shared<Character>(7));
  pDriver->m_steering.m_uSteeringFlags = 0x5;
  BitStream net, saved;
  pDriver->writeNetState(net, false, false, 0);
  pDriver->writeNetState(saved, true, false, 0);
  // No children, one joint (id, reversed bit, 64-bit target 0), seated id, flags.
  BitStream expected;
  expected.Write(uint8_t(0));
  expected.Write(uint8_t(1));
  expected.Write(uint32_t(0x10));
  expected.Write1();
  expected.Write(0.0);
  expected.Write(int32_t(7));
  expected.Write(uint8_t(5));
  EXPECT_EQ(bytesOf(net), bytesOf(expected));
  BitStream expectedSaved;
  expectedSaved.Write(uint8_t(0));
  expectedSaved.Write(uint8_t(1));
  expectedSaved.Write(uint32_t(0x10));
  expectedSaved.Write1();
  expectedSaved.Write(0.0);
  expectedSaved.Write(int32_t(-1)); // nobody is seated in a save
  expectedSaved.Write(uint8_t(5));
  EXPECT_EQ(bytesOf(saved), bytesOf(expectedSaved));
}

// Each extension a piston starts puffs its exhaust once, on the part's joint, and the next end of
// tick stops it; a joint that is not whole starts none.
TEST_F(DriveTest, APistonPuffsItsExhaustOncePerExtension) {
  EffectManager effects;
  defineEffects(effects, {"PistonExhaust"});
  auto pSwitch = make<LeverController>(1);
  host(*pSwitch);
  auto pPiston = make<PistonController>(2);
  auto pJoint = std::make_shared<PistonJoint>(60, Uuid(), 0u);
  NetObj::setSelf(pJoint);
  pJoint->setBodyA(m_creations.getBody(1));
  pJoint->setChildShapeA(5000);
  pJoint->setChildShapeB(5001);
  ASSERT_TRUE(m_creations.addJoint(pJoint));
  pPiston->m_uHostType = ControllerHost::Joint;
  pPiston->m_uHostId = 60;
  Json::Value definition;
  definition["length"] = 5;
  ASSERT_TRUE(pPiston->loadDefinition(definition));
  ASSERT_TRUE(pSwitch->addChild(pPiston));
  struct Row {
    const char* szWhat;
    bool bOn;
    bool bWhole;
    bool bPlaying; // after the tick's end
  } const rows[] = {
      {"switched on: the puff starts", true, true, true},
      {"still on: the puff is stopped", true, true, false},
      {"off: nothing", false, true, false},
      {"on again: another puff", true, true, true},
      {"off", false, true, false},
      {"on while the joint lacks a side: none", true, false, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.szWhat);
    pSwitch->assignActive(row.bOn);
    // A side with shape id 0 counts as missing. It is set before the tick, so the extension in the
    // last row starts on a joint that is not whole.
    pJoint->setChildShapeB(row.bWhole ? 5001 : 0);
    pPiston->tick();
    pPiston->postTick();
    // The effect object exists in every row, also when nothing plays, so a silent row means a
    // stopped effect and not a missing one.
    ASSERT_TRUE(pPiston->m_pEffect);
    EXPECT_EQ(pPiston->m_pEffect->isPlaying(), row.bPlaying);
  }
  EXPECT_EQ(pPiston->m_pEffect->getName(), "PistonExhaust");
  EXPECT_EQ(pPiston->m_pEffect->getHostKind(), EffectHost::Interactable);
  EXPECT_EQ(pPiston->m_pEffect->getHostId(), 2);
  EXPECT_EQ(pPiston->m_pEffect->getWorldId(), 1);
}

// Under a logic parent a piston extends to its range at the level's speed times (r + 2) / r, and
// keeps the force its definition gave the joint.
TEST_F(DriveTest, ALogicParentSetsLengthAndSpeedButLeavesTheForce) {
  auto pSwitch = make<LeverController>(1);
  host(*pSwitch);
  auto pPiston = make<PistonController>(2);
  auto pJoint = std::make_shared<PistonJoint>(61, Uuid(), 0u);
  NetObj::setSelf(pJoint);
  pJoint->setBodyA(m_creations.getBody(1));
  ASSERT_TRUE(m_creations.addJoint(pJoint));
  pPiston->m_uHostType = ControllerHost::Joint;
  pPiston->m_uHostId = 61;
  Json::Value definition;
  definition["length"] = 16;
  definition["defaultRange"] = 3;
  definition["defaultSpeedLevel"] = 2;
  definition["force"] = 2500.0;
  // append returns a reference to the new element, so the speed is set on the level just added.
  // The levels become 2, 4, 6 and so on up to 20, and level 2, counted from 0, has speed 6.
  for (int i = 1; i <= 10; ++i)
    definition["speedLevels"].append(Json::Value(Json::objectValue))["speed"] = 2.0 * i;
  ASSERT_TRUE(pPiston->loadDefinition(definition));
  ASSERT_TRUE(pSwitch->addChild(pPiston));
  pSwitch->assignActive(true);
  pPiston->tick();
  // A range of 3 gives a target length of 4 and switching off brings it back to 1, so the length
  // is the extension plus 1. The speed is 6 x (3 + 2) / 3 = 10.
  EXPECT_FLOAT_EQ(pJoint->getTargetLength(), 4.0f);
  EXPECT_FLOAT_EQ(pJoint->getSpeed(), 10.0f) << "6 x 5 / 3";
  EXPECT_FLOAT_EQ(pJoint->getForce(), 2500.0f);
  pSwitch->assignActive(false);
  pPiston->tick();
  EXPECT_FLOAT_EQ(pJoint->getTargetLength(), 1.0f);
  // The force is checked again after switching off, since both directions must leave the 2500 from
  // the definition as it was.
  EXPECT_FLOAT_EQ(pJoint->getForce(), 2500.0f);
}

} // namespace

} // namespace drive_tests
