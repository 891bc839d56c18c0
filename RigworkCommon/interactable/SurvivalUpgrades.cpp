// Upgrade levels of the survival parts (pistons, suspensions, thrusters, sensors, sequences): each
// level is a part of its own, and a placed part is upgraded to the next by paying upgrade material.
#include "interactable/PartControllers.h"

#include "body/Joint.h"
#include "body/RigidBody.h"
#include "core/Log.h"
#include "core/net/SharedCore.h"
#include "creation/ChildShape.h"
#include "creation/CreationManager.h"
#include "effect/EffectManager.h"
#include "gameplay/ContainerManager2.h"
#include "gameplay/GameScript.h"
#include "gameplay/Player.h"
#include "gameplay/PlayerManager.h"
#include "interactable/PartGui.h"

#include <unordered_map>

namespace {

// What upgradeSurvivalPart needs from a level, whichever kind of part it is. Each kind keeps its
// own fuller row, and the tables below reduce those to this pair.
struct UpgradeLevel {
  Uuid next;          // nil at the last level
  uint32_t uCost = 0; // upgrade material for the next level
};

using LevelTable = std::unordered_map<Uuid, UpgradeLevel, UuidHash>;

// Copied from the controller's own table on first use, so costs and successors are edited there
// and not here. The same holds for the other four tables.
const LevelTable& pistonLevels() {
  static const LevelTable table = [] {
    LevelTable t;
    for (const auto& [uuid, row] : SurvivalPistonController::upgradeLevels())
      t[uuid] = {row.next, row.uCost};
    return t;
  }();
  return table;
}

const LevelTable& springLevels() {
  static const LevelTable table = [] {
    LevelTable t;
    for (const auto& [uuid, row] : SurvivalSpringController::upgradeLevels())
      t[uuid] = {row.next, row.uCost};
    return t;
  }();
  return table;
}

// Level 1's entry holds level 2's part and a cost of 10; level 5's holds nil and 0.
const LevelTable& thrusterLevels() {
  static const LevelTable table = [] {
    LevelTable t;
    for (const auto& [uuid, row] : SurvivalThrusterController::upgradeLevels())
      t[uuid] = {row.next, row.uCost};
    return t;
  }();
  return table;
}

const LevelTable& sensorLevels() {
  static const LevelTable table = [] {
    LevelTable t;
    for (const auto& [uuid, row] : SurvivalSensorController::upgradeLevels())
      t[uuid] = {row.next, row.uCost};
    return t;
  }();
  return table;
}

const LevelTable& sequenceLevels() {
  static const LevelTable table = [] {
    LevelTable t;
    for (const auto& [uuid, row] : SurvivalSequenceController::upgradeLevels())
      t[uuid] = {row.next, row.uCost};
    return t;
  }();
  return table;
}

// The cost taken from the sender's inventory in one transaction; free while the game does not ask
// for payment. False (nothing taken) when the sender has no player or cannot pay.
bool payForUpgrade(uint64_t uSender, uint32_t uCost) {
  std::shared_ptr<Player> pPlayer =
      g_rigworkPlayerManager ? g_rigworkPlayerManager->findPlayerByUserId(uSender) : nullptr;
  // A sender without a player is turned away even while upgrades are free.
  if (!pPlayer) return false;
  GameScript* pGameScript = SharedCore::getGameScript();
  // A missing game script counts as not asking for payment.
  if (!pGameScript || pGameScript->m_gameClass.bEnableUpgrade == 0) return true;
  ContainerManager2* pContainers = g_rigworkContainerManager2;
  Container* pInventory = pContainers ? pContainers->getContainer(pPlayer->m_iInventoryContainerId) : nullptr;
  if (!pInventory) return false;
  // Counted before a transaction is opened, so a shortfall takes nothing: holding 9 against a cost
  // of 10 ends here. The cost is widened to compare as a signed number.
  if (pInventory->count(upgradeMaterialUuid()) < int64_t(uCost)) {
    RW_LOG_ERROR("Can't afford upgrade!");
    return false;
  }
  ContainerTransactionScope transaction(*pContainers);
  if (!transaction.isOpen()) return false;
  pContainers->spend(pInventory->getId(), upgradeMaterialUuid(), uCost, true);
  // The commit decides the result, so the part is changed only after the material is really gone.
  return transaction.commit();
}

} // namespace

// One definition for the item that is counted, spent and shown, so the window and the payment
// cannot disagree.
const Uuid& upgradeMaterialUuid() {
  static const Uuid uuid = Uuid::fromString("5530e6a0-4748-4926-b134-50ca9ecb9dcf");
  return uuid;
}

