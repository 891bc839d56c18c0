#pragma once
// What the survival piston and suspension share about their upgrade levels: they differ only in
// their level tables and their windows.
#include "body/Joint.h"
#include "body/RigidBody.h"
#include "core/Assert.h"
#include "core/io/BitStream.h"
#include "interactable/PartControllers.h"

#include <memory>

namespace survivaljoint {

// The new level's row, its window and "Part - Upgrade" on the part; a part in no level table is
// reported at the caller's line.
template <class Controller>
void takeUpgrade(Controller& controller, const Uuid& part, const char* szFile, int iLine) {
  if (!controller.setupUpgradable(part)) UTILS::reportAssert("bSuccess", szFile, iLine);
  controller.updateUpgradeGui();
  std::shared_ptr<Joint> pJoint = controller.getHostJoint();
  std::shared_ptr<RigidBody> pBody = pJoint ? pJoint->getBodyA() : nullptr;
  if (pBody) playUpgradeEffect(controller, pBody->getWorldId());
}

// A part made from a record may lack its row: it comes from its joint's part when first needed.
template <class Controller> bool ensureUpgradeLevel(Controller& controller) {
  if (!controller.m_pUpgradeLevel)
    if (std::shared_ptr<Joint> pJoint = controller.getHostJoint())
      controller.setupUpgradable(pJoint->getUuid());
  return controller.m_pUpgradeLevel != nullptr;
}

// Host, the settings' closing upgrade bit: the sender pays and the joint becomes the next level's
// part, whose row the part then takes.
template <class Controller>
void readUpgradeBit(Controller& controller, BitStream& stream, uint64_t uSender, const char* szFile,
                    int iLine) {
  bool bUpgrade = false;
  stream.ReadBit(bUpgrade);
  if (bUpgrade && ensureUpgradeLevel(controller) && upgradeSurvivalPart(controller, uSender))
    if (std::shared_ptr<Joint> pJoint = controller.getHostJoint())
      takeUpgrade(controller, pJoint->getUuid(), szFile, iLine);
}

// A client follows the host's upgrade once the joint shows the next level's part.
template <class Controller> void followUpgrade(Controller& controller, const char* szFile, int iLine) {
  if (!controller.m_pUpgradeLevel) {
    ensureUpgradeLevel(controller);
    return;
  }
  std::shared_ptr<Joint> pJoint = controller.getHostJoint();
  const Uuid next = controller.m_pUpgradeLevel->next;
  if (pJoint && !next.isNil() && pJoint->getUuid() == next) takeUpgrade(controller, next, szFile, iLine);
}

} // namespace survivaljoint
