#pragma once
// The functions every VM gets before anything else: the `bv` table, the engine's own print,
// dofile and type, the Lua helpers class, overloadMetaMethods and cleanTable, and the common
// members of `bv` (version, isHost, isServerMode, exists).
class LuaVM;

namespace LuaBaseLibrary {
bool registerCommonBase(LuaVM& vm);
bool registerCommonBv(LuaVM& vm);
// The value of bv.isHost for VMs created from now on.
void setHostFlag(bool bHost);
} // namespace LuaBaseLibrary
