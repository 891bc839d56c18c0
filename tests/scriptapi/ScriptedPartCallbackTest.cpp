// What a scripted part asks and tells its script instance: queries answered at once with their
// defaults when the script gives no usable answer, events queued for the next update on the side
// they belong to, the connection counts and the end of the instance.
#include "support/ScriptManagerFixture.h"

#include "body/RigidBody.h"
#include "character/Character.h"
#include "character/CharacterManager.h"
#include "creation/ChildShape.h"
#include "creation/CreationHooks.h"
#include "creation/CreationManager.h"
#include "gameplay/GameScript.h"
#include "gameplay/Harvestable.h"
#include "gameplay/HarvestableManager.h"
#include "gameplay/Player.h"
#include "gameplay/PlayerManager.h"
#include "gameplay/ScriptableObject.h"
#include "gameplay/ScriptableObjectManager.h"
#include "gameplay/Tool.h"
#include "gameplay/ToolManager.h"
#include "interactable/PartControllers.h"
#include "interactable/PartGui.h"
#include "script/LuaCallbacks.h"
#include "script/ScriptApiPush.h"
#include "scriptapi/LuaShapeScriptType.h"
#include "scriptapi/ScriptApiParts.h"
#include "unit/Unit.h"
#include "unit/UnitManager.h"
#include "world/World.h"
#include "world/WorldManager.h"

#include <functional>

namespace scripted_part_callback_test {

namespace {

const char* const kFile = "$GAME_DATA/Scripts/test/PartCallbacks.lua";

// Records the alerts a part raises, so a test can count them and check their text and duration.
// The window and grid calls do nothing and report that no window is open.
class AlertGui : public PartGui {
public:
  void showAlert(const std::string& sText, float fSeconds) override {
    vecAlerts.push_back({sText, fSeconds});
  }
  bool openWindow(const std::string&, uint32_t) override { return false; }
  void closeWindow(uint32_t) override {}
  bool isWindowOpen(uint32_t) const override { return false; }
  void setWidget(uint32_t, const std::string&, const std::string&, const Json::Value&) override {}
  void setGridSize(uint32_t, const std::string&, uint32_t) override {}
  void setGridItem(uint32_t, const std::string&, uint32_t, const Json::Value&) override {}
  std::vector<std::pair<std::string, float>> vecAlerts;
};

class ScriptedPartCallbackTest : public ScriptManagerTest {
protected:
  // The base fixture is set up first. The role pointer is saved here, before startAs changes it,
  // and the type override is in place before any test starts the manager.
  void SetUp() override {
    ScriptManagerTest::SetUp();
    m_pPreviousObjects = g_rigworkNetObjManager;
    m_mapTypeOverrides[LuaScriptClassId::Shape] = LuaShapeScript::scriptType();
    g_rigworkPartGui = &m_gui;
  }
  // The global must not outlive m_gui, which dies with the fixture, so it is cleared first. The
  // role comes back last, after the base teardown has run under the role of the test.
  void TearDown() override {
    g_rigworkPartGui = nullptr;
    ScriptManagerTest::TearDown();
    g_rigworkNetObjManager = m_pPreviousObjects;
  }
  // Sets the role and starts the script manager in it. As with a host elsewhere in these tests,
  // the pointer is only a non-null mark and must not be dereferenced.
  void startAs(bool bHost) {
    g_rigworkNetObjManager = bHost ? reinterpret_cast<NetObjManager*>(&s_marker) : nullptr;
    m_vecTypePointers.clear();
    start(bHost);
  }
  // A part of the class on a body of world 1; its instance made unless bCreate is false.
  std::shared_ptr<ScriptController> part(uint32_t uId, const char* szClass, bool bCreate = true) {
    // Body, shape and part get ids from one number: for uId 10 they are 1010, 510 and 10. Numbers
    // in one test must therefore differ, and small ones keep the three ranges apart.
    auto pBody = std::make_shared<DynamicBody>(uId + 1000);
    pBody->setWorldId(1);
    m_creations.addBody(pBody, nullptr);
    auto pShape = std::make_shared<ChildShape>(uId + 500);
    pShape->setBody(pBody, 0);
    auto pPart = std::make_shared<ScriptController>(uId);
    NetObj::setSelf(pPart);
    // The host id has to be the id of the shape made above, since the part names its host both by
    // id and by pointer.
    pPart->m_uHostId = uId + 500;
    pPart->m_uHostType = ControllerHost::ChildShape;
    pPart->m_pHostShape = pShape;
    // Besides owning the shape, the list lets a test reach the newest part's body through back().
    m_vecShapes.push_back(pShape);
    EXPECT_TRUE(m_creations.addController(uId, pPart));
    // This only queues the instance. It exists after the next update, and until then m_iScriptRef
    // is -2.
    pPart->startScript(kFile, szClass);
    if (bCreate) {
      m_pManager->update();
      EXPECT_GT(pPart->m_iScriptRef, 0) << m_log.all();
    }
    return pPart;
  }
  // Sets self.answers[szName] of the instance to the value fnPush leaves on the stack.
  void answer(const ScriptController& part, const char* szName, const std::function<void()>& fnPush) {
    // The instance lies at the bottom and its answers table above it, so the value that fnPush
    // adds can be stored at -2. fnPush must push exactly one value or the final pop takes the
    // wrong ones.
    lua_rawgeti(L, LUA_REGISTRYINDEX, part.m_iScriptRef);
    lua_getfield(L, -1, "answers");
    // The first answer of an instance finds nil here. The nil is replaced by a new table, and a
    // copy of that table is stored in the instance, which is at -3 while both copies are on the
    // stack.
    if (!lua_istable(L, -1)) {
      lua_pop(L, 1);
      lua_newtable(L);
      lua_pushvalue(L, -1);
      lua_setfield(L, -3, "answers");
    }
    fnPush();
    lua_setfield(L, -2, szName);
    // Takes off the answers table and the instance; the value itself went with the setfield.
    lua_pop(L, 2);
  }
  // The notes the script has taken so far, separated by commas, or an empty text when there are
  // none.
  std::string log(const ScriptController& part) { return field(part.m_iScriptRef, "log"); }
  // Shared by two tests, one for each role, because a fixture plays a single role per test.
  void runEvents(bool bHost);
  void unloadOn(bool bHost);

