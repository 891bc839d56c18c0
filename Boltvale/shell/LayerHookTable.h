#pragma once
// Every hook, registration point and interface that a lower layer owns and a higher layer fills,
// in one table (LayerHookTable.cpp), so that the program can tell at once which of them nothing
// filled. A hook that only a test fills is a stub: the program logs it, and the whole-program test
// fails unless the owning folder's README lists it under "Still missing". Main thread only.
#include <cstddef>
#include <cstdint>
#include <vector>

enum class LayerHookStage : uint8_t {
  // Filled by the program's start-up wiring (registerLayerHooks) and the device, before the first
  // game state: checked at the end of start-up.
  Startup,
  // Filled by the managers of a game while they live: checked once a hosted game has loaded (a
  // hosted game holds the host's and its own client's side).
  HostedGame,
};

struct LayerHook {
  const char* szFolder; // the folder that owns the hook, as in the repository ("RigworkCommon/body")
  const char* szName;   // the hook as that folder's README names it ("BodyHooks::fnWaterShapes")
  LayerHookStage eStage;
  bool (*fnFilled)();
};

// The table, by the owning folder, lowest layer first.
const std::vector<LayerHook>& getLayerHooks();
// The hooks of a stage that are not filled now, in table order.
std::vector<const LayerHook*> findEmptyLayerHooks(LayerHookStage eStage);
// Logs one warning per empty hook of the stage ("Layer hook not filled: <name> (<folder>)") and
// returns how many there were.
size_t checkLayerHooks(LayerHookStage eStage);
