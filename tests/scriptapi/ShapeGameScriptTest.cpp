// The set-ups and lookups of scripted parts and of the game script: the self fields an instance
// gets, what a joined machine leaves out, and the objects that cannot carry an instance.
#include "support/ScriptManagerFixture.h"
#include "support/TestSkeletons.h"

#include "body/Joint.h"
#include "body/RigidBody.h"
#include "character/Character.h"
#include "core/FrameGlobals.h"
#include "core/net/SharedCore.h"
#include "creation/ChildShape.h"
#include "creation/CreationManager.h"
#include "gameplay/ContainerManager2.h"
#include "gameplay/GameScript.h"
#include "interactable/PartControllers.h"
#include "network/NetObjManager.h"
#include "network/UniqueIdProvider.h"
#include "renderer/CreationRendering.h"
#include "script/ScriptApiPush.h"
#include "scriptapi/LuaGameScriptType.h"
#include "scriptapi/LuaShapeScriptType.h"
#include "scriptapi/ScriptApiBody.h"
#include "scriptapi/ScriptApiParts.h"
#include "support/DrawnWorlds.h"

#include <json/value.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace shape_game_script_test {

namespace {

// The classes the tests name (Switch, Wide, Mode, Turner, BadTurner, Pointer and Probe) are all
// read from this one script. The limits, callbacks and speeds expected below belong to those
// classes, so a change to the script has to be matched here.
const char* const kPartFile = "$GAME_DATA/Scripts/test/Part.lua";

// A manager with the real shape and game script types, on the host or on a joined machine.
class ShapeGameScriptTest : public ScriptManagerTest {
protected:
  // The two overrides go into the map before a test calls startAs, which is where the manager is
  // started. A test that skips startAs has neither a host nor a joined machine set up.
  void SetUp() override {
    ScriptManagerTest::SetUp();
    // startAs overwrites this global, so its value is kept here and put back in TearDown.
    m_pPrevious = g_rigworkNetObjManager;
    m_mapTypeOverrides[LuaScriptClassId::Shape] = LuaShapeScript::scriptType();
    m_mapTypeOverrides[LuaScriptClassId::Game] = LuaGameScript::scriptType();
  }
  // The base is torn down first, while the global still tells host from joined machine as the test
  // left it. Only then is the earlier pointer put back, so the next test does not find the
  // marker's address in it.
  void TearDown() override {
    ScriptManagerTest::TearDown();
    g_rigworkNetObjManager = m_pPrevious;
  }
  // Only whether the pointer is null carries meaning here: non-null for the host, null for a
  // joined machine. It is set before start so that both agree from the beginning. On the host it
  // points at a single char, so code that calls through it needs a real manager first, as the bone
  // test arranges around its tick.
  void startAs(bool bHost) {
    g_rigworkNetObjManager = bHost ? reinterpret_cast<NetObjManager*>(&s_marker) : nullptr;
    start(bHost);
  }

  // A script controller hosted by a fresh child shape on a body in the given world.
  std::shared_ptr<ScriptController> addPart(uint32_t uControllerId, int32_t iShapeId, uint16_t uWorldId) {
    // The body's id is the shape's id plus 1000, so shape 530 sits on body 1530. Tests that remove
    // or move a part's body count on this sum, and shape ids in one test have to differ for the
    // bodies to differ as well.
    auto pBody = std::make_shared<DynamicBody>(static_cast<uint32_t>(iShapeId) + 1000);
    pBody->setWorldId(uWorldId);
    m_creations.addBody(pBody, nullptr);
    auto pShape = std::make_shared<ChildShape>(static_cast<uint32_t>(iShapeId));
    pShape->setBody(pBody, 0);
    auto pController = std::make_shared<ScriptController>(uControllerId);
    pController->m_uHostId = static_cast<uint32_t>(iShapeId);
    pController->m_uHostType = ControllerHost::ChildShape;
    pController->m_pHostShape = pShape;
    // The fixture keeps its own strong reference, so the shape lives for the whole test whatever
    // the controller and the creation manager hold.
    m_vecShapes.push_back(pShape);
    // EXPECT and not ASSERT, because a gtest ASSERT returns without a value and cannot stand in a
    // function that returns one. A controller id that is already taken is reported here, and the
    // caller still gets the new, unregistered controller.
    EXPECT_TRUE(m_creations.addController(uControllerId, pController));
    return pController;
  }

  // Reads one 32-bit word of the userdata in a field of the instance, where iRef is the instance's
  // reference in the Lua registry. The word must lie inside the userdata, as no size is checked.
  // Word 0 is the object's id in the handles checked here; what the later words hold depends on
  // the kind of handle.
  int32_t userdataWord(int32_t iRef, const char* szField, int iWord) {
    lua_rawgeti(L, LUA_REGISTRYINDEX, iRef);
    lua_getfield(L, -1, szField);
    // A missing field gives -999, which keeps it apart from a handle that exists but names
    // nothing, whose word 0 is 0.
    const int32_t iValue = lua_isuserdata(L, -1) ? static_cast<int32_t*>(lua_touserdata(L, -1))[iWord] : -999;
    // Two values go: the field and the instance table under it, which leaves the stack as it was
    // found.
    lua_pop(L, 2);
    return iValue;
  }
  // Only nil counts as absent, so a field holding false is present. lua_getfield follows
  // metatables, so a value reached through the class would count as well.
  bool hasField(int32_t iRef, const char* szField) {
    lua_rawgeti(L, LUA_REGISTRYINDEX, iRef);
    lua_getfield(L, -1, szField);
    const bool bHas = !lua_isnil(L, -1);
    lua_pop(L, 2);
    return bHas;
  }

