#pragma once
// The Player handle kind (its methods, the members id, character, name, publicData and
// clientPublicData) and bv.player.
class LuaVM;

namespace ScriptApi {
bool registerPlayerApi(LuaVM& vm);
} // namespace ScriptApi
