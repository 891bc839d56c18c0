#pragma once
// bv.debugDraw: named debug arrows, spheres and transforms for scripts. Every function checks its
// arguments (a wrong one is a script error); the VMs of a game draw what they name through the
// target their layer hands in (the program's debug drawer), kept until removed. Registered without
// a target in the terrain generators' VMs, where the functions only check, so that scripts written
// against it run everywhere.
#include "core/math/MathTypes.h"

#include <string>

class LuaVM;

namespace ScriptApi {

// What the functions draw with; removeArrow, removeSphere and removeTransform are one operation,
// fnRemove, which drops every shape of the name.
struct DebugDrawTarget {
  void (*fnSetArrow)(const std::string& sName, const Vec3& from, const Vec3& to, const Color& colour);
  void (*fnSetSphere)(const std::string& sName, const Vec3& centre, float fRadius, const Color& colour);
  void (*fnSetTransform)(const std::string& sName, const Vec3& position, const Quat& rotation, float fSize);
  void (*fnRemove)(const std::string& sName);
  void (*fnClear)();
};

// Checks only.
bool registerDebugDrawNamespace(LuaVM& vm);
// Draws through the target, which must outlive the VM.
bool registerDebugDrawNamespace(LuaVM& vm, const DebugDrawTarget& target);

} // namespace ScriptApi
