// bv.creation over the blueprint exporter and importer. An export lists the given body first and
// the rest of its creation after it; an import that the importer refuses answers nil.
#include "scriptapi/ScriptApiCreation.h"

#include "body/RigidBody.h"
#include "network/UniqueIdProvider.h"
#include "request/CreationExporter.h"
#include "request/CreationImporter.h"
#include "request/RequestManager.h"
#include "script/LuaStackAssert.h"
#include "script/LuaVM.h"
#include "script/ScriptApi.h"
#include "script/ScriptUtils.h"
#include "scriptapi/ScriptApiHandles.h"
#include "world/World.h"

#include <json/value.h>
#include <lua.hpp>

#include <set>
#include <string>
#include <vector>

namespace {

using namespace ScriptApi;

// The optional booleans of this namespace: none or nil is false.
bool flag(lua_State* L, int iIndex) { return lua_isnoneornil(L, iIndex) ? false : checkBoolean(L, iIndex); }

// The body's creation, the body first; the exporter's options for the two flags.
std::vector<std::shared_ptr<RigidBody>> creationOf(lua_State* L, uint8_t& uFlags) {
  // The host check, the argument checks and the flags are shared here, so both export functions
  // accept exactly the same arguments. The result holds at least the given body.
  checkServerSandbox(L);
  checkArgumentRange(L, 1, 3);
  const std::shared_ptr<RigidBody> pBody = checkBody(L, 1);
  const bool bTransforms = flag(L, 2);
  const bool bAllDynamic = flag(L, 3);
  // Lift and SkipExcludedShape are set for every export. AllDynamic and BodyType exclude each
  // other: the third argument picks the first when true and the second otherwise.
  uFlags = ExportFlag::Lift | ExportFlag::SkipExcludedShape | (bTransforms ? ExportFlag::Transforms : 0) |
           (bAllDynamic ? ExportFlag::AllDynamic : ExportFlag::BodyType);
  // The set orders bodies by pointer, so only the first place in the export is fixed. Exporting B
  // from a creation of A, B and C lists B, then A and C in an order that may differ between runs.
  std::set<std::shared_ptr<RigidBody>> setBodies;
  pBody->collectConnectedBodies(setBodies);
  std::vector<std::shared_ptr<RigidBody>> vecBodies{pBody};
  // Leaving out pBody here keeps it from being exported twice if the collected set contains it.
  for (const std::shared_ptr<RigidBody>& p : setBodies)
    if (p && p != pBody) vecBodies.push_back(p);
  return vecBodies;
}

// A failed export answers an empty string, not nil as exportToTable does, so scripts must test the
// two differently. On success the text ends with a newline.
int exportToString(lua_State* L) {
  uint8_t uFlags = 0;
  const std::vector<std::shared_ptr<RigidBody>> vecBodies = creationOf(L, uFlags);
  std::string sText;
  if (CreationExporter::writeText(vecBodies, uFlags, sText))
    sText += '\n';
  else
    sText.clear();
  lua_pushlstring(L, sText.data(), sText.size());
  return 1;
}

// Builds the JSON value and converts it straight into a Lua table, with no text in between.
int exportToTable(lua_State* L) {
  uint8_t uFlags = 0;
  const std::vector<std::shared_ptr<RigidBody>> vecBodies = creationOf(L, uFlags);
  Json::Value root;
  if (vecBodies.empty() || !CreationExporter::exportToJson(vecBodies, uFlags, root)) {
    lua_pushnil(L);
    return 1;
  }
  ScriptUtils::pushJson(L, root);
  return 1;
}

// The common steps of both imports: the world, the placement and the options; the bodies' handles
// once the importer accepted the blueprint.
int import(lua_State* L, bool bFromFile) {
  checkServerSandbox(L);
  checkArgumentRange(L, 2, 6);
  // Only an explicit nil picks the script's own world; the argument range already guarantees that
  // something stands at index 1.
  const uint16_t uWorldId = lua_isnil(L, 1) ? checkScriptWorld(L) : checkWorld(L, 1)->getWorldId();
  // For a file the argument goes through checkPathArgument; for a string it is the blueprint text
  // itself.
  const std::string sSource = bFromFile ? checkPathArgument(L, 2) : std::string(checkString(L, 2));
  const Vec3 position = lua_isnoneornil(L, 3) ? Vec3(0.0f) : checkVec3(L, 3);
  const Quat rotation = lua_isnoneornil(L, 4) ? Quat(1.0f, 0.0f, 0.0f, 0.0f) : checkQuat(L, 4);
  const bool bTransforms = flag(L, 5);
  // Only a string import reads the sixth argument; for a file the && stops before flag is called,
  // so its type is not checked either.
  const bool bInactive = !bFromFile && flag(L, 6);
  const uint32_t uFlags =
      0xFFu | (bTransforms ? ImportFlag::UseBodyTransforms : 0u) | (bInactive ? ImportFlag::Inactive : 0u);
  // The importer takes the id provider by reference, so without one the call answers nil, just
  // like a refused blueprint.
  if (!g_rigworkUniqueIdProvider) {
    lua_pushnil(L);
    return 1;
  }
  CreationImporter importer(uWorldId, uFlags, *g_rigworkUniqueIdProvider);
  CreationImport result;
  const bool bOk = bFromFile ? importer.importFromFile(sSource, position, rotation, result)
                             : importer.importFromString(sSource, position, rotation, result);
  // Both the call's result and its code must report success; otherwise the script gets nil and no
  // import is requested.
  if (!bOk || result.resultCode != CreationImport::ResultCode::OK) {
    lua_pushnil(L);
    return 1;
  }
  lua_createtable(L, int(result.vecBodies.size()), 0);
  int i = 1;
  // This loop must run before requestImport, because the result is moved there and its body list
  // can't be relied on afterwards. Three bodies give handles at indices 1 to 3, in the importer's
  // order.
  for (const std::shared_ptr<RigidBody>& pBody : result.vecBodies) {
    pushBody(L, pBody->getBodyId());
    lua_rawseti(L, -2, i++);
  }
  if (g_rigworkRequestManager) g_rigworkRequestManager->requestImport(std::move(result));
  return 1;
}

int importFromString(lua_State* L) { return import(L, false); }
int importFromFile(lua_State* L) { return import(L, true); }

} // namespace

namespace ScriptApi {

bool registerCreationNamespace(LuaVM& vm) {
  RW_LUA_STACK_ASSERT(vm.getState(), 0);
  static const luaL_Reg kFunctions[] = {{"exportToString", exportToString},
                                        {"exportToTable", exportToTable},
                                        {"importFromString", importFromString},
                                        {"importFromFile", importFromFile},
                                        {nullptr, nullptr}};
  vm.registerFunctions("bv.creation", kFunctions);
  return true;
}

} // namespace ScriptApi
