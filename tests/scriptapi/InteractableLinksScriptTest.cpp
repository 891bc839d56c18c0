// The Interactable handle's identity, state and links as a world script on the host (and a joined
// machine) calls them: a scripted part with a logic gate for a parent, a gate, a piston's part and a
// bearing for children, where no physics runs. Members, the namespace that lacks some methods, the
// kind rules of the active state and power, and the errors of counts, types, sides and parts that
// are gone.
#include "support/NetworkFakes.h"
#include "support/ScriptManagerFixture.h"

#include "body/Joint.h"
#include "body/RigidBody.h"
#include "character/Character.h"
#include "character/CharacterManager.h"
#include "core/io/BitStream.h"
#include "creation/ChildShape.h"
#include "creation/CreationManager.h"
#include "interactable/PartControllers.h"
#include "interactable/SeatComponent.h"
#include "interactable/SteeringComponent.h"
#include "script/ScriptApiPush.h"
#include "scriptapi/ScriptApiHandles.h"
#include "scriptapi/ScriptApiValues.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace interactable_links_script_test {

namespace {

// Runs small Lua chunks against Interactable handles and compares the text they return, or the
// error they raise, with rows of expected strings. The fixture links a few parts and joints
// through C++ calls and publishes a handle to each as a Lua global, and the tests then reach the
// same objects from both sides: scripts change them, C++ assertions inspect them. Rows of one test
// share one Lua state and one set of objects, so a row sees what earlier rows left behind. Object
// 40, which owns the chunks, resolves to world 6, the world that the fixture's body is created in.
uint16_t worldOfObject(int32_t iObjectId, uint16_t uDefault) { return iObjectId == 40 ? 6 : uDefault; }

// Holds the object graph the tests share: 23 is the parent of 21, whose children are 25, the
// piston 22 and bearing 90. Controller 26 and bearing 92 start without links, so that rows can
// connect them. GoogleTest builds a new fixture for each test, so links and ids added by one test
// do not reach the next.
class InteractableLinksScriptTest : public ScriptManagerTest {
protected:
  // The order matters: namespaces and the type override are put in place before start, the graph
  // is registered and linked next, and the chunk runner and globals come last because they use the
  // running script state.
  void SetUp() override {
    ScriptManagerTest::SetUp();
    ScriptApi::installCommonNamespaces();
    // World handles use the fake setup and reference callbacks, while worldOfObject supplies the
    // world id. An object id other than 40 falls back to the default passed in.
    m_mapTypeOverrides[LuaScriptClassId::World] = {LuaScriptClassId::World, FakeObjects::setup,
                                                   FakeObjects::getRef, worldOfObject,
                                                   LuaClassCallbacks::getTable(LuaScriptClassId::World)};
    m_pBody = std::make_shared<DynamicBody>(500u, uint16_t(6), btTransform::getIdentity());
    // The cast pointer shares ownership with m_pBody, so the object's handle to itself refers to
    // the same control block and not to a second owner. The helpers below do the same for each
    // object before registering it.
    NetObj::setSelf(std::static_pointer_cast<NetObj>(m_pBody));
    m_creations.addBody(m_pBody, nullptr);
    m_pPart = std::make_shared<ScriptController>(21u);
    m_pPart->m_uConnectionTypeIn = ConnectionType::Logic;
    // The output mask is 1 + 4 + 16 = 21, the number getConnectionOutputType must return. Power
    // (2) is left out on purpose of the rows: hasOutputType(4) answers true and hasOutputType(2)
    // false.
    m_pPart->m_uConnectionTypeOut = ConnectionType::Logic | ConnectionType::Bearing | ConnectionType::Piston;
    host(m_pPart, 300u);
    m_pParent = std::make_shared<LogicController>(23u);
    host(m_pParent, 301u);
    m_pChild = std::make_shared<LogicController>(25u);
    host(m_pChild, 302u);
    m_pOther = std::make_shared<LogicController>(26u);
    host(m_pOther, 303u);
    m_pBearing = joint(std::make_shared<RotationalJoint>(90u, Uuid(), 0u));
    m_pPistonJoint = joint(std::make_shared<PistonJoint>(91u, Uuid(), 0u));
    m_pLoose = joint(std::make_shared<RotationalJoint>(92u, Uuid(), 0u));
    // The piston controller lives on a joint instead of a shape, so it cannot go through host().
    // The link is written by hand in both directions: the controller gets the joint's id, kind and
    // pointer, and the joint gets controller id 22. This is also why pp.shape reads nil.
    m_pPiston = std::make_shared<PistonController>(22u);
    NetObj::setSelf(std::static_pointer_cast<NetObj>(m_pPiston));
    m_pPiston->m_uHostId = 91u;
    m_pPiston->m_uHostType = ControllerHost::Joint;
    m_pPiston->setHostJoint(m_pPistonJoint);
    m_pPistonJoint->m_uControllerId = 22u;
    ASSERT_TRUE(m_creations.addController(22u, m_pPiston));
    // These links decide the id lists the rows expect. The controllers come back in the order
    // linked, "25,22", while getJoints gives "90,91": the bearing linked directly and the joint
    // that carries the piston controller.
    ASSERT_TRUE(m_pParent->addChild(m_pPart));
    ASSERT_TRUE(m_pPart->addChild(m_pChild));
    ASSERT_TRUE(m_pPart->addChild(m_pPiston));
    ASSERT_TRUE(m_pPart->addChildJoint(m_pBearing));
    start(true);
    // Chunks run on behalf of World object 40. A reference above 0 means the runner was created;
    // the -1 the member starts with would make every later runChunk call meaningless, hence the
    // assertion.
    m_iRef = createChunkRunner(LuaScriptClassId::World, 40);
    ASSERT_GT(m_iRef, 0) << m_log.all();
    // Each pair is a Lua global name and a controller id. No controller is registered under 999,
    // so "gone" is a well-formed handle whose target is absent: reading its id still works, while
    // getType raises "Interactable does not exist".
    const std::pair<const char*, int32_t> handles[] = {{"p", 21}, {"g", 23},  {"c", 25},
                                                       {"o", 26}, {"pp", 22}, {"gone", 999}};
    for (const auto& [szName, iId] : handles) {
      ScriptApi::pushInteractable(L, iId);
      lua_setglobal(L, szName);
    }
    // A Joint handle serves two purposes: it is the target for connectToJoint, and it is a
    // userdata of the wrong kind for functions that expect an Interactable.
    ScriptApi::pushJoint(L, 92);
    lua_setglobal(L, "loose");
  }
  // The base fixture is torn down first, and the registration list is cleared after that. The list
  // is set through the LuaVM class and not through this fixture's state, so it is reset explicitly
  // before the next test begins.
  void TearDown() override {
    ScriptManagerTest::TearDown();
    LuaVM::setGlobalRegistrationList(nullptr);
  }
  // Puts a controller on a new shape of the shared body and ties the two together both ways, by id
  // and by pointer. Both ids must be unused in the current test. A failed ASSERT here returns from
  // this helper alone; the calling test or SetUp carries on with the failure recorded.
  template <typename T> void host(const std::shared_ptr<T>& pController, uint32_t uShapeId) {
    NetObj::setSelf(std::static_pointer_cast<NetObj>(pController));
    auto pShape = std::make_shared<ChildShape>(uShapeId, Uuid(), Vec3i(0, 0, 0), Vec3i(0, 0, 1),
                                               Vec3i(1, 0, 0), Vec3i(1, 1, 1), 0u);
    NetObj::setSelf(std::static_pointer_cast<NetObj>(pShape));
    pShape->setChanged();
    m_creations.addChildShape(pShape);
    m_pBody->addChildShape(pShape);
    pShape->m_uControllerId = pController->getId();
    pController->m_uHostId = uShapeId;
    pController->m_uHostType = ControllerHost::ChildShape;
    pController->m_pHostShape = pShape;
    // Registration comes last, when the shape already names its controller and the controller its
    // host, so nothing can find a half-linked part through the manager.
    ASSERT_TRUE(m_creations.addController(pController->getId(), pController)) << m_log.all();
  }
  // Takes the pointer by value and hands the same object back with its concrete type, so a caller
  // can create, register and store a joint in one expression. The joint is not linked to a
  // controller here.
  template <typename T> std::shared_ptr<T> joint(std::shared_ptr<T> pJoint) {
    NetObj::setSelf(std::static_pointer_cast<NetObj>(pJoint));
    m_creations.addJoint(pJoint);
    return pJoint;
  }

