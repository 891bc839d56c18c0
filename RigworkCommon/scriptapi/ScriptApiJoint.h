#pragma once
// The Joint handle and bv.joint: a joint's identity, kind, placement in body A's grid and the
// world, colour and attached shapes; a bearing's state and the motor its driving controller lets a
// script set; a scripted piston's target; the block or part made on a joint's free side (host).
// One table of functions serves as the kind's methods and as bv.joint; the members id ... length.
//
// Threads: the game-logic side, on the calling script's thread.
#include <cstdint>

class Joint;
class LuaVM;

namespace ScriptApi {

bool registerJointApi(LuaVM& vm);

// The kind's name as scripts see it: "bearing", "piston", else "unknown".
const char* jointKindName(const Joint& joint);

} // namespace ScriptApi
