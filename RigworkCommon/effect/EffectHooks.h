#pragma once
// What effects, particles and audio need of the layers above them (worlds, hosts, physics, render
// systems, scripts). The program fills the hooks at start-up (registerLayerHooks) and clears them
// at shutdown; a hook left empty means the service is not there, and every caller copes with that.
// Read on the main thread, the audio task and the logic task; written only while none of them runs.
#include "core/math/MathTypes.h"

#include <cstdint>
#include <functional>

// The world the client shows. bHolder: a world manager exists (outside play there is none);
// bWorld: it shows a world, whose id is uId.
struct ShownWorld {
  bool bHolder = false;
  bool bWorld = false;
  uint16_t uId = 0xFFFF;
};

struct EffectHooks {
  std::function<ShownWorld()> shownWorld;
};

void setEffectHooks(const EffectHooks& hooks);
const EffectHooks& getEffectHooks();
// The shown world through the hook; no holder when it is empty.
ShownWorld getShownWorld();
