#pragma once
// The least of the game-service namespaces the game and world scripts call on the host: worlds
// (bv.world.createWorld, bv.world.getWorld), characters (bv.character.createCharacter) and players
// (bv.player.getCharacter, bv.player.getId) and the game rules and chat commands (bv.game).
// getGameRegistrations is the list of further game namespaces (none so far; bv.render is the game
// client's); the functions that change the game raise "Sandbox violation: ..." on a
// machine that does not host it.
#include "script/LuaVM.h"

#include <cstdint>

struct luaL_Reg;

namespace ScriptApi {

// Null-terminated, for LuaManager::createVMs beside getEngineRegistrations.
const LuaRegistrationFn* getGameRegistrations();
bool registerGameServices(LuaVM& vm);
// The methods of the World userdata kind: destroy (host), getId, isIndoor, loadCell, reloadCell,
// setTerrainScriptData, terrainSphereModification.
const luaL_Reg* getWorldMethods();
// __eq of the World kind.
const luaL_Reg* getWorldMetaMethods();
// What bv.game.getServerTick and bv.game.getTimeOfDay answer on this machine.
uint32_t clientServerTick();
float clientTimeOfDay();

} // namespace ScriptApi
