// The cull sphere groups of every VM in one table keyed by a counter that starts at 1. A handle
// holds the id; collecting it removes the group.
#include "scriptapi/ScriptApiCullSphereGroup.h"

#include "core/math/Vec3.h"
#include "script/LuaStackAssert.h"
#include "script/LuaUserdataType.h"
#include "script/LuaVM.h"
#include "script/LuaValueTypes.h"
#include "script/ScriptApi.h"
#include "script/ScriptApiMembers.h"
#include "script/ScriptApiPush.h"
#include "scriptapi/ScriptApiHandles.h"
#include "scriptapi/ScriptApiKindRecord.h"

#include <lua.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <mutex>

namespace ScriptApi {

namespace {
// Measures from centre to centre; callers add the radii themselves before they compare.
float distance(const CullSphereGroup::Sphere& s, const Vec3& p) {
  const float dx = s.x - p.x, dy = s.y - p.y, dz = s.z - p.z;
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}
// The single ordering of both sphere lists. It looks at the id alone, so a binary search needs
// only a probe with the right id.
bool byId(const CullSphereGroup::Sphere& a, const CullSphereGroup::Sphere& b) { return a.iId < b.iId; }
} // namespace

// Keeps m_vecSpheres sorted and free of duplicate ids. With ids 2, 5, 9, adding 7 inserts before
// 9, while adding 5 returns false and leaves the stored position and radius as they were. To move
// a sphere, a caller removes it and adds it again.
bool CullSphereGroup::addSphere(int32_t iId, const Vec3& position, float fRadius) {
  const Sphere sphere{position.x, position.y, position.z, fRadius, iId};
  auto itr = std::lower_bound(m_vecSpheres.begin(), m_vecSpheres.end(), sphere, byId);
  if (itr != m_vecSpheres.end() && itr->iId == iId) return false;
  m_vecSpheres.insert(itr, sphere);
  return true;
}

// Drops the sphere from both lists. If it stayed in m_vecInside, a later getDelta would report an
// id the group no longer holds; as it is, a removed sphere is not reported as left.
void CullSphereGroup::removeSphere(int32_t iId) {
  const auto matches = [iId](const Sphere& s) { return s.iId == iId; };
  std::erase_if(m_vecSpheres, matches);
  std::erase_if(m_vecInside, matches);
}

// The test is strict, so spheres that just touch do not overlap: with radii 2 and 3, a distance of
// 5 is out and 4.9 is in. Ids come out ascending, and the inside list is neither read nor changed.
std::vector<int32_t> CullSphereGroup::getOverlaps(const Vec3& position, float fRadius) const {
  std::vector<int32_t> vecIds;
  for (const Sphere& s : m_vecSpheres)
    if (distance(s, position) < fRadius + s.fRadius) vecIds.push_back(s.iId);
  return vecIds;
}

// Compares the spheres now in range with those remembered from the last call. For a sphere of
// radius 1 with fEnter 10 and fLeave 15, it enters below a distance of 11, stays inside silently
// at 14 and is reported as left from 16 on. Ids are appended to the two output vectors, which are
// not cleared here.
void CullSphereGroup::getDelta(const Vec3& position, float fEnter, float fLeave,
                               std::vector<int32_t>& vecLeft, std::vector<int32_t>& vecEntered) {
  std::vector<Sphere> vecCandidates;
  // Filtering a list sorted by id gives a sorted list, which the binary search below depends on.
  for (const Sphere& s : m_vecSpheres)
    if (distance(s, position) < fEnter + s.fRadius) vecCandidates.push_back(s);
  const auto inList = [](const std::vector<Sphere>& vec, int32_t iId) {
    return std::binary_search(vec.begin(), vec.end(), Sphere{0, 0, 0, 0, iId}, byId);
  };
  for (const Sphere& s : vecCandidates)
    if (!inList(m_vecInside, s.iId)) vecEntered.push_back(s.iId);
  // The new inside list starts from everything within the enter range, then gains old members that
  // have not yet passed the leave range.
  std::vector<Sphere> vecInside = vecCandidates;
  for (const Sphere& s : m_vecInside) {
    // Tested before the leave distance, so a sphere within the enter range is not reported as left
    // even when fLeave is smaller than fEnter. It also keeps an id from being listed twice.
    if (inList(vecCandidates, s.iId)) continue;
    if (distance(s, position) >= fLeave + s.fRadius)
      vecLeft.push_back(s.iId);
    else
      vecInside.push_back(s);
  }
  // The kept spheres were appended behind the candidates, so the id order must be restored for the
  // next call's binary search.
  std::sort(vecInside.begin(), vecInside.end(), byId);
  m_vecInside = std::move(vecInside);
}

// Forgets who is inside but keeps the spheres, so the next getDelta reports those in range as
// entered again.
std::vector<int32_t> CullSphereGroup::leave() {
  std::vector<int32_t> vecIds;
  for (const Sphere& s : m_vecInside)
    vecIds.push_back(s.iId);
  m_vecInside.clear();
  return vecIds;
}

} // namespace ScriptApi