  // Only the address is used, as a non-null stand for a manager. Its content is not read.
  static inline char s_marker = 0;
  NetObjManager* m_pPrevious = nullptr;
  // Declared before m_creations, so it is built earlier and destroyed later than the creations.
  DrawnWorlds m_drawn{2};
  CreationManager m_creations;
  std::vector<std::shared_ptr<ChildShape>> m_vecShapes;
};

// The whole path of a scripted part on the host: fill the data and params it is to receive, load
// the class, queue the instance, let update create it, then read the fields of self through the
// registry reference. The controller id 21 and the shape id 300 differ so that a handle built from
// the wrong one shows.
TEST_F(ShapeGameScriptTest, ScriptedPartGetsItsSelfFieldsOnTheHost) {
  startAs(true);
  auto pPart = addPart(21, 300, 7);
  // This JSON comes back as self.data, and the stream filled below as self.params. Both are set
  // before the instance is created, because the set-up reads them at that moment.
  pPart->m_jsonFeatureData["power"] = 3;
  lua_newtable(L);
  lua_pushstring(L, "on");
  lua_setfield(L, -2, "mode");
  LuaObjectSerializer::Serialize(L, pPart->m_paramsStream, -1);
  lua_pop(L, 1);
  ASSERT_TRUE(LuaShapeScript::loadClass(pPart->m_scriptClassValues, kPartFile, "Switch")) << m_log.all();
  EXPECT_EQ(pPart->m_scriptClassValues.iMaxChildCount, 4);
  EXPECT_TRUE(classHasCallback(pPart->m_scriptClassValues, "client_onInteract"));

  // The stack height before creation. The manager has to leave it unchanged, and the last line
  // uses it to drop what the checks have pushed.
  const int iTop = lua_gettop(L);
  // This only queues the request. The instance and its reference exist after the update that
  // follows.
  m_pManager->pushCreateScriptInstance(LuaScriptClassId::Shape, 21, LuaShapeScript::getWorldId(21, 0),
                                       kPartFile, "Switch");
  m_pManager->update();
  EXPECT_EQ(lua_gettop(L), iTop);
  const int32_t iRef = pPart->m_iScriptRef;
  ASSERT_GT(iRef, 0) << m_log.all();
  EXPECT_EQ(LuaShapeScript::getScriptRef(21), iRef);
  EXPECT_EQ(LuaShapeScript::getWorldId(21, 0x10), 7);

  // "interactable" names the controller, "shape" the part's own child shape.
  EXPECT_EQ(userdataWord(iRef, "interactable", 0), 21);
  EXPECT_EQ(userdataWord(iRef, "shape", 0), 300);
  EXPECT_EQ(userdataWord(iRef, "network", 0), 21);
  // The network handle carries the instance's own registry reference in word 1 and the script
  // class in word 3. The storage handle is laid out differently and has the class in word 1.
  EXPECT_EQ(userdataWord(iRef, "network", 1), iRef);
  EXPECT_EQ(userdataWord(iRef, "network", 3), LuaScriptClassId::Shape);
  EXPECT_EQ(userdataWord(iRef, "storage", 0), 21);
  EXPECT_EQ(userdataWord(iRef, "storage", 1), LuaScriptClassId::Shape);
  lua_rawgeti(L, LUA_REGISTRYINDEX, iRef);
  lua_getfield(L, -1, "data");
  lua_getfield(L, -1, "power");
  EXPECT_EQ(lua_tointeger(L, -1), 3);
  // With the instance, data and power on the stack, index -3 is the instance again, so params is
  // read from self and not from data.
  lua_getfield(L, -3, "params");
  lua_getfield(L, -1, "mode");
  EXPECT_STREQ(lua_tostring(L, -1), "on");
  lua_settop(L, iTop);
}

// Two rules in one run: a joined machine's part has no storage, and its data field depends on the
// kind of JSON value. Null gives no field at all, while an empty object and an empty array both
// give an empty table.
TEST_F(ShapeGameScriptTest, JoinedMachineGivesNoStorageAndDataFollowsTheScriptData) {
  startAs(false);
  struct Case {
    uint32_t uId;
    Json::Value data;
    bool bExpectTable; // false: no "data" field
  };
  const Case cases[] = {
      {31, Json::Value(Json::nullValue), false},
      {32, Json::Value(Json::objectValue), true},
      {33, Json::Value(Json::arrayValue), true},
  };
  for (const Case& c : cases) {
    // The shape id follows from the case, so controller 31 gets shape 131 and body 1131, and no
    // case meets the objects of another.
    auto pPart = addPart(c.uId, static_cast<int32_t>(c.uId) + 100, 2);
    pPart->m_jsonFeatureData = c.data;
    m_pManager->pushCreateScriptInstance(LuaScriptClassId::Shape, static_cast<int32_t>(c.uId), 2, kPartFile,
                                         "Switch");
    m_pManager->update();
    const int32_t iRef = pPart->m_iScriptRef;
    ASSERT_GT(iRef, 0) << c.uId << m_log.all();
    EXPECT_TRUE(hasField(iRef, "interactable")) << c.uId;
    EXPECT_TRUE(hasField(iRef, "network")) << c.uId;
    EXPECT_FALSE(hasField(iRef, "storage")) << c.uId;
    // No case writes m_paramsStream, so this shows the result of an empty stream and says nothing
    // about a filled one.
    EXPECT_FALSE(hasField(iRef, "params")) << c.uId;
    lua_rawgeti(L, LUA_REGISTRYINDEX, iRef);
    lua_getfield(L, -1, "data");
    if (c.bExpectTable) {
      ASSERT_TRUE(lua_istable(L, -1)) << c.uId;
      // A nil key starts the traversal. For an empty table lua_next returns 0, having popped the
      // key and pushed nothing.
      lua_pushnil(L);
      EXPECT_EQ(lua_next(L, -2), 0) << c.uId; // empty
    } else {
      EXPECT_TRUE(lua_isnil(L, -1)) << c.uId;
    }
    // Clears the stack whichever branch ran, so each case starts from the same height.
    lua_settop(L, 0);
  }
}

// Two ways for the set-up to fail: controller 41 exists but is a lever, and 42 does not exist.
// Both end in the same log line, but only 41 reaches the check of the controller's type, so the
// assertion is counted once and the failure twice. The stack has to stay balanced on the failing
// path too.
TEST_F(ShapeGameScriptTest, PartWithoutScriptControllerGetsNoInstance) {
  startAs(true);
  auto pLever = std::make_shared<LeverController>(41);
  ASSERT_TRUE(m_creations.addController(41, pLever));
  const int iTop = lua_gettop(L);
  m_pManager->pushCreateScriptInstance(LuaScriptClassId::Shape, 41, 0, kPartFile, "Switch");
  m_pManager->pushCreateScriptInstance(LuaScriptClassId::Shape, 42, 0, kPartFile, "Switch"); // no controller
  m_pManager->update();
  EXPECT_EQ(lua_gettop(L), iTop);
  EXPECT_EQ(m_log.assertCount("controller->getControllerType() == EControllerType::ControllerType_Script"),
            1u);
  EXPECT_EQ(m_log.count("createScriptInstance - failed to call setup function on scriptType:"), 2u)
      << m_log.all();
  // Neither counts as a scripted part for the lookups.
  EXPECT_EQ(LuaShapeScript::getScriptRef(41), -1);
  // The lookups use three kinds of value: -1 when there is no scripted part, -2 when it has no
  // instance yet, and a positive registry reference once the instance exists.
  EXPECT_EQ(LuaShapeScript::getScriptRef(42), -1);
}

// A part's world is looked up through its host: for a child shape the body it sits on, for a joint
// its body A. A break anywhere along that way gives UWorldId_NoWorld and not an error.
TEST_F(ShapeGameScriptTest, PartWorldFollowsTheBodyOfItsHost) {
  startAs(true);
  addPart(51, 510, 9);

  // Hosted by a joint: body A's world.
  auto pBodyA = std::make_shared<StaticBody>(520);
  // World 4 differs from the 9 and 6 of the other parts, so a lookup that ends at the wrong body
  // is noticed.
  pBodyA->setWorldId(4);
  m_creations.addBody(pBodyA, nullptr);
  auto pJoint = std::make_shared<SpringJoint>(521, UidNil, 0u);
  pJoint->setBodyA(pBodyA);
  m_creations.addJoint(pJoint);
  auto pOnJoint = std::make_shared<ScriptController>(52);
  pOnJoint->m_uHostId = 521;
  pOnJoint->m_uHostType = ControllerHost::Joint;
  m_creations.addController(52, pOnJoint);

  // Hosted by a child shape whose body is gone.
  addPart(53, 530, 6);
  // Shape 530 was put on body 1530 by addPart. The shape and the controller stay, and only the
  // body leaves the creations.
  m_creations.removeBody(1530);

  // Hosted by nothing, and by a joint that is gone.
  m_creations.addController(54, std::make_shared<ScriptController>(54));
  auto pStale = std::make_shared<ScriptController>(55);
  // No joint 999 was added, so the host type is valid and the id leads nowhere.
  pStale->m_uHostId = 999;
  pStale->m_uHostType = ControllerHost::Joint;
  m_creations.addController(55, pStale);

  // One row for each host: shape, joint, shape without its body, no host, missing joint. The last
  // id, 56, has no controller at all and gets the same answer as a part without a world.
  const std::pair<int32_t, uint16_t> cases[] = {{51, 9},
                                                {52, 4},
                                                {53, UWorldId_NoWorld},
                                                {54, UWorldId_NoWorld},
                                                {55, UWorldId_NoWorld},
                                                {56, UWorldId_NoWorld}};
  for (const auto& [iId, uWorld] : cases)
    EXPECT_EQ(LuaShapeScript::getWorldId(iId, 0x10), uWorld) << iId;

  // A part on a joint has no shape of its own: its handle names none.
  m_pManager->pushCreateScriptInstance(LuaScriptClassId::Shape, 52, 4, kPartFile, "Switch");
  m_pManager->update();
  ASSERT_GT(pOnJoint->m_iScriptRef, 0) << m_log.all();
  // The expected 0 means the handle is there with an empty id. Had the field been left out, the
  // helper would have returned -999.
  EXPECT_EQ(userdataWord(pOnJoint->m_iScriptRef, "shape", 0), 0);
}

// startScript does two things at different times. The limits, connection types and colours of the
// class are on the controller as soon as it returns, while the instance is only queued and needs
// the manager's next update.
TEST_F(ShapeGameScriptTest, ScriptStartTakesTheClassLimitsAndQueuesTheInstance) {
  startAs(true);
  auto pPart = addPart(61, 610, 5);
  pPart->startScript(kPartFile, "Wide");
  // Counts are taken as unsigned and kept within one byte: 300 and -4 both give 255.
  EXPECT_EQ(pPart->getMaxParentCount(), 255u);
  // Cut to a byte without a limit, 300 would become 44 and -4 would become 252. Taken as unsigned,
  // -4 is 4294967292, so the limit of 255 applies to both.
  EXPECT_EQ(pPart->m_uMaxChildCount, 255u);
  EXPECT_EQ(pPart->getConnectionTypeIn(), 6u);
  EXPECT_EQ(pPart->getConnectionTypeOut(), 9u);
  EXPECT_EQ(pPart->m_uColorNormal, 0xff7f7f7fu);
  EXPECT_EQ(pPart->m_uColorHighlight, 0xffffffffu);
  EXPECT_EQ(pPart->m_iScriptRef, -2); // queued, not yet created
  m_pManager->update();
  ASSERT_GT(pPart->m_iScriptRef, 0) << m_log.all();
  // The manager finds its record by the registry reference, and the record leads back to the
  // controller by iObjectId. This ties the reference stored on the part to the right instance.
  const LuaScriptInstance* pInstance = m_pManager->findInstance(pPart->m_iScriptRef);
  ASSERT_NE(pInstance, nullptr);
  EXPECT_EQ(pInstance->iObjectId, 61);
  EXPECT_EQ(pInstance->uClassId, LuaScriptClassId::Shape);
}

// The first controller under an id stays: a second one is refused even when it is of another kind,
// and the lookup still gives the first. A null controller is refused and leaves its id empty.
// After removal the lookup gives null.
TEST(CreationManagerTest, ControllersAreRegisteredOncePerId) {
  CreationManager creations;
  auto pController = std::make_shared<ScriptController>(5);
  EXPECT_TRUE(creations.addController(5, pController));
  EXPECT_FALSE(creations.addController(5, std::make_shared<ButtonController>(5)));
  EXPECT_EQ(creations.getController(5), pController);
  EXPECT_FALSE(creations.addController(6, nullptr));
  EXPECT_EQ(creations.getController(6), nullptr);
  creations.removeController(5);
  EXPECT_EQ(creations.getController(5), nullptr);
}

TEST_F(ShapeGameScriptTest, GameScriptGetsNetworkStorageAndData) {
  startAs(true);
  // Constructing the object makes it the one SharedCore returns, so it has to exist before the
  // class is loaded or the instance created, and to outlive both.
  GameScript game;
  EXPECT_EQ(SharedCore::getGameScript(), &game);
  game.m_scriptData["seed"] = 1234;
  ASSERT_TRUE(LuaGameScript::loadClass(game.m_gameClass, kPartFile, "Mode")) << m_log.all();
  EXPECT_EQ(game.m_gameClass.bEnableRestrictions, 1);
  EXPECT_EQ(game.m_gameClass.bEnableAggro, 1);
  // The default is 40, so 12 shows that the script's value was taken. The aggro flag above is 1 by
  // default as well and would not show it.
  EXPECT_EQ(game.m_gameClass.iDefaultInventorySize, 12);
  // The game object exists but has no instance, hence -2 and not the -1 given when there is no
  // game object.
  EXPECT_EQ(LuaGameScript::getScriptRef(1), -2);

  const int iTop = lua_gettop(L);
  // Creates the instance at once and returns its reference, so no update is needed in between,
  // unlike the queued creation of parts.
  const int32_t iRef =
      m_pManager->createScriptInstanceNow(LuaScriptClassId::Game, 1, UWorldId_NoWorld, kPartFile, "Mode");
  EXPECT_EQ(lua_gettop(L), iTop);
  ASSERT_GT(iRef, 0) << m_log.all();
  EXPECT_EQ(game.m_scriptRef, iRef);
  // The object id plays no part in finding the game's reference.
  EXPECT_EQ(LuaGameScript::getScriptRef(1), iRef);
  EXPECT_EQ(LuaGameScript::getScriptRef(77), iRef);
  EXPECT_EQ(userdataWord(iRef, "network", 0), 1);
  EXPECT_EQ(userdataWord(iRef, "network", 1), iRef);
  EXPECT_EQ(userdataWord(iRef, "network", 3), LuaScriptClassId::Game);
  EXPECT_EQ(userdataWord(iRef, "storage", 1), LuaScriptClassId::Game);
  lua_rawgeti(L, LUA_REGISTRYINDEX, iRef);
  lua_getfield(L, -1, "data");
  lua_getfield(L, -1, "seed");
  EXPECT_EQ(lua_tointeger(L, -1), 1234);
  lua_settop(L, iTop);
}

// The two fields are missing for different reasons: storage because the machine is joined, data
// because m_scriptData is still null, as it is after construction. The network handle is given all
// the same.
TEST_F(ShapeGameScriptTest, GameOnAJoinedMachineHasNoStorageNorNullData) {
  startAs(false);
  GameScript game;
  const int32_t iRef =
      m_pManager->createScriptInstanceNow(LuaScriptClassId::Game, 1, UWorldId_NoWorld, kPartFile, "Mode");
  ASSERT_GT(iRef, 0) << m_log.all();
  EXPECT_TRUE(hasField(iRef, "network"));
  EXPECT_FALSE(hasField(iRef, "storage"));
  EXPECT_FALSE(hasField(iRef, "data"));
}

TEST_F(ShapeGameScriptTest, NoGameScriptObjectMeansNoInstance) {
  startAs(true);
  // A guard for the set-up: the object registers itself for its lifetime, so one left over from
  // elsewhere would make the checks below meaningless.
  ASSERT_EQ(SharedCore::getGameScript(), nullptr);
  EXPECT_EQ(LuaGameScript::getScriptRef(1), -1);
  const int iTop = lua_gettop(L);
  m_pManager->createScriptInstanceNow(LuaScriptClassId::Game, 1, UWorldId_NoWorld, kPartFile, "Mode");
  EXPECT_EQ(lua_gettop(L), iTop);
  // One assertion in total, counted over both the lookup above and the failed creation.
  EXPECT_EQ(m_log.assertCount("SharedCore::getGameScript()"), 1u);
  EXPECT_TRUE(m_log.contains("createScriptInstance - failed to call setup function on scriptType:"))
      << m_log.all();
}

// The inner braces end the object's life before the last check, which is how the singleton is seen
// to return to null.
TEST(GameScriptTest, DefaultsAndTheSingletonFollowItsLifetime) {
  {
    GameScript game;
    EXPECT_EQ(SharedCore::getGameScript(), &game);
    EXPECT_EQ(game.m_scriptRef, -2);
    EXPECT_FLOAT_EQ(game.m_outdoorLighting, 0.5f);
    EXPECT_TRUE(game.m_scriptData.isNull());
    EXPECT_EQ(game.m_gameClass.bEnableAggro, 1);
    EXPECT_EQ(game.m_gameClass.bEnableLimitedInventory, 0);
    EXPECT_EQ(game.m_gameClass.iDefaultInventorySize, 40);
  }
  EXPECT_EQ(SharedCore::getGameScript(), nullptr);
}

// A scripted part's fixed-update callback drives the bearing it is linked to, with the part's
// direction for that bearing, and sets the outputs its children read.
TEST_F(ShapeGameScriptTest, AScriptedPartsCallbacksDriveItsBearing) {
  startAs(true);
  auto pPart = addPart(41, 400, 3);
  auto pBearing = std::make_shared<RotationalJoint>(90, Uuid(), 0u);
  NetObj::setSelf(pBearing);
  NetObj::setSelf(std::static_pointer_cast<NetObj>(pPart));
  m_creations.addJoint(pBearing);
  ASSERT_TRUE(pPart->addChildJoint(pBearing));
  pPart->startScript(kPartFile, "Turner");
  m_pManager->update();
  ASSERT_GT(pPart->m_iScriptRef, 0) << m_log.all();
  EXPECT_EQ(pPart->getConnectionTypeOut(), 6u);
  // The expected speed grows by one with each callback: -1, -2, -3. Each run therefore has to
  // reach the script exactly once and has to replace the earlier command, while the impulse stays
  // at 250.
  for (int i = 1; i <= 3; ++i) {
    m_pManager->runFixedUpdateCallbacks();
    // The script's speed, turned the part's way round (not reversed: negative), at its impulse.
    EXPECT_DOUBLE_EQ(pBearing->getMotorState().dTargetVelocity, -double(i)) << m_log.all();
    EXPECT_FLOAT_EQ(pBearing->getMotorState().fMaxImpulse, 250.0f);
  }
  // The outputs the script set wait for the end of the tick.
  EXPECT_FALSE(pPart->isActive());
  EXPECT_FLOAT_EQ(pPart->getPower(), 0.0f);
  // The script's active state and power wait on the part until this call. The checks before it
  // still see false and 0, so the parts fed by this one read the same values during the whole
  // tick.
  pPart->postTick();
  EXPECT_TRUE(pPart->isActive());
  EXPECT_FLOAT_EQ(pPart->getPower(), 0.5f);
  // The bearing takes the command at the end of the tick.
  pBearing->storePreviousState();
  // getMotorState is the command last given, getAppliedMotorState the one taken over by
  // storePreviousState. Only the last of the three commands arrives here.
  EXPECT_DOUBLE_EQ(pBearing->getAppliedMotorState().dTargetVelocity, -3.0);

  // A speed that is not a number is a script error; the bearing keeps its command.
  auto pBad = addPart(42, 401, 3);
  NetObj::setSelf(std::static_pointer_cast<NetObj>(pBad));
  auto pOther = std::make_shared<RotationalJoint>(91, Uuid(), 0u);
  NetObj::setSelf(pOther);
  m_creations.addJoint(pOther);
  ASSERT_TRUE(pBad->addChildJoint(pOther));
  // A known command to start from. The failing script must leave the velocity at exactly this 2.0.
  pOther->setMotorVelocity(2.0, 10.0f);
  pBad->startScript(kPartFile, "BadTurner");
  m_pManager->update();
  ASSERT_GT(pBad->m_iScriptRef, 0) << m_log.all();
  // This runs the callback of the first part again too, so only the second bearing is compared
  // afterwards.
  m_pManager->runFixedUpdateCallbacks();
  EXPECT_DOUBLE_EQ(pOther->getMotorState().dTargetVelocity, 2.0);
  // The error raised in the callback ends up in the log and does not stop the manager's run.
  EXPECT_NE(m_log.all().find("finite number"), std::string::npos) << m_log.all();
}

} // namespace

