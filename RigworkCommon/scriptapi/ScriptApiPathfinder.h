#pragma once
// The PathNode handle kind (type 10037, host only), bv.pathNode and bv.pathfinder over
// g_rigworkPathfinder. Logic side, where scripts run.
class LuaVM;

namespace ScriptApi {
// In the engine's registrations.
bool registerPathfinderApi(LuaVM& vm);
} // namespace ScriptApi
