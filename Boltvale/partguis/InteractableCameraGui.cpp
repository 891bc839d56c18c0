/*
 * Builds the picture a seated camera player looks through: a root widget as large as the view, the
 * layout loaded into it, the icon scaled by the view's height and pushed into the corner, and the
 * whole left hidden for a later open.
 */
#include "Boltvale/partguis/InteractableCameraGui.h"

#include "core/Log.h"
#include "gui/GuiSystemManager.h"

#include <MyGUI.h>

namespace {
constexpr const char* kLayout = "$CHALLENGE_DATA/Gui/Layouts/Interactable_Camera.layout";
} // namespace

MyGUI::IntSize InteractableCameraGui::iconSize(int32_t iViewHeight) {
  // The conversions cut the fraction off: a height of 720 gives 33.3 and 28.7, so 33 x 28.
  return {int32_t(float(iViewHeight) * 0.046296295f), int32_t(float(iViewHeight) * 0.039814815f)};
}

void InteractableCameraGui::initialize() {
  if (m_pMainPanel != nullptr || g_rigworkGuiSystemManager == nullptr ||
      MyGUI::Gui::getInstancePtr() == nullptr)
    return;
  const MyGUI::IntSize view = MyGUI::RenderManager::getInstance().getViewSize();
  // Under every other window: the overlay stands for the camera's own frame.
  m_pMainPanel = MyGUI::Gui::getInstance().createWidget<MyGUI::Widget>(
      "", MyGUI::IntCoord(0, 0, view.width, view.height), MyGUI::Align::Bottom | MyGUI::Align::HCenter,
      "Wallpaper", "CameraGui");
  m_pMainPanel->setNeedMouseFocus(false);
  m_pMainPanel->setNeedKeyFocus(false);
  if (g_rigworkGuiSystemManager->loadLayout(kLayout, m_pMainPanel).empty())
    RW_LOG_ERROR("The camera overlay's layout ", kLayout, " gave no widget");
  if (MyGUI::Widget* pIcon = m_pMainPanel->findWidget("Icon")) {
    pIcon->setSize(iconSize(int32_t(g_rigworkGuiSystemManager->getViewHeight())));
    const MyGUI::Widget* pParent = pIcon->getParent();
    // The size must be set before this: a 50 x 43 icon in a 1920 x 1080 parent goes to 1855, 1022.
    pIcon->setPosition(pParent->getWidth() - pIcon->getWidth() - kIconMargin,
                       pParent->getHeight() - pIcon->getHeight() - kIconMargin);
  }
  m_pMainPanel->setVisible(false);
}
