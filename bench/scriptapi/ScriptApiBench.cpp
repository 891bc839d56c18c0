// Bound calls of the script API against bare Lua C functions doing the same engine work: Vec3
// addition through bv.vec3's __add (argument checks, a new Vec3 with the kind's metatable) against
// a C function that adds two 12-byte userdata without checks; and 10,000 unit handles resolved per
// tick through bv.exists (the typed check and the unit manager's lookup) against a C function that
// reads the id and asks the manager directly; and a shape handle's world position through the
// kind's member (typed check, the creation manager's lookup, the shape's frame through its body, a
// new Vec3) against a C function that looks the shape up and pushes the same frame's origin.
#include "body/RigidBody.h"
#include "creation/ChildShape.h"
#include "creation/CreationManager.h"
#include "network/NetObjManager.h"
#include "script/LuaVM.h"
#include "script/ScriptApiPush.h"
#include "scriptapi/ScriptApiKinds.h"
#include "scriptapi/ScriptApiShape.h"
#include "scriptapi/ScriptApiValues.h"
#include "unit/Unit.h"
#include "unit/UnitManager.h"

#include <benchmark/benchmark.h>
#include <lua.hpp>

#include <cstring>
#include <memory>

namespace {

constexpr int kUnits = 10000;
const LuaRegistrationFn* const kEngineLists[] = {ScriptApi::getEngineRegistrations(), nullptr};

// The bare forms: no argument checks, no kind lookups.
int bareAdd(lua_State* L) {
  const float* a = static_cast<const float*>(lua_touserdata(L, 1));
  const float* b = static_cast<const float*>(lua_touserdata(L, 2));
  float* c = static_cast<float*>(lua_newuserdata(L, 12));
  for (int i = 0; i < 3; ++i)
    c[i] = a[i] + b[i];
  lua_pushvalue(L, lua_upvalueindex(1));
  lua_setmetatable(L, -2);
  return 1;
}
int bareNew(lua_State* L) {
  float* c = static_cast<float*>(lua_newuserdata(L, 12));
  for (int i = 0; i < 3; ++i)
    c[i] = float(lua_tonumber(L, i + 1));
  lua_pushvalue(L, lua_upvalueindex(1));
  lua_setmetatable(L, -2);
  return 1;
}
int bareExists(lua_State* L) {
  int32_t iId = 0;
  std::memcpy(&iId, lua_touserdata(L, 1), 4);
  lua_pushboolean(L, g_rigworkUnitManager->getUnit(iId) != nullptr);
  return 1;
}

// The shape's world position without the kind's checks: the id, the lookup, the frame, a Vec3.
int bareShapePosition(lua_State* L) {
  int32_t iId = 0;
  std::memcpy(&iId, lua_touserdata(L, 1), 4);
  const std::shared_ptr<ChildShape> pShape = g_rigworkCreationManager->getChildShape(uint32_t(iId));
  const btVector3 origin = ScriptApi::shapeWorldTransform(*pShape).getOrigin();
  ScriptApi::pushVec3(L, Vec3(float(origin.x()), float(origin.y()), float(origin.z())));
  return 1;
}

struct Scene {
  Scene() {
    ScriptApi::installCommonNamespaces();
    pVM = std::make_unique<LuaVM>(kEngineLists, 0);
    L = pVM->getState();
    // A bare vector kind: a metatable whose __add is the bare function.
    luaL_newmetatable(L, "BareVec3");
    lua_pushvalue(L, -1);
    lua_pushcclosure(L, bareAdd, 1);
    lua_setfield(L, -2, "__add");
    lua_pushcclosure(L, bareNew, 1);
    lua_setglobal(L, "bareVec3");
    lua_pushcfunction(L, bareExists);
    lua_setglobal(L, "bareExists");
    for (int i = 1; i <= kUnits; ++i)
      units.addUnit(std::make_shared<Unit>(i, -1));
    lua_createtable(L, kUnits, 0);
    for (int i = 1; i <= kUnits; ++i) {
      ScriptApi::pushUnit(L, i);
      lua_rawseti(L, -2, i);
    }
    lua_setglobal(L, "units");
    // One body turned and moved, with a block whose position scripts read.
    const btTransform placement(btQuaternion(btVector3(0, 0, 1), 0.5f), btVector3(3, 4, 5));
    auto pBody = std::make_shared<DynamicBody>(500u, uint16_t(1), placement);
    creations.addBody(pBody, nullptr);
    auto pShape = std::make_shared<ChildShape>(300u, Uuid(), Vec3i(1, 2, 3), Vec3i(0, 0, 1), Vec3i(1, 0, 0),
                                               Vec3i(2, 1, 1), 0u);
    NetObj::setSelf(std::static_pointer_cast<NetObj>(pShape));
    creations.addChildShape(pShape);
    pBody->addChildShape(pShape);
    ScriptApi::pushShape(L, 300);
    lua_setglobal(L, "shape");
    lua_pushcfunction(L, bareShapePosition);
    lua_setglobal(L, "bareShapePosition");
  }
  // A compiled chunk, called once per iteration.
  int load(const char* szChunk) {
    luaL_loadstring(L, szChunk);
    return luaL_ref(L, LUA_REGISTRYINDEX);
  }
  void run(int iRef) {
    lua_rawgeti(L, LUA_REGISTRYINDEX, iRef);
    if (lua_pcall(L, 0, 0, 0) != 0) {
      fprintf(stderr, "%s\n", lua_tostring(L, -1));
      lua_pop(L, 1);
    }
  }
  // The host, unless the other benchmarks of this program made it already.
  std::unique_ptr<NetObjManager> pHost = g_rigworkNetObjManager ? nullptr : std::make_unique<NetObjManager>();
  UnitManager units;
  CreationManager creations;
  std::unique_ptr<LuaVM> pVM;
  lua_State* L = nullptr;
};

Scene& scene() {
  static Scene s_scene;
  return s_scene;
}

constexpr int kAdds = 1000;

void BM_Vec3AddBound(benchmark::State& state) {
  Scene& s = scene();
  const int iRef = s.load("local a, b = bv.vec3.new(1, 2, 3), bv.vec3.new(4, 5, 6) "
                          "for i = 1, 1000 do a = a + b end");
  for (auto _ : state)
    s.run(iRef);
  state.SetItemsProcessed(state.iterations() * kAdds);
}
BENCHMARK(BM_Vec3AddBound);

void BM_Vec3AddBare(benchmark::State& state) {
  Scene& s = scene();
  const int iRef =
      s.load("local a, b = bareVec3(1, 2, 3), bareVec3(4, 5, 6) for i = 1, 1000 do a = a + b end");
  for (auto _ : state)
    s.run(iRef);
  state.SetItemsProcessed(state.iterations() * kAdds);
}
BENCHMARK(BM_Vec3AddBare);

// One tick's worth: every one of 10,000 unit handles resolved once.
void BM_UnitHandleLookupsBound(benchmark::State& state) {
  Scene& s = scene();
  const int iRef = s.load("local exists, units = bv.exists, units for i = 1, #units do exists(units[i]) end");
  for (auto _ : state)
    s.run(iRef);
  state.SetItemsProcessed(state.iterations() * kUnits);
}
BENCHMARK(BM_UnitHandleLookupsBound);

void BM_UnitHandleLookupsBare(benchmark::State& state) {
  Scene& s = scene();
  const int iRef =
      s.load("local exists, units = bareExists, units for i = 1, #units do exists(units[i]) end");
  for (auto _ : state)
    s.run(iRef);
  state.SetItemsProcessed(state.iterations() * kUnits);
}
BENCHMARK(BM_UnitHandleLookupsBare);

constexpr int kReads = 1000;

void BM_ShapePositionBound(benchmark::State& state) {
  Scene& s = scene();
  const int iRef = s.load("local shape = shape for i = 1, 1000 do local p = shape.worldPosition end");
  for (auto _ : state)
    s.run(iRef);
  state.SetItemsProcessed(state.iterations() * kReads);
}
BENCHMARK(BM_ShapePositionBound);

void BM_ShapePositionBare(benchmark::State& state) {
  Scene& s = scene();
  const int iRef =
      s.load("local shape, get = shape, bareShapePosition for i = 1, 1000 do local p = get(shape) end");
  for (auto _ : state)
    s.run(iRef);
  state.SetItemsProcessed(state.iterations() * kReads);
}
BENCHMARK(BM_ShapePositionBare);

} // namespace
