// bv.localPlayer.getRaycast as client scripts call it: a ray along the view from the eye (or from
// a given start along a given direction) through the shown world, answered with a hit flag and a
// RaycastResult whose members read the hit and whose methods lead back to the hit body while it
// exists; the rays it refuses without casting, and the errors of its checks.
#include "support/PhysicsTestWorld.h"
#include "support/ScriptManagerFixture.h"

#include "Boltvale/bindings/wrap_Camera.h"
#include "Boltvale/bindings/wrap_Gui.h"
#include "Boltvale/bindings/wrap_LocalPlayer.h"
#include "Boltvale/hud/InGameGuiManager.h"
#include "Boltvale/options/KeyBindings.h"
#include "Boltvale/player/MyPlayer.h"
#include "Boltvale/player/Physics.h"
#include "body/RigidBody.h"
#include "character/Character.h"
#include "character/CharacterManager.h"
#include "core/GameSettings.h"
#include "core/input/InputEvent.h"
#include "core/input/KeyCodes.h"
#include "creation/CreationManager.h"
#include "gameplay/Player.h"
#include "gameplay/PlayerManager.h"
#include "script/LuaUserdataType.h"
#include "script/ScriptApi.h"
#include "script/ScriptApiPush.h"
#include "scriptapi/ScriptApiRaycastResult.h"
#include "world/World.h"
#include "world/WorldManager.h"

#include <cmath>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <utility>

