/*
 * Holds the registered AI units in a map ordered by id and drives them once a frame. A created
 * unit waits in a pending list until a host step with ticks admits it, which assigns its update
 * phase, its character and its script instance. In that step data flows both ways: the unit's
 * input goes to its character, then the character's world and feet position come back to the unit.
 * Character swaps are queued as well and applied inside the step. Units that leave the map give up
 * their AI states, since those states hold references to them.
 */
#include "unit/UnitManager.h"

#include "body/CharacterPhysicsProxy.h"
#include "character/Character.h"
#include "character/CharacterDefinition.h"
#include "character/CharacterManager.h"
#include "core/Assert.h"
#include "core/Log.h"
#include "core/net/SharedCore.h"
#include "network/NetObjManager.h"
#include "network/UniqueIdProvider.h"
#include "script/LuaCallRecord.h"
#include "script/LuaManager.h"
#include "unit/Unit.h"

#include <algorithm>
#include <array>
#include <cmath>

UnitManager* g_rigworkUnitManager = nullptr;

namespace {

constexpr float kPi = 3.14159265f;

// Floor, not truncation, keeps the cells beside zero apart: x = -1 gives cell -1, where a plain
// cast would give 0 and merge it with the cell from 0 to 64.
std::pair<int32_t, int32_t> cellOf(const Vec3& position) {
  return {int32_t(std::floor(position.x / 64.0f)), int32_t(std::floor(position.y / 64.0f))};
}

// A server without a net object manager does not count as host, so tick() takes its other branch
// there and applies swaps without stepping units.
bool isHost() { return g_rigworkNetObjManager != nullptr && SharedCore::isServer(); }

} // namespace

UnitManager::UnitManager() {
  RW_ASSERT(g_rigworkUnitManager == nullptr);
  g_rigworkUnitManager = this;
}

UnitManager::~UnitManager() {
  // The states hold their unit through its self reference, so dropping the map's pointer alone
  // would not free it.
  for (const auto& [iId, pUnit] : m_mapUnits)
    if (pUnit) pUnit->releaseStates();
  RW_ASSERT(g_rigworkUnitManager == this);
  g_rigworkUnitManager = nullptr;
}

std::shared_ptr<Unit> UnitManager::createUnit(uint16_t uWorldId, const Uuid& characterType,
                                              const Vec3& position, float fYaw, float fPitch,
                                              const BitStream& params) {
  if (!SharedCore::isServer()) {
    RW_LOG_ERROR("Tried to create a new AI unit on a client!");
    return nullptr;
  }
  if (!g_rigworkCharacterManager || !g_rigworkCharacterManager->getCharacterDefinition(characterType)) {
    RW_LOG_ERROR("Unknown character type! {", characterType.toString(), "}");
    return nullptr;
  }
  // A NaN or infinite position would later reach cellOf, where converting it to an integer is
  // undefined.
  if (!std::isfinite(position.x) || !std::isfinite(position.y) || !std::isfinite(position.z) ||
      !std::isfinite(fYaw) || !std::isfinite(fPitch)) {
    RW_LOG_ERROR("Refused a unit of type {", characterType.toString(),
                 "}: its position or heading is not finite");
    return nullptr;
  }
  if (!g_rigworkUniqueIdProvider) {
    RW_LOG_ERROR("No id provider: the unit was not created");
    return nullptr;
  }
  // The id is drawn after the checks above, so a refused request uses none up.
  const int32_t iId = g_rigworkUniqueIdProvider->getNextId(kUnitIdKind);
  auto pUnit = std::make_shared<Unit>(iId, uWorldId, position, characterType, fYaw, fPitch);
  pUnit->m_params.WriteBits(params.GetData(), params.GetNumberOfBitsUsed());
  NetObj::setSelf(pUnit);
  m_vecPendingUnits.push_back(pUnit);
  pUnit->setChanged();
  return pUnit;
}

