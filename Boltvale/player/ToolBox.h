#pragma once
// The local player's current tool: the client implementation of the tool the player holds, when
// the held item is a tool. Every held-item change reaches it (setTool); the tool that stops being
// current is deactivated, the new one activated. Main thread, or the game instance's task while the
// main thread waits for it.
#include "core/Uuid.h"

#include <cstdint>
#include <memory>

class ClientTool;

class ToolBox {
public:
  // An item as the hands hold it: its uuid and its instance (the tool's id for a tool).
  void setTool(const Uuid& uidItem, uint32_t uInstance);
  // The current tool's implementation; it may outlive its tool, which the caller checks.
  const std::shared_ptr<ClientTool>& getCurrent() const { return m_pCurrent; }
  // The current implementation while its tool exists and has not been destroyed.
  bool isCurrentLive() const;

private:
  std::shared_ptr<ClientTool> m_pCurrent;
};
