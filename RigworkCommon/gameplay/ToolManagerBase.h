#pragma once
// The live tools of a game by id. The least tool manager so far: tools are registered when they
// are created or arrive, looked up by id and taken out again. Main thread only, no locks.
#include <cstdint>
#include <memory>
#include <unordered_map>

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

private:
  std::unordered_map<int32_t, std::shared_ptr<Tool>> m_mapTools;
};

extern ToolManagerBase* g_rigworkToolManager;