  static inline char s_marker = 0;
  NetObjManager* m_pPreviousObjects = nullptr;
  CreationManager m_creations;
  AlertGui m_gui;
  std::vector<std::shared_ptr<ChildShape>> m_vecShapes;
  std::shared_ptr<Character> m_pCharacter = std::make_shared<Character>(7);
};

// For each query one row where the script answers well or one where it does not. The default
// depends on the query: an unusable answer lets a part be used, handled or erased, but forbids
// carrying and leaves no child places.
TEST_F(ScriptedPartCallbackTest, QueriesTakeTheScriptsAnswerOrTheirDefault) {
  startAs(true);
  using Push = std::function<void(lua_State*)>;
  // The pushers take the Lua state as an argument, so they need no capture and can be shared
  // between rows.
  const Push pushTrue = [](lua_State* S) { lua_pushboolean(S, 1); };
  const Push pushFalse = [](lua_State* S) { lua_pushboolean(S, 0); };
  const Push pushText = [](lua_State* S) { lua_pushstring(S, "yes"); };
  // One query with the answer prepared for it. fnAsk turns the result into an integer, so yes or
  // no and connection counts can share the expected column.
  struct Row {
    const char* szName;
    const char* szAnswer; // the self.answers key; null leaves it unset
    Push fnPush;
    std::function<int32_t(ScriptController&)> fnAsk;
    int32_t iExpected;
    const char* szLogged; // a soft-pop complaint expected, or null
  };
  const std::shared_ptr<Character> pCharacter = m_pCharacter;
  // Counts are passed on as given, so -3 comes back as -3. The part's accepted types come before
  // the script: with the same answer of 9 the parent count is 9 for Logic and 0 for Power.
  const Row rows[] = {
      {"can interact: the script says no", "canInteract", pushFalse,
       [&](ScriptController& p) { return int32_t(p.canInteract(pCharacter)); }, 0, nullptr},
      {"can interact: a text is no answer, the class has the event", "canInteract", pushText,
       [&](ScriptController& p) { return int32_t(p.canInteract(pCharacter)); }, 1,
       "SoftPop expected boolean, got string"},
      {"can tinker: yes", "canTinker", pushTrue,
       [&](ScriptController& p) { return int32_t(p.canTinker(pCharacter)); }, 1, nullptr},
      {"action: nothing returned is handled", nullptr, nullptr,
       [](ScriptController& p) { return int32_t(p.onAction(3)); }, 1, "SoftPop expected boolean, got nil"},
      {"action release: the script declines", "action", pushFalse,
       [](ScriptController& p) { return int32_t(p.onActionRelease(3)); }, 0, nullptr},
      {"can erase: no", "canErase", pushFalse, [](ScriptController& p) { return int32_t(p.canErase()); }, 0,
       nullptr},
      {"can erase on the host: no answer allows it", nullptr, nullptr,
       [](ScriptController& p) { return int32_t(p.canEraseOnServer()); }, 1,
       "SoftPop expected boolean, got nil"},
      {"can carry: no answer forbids it", nullptr, nullptr,
       [](ScriptController& p) { return int32_t(p.canCarry()); }, 0, "SoftPop expected boolean, got nil"},
      {"can carry: yes", "canCarry", pushTrue, [](ScriptController& p) { return int32_t(p.canCarry()); }, 1,
       nullptr},
      {"parent places: the script's count", "parents", [](lua_State* S) { lua_pushinteger(S, 9); },
       [](ScriptController& p) { return p.getAvailableParentConnectionCount(ConnectionType::Logic); }, 9,
       nullptr},
      {"parent places: a type the part does not take", "parents", [](lua_State* S) { lua_pushinteger(S, 9); },
       [](ScriptController& p) { return p.getAvailableParentConnectionCount(ConnectionType::Power); }, 0,
       nullptr},
      {"child places: a negative count stays negative", "children",
       [](lua_State* S) { lua_pushinteger(S, -3); },
       [](ScriptController& p) { return p.getAvailableChildConnectionCount(ConnectionType::Power, false); },
       -3, nullptr},
      {"child places: not a number is none", "children", pushTrue,
       [](ScriptController& p) { return p.getAvailableChildConnectionCount(ConnectionType::Logic, false); },
       0, "SoftPop expected integer, got boolean"},
  };
  // Every row gets a new part, so an answer set for one row cannot reach the next.
  uint32_t uId = 10;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.szName);
    // Cleared for each row, or a complaint from an earlier row would satisfy or spoil the search
    // at the end of this one.
    m_log.clear();
    auto pPart = part(uId++, "Answers");
    // Runs before the stack height is noted, so the check below measures the query alone.
    if (r.szAnswer) answer(*pPart, r.szAnswer, [&] { r.fnPush(L); });
    const int iTop = lua_gettop(L);
    EXPECT_EQ(r.fnAsk(*pPart), r.iExpected);
    EXPECT_EQ(lua_gettop(L), iTop) << "the answer is taken off the stack";
    // The complaint is checked both ways: a row without an expected text must not log any soft-pop
    // message.
    if (r.szLogged)
      EXPECT_NE(m_log.all().find(r.szLogged), std::string::npos) << m_log.all();
    else
      EXPECT_EQ(m_log.all().find("SoftPop"), std::string::npos) << m_log.all();
  }
}

