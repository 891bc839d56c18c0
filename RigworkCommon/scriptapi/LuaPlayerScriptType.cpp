/*
 * Connects player scripts to the script manager: setup records the script reference on the player
 * and fills the instance table, and the lookups lead from a player id to that reference and to a
 * world. A player has no world of its own here; it is taken from the player's character.
 */
#include "scriptapi/LuaPlayerScriptType.h"

#include "character/Character.h"
#include "character/CharacterManager.h"
#include "core/net/SharedCore.h"
#include "gameplay/Player.h"
#include "gameplay/PlayerManager.h"
#include "script/LuaCallRecord.h"
#include "script/LuaManager.h"
#include "script/LuaStackAssert.h"
#include "script/ScriptApiPush.h"
#include "scriptapi/ScriptApiNetwork.h"

#include <lua.hpp>

namespace {
constexpr uint8_t kClassId = LuaScriptClassId::Player;

// Null while no player manager exists, which the functions below treat like an unknown player.
std::shared_ptr<Player> find(int32_t iPlayerId) {
  return g_rigworkPlayerManager ? g_rigworkPlayerManager->getPlayer(iPlayerId) : nullptr;
}
} // namespace

bool LuaPlayerScript::setup(LuaManager& manager, int32_t iPlayerId, int32_t iScriptRef,
                            int32_t iInstanceNumber) {
  lua_State* L = manager.vm().getState();
  RW_LUA_STACK_ASSERT(L, 0);
  std::shared_ptr<Player> pPlayer = find(iPlayerId);
  if (!pPlayer) return false;
  // From here on getScriptRef returns this reference for the player, even before the fields below
  // are set.
  pPlayer->m_iScriptRef = iScriptRef;
  lua_rawgeti(L, LUA_REGISTRYINDEX, iScriptRef);
  ScriptApi::pushPlayer(L, iPlayerId);
  lua_setfield(L, -2, "player");
  ScriptApi::pushNetwork(L, iPlayerId, iScriptRef, iInstanceNumber, kClassId);
  lua_setfield(L, -2, "network");
  if (SharedCore::isServer()) {
    ScriptApi::pushStorage(L, iPlayerId, kClassId);
    lua_setfield(L, -2, "storage");
  }
  lua_pop(L, 1);
  return true;
}

int32_t LuaPlayerScript::getScriptRef(int32_t iPlayerId) {
  std::shared_ptr<Player> pPlayer = find(iPlayerId);
  return pPlayer ? pPlayer->m_iScriptRef : -1;
}

// The caller's default is honoured here, both for an unknown player and for one without a
// character: with uDefault 3, either case gives 3.
uint16_t LuaPlayerScript::getWorldId(int32_t iPlayerId, uint16_t uDefault) {
  std::shared_ptr<Player> pPlayer = find(iPlayerId);
  if (!pPlayer) return uDefault;
  // The character the script is handed (player.character), destroyed ones included: a leaving
  // player's character is destroyed before its script's last update, which still runs in its world.
  std::shared_ptr<Character> pCharacter = pPlayer->getCharacter();
  return pCharacter ? pCharacter->getWorldId() : uDefault;
}

const LuaScriptType& LuaPlayerScript::scriptType() {
  // Built once, on the first call, and then shared, so the returned reference stays valid while
  // the program runs.
  static const LuaScriptType s_type{kClassId, &setup, &getScriptRef, &getWorldId,
                                    LuaClassCallbacks::getTable(kClassId)};
  return s_type;
}