namespace local_player_script_test {

namespace {

// SetUp ties these ids together: the player record of id 3 names character 40, and MyPlayer is
// built for player 3. Scripts see the 3 again through getId.
constexpr int32_t kPlayer = 3, kCharacter = 40;

// The && chain stops at the first kind or namespace that fails to register and reports false. The
// raycast result type comes along with the namespaces because getRaycast answers with it.
bool registerLocalPlayerKinds(LuaVM& vm) {
  return ScriptApi::registerRaycastResultKind(vm) && ScriptApi::registerLocalPlayerNamespace(vm) &&
         ScriptApi::registerGuiNamespace(vm) && ScriptApi::registerCameraNamespace(vm);
}
// The nullptr ends the list, as the array is handed on as a bare pointer without a count. A
// further registration function has to go in front of it.
const LuaRegistrationFn kLocalPlayerList[] = {registerLocalPlayerKinds, nullptr};

// Each test gets a fresh script VM with one player script instance, and a small world of three
// blocks. Script code goes in through run, which leaves its answers in Lua globals, and the C++
// side reads them back from there.
class LocalPlayerScriptTest : public ScriptManagerTest {
protected:
  void SetUp() override {
    ScriptManagerTest::SetUp();
    // Set ahead of start, so that the VM comes up with the namespaces under test.
    m_pExtraRegistrations = kLocalPlayerList;
    start(false);
    m_iRef = create(LuaScriptClassId::Player, kPlayer);
    ASSERT_GT(m_iRef, 0) << m_log.all();

    auto pWorld = std::make_shared<World>(uint16_t(1));
    // The world shares the scene's physics, so the blocks that addBlock puts into the scene are
    // the ones a ray through world 1 can meet.
    pWorld->m_pPhysics = m_scene.m_pPhysics;
    m_worlds.addWorld(pWorld);
    m_pCharacter = std::make_shared<Character>(kCharacter);
    // Must match the id the world was built with and the one addBlock gives its bodies. All three
    // are 1.
    m_pCharacter->m_uWorldId = 1;
    m_characters.addCharacter(m_pCharacter);
    // This link by id is how the player leads to its character. Tests cut it by setting the id to
    // -1 while the MyPlayer stays alive.
    m_players.addPlayer(kPlayer)->m_iCharacterId = kCharacter;
    m_pPlayer = std::make_unique<MyPlayer>(kPlayer); // its eye at (0, 0, 1.6), looking along +y
    // The deleter pairs destroyPhysics with createPhysics; a plain shared_ptr would call delete
    // instead.
    m_pPhysics = std::shared_ptr<Physics>(createPhysics(), destroyPhysics);
    m_pPhysics->setPhysicsBase(m_scene.m_pPhysics);

    // A block ahead of the eye, one behind it, one below (3, 3).
    m_pAhead = addBlock(7, at(0, 5.0f, 1.6f));
    // Blocks reach 0.5 from their centre on each axis. Seen from the eye, the near faces of the
    // blocks ahead and behind are therefore at y = 4.5 and y = -4.5, and the block at (3, 3) has
    // its top at z = 0.5. The expected hit points below follow from this.
    addBlock(8, at(0, -5.0f, 1.6f));
    addBlock(9, at(3.0f, 3.0f, 0.0f));
    m_scene.frame();
  }
  // Makes the block twice under one id: the proxy in the physics scene, which a ray can hit, and
  // the DynamicBody in the creation manager, which getBody can find. Registering body and proxy
  // together joins the two, and removing the body from the manager later breaks the way back from
  // a hit.
  std::shared_ptr<BodyPhysicsProxy> addBlock(int32_t iId, const btTransform& frame) {
    auto pProxy = m_scene.addBody(iId, m_scene.compoundBox(0.5f, 0.5f, 0.5f), frame, 0.0f, 0);
    auto pBody = std::make_shared<DynamicBody>(uint32_t(iId));
    pBody->setWorldId(1);
    NetObj::setSelf(pBody);
    EXPECT_TRUE(m_creations.addBody(pBody, pProxy));
    return pProxy;
  }
  // Runs the code in a client (or server) callback of the player's script; the error, empty when
  // it ran.
  std::string run(const std::string& sCode, bool bServerCallback = false) {
    // Looks the instance up anew on each run. The cast is needed because findInstance hands out a
    // const pointer while the callback takes a mutable one.
    auto* pInstance = const_cast<LuaScriptInstance*>(m_pManager->findInstance(m_iRef));
    EXPECT_NE(pInstance, nullptr);
    // The last argument picks the side, 1 for server and 0 for client. The client-only functions
    // refuse to run when it is 1.
    m_pManager->beginGenericCallback(pInstance, "test", 1, bServerCallback ? 1 : 0);
    std::string sError;
    // A non-zero result covers code that does not compile as well as code that raises an error, a
    // failed assert included. The message is copied into the string before the stack is cleared,
    // since Lua owns the text.
    if (luaL_dostring(L, sCode.c_str()) != 0) sError = lua_tostring(L, -1);
    lua_settop(L, 0);
    // Reached after a script error too, because luaL_dostring runs the code protected and returns.
    // Each begin thus gets its end, and the next run starts from a closed callback.
    m_pManager->endCallback();
    return sError;
  }
  // The RaycastResult a script left in the global r.
  ScriptApi::ScriptRaycastResult result() {
    lua_getglobal(L, "r");
    ScriptApi::ScriptRaycastResult out;
    // A marker that stays in place when r is missing or of another type, so a caller gets a
    // default result with an odd type instead of a crash.
    out.type = 0xEE;
    // luaL_testudata answers null on a mismatch, where luaL_checkudata would raise a Lua error. No
    // protected call surrounds this code to catch one.
    if (void* p = luaL_testudata(L, -1, "RaycastResult"))
      out = *static_cast<ScriptApi::ScriptRaycastResult*>(p);
    lua_pop(L, 1);
    return out;
  }
  // lua_setglobal pops the value it stores, so the stack ends as it began. The global lasts across
  // runs until something overwrites it.
  void setVec3(const char* szName, const Vec3& value) {
    ScriptApi::pushVec3(L, value);
    lua_setglobal(L, szName);
  }