namespace {

// Adds a way to call a named method of an instance as a client or server callback. Both helpers
// run the manager's update themselves, so a test can check the outcome straight after the call.
class GyroScriptTest : public ShapeGameScriptTest {
protected:
  // Calls a method of the part's instance with one Vec3 (or number) argument, on the given side.
  void call(int32_t iRef, const char* szMethod, bool bServer, const std::function<void()>& fnPush) {
    // fnPush has to leave exactly one value on the stack, which is serialised and popped. The
    // stream lives until update has run, so the data pointer handed over stays valid while the
    // callback is carried out.
    BitStream stream;
    fnPush();
    LuaObjectSerializer::Serialize(L, stream, -1);
    lua_pop(L, 1);
    m_pManager->pushGenericCallback(szMethod, iRef, stream.GetNumberOfBytesUsed(), stream.GetData(), bServer);
    m_pManager->update();
  }
  int32_t instance(ScriptController& part, uint32_t uId) {
    // The world is fixed at 2, so the parts used with this helper are added in world 2.
    m_pManager->pushCreateScriptInstance(LuaScriptClassId::Shape, int32_t(uId), 2, kPartFile, "Pointer");
    m_pManager->update();
    return part.m_iScriptRef;
  }
};

TEST_F(GyroScriptTest, TheClientScriptSetsTheGyroTarget) {
  startAs(true); // the host runs the client side too
  auto pPart = addPart(61, 600, 2);
  // The component has to be on the part before the script points it. The next test shows the
  // refusal without one.
  pPart->m_pGyroComponent = std::make_unique<GyroComponent>();
  const int32_t iRef = instance(*pPart, 61);
  ASSERT_GT(iRef, 0) << m_log.all();
  // This vector has length 1 (0.36 + 0.64), so the exact comparison below holds whether or not the
  // target is normalised on its way.
  call(iRef, "point", false, [&] { ScriptApi::pushVec3(L, Vec3(0.0f, 0.6f, 0.8f)); });
  EXPECT_EQ(pPart->m_pGyroComponent->m_vClientTarget, btVector3(0.0f, 0.6f, 0.8f)) << m_log.all();
  // Setting the target also marks the part's settings as changed.
  EXPECT_TRUE(pPart->hasSettingsChanged());

  struct Row {
    const char* szName;
    bool bServer;
    bool bNumber;
    const char* szError;
  } const rows[] = {
      {"a number is no Vec3", false, true, "Vec3 expected"},
      {"a server callback may not", true, false, "calling client function from server callback"},
  };
  // Each row is wrong in one respect only: a number from the right side, then a proper Vec3 from
  // the wrong side. tryPoint keeps the error text in self.error, and the target set before has to
  // survive both.
  for (const Row& row : rows) {
    call(iRef, "tryPoint", row.bServer, [&] {
      if (row.bNumber)
        lua_pushnumber(L, 3.0);
      else
        ScriptApi::pushVec3(L, Vec3(1.0f, 0.0f, 0.0f));
    });
    EXPECT_NE(field(iRef, "error").find(row.szError), std::string::npos)
        << row.szName << ": " << field(iRef, "error") << m_log.all();
    EXPECT_EQ(pPart->m_pGyroComponent->m_vClientTarget, btVector3(0.0f, 0.6f, 0.8f)) << row.szName;
  }
}

// The same client call on a joined machine, where it gets past the side check and the argument
// check and fails on the missing component.
TEST_F(GyroScriptTest, APartWithoutGyroRefusesATarget) {
  startAs(false);
  auto pPart = addPart(62, 601, 2);
  const int32_t iRef = instance(*pPart, 62);
  ASSERT_GT(iRef, 0) << m_log.all();
  call(iRef, "tryPoint", false, [&] { ScriptApi::pushVec3(L, Vec3(1.0f, 0.0f, 0.0f)); });
  EXPECT_NE(field(iRef, "error").find("Function can only be called on an interactable with gyro component"),
            std::string::npos)
      << field(iRef, "error");
}

} // namespace

