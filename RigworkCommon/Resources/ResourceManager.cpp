#include "Resources/ResourceManager.h"

#include "Resources/MaterialManager.h"

#include "core/Assert.h"
#include "core/Log.h"
#include "core/Util.h"
#include "core/io/DirectoryManager.h"

#include <json/json.h>
#include <unordered_map>
#include <utility>

ResourceManager* g_rigworkResourceManager = nullptr;

struct ResourceManager::UpgradeList {
  std::unordered_map<std::string, std::string> mapPaths;
};

ResourceManager::ResourceManager(int32_t iTextureQuality)
    : m_iRequestedTextureQuality(iTextureQuality < 0 ? 0 : iTextureQuality),
      m_iTextureQuality(iTextureQuality < 0 ? 0 : iTextureQuality) {
  if (g_rigworkResourceManager != nullptr) RW_ASSERT_TEXT("g_rigworkResourceManager == nullptr");
  g_rigworkResourceManager = this;
  m_pMaterialManager = new MaterialManager();
}

ResourceManager::~ResourceManager() {
  delete m_pMaterialManager;
  m_pMaterialManager = nullptr;
  destroyAllBuffers();
  delete m_pUpgradeList;
  if (g_rigworkResourceManager == this) g_rigworkResourceManager = nullptr;
}

void ResourceManager::loadUpgradeList() {
  delete m_pUpgradeList;
  m_pUpgradeList = new UpgradeList;
  const std::string sPath = "$GAME_DATA/upgrade_resources.json";
  if (!DirectoryManager::pathExists(sPath)) return;
  Json::Value root;
  if (!loadJsonFile(sPath, root) || !root.isObject()) return;
  for (const std::string& sOld : root.getMemberNames())
    if (root[sOld].isString()) m_pUpgradeList->mapPaths[sOld] = root[sOld].asString();
}

const std::string& ResourceManager::upgradePath(const std::string& sPath) const {
  if (m_pUpgradeList == nullptr) return sPath;
  const auto it = m_pUpgradeList->mapPaths.find(sPath);
  return it == m_pUpgradeList->mapPaths.end() ? sPath : it->second;
}

void ResourceManager::update() {
  createDeferredBuffers();
  ++m_uFrameCounter;
  releaseIdleBorrowedBuffers();
  // Nothing streams yet: a requested texture quality applies at once.
  if (m_bReloadTextures.exchange(false)) m_iTextureQuality = m_iRequestedTextureQuality.load();
  if (m_bReloading && !m_bReloadTextures.load()) m_bReloading = false;
}

void ResourceManager::submitMeshJobs(std::vector<MeshJob> vecJobs) {
  std::lock_guard<std::mutex> lock(m_meshJobMutex);
  for (MeshJob& job : vecJobs)
    m_vecMeshJobs.push_back(std::move(job));
}

std::vector<ResourceManager::MeshJob> ResourceManager::takeMeshJobs() {
  std::lock_guard<std::mutex> lock(m_meshJobMutex);
  return std::exchange(m_vecMeshJobs, {});
}

size_t ResourceManager::getPendingMeshJobCount() const {
  std::lock_guard<std::mutex> lock(m_meshJobMutex);
  return m_vecMeshJobs.size();
}
