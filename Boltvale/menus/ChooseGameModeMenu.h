#pragma once
// The first sub-menu behind "Play": three cards (Challenge, Survival, Creative) and the custom game
// button, each opening its mode menu. Back returns to the main panel.
#include "Boltvale/menus/CardButton.h"
#include "Boltvale/menus/MainMenuSubMenu.h"

class ChooseGameModeMenu : public MainMenuSubMenu {
public:
  explicit ChooseGameModeMenu(MenuState* pMenuState);
  ~ChooseGameModeMenu() override;
  void build() override;
  void clear() override;

  const CardButton& getCard(size_t u) const { return m_arrCards[u]; }

private:
  void onCardClicked(MyGUI::Widget* pSender);
  void onCustomGameClicked(MyGUI::Widget* pSender);

  CardButton m_arrCards[3]; // challenge, survival, creative
  std::shared_ptr<CompoundButton> m_pCustomGameButton;
};