void UnitManager::createCharacterFor(Unit& unit) {
  if (!g_rigworkCharacterManager) return;
  const CharacterDefinition* pDefinition =
      g_rigworkCharacterManager->getCharacterDefinition(unit.m_uidCharacterType);
  if (!pDefinition) return;
  CharacterCreateInfo info;
  info.uOwnerUserId = 0;
  info.uWorldId = unit.getWorldId();
  // The unit stores its feet while the character is placed by its centre: a height of 1.8 raises
  // the point by 0.9. tick() takes the same half height off again.
  info.position = unit.m_vPosition + Vec3(0.0f, 0.0f, pDefinition->movement.height * 0.5f);
  // Sine and cosine bring the yaw into the range -pi to pi: 7.0 becomes about 0.717.
  info.fYaw = std::atan2(std::sin(unit.m_fFacingYaw), std::cos(unit.m_fFacingYaw));
  info.movement = pDefinition->movement;
  info.characterType = unit.m_uidCharacterType;
  // Units are admitted in the logic task, beside the physics tasks that walk the character table:
  // the character is registered from the pending list before the next tasks start.
  std::shared_ptr<Character> pCharacter = g_rigworkCharacterManager->createCharacter(info, false);
  // The unit is left without a character, and the unload check of the next host step with ticks
  // then marks it to go.
  if (!pCharacter) return;
  g_rigworkCharacterManager->addPendingCharacter(pCharacter);
  pCharacter->setOwner(unit.getId(), false);
  unit.setCharacterId(pCharacter->getId());
}

void UnitManager::addUnit(std::shared_ptr<Unit> pUnit) {
  if (!pUnit) return;
  // The unit already registered under the id stays; the newcomer is dropped.
  if (m_mapUnits.count(pUnit->getId())) {
    RW_LOG_ERROR("Unit id already exists: ", pUnit->getId());
    return;
  }
  // Its AI states hold it through its self reference.
  if (!pUnit->getSelf()) NetObj::setSelf(pUnit);
  // Admission comes before the insertion, so that the unit's own counter is not part of the phase
  // count.
  if (SharedCore::isServer()) admit(pUnit);
  // std::move is just a cast here: the pointer is emptied inside the assignment, after the key has
  // been read from it.
  m_mapUnits[pUnit->getId()] = std::move(pUnit);
}

void UnitManager::admit(const std::shared_ptr<Unit>& pUnit) {
  // The phase with the fewest units, the lowest on equal counts.
  std::array<uint32_t, 5> arrCounts{};
  for (const auto& [iId, pOther] : m_mapUnits) {
    // tickAi keeps the counters within 0 to 4; another value would index past the array, so it is
    // reported and left out.
    if (!(pOther->m_uTickCounter < arrCounts.size())) {
      RW_ASSERT_TEXT("uTick < vecTickDistribution.size()");
      continue;
    }
    ++arrCounts[pOther->m_uTickCounter];
  }
  // min_element returns the first smallest entry: counts of 2, 1, 1, 3, 2 give phase 1.
  pUnit->m_uTickCounter = uint32_t(std::min_element(arrCounts.begin(), arrCounts.end()) - arrCounts.begin());
  const CharacterDefinition* pDefinition =
      g_rigworkCharacterManager ? g_rigworkCharacterManager->getCharacterDefinition(pUnit->m_uidCharacterType)
                                : nullptr;
  if (!pDefinition) return;
  // A negative id means the unit drives no character yet; one that already has a character keeps
  // it.
  if (pUnit->getCharacterId() < 0) createCharacterFor(*pUnit);
  pUnit->m_fHeadingRotationSpeed = pDefinition->fHeadingRotationSpeed;
  pUnit->m_fFacingRotationSpeed = pDefinition->fFacingRotationSpeed;
  if (pDefinition->pUnitData) pUnit->m_data = *pDefinition->pUnitData;
  // The type's unit script: its class's callbacks, then an instance for this unit.
  if (pDefinition->bUnit && !pDefinition->sUnitScriptPath.empty() && g_rigworkLuaManager &&
      LuaUnitScript::loadClass(pUnit->m_scriptClass, pDefinition->sUnitScriptPath,
                               pDefinition->sUnitScriptClass))
    g_rigworkLuaManager->pushCreateScriptInstance(LuaScriptClassId::Unit, pUnit->getId(), pUnit->getWorldId(),
                                                  pDefinition->sUnitScriptPath,
                                                  pDefinition->sUnitScriptClass);
}

// Pending units are not in the map, so getUnit does not find them until they are admitted.
std::shared_ptr<Unit> UnitManager::getPendingUnit(int32_t iId) const {
  for (const std::shared_ptr<Unit>& pUnit : m_vecPendingUnits)
    if (int32_t(pUnit->getId()) == iId) return pUnit;
  return nullptr;
}

// The copies share ownership, so a caller can walk the list while units leave the map.
std::vector<std::shared_ptr<Unit>> UnitManager::getAllUnits() const {
  std::vector<std::shared_ptr<Unit>> vecUnits;
  vecUnits.reserve(m_mapUnits.size());
  for (const auto& [iId, pUnit] : m_mapUnits)
    if (pUnit) vecUnits.push_back(pUnit);
  return vecUnits;
}

