// The character, unit and world script set-ups: which self fields each kind gets, and their lookups.
#include "support/ScriptManagerFixture.h"

#include "character/Character.h"
#include "character/CharacterManager.h"
#include "core/net/SharedCore.h"
#include "scriptapi/LuaCharacterScriptType.h"
#include "scriptapi/LuaUnitScriptType.h"
#include "scriptapi/LuaWorldScriptType.h"
#include "unit/Unit.h"
#include "unit/UnitManager.h"
#include "world/World.h"
#include "world/WorldManager.h"

#include <json/value.h>

namespace character_unit_script_test {

namespace {

// Creates script instances for a character, units and a world through the real set-ups, all from
// one probe script, and checks which fields their Lua self tables receive. Each test registers a
// native object with its manager, calls createNow with that object's id, then reads the table
// through the registry reference left in the object's m_iScriptRef. The static lookups for script
// reference and world id are checked against the same managers. The type overrides must be in
// place before start runs.
class CharacterUnitScriptTest : public ScriptManagerTest {
protected:
  void SetUp() override {
    ScriptManagerTest::SetUp();
    m_pPrevious = g_rigworkNetObjManager;
    // The address of a single char stands in for a manager: it is non-null but must never be
    // dereferenced as one.
    g_rigworkNetObjManager = reinterpret_cast<NetObjManager*>(&s_marker);
    m_mapTypeOverrides[LuaScriptClassId::Character] = LuaCharacterScript::scriptType();
    m_mapTypeOverrides[LuaScriptClassId::Unit] = LuaUnitScript::scriptType();
    m_mapTypeOverrides[LuaScriptClassId::World] = LuaWorldScript::scriptType();
    start(true);
  }
  // The previous pointer comes back only after the base teardown, so the marker stays set while
  // the base shuts down.
  void TearDown() override {
    ScriptManagerTest::TearDown();
    g_rigworkNetObjManager = m_pPrevious;
  }
  // Creation runs in the Logic thread context, which the scope holds just until the return. The
  // tests take a result above zero as success.
  int32_t createNow(uint8_t uClass, int32_t iId) {
    ThreadContextScope scope(ThreadContext::Logic);
    return m_pManager->createScriptInstanceNow(uClass, iId, UWorldId_NoWorld,
                                               "$GAME_DATA/Scripts/test/Probe.lua", "Probe");
  }
  // Pops both the value and the table, so the Lua stack is left balanced. An absent field reads as
  // LUA_TNIL.
  int type(int32_t iRef, const char* szField) {
    lua_rawgeti(L, LUA_REGISTRYINDEX, iRef);
    lua_getfield(L, -1, szField);
    const int iType = lua_type(L, -1);
    lua_pop(L, 2);
    return iType;
  }

