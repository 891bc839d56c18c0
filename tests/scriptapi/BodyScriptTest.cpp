// The Body handle and bv.body as a world script on the host (and a joined machine) calls them: two
// bodies joined by a bearing and a static body of another world, where no physics runs. What each
// binding answers, the method table and namespace that differ, the restriction members, new bodies
// and shapes that wait for the next tick, and the errors of counts, types, sides and bodies that
// are gone.
#include "support/NetworkFakes.h"
#include "support/ScriptManagerFixture.h"

#include "body/BodyPhysicsProxy.h"
#include "body/BodyProxyBuilder.h"
#include "body/Joint.h"
#include "body/RigidBody.h"
#include "creation/ChildShape.h"
#include "creation/CreationManager.h"
#include "gameplay/GameScript.h"
#include "network/UniqueIdProvider.h"
#include "request/RequestManager.h"
#include "scriptapi/ScriptApiHandles.h"
#include "scriptapi/ScriptApiValues.h"
#include "shape/ShapeDefinition.h"
#include "shape/ShapeManager.h"

#include <BulletCollision/CollisionShapes/btBoxShape.h>
#include <BulletCollision/CollisionShapes/btCompoundShape.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace body_script_test {

namespace {

// Stand for the three cases the create bindings tell apart. SetUp gives them their flags: a block,
// a part with box collision, and the same kind of part with the blueprint flag added.
const Uuid kBlock = testUuid(0x71), kPart = testUuid(0x72), kBlueprintPart = testUuid(0x73);

// Puts script object 40 in world 6, the world of bodies a and b. The chunk runner is created with
// that id, which is why getAllBodies answers 500 and 501 but not 502, a body of world 7.
uint16_t worldOfObject(int32_t iObjectId, uint16_t uDefault) { return iObjectId == 40 ? 6 : uDefault; }

// Builds the small world the tests share and publishes its bodies to Lua as the globals a, b, c
// and gone. Handles carry only an id, so a test may replace the body behind a global, or ask for
// one that was not added, without touching the Lua side.
class BodyScriptTest : public ScriptManagerTest {
protected:
  void SetUp() override {
    ScriptManagerTest::SetUp();
    ScriptApi::installCommonNamespaces();
    g_rigworkUniqueIdProvider = &m_ids;
    define(kBlock, ShapeFlag::Block);
    define(kPart, ShapeFlag::BoxCollision);
    define(kBlueprintPart, ShapeFlag::BoxCollision | ShapeFlag::Blueprint);
    // Only the world lookup differs from a plain fake World object; setup, ref and callback table
    // stay the usual ones. It has to be in place before the runner is created further down.
    m_mapTypeOverrides[LuaScriptClassId::World] = {LuaScriptClassId::World, FakeObjects::setup,
                                                   FakeObjects::getRef, worldOfObject,
                                                   LuaClassCallbacks::getTable(LuaScriptClassId::World)};
    // A quarter turn about z at (10, 0, 2). The local point (1, 0, 0) turns into (0, 1, 0) and
    // lands on (10, 1, 2), the answer expected of transformPoint.
    const btTransform turned(btQuaternion(btVector3(0, 0, 1), SIMD_HALF_PI), btVector3(10, 0, 2));
    m_pA = addBody(std::make_shared<DynamicBody>(500u, uint16_t(6), turned), {300, 301});
    m_pB = addBody(std::make_shared<DynamicBody>(501u, uint16_t(6), btTransform::getIdentity()), {310});
    m_pC = addBody(std::make_shared<StaticBody>(502u, uint16_t(7), btTransform::getIdentity()), {320});
    // Bodies a and b share creation 1 because the bearing joins them; c is alone in creation 2.
    // The creation rows count on this grouping.
    m_pA->m_iCreationId = m_pB->m_iCreationId = 1;
    m_pC->m_iCreationId = 2;
    auto pBearing = std::make_shared<RotationalJoint>(90u, Uuid(), 0u);
    NetObj::setSelf(std::static_pointer_cast<NetObj>(pBearing));
    // Side A sits on shape 300 of body a and side B on shape 310 of body b. Both shapes are in the
    // manager by now, so linkJoint can find them by id. The joint is then listed by a alone:
    // a:getJoints() gives 90 and b:getJoints() is empty.
    pBearing->attachChildA(300u, Vec3i(0, 0, 1), Vec3i(0, 0, 1), Vec3i(1, 0, 0));
    pBearing->attachChildB(310u, Vec3i(0, 0, 0), Vec3i(0, 0, 1), Vec3i(1, 0, 0));
    m_creations.addJoint(pBearing);
    m_creations.linkJoint(*pBearing);
    start(true);
    m_iRef = createChunkRunner(LuaScriptClassId::World, 40);
    ASSERT_GT(m_iRef, 0) << m_log.all();
    // Id 999 belongs to no body. Pushing a handle does not check for one, so gone can be made here
    // and fails only when a binding needs the body.
    const std::pair<const char*, int32_t> handles[] = {{"a", 500}, {"b", 501}, {"c", 502}, {"gone", 999}};
    for (const auto& [szName, iId] : handles) {
      ScriptApi::pushBody(L, iId);
      lua_setglobal(L, szName);
    }
  }
  // The base fixture shuts down first, while the id provider is still set. The global pointer is
  // cleared afterwards because m_ids is a member and dies with the fixture.
  void TearDown() override {
    ScriptManagerTest::TearDown();
    LuaVM::setGlobalRegistrationList(nullptr);
    g_rigworkUniqueIdProvider = nullptr;
  }
  void define(const Uuid& uuid, uint32_t uFlags) {
    ShapeDefinition& def = m_shapes.m_shapeMap[uuid];
    def.m_uuid = uuid;
    def.m_uFlags = uFlags;
  }
  // Registers a body and then its shapes, each a one-cell block at the grid origin, in the order
  // of vecShapes. That order is what getShapes and getInteractables later answer. Without pProxy
  // the body has no physics twin and the twin reads give neutral values.
  template <typename T>
  std::shared_ptr<T> addBody(std::shared_ptr<T> pBody, std::vector<uint32_t> vecShapes,
                             std::shared_ptr<BodyPhysicsProxy> pProxy = nullptr) {
    NetObj::setSelf(std::static_pointer_cast<NetObj>(pBody));
    m_creations.addBody(pBody, pProxy);
    for (uint32_t uId : vecShapes) {
      auto pShape = std::make_shared<ChildShape>(uId, kBlock, Vec3i(0, 0, 0), Vec3i(0, 0, 1), Vec3i(1, 0, 0),
                                                 Vec3i(1, 1, 1), 0u);
      NetObj::setSelf(std::static_pointer_cast<NetObj>(pShape));
      pShape->setChanged();
      m_creations.addChildShape(pShape);
      // A shape goes in twice: the manager finds it by id, the body lists it as its own.
      pBody->addChildShape(pShape);
    }
    return pBody;
  }
  // One chunk of Lua, the side it is called from (false is a client callback) and the text it must
  // give.
  struct Row {
    std::string sChunk;
    bool bServer;
    std::string sResult; // the result, or a part of the error after "error: "
  };
  // Runs the rows in order in one script environment, so a row sees what earlier ones changed on
  // the bodies. Each chunk must also leave the Lua stack at the height it found, whether it
  // succeeds or fails.
  void expectRows(const std::vector<Row>& rows) {
    for (const Row& row : rows) {
      const int iTop = lua_gettop(L);
      const std::string sResult = runChunk(m_iRef, row.sChunk, row.bServer);
      EXPECT_EQ(lua_gettop(L), iTop) << row.sChunk;
      // rfind with position 0 is a prefix test, and substr(7) drops the seven characters of
      // "error: ". An error therefore only has to contain the given part, which leaves room for a
      // chunk name or a uuid around it, while a normal result must match in full.
      if (row.sResult.rfind("error: ", 0) == 0)
        EXPECT_NE(sResult.find(row.sResult.substr(7)), std::string::npos)
            << row.sChunk << " gave " << sResult;
      else
        EXPECT_EQ(sResult, row.sResult) << row.sChunk;
    }
  }

