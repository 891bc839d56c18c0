// The Character handle as a world script calls it: its members, its queries of size, owner, world,
// colour and movement states, the host's changes (colour, states, position) and the client's
// refusal of them, and the errors of other kinds and of characters that are gone; a client
// script's animation, glow, weight, renderable and bone calls on the character drawn here.
#include "support/NetworkFakes.h"
#include "support/ScriptManagerFixture.h"

#include "Resources/ResourceManager.h"
#include "Resources/Skeleton.h"
#include "Resources/SkeletonResource.h"
#include "character/AnimatedCharacter.h"
#include "character/AnimatedMesh.h"
#include "character/AnimationComponents.h"
#include "character/Character.h"
#include "character/CharacterManager.h"
#include "character/ThirdPersonAnimation.h"
#include "core/io/DirectoryManager.h"
#include "script/ScriptApiMembers.h"
#include "script/ScriptApiPush.h"
#include "scriptapi/ScriptApiValues.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <lua.hpp>

#include <cstdlib>
#include <string>

namespace character_handle_script_test {

namespace {

// Puts object 40 in world 6, the world SetUp gives character 21; another object keeps the default
// passed in. The World script created for object 40 therefore shares a world with the character it
// asks about.
uint16_t worldOfObject(int32_t iObjectId, uint16_t uDefault) { return iObjectId == 40 ? 6 : uDefault; }

// Fixture that runs small Lua chunks inside a world script against two handles: bv.c names
// character 21, which exists, and bv.gone names id 99, which is never added to the manager. Tests
// set C++ fields and read them from Lua, or call from Lua and check the C++ object afterwards.
class CharacterHandleScriptTest : public ScriptManagerTest {
protected:
  // The namespaces and the World override are in place before start(), and the script instance
  // exists before the handles are put into its Lua state. The field values set here are the ones
  // the rows of the tests expect, so changing one means changing those rows too.
  void SetUp() override {
    ScriptManagerTest::SetUp();
    ScriptApi::installCommonNamespaces();
    m_mapTypeOverrides[LuaScriptClassId::World] = {LuaScriptClassId::World, FakeObjects::setup,
                                                   FakeObjects::getRef, worldOfObject,
                                                   LuaClassCallbacks::getTable(LuaScriptClassId::World)};
    start(true);
    m_iRef = createChunkRunner(LuaScriptClassId::World, 40);
    ASSERT_GT(m_iRef, 0) << m_log.all();
    // The fixture keeps its own shared pointer beside the one it gives the manager. Tests can thus
    // inspect the object directly, but removing it from the manager alone does not destroy it.
    m_pCharacter = std::make_shared<Character>(21);
    m_pCharacter->m_uWorldId = 6;
    // With owner 9 and the flag false, getUnit() answers Unit 9, while getPlayer() answers nil and
    // isPlayer() false.
    m_pCharacter->setOwner(9, false); // a unit's
    m_pCharacter->m_velocity = Vec3(1, 2, 3);
    // Stored pointing down, yet getSurfaceNormal().z is expected to be 1: the script sees the
    // vector with its sign turned round.
    m_pCharacter->m_surfaceNormal = Vec3(0, 0, -1);
    m_pCharacter->m_uidCharacterType = Uuid::fromString("7d3f0c4e-2a51-4b8e-9f06-1c2d3e4f5a6b");
    m_characters.addCharacter(m_pCharacter);
    // With bv on the stack, each pushed handle lies above it at -1, so bv is at -2 when
    // lua_setfield stores the handle and pops it. The last lua_pop takes bv itself off and leaves
    // the stack as it was.
    lua_getglobal(L, "bv");
    ScriptApi::pushCharacter(L, 21);
    lua_setfield(L, -2, "c");
    // A handle can be pushed for an id that has no character. It still answers getId() with 99;
    // calls that need the character raise "Character does not exist".
    ScriptApi::pushCharacter(L, 99);
    lua_setfield(L, -2, "gone");
    lua_pop(L, 1);
  }
  // The registration list is global and outlives the fixture, so it is cleared once the base has
  // finished, and a later test does not start with these namespaces.
  void TearDown() override {
    ScriptManagerTest::TearDown();
    LuaVM::setGlobalRegistrationList(nullptr);
  }
  // Runs a chunk with c bound afresh to bv.c and gives its result as text: a number or boolean in
  // its printed form, "nil" when nothing is returned, or the error message if the chunk raises.
  // bServer picks a server callback (the default) or a client callback.
  std::string call(const std::string& sChunk, bool bServer = true) {
    return runChunk(m_iRef, "local c = bv.c " + sChunk, bServer);
  }

