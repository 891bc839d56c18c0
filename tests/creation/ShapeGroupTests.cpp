// Shape groups: membership marks in both directions, their stored and blueprint forms, the bodies
// of a group, and destroying a group with everything it holds.
#include "body/Joint.h"
#include "body/Lift.h"
#include "body/LiftManager.h"
#include "body/RigidBody.h"
#include "core/io/BitStream.h"
#include "creation/ChildShape.h"
#include "creation/CreationManager.h"
#include "creation/ShapeGroup.h"
#include "network/NetObjManager.h"
#include "network/UniqueIdProvider.h"
#include "support/AssertCapture.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>
#include <json/json.h>

#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace shape_group_tests {

namespace {

// Exercises ShapeGroup against a live CreationManager, which resolves the ids that a group stores
// for its root, shapes and joints. The fixture builds one dynamic body with three shapes in a row,
// and its helpers add further bodies, shapes and joints under ids picked by each test. Groups are
// filled either by a read, which also marks the members, or by writing the id fields directly. The
// later tests register groups with the manager and destroy them, then look at what became of
// shapes, joints, bodies and a lift.
class ShapeGroupTest : public ::testing::Test {
public:
  // Shapes 10, 11 and 12 sit at x 0, 1 and 2 of body 1, so index i of m_vecShapes is the shape
  // with id 10 + i. The blueprint tests rely on that relation, and tests that add objects must
  // avoid these ids.
  void SetUp() override {
    m_pBody = addBody(1);
    for (uint32_t u = 0; u < 3; ++u)
      m_vecShapes.push_back(addShape(10 + u, m_pBody, Vec3i(int(u), 0, 0)));
  }

  std::shared_ptr<RigidBody> addBody(uint32_t uId) {
    auto p = std::make_shared<DynamicBody>(uId);
    NetObj::setSelf(p);
    m_creations.addBody(p, nullptr);
    return p;
  }
  std::shared_ptr<ChildShape> addShape(uint32_t uId, const std::shared_ptr<RigidBody>& pBody,
                                       const Vec3i& position) {
    auto p = std::make_shared<ChildShape>(uId, Uuid(), position, Vec3i(0, 0, 1), Vec3i(1, 0, 0),
                                          Vec3i(1, 1, 1), 0u);
    m_creations.addChildShape(p);
    m_creations.mergeIntoBody(p, pBody);
    return p;
  }
  // Links both ways: the joint names its shapes by id and each shape lists the joint. pA must
  // already be in a body, because end A takes its body from there. A null pB leaves end B free.
  std::shared_ptr<Joint> addJoint(uint32_t uId, const std::shared_ptr<ChildShape>& pA,
                                  const std::shared_ptr<ChildShape>& pB) {
    auto p = std::make_shared<RotationalJoint>(uId, Uuid(), 0u);
    NetObj::setSelf(p);
    p->setBodyA(pA->getBody());
    p->setChildShapeA(pA->getId());
    pA->addJoint(uId, Vec3i(0, 1, 0));
    if (pB) {
      p->setChildShapeB(pB->getId());
      pB->addJoint(uId, Vec3i(0, 1, 0));
    }
    m_creations.addJoint(p);
    return p;
  }
  static Json::Value parse(const std::string& sText) {
    Json::Value json;
    Json::Reader().parse(sText, json);
    return json;
  }

