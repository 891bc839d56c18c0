// bv.json: JSON files of the data roots and JSON text, to and from script values. Reading works
// wherever a script may read; writing only into the calling script's own content folder, never
// over a content description file.
#include "scriptapi/ScriptApiValues.h"

#include "core/GameMode.h"
#include "core/Log.h"
#include "core/Util.h"
#include "core/io/DirectoryManager.h"
#include "script/LuaStackAssert.h"
#include "script/LuaVM.h"
#include "script/ScriptApi.h"
#include "script/ScriptPaths.h"
#include "script/ScriptUtils.h"
#include "ugc/JsonFile.h"
#include "ugc/ProgressionManager.h"
#include "world/WorldManager.h"

#include <json/value.h>
#include <json/writer.h>
#include <lua.hpp>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <system_error>

namespace {

using namespace ScriptApi;

int pushParsed(lua_State* L, const std::string& sText, const char* szFormat, const char* szName) {
  Json::Value root;
  std::string sErrors;
  if (!parseJsonText(sText, root, sErrors)) {
    if (szName) return luaL_error(L, szFormat, szName, sErrors.c_str());
    return luaL_error(L, szFormat, sErrors.c_str());
  }
  ScriptUtils::pushJson(L, root);
  return 1;
}

int luaOpen(lua_State* L) {
  checkArgumentCount(L, 1);
  const std::string sPath = checkContentPath(L, 1);
  const std::string sText = readFileToString(sPath);
  return pushParsed(L, sText, "Failed to parse file '%s':\n%s", sPath.c_str());
}

// The content the calling script may write into: the pack being built in the challenge builder,
// else the content of the running script.
Uuid callerContent(lua_State* L) {
  if (g_rigworkWorldManager && g_rigworkWorldManager->getGameMode() == EGameMode::ChallengeBuilder)
    return g_rigworkProgressionManager ? g_rigworkProgressionManager->getCurrentPack() : UidNil;
  LuaVM* pVM = getVM(L);
  return pVM ? pVM->m_uidEnvironment : UidNil;
}

int luaSave(lua_State* L) {
  checkArgumentCount(L, 2);
  const std::string sPath = checkContentPath(L, 2);
  std::string sLower = sPath;
  std::transform(sLower.begin(), sLower.end(), sLower.begin(),
                 [](unsigned char c) { return char(std::tolower(c)); });
  if (sLower.find("/description.json") != std::string::npos)
    return luaL_error(L, "'%s' not a valid call point.", sPath.c_str());
  const Uuid uidContent = DirectoryManager::getContentUuidFromPath(sPath);
  if (uidContent.isNil() || uidContent == ScriptPaths::getDefaultContentUuid() ||
      uidContent != callerContent(L))
    return luaL_error(L, "'%s' is not located in the same content id as the caller", sPath.c_str());
  Json::Value root;
  ScriptUtils::toJson(L, root, 1);
  ugc::writeJsonFile(DirectoryManager::resolvePath(sPath), root);
  return 0;
}

int luaFileExists(lua_State* L) {
  checkArgumentCount(L, 1);
  const std::string sPath = checkContentPath(L, 1);
  std::error_code error;
  lua_pushboolean(L, std::filesystem::exists(DirectoryManager::resolvePath(sPath), error) && !error);
  return 1;
}

// The longest text parseJsonString takes: the parser runs inside one call and builds its tree
// outside the machine's memory bound (some 40 bytes a value), far past any text a script sends or
// stores (65437 and 1 MB).
constexpr size_t kMaxJsonTextBytes = size_t(4) << 20;

int luaParseJsonString(lua_State* L) {
  checkArgumentCount(L, 1);
  checkString(L, 1);
  size_t uLength = 0;
  const char* szText = lua_tolstring(L, 1, &uLength);
  if (uLength > kMaxJsonTextBytes) {
    LuaVM::logCallRefusal(L, "bv.json.parseJsonString",
                          UTILS::concat("bv.json.parseJsonString of ", uLength, " bytes refused (at most ",
                                        kMaxJsonTextBytes, ")"));
    return luaL_error(L, "bv.json.parseJsonString takes at most %d bytes (got %d)", int(kMaxJsonTextBytes),
                      int(std::min<size_t>(uLength, INT32_MAX)));
  }
  return pushParsed(L, std::string(szText, uLength), "Failed to parse json string:\n%s", nullptr);
}

int luaWriteJsonString(lua_State* L) {
  checkArgumentCount(L, 1);
  Json::Value root;
  ScriptUtils::toJson(L, root, 1);
  Json::FastWriter writer;
  const std::string sText = writer.write(root);
  lua_pushlstring(L, sText.data(), sText.size());
  return 1;
}

const luaL_Reg kFunctions[] = {{"open", luaOpen},
                               {"save", luaSave},
                               {"fileExists", luaFileExists},
                               {"parseJsonString", luaParseJsonString},
                               {"writeJsonString", luaWriteJsonString},
                               {nullptr, nullptr}};

} // namespace

namespace ScriptApi {

bool registerJsonNamespace(LuaVM& vm) {
  RW_LUA_STACK_ASSERT(vm.getState(), 0);
  vm.registerFunctions("bv.json", kFunctions);
  return true;
}

} // namespace ScriptApi
