#pragma once
// Process-wide facts about this machine's place in a game, read by every service that behaves
// differently on the host and on a pure client. The networking layer fills them (the host's object
// manager, the client's user id); the core and everything above read them.
#include "core/FrameGlobals.h"

#include <cstdint>

class GameScript;
class NetObjManager;

// The server-side networked-object manager: non-null exactly while this process hosts a game.
// Its constructor sets it and its destructor clears it.
inline NetObjManager* g_rigworkNetObjManager = nullptr;

// The game script object of the running game; set and cleared by its constructor and destructor.
inline GameScript* g_rigworkGameScript = nullptr;

// The network user id of this machine's own player, set when the network client connects.
inline uint64_t g_localUserId = 0;

// Set while a level made in the challenge builder is being tested.
inline bool g_bChallengeTest = false;

namespace SharedCore {

// True in the process that hosts the game, false on a pure client.
inline bool isServer() { return g_rigworkNetObjManager != nullptr; }

inline bool isChallengeTest() { return g_bChallengeTest; }

// The ticks of this frame (0, 1 or 2), as the play state's update counted them.
inline uint32_t getFrameTickCount() { return g_uTickCount; }

// The game script object, null while no game runs.
inline GameScript* getGameScript() { return g_rigworkGameScript; }

} // namespace SharedCore