// Reads the same inventory container payForUpgrade charges, but for the local user instead of the
// sender.
int64_t localUpgradeMaterial() {
  std::shared_ptr<Player> pPlayer =
      g_rigworkPlayerManager ? g_rigworkPlayerManager->findPlayerByUserId(g_localUserId) : nullptr;
  Container* pInventory = pPlayer && g_rigworkContainerManager2
                              ? g_rigworkContainerManager2->getContainer(pPlayer->m_iInventoryContainerId)
                              : nullptr;
  return pInventory ? pInventory->count(upgradeMaterialUuid()) : 0;
}

void showUpgradeOffer(PartGui& gui, uint32_t uId, const Uuid* pNextPart, const Json::Value& info,
                      bool bOffered, const Json::Value& cost) {
  if (pNextPart) gui.setWidget(uId, "UpgradeIcon", "icon", pNextPart->toString());
  // Written on each call, so an icon left from the previous level disappears when the last level
  // is reached.
  gui.setWidget(uId, "UpgradeIcon", "visible", pNextPart != nullptr);
  gui.setWidget(uId, "UpgradeInfo", "data", info);
  // The amounts are refreshed only for an offered upgrade and are set before the button is shown.
  // Otherwise the old data stays behind a hidden button.
  if (bOffered) {
    Json::Value upgrade(Json::objectValue);
    upgrade["available"] = Json::Int64(localUpgradeMaterial());
    upgrade["cost"] = cost;
    gui.setWidget(uId, "Upgrade", "data", upgrade);
  }
  gui.setWidget(uId, "Upgrade", "visible", bOffered);
}

// Changes the host part only. The controller still holds its old row afterwards; readUpgradeBit
// makes it take the new one.
bool upgradeSurvivalPart(ControllerBase& controller, uint64_t uSender) {
  auto* pPiston = dynamic_cast<SurvivalPistonController*>(&controller);
  auto* pSpring = dynamic_cast<SurvivalSpringController*>(&controller);
  // The concrete class selects the table, so a part uuid is looked up among levels of its own
  // kind. A new upgradable kind needs a branch here, or its requests are refused.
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
  // An unknown part and a last level both end here, before any payment.
  if (it == pTable->end() || it->second.next.isNil()) return false;
  const Uuid next = it->second.next;
  // The last check on purpose: the host and the next level are already known to exist, so nobody
  // pays for an upgrade that cannot be carried out.
  if (!payForUpgrade(uSender, it->second.uCost)) return false;
  if (pJoint)
    pJoint->setShapeUuid(next);
  else
    controller.getHostShape()->setUpgradedUuid(next);
  // Marks the controller itself as changed, beside the new uuid on its joint or shape.
  controller.setChanged();
  return true;
}

uint32_t survivalPistonRangeLimit(const Uuid& part) {
  const JointUpgradeLevel* pRow = SurvivalPistonController::findUpgradeLevel(part);
  // The fallback equals the last level's limit, so an unknown part is not held back.
  return pRow ? pRow->uRangeLimit : 15;
}

// The shape is tried first, so the joint counts only for a controller without a host shape.
// readUpgradeBit and followUpgrade use the result to find the row.
Uuid upgradeHostPart(const ControllerBase& controller) {
  if (const std::shared_ptr<ChildShape>& pShape = controller.getHostShape()) return pShape->getUuid();
  if (std::shared_ptr<Joint> pJoint = controller.getHostJoint()) return pJoint->getUuid();
  return UidNil;
}

// While this is false, showsUpgrade hides the button, though payForUpgrade would let a request
// through at no cost.
bool survivalUpgradesPaid() {
  const GameScript* pGameScript = SharedCore::getGameScript();
  return pGameScript && pGameScript->m_gameClass.bEnableUpgrade != 0;
}

void playUpgradeEffect(const ControllerBase& controller) {
  std::shared_ptr<RigidBody> pBody;
  if (const std::shared_ptr<ChildShape>& pShape = controller.getHostShape())
    pBody = pShape->getBody();
  else if (std::shared_ptr<Joint> pJoint = controller.getHostJoint())
    pBody = pJoint->getBodyA();
  // Without a body there is no world to play in, so the effect is skipped and the upgrade itself
  // still stands.
  if (pBody && g_rigworkEffectManager)
    g_rigworkEffectManager->createInstances(
        hashEffectName("Part - Upgrade"), pBody->getWorldId(), EffectHost::Interactable,
        int32_t(controller.getId()), std::string(), Vec3(0.0f), Quat(1.0f, 0.0f, 0.0f, 0.0f), Vec3(1.0f));
}
