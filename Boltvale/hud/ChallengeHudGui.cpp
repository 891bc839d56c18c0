/*
 * Shows a strip at the top of the view whose visibility depends on two separate flags, open and
 * hidden. The open, close and hide calls store their flag first and touch the panel only if it
 * exists, so they can also be called before initialize has built it.
 */
#include "Boltvale/hud/ChallengeHudGui.h"

#include "gui/GuiHelpersCommon.h"
#include "gui/GuiSystemManager.h"

#include <MyGUI.h>

void ChallengeHUDGui::initialize() {
  if (m_pMainPanel != nullptr || g_rigworkGuiSystemManager == nullptr ||
      MyGUI::Gui::getInstancePtr() == nullptr)
    return;
  GuiSystemManager& gui = *g_rigworkGuiSystemManager;
  m_pMainPanel = MyGUI::Gui::getInstance().createWidget<MyGUI::Widget>(
      "PanelEmpty",
      MyGUI::IntCoord(gui.getGuiOffsetX(), gui.getGuiOffsetY(), gui.getGuiWidth(), gui.getGuiHeight()),
      MyGUI::Align::Left | MyGUI::Align::Top, "Back", "ChallengeHUD");
  m_pMainPanel->setNeedKeyFocus(false);
  m_pMainPanel->setNeedMouseFocus(false);
  gui.loadLayout(kLayout, m_pMainPanel);
  if (MyGUI::Widget* pPanel = GuiHelpersCommon::findWidget(m_pMainPanel, "MainPanel")) {
    pPanel->setVisible(true);
    // The strip is the panel: the root shrinks to it and sits at the top, centred.
    m_pMainPanel->setSize(pPanel->getSize());
    m_pMainPanel->setPosition((int(gui.getViewWidth()) - pPanel->getWidth()) / 2, 0);
  }
  if (MyGUI::Widget* pTime = GuiHelpersCommon::findWidget(m_pMainPanel, "Time"))
    pTime->setVisible(m_bTimeVisible);
  m_pMainPanel->setVisible(m_bOpen);
}

bool ChallengeHUDGui::open() {
  m_bOpen = true;
  if (m_pMainPanel != nullptr) m_pMainPanel->setVisible(!m_bHidden);
  return true;
}

bool ChallengeHUDGui::close() {
  m_bOpen = false;
  if (m_pMainPanel != nullptr) m_pMainPanel->setVisible(false);
  return true;
}

// Hiding does not close: an open strip that is hidden and then shown again reappears, while a
// closed one stays invisible whatever this flag says.
void ChallengeHUDGui::setHidden(bool bHidden) {
  m_bHidden = bHidden;
  if (m_pMainPanel != nullptr) m_pMainPanel->setVisible(m_bOpen && !m_bHidden);
}

void ChallengeHUDGui::setVisible(const std::string& sName, bool bVisible) {
  // The flag is stored before the base call, so a choice made with no panel built still reaches
  // "Time" in initialize.
  if (sName == "Time") m_bTimeVisible = bVisible;
  GuiBase::setVisible(sName, bVisible);
}