  ScopedRole m_host{ScopedRole::Host, 1};
  UniqueIdProvider m_ids;
  ShapeManager m_shapes;
  CreationManager m_creations;
  RequestManager m_requests;
  std::shared_ptr<DynamicBody> m_pA, m_pB;
  std::shared_ptr<StaticBody> m_pC;
  // Script ref of the chunk runner. It stays at -1 until SetUp has created the runner, and SetUp
  // stops if that fails.
  int32_t m_iRef = -1;
};

// The ids of a table of handles, joined by commas.
constexpr const char* kIds = "local function ids(t) local s = {} for i, h in ipairs(t) do s[i] = h.id end "
                             "return table.concat(s, ',') end ";

// Answers and refusals of the bindings for bodies without a physics twin. The same read is often
// asked as a method, a member and a bv.body function, as these are separate tables and do not hold
// the same names: getWorldRotation, for one, exists in the namespace but not on the handle.
TEST_F(BodyScriptTest, EachBindingAnswersAndRefusesWhatItShould) {
  const std::string P = kIds;
  // The handle counts as an argument, so a:getMass(1) is reported as two. getId answers 999 for
  // gone because the id is in the handle; mass needs the body and fails. The creations row gives 2
  // groups and 2 + 1 = 3 bodies. Body a is turned, yet worldRotation.w is 1, since that read asks
  // the missing twin, while transformPoint uses the body's own transform. A block size of 0.9 is
  // truncated to 0 before the minimum is checked, hence "( 0 2 2 )" in the error.
  expectRows({
      {"return a:getId() .. ' ' .. a.id .. ' ' .. bv.body.getId(gone)", false, "500 500 999"},
      {"return a:getCreationId()", true, "1"},
      {"return a:getCreationId()", false, "error: Sandbox violation: calling server function"},
      {P + "return ids(a:getShapes()) .. ' ' .. ids(bv.body.getShapes(b))", true, "300,301 310"},
      {P + "return ids(a:getJoints()) .. ' ' .. #b:getJoints()", true, "90 0"},
      {P + "return ids(b:getCreationShapes()) .. ' ' .. ids(a:getCreationJoints())", true, "300,301,310 90"},
      {"return #a:getCreationBodies() .. ' ' .. #bv.body.getCreationBodies(c)", true, "2 1"},
      {"local t = bv.body.getCreationsFromBodies({a, b, c}) return #t .. ' ' .. #t[1] + #t[2]", true, "2 3"},
      {"return bv.body.getCreationsFromBodies({a, gone})", true, "error: Body does not exist"},
      {"return bv.body.getCreationsFromBodies({a, 4})", true, "error: Body expected, got number"},
      {"return tostring(a.isDynamic and a:isDynamic()) .. ' ' .. tostring(c:isStatic()) .. ' ' .. "
       "tostring(bv.body.isOnLift(a))",
       true, "true true false"},
      // Without a physics twin: the neutral values.
      {"local q = a.worldRotation local v = a.velocity return q.w .. ' ' .. v:length() .. ' ' .. "
       "a.centerOfMassPosition:length() .. ' ' .. bv.body.getWorldRotation(a).w",
       true, "1 0 0 1"},
      {"return a:getWorldRotation()", true, "error: Unknown member 'getWorldRotation' in userdata"},
      {"local p = a:transformPoint(bv.vec3.new(1, 0, 0)) return string.format('%.1f %.1f %.1f', p.x, p.y, "
       "p.z)",
       false, "10.0 1.0 2.0"},
      {P + "return ids(bv.body.getAllBodies())", true, "500,501"},
      {"return bv.body.getAllBodies(1)", true, "error: Expected 0 arguments (got 1)"},
      {"return bv.body.getAllBodies()", false, "error: Sandbox violation: calling server function"},
      {"a.mass = 3", true, "error: Cannot modify member 'mass' in userdata"},
      {"a.buildable = true", false, "error: Sandbox violation: calling server function"},
      {"return gone.mass", true, "error: Body does not exist"},
      {"return bv.body.getMass(bv.vec3.zero())", true, "error: Body expected, got userdata"},
      {"return a:getMass(1)", true, "error: Expected 1 arguments (got 2)"},
      {"return a:transformPoint()", true, "error: Expected 2 arguments (got 1)"},
      {"return a:hasChanged('soon')", true, "error: integer expected, got string"},
      {"return a:createBlock(bv.uuid.new('" + kPart.toString() + "'), bv.vec3.one(), bv.vec3.zero())", true,
       "error: Created shape expected the uuid of a block, received: {"},
      {"return a:createBlock(bv.uuid.new('" + kBlock.toString() +
           "'), bv.vec3.new(0.9, 2, 2), bv.vec3.zero())",
       true, "error: Created shape expected a minimum size of ( 1, 1, 1 ), received: ( 0 2 2 )"},
      {"return a:createPart(bv.uuid.new('" + kBlock.toString() +
           "'), bv.vec3.zero(), bv.vec3.new(0, 0, 1), bv.vec3.new(1, 0, 0))",
       true, "error: Created shape expected the uuid of a part, received: {"},
      {"return a:createPart(bv.uuid.new('" + kBlueprintPart.toString() +
           "'), bv.vec3.zero(), bv.vec3.new(0, 0, 1), bv.vec3.new(1, 0, 0))",
       true, "error: Created shape dosen't support blueprint shapes, received: {"},
      {"return bv.body.createBody(bv.vec3.zero(), bv.vec3.zero())", true,
       "error: Quat expected, got userdata"},
      {"return bv.body.createBody(bv.vec3.zero(), nil, 1)", true, "error: boolean expected, got number"},
      {"return bv.body.createBody()", true, "error: Expected at least 1 arguments (got 0)"},
  });
}

// A set bit forbids; while the game's restrictions are off every getter but conversion to
// dynamic allows. Nil counts as false; an unchanged byte does not mark the body changed.
TEST_F(BodyScriptTest, RestrictionMembersSetTheirBitsAndTheGettersFollowTheGamesSwitch) {
  // The rows build on each other, as the byte is not reset between them: 0x02, then 0x04 is added
  // for 0x06, then 0x02 is cleared for 0x04. The conversion bit 0x80 comes and goes. The last row
  // adds 0x01, 0x20, 0x10, 0x08 and 0x40 to the remaining 0x04, which makes 0x7D. Reordering rows
  // changes the expected flags.
  const struct {
    const char* szChunk;
    uint8_t uFlags;
    const char* szResult;
  } rows[] = {
      {"a.buildable = false return tostring(a.buildable)", 0x02, "true"},
      {"a:setPaintable(nil) return tostring(a:isPaintable())", 0x06, "true"},
      {"a.buildable = true return tostring(a.buildable)", 0x04, "true"},
      {"a.convertableToDynamic = false return tostring(a.convertableToDynamic)", 0x84, "false"},
      {"bv.body.setConvertibleToDynamic(a, true) return tostring(a:isConvertibleToDynamic())", 0x04, "true"},
      {"a.erasable = false a.usable = false a.liftable = false a.connectable = false a.destructable = false "
       "return tostring(a.erasable)",
       0x7D, "true"},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(runChunk(m_iRef, row.szChunk, true), row.szResult) << row.szChunk << m_log.all();
    // The byte has to be checked as well as the answer: with restrictions off, the getter says
    // true whether the bit is set or not.
    EXPECT_EQ(m_pA->m_uRestrictions, row.uFlags) << row.szChunk;
  }
  // The erasable bit is already set by the last row, so setting false again leaves 0x7D and the
  // revision alone. Setting true clears the bit and must raise the revision by exactly one.
  const int32_t iRevision = m_pA->getRevision();
  EXPECT_EQ(runChunk(m_iRef, "a.erasable = false return 'ok'", true), "ok");
  EXPECT_EQ(m_pA->getRevision(), iRevision) << "an unchanged byte is no change";
  EXPECT_EQ(runChunk(m_iRef, "a.erasable = true return 'ok'", true), "ok");
  EXPECT_EQ(m_pA->getRevision(), iRevision + 1);
}

// New bodies and shapes have ids at once and resolve through the request manager until the tick
// adds them; a shape on a live body waits as a request of its own.
TEST_F(BodyScriptTest, NewBodiesAndShapesWaitForTheNextTickButResolveAtOnce) {
  // Lua source that builds the block's uuid, spliced into the chunk twice.
  const std::string sBlock = "bv.uuid.new('" + kBlock.toString() + "')";
  // Makes a static body n (the third argument is false) with a block s on it, and a block t on the
  // live body a. The answer reads "true true 2 true 2", then the ids of s, t and n, then "1true".
  // The first 2 shows that getAllBodies leaves n out until the tick, although bv.exists(n) is
  // already true; the second shows that a does not list t yet.
  const std::string sResult = runChunk(
      m_iRef,
      "local n = bv.body.createBody(bv.vec3.new(0, 0, 5), nil, false) "
      "local s = n:createBlock(" +
          sBlock +
          ", bv.vec3.new(2, 1, 1), bv.vec3.new(-0.5, 0, 0)) "
          "local t = a:createBlock(" +
          sBlock +
          ", bv.vec3.one(), bv.vec3.new(3, 0, 0), false) "
          "return tostring(n:isStatic()) .. ' ' .. tostring(s.body == n) .. ' ' .. #bv.body.getAllBodies() "
          ".. ' ' .. "
          "tostring(bv.exists(n)) .. ' ' .. #a:getShapes() .. ' ' .. s.id .. ' ' .. t.id .. ' ' .. n.id .. "
          "' ' .. #n:getShapes() .. tostring(n:getShapes()[1] == s)",
      true);
  // The new body's block belongs to it at once (its list shows it); the live body's waits for the
  // tick.
  EXPECT_EQ(sResult.substr(0, 18), "true true 2 true 2") << sResult << m_log.all();
  // The tail is the shape count of n joined to the comparison with s: one shape, and it is the
  // same handle that createBlock returned.
  EXPECT_EQ(sResult.substr(sResult.size() - 6), " 1true") << sResult;
  // The native body agrees with the script: the new block is not yet among its shapes, 300 and
  // 301.
  ASSERT_EQ(m_pA->getShapeCount(), 2u);
  std::vector<uint32_t> vecIds;
  // Index 18 is the space after the fixed prefix. Each round takes the digits between two spaces,
  // so the three ids come out in the order s, t, n. The space before "1true" closes the last one.
  for (size_t i = 0, j = 18; i < 3; ++i) {
    const size_t k = sResult.find(' ', j + 1);
    vecIds.push_back(uint32_t(std::stoul(sResult.substr(j + 1, k - j - 1))));
    j = k;
  }
  // Both shapes are found as pending, the one on the new body as well as the one on the live body,
  // although only the first is already in its body's list.
  const std::shared_ptr<ChildShape> pOnNew = m_requests.findPendingShape(vecIds[0]);
  const std::shared_ptr<ChildShape> pOnLive = m_requests.findPendingShape(vecIds[1]);
  ASSERT_TRUE(pOnNew && pOnLive);
  // The script passed -0.5 for x. Truncation gives cell 0, where rounding down would give -1.
  EXPECT_EQ(pOnNew->getPosition(), Vec3i(0, 0, 0)) << "-0.5 truncates toward zero";
  EXPECT_EQ(pOnNew->getSize(), Vec3i(2, 1, 1));
  EXPECT_EQ(pOnLive->getPosition(), Vec3i(3, 0, 0));
  // The body is pending too, and its kind is settled at creation rather than at the tick.
  ASSERT_TRUE(m_requests.findPendingBody(vecIds[2]));
  EXPECT_TRUE(m_requests.findPendingBody(vecIds[2])->isStaticBody());
}

// Each restriction pair by its methods and its namespace functions: the setter sets the body's
// bit for false (and nil) and clears it for true; the getter forbids only while the game's
// restrictions are on. The refusals leave the byte as it was.
TEST_F(BodyScriptTest, EachRestrictionPairSetsItsOwnBitAndTheGetterFollowsTheGamesSwitch) {
  // The object that holds the rule. The test before this one makes none, and its getters answer as
  // with restrictions off.
  GameScript game;
  // Seven pairs, one bit each from 0x01 to 0x40. Conversion to dynamic (0x80) is left out because
  // its getter reads the bit even while the restrictions are off, so it would fail the first check
  // of the loop.
  const struct {
    const char* szIs;
    const char* szSet;
    const char* szMember;
    uint8_t uBit;
  } pairs[] = {{"isErasable", "setErasable", "erasable", 0x01},
               {"isBuildable", "setBuildable", "buildable", 0x02},
               {"isPaintable", "setPaintable", "paintable", 0x04},
               {"isConnectable", "setConnectable", "connectable", 0x08},
               {"isLiftable", "setLiftable", "liftable", 0x10},
               {"isUsable", "setUsable", "usable", 0x20},
               {"isDestructable", "setDestructable", "destructable", 0x40}};
  for (const auto& pair : pairs) {
    const std::string sIs = pair.szIs, sSet = pair.szSet;
    // Starting from zero lets the checks compare the whole byte, which also proves that a setter
    // touches no bit but its own.
    m_pA->m_uRestrictions = 0;
    // With the rule off, the getter must still answer true right after the setter has forbidden
    // the action.
    game.setRule(GameRule::Restrictions, false);
    EXPECT_EQ(runChunk(m_iRef, "a:" + sSet + "(false) return tostring(a:" + sIs + "())", true), "true")
        << sSet << m_log.all();
    EXPECT_EQ(int(m_pA->m_uRestrictions), int(pair.uBit)) << sSet;
    // Nothing but the rule changes here; the bit set above now makes both forms of the getter
    // answer false.
    game.setRule(GameRule::Restrictions, true);
    EXPECT_EQ(
        runChunk(m_iRef, "return tostring(a:" + sIs + "()) .. ' ' .. tostring(bv.body." + sIs + "(a))", true),
        "false false")
        << sIs;
    // Getters may be called from either side. The setter is refused on a client callback, as the
    // rows below show.
    EXPECT_EQ(runChunk(m_iRef, "return tostring(a:" + sIs + "())", false), "false")
        << sIs << " on a client callback";
    // Body b has no bit set, so it stays allowed under the same rule: the rule is the game's, the
    // bits are per body.
    EXPECT_EQ(runChunk(m_iRef, "return tostring(b:" + sIs + "())", true), "true")
        << sIs << " of another body";
    EXPECT_EQ(runChunk(m_iRef, "bv.body." + sSet + "(a, true) return tostring(a:" + sIs + "())", true),
              "true")
        << sSet;
    EXPECT_EQ(int(m_pA->m_uRestrictions), 0) << sSet;
    // An explicit nil counts as a given argument and acts as false, so the bit is set again.
    // Leaving the argument out is an error instead, see the rows below.
    EXPECT_EQ(runChunk(m_iRef, "bv.body." + sSet + "(a, nil) return tostring(bv.body." + sIs + "(a))", true),
              "false")
        << sSet << " with nil";
    EXPECT_EQ(int(m_pA->m_uRestrictions), int(pair.uBit)) << sSet;
    // The bit is set when these rows begin, and most setter calls pass true. A refused call that
    // still took effect would clear it, which the check after the rows would show.
    expectRows({
        {"a:" + sSet + "(true)", false,
         "error: Sandbox violation: calling server function from client callback"},
        {"a:" + sSet + "()", true, "error: Expected 2 arguments (got 1)"},
        {"a:" + sSet + "(true, 1)", true, "error: Expected 2 arguments (got 3)"},
        {"a:" + sSet + "(1)", true, "error: boolean expected, got number"},
        {"bv.body." + sSet + "(bv.vec3.zero(), true)", true, "error: Body expected, got userdata"},
        {"gone:" + sSet + "(true)", true, "error: Body does not exist"},
        {"return a:" + sIs + "(true)", true, "error: Expected 1 arguments (got 2)"},
        {"return bv.body." + sIs + "(nil)", true, "error: Body expected, got nil"},
        {"return gone:" + sIs + "()", true, "error: Body does not exist"},
    });
    EXPECT_EQ(int(m_pA->m_uRestrictions), int(pair.uBit)) << sSet << " refused";
    // The member reads and writes the same bit.
    const std::string sMember = std::string("a.") + pair.szMember;
    // Assigning true clears the bit and assigning false sets it, the same inverted sense as the
    // setter; reading follows the rule, which is still on here.
    EXPECT_EQ(runChunk(m_iRef, sMember + " = true return tostring(" + sMember + ")", true), "true")
        << sMember;
    EXPECT_EQ(int(m_pA->m_uRestrictions), 0) << sMember;
    EXPECT_EQ(runChunk(m_iRef, sMember + " = false return tostring(" + sMember + ")", true), "false")
        << sMember;
    EXPECT_EQ(int(m_pA->m_uRestrictions), int(pair.uBit)) << sMember;
  }
}

// A static body does not move, so its physics twin stands at the body's grid origin: that is its
// centre of mass for a script, wherever its shapes lie.
TEST_F(BodyScriptTest, AStaticBodysCentreOfMassIsItsGridOriginNotTheCentreOfItsShapes) {
  btBoxShape box(btVector3(0.125f, 0.125f, 0.125f));
  btCompoundShape own;
  btTransform far = btTransform::getIdentity();
  // With the origin at (3, 4, 5), the centre of the shapes would lie at (5, 5, 5.5). That is far
  // enough from the origin for the test to tell which of the two is answered.
  far.setOrigin(btVector3(2.0f, 1.0f, 0.5f)); // the shapes lie off the origin
  own.addChildShape(far, &box);
  BodyProxyDesc desc;
  desc.uWorldId = 7;
  // World and id are those of body c, so the twin belongs to the body added below.
  desc.iBodyId = 502;
  desc.transform.setOrigin(btVector3(3.0f, 4.0f, 5.0f));
  const std::shared_ptr<BodyPhysicsProxy> pProxy = createStaticBodyProxy(desc, &own, 0);
  ASSERT_TRUE(pProxy);
  // SetUp has added 502 without a twin. It is removed first and added again under the same id with
  // the twin, and the Lua global c then reaches the new body, since it holds only the id.
  m_creations.removeBody(502);
  // The body and its twin get the same transform. The body's own shape list stays empty; the
  // off-centre shape exists only in the collision shape given to the twin.
  addBody(std::make_shared<StaticBody>(502u, uint16_t(7), desc.transform), {}, pProxy);
  const std::string F = "local function f(v) return string.format('%.2f %.2f %.2f', v.x, v.y, v.z) end ";
  // Method and member must agree, and a client callback reads the same place as the body's world
  // position.
  expectRows(
      {{F + "return f(c:getCenterOfMassPosition()) .. ' / ' .. f(c.centerOfMassPosition)", true,
        "3.00 4.00 5.00 / 3.00 4.00 5.00"},
       {F + "return tostring(c:isStatic()) .. ' ' .. f(c.worldPosition)", false, "true 3.00 4.00 5.00"}});
}

// The reads that need the body's physics twin (a proxy whose body frame sits half a metre off its
// centre of mass), the interactables of its parts, its world and its boxes.
TEST_F(BodyScriptTest, TwinReadsInteractablesWorldAndBoxesAnswerForTheirBody) {
  btBoxShape box(btVector3(0.5f, 0.5f, 0.5f));
  // The pose of the centre of mass, not of the body: a quarter turn about z at (4, 5, 6).
  const btTransform centre(btQuaternion(btVector3(0, 0, 1), SIMD_HALF_PI), btVector3(4, 5, 6));
  btTransform offset = btTransform::getIdentity();
  // From the centre of mass to the body's frame, in the turned axes. The quarter turn takes (0.5,
  // 0, 0) to (0, 0.5, 0), so the body stands at (4, 5.5, 6).
  offset.setOrigin(btVector3(0.5f, 0, 0));
  auto pProxy = std::make_shared<BodyPhysicsProxy>(uint16_t(6), 503, &box, 10.0f, centre,
                                                   uint8_t(BodyPhysicsProxyFlags::Dynamic), offset);
  // Set by hand because no physics step runs to fill them. The scripts must get back exactly these
  // values.
  pProxy->m_tickLinearVelocity = btVector3(1, 2, 3);
  pProxy->m_tickAngularVelocity = btVector3(0, 0, -2);
  // The body's own transform is the identity, so an answer of (4, 5.5, 6) can only come from the
  // twin.
  auto pD = addBody(std::make_shared<DynamicBody>(503u, uint16_t(6), btTransform::getIdentity()),
                    {330, 331, 332}, pProxy);
  // Shapes 330 and 332 get a controller and 331 stays without one. getInteractables then answers
  // 800 and 802: the ids are those of the controllers, not of the shapes.
  pD->getChildShapes()[0]->m_uControllerId = 800;
  pD->getChildShapes()[2]->m_uControllerId = 802;
  // The boxes are written straight into the body, local in whole cells and world in metres. They
  // do not match each other or the shapes, so a binding that returned the wrong box, or the
  // corners swapped, would show.
  pD->m_localAabbMin = Vec3i(-2, 0, -1);
  pD->m_localAabbMax = Vec3i(6, 4, 3);
  pD->m_worldAabbMin = Vec3(3.5f, 4.0f, 5.5f);
  pD->m_worldAabbMax = Vec3(4.5f, 6.5f, 6.5f);
  // SetUp publishes only its own four handles, so the new body needs a global of its own.
  ScriptApi::pushBody(L, 503);
  lua_setglobal(L, "d");
  const std::string F = "local function f(v) return string.format('%.2f %.2f %.2f', v.x, v.y, v.z) end ";
  const std::string P = std::string(kIds) + F;
  // For transformPoint the point (0, 1, 0) turns into (-1, 0, 0) and, added to (4, 5.5, 6), gives
  // (3, 5.5, 6): the body's frame is used, not the centre of mass. The quarter turn has z and w of
  // sin 45 and cos 45 degrees, both 0.707. An explicit nil still counts as an argument, so
  // d:getWorldAabb(nil) is refused with two.
  expectRows({
      // The body's frame is the centre's times the offset: half a metre along the turned x.
      {F + "return f(d.worldPosition) .. ' / ' .. f(d:getWorldPosition())", true,
       "4.00 5.50 6.00 / 4.00 5.50 6.00"},
      {F + "return f(d:getCenterOfMassPosition()) .. ' / ' .. f(bv.body.getCenterOfMassPosition(d)) .. ' / ' "
           ".. "
           "f(d.centerOfMassPosition)",
       false, "4.00 5.00 6.00 / 4.00 5.00 6.00 / 4.00 5.00 6.00"},
      {F + "local q = d.worldRotation return string.format('%.3f %.3f', q.z, q.w)", true, "0.707 0.707"},
      {F + "return f(d.velocity) .. ' / ' .. f(d:getAngularVelocity()) .. ' / ' .. "
           "f(bv.body.getAngularVelocity(d)) "
           ".. ' / ' .. f(d.angularVelocity)",
       false, "1.00 2.00 3.00 / 0.00 0.00 -2.00 / 0.00 0.00 -2.00 / 0.00 0.00 -2.00"},
      {F + "return f(d:transformPoint(bv.vec3.new(0, 1, 0)))", true, "3.00 5.50 6.00"},
      {"return d:getCenterOfMassPosition(1)", true, "error: Expected 1 arguments (got 2)"},
      {"return bv.body.getCenterOfMassPosition(bv.quat.identity())", true,
       "error: Body expected, got userdata"},
      {"return gone:getCenterOfMassPosition()", true, "error: Body does not exist"},
      {"return gone:getAngularVelocity()", true, "error: Body does not exist"},
      // Only the parts with a controller, in the body's list order; a method only.
      {P + "return ids(d:getInteractables()) .. ' ' .. #a:getInteractables()", false, "800,802 0"},
      {"return bv.body.getInteractables", true, "nil"},
      {"return d:getInteractables(d)", true, "error: Expected 1 arguments (got 2)"},
      {"return gone:getInteractables()", true, "error: Body does not exist"},
      // The world handle of the body's own world.
      {"return d:getWorld().id .. ' ' .. c:getWorld().id", false, "6 7"},
      {"return d:getWorld(1)", true, "error: Expected 1 arguments (got 2)"},
      {"return gone:getWorld()", true, "error: Body does not exist"},
      // The local box in cells as they stand, the world box in metres; minimum first.
      {F + "local lo, hi = d:getLocalAabb() return f(lo) .. ' / ' .. f(hi)", false,
       "-2.00 0.00 -1.00 / 6.00 4.00 3.00"},
      {F + "local lo, hi = d:getWorldAabb() return f(lo) .. ' / ' .. f(hi)", false,
       "3.50 4.00 5.50 / 4.50 6.50 6.50"},
      {"return bv.body.getLocalAabb", true, "nil"},
      {"return d:getLocalAabb(1)", true, "error: Expected 1 arguments (got 2)"},
      {"return d:getWorldAabb(nil)", true, "error: Expected 1 arguments (got 2)"},
      {"return gone:getLocalAabb()", true, "error: Body does not exist"},
      {"return gone:getWorldAabb()", true, "error: Body does not exist"},
  });
}

} // namespace

} // namespace body_script_test