// Two ways of having no script answer: a class that defines no callbacks, and a class that has
// them but whose instance has not been made yet.
TEST_F(ScriptedPartCallbackTest, AClassWithoutCallbacksOrInstanceGetsTheDefaults) {
  startAs(true);
  // Without callbacks the part cannot be used or tinkered with and cannot be carried, but actions
  // count as handled, erasing is allowed, and there is one place for each Logic connection.
  auto pBare = part(20, "Bare");
  EXPECT_FALSE(pBare->canInteract(m_pCharacter)); // no event to raise
  EXPECT_FALSE(pBare->onInteract(m_pCharacter));
  EXPECT_FALSE(pBare->canTinker(m_pCharacter));
  EXPECT_TRUE(pBare->onAction(1));
  EXPECT_TRUE(pBare->canErase());
  EXPECT_TRUE(pBare->canEraseOnServer());
  EXPECT_FALSE(pBare->canCarry());
  EXPECT_EQ(pBare->getAvailableParentConnectionCount(ConnectionType::Logic), 1);
  EXPECT_EQ(pBare->getAvailableChildConnectionCount(ConnectionType::Logic, false), 1);

  // Before its instance exists a part answers what its class alone tells, and what it queues is
  // refused by the script manager.
  m_log.clear();
  auto pWaiting = part(21, "Answers", false);
  EXPECT_TRUE(pWaiting->canInteract(m_pCharacter));
  // True says that the class has the event, not that it ran: the queued callback is refused
  // because the reference is still -2.
  EXPECT_TRUE(pWaiting->onInteract(m_pCharacter));
  EXPECT_NE(m_log.all().find("Lua pushCallback - Invalid script ref: -2"), std::string::npos) << m_log.all();
  // The class gives 3 here without an instance, unlike the single place of the bare class above.
  EXPECT_EQ(pWaiting->getAvailableChildConnectionCount(ConnectionType::Logic, false), 3);
}

// A restriction on the body comes before the script: the script answers yes to both queries
// throughout, and they still turn to no once using is forbidden.
TEST_F(ScriptedPartCallbackTest, APartItsCreationForbidsToUseIsNeverInteractable) {
  startAs(true);
  auto pPart = part(30, "Answers");
  answer(*pPart, "canInteract", [&] { lua_pushboolean(L, 1); });
  answer(*pPart, "canTinker", [&] { lua_pushboolean(L, 1); });
  // Confirms the yes before the restriction, so the no that follows can only come from it.
  EXPECT_TRUE(pPart->canInteract(m_pCharacter));
  GameScript rules;
  // Restrictions are switched on in the game's class and the body's mask then names Use. The body
  // is that of the part just made, the last in the list.
  rules.m_gameClass.bEnableRestrictions = 1;
  m_vecShapes.back()->getBody()->m_uRestrictions = ShapeRestriction::Use;
  EXPECT_FALSE(pPart->canInteract(m_pCharacter));
  EXPECT_FALSE(pPart->canTinker(m_pCharacter));
  // Without a character (the host checking settings) the script is not asked.
  m_vecShapes.back()->getBody()->m_uRestrictions = 0;
  // A no from the script makes the next check telling: had the script been asked, the result would
  // be false.
  answer(*pPart, "canInteract", [&] { lua_pushboolean(L, 0); });
  EXPECT_TRUE(pPart->canInteract(nullptr));
}

