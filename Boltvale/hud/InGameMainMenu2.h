#pragma once
// The pause menu the player opens in play with the Cancel action (the in-game GUI manager opens it
// when no exclusive window is open): Resume and Exit for everyone; a hosted challenge adds Reset
// and Restart, the hosted challenge builder also Save, Save and Test and Stop Test, which hand the
// request to the game script through its server callbacks. Its panel is chosen when it is built:
// the challenge panels only on the host, a joined player always gets the normal one.
// Its widgets come from "InGameMenu/InGameMenu.layout" in a dim panel over the view on the
// "MainMenu" layer; Options hides the menu and shows the in-game options window, whose Back shows
// the menu again. Without a GUI only the state is kept. There is no friend invitation (no friends
// overlay on this platform). Main thread only.
#include "gui/GuiBase.h"

#include <memory>

#include <cstdint>

class OptionsMenu;
namespace MyGUI {
class Widget;
} // namespace MyGUI

class InGameMainMenu2 : public GuiBase {
public:
  enum class Panel { Normal, Challenge, ChallengeBuilder };
  // A button of the chosen panel: whether it may be clicked and whether it shows.
  struct Button {
    bool bPresent = false;
    bool bEnabled = true;
    bool bVisible = true;
  };

  InGameMainMenu2();
  ~InGameMainMenu2() override;
  InGameMainMenu2(const InGameMainMenu2&) = delete;
  InGameMainMenu2& operator=(const InGameMainMenu2&) = delete;

  // The game's mode, set before the menu is built.
  void setGameMode(uint32_t uGameMode);
  // The panel of the game's mode: the challenge panels for a host in a challenge (5) or the
  // challenge builder (6); the buttons of that panel are present from then on.
  void initialize() override;
  void shutdown() override;
  // In the hosted builder the buttons follow the test flag: Reset and Restart only while a level
  // is tested, Save and Save and Test only while not, Stop Test only while testing.
  bool open() override;
  bool close() override;
  // Open, or showing its options window.
  bool isActive() const override;
  bool isOpen() const { return m_bOpen; }
  // The options window's tick, then the exit after a save waits for its deadline (the game tick 4
  // ticks after the save request).
  void tick(float fDt) override;
  // While the options window shows, keys are its; otherwise Cancel closes the menu. Every key is
  // the menu's.
  bool onKeyEvent(const InputEvent& event) override;
  bool onKeyReleased(const InputEvent& event) override;
  bool hidesHudHotbar() const override;
  bool hidesOverlappedGuis() const override;
  // The in-game options window (made by the first initialize).
  OptionsMenu* getOptionsMenu() const { return m_pOptionsMenu.get(); }

  Panel getPanel() const { return m_ePanel; }
  const Button& getResetButton() const { return m_reset; }
  const Button& getRestartButton() const { return m_restart; }
  const Button& getSaveButton() const { return m_save; }
  const Button& getSaveAndTestButton() const { return m_saveAndTest; }
  const Button& getStopTestButton() const { return m_stopTest; }

  void onResumeClicked();
  void onOptionsClicked();
  void onExitClicked();
  void onResetClicked();
  void onRestartClicked();
  void onSaveClicked();
  void onSaveAndTestClicked();
  void onStopTestClicked();
  // Opens the platform overlay's friends page.
  void onInviteFriendClicked();
  // The answers of the pop-ups: Yes on the restart question; Yes on the save question of the
  // builder's exit; Yes on the exit question (and No on the builder's).
  void restartChallenge();
  void saveAndExit();
  void exitToMenu();

  static constexpr uint32_t kNoDeadline = 0xFFFFFFFFu;
  uint32_t getExitDeadline() const { return m_uExitDeadline; }

private:
  // The game script's server callback, queued without arguments when this game hosts, has a game
  // script and its class has the callback.
  static void queueServerCallback(const char* szName);
  void buildWidgets();
  void showPanel(bool bShown);
  // The buttons' clicks.
  void onButton(MyGUI::Widget* pSender);
  void applyButton(const Button& button, MyGUI::Widget* pWidget);

  uint32_t m_uGameMode = 0;
  bool m_bOpen = false;
  bool m_bBuilt = false;
  Panel m_ePanel = Panel::Normal;
  uint32_t m_uExitDeadline = kNoDeadline;
  Button m_reset, m_restart, m_save, m_saveAndTest, m_stopTest;
  std::unique_ptr<OptionsMenu> m_pOptionsMenu;
  MyGUI::Widget* m_pResetWidget = nullptr;
  MyGUI::Widget* m_pRestartWidget = nullptr;
  MyGUI::Widget* m_pSaveWidget = nullptr;
  MyGUI::Widget* m_pSaveAndTestWidget = nullptr;
  MyGUI::Widget* m_pStopTestWidget = nullptr;
};
