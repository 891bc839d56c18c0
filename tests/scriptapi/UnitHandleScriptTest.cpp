// The Unit handle and bv.unit as a world script on the host calls them: the wishes stored with the
// unit's own arithmetic, the senses, the write-only members, AI states by name, public data, the
// character; creating units (parameters, unknown types, the pending list) and listing them by world;
// and every function refused from a client callback, for a unit that is gone or for another kind.
#include "support/NetworkFakes.h"
#include "support/ScriptManagerFixture.h"

#include "character/Character.h"
#include "character/CharacterManager.h"
#include "core/MessageManager.h"
#include "network/UniqueIdProvider.h"
#include "script/ScriptApiMembers.h"
#include "script/ScriptApiPush.h"
#include "scriptapi/ScriptApiHandles.h"
#include "scriptapi/ScriptApiValues.h"
#include "unit/Unit.h"
#include "unit/UnitManager.h"

#include <gtest/gtest.h>
#include <lua.hpp>

#include <string>
#include <tuple>
#include <vector>

namespace unit_handle_script_test {

namespace {

// A script object's id and its world's id are separate numbers here: object 40 stands for world 6
// and object 41 for world 7, which is what lets one test tell apart the units of two worlds.
constexpr uint16_t kWorld = 6;
constexpr int32_t kWorldObject = 40;
constexpr int32_t kOtherWorldObject = 41;
const Uuid kCrawler = Uuid::fromString("7d3f0c4e-2a51-4b8e-9f06-1c2d3e4f5a6b");

// World scripts find their world through this lookup, installed as a type override in SetUp.
// Object 40 gives 6, object 41 gives 7, and an object it does not know keeps the default it was
// handed.
uint16_t worldOfObject(int32_t iObjectId, uint16_t uDefault) {
  return iObjectId == kWorldObject ? kWorld : iObjectId == kOtherWorldObject ? kWorld + 1 : uDefault;
}

// Runs two world scripts on a host, with one crawler unit already listed in the first world.
// Chunks reach that unit through bv.unitUnderTest, while the tests read the same object's fields
// through m_pUnit to see what a script call really stored.
class UnitHandleScriptTest : public ScriptManagerTest {
protected:
  void SetUp() override {
    ScriptManagerTest::SetUp();
    ScriptApi::installCommonNamespaces();
    // The definition has to be registered before createUnit names its uuid; a uuid without one
    // makes no unit, as the creation test shows with the nil uuid.
    CharacterDefinition crawler;
    crawler.uuid = kCrawler;
    crawler.bUnit = true;
    m_characters.addCharacterDefinition(crawler);
    // The global points at a member of this fixture, so TearDown has to clear it before the
    // fixture is destroyed or it would dangle into the next test.
    g_rigworkUniqueIdProvider = &m_ids;
    // The override goes in before start(), so that both chunk runners created below already
    // resolve their world with worldOfObject.
    m_mapTypeOverrides[LuaScriptClassId::World] = {LuaScriptClassId::World, FakeObjects::setup,
                                                   FakeObjects::getRef, worldOfObject,
                                                   LuaClassCallbacks::getTable(LuaScriptClassId::World)};
    start(true);
    m_iRef = createChunkRunner(LuaScriptClassId::World, kWorldObject);
    m_iOtherRef = createChunkRunner(LuaScriptClassId::World, kOtherWorldObject);
    ASSERT_GT(m_iRef, 0) << m_log.all();
    // The 0.5 is the facing yaw, which the facing check in the first test relies on: cos 0.5 is
    // about 0.8776, read there as 878 thousandths.
    m_pUnit = m_units.createUnit(kWorld, kCrawler, Vec3(1, 2, 3), 0.5f, 0.0f, BitStream());
    ASSERT_NE(m_pUnit, nullptr) << m_log.all();
    // A new unit waits on a pending list until the manager ticks. Without this tick getAllUnits
    // would not list it, and the counts in the creation test would be off by one.
    m_units.tick(1);
    ASSERT_EQ(m_units.getUnit(int32_t(m_pUnit->getId())), m_pUnit);
  }
  void TearDown() override {
    g_rigworkUniqueIdProvider = nullptr;
    ScriptManagerTest::TearDown();
    // The registration list is static state of LuaVM and outlives the fixture, so it is cleared
    // once the base class has finished its own teardown.
    LuaVM::setGlobalRegistrationList(nullptr);
  }
  // The chunk with the unit as the local "unit", in a server callback unless asked otherwise.
  std::string call(const std::string& sChunk, bool bServer = true) {
    // The handle is read from bv afresh for each chunk, so a later exposeUnit call changes what
    // "unit" means in the next one. The prefix ends in a space because the chunk is appended
    // directly to it.
    return runChunk(m_iRef, "local unit = bv.unitUnderTest " + sChunk, bServer);
  }
  // Builds the handle from the id alone, without asking whether such a unit exists; tests use this
  // to get a handle to nobody. The stack is left as it was: lua_setfield pops the handle and
  // lua_pop takes the bv table.
  void exposeUnit(int32_t iId) {
    lua_getglobal(L, "bv");
    ScriptApi::pushUnit(L, iId);
    lua_setfield(L, -2, "unitUnderTest");
    lua_pop(L, 1);
  }