// The world stays marked as reported after its last cell is gone; isActiveAt tells it by that from
// a world without any report.
void UnitManager::addActiveCell(uint16_t uWorldId, int32_t iCellX, int32_t iCellY) {
  m_setReportedWorlds.insert(uWorldId);
  m_mapActiveCells[uWorldId].insert({iCellX, iCellY});
}

void UnitManager::removeActiveCell(uint16_t uWorldId, int32_t iCellX, int32_t iCellY) {
  auto it = m_mapActiveCells.find(uWorldId);
  if (it == m_mapActiveCells.end()) return;
  it->second.erase({iCellX, iCellY});
  // An empty set is not kept; its world's units unload from then on.
  if (it->second.empty()) m_mapActiveCells.erase(it);
}

void UnitManager::addWholeWorld(uint16_t uWorldId) { m_setWholeWorlds.insert(uWorldId); }

// Whole worlds win over cells. A world without a cell set is active if it was never reported and
// inactive if its cells were all removed. Otherwise the cell decides: (130, -1) falls in cell (2,
// -1).
bool UnitManager::isActiveAt(uint16_t uWorldId, const Vec3& position) const {
  if (m_setWholeWorlds.count(uWorldId)) return true;
  auto it = m_mapActiveCells.find(uWorldId);
  if (it == m_mapActiveCells.end()) return m_setReportedWorlds.count(uWorldId) == 0;
  return it->second.count(cellOf(position)) != 0;
}

// A host step with zero ticks takes neither branch: pending units and swaps stay queued and just
// the replication below runs. The unload check precedes admission, so a unit admitted now is first
// checked in the next step.
void UnitManager::tick(uint32_t uTickCount) {
  if (isHost() && uTickCount > 0) {
    // Unload check: the unit's stored feet must lie in an active cell of its character's world.
    for (const auto& [iId, pUnit] : m_mapUnits) {
      if (pUnit->wantsDestroyOrUnload()) continue;
      const std::shared_ptr<Character> pCharacter = pUnit->getCharacter();
      if (pCharacter && isActiveAt(pCharacter->getWorldId(), pUnit->m_vPosition)) continue;
      pUnit->setWantsUnload();
      if (!pUnit->wantsUnload()) RW_ASSERT_TEXT("pNetObj->wantsUnload()");
    }
    std::vector<std::shared_ptr<Unit>> vecPending;
    // Taking the list out first means that a unit created during admission lands in the fresh list
    // and waits for the next step, instead of growing the vector being walked.
    vecPending.swap(m_vecPendingUnits);
    for (std::shared_ptr<Unit>& pUnit : vecPending)
      addUnit(std::move(pUnit));
    // After admission, so that a swap queued for a unit that was still pending finds it in the
    // map.
    processCharacterSwaps();
    const float fDt = float(uTickCount) * kTickSeconds;
    // This walks the live map, so nothing called from here may erase the current unit.
    for (const auto& [iId, pUnit] : m_mapUnits) {
      if (pUnit->wantsDestroyOrUnload()) continue;
      const std::shared_ptr<Character> pCharacter = pUnit->getCharacter();
      if (!pCharacter) continue;
      pUnit->update(fDt);
      pCharacter->setInput(pUnit->getInput());
      pUnit->setWorldId(pCharacter->getWorldId());
      const CharacterMovementSettings& movement = pCharacter->getMovementSettings();
      // The body position is the centre, so the feet lie half the present height below it; using
      // the standing height for a crouching character would sink the unit into the ground.
      const float fHalfHeight = 0.5f * (pCharacter->isCrouching() ? movement.crouchHeight : movement.height);
      pUnit->m_vPosition = pCharacter->getActiveBodyPosition() - Vec3(0.0f, 0.0f, fHalfHeight);
      // The jump request lasts for one step: getInput has already passed it on above.
      pUnit->clearWantsJump();
    }
  } else if (!isHost()) {
    processCharacterSwaps();
  }
  // Every unit goes to every user; a unit that wants to go is queued once more, then cleaned up.
  std::vector<std::shared_ptr<Unit>> vecBefore = getAllUnits();
  // vecBefore keeps the units dropped from the map here alive for the comparison that follows.
  queueHolderObjects(m_mapUnits);
  for (const std::shared_ptr<Unit>& pUnit : vecBefore)
    if (getUnit(pUnit->getId()) != pUnit) {
      if (SharedCore::isServer())
        pUnit->cleanUp();
      else
        pUnit->releaseStates();
    }
}

void UnitManager::queueCharacterSwap(int32_t iUnitId, uint32_t uNewCharacterId) {
  m_vecCharacterSwaps.emplace_back(iUnitId, uNewCharacterId);
}

