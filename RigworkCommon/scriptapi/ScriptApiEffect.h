#pragma once
// bv.effect (playEffect, playHostedEffect, createEffect, createEffect2D, estimateSize), the Effect
// kind (a client script's long-lived effect by id; collecting the handle destroys the effect),
// bv.debris, and the reading of effect parameters from script values.
#include "effect/ParamValue.h"

#include <cstddef>

class LuaVM;
struct lua_State;

namespace ScriptApi {
bool registerEffectApi(LuaVM& vm);

// The script value at iIndex as a parameter: a boolean, a finite number (else "finite number
// expected, got %s"), a string, a Uuid, a Vec3, a Quat (as its x, y, z, w) or a Color. Any other
// value logs a warning and gives false.
bool paramValueFromLua(lua_State* L, int iIndex, ParamValue& out);
// A table of named parameters at iIndex (the last argument, not nil; else false and nothing read):
// every key must be a string, each value is read as above and a value that is not skipped. The map
// keeps the last of equal names; the list keeps them all in table order.
// The most parameters one table gives: a server's effect sends them to every client. szCall names
// the binding in the refusal of a longer table.
constexpr size_t kMaxEffectParameters = 256;
bool readParamTable(lua_State* L, int iIndex, ParamMap& mapOut, const char* szCall);
bool readParamList(lua_State* L, int iIndex, ParamList& vecOut, const char* szCall);
} // namespace ScriptApi