namespace {

// A Probe part's script calls one Interactable method; the pushed values are its arguments.
using PushArgs = std::function<int()>;

// Two ways to reach a method. tryCall goes through the Probe script's try callback, so the side of
// the callback counts and the error is found in self.error. callOn calls the C function directly
// with no callback around it, which suits methods that do not check the side first.
class PartApiTest : public ShapeGameScriptTest {
protected:
  // startScript only queues the instance, so the update has to run before the reference is read.
  // If the creation failed the reference is not positive, which the tests assert on.
  int32_t probe(ScriptController& part) {
    part.startScript(kPartFile, "Probe");
    m_pManager->update();
    return part.m_iScriptRef;
  }
  // From a callback of the given side; self.error keeps what the call raised.
  // uTarget: another controller whose Interactable the script calls in place of its own part.
  void tryCall(int32_t iRef, bool bServer, const char* szFn, const PushArgs& fnArgs, uint32_t uTarget = 0) {
    // The call travels as one table: fn is the method's name, target an optional handle, 1 to n
    // the arguments and n their count. A table is used because a callback carries a single
    // serialised stream.
    lua_newtable(L);
    const int iTable = lua_gettop(L);
    lua_pushstring(L, szFn);
    lua_setfield(L, iTable, "fn");
    if (uTarget != 0) {
      ScriptApi::pushInteractable(L, int32_t(uTarget));
      lua_setfield(L, iTable, "target");
    }
    const int iCount = fnArgs ? fnArgs() : 0;
    // The arguments lie on the stack with the last one on top, and lua_rawseti pops the top, so
    // the slots are filled from n down. For (1, 1.5) the 1.5 goes into slot 2 first and then the 1
    // into slot 1.
    for (int i = iCount; i >= 1; --i)
      lua_rawseti(L, iTable, i);
    // The count is stored beside the arguments, so the script does not have to rely on the length
    // of the table.
    lua_pushinteger(L, iCount);
    lua_setfield(L, iTable, "n");
    BitStream stream;
    LuaObjectSerializer::Serialize(L, stream, iTable);
    // Drops the table and whatever lies above it, back to the height before the call.
    lua_settop(L, iTable - 1);
    m_pManager->pushGenericCallback("try", iRef, stream.GetNumberOfBytesUsed(), stream.GetData(), bServer);
    m_pManager->update();
  }
  // The method called straight on the Interactable of any controller; what it raised, or "".
  std::string callOn(uint32_t uId, const char* szFn, const PushArgs& fnArgs) {
    lua_CFunction fn = nullptr;
    // The method list ends with an entry whose name is null, and that stops the search.
    for (const luaL_Reg* p = ScriptApi::getInteractableMethods(); p->name; ++p)
      if (std::string(p->name) == szFn) fn = p->func;
    EXPECT_NE(fn, nullptr) << szFn;
    if (!fn) return "no such method";
    lua_pushcfunction(L, fn);
    ScriptApi::pushInteractable(L, int32_t(uId));
    const int iCount = fnArgs ? fnArgs() : 0;
    std::string sError;
    // The handle is the first argument, hence 1 + iCount. lua_pcall removes the function and its
    // arguments in either case and pushes a message only on failure, so there is something to pop
    // only then.
    if (lua_pcall(L, 1 + iCount, 0, 0) != 0) {
      sError = lua_tostring(L, -1);
      lua_pop(L, 1);
    }
    return sError;
  }
  // NaN does not survive the trip to the script: the script makes it from "nan".
  PushArgs numbers(std::vector<double> vec) {
    // The numbers are copied into the function, because rows keep it long after the list given to
    // numbers is gone. It returns how many values it pushed, as every PushArgs must.
    return [this, vec] {
      for (double d : vec)
        if (std::isnan(d))
          lua_pushstring(L, "nan");
        else
          lua_pushnumber(L, d);
      return int(vec.size());
    };
  }
};

TEST_F(PartApiTest, TheScriptSetsWhatThePartShows) {
  startAs(true);
  auto pPart = addPart(71, 700, 2);
  const int32_t iRef = probe(*pPart);
  ASSERT_GT(iRef, 0) << m_log.all();
  // The count of 2 belongs to the Probe class and makes 0 and 1 the valid indices in the rows
  // below.
  EXPECT_EQ(pPart->getPoseWeightCount(), 2u);
  struct Row {
    const char* szName;
    const char* szFn;
    bool bServer;
    PushArgs fnArgs;
    const char* szError; // "" when the call succeeds
    std::function<bool(const ScriptController&)> fnCheck;
  };
  auto str = [this](const char* sz, bool b) -> PushArgs {
    return [this, sz, b] {
      lua_pushstring(L, sz);
      lua_pushboolean(L, b);
      return 2;
    };
  };
  // The rows share one part and run in order, so a row may rely on what earlier ones left: the
  // glow stays 2.5 through every refused call, and the sub-mesh entry made by hiding is the one
  // shown again later. Argument counts in the error texts include the interactable itself, so a
  // weight with index and value makes 3.
  const Row rows[] = {
      {"a weight is clamped to 1", "setPoseWeight", false, numbers({1, 1.5}), "",
       [](const ScriptController& p) { return p.getPoseWeight(1) == 1.0f && p.getPoseWeight(0) == 0.0f; }},
      {"a weight is clamped to 0", "setPoseWeight", false, numbers({1, -4}), "",
       [](const ScriptController& p) { return p.getPoseWeight(1) == 0.0f; }},
      {"the index counts from 0 below the class's count", "setPoseWeight", false, numbers({2, 0.5}),
       "Pose weight index out of range! index 2, count 2",
       [](const ScriptController& p) { return p.getPoseWeight(2) == 0.0f; }},
      {"a negative index", "setPoseWeight", false, numbers({-1, 0.5}), "index -1, count 2", nullptr},
      {"no NaN weight", "setPoseWeight", false, numbers({0, std::nan("")}), "finite",
       [](const ScriptController& p) { return p.getPoseWeight(0) == 0.0f; }},
      {"pose weights are the client's", "setPoseWeight", true, numbers({0, 1}),
       "calling client function from server callback",
       [](const ScriptController& p) { return p.getPoseWeight(0) == 0.0f; }},
      {"a weight takes an index and a value", "setPoseWeight", false, numbers({0, 1, 2}),
       "Expected 3 arguments (got 4)", [](const ScriptController& p) { return p.getPoseWeight(0) == 0.0f; }},
      {"glow", "setGlowMultiplier", false, numbers({2.5}), "",
       [](const ScriptController& p) { return p.getGlowMultiplier() == 2.5f; }},
      {"no infinite glow", "setGlowMultiplier", false, numbers({HUGE_VAL}), "finite",
       [](const ScriptController& p) { return p.getGlowMultiplier() == 2.5f; }},
      {"glow is the client's", "setGlowMultiplier", true, numbers({4}),
       "calling client function from server callback",
       [](const ScriptController& p) { return p.getGlowMultiplier() == 2.5f; }},
      {"glow takes one value", "setGlowMultiplier", false, numbers({4, 5}), "Expected 2 arguments (got 3)",
       [](const ScriptController& p) { return p.getGlowMultiplier() == 2.5f; }},
      {"a uv frame", "setUvFrameIndex", false, numbers({7}), "",
       [](const ScriptController& p) { return p.hasUvFrameIndex() && p.getUvFrameIndex() == 7; }},
      {"a uv frame keeps the low 16 bits of its index", "setUvFrameIndex", false, numbers({65536 + 9}), "",
       [](const ScriptController& p) { return p.getUvFrameIndex() == 9; }},
      {"-1 is 65535: no frame", "setUvFrameIndex", false, numbers({-1}), "",
       [](const ScriptController& p) { return !p.hasUvFrameIndex(); }},
      {"uv frames are the client's", "setUvFrameIndex", true, numbers({3}),
       "calling client function from server callback",
       [](const ScriptController& p) { return !p.hasUvFrameIndex(); }},
      {"a uv frame takes one index", "setUvFrameIndex", false, numbers({3, 4}),
       "Expected 2 arguments (got 3)", [](const ScriptController& p) { return !p.hasUvFrameIndex(); }},
      {"a hidden sub-mesh", "setSubMeshVisible", false, str("lid", false), "",
       [](const ScriptController& p) {
         // The name is hashed by multiplying by 101 and adding the next byte. For "lid" the bytes
         // are 108, 105 and 100: 108 * 101 + 105 = 11013, then 11013 * 101 + 100 = 1112413.
         return p.getSubMeshVisibilityCount() == 1 && p.getSubMeshVisibility(0).iNameHash == 1112413 &&
                !p.getSubMeshVisibility(0).bVisible;
       }},
      {"shown again, the entry stays", "setSubMeshVisible", false, str("lid", true), "",
       [](const ScriptController& p) {
         // Only hiding creates an entry. Showing the same name again changes the flag in it, and
         // showing a name without an entry has nothing to record because sub-meshes are visible by
         // default.
         return p.getSubMeshVisibilityCount() == 1 && p.getSubMeshVisibility(0).bVisible;
       }},
      {"showing one without entry adds none", "setSubMeshVisible", false, str("door", true), "",
       [](const ScriptController& p) { return p.getSubMeshVisibilityCount() == 1; }},
      {"sub-meshes are the client's", "setSubMeshVisible", true, str("door", false),
       "calling client function from server callback",
       [](const ScriptController& p) { return p.getSubMeshVisibilityCount() == 1; }},
  };
  for (const Row& row : rows) {
    // Reset before each call, so a flag set by an earlier row cannot be taken for the work of this
    // one.
    pPart->m_bVisualsChanged = false;
    tryCall(iRef, row.bServer, row.szFn, row.fnArgs);
    const std::string sError = field(iRef, "error");
    if (*row.szError == 0) {
      EXPECT_EQ(sError, "") << row.szName;
    } else {
      EXPECT_NE(sError.find(row.szError), std::string::npos) << row.szName << ": " << sError;
      // A refused call must leave no trace: the value stays and no visual update is asked for.
      EXPECT_FALSE(pPart->m_bVisualsChanged) << row.szName;
    }
    // A row without a check, such as the negative index, is judged by its error text alone.
    if (row.fnCheck) {
      EXPECT_TRUE(row.fnCheck(*pPart)) << row.szName;
    }
  }
  // A changed value marks the visuals changed; the same value again does not.
  pPart->m_bVisualsChanged = false;
  // The rows left the glow at 2.5, so this call changes nothing and the one with 0.5 does.
  tryCall(iRef, false, "setGlowMultiplier", numbers({2.5}));
  EXPECT_FALSE(pPart->m_bVisualsChanged);
  tryCall(iRef, false, "setGlowMultiplier", numbers({0.5}));
  EXPECT_TRUE(pPart->m_bVisualsChanged);
  // Sub-mesh names hash their bytes as signed values.
  EXPECT_EQ(ScriptController::subMeshNameHash("\xC3\xA9"), -61 * 101 - 87);
  EXPECT_EQ(ScriptController::subMeshNameHash(""), 0);

  tryCall(iRef, false, "getMaxChildCount", nullptr);
  EXPECT_EQ(field(iRef, "result"), "7");
}

TEST_F(PartApiTest, PublicDataAndParamsBelongToTheScriptedPart) {
  startAs(true);
  auto pPart = addPart(72, 701, 2);
  const int32_t iRef = probe(*pPart);
  ASSERT_GT(iRef, 0) << m_log.all();
  auto pushTable = [this] {
    lua_newtable(L);
    lua_pushnumber(L, 3);
    lua_setfield(L, -2, "speed");
  };
  BitStream value;
  pushTable();
  LuaObjectSerializer::Serialize(L, value, -1);
  lua_pop(L, 1);
  // The publish callback gets the table {speed = 3} on the server side and reports in self.same.
  // The public data is then held by a registry reference on the part.
  m_pManager->pushGenericCallback("publish", iRef, value.GetNumberOfBytesUsed(), value.GetData(), true);
  m_pManager->update();
  EXPECT_EQ(field(iRef, "same"), "true") << m_log.all();
  const int32_t iFirst = pPart->m_iPublicDataScriptRef;
  EXPECT_GT(iFirst, 0);
  m_pManager->pushGenericCallback("publish", iRef, value.GetNumberOfBytesUsed(), value.GetData(), true);
  m_pManager->update();
  // Only a valid reference is asked for, not a different one, since Lua may hand out a freed
  // registry slot again.
  EXPECT_GT(pPart->m_iPublicDataScriptRef, 0);

  tryCall(iRef, true, "setParams", [&] {
    pushTable();
    return 1;
  });
  EXPECT_EQ(field(iRef, "error"), "");
  // This is the same stream the set-up turns into self.params, so setting params from a script
  // fills what an instance created later would receive.
  EXPECT_GT(pPart->m_paramsStream.GetNumberOfBytesUsed(), 0u);

  // Parts of other kinds have none of it, with the script error of each.
  auto pLever = std::make_shared<LeverController>(73);
  // A lever stands for every kind that is not scripted. It is registered, so the errors below come
  // from its kind and not from a missing controller.
  NetObj::setSelf(pLever);
  ASSERT_TRUE(m_creations.addController(73, pLever));
  struct Row {
    const char* szFn;
    PushArgs fnArgs;
    const char* szError;
  } const rows[] = {
      {"setParams", numbers({1}), "Interactable is not script type"},
      {"getMaxChildCount", nullptr, "Only usable on scripted interactables"},
      {"getSeatInteractables", nullptr, "Function can only be called on an interactable with seat component"},
      {"getSteeringPower", nullptr, "Function can only be called on an interactable with steering component"},
  };
  // These methods look at the kind of the part without checking a side first, so they can be
  // called directly.
  for (const Row& row : rows)
    EXPECT_NE(callOn(73, row.szFn, row.fnArgs).find(row.szError), std::string::npos) << row.szFn;
  // The setters with a side are asked from a callback of their side, which they check first.
  struct SidedRow {
    const char* szFn;
    bool bServer;
    PushArgs fnArgs;
    const char* szError;
  } const sidedRows[] = {
      {"setPoseWeight", false, numbers({0, 1}), "Only allowed to set pose weights on scripted interactables"},
      {"setUvFrameIndex", false, numbers({1}),
       "Only allowed to set uv frame index on scripted interactables"},
      {"setPublicData", true,
       [&] {
         pushTable();
         return 1;
       },
       "Interactable is not script type"},
      {"getPublicData", true, nullptr, "Interactable is not script type"},
      {"getPublicData", false, nullptr, "calling server function from client callback"},
  };
  // The two getPublicData rows show the order of the checks. From a server callback the lever's
  // kind is the complaint; from a client callback the side is, although the kind is just as wrong.
  for (const SidedRow& row : sidedRows) {
    tryCall(iRef, row.bServer, row.szFn, row.fnArgs, 73);
    EXPECT_NE(field(iRef, "error").find(row.szError), std::string::npos)
        << row.szFn << ": " << field(iRef, "error");
  }
  // The glow setter is the client's: asked from a client callback.
  tryCall(iRef, false, "setGlowMultiplier", numbers({1}), 73);
  EXPECT_NE(field(iRef, "error").find("Only allowed to set glow multiplier on scripted interactables"),
            std::string::npos)
      << field(iRef, "error");
  // Who sits in a part without a seat: nobody, no error.
  EXPECT_EQ(callOn(73, "getSeatCharacter", nullptr), "");
}

TEST_F(PartApiTest, SeatAndSteeringThroughTheirComponents) {
  startAs(true);
  auto pPart = addPart(74, 702, 2);
  NetObj::setSelf(std::static_pointer_cast<NetObj>(pPart));
  // The component is given the part it belongs to and is then owned by that part, so the reference
  // it got stays valid as long as the component does.
  pPart->m_pSeatComponent = std::make_unique<SeatComponent>(*pPart);
  pPart->m_pSteeringComponent = std::make_unique<SteeringComponent>();
  auto pBearing = std::make_shared<RotationalJoint>(92, Uuid(), 0u);
  NetObj::setSelf(pBearing);
  m_creations.addJoint(pBearing);
  ASSERT_TRUE(pPart->addChildJoint(pBearing));
  const int32_t iRef = probe(*pPart);
  ASSERT_GT(iRef, 0) << m_log.all();
  SteeringComponent& steering = *pPart->m_pSteeringComponent;
  // The steering component was in place before the bearing was linked, and the link has given it
  // an entry for joint 92. The settings below are kept in that entry.
  ASSERT_EQ(steering.m_mapJoints.count(92), 1u);

  tryCall(iRef, false, "hasSeat", nullptr);
  EXPECT_EQ(field(iRef, "result"), "true");
  tryCall(iRef, false, "getSeatCharacter", nullptr);
  EXPECT_EQ(field(iRef, "error"), "");
  EXPECT_FALSE(hasField(iRef, "result")); // nobody sits
  // The part has a seat but no child to press, which is a quiet no-op and not an error.
  tryCall(iRef, false, "pressSeatInteractable", numbers({0}));
  EXPECT_EQ(field(iRef, "error"), "");
  EXPECT_FALSE(hasField(iRef, "result")); // no seat child: nothing, and no result

  // The flags keep the low byte of the value; only the four key bits go out with the settings,
  // whose byte marks a seat request and changed joint settings in the high bits.
  tryCall(iRef, false, "setSteeringFlag", numbers({256 | 0x40 | 4 | 1}));
  EXPECT_EQ(steering.m_uInputFlags, 0x45);
  tryCall(iRef, false, "setSteeringFlag", numbers({256}));
  EXPECT_EQ(steering.m_uInputFlags, 0x45) << "256 has no bit in the low byte";
  // Unsetting clears just the given bits: 0x45 without 1 is 0x44.
  tryCall(iRef, false, "unsetSteeringFlag", numbers({1}));
  EXPECT_EQ(steering.m_uInputFlags, 0x44);
  {
    BitStream stream;
    steering.writeSettings(stream, false);
    // The start value differs from the expected one, so a byte that was not written cannot pass.
    // Of the flags 0x44 only the low four bits are sent, which gives 0x04.
    uint8_t uSent = 0xFF;
    ASSERT_TRUE(stream.Read(uSent));
    EXPECT_EQ(uSent, 0x04) << "a script's high bits must not read as the message's own marks";
  }
  tryCall(iRef, false, "unsetSteeringFlag", numbers({0x40}));
  EXPECT_EQ(steering.m_uInputFlags, 4);
  // Set directly on the component, and 0.75 is exact in binary, so the text in self.result has no
  // rounding in it.
  steering.m_fDrivePower = 0.75f;
  tryCall(iRef, true, "getSteeringPower", nullptr);
  EXPECT_EQ(field(iRef, "result"), "0.75");

  // The text "joint" takes the place of the joint handle as the first argument, and the numbers
  // follow. The count is theirs plus one, so an empty list still gives one argument, as the getter
  // needs.
  auto joint = [this](std::vector<double> vec) -> PushArgs {
    return [this, vec] {
      lua_pushstring(L, "joint");
      return numbers(vec)() + 1;
    };
  };
  // The setters are client requests kept as pending settings; the getters read what is applied.
  struct Row {
    const char* szFn;
    bool bServer;
    double dValue;
    const char* szError;
    float SteeringJointSettings::*pField;
    float fPending;
  } const rows[] = {
      {"setSteeringJointLeftAngleSpeed", false, 2.0, "", &SteeringJointSettings::fLeftAngleSpeed, 2.0f},
      {"setSteeringJointRightAngleLimit", false, 30.0, "", &SteeringJointSettings::fRightAngleLimit, 30.0f},
      {"setSteeringJointLeftAngleLimit", false, std::nan(""), "finite",
       &SteeringJointSettings::fLeftAngleLimit, 27.0f},
      {"setSteeringJointRightAngleSpeed", true, 1.0, "calling client function from server callback",
       &SteeringJointSettings::fRightAngleSpeed, 4.244132f},
  };
  // pField picks the setting that the row's method should change. The rows that fail expect the
  // value the setting had before, 27 and 4.244132, which shows that neither NaN nor a call from
  // the wrong side gets into the pending settings.
  for (const Row& row : rows) {
    tryCall(iRef, row.bServer, row.szFn, joint({row.dValue}));
    const std::string sError = field(iRef, "error");
    if (*row.szError == 0) {
      EXPECT_EQ(sError, "") << row.szFn;
    } else {
      EXPECT_NE(sError.find(row.szError), std::string::npos) << row.szFn << ": " << sError;
    }
    EXPECT_FLOAT_EQ(steering.m_mapJoints[92].pending.*row.pField, row.fPending) << row.szFn;
  }
  EXPECT_TRUE(steering.m_bJointSettingsChanged);
  EXPECT_TRUE(pPart->hasSettingsChanged());
  // The first row made 2 the pending left speed, yet the getter still gives the old value. It is
  // compared as text: Lua prints a number with 14 significant digits, so the rounding of the float
  // becomes visible.
  tryCall(iRef, false, "getSteeringJointLeftAngleSpeed", joint({}));
  EXPECT_EQ(field(iRef, "result"), "4.2441320419312"); // applied, not pending
}

} // namespace

