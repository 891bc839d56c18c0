// Upgrade levels of the survival parts (pistons, suspensions, thrusters, sensors, sequences): each
// level is a part of its own, and a placed part is upgraded to the next by paying upgrade material.
#include "interactable/PartControllers.h"

#include "body/Joint.h"
#include "core/Log.h"
#include "core/net/SharedCore.h"
#include "creation/ChildShape.h"
#include "creation/CreationManager.h"
#include "gameplay/ContainerManager2.h"
#include "gameplay/GameScript.h"
#include "gameplay/Player.h"
#include "gameplay/PlayerManager.h"

#include <unordered_map>

namespace {

struct UpgradeLevel {
  Uuid next;           // nil at the last level
  uint32_t uCost = 0;  // upgrade material for the next level
  float fForce = 0.0f; // pistons
};

struct UuidHash {
  size_t operator()(const Uuid& uuid) const { return std::hash<std::string>()(uuid.toString()); }
};
using LevelTable = std::unordered_map<Uuid, UpgradeLevel, UuidHash>;

const LevelTable& pistonLevels() {
  static const LevelTable table = [] {
    const char* arrParts[] = {"8c741785-5eae-4c48-9f99-d62bf522a83f", "31f14f52-f4d8-4b9f-9d6e-7412497c9284",
                              "46396518-8c29-4da9-81bb-a020f4baf5b2", "7324219e-2b19-4098-baa3-9876984ead08",
                              "2f004fdf-bfb0-46f3-a7ac-7711100bee0c"};
    LevelTable t;
    for (int i = 0; i < 5; ++i)
      t[Uuid::fromString(arrParts[i])] = {i < 4 ? Uuid::fromString(arrParts[i + 1]) : UidNil, i < 4 ? 2u : 0u,
                                          50000.0f * float(i + 1)};
    return t;
  }();
  return table;
}

const LevelTable& springLevels() {
  static const LevelTable table = [] {
    const char* arrSeries[2][5] = {
        {"67da25c9-3825-41f6-9724-4546a11cb2a5", "aae686a2-0eb3-43b3-b998-def282de79e9",
         "d0aa2676-5266-432a-bf7e-3887e6ddedd5", "d9adddcc-972d-4726-a376-67f950b99a44",
         "52855106-a95c-4427-9970-3f227109b66d"},
        {"f3cfef9d-faef-4be8-9283-476eb99614d7", "00284190-1484-4286-a198-b2ddef768c2e",
         "a9658eaf-0dd8-46a6-8cac-be6978f19b79", "4c3f6a7c-45c6-4ed8-bf13-c247c3db6b81",
         "73f838db-783e-4a41-bc0f-9008967780f3"}};
    const uint32_t arrCosts[5] = {1, 2, 4, 8, 0};
    LevelTable t;
    for (const auto& series : arrSeries)
      for (int i = 0; i < 5; ++i)
        t[Uuid::fromString(series[i])] = {i < 4 ? Uuid::fromString(series[i + 1]) : UidNil, arrCosts[i],
                                          0.0f};
    return t;
  }();
  return table;
}

const LevelTable& thrusterLevels() {
  static const LevelTable table = [] {
    LevelTable t;
    for (const auto& [uuid, row] : SurvivalThrusterController::upgradeLevels())
      t[uuid] = {row.next, row.uCost, 0.0f};
    return t;
  }();
  return table;
}

const LevelTable& sensorLevels() {
  static const LevelTable table = [] {
    LevelTable t;
    for (const auto& [uuid, row] : SurvivalSensorController::upgradeLevels())
      t[uuid] = {row.next, row.uCost, 0.0f};
    return t;
  }();
  return table;
}

const LevelTable& sequenceLevels() {
  static const LevelTable table = [] {
    LevelTable t;
    for (const auto& [uuid, row] : SurvivalSequenceController::upgradeLevels())
      t[uuid] = {row.next, uint32_t(row.iCost), 0.0f};
    return t;
  }();
  return table;
}

const std::vector<float>& survivalSpeedLevels() {
  static const std::vector<float> levels = {2.0f, 4.0f, 6.0f, 8.0f, 10.0f, 12.0f, 14.0f, 16.0f, 18.0f, 20.0f};
  return levels;
}

const std::vector<float>& survivalStiffnessLevels() {
  static const std::vector<float> levels = {0,      7500,   20000,  37500,  87500,  120000, 157500,
                                            200000, 247500, 300000, 357000, 420000, 487500, 560000,
                                            637500, 720000, 807000, 900000, 997000};
  return levels;
}

// The cost taken from the sender's inventory in one transaction; free while the game does not ask
// for payment. False (nothing taken) when the sender has no player or cannot pay.
bool payForUpgrade(uint64_t uSender, uint32_t uCost) {
  std::shared_ptr<Player> pPlayer =
      g_rigworkPlayerManager ? g_rigworkPlayerManager->findPlayerByUserId(uSender) : nullptr;
  if (!pPlayer) return false;
  GameScript* pGameScript = SharedCore::getGameScript();
  if (!pGameScript || pGameScript->m_gameClass.bEnableUpgrade == 0) return true;
  ContainerManager2* pContainers = g_rigworkContainerManager2;
  Container* pInventory = pContainers ? pContainers->getContainer(pPlayer->m_iInventoryContainerId) : nullptr;
  if (!pInventory) return false;
  if (pInventory->count(upgradeMaterialUuid()) < int64_t(uCost)) {
    RW_LOG_ERROR("Can't afford upgrade!");
    return false;
  }
  ContainerTransactionScope transaction(*pContainers);
  if (!transaction.isOpen()) return false;
  pContainers->spend(pInventory->getId(), upgradeMaterialUuid(), uCost, true);
  return transaction.commit();
}

} // namespace

