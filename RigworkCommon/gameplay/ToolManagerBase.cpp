#include "gameplay/ToolManagerBase.h"

#include "core/Assert.h"
#include "core/GameMode.h"
#include "core/Log.h"
#include "core/io/BitStream.h"
#include "gameplay/Tool.h"
#include "network/NetObjManager.h"
#include "network/RequestRecords.h"
#include "shape/ShapeDataFiles.h"
#include "shape/ShapeManager.h"

#include <json/reader.h>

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

namespace {

// A data file as JSON with the paths inside its own content rewritten to that content; null (and
// logged) when it is missing or malformed.
Json::Value readDataJson(const std::string& sPath) {
  bool bFound = false;
  const std::string sText = shapefiles::readText(sPath, bFound);
  if (!bFound) {
    RW_LOG_ERROR("Failed to open '", sPath, "'. File not found!");
    return Json::Value();
  }
  Json::Value doc;
  Json::CharReaderBuilder builder;
  std::unique_ptr<Json::CharReader> pReader(builder.newCharReader());
  std::string sErrors;
  if (!pReader->parse(sText.data(), sText.data() + sText.size(), &doc, &sErrors) || !doc.isObject()) {
    RW_LOG_ERROR("Failed to parse '", sPath, "': ", sErrors.empty() ? "not an object" : sErrors);
    return Json::Value();
  }
  shapefiles::resolveContentPathsInJson(doc, shapefiles::getContentUuidFromPath(sPath));
  return doc;
}

} // namespace

bool ToolManagerBase::loadToolSets(bool bGame, bool bChallenge, bool bSurvival) {
  if (m_bToolSetsLoaded) return false;
  m_bToolSetsLoaded = true;
  if (bGame) loadToolSetList("$GAME_DATA/Tools/toolsets.json", 0);
  if (bChallenge) loadToolSetList("$CHALLENGE_DATA/Tools/toolsets.json", 0);
  if (bSurvival) loadToolSetList("$SURVIVAL_DATA/Tools/toolsets.json", 0);
  return true;
}

void ToolManagerBase::loadToolSetList(const std::string& sPath, int32_t iModIndex) {
  const Json::Value doc = readDataJson(sPath);
  const Json::Value& list = doc.isObject() ? doc["toolSetList"] : Json::Value::nullSingleton();
  if (!list.isArray()) return;
  for (const Json::Value& item : list) {
    if (!item.isString()) {
      RW_LOG_ERROR("Json error: item in set list not a string ", sPath);
      continue;
    }
    loadToolSet(item.asString(), iModIndex);
  }
}

void ToolManagerBase::loadToolSet(const std::string& sPath, int32_t iModIndex) {
  const Json::Value doc = readDataJson(sPath);
  const Json::Value& list = doc.isObject() ? doc["toolList"] : Json::Value::nullSingleton();
  if (!list.isArray()) return;
  const uint32_t uRoot = shapefiles::getPathRootFlag(sPath);
  const Uuid contentUuid = shapefiles::getContentUuidFromPath(sPath);
  for (const Json::Value& element : list) {
    const Json::Value& uuidValue = element.isObject() ? element["uuid"] : Json::Value::nullSingleton();
    const std::string sUuid = uuidValue.isString() || uuidValue.isNumeric() ? uuidValue.asString() : "";
    Uuid uuid;
    if (!Uuid::tryParse(sUuid, uuid)) {
      RW_LOG_ERROR("Invalid uuid {", sUuid, "} ignoring inserting tool");
      continue;
    }
    addToolDefinition({uuid, contentUuid, iModIndex, element, uRoot});
  }
}

bool ToolManagerBase::isAutoTool(const Uuid& uuid) const {
  const ToolDefinition* pDefinition = findToolDefinition(uuid);
  if (!pDefinition || !pDefinition->element.isObject()) return false;
  const Json::Value& autoTool = pDefinition->element["autoTool"];
  if (autoTool.isBool()) return autoTool.asBool();
  if (autoTool.isNumeric()) return autoTool.asDouble() != 0.0;
  return false;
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
