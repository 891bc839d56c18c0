#pragma once
// The tools of a game by id, with the client tool that drives each kind of tool on this machine.
// The least manager so far: tools by id, and the factories that give a tool kind its client tool.
// Game-logic side only.
#include "core/Uuid.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <unordered_map>

class ClientTool;
class Tool;

class ToolManagerBase {
public:
  using ClientToolFactory = std::function<std::shared_ptr<ClientTool>()>;

  ToolManagerBase();
  virtual ~ToolManagerBase();
  ToolManagerBase(const ToolManagerBase&) = delete;
  ToolManagerBase& operator=(const ToolManagerBase&) = delete;

  // False (nothing entered) when the id is taken.
  bool addTool(const std::shared_ptr<Tool>& pTool);
  void removeTool(uint32_t uId);
  // Empty when no tool has the id or its destruction is requested.
  std::shared_ptr<Tool> getToolById(uint32_t uId) const;

  void registerToolFactory(const Uuid& uidTool, ClientToolFactory factory);
  // Empty for a kind of tool that has no client tool here.
  std::shared_ptr<ClientTool> createToolForUuid(const Uuid& uidTool) const;

private:
  std::map<uint32_t, std::shared_ptr<Tool>> m_mapTools;
  std::unordered_map<Uuid, ClientToolFactory> m_mapFactories;
};

extern ToolManagerBase* g_rigworkToolManager;
