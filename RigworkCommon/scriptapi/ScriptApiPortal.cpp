/*
 * Gives host scripts portals: a script creates one, sets its two openings and moves what stands in
 * them across. A script's handle holds just an id, which checkPortal turns into the live object
 * through findPortal, raising a Lua error if that fails. Each opening is an area trigger in a slot
 * of the portal; setOpening fills the slot, and the position, rotation, world and contents getters
 * read from that trigger. One template body serves both A and B, picked by a pointer to member. A
 * new portal must be added to the manager before its handle is of use.
 */
#include "scriptapi/ScriptApiPortal.h"

#include "body/AreaTrigger.h"
#include "body/AreaTriggerManager.h"
#include "core/Assert.h"
#include "script/LuaStackAssert.h"
#include "script/LuaUserdataType.h"
#include "script/LuaVM.h"
#include "script/LuaValueTypes.h"
#include "script/ScriptApi.h"
#include "script/ScriptApiMembers.h"
#include "script/ScriptApiPush.h"
#include "scriptapi/ScriptApiAreaTrigger.h"
#include "scriptapi/ScriptApiHandles.h"
#include "world/Portal.h"
#include "world/PortalManager.h"
#include "world/World.h"

#include <BulletCollision/CollisionDispatch/btGhostObject.h>
#include <lua.hpp>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <ostream>

