#include "world/PortalManager.h"

#include "core/Assert.h"
#include "network/NetObjManager.h"
#include "world/Portal.h"

PortalManager* g_rigworkPortalManager = nullptr;

PortalManager::PortalManager() {
  RW_ASSERT(g_rigworkPortalManager == nullptr);
  g_rigworkPortalManager = this;
}

PortalManager::~PortalManager() {
  RW_ASSERT(g_rigworkPortalManager == this);
  g_rigworkPortalManager = nullptr;
}

bool PortalManager::addPortal(const std::shared_ptr<Portal>& pPortal) {
  return pPortal && m_mapPortals.emplace(pPortal->getId(), pPortal).second;
}

void PortalManager::update() { queueHolderObjects(m_mapPortals); }

void PortalManager::removePortal(uint32_t uId) { m_mapPortals.erase(uId); }

std::shared_ptr<Portal> PortalManager::getPortal(uint32_t uId) const {
  auto it = m_mapPortals.find(uId);
  return it == m_mapPortals.end() ? nullptr : it->second;
}