namespace {

TEST_F(PartApiTest, TheHostsScriptMakesFindsAndDropsItsPartsContainers) {
  startAs(true);
  // Neither this nor the id provider is passed to the part or the script. They only have to exist
  // while containers are made, and ids has no other use in the test.
  ContainerManager2 containers;
  UniqueIdProvider ids;
  auto pPart = addPart(75, 703, 2);
  const int32_t iRef = probe(*pPart);
  ASSERT_GT(iRef, 0) << m_log.all();
  struct Row {
    const char* szName;
    const char* szFn;
    std::vector<double> vecArgs;
    const char* szError;
    // The rows build on one another: index 2 is filled, refused when taken again, found, dropped
    // and then gone. A taken index or a missing container gives nil without an error, while an
    // index or size out of range raises one.
    int32_t iResultIndex; // the container index whose handle is the result; -1: nil
  } const rows[] = {
      {"a container at 2", "addContainer", {2, 5}, "", 2},
      {"the stack size given", "addContainer", {15, 1, 20}, "", 15},
      {"an index past 15", "addContainer", {16, 5}, "Index is out of range [0-15]", -1},
      {"a taken index gives none", "addContainer", {2, 5}, "", -1},
      {"no empty container", "addContainer", {4, 0}, "Size is out of range", -1},
      {"a stack size past 65535 is 65535", "addContainer", {3, 10, 100000}, "", 3},
      {"at most four arguments", "addContainer", {5, 1, 1, 1}, "Expected at most 4 arguments (got 5)", -1},
      {"found", "getContainer", {2}, "", 2},
      {"a getter's index past 15", "getContainer", {16}, "Index is out of range [0-15]", -1},
      {"a getter's index below 0", "getContainer", {-1}, "Index is out of range [0-15]", -1},
      {"a remover's index past 15", "removeContainer", {255}, "Index is out of range [0-15]", -1},
      {"index 0 when none is given", "getContainer", {}, "", -1},
      {"dropped", "removeContainer", {2}, "", -1},
      {"gone", "getContainer", {2}, "", -1},
  };
  for (const Row& row : rows) {
    tryCall(iRef, true, row.szFn, numbers(row.vecArgs));
    const std::string sError = field(iRef, "error");
    if (*row.szError == 0) {
      EXPECT_EQ(sError, "") << row.szName;
    } else {
      EXPECT_NE(sError.find(row.szError), std::string::npos) << row.szName << ": " << sError;
    }
    if (row.iResultIndex < 0) {
      EXPECT_FALSE(hasField(iRef, "result")) << row.szName;
    } else {
      // Word 0 of the handle is the container's id, compared with the id the part keeps under that
      // index. A missing handle reads as -999 and cannot match the -1 of an empty index.
      EXPECT_EQ(userdataWord(iRef, "result", 0), pPart->getContainer(uint8_t(row.iResultIndex)))
          << row.szName;
    }
  }
  const Container* pSmall = containers.getContainer(pPart->getContainer(15));
  ASSERT_NE(pSmall, nullptr);
  EXPECT_EQ(pSmall->getSize(), 1);
  EXPECT_EQ(pSmall->getStackSize(), 20);
  const Container* pCapped = containers.getContainer(pPart->getContainer(3));
  ASSERT_NE(pCapped, nullptr);
  // The script asked for 100000. Cut to 16 bits it would have become 34464, so the size is limited
  // and not wrapped.
  EXPECT_EQ(pCapped->getStackSize(), 65535);
  // Containers were added at 2, 15 and 3, and the one at 2 was removed again.
  EXPECT_EQ(pPart->m_mapContainers.size(), 2u);

  // Containers are the host's to add, from its server callbacks.
  tryCall(iRef, false, "addContainer", numbers({6, 5}));
  EXPECT_NE(field(iRef, "error").find("Sandbox violation: calling server function from client callback."),
            std::string::npos)
      << field(iRef, "error");
  EXPECT_EQ(pPart->getContainer(6), -1);

  // Other kinds take none and have none; removing leaves them as they are.
  auto pLever = std::make_shared<LeverController>(76);
  NetObj::setSelf(pLever);
  ASSERT_TRUE(m_creations.addController(76, pLever));
  // Adding to a part of another kind is an error, but getting and removing below are not: they
  // find nothing and return nothing.
  tryCall(iRef, true, "addContainer", numbers({0, 5}), 76);
  EXPECT_NE(field(iRef, "error").find("Only allowed to add containers to scripted interactables"),
            std::string::npos)
      << field(iRef, "error");
  EXPECT_FALSE(hasField(iRef, "result"));
  for (const char* szFn : {"getContainer", "removeContainer"}) {
    tryCall(iRef, true, szFn, numbers({0}), 76);
    EXPECT_EQ(field(iRef, "error"), "") << szFn;
    EXPECT_FALSE(hasField(iRef, "result")) << szFn;
  }
}

// A joined machine's scripts are told the host alone adds containers, before their arguments
// are looked at.
TEST_F(PartApiTest, AJoinedMachineAddsNoContainer) {
  startAs(false);
  auto pPart = addPart(78, 705, 2);
  const int32_t iRef = probe(*pPart);
  ASSERT_GT(iRef, 0) << m_log.all();
  // Index 99 is itself outside 0 to 15, so the side error, and not the range error, shows which
  // check comes first.
  tryCall(iRef, false, "addContainer", numbers({99}));
  const std::string sError = field(iRef, "error");
  EXPECT_NE(sError.find("Sandbox violation: calling server function from client callback."),
            std::string::npos)
      << sError;
  EXPECT_TRUE(pPart->m_mapContainers.empty());
}

} // namespace

