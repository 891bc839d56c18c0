// The Joint handle and bv.joint as a world script on the host (and a joined machine) calls them:
// what each binding answers for a bearing, a piston and a spring on one body, the errors of wrong
// kinds, counts, types, sides and joints that are gone, the motor a driving controller lets a script
// set, a scripted piston's target and the shape made on a joint's free side.
#include "support/NetworkFakes.h"
#include "support/ScriptManagerFixture.h"

#include "body/Joint.h"
#include "body/RigidBody.h"
#include "creation/ChildShape.h"
#include "creation/CreationManager.h"
#include "interactable/PartControllers.h"
#include "network/UniqueIdProvider.h"
#include "request/RequestManager.h"
#include "script/LuaStackAssert.h"
#include "script/ScriptApiPush.h"
#include "script/ScriptUtils.h"
#include "scriptapi/ScriptApiHandles.h"
#include "scriptapi/ScriptApiValues.h"
#include "shape/ShapeDefinition.h"
#include "shape/ShapeManager.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace joint_script_test {

namespace {

// Builds one body with four joints in C++, hands Lua a handle to each by id, and runs short chunks
// whose results come back as text. SetUp fills the managers, starts the script manager and creates
// the chunk runner. Tests that call methods on globals such as b and p call setHandles first,
// because the chunks find the joints through those globals. A row table then goes through
// expectRows, or a single chunk through runChunk, and the test reads the C++ joint or controller
// to see what the chunk changed or left alone.
const Uuid kBlock = testUuid(0x61), kPart = testUuid(0x62), kBearingUuid = testUuid(0x63);

// Script object 40 is the chunk runner made in SetUp. Placing it in world 6 puts it in the same
// world as body A; other ids keep the default they came with.
uint16_t worldOfObject(int32_t iObjectId, uint16_t uDefault) { return iObjectId == 40 ? 6 : uDefault; }

class JointScriptTest : public ScriptManagerTest {
protected:
  // Order matters here: the common namespaces and the world override are in place before start,
  // and the chunk runner can only be made after it. The joints are built in between, so each test
  // begins with a full set.
  void SetUp() override {
    ScriptManagerTest::SetUp();
    ScriptApi::installCommonNamespaces();
    // The global points at a member of this fixture, so TearDown has to clear it before the
    // fixture dies.
    g_rigworkUniqueIdProvider = &m_ids;
    define(kBlock, ShapeFlag::Block);
    define(kPart, ShapeFlag::BoxCollision);
    m_mapTypeOverrides[LuaScriptClassId::World] = {LuaScriptClassId::World, FakeObjects::setup,
                                                   FakeObjects::getRef, worldOfObject,
                                                   LuaClassCallbacks::getTable(LuaScriptClassId::World)};
    // Body A, turned a quarter round z and lifted, with the shape every joint sits on.
    const btTransform placement(btQuaternion(btVector3(0, 0, 1), SIMD_HALF_PI), btVector3(10, 0, 2));
    // The turn and the offset make world and local values differ, so a binding that forgot the
    // body's transform would fail. The quarter turn sends local x to world y and local y to world
    // -x.
    m_pBody = std::make_shared<DynamicBody>(500u, uint16_t(6), placement);
    m_creations.addBody(m_pBody, nullptr);
    // Id 300 is the one addJoint passes to attachChildA, so shapeA of each joint leads back to
    // this shape.
    m_pShapeA = std::make_shared<ChildShape>(300u);
    m_pShapeA->setBody(m_pBody, 0);
    // The colour holds alpha in the top byte, then blue, green and red. 0x80FF0000 therefore reads
    // as red 0, green 0, blue 1 and alpha 128/255 = 0.502.
    m_pBearing = addJoint(std::make_shared<RotationalJoint>(90u, kBearingUuid, 0x80FF0000u), Vec3i(1, 2, 3),
                          Vec3i(0, 0, 1), Vec3i(1, 0, 0));
    // The axis points down on purpose: one cell of length gives a bounding box of -0.25 along z,
    // and the free end lies at cell (0, 0, -1).
    m_pPiston = addJoint(std::make_shared<PistonJoint>(91u, Uuid(), 0u), Vec3i(0, 0, 0), Vec3i(0, 0, -1),
                         Vec3i(1, 0, 0));
    // A spring stands for a joint that is neither bearing nor piston; scripts see its type as
    // "unknown".
    m_pSpring = addJoint(std::make_shared<SpringJoint>(92u, Uuid(), 0u), Vec3i(0, 0, 0), Vec3i(0, 1, 0),
                         Vec3i(1, 0, 0));
    // With z along +x and x along +y, the y axis is z cross x = (0, 0, 1). No axis equals its
    // default direction, so mixed-up axes show.
    m_pDriven = addJoint(std::make_shared<RotationalJoint>(93u, Uuid(), 0u), Vec3i(0, 0, 0), Vec3i(1, 0, 0),
                         Vec3i(0, 1, 0));
    m_pDriver = std::make_shared<ScriptController>(21u);
    NetObj::setSelf(std::static_pointer_cast<NetObj>(m_pDriver));
    ASSERT_TRUE(m_creations.addController(21u, m_pDriver));
    // This link is what separates the two bearings: d has a driving controller and so a direction,
    // while b has none, reads nil for reversed and ignores motor calls.
    ASSERT_TRUE(m_pDriver->addChildJoint(m_pDriven));
    // No physics step runs in these tests, so the measured state is written straight into the
    // fields. Three different values show whether a getter reads the wrong one.
    m_pBearing->m_dPreviousAngle = 0.5;
    m_pBearing->m_fPreviousAngularVelocity = 2.0f;
    m_pBearing->m_fPreviousAppliedImpulse = 3.0f;
    start(true);
    // A reference above zero is needed before a chunk can run, so a failure stops the test here
    // and prints the log.
    m_iRef = createChunkRunner(LuaScriptClassId::World, 40);
    ASSERT_GT(m_iRef, 0) << m_log.all();
  }
  // The base class tears down first, while the id provider is still set. The two globals are
  // cleared afterwards so that nothing of this fixture stays reachable from the next test.
  void TearDown() override {
    ScriptManagerTest::TearDown();
    LuaVM::setGlobalRegistrationList(nullptr);
    g_rigworkUniqueIdProvider = nullptr;
  }
  // Writes the definition straight into the manager's map. The flag alone makes kBlock acceptable
  // to createBlock and kPart to createPart, and the refusal rows swap the two.
  void define(const Uuid& uuid, uint32_t uFlags) {
    ShapeDefinition& def = m_shapes.m_shapeMap[uuid];
    def.m_uuid = uuid;
    def.m_uFlags = uFlags;
  }
  // Hangs side A on shape 300 and body A before the creation manager gets the joint, and leaves
  // side B empty. It returns the concrete type so that tests can reach members of that kind.
  template <typename T>
  std::shared_ptr<T> addJoint(std::shared_ptr<T> pJoint, const Vec3i& pos, const Vec3i& z, const Vec3i& x) {
    NetObj::setSelf(std::static_pointer_cast<NetObj>(pJoint));
    pJoint->attachChildA(300u, pos, z, x);
    pJoint->setBodyA(m_pBody);
    m_creations.addJoint(pJoint);
    return pJoint;
  }
  // Runs the chunk; the error rows compare the part of the message after "error: ".
  struct Row {
    std::string sChunk;
    // True runs the chunk as a server callback, false as a client one, where the functions that
    // change a joint raise a sandbox violation.
    bool bServer;
    std::string sResult;
  };
  // Runs the rows in order on the same joints, so a change made by one row is still there for the
  // next. An expectation that fails names its chunk and the remaining rows still run.
  void expectRows(const std::vector<Row>& rows) {
    for (const Row& row : rows) {
      // The stack height has to be the same after the chunk, also when it raised an error; a
      // leaked value would otherwise build up from row to row.
      const int iTop = lua_gettop(L);
      const std::string sResult = runChunk(m_iRef, row.sChunk, row.bServer);
      EXPECT_EQ(lua_gettop(L), iTop) << row.sChunk;
      // rfind from position 0 is a prefix test, and 7 is the length of "error: ". The row "error:
      // Joint does not exist" thus passes if "Joint does not exist" occurs anywhere in the result,
      // whatever chunk name or position Lua puts before it.
      if (row.sResult.rfind("error: ", 0) == 0)
        EXPECT_NE(sResult.find(row.sResult.substr(7)), std::string::npos)
            << row.sChunk << " gave " << sResult;
      else
        EXPECT_EQ(sResult, row.sResult) << row.sChunk;
    }
  }

