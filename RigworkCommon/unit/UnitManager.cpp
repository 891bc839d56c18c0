#include "unit/UnitManager.h"

#include "core/Assert.h"
#include "network/NetObjManager.h"
#include "unit/Unit.h"

UnitManager* g_rigworkUnitManager = nullptr;

UnitManager::UnitManager() {
  RW_ASSERT(g_rigworkUnitManager == nullptr);
  g_rigworkUnitManager = this;
}

UnitManager::~UnitManager() {
  RW_ASSERT(g_rigworkUnitManager == this);
  g_rigworkUnitManager = nullptr;
}

void UnitManager::addUnit(std::shared_ptr<Unit> pUnit) {
  if (pUnit) m_mapUnits[pUnit->getId()] = std::move(pUnit);
}

void UnitManager::update() { queueHolderObjects(m_mapUnits); }

void UnitManager::removeUnit(int32_t iId) { m_mapUnits.erase(iId); }

std::shared_ptr<Unit> UnitManager::getUnit(int32_t iId) const {
  auto itr = m_mapUnits.find(iId);
  return itr == m_mapUnits.end() ? nullptr : itr->second;
}

std::shared_ptr<Unit> UnitManager::findUnitOfCharacter(int32_t iCharacterId) const {
  for (const auto& [iId, pUnit] : m_mapUnits)
    if (pUnit && pUnit->getCharacterId() == iCharacterId) return pUnit;
  return nullptr;
}
