/*
 * Loads the card layout and the custom game button into the main panel and turns each click into a
 * showSubMenu() call on the root gui. One handler serves the three cards and tells them apart by
 * comparing the sender with each card's click area. Widgets missing from the layout are skipped,
 * which leaves the rest working. clear() lets go of the cards and the button that build() bound.
 */
#include "Boltvale/menus/ChooseGameModeMenu.h"

#include "Boltvale/menus/ChallengeModeMenu.h"
#include "Boltvale/menus/CreativeModeMenu.h"
#include "Boltvale/menus/CustomGameModeMenu.h"
#include "Boltvale/menus/MainMenuRootGui.h"
#include "Boltvale/menus/MenuState.h"
#include "Boltvale/menus/SurvivalModeMenu.h"
#include "gui/CompoundButton.h"
#include "gui/GuiHelpersCommon.h"
#include "gui/GuiSystemManager.h"

#include <MyGUI.h>

ChooseGameModeMenu::ChooseGameModeMenu(MenuState* pMenuState) : MainMenuSubMenu(pMenuState) {}

ChooseGameModeMenu::~ChooseGameModeMenu() = default;

void ChooseGameModeMenu::build() {
  if (g_rigworkGuiSystemManager == nullptr) return;
  g_rigworkGuiSystemManager->loadLayout("$GAME_DATA/Gui/Layouts/GameModeMenu/ChooseGameMode.layout",
                                        m_pMainPanel);
  // The order is fixed: a name's place here is its index in m_arrCards, which onCardClicked() maps
  // to a menu.
  const char* const arrNames[] = {"Challenge", "Survival", "Creative"};
  for (size_t u = 0; u < 3; ++u) {
    MyGUI::Widget* pCard = GuiHelpersCommon::findWidget(m_pMainPanel, arrNames[u]);
    if (pCard == nullptr) continue;
    m_arrCards[u].bind(pCard);
    if (MyGUI::Widget* pClick = m_arrCards[u].getClickArea())
      pClick->eventMouseButtonClick += MyGUI::newDelegate(this, &ChooseGameModeMenu::onCardClicked);
  }
  // This layout goes into the same panel, so it must be loaded before its button can be found
  // there.
  g_rigworkGuiSystemManager->loadLayout("$GAME_DATA/Gui/Layouts/Common/MenuCustomGameButton.layout",
                                        m_pMainPanel);
  if (MyGUI::Widget* pCustom = GuiHelpersCommon::findWidget(m_pMainPanel, "CustomGameButton")) {
    pCustom->eventMouseButtonClick += MyGUI::newDelegate(this, &ChooseGameModeMenu::onCustomGameClicked);
    m_pCustomGameButton = makeCompoundButton(__FILE__, __LINE__, pCustom);
  }
}

void ChooseGameModeMenu::clear() {
  for (CardButton& card : m_arrCards)
    card.unbind();
  m_pCustomGameButton.reset();
}

// A null sender is turned away first, since it would match a card whose click area is null.
void ChooseGameModeMenu::onCardClicked(MyGUI::Widget* pSender) {
  MainMenuRootGui* pRoot = m_pMenuState != nullptr ? m_pMenuState->getRootGui() : nullptr;
  if (pRoot == nullptr || pSender == nullptr) return;
  if (pSender == m_arrCards[0].getClickArea())
    pRoot->showSubMenu(pRoot->getChallengeMenu());
  else if (pSender == m_arrCards[1].getClickArea())
    pRoot->showSubMenu(pRoot->getSurvivalMenu());
  else if (pSender == m_arrCards[2].getClickArea())
    pRoot->showSubMenu(pRoot->getCreativeMenu());
}

void ChooseGameModeMenu::onCustomGameClicked(MyGUI::Widget* /*pSender*/) {
  if (MainMenuRootGui* pRoot = m_pMenuState != nullptr ? m_pMenuState->getRootGui() : nullptr)
    pRoot->showSubMenu(pRoot->getCustomGameMenu());
}
