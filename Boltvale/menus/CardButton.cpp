/*
 * Swaps a card's two backgrounds as the mouse enters and leaves its click area, once bind has
 * looked the widgets up by name under the card. A missing background is skipped, but without a
 * click area no handler is attached and the card keeps its look.
 */
#include "Boltvale/menus/CardButton.h"

#include "gui/GuiHelpersCommon.h"

#include <MyGUI.h>

void CardButton::bind(MyGUI::Widget* pCard) {
  if (pCard == nullptr) return;
  m_pBackground = GuiHelpersCommon::findWidget(pCard, "ButtonBackground");
  m_pHover = GuiHelpersCommon::findWidget(pCard, "ButtonBackgroundHover");
  m_pClickArea = GuiHelpersCommon::findWidget(pCard, "ClickArea");
  // Hidden here because until the first focus event no other code touches it.
  if (m_pHover != nullptr) m_pHover->setVisible(false);
  if (m_pClickArea == nullptr) return;
  m_pClickArea->eventMouseSetFocus += MyGUI::newDelegate(this, &CardButton::onSetFocus);
  m_pClickArea->eventMouseLostFocus += MyGUI::newDelegate(this, &CardButton::onLostFocus);
}

void CardButton::unbind() {
  m_pBackground = m_pHover = m_pClickArea = nullptr;
  m_bHovered = false;
}

void CardButton::onSetFocus(MyGUI::Widget* /*pSender*/, MyGUI::Widget* /*pOld*/) {
  m_bHovered = true;
  if (m_pHover != nullptr) m_pHover->setVisible(true);
  if (m_pBackground != nullptr) m_pBackground->setVisible(false);
}

void CardButton::onLostFocus(MyGUI::Widget* /*pSender*/, MyGUI::Widget* /*pNew*/) {
  m_bHovered = false;
  if (m_pHover != nullptr) m_pHover->setVisible(false);
  if (m_pBackground != nullptr) m_pBackground->setVisible(true);
}
