/*
 * Keeps the names of the bv.gui.widget namespace and the Widget type alive while giving them no
 * working behaviour. Namespace functions, methods and member accessors are all table entries
 * pointing at one stub, which logs a warning and pushes no result. registerWidgetNamespace hands
 * the tables to the VM: the type with its methods and metamethods, then the member names, then the
 * free functions.
 */
#include "Boltvale/bindings/wrap_Widget.h"

#include "core/Log.h"
#include "script/LuaStackAssert.h"
#include "script/LuaUserdataType.h"
#include "script/ScriptApiMembers.h"
#include "scriptapi/ScriptApiKindRecord.h"

#include <lua.hpp>

namespace {

// A named array because it serves as a template argument below, which a string literal cannot do.
constexpr char kWidget[] = "Widget";

// Every removed function: takes anything, checks nothing, says so on each call and yields nothing,
// so that a script still using it runs on with nil where it expected a value.
int removed(lua_State*) {
  // The source position is that of this stub, so the text is the same whichever removed name a
  // script used.
  UTILS::logText(UTILS::sourcePrefix(__FILE__, __LINE__) + "bv.gui.widget has been removed",
                 UTILS::LogColour::Warning, UTILS::LogFlag::Warning | UTILS::LogFlag::Lua);
  return 0;
}

// No userdata of this kind is created, so the answer is false without looking at the stack.
bool widgetExists(lua_State*) { return false; }

// The id row leaves its last slot null where the other rows repeat the stub. The all-null row ends
// the table.
constexpr LuaUserdataMember kMembers[] = {{"id", removed, nullptr},
                                          {"position", removed, removed},
                                          {"visible", removed, removed},
                                          {"size", removed, removed},
                                          {nullptr, nullptr, nullptr}};

// Never written into script data: no Widget is ever made.
const LuaUserdataType s_widgetType = ScriptApi::handleKind<kWidget>(
    LuaUserdataTypeId::Widget, LuaUserdataScope::ClientInterface, widgetExists, false);

} // namespace

namespace ScriptApi {

bool registerWidgetNamespace(LuaVM& vm) {
  RW_LUA_STACK_ASSERT(vm.getState(), 0);
  // The tables are static, so pointers to them stay valid after this function returns. Each needs
  // its null pair at the end, because luaL_Reg lists carry no length.
  static const luaL_Reg kFunctions[] = {
      {"getId", removed},       {"getName", removed},     {"getTypeName", removed}, {"getPosition", removed},
      {"setPosition", removed}, {"getVisible", removed},  {"setVisible", removed},  {"getSize", removed},
      {"setSize", removed},     {"getText", removed},     {"setText", removed},     {"destroy", removed},
      {"find", removed},        {"bindOnClick", removed}, {nullptr, nullptr}};
  static const luaL_Reg kMethods[] = {
      {"find", removed},        {"getName", removed},    {"getTypeName", removed}, {"getPosition", removed},
      {"setPosition", removed}, {"getVisible", removed}, {"setVisible", removed},  {"getSize", removed},
      {"setSize", removed},     {"getText", removed},    {"setText", removed},     {"find", removed},
      {"bindOnClick", removed}, {nullptr, nullptr}};
  // Reads and writes both go through kMembers, so a member added there reaches both metamethods.
  static const luaL_Reg kMetaMethods[] = {{"__index", memberIndexOf<kMembers>},
                                          {"__newindex", memberNewIndexOf<kMembers>},
                                          {"__eq", eqByIdOf<kWidget>},
                                          {nullptr, nullptr}};
  vm.registerUserdataType(s_widgetType, kMethods, kMetaMethods);
  recordMembers(kWidget, kMembers);
  vm.registerFunctions("bv.gui.widget", kFunctions);
  return true;
}

} // namespace ScriptApi
