#pragma once
// The engine's registration list: the userdata kinds of the engine's objects (handles holding an
// object id, and the Network and Storage handles of a script instance), with their type ids, sides,
// printable forms and stream forms. The value kinds (Uuid, Vec3, Quat, Color, VoxelTerrain) are in
// every VM from its start (script/LuaValueTypes.h). The game's script manager hands this list to
// LuaManager::createVMs on the host and on a joined machine alike; methods come with the bindings.
#include "script/LuaVM.h"

struct LuaUserdataType;

namespace ScriptApi {

// Null-terminated, for LuaManager::createVMs.
const LuaRegistrationFn* getEngineRegistrations();
bool registerEngineKinds(LuaVM& vm);
// The engine's record of a kind by type id, null when the engine registers none under it.
const LuaUserdataType* findEngineKind(int32_t iTypeId);

} // namespace ScriptApi
