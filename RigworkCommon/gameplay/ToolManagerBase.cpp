#include "gameplay/ToolManagerBase.h"

#include "core/Assert.h"
#include "core/GameMode.h"
#include "core/Log.h"
#include "core/io/BitStream.h"
#include "gameplay/Tool.h"
#include "network/NetObjManager.h"
#include "network/RequestRecords.h"
#include "shape/ShapeManager.h"

ToolManagerBase* g_rigworkToolManager = nullptr;

ToolManagerBase::ToolManagerBase() {
  RW_ASSERT(g_rigworkToolManager == nullptr);
  g_rigworkToolManager = this;
}

ToolManagerBase::~ToolManagerBase() {
  RW_ASSERT(g_rigworkToolManager == this);
  g_rigworkToolManager = nullptr;
}

bool ToolManagerBase::addTool(std::shared_ptr<Tool> pTool) {
  if (!pTool) return false;
  const int32_t iId = int32_t(pTool->getId());
  if (m_mapTools.count(iId)) {
    RW_ASSERT_TEXT("m_mapTools.count(iId) == 0");
    return false;
  }
  m_mapTools.emplace(iId, std::move(pTool));
  return true;
}

std::shared_ptr<Tool> ToolManagerBase::getToolById(int32_t iId) const {
  auto itr = m_mapTools.find(iId);
  if (itr == m_mapTools.end() || itr->second->wantsDestruction()) return nullptr;
  return itr->second;
}

std::shared_ptr<Tool> ToolManagerBase::findPlayerTool(const Uuid& uidTool, int32_t iPlayerId) const {
  std::shared_ptr<Tool> pFound;
  for (const auto& [iId, pTool] : m_mapTools)
    if (pTool && !pTool->wantsDestruction() && pTool->getToolUuid() == uidTool &&
        pTool->getPlayerId() == iPlayerId && (!pFound || iId < int32_t(pFound->getId())))
      pFound = pTool;
  return pFound;
}

void ToolManagerBase::tick() { queueHolderObjects(m_mapTools); }

void ToolManagerBase::removeTool(int32_t iId) {
  auto itr = m_mapTools.find(iId);
  if (itr == m_mapTools.end()) {
    RW_ASSERT_TEXT("count");
    return;
  }
  RW_LOG_COLOUR(11, UTILS::LogFlag::Default, "Destroyed Tool ", iId, " of type {",
                itr->second->getToolUuid().toString(), "}");
  m_mapTools.erase(itr);
}

void ToolManagerBase::registerToolFactory(const Uuid& uidTool, ClientToolFactory factory) {
  m_mapFactories[uidTool] = std::move(factory);
}

std::shared_ptr<ClientTool> ToolManagerBase::createToolForUuid(const Uuid& uidTool) const {
  auto it = m_mapFactories.find(uidTool);
  return it == m_mapFactories.end() || !it->second ? nullptr : it->second();
}

void ToolManagerBase::queueToolData(int32_t iToolId) {
  if (m_setDirtyTools.insert(iToolId).second) m_deqDirtyTools.push_back(iToolId);
}

bool ToolManagerBase::writeNextToolData(BitStream& stream) {
  if (m_deqDirtyTools.empty()) return false;
  const int32_t iToolId = m_deqDirtyTools.front();
  m_deqDirtyTools.pop_front();
  m_setDirtyTools.erase(iToolId);
  std::shared_ptr<Tool> pTool = getToolById(iToolId);
  if (!pTool || !pTool->getNetworkData()) return false;
  ToolDataRecord{uint32_t(iToolId)}.write(stream);
  pTool->getNetworkData()->write(stream);
  return true;
}

void ToolManagerBase::addToolDefinition(ToolDefinition definition) {
  const Uuid uuid = definition.uuid;
  m_mapDefinitions[uuid] = std::move(definition);
}

const ToolDefinition* ToolManagerBase::findToolDefinition(const Uuid& uuid) const {
  auto it = m_mapDefinitions.find(uuid);
  return it == m_mapDefinitions.end() ? nullptr : &it->second;
}

std::vector<InventoryEntry> ToolManagerBase::getInventoryToolEntries(uint32_t uGameMode) const {
  std::vector<InventoryEntry> vecEntries;
  uint32_t uNumber = 0;
  for (const auto& [uuid, definition] : m_mapDefinitions) {
    const Json::Value& element = definition.element;
    bool bShown = true;
    if (element.isObject() && element["autoTool"].isBool()) bShown = !element["autoTool"].asBool();
    // A menu creation shows neither the connect tool nor the handbook.
    if (uGameMode == EGameMode::MenuCreation && element.isObject()) {
      if (!element["connect"].isNull())
        bShown = false;
      else if (!element["handbook"].isNull())
        bShown = false;
    }
    if (element.isObject() && element["showInInventory"].isBool())
      bShown = bShown && element["showInInventory"].asBool();
    vecEntries.push_back({uuid, definition.contentUuid, uNumber & 0x3FFFFFFFu, definition.iModIndex, bShown});
    ++uNumber;
  }
  return vecEntries;
}
