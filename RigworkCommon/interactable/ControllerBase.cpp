#include "interactable/ControllerBase.h"

#include "body/Joint.h"
#include "body/RigidBody.h"
#include "creation/ChildShape.h"
#include "creation/CreationManager.h"

std::shared_ptr<RigidBody> ControllerBase::getBody() const {
  if (m_pHostShape) return m_pHostShape->getBody();
  if (m_uHostType == ControllerHost::Joint && g_rigworkCreationManager) {
    std::shared_ptr<Joint> pJoint = g_rigworkCreationManager->getJoint(m_uHostId);
    return pJoint ? pJoint->getBodyA() : nullptr;
  }
  return nullptr;
}
