#pragma once
// The script type of worlds (class id 3): the set-up of a new instance table and the lookups.
#include <cstdint>

class LuaManager;
struct LuaScriptType;

namespace LuaWorldScript {
// Sets self.world, network, storage (host) and data.
bool setup(LuaManager& manager, int32_t iWorldId, int32_t iScriptRef, int32_t iInstanceNumber);
// -1 when there is no such world.
int32_t getScriptRef(int32_t iWorldId);
// The world's own id; 0xfffe (no world) when there is no such world.
uint16_t getWorldId(int32_t iWorldId, uint16_t uDefault);
const LuaScriptType& scriptType();
} // namespace LuaWorldScript