  // Declared first and so destroyed last of these members, after the world, the bodies and the
  // Physics that were given its parts.
  TestScene m_scene;
  WorldManager m_worlds;
  CharacterManager m_characters;
  PlayerManager m_players;
  CreationManager m_creations;
  std::shared_ptr<Character> m_pCharacter;
  std::unique_ptr<MyPlayer> m_pPlayer;
  std::shared_ptr<Physics> m_pPhysics;
  std::shared_ptr<BodyPhysicsProxy> m_pAhead;
  // Script reference of the player's instance, used by run to find it; -1 until SetUp has created
  // it.
  int32_t m_iRef = -1;
};

// The distances are chosen so that each hit lies 4.5 along a ray of 7.5, which gives a fraction of
// 4.5 / 7.5 = 0.6. From high, for instance, the ray falls from z = 5 to the block's top at 0.5.
TEST_F(LocalPlayerScriptTest, TheRayFindsTheNearestHitAlongTheViewOrTheGivenRay) {
  const float fNan = std::numeric_limits<float>::quiet_NaN();
  setVec3("high", Vec3(3.0f, 3.0f, 5.0f));
  setVec3("down", Vec3(0.0f, 0.0f, -2.0f));
  setVec3("zero", Vec3(0.0f));
  setVec3("nan", Vec3(fNan, 0.0f, 0.0f));
  struct Row {
    const char* szName;
    const char* szCode;
    bool bHit;
    float fY, fZ, fFraction; // where, and how far along, for a hit
  };
  // The vector down has length 2 on purpose: used as it stands it would reach 15 instead of 7.5
  // and give a fraction of 0.3. Range 4 ends half a unit short of the face at 4.5. With nil for
  // the start the ray drops from the eye at x = y = 0 and passes the low block, which begins at
  // 2.5 on both axes.
  const Row rows[] = {
      {"along the view", "hit, r = bv.localPlayer.getRaycast(7.5)", true, 4.5f, 1.6f, 0.6f},
      {"a negative range casts backwards", "hit, r = bv.localPlayer.getRaycast(-7.5)", true, -4.5f, 1.6f,
       0.6f},
      {"out of range", "hit, r = bv.localPlayer.getRaycast(4)", false, 0, 0, 1},
      {"a given start and direction, the direction normalised",
       "hit, r = bv.localPlayer.getRaycast(7.5, high, down)", true, 3.0f, 0.5f, 0.6f},
      {"nil for the start keeps the eye", "hit, r = bv.localPlayer.getRaycast(7.5, nil, down)", false, 0, 0,
       1},
      {"range 0 casts nothing", "hit, r = bv.localPlayer.getRaycast(0)", false, 0, 0, 1},
      {"a zero direction casts nothing", "hit, r = bv.localPlayer.getRaycast(7.5, high, zero)", false, 0, 0,
       1},
      {"a start that is not a number", "hit, r = bv.localPlayer.getRaycast(7.5, nan)", false, 0, 0, 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.szName);
    // hit and r are assigned without local, so they stay as globals for the asserts that follow
    // and for result().
    ASSERT_EQ(run(row.szCode), "");
    ASSERT_EQ(run(std::string("assert(hit == ") + (row.bHit ? "true" : "false") + " and r.valid == hit)"),
              "");
    const ScriptApi::ScriptRaycastResult r = result();
    // Checked for misses as well: a ray that met nothing and one that was never cast both report a
    // fraction of 1.
    EXPECT_NEAR(r.fraction, row.fFraction, 0.01f);
    if (row.bHit) {
      EXPECT_EQ(run("assert(r.type == 'body' and r:getBody() ~= nil and r:getShape() == nil and "
                    "r:getCharacter() == nil and r:getJoint() == nil and r:getHarvestable() == nil)"),
                "");
      EXPECT_NEAR(r.pointWorld.y, row.fY, 0.05f);
      EXPECT_NEAR(r.pointWorld.z, row.fZ, 0.05f);
    } else {
      // select(2, ...) skips the first value of getLiftData and looks at the second; a value that
      // is not returned at all also compares equal to nil.
      EXPECT_EQ(run("assert(r:getBody() == nil and select(2, r:getLiftData()) == nil)"), "");
    }
  }
  // Nothing is cast without a character: no hit.
  m_players.getPlayer(kPlayer)->m_iCharacterId = -1;
  // The local player itself still exists, so the call answers with a miss and raises no error.
  EXPECT_EQ(run("hit, r = bv.localPlayer.getRaycast(7.5) assert(not hit and not r.valid)"), "");
  EXPECT_EQ(result().fraction, 1.0f);
}

TEST_F(LocalPlayerScriptTest, AResultIsAReadOnlyCopyThatOutlivesItsBody) {
  ASSERT_EQ(run("hit, r = bv.localPlayer.getRaycast(7.5) assert(r:getBody() ~= nil)"), "");
  const ScriptApi::ScriptRaycastResult before = result();
  // Takes away the body but not its proxy in the physics scene. The result in r is left alone, so
  // only the lookup in getBody can change its answer.
  m_creations.removeBody(7);
  EXPECT_EQ(run("assert(r:getBody() == nil and r.valid and r.type == 'body')"), "")
      << "the copy names a body gone";
  // Exact equality is right here: no second ray is cast, and the same stored number is read twice.
  EXPECT_EQ(result().pointWorld.y, before.pointWorld.y);
  // Its printed form, as print and the log functions write it.
  const LuaUserdataType* pType = m_pManager->getLuaVM()->getUserdataTypeName(10006);
  ASSERT_NE(pType, nullptr);
  EXPECT_STREQ(pType->name, "RaycastResult");
  // A cast gives a hit point only close to these values, which could print with stray digits.
  // Round numbers that floats hold exactly make the text predictable.
  ScriptApi::ScriptRaycastResult printed = before;
  printed.pointWorld = Vec3(0.0f, 4.5f, 1.5f);
  std::ostringstream out;
  pType->print(&printed, out);
  // rfind with position 0 looks for the text at the very start only, so this is a test for a
  // prefix.
  EXPECT_EQ(out.str().rfind("<RaycastResult>\n- valid = true\n- originWorld < x = 0, y = 0, z = 1.6", 0), 0u)
      << out.str();
  EXPECT_NE(out.str().find("\n- pointWorld < x = 0, y = 4.5, z = 1.5 >\n- pointLocal < x = "),
            std::string::npos)
      << out.str();
  // Matches only the beginning of the fraction, so further digits after 0.6 do not matter.
  EXPECT_NE(out.str().find("\n- type = body\n- fraction = 0.6"), std::string::npos) << out.str();
  struct Row {
    const char* szName;
    const char* szCode;
    const char* szError;
  };
  // The colon call passes r itself as the first argument, so r:getBody(1) counts as 2.
  // r.getBody({}) has the right count of 1 and fails on the type instead. An unknown name is
  // reported as unknown even when it is being set, not as read-only.
  const Row rows[] = {
      {"a member is read-only", "r.valid = false", "Cannot modify member 'valid' in userdata"},
      {"no such member", "local x = r.colour", "Unknown member 'colour' in userdata"},
      {"no such member to set", "r.colour = 1", "Unknown member 'colour' in userdata"},
      {"a method takes only the result", "r:getBody(1)", "Expected 1 arguments (got 2)"},
      {"a method on something else", "r.getBody({})", "RaycastResult expected"},
  };
  // None of these snippets replaces r, so each one works on the result of the first cast.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.szName);
    const std::string sError = run(row.szCode);
    EXPECT_NE(sError.find(row.szError), std::string::npos) << sError;
  }
}

TEST_F(LocalPlayerScriptTest, TheChecksComeFirst) {
  struct Row {
    const char* szName;
    const char* szCode;
    bool bServerCallback, bPlayer;
    const char* szError;
  };
  // The order of the rows matters. The first one with bPlayer false destroys the local player and
  // nothing brings it back, so those rows must stay at the end. The row with 'far' shows the order
  // of the checks: the player is already gone, yet the error is about the argument.
  const Row rows[] = {
      {"from a server callback", "bv.localPlayer.getRaycast(7.5)", true, true,
       "Sandbox violation: calling client function from server callback."},
      {"no range", "bv.localPlayer.getRaycast()", false, true, "Expected at least 1 arguments (got 0)"},
      {"four arguments", "bv.localPlayer.getRaycast(1, nil, nil, nil)", false, true,
       "Expected at most 3 arguments (got 4)"},
      {"a range that is not finite", "bv.localPlayer.getRaycast(math.huge)", false, true,
       "finite number expected"},
      {"a start that is no vector", "bv.localPlayer.getRaycast(7.5, 3)", false, true, "Vec3 expected"},
      {"the range before the player", "bv.localPlayer.getRaycast('far')", false, false, "number expected"},
      {"no local player", "bv.localPlayer.getRaycast(7.5)", false, false, "Local player doesn't exist"},
      {"no local player for its id", "bv.localPlayer.getId()", false, false, "Local player doesn't exist"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.szName);
    if (!row.bPlayer) m_pPlayer.reset();
    const std::string sError = run(row.szCode, row.bServerCallback);
    // Searches for the text within the message, since Lua errors can carry a position or argument
    // number around it.
    EXPECT_NE(sError.find(row.szError), std::string::npos) << sError;
  }
}

TEST_F(LocalPlayerScriptTest, ThePlayerAndItsView) {
  // Yaw and pitch of 0 look along +y, which makes +x the right and +z the up direction.
  m_pPlayer->setView(0.0f, 0.0f);
  ASSERT_EQ(run("r, u = bv.localPlayer.getRight(), bv.localPlayer.getUp()"), "");
  for (const auto& [szName, expected] : {std::pair{"r", Vec3(1, 0, 0)}, std::pair{"u", Vec3(0, 0, 1)}}) {
    lua_getglobal(L, szName);
    const Vec3 value = ScriptApi::checkVec3(L, -1);
    lua_pop(L, 1);
    EXPECT_NEAR(glm::distance(value, expected), 0.0f, 1e-5f) << szName;
  }
  EXPECT_EQ(run("assert(bv.localPlayer.getId() == 3 and bv.localPlayer.getPlayer() ~= nil and "
                "bv.localPlayer.getSelectedHotbarSlot() == 0)"),
            "");
  const Uuid item = Uuid::fromString("a6c6ce30-dd47-4587-b475-085d55c6a3b4");
  m_pPlayer->setHotbarItem(2, item);
  // Slots count from 0, as the selected slot read above shows, so index 2 is the third one. The
  // active item is whatever the selected slot holds.
  m_pPlayer->selectHotbarSlot(2);
  ASSERT_EQ(run("active = bv.localPlayer.getActiveItem()"), "");
  lua_getglobal(L, "active");
  const Uuid* pActive = static_cast<const Uuid*>(luaL_testudata(L, -1, "Uuid"));
  ASSERT_NE(pActive, nullptr);
  EXPECT_EQ(*pActive, item);
  lua_pop(L, 1);
  // The position and the start of a ray differ by the height of the eye: the player stands at z =
  // 0 and looks out from z = 1.6.
  ASSERT_EQ(run("p, d, s = bv.localPlayer.getPosition(), bv.localPlayer.getDirection(), "
                "bv.localPlayer.getRaycastStart()"),
            "");
  for (const auto& [szName, expected] :
       {std::pair{"p", Vec3(0.0f)}, std::pair{"d", Vec3(0, 1, 0)}, std::pair{"s", Vec3(0, 0, 1.6f)}}) {
    lua_getglobal(L, szName);
    const Vec3 value = ScriptApi::checkVec3(L, -1);
    lua_pop(L, 1);
    EXPECT_NEAR(glm::distance(value, expected), 0.0f, 1e-5f) << szName;
  }
}

TEST_F(LocalPlayerScriptTest, SetDirectionTurnsTheCharacterAndTheView) {
  const float fPi = 3.14159265f;
  struct Row {
    const char* szName;
    Vec3 direction;
    float fYaw, fPitch;
  };
  // Yaw is 0 along +y and grows anticlockwise seen from above, hence -pi/2 for +x. For (0, -2, -2)
  // the horizontal part points along -y, a yaw of pi, and falls as much as it goes forward, a
  // pitch of -pi/4.
  const Row rows[] = {
      {"along +x", Vec3(1, 0, 0), -fPi / 2, 0.0f},
      {"straight up: the horizontal falls back to +y", Vec3(0, 0, 1), 0.0f, fPi / 2},
      {"no length: +y", Vec3(0.0f), 0.0f, 0.0f},
      {"down and back, not normalised", Vec3(0, -2, -2), fPi, -fPi / 4},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.szName);
    // Starts each row from a view that is neither yaw 0 nor pitch 0; otherwise the rows that
    // expect 0 would pass even if setDirection did nothing.
    m_pPlayer->setView(0.3f, 0.2f);
    setVec3("v", row.direction);
    ASSERT_EQ(run("bv.localPlayer.setDirection(v)"), "");
    // remainder compares the angles modulo a full turn, so -pi counts as equal to pi. Pitch stays
    // within a quarter turn up or down and needs no such wrapping.
    EXPECT_NEAR(std::remainder(m_pCharacter->m_fYaw - row.fYaw, 2 * fPi), 0.0f, 1e-5f);
    // The smoothed angles must jump along with the real ones at once, with no frame run in
    // between.
    EXPECT_NEAR(std::remainder(m_pCharacter->m_fSmoothYaw - row.fYaw, 2 * fPi), 0.0f, 1e-5f);
    EXPECT_NEAR(m_pCharacter->m_fPitch, row.fPitch, 1e-5f);
    EXPECT_NEAR(m_pCharacter->m_fSmoothPitch, row.fPitch, 1e-5f);
    EXPECT_NEAR(std::remainder(m_pPlayer->getYaw() - row.fYaw, 2 * fPi), 0.0f, 1e-5f) << "the view follows";
  }
  // Without a character nothing turns.
  m_players.getPlayer(kPlayer)->m_iCharacterId = -1;
  m_pPlayer->setView(0.3f, 0.2f);
  setVec3("v", Vec3(1, 0, 0));
  ASSERT_EQ(run("bv.localPlayer.setDirection(v)"), "");
  EXPECT_FLOAT_EQ(m_pPlayer->getYaw(), 0.3f);
  // The character link is still cut here, so the type of the argument is checked even when there
  // is nothing to turn.
  EXPECT_NE(run("bv.localPlayer.setDirection(1)").find("Vec3 expected"), std::string::npos);
}

