// A ray cast from a world script: bv.physics.raycast (argument checks, the script's world through
// the running callback, the ray test in the world's tick ray-cast world, a RaycastResult) against a
// bare Lua C function that reads the two vectors, casts the same ray in the same world and pushes
// the same result. Both run 1,000 casts inside one server callback of a world script.
#include "body/CharacterPhysicsProxy.h"
#include "core/io/DirectoryManager.h"
#include "network/NetObjManager.h"
#include "physics/PhysicsBase.h"
#include "physics/PhysicsTypes.h"
#include "script/LuaCallRecord.h"
#include "script/LuaCallbacks.h"
#include "script/LuaManager.h"
#include "script/LuaScriptClasses.h"
#include "script/ScriptPaths.h"
#include "scriptapi/ScriptApiKinds.h"
#include "scriptapi/ScriptApiRaycastResult.h"
#include "scriptapi/ScriptApiValues.h"
#include "world/World.h"
#include "world/WorldManager.h"

#include <BulletCollision/CollisionDispatch/btCollisionObject.h>
#include <BulletCollision/CollisionShapes/btBoxShape.h>
#include <benchmark/benchmark.h>
#include <lua.hpp>

#include <cstdio>
#include <map>
#include <memory>
#include <string>

namespace {

constexpr uint16_t kWorld = 1;
constexpr int kCasts = 1000;

std::map<int32_t, int32_t> s_mapRefs;
bool setupInstance(LuaManager&, int32_t iObjectId, int32_t iScriptRef, int32_t) {
  s_mapRefs[iObjectId] = iScriptRef;
  return true;
}
int32_t refOf(int32_t iObjectId) {
  auto itr = s_mapRefs.find(iObjectId);
  return itr == s_mapRefs.end() ? -1 : itr->second;
}
uint16_t worldOf(int32_t, uint16_t) { return kWorld; }

// The cast without the binding's checks: the vectors read as they lie, the same world, the same
// ray test and result.
int bareRaycast(lua_State* L) {
  const float* a = static_cast<const float*>(lua_touserdata(L, 1));
  const float* b = static_cast<const float*>(lua_touserdata(L, 2));
  const btVector3 start(a[0], a[1], a[2]), end(b[0], b[1], b[2]);
  RaycastResult result;
  g_rigworkWorldManager->getWorld(kWorld)->m_pPhysics->raycast(start, end - start, result, 38791);
  lua_pushboolean(L, result.valid != 0);
  ScriptApi::pushRaycastResult(L, result);
  return 2;
}

struct CastScene {
  CastScene() {
    DirectoryManager::addKey("$GAME_DATA", std::string(RIGWORK_DATA_DIR) + "/Data");
    // Script files load only for a content; the game's own data has one.
    if (ScriptPaths::getDefaultContentUuid().isNil())
      ScriptPaths::setDefaultContentUuid(Uuid::fromString("9d0cbd35-4d1a-4c9e-8b6e-2a55f0c1d7e3"));
    // A world with one box of half a metre standing 10 m up.
    auto pWorld = std::make_shared<World>(kWorld);
    pWorld->m_pPhysics = std::make_shared<PhysicsBase>();
    pWorld->m_pPhysics->createWorlds(kWorld);
    worlds.addWorld(pWorld);
    pProxy = std::make_shared<CharacterPhysicsProxy>();
    pProxy->m_iObjectId = 5;
    pProxy->m_pTickRaycastCollisionObject = new btCollisionObject();
    pProxy->m_pTickRaycastCollisionObject->setCollisionShape(&box);
    pProxy->m_pTickRaycastCollisionObject->setWorldTransform(
        btTransform(btQuaternion::getIdentity(), btVector3(0, 0, 10)));
    pProxy->m_pTickRaycastCollisionObject->setUserPointer(pProxy.get());
    pWorld->m_pPhysics->addProxyToWorlds(pProxy.get());
    pWorld->m_pPhysics->refreshTickRaycastAabbs();

    ScriptApi::installCommonNamespaces();
    for (uint8_t uClass = 1; uClass < LuaScriptClassId::kCount; ++uClass)
      arrTypes[uClass] = {uClass, setupInstance, refOf, worldOf, LuaClassCallbacks::getTable(uClass)};
    for (uint8_t uClass = 1; uClass < LuaScriptClassId::kCount; ++uClass)
      vecTypes.push_back(&arrTypes[uClass]);
    vecTypes.push_back(nullptr);
    const LuaRegistrationFn* const arrLists[] = {ScriptApi::getEngineRegistrations(), nullptr};
    manager.createVMs(true, vecTypes.data(), arrLists);
    L = manager.getLuaVM()->getState();
    lua_pushcfunction(L, bareRaycast);
    lua_setglobal(L, "bareRaycast");
    manager.pushCreateScriptInstance(LuaScriptClassId::World, 40, UWorldId_NoWorld,
                                     "$GAME_DATA/Scripts/test/Chunk.lua", "Chunk");
    manager.update();
    iRef = refOf(40);
  }
  ~CastScene() {
    if (auto pWorld = worlds.getWorld(kWorld)) pWorld->m_pPhysics->removeProxyFromWorlds(pProxy.get());
  }
  // Makes the chunk the instance's "chunk", run by Chunk.run in a server callback.
  void prepare(const char* szChunk) {
    luaL_loadstring(L, szChunk);
    lua_rawgeti(L, LUA_REGISTRYINDEX, iRef);
    lua_insert(L, -2);
    lua_setfield(L, -2, "chunk");
    lua_pop(L, 1);
  }
  void run() {
    manager.pushGenericCallback("run", iRef, 0, nullptr, true);
    manager.update();
  }
  // What the last run kept: "true" when its casts hit the box.
  std::string result() {
    lua_rawgeti(L, LUA_REGISTRYINDEX, iRef);
    lua_getfield(L, -1, "result");
    std::string s = lua_tostring(L, -1) ? lua_tostring(L, -1) : "";
    lua_pop(L, 2);
    return s;
  }
  // The host, unless the other benchmarks of this program made it already.
  std::unique_ptr<NetObjManager> pHost = g_rigworkNetObjManager ? nullptr : std::make_unique<NetObjManager>();
  DirectoryManager directories;
  WorldManager worlds;
  btBoxShape box{btVector3(0.5f, 0.5f, 0.5f)};
  std::shared_ptr<CharacterPhysicsProxy> pProxy;
  LuaScriptType arrTypes[LuaScriptClassId::kCount] = {};
  std::vector<const LuaScriptType*> vecTypes;
  LuaManager manager;
  lua_State* L = nullptr;
  int32_t iRef = -1;
};

CastScene& castScene() {
  static CastScene s_scene;
  return s_scene;
}

void runCasts(benchmark::State& state, const char* szChunk) {
  CastScene& s = castScene();
  if (s.iRef <= 0) {
    state.SkipWithError("the world script did not start");
    return;
  }
  s.prepare(szChunk);
  s.run();
  if (s.result() != "true") {
    state.SkipWithError(("the casts missed: " + s.result()).c_str());
    return;
  }
  for (auto _ : state)
    s.run();
  state.SetItemsProcessed(state.iterations() * kCasts);
}

void BM_RaycastBound(benchmark::State& state) {
  runCasts(state, "local a, b, cast, hit = bv.vec3.new(0, 0, 20), bv.vec3.new(0, 0, 0), bv.physics.raycast "
                  "for i = 1, 1000 do hit = cast(a, b) end return hit");
}
BENCHMARK(BM_RaycastBound);

void BM_RaycastBare(benchmark::State& state) {
  runCasts(state, "local a, b, cast, hit = bv.vec3.new(0, 0, 20), bv.vec3.new(0, 0, 0), bareRaycast "
                  "for i = 1, 1000 do hit = cast(a, b) end return hit");
}
BENCHMARK(BM_RaycastBare);

} // namespace