namespace {

TEST_F(PartApiTest, TheScriptPlaysThePartsAnimations) {
  startAs(true);
  auto pPart = addPart(77, 704, 2);
  // The animation has to be known to the part beforehand. Setting the progress of an unknown name
  // does not create it.
  pPart->addAnimation("open");
  const int32_t iRef = probe(*pPart);
  ASSERT_GT(iRef, 0) << m_log.all();
  // Builds the arguments as name, numbers and an optional boolean. iBool is -1 for no boolean, so
  // ("open", {}, 1) pushes two values and ("open", {0.5}) two as well.
  auto named = [this](const char* szName, std::vector<double> vec, int iBool = -1) -> PushArgs {
    return [this, szName, vec, iBool] {
      lua_pushstring(L, szName);
      const int n = numbers(vec)();
      if (iBool >= 0) lua_pushboolean(L, iBool);
      return 1 + n + (iBool >= 0 ? 1 : 0);
    };
  };
  struct Row {
    const char* szName;
    const char* szFn;
    PushArgs fnArgs;
    const char* szError;
    float fProgress;
    bool bEnabled;
    bool bVisualsChanged;
  } const rows[] = {
      {"halfway", "setAnimProgress", named("open", {0.5}), "", 0.5f, false, true},
      {"past the end", "setAnimProgress", named("open", {3}), "", 1.0f, false, true},
      {"the same again", "setAnimProgress", named("open", {1}), "", 1.0f, false, false},
      {"no NaN progress", "setAnimProgress", named("open", {std::nan("")}), "finite", 1.0f, false, false},
      {"an unknown name", "setAnimProgress", named("close", {0.2}), "", 1.0f, false, false},
      {"enabled", "setAnimEnabled", named("open", {}, 1), "", 1.0f, true, true},
  };
  // Each row starts from the state the last one left. Progress 3 is limited to 1, so the later 1
  // is no change and leaves the visuals unmarked. Enabling keeps the progress at 1.
  for (const Row& row : rows) {
    pPart->m_bVisualsChanged = false;
    tryCall(iRef, true, row.szFn, row.fnArgs);
    const std::string sError = field(iRef, "error");
    if (*row.szError == 0) {
      EXPECT_EQ(sError, "") << row.szName;
    } else {
      EXPECT_NE(sError.find(row.szError), std::string::npos) << row.szName << ": " << sError;
    }
    const ControllerBase::AnimationState& state = pPart->getAnimations().at("open");
    EXPECT_FLOAT_EQ(state.fProgress, row.fProgress) << row.szName;
    EXPECT_EQ(state.bEnabled, row.bEnabled) << row.szName;
    EXPECT_EQ(pPart->m_bVisualsChanged, row.bVisualsChanged) << row.szName;
  }
  // An unknown name is only logged. The script sees no error, which is why that row expects an
  // empty one.
  EXPECT_NE(m_log.all().find("No skeleton animation found with name 'close'"), std::string::npos)
      << m_log.all();
  tryCall(iRef, false, "hasAnim", named("open", {}));
  EXPECT_EQ(field(iRef, "result"), "true");
  tryCall(iRef, false, "hasAnim", named("close", {}));
  EXPECT_EQ(field(iRef, "result"), "false");
  EXPECT_EQ(pPart->getAnimations().size(), 1u) << "asking adds no animation";

  auto pLever = std::make_shared<LeverController>(78);
  NetObj::setSelf(pLever);
  pLever->addAnimation("open");
  ASSERT_TRUE(m_creations.addController(78, pLever));
  EXPECT_NE(callOn(78, "setAnimProgress", named("open", {0.5})).find("on scripted interactables"),
            std::string::npos);
  // The lever has an animation of the same name, so its progress staying at 0 shows that the call
  // was refused for the part's kind and not for want of an animation.
  EXPECT_FLOAT_EQ(pLever->getAnimations().at("open").fProgress, 0.0f);
}

} // namespace

