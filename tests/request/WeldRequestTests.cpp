// Welding a creation onto a body (message 48) and re-placing one that hangs on a joint (49), end to
// end through the host's dispatch: where the shapes and joints are afterwards, and a table of
// requests the host refuses, each leaving every body, shape, joint and lift as it was.
#include <gtest/gtest.h>

#include "RequestTestWorld.h"
#include "body/Joint.h"
#include "body/Lift.h"
#include "core/math/GridTransform.h"
#include "creation/BuildUtil.h"
#include "support/CaseNames.h"

#include <functional>
#include <memory>
#include <tuple>
#include <vector>

namespace weld_request_tests {

namespace {

// kHost is the host's own id, kA and kB are connected in SetUp, and kStranger is left out on
// purpose so that one request can arrive from an id the host has no client for.
constexpr uint64_t kHost = 10, kA = 20, kB = 30, kStranger = 99;
constexpr uint16_t kWorld = 1, kOtherWorld = 2;
const Uuid kBlock = Uuid::fromString("d0000000-0000-4000-8000-000000000011");
const Uuid kBearing = Uuid::fromString("d0000000-0000-4000-8000-000000000012");
constexpr uint32_t kColor = 0x112233FFu;

// The target: standing body 50 with block 60 (2 x 2 x 1 at the origin) and a dangling bearing 77
// on its top face over cell (1, 1, 0). Body 51 stands elsewhere with block 61 that forbids
// everything; 52 stands in the other world with block 62.
// Moved creations: dynamic body 70 (block 80 at its origin) with body 71 (block 81 next to it)
// hanging on bearing 90 that 80 hosts; dynamic body 73 with block 83 alone; dynamic body 72 in the
// other world with block 82. Body 54 (block 64) and body 74 (block 84) stand apart for the welds
// that show the host still serving after a refusal.
constexpr uint32_t kTarget = 50, kLocked = 51, kElsewhere = 52, kMoved = 70, kHanging = 71, kSingle = 73,
                   kAway = 72;
constexpr uint32_t kSpareTarget = 54, kSpare = 74;

using Bytes = std::vector<uint8_t>;

// Appends the most significant byte first, whatever the byte order of the machine: 60 becomes 00
// 00 00 3C. The loop counts a signed int because it has to run past zero to stop.
void be32(Bytes& v, uint32_t u) {
  for (int i = 3; i >= 0; --i)
    v.push_back(uint8_t(u >> (8 * i)));
}

// Leaves the axes at their defaults, so the creation is moved but not turned.
GridTransform shift(const Vec3i& position) {
  GridTransform g;
  g.position = position;
  return g;
}

// A quarter turn about z (x goes to y), then the shift.
GridTransform quarterTurn(const Vec3i& position) {
  // The z axis keeps its default. A point (x, y, z) goes to (-y, x, z) plus the shift, so a block
  // at the origin first lands on x from -1 to 0. That is why callers add 1 to x to bring it back
  // to cell 0.
  GridTransform g;
  g.xAxis = Vec3i(0, 1, 0);
  g.yAxis = Vec3i(-1, 0, 0);
  g.position = position;
  return g;
}

// Messages 48 and 49 as a client writes them: the ids big-endian, then the record reversed whole.
Bytes weld(uint32_t uFirst, uint32_t uSecond, const JointPlacementRecord& record) {
  // The message is one id byte, two ids of 4 bytes and a record of 64, 73 bytes in all. Writing
  // the record from its last byte to its first reverses the order of its values as well as the
  // bytes within each value, so the host has to undo both together before it can use fromBytes.
  Bytes v{ID_R_CREATE_JOINT_CLIENT2SERVER};
  be32(v, uFirst);
  be32(v, uSecond);
  uint8_t arr[JointPlacementRecord::kSize];
  record.toBytes(arr);
  for (uint32_t i = JointPlacementRecord::kSize; i-- > 0;)
    v.push_back(arr[i]);
  return v;
}
Bytes weld(uint32_t uFirst, uint32_t uSecond, const GridTransform& grid) {
  JointPlacementRecord r;
  r.grid = grid;
  return weld(uFirst, uSecond, r);
}
// Takes the weld message apart from its id byte and puts the joint id between the shape ids and
// the record. Offset 9 is the id byte plus two ids of 4 bytes, so the whole message is 77 bytes
// long.
Bytes replace(uint32_t uFirst, uint32_t uSecond, uint32_t uJoint, const GridTransform& grid) {
  Bytes v = weld(uFirst, uSecond, [&] {
    JointPlacementRecord r;
    r.grid = grid;
    return r;
  }());
  v[0] = ID_R_MOVE_JOINT_CLIENT2SERVER;
  Bytes joint;
  be32(joint, uJoint);
  v.insert(v.begin() + 9, joint.begin(), joint.end());
  return v;
}

// Fixture shared by the welds that go through and by the table of refusals. Its set-up has to stay
// valid for both: the tests address bodies, shapes and joints by the fixed ids given here, so
// changing a position or a size here changes the expected cells below.
struct WeldHost : LoopbackRequestHost {
  WeldHost() : LoopbackRequestHost(kHost) {}

  // The only lift in the fixture. It belongs to player B, so the same creation standing on it is
  // the sender's own when B asks and somebody else's when A asks.
  std::shared_ptr<Lift> pLiftOfB;

