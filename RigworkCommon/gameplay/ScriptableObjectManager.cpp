/*
 * Keeps the scriptable objects by id and the definitions their scripts come from. Definitions are
 * read from JSON sets; an object that is created or received earlier waits in a list, and its
 * script is started once they are loaded. Each update hands the objects, including those just
 * removed, to the network manager for every user and then drops the ones marked for destruction.
 * Removal therefore has two steps on the host: the object leaves the map at once but is held until
 * the next update has queued it.
 */
#include "gameplay/ScriptableObjectManager.h"

#include "core/Assert.h"
#include "core/GameMode.h"
#include "core/Log.h"
#include "core/io/BitStream.h"
#include "core/io/DirectoryManager.h"
#include "core/net/SharedCore.h"
#include "gameplay/ScriptableObject.h"
#include "network/NetObjManager.h"
#include "ugc/UgcBase.h"
#include "ugc/UgcManager.h"
#include "world/StaticAssetSets.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>

ScriptableObjectManager* g_rigworkScriptableObjectManager = nullptr;

// Only one manager may exist at a time, as the others reach it through the global pointer.
ScriptableObjectManager::ScriptableObjectManager() {
  RW_ASSERT(g_rigworkScriptableObjectManager == nullptr);
  g_rigworkScriptableObjectManager = this;
}

ScriptableObjectManager::~ScriptableObjectManager() {
  RW_ASSERT(g_rigworkScriptableObjectManager == this);
  g_rigworkScriptableObjectManager = nullptr;
}

// Reads a single set and counts the definitions as loaded from then on, so a later loadDefinitions
// returns false without reading anything.
void ScriptableObjectManager::loadDefinitionSet(const Json::Value& setFile) {
  readDefinitionSet(setFile);
  startWaitingScripts();
}

void ScriptableObjectManager::readDefinitionSet(const Json::Value& setFile) {
  const Json::Value& list = setFile["scriptableObjectList"];
  if (!list.isArray()) {
    RW_LOG_ERROR("Scriptable object set without a 'scriptableObjectList' array");
    return;
  }
  for (const Json::Value& entry : list) {
    Uuid uid;
    if (!entry.isObject() || !entry["uuid"].isString() || !Uuid::tryParse(entry["uuid"].asString(), uid)) {
      RW_LOG_ERROR("Scriptable object definition without a valid 'uuid'");
      continue;
    }
    // A uuid that is already known is overwritten, so the set read last wins. Installed contents
    // are read after the survival list and can replace its entries.
    ScriptableObjectDefinition& definition = m_mapDefinitions[uid];
    // A missing name is stored as an empty string; the entry is kept, and createScript reports it
    // when an object uses it.
    definition.sFileName = entry["filename"].isString() ? entry["filename"].asString() : std::string();
    definition.sClassName = entry["classname"].isString() ? entry["classname"].asString() : std::string();
    definition.data = entry.isMember("data") ? entry["data"] : Json::Value();
  }
}

void ScriptableObjectManager::startWaitingScripts() {
  m_bDefinitionsLoaded = true;
  std::vector<int32_t> vecWaiting;
  // The list is emptied before the loop, so nothing that happens while scripts are started can
  // change the list being walked.
  vecWaiting.swap(m_vecWaitingForDefinitions);
  // An object removed while it waited is no longer found by its id and is skipped.
  for (int32_t iId : vecWaiting)
    if (auto pObject = getScriptableObject(iId)) pObject->createScript(iId);
}

bool ScriptableObjectManager::loadDefinitions(uint32_t eGameMode, uint32_t eCustomGameKind) {
  if (m_bDefinitionsLoaded) return false;
  if (eGameMode == EGameMode::Survival || (eGameMode == EGameMode::Custom && eCustomGameKind == 3))
    loadSetList(kSurvivalSetList);
  if (g_rigworkUgcManager != nullptr)
    for (const std::shared_ptr<UgcBase>& pContent : g_rigworkUgcManager->getInstalledContents())
      if (pContent && !pContent->m_sScriptableObjectSetsPath.empty())
        loadSetList(pContent->m_sScriptableObjectSetsPath);
  startWaitingScripts();
  return true;
}

void ScriptableObjectManager::loadSetList(const std::string& sPath) {
  std::error_code error;
  // A content without this file is normal and passes silently. The error_code form keeps a file
  // system error from throwing.
  if (!std::filesystem::is_regular_file(DirectoryManager::resolvePath(sPath), error)) return;
  Json::Value root;
  Uuid contentUuid;
  if (!terrain::readAssetSetJson(sPath, root, contentUuid, __FILE__, __LINE__)) return;
  for (const Json::Value* pElement : terrain::assetSetElements(root, "scriptableObjectSetList")) {
    const std::string sSet = terrain::assetSetString(*pElement, "scriptableObjectSet");
    // Set paths come from content: only data paths inside their root are read.
    if (sSet.empty() || !DirectoryManager::validatePath(sSet, "")) {
      RW_LOG_ERROR("Scriptable object set list '", sPath, "': set '", sSet,
                   "' is not a data path inside its root");
      continue;
    }
    Json::Value set;
    Uuid setContentUuid;
    // Uses readDefinitionSet and not loadDefinitionSet: the waiting scripts must not start before
    // every list has been read, or they might miss their definition.
    if (terrain::readAssetSetJson(sSet, set, setContentUuid, __FILE__, __LINE__)) readDefinitionSet(set);
  }
}

