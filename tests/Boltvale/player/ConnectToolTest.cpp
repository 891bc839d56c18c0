// The local player's connect tool over one creation: a driver's seat, an engine and a lamp on a
// base, and two bearings under it. The look ray is put straight down onto a point; each frame
// hands the tool the button states, and the requests it queues are what the host would get.
#include "Boltvale/player/ConnectTool.h"
#include "Boltvale/net/Client2ServerEvents.h"
#include "body/BodyPhysicsProxy.h"
#include "body/Joint.h"
#include "body/RigidBody.h"
#include "creation/ChildShape.h"
#include "creation/CreationManager.h"
#include "interactable/PartControllers.h"
#include "network/NetObj.h"
#include "shape/ShapeDefinition.h"
#include "shape/ShapeManager.h"

#include <BulletCollision/CollisionShapes/btBoxShape.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace connect_tool_test {

namespace {

constexpr uint32_t kSeat = 300, kEngine = 301, kLamp = 302, kFront = 77, kBack = 78;

struct Request {
  uint8_t uFlags;
  uint32_t uParent, uChild;
  bool operator==(const Request&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Request& r) {
  return out << "{0x" << std::hex << int(r.uFlags) << std::dec << ", " << r.uParent << ", " << r.uChild
             << "}";
}

class ConnectToolTest : public ::testing::Test {
public: // the cases' steps reach the fixture through a reference
  ConnectToolTest() {
    ShapeDefinition& block = m_shapes.m_shapeMap[m_block];
    block.m_uuid = m_block;
    block.m_uFlags = ShapeFlag::Block | ShapeFlag::BoxCollision;
    ShapeDefinition& part = m_shapes.m_shapeMap[m_part];
    part.m_uuid = m_part;
    part.m_uFlags = ShapeFlag::BoxCollision | ShapeFlag::Controller;
    m_pBody = std::make_shared<StaticBody>(5);
    NetObj::setSelf(m_pBody);
    m_pBody->setWorldId(1);
    m_pBody->m_iCreationId = 3;
    m_creations.addBody(m_pBody, nullptr);
    // The base (cells 0-7 along x) and three parts on it, two cells apart.
    addShape(11, m_block, Vec3i(0, 0, 0), Vec3i(8, 1, 1));
    addShape(12, m_part, Vec3i(0, 0, 1), Vec3i(1, 1, 1));
    addShape(13, m_part, Vec3i(2, 0, 1), Vec3i(1, 1, 1));
    addShape(14, m_part, Vec3i(4, 0, 1), Vec3i(1, 1, 1));
    m_pBody->recalculateLocalAabb();
    addController(std::make_shared<SteeringController>(kSeat), 12);
    addController(std::make_shared<ElectricMotor>(kEngine), 13);
    addController(std::make_shared<LightController>(kLamp), 14); // always on: no inputs, no outputs
    addBearing(kFront, Vec3i(6, 0, -1));
    addBearing(kBack, Vec3i(7, 0, -1));
    clearRequests();
  }
  void clearRequests() {
    m_pQueues = std::make_unique<Client2ServerEvents>();
    m_tool.setRequestQueues(m_pQueues.get());
  }

  void addShape(uint32_t uId, const Uuid& uuid, const Vec3i& position, const Vec3i& size) {
    auto pShape =
        std::make_shared<ChildShape>(uId, uuid, position, Vec3i(0, 0, 1), Vec3i(1, 0, 0), size, 0xFFFFFFFFu);
    NetObj::setSelf(pShape);
    m_creations.addChildShape(pShape);
    m_creations.mergeIntoBody(pShape, m_pBody);
  }
  template <typename T> void addController(const std::shared_ptr<T>& p, uint32_t uHost) {
    NetObj::setSelf(p);
    p->m_pHostShape = m_creations.getChildShape(uHost);
    p->m_uHostType = ControllerHost::ChildShape;
    m_creations.addController(p->getId(), p);
  }
  void addBearing(uint32_t uId, const Vec3i& cell) {
    auto pJoint = std::make_shared<RotationalJoint>(uId, m_part, 0xFFFFFFFFu);
    NetObj::setSelf(pJoint);
    pJoint->setBodyA(m_pBody);
    pJoint->attachChildA(11, cell, Vec3i(0, 0, -1), Vec3i(1, 0, 0));
    m_creations.getChildShape(11)->addJoint(uId, cell);
    m_creations.addJoint(pJoint);
  }
  void drive(uint32_t uController, uint32_t uJoint) {
    ASSERT_TRUE(m_creations.getController(uController)->addChildJoint(m_creations.getJoint(uJoint)));
    ASSERT_TRUE(m_creations.getJoint(uJoint)->getConnectedController());
  }