namespace {

using namespace ScriptApi;

constexpr char kCullSphereGroup[] = "CullSphereGroup";

// Guards both the table and the id counter.
std::mutex s_mutex;
std::map<int32_t, CullSphereGroup> s_mapGroups;
int32_t s_iNextId = 1;

int32_t idOf(lua_State* L) { return handleId(L, 1, kCullSphereGroup); }

// The group of the handle at 1, used under the table's lock.
template <typename Fn> int withGroup(lua_State* L, Fn fn) {
  // Read before locking, because a wrong argument raises a Lua error.
  const int32_t iId = idOf(L);
  std::unique_lock<std::mutex> lock(s_mutex);
  auto itr = s_mapGroups.find(iId);
  if (itr == s_mapGroups.end()) {
    // luaL_error does not return and may skip C++ destructors, so the lock is released by hand
    // first.
    lock.unlock();
    return luaL_error(L, "%s does not exist", kCullSphereGroup);
  }
  // Runs with the lock held, so fn must not raise Lua errors. The bindings check their arguments
  // beforehand and push results afterwards.
  return fn(itr->second);
}

int pushIds(lua_State* L, const std::vector<int32_t>& vecIds) {
  lua_createtable(L, int(vecIds.size()), 0);
  int i = 1;
  for (int32_t iId : vecIds) {
    lua_pushnumber(L, iId);
    lua_rawseti(L, -2, i++);
  }
  return 1;
}

int newGroup(lua_State* L) {
  checkArgumentCount(L, 0);
  int32_t iId = 0;
  {
    std::lock_guard<std::mutex> lock(s_mutex);
    iId = s_iNextId++;
    // Indexing the map creates the empty group, under the same lock that handed out its id.
    s_mapGroups[iId];
  }
  pushIdUserdata(L, kCullSphereGroup, iId);
  return 1;
}
int getId(lua_State* L) {
  checkArgumentCount(L, 1);
  lua_pushinteger(L, idOf(L));
  return 1;
}
int addSphere(lua_State* L) {
  checkArgumentCount(L, 4);
  const int32_t iSphere = int32_t(checkInteger(L, 2));
  const Vec3 position = checkVec3(L, 3);
  const float fRadius = checkFiniteNumber(L, 4);
  bool bAdded = false;
  // The outcome is carried out in bAdded so that the error for a duplicate id is raised after the
  // lock is released.
  withGroup(L, [&](CullSphereGroup& group) {
    bAdded = group.addSphere(iSphere, position, fRadius);
    return 0;
  });
  if (!bAdded) return luaL_error(L, "Failed to add Sphere to group, shpere already in the set");
  return 0;
}
int removeSphere(lua_State* L) {
  checkArgumentCount(L, 2);
  const int32_t iSphere = int32_t(checkInteger(L, 2));
  return withGroup(L, [&](CullSphereGroup& group) {
    group.removeSphere(iSphere);
    return 0;
  });
}
int getOverlaps(lua_State* L) {
  checkArgumentCount(L, 3);
  const Vec3 position = checkVec3(L, 2);
  const float fRadius = checkFiniteNumber(L, 3);
  std::vector<int32_t> vecIds;
  withGroup(L, [&](CullSphereGroup& group) {
    vecIds = group.getOverlaps(position, fRadius);
    return 0;
  });
  return pushIds(L, vecIds);
}
int getDelta(lua_State* L) {
  checkArgumentCount(L, 4);
  const Vec3 position = checkVec3(L, 2);
  const float fEnter = checkFiniteNumber(L, 3);
  const float fLeave = checkFiniteNumber(L, 4);
  std::vector<int32_t> vecLeft, vecEntered;
  withGroup(L, [&](CullSphereGroup& group) {
    group.getDelta(position, fEnter, fLeave, vecLeft, vecEntered);
    return 0;
  });
  // Two separate return values: the array of ids that left first, then the array of those that
  // entered.
  pushIds(L, vecLeft);
  pushIds(L, vecEntered);
  return 2;
}
int leave(lua_State* L) {
  checkArgumentCount(L, 1);
  std::vector<int32_t> vecIds;
  withGroup(L, [&](CullSphereGroup& group) {
    vecIds = group.leave();
    return 0;
  });
  return pushIds(L, vecIds);
}
// The group goes with its handle.
int gc(lua_State* L) {
  // Only a block of exactly an id's size is read. Erasing an id that is no longer in the table
  // does nothing.
  if (lua_objlen(L, 1) != sizeof(int32_t)) return 0;
  int32_t iId = 0;
  std::memcpy(&iId, lua_touserdata(L, 1), sizeof(iId));
  std::lock_guard<std::mutex> lock(s_mutex);
  s_mapGroups.erase(iId);
  return 0;
}
bool groupExists(lua_State* L) {
  int32_t iId = 0;
  std::memcpy(&iId, lua_touserdata(L, 1), sizeof(iId));
  std::lock_guard<std::mutex> lock(s_mutex);
  return s_mapGroups.count(iId) != 0;
}

const LuaUserdataMember kMembers[] = {{"id", getId, nullptr}, {nullptr, nullptr, nullptr}};
const luaL_Reg kMethods[] = {{"addSphere", addSphere},
                             {"removeSphere", removeSphere},
                             {"getOverlaps", getOverlaps},
                             {"getDelta", getDelta},
                             {"leave", leave},
                             {nullptr, nullptr}};
const luaL_Reg kMetaMethods[] = {{"__index", memberIndexOf<kMembers>},
                                 {"__newindex", memberNewIndexOf<kMembers>},
                                 {"__eq", eqByIdOf<kCullSphereGroup>},
                                 {"__gc", gc},
                                 {nullptr, nullptr}};

const LuaUserdataType s_groupType = handleKind<kCullSphereGroup>(
    LuaUserdataTypeId::CullSphereGroup, LuaUserdataScope::Everywhere, groupExists, false);

} // namespace

namespace ScriptApi {

bool registerCullSphereGroupApi(LuaVM& vm) {
  RW_LUA_STACK_ASSERT(vm.getState(), 0);
  vm.registerUserdataType(s_groupType, kMethods, kMetaMethods);
  recordMembers(kCullSphereGroup, kMembers);
  static const luaL_Reg kFunctions[] = {{"newCullSphereGroup", newGroup}, {nullptr, nullptr}};
  vm.registerFunctions("bv.cullSphereGroup", kFunctions);
  return true;
}

} // namespace ScriptApi
