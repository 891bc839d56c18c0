// The sounds of the host's build and removal requests: each successful request queues what it
// plays, where and with which parameters, a refused one queues nothing, and the flush sends every
// queued sound once to every machine of the game.
#include "RequestTestWorld.h"
#include "body/BodyPhysicsProxy.h"
#include "body/Joint.h"
#include "core/MessageManager.h"
#include "effect/AudioManager.h"
#include "shape/MaterialIdManager.h"
#include "support/NetworkFakes.h"

#include <BulletCollision/CollisionShapes/btBoxShape.h>

#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace request_sound_tests {

namespace {

constexpr uint64_t kUser = 0x3300003;
constexpr uint16_t kWorld = 2;
constexpr int32_t kInventory = 300;
constexpr uint32_t kMetal = 7;
const Uuid kBlock = Uuid::fromString("e0000000-0000-4000-8000-000000000001");
const Uuid kBearing = Uuid::fromString("e0000000-0000-4000-8000-000000000003");

using Parameters = std::map<std::string, float>;

struct Heard {
  std::string sName;
  Vec3 position;
  Parameters parameters;
};

void expectHeard(const std::vector<Heard>& vecHeard, const std::vector<Heard>& vecExpected) {
  ASSERT_EQ(vecHeard.size(), vecExpected.size());
  for (size_t i = 0; i < vecHeard.size(); ++i) {
    SCOPED_TRACE(vecExpected[i].sName);
    EXPECT_EQ(vecHeard[i].sName, vecExpected[i].sName);
    for (int a = 0; a < 3; ++a)
      EXPECT_NEAR(vecHeard[i].position[a], vecExpected[i].position[a], 1e-4f);
    ASSERT_EQ(vecHeard[i].parameters.size(), vecExpected[i].parameters.size());
    for (const auto& [sKey, fValue] : vecExpected[i].parameters) {
      auto it = vecHeard[i].parameters.find(sKey);
      ASSERT_NE(it, vecHeard[i].parameters.end()) << sKey;
      EXPECT_FLOAT_EQ(it->second, fValue) << sKey;
    }
  }
}

// The landing sound of a metal block of the given cell count at density 500.
Heard landing(const Vec3& position, int iCells) {
  return {"Collision - Single",
          position,
          {{"Material", float(kMetal)},
           {"Size", 500.0f * float(iCells) / 64.0f * 1.3020834e-5f},
           {"Velocity_max_50", 4.0f},
           {"Phys_energy", 1.0f}}};
}

class RequestSoundTest : public RequestTestWorld {
protected:
  void SetUp() override {
    ShapeDefinition& block = define(kBlock, ShapeFlag::Block | ShapeFlag::BoxCollision, 0x112233FFu);
    block.m_physicsMaterial = "Metal";
    define(kBearing, ShapeFlag::Bearing | ShapeFlag::BoxCollision, 0x112233FFu);
    m_materials.m_mapMaterialIds["Metal"] = kMetal;
    m_pGameScript->m_gameClass.bEnableLimitedInventory = 1;
    m_pWorlds->addWorld(std::make_shared<World>(kWorld));
    addPlayer(1, kUser, 9, kWorld, kInventory);
    m_pInventory = m_pContainers->createContainer(kInventory, 4, 256);
    m_pInventory->setSlot(0, ContainerSlot{kBlock, 100});
    m_pInventory->setSlot(1, ContainerSlot{kBearing, 5});
    m_comm.addClient(kUser);
  }

  // A body of the world whose physics stands at the frame (rotation, then origin); without a frame
  // it has no physics proxy.
  std::shared_ptr<RigidBody> body(uint32_t uId, const btTransform* pFrame) {
    static btBoxShape s_shape(btVector3(0.5f, 0.5f, 0.5f));
    std::shared_ptr<RigidBody> pBody = makeRigidBody(uId, false);
    pBody->setWorldId(kWorld);
    std::shared_ptr<BodyPhysicsProxy> pProxy;
    if (pFrame) pProxy = std::make_shared<BodyPhysicsProxy>(kWorld, int32_t(uId), &s_shape, 0.0f, *pFrame, 0);
    m_pCreations->addBody(pBody, pProxy);
    return pBody;
  }

