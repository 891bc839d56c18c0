#pragma once
// The script type of characters (class id 5): the set-up of a new instance table and the lookups.
#include <cstdint>

class LuaManager;
struct LuaScriptType;

namespace LuaCharacterScript {
// Sets self.character, network and data (characters keep no storage). Finds characters also when
// they are already marked for destruction.
bool setup(LuaManager& manager, int32_t iCharacterId, int32_t iScriptRef, int32_t iInstanceNumber);
// -1 when there is no such character.
int32_t getScriptRef(int32_t iCharacterId);
// 0xfffe (no world) when there is no such character.
uint16_t getWorldId(int32_t iCharacterId, uint16_t uDefault);
const LuaScriptType& scriptType();
} // namespace LuaCharacterScript
