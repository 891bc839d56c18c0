#pragma once
// The script type of scriptable objects (class id 9): the set-up that binds a new instance table
// to its object, and the two lookups of the script manager.
#include <cstdint>

class LuaManager;
struct LuaScriptType;

namespace LuaScriptableObjectScript {
// Sets self.scriptableObject, network, storage (host, save objects), data and params.
bool setup(LuaManager& manager, int32_t iObjectId, int32_t iScriptRef, int32_t iInstanceNumber);
// -1 when there is no such object.
int32_t getScriptRef(int32_t iObjectId);
// uDefault when there is no such object.
uint16_t getWorldId(int32_t iObjectId, uint16_t uDefault);
// The script type handed to LuaManager::createVMs.
const LuaScriptType& scriptType();
} // namespace LuaScriptableObjectScript
