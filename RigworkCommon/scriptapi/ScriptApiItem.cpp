/*
 * Answers script questions about an item's uuid by looking it up in the global shape manager, or
 * in the tool manager for isTool, and pushing the result on the Lua stack. The uuid bindings share
 * one path: itemArgument checks the argument count and reads the uuid, then one lookup gives
 * flags, a definition, JSON data or a size. When the manager does not exist, the binding pushes
 * what it would for an item without data; getShapeSize raises an error instead. The bindings
 * change nothing in the managers, so their order does not matter. registerItemNamespace exposes
 * them as bv.item.
 */
#include "scriptapi/ScriptApiItem.h"

#include "gameplay/ToolManagerBase.h"
#include "script/ScriptApi.h"
#include "script/ScriptApiPush.h"
#include "script/ScriptUtils.h"
#include "shape/ShapeDefinition.h"
#include "shape/ShapeManager.h"

#include <json/value.h>
#include <lua.hpp>

#include <iterator>
#include <string_view>
#include <vector>

namespace {

using namespace ScriptApi;

// With no manager the flags are 0, and since each kind test below needs at least one bit set,
// every one of them then answers false.
uint32_t flagsOf(const Uuid& uuid) {
  return g_rigworkShapeManager ? g_rigworkShapeManager->getShapeFlags(uuid) : 0;
}

// The item's uuid, the one argument of most functions.
Uuid itemArgument(lua_State* L) {
  // The count is checked before the uuid is read, so a call with extra arguments is refused even
  // when its first one is valid.
  checkArgumentCount(L, 1);
  return checkUuid(L, 1);
}

int pushBoolean(lua_State* L, bool b) {
  lua_pushboolean(L, b);
  return 1;
}

bool isBlock(uint32_t u) { return (u & ShapeFlag::Block) != 0; }
bool isJoint(uint32_t u) { return (u & ShapeFlag::JointKindMask) != 0; }
bool isHarvestablePart(uint32_t u) { return (u & ShapeFlag::HarvestablePart) != 0; }
// Takes two tests: at least one collision bit must be set and no bit of NotPartMask may be. A
// shape with a collision bit that also carries an excluded bit is therefore not a part.
bool isPart(uint32_t u) { return (u & ShapeFlag::CollisionMask) != 0 && (u & ShapeFlag::NotPartMask) == 0; }
bool isBlueprintShape(uint32_t u) { return (u & ShapeFlag::Blueprint) != 0; }

// The test is a template argument, so each instantiation is a plain function that fits a luaL_Reg
// row without upvalues. A new kind test needs just a predicate on the flags and a row in
// kFunctions.
template <bool (*fnTest)(uint32_t)> int flagTest(lua_State* L) {
  return pushBoolean(L, fnTest(flagsOf(itemArgument(L))));
}

// Tools are looked up in their own manager and not through the shape flags, so this cannot be a
// flagTest.
int isTool(lua_State* L) {
  const Uuid uuid = itemArgument(L);
  return pushBoolean(L, g_rigworkToolManager && g_rigworkToolManager->isTool(uuid));
}

int getShapeOffset(lua_State* L) {
  const Uuid uuid = itemArgument(L);
  pushVec3(L, g_rigworkShapeManager ? g_rigworkShapeManager->getCollisionOffsetTransform(uuid).second
                                    : Vec3(0.0f));
  return 1;
}

int getQualityLevel(lua_State* L) {
  const Uuid uuid = itemArgument(L);
  // The definition stays owned by the shape manager; the pointer is used within this call and not
  // kept.
  const ShapeDefinition* pDefinition =
      g_rigworkShapeManager ? g_rigworkShapeManager->findDefinition(uuid) : nullptr;
  lua_pushnumber(L, pDefinition ? pDefinition->m_iQualityLevel : 0);
  return 1;
}

// The JSON data a shape set gives the item, as a script value; nil without any.
template <Json::Value (ShapeManager::*fnData)(const Uuid&) const> int jsonData(lua_State* L) {
  const Uuid uuid = itemArgument(L);
  const Json::Value data = g_rigworkShapeManager ? (g_rigworkShapeManager->*fnData)(uuid) : Json::Value();
  // A missing manager and an item without this data both arrive here as a null value, so scripts
  // get nil for either.
  if (data.isNull())
    lua_pushnil(L);
  else
    ScriptUtils::pushJson(L, data);
  return 1;
}

int getFeatureData(lua_State* L) {
  const Uuid uuid = itemArgument(L);
  Json::Value data;
  // Data counts when the lookup succeeds and the value it filled in is not null; a null value
  // stored for the item still reads as nil.
  if (g_rigworkShapeManager && g_rigworkShapeManager->getShapeScriptData(uuid, data) && !data.isNull())
    ScriptUtils::pushJson(L, data);
  else
    lua_pushnil(L);
  return 1;
}

// Leaves one array on the stack, sized in advance. Lua arrays start at 1, so element i goes to
// slot i + 1; an empty list gives an empty table, not nil.
int pushUuids(lua_State* L, const std::vector<Uuid>& vecUuids) {
  lua_createtable(L, int(vecUuids.size()), 0);
  for (size_t i = 0; i < vecUuids.size(); ++i) {
    pushUuid(L, vecUuids[i]);
    lua_rawseti(L, -2, int(i + 1));
  }
  return 1;
}

int getPlantableUuids(lua_State* L) {
  checkArgumentCount(L, 0);
  return pushUuids(L,
                   g_rigworkShapeManager ? g_rigworkShapeManager->getPlantableUuids() : std::vector<Uuid>());
}

// The controller type of an interactable type's name; 0 for a name it does not know.
int32_t controllerTypeNamed(std::string_view name) {
  // A name's position is its meaning: index i stands for controller type i + 1, so
  // "electricEngine" is 1 and "steering", at index 2, is 3. Inserting, removing or reordering a
  // name shifts the types of those after it.
  static const char* const kNames[] = {"electricEngine",
                                       "gasEngine",
                                       "steering",
                                       "seat",
                                       "controller",
                                       "button",
                                       "lever",
                                       "sensor",
                                       "thruster",
                                       "radio",
                                       "horn",
                                       "tone",
                                       "logic",
                                       "timer",
                                       "particlePreview",
                                       "spring",
                                       "spotLight",
                                       "pointLight",
                                       "chest",
                                       "itemStack",
                                       "scripted",
                                       "piston",
                                       "simpleInteractive",
                                       "camera",
                                       "waypoint",
                                       "survivalThruster",
                                       "survivalPiston",
                                       "survivalSpring",
                                       "survivalSequence",
                                       "survivalSensor"};
  for (size_t i = 0; i < std::size(kNames); ++i)
    if (name == kNames[i]) return int32_t(i + 1);
  return 0;
}

int getInteractablesUuidsOfType(lua_State* L) {
  checkArgumentCount(L, 1);
  // An unknown name raises no error here: it becomes type 0, and the manager is asked for the
  // uuids of that type.
  const int32_t iType = controllerTypeNamed(checkString(L, 1));
  return pushUuids(L, g_rigworkShapeManager ? g_rigworkShapeManager->getUuidsOfControllerType(iType)
                                            : std::vector<Uuid>());
}

int getShapeSize(lua_State* L) {
  const Uuid uuid = itemArgument(L);
  const Vec3i size = g_rigworkShapeManager ? g_rigworkShapeManager->getShapeCellSize(uuid) : Vec3i();
  // A size of (0, 0, 0) is the mark for "not found", and a missing manager yields it too. This
  // raises a script error, unlike the other lookups here, which answer with a default.
  if (size == Vec3i()) return luaL_error(L, "Shape not found {%s}", uuid.toString().c_str());
  pushVec3(L, Vec3(float(size.x), float(size.y), float(size.z)));
  return 1;
}

int getShapeDefaultColor(lua_State* L) {
  const Uuid uuid = itemArgument(L);
  const ShapeDefinition* pDefinition =
      g_rigworkShapeManager ? g_rigworkShapeManager->findDefinition(uuid) : nullptr;
  // The colour is packed with red in the lowest byte and alpha in the highest: 0xFF0000FF gives r
  // = 1, g = 0, b = 0, a = 1. Without a definition the word is 0, so alpha is 0 as well.
  const uint32_t u = pDefinition ? pDefinition->m_uColor : 0;
  constexpr float k = 1.0f / 255.0f;
  pushColor(L, Color{float(u & 0xFF) * k, float(u >> 8 & 0xFF) * k, float(u >> 16 & 0xFF) * k,
                     float(u >> 24 & 0xFF) * k});
  return 1;
}

} // namespace

