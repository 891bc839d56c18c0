#include "gameplay/ToolManagerBase.h"

#include "core/Assert.h"
#include "gameplay/Tool.h"

ToolManagerBase* g_rigworkToolManager = nullptr;

ToolManagerBase::ToolManagerBase() {
  RW_ASSERT(g_rigworkToolManager == nullptr);
  g_rigworkToolManager = this;
}

ToolManagerBase::~ToolManagerBase() {
  RW_ASSERT(g_rigworkToolManager == this);
  g_rigworkToolManager = nullptr;
}

bool ToolManagerBase::addTool(const std::shared_ptr<Tool>& pTool) {
  return pTool && m_mapTools.emplace(pTool->getId(), pTool).second;
}

void ToolManagerBase::removeTool(uint32_t uId) { m_mapTools.erase(uId); }

std::shared_ptr<Tool> ToolManagerBase::getToolById(uint32_t uId) const {
  auto it = m_mapTools.find(uId);
  if (it == m_mapTools.end() || it->second->wantsDestruction()) return nullptr;
  return it->second;
}

void ToolManagerBase::registerToolFactory(const Uuid& uidTool, ClientToolFactory factory) {
  m_mapFactories[uidTool] = std::move(factory);
}

std::shared_ptr<ClientTool> ToolManagerBase::createToolForUuid(const Uuid& uidTool) const {
  auto it = m_mapFactories.find(uidTool);
  return it == m_mapFactories.end() || !it->second ? nullptr : it->second();
}