  // The role stays Host for the whole test, also for rows run as a client: what changes there is
  // the side of the callback. Being declared first, it is set before the managers below are built
  // and ends after they are destroyed.
  ScopedRole m_host{ScopedRole::Host, 1};
  // Nothing here passes this manager to the script API, yet the handles carry just an id that is
  // looked up in it, so it has to exist for as long as chunks run.
  CharacterManager m_characters;
  std::shared_ptr<Character> m_pCharacter;
  int32_t m_iRef = -1;
};

// The rows run in order on one character and their changes last. The calls refused later, a
// client's green colour and setDowned(false), must leave the earlier red colour and downed state
// standing, which the checks after the loop confirm.
TEST_F(CharacterHandleScriptTest, MembersQueriesAndTheHostsChanges) {
  // Argument counts in the errors include the handle itself: c:getVelocity(1) passes c and 1,
  // hence "Expected 1 arguments (got 2)". The numbers come from SetUp, for example velocity (1, 2,
  // 3) gives z = 3 and y = 2.
  const struct {
    const char* szChunk;
    bool bServer;
    const char* szResult; // the result, or a part of the error after "error: "
  } rows[] = {
      {"return c.id .. ' ' .. c:getId()", false, "21 21"},
      {"return c.velocity.z .. ' ' .. c:getVelocity().y", false, "3 2"},
      {"return c:getSurfaceNormal().z", false, "1"},
      {"return c:getMass() == c.mass and c:getMass() > 0", false, "true"},
      {"return tostring(c:getCharacterType())", false, "7d3f0c4e-2a51-4b8e-9f06-1c2d3e4f5a6b"},
      {"return type(c:getUnit()) .. ' ' .. c:getUnit():getId()", true, "Unit 9"},
      {"return tostring(c:getPlayer()) .. ' ' .. tostring(c:isPlayer())", false, "nil false"},
      {"return c:getWorld():getId()", false, "6"},
      {"return c == bv.c and c ~= bv.gone", false, "true"},
      {"return c.direction:length() > 0.99", false, "true"},
      {"c.movementSpeedFraction = 0.5 return c:getMovementSpeedFraction()", false, "0.5"},
      {"c:setDowned(true) return tostring(c:isDowned()) .. tostring(c:isSwimming())", true, "truefalse"},
      {"c:setTumbling(true) c:setClimbing(true) return tostring(c:isTumbling()) .. tostring(c:isClimbing())",
       true, "truetrue"},
      {"c.color = bv.color.new(1, 0, 0) return c.color.g .. ' ' .. tostring(c:isDefaultColor())", true,
       "0 false"},
      {"return c:getHeight() > c:getRadius()", false, "true"},
      {"return c:isSprinting()", false, "false"},
      {"c.color = bv.color.new(0, 1, 0)", false,
       "error: Sandbox violation: calling server function from client callback."},
      {"c:setDowned(false)", false,
       "error: Sandbox violation: calling server function from client callback."},
      {"c.velocity = bv.vec3.zero()", true, "error: Cannot modify member 'velocity' in userdata"},
      {"return c.nothing", true, "error: Unknown member 'nothing' in userdata"},
      {"return bv.gone:getWorldPosition()", true, "error: Character does not exist"},
      {"return bv.gone:getId()", true, "99"},
      {"return c.getWorldPosition(bv.vec3.zero())", true, "error: Character expected, got userdata"},
      {"return c:getVelocity(1)", true, "error: Expected 1 arguments (got 2)"},
      {"return c:setMovementSpeedFraction(1/0)", true, "error: finite number expected, got inf"},
      {"return c:setColor(1)", true, "error: Color expected, got number"},
  };
  for (const auto& row : rows) {
    const std::string sResult = call(row.szChunk, row.bServer);
    const std::string sExpected = row.szResult;
    // An expected error is searched for inside the message, after cutting off the 7 characters of
    // "error: ", because the message may carry more text around it. A plain result has to match in
    // full.
    if (sExpected.rfind("error: ", 0) == 0)
      EXPECT_NE(sResult.find(sExpected.substr(7)), std::string::npos) << row.szChunk << " gave " << sResult;
    else
      EXPECT_EQ(sResult, sExpected) << row.szChunk;
  }
  EXPECT_TRUE(m_pCharacter->isDowned());
  EXPECT_TRUE(m_pCharacter->isTumbling());
  // Red comes from the host's assignment; bv.color.new(1, 0, 0) left out alpha, which became 1.
  EXPECT_EQ(m_pCharacter->m_color, (Color{1, 0, 0, 1}));
  // Set by a client callback, which this member allows, unlike the colour. The later call with
  // 1/0, infinity in Lua, raised and left the 0.5 in place.
  EXPECT_FLOAT_EQ(m_pCharacter->m_fMovementSpeedFraction, 0.5f);
  // The vectors are compared element by element, so the order of the member names counts as well
  // as the names.
  EXPECT_EQ(
      ScriptApi::memberNames("Character"),
      (std::vector<std::string>{"id", "worldPosition", "velocity", "direction", "smoothDirection", "color",
                                "mass", "movementSpeedFraction", "publicData", "clientPublicData"}));
}

// The tumble, ground, stance, swim and view reads give what the character holds, on either side;
// each raises with an argument too many, a value that is no character or a character gone.
TEST_F(CharacterHandleScriptTest, TumbleGroundStanceAndViewReads) {
  // The state is written straight into the fields, without a physics step, so each read can be
  // compared with an exact value.
  m_pCharacter->m_bOnGround = true;
  m_pCharacter->m_tumbleExtent = Vec3(0.5f, 0.25f, 1.5f);
  m_pCharacter->m_tumble.position = Vec3(4, 5, 6);
  m_pCharacter->m_tumble.linearVelocity = Vec3(0, -2, 0);
  // The first argument of Quat is w, so this is w = 0 and z = 1, which the script reads back in
  // the order x, y, z, w as "0 0 1 0".
  m_pCharacter->m_tumble.rotation = Quat(0.0f, 0.0f, 0.0f, 1.0f); // a half turn about z
  // The sine and cosine of this float are not exact, so the chunk rounds to three decimals. A
  // residue such as -0.00000004 becomes floor(0.49996) / 1000 = 0, and -1 becomes floor(-999.5) /
  // 1000 = -1, which prints as "-1 0 0".
  m_pCharacter->m_fSmoothYaw = 1.5707964f;                        // a quarter turn: looking along -x
  // Whether the character can swim depends on its movement settings, so the expected text is taken
  // from them and not written as a constant.
  const std::string sCanSwim = m_pCharacter->getMovementSettings().canSwim ? "true" : "false";
  const struct {
    const char* szChunk;
    // A std::string and not a C string as in the other tables, since one row holds the computed
    // sCanSwim.
    std::string sResult; // the result, or a part of the error after "error: "
  } rows[] = {
      {"return tostring(c:isOnGround())", "true"},
      {"return tostring(c:isCrouching())", "false"},
      {"return tostring(c:getCanSwim())", sCanSwim},
      {"local e = c:getTumblingExtent() return e.x .. ' ' .. e.y .. ' ' .. e.z", "0.5 0.25 1.5"},
      {"local p = c:getTumblingWorldPosition() return p.x .. ' ' .. p.y .. ' ' .. p.z", "4 5 6"},
      {"local v = c:getTumblingLinearVelocity() return v.x .. ' ' .. v.y .. ' ' .. v.z", "0 -2 0"},
      {"local q = c:getTumblingWorldRotation() return q.x .. ' ' .. q.y .. ' ' .. q.z .. ' ' .. q.w",
       "0 0 1 0"},
      {R"(local function r(x) return math.floor(x * 1000 + 0.5) / 1000 end
          local d = c:getSmoothViewDirection() return r(d.x) .. ' ' .. r(d.y) .. ' ' .. r(d.z))",
       "-1 0 0"},
      {"return c:getCurrentMovementSpeed() >= 0", "true"},
      {"return c:isOnGround(1)", "error: Expected 1 arguments (got 2)"},
      {"return c:getTumblingExtent(true)", "error: Expected 1 arguments (got 2)"},
      {"return c.getCanSwim(bv.vec3.zero())", "error: Character expected, got userdata"},
      {"return c.isCrouching(nil)", "error: Character expected"},
      {"return bv.gone:getTumblingWorldPosition()", "error: Character does not exist"},
      {"return bv.gone:getSmoothViewDirection()", "error: Character does not exist"},
      {"return bv.gone:isOnGround()", "error: Character does not exist"},
  };
  // The whole table is run once per side with the same expectations, because these reads and their
  // errors do not differ between host and client. The rows change nothing, so the second pass
  // starts from the same state.
  for (bool bServer : {true, false})
    for (const auto& row : rows) {
      const std::string sResult = call(row.szChunk, bServer);
      if (row.sResult.rfind("error: ", 0) == 0)
        EXPECT_NE(sResult.find(row.sResult.substr(7)), std::string::npos)
            << row.szChunk << " gave " << sResult;
      else
        EXPECT_EQ(sResult, row.sResult) << row.szChunk << (bServer ? " on the host" : " on a client");
    }
}

// The up direction a client script gives (normalised; a zero vector is straight up), how far the
// character's movement is heard by its input, the public data tables of each side and the preload
// of renderables, with their refusals.
TEST_F(CharacterHandleScriptTest, UpDirectionNoiseRadiusPublicDataAndPreloads) {
  // Bits of the character's input flags. By the rows, moving is heard at 6 and sprinting at 9,
  // even with the sprint bit alone. Crouching takes precedence over sprinting: all three bits
  // together give 2, and crouching without moving gives 0.
  constexpr uint8_t kMove = 0x04, kSprint = 0x08, kCrouch = 0x02;
  // The input is set anew for each row, but the public data persists from row to row. The rows
  // expecting nil must therefore stay ahead of those that store a table; a second setPublicData
  // replaces the first, so a is 6 and not 5.
  const struct {
    uint8_t uInput;
    const char* szChunk;
    bool bServer;
    const char* szResult; // the result, or a part of the error after "error: "
  } rows[] = {
      {0, "c:setUpDirection(bv.vec3.new(0, 3, 4)) return 'up'", false, "up"},
      {0, "c:setUpDirection(bv.vec3.new(0, 3, 4))", true, "error: Sandbox violation"},
      {0, "return c:getCurrentMovementNoiseRadius()", false, "0"},
      {kMove, "return c:getCurrentMovementNoiseRadius()", true, "6"},
      {kMove | kSprint, "return c:getCurrentMovementNoiseRadius()", false, "9"},
      {kSprint, "return c:getCurrentMovementNoiseRadius()", false, "9"},
      {kCrouch, "return c:getCurrentMovementNoiseRadius()", false, "0"},
      {kCrouch | kMove | kSprint, "return c:getCurrentMovementNoiseRadius()", false, "2"},
      {0, "return tostring(c:getPublicData())", true, "nil"},
      {0, "c:setPublicData({ a = 5 }) c:setPublicData({ a = 6 }) return c:getPublicData().a", true, "6"},
      {0, "return tostring(c:getClientPublicData())", false, "nil"},
      {0, "c:setClientPublicData({ b = 7 }) return c:getClientPublicData().b", false, "7"},
      // The same tables through the members.
      {0, "c.publicData = { a = 8 } return c.publicData.a .. c:getPublicData().a", true, "88"},
      {0, "c.clientPublicData = { b = 9 } return c.clientPublicData.b", false, "9"},
      {0, "return c.clientPublicData", true, "error: Sandbox violation"},
      {0, "c:setPublicData(5)", true, "error: table expected"},
      {0, "c:setPublicData({})", false, "error: Sandbox violation"},
      {0, "c:getClientPublicData()", true, "error: Sandbox violation"},
      {0, "bv.character.preloadRenderables({ '/etc/passwd' })", false, "error: "},
      {0, "bv.character.preloadRenderables('x')", false, "error: table expected"},
      {0, "bv.character.preloadRenderables({})", true, "error: Sandbox violation"},
      {0, "return bv.gone:getCurrentMovementNoiseRadius()", true, "error: Character does not exist"},
  };
  for (const auto& row : rows) {
    // Written for each row, also when it is 0, so that no row inherits the movement bits of the
    // one before.
    m_pCharacter->m_input.uFlags = row.uInput;
    const std::string sResult = call(row.szChunk, row.bServer);
    const std::string sExpected = row.szResult;
    if (sExpected.rfind("error: ", 0) == 0)
      EXPECT_NE(sResult.find(sExpected.substr(7)), std::string::npos) << row.szChunk << " gave " << sResult;
    else
      EXPECT_EQ(sResult, sExpected) << row.szChunk;
  }
  // The vector (0, 3, 4) has length 5, so normalising gives y = 3 / 5 = 0.6 and z = 4 / 5 = 0.8.
  // The host's refused call did not change it.
  EXPECT_NEAR(m_pCharacter->m_upDirection.y, 0.6f, 1e-6f);
  EXPECT_NEAR(m_pCharacter->m_upDirection.z, 0.8f, 1e-6f);
  // A zero vector has no length to divide by, so this case has a fixed answer, which can be
  // compared exactly.
  EXPECT_EQ(call("c:setUpDirection(bv.vec3.zero()) return 'up'", false), "up");
  EXPECT_EQ(m_pCharacter->m_upDirection, Vec3(0.0f, 0.0f, 1.0f));
  // luaL_ref style references to a stored table are positive, while the "no reference" values are
  // negative; each side's table has its own reference.
  EXPECT_GT(m_pCharacter->m_iPublicDataScriptRef, 0);
  EXPECT_GT(m_pCharacter->m_iClientPublicDataScriptRef, 0);
}

// The character holds its two tables by registry reference, and the script manager lets them go in
// its updates. Both halves are checked: updates leave a live character's tables alone, and release
// them once the character is destroyed.
TEST_F(CharacterHandleScriptTest, AGoneCharacterLetsItsPublicDataTablesGo) {
  ASSERT_EQ(call("c:setPublicData({ a = 5 }) return 'set'"), "set");
  ASSERT_EQ(call("c:setClientPublicData({ b = 7 }) return 'set'", false), "set");
  // Copied while the character lives, since the fields cannot be read any more after it is
  // destroyed.
  const int32_t arrRefs[] = {m_pCharacter->m_iPublicDataScriptRef,
                             m_pCharacter->m_iClientPublicDataScriptRef};
  // Counts how many of the two registry slots still hold a table. A slot that was released holds
  // something other than a table, so lua_istable tells the two apart; each value is popped again
  // to keep the stack level.
  auto tablesHeld = [&] {
    int iHeld = 0;
    for (const int32_t iRef : arrRefs) {
      lua_rawgeti(L, LUA_REGISTRYINDEX, iRef);
      iHeld += lua_istable(L, -1) ? 1 : 0;
      lua_pop(L, 1);
    }
    return iHeld;
  };
  // The script manager's updates release what was handed to it, two updates later at most.
  m_pManager->update();
  m_pManager->update();
  EXPECT_EQ(tablesHeld(), 2) << "a live character keeps its tables";
  // Destroyed, it is still found (and its tables read) until the manager drops it.
  m_characters.removeCharacter(21);
  EXPECT_EQ(call("return c:getPublicData().a"), "5");
  // Both steps are needed: the manager drops its pointer and the fixture drops its own. While
  // either remained, the character would live on and its tables would stay held.
  m_characters.removeAll();
  m_pCharacter.reset();
  m_pManager->update();
  // The second update matters, as a release may take up to two of them to reach the registry.
  m_pManager->update();
  EXPECT_EQ(tablesHeld(), 0);
}

// The revision marks a change of the character. Setting a state to the value it already has must
// leave it alone, or repeated calls from a script would each count as a change.
TEST_F(CharacterHandleScriptTest, AStateSetTwiceMarksTheCharacterChangedOnce) {
  const int32_t iRevision = m_pCharacter->getRevision();
  EXPECT_EQ(call("c:setDowned(true) return 'set'"), "set");
  const int32_t iAfterFirst = m_pCharacter->getRevision();
  // Compared for being different, not for a step of one, so the test does not depend on how far a
  // change advances the revision.
  EXPECT_NE(iAfterFirst, iRevision);
  EXPECT_EQ(call("c:setDowned(true) return 'set'"), "set");
  EXPECT_EQ(m_pCharacter->getRevision(), iAfterFirst);
}

TEST_F(CharacterHandleScriptTest, AClientScriptSetsTheNameTagAndTheAimIsRead) {
  EXPECT_EQ(call("return c:isAiming()", false), "false");
  CharacterInput input;
  // The bit that isAiming() reads from the input flags.
  input.uFlags = 0x10;
  m_pCharacter->setInput(input);
  EXPECT_EQ(call("return c:isAiming()", false), "true");

  // With the text alone the other settings take their defaults, checked below: full green in the
  // colour, no line of sight needed, a render distance of 10000 and a fade range of 9500.
  EXPECT_EQ(call("c:setNameTag('Ada')", false), "nil");
  // A reference into the character, so the checks after the second setNameTag see the new tag
  // without asking for it again.
  const Character::NameTag& tag = m_pCharacter->getNameTag();
  EXPECT_EQ(tag.sText, "Ada");
  EXPECT_EQ(tag.colour.g, 1.0f);
  EXPECT_FALSE(tag.bRequireLineOfSight);
  EXPECT_FLOAT_EQ(tag.fRenderDistance, 10000.0f);
  EXPECT_FLOAT_EQ(tag.fFadeRange, 9500.0f);
  const int32_t iRevision = m_pCharacter->getNameTagRevision();
  EXPECT_EQ(call("c:setNameTag('Ada')", false), "nil");
  EXPECT_EQ(m_pCharacter->getNameTagRevision(), iRevision) << "the same tag again changes nothing";
  // The arguments after the text are colour, line of sight, render distance and fade range. All of
  // them change in one call, yet the revision goes up by exactly one.
  EXPECT_EQ(call("c:setNameTag('Bo', bv.color.new(1, 0, 0, 1), true, 50, 10)", false), "nil");
  EXPECT_EQ(m_pCharacter->getNameTagRevision(), iRevision + 1);
  EXPECT_EQ(tag.sText, "Bo");
  // Green is the channel that tells the given red from the default colour, whose green is 1.
  EXPECT_EQ(tag.colour.g, 0.0f);
  EXPECT_TRUE(tag.bRequireLineOfSight);
  EXPECT_FLOAT_EQ(tag.fRenderDistance, 50.0f);

  // The nil arguments in the fourth row stand for left-out options, so the infinite render
  // distance is what raises there. The count in "at least 2 arguments (got 1)" includes the
  // handle.
  const struct {
    const char* szChunk;
    bool bServer;
    const char* szError;
  } rows[] = {
      {"c:setNameTag('x')", true, "Sandbox violation: calling client function from server callback."},
      {"c:setNameTag()", false, "Expected at least 2 arguments (got 1)"},
      {"c:setNameTag(5)", false, "string expected, got number"},
      {"c:setNameTag('x', nil, nil, 1 / 0)", false, "finite number expected"},
      {"c:setNameTag('x', 5)", false, "Color expected"},
      {"bv.gone:setNameTag('x')", false, "Character does not exist"},
      {"c:isAiming(1)", false, "Expected 1 arguments (got 2)"},
  };
  for (const auto& row : rows) {
    const std::string sResult = call(row.szChunk, row.bServer);
    EXPECT_NE(sResult.find(row.szError), std::string::npos) << row.szChunk << " gave " << sResult;
  }
  EXPECT_EQ(m_pCharacter->getNameTagRevision(), iRevision + 1) << "refusals change nothing";
}

// The host places the character, sets its swim and dive states and reads its colour; an impulse
// for its tumble adds up on either side. A NaN placement or impulse adds nothing (the impulse
// reports each NaN component), the client is refused the host's changes, and nothing refused
// touches the character.
TEST_F(CharacterHandleScriptTest, PlacementSwimAndDiveStatesColourAndTumbleImpulse) {
  // bv.vec3.new refuses NaN; infinity less infinity makes it.
  const std::string sNaN = "local big = bv.vec3.new(1, 0, 1) * 1e30 * 1e30 local nan = big - big ";
  // In floats 1e30 * 1e30 overflows, so big is (inf, 0, inf) and big - big is (NaN, 0, NaN).
  // Adding (0, 2, 3) gives (NaN, 2, NaN). The call returns normally and raises no error, but no
  // teleport is queued.
  EXPECT_EQ(call(sNaN + "c:setWorldPosition(nan + bv.vec3.new(0, 2, 3))"), "nil");
  EXPECT_FALSE(m_pCharacter->hasPendingTeleport()) << "a NaN position is ignored";
  EXPECT_EQ(call(sNaN + "c:applyTumblingImpulse(nan + bv.vec3.new(0, 1, 0))", false), "nil");
  // The impulse was (NaN, 1, NaN). It is dropped as a whole: even its valid y of 1 is not added,
  // since a NaN once summed in would spoil every later sum.
  EXPECT_EQ(m_pCharacter->getPendingTumbleImpulse(), Vec3(0.0f));
  // One report each for x and z and none for y. The counts of exactly one also show that the NaN
  // position before did not raise the same assertion.
  EXPECT_EQ(m_log.exactAssertCount("!isnan( (vImpulse->toBt()).x() )"), 1u);
  EXPECT_EQ(m_log.exactAssertCount("!isnan( (vImpulse->toBt()).y() )"), 0u);
  EXPECT_EQ(m_log.exactAssertCount("!isnan( (vImpulse->toBt()).z() )"), 1u);

  // Swimming and diving are separate states: setSwimming(nil) counts as false and leaves diving
  // on. A nil is accepted, whereas a missing argument and the string 'yes' are refused. The colour
  // parts 0.5 and 0.25 are exact in binary, so they print unchanged.
  const struct {
    const char* szChunk;
    bool bServer;
    const char* szResult; // the result, or a part of the error after "error: "
  } rows[] = {
      {"c:setWorldPosition(bv.vec3.new(1, 2, 3))", true, "nil"},
      {"c:setSwimming(true) return tostring(c:isSwimming()) .. ' ' .. tostring(c:isDiving())", true,
       "true false"},
      {"c:setDiving(true) return tostring(c:isDiving())", true, "true"},
      {"c:setSwimming(nil) return tostring(c:isSwimming()) .. ' ' .. tostring(c:isDiving())", true,
       "false true"},
      {"return tostring(c:isDiving())", false, "true"},
      {"c:setColor(bv.color.new(0.5, 0.25, 1, 1)) local k = c:getColor() return k.r .. ' ' .. k.g .. ' ' .. "
       "k.b "
       ".. ' ' .. k.a",
       true, "0.5 0.25 1 1"},
      {"return type(c:getColor())", false, "Color"},
      {"local d = c:getDirection() return tostring(d == c.direction) .. ' ' .. math.floor(d:length() + 0.5)",
       false, "true 1"},
      {"return c:getDirection(1)", true, "error: Expected 1 arguments (got 2)"},
      {"c:applyTumblingImpulse(bv.vec3.new(1, 0, 0))", true, "nil"},
      {"c:applyTumblingImpulse(bv.vec3.new(0, 2, 0))", false, "nil"},
      {"c:setWorldPosition(bv.vec3.new(9, 9, 9))", false,
       "error: Sandbox violation: calling server function from client callback."},
      {"c:setSwimming(true)", false,
       "error: Sandbox violation: calling server function from client callback."},
      {"c:setDiving(false)", false,
       "error: Sandbox violation: calling server function from client callback."},
      {"c:setWorldPosition()", true, "error: Expected 2 arguments (got 1)"},
      {"c:setWorldPosition(5)", true, "error: Vec3 expected, got number"},
      {"c:setDiving()", true, "error: Expected 2 arguments (got 1)"},
      {"c:setSwimming('yes')", true, "error: boolean expected"},
      {"return c:isDiving(1)", true, "error: Expected 1 arguments (got 2)"},
      {"return c:getColor(1)", true, "error: Expected 1 arguments (got 2)"},
      {"return c.getColor(bv.vec3.zero())", true, "error: Character expected"},
      {"c:applyTumblingImpulse()", true, "error: Expected 2 arguments (got 1)"},
      {"c:applyTumblingImpulse(bv.quat.identity())", true, "error: Vec3 expected"},
      {"bv.gone:applyTumblingImpulse(bv.vec3.new(1, 0, 0))", true, "error: Character does not exist"},
      {"bv.gone:setDiving(false)", true, "error: Character does not exist"},
      {"return bv.gone:getColor()", true, "error: Character does not exist"},
      {"bv.gone:setWorldPosition(bv.vec3.zero())", true, "error: Character does not exist"},
  };
  for (const auto& row : rows) {
    const std::string sResult = call(row.szChunk, row.bServer);
    const std::string sExpected = row.szResult;
    if (sExpected.rfind("error: ", 0) == 0)
      EXPECT_NE(sResult.find(sExpected.substr(7)), std::string::npos) << row.szChunk << " gave " << sResult;
    else
      EXPECT_EQ(sResult, sExpected) << row.szChunk;
  }
  // The host's accepted call leaves a teleport pending on the character; the position is not
  // checked as already moved.
  EXPECT_TRUE(m_pCharacter->hasPendingTeleport());
  // The host's (1, 0, 0) and the client's (0, 2, 0) add up to (1, 2, 0).
  EXPECT_EQ(m_pCharacter->getPendingTumbleImpulse(), Vec3(1, 2, 0)) << "the refused calls added nothing";
  EXPECT_FALSE(m_pCharacter->isSwimming());
  EXPECT_EQ(m_pCharacter->m_uStateFlags & 0x04, 0x04) << "diving, as the host left it";
  EXPECT_EQ(m_pCharacter->m_color, (Color{0.5f, 0.25f, 1, 1}));
}

} // namespace

