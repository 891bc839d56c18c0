// Part settings from clients (message 50) end to end on the host: the record a client's controller
// writes goes through the server's dispatch into the request handler and the host's controller,
// which bounds it, applies it and counts a new revision. A record for a controller the sender may
// not change, or one cut short, leaves the controller and its revision as they were.
#include <gtest/gtest.h>

#include "RequestTestWorld.h"
#include "body/Joint.h"
#include "core/io/BitStream.h"
#include "creation/CreationManager.h"
#include "effect/EffectManager.h"
#include "interactable/GyroComponent.h"
#include "interactable/PartControllers.h"
#include "request/HostGameServices.h"

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

namespace interactable_settings_tests {

namespace {

// The stranger's id is never connected as a client, and no player is added for it.
constexpr uint64_t kHost = 10, kA = 20, kB = 30, kStranger = 99;
constexpr uint16_t kWorld = 1, kOtherWorld = 2;
constexpr int32_t kCharacterA = 7, kCharacterB = 8, kInventoryA = 100;
const Uuid kBlock = Uuid::fromString("d0000000-0000-4000-8000-000000000001");

// Shapes that host the controllers: 60 on a body in the senders' world, 61 on a body there whose
// shape forbids use, 62 on a body in another world.
constexpr uint32_t kFreeShape = 60, kNoUseShape = 61, kElsewhereShape = 62;
// Controller ids: the one under test, and a piston and a bearing a sequence is linked to.
constexpr uint32_t kController = 300, kLinkedPiston = 311, kLinkedBearing = 77;

using Bytes = std::vector<uint8_t>;

// Builds a whole message: the id byte, the controller's id and the body. The length is counted in
// whole bytes, so a body that ends within a byte carries padding bits to the end of it.
Bytes messageOf(uint32_t uControllerId, const std::function<void(BitStream&)>& writeBody) {
  BitStream stream;
  stream.Write(uint8_t(ID_R_INTERACTABLE_SETTINGS_CLIENT2SERVER));
  stream.Write(uControllerId);
  writeBody(stream);
  return Bytes(stream.GetData(), stream.GetData() + stream.GetNumberOfBytesUsed());
}

// What a peer learns of the controller: its create data and its state.
Bytes recordOf(const ControllerBase& controller) {
  // Comparing two of these snapshots shows whether anything a peer could learn of has changed. The
  // revision is not compared through them; the tests check it on its own.
  BitStream stream;
  controller.writeDatabaseData(stream, true);
  controller.writeNetState(stream, true, true, 0);
  return Bytes(stream.GetData(), stream.GetData() + stream.GetNumberOfBytesUsed());
}

Json::Value levelList(const char* szKey, std::initializer_list<float> values) {
  Json::Value list(Json::arrayValue);
  for (float f : values) {
    Json::Value level(Json::objectValue);
    level[szKey] = f;
    list.append(level);
  }
  return list;
}

// Part definitions the controllers of the tests load: four gears, three speed levels on a piston
// of length 6, four stiffness levels, three thrust levels, two tones.
Json::Value definitionFor(int32_t iControllerType) {
  // The list lengths set the highest usable index, which the bounding tests rely on: four gears
  // give 3, three speed or thrust levels give 2, four stiffness levels give 3. The piston's length
  // of 6 gives a highest range of 5.
  Json::Value d(Json::objectValue);
  switch (iControllerType) {
  case ControllerType_Tone:
    // levelList takes numbers, so it is called here just for an empty array, and the two named
    // tones are appended by hand.
    d["audio"] = levelList("event", {});
    d["audio"].append(Json::Value(Json::objectValue));
    d["audio"][0]["event"] = "Retro tone";
    d["audio"].append(Json::Value(Json::objectValue));
    d["audio"][1]["event"] = "Dance tone";
    break;
  case 1:
  case 2:
    d["gears"] = levelList("velocity", {0.0f, 90.0f, 180.0f, 360.0f});
    break;
  case 22:
  case 27:
    d["speedLevels"] = levelList("speed", {1.0f, 2.0f, 4.0f});
    d["length"] = 6;
    break;
  case 16:
  case 28:
    d["stiffnessLevels"] = levelList("stiffness", {1000.0f, 2000.0f, 4000.0f, 8000.0f});
    break;
  case 9:
    d["levels"] = levelList("averageForce", {5000.0f, 7500.0f, 10000.0f});
    break;
  default:
    // Kinds that need no levels are loaded with a null definition.
    return Json::Value();
  }
  return d;
}

// Builds a controller ready for use, for the host as well as for a client's or a peer's copy.
// EXPECT is used because ASSERT cannot return from a function with a result; a failed load is
// reported and the controller is still handed back.
template <typename T> std::shared_ptr<T> makeController(uint32_t uId) {
  auto p = std::make_shared<T>(uId);
  NetObj::setSelf(p);
  // Survival sensors, sequences and thrusters take their level from their host's part, not there
  // yet; a thruster without a known part runs at the last level.
  if constexpr (std::is_same_v<T, SurvivalThrusterController>) {
    EXPECT_TRUE(p->setupUpgradable(Uuid()));
  } else if (p->getControllerType() != ControllerType_SurvivalSensor &&
             p->getControllerType() != ControllerType_SurvivalSequence) {
    EXPECT_TRUE(p->loadDefinition(definitionFor(p->getControllerType())));
  }
  return p;
}

// A host with two connected clients whose characters stand in the same world. Controllers are
// placed on one of three shapes that differ in world and restrictions, and settings reach them as
// whole messages, so the server's dispatch and the permission checks take part in each test.
struct SettingsHost : LoopbackRequestHost {
  SettingsHost() : LoopbackRequestHost(kHost) {}

  std::unique_ptr<HostGameServices> pServices;

  void SetUp() override {
    startWithClients({kA, kB});
    // The services work on the server's client communication, so they are created after the
    // clients have been started. The server is given a raw pointer, which TearDown takes back
    // before the services are destroyed.
    pServices = std::make_unique<HostGameServices>(*server.getClientCommunication(), 14);
    server.getClientCommunication()->setGameServices(pServices.get());
    define(kBlock, ShapeFlag::Block, 0x112233FFu);
    // Restrictions are switched on for the game, so that the body which forbids use is treated as
    // such.
    m_pGameScript->m_gameClass.bEnableRestrictions = 1;
    m_pWorlds->addWorld(std::make_shared<World>(kWorld));
    m_pWorlds->addWorld(std::make_shared<World>(kOtherWorld));
    addPlayer(1, kA, kCharacterA, kWorld, kInventoryA);
    m_pContainers->createContainer(kInventoryA, 4, 256);
    addPlayer(2, kB, kCharacterB, kWorld, -1);
    addShape(50, kWorld, kFreeShape, 0);
    addShape(51, kWorld, kNoUseShape, ShapeRestriction::Use);
    addShape(52, kOtherWorld, kElsewhereShape, 0);
    // What the set-up itself sent and logged is thrown away, since tests expect empty queues and
    // count log lines exactly.
    drain(kA);
    drain(kB);
    m_console.clear();
  }
  void TearDown() override { server.getClientCommunication()->setGameServices(nullptr); }

