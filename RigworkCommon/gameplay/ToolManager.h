#pragma once
// The game's tool manager: the shared tool logic plus the tool sets of the game mode, loaded once
// while the game loads.
#include "gameplay/ToolManagerBase.h"

#include <cstdint>

class ToolManager : public ToolManagerBase {
public:
  using ToolManagerBase::loadToolSets;
  // The tool sets of the game mode's data root, as the shape sets are chosen: the challenge data's
  // for the challenge modes, the survival data's for survival, the game data's otherwise. True in
  // the call that loaded them, false once they are loaded.
  bool loadToolSets(uint32_t uGameMode);
  // Per frame with ticks: the tools' revisions go to the host.
  void sendRevisions(uint32_t /*uTickCount*/) {}
  // Logic task, after the ticks: every tool's own update.
  void updateTools(float /*fDt*/) {}
  // After the tasks: every tool's post-frame pass.
  void postFrameTools(float /*fDt*/) {}
};