// A client script drives the character's drawing on this client: the animated character of the
// shipped body, found through the client's lookup.
class CharacterDrawingScriptTest : public CharacterHandleScriptTest {
protected:
  // The directory keys come first, because paths starting with $GAME_DATA are resolved while the
  // body is set up. The base SetUp follows, as it creates the character that the animated one is
  // attached to.
  void SetUp() override {
    // The environment variable names the folder that holds Data; without it, "data" relative to
    // the working directory is used.
    const char* szData = std::getenv("RIGWORK_TEST_DATA");
    DirectoryManager::addKey("$GAME_DATA", std::string(szData ? szData : "data") + "/Data");
    // Cached files go into a temporary folder, apart from the shipped data and from other runs.
    DirectoryManager::addKey("$CACHE_DATA", m_cache.path().string());
    CharacterHandleScriptTest::SetUp();
    s_pAnimated = std::make_shared<AnimatedCharacter>();
    s_pAnimated->setCharacter(m_pCharacter);
    auto pMesh = std::make_shared<AnimatedMesh>(uint8_t(0));
    s_pAnimated->m_pShared->m_pCharMesh = pMesh;
    // The mesh is attached before the body's renderable is set up on it, and the skeleton is built
    // from the result before initialise() uses the mesh.
    s_pAnimated->m_pThirdPersonAnimation->setup(0, false, {kBody});
    pMesh->rebuildSkeleton();
    // Stops here with the log if the body could not be loaded, for instance when the data folder
    // is not found; the tests below dereference the skeleton.
    ASSERT_NE(pMesh->getSkeleton(), nullptr) << m_log.all();
    s_pAnimated->initialise(pMesh, false, 0, false);
    pMesh->update();
    // Character 22 exists but is not drawn here.
    m_characters.addCharacter(std::make_shared<Character>(22));
    // The lambda captures nothing, so it reaches the drawn character through the static pointer.
    // It answers null for any id but 21, and this is what makes character 22 exist without being
    // drawn.
    AnimatedCharacters::setLookup(
        [](int32_t iId) -> AnimatedCharacter* { return iId == 21 ? s_pAnimated.get() : nullptr; });
  }
  // The lookup and the static pointer both outlive the fixture object. They are cleared here,
  // while the resource and directory managers, destroyed later as members, are still there for the
  // animated character's destruction.
  void TearDown() override {
    AnimatedCharacters::setLookup(nullptr);
    s_pAnimated.reset();
    CharacterHandleScriptTest::TearDown();
  }
  static constexpr const char* kBody = "$GAME_DATA/Character/Char_Male/Animations/char_male_tp.rend";
  static inline std::shared_ptr<AnimatedCharacter> s_pAnimated;
  DirectoryManager m_directories;
  TempDir m_cache;
  ResourceManager m_resources{0};
};

