#pragma once
// The services the creation layer needs from the layers above it: the lift registry (the character
// manager) fills them while it lives (setCreationHooks). Set and read on the logic side.
#include <cstdint>
#include <memory>

class Lift;

struct CreationHooks {
  // The lift with an id, for the bodies that split off or are welded to a body standing on it.
  // Without it, such bodies stay off any lift.
  std::shared_ptr<Lift> (*fnFindLift)(uint32_t uLiftId) = nullptr;
};

void setCreationHooks(const CreationHooks& hooks);
const CreationHooks& getCreationHooks();
