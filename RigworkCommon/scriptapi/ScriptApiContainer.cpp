/*
 * Binds the container manager to Lua, with the same C functions serving bv.container and the
 * methods and members of the Container handle. A call on a container checks its arguments, turns
 * the handle into an id, looks that up in the global manager and pushes the answer. Collect,
 * spend, swap, setItem and moveAll do nothing but log unless a transaction is open, so a script
 * begins one, makes its changes, then ends or aborts it. Most reads go through readable and see
 * pending changes; settings and hasChanged go through settable, which needs no transaction.
 */
#include "scriptapi/ScriptApiContainer.h"

#include "core/FrameGlobals.h"
#include "core/Log.h"
#include "gameplay/ContainerManager2.h"
#include "gameplay/Player.h"
#include "gameplay/PlayerManager.h"
#include "script/ScriptApi.h"
#include "script/ScriptApiMembers.h"
#include "script/ScriptApiPush.h"
#include "scriptapi/ScriptApiHandles.h"

#include <lua.hpp>

#include <algorithm>
#include <limits>
#include <vector>

namespace {

// A named array with static storage, because eqByIdOf takes it as a template argument and C++ does
// not accept a string literal there.
constexpr char kKindName[] = "Container";
constexpr const char* kKind = kKindName;

// luaL_error does not return, so the dereference is reached only with a manager present. Call this
// afresh in each binding rather than keeping the reference, since the global may be null between
// calls.
ContainerManager2& manager(lua_State* L) {
  if (!g_rigworkContainerManager2) luaL_error(L, "%s does not exist", kKind);
  return *g_rigworkContainerManager2;
}

// The container as reads see it: the open transaction's copy on the host, else the committed one.
const Container& readable(lua_State* L, int iIndex) {
  const int32_t iId = ScriptApi::checkHandle(L, iIndex, kKind);
  const Container* pContainer = manager(L).getPendingContainer(iId);
  if (!pContainer) luaL_error(L, "%s does not exist", kKind);
  return *pContainer;
}

// A container a change names: it must exist (the unlimited one included).
int32_t changeable(lua_State* L, int iIndex) {
  // Looks up the committed container, not the pending copy, and raises a script error if there is
  // none. Callers run this before requireTransaction, so a bad handle is an error even when no
  // transaction is open.
  const int32_t iId = ScriptApi::checkHandle(L, iIndex, kKind);
  if (!manager(L).getContainer(iId)) luaL_error(L, "%s does not exist", kKind);
  return iId;
}

// A quantity of a change: negative counts as none, and no request can ask for more than any
// container could ever hold.
int64_t quantityArgument(lua_State* L, int iIndex) {
  const int64_t iQuantity = ScriptApi::checkInteger(L, iIndex);
  // For example -5 becomes 0, and 3000000000 becomes 2147483647.
  return std::clamp<int64_t>(iQuantity, 0, std::numeric_limits<int32_t>::max());
}

// A slot index argument; one outside 0..65535 names no slot of any container.
bool slotArgument(lua_State* L, int iIndex, uint16_t& uSlot) {
  // A value that is no integer is left to checkInteger, while an integer out of range only returns
  // false and leaves uSlot untouched. Callers must therefore look at the result before they use
  // uSlot. 65535 itself still passes.
  const int64_t iSlot = ScriptApi::checkInteger(L, iIndex);
  if (iSlot < 0 || iSlot > 0xFFFF) return false;
  uSlot = uint16_t(iSlot);
  return true;
}

// Logs and returns false instead of raising a script error, so the calling script runs on. It
// copes with a null manager as well. Each caller then picks its own answer: 0 for a quantity,
// false for a yes or no, nothing for abortTransaction and moveAll.
bool requireTransaction(const char* szFunction) {
  if (g_rigworkContainerManager2 && g_rigworkContainerManager2->isTransactionOpen()) return true;
  RW_LOG_ERROR("No pending container transaction! ", szFunction, " ignored");
  return false;
}

// Leaves one new table on the stack. An empty slot gives the nil uuid, instance -1 and quantity 0
// whatever its fields still hold, so scripts can test any of the three.
void pushSlot(lua_State* L, const ContainerSlot& slot) {
  lua_createtable(L, 0, 3);
  ScriptApi::pushUuid(L, slot.isEmpty() ? UidNil : slot.uuid);
  lua_setfield(L, -2, "uuid");
  lua_pushinteger(L, slot.isEmpty() ? -1 : lua_Integer(int32_t(slot.uInstance)));
  lua_setfield(L, -2, "instance");
  lua_pushinteger(L, slot.isEmpty() ? 0 : slot.uQuantity);
  lua_setfield(L, -2, "quantity");
}

// Answers true when a new transaction was begun. On false the one that was open has been dropped
// along with its changes, and the script has to call this again before further changes are taken.
int beginTransaction(lua_State* L) {
  ScriptApi::checkServerSandbox(L);
  ScriptApi::checkArgumentCount(L, 0);
  const bool bBegun = manager(L).beginTransaction();
  if (!bBegun) {
    // A transaction left open by a script is closed without being committed.
    RW_LOG_ERROR("Begin transaction called during ungoing transaction!");
    manager(L).abortTransaction();
  }
  lua_pushboolean(L, bBegun);
  return 1;
}

// Answers false when there is nothing to end, otherwise whatever the manager reports. A script
// should check it, since the changes count only if the end succeeds.
int endTransaction(lua_State* L) {
  ScriptApi::checkServerSandbox(L);
  ScriptApi::checkArgumentCount(L, 0);
  if (!manager(L).isTransactionOpen()) {
    RW_LOG_ERROR("No pending container transaction! endTransaction ignored");
    lua_pushboolean(L, false);
    return 1;
  }
  lua_pushboolean(L, manager(L).endTransaction());
  return 1;
}

int abortTransaction(lua_State* L) {
  ScriptApi::checkServerSandbox(L);
  ScriptApi::checkArgumentCount(L, 0);
  if (!requireTransaction("abortTransaction")) return 0;
  manager(L).abortTransaction();
  return 0;
}

// One body for both directions: the script passes container, uuid, quantity and an optional
// must-all flag that is true when left out. The answer is the manager's number, or 0 without a
// transaction.
template <bool bCollect> int collectOrSpend(lua_State* L) {
  ScriptApi::checkServerSandbox(L);
  ScriptApi::checkArgumentRange(L, 3, 4);
  const int32_t iId = changeable(L, 1);
  const Uuid uuid = ScriptApi::checkUuid(L, 2);
  const int64_t iQuantity = quantityArgument(L, 3);
  const bool bMustAll = ScriptApi::optBoolean(L, 4, true);
  // Comes after the argument checks, so wrong arguments raise an error whether or not a
  // transaction is open.
  if (!requireTransaction(bCollect ? "collect" : "spend")) {
    lua_pushinteger(L, 0);
    return 1;
  }
  ContainerManager2& containers = manager(L);
  lua_pushinteger(L, bCollect ? containers.collect(iId, uuid, iQuantity, bMustAll)
                              : containers.spend(iId, uuid, iQuantity, bMustAll));
  return 1;
}

// The slot forms of collect and spend, with the slot index as second argument, ahead of the uuid.
// Slots count from 0 here.
template <bool bCollect> int collectOrSpendSlot(lua_State* L) {
  ScriptApi::checkServerSandbox(L);
  ScriptApi::checkArgumentRange(L, 4, 5);
  const int32_t iId = changeable(L, 1);
  uint16_t uSlot = 0;
  const bool bSlot = slotArgument(L, 2, uSlot);
  const Uuid uuid = ScriptApi::checkUuid(L, 3);
  const int64_t iQuantity = quantityArgument(L, 4);
  const bool bMustAll = ScriptApi::optBoolean(L, 5, true);
  if (!requireTransaction(bCollect ? "collectToSlot" : "spendFromSlot")) {
    lua_pushinteger(L, 0);
    return 1;
  }
  ContainerManager2& containers = manager(L);
  // slotArgument left uSlot at 0 for an index such as -1 or 70000; without this line the change
  // would land in slot 0.
  if (!bSlot) uSlot = 0xFFFF; // past every container's slots: the manager refuses it
  lua_pushinteger(L, bCollect ? containers.collectToSlot(iId, uSlot, uuid, iQuantity, bMustAll)
                              : containers.spendFromSlot(iId, uSlot, uuid, iQuantity, bMustAll));
  return 1;
}

int swap(lua_State* L) {
  ScriptApi::checkServerSandbox(L);
  ScriptApi::checkArgumentCount(L, 4);
  const int32_t iA = changeable(L, 1);
  uint16_t uSlotA = 0, uSlotB = 0;
  // The single & is deliberate in effect: both arguments are read and type-checked even if the
  // first is out of range, and uSlotB gets its value. With && the second could be skipped.
  const bool bSlots = slotArgument(L, 2, uSlotA) & slotArgument(L, 4, uSlotB);
  const int32_t iB = changeable(L, 3);
  if (!requireTransaction("swap")) {
    lua_pushboolean(L, false);
    return 1;
  }
  // The script passes container, slot, container, slot, but the manager takes both ids first and
  // then both slots. A slot out of range answers false without reaching the manager.
  lua_pushboolean(L, bSlots && manager(L).swap(iA, iB, uSlotA, uSlotB));
  return 1;
}

int setItem(lua_State* L) {
  ScriptApi::checkServerSandbox(L);
  ScriptApi::checkArgumentRange(L, 4, 5);
  const int32_t iId = changeable(L, 1);
  uint16_t uSlot = 0;
  const bool bSlot = slotArgument(L, 2, uSlot);
  const Uuid uuid = ScriptApi::checkUuid(L, 3);
  const int64_t iQuantity = quantityArgument(L, 4);
  if (!requireTransaction("setItem")) {
    lua_pushboolean(L, false);
    return 1;
  }
  // Tests bSlot first, because uSlot is still 0 when the index was out of range and slot 0 would
  // be overwritten.
  lua_pushboolean(L, bSlot && manager(L).setItem(iId, uSlot, uuid, iQuantity));
  return 1;
}

// Pushes no result in either case, so a script cannot tell from this call alone whether anything
// was moved.
int moveAll(lua_State* L) {
  ScriptApi::checkServerSandbox(L);
  ScriptApi::checkArgumentRange(L, 2, 3);
  const int32_t iFrom = changeable(L, 1);
  const int32_t iTo = changeable(L, 2);
  const bool bMustAll = ScriptApi::optBoolean(L, 3, true);
  if (!requireTransaction("moveAll")) return 0;
  manager(L).moveAll(iFrom, iTo, bMustAll);
  return 0;
}

int getSize(lua_State* L) {
  ScriptApi::checkArgumentCount(L, 1);
  lua_pushinteger(L, readable(L, 1).getSize());
  return 1;
}

int getMaxStackSize(lua_State* L) {
  ScriptApi::checkArgumentCount(L, 1);
  lua_pushinteger(L, readable(L, 1).getStackSize());
  return 1;
}

int getItem(lua_State* L) {
  ScriptApi::checkArgumentCount(L, 2);
  const Container& container = readable(L, 1);
  uint16_t uSlot = 0;
  const bool bSlot = slotArgument(L, 2, uSlot);
  // An index beyond the container's size is no error: it answers the same table as an empty slot.
  // The size test must stay ahead of getSlot, which is then called only with indices below
  // getSize.
  pushSlot(L, bSlot && uSlot < container.getSize() ? container.getSlot(uSlot) : ContainerSlot{});
  return 1;
}

// Scans from slot 0 upwards and answers nil, not an empty slot's table, when nothing is found;
// getItem differs in this.
int getFirstItem(lua_State* L) {
  ScriptApi::checkArgumentCount(L, 1);
  const Container& container = readable(L, 1);
  for (uint16_t u = 0; u < container.getSize(); ++u)
    if (!container.getSlot(u).isEmpty()) {
      pushSlot(L, container.getSlot(u));
      return 1;
    }
  lua_pushnil(L);
  return 1;
}

int isEmpty(lua_State* L) {
  ScriptApi::checkArgumentCount(L, 1);
  lua_pushboolean(L, readable(L, 1).isEmpty());
  return 1;
}

// Reads the id out of the handle without asking the manager, so it does not check that the
// container still exists.
int getId(lua_State* L) {
  ScriptApi::checkArgumentCount(L, 1);
  lua_pushinteger(L, ScriptApi::checkHandle(L, 1, kKind));
  return 1;
}

// One entry per slot, with 0 for an empty one, so the array has no holes and its Lua length equals
// the slot count.
int quantity(lua_State* L) {
  ScriptApi::checkArgumentCount(L, 1);
  const Container& container = readable(L, 1);
  lua_createtable(L, container.getSize(), 0);
  for (uint16_t u = 0; u < container.getSize(); ++u) {
    const ContainerSlot& slot = container.getSlot(u);
    lua_pushinteger(L, slot.isEmpty() ? 0 : slot.uQuantity);
    // Lua arrays start at 1 while slots start at 0: the quantity of slot 0 is at index 1, and
    // index 5 belongs to the slot that getItem calls 4.
    lua_rawseti(L, -2, int(u) + 1);
  }
  return 1;
}

int itemUuid(lua_State* L) {
  ScriptApi::checkArgumentCount(L, 1);
  const Container& container = readable(L, 1);
  lua_createtable(L, container.getSize(), 0);
  for (uint16_t u = 0; u < container.getSize(); ++u) {
    const ContainerSlot& slot = container.getSlot(u);
    // Empty slots get the nil uuid rather than a Lua nil, which would leave holes and make the
    // length unreliable. Indices match those of quantity.
    ScriptApi::pushUuid(L, slot.isEmpty() ? UidNil : slot.uuid);
    lua_rawseti(L, -2, int(u) + 1);
  }
  return 1;
}

int totalQuantity(lua_State* L) {
  ScriptApi::checkArgumentCount(L, 2);
  const int32_t iId = ScriptApi::checkHandle(L, 1, kKind);
  const Container& container = readable(L, 1);
  const Uuid uuid = ScriptApi::checkUuid(L, 2);
  // The unlimited container is not counted and answers a fixed 65535. readable has already run, so
  // a container that does not exist raises an error before this.
  lua_pushinteger(L, manager(L).isUnlimitedContainer(iId) ? 65535 : lua_Integer(container.count(uuid)));
  return 1;
}

int canSpend(lua_State* L) {
  ScriptApi::checkArgumentCount(L, 3);
  const int32_t iId = ScriptApi::checkHandle(L, 1, kKind);
  const Container& container = readable(L, 1);
  const Uuid uuid = ScriptApi::checkUuid(L, 2);
  const int64_t iQuantity = ScriptApi::checkInteger(L, 3);
  // The unlimited container passes whatever its flag or contents. Any other must allow spending
  // and hold enough across all its slots: with 3 and 4 of the item in two slots, 7 can be spent
  // and 8 cannot. Nothing is changed or reserved.
  lua_pushboolean(L, manager(L).isUnlimitedContainer(iId) ||
                         (container.m_bAllowSpend && container.count(uuid) >= iQuantity));
  return 1;
}

// Whether a collect of the quantity would place all of it: the item's stacks are topped up first,
// a stack already above the item's limit giving its excess to the rest, then the empty slots
// filled. A container with no slot the item could go into has no room even for none of it.
bool hasRoomFor(const Container& container, const Uuid& uuid, int64_t iRest) {
  // With a limit of 10 and two slots, one holding 7 of the item and one empty, a request for 13
  // tops up the first by 3, leaves 10 for the second and fits. A request for 15 leaves 12, then 2
  // with no slot left, and does not.
  const int64_t iLimit = ContainerManager2::stackLimit(container, uuid);
  for (uint16_t u = 0; u < container.getSize(); ++u) {
    const ContainerSlot& slot = container.getSlot(u);
    if (slot.isEmpty() || slot.uuid != uuid) continue;
    if (slot.uQuantity + iRest <= iLimit) return true;
    // What is left after filling this stack to the limit. A stack of 12 at limit 10 adds its 2
    // surplus items to the rest, so even a request for 0 then needs room elsewhere.
    iRest = slot.uQuantity + iRest - iLimit;
  }
  // A second pass, as an empty slot ahead of a partly filled stack must not be used up before that
  // stack is.
  for (uint16_t u = 0; u < container.getSize(); ++u) {
    if (!container.getSlot(u).isEmpty()) continue;
    if (iRest <= iLimit) return true;
    iRest -= iLimit;
  }
  return false;
}

int canCollect(lua_State* L) {
  ScriptApi::checkArgumentCount(L, 3);
  const int32_t iId = ScriptApi::checkHandle(L, 1, kKind);
  const Container& container = readable(L, 1);
  const Uuid uuid = ScriptApi::checkUuid(L, 2);
  const int64_t iRest = ScriptApi::checkInteger(L, 3);
  // Asked before the item filter and the room test, so neither applies to the unlimited container.
  if (manager(L).isUnlimitedContainer(iId)) {
    lua_pushboolean(L, true);
    return 1;
  }
  if (!container.acceptsItem(uuid)) {
    lua_pushboolean(L, false);
    return 1;
  }
  lua_pushboolean(L, hasRoomFor(container, uuid, iRest));
  return 1;
}

// The committed container a host's change of its settings names.
Container& settable(lua_State* L, int iIndex) {
  const int32_t iId = ScriptApi::checkHandle(L, iIndex, kKind);
  Container* pContainer = manager(L).getContainer(iId);
  if (!pContainer) luaL_error(L, "%s does not exist", kKind);
  return *pContainer;
}

// Container:hasChanged(tick) / bv.container.hasChanged(container, tick) (host): whether the
// container changed after the tick.
int hasChanged(lua_State* L) {
  // The comparison is strict: for a change at tick 40, asking with 39 answers true and with 40
  // false. It looks at the committed container, unlike the reads that use readable.
  ScriptApi::checkServerSandbox(L);
  ScriptApi::checkArgumentCount(L, 2);
  const Container& container = settable(L, 1);
  const uint32_t uTick = uint32_t(ScriptApi::checkInteger(L, 2));
  lua_pushboolean(L, container.m_uChangeTick > uTick);
  return 1;
}

// Container:setAllowCollect(allow) / setAllowSpend(allow) (host; nil means false).
template <bool Container::*pFlag> int setAllow(lua_State* L) {
  // The flag is a template argument, a pointer to member, so one body serves both settings. It is
  // also the setter in s_arrMembers, so assigning the member and calling the method go through the
  // same checks.
  ScriptApi::checkServerSandbox(L);
  ScriptApi::checkArgumentCount(L, 2);
  Container& container = settable(L, 1);
  container.*pFlag = ScriptApi::optBoolean(L, 2, false);
  return 0;
}

// Container:getAllowCollect() / getAllowSpend() (host)
template <bool Container::*pFlag> int getAllow(lua_State* L) {
  ScriptApi::checkServerSandbox(L);
  ScriptApi::checkArgumentCount(L, 1);
  lua_pushboolean(L, settable(L, 1).*pFlag);
  return 1;
}

// The most item kinds one filter list names: each item offered is looked up in it, and the list
// is sent whole to every client at each change.
constexpr size_t kMaxFilters = 4096;

// Container:setFilters({uuid, ...}) / bv.container.setFilters(container, {uuid, ...}) (host): the
// items it accepts from now on, every item for an empty table; the container is sent again.
int setFilters(lua_State* L) {
  ScriptApi::checkServerSandbox(L);
  ScriptApi::checkArgumentCount(L, 2);
  Container& container = settable(L, 1);
  ScriptApi::checkTable(L, 2);
  // Collected in a local list first: a bad uuid halfway raises its error before the container is
  // touched, and the old filters stay in force.
  std::vector<Uuid> vecFilters;
  for (ScriptApi::TableWalk walk(L, 2, "bv.container.setFilters", kMaxFilters); walk.next();) {
    vecFilters.push_back(ScriptApi::checkUuid(L, lua_gettop(L)));
    // Each entry's value has to come off the stack before the walk takes its next step, and the
    // uuid is read from the top for the same reason.
    lua_pop(L, 1);
  }
  container.m_vecFilters = std::move(vecFilters);
  // Flag and tick belong with the new list: the flag marks the container as changed, and the tick
  // lets hasChanged answer true for any earlier tick.
  container.m_bChanged = true;
  container.m_uChangeTick = getRunningTick();
  return 0;
}

// bv.container.moveAllToCarryContainer(container, player, colour) (host): the player's hands take
// the colour and, when they are empty, everything the container holds (the carry container takes
// its slot count and stack size). The move needs an open transaction.
int moveAllToCarryContainer(lua_State* L) {
  ScriptApi::checkServerSandbox(L);
  ScriptApi::checkArgumentCount(L, 3);
  const int32_t iFrom = changeable(L, 1);
  const std::shared_ptr<Player> pPlayer = ScriptApi::checkPlayer(L, 2);
  const Color color = ScriptApi::checkColor(L, 3);
  // Scales a 0 to 1 component to a byte, cutting off the fraction: 0.5 gives 127.5 and so 127.
  const auto byte = [](float f) { return uint32_t(int32_t(f * 255.0f)) & 0xFF; };
  // Red goes in the lowest byte and alpha in the highest, so the colour (1, 0.5, 0, 1) packs to
  // 0xFF007FFF.
  pPlayer->setCarryColor(byte(color.r) | (byte(color.g) << 8) | (byte(color.b) << 16) |
                         (byte(color.a) << 24));
  pPlayer->moveAllToCarry(iFrom);
  return 0;
}

// Each entry is a name, a getter and a setter; id and size have no setter.
const LuaUserdataMember s_arrMembers[] = {
    {"id", getId, nullptr},
    {"size", getSize, nullptr},
    {"allowCollect", getAllow<&Container::m_bAllowCollect>, setAllow<&Container::m_bAllowCollect>},
    {"allowSpend", getAllow<&Container::m_bAllowSpend>, setAllow<&Container::m_bAllowSpend>},
    {nullptr, nullptr, nullptr}};
const luaL_Reg s_arrMetaMethods[] = {{"__index", ScriptApi::memberIndexOf<s_arrMembers>},
                                     {"__newindex", ScriptApi::memberNewIndexOf<s_arrMembers>},
                                     {"__eq", ScriptApi::eqByIdOf<kKindName>},
                                     {nullptr, nullptr}};

// Lua passes the handle as first argument in container:getSize(), which is why these functions
// also work unchanged in bv.container. The allow setters and getters are offered here and not
// there.
const luaL_Reg s_arrMethods[] = {{"getSize", getSize},
                                 {"getMaxStackSize", getMaxStackSize},
                                 {"setItem", setItem},
                                 {"getItem", getItem},
                                 {"hasChanged", hasChanged},
                                 {"isEmpty", isEmpty},
                                 {"setAllowCollect", setAllow<&Container::m_bAllowCollect>},
                                 {"getAllowCollect", getAllow<&Container::m_bAllowCollect>},
                                 {"setAllowSpend", setAllow<&Container::m_bAllowSpend>},
                                 {"getAllowSpend", getAllow<&Container::m_bAllowSpend>},
                                 {"canCollect", canCollect},
                                 {"canSpend", canSpend},
                                 {"setFilters", setFilters},
                                 {nullptr, nullptr}};

} // namespace

