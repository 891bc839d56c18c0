// bv.scriptableObject and the ScriptableObject kind: script-driven objects without a body, made
// by a host script from a definition uuid, found by id through their manager on every use.
#include "scriptapi/ScriptApiScriptableObject.h"

#include "core/Assert.h"
#include "core/io/BitStream.h"
#include "gameplay/ScriptableObject.h"
#include "gameplay/ScriptableObjectManager.h"
#include "script/LuaObjectSerializer.h"
#include "script/LuaStackAssert.h"
#include "script/LuaUserdataType.h"
#include "script/LuaVM.h"
#include "script/ScriptApi.h"
#include "script/ScriptApiMembers.h"
#include "script/ScriptApiPush.h"
#include "scriptapi/ScriptApiHandles.h"
#include "scriptapi/ScriptApiKindRecord.h"
#include "world/World.h"

#include <lua.hpp>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace {

using namespace ScriptApi;

constexpr char kScriptableObject[] = "ScriptableObject";
// Serves in both directions: it is passed to the manager when a script names no world, and
// getWorld answers nil for an object whose world id is this value or above, so 0xFFFF counts as no
// world too.
constexpr uint16_t kNoWorld = 0xFFFE;

std::shared_ptr<ScriptableObject> findObject(int32_t iId) {
  // Yields null both for an unknown id and while there is no manager, so callers have a single
  // case to test.
  return g_rigworkScriptableObjectManager ? g_rigworkScriptableObjectManager->getScriptableObject(iId)
                                          : nullptr;
}

ScriptableObject& checkObject(lua_State* L, int iIndex) {
  const std::shared_ptr<ScriptableObject> pObject = findObject(handleId(L, iIndex, kScriptableObject));
  // luaL_error does not return, so the dereference below is reached only with a live object.
  // Success also proves that the manager exists, which destroy relies on.
  if (!pObject) luaL_error(L, "%s does not exist", kScriptableObject);
  return *pObject; // the manager keeps it for the rest of the call
}

bool objectExists(lua_State* L) {
  int32_t iId = 0;
  // The handle's memory begins with its 32-bit id, which is copied out bytewise. With no userdata
  // at index 1 the id stays 0 and is looked up like another id.
  if (void* p = lua_touserdata(L, 1)) std::memcpy(&iId, p, sizeof(iId));
  return findObject(iId) != nullptr;
}

// bv.scriptableObject.createScriptableObject(definition uuid, data?, world?) (server side)
int createScriptableObject(lua_State* L) {
  checkSandbox(L, 1);
  checkArgumentRange(L, 1, 3);
  const Uuid uidDefinition = checkUuid(L, 1);
  BitStream params;
  // Goes by the number of arguments, not by their value: an explicit nil in second place is
  // serialised as data, while a call with the uuid alone hands the manager a null pointer. To name
  // a world without data, a script has to pass that nil.
  const bool bData = lua_gettop(L) >= 2;
  if (bData) LuaObjectSerializer::Serialize(L, params, 2);
  const uint16_t uWorldId = lua_isnoneornil(L, 3) ? kNoWorld : checkWorld(L, 3)->getWorldId();
  ScriptableObjectManager* pManager = g_rigworkScriptableObjectManager;
  // Once the definitions are read, a uuid they do not hold makes nothing; before, the object waits
  // for them.
  ScriptableObjectDefinition definition;
  // The definition is fetched just for the yes or no answer and its content is not used. While
  // isStartingAtOnce is false the lookup is skipped and the uuid passes unchecked.
  const bool bKnown =
      pManager && (!pManager->isStartingAtOnce() || pManager->getDefinition(uidDefinition, definition));
  const std::shared_ptr<ScriptableObject> pObject =
      bKnown ? pManager->createScriptableObject(uidDefinition, uWorldId, bData ? &params : nullptr) : nullptr;
  // One message covers each way to end up without an object: no manager, a uuid that is not known,
  // or a manager that returned null.
  if (!pObject) return luaL_error(L, "createScriptableObject failed due to invalid uuid");
  pushIdUserdata(L, kScriptableObject, int32_t(pObject->getId()));
  return 1;
}

int getId(lua_State* L) {
  checkArgumentCount(L, 1);
  // Reads the id from the handle without looking up the object, so it still answers after the
  // object is gone, unlike getWorld.
  lua_pushinteger(L, handleId(L, 1, kScriptableObject));
  return 1;
}

