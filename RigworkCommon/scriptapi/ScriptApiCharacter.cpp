#include "scriptapi/ScriptApiCharacter.h"

#include "character/Character.h"
#include "character/CharacterManager.h"
#include "interactable/ControllerBase.h"
#include "script/ScriptApi.h"
#include "script/ScriptApiPush.h"

#include <lua.hpp>

#include <memory>

namespace {

constexpr char kTypeName[] = "Character";

// The character of the handle, one being destroyed included; a Lua error when there is none.
std::shared_ptr<Character> checkCharacter(lua_State* L, int iIndex) {
  const int32_t iId = ScriptApi::checkHandle(L, iIndex, kTypeName);
  std::shared_ptr<Character> pCharacter =
      g_rigworkCharacterManager ? g_rigworkCharacterManager->getCharacter(iId, true) : nullptr;
  if (!pCharacter) luaL_error(L, "Character does not exist");
  return pCharacter;
}

int getId(lua_State* L) {
  ScriptApi::checkArgumentCount(L, 1);
  lua_pushinteger(L, checkCharacter(L, 1)->getId());
  return 1;
}

// character:setLockingInteractable(interactable or nil): the next tick locks the character to the
// part (or releases it); the caller gets its second argument back.
int setLockingInteractable(lua_State* L) {
  ScriptApi::checkArgumentRange(L, 1, 2);
  std::shared_ptr<Character> pCharacter = checkCharacter(L, 1);
  const bool bNone = lua_gettop(L) < 2 || lua_isnil(L, 2);
  const int32_t iId = bNone ? -1 : ScriptApi::checkHandle(L, 2, "Interactable");
  pCharacter->setLockingInteractable(iId);
  lua_settop(L, 2);
  return 1;
}

int getLockingInteractable(lua_State* L) {
  ScriptApi::checkArgumentCount(L, 1);
  const std::shared_ptr<ControllerBase> pLocking = checkCharacter(L, 1)->getLockingInteractable();
  if (pLocking)
    ScriptApi::pushInteractable(L, int32_t(pLocking->getId()));
  else
    lua_pushnil(L);
  return 1;
}

const luaL_Reg s_arrMethods[] = {{"getId", getId},
                                 {"setLockingInteractable", setLockingInteractable},
                                 {"getLockingInteractable", getLockingInteractable},
                                 {nullptr, nullptr}};

} // namespace

namespace ScriptApi {
const luaL_Reg* getCharacterMethods() { return s_arrMethods; }
} // namespace ScriptApi