// Each row on the host or on a joined machine: what the script notes once the queue has run.
void ScriptedPartCallbackTest::runEvents(bool bHost) {
  // Zeroed apart from the attacker's kind, the one field the rows depend on: a player's hit also
  // raises the sledgehammer event, a unit's does not.
  LuaMeleeArgs byPlayer{};
  byPlayer.uAttackerKind = uint8_t(CallbackObjectKind::Player);
  LuaMeleeArgs byUnit{};
  byUnit.uAttackerKind = uint8_t(CallbackObjectKind::Unit);
  // bHost says on which side the row is played, and szLog holds the notes expected in the order
  // the callbacks ran.
  struct Row {
    const char* szName;
    bool bHost;
    std::function<void(ScriptController&)> fnRaise;
    const char* szLog;
  };
  const std::shared_ptr<Character> pCharacter = m_pCharacter;
  // On the host a hit runs the server callback and then the client one; a joined machine runs the
  // client one alone. The explosion event belongs to the host, so on a client its expected log is
  // empty.
  const Row rows[] = {
      {"use and release", true,
       [&](ScriptController& p) {
         EXPECT_TRUE(p.onInteract(pCharacter));
         EXPECT_TRUE(p.onInteractRelease(pCharacter));
       },
       "interact true,interact false"},
      {"tinker", true, [&](ScriptController& p) { EXPECT_TRUE(p.onTinker(pCharacter)); }, "tinker true"},
      {"use through a joint", true,
       [&](ScriptController& p) { EXPECT_TRUE(p.onInteractThroughJoint(pCharacter, nullptr)); },
       "joint true"},
      {"a player's melee hit on the host", true, [&](ScriptController& p) { p.onMelee(byPlayer); },
       "sledgehammer,server melee,client melee"},
      {"a unit's melee hit on the host", true, [&](ScriptController& p) { p.onMelee(byUnit); },
       "server melee,client melee"},
      {"a melee hit on a client", false, [&](ScriptController& p) { p.onMelee(byPlayer); }, "client melee"},
      {"a projectile on the host", true, [](ScriptController& p) { p.onProjectile(LuaProjectileHitArgs{}); },
       "server projectile,client projectile"},
      {"a projectile on a client", false, [](ScriptController& p) { p.onProjectile(LuaProjectileHitArgs{}); },
       "client projectile"},
      {"a collision on the host", true, [](ScriptController& p) { p.onCollision(LuaCollisionArgs{}); },
       "server collision,client collision"},
      {"an explosion on the host", true, [](ScriptController& p) { p.onExplosion(Vec3(0.0f), 4); },
       "explosion 4"},
      {"an explosion on a client", false, [](ScriptController& p) { p.onExplosion(Vec3(0.0f), 4); }, ""},
  };
  startAs(bHost);
  uint32_t uId = 40;
  for (const Row& r : rows) {
    // The manager was started in one role, so rows for the other side are left to the other test.
    if (r.bHost != bHost) continue;
    SCOPED_TRACE(r.szName);
    // A new part for each row starts with an empty log.
    auto pPart = part(uId++, "Answers");
    r.fnRaise(*pPart);
    // The raising call itself must not run any script; the notes may appear only after the update
    // that follows. Use and release, for example, go from an empty log to "interact true,interact
    // false".
    EXPECT_EQ(log(*pPart), "") << "queued, not yet run";
    m_pManager->update();
    EXPECT_EQ(log(*pPart), r.szLog) << m_log.all();
  }
}

TEST_F(ScriptedPartCallbackTest, EventsRunAtTheNextUpdateOnTheHost) { runEvents(true); }
TEST_F(ScriptedPartCallbackTest, EventsRunAtTheNextUpdateOnAJoinedMachine) { runEvents(false); }