// Server side: the object goes at its manager's next update (once, however often it is asked).
int destroy(lua_State* L) {
  checkSandbox(L, 1);
  checkArgumentCount(L, 1);
  ScriptableObject& object = checkObject(L, 1);
  ScriptableObjectManager& manager = *g_rigworkScriptableObjectManager;
  const std::vector<std::shared_ptr<ScriptableObject>>& vecQueued = manager.getObjectsToDestroy();
  // A queued object can still be found by its id, so a second destroy in the same update gets this
  // far. Both the object's own flag and the queue are tested to keep it from being queued twice.
  const bool bQueued =
      std::any_of(vecQueued.begin(), vecQueued.end(),
                  [&](const std::shared_ptr<ScriptableObject>& p) { return p.get() == &object; });
  if (!object.wantsDestroyOrUnload() && !bQueued) manager.queueDestroy(findObject(int32_t(object.getId())));
  return 0;
}

int getWorld(lua_State* L) {
  checkArgumentCount(L, 1);
  const uint16_t uWorldId = checkObject(L, 1).getWorldId();
  if (uWorldId >= kNoWorld)
    lua_pushnil(L);
  else
    pushWorld(L, uWorldId);
  return 1;
}

// Shared by the two setters, which differ in the field they name through pRef; pushTable is the
// counterpart for reading. The sandbox has to be checked by the caller beforehand.
int storeTable(lua_State* L, int32_t ScriptableObject::*pRef, const char* szAssertion) {
  checkArgumentCount(L, 2);
  ScriptableObject& object = checkObject(L, 1);
  return storeTableRef(L, 2, object.*pRef, szAssertion);
}

int pushTable(lua_State* L, int32_t ScriptableObject::*pRef) {
  checkArgumentCount(L, 1);
  return pushTableRef(L, checkObject(L, 1).*pRef);
}

int setPublicData(lua_State* L) {
  checkSandbox(L, 1);
  return storeTable(L, &ScriptableObject::m_iPublicDataRef, "iPublicDataScriptRef > 0");
}
int getPublicData(lua_State* L) {
  checkSandbox(L, 1);
  return pushTable(L, &ScriptableObject::m_iPublicDataRef);
}
int setClientPublicData(lua_State* L) {
  // The client has a field of its own, apart from the server's m_iPublicDataRef. Nothing in these
  // functions carries a table from one to the other, so what a host script sets is not what this
  // pair reads.
  checkSandbox(L, 0);
  return storeTable(L, &ScriptableObject::m_iClientPublicDataRef, "iClientPublicDataScriptRef > 0");
}
int getClientPublicData(lua_State* L) {
  checkSandbox(L, 0);
  return pushTable(L, &ScriptableObject::m_iClientPublicDataRef);
}

const LuaUserdataMember kMembers[] = {{"id", getId, nullptr}, {nullptr, nullptr, nullptr}};
const luaL_Reg kMethods[] = {{"getId", getId},
                             {"destroy", destroy},
                             {"getWorld", getWorld},
                             {"getPublicData", getPublicData},
                             {"setPublicData", setPublicData},
                             {"getClientPublicData", getClientPublicData},
                             {"setClientPublicData", setClientPublicData},
                             {nullptr, nullptr}};
const luaL_Reg kMetaMethods[] = {{"__newindex", memberNewIndexOf<kMembers>},
                                 {"__index", memberIndexOf<kMembers>},
                                 {"__eq", eqByIdOf<kScriptableObject>},
                                 {nullptr, nullptr}};

const LuaUserdataType s_objectType = handleKind<kScriptableObject>(
    LuaUserdataTypeId::ScriptableObject, LuaUserdataScope::Everywhere, objectExists);

} // namespace

namespace ScriptApi {

bool registerScriptableObjectApi(LuaVM& vm) {
  RW_LUA_STACK_ASSERT(vm.getState(), 0);
  vm.registerUserdataType(s_objectType, kMethods, kMetaMethods);
  recordMembers(kScriptableObject, kMembers);
  static const luaL_Reg kFunctions[] = {{"createScriptableObject", createScriptableObject},
                                        {nullptr, nullptr}};
  vm.registerFunctions("bv.scriptableObject", kFunctions);
  return true;
}

} // namespace ScriptApi
