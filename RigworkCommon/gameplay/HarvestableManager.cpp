#include "gameplay/HarvestableManager.h"

#include "body/CharacterPhysicsProxy.h"
#include "body/ProxyResolvers.h"
#include "core/Assert.h"
#include "core/io/BitStream.h"
#include "gameplay/Harvestable.h"
#include "gameplay/HarvestableCatalog.h"
#include "network/NetObjManager.h"
#include "network/RequestRecords.h"
#include "script/LuaManager.h"

HarvestableManager* g_rigworkHarvestableManager = nullptr;

HarvestableManager::HarvestableManager() : m_pCatalog(std::make_unique<HarvestableCatalog>()) {
  RW_ASSERT(g_rigworkHarvestableManager == nullptr);
  g_rigworkHarvestableManager = this;
  terrain::TerrainHarvestableCatalog::set(m_pCatalog.get());
  // The physics layer finds harvestable proxies through us.
  ProxyResolver harvestables;
  harvestables.fnFind = [](uint32_t uHarvestableId) -> PhysicsProxy* {
    return g_rigworkHarvestableManager
               ? g_rigworkHarvestableManager->getPhysicsProxy(static_cast<int32_t>(uHarvestableId)).get()
               : nullptr;
  };
  setProxyResolver(PhysicsProxyType::Harvestable, harvestables);
}

HarvestableManager::~HarvestableManager() {
  RW_ASSERT(g_rigworkHarvestableManager == this);
  if (terrain::TerrainHarvestableCatalog::get() == m_pCatalog.get())
    terrain::TerrainHarvestableCatalog::set(nullptr);
  setProxyResolver(PhysicsProxyType::Harvestable, ProxyResolver{});
  g_rigworkHarvestableManager = nullptr;
}

void HarvestableManager::loadTerrainCatalog() { m_pCatalog->loadInstalledLists(); }

void HarvestableManager::addHarvestable(std::shared_ptr<Harvestable> pHarvestable,
                                        const std::string& sScriptPath, const std::string& sClassName) {
  if (!pHarvestable) return;
  Harvestable& harvestable = *pHarvestable;
  m_mapHarvestables[harvestable.getId()] = std::move(pHarvestable);
  if (sScriptPath.empty() || sClassName.empty() || !g_rigworkLuaManager) return;
  if (!LuaHarvestableScript::loadClass(harvestable.m_scriptClass, sScriptPath, sClassName)) return;
  g_rigworkLuaManager->pushCreateScriptInstance(LuaScriptClassId::Harvestable, harvestable.getId(),
                                                harvestable.getWorldId(), sScriptPath, sClassName);
}

std::shared_ptr<Harvestable> HarvestableManager::getHarvestable(int32_t iId, bool bIncludeRemoved) const {
  auto itr = m_mapHarvestables.find(iId);
  if (itr == m_mapHarvestables.end() || (itr->second->m_bRemoved && !bIncludeRemoved)) return nullptr;
  return itr->second;
}

void HarvestableManager::tick() { queueHolderObjects(m_mapHarvestables); }

std::shared_ptr<HarvestablePhysicsProxy> HarvestableManager::getPhysicsProxy(int32_t iId) const {
  std::shared_ptr<Harvestable> pHarvestable = getHarvestable(iId);
  return pHarvestable ? pHarvestable->m_pPhysicsProxy : nullptr;
}

void HarvestableManager::queueSeatRequest(int32_t iHarvestableId, int32_t iCharacterId) {
  m_deqSeatRequests.push_back(SeatRequest{iHarvestableId, iCharacterId});
}

bool HarvestableManager::writeSeatRequest(BitStream& stream) {
  if (m_deqSeatRequests.empty()) return false;
  const SeatRequest request = m_deqSeatRequests.front();
  m_deqSeatRequests.pop_front();
  std::shared_ptr<Harvestable> pHarvestable = getHarvestable(request.iHarvestableId);
  if (!pHarvestable) return false;
  HarvestableSeatRecord record;
  record.uHarvestableId = uint32_t(request.iHarvestableId);
  record.bHasCharacter = pHarvestable->getSeat() != nullptr;
  record.uCharacterId = uint32_t(request.iCharacterId);
  record.write(stream);
  return true;
}