TEST_F(CharacterDrawingScriptTest, AnimationGlowWeightsRenderablesAndBonesOfTheDrawnCharacter) {
  // The skeleton and the take are held by reference and pointer, so the checks after the rows see
  // the active flag and time that the scripts set.
  const Skeleton& skeleton = *s_pAnimated->getMesh()->getSkeleton();
  const SkeletonAnimation* pWalk = skeleton.findAnimation(SkeletonResource::hashName("walk"));
  ASSERT_NE(pWalk, nullptr);
  // updateAnimation takes the name, a time and a weight: 0.25 and 0.5 here, and the weight comes
  // back through getActiveAnimations(). An unknown take or bone answers nil without raising, and
  // so do reads on character 22, which is not drawn.
  const struct {
    const char* szChunk;
    bool bServer;
    const char* szResult; // the result, or a part of the error after "error: "
  } rows[] = {
      {"c:setGlowMultiplier(2.5) return c:getGlowMultiplier()", false, "2.5"},
      {"local i = c:getAnimationInfo('walk') return i.name .. ' ' .. i.duration .. ' ' .. "
       "tostring(i.looping)",
       false, "walk 1 true"},
      {"return tostring(c:getAnimationInfo('no_such_take'))", false, "nil"},
      {"c:updateAnimation('walk', 0.25, 0.5) return 'set'", false, "set"},
      {"local a = c:getActiveAnimations() for _, e in ipairs(a) do if e.name == 'walk' then return e.weight "
       "end end",
       false, "0.5"},
      {"c:setMovementWeights(2, -1) c:setAllowTumbleAnimations(true) return 'set'", false, "set"},
      {"c:addRenderable('$GAME_DATA/Character/Char_Classic/Char_classic_male/char_classic_male_hair.rend')",
       false, "nil"},
      {"return c:getTpBonePos('jnt_head').y > 1.1", false, "true"},
      {"return type(c:getTpBoneRot('jnt_head')) .. ' ' .. tostring(c:getTpBoneRot('no_such_bone'))", false,
       "Quat nil"},
      {"return tostring(bv.c22:getGlowMultiplier()) .. ' ' .. tostring(bv.c22:getTpBonePos('jnt_head'))",
       false, "nil nil"},
      {"c:setGlowMultiplier(1)", true,
       "error: Sandbox violation: calling client function from server callback."},
      {"c:bindAnimationCallback('walk', 0.5, 'onStep')", false,
       "error: Sandbox violation: mismatching scriptTypeID."},
      {"c:updateAnimation('walk', 1 / 0)", false, "error: finite number expected"},
      {"c:setMovementWeights(1)", false, "error: Expected 3 arguments (got 2)"},
  };
  // The rows above are just text, so bv.c22 need not exist until the loop runs them.
  lua_getglobal(L, "bv");
  ScriptApi::pushCharacter(L, 22);
  lua_setfield(L, -2, "c22");
  lua_pop(L, 1);
  for (const auto& row : rows) {
    const std::string sResult = call(row.szChunk, row.bServer);
    const std::string sExpected = row.szResult;
    if (sExpected.rfind("error: ", 0) == 0)
      EXPECT_NE(sResult.find(sExpected.substr(7)), std::string::npos) << row.szChunk << " gave " << sResult;
    else
      EXPECT_EQ(sResult, sExpected) << row.szChunk;
  }
  EXPECT_FLOAT_EQ(s_pAnimated->m_fGlowMultiplier, 2.5f);
  EXPECT_TRUE(pWalk->bActive);
  // Still the 0.25 of the accepted call: the later one with an infinite time raised before
  // changing the take.
  EXPECT_FLOAT_EQ(pWalk->fTime, 0.25f);
  // setMovementWeights(2, -1) gives the lower body first, then the upper. Both are held to the
  // range 0 to 1, so 2 becomes 1 and -1 becomes 0.
  EXPECT_FLOAT_EQ(s_pAnimated->m_fLowerBodyMovementWeight, 1.0f);
  EXPECT_FLOAT_EQ(s_pAnimated->m_fUpperBodyMovementWeight, 0.0f);
  EXPECT_TRUE(s_pAnimated->m_bAllowTumbleAnimations);
  // The renderable waits in a queue and is not added within the call itself.
  EXPECT_EQ(s_pAnimated->m_pThirdPersonAnimation->m_vecPendingAdds.size(), 1u);
  // Asking undrawn character 22 for its glow returned nil to the script and left this line in the
  // log.
  EXPECT_NE(m_log.all().find("Failed to get glow multiplier from character."), std::string::npos);
  // Without a weight the take's weight becomes -1: inactive.
  EXPECT_EQ(call("c:updateAnimation('walk', 0.5) return 'set'", false), "set");
  EXPECT_FALSE(pWalk->bActive);
}