namespace {

// Both parts have a seat and only the first is taken, each on a body of its own. A body without
// anyone seated gives an empty list, not nil, and a body id that is not found is a script error.
TEST_F(PartApiTest, ABodyListsWhoeverSitsInItsParts) {
  startAs(true);
  auto pSeated = addPart(80, 710, 2);
  pSeated->m_pSeatComponent = std::make_unique<SeatComponent>(*pSeated);
  pSeated->m_pSeatComponent->seat(std::make_shared<Character>(33));
  auto pEmpty = addPart(81, 711, 2);
  pEmpty->m_pSeatComponent = std::make_unique<SeatComponent>(*pEmpty);
  const uint32_t uBody = pSeated->getBody()->getId();

  lua_CFunction fn = nullptr;
  for (const luaL_Reg* p = ScriptApi::getBodyMethods(); p->name; ++p)
    if (std::string(p->name) == "getAllSeatedCharacter") fn = p->func;
  ASSERT_NE(fn, nullptr);
  struct Row {
    uint32_t uBody;
    std::vector<int32_t> vecCharacters;
  } const rows[] = {{uBody, {33}}, {pEmpty->getBody()->getId(), {}}};
  for (const Row& row : rows) {
    lua_pushcfunction(L, fn);
    ScriptApi::pushIdUserdata(L, "Body", int32_t(row.uBody));
    ASSERT_EQ(lua_pcall(L, 1, 1, 0), 0) << lua_tostring(L, -1);
    std::vector<int32_t> vecIds;
    // Lists in Lua count from 1, and the first nil ends this one. Each entry is a handle whose
    // first word is the character's id.
    for (int i = 1;; ++i) {
      lua_rawgeti(L, -1, i);
      if (lua_isnil(L, -1)) {
        lua_pop(L, 1);
        break;
      }
      vecIds.push_back(*static_cast<int32_t*>(lua_touserdata(L, -1)));
      lua_pop(L, 1);
    }
    // Removes the list itself, since the loop has popped every entry, the closing nil included.
    lua_pop(L, 1);
    EXPECT_EQ(vecIds, row.vecCharacters) << "body " << row.uBody;
  }
  lua_pushcfunction(L, fn);
  ScriptApi::pushIdUserdata(L, "Body", 999999);
  EXPECT_NE(lua_pcall(L, 1, 1, 0), 0);
  EXPECT_NE(std::string(lua_tostring(L, -1)).find("does not exist"), std::string::npos);
  lua_pop(L, 1);
}

} // namespace