  // Declared first among these members, so the host role is set before the managers below are
  // constructed and is dropped only after they are destroyed.
  ScopedRole m_host{ScopedRole::Host, 1};
  UniqueIdProvider m_ids;
  ShapeManager m_shapes;
  CreationManager m_creations;
  std::shared_ptr<DynamicBody> m_pBody;
  std::shared_ptr<ChildShape> m_pShapeA;
  std::shared_ptr<RotationalJoint> m_pBearing, m_pDriven;
  std::shared_ptr<PistonJoint> m_pPiston;
  std::shared_ptr<SpringJoint> m_pSpring;
  std::shared_ptr<ScriptController> m_pDriver;
  int32_t m_iRef = -1;
};

// The joints as globals the chunks see: b a bearing, p a piston, s a spring, d a driven bearing,
// gone a joint that does not exist.
void setHandles(lua_State* L) {
  // A handle carries the id and nothing more is needed to push one. That is why 999 can be pushed
  // without a joint behind it, and why it fails only when a binding looks the joint up.
  const std::pair<const char*, int32_t> handles[] = {
      {"b", 90}, {"p", 91}, {"s", 92}, {"d", 93}, {"gone", 999}};
  for (const auto& [szName, iId] : handles) {
    ScriptApi::pushJoint(L, iId);
    lua_setglobal(L, szName);
  }
}

TEST_F(JointScriptTest, EachBindingAnswersForItsKindAndRefusesTheOthers) {
  setHandles(L);
  // The bearing's position comes out as follows: the centre of its cell is (1.5, 2.5, 3.5) * 0.25
  // = (0.375, 0.625, 0.875), the quarter turn makes that (-0.625, 0.375, 0.875), and the offset
  // gives (9.375, 0.375, 2.875). In the count errors the joint before the colon is an argument
  // too, so b:setMotorVelocity(1) has two. The non-finite rows use d, since a bearing with no
  // driver would stay unchanged anyway.
  expectRows({
      {"return b:getId() .. ' ' .. b.id .. ' ' .. bv.joint.getId(gone)", true, "90 90 999"},
      {"return b:getType() .. ' ' .. p.type .. ' ' .. s:getType()", false, "bearing piston unknown"},
      {"return #bv.joint.types .. bv.joint.types[1] .. bv.joint.types[2]", true, "2bearingpiston"},
      {"return tostring(b.uuid == b.shapeUuid and b.uuid == bv.uuid.new('" + kBearingUuid.toString() + "'))",
       true, "true"},
      {"local v = b.localPosition return v.x .. v.y .. v.z", true, "123"},
      {"local y = d.yAxis local x = d.xAxis return y.x .. y.y .. y.z .. ' ' .. x.x .. x.y .. x.z", true,
       "001 010"},
      // The centre of cell (1, 2, 3) at 0.25 m a cell, turned a quarter round z and moved by (10, 0, 2).
      {"local v = b.worldPosition return string.format('%.3f %.3f %.3f', v.x, v.y, v.z)", true,
       "9.375 0.375 2.875"},
      {"local q = b:getWorldRotation() * bv.quat.identity() local v = q * bv.vec3.new(1, 0, 0) "
       "return string.format('%.2f %.2f %.2f', v.x, v.y, v.z)",
       true, "0.00 1.00 0.00"},
      {"return tostring(b.worldRotation)", true, "error: Unknown member 'worldRotation' in userdata"},
      {"local v = p:getBoundingBox() return v.x .. ' ' .. v.y .. ' ' .. v.z", true, "0.25 0.25 -0.25"},
      {"local v = b:getBoundingBox() return v.x .. ' ' .. v.y .. ' ' .. v.z", true, "0.25 0.25 0"},
      {"local a, c = s:getSticky() return a.x .. a.y .. a.z .. c.x .. c.y .. c.z", true, "010010"},
      {"return type(b.shapeA) .. ' ' .. tostring(b.shapeB) .. ' ' .. tostring(b.shapeA == p:getShapeA())",
       true, "Shape nil true"},
      {"local c = b.color return c.r .. ' ' .. c.g .. ' ' .. c.b .. ' ' .. string.format('%.3f', c.a)", true,
       "0 0 1 0.502"},
      {"return b.angle .. ' ' .. b.angularVelocity .. ' ' .. b.appliedImpulse", false, "0.5 2 3"},
      {"return p.length", true, "1"},
      {"return tostring(b.reversed) .. ' ' .. tostring(d:isReversed())", true, "nil false"},
      // The kind each needs, as an argument error on the joint.
      {"return s:getAngle()", true, "error: bad argument #1 to '?' (bearing expected, got unknown)"},
      {"return b:getLength()", true, "error: (piston expected, got bearing)"},
      {"return s.angle", true, "error: bearing expected, got unknown"},
      {"return p:setMotorVelocity(1, 1)", true, "error: bearing expected, got piston"},
      {"return b:setTargetLength(1, 1)", true, "error: piston expected, got bearing"},
      // Counts, types, finite numbers, joints that are gone, the server's own functions.
      {"return b:getType(1)", true, "error: Expected 1 arguments (got 2)"},
      {"return b:setMotorVelocity(1)", true, "error: Expected 3 arguments (got 2)"},
      {"return b:setTargetAngle(1, 2)", true, "error: Expected 4 arguments (got 3)"},
      {"return p:setTargetLength(1)", true, "error: Expected at least 3 arguments (got 2)"},
      {"return bv.joint.createBlock(b, bv.uuid.new(), bv.vec3.one())", true,
       "error: Expected at least 4 arguments (got 3)"},
      {"return d:setMotorVelocity(0/0, 1)", true, "error: finite number expected, got"},
      {"return d:setTargetAngle(1, 1/0, 1)", true, "error: finite number expected, got"},
      {"return bv.joint.getType(bv.vec3.zero())", true, "error: Joint expected, got userdata"},
      {"return bv.joint.getType(4)", true, "error: Joint expected, got number"},
      {"return gone:getType()", true, "error: Joint does not exist"},
      {"return gone.worldPosition", true, "error: Joint does not exist"},
      {"b:setColor(bv.color.new(1, 0, 0, 1))", false, "error: Sandbox violation: calling server function"},
      {"p:setTargetLength(2, 1)", false, "error: Sandbox violation: calling server function"},
      {"b:createBlock(bv.uuid.new(), bv.vec3.one(), bv.vec3.zero())", false,
       "error: Sandbox violation: calling server function"},
      {"b.color = 4", true, "error: Color expected, got number"},
      {"b.angle = 4", true, "error: Cannot modify member 'angle' in userdata"},
  });
  // A refused call leaves the joints as they were.
  EXPECT_EQ(m_pBearing->getColor(), 0x80FF0000u);
  // d has a driver and would have taken a new velocity, so zero shows that the NaN and infinite
  // arguments were stopped before the motor was touched.
  EXPECT_DOUBLE_EQ(m_pDriven->getMotorState().dTargetVelocity, 0.0);
  // Id 0 means that the free side holds no shape; the refused createBlock calls must not have
  // claimed it.
  EXPECT_EQ(m_pBearing->m_uShapeBId, 0u);
}

// A joint prints with its kind's name; one that is gone as "unknown".
TEST_F(JointScriptTest, AJointPrintsWithItsKind) {
  const std::pair<int32_t, const char*> rows[] = {{90, "{<Joint, bearing>, id = 90}"},
                                                  {91, "{<Joint, piston>, id = 91}"},
                                                  {92, "{<Joint, unknown>, id = 92}"},
                                                  {999, "{<Joint, unknown>, id = 999}"}};
  // The handles are pushed from C++ and printed directly, with no chunk involved. The pop after
  // each print keeps the stack level for the next row.
  for (const auto& [iId, szText] : rows) {
    ScriptApi::pushJoint(L, iId);
    std::ostringstream out;
    ScriptUtils::printValue(L, out, -1);
    lua_pop(L, 1);
    EXPECT_EQ(out.str(), szText);
  }
  // One made this tick, waiting for the request manager, already knows its kind.
  RequestManager requests;
  // This joint is only requested and never added to m_creations, so its kind has to come from the
  // pending request. Without that lookup it would print as "unknown", as 999 does.
  requests.requestCreateJoint(std::make_shared<PistonJoint>(94u, Uuid(), 0u));
  ScriptApi::pushJoint(L, 94);
  std::ostringstream out;
  ScriptUtils::printValue(L, out, -1);
  lua_pop(L, 1);
  EXPECT_EQ(out.str(), "{<Joint, piston>, id = 94}");
}

TEST_F(JointScriptTest, ColourPacksEachComponentToAByteAndMarksTheJointChangedOnlyWhenItChanges) {
  setHandles(L);
  // The revision is compared with its starting value, because building the joint may already have
  // raised it.
  const int32_t iRevision = m_pBearing->getRevision();
  EXPECT_EQ(runChunk(m_iRef, "b:setColor(bv.color.new(1, 0, 0, 1)) return 'ok'", true), "ok") << m_log.all();
  // Red 1 fills the lowest byte and alpha 1 the highest, which gives 0xFF0000FF. It differs from
  // the starting colour, so the revision goes up by exactly one.
  EXPECT_EQ(m_pBearing->getColor(), 0xFF0000FFu);
  EXPECT_EQ(m_pBearing->getRevision(), iRevision + 1);
  // The same colour, this time through the member assignment: both ways of writing must share the
  // check for a real change.
  EXPECT_EQ(runChunk(m_iRef, "b.color = bv.color.new(1, 0, 0, 1) return 'ok'", true), "ok");
  EXPECT_EQ(m_pBearing->getRevision(), iRevision + 1) << "the same colour again is no change";
  EXPECT_EQ(runChunk(m_iRef, "b.color = bv.color.new(0.5, 0.25, 0, 1) return 'ok'", true), "ok");
  // 0.5 * 255 = 127.5 becomes 0x7F and 0.25 * 255 = 63.75 becomes 0x3F. Rounding to nearest would
  // give 0x80 and 0x40 instead.
  EXPECT_EQ(m_pBearing->getColor(), 0xFF003F7Fu) << "each byte truncated toward zero";
}

// The motor follows the driving controller's direction; a bearing without one keeps its motor.
TEST_F(JointScriptTest, TheMotorTakesTheDriversDirectionAndNothingWithoutADriver) {
  setHandles(L);
  // An unreversed driver negates the velocity, or the angle in angle mode, and a reversed one
  // keeps the sign: 2 becomes -2 or stays 2. In angle mode the velocity is not turned, so 3 stays
  // 3. A negative impulse is handled in two ways: setMotorVelocity cuts -5 to 0, while
  // setTargetAngle takes the size of -7, which is 7.
  const struct {
    const char* szChunk;
    bool bReversed;
    double dVelocity;
    float fImpulse;
    bool bAngleMode;
    double dAngle;
  } rows[] = {
      {"d:setMotorVelocity(2, 50)", false, -2.0, 50.0f, false, 0.0},
      {"d:setMotorVelocity(2, 50)", true, 2.0, 50.0f, false, 0.0},
      {"d:setMotorVelocity(2, -5)", false, -2.0, 0.0f, false, 0.0},
      {"d:setTargetAngle(1.5, 3, -7)", false, 3.0, 7.0f, true, -1.5},
      {"d:setTargetAngle(1.5, 3, 7)", true, 3.0, 7.0f, true, 1.5},
  };
  for (const auto& row : rows) {
    // The direction is stored in the controller under the joint's id, 93 for d. It is set before
    // the chunk because the binding reads it during the call; d.reversed, returned by the same
    // chunk, confirms that the script sees it as well.
    m_pDriver->m_mapChildJointReversed[93] = row.bReversed;
    EXPECT_EQ(runChunk(m_iRef, std::string(row.szChunk) + " return tostring(d.reversed)", true),
              row.bReversed ? "true" : "false")
        << m_log.all();
    const RotationalJoint::MotorState& motor = m_pDriven->getMotorState();
    EXPECT_DOUBLE_EQ(motor.dTargetVelocity, row.dVelocity) << row.szChunk;
    EXPECT_FLOAT_EQ(motor.fMaxImpulse, row.fImpulse) << row.szChunk;
    EXPECT_EQ(motor.bAngleMode, row.bAngleMode) << row.szChunk;
    // Rows outside angle mode carry 0.0 only to fill the column, so the target angle is compared
    // only when the motor uses it.
    if (row.bAngleMode) {
      EXPECT_DOUBLE_EQ(motor.dTargetAngle, row.dAngle) << row.szChunk;
    }
  }
  // Gives b a motor from C++ that the script calls would visibly overwrite. Both calls must return
  // without an error and still leave velocity 4 and angle mode off.
  m_pBearing->setMotorVelocity(4.0, 9.0f);
  EXPECT_EQ(runChunk(m_iRef, "b:setMotorVelocity(1, 1) b:setTargetAngle(1, 1, 1) return 'ok'", true), "ok");
  EXPECT_DOUBLE_EQ(m_pBearing->getMotorState().dTargetVelocity, 4.0);
  EXPECT_FALSE(m_pBearing->getMotorState().bAngleMode);
}

// A piston part takes a script's target only when a scripted part is its first parent.
TEST_F(JointScriptTest, APistonTakesATargetOnlyFromAScriptedParent) {
  setHandles(L);
  auto pPiston = std::make_shared<PistonController>(22u);
  NetObj::setSelf(std::static_pointer_cast<NetObj>(pPiston));
  // The link is made from both ends: the controller names joint 91 as its host and holds it, and
  // the joint names controller 22. The script starts from the joint, so it needs the joint's side
  // to reach the controller.
  pPiston->m_uHostId = 91u;
  pPiston->m_uHostType = ControllerHost::Joint;
  pPiston->setHostJoint(m_pPiston);
  m_pPiston->m_uControllerId = 22u;
  ASSERT_TRUE(m_creations.addController(22u, pPiston));

  // The call succeeds without a script error even though it has no effect, so a script cannot tell
  // from the return that the target was ignored. The commanded length keeps its starting value of
  // 1.
  EXPECT_EQ(runChunk(m_iRef, "p:setTargetLength(3, 2) return 'ok'", true), "ok") << m_log.all();
  EXPECT_FLOAT_EQ(pPiston->getCommandedLength(), 1.0f) << "no parent: nothing changes";

  auto pLogic = std::make_shared<LogicController>(23u);
  NetObj::setSelf(std::static_pointer_cast<NetObj>(pLogic));
  ASSERT_TRUE(m_creations.addController(23u, pLogic));
  ASSERT_TRUE(pPiston->addParent(pLogic));
  EXPECT_EQ(runChunk(m_iRef, "p:setTargetLength(3, 2) return 'ok'", true), "ok");
  EXPECT_FLOAT_EQ(pPiston->getCommandedLength(), 1.0f) << "a logic parent is no script";
  // The logic parent has to go first: left in place it would remain the first parent, and the
  // scripted driver added next would not count.
  ASSERT_TRUE(pPiston->removeParent(pLogic.get()));

  ASSERT_TRUE(pPiston->addParent(m_pDriver));
  // The commanded length is the target plus one and does not go below 1: 3 gives 4 and -2 gives 1.
  // The speed loses its sign, so -2 gives 2. With the force left out the joint gets 100000, not
  // the 40 left by the row before.
  const struct {
    const char* szChunk;
    float fLength, fSpeed, fForce;
  } rows[] = {
      {"p:setTargetLength(3, -2, 40)", 4.0f, 2.0f, 40.0f},
      {"p:setTargetLength(-2, 1)", 1.0f, 1.0f, 100000.0f},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(runChunk(m_iRef, std::string(row.szChunk) + " return 'ok'", true), "ok") << m_log.all();
    EXPECT_FLOAT_EQ(pPiston->getCommandedLength(), row.fLength) << row.szChunk;
    EXPECT_FLOAT_EQ(pPiston->getCommandedSpeed(), row.fSpeed) << row.szChunk;
    // The force is read from the joint, whereas length and speed sit in the controller, so one
    // script call has to update both objects.
    EXPECT_FLOAT_EQ(m_pPiston->getForce(), row.fForce) << row.szChunk;
  }
}

// The free side gets a new body on body A's grid with the shape attached at once; a second shape
// on the same joint, a wrong uuid or a size below one cell are refused.
TEST_F(JointScriptTest, TheFreeSideGetsOneShapeOnANewBodyOnBodyAsGrid) {
  setHandles(L);
  // Each string is a Lua expression that builds the uuid inside the chunk, ready to be joined into
  // the calls below.
  const std::string sBlock = "bv.uuid.new('" + kBlock.toString() + "')";
  const std::string sPart = "bv.uuid.new('" + kPart.toString() + "')";
  // Each row has a single thing wrong with it: a part given as a block, a size with one zero
  // component, a block given as a part. The joints are free and have a body, so no other refusal
  // can hide the one expected.
  expectRows({
      {("return b:createBlock(" + sPart + ", bv.vec3.one(), bv.vec3.zero())").c_str(), true,
       "error: Created shape expected the uuid of a block, received: {"},
      {("return b:createBlock(" + sBlock + ", bv.vec3.new(1, 0, 1), bv.vec3.zero())").c_str(), true,
       "error: Created shape expected a minimum size of ( 1, 1, 1 ), received: ( 1 0 1 )"},
      {("return p:createPart(" + sBlock + ", bv.vec3.zero(), bv.vec3.new(0,0,1), bv.vec3.new(1,0,0))")
           .c_str(),
       true, "error: Created shape expected the uuid of a part, received: {"},
  });
  // The refused calls must leave the joint free; otherwise the valid call that follows would be
  // turned away as already in use.
  EXPECT_EQ(m_pBearing->m_uShapeBId, 0u);
  // The comparison runs in the same chunk as the creation, so it is true only if the shape is
  // attached by the time createBlock returns, not on a later tick.
  const std::string sShape = runChunk(m_iRef,
                                      "local sh = b:createBlock(" + sBlock +
                                          ", bv.vec3.new(2, 1, 1), bv.vec3.new(1, 2, 3)) "
                                          "return tostring(sh == b.shapeB)",
                                      true);
  EXPECT_EQ(sShape, "true") << m_log.all();
  ASSERT_NE(m_pBearing->m_uShapeBId, 0u);
  EXPECT_EQ(m_pBearing->m_posB, Vec3i(1, 2, 3)) << "a bearing's free end is its own cell";
  // Side B keeps the direction of the joint's own axis, here the z axis (0, 0, 1) given to side A.
  EXPECT_EQ(m_pBearing->m_zAxisB, Vec3i(0, 0, 1));
  expectRows({{("return b:createBlock(" + sBlock + ", bv.vec3.one(), bv.vec3.zero())").c_str(), true,
               "error: Failed to create shape, parent joint is already in use."}});
  // A piston's free end is one cell out along its axis.
  EXPECT_EQ(runChunk(m_iRef,
                     "return tostring(p:createPart(" + sPart +
                         ", bv.vec3.zero(), bv.vec3.new(0, 0, 1), bv.vec3.new(1, 0, 0)) ~= nil)",
                     true),
            "true")
      << m_log.all();
  // The joint's cell (0, 0, 0) plus its length of 1 along (0, 0, -1). A bearing has no length,
  // which is why its free end above stays in place.
  EXPECT_EQ(m_pPiston->m_posB, Vec3i(0, 0, -1));
  // Without body A there is nothing to build on.
  m_pSpring->setBodyA(nullptr);
  // The spring's free side is still empty, and both the uuid and the size are valid, so the
  // missing body is the only reason left to refuse. Each test gets a fresh fixture, so taking the
  // body away affects no other test.
  expectRows({{("return s:createBlock(" + sBlock + ", bv.vec3.one(), bv.vec3.zero())").c_str(), true,
               "error: Failed to create shape, parent joint has no body"}});
}

// Every getter as a method and as a bv.joint function, and as its member where it has one: the
// same answer each way, then the refusals each getter shares (counts, kinds, gone joints).
TEST_F(JointScriptTest, EachGetterAnswersAlikeAsMethodFunctionAndMember) {
  setHandles(L);
  // Only the id is attached; this test creates no shape 310. The shapeB row can therefore compare
  // handles, which are equal when their ids are.
  m_pSpring->attachChildB(310u, Vec3i(0, 0, 0), Vec3i(0, 1, 0), Vec3i(1, 0, 0));
  ScriptApi::pushShape(L, 310);
  lua_setglobal(L, "sh310");
  const char* const kVec = "string.format('%g %g %g', v.x, v.y, v.z)";
  // The result is what each way of asking must show, written once per row. A null result stands
  // for the bearing's uuid, whose text is only made at run time.
  const struct {
    const char* szName;
    const char* szMember; // null: no member
    const char* szJoint;
    const char* szShow; // how v shows
    const char* szResult;
  } rows[] = {
      {"getId", "id", "d", "tostring(v)", "93"},
      {"getShapeUuid", "shapeUuid", "b", "tostring(v)", nullptr},
      {"getType", "type", "s", "v", "unknown"},
      {"getWorldPosition", "worldPosition", "b", "string.format('%.3f %.3f %.3f', v.x, v.y, v.z)",
       "9.375 0.375 2.875"},
      {"getLocalPosition", "localPosition", "b", kVec, "1 2 3"},
      // d's axes are z = +x and x = +y: its frame turns x to y and z to x.
      {"getLocalRotation", "localRotation", "d",
       "string.format('%.2f %.2f %.2f / %.2f %.2f %.2f', (v * bv.vec3.new(1, 0, 0)).x, "
       "(v * bv.vec3.new(1, 0, 0)).y, (v * bv.vec3.new(1, 0, 0)).z, (v * bv.vec3.new(0, 0, 1)).x, "
       "(v * bv.vec3.new(0, 0, 1)).y, (v * bv.vec3.new(0, 0, 1)).z)",
       "0.00 1.00 0.00 / 1.00 0.00 0.00"},
      {"getXAxis", "xAxis", "d", kVec, "0 1 0"},
      {"getYAxis", "yAxis", "d", kVec, "0 0 1"},
      {"getZAxis", "zAxis", "d", kVec, "1 0 0"},
      {"getZAxis", "zAxis", "p", kVec, "0 0 -1"},
      {"getShapeA", "shapeA", "s", "tostring(v == b.shapeA)", "true"},
      {"getShapeB", "shapeB", "s", "tostring(v == sh310)", "true"},
      {"getShapeB", "shapeB", "d", "tostring(v)", "nil"},
      {"getColor", "color", "b", "string.format('%g %g %g %.3f', v.r, v.g, v.b, v.a)", "0 0 1 0.502"},
      {"getAngle", "angle", "b", "tostring(v)", "0.5"},
      {"getAngularVelocity", "angularVelocity", "b", "tostring(v)", "2"},
      {"getAppliedImpulse", "appliedImpulse", "b", "tostring(v)", "3"},
      {"getLength", "length", "p", "tostring(v)", "1"},
  };
  for (const auto& row : rows) {
    const std::string sExpected = row.szResult ? row.szResult : kBearingUuid.toString();
    const std::string sShow = std::string("local function show(v) return ") + row.szShow + " end ";
    const std::string sJ = row.szJoint, sName = row.szName;
    // Puts all ways of asking into one chunk. For getId on d it returns show(d:getId()),
    // show(bv.joint.getId(d)) and show(d.id), joined by bars, and the expected text is "93 | 93 |
    // 93".
    std::string sChunk = sShow + "return show(" + sJ + ":" + sName + "()) .. ' | ' .. show(bv.joint." +
                         sName + "(" + sJ + "))";
    std::string sResult = sExpected + " | " + sExpected;
    if (row.szMember) {
      sChunk += " .. ' | ' .. show(" + sJ + "." + row.szMember + ")";
      sResult += " | " + sExpected;
    }
    // The getters run as a client here, which shows that reading needs no server role. An explicit
    // nil counts as an argument, so it passes the count check and fails on the type instead,
    // unlike the call with no argument.
    expectRows({
        {sChunk, false, sResult},
        {"return " + sJ + ":" + sName + "(1)", true, "error: Expected 1 arguments (got 2)"},
        {"return bv.joint." + sName + "()", true, "error: Expected 1 arguments (got 0)"},
        {"return bv.joint." + sName + "(bv.vec3.zero())", true, "error: Joint expected, got userdata"},
        {"return bv.joint." + sName + "(nil)", true, "error: Joint expected, got nil"},
    });
    // getId is left out because it answers from the handle alone: for the missing joint it returns
    // 999 rather than an error.
    if (sName != "getId") expectRows({{"return gone:" + sName + "()", true, "error: Joint does not exist"}});
  }
  // The bearing's state and the piston's length are theirs alone.
  expectRows({
      {"return p:getAngularVelocity()", true, "error: bearing expected, got piston"},
      {"return s:getAppliedImpulse()", true, "error: bearing expected, got unknown"},
      {"return p.appliedImpulse", true, "error: bearing expected, got piston"},
      {"return s:getLength()", true, "error: piston expected, got unknown"},
  });
}

} // namespace

} // namespace joint_script_test