// A character script binds and clears the drawn character's animation callbacks, which no other
// script may touch; a client script queues a renderable's removal; the movement effects are read
// again from the file named, and a file that cannot be read leaves none.
TEST_F(CharacterDrawingScriptTest, AnimationCallbacksRenderableRemovalAndMovementEffects) {
  // A second script, of class Character, since the world script made in SetUp is refused the
  // animation callbacks on either side.
  const int32_t iCharacterScript = createChunkRunner(LuaScriptClassId::Character, 77);
  ASSERT_GT(iCharacterScript, 0) << m_log.all();
  // Does for the character script what call() does for the world script, with the same c, so a row
  // can run through either one.
  const auto asCharacter = [&](const std::string& sChunk, bool bServer) {
    return runChunk(iCharacterScript, "local c = bv.c " + sChunk, bServer);
  };
  EXPECT_EQ(asCharacter("c:bindAnimationCallback('walk', 0.5, 'onStep') "
                        "c:bindAnimationCallback('idle', 0.1, 'onIdle') return 'bound'",
                        false),
            "bound");
  EXPECT_EQ(s_pAnimated->m_mapAnimationCallbacks.size(), 2u);
  // A reference to the effects object, read again after each setMovementEffects call. This relies
  // on the call refilling the same object and not putting another in its place.
  const CharacterMovementEffects& effects = *s_pAnimated->m_pMovementEffects;
  // Effects must be there to begin with; otherwise finding none after the unreadable file would
  // prove nothing.
  ASSERT_FALSE(effects.m_arrStateEffects[CharacterMovementEffects::Run].vecFrameEffects.empty())
      << "the shipped movement effects were loaded";
  const std::string sRenderable =
      "$GAME_DATA/Character/Char_Classic/Char_classic_male/char_classic_male_hair.rend";

  // bCharacterScript picks the script and bServer the side. Renderables may be removed by a client
  // callback alone, while movement effects can be set from both sides. The two accepted changes
  // stand last, so the refusals before them are tried on untouched state.
  const struct {
    const char* szChunk;
    bool bCharacterScript;
    bool bServer;
    const char* szResult; // the result, or a part of the error after "error: "
  } rows[] = {
      {"c:removeAnimationCallbacks()", false, false, "error: Sandbox violation: mismatching scriptTypeID."},
      {"c:removeAnimationCallbacks()", false, true, "error: Sandbox violation: mismatching scriptTypeID."},
      {"c:removeAnimationCallbacks(1)", true, false, "error: Expected 1 arguments (got 2)"},
      {"bv.gone:removeAnimationCallbacks()", true, false, "error: Character does not exist"},
      {"c:removeRenderable('$GAME_DATA/Character/Char_Classic/Char_classic_male/"
       "char_classic_male_hair.rend')",
       false, true, "error: Sandbox violation: calling client function from server callback."},
      {"c:removeRenderable()", false, false, "error: Expected 2 arguments (got 1)"},
      {"c:removeRenderable(5)", false, false, "error: string expected"},
      {"c:removeRenderable('/etc/passwd')", false, false, "error: is not located in a valid directory"},
      {"c:setMovementEffects()", false, false, "error: Expected 2 arguments (got 1)"},
      {"c:setMovementEffects('/etc/passwd')", false, true, "error: is not located in a valid directory"},
      {"bv.gone:setMovementEffects('$GAME_DATA/Character/wrencher_movement_effects.json')", false, false,
       "error: Character does not exist"},
      // Taken last: the changes themselves.
      {"c:removeRenderable('$GAME_DATA/Character/Char_Classic/Char_classic_male/"
       "char_classic_male_hair.rend')",
       false, false, "nil"},
      {"c:setMovementEffects('$GAME_DATA/Character/no_such_effects.json')", false, true, "nil"},
  };
  for (const auto& row : rows) {
    const std::string sResult =
        row.bCharacterScript ? asCharacter(row.szChunk, row.bServer) : call(row.szChunk, row.bServer);
    const std::string sExpected = row.szResult;
    if (sExpected.rfind("error: ", 0) == 0)
      EXPECT_NE(sResult.find(sExpected.substr(7)), std::string::npos) << row.szChunk << " gave " << sResult;
    else
      EXPECT_EQ(sResult, sExpected) << row.szChunk;
  }
  EXPECT_EQ(s_pAnimated->m_mapAnimationCallbacks.size(), 2u) << "the refused calls kept the callbacks";
  // The whole queue is compared: it holds the one accepted removal and nothing from the four
  // refused calls.
  EXPECT_EQ(s_pAnimated->m_pThirdPersonAnimation->m_vecPendingRemoves, std::vector<std::string>{sRenderable});
  // Naming a missing file raises no error, as its row expects "nil", but the effects loaded before
  // are gone.
  EXPECT_TRUE(effects.m_arrStateEffects[CharacterMovementEffects::Run].vecFrameEffects.empty())
      << "a file that cannot be read leaves no effects";
  // Naming a readable file afterwards fills the effects again, so the failed load is not final.
  EXPECT_EQ(call("c:setMovementEffects('$GAME_DATA/Character/wrencher_movement_effects.json')", false),
            "nil");
  EXPECT_FALSE(effects.m_arrStateEffects[CharacterMovementEffects::Run].vecFrameEffects.empty());

  // One call clears both bindings, 'walk' and 'idle'. It comes from a server callback here
  // although the binding was done in a client one.
  EXPECT_EQ(asCharacter("c:removeAnimationCallbacks()", true), "nil");
  EXPECT_TRUE(s_pAnimated->m_mapAnimationCallbacks.empty());
}

} // namespace character_handle_script_test
