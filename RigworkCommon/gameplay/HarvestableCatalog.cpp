#include "gameplay/HarvestableCatalog.h"

#include "core/Log.h"
#include "core/io/DirectoryManager.h"
#include "ugc/UgcBase.h"
#include "ugc/UgcManager.h"
#include "world/StaticAssetSets.h"

#include <json/value.h>

#include <filesystem>
#include <mutex>
#include <vector>

namespace {

// A list that the data roots of this installation do not hold is not an error: not every
// installation carries every root.
bool listPresent(const std::string& sPath) {
  std::string sDirectory;
  if (!DirectoryManager::getDirectoryForKey(sPath.substr(0, sPath.find('/')), sDirectory)) return false;
  if (!DirectoryManager::validatePath(sPath, "")) return false;
  std::error_code error;
  return std::filesystem::is_regular_file(DirectoryManager::resolvePath(sPath), error);
}

} // namespace

void HarvestableCatalog::loadSetList(const std::string& sPath, bool bKinematic) {
  Json::Value root;
  Uuid contentUuid;
  if (!terrain::readAssetSetJson(sPath, root, contentUuid, __FILE__, __LINE__)) return;
  for (const Json::Value* pElement :
       terrain::assetSetElements(root, bKinematic ? "kinematicSetList" : "harvestableSetList")) {
    const std::string sSet = terrain::assetSetString(*pElement, "name");
    if (sSet.empty() || !DirectoryManager::validatePath(sSet, "")) {
      RW_LOG_ERROR("Harvestable set list '", sPath, "': set '", sSet, "' is not a data path inside its root");
      continue;
    }
    loadSet(sSet, bKinematic);
  }
}

void HarvestableCatalog::loadSet(const std::string& sPath, bool bKinematic) {
  Json::Value root;
  Uuid contentUuid;
  if (!terrain::readAssetSetJson(sPath, root, contentUuid, __FILE__, __LINE__)) return;
  std::vector<Uuid> vecTypes;
  for (const Json::Value* pElement :
       terrain::assetSetElements(root, bKinematic ? "kinematicList" : "harvestableList")) {
    const std::string sUuid = terrain::assetSetString(*pElement, "uuid");
    Uuid uuid;
    if (!Uuid::tryParse(sUuid, uuid) || uuid.isNil()) {
      RW_LOG_ERROR("Harvestable set '", sPath, "': an entry has no valid uuid ('", sUuid,
                   "'); it is skipped");
      continue;
    }
    vecTypes.push_back(uuid);
  }
  std::unique_lock<std::shared_mutex> lock(m_mutex);
  for (const Uuid& uuid : vecTypes)
    m_mapKinematic[uuid] = bKinematic;
}

void HarvestableCatalog::loadInstalledLists() {
  const std::pair<std::string, bool> arrRoots[] = {
      {"$GAME_DATA/Harvestables/Database/harvestablesets.json", false},
      {"$CHALLENGE_DATA/Harvestables/Database/harvestablesets.json", false},
      {"$SURVIVAL_DATA/Harvestables/Database/harvestablesets.json", false},
      {"$SURVIVAL_DATA/Kinematics/Database/kinematicsets.json", true},
  };
  for (const auto& [sPath, bKinematic] : arrRoots)
    if (listPresent(sPath)) loadSetList(sPath, bKinematic);
  if (!g_rigworkUgcManager) return;
  for (const auto& pContent : g_rigworkUgcManager->getActiveContents()) {
    if (!pContent || pContent->m_sDirectoryKey.empty()) continue;
    const std::pair<const char*, bool> arrContent[] = {
        {"/Harvestables/Database/harvestablesets.harvestabledb", false},
        {"/Kinematics/Database/kinematicsets.kinematicdb", true}};
    for (const auto& [szFile, bKinematic] : arrContent) {
      std::error_code error;
      if (std::filesystem::is_regular_file(pContent->m_sFolderPath + szFile, error))
        loadSetList(pContent->m_sDirectoryKey + szFile, bKinematic);
    }
  }
}

terrain::ITerrainHarvestableCatalog::Kind HarvestableCatalog::getHarvestableKind(const Uuid& uuid) const {
  std::shared_lock<std::shared_mutex> lock(m_mutex);
  auto it = m_mapKinematic.find(uuid);
  if (it == m_mapKinematic.end()) return Kind::Unknown;
  return it->second ? Kind::Kinematic : Kind::Harvestable;
}

size_t HarvestableCatalog::size() const {
  std::shared_lock<std::shared_mutex> lock(m_mutex);
  return m_mapKinematic.size();
}
