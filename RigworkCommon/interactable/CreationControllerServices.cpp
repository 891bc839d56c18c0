#include "interactable/CreationControllerServices.h"

#include "body/Joint.h"
#include "body/RigidBody.h"
#include "creation/ChildShape.h"
#include "creation/CreationHooks.h"
#include "interactable/ControllerBase.h"
#include "interactable/PartControllers.h"

void registerCreationControllerServices() {
  CreationControllerHooks hooks;
  hooks.fnUpdateTick = [](ControllerBase& controller, uint32_t uTickCount) {
    controller.updateTick(uTickCount);
  };
  hooks.fnRelease = [](ControllerBase& controller, uint16_t uWorldId) {
    controller.onDestroy();
    controller.releaseInteraction();
    controller.detachForRemoval(uWorldId);
  };
  hooks.fnUnload = [](ControllerBase& controller) { controller.releaseInteraction(); };
  hooks.fnCheckCreationChanged = [](ControllerBase& controller) { controller.checkCreationChanged(); };
  hooks.fnGetBody = [](const ControllerBase& controller) { return controller.getBody(); };
  hooks.fnHostInfo = [](const ControllerBase& controller) {
    ControllerHostInfo info;
    info.iHostKind = controller.m_uHostType;
    if (controller.m_uHostType == ControllerHost::ChildShape) {
      if (const std::shared_ptr<ChildShape>& pShape = controller.getHostShape()) {
        info.bHostPresent = true;
        info.iHostRevision = pShape->getRevision();
      }
    } else if (controller.m_uHostType == ControllerHost::Joint) {
      if (std::shared_ptr<Joint> pJoint = controller.getHostJoint()) {
        info.bHostPresent = true;
        info.iHostRevision = pJoint->getRevision();
      }
    }
    return info;
  };
  hooks.fnControllerType = [](const ControllerBase& controller) { return controller.getControllerType(); };
  hooks.fnPrePhysicsTick = [](ControllerBase& controller) { controller.prePhysicsTick(); };
  hooks.fnPlacedOnLift = [](ControllerBase& controller) { controller.onPlacedOnLift(); };
  hooks.fnFrameUpdate = [](ControllerBase& controller, uint32_t uTickCount) {
    controller.frameUpdate(uTickCount);
  };
  hooks.fnRegistered = [](ControllerBase& controller) {
    if (auto* pChest = dynamic_cast<ChestController*>(&controller))
      pChest->setupAtRegistration();
    else if (auto* pThruster = dynamic_cast<SurvivalThrusterController*>(&controller))
      pThruster->createFuelContainer();
  };
  // The world script callbacks keep the program's own hook when one was set.
  hooks.fnWorldScriptCallback = getCreationControllerHooks().fnWorldScriptCallback;
  setCreationControllerHooks(hooks);
}