  // Declared ahead of the managers, so the host role is in force before they are constructed and
  // ends only after they are destroyed.
  ScopedRole m_host{ScopedRole::Host, 1};
  UniqueIdProvider m_ids;
  CharacterManager m_characters;
  UnitManager m_units;
  // Shared ownership keeps the unit readable after the manager has removed it, so a failing handle
  // then means a failed lookup and not a freed object.
  std::shared_ptr<Unit> m_pUnit;
  int32_t m_iRef = -1;
  int32_t m_iOtherRef = -1;
};

// Rows run in order on one unit and their effects pile up; the field checks after the loop read
// the sum of them. A setter chunk returns 'ok' only if nothing in it raised. State names are
// matched exactly: 'Idle' returns no value at all, not even nil, while 'idle' gives an AiState.
TEST_F(UnitHandleScriptTest, WishesSensesAndMembersReachTheUnit) {
  exposeUnit(int32_t(m_pUnit->getId()));
  Unit& unit = *m_pUnit;
  const struct {
    const char* szChunk;
    const char* szResult;
  } rows[] = {
      {"return unit:getId() == unit.id", "true"},
      {"unit:setMovementDirection(bv.vec3.new(0, 0, 1)) return 'ok'", "ok"},
      {"unit:setFacingDirection(bv.vec3.new(1, 0, 0)) return 'ok'", "ok"},
      {"unit:setMovementType('run') return 'ok'", "ok"},
      {"unit:setWantsJump(nil) return 'ok'", "ok"},
      {"unit:setWhiskerData(5, 0.5, 2, 6) unit:setHearingData(0.25) unit.eyeHeight = 1.5 return 'ok'", "ok"},
      {"unit.visionFrustum = { { [1] = 10 }, { 20, 0.5, 0.25 } } return 'ok'", "ok"},
      {"return select('#', unit:createState('Idle'))", "0"},
      {"return type(unit:createState('idle'))", "AiState"},
      {"unit.publicData = { hunger = 3 } return unit:getPublicData().hunger", "3"},
      {"return unit.character == unit:getCharacter()", "true"},
      {"return type(unit.character)", "Character"},
      {"return unit == bv.unitUnderTest", "true"},
      {"local d = unit:getCurrentFacingDirection() return math.floor(d.y * 1000 + 0.5)", "878"},
  };
  for (const auto& row : rows)
    EXPECT_EQ(call(row.szChunk), row.szResult) << row.szChunk << "\n" << m_log.all();
  // Straight up has no horizontal part, so the yaw stays 0 and the pitch becomes a quarter turn,
  // pi/2.
  EXPECT_FLOAT_EQ(unit.m_fTargetMovementYaw, 0.0f);
  EXPECT_FLOAT_EQ(unit.m_fTargetMovementPitch, 1.5707963f);
  EXPECT_FLOAT_EQ(unit.m_fTargetFacingYaw, -1.5707964f); // the facing is not wrapped
  // The name 'run' is accepted without an error but stored as Unknown, so a script gets no sign
  // that its movement type was not recognised.
  EXPECT_EQ(unit.getMovementType(), MovementType::Unknown);
  EXPECT_EQ(unit.m_iWhiskerCount, 5);
  EXPECT_FLOAT_EQ(unit.m_fWhiskerFar, 6.0f);
  EXPECT_FLOAT_EQ(unit.m_fHearing, 0.25f);
  EXPECT_FLOAT_EQ(unit.m_fEyeHeight, 1.5f);
  ASSERT_EQ(unit.m_vecVisionFrustum.size(), 2u);
  // The first entry gave only a distance, so its horizontal half angle falls back to pi/4. The
  // second gave all three values, in the order distance, horizontal, vertical.
  EXPECT_FLOAT_EQ(unit.m_vecVisionFrustum[0].fDistance, 10.0f);
  EXPECT_FLOAT_EQ(unit.m_vecVisionFrustum[0].fHorizontalHalfAngle, 0.7853982f);
  EXPECT_FLOAT_EQ(unit.m_vecVisionFrustum[1].fVerticalHalfAngle, 0.25f);

  // A sideways direction wraps the movement yaw into [0, 2 pi); a zero one keeps it.
  EXPECT_EQ(call("unit:setMovementDirection(bv.vec3.new(1, 0, 0)) return 'ok'"), "ok");
  // Along +x the raw yaw is -pi/2, as for the facing above; wrapping adds 2 pi, so 6.283185 -
  // 1.570796 = 4.712389. The pitch falls back to 0 because this direction is level.
  EXPECT_FLOAT_EQ(unit.m_fTargetMovementYaw, 4.712389f);
  EXPECT_FLOAT_EQ(unit.m_fTargetMovementPitch, 0.0f);
  EXPECT_EQ(call("unit:setMovementDirection(bv.vec3.zero()) return 'ok'"), "ok");
  EXPECT_FLOAT_EQ(unit.m_fTargetMovementYaw, 4.712389f);
  EXPECT_EQ(ScriptApi::memberNames("Unit"),
            (std::vector<std::string>{"id", "character", "eyeHeight", "visionFrustum", "publicData"}));
}

// The current movement direction comes from the unit's current yaw and pitch (not from the wished
// ones): yaw 0 looks along +y, a quarter turn along -x, and the pitch lifts it.
TEST_F(UnitHandleScriptTest, TheCurrentMovementDirectionFollowsTheUnitsYawAndPitch) {
  exposeUnit(int32_t(m_pUnit->getId()));
  // Rounds to thousandths with floor(x * 1000 + 0.5), which also swallows float noise: a component
  // of -0.00000004 becomes floor(0.49996) = 0 and prints as "0", so results can be compared as
  // plain strings.
  const char* szRead =
      "local d = unit:getCurrentMovementDirection() local function r(x) return "
      "math.floor(x * 1000 + 0.5) / 1000 end return r(d.x) .. ' ' .. r(d.y) .. ' ' .. r(d.z)";
  // With pitch pi/6 the horizontal length is cos 30 degrees = 0.866 and the height sin 30 degrees
  // = 0.5. In the last row the pitch points straight down, the horizontal length is 0 and the yaw
  // no longer matters.
  const struct {
    float fYaw, fPitch;
    const char* szResult;
  } rows[] = {
      {0.0f, 0.0f, "0 1 0"},
      {1.5707964f, 0.0f, "-1 0 0"},
      {3.1415927f, 0.0f, "0 -1 0"},
      {0.0f, 0.5235988f, "0 0.866 0.5"},
      {4.712389f, -1.5707964f, "0 0 -1"},
  };
  for (const auto& row : rows) {
    // The angles are written straight into the unit and no tick follows, so nothing moves them
    // towards the wished yaw before the script reads them.
    m_pUnit->m_fMovementYaw = row.fYaw;
    m_pUnit->m_fMovementPitch = row.fPitch;
    m_pUnit->m_fTargetMovementYaw = 2.0f; // the wish is not what is read
    EXPECT_EQ(call(szRead), row.szResult) << row.fYaw << " " << row.fPitch;
  }
  // The colon call passes the unit itself as the first argument, hence "got 2" for a single
  // written argument. The dot call puts a Vec3 in that place and fails on its type instead.
  for (const auto& [szChunk, bServer, szError] :
       std::initializer_list<std::tuple<const char*, bool, const char*>>{
           {"return unit:getCurrentMovementDirection(1)", true, "Expected 1 arguments (got 2)"},
           {"return unit.getCurrentMovementDirection(bv.vec3.zero())", true, "Unit expected"},
           {"return unit:getCurrentMovementDirection()", false,
            "Sandbox violation: calling server function from client callback."},
       }) {
    const std::string sResult = call(szChunk, bServer);
    EXPECT_NE(sResult.find(szError), std::string::npos) << szChunk << " gave " << sResult;
  }
  // No unit has this id. Making the handle succeeds, and the error comes only when the method
  // looks the unit up.
  exposeUnit(4242);
  EXPECT_NE(call("return unit:getCurrentMovementDirection()").find("Unit does not exist"), std::string::npos);
}

// A unit's script sends an event to the unit's character: it goes out as a character event with
// the character's id and the name; other kinds of names and client callbacks are refused.
TEST_F(UnitHandleScriptTest, ACharacterEventGoesOutForTheUnitsCharacter) {
  MessageManager messages;
  messages.setServerUser(1);
  std::vector<std::string> vecEvents;
  // The reads must follow the payload's layout: the 32-bit character id, one byte of name length,
  // then the name's bytes from a byte boundary. An empty name has no bytes to read.
  messages.registerReceiver(MessageManager::CharacterEvent, [&](BitStream& payload) {
    int32_t iCharacter = 0;
    uint8_t uLength = 0;
    payload.Read(iCharacter);
    payload.Read(uLength);
    std::string sName(uLength, '\0');
    if (uLength > 0) payload.ReadAlignedBytes(sName.data(), uLength);
    vecEvents.push_back(std::to_string(iCharacter) + ":" + sName);
  });
  exposeUnit(int32_t(m_pUnit->getId()));
  ASSERT_GE(m_pUnit->getCharacterId(), 0);
  // Only the first row may queue an event. The number 4 is refused although Lua would willingly
  // turn it into a string.
  for (const auto& [szChunk, bServer, szResult] :
       std::initializer_list<std::tuple<const char*, bool, const char*>>{
           {"unit:sendCharacterEvent('roar') return 'sent'", true, "sent"},
           {"unit:sendCharacterEvent(4)", true, "string expected, got number"},
           {"unit:sendCharacterEvent()", true, "Expected 2 arguments (got 1)"},
           {"unit:sendCharacterEvent('roar')", false,
            "Sandbox violation: calling server function from client"},
           {"unit.sendCharacterEvent(bv.vec3.zero(), 'roar')", true, "Unit expected"},
       }) {
    const std::string sResult = call(szChunk, bServer);
    EXPECT_NE(sResult.find(szResult), std::string::npos) << szChunk << " gave " << sResult;
  }
  // Sending only queues the event. The messages have to be written out first and the host's own
  // stream dispatched after that; until then the receiver has not run and vecEvents is empty.
  RecordingSend send;
  messages.writeClientMessages(send);
  messages.dispatch(messages.getLocalStream());
  // Comparing the whole list also proves that none of the refused calls left an event behind.
  EXPECT_EQ(vecEvents, std::vector<std::string>{std::to_string(m_pUnit->getCharacterId()) + ":roar"});
}

// Each row must raise, and its text is searched for within the result, so anything around the
// message does not matter. Note that 1/0 is a number to Lua and passes a type check; it is the
// separate finite check that stops it.
TEST_F(UnitHandleScriptTest, WrongArgumentsSidesAndGoneUnitsRaise) {
  exposeUnit(int32_t(m_pUnit->getId()));
  const struct {
    const char* szChunk;
    bool bServer;
    const char* szError;
  } rows[] = {
      {"return unit:getId()", false, "Sandbox violation: calling server function from client callback."},
      {"return unit.id", false, "Sandbox violation: calling server function from client callback."},
      {"return bv.unit.getAllUnits()", false,
       "Sandbox violation: calling server function from client callback."},
      {"return unit:setMovementDirection(bv.quat.identity())", true, "Vec3 expected, got userdata"},
      {"return unit:setMovementDirection()", true, "Expected 2 arguments (got 1)"},
      {"return unit:setHearingData(1/0)", true, "finite number expected, got inf"},
      {"return unit:setWantsJump(1)", true, "boolean expected, got number"},
      {"return unit:setMovementType(3)", true, "string expected, got number"},
      {"return unit:setPublicData(3)", true, "table expected, got number"},
      {"unit.visionFrustum = { { [4] = 1 } }", true, "Too many values in frustum definition"},
      {"unit.visionFrustum = { 3 }", true, "table expected, got number"},
      {"unit.visionFrustum = { { x = 1 } }", true, "integer expected, got string"},
      {"return unit.eyeHeight", true, "Unknown member 'eyeHeight' in userdata"},
      {"unit.id = 3", true, "Cannot modify member 'id' in userdata"},
      {"return bv.unit.getAllUnits(unit)", true, "Expected 0 arguments (got 1)"},
      {"return bv.unit.createUnit(bv.uuid.getNil())", true, "Expected at least 2 arguments (got 1)"},
      {"return bv.unit.createUnit(bv.vec3.zero(), bv.vec3.zero())", true, "Uuid expected, got userdata"},
      {"return bv.unit.createUnit(bv.uuid.getNil(), bv.vec3.zero(), 0, nil, 0, 1)", true,
       "Expected at most 5 arguments (got 6)"},
      {"return unit:getCharacter(1)", true, "Expected 1 arguments (got 2)"},
      {"return bv.ai.getClosestVisiblePlayerCharacter(bv.vec3.zero())", true, "Unit expected, got userdata"},
      {"return bv.ai.getClosestVisibleTeamOpponent(unit)", true, "Expected 2 arguments (got 1)"},
      {"return bv.ai.getClosestVisibleTeamOpponent(unit, 5)", true, "Color expected"},
      {"return bv.ai.getRandomCreationPosition(unit)", true, "Body expected"},
      {"return bv.ai.getAimPosition(unit:getCharacter(), 5, 10, 0.5)", true, "Expected userdata, got number"},
      {"return bv.ai.getAimPosition(unit:getCharacter(), bv.vec3.zero(), 10, 0.5)", true,
       "Expected a character or harvestable, got Vec3"},
      {"return bv.ai.getAimPosition(unit:getCharacter(), unit:getCharacter(), 1 / 0, 0.5)", true,
       "finite number expected"},
  };
  for (const auto& row : rows) {
    const std::string sResult = call(row.szChunk, row.bServer);
    EXPECT_NE(sResult.find(row.szError), std::string::npos) << row.szChunk << " gave " << sResult;
  }
  // A whisker count must be a number.
  EXPECT_NE(call("return unit:setWhiskerData('3', 1, 1, 1)").find("integer expected, got string"),
            std::string::npos);
  // A frustum that fails part-way leaves the list as it was.
  EXPECT_EQ(m_pUnit->m_vecVisionFrustum.size(), 1u);

  // The handle in bv still carries the old id after the removal. Methods that need the unit now
  // raise, bv.exists answers false, and getId still works because it needs nothing but the handle.
  m_pUnit->setWantsDestroy();
  m_units.removeUnit(int32_t(m_pUnit->getId()));
  EXPECT_NE(call("return unit:getCharacter()").find("Unit does not exist"), std::string::npos);
  EXPECT_EQ(call("return bv.exists(unit)"), "false");
  EXPECT_EQ(call("return unit:getId() == unit.id"), "true") << "the id is the handle's, not looked up";
}

// The handles are parked in bv as made and withParams because locals end with their chunk. An
// unknown character type is logged and answered with nil rather than raised, so a calling script
// has to check the result.
TEST_F(UnitHandleScriptTest, ScriptsCreateUnitsAndListThemByWorld) {
  // Three arguments: no parameters; a fourth, even nil, is serialised for the unit's script.
  EXPECT_EQ(call("local u = bv.unit.createUnit(bv.uuid.new('" + kCrawler.toString() +
                 "'), bv.vec3.new(5, 0, 0), 1.5) bv.made = u return type(u)"),
            "Unit");
  EXPECT_EQ(call("local u = bv.unit.createUnit(bv.uuid.new('" + kCrawler.toString() +
                 "'), bv.vec3.new(6, 0, 0), 0, nil) bv.withParams = u return type(u)"),
            "Unit");
  EXPECT_EQ(call("return bv.unit.createUnit(bv.uuid.getNil(), bv.vec3.zero())"), "nil");
  EXPECT_TRUE(m_log.contains("Unknown character type! {00000000-0000-0000-0000-000000000000}"))
      << m_log.all();
  // Made this tick: found by the handle, but not yet listed.
  EXPECT_EQ(call("return bv.exists(bv.made) and #bv.unit.getAllUnits()"), "1");
  // This tick moves both new units from the pending list to the listed ones: the fixture's unit
  // and these two make 3.
  m_units.tick(2);
  EXPECT_EQ(call("return #bv.unit.getAllUnits()"), "3");
  EXPECT_EQ(runChunk(m_iOtherRef, "return #bv.unit.getAllUnits()", true), "0") << "another world's units";
  // The list comes in order of creation: index 0 is the fixture's unit, 1 the one made with three
  // arguments, 2 the one given a nil fourth. Even a serialised nil takes up bits, which is how a
  // unit's script data tells "nil given" from "nothing given".
  const std::vector<std::shared_ptr<Unit>> vecUnits = m_units.getAllUnits();
  ASSERT_EQ(vecUnits.size(), 3u);
  EXPECT_EQ(vecUnits[1]->m_params.GetNumberOfBitsUsed(), 0u);
  EXPECT_GT(vecUnits[2]->m_params.GetNumberOfBitsUsed(), 0u);
  EXPECT_FLOAT_EQ(vecUnits[1]->m_fFacingYaw, 1.5f);

  // Destruction is only asked for: the unit answers until the manager removes it.
  EXPECT_EQ(call("bv.made:destroy() bv.made:destroy() return bv.exists(bv.made)"), "true");
  // The revision of -1 shows that the wish was recorded, and asking for destruction twice raised
  // nothing.
  EXPECT_EQ(vecUnits[1]->getRevision(), -1);
}

// Nothing here can be seen or aimed at, and the queries answer with plain values instead of
// raising: nil for no opponent, a zero vector for a body that is gone, false and nil for a lost
// target.
TEST_F(UnitHandleScriptTest, SightAimAndCreationQueriesAnswerWithoutTargets) {
  exposeUnit(int32_t(m_pUnit->getId()));
  lua_getglobal(L, "bv");
  // Neither id 999 nor 998 belongs to anything; the handles are pushed by id, so a script can hold
  // them all the same.
  ScriptApi::pushBody(L, 999);
  lua_setfield(L, -2, "goneBody");
  ScriptApi::pushCharacter(L, 998);
  lua_setfield(L, -2, "goneCharacter");
  lua_pop(L, 1);
  EXPECT_EQ(call("return tostring(bv.ai.getClosestVisibleTeamOpponent(unit, bv.color.new(1, 0, 0, 1)))"),
            "nil");
  EXPECT_EQ(call("local p = bv.ai.getRandomCreationPosition(bv.goneBody) return p.x .. p.y .. p.z"), "000");
  // Both results go through tostring because Lua refuses to concatenate a boolean or nil;
  // "falsenil" is the two answers side by side.
  EXPECT_EQ(call("local hit, at = bv.ai.getAimPosition(unit:getCharacter(), bv.goneCharacter, 10, 0.5) "
                 "return tostring(hit) .. tostring(at)"),
            "falsenil")
      << "a target that is gone is missed";
}

} // namespace

} // namespace unit_handle_script_test
