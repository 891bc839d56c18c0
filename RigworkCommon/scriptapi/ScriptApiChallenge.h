#pragma once
// bv.challenge, the progression part of the challenge game mode (host only): levelCompleted(level,
// time [, save]) records a completion of the level in the challenge content in play (the save value
// kept as Base64 text of its serialised form), getCompletionTime(level) and getSaveData(level) read
// it back.
class LuaVM;

namespace ScriptApi {
bool registerChallengeNamespace(LuaVM& vm);
} // namespace ScriptApi