  void addShape(uint32_t uBody, uint16_t uWorld, uint32_t uShape, uint8_t uRestrictions) {
    std::shared_ptr<RigidBody> pBody = addBody(uBody, uWorld);
    // The restrictions sit on the body, not on the shape, so each shape gets a body of its own.
    pBody->m_uRestrictions = uRestrictions;
    addChildShape(pBody, uShape, kBlock, Vec3i(0, 0, 0), Vec3i(1, 1, 1), 0x112233FFu);
  }
  // The controller registered on the host, hosted by the shape.
  void place(const std::shared_ptr<ControllerBase>& pController, uint32_t uShape = kFreeShape) {
    // Pointer, host type and host id must agree. The shape has to exist already, because it is
    // looked up by its id here.
    pController->m_pHostShape = m_pCreations->getChildShape(uShape);
    pController->m_uHostType = ControllerHost::ChildShape;
    pController->m_uHostId = uShape;
    // A failing ASSERT leaves this helper alone; the calling test runs on.
    ASSERT_TRUE(m_pCreations->addController(pController->getId(), pController));
  }
  // The client's copy writes its pending settings, as the client sends them.
  void sendSettings(uint64_t uUser, const ControllerBase& clientCopy, uint32_t uId = kController) {
    // The copy passed in is never registered on the host. It serves to write the record, while the
    // id in the message decides which controller receives it.
    send(uUser, messageOf(uId, [&](BitStream& s) { clientCopy.writeSettings(s); }));
  }
  // Lets the character go of whatever seat a case left it in.
  void standUp(int32_t iCharacter) {
    // The character keeps its own note of the seat, and removing the controller does not go
    // through it. A character still marked as seated would be turned away by the next seat of the
    // loop.
    std::shared_ptr<Character> p = m_pCharacters->getCharacter(iCharacter);
    p->m_bSeated = false;
    p->m_pLockingInteractable.reset();
  }
  // For bodies written by hand, with values or lengths that a client's own writer might never
  // produce.
  void sendBody(uint64_t uUser, const std::function<void(BitStream&)>& writeBody,
                uint32_t uId = kController) {
    send(uUser, messageOf(uId, writeBody));
  }
};

// ---- every kind: what a client's window sets reaches the host's controller ----

struct RoundTrip {
  const char* szName;
  std::function<std::shared_ptr<ControllerBase>(uint32_t)> make;
  // Sets the client copy's pending settings.
  std::function<void(ControllerBase&)> edit;
  std::function<void(const ControllerBase&)> check;
};

template <typename T> std::function<std::shared_ptr<ControllerBase>(uint32_t)> maker() {
  return [](uint32_t uId) -> std::shared_ptr<ControllerBase> { return makeController<T>(uId); };
}
// The wrappers let a row work with the concrete type. The cast is to a reference, so a row that
// pairs a maker with the wrong type throws instead of reading a null pointer.
template <typename T> std::function<void(ControllerBase&)> editAs(std::function<void(T&)> f) {
  return [f](ControllerBase& c) { f(dynamic_cast<T&>(c)); };
}
template <typename T> std::function<void(const ControllerBase&)> checkAs(std::function<void(const T&)> f) {
  return [f](const ControllerBase& c) { f(dynamic_cast<const T&>(c)); };
}

// A bearing row holds changes of angle, one per frame, and a piston row holds a setting per frame.
// The rows differ in length on purpose: three frames against four.
void editSequence(SequenceController& c) {
  c.m_settings.uPlayMode = 2;
  c.m_settings.fTimePerFrame = 2.0f;
  c.m_settings.mapBearingRows[kLinkedBearing] = {90, 0, -45};
  c.m_settings.mapPistonRows[kLinkedPiston] = {0, 3, 3, 1};
  c.m_bSettingsPending = true;
}
// The angles add up along the row: 90, then 90 + 0 = 90, then 90 - 45 = 45. The last frame turns
// 45 degrees, 0.785 rad, in 2 s, hence 0.393 rad/s. The frame that does not turn gets the speed
// 6.2831855 instead of 0.
void checkSequence(const SequenceController& c) {
  EXPECT_EQ(c.m_uPlayMode, 2);
  EXPECT_FLOAT_EQ(c.m_fTimePerFrame, 2.0f);
  const SequenceJointEntry& joint = c.m_mapJointEntries.at(kLinkedBearing);
  EXPECT_EQ(joint.arrFrames[0].iAngle, 90);
  EXPECT_EQ(joint.arrFrames[1].iAngle, 90);
  EXPECT_EQ(joint.arrFrames[2].iAngle, 45);
  EXPECT_FLOAT_EQ(joint.arrFrames[1].fSpeed, 6.2831855f);
  EXPECT_FLOAT_EQ(joint.arrFrames[2].fSpeed, 45 * 0.017453294f / 2.0f);
  EXPECT_EQ(joint.iStartAngle, 90);
  EXPECT_EQ(c.m_mapControllerEntries.at(kLinkedPiston).arrSettings[3], 1);
  // The bearing moves over three frames, the piston changes over four.
  EXPECT_EQ(c.m_iFrameCount, 4);
}

// Each row sets the pending fields together with the flag that marks them as pending. Rows that
// set one value of several also check that the others keep their defaults, since a record carries
// just what was marked.
const std::vector<RoundTrip>& roundTrips() {
  static const std::vector<RoundTrip> cases = {
      {"logic gate", maker<LogicController>(), editAs<LogicController>([](auto& c) { c.setPendingMode(3); }),
       checkAs<LogicController>([](auto& c) { EXPECT_EQ(c.m_uMode, 3); })},
      {"timer", maker<TimerController>(), editAs<TimerController>([](auto& c) {
         // Value and flag are separate fields, so a pending 0 can be told from nothing pending.
         c.m_uPendingSeconds = 5;
         c.m_uPendingTicks = 12;
         c.m_bSecondsPending = c.m_bTicksPending = true;
       }),
       checkAs<TimerController>([](auto& c) {
         EXPECT_EQ(c.m_uSeconds, 5);
         EXPECT_EQ(c.m_uTicks, 12);
       })},
      {"timer, ticks alone", maker<TimerController>(), editAs<TimerController>([](auto& c) {
         // The seconds are not marked, so the host's 0 has to stay.
         c.m_uPendingTicks = 7;
         c.m_bTicksPending = true;
       }),
       checkAs<TimerController>([](auto& c) {
         EXPECT_EQ(c.m_uSeconds, 0);
         EXPECT_EQ(c.m_uTicks, 7);
       })},
      {"switch", maker<LeverController>(),
       editAs<LeverController>([](auto& c) { c.m_bSettingsPending = true; }),
       checkAs<LeverController>([](auto& c) { EXPECT_TRUE(c.isActive()); })},
      {"button press", maker<ButtonController>(),
       editAs<ButtonController>([](auto& c) { c.m_bSettingsPending = true; }),
       checkAs<ButtonController>([](auto& c) { EXPECT_TRUE(c.isActive()); })},
      {"spot light", maker<SpotLightController>(), editAs<SpotLightController>([](auto& c) {
         c.m_uPendingLuminance = 70;
         c.m_bPendingSettings = true;
       }),
       checkAs<SpotLightController>([](auto& c) { EXPECT_EQ(c.m_uLuminance, 70); })},
      {"gas engine", maker<PetrolMotor>(), editAs<PetrolMotor>([](auto& c) { c.setPendingGear(2); }),
       checkAs<PetrolMotor>([](auto& c) { EXPECT_EQ(c.m_uGear, 2); })},
      {"piston", maker<PistonController>(), editAs<PistonController>([](auto& c) {
         // The range is stored less one, as the default in the next row shows, so 3 is the fourth
         // step.
         c.m_uPendingRange = 3;
         c.m_uPendingSpeedLevel = 1;
         c.m_bPendingRange = c.m_bPendingSpeed = true;
       }),
       checkAs<PistonController>([](auto& c) {
         EXPECT_EQ(c.m_uRange, 3);
         EXPECT_EQ(c.m_uSpeedLevel, 1);
       })},
      {"piston, speed alone", maker<PistonController>(), editAs<PistonController>([](auto& c) {
         c.m_uPendingSpeedLevel = 2;
         c.m_bPendingSpeed = true;
       }),
       checkAs<PistonController>([](auto& c) {
         EXPECT_EQ(c.m_uRange, 2); // the default range step (3) less one
         EXPECT_EQ(c.m_uSpeedLevel, 2);
       })},
      {"spring", maker<SpringController>(), editAs<SpringController>([](auto& c) {
         c.m_uPendingStiffnessLevel = 2;
         c.m_bPendingSettings = true;
       }),
       checkAs<SpringController>([](auto& c) { EXPECT_EQ(c.m_uStiffnessLevel, 2); })},
      {"thruster", maker<ThrusterController>(), editAs<ThrusterController>([](auto& c) {
         c.m_uPendingLevel = 0;
         c.m_bPendingSettings = true;
       }),
       checkAs<ThrusterController>([](auto& c) { EXPECT_EQ(c.m_uLevel, 0); })},
      {"sensor", maker<SensorController>(), editAs<SensorController>([](auto& c) {
         // Three settings are marked. The button mode is sent as false, which shows that a cleared
         // setting travels as well as a set one. The colour comes without alpha and is expected
         // back with its top byte at 0xFF.
         c.m_bRangePending = c.m_bButtonModePending = c.m_bColorPending = true;
         c.m_uPendingRange = 15;
         c.m_bPendingButtonMode = false;
         c.m_uPendingColor = 0x00336699u;
       }),
       checkAs<SensorController>([](auto& c) {
         EXPECT_EQ(c.m_uRange, 15);
         EXPECT_FALSE(c.m_bButtonMode);
         EXPECT_FALSE(c.m_bAudioEnabled); // not sent, kept
         EXPECT_EQ(c.m_uColor, 0xFF336699u);
       })},
      {"horn", maker<HornController>(), editAs<HornController>([](auto& c) { c.requestPitch(0.75f); }),
       checkAs<HornController>([](auto& c) { EXPECT_FLOAT_EQ(c.m_fPitch, 0.75f); })},
      {"tone generator", maker<ToneController>(), editAs<ToneController>([](auto& c) {
         c.requestPitch(0.25f);
         c.m_uRequestedAudioIndex = 1;
         c.m_uRequestedVolume = 40;
         c.m_bAudioIndexRequest = c.m_bVolumeRequest = true;
       }),
       checkAs<ToneController>([](auto& c) {
         EXPECT_FLOAT_EQ(c.m_fPitch, 0.25f);
         EXPECT_EQ(c.m_uAudioIndex, 1);
         EXPECT_EQ(c.m_uVolume, 40);
       })},
      {"tone generator, volume alone", maker<ToneController>(), editAs<ToneController>([](auto& c) {
         // A volume of 0 is a proper value. The pitch was not requested and stays at 0.5.
         c.m_uRequestedVolume = 0;
         c.m_bVolumeRequest = true;
       }),
       checkAs<ToneController>([](auto& c) {
         EXPECT_FLOAT_EQ(c.m_fPitch, 0.5f);
         EXPECT_EQ(c.m_uVolume, 0);
       })},
      {"radio", maker<RadioController>(), editAs<RadioController>([](auto& c) { c.m_bToggleRequest = true; }),
       checkAs<RadioController>([](auto& c) { EXPECT_TRUE(c.m_bOn); })},
      {"particle preview", maker<ParticlePreviewController>(),
       editAs<ParticlePreviewController>([](auto& c) { c.setEffect("fireworks"); }),
       checkAs<ParticlePreviewController>([](auto& c) { EXPECT_EQ(c.m_strActiveEffect, "fireworks"); })},
      {"sequence", maker<SequenceController>(), editAs<SequenceController>(editSequence),
       checkAs<SequenceController>(checkSequence)},
      {"seat", maker<SeatController>(),
       editAs<SeatController>([](auto& c) { c.m_seat.m_iPendingUserId = kCharacterA; }),
       checkAs<SeatController>([](auto& c) { EXPECT_EQ(c.getSeatedCharacterId(), kCharacterA); })},
      {"driver's seat", maker<SteeringController>(), editAs<SteeringController>([](auto& c) {
         // One record does both: it seats the character and brings the first keys, 4 | 2 = 6.
         c.m_seat.m_iPendingUserId = kCharacterA;
         c.m_steering.m_uInputFlags = 4 | 2;
       }),
       checkAs<SteeringController>([](auto& c) {
         EXPECT_EQ(c.getSeatedCharacterId(), kCharacterA);
         EXPECT_EQ(c.m_steering.m_uSteeringFlags, 6);
       })},
      {"survival piston", maker<SurvivalPistonController>(), editAs<SurvivalPistonController>([](auto& c) {
         c.m_uPendingRange = 4;
         c.m_bPendingRange = true;
       }),
       checkAs<SurvivalPistonController>([](auto& c) { EXPECT_EQ(c.m_uRange, 4); })},
      {"survival spring", maker<SurvivalSpringController>(), editAs<SurvivalSpringController>([](auto& c) {
         c.m_uPendingStiffnessLevel = 3;
         c.m_bPendingSettings = true;
       }),
       checkAs<SurvivalSpringController>([](auto& c) { EXPECT_EQ(c.m_uStiffnessLevel, 3); })},
      {"survival thruster", maker<SurvivalThrusterController>(),
       editAs<SurvivalThrusterController>([](auto& c) {
         c.m_uPendingLevel = 2;
         c.m_bPendingSettings = true;
       }),
       checkAs<SurvivalThrusterController>([](auto& c) { EXPECT_EQ(c.m_uLevel, 2); })},
      {"survival sensor", maker<SurvivalSensorController>(), editAs<SurvivalSensorController>([](auto& c) {
         // The first flag says that a colour mode is to be sent, the second is the mode itself.
         c.m_bColorModePending = c.m_bPendingColorMode = true;
       }),
       checkAs<SurvivalSensorController>([](auto& c) { EXPECT_TRUE(c.m_bColorMode); })},
      {"survival sequence", maker<SurvivalSequenceController>(), editAs<SequenceController>(editSequence),
       checkAs<SequenceController>(checkSequence)},
  };
  return cases;
}

// The links and entries a sequence plays on.
// A piston takes one parent: every sequence gets a fresh one under the same id.
void linkSequence(ControllerBase& controller) {
  // Controllers of other kinds pass through untouched, so the loops can call this for all their
  // rows. It has to run before settings arrive, because rows for ids that a sequence is not linked
  // to are dropped.
  if (auto* pSequence = dynamic_cast<SequenceController*>(&controller)) {
    CreationManager& creations = *g_rigworkCreationManager;
    // The bearing is created once and shared by all the cases of a test, unlike the piston below.
    if (!creations.getJoint(kLinkedBearing)) {
      auto pBearing = std::make_shared<RotationalJoint>(kLinkedBearing, Uuid(), 0xFFFFFFFFu);
      NetObj::setSelf(pBearing);
      creations.addJoint(pBearing);
    }
    creations.removeController(kLinkedPiston);
    creations.addController(kLinkedPiston, makeController<PistonController>(kLinkedPiston));
    EXPECT_TRUE(pSequence->addChildJoint(kLinkedBearing));
    EXPECT_TRUE(pSequence->addChild(kLinkedPiston));
    // Indexing is enough to create an empty entry for the id; the settings fill it in later.
    pSequence->m_mapJointEntries[kLinkedBearing];
    pSequence->m_mapControllerEntries[kLinkedPiston];
  }
}

// Each kind goes the whole way: a client's copy is edited and writes its record, the host's
// controller applies it, and the host's state is then read by a peer's copy.
TEST_F(SettingsHost, EveryKindTakesTheSettingsItsClientWrote) {
  for (const RoundTrip& c : roundTrips()) {
    SCOPED_TRACE(c.szName);
    std::shared_ptr<ControllerBase> pHost = c.make(kController);
    // Links come before the message is sent, or a sequence would know none of the ids in its rows.
    linkSequence(*pHost);
    place(pHost);
    // The client's copy is a second controller with the same id. It is not added to the creations,
    // so the message can reach the host's one alone.
    std::shared_ptr<ControllerBase> pClient = c.make(kController);
    c.edit(*pClient);
    EXPECT_TRUE(pClient->hasSettingsChanged());
    const int32_t iRevision = pHost->getRevision();
    sendSettings(kA, *pClient);
    // Writing the record does not clear the pending marks by itself; the sender does that as a
    // separate step.
    pClient->clearSettingsChanged();
    EXPECT_FALSE(pClient->hasSettingsChanged());
    c.check(*pHost);
    EXPECT_GT(pHost->getRevision(), iRevision) << "the change must reach the other peers";
    // The state that carries the settings to the peers brings them to a client's copy.
    BitStream state;
    // This state is written with both flags false, unlike the full one in recordOf.
    pHost->writeNetState(state, false, false, 0);
    std::shared_ptr<ControllerBase> pPeer = c.make(kController);
    linkSequence(*pPeer);
    pPeer->readState(state, false);
    // Copies that are sequences or seats read the state too, but their contents are not compared
    // here.
    if (!dynamic_cast<SequenceController*>(pPeer.get()) && !dynamic_cast<SeatController*>(pPeer.get()))
      c.check(*pPeer);
    EXPECT_EQ(m_console.count("Dropped"), 0);
    // The next case uses the same controller id and the same character, so both are freed.
    m_pCreations->removeController(kController);
    standUp(kCharacterA);
  }
}

// Every record a client writes, cut after any of its bits: a controller that says the record is cut
// short has changed nothing, neither what its peers learn nor its revision.
TEST_F(SettingsHost, ARecordCutAnywhereIsAppliedWholeOrNotAtAll) {
  // The cuts run from no bits at all to one bit short of the whole record. A controller that reads
  // in order must therefore hold values back until the last of them has arrived.
  for (const RoundTrip& c : roundTrips()) {
    SCOPED_TRACE(c.szName);
    std::shared_ptr<ControllerBase> pClient = c.make(kController);
    c.edit(*pClient);
    BitStream whole;
    pClient->writeSettings(whole);
    for (uint32_t uBits = 0; uBits < whole.GetNumberOfBitsUsed(); ++uBits) {
      SCOPED_TRACE(uBits);
      // A fresh controller for each cut, so that a shorter record which was accepted cannot colour
      // the next comparison.
      std::shared_ptr<ControllerBase> pHost = c.make(kController);
      linkSequence(*pHost);
      place(pHost);
      // The source is rebuilt for each cut because copying bits from it moves its read position.
      BitStream source(whole.GetData(), whole.GetNumberOfBytesUsed(), false);
      BitStream cut;
      cut.WriteBitsFrom(source, uBits);
      const Bytes before = recordOf(*pHost);
      const int32_t iRevision = pHost->getRevision();
      // The controller is asked directly, without a message around the record. A cut that is
      // accepted is no failure, as a prefix can be a complete record of its own; the test binds
      // those that return false.
      if (!pHost->readSettings(cut, kA)) {
        EXPECT_EQ(recordOf(*pHost), before);
        EXPECT_EQ(pHost->getRevision(), iRevision);
      }
      m_pCreations->removeController(kController);
      standUp(kCharacterA);
    }
  }
}

// ---- values beyond what a part can use are bounded ----

struct Edge {
  const char* szName;
  std::function<std::shared_ptr<ControllerBase>(uint32_t)> make;
  std::function<void(BitStream&)> body;
  std::function<void(const ControllerBase&)> check;
};

const std::vector<Edge>& edges() {
  // The byte is captured by value, since the inner function outlives the call that made it.
  auto u8 = [](uint8_t u) { return [u](BitStream& s) { s.Write(u); }; };
  // The bodies are written by hand because a client's own controller could bound a value before
  // sending it. The string with a zero byte inside is built with its length of 10, as it would
  // otherwise end after "smoke" before it was ever sent. A name of 400 characters is expected to
  // come out as its first 255.
  static const std::vector<Edge> cases = {
      {"gate mode past the last", maker<LogicController>(), u8(200),
       checkAs<LogicController>([](auto& c) { EXPECT_EQ(c.m_uMode, LogicController::kMaxMode); })},
      {"timer delay past the line", maker<TimerController>(),
       [](BitStream& s) {
         // Two set bits announce both values, and the bytes for seconds and ticks follow. Each is
         // bounded by itself: 255 becomes 59 seconds and 40 ticks.
         s.Write1();
         s.Write1();
         s.Write(uint8_t(255));
         s.Write(uint8_t(255));
       },
       checkAs<TimerController>([](auto& c) {
         EXPECT_EQ(c.m_uSeconds, 59);
         EXPECT_EQ(c.m_uTicks, 40);
       })},
      {"luminance past full", maker<SpotLightController>(), u8(255),
       checkAs<SpotLightController>([](auto& c) { EXPECT_EQ(c.m_uLuminance, 100); })},
      {"gear past the last", maker<ElectricMotor>(), u8(200),
       checkAs<ElectricMotor>([](auto& c) { EXPECT_EQ(c.m_uGear, 3); })},
      {"piston range and speed past the piston", maker<PistonController>(),
       [](BitStream& s) {
         // The range of 250 ends at 5, and the speed level of 9 at the last of three, index 2.
         s.Write(uint8_t(250));
         s.Write(uint8_t(9));
       },
       checkAs<PistonController>([](auto& c) {
         EXPECT_EQ(c.m_uRange, 5); // length 6
         EXPECT_EQ(c.m_uSpeedLevel, 2);
       })},
      {"stiffness past the last level", maker<SpringController>(), u8(200),
       checkAs<SpringController>([](auto& c) { EXPECT_EQ(c.m_uStiffnessLevel, 3); })},
      {"thrust past the last level", maker<ThrusterController>(), u8(200),
       checkAs<ThrusterController>([](auto& c) { EXPECT_EQ(c.m_uLevel, 2); })},
      {"survival thrust past its seven levels", maker<SurvivalThrusterController>(),
       [](BitStream& s) {
         // A level from 0 to 6 is what remains of the 9. The clear bit behind it is the upgrade
         // bit, so the record is whole without asking for an upgrade.
         s.Write(uint8_t(9));
         s.Write0();
       },
       checkAs<SurvivalThrusterController>([](auto& c) { EXPECT_EQ(c.m_uLevel, 6); })},
      {"sensor range 0", maker<SensorController>(),
       [](BitStream& s) {
         // The first of five bits announces the range, and the range byte follows them all. Zero
         // is raised to 1, the smallest range.
         s.Write1();
         for (int i = 0; i < 4; ++i)
           s.Write0();
         s.Write(uint8_t(0));
       },
       checkAs<SensorController>([](auto& c) { EXPECT_EQ(c.m_uRange, 1); })},
      {"sensor range 255 is a range", maker<SensorController>(),
       [](BitStream& s) {
         // The highest byte is taken as it is, so it must not be read as a mark for "unchanged".
         s.Write1();
         for (int i = 0; i < 4; ++i)
           s.Write0();
         s.Write(uint8_t(255));
       },
       checkAs<SensorController>([](auto& c) { EXPECT_EQ(c.m_uRange, 255); })},
      {"horn pitch above the top", maker<HornController>(),
       [](BitStream& s) {
         // The leading bit says that a pitch follows. Any real number is brought into 0 to 1; one
         // that is not a number is refused, as the refusal rows show.
         s.Write1();
         s.Write(7.5f);
       },
       checkAs<HornController>([](auto& c) { EXPECT_FLOAT_EQ(c.m_fPitch, 1.0f); })},
      {"horn pitch below the bottom", maker<HornController>(),
       [](BitStream& s) {
         s.Write1();
         s.Write(-3.0f);
       },
       checkAs<HornController>([](auto& c) { EXPECT_FLOAT_EQ(c.m_fPitch, 0.0f); })},
      {"tone volume past full", maker<ToneController>(),
       [](BitStream& s) {
         // Two clear bits for the settings that are not sent, then the one for the volume.
         s.Write0();
         s.Write0();
         s.Write1();
         s.Write(uint8_t(250));
       },
       checkAs<ToneController>([](auto& c) { EXPECT_EQ(c.m_uVolume, 100); })},
      {"effect name ends at its first zero byte", maker<ParticlePreviewController>(),
       [](BitStream& s) { s.WriteString(std::string("smoke\0junk", 10)); },
       checkAs<ParticlePreviewController>([](auto& c) { EXPECT_EQ(c.m_strActiveEffect, "smoke"); })},
      {"effect name longer than a name", maker<ParticlePreviewController>(),
       [](BitStream& s) { s.WriteString(std::string(400, 'x')); },
       checkAs<ParticlePreviewController>(
           [](auto& c) { EXPECT_EQ(c.m_strActiveEffect, std::string(255, 'x')); })},
      {"sequence play mode, frame time 0 and a row of an id it is not linked to", maker<SequenceController>(),
       [](BitStream& s) {
         SequenceSettings settings;
         settings.uPlayMode = 9;
         settings.fTimePerFrame = 0.0f;
         // Bearing 12345 was never linked, so its row is dropped, while the row for the linked
         // piston in the same record is kept.
         settings.mapBearingRows[12345] = {10};
         settings.mapPistonRows[kLinkedPiston] = {2};
         settings.write(s);
       },
       checkAs<SequenceController>([](auto& c) {
         EXPECT_EQ(c.m_uPlayMode, SequenceController::kMaxPlayMode);
         EXPECT_FLOAT_EQ(c.m_fTimePerFrame, SequenceController::kMinTimePerFrame);
         EXPECT_EQ(c.m_settings.mapBearingRows.count(12345), 0u);
         EXPECT_EQ(c.m_settings.mapPistonRows.at(kLinkedPiston), std::vector<int32_t>{2});
       })},
      {"sequence frame time not a number", maker<SequenceController>(),
       [](BitStream& s) {
         SequenceSettings settings;
         // NaN compares false with everything, so a plain lower bound might let it through. The
         // expected result is a frame time of 1.
         settings.fTimePerFrame = std::numeric_limits<float>::quiet_NaN();
         settings.write(s);
       },
       checkAs<SequenceController>([](auto& c) { EXPECT_FLOAT_EQ(c.m_fTimePerFrame, 1.0f); })},
      {"sequence row longer than its frames", maker<SequenceController>(),
       [](BitStream& s) {
         SequenceSettings settings;
         // Forty steps of 1 degree. The row is cut to the frames an entry has, so the angle ends
         // at 11 and not at 40.
         settings.mapBearingRows[kLinkedBearing] = std::vector<int32_t>(40, 1);
         settings.write(s);
       },
       checkAs<SequenceController>([](auto& c) {
         EXPECT_EQ(c.m_iFrameCount, SequenceJointEntry::kFrameCount);
         EXPECT_EQ(c.m_mapJointEntries.at(kLinkedBearing).iEndAngle, 11);
       })},
  };
  return cases;
}

TEST_F(SettingsHost, ValuesBeyondWhatThePartCanUseAreBounded) {
  for (const Edge& c : edges()) {
    SCOPED_TRACE(c.szName);
    std::shared_ptr<ControllerBase> pHost = c.make(kController);
    linkSequence(*pHost);
    place(pHost);
    const int32_t iRevision = pHost->getRevision();
    sendBody(kA, c.body);
    c.check(*pHost);
    // A bounded value is still a change, and the revision has to tell the peers about it.
    EXPECT_GT(pHost->getRevision(), iRevision);
    m_pCreations->removeController(kController);
  }
}

// ---- refusals: nothing of the controller changes ----

struct Refusal {
  const char* szName;
  uint64_t uSender;
  uint32_t uShape; // hosting the controller
  uint32_t uSentId;
  std::function<std::shared_ptr<ControllerBase>(uint32_t)> make;
  std::function<void(BitStream&)> body;
  // Text of a log line the refusal writes naming the sender, or empty.
  const char* szLine;
};

// An empty body is a complete record for a switch, which flips on each message. For a gate the
// same body is a record cut short.
void toggleBody(BitStream&) {}
// Both bits announce a value, but one value follows.
void timerCut(BitStream& s) {
  s.Write1();
  s.Write1();
  s.Write(uint8_t(3)); // the ticks are missing
}

// A scripted part with a gyro and no use callback, and a target a client points it at.
std::shared_ptr<ControllerBase> scriptedGyro(uint32_t uId) {
  // An empty gyro object in the definition is enough to give the part its gyro component.
  auto p = makeController<ScriptController>(uId);
  Json::Value definition;
  definition["gyro"] = Json::Value(Json::objectValue);
  EXPECT_TRUE(p->loadDefinition(definition));
  EXPECT_NE(p->getGyroComponent(), nullptr);
  return p;
}
void gyroTarget(BitStream& s) {
  // A second controller of the same make plays the client's side, so the record has the layout
  // that the host's controller expects.
  auto pClient = std::static_pointer_cast<ScriptController>(scriptedGyro(kController));
  pClient->getGyroComponent()->m_vClientTarget = btVector3(0.0f, 1.0f, 0.0f);
  pClient->writeSettings(s);
}

// The rows fall into two groups: senders who may not change the part, and records that cannot be
// read to their end. Both must leave the same picture, no change and no new revision, and differ
// in the log line.
const std::vector<Refusal>& refusals() {
  static const std::vector<Refusal> cases = {
      {"controller in another world", kA, kElsewhereShape, kController, maker<LeverController>(), toggleBody,
       "outside its world"},
      {"unknown id", kA, kFreeShape, 4321, maker<LeverController>(), toggleBody, ""},
      {"part its creation does not let players use", kA, kNoUseShape, kController, maker<LogicController>(),
       [](BitStream& s) {
         // A valid change of mode is sent, so it can be nothing but the restriction that stops it.
         LogicController client(kController);
         client.setPendingMode(3);
         client.writeSettings(s);
       },
       "does not let players use"},
      {"scripted gyro its creation does not let players use", kA, kNoUseShape, kController, scriptedGyro,
       gyroTarget, "does not let players use"},
      {"sender without a client entry", kStranger, kFreeShape, kController, maker<LeverController>(),
       toggleBody, "unknown client"},
      {"timer record cut short", kA, kFreeShape, kController, maker<TimerController>(), timerCut,
       "cut short"},
      {"gate record empty", kA, kFreeShape, kController, maker<LogicController>(), toggleBody, "cut short"},
      {"piston record of one byte", kA, kFreeShape, kController, maker<PistonController>(),
       [](BitStream& s) { s.Write(uint8_t(2)); }, "cut short"},
      {"sensor colour cut short", kA, kFreeShape, kController, maker<SensorController>(),
       [](BitStream& s) {
         // The range is complete and the colour is not. The range must not be applied either, or
         // the record would count in part.
         s.Write1(); // range
         s.Write0();
         s.Write0();
         s.Write0();
         s.Write1(); // colour
         s.Write(uint8_t(4));
         s.Write(uint16_t(0xFFFF)); // half a colour
       },
       "cut short"},
      {"horn pitch not a number", kA, kFreeShape, kController, maker<HornController>(),
       [](BitStream& s) {
         // Not a number cannot be bounded, so the record is refused and logged in the same words
         // as a short one.
         s.Write1();
         s.Write(std::numeric_limits<float>::quiet_NaN());
       },
       "cut short"},
      {"effect name longer than the message", kA, kFreeShape, kController, maker<ParticlePreviewController>(),
       [](BitStream& s) {
         // The length promises 200 characters and one follows.
         s.Write(uint16_t(200));
         s.Write(uint8_t('a'));
       },
       "cut short"},
      {"sequence rows cut short", kA, kFreeShape, kController, maker<SequenceController>(),
       [](BitStream& s) {
         // Play mode and frame time are whole and valid; the row announces three values and holds
         // one. Applying the first two would already break the rule that a record counts whole or
         // not at all.
         s.Write(uint8_t(2));
         s.Write(2.0f);
         s.Write(uint8_t(1)); // one bearing row
         s.Write(uint8_t(0));
         s.Write(int32_t(kLinkedBearing));
         s.Write(uint8_t(3)); // of three values, one sent
         s.Write(int32_t(90));
       },
       "cut short"},
      {"survival piston without its upgrade bit", kA, kFreeShape, kController,
       maker<SurvivalPistonController>(),
       [](BitStream& s) {
         // Exactly two bytes: the upgrade bit is missing.
         s.Write(uint8_t(2));
         s.Write(uint8_t(1));
       },
       "cut short"},
  };
  return cases;
}

// The controller is compared with a snapshot taken just before the message. The row with an
// unknown id has a controller placed as well, to show that the message did not reach it by
// accident.
TEST_F(SettingsHost, RefusedSettingsLeaveTheControllerAndItsRevisionAsTheyWere) {
  for (const Refusal& c : refusals()) {
    SCOPED_TRACE(c.szName);
    std::shared_ptr<ControllerBase> pHost = c.make(kController);
    linkSequence(*pHost);
    place(pHost, c.uShape);
    const Bytes before = recordOf(*pHost);
    const int32_t iRevision = pHost->getRevision();
    // The log is emptied for each case because the lines are counted exactly.
    m_console.clear();
    sendBody(c.uSender, c.body, c.uSentId);
    EXPECT_EQ(recordOf(*pHost), before);
    EXPECT_EQ(pHost->getRevision(), iRevision);
    if (*c.szLine) {
      EXPECT_EQ(m_console.count(c.szLine), 1);
      if (c.uSender != kStranger) {
        // The text starts at the second letter so that both "Client" and "client" match. The line
        // must name the sender, except for the stranger, who is exempt from this check.
        EXPECT_EQ(m_console.count("lient " + std::to_string(c.uSender)), 1);
      }
    }
    // Nobody hears of a refusal.
    EXPECT_TRUE(drain(kA).empty());
    EXPECT_TRUE(drain(kB).empty());
    m_pCreations->removeController(kController);
  }
}

TEST_F(SettingsHost, AControllerOnItsWayOutTakesNoSettings) {
  auto pLever = makeController<LeverController>(kController);
  place(pLever);
  // Marked for destruction but still registered, so the message does find the controller and has
  // to be turned away by the mark.
  pLever->setWantsDestroy();
  sendBody(kA, toggleBody);
  EXPECT_FALSE(pLever->isActive());
}

TEST_F(SettingsHost, AClientWithoutACharacterChangesNoPart) {
  // The client stays connected and loses just its character, and with it the world in which it
  // could reach a part.
  m_pCharacters->removeCharacter(kCharacterA);
  auto pLever = makeController<LeverController>(kController);
  place(pLever);
  const int32_t iRevision = pLever->getRevision();
  sendBody(kA, toggleBody);
  EXPECT_FALSE(pLever->isActive());
  EXPECT_EQ(pLever->getRevision(), iRevision);
}

// ---- seats: each client sits down and gets up only itself ----

TEST_F(SettingsHost, ASeatTakesOnlyTheSendersOwnCharacter) {
  // The same request, a character's id, both seats and unseats: it sits the character down on a
  // free seat and gets it up from its own. That makes it necessary to check whose character is
  // named.
  auto pSeat = makeController<SeatController>(kController);
  place(pSeat);
  auto request = [](int32_t iCharacter) { return [iCharacter](BitStream& s) { s.Write(iCharacter); }; };
  const int32_t iEmpty = pSeat->getRevision();

  sendBody(kA, request(kCharacterB)); // A asks to seat B's character
  EXPECT_EQ(pSeat->getSeatedCharacterId(), -1);
  EXPECT_EQ(pSeat->getRevision(), iEmpty);

  sendBody(kA, request(kCharacterA));
  EXPECT_EQ(pSeat->getSeatedCharacterId(), kCharacterA);
  std::shared_ptr<Character> pA = m_pCharacters->getCharacter(kCharacterA);
  EXPECT_TRUE(pA->isSeated());
  // Seat and character refer to each other, so both sides are checked on sitting down and on
  // getting up.
  EXPECT_EQ(pA->getLockingInteractable(), pSeat);
  const int32_t iSeated = pSeat->getRevision();

  sendBody(kB, request(kCharacterB)); // the seat is taken
  sendBody(kB, request(kCharacterA)); // and B cannot get A up
  EXPECT_EQ(pSeat->getSeatedCharacterId(), kCharacterA);
  // Neither of B's messages may count as a change, although both were complete records.
  EXPECT_EQ(pSeat->getRevision(), iSeated);

  sendBody(kA, request(kCharacterA)); // A gets up
  EXPECT_EQ(pSeat->getSeatedCharacterId(), -1);
  EXPECT_FALSE(pA->isSeated());
  EXPECT_FALSE(pA->getLockingInteractable());
}

TEST_F(SettingsHost, ACharacterInOneSeatCannotTakeASecond) {
  auto pFirst = makeController<SeatController>(kController);
  place(pFirst);
  auto pSecond = makeController<SeatController>(kController + 1);
  // Both seats stand on the same shape, so distance or world cannot be what refuses the second.
  place(pSecond);
  auto request = [](BitStream& s) { s.Write(int32_t(kCharacterA)); };
  const int32_t iEmpty = pSecond->getRevision();
  // The second seat is free. It is refused because the character is already locked to the first.
  sendBody(kA, request, kController);
  sendBody(kA, request, kController + 1);
  EXPECT_EQ(pFirst->getSeatedCharacterId(), kCharacterA);
  EXPECT_EQ(pSecond->getSeatedCharacterId(), -1);
  EXPECT_EQ(pSecond->getRevision(), iEmpty);
}

// Two ways for a seat and its user to lose each other: the character goes and the seat remembers
// it, or the seat goes and the character remembers that. Neither may keep the one that is left
// from being used.
TEST_F(SettingsHost, ASeatWhoseUserIsGoneIsFreeAgain) {
  auto request = [](int32_t iCharacter) { return [iCharacter](BitStream& s) { s.Write(iCharacter); }; };
  auto pSeat = makeController<SeatController>(kController);
  place(pSeat);
  sendBody(kA, request(kCharacterA));
  ASSERT_EQ(pSeat->getSeatedCharacterId(), kCharacterA);
  m_pCharacters->removeCharacter(kCharacterA); // A's character is gone (A left)
  // The seat still holds A's id at this point, but no such character exists any more.
  sendBody(kB, request(kCharacterB));
  EXPECT_EQ(pSeat->getSeatedCharacterId(), kCharacterB);

  // A seat taken away under its user does not keep that character from sitting elsewhere.
  m_pCreations->removeController(kController);
  // The test's own reference is dropped too, so that it does not keep the removed seat alive.
  pSeat.reset();
  auto pOther = makeController<SeatController>(kController + 1);
  place(pOther);
  sendBody(kB, request(kCharacterB), kController + 1);
  EXPECT_EQ(pOther->getSeatedCharacterId(), kCharacterB);
}

TEST_F(SettingsHost, OnlyTheSeatedDriverSteers) {
  auto pDriver = makeController<SteeringController>(kController);
  place(pDriver);
  // The key byte carries the steering flags, and its top bit says that a seat request, a
  // character's id, follows.
  auto keys = [](uint8_t uFlags, int32_t iSeatRequest) {
    return [=](BitStream& s) {
      s.Write(uint8_t(uFlags | (iSeatRequest > 0 ? 0x80 : 0)));
      if (iSeatRequest > 0) s.Write(iSeatRequest);
    };
  };
  sendBody(kB, keys(4, 0)); // nobody sits: no keys are in force
  EXPECT_EQ(pDriver->m_steering.m_uSteeringFlags, 0);
  // Sitting down comes first within the record, so the keys sent with it already count.
  sendBody(kA, keys(4, kCharacterA));
  EXPECT_EQ(pDriver->m_steering.m_uSteeringFlags, 4);
  sendBody(kB, keys(8, 0)); // a passer-by's keys
  EXPECT_EQ(pDriver->m_steering.m_uSteeringFlags, 4);
  // The driver's later messages need no seat request, and the new flags replace the old ones: 1,
  // not 4 | 1.
  sendBody(kA, keys(1, 0));
  EXPECT_EQ(pDriver->m_steering.m_uSteeringFlags, 1);
}

TEST_F(SettingsHost, JointSettingsOfADriversSeatAreReadPastWhole) {
  auto pDriver = makeController<SteeringController>(kController);
  place(pDriver);
  sendBody(kA, [](BitStream& s) {
    // The top bit announces the seat request and 0x40 the joint entries in front of it, leaving 2
    // as the steering flags.
    s.Write(uint8_t(0x80 | 0x40 | 2));
    s.Write(uint8_t(2)); // two joint entries
    s.Write(uint32_t(77));
    // Three bits set, and two floats and a single bit follow. The second entry has none set and
    // nothing follows it. If either were read with a wrong length, the seat request would start at
    // the wrong bit and name another character.
    s.Write(uint8_t(1 | 8 | 16));
    s.Write(1.0f);
    s.Write(2.0f);
    s.Write1();
    s.Write(uint32_t(78));
    s.Write(uint8_t(0));
    s.Write(int32_t(kCharacterA)); // the seat request after them
  });
  EXPECT_EQ(pDriver->getSeatedCharacterId(), kCharacterA);
  EXPECT_EQ(pDriver->m_steering.m_uSteeringFlags, 2);
  EXPECT_EQ(m_console.count("Dropped"), 0);
}

// ---- use restrictions ----

// A switch and a button stay usable on a creation that forbids use; a scripted part that has no
// use callback still takes its gyro's target (its seat and steering go the same way).
TEST_F(SettingsHost, SwitchesButtonsAndScriptedPartsWithoutAUseCallbackTakeTheirSettings) {
  // The two shapes differ in whether their body forbids use, and the outcome has to be the same on
  // both.
  for (const uint32_t uShape : {kFreeShape, kNoUseShape}) {
    SCOPED_TRACE(uShape);
    auto pLever = makeController<LeverController>(kController);
    place(pLever, uShape);
    EXPECT_TRUE(pLever->canInteract(nullptr));
    sendBody(kA, toggleBody);
    EXPECT_TRUE(pLever->isActive());
    m_pCreations->removeController(kController);

    auto pButton = makeController<ButtonController>(kController);
    place(pButton, uShape);
    EXPECT_TRUE(pButton->canInteract(nullptr));
    // A clear bit is the press; a set one is the release.
    sendBody(kA, [](BitStream& s) { s.WriteBool(false); });
    EXPECT_TRUE(pButton->isActive());
    m_pCreations->removeController(kController);
  }
  std::shared_ptr<ControllerBase> pGyro = scriptedGyro(kController);
  place(pGyro);
  // This part stands on the free shape. Not being usable must not be confused with a restriction:
  // the same record is refused on the shape that forbids use, as the refusal rows show.
  EXPECT_FALSE(pGyro->canInteract(nullptr)) << "the class has no use callback";
  sendBody(kA, gyroTarget);
  EXPECT_FLOAT_EQ(pGyro->getGyroComponent()->m_vServerTarget.y(), 1.0f) << m_console.all();
  EXPECT_EQ(m_console.count("does not let players use"), 0);
}

// ---- a few kinds that change on every message ----

TEST_F(SettingsHost, AButtonGoesUpOnReleaseAndOnASecondPress) {
  auto pButton = makeController<ButtonController>(kController);
  place(pButton);
  // True means release and false means press. A press on a button that is down lets it go, so a
  // release that got lost does not leave it stuck.
  auto bit = [](bool b) { return [b](BitStream& s) { s.WriteBool(b); }; };
  const int32_t iUp = pButton->getRevision();
  sendBody(kA, bit(true)); // a release of a button that is up
  EXPECT_FALSE(pButton->isActive());
  EXPECT_EQ(pButton->getRevision(), iUp);
  sendBody(kA, bit(false));
  EXPECT_TRUE(pButton->isActive());
  sendBody(kA, bit(false));
  EXPECT_FALSE(pButton->isActive());
  // Down again, and this time a proper release follows.
  sendBody(kA, bit(false));
  sendBody(kA, bit(true));
  EXPECT_FALSE(pButton->isActive());
}

TEST_F(SettingsHost, ANewTimerDelayEmptiesTheLineAndTurnsItOff) {
  auto pTimer = makeController<TimerController>(kController);
  place(pTimer);
  // Eight bits of the delay line are filled and the timer switched on, so that there is something
  // to lose.
  for (uint32_t i = 24; i < 32; ++i)
    pTimer->setLineBit(i);
  pTimer->assignActive(true);
  // The first bit announces the seconds and the second says that no ticks follow.
  auto delay = [](uint8_t uSeconds) {
    return [uSeconds](BitStream& s) {
      s.Write1();
      s.Write0();
      s.Write(uSeconds);
    };
  };
  // A fresh timer already has 0 seconds. Sending that again must not wipe signals that are still
  // on their way through the line.
  sendBody(kA, delay(0)); // the same delay: the line stays
  EXPECT_TRUE(pTimer->anyLineBit(24, 8));
  EXPECT_TRUE(pTimer->isActive());
  sendBody(kA, delay(2));
  EXPECT_TRUE(pTimer->isLineEmpty());
  EXPECT_FALSE(pTimer->isActive());
  // Besides the state itself the change has to be marked.
  EXPECT_TRUE(pTimer->m_bActiveChanged);
}

TEST_F(SettingsHost, AnUnchangedGateModeCountsNoRevision) {
  auto pGate = makeController<LogicController>(kController);
  place(pGate);
  const int32_t iRevision = pGate->getRevision();
  // Mode 0 is the one a new gate has, so this record is read in full and changes nothing.
  sendBody(kA, [](BitStream& s) { s.Write(uint8_t(0)); });
  EXPECT_EQ(pGate->getRevision(), iRevision);
  sendBody(kA, [](BitStream& s) { s.Write(uint8_t(4)); });
  EXPECT_EQ(pGate->m_uMode, 4);
  EXPECT_TRUE(pGate->m_bVisualsChanged);
  // Exactly one step, so a single change is not counted twice.
  EXPECT_EQ(pGate->getRevision(), iRevision + 1);
}

TEST_F(SettingsHost, ACameraSeatTakesNoSettings) {
  auto pCamera = makeController<CameraController>(kController);
  place(pCamera);
  const int32_t iRevision = pCamera->getRevision();
  // The body would be a good request to a plain seat from the very client that owns the character.
  sendBody(kA, [](BitStream& s) { s.Write(int32_t(kCharacterA)); });
  EXPECT_EQ(pCamera->getSeatedCharacterId(), -1);
  EXPECT_EQ(pCamera->getRevision(), iRevision);
}

// ---- upgrades of the survival parts on joints ----

const Uuid kMaterial = Uuid::fromString("5530e6a0-4748-4926-b134-50ca9ecb9dcf");
const Uuid kPistonLevel1 = Uuid::fromString("8c741785-5eae-4c48-9f99-d62bf522a83f");
const Uuid kPistonLevel2 = Uuid::fromString("31f14f52-f4d8-4b9f-9d6e-7412497c9284");
const Uuid kPistonLevel5 = Uuid::fromString("2f004fdf-bfb0-46f3-a7ac-7711100bee0c");
const Uuid kSpringBLevel4 = Uuid::fromString("4c3f6a7c-45c6-4ed8-bf13-c247c3db6b81");
const Uuid kSpringBLevel5 = Uuid::fromString("73f838db-783e-4a41-bc0f-9008967780f3");
const Uuid kOtherItem = Uuid::fromString("d0000000-0000-4000-8000-0000000000aa");
constexpr uint32_t kJoint = 90;

// Adds parts hosted by a joint, an inventory with the upgrade material, and a game that charges
// for upgrades. An upgrade replaces the id of the host, joint or shape, so the tests look at the
// host's id and at what was paid.
struct UpgradeHost : SettingsHost {
  std::shared_ptr<Joint> pJoint;

