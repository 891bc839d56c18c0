#pragma once
// bv.challenge, the challenge game mode's host side: start(world), stop() and hasStarted() (in a world
// script: whether the challenge runs in its world), resolveContentPath(path) for the challenge content
// in play, isMasterWrencherTrial() (client); levelCompleted(level,
// time [, save]) records a completion of the level in the challenge content in play (the save value
// kept as Base64 text of its serialised form), getCompletionTime(level) and getSaveData(level) read
// it back.
class LuaVM;

namespace ScriptApi {
bool registerChallengeNamespace(LuaVM& vm);
} // namespace ScriptApi