  // The host role is in force for the fixture's whole life, including for rows that run as client
  // callbacks. The role of the machine and the side of a callback are separate: the latter is
  // picked per chunk.
  ScopedRole m_host{ScopedRole::Host, 1};
  // Declared before the shared pointers below, and members are destroyed in reverse order, so the
  // fixture drops its own references to the objects before the manager goes.
  CreationManager m_creations;
  std::shared_ptr<DynamicBody> m_pBody;
  std::shared_ptr<ScriptController> m_pPart;
  std::shared_ptr<LogicController> m_pParent, m_pChild, m_pOther;
  std::shared_ptr<PistonController> m_pPiston;
  std::shared_ptr<RotationalJoint> m_pBearing, m_pLoose;
  std::shared_ptr<PistonJoint> m_pPistonJoint;
  int32_t m_iRef = -1;
};

// A Lua prefix defining ids(t), which joins the ids of a list in list order: handles 25 and 22
// give "25,22", and an empty list gives an empty string. The trailing space lets a chunk follow
// directly.
constexpr const char* kIds = "local function ids(t) local s = {} for i, h in ipairs(t) do s[i] = h.id end "
                             "return table.concat(s, ',') end ";

// Argument counts in the expected errors include the handle itself, because a colon call passes it
// first: p:isActive(1) reports 2 arguments. The connect row undoes its own link with disconnect,
// while the connectToJoint row leaves bearing 92 attached, so it has to come near the end, before
// the row in which g is refused the same joint.
TEST_F(InteractableLinksScriptTest, StateAndLinksAnswerAndRefuseWhatTheyShould) {
  // A std::string and not the bare pointer, so that P + "..." concatenates; two C strings cannot
  // be added.
  const std::string P = kIds;
  // sChunk owns its text because some rows are built from temporaries. bServer chooses the
  // callback side: true runs the chunk as a server callback, false as a client one, which is what
  // triggers the sandbox errors.
  const struct {
    std::string sChunk;
    bool bServer;
    std::string sResult; // the result, or a part of the error after "error: "
  } rows[] = {
      {"return p:getId() .. ' ' .. p.id .. ' ' .. bv.interactable.getId(gone)", false, "21 21 999"},
      {"return p.type .. ' ' .. g:getType() .. ' ' .. bv.interactable.getType(pp)", true,
       "scripted logic piston"},
      {"return bv.interactable.types[17] .. ' ' .. bv.interactable.types[18] .. ' ' .. "
       "#bv.interactable.types",
       true, "pointLight spotLight 30"},
      {"return bv.interactable.connectionType.all .. ' ' .. bv.interactable.steering.backward", true,
       "4294967295 8"},
      {"local t = bv.interactable.connectionType return table.concat({t.none, t.logic, t.power, t.bearing, "
       "t.seated, t.piston, t.gasoline, t.electricity, t.water, t.ammo}, ' ')",
       false, "0 1 2 4 8 16 256 512 1024 2048"},
      {"local a = bv.interactable.actions return table.concat({a.none, a.left, a.right, a.forward, "
       "a.backward, "
       "a.item0, a.item1, a.item2, a.item3, a.item4, a.item5, a.item6, a.item7, a.item8, a.item9, a.use, "
       "a.jump, "
       "a.exit, a.attack, a.create, a.zoomIn, a.zoomOut}, ' ')",
       false, "0 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21"},
      {"local s = bv.interactable.steering return table.concat({s.left, s.right, s.forward, s.backward}, ' "
       "')",
       false, "1 2 4 8"},
      {"local c = g:getColorNormal() return string.format('%.3f %.3f %.3f %.3f', c.r, c.g, c.b, c.a)", true,
       "0.118 0.408 0.733 1.000"},
      {"return pp:getMaxParentCount() .. ' ' .. pp:getSingleParent().id", true, "1 21"},
      {"return p:getSingleParent()", true,
       "error: getSingleParent may only be called on an interactable with maxParentCount = 1"},
      {"return tostring(p:hasOutputType(4)) .. ' ' .. tostring(p:hasOutputType(2))", true, "true false"},
      {"return tostring(bv.interactable.hasOutputType) .. ' ' .. tostring(bv.interactable.connectToJoint)",
       true, "nil nil"},
      {"return p:getConnectionInputType() .. ' ' .. bv.interactable.getConnectionOutputType(p)", true,
       "1 21"},
      {"return p.shape.id .. ' ' .. p.body.id .. ' ' .. tostring(pp.shape)", true, "300 500 nil"},
      {P + "return ids(p:getParents()) .. '|' .. ids(p:getParents(2))", true, "23|"},
      {P + "return ids(p:getChildren()) .. '|' .. ids(p:getChildren(4)) .. '|' .. ids(p:getChildren(16))",
       true, "25,22|90|22"},
      {P + "return ids(p:getJoints()) .. '|' .. ids(p:getBearings()) .. '|' .. "
           "ids(bv.interactable.getPistons(p))",
       true, "90,91|90|91"},
      // Only a scripted part takes a script's active state and power; the value is checked first.
      {"g:setActive(true)", true, "error: cannot set 'active' for interactable type 'logic'"},
      {"g.power = 1", true, "error: cannot set 'power' for interactable type 'logic'"},
      {"g.power = 'x'", true, "error: number expected, got string"},
      {"p.power = 1/0", true, "error: finite number expected, got inf"},
      {"p:setActive(true)", false, "error: Sandbox violation: calling server function from client callback"},
      {"p.id = 3", true, "error: Cannot modify member 'id' in userdata"},
      {"return p:getParents(1, 2)", true, "error: Expected at most 2 arguments (got 3)"},
      {"return p:isActive(1)", true, "error: Expected 1 arguments (got 2)"},
      {"return p:hasOutputType()", true, "error: Expected 2 arguments (got 1)"},
      {"return gone:getType()", true, "error: Interactable does not exist"},
      {"return bv.interactable.getType(loose)", true, "error: Interactable expected, got userdata"},
      {"return p:connect(o)", false, "error: Sandbox violation: calling server function"},
      // Links the parts' own rules allow; a second removal finds nothing.
      {"return tostring(p:connect(o)) .. ' ' .. tostring(p:disconnect(o)) .. ' ' .. "
       "tostring(p:disconnect(o))",
       true, "true true false"},
      {"p:connectToJoint(loose) return 'ok'", true, "ok"},
      {"g:connectToJoint(loose)", true, "error: Failed to connect the interactable with the joint."},
  };
  for (const auto& row : rows) {
    // The stack height is compared around each chunk, so a call that leaves values behind is
    // caught at its own row, including when the chunk ends in an error.
    const int iTop = lua_gettop(L);
    const std::string sResult = runChunk(m_iRef, row.sChunk, row.bServer);
    EXPECT_EQ(lua_gettop(L), iTop) << row.sChunk;
    // rfind with position 0 can match only at the start, so this asks whether the expectation
    // begins with "error: ". Those 7 characters are then cut off and the rest is searched for
    // inside the result, because the real message may carry more text around it. Other rows must
    // match exactly.
    if (row.sResult.rfind("error: ", 0) == 0)
      EXPECT_NE(sResult.find(row.sResult.substr(7)), std::string::npos) << row.sChunk << " gave " << sResult;
    else
      EXPECT_EQ(sResult, row.sResult) << row.sChunk;
  }
  // The row for p attached the joint and the later attempt by g was refused, so the owner must
  // still be p.
  EXPECT_EQ(m_pLoose->getConnectedController(), m_pPart) << "the bearing is driven by the part";
  // Checks the C++ object behind g after its refused setActive(true), since the error text alone
  // would not show whether the value had been stored before the error was raised.
  EXPECT_FALSE(m_pParent->isActive()) << "a refused call changes nothing";
}

// A scripted part's active state and power reach its children from the end of the tick on.
// The host's script reads back what it set at once, before the children see it.
TEST_F(InteractableLinksScriptTest, AScriptedPartTakesItsActiveStateAndPower) {
  // Both ways of writing are mixed on purpose: assignment to the member for active and the method
  // for power. The value 0.25 is exact in binary floating point, so it survives storage as a float
  // and prints as "0.25".
  EXPECT_EQ(
      runChunk(m_iRef,
               "p.active = true p:setPower(0.25) return tostring(p:isActive()) .. ' ' .. p:getPower() .. "
               "' ' .. tostring(p.active) .. ' ' .. bv.interactable.getPower(p)",
               true),
      "true 0.25 true 0.25")
      << m_log.all();
  EXPECT_FALSE(m_pPart->isActive()) << "children take the state at the end of the tick";
  // No tick loop runs in this test, so the end of the tick is called by hand. It moves the values
  // the script set into the state that isActive and getPower report in C++.
  m_pPart->postTick();
  EXPECT_TRUE(m_pPart->isActive());
  EXPECT_FLOAT_EQ(m_pPart->getPower(), 0.25f);
  // The same values read from a client callback, this time through the members, once they have
  // been published.
  EXPECT_EQ(runChunk(m_iRef, "return tostring(p.active) .. ' ' .. p.power", false), "true 0.25");
}

// The rows on g check the defaults, a glow of 1 and frame 0, after p was changed, so the settings
// belong to each part. Frame indices wrap at 65536: 65537 reads back as 1, while 257 is kept
// whole. A range of 1 for pose weights means that index 0 is the one valid index.
TEST_F(InteractableLinksScriptTest, AClientReadsThePosesGlowAndUvFrameItsPartsShow) {
  const struct {
    const char* szChunk;
    bool bServer;
    const char* szResult;
  } rows[] = {
      {"p:setGlowMultiplier(2.5) return p:getGlowMultiplier()", false, "2.5"},
      {"p:setUvFrameIndex(257) return p:getUvFrameIndex()", false, "257"},
      {"return g:getGlowMultiplier() .. ' ' .. g:getUvFrameIndex()", false, "1 0"},
      {"return g:getPoseWeight(0)", false, "0"},
      {"return g:getPoseWeight(1)", false, "error: Pose weight index out of range! (index 1, range 1)"},
      {"return g:getPoseWeight(-1)", false, "error: Pose weight index out of range! (index -1, range 1)"},
      {"return g:getPoseWeight('x')", false, "error: integer expected, got string"},
      {"return g:getPoseWeight()", false, "error: Expected 2 arguments (got 1)"},
      {"return p:getGlowMultiplier()", true,
       "error: Sandbox violation: calling client function from server callback."},
      {"return gone:getUvFrameIndex()", false, "error: Interactable does not exist"},
      // The look of a part is the client's: its setters keep to the client side and wrap the index.
      {"p:setUvFrameIndex(65536) return p:getUvFrameIndex()", false, "0"},
      {"p:setUvFrameIndex(65537) return p:getUvFrameIndex()", false, "1"},
      {"p:setUvFrameIndex(1)", true,
       "error: Sandbox violation: calling client function from server callback."},
      {"p:setPoseWeight(0, 0.5)", true,
       "error: Sandbox violation: calling client function from server callback."},
      {"p:setUvFrameIndex(1, 2)", false, "error: Expected 2 arguments (got 3)"},
      {"p:setPoseWeight(0, 0.5, 1)", false, "error: Expected 3 arguments (got 4)"},
      {"return p:getType(1)", false, "error: Expected 1 arguments (got 2)"},
      {"return p:getPublicData()", false, "error: Sandbox violation: calling server function from client"},
      {"p:setPublicData({})", false, "error: Sandbox violation: calling server function from client"},
      {"return bv.interactable.getType(p, p)", true, "error: Expected 1 arguments (got 2)"},
  };
  for (const auto& row : rows) {
    const std::string sResult = runChunk(m_iRef, row.szChunk, row.bServer);
    // Copied into a std::string because the rows here hold C strings, which have neither the
    // prefix test nor substr.
    const std::string sExpected = row.szResult;
    if (sExpected.rfind("error: ", 0) == 0)
      EXPECT_NE(sResult.find(sExpected.substr(7)), std::string::npos) << row.szChunk << " gave " << sResult;
    else
      EXPECT_EQ(sResult, sExpected) << row.szChunk;
  }
}

// The colours and power each part reports, through the method, bv.interactable and the member.
TEST_F(InteractableLinksScriptTest, ColoursAndPowerAreThePartsOwn) {
  // Ids 28 and 305 are free in the base graph. The button is registered before its handle is used,
  // and it never gets a power, so its getPower row expects 0 next to the -0.5 of p.
  auto pButton = std::make_shared<ButtonController>(28u);
  host(pButton, 305u);
  ScriptApi::pushInteractable(L, 28);
  lua_setglobal(L, "btn");
  // Returning 'ok' separates success from a failure, whose error text would come back in its
  // place. Power must be set from the server side, although most rows then read it as a client.
  ASSERT_EQ(runChunk(m_iRef, "p:setPower(-0.5) return 'ok'", true), "ok") << m_log.all();
  // Publishes the power set above; the client rows that expect -0.5 depend on this call.
  m_pPart->postTick();
  // Formats a colour with three decimals per channel, so the comparison does not depend on the
  // last digits of a float.
  const std::string C =
      "local function c(v) return string.format('%.3f %.3f %.3f %.3f', v.r, v.g, v.b, v.a) end ";
  // An explicit nil still counts as an argument: p:getPower(nil) reports 2, the handle and the
  // nil. Called through the namespace with nothing at all, the same function reports 0.
  const struct {
    std::string sChunk;
    bool bServer;
    std::string sResult;
  } rows[] = {
      {C + "return c(btn:getColorNormal()) .. ' / ' .. c(bv.interactable.getColorNormal(btn))", false,
       "0.933 0.290 0.690 1.000 / 0.933 0.290 0.690 1.000"},
      {C + "return c(btn:getColorHighlight()) .. ' / ' .. c(bv.interactable.getColorHighlight(btn))", false,
       "0.965 0.447 0.761 1.000 / 0.965 0.447 0.761 1.000"},
      {"return p:getPower() .. ' ' .. bv.interactable.getPower(p) .. ' ' .. p.power .. ' ' .. btn:getPower()",
       false, "-0.5 -0.5 -0.5 0"},
      {"return btn:getColorHighlight(1)", true, "error: Expected 1 arguments (got 2)"},
      {"return bv.interactable.getColorHighlight(gone)", true, "error: Interactable does not exist"},
      {"return bv.interactable.getColorHighlight(loose)", true, "error: Interactable expected, got userdata"},
      {"return p:getPower(nil)", true, "error: Expected 1 arguments (got 2)"},
      {"return bv.interactable.getPower()", true, "error: Expected 1 arguments (got 0)"},
      {"return gone.power", true, "error: Interactable does not exist"},
  };
  for (const auto& row : rows) {
    const int iTop = lua_gettop(L);
    const std::string sResult = runChunk(m_iRef, row.sChunk, row.bServer);
    EXPECT_EQ(lua_gettop(L), iTop) << row.sChunk;
    if (row.sResult.rfind("error: ", 0) == 0)
      EXPECT_NE(sResult.find(row.sResult.substr(7)), std::string::npos) << row.sChunk << " gave " << sResult;
    else
      EXPECT_EQ(sResult, row.sResult) << row.sChunk;
  }
}

// A part with a seat and a steering, a button its seat uses and a bearing it steers: what the seat
// and steering methods read, what they ask for (the setters are client requests kept as pending
// settings), and their refusals: counts, kinds, sides, parts without the component.
TEST_F(InteractableLinksScriptTest, SeatAndSteeringMethodsReadAndRequestThroughTheirComponents) {
  auto pSeat = std::make_shared<ScriptController>(27u);
  host(pSeat, 304u);
  // Given once the part is registered: a steering part's registration asks for its definition.
  pSeat->m_pSeatComponent = std::make_unique<SeatComponent>(*pSeat);
  // Must be in place before the joint is linked below, because linking is what gives this
  // component its entry for joint 93.
  pSeat->m_pSteeringComponent = std::make_unique<SteeringComponent>();
  auto pButton = std::make_shared<ButtonController>(28u);
  host(pButton, 305u);
  // The button becomes the first and sole entry of the seat's list. The press and release calls
  // address it by position, index 0, and not by its id 28.
  pSeat->m_pSeatComponent->addChild(pButton);
  auto pSteered = joint(std::make_shared<RotationalJoint>(93u, Uuid(), 0u));
  ASSERT_TRUE(pSeat->addChildJoint(pSteered));
  SteeringComponent& steering = *pSeat->m_pSteeringComponent;
  // Guards the lines that follow: indexing a map with a missing key creates an entry, so without
  // this check they would fill in a joint the component does not steer.
  ASSERT_EQ(steering.m_mapJoints.count(93), 1u);
  // Three applied values are changed and two keep their defaults, which the rows expect as a left
  // speed of about 4.244 and a right limit of 27. As the four numbers all differ, a getter that
  // returned its neighbour's value would fail.
  steering.m_mapJoints[93].applied.fRightAngleSpeed = 2.5f;
  steering.m_mapJoints[93].applied.fLeftAngleLimit = 40.0f;
  steering.m_mapJoints[93].applied.bUnlocked = false;
  steering.m_fSteerInput = -0.25f;
  const std::pair<const char*, int32_t> handles[] = {{"seat", 27}, {"btn", 28}};
  for (const auto& [szName, iId] : handles) {
    ScriptApi::pushInteractable(L, iId);
    lua_setglobal(L, szName);
  }
  ScriptApi::pushJoint(L, 93);
  lua_setglobal(L, "steered");
  // The manager exists before the handles are pushed, but it holds no characters yet. Handle 21
  // gets its character later in the test and 98 stays without one. Character 21 and interactable
  // 21 do not clash, because the two kinds are looked up separately.
  CharacterManager characters;
  ScriptApi::pushCharacter(L, 21);
  lua_setglobal(L, "sitter");
  ScriptApi::pushCharacter(L, 98);
  lua_setglobal(L, "nobody");
  // Tells a press from a release by writing the button's settings to a fresh stream and reading
  // the first bit, which is set for a release. It relies on that bit being written first, and it
  // reads the button's state anew at each call.
  auto released = [&] {
    BitStream stream;
    pButton->writeSettings(stream);
    bool bRelease = false;
    stream.ReadBit(bRelease);
    return bRelease;
  };
  const std::string P = kIds;
  // The seven arguments of setSteeringJointSettings are the handle, the joint and five values:
  // left speed, right speed, left limit, right limit, unlocked. Its one accepted call on the
  // steered joint passes 3, 6, 12, 50, true, and the rows after it are refused, so those values
  // must still be pending after the loop. select('#', ...) counts results, which distinguishes
  // returning nothing (0) from returning nil (1).
  const struct {
    std::string sChunk;
    bool bServer;
    std::string sResult;
  } rows[] = {
      {"return tostring(seat:hasSeat()) .. tostring(g:hasSeat()) .. tostring(seat:hasSteering()) .. "
       "tostring(g:hasSteering())",
       false, "truefalsetruefalse"},
      {"return tostring(seat:getSeatCharacter()) .. ' ' .. tostring(g:getSeatCharacter())", false, "nil nil"},
      {P + "return ids(seat:getSeatInteractables())", false, "28"},
      {"return seat:getSteeringAngle() .. ' ' .. seat:getSteeringPower()", false, "-0.25 0"},
      // The settings in force, not the requested ones; a joint it does not steer has none.
      {"return seat:getSteeringJointLeftAngleSpeed(steered) .. ' ' .. "
       "seat:getSteeringJointRightAngleSpeed(steered) "
       ".. ' ' .. seat:getSteeringJointLeftAngleLimit(steered) .. ' ' .. "
       "seat:getSteeringJointRightAngleLimit(steered) .. ' ' .. "
       "tostring(seat:getSteeringJointUnlocked(steered))",
       false, "4.2441320419312 2.5 40 27 false"},
      // All five at once, as five values in the order of the setter's arguments.
      {"local n = select('#', seat:getSteeringJointSettings(steered)) "
       "local a, b, c, d, e = seat:getSteeringJointSettings(steered) "
       "return string.format('%.3f %g %g %g ', a, b, c, d) .. tostring(e) .. ' ' .. n",
       false, "4.244 2.5 40 27 false 5"},
      {"local n = select('#', seat:getSteeringJointSettings(loose)) "
       "local a, b, c, d, e = seat:getSteeringJointSettings(loose) "
       "return tostring(seat:getSteeringJointRightAngleLimit(loose)) .. ' ' .. "
       "tostring(seat:getSteeringJointUnlocked(loose)) .. ' ' .. "
       "tostring(a) .. tostring(b) .. tostring(c) .. tostring(d) .. tostring(e) .. ' ' .. n",
       false, "nil nil nilnilnilnilnil 5"},
      // Requests: kept pending for the joint it steers, refused quietly for another; no results.
      {"return select('#', seat:setSteeringJointUnlocked(steered, false)) .. ' ' .. "
       "select('#', seat:setSteeringJointSettings(steered, 3, 6, 12, 50, true)) .. ' ' .. "
       "select('#', seat:setSteeringJointUnlocked(loose, true)) .. ' ' .. "
       "select('#', seat:setSteeringJointSettings(loose, 1, 1, 1, 1, false)) .. ' ' .. "
       "select('#', seat:setSteeringJointLeftAngleSpeed(loose, 2))",
       false, "0 0 0 0 0"},
      {"seat:setSteeringJointUnlocked(steered, false)", true,
       "error: Sandbox violation: calling client function from server callback"},
      {"seat:setSteeringJointSettings(steered, 1, 1, 1, 1, false)", true,
       "error: Sandbox violation: calling client function from server callback"},
      // A refused call takes none of its values, not even those before the bad one.
      {"seat:setSteeringJointSettings(steered, 1, 1, 1, 0/0, false)", false,
       "error: finite number expected, got"},
      {"seat:setSteeringJointSettings(steered, 1, '2', 1, 1, false)", false,
       "error: number expected, got string"},
      {"seat:setSteeringJointSettings(steered, 1, 1, 1, 1, 1)", false, "error: boolean expected, got number"},
      {"seat:setSteeringJointUnlocked(steered, 1)", false, "error: boolean expected, got number"},
      {"seat:setSteeringJointUnlocked(steered)", false, "error: Expected 3 arguments (got 2)"},
      {"seat:setSteeringJointSettings(steered, 1, 2, 3, 4)", false, "error: Expected 7 arguments (got 6)"},
      {"seat:setSteeringJointSettings(steered, 1, 2, 3, 4, true, 5)", false,
       "error: Expected 7 arguments (got 8)"},
      {"seat:setSteeringJointLeftAngleSpeed(steered)", false, "error: Expected 3 arguments (got 2)"},
      // Counts, kinds, parts that are gone, parts without the component.
      {"return seat:hasSeat(1)", false, "error: Expected 1 arguments (got 2)"},
      {"return seat:hasSteering(1)", false, "error: Expected 1 arguments (got 2)"},
      {"return seat:getSeatCharacter(1)", false, "error: Expected 1 arguments (got 2)"},
      {"return seat:getSeatInteractables(1)", false, "error: Expected 1 arguments (got 2)"},
      {"return seat:pressSeatInteractable()", false, "error: Expected 2 arguments (got 1)"},
      {"return seat:releaseSeatInteractable(0, 1)", false, "error: Expected 2 arguments (got 3)"},
      {"return seat:releaseSeatInteractable('first')", false, "error: number expected, got string"},
      {"return seat:getSteeringAngle(1)", false, "error: Expected 1 arguments (got 2)"},
      {"return seat:getSteeringPower(1)", false, "error: Expected 1 arguments (got 2)"},
      {"seat:setSteeringFlag()", false, "error: Expected 2 arguments (got 1)"},
      {"return seat:getSteeringJointUnlocked()", false, "error: Expected 2 arguments (got 1)"},
      {"return seat:getSteeringJointSettings(steered, 1)", false, "error: Expected 2 arguments (got 3)"},
      {"return seat:getSteeringJointLeftAngleLimit(4)", false, "error: Joint expected, got number"},
      {"seat:setSeatCharacter()", false, "error: Expected 2 arguments (got 1)"},
      {"seat:setSeatCharacter(steered)", false, "error: Character expected, got userdata"},
      {"seat:setSeatCharacter(nobody)", false, "error: Character does not exist"},
      {"return gone:getSeatInteractables()", false, "error: Interactable does not exist"},
      {"return gone:getSteeringAngle()", false, "error: Interactable does not exist"},
      {"return g:getSeatInteractables()", false,
       "error: Function can only be called on an interactable with seat component"},
      {"return g:releaseSeatInteractable(0)", false,
       "error: Function can only be called on an interactable with seat component"},
      {"return g:getSteeringAngle()", false,
       "error: Function can only be called on an interactable with steering component"},
      {"return g:getSteeringJointSettings(steered)", false,
       "error: Function can only be called on an interactable with steering component"},
      {"return g:setSteeringJointUnlocked(steered, true)", false,
       "error: Function can only be called on an interactable with steering component"},
      {"return tostring(bv.interactable.getSeatInteractables) .. tostring(bv.interactable.getSteeringAngle) "
       ".. "
       "tostring(bv.interactable.setSteeringJointSettings)",
       false, "nilnilnil"},
  };
  for (const auto& row : rows) {
    const int iTop = lua_gettop(L);
    const std::string sResult = runChunk(m_iRef, row.sChunk, row.bServer);
    EXPECT_EQ(lua_gettop(L), iTop) << row.sChunk;
    if (row.sResult.rfind("error: ", 0) == 0)
      EXPECT_NE(sResult.find(row.sResult.substr(7)), std::string::npos) << row.sChunk << " gave " << sResult;
    else
      EXPECT_EQ(sResult, row.sResult) << row.sChunk;
  }
  // A reference to the live entry and not a copy, so the checks further down also see what later
  // chunks change.
  const SteeringJointEntry& entry = steering.m_mapJoints[93];
  // The refused calls all passed 1 as the left speed. Finding 3 here shows that a bad later
  // argument keeps even the earlier, valid ones from being stored.
  EXPECT_FLOAT_EQ(entry.pending.fLeftAngleSpeed, 3.0f);
  EXPECT_FLOAT_EQ(entry.pending.fRightAngleSpeed, 6.0f) << "a refused request takes nothing";
  EXPECT_FLOAT_EQ(entry.pending.fLeftAngleLimit, 12.0f) << "a refused request takes nothing";
  EXPECT_FLOAT_EQ(entry.pending.fRightAngleLimit, 50.0f);
  EXPECT_TRUE(entry.pending.bUnlocked);
  // One bit for each of the five values: 1 + 2 + 4 + 8 + 16 = 31.
  EXPECT_EQ(entry.uChangeMask, 31) << "every value asked for is marked";
  // The pending flag is true by now while the applied one is still the false set at the start, so
  // the two sets of values are kept apart.
  EXPECT_FALSE(entry.applied.bUnlocked) << "requests wait for the host";
  EXPECT_FLOAT_EQ(entry.applied.fLeftAngleLimit, 40.0f) << "requests wait for the host";
  // A nil flag asks for a locked joint.
  EXPECT_EQ(runChunk(m_iRef, "seat:setSteeringJointUnlocked(steered, nil) return 'ok'", false), "ok");
  // The flag was true after the rows above, so false here comes from the nil call and is not a
  // leftover.
  EXPECT_FALSE(entry.pending.bUnlocked);

  // Only a character that exists is asked for, and only its id is kept for the host.
  EXPECT_EQ(pSeat->m_pSeatComponent->m_iPendingUserId, -1) << "a refused request takes nothing";
  // The handle "sitter" was pushed before this character existed. The same handle works from here
  // on, which shows that it is resolved by id at the time of the call.
  auto pSitter = std::make_shared<Character>(21);
  characters.addCharacter(pSitter);
  EXPECT_EQ(runChunk(m_iRef, "return select('#', seat:setSeatCharacter(sitter))", false), "0") << m_log.all();
  // Goes from -1, no request, to the character's id. The earlier calls with a wrong type, a
  // missing character and no argument had left it at -1.
  EXPECT_EQ(pSeat->m_pSeatComponent->m_iPendingUserId, 21);
  EXPECT_EQ(pSeat->m_pSeatComponent->getUser(), nullptr) << "the host decides who sits";

  // The seat's button: index 0 presses and releases it for the seat; past the list nothing.
  pButton->clearSettingsChanged();
  // The list holds one button, so index 1 is the first position past its end. The call raises no
  // error and returns nothing, which is why the changed flag has to be checked as well.
  EXPECT_EQ(runChunk(m_iRef, "return select('#', seat:pressSeatInteractable(1))", false), "0");
  EXPECT_FALSE(pButton->hasSettingsChanged()) << "an index past the list presses nothing";
  EXPECT_EQ(runChunk(m_iRef, "return select('#', seat:pressSeatInteractable(0))", false), "0") << m_log.all();
  EXPECT_TRUE(pButton->hasSettingsChanged());
  EXPECT_FALSE(released());
  // The flag is cleared before each call, so a set flag afterwards can come only from the call
  // just made and not from the press before it.
  pButton->clearSettingsChanged();
  EXPECT_EQ(runChunk(m_iRef, "return select('#', seat:releaseSeatInteractable(0))", false), "0");
  EXPECT_TRUE(pButton->hasSettingsChanged());
  EXPECT_TRUE(released());
  pButton->clearSettingsChanged();
  // A negative index is treated like one past the end: it passes the number check, touches no
  // button and raises nothing.
  EXPECT_EQ(runChunk(m_iRef, "return select('#', seat:releaseSeatInteractable(-1))", false), "0");
  EXPECT_FALSE(pButton->hasSettingsChanged());
}

} // namespace

} // namespace interactable_links_script_test
