/*
 * Builds the hidden win pop-up on a dimmed panel over the whole view, and formats a time in
 * seconds as text by splitting off its fraction.
 */
#include "Boltvale/hud/ChallengeGuis.h"

#include "gui/GuiSystemManager.h"

#include <MyGUI.h>

#include <cmath>
#include <cstdint>
#include <cstdio>

void ChallengeMessageGui::initialize() {
  if (m_pMainPanel != nullptr || g_rigworkGuiSystemManager == nullptr ||
      MyGUI::Gui::getInstancePtr() == nullptr)
    return;
  GuiSystemManager& gui = *g_rigworkGuiSystemManager;
  const int iViewWidth = int(gui.getViewWidth()), iViewHeight = int(gui.getViewHeight());
  m_pMainPanel = MyGUI::Gui::getInstance().createWidget<MyGUI::Widget>(
      "WhiteSkin",
      MyGUI::IntCoord(gui.getGuiOffsetX(), gui.getGuiOffsetY(), gui.getGuiWidth(), gui.getGuiHeight()),
      MyGUI::Align::Default, "Back");
  gui.loadLayout(kLayout, m_pMainPanel);
  if (MyGUI::Widget* pBack = m_pMainPanel->findWidget("BackPanel"))
    pBack->setPosition((iViewWidth - pBack->getWidth()) / 2, (iViewHeight - pBack->getHeight()) / 2);
  else
    logWidgetNotFound(__FILE__, __LINE__, "BackPanel");
  bindButtonsNamed("Next");
  bindButtonsNamed("Reset");
  // The root grows to the full view only now; "BackPanel" was centred in view coordinates, which
  // match the root's own once it starts at (0, 0).
  m_pMainPanel->setCoord(0, 0, iViewWidth, iViewHeight);
  m_pMainPanel->setColour(MyGUI::Colour(0.0f, 0.0f, 0.0f, 1.0f));
  m_pMainPanel->setAlpha(kBackdropAlpha);
  m_pMainPanel->setVisible(false);
}

std::string formatChallengeTime(double dSeconds) {
  double dWhole = 0.0;
  // modf splits 75.5 into 75 and 0.5, so the result is "01:15:500"; the cast below drops any part
  // of a millisecond.
  const double dFraction = std::modf(dSeconds, &dWhole);
  const int32_t iWhole = int32_t(dWhole);
  char szText[48];
  std::snprintf(szText, sizeof szText, "%02d:%02d:%03d", iWhole / 60, iWhole % 60,
                int32_t(dFraction * 1000.0));
  return szText;
}
