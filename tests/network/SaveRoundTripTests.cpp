// Creations leaving the host: what the creation manager's tick queues for the save database's user
// is stored by a forced save, and a later session of the same save loads the bodies and shapes back
// with the real object kinds, under the same ids and in the same state; what it queues for a client
// makes the same objects on a client, and the host's removals take them away there.
#include <gtest/gtest.h>

#include "body/Joint.h"
#include "body/RigidBody.h"
#include "creation/ChildShape.h"
#include "creation/CreationManager.h"
#include "network/NetObjManager.h"
#include "network/NetObjReceiver.h"
#include "network/NetObjUser.h"
#include "network/UniqueIdProvider.h"
#include "network/UuidNetworkMap.h"
#include "network/objects/NetObjDatabaseLoader.h"
#include "network/objects/NetObjTypes.h"
#include "savedb/DatabaseManager.h"
#include "shape/ShapeDefinition.h"
#include "shape/ShapeManager.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

#include <glm/gtc/quaternion.hpp>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace save_round_trip_tests {

namespace {

const Uuid kBlock = Uuid::fromString("d0000000-0000-4000-8000-000000000001");
const Uuid kBearing = Uuid::fromString("d0000000-0000-4000-8000-000000000002");
constexpr uint16_t kWorld = 1, kOtherWorld = 2;

// One hosted session: what a listen server sets up around the save.
// The content both sides load: the block and the bearing, and their network ids.
struct Content {
  Content() {
    ShapeDefinition& def = shapes.m_shapeMap[kBlock];
    def.m_uuid = kBlock;
    def.m_uFlags = ShapeFlag::Block;
    // A saved joint keeps only a part the shape database holds.
    ShapeDefinition& bearing = shapes.m_shapeMap[kBearing];
    bearing.m_uuid = kBearing;
    bearing.m_uFlags = ShapeFlag::Joint | ShapeFlag::Bearing;
    networkIds.addUuid(0, kBlock);
    networkIds.addUuid(0, kBearing);
  }
  ShapeManager shapes;
  UuidNetworkMap networkIds;
};

// One hosted session, with its save when it has a path.
struct Session {
  explicit Session(const std::string& sSave = std::string()) {
    NetObjUtil::installSnapshotSources(netObjs);
    if (sSave.empty()) return;
    bExisted = database.openSave(sSave, false);
    database.setObjectLoader(&loader);
  }
  template <typename Body>
  std::shared_ptr<RigidBody> body(uint32_t uId, uint16_t uWorld, const Vec3& origin, const Quat& rotation) {
    auto p = std::make_shared<Body>(uId);
    NetObj::setSelf(p);
    p->setWorldId(uWorld);
    p->setGridOrigin(origin);
    p->setGridRotation(rotation);
    p->m_uRestrictions = 0x05;
    creations.addBody(p, nullptr);
    return p;
  }
  std::shared_ptr<ChildShape> block(uint32_t uId, const std::shared_ptr<RigidBody>& pBody,
                                    const Vec3i& position, const Vec3i& size, uint32_t uColor) {
    auto p =
        std::make_shared<ChildShape>(uId, kBlock, position, Vec3i(0, 0, 1), Vec3i(1, 0, 0), size, uColor);
    NetObj::setSelf(p);
    creations.addChildShape(p);
    creations.mergeIntoBody(p, pBody);
    return p;
  }
  // A bearing hosted on shape A at the cell, its far end on shape B at the cell below.
  std::shared_ptr<Joint> bearing(uint32_t uId, const std::shared_ptr<ChildShape>& pA,
                                 const std::shared_ptr<ChildShape>& pB, const Vec3i& cell) {
    auto p = std::make_shared<RotationalJoint>(uId, kBearing, 0x445566FFu);
    NetObj::setSelf(p);
    p->setBodyA(pA->getBody());
    p->setChildShapeA(pA->getId());
    p->setChildShapeB(pB->getId());
    p->m_posA = cell;
    p->m_posB = cell - Vec3i(0, 0, 1);
    p->m_zAxisA = Vec3i(0, 0, 1);
    p->m_zAxisB = Vec3i(0, 0, -1);
    pA->addJoint(uId, p->m_posA);
    pB->addJoint(uId, p->m_posB);
    creations.addJoint(p);
    return p;
  }
  // A frame with a tick and a forced save.
  void tickAndSave() {
    creations.tick(1);
    database.collectUpdates(1, true);
    database.flush(false);
    ASSERT_TRUE(database.lastSaveSucceeded());
  }
  void loadCell(uint16_t uWorld, int32_t iX, int32_t iY) {
    DatabaseManager::LoadAreaRequest request;
    request.m_uSequenceNumber = database.takeSequenceNumber();
    request.m_uFlags = DatabaseManager::LoadBodies;
    request.m_key = NetObjUtil::SizedCellKey{uWorld, iX, iY, 255};
    database.requestLoadArea(std::move(request));
    database.flush(true);
  }

