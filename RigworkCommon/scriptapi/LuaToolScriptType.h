#pragma once
// The script type of tools (class id 2): the set-up of a new instance table for a scripted tool
// and the lookups the script manager makes by tool id.
#include <cstdint>

class LuaManager;
struct LuaScriptType;

namespace LuaToolScript {
// Hands the script reference to the tool's implementation, then sets self.tool, network, storage
// (on the host) and data (the "data" of the tool definition's "script", when it has one). False
// when the tool or its implementation is gone.
bool setup(LuaManager& manager, int32_t iToolId, int32_t iScriptRef, int32_t iInstanceNumber);
// The implementation's reference (-2 while its instance is not made yet); -1 without the tool or
// an implementation.
int32_t getScriptRef(int32_t iToolId);
// The world of the owner's character; uDefault, logged, when the tool, its player or the
// character is missing.
uint16_t getWorldId(int32_t iToolId, uint16_t uDefault);
const LuaScriptType& scriptType();
} // namespace LuaToolScript
