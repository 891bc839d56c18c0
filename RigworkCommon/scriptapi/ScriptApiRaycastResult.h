#pragma once
// The RaycastResult script value: a read-only copy of what one cast found (valid, origin,
// direction, normal and point in the world and in the hit object's frame, the kind of object hit
// by name, the fraction along the cast), with methods that lead back to the hit object while it
// exists (getBody, getShape, getCharacter, getJoint, getLiftData, getHarvestable,
// getAreaTrigger). A copy never goes stale: its methods answer nil once the object is gone.
// Registered for every VM through getGameRegistrations. Never stored in script data.
//
// Threads: the game-logic side, like every binding.
#include "core/math/MathTypes.h"
#include "script/LuaVM.h"

#include <array>
#include <cstdint>

struct lua_State;
struct RaycastResult;

namespace ScriptApi {

// What a script sees of one cast: the result record without its two transforms.
struct ScriptRaycastResult {
  uint8_t valid = 0;
  Vec3 originWorld{0.0f}, directionWorld{0.0f}, normalWorld{0.0f}, normalLocal{0.0f}, pointWorld{0.0f},
      pointLocal{0.0f};
  uint8_t type = 0;
  // By kind: a body's id and child shape; a joint's id; a lift's id and its hit flag byte; a
  // character's, harvestable's or trigger's id; a terrain asset's 16-byte identity.
  std::array<uint8_t, 16> objectReference{};
  float fraction = 1.0f;
};
ScriptRaycastResult toScriptRaycastResult(const RaycastResult& result);

void pushRaycastResult(lua_State* L, const RaycastResult& result);
// The value of a RaycastResult argument; raises the library's argument error for anything else.
const ScriptRaycastResult& checkRaycastResult(lua_State* L, int iIndex);
// The script name of an object kind ("body", "character", ...; "unknown" for others).
const char* objectTypeName(uint8_t uType);

bool registerRaycastResultKind(LuaVM& vm);

} // namespace ScriptApi
