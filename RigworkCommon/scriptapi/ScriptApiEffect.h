#pragma once
// bv.effect (playEffect, playHostedEffect, createEffect, createEffect2D, estimateSize), the Effect
// kind (a client script's long-lived effect by id; collecting the handle destroys the effect),
// bv.debris, and the reading of effect parameters from script values.
#include "effect/ParamValue.h"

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
bool readParamTable(lua_State* L, int iIndex, ParamMap& mapOut);
bool readParamList(lua_State* L, int iIndex, ParamList& vecOut);
} // namespace ScriptApi