namespace ScriptApi {

const luaL_Reg* getContainerMethods() { return s_arrMethods; }
// Not a plain getter: it also records the member list under the kind's name on every call.
const luaL_Reg* getContainerMetaMethods() {
  ScriptApi::recordMembers(kKindName, s_arrMembers);
  return s_arrMetaMethods;
}

bool registerContainerNamespace(LuaVM& vm) {
  static const luaL_Reg functions[] = {{"getSize", getSize},
                                       {"getMaxStackSize", getMaxStackSize},
                                       {"setItem", setItem},
                                       {"getItem", getItem},
                                       {"hasChanged", hasChanged},
                                       {"isEmpty", isEmpty},
                                       {"canCollect", canCollect},
                                       {"canSpend", canSpend},
                                       {"setFilters", setFilters},
                                       {"beginTransaction", beginTransaction},
                                       {"endTransaction", endTransaction},
                                       {"abortTransaction", abortTransaction},
                                       {"getFirstItem", getFirstItem},
                                       {"getId", getId},
                                       {"quantity", quantity},
                                       {"totalQuantity", totalQuantity},
                                       {"itemUuid", itemUuid},
                                       {"swap", swap},
                                       {"spendFromSlot", collectOrSpendSlot<false>},
                                       {"spend", collectOrSpend<false>},
                                       {"collectToSlot", collectOrSpendSlot<true>},
                                       {"collect", collectOrSpend<true>},
                                       {"moveAll", moveAll},
                                       {"moveAllToCarryContainer", moveAllToCarryContainer},
                                       {nullptr, nullptr}};
  vm.registerFunctions("bv.container", functions);
  return true;
}

} // namespace ScriptApi