  Vec3 pointOf(uint32_t uId) const {
    Vec3 point(0.0f);
    if (const std::shared_ptr<ControllerBase> p = m_creations.getController(uId)) {
      EXPECT_TRUE(ConnectTool::controllerPoint(*p, point));
    } else if (const std::shared_ptr<Joint> pJoint = m_creations.getJoint(uId)) {
      EXPECT_TRUE(ConnectTool::jointPoint(*pJoint, point));
    }
    return point;
  }
  // One frame with the ray straight down onto a point (from 2 units above it, 7.5 long).
  ConnectTool::Handled frame(int32_t iSecondary, int32_t iPrimary, const Vec3& at) {
    return m_tool.onEquippedUpdate(iSecondary, iPrimary, at + Vec3(0.0f, 0.0f, 2.0f), Vec3(0.0f, 0.0f, -7.5f),
                                   1);
  }
  ConnectTool::Handled frameOn(int32_t iSecondary, int32_t iPrimary, uint32_t uId) {
    return frame(iSecondary, iPrimary, pointOf(uId));
  }
  // Press on one point, hold, release on the other.
  void drag(const Vec3& from, const Vec3& to) {
    frame(0, 0, from);
    frame(0, 1, from);
    frame(0, 2, to);
    frame(0, 3, to);
  }
  std::vector<Request> requests() {
    std::vector<Request> vec;
    for (const ConnectRecord& r : m_pQueues->getQueued<ID_R_CONNECT_INTERACTABLE_CLIENT2SERVER>())
      vec.push_back({r.uFlags, r.uSourceId, r.uTargetId});
    return vec;
  }

