#pragma once
// bv.debugDraw: named debug arrows, spheres and transforms for scripts. Every function checks its
// arguments (a wrong one is a script error) and draws nothing yet: the debug drawer that would
// show them is not part of the game. Registered in every VM, terrain VMs included, so that
// scripts written against it run everywhere.
class LuaVM;

namespace ScriptApi {
bool registerDebugDrawNamespace(LuaVM& vm);
} // namespace ScriptApi
