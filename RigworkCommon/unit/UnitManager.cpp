#include "unit/UnitManager.h"

#include "character/CharacterManager.h"
#include "core/Assert.h"
#include "network/NetObjManager.h"
#include "script/LuaCallRecord.h"
#include "script/LuaManager.h"
#include "unit/Unit.h"

#include <algorithm>

UnitManager* g_rigworkUnitManager = nullptr;

UnitManager::UnitManager() {
  RW_ASSERT(g_rigworkUnitManager == nullptr);
  g_rigworkUnitManager = this;
}

UnitManager::~UnitManager() {
  for (const auto& [iId, pUnit] : m_mapUnits)
    if (pUnit) pUnit->releaseStates();
  RW_ASSERT(g_rigworkUnitManager == this);
  g_rigworkUnitManager = nullptr;
}

void UnitManager::addUnit(std::shared_ptr<Unit> pUnit) {
  if (!pUnit) return;
  // Its AI states hold it through its self reference.
  if (!pUnit->getSelf()) NetObj::setSelf(pUnit);
  m_mapUnits[pUnit->getId()] = std::move(pUnit);
}

void UnitManager::update() {
  processCharacterSwaps();
  std::vector<std::shared_ptr<Unit>> vecBefore;
  vecBefore.reserve(m_mapUnits.size());
  for (const auto& [iId, pUnit] : m_mapUnits)
    if (pUnit) vecBefore.push_back(pUnit);
  queueHolderObjects(m_mapUnits);
  // A unit let go releases its states, which would otherwise keep it.
  for (const std::shared_ptr<Unit>& pUnit : vecBefore)
    if (getUnit(pUnit->getId()) != pUnit) pUnit->releaseStates();
}

std::vector<std::shared_ptr<Unit>> UnitManager::unitsInIdOrder() const {
  std::vector<std::shared_ptr<Unit>> vecUnits;
  vecUnits.reserve(m_mapUnits.size());
  for (const auto& [iId, pUnit] : m_mapUnits)
    if (pUnit) vecUnits.push_back(pUnit);
  std::sort(
      vecUnits.begin(), vecUnits.end(),
      [](const std::shared_ptr<Unit>& a, const std::shared_ptr<Unit>& b) { return a->getId() < b->getId(); });
  return vecUnits;
}

void UnitManager::queueCharacterSwap(int32_t iUnitId, uint32_t uNewCharacterId) {
  m_vecCharacterSwaps.emplace_back(iUnitId, uNewCharacterId);
}

void UnitManager::processCharacterSwaps() {
  std::vector<std::pair<int32_t, uint32_t>> vecSwaps;
  vecSwaps.swap(m_vecCharacterSwaps);
  for (const auto& [iUnitId, uNewCharacterId] : vecSwaps) {
    std::shared_ptr<Unit> pUnit = getUnit(iUnitId);
    if (!pUnit) continue;
    const int32_t iOld = pUnit->getCharacterId();
    if (iOld == int32_t(uNewCharacterId)) continue;
    pUnit->setCharacterId(int32_t(uNewCharacterId));
    if (iOld > 0 && g_rigworkCharacterManager) g_rigworkCharacterManager->removeCharacter(iOld);
  }
}

void UnitManager::frameUpdateAi() {
  for (const std::shared_ptr<Unit>& pUnit : unitsInIdOrder())
    for (const std::unique_ptr<AiState>& pState : pUnit->m_vecAiStates)
      if (pState) pState->frameUpdate();
}

void UnitManager::tickAi(uint32_t uTickIndex) {
  // A callback may add or remove units: walk a copy, in id order.
  const std::vector<std::shared_ptr<Unit>> vecUnits = unitsInIdOrder();
  const LuaCallbackDescriptor* pUnitUpdate =
      LuaClassCallbacks::find(LuaScriptClassId::Unit, "server_onUnitUpdate");
  for (const std::shared_ptr<Unit>& pUnit : vecUnits) {
    for (const std::unique_ptr<AiState>& pState : pUnit->m_vecAiStates)
      if (pState) pState->tick(uTickIndex);
    if (++pUnit->m_uTickCounter <= 4) continue;
    pUnit->m_uTickCounter = 0;
    if (pUnit->m_iScriptRef == -2 || !classHasCallback(pUnit->m_scriptClass, "server_onUnitUpdate")) continue;
    if (g_rigworkLuaManager && pUnitUpdate)
      g_rigworkLuaManager->callInstantCallback(*pUnitUpdate, pUnit->m_iScriptRef, sizeof(kUnitUpdateSeconds),
                                               &kUnitUpdateSeconds);
  }
}

void UnitManager::removeAll() {
  std::unordered_map<int32_t, std::shared_ptr<Unit>> mapUnits;
  mapUnits.swap(m_mapUnits);
  m_vecCharacterSwaps.clear();
  for (const auto& [iId, pUnit] : mapUnits)
    if (pUnit) pUnit->releaseStates();
  update();
}

void UnitManager::releaseScripts() {
  if (!m_mapUnits.empty()) RW_ASSERT_TEXT("m_idUnitMap.empty()");
  for (const auto& [iId, pUnit] : m_mapUnits)
    if (pUnit) pUnit->destroyScript();
}

void UnitManager::removeUnit(int32_t iId) {
  auto itr = m_mapUnits.find(iId);
  if (itr == m_mapUnits.end()) return;
  std::shared_ptr<Unit> pUnit = std::move(itr->second);
  m_mapUnits.erase(itr);
  if (pUnit) pUnit->releaseStates();
}

std::shared_ptr<Unit> UnitManager::getUnit(int32_t iId) const {
  auto itr = m_mapUnits.find(iId);
  return itr == m_mapUnits.end() ? nullptr : itr->second;
}

std::shared_ptr<Unit> UnitManager::findUnitOfCharacter(int32_t iCharacterId) const {
  for (const auto& [iId, pUnit] : m_mapUnits)
    if (pUnit && pUnit->getCharacterId() == iCharacterId) return pUnit;
  return nullptr;
}