  static inline char s_marker = 0;
  NetObjManager* m_pPrevious = nullptr;
  CharacterManager m_characters;
  UnitManager m_units;
  WorldManager m_worlds;
};

TEST_F(CharacterUnitScriptTest, CharacterGetsHandleNetworkAndDataButNoStorage) {
  auto pCharacter = std::make_shared<Character>(21);
  pCharacter->m_uWorldId = 6;
  // objectValue matters here: a default Json::Value is null, not an empty object.
  auto pData = std::make_shared<Json::Value>(Json::objectValue);
  pCharacter->m_pScriptData = pData;
  m_characters.addCharacter(pCharacter);
  m_characters.removeCharacter(21); // still set up: its instance was already requested
  const int iTop = lua_gettop(L);
  ASSERT_GT(createNow(LuaScriptClassId::Character, 21), 0) << m_log.all();
  EXPECT_EQ(lua_gettop(L), iTop);
  const int32_t iRef = pCharacter->m_iScriptRef;
  EXPECT_EQ(type(iRef, "character"), LUA_TUSERDATA);
  EXPECT_EQ(type(iRef, "network"), LUA_TUSERDATA);
  EXPECT_EQ(type(iRef, "storage"), LUA_TNIL);
  EXPECT_EQ(type(iRef, "data"), LUA_TTABLE); // an empty object is an empty table

  EXPECT_EQ(LuaCharacterScript::getScriptRef(21), -1); // marked for destruction: gone for lookups
  // The character kept its reference while removed, so adding the same object again makes the
  // lookup return the old iRef.
  m_characters.addCharacter(pCharacter);
  EXPECT_EQ(LuaCharacterScript::getScriptRef(21), iRef);
  EXPECT_EQ(LuaCharacterScript::getWorldId(21, 0x10), 6);
  // An unknown character yields UWorldId_NoWorld, not the default passed in.
  EXPECT_EQ(LuaCharacterScript::getWorldId(99, 0x10), UWorldId_NoWorld);
}

TEST_F(CharacterUnitScriptTest, UnitStorageFollowsItsPersistence) {
  for (uint8_t bSave : {uint8_t(1), uint8_t(0)}) {
    SCOPED_TRACE(int(bSave));
    // Gives id 31 to the saved unit and 30 to the unsaved one, so the two never collide in
    // m_units.
    const int32_t iId = 30 + bSave;
    auto pUnit = std::make_shared<Unit>(iId, 40);
    pUnit->m_scriptClass.bIsSaveObject = bSave;
    m_units.addUnit(pUnit);
    ASSERT_GT(createNow(LuaScriptClassId::Unit, iId), 0) << m_log.all();
    EXPECT_EQ(type(pUnit->m_iScriptRef, "unit"), LUA_TUSERDATA);
    EXPECT_EQ(type(pUnit->m_iScriptRef, "network"), LUA_TNIL);
    EXPECT_EQ(type(pUnit->m_iScriptRef, "storage"), bSave ? LUA_TUSERDATA : LUA_TNIL);
    EXPECT_EQ(type(pUnit->m_iScriptRef, "data"), LUA_TNIL);
    EXPECT_EQ(LuaUnitScript::getScriptRef(iId), -2);
  }
  EXPECT_EQ(LuaUnitScript::getWorldId(31, 0x10), 0x10); // no character 40
  auto pCharacter = std::make_shared<Character>(40);
  pCharacter->m_uWorldId = 2;
  m_characters.addCharacter(pCharacter);
  // A unit takes its world from its character: 31 leads to character 40, which is in world 2. With
  // either link missing, the default 0x10 comes back.
  EXPECT_EQ(LuaUnitScript::getWorldId(31, 0x10), 2);
  EXPECT_EQ(LuaUnitScript::getWorldId(77, 0x10), 0x10);
}

TEST_F(CharacterUnitScriptTest, WorldGetsItsIdHandleAndCreationData) {
  // 0x8001 is 32769 and has the top bit of 16 set; read as a signed 16-bit value it would become
  // -32767.
  auto pWorld = std::make_shared<World>(0x8001);
  pWorld->m_data.append(4);
  pWorld->m_data.append(5);
  m_worlds.addWorld(pWorld);
  ASSERT_GT(createNow(LuaScriptClassId::World, 0x8001), 0) << m_log.all();
  const int32_t iRef = pWorld->m_iScriptRef;
  lua_rawgeti(L, LUA_REGISTRYINDEX, iRef);
  lua_getfield(L, -1, "world");
  ASSERT_EQ(lua_type(L, -1), LUA_TUSERDATA);
  EXPECT_EQ(*static_cast<int32_t*>(lua_touserdata(L, -1)), 0x8001); // zero-extended, not negative
  lua_pop(L, 2);
  EXPECT_EQ(type(iRef, "network"), LUA_TUSERDATA);
  EXPECT_EQ(type(iRef, "storage"), LUA_TUSERDATA);
  EXPECT_EQ(field(iRef, "data"), "4,5");
  EXPECT_EQ(LuaWorldScript::getScriptRef(0x8001), iRef);
  EXPECT_EQ(LuaWorldScript::getWorldId(0x8001, 0x10), 0x8001);
  EXPECT_EQ(LuaWorldScript::getScriptRef(3), -1);
  EXPECT_EQ(LuaWorldScript::getWorldId(3, 0x10), UWorldId_NoWorld);
}

} // namespace

} // namespace character_unit_script_test
