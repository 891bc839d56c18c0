#pragma once
// bv.construction (buildBlock on the host, validateLocalPosition, the constants table) and
// bv.menuCreation (load and save of the menu-creation mode's file; that mode and the host only).
class LuaVM;

namespace ScriptApi {
bool registerConstructionApi(LuaVM& vm);
} // namespace ScriptApi
