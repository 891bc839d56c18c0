#pragma once
// The script type of players (class id 7): the set-up of a new instance table and the lookups.
#include <cstdint>

class LuaManager;
struct LuaScriptType;

namespace LuaPlayerScript {
// Sets self.player, network and, on the host, storage.
bool setup(LuaManager& manager, int32_t iPlayerId, int32_t iScriptRef, int32_t iInstanceNumber);
// -1 when there is no such player.
int32_t getScriptRef(int32_t iPlayerId);
// The world of the player's character; uDefault without the player or its character.
uint16_t getWorldId(int32_t iPlayerId, uint16_t uDefault);
const LuaScriptType& scriptType();
} // namespace LuaPlayerScript
