#pragma once
// The script type of the game (class id 4): the set-up of the game script's instance table and its
// script reference. The game has no world lookup: its instance belongs to no world.
#include <cstdint>

class LuaManager;
struct LuaScriptType;

namespace LuaGameScript {
// Sets self.network, storage (host) and data. False when no game script object exists.
bool setup(LuaManager& manager, int32_t iObjectId, int32_t iScriptRef, int32_t iInstanceNumber);
// The game script's reference whatever the id; -1 when no game script object exists.
int32_t getScriptRef(int32_t iObjectId);
const LuaScriptType& scriptType();
} // namespace LuaGameScript
