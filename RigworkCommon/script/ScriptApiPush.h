#pragma once
// Pushes of the engine's object handles and value kinds as full userdata carrying the registry
// metatable of their kind (set up by the bindings that register those kinds).
#include "core/Uuid.h"
#include "core/math/MathTypes.h"

#include <cstdint>

struct lua_State;

namespace ScriptApi {
// A 4-byte userdata holding an id, with the metatable registered under szKind.
void pushIdUserdata(lua_State* L, const char* szKind, int32_t iId);
void pushShape(lua_State* L, int32_t iId);
void pushHarvestable(lua_State* L, int32_t iId);
void pushCharacter(lua_State* L, int32_t iId);
void pushPlayer(lua_State* L, int32_t iId);
void pushUnit(lua_State* L, int32_t iId);
void pushLift(lua_State* L, int32_t iId);
void pushInteractable(lua_State* L, int32_t iId);
void pushVec3(lua_State* L, const Vec3& value);
void pushQuat(lua_State* L, const Quat& value);
void pushColor(lua_State* L, const Color& value);
void pushUuid(lua_State* L, const Uuid& value);
} // namespace ScriptApi
