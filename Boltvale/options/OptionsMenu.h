#pragma once
// The options window: tab buttons over one page each (gameplay while hosting a game, controls,
// audio, display, graphics), "Back" and "Default". It routes its life cycle, keys and tab switches
// to the current page; closing writes the changed settings to settings.json. Opened from the main
// menu and from the pause menu; closing opens the owner window again. Main thread only.
#include "gui/GuiBase.h"

#include <map>
#include <memory>
#include <string>

class CompoundButton;
class OptionsSubMenuBase;
class RadioButtonSet;
namespace MyGUI {
class Widget;
class Button;
} // namespace MyGUI

class OptionsMenu : public GuiBase {
public:
  OptionsMenu(GuiBase* pOwner, bool bWithGameplay);
  ~OptionsMenu() override;

  void initialize() override;
  void shutdown() override;
  bool open() override;
  bool close() override;
  void tick(float fDt) override;
  bool onKeyEvent(const InputEvent& event) override;
  bool onKeyReleased(const InputEvent& event) override;
  bool hidesHudHotbar() const override { return true; }
  bool hidesOverlappedGuis() const override { return true; }

  // Makes the page of that tab current (nothing when it already is).
  void selectTab(const std::string& sName);
  const std::string& getCurrentTab() const { return m_sCurrentTab; }
  OptionsSubMenuBase* getPage(const std::string& sName) const;
  OptionsSubMenuBase* getCurrentPage() const { return m_pCurrentPage.get(); }
  const std::map<std::string, std::shared_ptr<OptionsSubMenuBase>>& getPages() const { return m_mapPages; }
  // Closes and opens the owner, as Back does.
  void back();

private:
  void onBackClicked(MyGUI::Widget* pSender);
  void onTabClicked(MyGUI::Widget* pSender);
  void onDefaultClicked(MyGUI::Widget* pSender);

  GuiBase* m_pOwner;
  bool m_bVisibleAtStart = false;
  bool m_bWithGameplay;
  std::shared_ptr<CompoundButton> m_pBackButton;
  std::shared_ptr<RadioButtonSet> m_pTabs;
  std::shared_ptr<OptionsSubMenuBase> m_pCurrentPage;
  std::string m_sCurrentTab;
  std::map<std::string, std::shared_ptr<OptionsSubMenuBase>> m_mapPages;
};
