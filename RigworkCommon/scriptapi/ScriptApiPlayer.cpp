// The Player handle: who a player is, its character (swapped on the host at the player manager's
// next update), its containers, its carry colour, a character event, the tables scripts share
// through it, and bv.player.getAllPlayers.
#include "scriptapi/ScriptApiPlayer.h"

#include "scriptapi/ScriptApiLiftPlacement.h"

#include "character/Character.h"
#include "core/Assert.h"
#include "core/net/SharedCore.h"
#include "gameplay/GameScript.h"
#include "gameplay/Player.h"
#include "gameplay/PlayerManager.h"
#include "script/LuaStackAssert.h"
#include "script/LuaVM.h"
#include "script/ScriptApi.h"
#include "script/ScriptApiMembers.h"
#include "script/ScriptApiPush.h"
#include "scriptapi/ScriptApiHandles.h"
#include "scriptapi/ScriptApiKindRecord.h"

#include <lua.hpp>

#include <algorithm>
#include <string_view>

namespace {

using namespace ScriptApi;

constexpr char kPlayer[] = "Player";

bool limitedInventory() {
  const GameScript* pScript = SharedCore::getGameScript();
  return pScript != nullptr && pScript->getRule(GameRule::LimitedInventory);
}

int luaGetId(lua_State* L) {
  checkArgumentCount(L, 1);
  lua_pushinteger(L, handleId(L, 1, kPlayer));
  return 1;
}

int luaGetCharacter(lua_State* L) {
  checkArgumentCount(L, 1);
  const std::shared_ptr<Player> pPlayer = checkPlayer(L, 1);
  if (pPlayer->getCharacter())
    pushCharacter(L, pPlayer->m_iCharacterId);
  else
    lua_pushnil(L);
  return 1;
}

// Host: the player takes the character (nil: none) at the player manager's next update, which
// removes the one it had; the character's owner is the player at once.
int luaSetCharacter(lua_State* L) {
  checkServerSandbox(L);
  checkArgumentCount(L, 2);
  const std::shared_ptr<Player> pPlayer = checkPlayer(L, 1);
  int32_t iNewId = -1;
  if (!lua_isnoneornil(L, 2)) {
    const std::shared_ptr<Character> pCharacter = checkCharacter(L, 2);
    if (pCharacter->getOwnerUserId() != pPlayer->m_uUserId)
      return luaL_error(L, "This character is owned by another player");
    pCharacter->setOwner(pPlayer->m_iId, true);
    iNewId = int32_t(pCharacter->getId());
  }
  if (g_rigworkPlayerManager)
    g_rigworkPlayerManager->queueCharacterSwap(pPlayer->m_uUserId, uint32_t(iNewId));
  return 0;
}

int luaGetName(lua_State* L) {
  checkArgumentCount(L, 1);
  const std::shared_ptr<Player> pPlayer = checkPlayer(L, 1);
  lua_pushlstring(L, pPlayer->m_sName.data(), pPlayer->m_sName.size());
  return 1;
}

// The one container of a player is its inventory in a limited-inventory game and its hotbar in any
// other.
int luaGetInventory(lua_State* L) {
  checkArgumentCount(L, 1);
  const std::shared_ptr<Player> pPlayer = checkPlayer(L, 1);
  if (!limitedInventory() || pPlayer->m_iInventoryContainerId < 0)
    return luaL_error(L, "Failed to find player inventory");
  pushContainer(L, pPlayer->m_iInventoryContainerId);
  return 1;
}

int luaGetHotbar(lua_State* L) {
  checkArgumentCount(L, 1);
  const std::shared_ptr<Player> pPlayer = checkPlayer(L, 1);
  if (limitedInventory()) return luaL_error(L, "Not allowed to access hotbar in limited inventory mode");
  if (pPlayer->m_iInventoryContainerId < 0) return luaL_error(L, "Failed to find player hotbar");
  pushContainer(L, pPlayer->m_iInventoryContainerId);
  return 1;
}

// The carry container as the player holds its id; not looked up.
int luaGetCarry(lua_State* L) {
  checkArgumentCount(L, 1);
  pushContainer(L, checkPlayer(L, 1)->m_iCarryContainerId);
  return 1;
}

int luaGetCarryColor(lua_State* L) {
  checkServerSandbox(L);
  checkArgumentCount(L, 1);
  const uint32_t uColor = checkPlayer(L, 1)->m_uCarryColor;
  constexpr float kByte = 1.0f / 255.0f;
  pushColor(L, Color(float(uColor & 0xFF) * kByte, float((uColor >> 8) & 0xFF) * kByte,
                     float((uColor >> 16) & 0xFF) * kByte, float(uColor >> 24) * kByte));
  return 1;
}

// Host: an event for the player's character's animations and scripts (the name cut to 255 bytes
// where it is written).
int luaSendCharacterEvent(lua_State* L) {
  checkServerSandbox(L);
  checkArgumentCount(L, 2);
  const std::shared_ptr<Player> pPlayer = checkPlayer(L, 1);
  checkType(L, 2, LUA_TSTRING, "string");
  size_t uLength = 0;
  const char* szName = lua_tolstring(L, 2, &uLength);
  Character::sendEvent(pPlayer->m_iCharacterId, std::string_view(szName, uLength));
  return 0;
}

template <uint8_t uType> int luaIsGender(lua_State* L) {
  checkArgumentCount(L, 1);
  lua_pushboolean(L, checkPlayer(L, 1)->m_customization.characterType == uType);
  return 1;
}

// The table is kept by registry reference in the calling VM, so later changes to it are seen by
// readers; the table it replaces is released at the VM's late release.
int storeTable(lua_State* L, int32_t Player::*pRef, const char* szAssertion) {
  checkArgumentCount(L, 2);
  const std::shared_ptr<Player> pPlayer = checkPlayer(L, 1);
  return storeTableRef(L, 2, (*pPlayer).*pRef, szAssertion);
}

int pushTable(lua_State* L, int32_t Player::*pRef) {
  checkArgumentCount(L, 1);
  return pushTableRef(L, (*checkPlayer(L, 1)).*pRef);
}

int luaSetPublicData(lua_State* L) {
  checkServerSandbox(L);
  return storeTable(L, &Player::m_iPublicDataScriptRef, "iPublicDataScriptRef > 0");
}
int luaGetPublicData(lua_State* L) {
  checkServerSandbox(L);
  return pushTable(L, &Player::m_iPublicDataScriptRef);
}
int luaSetClientPublicData(lua_State* L) {
  checkClientSandbox(L);
  return storeTable(L, &Player::m_iClientPublicDataScriptRef, "iClientPublicDataScriptRef > 0");
}
int luaGetClientPublicData(lua_State* L) {
  checkClientSandbox(L);
  return pushTable(L, &Player::m_iClientPublicDataScriptRef);
}

// Every present player, in the player manager's order.
int luaGetAllPlayers(lua_State* L) {
  checkArgumentCount(L, 0);
  std::vector<std::shared_ptr<Player>> vecPlayers;
  if (g_rigworkPlayerManager) vecPlayers = g_rigworkPlayerManager->getAllPlayers();
  lua_createtable(L, int(vecPlayers.size()), 0);
  int iIndex = 0;
  for (const std::shared_ptr<Player>& pPlayer : vecPlayers) {
    pushPlayer(L, pPlayer->m_iId);
    lua_rawseti(L, -2, ++iIndex);
  }
  return 1;
}

const LuaUserdataMember kMembers[] = {{"id", luaGetId, nullptr},
                                      {"character", luaGetCharacter, nullptr},
                                      {"name", luaGetName, nullptr},
                                      {"publicData", luaGetPublicData, luaSetPublicData},
                                      {"clientPublicData", luaGetClientPublicData, luaSetClientPublicData},
                                      {nullptr, nullptr, nullptr}};
const luaL_Reg kMethods[] = {{"getId", luaGetId},
                             {"getCharacter", luaGetCharacter},
                             {"setCharacter", luaSetCharacter},
                             {"getName", luaGetName},
                             {"getInventory", luaGetInventory},
                             {"getHotbar", luaGetHotbar},
                             {"placeLift", ScriptApi::placeLift},
                             {"removeLift", ScriptApi::removeLift},
                             {"sendCharacterEvent", luaSendCharacterEvent},
                             {"isMale", luaIsGender<0>},
                             {"isFemale", luaIsGender<1>},
                             {"getCarryColor", luaGetCarryColor},
                             {"getCarry", luaGetCarry},
                             {"getPublicData", luaGetPublicData},
                             {"setPublicData", luaSetPublicData},
                             {"getClientPublicData", luaGetClientPublicData},
                             {"setClientPublicData", luaSetClientPublicData},
                             {nullptr, nullptr}};
const luaL_Reg kMetaMethods[] = {{"__newindex", memberNewIndexOf<kMembers>},
                                 {"__index", memberIndexOf<kMembers>},
                                 {"__eq", eqByIdOf<kPlayer>},
                                 {nullptr, nullptr}};
const luaL_Reg kFunctions[] = {{"getAllPlayers", luaGetAllPlayers},
                               {"placeLift", ScriptApi::placeLift},
                               {"removeLift", ScriptApi::removeLift},
                               {nullptr, nullptr}};

const LuaUserdataType s_playerType =
    handleKind<kPlayer>(LuaUserdataTypeId::Player, LuaUserdataScope::Everywhere, playerExists);

} // namespace

namespace ScriptApi {

bool registerPlayerApi(LuaVM& vm) {
  RW_LUA_STACK_ASSERT(vm.getState(), 0);
  vm.registerUserdataType(s_playerType, kMethods, kMetaMethods);
  recordMembers(kPlayer, kMembers);
  vm.registerFunctions("bv.player", kFunctions);
  return true;
}

} // namespace ScriptApi