TEST_F(LocalPlayerScriptTest, LockedControlsSwallowPressesAndTellTheScriptOfCancel) {
  KeyBindings bindings(std::string("/nonexistent/keybinds.json"));
  bindings.setDefaults();
  std::shared_ptr<Player> pPlayer = m_players.getPlayer(kPlayer);
  pPlayer->m_iScriptRef = m_iRef;
  // Marks client_onCancel as a callback the player's class has. Searching by name keeps the test
  // independent of the order in kCallbacks.
  for (size_t i = 0; i < PlayerScriptClass::kCallbacks.size(); ++i)
    if (std::string(PlayerScriptClass::kCallbacks[i]) == "client_onCancel")
      pPlayer->m_scriptClass.arrHas[i] = 1;
  // The fill level of the script manager's write buffer serves as the sign of a queued callback:
  // it grows when one is added.
  const auto queued = [&] { return m_pManager->getWriteBuffer().m_uUsed; };

  InputEvent escape;
  escape.eKind = InputEventKind::Key;
  escape.key = KeyEventData{0, VirtualKey::Escape, ScanCode::Escape, 27, 0};
  InputEvent slot;
  slot.eKind = InputEventKind::Key;
  slot.key = KeyEventData{0, '3', 0x04, '3', 0};
  InputEvent move;
  move.eKind = InputEventKind::MouseMove;
  move.move.iDx = 100;

  ASSERT_EQ(run("bv.localPlayer.setLockedControls(true)"), "");
  EXPECT_TRUE(m_pPlayer->areControlsLocked());
  const uint64_t uBefore = queued();
  // The key handler returns true both for a key it swallows and for one it acts on, so only the
  // selected slot tells the two apart. A locked mouse move returns false.
  EXPECT_TRUE(m_pPlayer->onKeyPressed(slot));
  EXPECT_EQ(m_pPlayer->getSelectedSlot(), 0) << "swallowed";
  EXPECT_FALSE(m_pPlayer->onMouseMoved(move));
  EXPECT_FLOAT_EQ(m_pPlayer->getYaw(), 0.0f);
  EXPECT_TRUE(m_pPlayer->onKeyPressed(escape));
  m_pPlayer->logicUpdate(0.025f);
  EXPECT_GT(queued(), uBefore) << "client_onCancel queued";
  const uint64_t uAfterCancel = queued();
  // A second update without a new press must add nothing, or the script would be told of one
  // Cancel on every tick.
  m_pPlayer->logicUpdate(0.025f);
  EXPECT_EQ(queued(), uAfterCancel) << "once per press";

  // The move of 100 made under the lock must not be kept; otherwise the sum further down would be
  // 300 instead of 200.
  EXPECT_EQ(run("local x, y = bv.localPlayer.getMouseDelta() assert(x == 0 and y == 0)"), "")
      << "a locked mouse records nothing";

  ASSERT_EQ(run("bv.localPlayer.setLockedControls(nil)"), "");
  EXPECT_FALSE(m_pPlayer->areControlsLocked());
  EXPECT_TRUE(m_pPlayer->onKeyPressed(slot));
  EXPECT_EQ(m_pPlayer->getSelectedSlot(), 2);
  EXPECT_TRUE(m_pPlayer->onMouseMoved(move));
  EXPECT_NE(m_pPlayer->getYaw(), 0.0f);
  // The same event is sent again with a vertical part. Two moves of 100 give x = 200, and only the
  // second adds to y, giving -7.
  move.move.iDy = -7;
  EXPECT_TRUE(m_pPlayer->onMouseMoved(move));
  EXPECT_EQ(run("local x, y = bv.localPlayer.getMouseDelta() assert(x == 200 and y == -7)"), "")
      << "the frame's moves add up";
  // The end of the frame clears the sum, so a script reads only the moves of the current frame.
  m_pPlayer->postTick(1);
  EXPECT_EQ(run("local x, y = bv.localPlayer.getMouseDelta() assert(x == 0 and y == 0)"), "")
      << "until the frame ends";
  m_pPlayer->onKeyPressed(escape);
  m_pPlayer->logicUpdate(0.025f);
  EXPECT_EQ(queued(), uAfterCancel) << "Cancel is the script's only while the controls are locked";
}

