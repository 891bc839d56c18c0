#pragma once
// The constructors of the controller classes, by controller kind. The shape database names the
// kinds; the controller classes live above it (interactable) and register their constructors here
// at start-up (registerPartControllers), before any part or replicated controller is created.
// Filled on the main thread before the game's threads start; only read afterwards.
#include "shape/ControllerKind.h"

#include <cstdint>
#include <memory>

class ControllerBase;

namespace ControllerRegistry {

using Constructor = std::shared_ptr<ControllerBase> (*)(uint32_t uId);

// Sets (or replaces) the constructor of a kind; kinds outside Null..COUNT are ignored.
void registerConstructor(EControllerType eType, Constructor fnConstruct);
bool hasConstructor(EControllerType eType);
// A new controller of the kind with its self pointer set; empty when no constructor is registered.
std::shared_ptr<ControllerBase> construct(EControllerType eType, uint32_t uId);

} // namespace ControllerRegistry
