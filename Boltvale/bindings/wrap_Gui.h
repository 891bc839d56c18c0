#pragma once
// bv.gui: the client scripts' hold on the game's windows: hideGui (the script's request to hide the
// interface, which the in-game GUI manager applies at its next tick), createGuiFromLayout (a
// window from any layout file, registered with the manager as a script window), the creators of
// the game's own window classes and of world icons, and the
// GuiInterface userdata through which a script drives such a window: a 4-byte id that finds the
// window again through the manager on every call. Client callbacks only.
//
// Threads: the game-logic side, like every binding; each method queues a command on the window's
// handle, which the main thread's next GUI update runs (the phases do not overlap).
#include "script/LuaVM.h"

#include <cstdint>
#include <memory>

class LuaGuiInterface;

namespace ScriptApi {

bool registerGuiNamespace(LuaVM& vm);
// The functions of bv.gui that make no window (wrap_GuiHud.cpp): the screen size, the HUD's alert,
// interaction lines and progress, key binding texts, tick times, the fade to black, the language,
// characters' debug lines and chat lines. Part of registerGuiNamespace.
void registerGuiHudFunctions(LuaVM& vm);
// An integer argument of the 32-bit range (a number truncated toward 0); a number past the range,
// or not finite, raises an argument error instead of wrapping.
int32_t checkInt32(lua_State* L, int iIndex);
// Pushes a script window's handle as a GuiInterface userdata; nil for an empty one.
void pushGuiInterface(lua_State* L, const std::shared_ptr<LuaGuiInterface>& pInterface);
// The handle of the GuiInterface argument; raises "GuiInterface does not exist" when the manager
// holds no window of its id.
std::shared_ptr<LuaGuiInterface> checkGuiInterface(lua_State* L, int iIndex);

} // namespace ScriptApi