// Unload is the exception to the queue: the note is there without any update. Destroying also
// takes effect at once, both in the part and in the manager.
TEST_F(ScriptedPartCallbackTest, UnloadRunsAtOnceAndDestroyEndsTheInstance) {
  startAs(true);
  auto pPart = part(50, "Answers");
  pPart->onUnload();
  EXPECT_EQ(log(*pPart), "unload");
  // Kept because onDestroy sets the part's own reference to -2; the old number is needed to ask
  // the manager whether the instance is gone.
  const int32_t iRef = pPart->m_iScriptRef;
  pPart->onDestroy();
  EXPECT_EQ(pPart->m_iScriptRef, -2);
  EXPECT_EQ(m_pManager->findInstance(iRef), nullptr);
  // A second end, or the end of a part whose instance never came, asks nothing of the manager.
  m_log.clear();
  pPart->onDestroy();
  // This part was never updated, so its reference is still -2, the same state as after a first
  // destroy.
  part(51, "Answers", false)->onDestroy();
  EXPECT_EQ(m_log.all().find("Invalid script ref"), std::string::npos) << m_log.all();
}

// The creation manager's unload of a part (its creation leaves the loaded area) tells the script on
// the host only, and the instance lives on until the part is destroyed.
void ScriptedPartCallbackTest::unloadOn(bool bHost) {
  // The hook is taken from the table the creation manager uses, so the test covers the registered
  // function and not just the part's method. The assertion stops the test before an empty function
  // is called.
  const auto& fnUnload = getCreationControllerHooks().fnUnload;
  ASSERT_TRUE(fnUnload);
  startAs(bHost);
  auto pPart = part(55, "Answers");
  fnUnload(*pPart);
  // No update in between: on the host the note is written during the hook's call. On a joined
  // machine nothing is noted, yet the instance is still alive.
  EXPECT_EQ(log(*pPart), bHost ? "unload" : "");
  EXPECT_GT(pPart->m_iScriptRef, 0);
}

TEST_F(ScriptedPartCallbackTest, TheHostTellsTheScriptOfAnUnloadedPart) { unloadOn(true); }
TEST_F(ScriptedPartCallbackTest, AJoinedMachineDoesNotTellTheScriptOfAnUnload) { unloadOn(false); }

// The last argument decides whether the player is told. Both queries get 0 from the script, but
// only the one with true raises an alert.
TEST_F(ScriptedPartCallbackTest, AnExhaustedPartTellsThePlayerOncePerQuery) {
  startAs(true);
  auto pPart = part(60, "Answers");
  // A script answer of 0 means the places are used up, which is different from a connection type
  // the part does not offer at all.
  answer(*pPart, "children", [&] { lua_pushinteger(L, 0); });
  EXPECT_EQ(pPart->getAvailableChildConnectionCount(ConnectionType::Logic, true), 0);
  EXPECT_EQ(pPart->getAvailableChildConnectionCount(ConnectionType::Logic, false), 0);
  ASSERT_EQ(m_gui.vecAlerts.size(), 1u);
  EXPECT_EQ(m_gui.vecAlerts[0].first, "#{ALERT_MAX_CONNECTIONS}");
  EXPECT_FLOAT_EQ(m_gui.vecAlerts[0].second, 4.0f);
  // The script was asked both times, so the silent query is not a shortcut around it.
  EXPECT_EQ(log(*pPart), "children 1,children 1");
  // A type the part offers nothing of is no place, and no alert.
  EXPECT_EQ(pPart->getAvailableChildConnectionCount(ConnectionType::Bearing, true), 0);
  // Still the one alert from before, although this query also asked for one.
  EXPECT_EQ(m_gui.vecAlerts.size(), 1u);
}

