#pragma once
// The script type of harvestables (class id 6): the set-up of a new instance table and the lookups.
#include <cstdint>

class LuaManager;
struct LuaScriptType;

namespace LuaHarvestableScript {
// Sets self.harvestable, network, storage (host), data and params.
bool setup(LuaManager& manager, int32_t iHarvestableId, int32_t iScriptRef, int32_t iInstanceNumber);
// -1 when there is no such harvestable.
int32_t getScriptRef(int32_t iHarvestableId);
// 0xfffe (no world) when there is no such harvestable.
uint16_t getWorldId(int32_t iHarvestableId, uint16_t uDefault);
const LuaScriptType& scriptType();
} // namespace LuaHarvestableScript
