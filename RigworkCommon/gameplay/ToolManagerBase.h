#pragma once
// The live tools of a game by id. The least tool manager so far: tools are registered when they
// are created or arrive, looked up by id and taken out again. Main thread only, no locks.
#include "core/Uuid.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>

class ClientTool;
class Tool;

class ToolManagerBase {
public:
  ToolManagerBase();
  virtual ~ToolManagerBase();
  ToolManagerBase(const ToolManagerBase&) = delete;
  ToolManagerBase& operator=(const ToolManagerBase&) = delete;

  // A tool whose id is already registered is reported and keeps the first one; false then.
  bool addTool(std::shared_ptr<Tool> pTool);
  // Empty when no tool has the id or its destruction was requested.
  std::shared_ptr<Tool> getToolById(int32_t iId) const;
  void removeTool(int32_t iId);
  // Once a logic tick: on the host every tool is queued for every user; a tool whose destruction
  // was requested is let go once queued.
  void tick();

  // The client tool that drives a kind of tool on this machine, made for each tool of the kind.
  using ClientToolFactory = std::function<std::shared_ptr<ClientTool>()>;
  void registerToolFactory(const Uuid& uidTool, ClientToolFactory factory);
  // Empty for a kind of tool that has no client tool here.
  std::shared_ptr<ClientTool> createToolForUuid(const Uuid& uidTool) const;

private:
  std::unordered_map<int32_t, std::shared_ptr<Tool>> m_mapTools;
  std::unordered_map<Uuid, ClientToolFactory> m_mapFactories;
};

extern ToolManagerBase* g_rigworkToolManager;