// bv.event.sendToInteractable from a script: the event reaches the part's instance at the next
// update with the value sent, and only scripted parts take events.
TEST_F(ScriptedPartCallbackTest, AScriptSendsAnEventToAScriptedPart) {
  startAs(true);
  auto pPart = part(70, "Answers");
  // A controller without a script, registered like the part, so the row aimed at 71 fails because
  // of its kind and not because it is missing.
  auto pGate = std::make_shared<LogicController>(71);
  NetObj::setSelf(pGate);
  ASSERT_TRUE(m_creations.addController(71, pGate));
  auto pGone = part(72, "Answers");
  // Still registered, but marked for removal; a script that holds its handle is told that it does
  // not exist.
  pGone->setWantsDestroy();
  // szResult has two uses: the exact text when the call returns, or a piece of the message when it
  // raises.
  struct Row {
    const char* szName;
    int32_t iTarget;
    const char* szArguments; // Lua text after the interactable
    const char* szResult;    // what the call returns, or the start of the error it raises
    const char* szLog;       // the part's notes after the next update
  };
  // A missing function gives false, while a wrong target or wrong arguments raise. The handle
  // counts as an argument: handle, name and two values make the four that are refused.
  const Row rows[] = {
      {"a number", 70, "'onPing', 5", "true", "ping 5"},
      {"a table", 70, "'onPing', { n = 3 }", "true", "ping {3}"},
      {"no value: the method gets no argument", 70, "'onPing'", "true", "ping nil"},
      {"a function the instance lacks", 70, "'onPong', 5", "false", ""},
      {"not a scripted part", 71, "'onPing'", "Only allowed to send events to scripted interactables", ""},
      {"a part on its way out", 72, "'onPing'", "Interactable does not exist", ""},
      {"a name that is no string", 70, "5", "string expected", ""},
      {"too many arguments", 70, "'onPing', 1, 2", "Expected at most 3 arguments (got 4)", ""},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.szName);
    // All rows share one part, so its notes are wiped before each row.
    lua_rawgeti(L, LUA_REGISTRYINDEX, pPart->m_iScriptRef); // a fresh log
    lua_pushnil(L);
    lua_setfield(L, -2, "log");
    lua_pop(L, 1);
    lua_pushnil(L);
    lua_setglobal(L, "target");
    ScriptApi::pushIdUserdata(L, "Interactable", r.iTarget);
    lua_setglobal(L, "target");
    // tostring turns the boolean the call returns into text, so results and error messages are
    // compared the same way.
    const std::string sChunk =
        std::string("return tostring(bv.event.sendToInteractable(target, ") + r.szArguments + "))";
    const int iTop = lua_gettop(L);
    // Zero means the chunk ran. In both cases the text wanted is on top of the stack, the result
    // or the error message.
    const bool bRan = luaL_dostring(L, sChunk.c_str()) == 0;
    // lua_tostring gives null for a value that is neither string nor number, and a std::string
    // must not be built from null. The text is copied because Lua owns the original and the next
    // line drops it.
    const std::string sResult = lua_tostring(L, -1) ? lua_tostring(L, -1) : "";
    lua_settop(L, iTop);
    if (bRan)
      EXPECT_EQ(sResult, r.szResult);
    else
      EXPECT_NE(sResult.find(r.szResult), std::string::npos) << sResult;
    EXPECT_EQ(log(*pPart), "") << "queued, not yet run";
    // Delivers what the row queued. Rows that returned false or raised must leave the log empty
    // here as well.
    m_pManager->update();
    EXPECT_EQ(log(*pPart), r.szLog) << m_log.all();
  }
}

