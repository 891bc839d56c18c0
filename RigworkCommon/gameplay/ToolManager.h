#pragma once
// The game's tool manager: the shared tool logic plus the tool sets of the game mode, loaded once
// while the game loads. So far the least of the tool sets: loading marks them loaded.
#include "gameplay/ToolManagerBase.h"

#include <cstdint>

class ToolManager : public ToolManagerBase {
public:
  // True in the call that loaded the tool sets, false once they are loaded.
  bool loadToolSets();
  bool areToolSetsLoaded() const { return m_bToolSetsLoaded; }
  // Per frame with ticks: the tools' revisions go to the host.
  void sendRevisions(uint32_t /*uTickCount*/) {}
  // Logic task, after the ticks: every tool's own update.
  void updateTools(float /*fDt*/) {}
  // After the tasks: every tool's post-frame pass.
  void postFrameTools(float /*fDt*/) {}

private:
  bool m_bToolSetsLoaded = false;
};