// Swaps queued while these are applied wait for the next call. A swap whose unit has gone is
// dropped.
void UnitManager::processCharacterSwaps() {
  std::vector<std::pair<int32_t, uint32_t>> vecSwaps;
  vecSwaps.swap(m_vecCharacterSwaps);
  for (const auto& [iUnitId, uNewCharacterId] : vecSwaps) {
    std::shared_ptr<Unit> pUnit = getUnit(iUnitId);
    if (!pUnit) continue;
    const int32_t iOld = pUnit->getCharacterId();
    // Without this test a swap to the character already driven would remove that very character.
    if (iOld == int32_t(uNewCharacterId)) continue;
    // The new id is set before the old character goes, so the unit does not refer to a removed
    // one.
    pUnit->setCharacterId(int32_t(uNewCharacterId));
    if (iOld > 0 && g_rigworkCharacterManager) g_rigworkCharacterManager->removeCharacter(iOld);
  }
}

void UnitManager::frameUpdateAi() {
  for (const std::shared_ptr<Unit>& pUnit : getAllUnits())
    for (const std::unique_ptr<AiState>& pState : pUnit->m_vecAiStates)
      if (pState) pState->frameUpdate();
}

void UnitManager::tickAi(uint32_t uTickIndex) {
  // A callback may add or remove units: walk a copy, in id order.
  const std::vector<std::shared_ptr<Unit>> vecUnits = getAllUnits();
  const LuaCallbackDescriptor* pUnitUpdate =
      LuaClassCallbacks::find(LuaScriptClassId::Unit, "server_onUnitUpdate");
  for (const std::shared_ptr<Unit>& pUnit : vecUnits) {
    for (const std::unique_ptr<AiState>& pState : pUnit->m_vecAiStates)
      if (pState) pState->tick(uTickIndex);
    // A unit admitted with phase 3 counts to 4 on its first tick and reaches 5 on its second,
    // where it gets its update; after that every fifth tick, 5 x 0.025 s = 0.125 s. Different
    // phases spread the script calls over the ticks.
    if (++pUnit->m_uTickCounter <= 4) continue;
    pUnit->m_uTickCounter = 0;
    // The counter is already back at 0 here, so a unit without a callback keeps its phase.
    if (pUnit->m_iScriptRef == -2 || !classHasCallback(pUnit->m_scriptClass, "server_onUnitUpdate")) continue;
    if (g_rigworkLuaManager && pUnitUpdate)
      g_rigworkLuaManager->callInstantCallback(*pUnitUpdate, pUnit->m_iScriptRef, sizeof(kUnitUpdateSeconds),
                                               &kUnitUpdateSeconds);
  }
}

void UnitManager::removeAll() {
  m_vecPendingUnits.clear();
  m_vecCharacterSwaps.clear();
  std::map<int32_t, std::shared_ptr<Unit>> mapUnits;
  // Emptying the member first means that a lookup made while states are released finds no unit and
  // cannot disturb this walk.
  mapUnits.swap(m_mapUnits);
  for (const auto& [iId, pUnit] : mapUnits)
    if (pUnit) pUnit->releaseStates();
  m_mapActiveCells.clear();
  m_setWholeWorlds.clear();
  m_setReportedWorlds.clear();
  update();
}

// The units stay registered; just their scripts are destroyed.
void UnitManager::releaseScripts() {
  if (!m_mapUnits.empty()) RW_ASSERT_TEXT("m_idUnitMap.empty()");
  for (const auto& [iId, pUnit] : m_mapUnits)
    if (pUnit) pUnit->destroyScript();
}

void UnitManager::removeUnit(int32_t iId) {
  auto itr = m_mapUnits.find(iId);
  if (itr == m_mapUnits.end()) return;
  // The local pointer keeps the unit alive past the erase, so its states can be released while it
  // is no longer found by id.
  std::shared_ptr<Unit> pUnit = std::move(itr->second);
  m_mapUnits.erase(itr);
  if (pUnit) pUnit->releaseStates();
}

// find is used because operator[] would insert an empty entry for an unknown id.
std::shared_ptr<Unit> UnitManager::getUnit(int32_t iId) const {
  auto itr = m_mapUnits.find(iId);
  return itr == m_mapUnits.end() ? nullptr : itr->second;
}

// A linear walk in id order, so the lowest unit id wins. Units without a character hold a negative
// id, so the argument must be a real character's.
std::shared_ptr<Unit> UnitManager::findUnitOfCharacter(int32_t iCharacterId) const {
  for (const auto& [iId, pUnit] : m_mapUnits)
    if (pUnit && pUnit->getCharacterId() == iCharacterId) return pUnit;
  return nullptr;
}