// The other targets of bv.event: each finds its object's script instance (here the part's, lent to
// them: the game, a player, a character, a unit, a world, a harvestable, a scriptable object), a
// handle that names nothing raises, and a tool has no scripted implementation to take it.
TEST_F(ScriptedPartCallbackTest, EventsReachGamePlayerAndCharacterInstances) {
  // Because all objects borrow the part's reference, whatever target a row names, its event ends
  // in the same log.
  startAs(true);
  auto pPart = part(80, "Answers");
  GameScript game;
  game.m_scriptRef = pPart->m_iScriptRef;
  PlayerManager players;
  players.addPlayer(4)->m_iScriptRef = pPart->m_iScriptRef;
  CharacterManager characters;
  auto pCharacter = std::make_shared<Character>(9);
  pCharacter->m_iScriptRef = pPart->m_iScriptRef;
  characters.addCharacter(pCharacter);
  ToolManager tools;
  // The tool gets no reference: its row expects false for a tool that exists and an error for one
  // that does not.
  auto pTool = std::make_shared<Tool>(12, Uuid());
  NetObj::setSelf(pTool);
  ASSERT_TRUE(tools.addTool(pTool));
  UnitManager units;
  auto pUnit = std::make_shared<Unit>(30, -1);
  pUnit->m_iScriptRef = pPart->m_iScriptRef;
  units.addUnit(pUnit);
  WorldManager worlds;
  std::shared_ptr<World> pWorld = worlds.createWorld(WorldInfo{});
  ASSERT_TRUE(pWorld);
  // The world is created but not yet added, and it is looked up all the same.
  pWorld->m_iScriptRef = pPart->m_iScriptRef;
  // A harvestable still waiting in the manager's queue for the next tick, and a scriptable object
  // whose definitions have not come yet: both are there for events.
  HarvestableManager harvestables;
  auto pHarvestable = std::make_shared<Harvestable>(40, pWorld->getWorldId());
  pHarvestable->m_iScriptRef = pPart->m_iScriptRef;
  harvestables.queueHarvestable(pHarvestable);
  ScriptableObjectManager scriptables;
  auto pScriptable = std::make_shared<ScriptableObject>(50, Uuid(), pWorld->getWorldId());
  ASSERT_TRUE(scriptables.addReceivedObject(pScriptable));
  pScriptable->m_iScriptRef = pPart->m_iScriptRef;
  // One call with its outcome: either the text returned and the notes left, or part of the error
  // and no notes.
  struct Row {
    const char* szName;
    const char* szCall;   // the Lua call
    const char* szResult; // what it returns, or the start of the error it raises
    const char* szLog;    // the instance's notes after the next update
  };
  // Each kind of target goes through the same outcomes: a delivered event gives true, an unknown
  // function false, and a handle without an object raises. Handles are typed, so a unit handle is
  // refused where a world or a harvestable is wanted.
  const Row rows[] = {
      {"the game, with a value", "bv.event.sendToGame('onPing', 6)", "true", "ping 6"},
      {"the game, without", "bv.event.sendToGame('onPing')", "true", "ping nil"},
      {"the game, a function it lacks", "bv.event.sendToGame('onPong')", "false", ""},
      {"a player", "bv.event.sendToPlayer(player, 'onPing', { n = 2 })", "true", "ping {2}"},
      {"a player that is gone", "bv.event.sendToPlayer(nobody, 'onPing')", "Player does not exist", ""},
      {"a character", "bv.event.sendToCharacter(character, 'onPing', 1)", "true", "ping 1"},
      {"a tool: no scripted implementation", "bv.event.sendToTool(tool, 'onPing')", "false", ""},
      {"a tool that is gone", "bv.event.sendToTool(lost, 'onPing')", "Tool does not exist", ""},
      {"a name that is no string", "bv.event.sendToPlayer(player, 5)", "string expected", ""},
      {"a unit", "bv.event.sendToUnit(unit, 'onPing', 'go')", "true", "ping go"},
      {"a unit that is gone", "bv.event.sendToUnit(noUnit, 'onPing')", "Unit does not exist", ""},
      {"a unit, a function it lacks", "bv.event.sendToUnit(unit, 'onPong')", "false", ""},
      {"a world waiting to be added", "bv.event.sendToWorld(world, 'onPing', 3)", "true", "ping 3"},
      {"a world that is gone", "bv.event.sendToWorld(noWorld, 'onPing')", "World does not exist", ""},
      {"a world, no value but a count too many", "bv.event.sendToWorld(world, 'onPing', 1, 2)",
       "Expected at most 3 arguments (got 4)", ""},
      {"a unit handle where a world goes", "bv.event.sendToWorld(unit, 'onPing')", "World expected", ""},
      {"a harvestable waiting to be added", "bv.event.sendToHarvestable(harvestable, 'onPing', 'hi')", "true",
       "ping hi"},
      {"a harvestable, a function it lacks", "bv.event.sendToHarvestable(harvestable, 'onPong')", "false",
       ""},
      {"a harvestable that is gone", "bv.event.sendToHarvestable(noHarvestable, 'onPing')",
       "Harvestable does not exist", ""},
      {"a harvestable, a count too few", "bv.event.sendToHarvestable(harvestable)",
       "Expected at least 2 arguments (got 1)", ""},
      {"a unit handle where a harvestable goes", "bv.event.sendToHarvestable(unit, 'onPing')",
       "Harvestable expected", ""},
      {"a scriptable object", "bv.event.sendToScriptableObject(scriptable, 'onPing', 7)", "true", "ping 7"},
      {"a scriptable object, a function it lacks", "bv.event.sendToScriptableObject(scriptable, 'onPong')",
       "false", ""},
      {"a scriptable object that is gone", "bv.event.sendToScriptableObject(noScriptable, 'onPing')",
       "ScriptableObject does not exist", ""},
      {"a scriptable object, a name that is no string", "bv.event.sendToScriptableObject(scriptable, {})",
       "string expected", ""},
      {"a scriptable object, a count too many", "bv.event.sendToScriptableObject(scriptable, 'onPing', 1, 2)",
       "Expected at most 3 arguments (got 4)", ""},
  };
  // The handles are made in pairs: one with the id of an object registered above, one with an id
  // that nothing has, such as 4 and 5 for the players.
  ScriptApi::pushIdUserdata(L, "Player", 4);
  lua_setglobal(L, "player");
  ScriptApi::pushIdUserdata(L, "Player", 5);
  lua_setglobal(L, "nobody");
  ScriptApi::pushIdUserdata(L, "Character", 9);
  lua_setglobal(L, "character");
  ScriptApi::pushIdUserdata(L, "Tool", 12);
  lua_setglobal(L, "tool");
  ScriptApi::pushIdUserdata(L, "Tool", 13);
  lua_setglobal(L, "lost");
  ScriptApi::pushIdUserdata(L, "Unit", 30);
  lua_setglobal(L, "unit");
  ScriptApi::pushIdUserdata(L, "Unit", 31);
  lua_setglobal(L, "noUnit");
  // The manager chose this id, so it is read from the world; 4000 serves as the one nobody has.
  ScriptApi::pushIdUserdata(L, "World", pWorld->getWorldId());
  lua_setglobal(L, "world");
  ScriptApi::pushIdUserdata(L, "World", 4000);
  lua_setglobal(L, "noWorld");
  ScriptApi::pushIdUserdata(L, "Harvestable", 40);
  lua_setglobal(L, "harvestable");
  ScriptApi::pushIdUserdata(L, "Harvestable", 41);
  lua_setglobal(L, "noHarvestable");
  ScriptApi::pushIdUserdata(L, "ScriptableObject", 50);
  lua_setglobal(L, "scriptable");
  ScriptApi::pushIdUserdata(L, "ScriptableObject", 51);
  lua_setglobal(L, "noScriptable");
  for (const Row& r : rows) {
    SCOPED_TRACE(r.szName);
    // The instance is the part's, whatever the target, so wiping this one log is enough for every
    // row.
    lua_rawgeti(L, LUA_REGISTRYINDEX, pPart->m_iScriptRef); // a fresh log
    lua_pushnil(L);
    lua_setfield(L, -2, "log");
    lua_pop(L, 1);
    const std::string sChunk = std::string("return tostring(") + r.szCall + ")";
    // Noted after the log is wiped, so the settop below removes exactly what the chunk left, a
    // result or an error.
    const int iTop = lua_gettop(L);
    const bool bRan = luaL_dostring(L, sChunk.c_str()) == 0;
    const std::string sResult = lua_tostring(L, -1) ? lua_tostring(L, -1) : "";
    lua_settop(L, iTop);
    if (bRan)
      EXPECT_EQ(sResult, r.szResult);
    else
      EXPECT_NE(sResult.find(r.szResult), std::string::npos) << sResult;
    // Run once per row, so an event cannot arrive late and show up in the notes of the next one.
    m_pManager->update();
    EXPECT_EQ(log(*pPart), r.szLog) << m_log.all();
  }
  // The reference belongs to the part. The game gives it up, with -2 for none, before it is
  // destroyed at the end of the test.
  game.m_scriptRef = -2;
}

