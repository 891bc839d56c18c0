#pragma once
// The process-wide debugging services behind one interface pointer, so that any code can reach
// them without depending on the game program. It offers nothing beyond its lifetime yet.
#include <memory>

class DebugManagerInterface {
public:
  DebugManagerInterface() = default;
  virtual ~DebugManagerInterface();
  DebugManagerInterface(const DebugManagerInterface&) = delete;
  DebugManagerInterface& operator=(const DebugManagerInterface&) = delete;

protected:
  std::shared_ptr<void> m_pFirst;
  std::shared_ptr<void> m_pSecond;
};

class DebugManager : public DebugManagerInterface {
public:
  DebugManager();
  ~DebugManager() override;
};

extern DebugManagerInterface* g_rigworkDebugManagerInterface;