const Uuid& upgradeMaterialUuid() {
  static const Uuid uuid = Uuid::fromString("5530e6a0-4748-4926-b134-50ca9ecb9dcf");
  return uuid;
}

int64_t localUpgradeMaterial() {
  std::shared_ptr<Player> pPlayer =
      g_rigworkPlayerManager ? g_rigworkPlayerManager->findPlayerByUserId(g_localUserId) : nullptr;
  Container* pInventory = pPlayer && g_rigworkContainerManager2
                              ? g_rigworkContainerManager2->getContainer(pPlayer->m_iInventoryContainerId)
                              : nullptr;
  return pInventory ? pInventory->count(upgradeMaterialUuid()) : 0;
}

bool upgradeSurvivalPart(ControllerBase& controller, uint64_t uSender) {
  auto* pPiston = dynamic_cast<SurvivalPistonController*>(&controller);
  auto* pSpring = dynamic_cast<SurvivalSpringController*>(&controller);
  const LevelTable* pTable = pPiston                                                  ? &pistonLevels()
                             : pSpring                                                ? &springLevels()
                             : dynamic_cast<SurvivalThrusterController*>(&controller) ? &thrusterLevels()
                             : dynamic_cast<SurvivalSensorController*>(&controller)   ? &sensorLevels()
                             : dynamic_cast<SurvivalSequenceController*>(&controller) ? &sequenceLevels()
                                                                                      : nullptr;
  if (!pTable) return false;
  // Pistons and suspensions are parts of their joint; the others of their shape.
  std::shared_ptr<Joint> pJoint;
  if (pPiston || pSpring) {
    if (controller.m_uHostType != ControllerHost::Joint || !g_rigworkCreationManager) return false;
    pJoint = g_rigworkCreationManager->getJoint(controller.m_uHostId);
    if (!pJoint) return false;
  } else if (!controller.getHostShape()) {
    return false;
  }
  const Uuid& part = pJoint ? pJoint->getUuid() : controller.getHostShape()->getUuid();
  auto it = pTable->find(part);
  if (it == pTable->end() || it->second.next.isNil()) return false;
  const Uuid next = it->second.next;
  if (!payForUpgrade(uSender, it->second.uCost)) return false;
  if (pJoint)
    pJoint->setShapeUuid(next);
  else
    controller.getHostShape()->setUpgradedUuid(next);
  if (pPiston) {
    pPiston->m_fForce = pTable->at(next).fForce;
    pPiston->m_vecSpeedLevels = survivalSpeedLevels();
  } else if (pSpring) {
    pSpring->m_vecStiffnessLevels = survivalStiffnessLevels();
  }
  controller.setChanged();
  return true;
}

uint32_t survivalPistonRangeLimit(const Uuid& part) {
  // Each level reaches two range steps further than the one before, from 7 at the first.
  uint32_t uLevel = 4;
  for (Uuid uuid = part; pistonLevels().count(uuid) && !pistonLevels().at(uuid).next.isNil();
       uuid = pistonLevels().at(uuid).next)
    --uLevel;
  return pistonLevels().count(part) ? 7 + 2 * uLevel : 15;
}