namespace {

// A script remembers the tick it last looked at a body and asks whether the body changed since:
// every change stamps the tick in progress + 1.
TEST_F(PartApiTest, ABodyHasChangedAfterEveryTickBeforeItsLastChange) {
  startAs(true);
  auto pPart = addPart(82, 712, 2);
  const std::shared_ptr<RigidBody> pBody = pPart->getBody();
  ASSERT_TRUE(pBody);
  lua_CFunction fn = nullptr;
  for (const luaL_Reg* p = ScriptApi::getBodyMethods(); p->name; ++p)
    if (std::string(p->name) == "hasChanged") fn = p->func;
  ASSERT_NE(fn, nullptr);
  const uint32_t uTickBefore = g_uCurrentTick;
  // The tick is a global shared with other code, so it is changed only around setChanged and put
  // back before any check can leave the test. The change is thereby stamped 42.
  g_uCurrentTick = 41;
  pBody->setChanged();
  g_uCurrentTick = uTickBefore;
  struct Row {
    lua_Integer iTick;
    bool bChanged;
  } const rows[] = {{-1, true},  {0, true},     {41, true},
                    {42, false}, {1000, false}, {lua_Integer(1) << 40, false}};
  // The answer is whether the stamp 42 is greater than the tick asked about: 41 gives true, 42
  // false. The extremes guard the width and sign of the comparison: -1 taken as unsigned would be
  // far above 42, and 1 << 40 cut to 32 bits would be 0, and both would then give the wrong
  // answer.
  for (const Row& row : rows) {
    lua_pushcfunction(L, fn);
    ScriptApi::pushIdUserdata(L, "Body", int32_t(pBody->getId()));
    lua_pushinteger(L, row.iTick);
    ASSERT_EQ(lua_pcall(L, 2, 1, 0), 0) << lua_tostring(L, -1);
    EXPECT_EQ(lua_toboolean(L, -1) != 0, row.bChanged) << "tick " << row.iTick;
    lua_pop(L, 1);
  }
  // A body that is gone, and a tick that is no number, are script errors.
  struct Bad {
    int32_t iBody;
    bool bTick;
    const char* szMessage;
  } const bad[] = {{999999, true, "does not exist"}, {int32_t(pBody->getId()), false, "integer expected"}};
  // Each row has one fault: a missing body with a proper tick, then an existing body with a text
  // that is not a number.
  for (const Bad& row : bad) {
    lua_pushcfunction(L, fn);
    ScriptApi::pushIdUserdata(L, "Body", row.iBody);
    if (row.bTick)
      lua_pushinteger(L, 0);
    else
      lua_pushstring(L, "soon");
    EXPECT_NE(lua_pcall(L, 2, 1, 0), 0);
    EXPECT_NE(std::string(lua_tostring(L, -1)).find(row.szMessage), std::string::npos) << lua_tostring(L, -1);
    lua_pop(L, 1);
  }
}

// A scripted part's bones and animations come from the skeleton of its drawn instance: bone places
// in metres (the model's units over four), in the part's frame or through its body into the world.
TEST_F(PartApiTest, BonesAndAnimationDurationsComeFromThePartsSkeleton) {
  startAs(true);
  TestSkeleton test;
  auto pPart = addPart(90, 900, 2);
  // Moves the body of shape 900 away from the origin, so that a bone's place in the part's frame
  // and in the world cannot be confused.
  m_creations.getBody(900 + 1000)->setGridOrigin(Vec3(10.0f, 0.0f, 0.0f));
  auto pBare = addPart(91, 901, 2);                     // drawn, but its model has no skeleton
  auto pLoose = std::make_shared<ScriptController>(92); // no host shape yet, so no body
  NetObj::setSelf(pLoose);
  ASSERT_TRUE(m_creations.addController(92, pLoose));
  auto pLever = std::make_shared<LeverController>(93);
  NetObj::setSelf(pLever);
  ASSERT_TRUE(m_creations.addController(93, pLever));
  // The tick only deals with parts marked as changed, and without it neither part would get its
  // drawn instance.
  pPart->setChanged();
  pBare->setChanged();
  {
    // The creation manager's tick sends what changed: through a real manager for that.
    g_rigworkNetObjManager = nullptr;
    // The marker cannot serve as a manager here, as the tick really uses one. The global is
    // cleared before this object is built, and the marker goes back in after the braces have
    // destroyed it.
    NetObjManager netObjects;
    m_creations.tick(1);
  }
  g_rigworkNetObjManager = reinterpret_cast<NetObjManager*>(&s_marker);
  const uint32_t uPartRender = m_creations.getControllerRenderId(90);
  const uint32_t uBareRender = m_creations.getControllerRenderId(91);
  // The render ids exist only after the tick, and everything below needs them.
  ASSERT_NE(uPartRender, CreationRendering::kNone);
  ASSERT_NE(uBareRender, CreationRendering::kNone);
  // Each instance looks for its skeleton once: the second part finds none, the first the test's.
  CreationRendering::WorldInstance& rendering = *m_creations.getWorldRendering(2);
  rendering.setAnimationSource([](const Uuid&) { return CreationRendering::PartAnimationSource{}; });
  // The order matters: this lookup settles that part 91 has no skeleton while the source still
  // gives none. Had the second source been set first, part 91 would have got the test's skeleton
  // too.
  ASSERT_EQ(rendering.getSkeleton(uBareRender), nullptr);
  // The source hands out pointers into test, so test has to live for as long as skeletons and
  // animations are looked up.
  rendering.setAnimationSource([&test](const Uuid&) {
    return CreationRendering::PartAnimationSource{&test.resource, &test.collection};
  });

  struct Row {
    const char* szWhat;
    uint32_t uId;
    const char* szFn;
    const char* szName;
    const char* szError; // "" for none
    Vec3 result;         // a number result in x
  } const rows[] = {
      {"the lid in the part's frame", 90, "getLocalBonePosition", "j_lid", "", {0.25f, 0.0f, 1.0f}},
      {"the lid in the world", 90, "getWorldBonePosition", "j_lid", "", {10.375f, 0.125f, 1.125f}},
      {"a bone the skeleton lacks",
       90,
       "getLocalBonePosition",
       "j_handle",
       "Failed to find bone with name: 'j_handle'",
       {}},
      {"the empty name", 90, "getWorldBonePosition", "", "Failed to find bone with name: ''", {}},
      {"a part without skeleton",
       91,
       "getLocalBonePosition",
       "j_lid",
       "Failed to find bone with name: 'j_lid'",
       {}},
      {"a part without body",
       92,
       "getWorldBonePosition",
       "j_lid",
       "Failed to find bone with name: 'j_lid'",
       {}},
      {"not a scripted part",
       93,
       "getWorldBonePosition",
       "j_lid",
       "Only allowed on scripted interactables",
       {}},
  };
  // The world row is the local place (0.25, 0, 1) moved by the body's 10 in x and by 0.125 on
  // every axis, which gives (10.375, 0.125, 1.125). Parts without a skeleton or body fail with the
  // same message as an unknown bone, and only a part of another kind gets its own.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.szWhat);
    lua_CFunction fn = nullptr;
    for (const luaL_Reg* p = ScriptApi::getInteractableMethods(); p->name; ++p)
      if (std::string(p->name) == row.szFn) fn = p->func;
    ASSERT_NE(fn, nullptr);
    lua_pushcfunction(L, fn);
    ScriptApi::pushInteractable(L, int32_t(row.uId));
    lua_pushstring(L, row.szName);
    // One result is asked for, and a failure leaves one message, so in both cases a single value
    // is on top and the one pop at the end of the loop is enough.
    const bool bFailed = lua_pcall(L, 2, 1, 0) != 0;
    if (*row.szError) {
      ASSERT_TRUE(bFailed);
      EXPECT_NE(std::string(lua_tostring(L, -1)).find(row.szError), std::string::npos) << lua_tostring(L, -1);
    } else if (bFailed) {
      ADD_FAILURE() << lua_tostring(L, -1);
    } else if (lua_isnumber(L, -1)) {
      EXPECT_FLOAT_EQ(float(lua_tonumber(L, -1)), row.result.x);
    } else {
      ASSERT_TRUE(lua_isuserdata(L, -1));
      // The vector comes as userdata that begins with three floats. They are compared with a
      // tolerance, because the place has gone through the body's transform.
      const float* pVec = static_cast<const float*>(lua_touserdata(L, -1));
      EXPECT_NEAR(pVec[0], row.result.x, 1e-5f);
      EXPECT_NEAR(pVec[1], row.result.y, 1e-5f);
      EXPECT_NEAR(pVec[2], row.result.z, 1e-5f);
    }
    lua_pop(L, 1);
  }

  // Durations are asked for from the part's client side.
  const int32_t iRef = probe(*pPart);
  ASSERT_GT(iRef, 0) << m_log.all();
  struct DurationRow {
    const char* szName;
    const char* szResult;
    const char* szError;
  } const durations[] = {
      {"open", "2", ""},
      {"close", "", "Could not find animation with name: 'close'"},
  };
  for (const DurationRow& row : durations) {
    SCOPED_TRACE(row.szName);
    tryCall(iRef, false, "getAnimDuration", [&] {
      lua_pushstring(L, row.szName);
      return 1;
    });
    // The failing row expects an empty result, so the 2 of the row before must not be left in
    // self.result.
    EXPECT_EQ(field(iRef, "result"), row.szResult);
    if (*row.szError)
      EXPECT_NE(field(iRef, "error").find(row.szError), std::string::npos) << field(iRef, "error");
    else
      EXPECT_EQ(field(iRef, "error"), "");
  }
  tryCall(iRef, true, "getAnimDuration", [&] {
    lua_pushstring(L, "open");
    return 1;
  });
  EXPECT_NE(field(iRef, "error").find("client function from server callback"), std::string::npos)
      << field(iRef, "error");
}

} // namespace

namespace {

// The shipped scripted part turns the bearings it drives while any part feeding it is on, and
// stops them when all are off; it passes its state on to the parts it feeds.
TEST_F(ShapeGameScriptTest, TheShippedScriptedPartDrivesItsBearingsWhileASensorSees) {
  startAs(true);
  auto pPart = addPart(51, 510, 3);
  NetObj::setSelf(std::static_pointer_cast<NetObj>(pPart));
  auto pBearing = std::make_shared<RotationalJoint>(95, Uuid(), 0u);
  NetObj::setSelf(pBearing);
  m_creations.addJoint(pBearing);
  // A script of its own and not the test script, started before the sensors are linked. The class
  // sets which connections the part takes, so the links below would be judged by other types
  // without it.
  pPart->startScript("$GAME_DATA/Scripts/interactable/SensorDrive.lua", "SensorDrive");
  m_pManager->update();
  ASSERT_GT(pPart->m_iScriptRef, 0) << m_log.all();
  std::vector<std::shared_ptr<LogicController>> vecSensors;
  for (uint32_t uId : {52u, 53u}) {
    auto pSensor = std::make_shared<LogicController>(uId);
    NetObj::setSelf(std::static_pointer_cast<NetObj>(pSensor));
    ASSERT_TRUE(m_creations.addController(uId, pSensor));
    ASSERT_TRUE(pSensor->addChild(pPart)) << "the part takes logic inputs " << m_log.all();
    vecSensors.push_back(pSensor);
  }
  // Here the bearing is linked after the script has started, the reverse of the Turner test, and
  // the script has to find it all the same.
  ASSERT_TRUE(pPart->addChildJoint(pBearing));
  struct Row {
    const char* szWhat;
    bool bFirst, bSecond;
    double dVelocity; // the part drives the bearing the other way round (not reversed)
  } const rows[] = {{"nothing seen", false, false, 0.0},
                    {"the first sees", true, false, -5.0},
                    {"both see", true, true, -5.0},
                    {"the second sees", false, true, -5.0},
                    {"nothing again", false, false, 0.0}};
  // Each row follows the order of a tick: the inputs are set, the callback reads them and commands
  // the bearing, and postTick brings out the part's own state. The rows pass from one sensor to
  // both, to the other and to none, so the drive has to continue as long as either is on.
  for (const Row& row : rows) {
    vecSensors[0]->setActive(row.bFirst);
    vecSensors[1]->setActive(row.bSecond);
    m_pManager->runFixedUpdateCallbacks();
    pPart->postTick();
    EXPECT_DOUBLE_EQ(pBearing->getMotorState().dTargetVelocity, row.dVelocity) << row.szWhat << m_log.all();
    // The impulse is 1000 in every row, so a stopped bearing is held at velocity 0 with full force
    // and not let go.
    EXPECT_FLOAT_EQ(pBearing->getMotorState().fMaxImpulse, 1000.0f) << row.szWhat;
    EXPECT_EQ(pPart->isActive(), row.bFirst || row.bSecond) << row.szWhat;
  }
  // The missing first letter makes the search match both "Error" and "error".
  EXPECT_FALSE(m_log.contains("rror")) << m_log.all();
}

} // namespace

} // namespace shape_game_script_test
