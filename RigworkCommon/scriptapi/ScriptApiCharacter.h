#pragma once
// The methods of the Character handle that scripts call: its id and its locking interactable.
// Logic side, where scripts run.
struct luaL_Reg;

namespace ScriptApi {
const luaL_Reg* getCharacterMethods();
} // namespace ScriptApi