  void SetUp() override {
    startWithClients({kA, kB});

    // The two parts are defined before the first shape or joint that names them.
    define(kBlock, ShapeFlag::Block, kColor);
    define(kBearing, ShapeFlag::Bearing | ShapeFlag::BoxCollision, kColor);
    // The refusals for bodies and parts that forbid building or lifting are tested with
    // restrictions switched on.
    m_pGameScript->m_gameClass.bEnableRestrictions = 1;
    m_pWorlds->addWorld(std::make_shared<World>(kWorld));
    m_pWorlds->addWorld(std::make_shared<World>(kOtherWorld));
    addPlayer(1, kA, 7, kWorld, -1);
    addPlayer(2, kB, 8, kWorld, -1);

    addBody(kTarget, kWorld, true);
    addChildShape(body(kTarget), 60, kBlock, Vec3i(0, 0, 0), Vec3i(2, 2, 1), kColor);
    // A bearing's position is the cell in front of its host and not a cell of the host. Block 60
    // fills z = 0, so the bearing over its cell (1, 1, 0) sits at (1, 1, 1), the cell a block has
    // to cover to hang on it.
    addBearing(77, 60, Vec3i(1, 1, 1), Vec3i(0, 0, 1));
    addBody(kLocked, kWorld, true, Vec3(20.0f, 0.0f, 0.0f))->m_uRestrictions = 0xFF;
    addChildShape(body(kLocked), 61, kBlock, Vec3i(0, 0, 0), Vec3i(1, 1, 1), kColor);
    addBody(kElsewhere, kOtherWorld, true);
    addChildShape(body(kElsewhere), 62, kBlock, Vec3i(0, 0, 0), Vec3i(1, 1, 1), kColor);

    addBody(kMoved, kWorld, false, Vec3(5.0f, 0.0f, 0.0f));
    addChildShape(body(kMoved), 80, kBlock, Vec3i(0, 0, 0), Vec3i(1, 1, 1), kColor);
    // Has the same origin as the body it hangs from, so that the cells of both count in one grid.
    // Block 81 at (1, 0, 0) therefore lies right beside block 80 and covers the cell of bearing
    // 90.
    addBody(kHanging, kWorld, false, Vec3(5.0f, 0.0f, 0.0f));
    addChildShape(body(kHanging), 81, kBlock, Vec3i(1, 0, 0), Vec3i(1, 1, 1), kColor);
    addBearing(90, 80, Vec3i(1, 0, 0), Vec3i(1, 0, 0));
    attach(90, 81, Vec3i(1, 0, 0));
    addBody(kSingle, kWorld, false, Vec3(0.0f, 5.0f, 0.0f));
    addChildShape(body(kSingle), 83, kBlock, Vec3i(0, 0, 0), Vec3i(1, 1, 1), kColor);
    addBody(kAway, kOtherWorld, false, Vec3(5.0f, 0.0f, 0.0f));
    addChildShape(body(kAway), 82, kBlock, Vec3i(0, 0, 0), Vec3i(1, 1, 1), kColor);

    addBody(kSpareTarget, kWorld, true, Vec3(0.0f, -20.0f, 0.0f));
    addChildShape(body(kSpareTarget), 64, kBlock, Vec3i(0, 0, 0), Vec3i(1, 1, 1), kColor);
    addBody(kSpare, kWorld, false, Vec3(0.0f, 10.0f, 0.0f));
    addChildShape(body(kSpare), 84, kBlock, Vec3i(0, 0, 0), Vec3i(1, 1, 1), kColor);

    // Made after the bodies and placed far from them. It starts out empty; a test that needs a
    // creation on it calls placeBody itself.
    pLiftOfB = m_pLifts->createLift(kB, kWorld, Vec3(40.0f, 40.0f, 0.0f), 1);
    ASSERT_TRUE(pLiftOfB);
    // Throws away what the set-up queued for the clients and wrote to the console. Without this
    // the refusals could not expect empty queues, and a log line from the set-up could pass for
    // one caused by the request.
    drain(kA);
    drain(kB);
    m_console.clear();
  }
  // Lets outstanding split checks finish before the fixture is taken down.
  void TearDown() override { m_pCreations->waitForSplitChecks(); }

  // Tests use this to read wantsDestroyOrUnload() from bodies that a weld has just replaced, so it
  // has to find a body that is already marked to go as well as a live one.
  std::shared_ptr<RigidBody> body(uint32_t uId) const { return m_pCreations->getBody(int32_t(uId), true); }
  std::shared_ptr<ChildShape> shape(uint32_t uId) const { return m_pCreations->getChildShape(uId); }
  std::shared_ptr<Joint> joint(uint32_t uId) const { return m_pCreations->getJoint(uId); }

  // A bearing hosted on the shape at the cell, pointing along zAxis, its far end free.
  void addBearing(uint32_t uId, uint32_t uHost, const Vec3i& position, const Vec3i& zAxis) {
    // Wires up the host end by hand: the joint knows its body and shape, and the shape lists the
    // joint at the same cell. Both sides have to agree, because the tests read the position from
    // either one. The host shape must already stand on a body.
    auto pJoint = std::make_shared<RotationalJoint>(uId, kBearing, kColor);
    NetObj::setSelf(pJoint);
    pJoint->setBodyA(shape(uHost)->getBody());
    pJoint->setChildShapeA(uHost);
    pJoint->m_posA = position;
    pJoint->m_zAxisA = zAxis;
    // The x axis has to be perpendicular to the z axis. For a bearing along z, up or down, (1, 0,
    // 0) will do; for one along x or y, (0, 0, 1) does. Bearing 90 points along (1, 0, 0) and gets
    // the second.
    pJoint->m_xAxisA = zAxis.z != 0 ? Vec3i(1, 0, 0) : Vec3i(0, 0, 1);
    shape(uHost)->addJoint(uId, position);
    m_pCreations->addJoint(pJoint);
  }
  // Joins the free end to a shape by copying the axes of the host end, so both ends are described
  // in the same grid. The two bodies must share a grid origin and the shape should cover the given
  // cell; tests that hang block 83 on the target first move its body's grid to the origin.
  void attach(uint32_t uJoint, uint32_t uShape, const Vec3i& position) {
    std::shared_ptr<Joint> pJoint = joint(uJoint);
    pJoint->setChildShapeB(uShape);
    pJoint->m_posB = position;
    pJoint->m_zAxisB = pJoint->m_zAxisA;
    pJoint->m_xAxisB = pJoint->m_xAxisA;
    shape(uShape)->addJoint(uJoint, position);
  }

