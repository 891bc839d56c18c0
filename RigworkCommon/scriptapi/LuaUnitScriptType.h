#pragma once
// The script type of units (class id 8): the set-up of a new instance table and the lookups.
#include <cstdint>

class LuaManager;
struct LuaScriptType;

namespace LuaUnitScript {
// Sets self.unit, storage (when the unit is persistent), data and params; units get no network.
bool setup(LuaManager& manager, int32_t iUnitId, int32_t iScriptRef, int32_t iInstanceNumber);
// Units keep no lookup of their reference: always -2.
int32_t getScriptRef(int32_t iUnitId);
// The world of the unit's character; uDefault without the unit or its character.
uint16_t getWorldId(int32_t iUnitId, uint16_t uDefault);
const LuaScriptType& scriptType();
} // namespace LuaUnitScript
