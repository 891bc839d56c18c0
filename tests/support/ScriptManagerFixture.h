#pragma once
// A script manager over the test scripts under data/Data/Scripts/test, with fake script types
// whose objects are plain ids.
#include "support/ScriptTestSupport.h"

#include "core/io/BitStream.h"
#include "core/io/DirectoryManager.h"
#include "core/task/ThreadContext.h"
#include "script/LuaManager.h"
#include "script/LuaObjectSerializer.h"
#include "script/ScriptPaths.h"
#include "scriptapi/ScriptApiKinds.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace FakeObjects {
inline std::map<int32_t, int32_t> s_mapRefs;

inline bool setup(LuaManager& manager, int32_t iObjectId, int32_t iScriptRef, int32_t) {
  s_mapRefs[iObjectId] = iScriptRef;
  lua_State* L = manager.getLuaVM()->getState();
  lua_rawgeti(L, LUA_REGISTRYINDEX, iScriptRef);
  lua_pushinteger(L, iScriptRef);
  lua_setfield(L, -2, "ref");
  lua_pop(L, 1);
  return true;
}
inline int32_t getRef(int32_t iObjectId) {
  auto itr = s_mapRefs.find(iObjectId);
  return itr == s_mapRefs.end() ? -1 : itr->second;
}
inline uint16_t getWorld(int32_t, uint16_t uDefault) { return uDefault; }
} // namespace FakeObjects

// bv.event.sendToSelf(ref, method, value): queues a generic method with one serialised value.
inline int luaSendToSelf(lua_State* L) {
  const int32_t iRef = static_cast<int32_t>(luaL_checkinteger(L, 1));
  const char* szMethod = luaL_checkstring(L, 2);
  BitStream stream;
  LuaObjectSerializer::Serialize(L, stream, 3);
  g_rigworkLuaManager->pushGenericCallback(szMethod, iRef, stream.GetNumberOfBytesUsed(), stream.GetData(),
                                           false);
  return 0;
}

inline bool registerTestEvents(LuaVM& vm) {
  static const luaL_Reg functions[] = {{"sendToSelf", luaSendToSelf}, {nullptr, nullptr}};
  vm.registerFunctions("bv.event", functions);
  return true;
}

class ScriptManagerTest : public ::testing::Test {
protected:
  void SetUp() override {
    FakeObjects::s_mapRefs.clear();
    const char* szData = std::getenv("RIGWORK_TEST_DATA");
    DirectoryManager::addKey("$GAME_DATA", std::string(szData ? szData : "data") + "/Data");
    ScriptPaths::setDefaultContentUuid(testUuid(0x0d));
  }
  void TearDown() override {
    m_pManager.reset();
    ScriptPaths::setDefaultContentUuid(UidNil);
    g_bDevMode = false;
  }

  void start(bool bHost) {
    for (uint8_t uClass = 1; uClass < LuaScriptClassId::kCount; ++uClass) {
      m_arrTypes[uClass] = {uClass, FakeObjects::setup, FakeObjects::getRef, FakeObjects::getWorld,
                            LuaClassCallbacks::getTable(uClass)};
    }
    for (const auto& [uClass, type] : m_mapTypeOverrides)
      m_arrTypes[uClass] = type;
    for (uint8_t uClass = 1; uClass < LuaScriptClassId::kCount; ++uClass)
      m_vecTypePointers.push_back(&m_arrTypes[uClass]);
    m_vecTypePointers.push_back(nullptr);
    m_pManager = std::make_unique<LuaManager>();
    const LuaRegistrationFn* const arrLists[] = {ScriptApi::getEngineRegistrations(), kList,
                                                 m_pExtraRegistrations, nullptr};
    m_pManager->createVMs(bHost, m_vecTypePointers.data(), arrLists);
    L = m_pManager->getLuaVM()->getState();
  }

  int32_t create(uint8_t uClass, int32_t iObjectId, const char* szClass = "Probe",
                 const char* szFile = "$GAME_DATA/Scripts/test/Probe.lua") {
    m_pManager->pushCreateScriptInstance(uClass, iObjectId, UWorldId_NoWorld, szFile, szClass);
    m_pManager->update();
    return FakeObjects::getRef(iObjectId);
  }

  std::string field(int32_t iRef, const char* szName) {
    lua_rawgeti(L, LUA_REGISTRYINDEX, iRef);
    lua_getfield(L, -1, szName);
    std::string sOut;
    if (lua_istable(L, -1)) {
      for (int i = 1;; ++i) {
        lua_rawgeti(L, -1, i);
        if (lua_isnil(L, -1)) {
          lua_pop(L, 1);
          break;
        }
        if (i > 1) sOut += ",";
        sOut += lua_tostring(L, -1);
        lua_pop(L, 1);
      }
    } else if (!lua_isnil(L, -1)) {
      lua_pushvalue(L, -1);
      sOut = lua_tostring(L, -1) ? lua_tostring(L, -1) : (lua_toboolean(L, -1) ? "true" : "false");
      lua_pop(L, 1);
    }
    lua_pop(L, 2);
    return sOut;
  }
  void setField(int32_t iRef, const char* szName, bool bValue) {
    lua_rawgeti(L, LUA_REGISTRYINDEX, iRef);
    lua_pushboolean(L, bValue);
    lua_setfield(L, -2, szName);
    lua_pop(L, 1);
  }

  // Runs a Lua chunk as the body of a callback of the instance (made from Scripts/test/Chunk.lua)
  // on the chosen side; the chunk sees the instance as "...". Its first result as text, or
  // "error: " and the message; "load error: " when the chunk does not compile.
  std::string runChunk(int32_t iRef, const std::string& sChunk, bool bServer) {
    if (luaL_loadstring(L, sChunk.c_str()) != 0) {
      std::string sError = std::string("load error: ") + lua_tostring(L, -1);
      lua_pop(L, 1);
      return sError;
    }
    lua_rawgeti(L, LUA_REGISTRYINDEX, iRef);
    lua_insert(L, -2);
    lua_setfield(L, -2, "chunk");
    lua_pushnil(L);
    lua_setfield(L, -2, "result");
    lua_pop(L, 1);
    m_pManager->pushGenericCallback("run", iRef, 0, nullptr, bServer);
    m_pManager->update();
    return field(iRef, "result");
  }
  int32_t createChunkRunner(uint8_t uClass, int32_t iObjectId) {
    return create(uClass, iObjectId, "Chunk", "$GAME_DATA/Scripts/test/Chunk.lua");
  }

  // The engine's own registrations, as the game's script manager hands them over, then the test's,
  // then those a suite adds (set before start; the sandbox sees only what is registered by then).
  static inline const LuaRegistrationFn kList[] = {registerTestEvents, nullptr};
  const LuaRegistrationFn* m_pExtraRegistrations = nullptr;

  LogCapture m_log{LogCapture::Asserts::Apart};
  DirectoryManager m_directories;
  LuaScriptType m_arrTypes[LuaScriptClassId::kCount] = {};
  // Real script types that replace the fake ones of their class (set before start).
  std::map<uint8_t, LuaScriptType> m_mapTypeOverrides;
  std::vector<const LuaScriptType*> m_vecTypePointers;
  std::unique_ptr<LuaManager> m_pManager;
  lua_State* L = nullptr;
};
