#include "interactable/PartWindow.h"

#include "creation/CreationManager.h"
#include "gui/GuiInterface.h"
#include "interactable/ControllerBase.h"

std::shared_ptr<ControllerBase> PartWindow::lookUp(uint32_t uControllerId) {
  return g_rigworkCreationManager != nullptr ? g_rigworkCreationManager->getController(uControllerId)
                                             : nullptr;
}

GuiInterface* PartWindow::open(Opener opener, uint32_t uControllerId) {
  if (g_rigworkInGameGuiManagerInterface == nullptr) return nullptr;
  m_pInterface = (g_rigworkInGameGuiManagerInterface->*opener)([uControllerId] {
    if (g_rigworkCreationManager == nullptr) return;
    if (std::shared_ptr<ControllerBase> pController = g_rigworkCreationManager->getController(uControllerId))
      pController->m_partWindow.release();
  });
  return m_pInterface.get();
}