  Uuid m_block = Uuid::fromString("00000000-0000-0000-0000-0000000000b1");
  Uuid m_part = Uuid::fromString("00000000-0000-0000-0000-0000000000c1");
  ShapeManager m_shapes;
  CreationManager m_creations;
  std::unique_ptr<Client2ServerEvents> m_pQueues;
  std::shared_ptr<RigidBody> m_pBody;
  ConnectTool m_tool;
};

TEST_F(ConnectToolTest, ABearingsPointIsAnEighthBehindItsCellCentreAlongItsAxis) {
  // Cell (6, 0, -1) centred at (1.625, 0.125, -0.125); its axis points down, so the point is above.
  const Vec3 point = pointOf(kFront);
  EXPECT_FLOAT_EQ(point.x, 1.625f);
  EXPECT_FLOAT_EQ(point.y, 0.125f);
  EXPECT_FLOAT_EQ(point.z, 0.0f);
}

TEST_F(ConnectToolTest, WiringRequestsFollowWhatIsPressedAndWhereItIsReleased) {
  const Vec3 nothing(10.0f, 10.0f, 0.0f);
  struct Case {
    const char* szName;
    std::function<void(ConnectToolTest&)> fnBefore;
    uint32_t uFrom;
    std::function<Vec3(ConnectToolTest&)> fnTo;
    std::vector<Request> vecExpected;
  } const cases[] = {
      {"a seat onto an engine links them",
       nullptr,
       kSeat,
       [](ConnectToolTest& t) { return t.pointOf(kEngine); },
       {{0x11, kSeat, kEngine}}},
      {"an engine onto its seat links the seat to it (the only way it fits)",
       nullptr,
       kEngine,
       [](ConnectToolTest& t) { return t.pointOf(kSeat); },
       {{0x11, kSeat, kEngine}}},
      {"a seat onto a linked engine unlinks them",
       [](ConnectToolTest& t) {
         t.m_creations.getController(kSeat)->addChild(t.m_creations.getController(kEngine));
       },
       kSeat,
       [](ConnectToolTest& t) { return t.pointOf(kEngine); },
       {{0x21, kSeat, kEngine}}},
      {"a seat onto a free bearing drives it",
       nullptr,
       kSeat,
       [](ConnectToolTest& t) { return t.pointOf(kFront); },
       {{0x12, kSeat, kFront}}},
      {"a free bearing onto an engine is driven by it",
       nullptr,
       kFront,
       [](ConnectToolTest& t) { return t.pointOf(kEngine); },
       {{0x12, kEngine, kFront}}},
      {"the engine onto the bearing it drives lets it go",
       [](ConnectToolTest& t) { t.drive(kEngine, kFront); },
       kEngine,
       [](ConnectToolTest& t) { return t.pointOf(kFront); },
       {{0x22, kEngine, kFront}}},
      {"a driven bearing onto nothing is let go",
       [](ConnectToolTest& t) { t.drive(kEngine, kFront); },
       kFront,
       [nothing](ConnectToolTest&) { return nothing; },
       {{0x22, kEngine, kFront}}},
      {"a driven bearing onto a free one moves the drive there",
       [](ConnectToolTest& t) { t.drive(kEngine, kFront); },
       kFront,
       [](ConnectToolTest& t) { return t.pointOf(kBack); },
       {{0x22, kEngine, kFront}, {0x12, kEngine, kBack}}},
      {"a driven bearing onto its own driver is let go",
       [](ConnectToolTest& t) { t.drive(kEngine, kFront); },
       kFront,
       [](ConnectToolTest& t) { return t.pointOf(kEngine); },
       {{0x22, kEngine, kFront}}},
      {"a seat onto a bearing another part drives asks nothing",
       [](ConnectToolTest& t) { t.drive(kEngine, kFront); },
       kSeat,
       [](ConnectToolTest& t) { return t.pointOf(kFront); },
       {}},
      {"a press on nothing selects nothing",
       nullptr,
       0,
       [](ConnectToolTest& t) { return t.pointOf(kEngine); },
       {}},
      {"a lamp without inputs or outputs is never selected",
       nullptr,
       kLamp,
       [](ConnectToolTest& t) { return t.pointOf(kSeat); },
       {}},
      {"a seat released on itself asks nothing",
       nullptr,
       kSeat,
       [](ConnectToolTest& t) { return t.pointOf(kSeat); },
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.szName);
    ConnectToolTest& t = *this;
    // Every case starts from an unwired creation.
    for (uint32_t uId : {kSeat, kEngine})
      for (uint32_t uJoint : {kFront, kBack})
        if (m_creations.getController(uId)->isChildJoint(uJoint))
          m_creations.getController(uId)->removeChildJoint(m_creations.getJoint(uJoint));
    if (m_creations.getController(kSeat)->isChild(kEngine))
      m_creations.getController(kSeat)->removeChild(m_creations.getController(kEngine));
    clearRequests();
    m_tool.deactivate();
    if (c.fnBefore) c.fnBefore(t);
    drag(c.uFrom == 0 ? nothing : pointOf(c.uFrom), c.fnTo(t));
    EXPECT_EQ(requests(), c.vecExpected);
    EXPECT_EQ(m_tool.getSelectedController(), -1);
    EXPECT_EQ(m_tool.getSelectedJoint(), -1);
  }
}

TEST_F(ConnectToolTest, APressReportsTheButtonsTakenAndNarrowsThePointsToThoseItCouldLinkWith) {
  EXPECT_EQ(frame(0, 1, Vec3(10.0f, 10.0f, 0.0f)), (ConnectTool::Handled{true, false}));
  frameOn(0, 0, kSeat);
  EXPECT_EQ(m_tool.getHoveredController(), int32_t(kSeat));
  EXPECT_EQ(frameOn(0, 1, kSeat), (ConnectTool::Handled{true, true}));
  EXPECT_EQ(m_tool.getSelectedController(), int32_t(kSeat));
  // The seat feeds engines and drives bearings; the lamp takes nothing.
  EXPECT_EQ(m_tool.getCandidateControllers(), (std::vector<uint32_t>{kSeat, kEngine}));
  EXPECT_EQ(m_tool.getCandidateJoints(), (std::vector<uint32_t>{kFront, kBack}));
  // The lamp is no longer even hovered.
  frame(0, 2, pointOf(kLamp));
  EXPECT_EQ(m_tool.getHoveredController(), -1);
  // Both buttons at once drop the selection.
  EXPECT_EQ(frameOn(1, 2, kEngine), (ConnectTool::Handled{true, false}));
  EXPECT_EQ(m_tool.getSelectedController(), -1);
  frameOn(0, 3, kEngine);
  EXPECT_TRUE(requests().empty());
}

TEST_F(ConnectToolTest, TheSecondaryButtonReversesADrivenBearingItWasPressedAndReleasedOn) {
  drive(kEngine, kFront);
  frameOn(0, 0, kFront);
  EXPECT_EQ(frameOn(1, 0, kFront), (ConnectTool::Handled{true, true}));
  frameOn(2, 0, kFront);
  frameOn(3, 0, kFront);
  EXPECT_EQ(requests(), (std::vector<Request>{{0x42, kEngine, kFront}}));
  // Released elsewhere, or over a free bearing: nothing.
  clearRequests();
  frameOn(1, 0, kFront);
  frameOn(3, 0, kBack);
  frameOn(1, 0, kBack);
  frameOn(3, 0, kBack);
  EXPECT_TRUE(requests().empty());
}

TEST_F(ConnectToolTest, PickingTakesTheNearestPointAlongTheRayAndTheControllerOnATie) {
  // A bearing whose point lies on the same line down as the engine's: both are on the ray, and the
  // engine wins the tie.
  addBearing(79, Vec3i(2, 0, -1));
  const Vec3 engine = pointOf(kEngine);
  ASSERT_EQ(pointOf(79).x, engine.x);
  ASSERT_EQ(pointOf(79).y, engine.y);
  frame(0, 0, engine);
  EXPECT_EQ(m_tool.getHoveredController(), int32_t(kEngine));
  EXPECT_EQ(m_tool.getHoveredJoint(), -1);
  // Just off the ray (0.12 units) is still hovered, 0.13 is not.
  frame(0, 0, engine + Vec3(0.12f, 0.0f, 0.0f));
  EXPECT_EQ(m_tool.getHoveredController(), int32_t(kEngine));
  frame(0, 0, engine + Vec3(0.13f, 0.0f, 0.0f));
  EXPECT_EQ(m_tool.getHoveredController(), -1);
  // Beyond the ray's end or behind its start: never.
  m_tool.onEquippedUpdate(0, 0, engine + Vec3(0.0f, 0.0f, 7.6f), Vec3(0.0f, 0.0f, -7.5f), 1);
  EXPECT_EQ(m_tool.getHoveredController(), -1);
  m_tool.onEquippedUpdate(0, 0, engine - Vec3(0.0f, 0.0f, 0.1f), Vec3(0.0f, 0.0f, -7.5f), 1);
  EXPECT_EQ(m_tool.getHoveredController(), -1);
  // In another world: never.
  m_tool.onEquippedUpdate(0, 0, engine + Vec3(0.0f, 0.0f, 2.0f), Vec3(0.0f, 0.0f, -7.5f), 2);
  EXPECT_EQ(m_tool.getHoveredController(), -1);
  // The bearing alone under the ray is hovered.
  frameOn(0, 0, kBack);
  EXPECT_EQ(m_tool.getHoveredJoint(), int32_t(kBack));
  EXPECT_EQ(m_tool.getHoveredController(), -1);
}

// The tool events every machine plays (sent to the host, which hands them to all): a selection
// holds the tool out ("use_idle"), its end flicks it ("use_connect", "use_disconnect") or lowers it
// ("idle"); a reversal turns it ("rotate_in", then the turn the bearing runs in).
TEST_F(ConnectToolTest, TheToolsEventsFollowTheSelectionAndItsEnd) {
  const Vec3 nothing(10.0f, 10.0f, 0.0f);
  struct Case {
    const char* szName;
    bool bDriveFront;
    uint32_t uFrom; // 0: nothing
    uint32_t uTo;   // 0: nothing
    std::vector<std::string> vecEvents;
  } const cases[] = {
      {"a press on nothing sends nothing", false, 0, kEngine, {}},
      {"a seat onto an engine: held out, then linked",
       false,
       kSeat,
       kEngine,
       {"use_idle", "use_disconnect", "use_connect"}},
      {"a seat released onto nothing is lowered", false, kSeat, 0, {"use_idle", "use_disconnect", "idle"}},
      {"a seat onto a free bearing drives it",
       false,
       kSeat,
       kFront,
       {"use_idle", "use_disconnect", "use_connect"}},
      {"a driven bearing onto nothing is let go", true, kFront, 0, {"use_idle", "use_disconnect"}},
      {"a driven bearing onto a free one: the drive moves", true, kFront, kBack, {"use_idle", "use_connect"}},
      {"a driven bearing onto its driver is let go", true, kFront, kEngine, {"use_idle", "use_disconnect"}},
      {"the engine onto the bearing it drives lets it go",
       true,
       kEngine,
       kFront,
       {"use_idle", "use_disconnect", "use_disconnect"}},
  };
  std::vector<std::string> vecSent;
  m_tool.setEventSink([&](const std::string& sName) { vecSent.push_back(sName); });
  for (const Case& c : cases) {
    SCOPED_TRACE(c.szName);
    if (m_creations.getController(kEngine)->isChildJoint(kFront))
      m_creations.getController(kEngine)->removeChildJoint(m_creations.getJoint(kFront));
    if (c.bDriveFront) drive(kEngine, kFront);
    m_tool.deactivate();
    vecSent.clear();
    drag(c.uFrom == 0 ? nothing : pointOf(c.uFrom), c.uTo == 0 ? nothing : pointOf(c.uTo));
    EXPECT_EQ(vecSent, c.vecEvents);
  }
  // A selection dropped by both buttons at once lowers the tool.
  vecSent.clear();
  frameOn(0, 1, kSeat);
  frameOn(1, 2, kSeat);
  EXPECT_EQ(vecSent, (std::vector<std::string>{"use_idle", "idle"}));
  // A reversal of a bearing turning its normal way turns the tool right, after its turn in.
  vecSent.clear();
  if (!m_creations.getController(kEngine)->isChildJoint(kFront)) drive(kEngine, kFront);
  frameOn(1, 0, kFront);
  frameOn(3, 0, kFront);
  EXPECT_EQ(vecSent, (std::vector<std::string>{"rotate_in"}));
  EXPECT_EQ(m_tool.getFpMachine().m_mapStates.count("rotate_in"), 0u) << "no hands of its own without a tool";
}

// The hints over the hovered point: over a bearing a part drives, the reversal's key and, when the
// part lets the player use it through the bearing, the use key; nothing over a free bearing.
TEST_F(ConnectToolTest, AHoveredDrivenBearingShowsTheReversalAndTheUseHints) {
  struct Case {
    const char* szName;
    uint32_t uJoint; // 0: none hovered
    bool bDriven;
    bool bUsable;
    std::vector<std::string> vecTags;
  } const cases[] = {
      {"nothing hovered", 0, false, true, {}},
      {"a free bearing", kFront, false, true, {}},
      {"a driven bearing", kFront, true, false, {"#{INTERACTION_CHANGE_ROTATIONAL_DIRECTION}"}},
      {"a driven bearing its part is used through",
       kFront,
       true,
       true,
       {"#{INTERACTION_CHANGE_ROTATIONAL_DIRECTION}", "#{INTERACTION_USE}"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.szName);
    if (m_creations.getController(kEngine)->isChildJoint(kFront))
      m_creations.getController(kEngine)->removeChildJoint(m_creations.getJoint(kFront));
    if (c.bDriven) drive(kEngine, kFront);
    const std::shared_ptr<Joint> pJoint = c.uJoint != 0 ? m_creations.getJoint(c.uJoint) : nullptr;
    std::vector<std::string> vecTags;
    for (const std::vector<std::string>& vecLine : ConnectTool::hintsFor(pJoint.get(), c.bUsable)) {
      ASSERT_EQ(vecLine.size(), 3u);
      EXPECT_EQ(vecLine[0], "");
      vecTags.push_back(vecLine[2]);
    }
    EXPECT_EQ(vecTags, c.vecTags);
  }
}

} // namespace

// A moving creation's parts are picked where they are drawn: its ray-test object stands at the
// centre of mass, and the body's frame is that times the proxy's local offset. A body turned a
// quarter round about a centre of mass one metre along its x has its part there, not a metre off.
TEST_F(ConnectToolTest, APartOfABodyWithAShiftedCentreOfMassIsWhereTheBodyIsDrawn) {
  auto pBody = std::make_shared<StaticBody>(6);
  NetObj::setSelf(pBody);
  pBody->setWorldId(1);
  pBody->m_iCreationId = 4;
  const btTransform centre(btQuaternion(btVector3(0, 0, 1), SIMD_HALF_PI), btVector3(5.0f, 0.0f, 0.0f));
  const btTransform offset(btQuaternion::getIdentity(), btVector3(-1.0f, 0.0f, 0.0f));
  btBoxShape box(btVector3(0.5f, 0.5f, 0.5f));
  auto pProxy = std::make_shared<BodyPhysicsProxy>(uint16_t(1), 6, &box, 0.0f, centre, uint8_t(0), offset);
  m_creations.addBody(pBody, pProxy);
  auto pShape = std::make_shared<ChildShape>(21, m_part, Vec3i(0, 0, 0), Vec3i(0, 0, 1), Vec3i(1, 0, 0),
                                             Vec3i(1, 1, 1), 0u);
  NetObj::setSelf(pShape);
  m_creations.addChildShape(pShape);
  m_creations.mergeIntoBody(pShape, pBody);
  addController(std::make_shared<LightController>(310), 21);
  // The body's frame: the centre turned, then a metre back along its own x: its origin at (5, -1).
  // The part's cell centre (0.125, 0.125, 0.125) turned a quarter: (-0.125, 0.125) from there.
  const Vec3 point = pointOf(310);
  EXPECT_NEAR(point.x, 4.875f, 1e-4f);
  EXPECT_NEAR(point.y, -0.875f, 1e-4f);
  EXPECT_NEAR(point.z, 0.125f, 1e-4f);
}

} // namespace connect_tool_test