namespace ScriptApi {

bool registerItemNamespace(LuaVM& vm) {
  // The row of null pointers ends the list, so new functions go above it.
  static const luaL_Reg kFunctions[] = {{"getShapeOffset", getShapeOffset},
                                        {"getQualityLevel", getQualityLevel},
                                        {"getPlantable", jsonData<&ShapeManager::getPlantableData>},
                                        {"getEdible", jsonData<&ShapeManager::getEdibleData>},
                                        {"getCharacterShape", jsonData<&ShapeManager::getCharacterShapeData>},
                                        {"isTool", isTool},
                                        {"isBlock", flagTest<isBlock>},
                                        {"isPart", flagTest<isPart>},
                                        {"isJoint", flagTest<isJoint>},
                                        {"isHarvestablePart", flagTest<isHarvestablePart>},
                                        {"getPlantableUuids", getPlantableUuids},
                                        {"getInteractablesUuidsOfType", getInteractablesUuidsOfType},
                                        {"getShapeSize", getShapeSize},
                                        {"getShapeDefaultColor", getShapeDefaultColor},
                                        {"isBlueprintShape", flagTest<isBlueprintShape>},
                                        {"getFeatureData", getFeatureData},
                                        {nullptr, nullptr}};
  vm.registerFunctions("bv.item", kFunctions);
  return true;
}

} // namespace ScriptApi
