/*
 * Turns Lua source text into terrain generators that load from a temporary directory, and lets a
 * test look inside the script afterwards. SetUp installs a directory key, a default content id,
 * the constructor list and a host pointer; make then writes the text to a numbered file and builds
 * a generator from its $GAME_DATA path. The helpers global, globalText and run reach the script's
 * environment table through the Lua registry and leave the Lua stack as they found it. TearDown
 * puts back the host pointer and the content id and clears the registration list.
 */
#pragma once
// A data root with a Scripts folder, a script data store on a host, and value constructors for
// the test scripts (bv.vec3.new, bv.quat.new, bv.color.new, bv.uuid.new), so that terrain scripts
// written by a test can build the records they hand back.
#include "core/blob/BlobDataManager.h"
#include "core/io/DirectoryManager.h"
#include "core/net/SharedCore.h"
#include "script/LuaVM.h"
#include "script/ScriptApiPush.h"
#include "script/ScriptPaths.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"
#include "terrain/ScriptTerrainGenerator.h"

#include <gtest/gtest.h>
#include <json/value.h>
#include <lua.hpp>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace terrain_test {

inline int newVec3(lua_State* L) {
  ScriptApi::pushVec3(
      L, Vec3(float(luaL_checknumber(L, 1)), float(luaL_checknumber(L, 2)), float(luaL_checknumber(L, 3))));
  return 1;
}
// Scripts pass the scalar part last, while the Quat constructor receives it first: new(0, 0, 1, 0)
// becomes Quat(0, 0, 0, 1).
inline int newQuat(lua_State* L) {
  ScriptApi::pushQuat(L, Quat(float(luaL_checknumber(L, 4)), float(luaL_checknumber(L, 1)),
                              float(luaL_checknumber(L, 2)), float(luaL_checknumber(L, 3))));
  return 1;
}
// Alpha may be left out and is then 1.0; the other three components raise a Lua error when
// missing.
inline int newColor(lua_State* L) {
  ScriptApi::pushColor(L, Color{float(luaL_checknumber(L, 1)), float(luaL_checknumber(L, 2)),
                                float(luaL_checknumber(L, 3)), float(luaL_optnumber(L, 4, 1.0))});
  return 1;
}
inline int newUuid(lua_State* L) {
  ScriptApi::pushUuid(L, Uuid::fromString(luaL_checkstring(L, 1)));
  return 1;
}
inline int uuidToString(lua_State* L) {
  Uuid uid;
  // Relies on the userdata block starting with the sixteen id bytes. luaL_checkudata raises a Lua
  // error on any other kind of value before the copy happens.
  std::memcpy(uid.m_arrBytes.data(), luaL_checkudata(L, 1, "Uuid"), 16);
  lua_pushstring(L, uid.toString().c_str());
  return 1;
}
inline int colorComponents(lua_State* L) {
  float arr[4];
  std::memcpy(arr, luaL_checkudata(L, 1, "Color"), sizeof(arr));
  for (float f : arr)
    lua_pushnumber(L, f);
  return 4;
}
inline bool registerValueConstructors(LuaVM& vm) {
  static const luaL_Reg s_vec3[] = {{"new", newVec3}, {nullptr, nullptr}};
  static const luaL_Reg s_quat[] = {{"new", newQuat}, {nullptr, nullptr}};
  static const luaL_Reg s_color[] = {{"new", newColor}, {"components", colorComponents}, {nullptr, nullptr}};
  static const luaL_Reg s_uuid[] = {{"new", newUuid}, {"text", uuidToString}, {nullptr, nullptr}};
  vm.registerFunctions("bv.vec3", s_vec3);
  vm.registerFunctions("bv.quat", s_quat);
  vm.registerFunctions("bv.color", s_color);
  vm.registerFunctions("bv.uuid", s_uuid);
  return true;
}
// The list ends with nullptr, like the luaL_Reg tables above. It has static storage, so the
// pointer handed over in SetUp stays valid between tests.
inline constexpr LuaRegistrationFn kValueConstructors[] = {registerValueConstructors, nullptr};

inline const Uuid kGameContent = Uuid::fromString("7e57c0de-0000-4000-8000-00000000c0de");

