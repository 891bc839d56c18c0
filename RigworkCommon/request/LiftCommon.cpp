/*
 * Prices a creation in items, takes that price from a player's inventory and looks up the axes a
 * creation on a lift is turned by. The payment path runs from findInventory, which finds the
 * container, through countWorth, which builds the item map, to spendAll, which takes that map from
 * the container. Nothing is kept here between calls; the state lives in the global managers.
 */
#include "request/LiftCommon.h"

#include "creation/BuildUtil.h"
#include "creation/ChildShape.h"
#include "gameplay/ContainerManager2.h"
#include "gameplay/Player.h"
#include "gameplay/PlayerManager.h"
#include "interactable/PartControllers.h"
#include "shape/ShapeDefinition.h"
#include "shape/ShapeManager.h"

namespace LiftCommon {

LiftRotation liftRotation(int32_t iIndex) {
  LiftRotation rotation;
  if (!g_rigworkShapeManager) return rotation;
  int32_t iSet = g_rigworkShapeManager->getRotationSetIndex("Lift", -1);
  if (iSet < 0) iSet = 0;
  const RotationSet* pSet = g_rigworkShapeManager->getRotationSet(iSet);
  if (!pSet || pSet->m_vecRotations.empty()) return rotation;
  const int32_t iSize = int32_t(pSet->m_vecRotations.size());
  // The second modulo brings negative indices into range, as % keeps the sign: with 4 entries, -1
  // gives -1, then 3, then 3, while 5 gives 1, then 5, then 1.
  const RotationEntry& entry = pSet->m_vecRotations[size_t(((iIndex % iSize) + iSize) % iSize)];
  rotation.xAxis = entry.m_east;
  rotation.zAxis = entry.m_up;
  return rotation;
}

Container* findInventory(uint64_t uUserId) {
  if (!g_rigworkPlayerManager || !g_rigworkContainerManager2) return nullptr;
  std::shared_ptr<Player> pPlayer = g_rigworkPlayerManager->findPlayerByUserId(uUserId);
  return pPlayer ? g_rigworkContainerManager2->getContainer(pPlayer->m_iInventoryContainerId) : nullptr;
}

std::map<Uuid, int64_t>
countWorth(const std::vector<std::shared_ptr<ChildShape>>& vecShapes,
           const std::function<std::shared_ptr<ControllerBase>(uint32_t)>& fnFindController) {
  // The shape manager must exist by now, since the stack branch uses it unchecked;
  // findOwnerInventory tests for it before LiftRequests counts.
  std::map<Uuid, int64_t> mapItems;
  BuildUtil::countRequiredItems(vecShapes, mapItems);
  for (const std::shared_ptr<ChildShape>& pShape : vecShapes) {
    if (pShape->m_iShapeGroupId != -1 && !pShape->m_bShapeGroupRoot) continue;
    const std::shared_ptr<ControllerBase> pController =
        pShape->m_uControllerId ? fnFindController(pShape->m_uControllerId) : nullptr;
    // A null controller casts to null, so a shape without one adds nothing beyond its base cost. A
    // stack of 10 adds 9 here.
    auto pStack = std::dynamic_pointer_cast<ItemStackController>(pController);
    if (pStack && pStack->m_uQuantity > 1)
      mapItems[g_rigworkShapeManager->getItemUuid(pShape->getUuid())] +=
          pStack->m_uQuantity - 1; // one is counted
    // What a blueprint's chests and scripted parts bring along in their containers is paid as
    // well: their containers are made once the creation is placed, and taking it back gives the
    // items to the owner.
    std::vector<BlueprintItem> vecItems;
    if (auto pChest = std::dynamic_pointer_cast<ChestController>(pController))
      vecItems = pChest->pendingItems();
    else if (auto pScript = std::dynamic_pointer_cast<ScriptController>(pController))
      vecItems = pScript->pendingItems();
    for (const BlueprintItem& item : vecItems)
      if (item.uQuantity != 0 && item.uuid != UidNil) mapItems[item.uuid] += item.uQuantity;
  }
  return mapItems;
}

Payment spendAll(const Container& container, const std::map<Uuid, int64_t>& mapItems) {
  ContainerManager2* pContainers = g_rigworkContainerManager2;
  if (!pContainers) return Payment::NotStarted;
  ContainerTransactionScope transaction(*pContainers);
  if (!transaction.isOpen()) return Payment::NotStarted;
  for (const auto& [uuid, iCount] : mapItems)
    pContainers->spend(container.getId(), uuid, iCount, true);
  // The results of the single spends are not looked at; one failure among them shows here and
  // leaves the transaction uncommitted.
  if (pContainers->hasFailed()) return Payment::Short;
  return transaction.commit() ? Payment::Paid : Payment::Short;
}

} // namespace LiftCommon
