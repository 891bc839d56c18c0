#pragma once
// The services the physics layer needs from the layers above it: the host's game services fill
// them while they live (setPhysicsHooks). Set on the main thread while no physics task runs; called
// from the physics tasks.
#include <cstdint>
#include <functional>

struct PhysicsHooks {
  // Warns a player's client (character id, text key), e.g. of a character caught tunnelling.
  std::function<void(int32_t iCharacterId, const char* szText)> fnPlayerWarning;
};

void setPhysicsHooks(const PhysicsHooks& hooks);
const PhysicsHooks& getPhysicsHooks();
