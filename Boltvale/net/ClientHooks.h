#pragma once
// What the client managers need of the local player, the client world and the lift window, which
// sit above them in the game. The translation unit that owns each (MyPlayer.cpp, ClientWorld.cpp,
// InGameGuiManager.cpp) fills its hook before main runs, so that whatever links the owner has it
// and whatever does not finds it empty, as it found no such object before; the hook table lists
// them. Main thread only.
#include <cstdint>
#include <functional>
#include <memory>

class Lift;

struct ClientHooks {
  // The local player's character id; -1 without a local player or character.
  std::function<int32_t()> fnLocalCharacterId;
  // The world the client shows; -1 without a client world or a shown world.
  std::function<int16_t()> fnShownWorldId;
  // A lift was registered or removed: the lift window takes its pending import, or closes and
  // forgets what it kept of the lift.
  std::function<void(const std::shared_ptr<Lift>&)> fnLiftAdded;
  std::function<void(const std::shared_ptr<Lift>&)> fnLiftRemoved;
};

ClientHooks& getClientHooks();

// The hooks' answers, with their defaults when a hook is empty.
int32_t localCharacterIdOrNone();
int16_t shownWorldIdOrNone();
