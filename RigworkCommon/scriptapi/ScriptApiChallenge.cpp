#include "scriptapi/ScriptApiChallenge.h"

#include "core/Log.h"
#include "core/Util.h"
#include "core/io/BitStream.h"
#include "script/LuaObjectSerializer.h"
#include "script/LuaVM.h"
#include "script/ScriptApi.h"
#include "ugc/ProgressionManager.h"

#include <lua.hpp>

#include <exception>
#include <string>

namespace {

ProgressionManager& progression(lua_State* L) {
  if (g_rigworkProgressionManager == nullptr) luaL_error(L, "No challenge progression");
  return *g_rigworkProgressionManager;
}

// bv.challenge.levelCompleted(level, time [, save])
int levelCompleted(lua_State* L) {
  ScriptApi::checkServerSandbox(L);
  ScriptApi::checkArgumentRange(L, 2, 3);
  const Uuid level = ScriptApi::checkUuid(L, 1);
  const double dTime = ScriptApi::checkFiniteDouble(L, 2);
  std::string sSave;
  if (lua_gettop(L) >= 3 && !lua_isnil(L, 3)) {
    BitStream stream;
    LuaObjectSerializer::Serialize(L, stream, 3);
    sSave = Util::encodeBase64(
        std::string_view(reinterpret_cast<const char*>(stream.GetData()), stream.GetNumberOfBytesUsed()));
  }
  progression(L).levelCompleted(level, dTime, sSave);
  return 0;
}

// bv.challenge.getCompletionTime(level) -> seconds, 0 without a record
int getCompletionTime(lua_State* L) {
  ScriptApi::checkServerSandbox(L);
  ScriptApi::checkArgumentCount(L, 1);
  const Uuid level = ScriptApi::checkUuid(L, 1);
  lua_pushnumber(L, progression(L).getCompletionTime(level));
  return 1;
}

// bv.challenge.getSaveData(level) -> the value saved with the completion, or nil
int getSaveData(lua_State* L) {
  ScriptApi::checkServerSandbox(L);
  ScriptApi::checkArgumentCount(L, 1);
  const Uuid level = ScriptApi::checkUuid(L, 1);
  ProgressionManager& manager = progression(L);
  const std::string sText = manager.getSaveData(manager.getCurrentPack(), level);
  if (sText.empty()) {
    lua_pushnil(L);
    return 1;
  }
  std::string sBytes;
  try {
    sBytes = Util::decodeBase64(sText);
  } catch (const std::exception& e) {
    RW_LOG_ERROR("Challenge save data of level ", level.toString(), " could not be read: ", e.what());
    lua_pushnil(L);
    return 1;
  }
  BitStream stream(reinterpret_cast<const unsigned char*>(sBytes.data()), uint32_t(sBytes.size()), true);
  const int iTop = lua_gettop(L);
  if (!LuaObjectSerializer::Deserialize(L, stream) || lua_gettop(L) == iTop) {
    lua_settop(L, iTop);
    lua_pushnil(L);
    return 1;
  }
  lua_settop(L, iTop + 1);
  return 1;
}

} // namespace

namespace ScriptApi {

bool registerChallengeNamespace(LuaVM& vm) {
  static const luaL_Reg kFunctions[] = {{"levelCompleted", levelCompleted},
                                        {"getCompletionTime", getCompletionTime},
                                        {"getSaveData", getSaveData},
                                        {nullptr, nullptr}};
  vm.registerFunctions("bv.challenge", kFunctions);
  return true;
}

} // namespace ScriptApi