namespace {

using namespace ScriptApi;

// A named array rather than a bare literal, because eqByIdOf takes it as a template argument and
// C++ does not accept a string literal there.
constexpr char kPortal[] = "Portal";
// What an opening reacts to: dynamic bodies and characters.
constexpr int32_t kOpeningFilter = AreaTriggerManager::DynamicBody | AreaTriggerManager::Character;
// Ids from this value up stand for no world: getWorld pushes a world for 0xFFFD and below, and nil
// for 0xFFFE and 0xFFFF.
constexpr uint16_t kNoWorld = 0xFFFE;

// Tries the manager's main table first and then its new portals, so a script can go on using a
// portal it has just created. Gives null when there is no manager or neither holds the id.
std::shared_ptr<Portal> findPortal(int32_t iId) {
  PortalManager* pManager = g_rigworkPortalManager;
  if (!pManager) return nullptr;
  std::shared_ptr<Portal> pPortal = pManager->getPortal(uint32_t(iId));
  if (!pPortal) pPortal = pManager->getNewPortal(uint32_t(iId));
  return pPortal;
}

// A portal asked to go counts as gone: its destruction reaches the clients at the next update.
std::shared_ptr<Portal> checkPortal(lua_State* L, int iIndex) {
  std::shared_ptr<Portal> pPortal = findPortal(handleId(L, iIndex, kPortal));
  if (!pPortal || pPortal->wantsDestroyOrUnload()) luaL_error(L, "%s does not exist", kPortal);
  return pPortal;
}

// Answers by the same rule as checkPortal, but with a bool instead of an error. The id is copied
// straight out of the userdata, without handleId's check; if the value is no userdata, the id
// stays 0 and that is looked up.
bool portalExists(lua_State* L) {
  int32_t iId = 0;
  if (void* p = lua_touserdata(L, 1)) std::memcpy(&iId, p, sizeof(iId));
  const std::shared_ptr<Portal> pPortal = findPortal(iId);
  return pPortal && !pPortal->wantsDestroyOrUnload();
}

bool isFinite(const Vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// Infinity is refused as well as NaN, so sizes and positions taken from scripts are real numbers
// before they reach the trigger or the portal. luaL_error does not return, so a caller gets a
// finite vector or nothing.
Vec3 checkFiniteVec3(lua_State* L, int iIndex) {
  const Vec3 v = checkVec3(L, iIndex);
  if (!isFinite(v)) luaL_error(L, "Expected a finite Vec3 as argument %d", iIndex);
  return v;
}

Quat checkFiniteQuat(lua_State* L, int iIndex) {
  const Quat q = checkQuat(L, iIndex);
  if (!std::isfinite(q.x) || !std::isfinite(q.y) || !std::isfinite(q.z) || !std::isfinite(q.w))
    luaL_error(L, "Expected a finite Quat as argument %d", iIndex);
  return q;
}

void pushPortal(lua_State* L, const Portal& portal) { pushIdUserdata(L, kPortal, int32_t(portal.getId())); }

// Read from the ghost object's transform, so the answer is where the trigger is now and not the
// argument once given to setOpening. The casts cover Bullet builds whose scalar is double.
Vec3 openingPosition(const AreaTrigger& trigger) {
  const btVector3& origin = trigger.getGhostObject()->getWorldTransform().getOrigin();
  return Vec3(float(origin.x()), float(origin.y()), float(origin.z()));
}

// Quat takes w first, while Bullet's own order is x, y, z, w; the identity is therefore Quat(1, 0,
// 0, 0), as getRotation gives for an unset opening.
Quat openingRotation(const AreaTrigger& trigger) {
  const btQuaternion q = trigger.getGhostObject()->getWorldTransform().getRotation();
  return Quat(float(q.w()), float(q.x()), float(q.y()), float(q.z()));
}

// bv.portal.createPortal(opening size): a portal without openings, usable at once.
int createPortal(lua_State* L) {
  checkServerSandbox(L);
  checkArgumentCount(L, 1);
  const Vec3 size = checkFiniteVec3(L, 1);
  // Zero is accepted: (0, 2, 2) passes and (-1, 2, 2) raises.
  if (size.x < 0.0f || size.y < 0.0f || size.z < 0.0f)
    luaL_error(L, "A portal's opening size cannot be negative");
  if (!g_rigworkPortalManager) return 0;
  const std::shared_ptr<Portal> pPortal = PortalManager::createPortal(size);
  if (!pPortal) return 0;
  // Must come before the handle is handed out: the handle carries the id alone, and findPortal
  // finds it only once the manager holds the portal.
  g_rigworkPortalManager->addNewPortal(pPortal);
  pushPortal(L, *pPortal);
  return 1;
}

int destroy(lua_State* L) {
  checkServerSandbox(L);
  checkArgumentCount(L, 1);
  // Sets a flag and removes nothing here. From then on checkPortal refuses the portal, so a second
  // destroy on the same handle raises an error.
  checkPortal(L, 1)->setWantsDestroy();
  return 0;
}

// bv.portal.addWorldPortalHook(world, name, portal)
int addWorldPortalHook(lua_State* L) {
  checkServerSandbox(L);
  checkArgumentCount(L, 3);
  const uint16_t uWorldId = checkWorld(L, 1)->getWorldId();
  const char* szName = checkString(L, 2);
  const std::shared_ptr<Portal> pPortal = checkPortal(L, 3);
  // The manager needs no null test here, since checkPortal has already raised if there is none. A
  // false result means the name is taken in that world; the existing hook is reported, not
  // replaced.
  if (!g_rigworkPortalManager->addWorldPortalHook(uWorldId, szName, pPortal))
    luaL_error(L, "Portal hook '%s' already exists for world %d", szName, int(uWorldId));
  return 0;
}

// bv.portal.popWorldPortalHook(name): the portal hooked under the name for the calling script's
// world, its hook gone; nil when there is none.
int popWorldPortalHook(lua_State* L) {
  checkServerSandbox(L);
  checkArgumentCount(L, 1);
  const char* szName = checkString(L, 1);
  const uint16_t uWorldId = checkScriptWorld(L);
  // No manager and no such hook look the same to the script: both give nil.
  const std::shared_ptr<Portal> pPortal =
      g_rigworkPortalManager ? g_rigworkPortalManager->popWorldPortalHook(uWorldId, szName) : nullptr;
  if (pPortal)
    pushPortal(L, *pPortal);
  else
    lua_pushnil(L);
  return 1;
}

// Unlike the id member, this looks the portal up, so it raises once the portal is gone.
int getId(lua_State* L) {
  checkServerSandbox(L);
  checkArgumentCount(L, 1);
  lua_pushinteger(L, lua_Integer(checkPortal(L, 1)->getId()));
  return 1;
}

// The template argument names the slot, m_pOpeningA or m_pOpeningB; a null slot means that opening
// is not set.
template <AreaTrigger* Portal::*pOpening> int hasOpening(lua_State* L) {
  checkServerSandbox(L);
  checkArgumentCount(L, 1);
  lua_pushboolean(L, (*checkPortal(L, 1)).*pOpening != nullptr);
  return 1;
}

// Portal:setOpeningA(position, rotation): a box of the opening size in the calling script's world.
// An opening set again is asserted; its old trigger goes and the new one takes its place.
template <AreaTrigger* Portal::*pOpening> int setOpening(lua_State* L) {
  checkServerSandbox(L);
  checkArgumentCount(L, 3);
  const std::shared_ptr<Portal> pPortal = checkPortal(L, 1);
  // All arguments are checked before the slot is touched, so a call that raises leaves the earlier
  // opening in place.
  const Vec3 position = checkFiniteVec3(L, 2);
  const Quat rotation = checkFiniteQuat(L, 3);
  const uint16_t uWorldId = checkScriptWorld(L);
  AreaTriggerManager* pTriggers = g_rigworkAreaTriggerManager;
  if (!pTriggers) return 0;
  // A reference into the portal, so the assignments below change the portal's own slot.
  AreaTrigger*& rSlot = (*pPortal).*pOpening;
  if (rSlot != nullptr) {
    RW_ASSERT_TEXT(pOpening == &Portal::m_pOpeningA ? "m_pAreaTriggerA == nullptr"
                                                    : "m_pAreaTriggerB == nullptr");
    // The old trigger goes by its id and the slot is cleared at once, so the portal does not keep
    // a pointer to a destroyed trigger while the new one is made.
    pTriggers->destroyAreaTrigger(rSlot->getId());
    rSlot = nullptr;
  }
  rSlot =
      pTriggers->createBox(uWorldId, pPortal->m_openingSize, position, rotation, kOpeningFilter, -1, false);
  pPortal->setChanged();
  return 0;
}

// An unset opening gives (0, 0, 0), which is also a valid position; a script tells the two apart
// with hasOpening.
template <AreaTrigger* Portal::*pOpening> int getPosition(lua_State* L) {
  checkServerSandbox(L);
  checkArgumentCount(L, 1);
  const AreaTrigger* pTrigger = (*checkPortal(L, 1)).*pOpening;
  pushVec3(L, pTrigger ? openingPosition(*pTrigger) : Vec3(0.0f));
  return 1;
}

template <AreaTrigger* Portal::*pOpening> int getRotation(lua_State* L) {
  checkServerSandbox(L);
  checkArgumentCount(L, 1);
  const AreaTrigger* pTrigger = (*checkPortal(L, 1)).*pOpening;
  pushQuat(L, pTrigger ? openingRotation(*pTrigger) : Quat(1.0f, 0.0f, 0.0f, 0.0f));
  return 1;
}

template <AreaTrigger* Portal::*pOpening> int getWorld(lua_State* L) {
  checkServerSandbox(L);
  checkArgumentCount(L, 1);
  const AreaTrigger* pTrigger = (*checkPortal(L, 1)).*pOpening;
  // Two cases end in nil: an opening that is not set, and a trigger whose world id is in the
  // no-world range.
  if (pTrigger && pTrigger->getWorldId() < kNoWorld)
    pushWorld(L, pTrigger->getWorldId());
  else
    lua_pushnil(L);
  return 1;
}

template <AreaTrigger* Portal::*pOpening> int getContents(lua_State* L) {
  checkServerSandbox(L);
  checkArgumentCount(L, 1);
  // Nil means there is no opening; an opening that is set goes to pushAreaTriggerContents,
  // whatever stands in it.
  const AreaTrigger* pTrigger = (*checkPortal(L, 1)).*pOpening;
  if (pTrigger)
    pushAreaTriggerContents(L, *pTrigger);
  else
    lua_pushnil(L);
  return 1;
}

// Portal:transferAToB() -> false, moving nothing, unless both openings are set.
int transferAToB(lua_State* L) {
  checkServerSandbox(L);
  checkArgumentCount(L, 1);
  lua_pushboolean(L, checkPortal(L, 1)->transferAToB());
  return 1;
}

int transferBToA(lua_State* L) {
  checkServerSandbox(L);
  checkArgumentCount(L, 1);
  lua_pushboolean(L, checkPortal(L, 1)->transferBToA());
  return 1;
}

void printOpening(std::ostream& out, const char* szName, const AreaTrigger* pTrigger) {
  if (!pTrigger) {
    out << ", " << szName << " = nil";
    return;
  }
  const Vec3 p = openingPosition(*pTrigger);
  // Enough for usual coordinates. Three floats near the negative limit would need 142 characters
  // (46 each, with commas and brackets), and snprintf then cuts the text to 127 and still ends it.
  char szPosition[128];
  std::snprintf(szPosition, sizeof(szPosition), "(%.5f,%.5f,%.5f)", double(p.x), double(p.y), double(p.z));
  out << ", " << szName << " = { pos" << szPosition << ", world " << pTrigger->getWorldId() << " }";
}

// "{<Portal>, id = 3, A = { pos(1.00000,2.00000,3.00000), world 1 }, B = nil}"
void printPortal(void* pUserdata, std::ostream& out) {
  int32_t iId = 0;
  std::memcpy(&iId, pUserdata, sizeof(iId));
  // Uses findPortal and not checkPortal, so printing a stale handle raises nothing: its id is
  // shown with both openings as nil. A portal asked to go still prints its openings while the
  // manager holds it.
  const std::shared_ptr<Portal> pPortal = findPortal(iId);
  out << "{<" << kPortal << ">, id = " << iId;
  printOpening(out, "A", pPortal ? pPortal->m_pOpeningA : nullptr);
  printOpening(out, "B", pPortal ? pPortal->m_pOpeningB : nullptr);
  out << "}";
}

// Reads the id from the handle without a lookup, so it still answers for a portal that is gone.
int idMember(lua_State* L) {
  lua_pushinteger(L, handleId(L, 1, kPortal));
  return 1;
}

// The null third field means id has a getter and no setter. The all-null entry ends the table.
const LuaUserdataMember kMembers[] = {{"id", idMember, nullptr}, {nullptr, nullptr, nullptr}};
const luaL_Reg kMethods[] = {{"getId", getId},
                             {"hasOpeningA", hasOpening<&Portal::m_pOpeningA>},
                             {"hasOpeningB", hasOpening<&Portal::m_pOpeningB>},
                             {"setOpeningA", setOpening<&Portal::m_pOpeningA>},
                             {"setOpeningB", setOpening<&Portal::m_pOpeningB>},
                             {"getPositionA", getPosition<&Portal::m_pOpeningA>},
                             {"getPositionB", getPosition<&Portal::m_pOpeningB>},
                             {"getRotationA", getRotation<&Portal::m_pOpeningA>},
                             {"getRotationB", getRotation<&Portal::m_pOpeningB>},
                             {"getWorldA", getWorld<&Portal::m_pOpeningA>},
                             {"getWorldB", getWorld<&Portal::m_pOpeningB>},
                             {"getContentsA", getContents<&Portal::m_pOpeningA>},
                             {"getContentsB", getContents<&Portal::m_pOpeningB>},
                             {"transferAToB", transferAToB},
                             {"transferBToA", transferBToA},
                             {nullptr, nullptr}};
// Equality goes by id, so two handles to one portal compare equal even when they are separate
// userdata.
const luaL_Reg kMetaMethods[] = {{"__newindex", memberNewIndexOf<kMembers>},
                                 {"__index", memberIndexOf<kMembers>},
                                 {"__eq", eqByIdOf<kPortal>},
                                 {nullptr, nullptr}};
const luaL_Reg kFunctions[] = {{"createPortal", createPortal},
                               {"destroy", destroy},
                               {"addWorldPortalHook", addWorldPortalHook},
                               {"popWorldPortalHook", popWorldPortalHook},
                               {nullptr, nullptr}};

// The type is for the host only. The exists and print callbacks get by without raising for a
// missing portal, unlike the methods.
const LuaUserdataType s_portalType = {
    kPortal,      LuaUserdataTypeId::Portal,      LuaUserdataScope::HostOnly,      printPortal,
    portalExists, LuaValueTypes::serializeHandle, LuaValueTypes::deserializeHandle};

} // namespace

namespace ScriptApi {

// The stack assertion with 0 holds registration to leaving the Lua stack at the height it found.
bool registerPortalApi(LuaVM& vm) {
  RW_LUA_STACK_ASSERT(vm.getState(), 0);
  vm.registerUserdataType(s_portalType, kMethods, kMetaMethods);
  recordMembers(kPortal, kMembers);
  vm.registerFunctions("bv.portal", kFunctions);
  return true;
}

} // namespace ScriptApi