  LogCapture m_log;
  UniqueIdProvider m_ids;
  CreationManager m_creations;
  std::shared_ptr<RigidBody> m_pBody;
  std::vector<std::shared_ptr<ChildShape>> m_vecShapes;
  // Collects the texts of raised asserts, so a test can demand exactly the one it provokes.
  AssertCapture m_asserts;
};

TEST_F(ShapeGroupTest, BlueprintEntryMarksMembersAndWritesBackTheSameEntry) {
  auto pJoint = addJoint(7, m_vecShapes[0], nullptr);
  ShapeGroup group(40);
  // Blueprint numbers are indices, not ids: root 2 becomes shape 12, childs 0 and 2 become shapes
  // 10 and 12, and joint 3 is looked up in the map, which gives the joint with id 7.
  group.readJson(parse(R"({"root": 2, "childs": [0, 2], "joints": [3]})"), m_vecShapes, {{3, pJoint}});
  EXPECT_EQ(group.m_iRootId, 12);
  EXPECT_EQ(group.m_vecChildIds, (std::vector<int32_t>{10, 12}));
  EXPECT_EQ(group.m_vecJointIds, (std::vector<int32_t>{7}));
  EXPECT_EQ(m_vecShapes[0]->m_iShapeGroupId, 40);
  EXPECT_FALSE(m_vecShapes[0]->m_bShapeGroupRoot);
  EXPECT_EQ(m_vecShapes[1]->m_iShapeGroupId, -1);
  EXPECT_TRUE(m_vecShapes[2]->m_bShapeGroupRoot);
  EXPECT_EQ(pJoint->m_iShapeGroupId, 40);

  Json::Value out;
  // Shape ids go back to indices through the map, while joints are written by id: the joint read
  // as 3 comes out as 7.
  group.writeJson(out, {{10, 0}, {11, 1}, {12, 2}});
  EXPECT_EQ(out["root"].asInt(), 2);
  EXPECT_EQ(out["childs"], parse("[0, 2]"));
  EXPECT_EQ(out["joints"], parse("[7]"));
  // The root 12 is in this map but member 10 is not, and a member without an index ends the
  // export.
  EXPECT_THROW(group.writeJson(out, {{12, 2}}), std::out_of_range);
}

TEST_F(ShapeGroupTest, RootOutsideTheMembersGetsNoFlagAndUnknownIndicesEndTheImport) {
  ShapeGroup group(41);
  // Index 1 is a valid shape but not among the childs, so the root id is stored as 11 while no
  // shape gets the root flag.
  group.readJson(parse(R"({"root": 1, "childs": [0], "joints": []})"), m_vecShapes, {});
  EXPECT_EQ(group.m_iRootId, 11);
  for (const auto& p : m_vecShapes)
    EXPECT_FALSE(p->m_bShapeGroupRoot);
  ShapeGroup bad(42);
  EXPECT_THROW(bad.readJson(parse(R"({"root": 0, "childs": [9], "joints": []})"), m_vecShapes, {}),
               std::out_of_range);
  EXPECT_THROW(bad.readJson(parse(R"({"root": 0, "childs": [], "joints": [5]})"), m_vecShapes, {}),
               std::out_of_range);
  // 99999999999 is beyond the 32-bit range and has to end in the same exception type as an unknown
  // index.
  EXPECT_THROW(bad.readJson(parse(R"({"root": 99999999999, "childs": []})"), m_vecShapes, {}),
               std::out_of_range);
}

TEST_F(ShapeGroupTest, DatabaseFormRoundTripsAndReportsMissingMembers) {
  ShapeGroup empty(43);
  BitStream emptyStream;
  empty.writeDatabaseData(emptyStream, true);
  // With no members, only the 32-bit root id and the two 16-bit member counts remain, 64 bits in
  // all.
  EXPECT_EQ(emptyStream.GetNumberOfBitsUsed(), 32u + 16u + 16u);

  auto pJoint = addJoint(7, m_vecShapes[0], nullptr);
  ShapeGroup group(44);
  group.m_iRootId = 11;
  // No shape has the id 99. Reading keeps it in the list all the same and raises one assert for
  // it, while the members that exist are still marked.
  group.m_vecChildIds = {10, 11, 99};
  group.m_vecJointIds = {7};
  BitStream stream;
  group.writeDatabaseData(stream, true);
  ShapeGroup loaded(44);
  ASSERT_TRUE(loaded.readFromDatabase(stream));
  EXPECT_EQ(loaded.m_iRootId, 11);
  EXPECT_EQ(loaded.m_vecChildIds, group.m_vecChildIds);
  EXPECT_EQ(loaded.m_vecJointIds, group.m_vecJointIds);
  EXPECT_EQ(m_vecShapes[0]->m_iShapeGroupId, 44);
  EXPECT_TRUE(m_vecShapes[1]->m_bShapeGroupRoot);
  EXPECT_EQ(pJoint->m_iShapeGroupId, 44);
  EXPECT_EQ(m_asserts.texts(), (std::vector<std::string>{"pChildShape"}));

  // The count promises three members but the stream ends there, so the read must report failure.
  BitStream truncated;
  truncated.Write(uint32_t(11));
  truncated.Write(uint16_t(3));
  EXPECT_FALSE(ShapeGroup(45).readFromDatabase(truncated));

  // The saved form counts 65535 members: one that outgrew it says so instead of losing them quietly.
  LogCapture console{LogCapture::Asserts::Apart};
  ShapeGroup huge(46);
  // Exactly the limit passes without an error; the one member added afterwards makes 65536 and
  // triggers the message.
  huge.m_vecChildIds.assign(ShapeGroup::kMaxMembers, 10);
  BitStream full;
  huge.writeDatabaseData(full, true);
  EXPECT_EQ(console.errorCount(), 0u);
  huge.m_vecChildIds.push_back(10);
  BitStream over;
  huge.writeDatabaseData(over, true);
  EXPECT_TRUE(console.contains("Shape group 46 has 65536 shapes and 0 joints; only the first 65535"));
}

TEST_F(ShapeGroupTest, BodiesAreTheRootsCreationAndNoneOnceTheRootIsGone) {
  auto pOther = addBody(2);
  auto pWheel = addShape(20, pOther, Vec3i(0, 5, 0));
  addJoint(7, m_vecShapes[0], pWheel);
  auto pLonely = addBody(3);
  addShape(30, pLonely, Vec3i(0, 0, 0));
  auto pGroup = std::make_shared<ShapeGroup>(46);
  pGroup->m_iRootId = 12;
  // Only the root is set, so the bodies are found from shape 12 alone: its own body, and body 2
  // through joint 7, which runs from shape 10 to shape 20. Body 3 has no joint to either and stays
  // out.
  EXPECT_EQ(pGroup->getBodies(), (std::set<std::shared_ptr<RigidBody>>{m_pBody, pOther}));
  std::vector<uint32_t> vecJoints;
  m_creations.removeShapeWithJoints(m_pBody, 12, vecJoints);
  EXPECT_TRUE(pGroup->getBodies().empty());
}

TEST_F(ShapeGroupTest, DestroyingAGroupRemovesItsShapesAndJointsAndDecidesAboutTheirBodies) {
  auto pOther = addBody(2);
  auto pLoose = addShape(20, pOther, Vec3i(0, 5, 0));
  auto pHosted = addJoint(7, m_vecShapes[2], pLoose);
  auto pGroup = std::make_shared<ShapeGroup>(47);
  NetObj::setSelf(pGroup);
  pGroup->m_iRootId = 11;
  // Shape 10 is left out on purpose of the count: body 1 keeps it and survives, whereas body 2
  // loses its only shape, 20.
  pGroup->m_vecChildIds = {11, 12, 20};
  pGroup->m_vecJointIds = {7};
  ASSERT_TRUE(m_creations.addShapeGroup(pGroup));
  EXPECT_FALSE(m_creations.addShapeGroup(pGroup));
  EXPECT_EQ(m_creations.getShapeGroup(47), pGroup);

  std::vector<uint32_t> vecJoints;
  NetObjManager host;
  m_creations.destroyShapeGroup(47, &vecJoints);
  EXPECT_EQ(vecJoints, (std::vector<uint32_t>{7}));
  EXPECT_FALSE(m_creations.getJoint(7));
  // The test's own pointer keeps the removed joint alive, which lets its cleared ends be read.
  EXPECT_TRUE(pHosted->m_uShapeAId == 0 && pHosted->m_uShapeBId == 0);
  for (uint32_t uId : {11u, 12u, 20u})
    EXPECT_FALSE(m_creations.getChildShape(uId)) << uId;
  EXPECT_EQ(m_creations.getChildShape(10), m_vecShapes[0]);
  // The body that keeps a shape is checked for a split; the emptied one goes.
  EXPECT_FALSE(m_pBody->wantsDestruction());
  EXPECT_TRUE(pOther->wantsDestruction());
  EXPECT_EQ(m_creations.getQueuedSplitCheckCount(), 1u);
  EXPECT_FALSE(m_creations.getShapeGroup(47));
  EXPECT_EQ(pGroup->m_iRootId, -1);
  EXPECT_TRUE(pGroup->m_vecChildIds.empty());
  // The check queued for body 1 is finished before the fixture is torn down.
  m_creations.waitForSplitChecks();
}

// A group that empties a body on a lift takes it off the lift, so the lift is free again; a body it
// leaves with shapes stays on the lift while the lift still holds it up.
TEST_F(ShapeGroupTest, DestroyingAGroupTakesTheBodyItEmptiedOffItsLift) {
  NetObjManager host;
  LiftManager lifts;
  auto pLift = std::make_shared<Lift>(5, 1, 99);
  NetObj::setSelf(pLift);
  ASSERT_TRUE(lifts.addLift(pLift));
  auto pCarried = std::make_shared<StaticBody>(4);
  NetObj::setSelf(pCarried);
  m_creations.addBody(pCarried, nullptr);
  addShape(40, pCarried, Vec3i(0, 0, 0));
  addShape(41, pCarried, Vec3i(1, 0, 0));
  pLift->placeBody(pCarried);
  ASSERT_TRUE(pCarried->isOnLift());
  ASSERT_TRUE(pLift->carriesCreation());

  auto pGroup = std::make_shared<ShapeGroup>(48);
  NetObj::setSelf(pGroup);
  pGroup->m_iRootId = 40;
  // These are all the shapes the body has, so destroying the group empties it; with 40 alone,
  // shape 41 would remain.
  pGroup->m_vecChildIds = {40, 41};
  ASSERT_TRUE(m_creations.addShapeGroup(pGroup));
  m_creations.destroyShapeGroup(48);
  EXPECT_TRUE(pCarried->wantsDestruction());
  EXPECT_EQ(pLift->getBodies().count(pCarried), 0u) << "the emptied body is off the lift";
  EXPECT_FALSE(pLift->carriesCreation());
  m_creations.waitForSplitChecks();
}

} // namespace

} // namespace shape_group_tests
