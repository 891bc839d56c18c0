// The Character handle's methods as a world script calls them: its id, and the locking
// interactable a script asks for, which waits for the character's next tick.
#include "support/NetworkFakes.h"
#include "support/ScriptManagerFixture.h"

#include "character/Character.h"
#include "character/CharacterManager.h"
#include "script/LuaObjectSerializer.h"
#include "script/ScriptApiPush.h"

#include <lua.hpp>

#include <functional>
#include <string>

namespace character_methods_test {

namespace {

constexpr uint16_t kWorld = 6;
constexpr int32_t kObject = 40;

uint16_t worldOfObject(int32_t iObjectId, uint16_t uDefault) {
  return iObjectId == kObject ? kWorld : uDefault;
}

class CharacterMethods : public ScriptManagerTest {
protected:
  void SetUp() override {
    ScriptManagerTest::SetUp();
    LuaScriptType type{LuaScriptClassId::World, FakeObjects::setup, FakeObjects::getRef, worldOfObject,
                       LuaClassCallbacks::getTable(LuaScriptClassId::World)};
    m_mapTypeOverrides[LuaScriptClassId::World] = type;
    start(true);
    m_iRef =
        create(LuaScriptClassId::World, kObject, "CharacterApi", "$GAME_DATA/Scripts/test/CharacterApi.lua");
    ASSERT_GT(m_iRef, 0) << m_log.all();
    m_pCharacter = std::make_shared<Character>(21);
    m_characters.addCharacter(m_pCharacter);
  }
  // Runs one call of the script with the character (and an interactable handle) as arguments.
  std::string run(const char* szWhat, int32_t iCharacter = 21, int32_t iInteractable = 77) {
    lua_newtable(L);
    lua_pushstring(L, szWhat);
    lua_setfield(L, -2, "what");
    ScriptApi::pushCharacter(L, iCharacter);
    lua_setfield(L, -2, "c");
    ScriptApi::pushInteractable(L, iInteractable);
    lua_setfield(L, -2, "i");
    BitStream stream;
    LuaObjectSerializer::Serialize(L, stream, -1);
    lua_pop(L, 1);
    m_pManager->pushGenericCallback("run", m_iRef, stream.GetNumberOfBytesUsed(), stream.GetData(), true);
    m_pManager->update();
    return field(m_iRef, "result");
  }

  CharacterManager m_characters;
  std::shared_ptr<Character> m_pCharacter;
  int32_t m_iRef = -1;
};

TEST_F(CharacterMethods, ALockingInteractableIsRequestedForTheNextTick) {
  ScopedRole asHost(ScopedRole::Host, 1);
  EXPECT_EQ(run("id"), "21");
  // A part that does not exist cannot hold the character: an error, and nothing is requested.
  EXPECT_NE(run("lock").find("Interactable does not exist"), std::string::npos);
  EXPECT_EQ(m_pCharacter->getRequestedInteractableLock(), 0);
  EXPECT_EQ(run("unlock"), "nil") << "the call gives its second argument back";
  EXPECT_EQ(m_pCharacter->getRequestedInteractableLock(), -1);
  m_pCharacter->tick();
  EXPECT_EQ(m_pCharacter->getRequestedInteractableLock(), 0);
  EXPECT_EQ(run("locking"), "nil");
  // Only an interactable (or nil) can hold a character.
  EXPECT_NE(run("lockOther").find("Interactable expected, got userdata"), std::string::npos);
  EXPECT_EQ(m_pCharacter->getRequestedInteractableLock(), 0);
  // The id is the handle's; anything that needs the character looks it up.
  EXPECT_EQ(run("id", 99), "99");
  EXPECT_NE(run("locking", 99).find("Character does not exist"), std::string::npos);
}

} // namespace

} // namespace character_methods_test