  LogCapture console{LogCapture::Asserts::Apart};
  Content content;
  NetObjManager netObjs;
  UniqueIdProvider ids;
  CreationManager creations;
  NetObjDatabaseLoader loader;
  DatabaseManager database;
  bool bExisted = false;
};

struct ShapeState {
  uint32_t uId;
  int32_t iBody;
  Vec3i position, size;
  uint32_t uColor;
  bool operator==(const ShapeState& o) const {
    return uId == o.uId && iBody == o.iBody && position == o.position && size == o.size && uColor == o.uColor;
  }
};

struct JointState {
  uint32_t uShapeA, uShapeB;
  Vec3i posA, posB, zAxisA, zAxisB;
  uint32_t uColor;
  Uuid uuid;
  int32_t iBodyA;
  bool operator==(const JointState& o) const {
    return uShapeA == o.uShapeA && uShapeB == o.uShapeB && posA == o.posA && posB == o.posB &&
           zAxisA == o.zAxisA && zAxisB == o.zAxisB && uColor == o.uColor && uuid == o.uuid &&
           iBodyA == o.iBodyA;
  }
};

JointState jointOf(const Joint& j) {
  return {j.m_uShapeAId, j.m_uShapeBId, j.m_posA,
          j.m_posB,      j.m_zAxisA,    j.m_zAxisB,
          j.getColor(),  j.getUuid(),   j.getBodyA() ? j.getBodyA()->getBodyId() : -1};
}

// Whether the shape lists the joint among its own.
bool holdsJoint(const CreationManager& creations, uint32_t uShape, uint32_t uJoint) {
  auto p = creations.getChildShape(uShape);
  if (!p) return false;
  for (const auto& a : p->getJoints())
    if (a.uJointId == uJoint) return true;
  return false;
}

std::vector<ShapeState> shapesOf(const CreationManager& creations, int32_t iBody) {
  std::vector<ShapeState> vec;
  for (const auto& p : creations.getBodyChildShapes(iBody))
    vec.push_back({p->getId(), p->getParentBodyId(), p->getPosition(), p->getSize(), p->getColor()});
  return vec;
}

TEST(SaveRoundTrip, BodiesAndShapesComeBackUnderTheirIdsWithTheirStateAndRemovalsStayRemoved) {
  TempDir dir;
  const std::string sSave = (dir / "World.db").string();
  const Quat turned = glm::angleAxis(glm::radians(90.0f), glm::vec3(0.0f, 0.0f, 1.0f));
  std::vector<ShapeState> vecStatic, vecDynamic;
  JointState bearing{};
  {
    Session host(sSave);
    ASSERT_FALSE(host.bExisted);
    auto pStatic = host.body<StaticBody>(500, kWorld, Vec3(2.0f, 3.0f, 0.0f), turned);
    host.block(501, pStatic, Vec3i(0, 0, 0), Vec3i(2, 1, 1), 0xFF0000FFu);
    host.block(502, pStatic, Vec3i(2, 0, 0), Vec3i(1, 1, 1), 0x00FF00FFu);
    auto pDynamic =
        host.body<DynamicBody>(510, kWorld, Vec3(10.0f, 0.0f, 5.0f), Quat(1.0f, 0.0f, 0.0f, 0.0f));
    auto pHanging = host.block(511, pDynamic, Vec3i(0, 0, 0), Vec3i(1, 2, 3), 0x0000FFFFu);
    host.bearing(600, host.creations.getChildShape(501), pHanging, Vec3i(0, 0, 1));
    auto pElsewhere =
        host.body<DynamicBody>(520, kOtherWorld, Vec3(1.0f, 1.0f, 1.0f), Quat(1.0f, 0.0f, 0.0f, 0.0f));
    host.block(521, pElsewhere, Vec3i(0, 0, 0), Vec3i(1, 1, 1), 0u);
    // Built and destroyed again between two saves: the save never hears of it.
    auto pBrief = host.body<DynamicBody>(530, kWorld, Vec3(4.0f, 4.0f, 0.0f), Quat(1.0f, 0.0f, 0.0f, 0.0f));
    host.block(531, pBrief, Vec3i(0, 0, 0), Vec3i(1, 1, 1), 0u);
    host.creations.tick(1);
    std::vector<uint32_t> vecJoints;
    ASSERT_TRUE(host.creations.removeShapeWithJoints(pBrief, 531, vecJoints));
    pBrief->setWantsDestroy();
    host.tickAndSave();
    vecStatic = shapesOf(host.creations, 500);
    vecDynamic = shapesOf(host.creations, 510);
    bearing = jointOf(*host.creations.getJoint(600));
    EXPECT_TRUE(host.console.asserts().empty()) << ::testing::PrintToString(host.console.asserts());
  }
  {
    Session host(sSave);
    ASSERT_TRUE(host.bExisted);
    host.loadCell(kWorld, 0, 0);
    EXPECT_TRUE(host.console.asserts().empty()) << ::testing::PrintToString(host.console.asserts());
    auto pStatic = host.creations.getBody(500);
    auto pDynamic = host.creations.getBody(510);
    ASSERT_TRUE(pStatic && pDynamic);
    EXPECT_TRUE(pStatic->isStaticBody());
    EXPECT_TRUE(pDynamic->isDynamicBody());
    EXPECT_EQ(pStatic->getWorldId(), kWorld);
    EXPECT_EQ(pStatic->getGridOrigin(), Vec3(2.0f, 3.0f, 0.0f));
    EXPECT_EQ(pStatic->getGridRotation(), turned);
    EXPECT_EQ(pStatic->m_uRestrictions, 0x05);
    EXPECT_EQ(pStatic->m_iLiftId, -1);
    EXPECT_EQ(pDynamic->getGridOrigin(), Vec3(10.0f, 0.0f, 5.0f));
    EXPECT_EQ(shapesOf(host.creations, 500), vecStatic);
    EXPECT_EQ(shapesOf(host.creations, 510), vecDynamic);
    EXPECT_FALSE(host.creations.getBody(520)) << "another world's body stays in the save";
    ASSERT_TRUE(host.creations.getJoint(600));
    EXPECT_EQ(jointOf(*host.creations.getJoint(600)), bearing);
    EXPECT_TRUE(holdsJoint(host.creations, 501, 600));
    EXPECT_TRUE(holdsJoint(host.creations, 511, 600));
    EXPECT_FALSE(host.creations.getBody(530));
    EXPECT_FALSE(host.creations.getChildShape(531));

    // Loaded objects are known to the save's user as they are: an idle tick stores nothing again,
    // while a client that joins now is sent every one of them.
    host.netObjs.addClient(7);
    host.creations.tick(1);
    for (uint8_t uType : {NetObjType::RigidBody, NetObjType::ChildShape})
      EXPECT_TRUE(host.netObjs.findUser(0)->getPendingUpdates(uType).empty()) << int(uType);
    EXPECT_EQ(host.netObjs.findUser(7)->getPendingUpdates(NetObjType::RigidBody).size(), 2u);
    ASSERT_TRUE(host.netObjs.queueInitialSnapshot(7));
    EXPECT_EQ(host.netObjs.findUser(7)->getPendingUpdates(NetObjType::ChildShape).size(), 3u);

    // A removal reaches the save as one.
    std::vector<uint32_t> vecJoints;
    ASSERT_TRUE(host.creations.removeShapeWithJoints(pStatic, 502, vecJoints));
    host.tickAndSave();
    vecStatic = shapesOf(host.creations, 500);
  }
  {
    Session host(sSave);
    host.loadCell(kWorld, 0, 0);
    EXPECT_FALSE(host.creations.getChildShape(502));
    EXPECT_EQ(shapesOf(host.creations, 500), vecStatic);
    ASSERT_EQ(vecStatic.size(), 1u);
  }
}

// A creation of many blocks has its store records written on several threads: every block comes
// back in its body, with its place, size and colour, none lost.
TEST(SaveRoundTrip, EveryBlockOfALargeCreationComesBack) {
  TempDir dir;
  const std::string sSave = (dir / "World.db").string();
  constexpr int32_t kSide = 48; // enough blocks for several runs, and a last run that is short
  std::vector<ShapeState> vecStored;
  {
    Session host(sSave);
    auto pBody = host.body<DynamicBody>(700, kWorld, Vec3(1.0f, 2.0f, 3.0f), Quat(1.0f, 0.0f, 0.0f, 0.0f));
    uint32_t uId = 1000;
    for (int32_t iY = 0; iY < kSide; ++iY)
      for (int32_t iX = 0; iX < kSide; ++iX, ++uId)
        host.block(uId, pBody, Vec3i(iX, iY, (iX + iY) % 3), Vec3i(1, 1, 1 + iX % 2), 0x10203000u + uId);
    host.tickAndSave();
    vecStored = shapesOf(host.creations, 700);
    ASSERT_EQ(vecStored.size(), size_t(kSide * kSide));
    EXPECT_TRUE(host.console.asserts().empty()) << ::testing::PrintToString(host.console.asserts());
  }
  Session host(sSave);
  host.loadCell(kWorld, 0, 0);
  EXPECT_EQ(shapesOf(host.creations, 700), vecStored);
  EXPECT_TRUE(host.console.asserts().empty()) << ::testing::PrintToString(host.console.asserts());
}

// A load checks each body it made: one stored in pieces that touch nowhere comes back as one body
// for each piece (the largest keeps the body), one whose shapes touch stays whole, and one stored
// without shapes asks for its destruction and leaves the save.
TEST(SaveRoundTrip, ALoadedBodyInPiecesComesApartAndAnEmptyOneIsDestroyed) {
  TempDir dir;
  const std::string sSave = (dir / "World.db").string();
  const Quat identity(1.0f, 0.0f, 0.0f, 0.0f);
  {
    Session host(sSave);
    auto pPieces = host.body<StaticBody>(700, kWorld, Vec3(0.0f), identity);
    host.block(701, pPieces, Vec3i(0, 0, 0), Vec3i(1, 1, 1), 0u);
    host.block(702, pPieces, Vec3i(5, 0, 0), Vec3i(1, 1, 1), 0u);
    host.block(703, pPieces, Vec3i(6, 0, 0), Vec3i(1, 1, 1), 0u);
    auto pWhole = host.body<DynamicBody>(710, kWorld, Vec3(20.0f, 0.0f, 0.0f), identity);
    host.block(711, pWhole, Vec3i(0, 0, 0), Vec3i(1, 1, 1), 0u);
    host.block(712, pWhole, Vec3i(0, 0, 1), Vec3i(2, 1, 1), 0u);
    host.block(713, pWhole, Vec3i(1, 0, 0), Vec3i(1, 1, 1), 0u);
    host.body<StaticBody>(720, kWorld, Vec3(30.0f, 0.0f, 0.0f), identity);
    host.tickAndSave();
    ASSERT_EQ(host.creations.getBodyChildShapes(700).size(), 3u) << "the host keeps what it was given";
  }
  auto bodiesOfWorld = [](const CreationManager& creations) { return creations.getBodiesInWorld(kWorld); };
  size_t uBodiesAfterSplit = 0;
  {
    Session host(sSave);
    host.loadCell(kWorld, 0, 0);
    ASSERT_TRUE(host.creations.getBody(700));
    host.creations.waitForSplitChecks();
    host.creations.tick(1);
    EXPECT_TRUE(host.console.asserts().empty()) << ::testing::PrintToString(host.console.asserts());
    std::vector<uint32_t> vecKept;
    for (const auto& pShape : host.creations.getBodyChildShapes(700))
      vecKept.push_back(pShape->getId());
    std::sort(vecKept.begin(), vecKept.end());
    EXPECT_EQ(vecKept, (std::vector<uint32_t>{702, 703}));
    auto pLone = host.creations.getChildShape(701);
    ASSERT_TRUE(pLone && pLone->getBody());
    EXPECT_NE(pLone->getBody()->getBodyId(), 700);
    EXPECT_TRUE(pLone->getBody()->isStaticBody()) << "a static body's piece stays static";
    EXPECT_EQ(host.creations.getBodyChildShapes(710).size(), 3u) << "touching shapes hold together";
    EXPECT_FALSE(host.creations.getBody(720));
    uBodiesAfterSplit = bodiesOfWorld(host.creations).size();
    EXPECT_EQ(uBodiesAfterSplit, 3u);
    host.tickAndSave();
  }
  {
    Session host(sSave);
    host.loadCell(kWorld, 0, 0);
    host.creations.waitForSplitChecks();
    host.creations.tick(1);
    EXPECT_FALSE(host.creations.getBody(720)) << "the empty body left the save";
    EXPECT_EQ(bodiesOfWorld(host.creations).size(), uBodiesAfterSplit);
    EXPECT_EQ(host.creations.getBodyChildShapes(700).size(), 2u);
  }
}

// The host's records of one message 22 to the client, as bytes after the header.
std::vector<uint8_t> updatesFor(NetObjUser& user) {
  BitStream message;
  user.writeUpdates(message);
  return {message.GetData(), message.GetData() + message.GetNumberOfBytesUsed()};
}

TEST(ReplicationRoundTrip, AClientMakesTheHostsBodiesAndShapesAndLetsGoOfWhatTheHostRemoved) {
  const Quat turned = glm::angleAxis(glm::radians(90.0f), glm::vec3(0.0f, 0.0f, 1.0f));
  std::vector<uint8_t> vecCreates, vecRemovals;
  std::vector<ShapeState> vecStatic, vecDynamic;
  JointState bearing{};
  {
    Session host;
    host.netObjs.addClient(7);
    auto pStatic = host.body<StaticBody>(500, kWorld, Vec3(2.0f, 3.0f, 0.0f), turned);
    host.block(501, pStatic, Vec3i(0, 0, 0), Vec3i(2, 1, 1), 0xFF0000FFu);
    host.block(502, pStatic, Vec3i(2, 0, 0), Vec3i(1, 1, 1), 0x00FF00FFu);
    auto pDynamic =
        host.body<DynamicBody>(510, kWorld, Vec3(10.0f, 0.0f, 5.0f), Quat(1.0f, 0.0f, 0.0f, 0.0f));
    auto pHanging = host.block(511, pDynamic, Vec3i(0, 0, 0), Vec3i(1, 2, 3), 0x0000FFFFu);
    bearing = jointOf(*host.bearing(600, host.creations.getChildShape(501), pHanging, Vec3i(0, 0, 1)));
    host.creations.tick(1);
    vecCreates = updatesFor(*host.netObjs.findUser(7));
    vecStatic = shapesOf(host.creations, 500);
    vecDynamic = shapesOf(host.creations, 510);

    std::vector<uint32_t> vecJoints;
    ASSERT_TRUE(host.creations.removeShapeWithJoints(pStatic, 502, vecJoints));
    ASSERT_TRUE(host.creations.removeShapeWithJoints(pDynamic, 511, vecJoints));
    pDynamic->setWantsDestroy();
    host.creations.tick(1);
    vecRemovals = updatesFor(*host.netObjs.findUser(7));
    EXPECT_TRUE(host.console.asserts().empty()) << ::testing::PrintToString(host.console.asserts());
  }

  // The client: its own managers, no replication manager, the same content.
  LogCapture console{LogCapture::Asserts::Apart};
  Content content;
  CreationManager creations;
  NetObjTypeHandler handler;
  NetObjReceiver receiver(&handler);
  receiver.m_bInitialDataReceived = true;
  auto receive = [&](const std::vector<uint8_t>& vecBytes) {
    BitStream in(vecBytes.data(), uint32_t(vecBytes.size()), false);
    receiver.receiveUpdates(in);
  };
  receive(vecCreates);
  auto pStatic = creations.getBody(500);
  auto pDynamic = creations.getBody(510);
  ASSERT_TRUE(pStatic && pDynamic) << receiver.getLastSummary();
  EXPECT_TRUE(pStatic->isStaticBody());
  EXPECT_TRUE(pDynamic->isDynamicBody());
  EXPECT_EQ(pStatic->getGridOrigin(), Vec3(2.0f, 3.0f, 0.0f));
  EXPECT_EQ(pStatic->getGridRotation(), turned);
  EXPECT_EQ(pStatic->m_uRestrictions, 0x05);
  EXPECT_EQ(pDynamic->getGridOrigin(), Vec3(10.0f, 0.0f, 5.0f));
  EXPECT_EQ(shapesOf(creations, 500), vecStatic);
  EXPECT_EQ(shapesOf(creations, 510), vecDynamic);
  EXPECT_EQ(creations.getChildShape(501)->getUuid(), kBlock);
  ASSERT_TRUE(creations.getJoint(600));
  EXPECT_EQ(jointOf(*creations.getJoint(600)), bearing);
  EXPECT_TRUE(holdsJoint(creations, 501, 600));
  EXPECT_TRUE(holdsJoint(creations, 511, 600));

  receive(vecRemovals);
  creations.tick(1);
  EXPECT_FALSE(creations.getChildShape(502));
  EXPECT_FALSE(creations.getChildShape(511));
  EXPECT_FALSE(creations.getBody(510));
  ASSERT_TRUE(creations.getChildShape(501));
  EXPECT_EQ(shapesOf(creations, 500).size(), 1u);
  // The bearing stays on its host, free at the end whose shape went.
  ASSERT_TRUE(creations.getJoint(600));
  EXPECT_EQ(creations.getJoint(600)->m_uShapeBId, 0u);
  EXPECT_EQ(creations.getJoint(600)->m_uShapeAId, 501u);
  EXPECT_TRUE(holdsJoint(creations, 501, 600));
  EXPECT_TRUE(console.asserts().empty()) << ::testing::PrintToString(console.asserts());
}

} // namespace

} // namespace save_round_trip_tests
