#pragma once
// bv.debugDraw in the VMs of a game: the script functions (script/ScriptDebugDraw) drawing through
// the program's debug drawer, when there is one (a program without a window draws nothing).
class LuaVM;

namespace ScriptApi {
bool registerDebugDrawApi(LuaVM& vm);
} // namespace ScriptApi
