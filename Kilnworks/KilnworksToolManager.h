#pragma once
// The tool manager the shape icon and cache processes install, so that the engine's item and tool
// code finds one: all of the shared tool logic and tool-set loading, but no client tool
// implementations (it registers no factories). Only one exists at a time: construction makes it
// the engine's tool-manager instance, destruction clears that. Main thread.
#include "gameplay/ToolManagerBase.h"

class KilnworksToolManager : public ToolManagerBase {
public:
  KilnworksToolManager() = default;
  ~KilnworksToolManager() override = default;
  using ToolManagerBase::loadToolSets;
};
