#include "interactable/ControllerBase.h"

#include "body/Joint.h"
#include "body/RigidBody.h"
#include "core/Assert.h"
#include "core/Log.h"
#include "core/net/SharedCore.h"
#include "creation/ChildShape.h"
#include "creation/CreationManager.h"
#include "gameplay/ContainerManager2.h"
#include "gameplay/GameScript.h"
#include "network/UniqueIdProvider.h"

std::shared_ptr<RigidBody> ControllerBase::getBody() const {
  if (m_pHostShape) return m_pHostShape->getBody();
  if (m_uHostType == ControllerHost::Joint && g_rigworkCreationManager) {
    std::shared_ptr<Joint> pJoint = g_rigworkCreationManager->getJoint(m_uHostId);
    return pJoint ? pJoint->getBodyA() : nullptr;
  }
  return nullptr;
}

bool ControllerBase::canInteract() const {
  if (m_pHostShape) return (m_pHostShape->getRestrictionFlags() & ShapeRestriction::Use) == 0;
  if (m_uHostType != ControllerHost::Joint) return false;
  std::shared_ptr<RigidBody> pBody = getBody();
  if (!pBody) return false;
  GameScript* pGameScript = SharedCore::getGameScript();
  const bool bRestrictions = pGameScript && pGameScript->m_gameClass.bEnableRestrictions != 0;
  return !(bRestrictions && (pBody->m_uRestrictions & ShapeRestriction::Use));
}

namespace {
constexpr uint32_t kContainerIdKind = 6;
} // namespace

bool ControllerBase::inheritCarryContainer(int32_t iCarriedContainerId) {
  ContainerManager2* pContainers = g_rigworkContainerManager2;
  const Container* pCarried = pContainers ? pContainers->getContainer(iCarriedContainerId) : nullptr;
  if (!pCarried) return false;
  const uint16_t uCarriedSize = pCarried->getSize();
  const int32_t iOwnId = getContainerId();
  Container* pOwn = iOwnId >= 0 ? pContainers->getContainer(iOwnId) : nullptr;
  if (!pOwn && uCarriedSize > 1 && g_rigworkUniqueIdProvider) {
    const int32_t iNewId = g_rigworkUniqueIdProvider->getNextId(kContainerIdKind);
    if (Container* pNew =
            pContainers->createContainer(iNewId, uint16_t(uCarriedSize - 1), pCarried->getStackSize())) {
      if (addContainer(iNewId)) {
        pNew->m_bChanged = true;
        setChanged();
        pOwn = pNew;
      } else {
        pContainers->removeContainer(iNewId);
      }
    }
  }
  if (!pOwn) {
    RW_LOG_ERROR("Failed to find a container to move carry items into");
    return false;
  }
  if (pOwn->getSize() != uCarriedSize - 1)
    RW_ASSERT_TEXT("pControllerContainer->getSize() == pInheritedContainer->getSize() - 1");
  ContainerTransactionScope transaction(*pContainers);
  if (!transaction.isOpen()) {
    RW_LOG_ERROR("Failed to transfer items from carry container to script container");
    return false;
  }
  for (uint16_t u = 1; u < uCarriedSize; ++u) {
    const ContainerSlot slot = pContainers->getPendingContainer(iCarriedContainerId)->getSlot(u);
    if (slot.isEmpty()) continue;
    // A move keeps the item whole, tool instances included; a slot that is not there, holds
    // something else or has too small stacks fails the whole transfer.
    pContainers->move(iCarriedContainerId, pOwn->getId(), u, uint16_t(u - 1), slot.uQuantity, true);
  }
  if (!transaction.commit()) {
    RW_LOG_ERROR("Failed to transfer items from carry container to script container");
    return false;
  }
  if (!pContainers->getContainer(iCarriedContainerId)->isEmpty())
    RW_ASSERT_TEXT("pInheritedContainer->isEmpty()");
  return true;
}
