// bv.construction (blocks placed by a host script, the placement test, the grid's constants) and
// bv.menuCreation (the menu-creation mode's own JSON file in the user folder).
#include "scriptapi/ScriptApiConstruction.h"

#include "body/Joint.h"
#include "body/Lift.h"
#include "body/Shape.h"
#include "core/GameMode.h"
#include "core/Log.h"
#include "core/Util.h"
#include "core/io/PathGlobals.h"
#include "core/io/ReplaceFile.h"
#include "creation/BuildUtil.h"
#include "creation/ChildShape.h"
#include "creation/CreationManager.h"
#include "request/RequestManager.h"
#include "script/LuaStackAssert.h"
#include "script/LuaVM.h"
#include "script/ScriptApi.h"
#include "script/ScriptUtils.h"
#include "scriptapi/ScriptApiHandles.h"
#include "shape/ShapeDefinition.h"
#include "shape/ShapeManager.h"
#include "world/WorldManager.h"

#include <json/value.h>
#include <json/writer.h>
#include <lua.hpp>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>

namespace {

using namespace ScriptApi;

bool isBlock(const Uuid& uuid) {
  return g_rigworkShapeManager && (g_rigworkShapeManager->getShapeFlags(uuid) & ShapeFlag::Block) != 0;
}

Vec3i truncatedCell(const Vec3& position) {
  return Vec3i(int32_t(std::trunc(position.x)), int32_t(std::trunc(position.y)),
               int32_t(std::trunc(position.z)));
}

// bv.construction.buildBlock(uuid, local position, target?) (host): queued; the request manager
// places it at its next server tick, on the target (a shape's body, a joint's shape A, a lift) or
// on its own.
int buildBlock(lua_State* L) {
  checkServerSandbox(L);
  checkArgumentRange(L, 2, 3);
  const Uuid uuid = checkUuid(L, 1);
  const Vec3 position = checkVec3(L, 2);
  if (!isBlock(uuid)) return luaL_error(L, "Uuid {%s} is not of block type", uuid.toString().c_str());
  BuildBlockRequest request;
  request.uuid = uuid;
  request.cell = truncatedCell(position);
  if (lua_type(L, 3) == LUA_TUSERDATA) {
    const char* szType = typeNameOf(L, 3);
    if (std::strcmp(szType, "Shape") == 0) {
      request.targetId = int32_t(checkShape(L, 3)->getId());
    } else if (std::strcmp(szType, "Joint") == 0) {
      request.targetId = int32_t(checkJoint(L, 3)->m_uShapeAId);
    } else if (std::strcmp(szType, "Lift") == 0) {
      request.targetId = int32_t(checkLift(L, 3)->getId());
      request.bTargetIsLift = 1;
    } else {
      return luaL_error(L, "Unsupported userdata");
    }
  } else if (!lua_isnoneornil(L, 3)) {
    return luaL_error(L, "Expected userdata, got %s", typeNameOf(L, 3));
  }
  request.worldId = checkScriptWorld(L);
  if (g_rigworkRequestManager) g_rigworkRequestManager->requestBuildBlock(request);
  return 0;
}

// The axis a normal points along most: x, then y, then z on ties.
int32_t axisOf(const Vec3& normal) {
  const float fX = std::fabs(normal.x), fY = std::fabs(normal.y), fZ = std::fabs(normal.z);
  if (fX >= fY && fX >= fZ) return 0;
  if (fY > fX && fY >= fZ) return 1;
  return 2;
}

// bv.construction.validateLocalPosition(uuid, local position, normal, target?) -> whether a block
// of one cell may go there.
int validateLocalPosition(lua_State* L) {
  checkArgumentRange(L, 3, 4);
  const Uuid uuid = checkUuid(L, 1);
  const Vec3 position = checkVec3(L, 2);
  const Vec3 normal = checkVec3(L, 3);
  if (!isBlock(uuid)) return luaL_error(L, "Only uuids of block type can be validated");
  BuildUtil::PlacementQuery query;
  if (lua_type(L, 4) == LUA_TUSERDATA) {
    const char* szType = typeNameOf(L, 4);
    if (std::strcmp(szType, "Shape") == 0) {
      query.attachShape = checkShape(L, 4);
    } else if (std::strcmp(szType, "Joint") == 0) {
      query.attachJoint = checkJoint(L, 4);
      if (g_rigworkCreationManager)
        query.attachShape = g_rigworkCreationManager->getChildShape(query.attachJoint->m_uShapeAId);
    } else if (std::strcmp(szType, "Lift") != 0) {
      return luaL_error(L, "Invalid userdata passed in, expected Shape, Joint or Lift");
    }
  } else if (!lua_isnoneornil(L, 4)) {
    return luaL_error(L, "Expected userdata, got %s", typeNameOf(L, 4));
  }
  if (query.attachShape) query.body = query.attachShape->getBody();
  query.position = truncatedCell(position);
  query.targetCell = query.position;
  query.buildAxis = axisOf(normal);
  query.definitionFlags = g_rigworkShapeManager->getShapeFlags(uuid);
  query.shape = g_rigworkShapeManager->createBlockShape(uuid, g_rigworkShapeManager->getDefaultColor(uuid),
                                                        Vec3i(1, 1, 1));
  lua_pushboolean(L, query.shape != nullptr && BuildUtil::canPlace(query));
  return 1;
}

void pushConstructionConstants(lua_State* L) {
  lua_createtable(L, 0, 4);
  lua_pushnumber(L, 0.25);
  lua_setfield(L, -2, "subdivideRatio");
  lua_pushnumber(L, 0.125);
  lua_setfield(L, -2, "subdivideRatio_2");
  lua_pushnumber(L, 4);
  lua_setfield(L, -2, "subdivisions");
  lua_pushnumber(L, 0.004);
  lua_setfield(L, -2, "shapeSpacing");
}

// The menu-creation functions exist in that mode only; the mode is checked before the side.
void checkMenuCreation(lua_State* L) {
  if (!g_rigworkWorldManager || g_rigworkWorldManager->getGameMode() != EGameMode::MenuCreation)
    luaL_error(L, "Not available in this game mode");
  checkServerSandbox(L);
}

// bv.menuCreation.load() -> the file's JSON as a script value, nil when it does not parse.
int menuCreationLoad(lua_State* L) {
  checkMenuCreation(L);
  checkArgumentCount(L, 0);
  std::string sText = readFileToString(g_sMenuBlueprintsFile);
  if (sText.rfind("\xEF\xBB\xBF", 0) == 0) sText.erase(0, 3);
  Json::Value root;
  std::string sErrors;
  if (!parseJsonText(sText, root, sErrors)) {
    RW_LOG_ERROR("Failed to parse file '", g_sMenuBlueprintsFile, "':\n", sErrors);
    lua_pushnil(L);
    return 1;
  }
  ScriptUtils::pushJson(L, root);
  return 1;
}

// bv.menuCreation.save(value): the value as JSON, one tab per level.
int menuCreationSave(lua_State* L) {
  checkMenuCreation(L);
  checkArgumentCount(L, 1);
  Json::Value root;
  ScriptUtils::toJson(L, root, 1);
  Json::StreamWriterBuilder builder;
  builder["indentation"] = "\t";
  // The whole text or nothing: a failed write keeps the menu's blueprints as they were.
  const FileUtil::ReplaceResult written =
      FileUtil::replaceFile(g_sMenuBlueprintsFile, {Json::writeString(builder, root), "\n"});
  if (!written) {
    if (written.eStep == FileUtil::ReplaceStep::Open)
      RW_LOG_ERROR("Failed to open stream to", g_sMenuBlueprintsFile);
    RW_LOG_ERROR("Failed to write file '", g_sMenuBlueprintsFile, "'");
  }
  return 0;
}

} // namespace

namespace ScriptApi {

bool registerConstructionApi(LuaVM& vm) {
  RW_LUA_STACK_ASSERT(vm.getState(), 0);
  static const luaL_Reg kConstruction[] = {
      {"buildBlock", buildBlock}, {"validateLocalPosition", validateLocalPosition}, {nullptr, nullptr}};
  static const LuaConstant kConstants[] = {{"constants", pushConstructionConstants}, {nullptr, nullptr}};
  vm.registerFunctions("bv.construction", kConstruction);
  vm.registerConstants("bv.construction", kConstants);
  static const luaL_Reg kMenuCreation[] = {
      {"load", menuCreationLoad}, {"save", menuCreationSave}, {nullptr, nullptr}};
  vm.registerFunctions("bv.menuCreation", kMenuCreation);
  return true;
}

} // namespace ScriptApi