// Replaces process-wide state, so two of these fixtures must not be alive at once: the second
// would save the first one's values as the previous ones.
class ScriptTerrainFixture : public testing::Test {
protected:
  void SetUp() override {
    std::filesystem::create_directories(m_root / "Scripts" / "terrain");
    DirectoryManager::addKey("$GAME_DATA", m_root.string());
    m_uidPreviousContent = ScriptPaths::getDefaultContentUuid();
    ScriptPaths::setDefaultContentUuid(kGameContent);
    LuaVM::setGlobalRegistrationList(kValueConstructors);
    m_pPreviousHost = g_rigworkNetObjManager;
    // Provides no more than a non-null pointer. It points at an int, so nothing may be read or
    // called through it.
    g_rigworkNetObjManager = reinterpret_cast<NetObjManager*>(&m_hostMarker);
  }
  void TearDown() override {
    g_rigworkNetObjManager = m_pPreviousHost;
    LuaVM::setGlobalRegistrationList(nullptr);
    ScriptPaths::setDefaultContentUuid(m_uidPreviousContent);
  }

  static void writeFile(const std::filesystem::path& path, const std::string& sText) {
    std::filesystem::create_directories(path.parent_path());
    // The temporary stream closes at the end of this statement, so the file is complete on return.
    // Binary mode keeps line ends as written.
    std::ofstream(path, std::ios::binary) << sText;
  }

  // A generator over a script of the given text (a new file each time).
  std::unique_ptr<terrain::ScriptTerrainGenerator> make(const std::string& sCode,
                                                        const Json::Value& params = Json::Value()) {
    const std::string sName = "t" + std::to_string(m_iScripts++) + ".lua";
    writeFile(m_root / "Scripts" / "terrain" / sName, sCode);
    return std::make_unique<terrain::ScriptTerrainGenerator>("$GAME_DATA/Scripts/terrain/" + sName, params);
  }

  // A global of the script's environment as a number (-1 when it is not one).
  static double global(terrain::ScriptTerrainGenerator& generator, const char* szName) {
    LuaVM& vm = generator.getVM();
    lua_State* L = vm.getState();
    lua_rawgeti(L, LUA_REGISTRYINDEX, vm.getScriptEnvironment(generator.getContentUuid()));
    lua_getfield(L, -1, szName);
    // The type is tested first because lua_tonumber would also convert a string such as "3".
    const double f = lua_type(L, -1) == LUA_TNUMBER ? lua_tonumber(L, -1) : -1.0;
    lua_pop(L, 2);
    return f;
  }
  static std::string globalText(terrain::ScriptTerrainGenerator& generator, const char* szName) {
    LuaVM& vm = generator.getVM();
    lua_State* L = vm.getState();
    lua_rawgeti(L, LUA_REGISTRYINDEX, vm.getScriptEnvironment(generator.getContentUuid()));
    lua_getfield(L, -1, szName);
    // The text is copied before the pop, since Lua may free the string once it has left the stack.
    const std::string s = lua_type(L, -1) == LUA_TSTRING ? lua_tostring(L, -1) : "<none>";
    lua_pop(L, 2);
    return s;
  }

  // Runs a chunk in the script's environment; "" when it ran, else the error message. A chunk
  // result is kept as the text "result" (tostring of the first value).
  static std::string run(terrain::ScriptTerrainGenerator& generator, const std::string& sCode,
                         std::string* pResult = nullptr) {
    LuaVM& vm = generator.getVM();
    lua_State* L = vm.getState();
    if (luaL_loadstring(L, sCode.c_str()) != 0) {
      std::string s = lua_tostring(L, -1);
      lua_pop(L, 1);
      return s;
    }
    lua_rawgeti(L, LUA_REGISTRYINDEX, vm.getScriptEnvironment(generator.getContentUuid()));
    // Pops the environment and binds it to the chunk below it. Without this step the chunk would
    // see the VM's globals instead of the script's.
    lua_setfenv(L, -2);
    // Asks for exactly one result, so a chunk that returns nothing leaves nil and there is still
    // one value to pop.
    if (lua_pcall(L, 0, 1, 0) != 0) {
      std::string s = lua_tostring(L, -1) ? lua_tostring(L, -1) : "(error)";
      lua_pop(L, 1);
      return s;
    }
    if (pResult) {
      // Taken from the VM's globals, so it does not depend on what the script's environment
      // offers.
      lua_getglobal(L, "tostring");
      lua_pushvalue(L, -2);
      lua_call(L, 1, 1);
      *pResult = lua_tostring(L, -1) ? lua_tostring(L, -1) : "";
      lua_pop(L, 1);
    }
    lua_pop(L, 1);
    return "";
  }

  LogCapture m_log{LogCapture::Asserts::Apart};
  DirectoryManager m_directories;
  TempDir m_dir;
  // Initialised from m_dir, which must stay declared above it.
  std::filesystem::path m_root = m_dir.path() / "Data";
  ScriptDataManager m_scriptData;
  int m_iScripts = 0;
  Uuid m_uidPreviousContent;
  NetObjManager* m_pPreviousHost = nullptr;
  int m_hostMarker = 0;
};

} // namespace terrain_test