  // Everything a weld may change: every body with its kind, frame, lift and the shapes it holds
  // (place, axes, joint attachments in order), every joint's ends, and the lift's bodies.
  using ShapeState = std::tuple<uint32_t, Vec3i, Vec3i, Vec3i, std::vector<std::pair<uint32_t, Vec3i>>>;
  using JointState = std::tuple<uint32_t, int32_t, uint32_t, uint32_t, Vec3i, Vec3i, Vec3i, Vec3i, Vec3i>;
  // Compared as a whole before and after a refused request. Ids and values are copied out, not
  // pointers, so a later change to a live body or shape cannot alter the earlier snapshot.
  struct Snapshot {
    std::vector<std::tuple<int32_t, bool, bool, int32_t, std::vector<ShapeState>>> vecBodies;
    std::vector<JointState> vecJoints;
    std::vector<int32_t> vecLiftBodies;
    bool operator==(const Snapshot& o) const {
      return vecBodies == o.vecBodies && vecJoints == o.vecJoints && vecLiftBodies == o.vecLiftBodies;
    }
  };
  Snapshot snapshot() const {
    Snapshot s;
    // Goes through both worlds, since some requests name shapes of the other one and must leave
    // that world alone too.
    for (uint16_t uWorld : {kWorld, kOtherWorld}) {
      for (const std::shared_ptr<RigidBody>& pBody : m_pCreations->getBodiesInWorld(uWorld)) {
        std::vector<ShapeState> vecShapes;
        for (const std::shared_ptr<ChildShape>& pShape :
             m_pCreations->getBodyChildShapes(pBody->getBodyId())) {
          // The order of the attachments is kept, so a joint that was taken off and put back at
          // the end of the list would show as a change.
          std::vector<std::pair<uint32_t, Vec3i>> vecAttachments;
          for (const auto& a : pShape->getJoints())
            vecAttachments.emplace_back(a.uJointId, a.position);
          vecShapes.emplace_back(pShape->getId(), pShape->getPosition(), pShape->getZAxis(),
                                 pShape->getXAxis(), vecAttachments);
        }
        // The flag for being on the way out is part of the state. A body that was marked for
        // destruction but still holds its shapes would otherwise look untouched.
        s.vecBodies.emplace_back(pBody->getBodyId(), pBody->wantsDestroyOrUnload(), pBody->isStaticBody(),
                                 pBody->m_iLiftId, vecShapes);
      }
    }
    // Both bearings must exist here, as the lookup is used without a check. A bearing without a
    // body on its host end is recorded with -1 as the body id.
    for (uint32_t uJoint : {77u, 90u}) {
      const std::shared_ptr<Joint> p = joint(uJoint);
      const std::shared_ptr<RigidBody> pA = p->getBodyA();
      s.vecJoints.emplace_back(uJoint, pA ? pA->getBodyId() : -1, p->m_uShapeAId, p->m_uShapeBId, p->m_posA,
                               p->m_zAxisA, p->m_posB, p->m_zAxisB, p->m_xAxisB);
    }
    for (const std::shared_ptr<RigidBody>& pBody : pLiftOfB->getBodies())
      s.vecLiftBodies.push_back(pBody->getBodyId());
    // The lift keeps its bodies in a set of pointers, whose order says nothing about the ids.
    // Sorting makes two snapshots of the same bodies equal.
    std::sort(s.vecLiftBodies.begin(), s.vecLiftBodies.end());
    return s;
  }
};

// The lowest cell the shape covers. Comparing this instead of the stored position makes the check
// independent of how a turned shape records its place and axes.
Vec3i boxMin(const ChildShape& shape) {
  Vec3i min, max;
  shape.getCellBounds(min, max);
  return min;
}

// --- welds that go through ---

TEST_F(WeldHost, ACreationWeldedOntoABodyMergesItsGrabbedBodyAndKeepsItsJointsInPlace) {
  // Block 80 turned a quarter about z onto the target's top at cell (0, 0, 1); 81, which hangs on
  // 80's bearing, comes along.
  send(kA, weld(60, 80, quarterTurn(Vec3i(1, 0, 1))));

  // Without touching joints the grabbed body joins the target; its old body goes.
  EXPECT_EQ(shape(80)->getBody(), body(kTarget));
  EXPECT_TRUE(body(kMoved)->wantsDestroyOrUnload());
  // Block 80 spans x 0 to 1 and y 0 to 1. The turn takes that to x -1 to 0 and y 0 to 1, and the
  // shift (1, 0, 1) then puts it on cell (0, 0, 1).
  EXPECT_EQ(boxMin(*shape(80)), Vec3i(0, 0, 1));
  EXPECT_EQ(m_pCreations->getBodyChildShapes(int32_t(kTarget)).size(), 2u);

  // The body hanging on the bearing is a new dynamic body in the target's frame, cell (0, 1, 1).
  std::shared_ptr<RigidBody> pHanging = shape(81)->getBody();
  // Stops the test here if the shape lost its body, since the following lines dereference it.
  ASSERT_TRUE(pHanging);
  EXPECT_NE(pHanging->getBodyId(), int32_t(kHanging));
  EXPECT_TRUE(pHanging->isDynamicBody());
  EXPECT_FALSE(pHanging->wantsDestroyOrUnload());
  // With equal origins the cells of the hanging body can be compared directly with those of the
  // target, which the next checks on block 81 and its bearing rely on.
  EXPECT_EQ(pHanging->getGridOrigin(), body(kTarget)->getGridOrigin());
  EXPECT_TRUE(body(kHanging)->wantsDestroyOrUnload());
  // The same transform applies to the whole creation. Cell (1, 0, 0) turns to x -1 to 0, y 1 to 2,
  // and the shift makes it (0, 1, 1), still next to block 80 in the direction the bearing now
  // points.
  EXPECT_EQ(boxMin(*shape(81)), Vec3i(0, 1, 1));

  // The bearing turned with its host: it now hangs on the target, pointing +y at the cell 81 covers.
  std::shared_ptr<Joint> pBearing = joint(90);
  EXPECT_EQ(pBearing->getBodyA(), body(kTarget));
  EXPECT_EQ(pBearing->m_posA, Vec3i(0, 1, 1));
  EXPECT_EQ(pBearing->m_zAxisA, Vec3i(0, 1, 0));
  EXPECT_EQ(pBearing->m_posB, Vec3i(0, 1, 1));
  EXPECT_EQ(pBearing->m_zAxisB, Vec3i(0, 1, 0));
  // The position is stored in the joint and in each of the two shapes. All copies have to be moved
  // together, or a later lookup from the shape would find the bearing in its old cell.
  EXPECT_EQ(shape(80)->getJoints().at(0).position, Vec3i(0, 1, 1));
  EXPECT_EQ(shape(81)->getJoints().at(0).position, Vec3i(0, 1, 1));
  // The creation holds together through the bearing.
  std::set<std::shared_ptr<RigidBody>> setCreation;
  m_pCreations->collectConnectedBodies(body(kTarget), setCreation);
  EXPECT_TRUE(setCreation.count(pHanging));
}

TEST_F(WeldHost, ABlockWeldedOverADanglingBearingHangsOnItAsABodyOfItsOwn) {
  send(kA, weld(60, 83, shift(Vec3i(1, 1, 1))));

  // The block lands exactly on the cell of bearing 77. It also touches the top of block 60, but
  // the bearing takes precedence: the block gets a body of its own instead of merging into the
  // target.
  std::shared_ptr<RigidBody> pNew = shape(83)->getBody();
  ASSERT_TRUE(pNew);
  EXPECT_NE(pNew, body(kTarget));
  EXPECT_TRUE(pNew->isDynamicBody());
  EXPECT_TRUE(body(kSingle)->wantsDestroyOrUnload());
  EXPECT_EQ(boxMin(*shape(83)), Vec3i(1, 1, 1));
  // Still block 60 alone, which shows that block 83 was not added to the target as well.
  EXPECT_EQ(m_pCreations->getBodyChildShapes(int32_t(kTarget)).size(), 1u);

  std::shared_ptr<Joint> pBearing = joint(77);
  EXPECT_EQ(pBearing->m_uShapeBId, 83u);
  EXPECT_EQ(pBearing->m_posB, Vec3i(1, 1, 1));
  EXPECT_EQ(pBearing->m_zAxisB, Vec3i(0, 0, 1));
  ASSERT_EQ(shape(83)->getJoints().size(), 1u);
  EXPECT_EQ(shape(83)->getJoints()[0].uJointId, 77u);
}

TEST_F(WeldHost, ACreationWeldedOntoABodyOnALiftStandsOnThatLift) {
  // Placed before the request, and B sends it because the lift is B's. The grabbed block 80 merges
  // into the target, so block 81 behind its bearing is the part that has to be put on the lift
  // separately.
  pLiftOfB->placeBody(body(kTarget));
  send(kB, weld(60, 80, shift(Vec3i(0, 0, 1))));

  EXPECT_EQ(shape(80)->getBody(), body(kTarget));
  std::shared_ptr<RigidBody> pHanging = shape(81)->getBody();
  ASSERT_TRUE(pHanging);
  // In the first weld test the same hanging body comes out dynamic. Here it has to stand still
  // like the rest of the creation on the lift.
  EXPECT_TRUE(pHanging->isStaticBody());
  EXPECT_TRUE(pLiftOfB->getBodies().count(pHanging));
}

TEST_F(WeldHost, ACreationWeldedFromTheSendersOwnLiftLeavesTheLift) {
  // A creation on a lift stands on it.
  std::shared_ptr<RigidBody> pOnLift = addBody(76, kWorld, true, Vec3(40.0f, 40.0f, 1.0f));
  // A static body is refused as a creation to weld when it simply stands in the world, as the row
  // with block 60 shows. Here it is static because it is on the sender's own lift, and that case
  // is allowed.
  addChildShape(pOnLift, 86, kBlock, Vec3i(0, 0, 0), Vec3i(1, 1, 1), kColor);
  pLiftOfB->placeBody(pOnLift);
  // The welder stands by the target, its lift's creation picked from farther off.
  m_pCharacters->getCharacter(8)->m_position = Vec3(8.0f, 8.0f, 0.0f);
  send(kB, weld(60, 86, shift(Vec3i(0, 0, 1))));

  EXPECT_EQ(shape(86)->getBody(), body(kTarget));
  EXPECT_TRUE(pOnLift->wantsDestroyOrUnload());
  // The link between lift and body has two sides, the lift's set and the body's lift id. Both have
  // to be cleared, even though the body itself is on its way out.
  EXPECT_FALSE(pLiftOfB->getBodies().count(pOnLift));
  EXPECT_EQ(pOnLift->m_iLiftId, -1);
}

TEST_F(WeldHost, AJointReplacedTurnsItsCreationAndStaysJoinedToIt) {
  // Block 83 in the target's frame hangs on bearing 77 over cell (1, 1, 1).
  body(kSingle)->setGridOrigin(Vec3(0.0f));
  // The origin is changed first so that this position and the bearing's cell are counted in the
  // same grid as the target's block.
  shape(83)->setPosition(Vec3i(1, 1, 1));
  attach(77, 83, Vec3i(1, 1, 1));

  // A quarter turn about z that keeps the block over the bearing.
  send(kA, replace(60, 83, 77, quarterTurn(Vec3i(3, 0, 0))));

  EXPECT_TRUE(body(kSingle)->wantsDestroyOrUnload());
  std::shared_ptr<RigidBody> pNew = shape(83)->getBody();
  ASSERT_TRUE(pNew);
  EXPECT_NE(pNew, body(kTarget));
  // Cell (1, 1, 1) spans x 1 to 2 and y 1 to 2. The turn gives x -2 to -1 and y 1 to 2, and the
  // shift by 3 brings x back to 1 to 2, so the block has turned in place over the bearing.
  EXPECT_EQ(boxMin(*shape(83)), Vec3i(1, 1, 1));
  std::shared_ptr<Joint> pBearing = joint(77);
  EXPECT_EQ(pBearing->m_uShapeAId, 60u);
  EXPECT_EQ(pBearing->m_uShapeBId, 83u);
  EXPECT_EQ(pBearing->m_posB, Vec3i(1, 1, 1));
  // Joined once, not twice.
  ASSERT_EQ(shape(83)->getJoints().size(), 1u);
  EXPECT_EQ(shape(83)->getJoints()[0].uJointId, 77u);
  EXPECT_EQ(shape(60)->getJoints().size(), 1u);
}

TEST_F(WeldHost, AJointReplacedWithinACreationTurnsWhatHangsOnIt) {
  // Block 81 hangs on bearing 90 of block 80; a quarter turn about x keeps it on the bearing.
  GridTransform turn;
  // Here y goes to z and z goes to -y. Cell (1, 0, 0) then spans y -1 to 0, and the shift by one
  // in y puts it back on (1, 0, 0), where bearing 90 expects it.
  turn.yAxis = Vec3i(0, 0, 1);
  turn.zAxis = Vec3i(0, -1, 0);
  turn.position = Vec3i(0, 1, 0);
  send(kA, replace(80, 81, 90, turn));

  EXPECT_TRUE(body(kHanging)->wantsDestroyOrUnload());
  // The side that hosts the bearing is left as it is; what hangs on the bearing is rebuilt as a
  // new body in the same grid.
  EXPECT_FALSE(body(kMoved)->wantsDestroyOrUnload());
  std::shared_ptr<RigidBody> pNew = shape(81)->getBody();
  ASSERT_TRUE(pNew);
  EXPECT_TRUE(pNew->isDynamicBody());
  EXPECT_EQ(pNew->getGridOrigin(), body(kMoved)->getGridOrigin());
  EXPECT_EQ(boxMin(*shape(81)), Vec3i(1, 0, 0));
  std::shared_ptr<Joint> pBearing = joint(90);
  EXPECT_EQ(pBearing->getBodyA(), body(kMoved));
  EXPECT_EQ(pBearing->m_uShapeBId, 81u);
  EXPECT_EQ(pBearing->m_posB, Vec3i(1, 0, 0));
  ASSERT_EQ(shape(81)->getJoints().size(), 1u);
  std::set<std::shared_ptr<RigidBody>> setCreation;
  m_pCreations->collectConnectedBodies(body(kMoved), setCreation);
  EXPECT_TRUE(setCreation.count(pNew));
}

TEST(GridTransformTest, TurnsCellsBoxesAndShapesAlike) {
  const GridTransform turn = quarterTurn(Vec3i(1, 0, 1));
  EXPECT_TRUE(turn.isValid());
  // The cell (1, 0, 0) lands where its box does.
  Vec3i min(1, 0, 0), max(2, 1, 1);
  // Turning the two corners separately swaps their order in x: (1, 0, 0) goes to (1, 1, 1) and (2,
  // 1, 1) goes to (0, 2, 2). The box therefore has to be sorted again per component, giving (0, 1,
  // 1) to (1, 2, 2).
  turn.applyToBox(min, max);
  // A cell is a box of size one, not a point. As a point (1, 0, 0) would go to (1, 1, 1), one cell
  // too far in x; as a cell it goes to (0, 1, 1).
  EXPECT_EQ(turn.applyToCell(Vec3i(1, 0, 0)), min);
  EXPECT_EQ(max, Vec3i(min + Vec3i(1, 1, 1)));
  // A left-handed frame is no rotation.
  GridTransform mirrored = turn;
  // All three axes are still unit vectors and perpendicular, but x cross y is now (0, 0, -1) while
  // z is (0, 0, 1), so the check has to look at handedness too.
  mirrored.yAxis = Vec3i(1, 0, 0);
  EXPECT_FALSE(mirrored.isValid());
}

TEST(GridTransformTest, TurnsAShapeWithItsCellsAndABlockIntoTheBoxOfItsCells) {
  const GridTransform turn = quarterTurn(Vec3i(1, 0, 1));
  // A part keeps its axes, turned; a block, whose record has none, becomes an unturned box. Both
  // cover the moved cells afterwards.
  for (const uint8_t uKind : {NetObjSubType::Part, NetObjSubType::Block}) {
    // Covers x 2 to 5, y 0 to 2 and z 0 to 1. Three different edge lengths make a swapped axis
    // visible.
    ChildShape shape(1, kBlock, Vec3i(2, 0, 0), Vec3i(0, 0, 1), Vec3i(1, 0, 0), Vec3i(3, 2, 1), kColor);
    shape.setShapeKind(uKind);
    shape.addJoint(5, Vec3i(4, 1, 0));
    Vec3i shapeMin, shapeMax;
    shape.getCellBounds(shapeMin, shapeMax);
    // The expected box comes from transforming the bounds taken before the shape is changed, so it
    // does not depend on applyTransform, which is under test.
    turn.applyToBox(shapeMin, shapeMax);
    shape.applyTransform(turn);
    Vec3i movedMin, movedMax;
    shape.getCellBounds(movedMin, movedMax);
    EXPECT_EQ(movedMin, shapeMin);
    EXPECT_EQ(movedMax, shapeMax);
    // The attachment is a cell as well and moves by the cell rule: (4, 1, 0) goes to (-1, 4, 1).
    EXPECT_EQ(shape.getJoints().at(0).position, turn.applyToCell(Vec3i(4, 1, 0)));
    if (uKind == NetObjSubType::Block) {
      // The turned box is x -1 to 1, y 2 to 5, z 1 to 2. A block expresses that by swapping its
      // size from (3, 2, 1) to (2, 3, 1) and keeping its axes, whereas a part keeps its size and
      // turns its x axis to y.
      EXPECT_EQ(shape.getXAxis(), Vec3i(1, 0, 0));
      EXPECT_EQ(shape.getSize(), Vec3i(2, 3, 1));
    } else {
      EXPECT_EQ(shape.getXAxis(), Vec3i(0, 1, 0));
    }
  }
}

TEST(JointPlacementRecordTest, ReadsRowsOfAxisAndPositionComponents) {
  JointPlacementRecord r;
  // Three different values, one of them negative, so that a mixed-up component or a lost sign
  // would show.
  r.grid = quarterTurn(Vec3i(7, -8, 9));
  uint8_t arr[JointPlacementRecord::kSize];
  r.toBytes(arr);
  int32_t iValue = 0;
  // The record is 16 values of 4 bytes in rows of four. A row holds one component of the x, y and
  // z axes and of the position, so byte 4 is the x component of the y axis and byte 16 + 12 the y
  // component of the position. The value at byte 60, last in the fourth row, is 1.
  std::memcpy(&iValue, arr + 4, 4); // x of the y axis
  EXPECT_EQ(iValue, -1);
  std::memcpy(&iValue, arr + 16 + 12, 4); // y of the position
  EXPECT_EQ(iValue, -8);
  std::memcpy(&iValue, arr + 60, 4);
  EXPECT_EQ(iValue, 1);
  const JointPlacementRecord back = JointPlacementRecord::fromBytes(arr);
  EXPECT_EQ(back.grid.xAxis, r.grid.xAxis);
  EXPECT_EQ(back.grid.yAxis, r.grid.yAxis);
  EXPECT_EQ(back.grid.zAxis, r.grid.zAxis);
  EXPECT_EQ(back.grid.position, r.grid.position);
}

// --- refusals ---

struct Refusal {
  // Becomes the name of the test case, so it has to be unique in the table and made of characters
  // that a test name may contain.
  const char* szName;
  uint64_t uSender;
  // Builds the message and may first change the fixture to bring about the state the row is about,
  // which is why it receives the fixture.
  std::function<Bytes(WeldHost&)> fnRequest;
  // Text the console must contain after the refusal. When it is left null the log is not checked,
  // only the state and the client queues.
  const char* szLog = nullptr;
};

// Found by the test framework when it prints a parameter, so a failing case shows its name in
// place of the raw bytes of the struct.
void PrintTo(const Refusal& row, std::ostream* pOut) { *pOut << row.szName; }

class WeldRefusal : public WeldHost, public ::testing::WithParamInterface<Refusal> {};

TEST_P(WeldRefusal, LeavesTheWorldUnchanged) {
  const Refusal& row = GetParam();
  // The request is built before the snapshot because the row may alter bodies, lifts or characters
  // while building it. The other way round, the row's own preparation would count as a change made
  // by the host.
  const Bytes request = row.fnRequest(*this);
  const Snapshot before = snapshot();
  send(row.uSender, request);
  EXPECT_TRUE(snapshot() == before);
  if (row.szLog) {
    EXPECT_TRUE(m_console.contains(row.szLog)) << row.szLog;
  }
  EXPECT_TRUE(drain(kA).empty());
  EXPECT_TRUE(drain(kB).empty());
  // The host goes on welding for the other client.
  const uint64_t uOther = row.uSender == kA ? kB : kA;
  // Uses the spare pair, which no row touches, so that a refusal leaving the host unable to serve
  // further requests would fail here.
  send(uOther, weld(64, 84, shift(Vec3i(0, 0, 1))));
  EXPECT_EQ(shape(84)->getBody(), body(kSpareTarget));
}

using W = WeldHost;
INSTANTIATE_TEST_SUITE_P(
    Requests, WeldRefusal,
    ::testing::Values(
        Refusal{"FromAStranger", kStranger, [](W&) { return weld(60, 80, shift(Vec3i(0, 0, 1))); },
                "Received a network message from an unknown client"},
        Refusal{"CutShort", kA,
                [](W&) {
                  Bytes v = weld(60, 80, shift(Vec3i(0, 0, 1)));
                  // One byte less than the 73 a weld needs, which leaves the ids intact and the
                  // record short.
                  v.pop_back();
                  return v;
                },
                "shorter than its record"},
        Refusal{"ReplaceCutShort", kA,
                [](W&) {
                  Bytes v = replace(60, 80, 90, shift(Vec3i(0, 0, 1)));
                  // The id byte and three ids are complete and the record has 63 of its 64 bytes.
                  v.resize(1 + 12 + 63);
                  return v;
                },
                "shorter than its record"},
        Refusal{"AnAxisThatIsNoUnitVector", kA,
                [](W&) {
                  GridTransform g = shift(Vec3i(0, 0, 1));
                  // Still along an axis, but of length two, so it would stretch the creation.
                  g.xAxis = Vec3i(2, 0, 0);
                  return weld(60, 80, g);
                },
                "Client 20 sent a weld request out of bounds"},
        Refusal{"AMirroredPlacement", kA,
                [](W&) {
                  GridTransform g = shift(Vec3i(0, 0, 1));
                  // The axes stay perpendicular and of length one; only the handedness is wrong.
                  g.yAxis = Vec3i(0, -1, 0);
                  return weld(60, 80, g);
                },
                "Client 20 sent a weld request out of bounds"},
        Refusal{"APlacementThatIsNotRigid", kA,
                [](W&) {
                  JointPlacementRecord r;
                  r.grid = shift(Vec3i(0, 0, 1));
                  // The grid itself is a plain shift. The changed value lies in the part of the
                  // record outside the grid, and the host has to check that part too instead of
                  // ignoring it.
                  r.arrFurther[2] = 1;
                  return weld(60, 80, r);
                },
                "Client 20 sent a weld request out of bounds"},
        Refusal{"APositionPastTheGrid", kA, [](W&) { return weld(60, 80, shift(Vec3i(1 << 23, 0, 1))); },
                "Client 20 sent a weld request out of bounds"},
        Refusal{"FromASenderInNoLoadedWorld", kA,
                [](W& t) {
                  // Character 7 belongs to the sender kA, and no world 9 was added. The shapes
                  // named are fine, so the world is the one reason for the refusal.
                  t.m_pCharacters->getCharacter(7)->m_uWorldId = 9;
                  return weld(60, 80, shift(Vec3i(0, 0, 1)));
                },
                "A client tried to create a joint in a non-existent world: 9"},
        Refusal{"ReplaceFromASenderInNoLoadedWorld", kA,
                [](W& t) {
                  t.m_pCharacters->getCharacter(7)->m_uWorldId = 9;
                  // Names the bearing that really joins 80 and 81, so the request would not
                  // already fail on the joint.
                  return replace(80, 81, 90, shift(Vec3i(0, 0, 1)));
                },
                "A client tried to move a joint in a non-existent world: 9"},
        Refusal{"ACreationWithABodyOffItsGrid", kA,
                [](W& t) {
                  // A body of the creation whose grid is not whole cells from the grabbed body's.
                  t.body(kHanging)->setGridOrigin(Vec3(5.1f, 0.0f, 0.0f));
                  return weld(60, 80, shift(Vec3i(0, 0, 1)));
                }},
        Refusal{"PastWhereAShapeRecordReaches", kA,
                [](W&) { return weld(60, 80, shift(Vec3i(40000, 0, 1))); }},
        Refusal{"AShapeThatDoesNotExist", kA, [](W&) { return weld(60, 999, shift(Vec3i(0, 0, 1))); }},
        Refusal{"OntoAShapeThatDoesNotExist", kA, [](W&) { return weld(999, 80, shift(Vec3i(0, 0, 1))); }},
        Refusal{"AShapeOntoItself", kA, [](W&) { return weld(80, 80, shift(Vec3i(0, 0, 1))); }},
        Refusal{"OntoAShapeOfAnotherWorld", kA, [](W&) { return weld(62, 80, shift(Vec3i(0, 0, 1))); }},
        Refusal{"ACreationOfAnotherWorld", kA, [](W&) { return weld(60, 82, shift(Vec3i(0, 0, 1))); }},
        Refusal{"OntoAShapeThatForbidsBuilding", kA, [](W&) { return weld(61, 83, shift(Vec3i(0, 0, 1))); }},
        Refusal{"OntoABodyThatForbidsBuilding", kA,
                [](W& t) {
                  t.body(kTarget)->m_uRestrictions = ShapeRestriction::Build;
                  return weld(60, 83, shift(Vec3i(0, 0, 1)));
                }},
        Refusal{"ACreationWithABodyThatForbidsLifting", kA,
                [](W& t) {
                  // The restriction sits on the hanging body and not on the grabbed one, so the
                  // check has to cover the whole creation.
                  t.body(kHanging)->m_uRestrictions = ShapeRestriction::Lift;
                  return weld(60, 80, shift(Vec3i(0, 0, 1)));
                }},
        Refusal{"ACreationWithAShapeThatForbidsLifting", kA,
                [](W& t) {
                  // Its part forbids lifting; the other blocks are of a part that does not.
                  const Uuid kLiftLocked = Uuid::fromString("d0000000-0000-4000-8000-000000000019");
                  t.define(kLiftLocked, ShapeFlag::Block, kColor);
                  t.forbidByDefinition(kLiftLocked, ShapeRestriction::Lift);
                  // Gives block 81 alone the locked part, again a shape other than the grabbed
                  // one. The definition and its restriction have to exist first.
                  t.shape(81)->replaceUuid(kLiftLocked);
                  return weld(60, 80, shift(Vec3i(0, 0, 1)));
                }},
        Refusal{"ACreationOnAnotherPlayersLift", kA,
                [](W& t) {
                  t.pLiftOfB->placeBody(t.body(kSingle));
                  return weld(60, 83, shift(Vec3i(0, 0, 1)));
                },
                "which is not its own lift"},
        Refusal{"AStandingCreation", kA, [](W&) { return weld(64, 60, shift(Vec3i(0, 0, 1))); }},
        Refusal{"AGhostCreation", kA,
                [](W& t) {
                  auto pGhost = std::make_shared<GhostBody>(75);
                  NetObj::setSelf(pGhost);
                  pGhost->setWorldId(kWorld);
                  // The ghost is given its own pointer and its world before it is added, and its
                  // shape is added last, because the request finds the creation through shape 85.
                  t.m_pCreations->addBody(pGhost, nullptr);
                  t.addChildShape(pGhost, 85, kBlock, Vec3i(0, 0, 0), Vec3i(1, 1, 1), kColor);
                  return weld(60, 85, shift(Vec3i(0, 0, 1)));
                }},
        Refusal{"ACreationOnItsWayOut", kA,
                [](W& t) {
                  // The body marked to go is the hanging one, while the request grabs block 80,
                  // whose own body is still live.
                  t.body(kHanging)->setWantsDestroy();
                  return weld(60, 80, shift(Vec3i(0, 0, 1)));
                }},
        Refusal{"OntoABodyOnItsWayOut", kA,
                [](W& t) {
                  t.body(kTarget)->setWantsDestroy();
                  return weld(60, 83, shift(Vec3i(0, 0, 1)));
                }},
        Refusal{"IntoTheTargetsBlock", kA, [](W&) { return weld(60, 83, shift(Vec3i(1, 0, 0))); }},
        Refusal{"ABearingAgainstABearing", kA,
                [](W& t) {
                  // Block 83 with a bearing on its underside lands over bearing 77.
                  t.addBearing(91, 83, Vec3i(0, 0, -1), Vec3i(0, 0, -1));
                  // The same shift as in the weld over the dangling bearing that goes through. The
                  // bearing under block 83 is the single difference.
                  return weld(60, 83, shift(Vec3i(1, 1, 1)));
                }},
        Refusal{"ACreationOntoItself", kA,
                [](W& t) {
                  // 83 hangs on the target's bearing: its creation holds the target.
                  t.body(kSingle)->setGridOrigin(Vec3(0.0f));
                  // Hung on the bearing in the same way as for the re-placing test, so that the
                  // target belongs to the creation being moved.
                  t.shape(83)->setPosition(Vec3i(1, 1, 1));
                  t.attach(77, 83, Vec3i(1, 1, 1));
                  return weld(60, 83, shift(Vec3i(0, 0, 1)));
                }},
        Refusal{"ReplaceAJointThatDoesNotExist", kA,
                [](W&) { return replace(60, 83, 999, shift(Vec3i(0, 0, 1))); }},
        Refusal{"ReplaceAJointThatJoinsOtherShapes", kA,
                [](W&) { return replace(60, 81, 90, shift(Vec3i(0, 0, 1))); },
                "which does not join shapes 60 and 81"},
        Refusal{"ReplaceADanglingJoint", kA, [](W&) { return replace(60, 83, 77, shift(Vec3i(1, 1, 1))); },
                "which does not join shapes 60 and 83"},
        Refusal{"ReplaceAJointIntoAnOverlap", kA,
                [](W& t) {
                  t.body(kSingle)->setGridOrigin(Vec3(0.0f));
                  t.shape(83)->setPosition(Vec3i(1, 1, 1));
                  t.attach(77, 83, Vec3i(1, 1, 1));
                  // Moves the block from (1, 1, 1) down to (1, 1, 0), a cell that block 60 already
                  // fills.
                  return replace(60, 83, 77, shift(Vec3i(0, 0, -1)));
                }},
        Refusal{"ReplaceAJointOfAnotherPlayersLift", kA,
                [](W& t) {
                  t.body(kSingle)->setGridOrigin(Vec3(0.0f));
                  t.shape(83)->setPosition(Vec3i(1, 1, 1));
                  t.attach(77, 83, Vec3i(1, 1, 1));
                  t.pLiftOfB->placeBody(t.body(kSingle));
                  // The same turn that succeeds above when the block is not on a lift, sent here
                  // by A while the creation stands on B's.
                  return replace(60, 83, 77, quarterTurn(Vec3i(3, 0, 0)));
                },
                "which is not its own lift"}),
    NameField<&Refusal::szName>());

} // namespace

} // namespace weld_request_tests