  // The part on a joint of the free body, A's inventory holding the material and another item.
  template <typename T> std::shared_ptr<T> placeOnJoint(const Uuid& part, uint16_t uMaterial) {
    // A piston joint hosts the spring controllers as well, since the id decides the level. The
    // joint starts on body 50, which stands in A's world and forbids nothing.
    pJoint = std::make_shared<PistonJoint>(kJoint, part, 0x112233FFu);
    NetObj::setSelf(pJoint);
    pJoint->setBodyA(m_pCreations->getBody(50));
    pJoint->setChildShapeA(kFreeShape);
    m_pCreations->addJoint(pJoint);
    auto p = makeController<T>(kController);
    // The host is a joint, so the type and the id are what lead from the controller to it; no host
    // shape is set.
    p->m_uHostType = ControllerHost::Joint;
    p->m_uHostId = kJoint;
    EXPECT_TRUE(m_pCreations->addController(kController, p));
    Container* pInventory = m_pContainers->getContainer(kInventoryA);
    pInventory->setSlot(0, ContainerSlot{kMaterial, uMaterial});
    // Five of something else, to show that a payment takes the material and leaves the rest.
    pInventory->setSlot(1, ContainerSlot{kOtherItem, 5});
    m_pGameScript->m_gameClass.bEnableUpgrade = 1;
    return p;
  }
  int64_t material() { return m_pContainers->getContainer(kInventoryA)->count(kMaterial); }
  int64_t otherItems() { return m_pContainers->getContainer(kInventoryA)->count(kOtherItem); }
  // The base settings left as they are, and the upgrade bit set.
  void askForUpgrade(bool bPiston) {
    sendBody(kA, [bPiston](BitStream& s) {
      // A piston's record has two settings bytes before the bit, a spring's one. One byte too many
      // or too few would shift the upgrade bit.
      s.Write(uint8_t(255));
      if (bPiston) s.Write(uint8_t(255));
      s.Write1();
    });
  }
};

TEST_F(UpgradeHost, APaidUpgradeMakesThePistonTheNextLevelsPart) {
  // Created before the upgrade, so that the effect it plays is collected here.
  EffectManager effects;
  auto pPiston = placeOnJoint<SurvivalPistonController>(kPistonLevel1, 3);
  const int32_t iRevision = pPiston->getRevision();
  askForUpgrade(true);
  EXPECT_EQ(pJoint->getUuid(), kPistonLevel2);
  // The step from level 1 costs 2: 3 - 2 = 1.
  EXPECT_EQ(material(), 1);
  EXPECT_EQ(otherItems(), 5);
  // The new level's force and speed list are in force at once, with no reload of the controller.
  EXPECT_FLOAT_EQ(pPiston->m_fForce, 100000.0f);
  EXPECT_EQ(pPiston->m_vecSpeedLevels.size(), 10u);
  EXPECT_EQ(std::static_pointer_cast<PistonJoint>(pJoint)->getEffectName(), "Piston - Level 2");
  ASSERT_EQ(effects.getHostedEffects().size(), 1u);
  EXPECT_EQ(effects.getHostedEffects()[0].uNameHash, hashEffectName("Part - Upgrade"));
  EXPECT_EQ(effects.getHostedEffects()[0].iHostId, int32_t(kController));
  EXPECT_GT(pPiston->getRevision(), iRevision);
  EXPECT_FALSE(m_pContainers->isTransactionOpen());
}

TEST_F(UpgradeHost, ASuspensionUpgradeCostsItsLevelsPrice) {
  // This step costs 8, so exactly what is held is enough.
  placeOnJoint<SurvivalSpringController>(kSpringBLevel4, 8);
  askForUpgrade(false);
  EXPECT_EQ(pJoint->getUuid(), kSpringBLevel5);
  EXPECT_EQ(material(), 0);
}

TEST_F(UpgradeHost, AnUpgradeThatCannotBePaidChangesNothing) {
  // One short of the price of 2. Part, force and material must all stay, as a payment made in part
  // would be a loss.
  auto pPiston = placeOnJoint<SurvivalPistonController>(kPistonLevel1, 1);
  const float fForce = pPiston->m_fForce;
  askForUpgrade(true);
  EXPECT_EQ(pJoint->getUuid(), kPistonLevel1);
  EXPECT_EQ(material(), 1);
  EXPECT_EQ(otherItems(), 5);
  EXPECT_FLOAT_EQ(pPiston->m_fForce, fForce);
  EXPECT_EQ(m_console.count("Can't afford upgrade!"), 1);
}

TEST_F(UpgradeHost, TheLastLevelAndAPartOfNoLevelAreNotUpgraded) {
  // The item's id belongs to no level at all, while the other is the last of its row. In both
  // cases there is no next part, and the 10 held must not be touched.
  for (const Uuid& part : {kPistonLevel5, kOtherItem}) {
    SCOPED_TRACE(part.toString());
    placeOnJoint<SurvivalPistonController>(part, 10);
    askForUpgrade(true);
    EXPECT_EQ(pJoint->getUuid(), part);
    EXPECT_EQ(material(), 10);
    // Both ids are used again in the next round, so controller and joint are removed.
    m_pCreations->removeController(kController);
    m_pCreations->removeJoint(kJoint);
  }
}

TEST_F(UpgradeHost, WithoutPaymentTheUpgradeIsFree) {
  placeOnJoint<SurvivalPistonController>(kPistonLevel1, 3);
  // Set after placeOnJoint, which switches payment on.
  m_pGameScript->m_gameClass.bEnableUpgrade = 0;
  askForUpgrade(true);
  EXPECT_EQ(pJoint->getUuid(), kPistonLevel2);
  EXPECT_EQ(material(), 3);
}

TEST_F(UpgradeHost, AnUpgradeRecordCutShortSpendsNothing) {
  auto pPiston = placeOnJoint<SurvivalPistonController>(kPistonLevel1, 3);
  const int32_t iRevision = pPiston->getRevision();
  sendBody(kA, [](BitStream& s) { s.Write(uint8_t(3)); }); // the speed byte and the bit are missing
  EXPECT_EQ(pJoint->getUuid(), kPistonLevel1);
  EXPECT_EQ(material(), 3);
  EXPECT_EQ(pPiston->getRevision(), iRevision);
  EXPECT_EQ(m_console.count("cut short"), 1);
}

// The parts that sit on a shape: the shape becomes the next level's part.
struct ShapeUpgrade {
  const char* szName;
  std::function<std::shared_ptr<ControllerBase>(uint32_t)> make;
  const char* szPart;
  const char* szNext; // empty: no upgrade
  uint16_t uMaterial;
  int64_t iMaterialAfter;
  std::function<void(BitStream&)> body; // the base settings, before the upgrade bit
};

// The sensor's five announcing bits, all clear: no setting changes and no value follows. The
// upgrade bit comes sixth.
void noSensorSettings(BitStream& s) {
  for (int i = 0; i < 5; ++i)
    s.Write0();
}
void noSequenceRows(BitStream& s) { SequenceSettings().write(s); }
void sameLevel(BitStream& s) { s.Write(uint8_t(0)); }

TEST_F(UpgradeHost, ShapePartsUpgradeToTheNextLevelsPartWhenPaid) {
  // Prices as the numbers give them: sensor 3 - 0 = 3, sequence 4 - 1 = 3, thruster 12 - 2 = 10.
  // The refused cases cover too little material, the last level, and a part that belongs to
  // another kind of controller.
  const std::vector<ShapeUpgrade> cases = {
      {"sensor level 4 for 3", maker<SurvivalSensorController>(), "de018bc6-1db5-492c-bfec-045e63f9d64b",
       "20dcd41c-0a11-4668-9b00-97f278ce21af", 3, 0, noSensorSettings},
      {"sequence level 2 for 3", maker<SurvivalSequenceController>(), "1872d83a-d1a1-4cb7-ad46-9e4468d2548c",
       "6bb84152-c4d7-4644-bc37-a3becd79298d", 4, 1, noSequenceRows},
      {"sequence level 2 short of 3", maker<SurvivalSequenceController>(),
       "1872d83a-d1a1-4cb7-ad46-9e4468d2548c", "", 2, 2, noSequenceRows},
      {"thruster level 1 for 10", maker<SurvivalThrusterController>(), "df8528ed-15ad-4a39-a33a-698880684001",
       "9fc793b2-250b-40ab-bcb3-97cf97c7b481", 12, 2, sameLevel},
      {"thruster at the last level", maker<SurvivalThrusterController>(),
       "a736ffdf-22c1-40f2-8e40-988cab7c0559", "", 12, 12, sameLevel},
      {"a sensor's table does not upgrade a thruster's part", maker<SurvivalSensorController>(),
       "df8528ed-15ad-4a39-a33a-698880684001", "", 12, 12, noSensorSettings},
  };
  uint32_t uShape = 70;
  for (const ShapeUpgrade& c : cases) {
    SCOPED_TRACE(c.szName);
    const Uuid part = Uuid::fromString(c.szPart);
    // The part needs a definition before a shape of it can be added.
    define(part, ShapeFlag::BoxCollision, 0x112233FFu);
    // Each case gets a shape id of its own, from 71 up, because a shape that was upgraded has
    // become another part.
    std::shared_ptr<ChildShape> pShape =
        addChildShape(m_pCreations->getBody(50), ++uShape, part, Vec3i(0, 0, 2), Vec3i(1, 1, 1), 0x112233FFu);
    std::shared_ptr<ControllerBase> pController = c.make(kController);
    place(pController, uShape);
    m_pContainers->getContainer(kInventoryA)->setSlot(0, ContainerSlot{kMaterial, c.uMaterial});
    m_pGameScript->m_gameClass.bEnableUpgrade = 1;
    const int32_t iShapeRevision = pShape->getRevision();
    // Settings and upgrade bit travel in one record, the settings first.
    sendBody(kA, [&](BitStream& s) {
      c.body(s);
      s.Write1();
    });
    EXPECT_EQ(material(), c.iMaterialAfter);
    EXPECT_EQ(pShape->getUuid(), *c.szNext ? Uuid::fromString(c.szNext) : part);
    if (*c.szNext) {
      EXPECT_GT(pShape->getRevision(), iShapeRevision) << "the new part must reach the peers";
    }
    EXPECT_FALSE(m_pContainers->isTransactionOpen());
    m_pCreations->removeController(kController);
  }
}

// A paid sensor upgrade switches the controller to the next row (the range set stays) and plays
// "Part - Upgrade" on the part; short of material nothing changes.
TEST_F(UpgradeHost, ASensorUpgradeTakesTheNextLevelsRow) {
  EffectManager effects;
  const Uuid level1 = Uuid::fromString("1d4793af-cb66-4628-804a-9d7404712643");
  // The same sensor is tried with the price of 1 in hand and then with nothing, on shapes 91 and
  // 90.
  for (uint16_t uMaterial : {uint16_t(1), uint16_t(0)}) {
    SCOPED_TRACE(uMaterial);
    define(level1, ShapeFlag::BoxCollision, 0x112233FFu);
    const uint32_t uShape = 90 + uMaterial;
    std::shared_ptr<ChildShape> pShape =
        addChildShape(m_pCreations->getBody(50), uShape, level1, Vec3i(0, 0, 2), Vec3i(1, 1, 1), 0x112233FFu);
    auto pSensor = makeController<SurvivalSensorController>(kController);
    place(pSensor, uShape);
    // Loaded after it has been placed: this kind takes its level from the part that hosts it, so
    // makeController left the step out.
    ASSERT_TRUE(pSensor->loadDefinition(Json::Value()));
    // A range of 3 fits the limit of both levels, 4 and 8, so a change of it could not be excused
    // by bounding.
    pSensor->m_uRange = 3;
    m_pContainers->getContainer(kInventoryA)->setSlot(0, ContainerSlot{kMaterial, uMaterial});
    m_pGameScript->m_gameClass.bEnableUpgrade = 1;
    sendBody(kA, [](BitStream& s) {
      noSensorSettings(s);
      s.Write1();
    });
    const bool bPaid = uMaterial == 1;
    EXPECT_EQ(pSensor->getRangeLimit(), bPaid ? 8u : 4u);
    EXPECT_EQ(pSensor->m_uRange, 3);
    EXPECT_EQ(pSensor->m_strOnEffect, bPaid ? "Sensor on - Level 2" : "Sensor on - Level 1");
    // Taking the effects empties the list, so the unpaid round does not see the effect of the paid
    // one.
    const std::vector<HostedEffect> vecPlayed = effects.takeHostedEffects();
    ASSERT_EQ(vecPlayed.size(), bPaid ? 1u : 0u);
    if (bPaid) {
      EXPECT_EQ(vecPlayed[0].uNameHash, hashEffectName("Part - Upgrade"));
      EXPECT_EQ(vecPlayed[0].iHostId, int32_t(kController));
    }
    m_pCreations->removeController(kController);
  }
}

} // namespace

} // namespace interactable_settings_tests