// What scripts read of interactables' kinds, links and actions: names in script order, the point
// light listed before the spot light, and a name for numbers that are no kind.
TEST_F(ScriptedPartCallbackTest, ScriptsNameKindsConnectionsActionsAndSteering) {
  // One scripted part and one logic gate are enough to read kinds through both forms, the method
  // on the handle and the function in bv.interactable.
  startAs(true);
  auto pPart = part(90, "Answers");
  auto pGate = std::make_shared<LogicController>(91);
  NetObj::setSelf(pGate);
  ASSERT_TRUE(m_creations.addController(91, pGate));
  ScriptApi::pushIdUserdata(L, "Interactable", 90);
  lua_setglobal(L, "part");
  ScriptApi::pushIdUserdata(L, "Interactable", 91);
  lua_setglobal(L, "gate");
  // Expressions are evaluated in Lua and compared as text. The list of kinds starts at 1, as Lua
  // tables do, so its length, 30, is also the index of its last entry.
  struct Row {
    const char* szExpression;
    const char* szValue;
  } const rows[] = {
      {"#bv.interactable.types", "30"},
      {"bv.interactable.types[1]", "electricEngine"},
      {"bv.interactable.types[5]", "controller"},
      {"bv.interactable.types[17]", "pointLight"},
      {"bv.interactable.types[18]", "spotLight"},
      {"bv.interactable.types[25]", "waypoint"},
      {"bv.interactable.types[30]", "survivalSensor"},
      {"bv.interactable.connectionType.electricity", "512"},
      {"bv.interactable.connectionType.all == 4294967295", "true"},
      {"bv.interactable.connectionType.none", "0"},
      {"bv.interactable.actions.item9", "14"},
      {"bv.interactable.actions.zoomOut", "21"},
      {"bv.interactable.steering.backward", "8"},
      {"part:getType()", "scripted"},
      {"bv.interactable.getType(gate)", "logic"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.szExpression);
    const std::string sChunk = std::string("return tostring(") + r.szExpression + ")";
    const int iTop = lua_gettop(L);
    // The message is read only when the assertion fails, when the top of the stack holds the
    // error.
    ASSERT_EQ(luaL_dostring(L, sChunk.c_str()), 0) << lua_tostring(L, -1);
    // Compared before the stack is reset, since the text belongs to Lua and may go once its value
    // is dropped.
    EXPECT_STREQ(lua_tostring(L, -1), r.szValue);
    lua_settop(L, iTop);
  }
  // The kinds at the edges are asked in C++ directly: the null kind and the count, one past the
  // last, both get the fallback name, which must match letter for letter.
  struct Kind {
    int32_t iKind;
    const char* szName;
  } const kinds[] = {{ControllerType_SpotLight, "spotLight"},
                     {ControllerType_PointLight, "pointLight"},
                     {ControllerType_Null, "unknown iTtype"},
                     {ControllerType_COUNT, "unknown iTtype"}};
  for (const Kind& k : kinds)
    EXPECT_STREQ(ScriptApi::controllerScriptName(k.iKind), k.szName) << k.iKind;
}

} // namespace

} // namespace scripted_part_callback_test
