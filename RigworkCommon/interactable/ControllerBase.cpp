#include "interactable/ControllerBase.h"

#include "body/Joint.h"
#include "body/RigidBody.h"
#include "creation/ChildShape.h"
#include "creation/CreationManager.h"
#include "gameplay/GameScript.h"
#include "network/SharedCore.h"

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
