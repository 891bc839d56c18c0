// A character whose type names a script of its own gets that script when it is registered: the
// type's data reaches it, collisions and interaction questions reach it, and it hears the end.
#include "support/NetworkFakes.h"
#include "support/ScriptManagerFixture.h"

#include "character/Character.h"
#include "character/CharacterDefinition.h"
#include "character/CharacterManager.h"
#include "core/net/SharedCore.h"
#include "script/LuaCallbacks.h"
#include "scriptapi/LuaCharacterScriptType.h"

#include <json/value.h>

#include <memory>
#include <string>

namespace character_own_script_test {

namespace {

const char* const kScript = "$GAME_DATA/Scripts/test/NotingCharacter.lua";
const Uuid kNoting = Uuid::fromString("6a1c2b3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d");

class CharacterOwnScriptTest : public ScriptManagerTest {
protected:
  void SetUp() override {
    ScriptManagerTest::SetUp();
    tls_threadContext = ThreadContext::Synchronized;
    m_mapTypeOverrides[LuaScriptClassId::Character] = LuaCharacterScript::scriptType();
    start(true);
  }
  // A type of the character sets whose "character" entry names the noting script.
  void addType(const Uuid& uuid, const char* szClass, bool bFriendly) {
    Json::Value value;
    value["uuid"] = uuid.toString();
    value["character"]["scriptPath"] = kScript;
    value["character"]["scriptClass"] = szClass;
    value["character"]["data"]["greeting"] = "hello";
    value["character"]["data"]["friendly"] = bFriendly;
    CharacterDefinition definition;
    ASSERT_TRUE(readCharacterDefinition(value, definition)) << m_log.all();
    m_characters.addCharacterDefinition(definition);
  }
  std::shared_ptr<Character> registered(int32_t iId, const Uuid& type) {
    auto pCharacter = std::make_shared<Character>(iId);
    pCharacter->m_uidCharacterType = type;
    pCharacter->m_uWorldId = 3;
    m_characters.addCharacter(pCharacter);
    return pCharacter;
  }
  // The instance's data table, reachable after the instance is gone.
  int keepData(int32_t iRef) {
    lua_rawgeti(L, LUA_REGISTRYINDEX, iRef);
    lua_getfield(L, -1, "data");
    const int iKept = luaL_ref(L, LUA_REGISTRYINDEX);
    lua_pop(L, 1);
    return iKept;
  }

  ScopedRole m_host{ScopedRole::Host, 1};
  CharacterManager m_characters;
};

TEST_F(CharacterOwnScriptTest, RegisteringMakesTheTypesScriptWhichHearsItsCharacter) {
  addType(kNoting, "NotingCharacter", true);
  const std::shared_ptr<Character> pCharacter = registered(12, kNoting);
  const int32_t iRef = pCharacter->m_iScriptRef;
  ASSERT_GT(iRef, 0) << m_log.all();
  EXPECT_EQ(pCharacter->m_sScriptClassName, "NotingCharacter");
  EXPECT_EQ(LuaCharacterScript::getScriptRef(12), iRef);
  m_pManager->update();
  EXPECT_EQ(field(iRef, "log"), "create:hello") << m_log.all();

  LuaCollisionArgs args{};
  args.uOtherKind = 0;
  pCharacter->onCollision(args);
  m_pManager->update();
  EXPECT_TRUE(pCharacter->canInteract(40));
  EXPECT_EQ(field(iRef, "log"), "create:hello,collision,canInteract") << m_log.all();

  const int iKept = keepData(iRef);
  m_characters.removeCharacter(12);
  EXPECT_EQ(pCharacter->m_iScriptRef, iRef) << "still there for the passes of the frame it went in";
  {
    ScopedRole client{ScopedRole::Client, 1}; // the tick of a machine that only keeps characters
    m_characters.tickCharacters();
    EXPECT_EQ(pCharacter->m_iScriptRef, -2) << "the next tick lets the script go";
    m_characters.tickCharacters();
  }
  m_pManager->update();
  EXPECT_EQ(field(iKept, "destroyed"), "3") << "it heard its end after the three notes" << m_log.all();
  EXPECT_FALSE(m_pManager->hasScriptFunction(iRef, "client_onCollision")) << "the instance is gone";
  luaL_unref(L, LUA_REGISTRYINDEX, iKept);
  EXPECT_EQ(m_log.errorCount(), 0u) << m_log.all();
}

TEST_F(CharacterOwnScriptTest, TheScriptsAnswerDecidesInteraction) {
  const Uuid shy = Uuid::fromString("7b2d3c4e-5f60-4b7c-8d8e-0f1a2b3c4d5e");
  addType(kNoting, "NotingCharacter", true);
  addType(shy, "NotingCharacter", false);
  EXPECT_TRUE(registered(12, kNoting)->canInteract(40));
  EXPECT_FALSE(registered(13, shy)->canInteract(40));
  // Without a type, or with a type without a script, nothing is made and nobody may interact.
  const std::shared_ptr<Character> pPlain = registered(14, Uuid());
  EXPECT_EQ(pPlain->m_iScriptRef, -2);
  EXPECT_FALSE(pPlain->canInteract(40));
}

TEST_F(CharacterOwnScriptTest, AClassTheScriptLacksIsReportedAndMakesNothing) {
  addType(kNoting, "NoSuchClass", true);
  const std::shared_ptr<Character> pCharacter = registered(12, kNoting);
  EXPECT_EQ(pCharacter->m_iScriptRef, -2);
  EXPECT_NE(m_log.all().find("Failed to setup script for character 12"), std::string::npos) << m_log.all();
}

} // namespace

} // namespace character_own_script_test