TEST_F(LocalPlayerScriptTest, TheAimSensitivityIsTheMouseSpeedSetting) {
  // Has to run before the GameSettings below is built, as it checks the value used when there is
  // none. Both 0.5 and 0.75 are exact in binary, so the script can compare with ==.
  ASSERT_EQ(run("assert(bv.localPlayer.getAimSensitivity() == 0.5)"), "") << "no settings";
  GameSettings settings;
  settings.setFloat("MouseSpeed", 0.75f);
  m_pPlayer.reset();
  EXPECT_EQ(run("assert(bv.localPlayer.getAimSensitivity() == 0.75)"), "") << "no local player needed";
}

// A client script hides the interface through bv.gui.hideGui: the GUI manager takes the request
// over at its next tick; nil hides nothing; the count and the side are checked.
TEST_F(LocalPlayerScriptTest, AScriptHidesTheInterfaceFromTheNextGuiTick) {
  InGameGuiManager guis;
  struct Row {
    const char* szName;
    const char* szCode;
    bool bServerCallback;
    const char* szError;
    bool bHidden;
  };
  // Each row builds on the state the one before it left. Hiding comes right before nil, so that
  // nil has something to undo. The two failing rows start from a shown interface, and the server
  // row asks for true, so a request that slipped through would show.
  const Row rows[] = {
      {"hide", "bv.gui.hideGui(true)", false, "", true},
      {"show", "bv.gui.hideGui(false)", false, "", false},
      {"hide again", "bv.gui.hideGui(true)", false, "", true},
      {"nil shows", "bv.gui.hideGui(nil)", false, "", false},
      {"no argument", "bv.gui.hideGui()", false, "Expected 1 arguments (got 0)", false},
      {"from a server callback", "bv.gui.hideGui(true)", true,
       "Sandbox violation: calling client function from server callback.", false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.szName);
    const bool bBefore = guis.isHiddenByScript();
    const std::string sError = run(row.szCode, row.bServerCallback);
    // An empty szError marks a call that must succeed; comparing with find would accept any
    // message, because an empty text is found everywhere.
    if (*row.szError == 0) {
      EXPECT_EQ(sError, "");
    } else {
      EXPECT_NE(sError.find(row.szError), std::string::npos) << sError;
    }
    // The call only leaves a request behind. The manager's state must not move until its own tick
    // picks that up.
    EXPECT_EQ(guis.isHiddenByScript(), bBefore) << "not before the tick";
    guis.tick(0.0f);
    EXPECT_EQ(guis.isHiddenByScript(), row.bHidden);
  }
}

