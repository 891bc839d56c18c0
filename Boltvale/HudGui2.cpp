/*
 * Shows the crosshair, the removal progress ring and the alert line from state that other calls
 * set. showAlert and tick maintain the alert's text and remaining time, while update copies them
 * and the removal progress into the widgets. The widgets exist only between initialize and
 * shutdown; outside that span their pointers are null and the setters change the state alone.
 */
#include "Boltvale/HudGui2.h"

#include "Boltvale/ClientTool.h"
#include "Boltvale/MyPlayer.h"
#include "gui/GuiHelpersCommon.h"
#include "gui/GuiSystemManager.h"

#include <MyGUI.h>

#include <algorithm>
#include <cmath>

void HudGui2::initialize() {
  if (m_pMainPanel != nullptr || g_rigworkGuiSystemManager == nullptr ||
      !g_rigworkGuiSystemManager->isCreated() || MyGUI::Gui::getInstancePtr() == nullptr)
    return;
  GuiSystemManager& gui = *g_rigworkGuiSystemManager;
  const int32_t iLeft = gui.getGuiOffsetX(), iTop = gui.getGuiOffsetY();
  m_pMainPanel = MyGUI::Gui::getInstance().createWidget<MyGUI::Widget>(
      "PanelEmpty", MyGUI::IntCoord(iLeft, iTop, gui.getGuiWidth(), gui.getGuiHeight()),
      MyGUI::Align::Left | MyGUI::Align::Top, "Back", "HUD");
  m_pMainPanel->setNeedKeyFocus(false);
  m_pMainPanel->setNeedMouseFocus(false);
  gui.loadLayout("$GAME_DATA/Gui/Layouts/Hud/Hud_MainHud.layout", m_pMainPanel);
  const MyGUI::IntSize view = MyGUI::RenderManager::getInstance().getViewSize();
  m_pMainPanel->setCoord(0, 0, view.width, view.height);
  // The root now covers the whole view: the pieces laid out on the GUI area move with it.
  m_pCrossHairWidget = GuiHelpersCommon::findWidget(m_pMainPanel, "CrossHair");
  m_pProgress = GuiHelpersCommon::findWidget(m_pMainPanel, "Progress");
  m_pAlertPanel = GuiHelpersCommon::findWidget(m_pMainPanel, "AlertPanel");
  m_pAlert = GuiHelpersCommon::findWidget<MyGUI::TextBox>(m_pMainPanel, "Alert");
  // With a GUI offset of (160, 0), a piece at left 600 goes to 760, which makes up for the root's
  // move from (160, 0) to the corner of the view.
  for (MyGUI::Widget* p : {m_pCrossHairWidget, m_pProgress, m_pAlertPanel})
    if (p != nullptr) p->setPosition(p->getLeft() + iLeft, p->getTop() + iTop);
  if (m_pCrossHairWidget != nullptr) {
    m_crossHair.load(m_pCrossHairWidget);
    // setCrosshairShown may have been called before the widget existed, so the stored choice is
    // applied here.
    m_pCrossHairWidget->setVisible(m_bCrosshairShown);
  }
  if (m_pProgress != nullptr) m_pProgress->setVisible(false);
  // The panel is hidden by its alpha, not its visibility, because update fades it through the
  // alpha alone.
  if (m_pAlertPanel != nullptr) m_pAlertPanel->setAlpha(0.0f);
}

void HudGui2::shutdown() {
  m_crossHair.release();
  m_pCrossHairWidget = m_pProgress = m_pAlertPanel = nullptr;
  m_pAlert = nullptr;
  GuiBase::shutdown();
}

void HudGui2::setCrosshairShown(bool bShown) {
  m_bCrosshairShown = bShown;
  if (m_pCrossHairWidget != nullptr) m_pCrossHairWidget->setVisible(bShown);
}

void HudGui2::showAlert(const std::string& sText, float fSeconds) {
  m_sAlertText = sText;
  // A new alert replaces the text and time of the running one. A negative time counts as 0, which
  // isAlertShown reports as not shown.
  m_fAlertTimeLeft = std::max(0.0f, fSeconds);
}

void HudGui2::tick(float fDt) {
  if (m_fAlertTimeLeft <= 0.0f) return;
  // The clamp lets the time land on exactly 0, which the equality test below relies on: 0.25 s
  // left and a step of 0.5 s give 0, not -0.25, and the text is cleared.
  m_fAlertTimeLeft = std::max(0.0f, m_fAlertTimeLeft - fDt);
  if (m_fAlertTimeLeft == 0.0f) m_sAlertText.clear();
}

void HudGui2::update(float fDt) {
  if (g_rigworkMyPlayer != nullptr) {
    // Without a tool the crosshair closes and shows fully.
    const std::shared_ptr<ClientTool>& pTool = g_rigworkMyPlayer->getEquippedTool();
    m_crossHair.m_fTargetAlpha = pTool ? pTool->getCrossHairAlpha() : 1.0f;
    m_crossHair.m_fTargetSpread = pTool ? pTool->getDispersionFraction() : 0.0f;
    // White: the interaction hints that would tint it are not built yet.
    m_crossHair.setColour(1.0f, 1.0f, 1.0f, 1.0f);
    m_crossHair.update(fDt);
  }
  // The ring's frame: 1 + floor(f * 359), the fraction unclamped.
  const float fProgress = m_fRemovalProgress;
  // A fraction of 0.5 gives -179.5, cut to -179, so the frame is "180"; 1.0 gives "360". Without
  // progress the name is empty.
  m_sProgressFrame =
      fProgress > 0.0f ? std::to_string(1 - int32_t(std::trunc(fProgress * -359.0f))) : std::string();
  if (m_pProgress != nullptr) {
    m_pProgress->setVisible(fProgress > 0.0f);
    // The ring starts at about a third of full opacity, so slight progress is already visible: 0.5
    // gives 0.675. The clamp holds fractions above 1 at full alpha.
    if (fProgress > 0.0f) m_pProgress->setAlpha(std::clamp(0.35f + 0.65f * fProgress, 0.0f, 1.0f));
  }
  // An alert stays opaque until its last second, then fades with the time left: 3 s gives 1, 0.25
  // s gives 0.25.
  if (m_pAlertPanel != nullptr) m_pAlertPanel->setAlpha(std::min(m_fAlertTimeLeft, 1.0f));
  if (m_pAlert != nullptr) m_pAlert->setCaptionWithReplacing(m_sAlertText);
}
