#pragma once
// The namespaces every VM has (the terrain-generation VMs too): bv.json, bv.noise, bv.util,
// bv.log and the value kinds' bv.vec3, bv.quat, bv.uuid and bv.color with the methods and
// operators of Vec3, Quat, Color and Uuid. The kinds themselves (ids, printed and stream forms)
// are registered by the script runtime before these run.
#include "core/math/MathTypes.h"

class LuaVM;
using LuaRegistrationFn = bool (*)(LuaVM&);

namespace ScriptApi {

bool registerJsonNamespace(LuaVM& vm);
bool registerNoiseNamespace(LuaVM& vm);
bool registerUtilNamespace(LuaVM& vm);
bool registerLogNamespace(LuaVM& vm);
bool registerVec3Namespace(LuaVM& vm);
bool registerQuatNamespace(LuaVM& vm);
bool registerUuidNamespace(LuaVM& vm);
bool registerColorNamespace(LuaVM& vm);

// The list above in the order every VM runs it (json, noise, util, log, vec3, quat, uuid,
// color), null-terminated.
const LuaRegistrationFn* getCommonRegistrations();
// Hands the common list to every VM made from now on (LuaVM::setGlobalRegistrationList).
void installCommonNamespaces();

// The shortest-arc rotation that takes the direction of a onto the direction of b; a half turn
// about a perpendicular world-derived axis for opposite directions. The caller refuses vectors
// whose lengths multiply to less than 2^-23.
Quat quatFromTo(const Vec3& a, const Vec3& b);
// The signed world axis nearest to v; (1, 0, 0) for the zero vector.
Vec3 closestAxis(const Vec3& v);

} // namespace ScriptApi