  CreateShapeRecord place(const Uuid& uuid, uint8_t uTargetType, uint32_t uTargetId, uint32_t uTargetShapeId,
                          const Vec3i& position, const Vec3i& size = Vec3i(1, 1, 1)) const {
    CreateShapeRecord r;
    r.uTargetType = uTargetType;
    r.uTargetId = uTargetId;
    r.uTargetShapeId = uTargetShapeId;
    r.shapeUuid = uuid;
    r.position = position;
    r.size = size;
    return r;
  }

  std::vector<Heard> queued() const {
    std::vector<Heard> vec;
    for (const auto& event : m_comm.getAudioEvents())
      vec.push_back({event.sEventName, event.position, event.mapParameters});
    return vec;
  }

  MaterialIdManager m_materials{""};
  Container* m_pInventory = nullptr;
};

// A quarter turn about z, standing at (10, 20, 30).
btTransform turnedFrame() {
  return btTransform(btQuaternion(btVector3(0, 0, 1), float(M_PI / 2)), btVector3(10, 20, 30));
}

TEST_F(RequestSoundTest, BuildingPlaysThePlacementThenTheLandingAtTheTargetsOriginPlusThePosition) {
  // On terrain: the world's origin. On a body with physics: its origin, its rotation left out.
  ASSERT_TRUE(
      BuildRequests::createShape(m_handler.context(kUser), place(kBlock, BuildTarget::TerrainSurface, 0, 0,
                                                                 Vec3i(4, -8, 2), Vec3i(2, 3, 4))));
  expectHeard(queued(),
              {{"Construction - Block placed", Vec3(1, -2, 0.5f), {}}, landing(Vec3(1, -2, 0.5f), 24)});

  const btTransform frame = turnedFrame();
  std::shared_ptr<RigidBody> pBody = body(50, &frame);
  addChildShape(pBody, 60, kBlock, Vec3i(0, 0, 0), Vec3i(1, 1, 1), 0u);
  m_pCharacters->getCharacter(9)->m_position = Vec3(10, 20, 30); // the builder walks over to it
  ASSERT_TRUE(BuildRequests::createShape(m_handler.context(kUser),
                                         place(kBlock, BuildTarget::Body, 50, 60, Vec3i(1, 0, 0))));
  const std::vector<Heard> vecAll = queued();
  ASSERT_EQ(vecAll.size(), 4u);
  expectHeard({vecAll[2], vecAll[3]},
              {{"Construction - Block placed", Vec3(10.25f, 20, 30), {}}, landing(Vec3(10.25f, 20, 30), 1)});

  // A body without physics counts as standing at the world's origin.
  std::shared_ptr<RigidBody> pLoose = body(51, nullptr);
  addChildShape(pLoose, 61, kBlock, Vec3i(0, 0, 0), Vec3i(1, 1, 1), 0u);
  m_pCharacters->getCharacter(9)->m_position = Vec3(0.0f); // back by the world's origin
  ASSERT_TRUE(BuildRequests::createShape(m_handler.context(kUser),
                                         place(kBlock, BuildTarget::Body, 51, 61, Vec3i(0, 0, 1))));
  const std::vector<Heard> vecLast = queued();
  ASSERT_EQ(vecLast.size(), 6u);
  EXPECT_NEAR(vecLast[4].position.z, 0.25f, 1e-5f);
}

TEST_F(RequestSoundTest, AJointSoundsPlacedAndAShapeOnABearingsFreeEndSoundsAttached) {
  const btTransform frame(btQuaternion::getIdentity(), btVector3(0, 0, 5));
  body(50, &frame);
  addChildShape(m_pCreations->getBody(50), 60, kBlock, Vec3i(0, 0, 0), Vec3i(1, 1, 1), 0u);
  CreateShapeRecord bearing = place(kBearing, BuildTarget::Body, 50, 60, Vec3i(0, 0, 1));
  bearing.jointPosition = Vec3i(0, 0, 1);
  ASSERT_TRUE(BuildRequests::createShape(m_handler.context(kUser), bearing));
  // A joint makes no landing sound.
  expectHeard(queued(), {{"Construction - Block placed", Vec3(0, 0, 5.25f), {}}});

  const uint32_t uJoint = m_pCreations->getChildShape(60)->getJoints().at(0).uJointId;
  ASSERT_TRUE(BuildRequests::createShape(m_handler.context(kUser),
                                         place(kBlock, BuildTarget::Joint, uJoint, 0, Vec3i(0, 0, 1))));
  ASSERT_TRUE(m_pCreations->getJoint(uJoint)->isComplete());
  const std::vector<Heard> vecAll = queued();
  ASSERT_EQ(vecAll.size(), 3u);
  expectHeard({vecAll[1], vecAll[2]}, {{"Construction - Block attached to joint", Vec3(0, 0, 5.25f), {}},
                                       landing(Vec3(0, 0, 5.25f), 1)});
}

TEST_F(RequestSoundTest, RemovalsSoundWhereTheShapeAreaOrJointWasInTheWorld) {
  const btTransform frame = turnedFrame();
  std::shared_ptr<RigidBody> pBody = body(70, &frame);
  m_pCharacters->getCharacter(9)->m_position = Vec3(10, 20, 30); // the remover stands by it
  addChildShape(pBody, 80, kBlock, Vec3i(4, 0, 0), Vec3i(1, 1, 1), 0u);
  addChildShape(pBody, 81, kBlock, Vec3i(0, 4, 0), Vec3i(4, 1, 1), 0u);
  auto pJoint = std::make_shared<RotationalJoint>(5, kBearing, 0u);
  NetObj::setSelf(pJoint);
  pJoint->setBodyA(pBody);
  pJoint->setChildShapeA(81);
  pJoint->m_posA = Vec3i(0, 4, 1);
  m_pCreations->getChildShape(81)->addJoint(5, Vec3i(0, 4, 1));
  m_pCreations->addJoint(pJoint);

  ShapeTargetRecord shape;
  shape.uBodyId = 70;
  shape.uShapeId = 80;
  shape.uTargetType = BuildTarget::Body;
  ASSERT_TRUE(RemovePaintRequests::removeShape(m_handler.context(kUser), shape));
  ASSERT_TRUE(RemovePaintRequests::removeJoint(m_handler.context(kUser), 5));
  ShapeTargetRecord area = shape;
  area.uShapeId = 0;
  area.areaStart = Vec3i(0, 4, 0);
  area.areaEnd = Vec3i(2, 5, 1);
  ASSERT_TRUE(RemovePaintRequests::removeShape(m_handler.context(kUser), area));

  // Body cells turned a quarter about z: (x, y) goes to (-y, x), then to the body's origin.
  expectHeard(queued(), {{"Destruction - Block destroyed", Vec3(10, 21, 30), {}},
                         {"Destruction - Block destroyed", Vec3(9, 20, 30.25f), {}},
                         {"Destruction - Block destroyed", Vec3(10 - 1.125f, 20.25f, 30.125f), {}}});
}

TEST_F(RequestSoundTest, RemovingFromABodyWithoutPhysicsIsSilent) {
  std::shared_ptr<RigidBody> pBody = body(70, nullptr);
  addChildShape(pBody, 80, kBlock, Vec3i(0, 0, 0), Vec3i(1, 1, 1), 0u);
  addChildShape(pBody, 81, kBlock, Vec3i(1, 0, 0), Vec3i(1, 1, 1), 0u);
  ShapeTargetRecord shape;
  shape.uBodyId = 70;
  shape.uShapeId = 80;
  shape.uTargetType = BuildTarget::Body;
  ASSERT_TRUE(RemovePaintRequests::removeShape(m_handler.context(kUser), shape));
  EXPECT_TRUE(m_comm.getAudioEvents().empty());
}

TEST_F(RequestSoundTest, RefusedRequestsPlayNothing) {
  const btTransform frame = turnedFrame();
  std::shared_ptr<RigidBody> pBody = body(70, &frame);
  addChildShape(pBody, 80, kBlock, Vec3i(0, 0, 0), Vec3i(1, 1, 1), 0u);
  auto pJoint = std::make_shared<RotationalJoint>(5, kBearing, 0u);
  NetObj::setSelf(pJoint);
  pJoint->setBodyA(pBody);
  pJoint->setChildShapeA(80);
  pJoint->setChildShapeB(99); // something hangs on it
  m_pCreations->getChildShape(80)->addJoint(5, Vec3i(0, 0, 1));
  m_pCreations->addJoint(pJoint);

  // Built into an occupied cell, unpaid, or removed from nothing, or a bearing that holds a shape.
  EXPECT_FALSE(BuildRequests::createShape(m_handler.context(kUser),
                                          place(kBlock, BuildTarget::Body, 70, 80, Vec3i(0, 0, 0))));
  m_pInventory->setSlot(0, ContainerSlot{});
  EXPECT_FALSE(BuildRequests::createShape(m_handler.context(kUser),
                                          place(kBlock, BuildTarget::Body, 70, 80, Vec3i(0, 0, 1))));
  ShapeTargetRecord area;
  area.uBodyId = 70;
  area.uTargetType = BuildTarget::Body;
  area.areaStart = Vec3i(5, 5, 5);
  area.areaEnd = Vec3i(6, 6, 6);
  EXPECT_FALSE(RemovePaintRequests::removeShape(m_handler.context(kUser), area));
  EXPECT_FALSE(RemovePaintRequests::removeJoint(m_handler.context(kUser), 5));
  // The inventory cannot take the block back.
  for (uint16_t u = 0; u < 4; ++u)
    m_pInventory->setSlot(u, ContainerSlot{kBearing, 256});
  ShapeTargetRecord shape = area;
  shape.uShapeId = 80;
  EXPECT_FALSE(RemovePaintRequests::removeShape(m_handler.context(kUser), shape));
  EXPECT_TRUE(m_comm.getAudioEvents().empty());
}

// The flush plays every queued sound once here, as a one-shot for every world, and sends it once
// to the other machines: a broadcast is not heard where it was sent, so the host hears each sound
// once, like everyone else.
TEST_F(RequestSoundTest, FlushPlaysEachQueuedSoundHereAndSendsItOnceToTheOtherMachines) {
  ScopedRole host(ScopedRole::Host, kUser);
  AudioManager audio;
  MessageManager messages;
  messages.setServerUser(kUser);
  messages.registerReceiver(MessageManager::Audio, [&](BitStream& payload) { audio.receiveEvent(payload); });
  Json::Value events(Json::arrayValue);
  for (const char* szName : {"Construction - Block placed", "Collision - Single"}) {
    Json::Value entry;
    entry["game event"] = szName;
    entry["audio event"] = std::string("event:/sfx/") + szName;
    events.append(entry);
  }
  audio.readEvents(events);

  m_comm.queueAudioEvent(Vec3(1, 2, 3), "Construction - Block placed");
  m_comm.queueAudioEvent(Vec3(4, 5, 6), "Collision - Single", {{"Size", 0.5f}, {"Material", 2.0f}});
  RecordingSend send;
  m_comm.flushQueues(send);
  EXPECT_TRUE(m_comm.getAudioEvents().empty());
  m_comm.flushQueues(send);

  messages.writeClientMessages(send);
  const std::vector<SentMessage> sent = send.take();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].bytes.at(0), MessageManager::kRelayClientToServerId);
  messages.dispatch(messages.getLocalStream());
  ASSERT_EQ(audio.getQueuedRequests().size(), 2u) << "played here once, nothing came back";

  // The other machines receive the same two.
  BitStream relay(sent[0].bytes.data(), uint32_t(sent[0].bytes.size()), true);
  uint8_t uId = 0;
  ASSERT_TRUE(relay.Read(uId));
  messages.dispatch(relay);
  const std::vector<AudioRequest> vecPlayed = audio.getQueuedRequests();
  ASSERT_EQ(vecPlayed.size(), 4u);
  // Here by the game's names, there by the paths they resolve to.
  EXPECT_EQ(vecPlayed[0].sEventName, "Construction - Block placed");
  EXPECT_EQ(vecPlayed[1].sEventName, "Collision - Single");
  EXPECT_EQ(vecPlayed[2].sEventName, "event:/sfx/Construction - Block placed");
  EXPECT_EQ(vecPlayed[3].sEventName, "event:/sfx/Collision - Single");
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(vecPlayed[i + 2].position, vecPlayed[i].position);
    EXPECT_EQ(vecPlayed[i + 2].mapParameters, vecPlayed[i].mapParameters);
  }
  for (const AudioRequest& request : vecPlayed) {
    EXPECT_EQ(request.uWorldId, AudioRequest::kEveryWorld);
    EXPECT_EQ(request.uKind, REQUEST_EVENT_SINGLE_3D);
    EXPECT_EQ(request.velocity, Vec3(0.0f));
  }
  EXPECT_EQ(vecPlayed[0].position, Vec3(1, 3, 2)); // the mixer's axis order
  EXPECT_TRUE(vecPlayed[0].mapParameters.empty());
  EXPECT_EQ(vecPlayed[1].mapParameters, (Parameters{{"Material", 2.0f}, {"Size", 0.5f}}));
}

} // namespace

} // namespace request_sound_tests