// bv.camera: what a script sets reaches the camera rig, clamped as it says, and what it reads is
// the rig's; the checks and the client-only rule come first.
TEST_F(LocalPlayerScriptTest, TheCameraNamespaceSetsAndReadsTheRig) {
  // Stays in scope to the end of the test, because the default field of view is read once more
  // after the local player is gone. An option value of 3 reads back as 60.
  GameSettings settings;
  settings.setInt("FOV", 3);
  struct Row {
    const char* szName;
    const char* szCode;
    const char* szCheck; // a Lua expression that must hold afterwards
  };
  // Rows with empty code only check what is already there. 257 is 256 + 1, so its low byte leaves
  // state 1. Pull-back levels are held to 0 through 10, turning -3 into 0 and 42 into 10, and 2.7
  // loses its fraction and becomes 2.
  const Row rows[] = {
      {"the states table", "", "bv.camera.state.default == 1 and bv.camera.state.gyroSeatTP == 6"},
      {"pull-back levels are clamped", "bv.camera.setCameraPullback(-3, 42)",
       "select(1, bv.camera.getCameraPullback()) == 0 and select(2, bv.camera.getCameraPullback()) == 10"},
      {"pull-back levels are truncated", "bv.camera.setCameraPullback(2.7, 3)",
       "select(1, bv.camera.getCameraPullback()) == 2 and select(2, bv.camera.getCameraPullback()) == 3"},
      {"the state keeps its low byte", "bv.camera.setCameraState(257)", "bv.camera.getCameraState() == 1"},
      {"the default field of view follows the option", "", "bv.camera.getDefaultFov() == 60"},
      {"a sweep through nothing is free", "", "bv.camera.cameraSphereCast(0.2, sm_zero, sm_up) == 1"},
  };
  // Not the origin, in spite of the name: it lies at z = 100, far above the blocks, so a sweep
  // upwards from it meets nothing and answers 1. The vector of length zero is sm_nothing.
  setVec3("sm_zero", Vec3(0.0f, 0.0f, 100.0f));
  setVec3("sm_nothing", Vec3(0.0f));
  setVec3("sm_up", Vec3(0.0f, 0.0f, 1.0f));
  for (const Row& row : rows) {
    SCOPED_TRACE(row.szName);
    EXPECT_EQ(run(std::string(row.szCode) + "\nassert(" + row.szCheck + ")"), "");
  }
  // Looking along +y with +z up is no rotation at all.
  EXPECT_EQ(run("rot = bv.camera.getRotation()"), "");
  lua_getglobal(L, "rot");
  const void* pRotation = luaL_testudata(L, -1, "Quat");
  ASSERT_NE(pRotation, nullptr);
  // A quaternion and its negative stand for the same rotation, so w may be 1 or -1 when there is
  // no turn.
  EXPECT_NEAR(std::fabs(static_cast<const Quat*>(pRotation)->w), 1.0f, 1e-5f);
  lua_pop(L, 1);
  // The shake is clamped to [0, 1].
  const std::pair<const char*, float> shakes[] = {
      {"bv.camera.setShake(-1)", 0.0f}, {"bv.camera.setShake(2)", 1.0f}, {"bv.camera.setShake(0.5)", 0.5f}};
  for (const auto& [szCode, fExpected] : shakes) {
    EXPECT_EQ(run(szCode), "");
    // Reads the rig directly instead of asking through a script, so that a setter and getter wrong
    // in the same way cannot hide each other.
    EXPECT_FLOAT_EQ(m_pPlayer->getCamera().getShake(), fExpected) << szCode;
  }
  // Set values reach the rig.
  EXPECT_EQ(run("bv.camera.setShake(0.25) bv.camera.setFov(70) bv.camera.setCameraState(3)"), "");
  EXPECT_FLOAT_EQ(m_pPlayer->getCamera().getShake(), 0.25f);
  EXPECT_FLOAT_EQ(m_pPlayer->getCamera().getScriptFieldOfView(), 70.0f);
  EXPECT_EQ(m_pPlayer->getCamera().getState(), 3);
  setVec3("straightUp", Vec3(0.0f, 0.0f, 1.0f));
  EXPECT_EQ(run("bv.camera.setDirection(straightUp)"), "");
  // Turning +y, the direction of an unrotated view, by the script's rotation gives where the
  // camera looks. The z part alone is enough to check, as a unit vector with z = 1 has nothing
  // left for x and y.
  const Vec3 forward = m_pPlayer->getCamera().getScriptRotation() * Vec3(0.0f, 1.0f, 0.0f);
  EXPECT_NEAR(forward.z, 1.0f, 1e-5f);

  // Rows without a player come last here too, since the reset is not undone. Unlike setDirection
  // on the local player, which falls back to +y, the camera's version refuses a vector of length
  // zero.
  struct Error {
    const char* szName;
    const char* szCode;
    bool bServerCallback, bPlayer;
    const char* szError;
  } const errors[] = {
      {"from a server callback", "bv.camera.getPosition()", true, true,
       "Sandbox violation: calling client function from server callback."},
      {"a zero direction", "bv.camera.setDirection(sm_nothing)", false, true,
       "Vector must not be of length zero"},
      {"a sweep with two arguments", "bv.camera.cameraSphereCast(1, sm_zero)", false, true,
       "Expected 3 arguments (got 2)"},
      {"a shake that is not finite", "bv.camera.setShake(math.huge)", false, true, "finite number expected"},
      {"a state that is no number", "bv.camera.setCameraState('x')", false, true, "integer expected"},
      {"a position that is no vector", "bv.camera.setPosition(3)", false, true, "Vec3 expected"},
      {"no local player", "bv.camera.getFov()", false, false, "Local player doesn't exist"},
      {"the shake's argument before the player", "bv.camera.setShake('x')", false, false, "number expected"},
  };
  for (const Error& row : errors) {
    SCOPED_TRACE(row.szName);
    if (!row.bPlayer) m_pPlayer.reset();
    const std::string sError = run(row.szCode, row.bServerCallback);
    EXPECT_NE(sError.find(row.szError), std::string::npos) << sError;
  }
  // Without a local player the default field of view still answers.
  EXPECT_EQ(run("assert(bv.camera.getDefaultFov() == 60)"), "");
}

} // namespace

} // namespace local_player_script_test