bool ScriptableObjectManager::getDefinition(const Uuid& uidDefinition,
                                            ScriptableObjectDefinition& out) const {
  auto itr = m_mapDefinitions.find(uidDefinition);
  if (itr == m_mapDefinitions.end()) return false;
  // The caller gets a copy; for an unknown uuid it is left unchanged.
  out = itr->second;
  return true;
}

std::shared_ptr<ScriptableObject> ScriptableObjectManager::createScriptableObject(const Uuid& uidDefinition,
                                                                                  uint16_t uWorldId,
                                                                                  const BitStream* pParams) {
  const int32_t iId = takeNextId();
  auto pObject = std::make_shared<ScriptableObject>(static_cast<uint32_t>(iId), uidDefinition, uWorldId);
  NetObj::setSelf(pObject);
  // The parameters are stored and the object entered into the map before createScript, so the
  // script instance finds both when it is set up.
  if (pParams) pObject->m_params = *pParams;
  m_mapObjects.emplace(iId, pObject);
  if (m_bDefinitionsLoaded)
    pObject->createScript(iId);
  else
    m_vecWaitingForDefinitions.push_back(iId);
  return pObject;
}

std::shared_ptr<ScriptableObject> ScriptableObjectManager::getScriptableObject(int32_t iId) const {
  auto itr = m_mapObjects.find(iId);
  return itr == m_mapObjects.end() ? nullptr : itr->second;
}

void ScriptableObjectManager::removeScriptableObject(int32_t iId, bool bUnload) {
  auto itr = m_mapObjects.find(iId);
  if (itr == m_mapObjects.end()) {
    RW_ASSERT_TEXT("uCount");
    return;
  }
  ScriptableObject& object = *itr->second;
  // A negative revision means the object was already marked, and that first decision between
  // destroying and unloading is kept.
  if (object.getRevision() >= 0) {
    if (bUnload)
      object.setWantsUnload();
    else
      object.setWantsDestroy();
  }
  object.destroyScript();
  // Must come before the erase. This share keeps the object alive until update has queued its
  // removal for every user.
  if (SharedCore::isServer()) m_vecRemoved.push_back(itr->second);
  m_mapObjects.erase(itr);
}

void ScriptableObjectManager::update() {
  // Marked before the queueing below, so that users are told of the destruction in this same
  // update, while the object is still in the map.
  for (const auto& pObject : m_vecToDestroy)
    if (pObject && !pObject->wantsDestroyOrUnload()) pObject->setWantsDestroy();
  if (NetObjManager* pManager = g_rigworkNetObjManager) {
    for (const auto& [iId, pObject] : m_mapObjects) {
      if (pObject->getRevision() == 0) pObject->setChanged(); // new to every user
      pManager->queueForEveryUser(pObject);
    }
    for (const auto& pObject : m_vecRemoved)
      pManager->queueForEveryUser(pObject);
  }
  m_vecRemoved.clear();
  for (const auto& pObject : m_vecToDestroy) {
    if (!pObject) continue;
    pObject->destroyScript();
    auto itr = m_mapObjects.find(int32_t(pObject->getId()));
    // Erases only if the id still belongs to this very object; another one may have taken it
    // since.
    if (itr != m_mapObjects.end() && itr->second == pObject) m_mapObjects.erase(itr);
  }
  m_vecToDestroy.clear();
}

bool ScriptableObjectManager::addReceivedObject(const std::shared_ptr<ScriptableObject>& pObject) {
  if (!pObject) return false;
  const int32_t iId = static_cast<int32_t>(pObject->getId());
  // An id already in use is refused and the object that holds it stays as it is.
  if (!m_mapObjects.emplace(iId, pObject).second) return false;
  // An id from the host or a save may be any 32-bit value: at the top of the range the counter
  // wraps instead of overflowing, and takeNextId skips the ids still in use.
  if (iId >= m_iNextId) m_iNextId = iId == INT32_MAX ? 1 : iId + 1;
  if (m_bDefinitionsLoaded)
    pObject->createScript(iId);
  else
    m_vecWaitingForDefinitions.push_back(iId);
  return true;
}

// Hands out the next free id and moves the counter past it. With the counter at 5 and ids 5 and 6
// in use it returns 7 and leaves 8; after INT32_MAX it goes on at 1.
int32_t ScriptableObjectManager::takeNextId() {
  for (;;) {
    const int32_t iId = m_iNextId;
    m_iNextId = iId == INT32_MAX ? 1 : iId + 1;
    if (m_mapObjects.find(iId) == m_mapObjects.end()) return iId;
  }
}

// Tells whether the id is still in the waiting list. Removing an object doesn't take its id out;
// the list is cleared when the definitions are loaded.
bool ScriptableObjectManager::isWaitingForDefinitions(int32_t iId) const {
  for (int32_t iWaiting : m_vecWaitingForDefinitions)
    if (iWaiting == iId) return true;
  return false;
}
