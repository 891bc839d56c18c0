#pragma once
// The base of every front-end sub-menu (the game mode chooser and the survival, creative,
// challenge and custom game menus): a full-screen panel on the "Back" layer with the shared back
// button, the Cancel key going back, and the content left to build, clear and back. Also the two
// small widget helpers the sub-menus share: an edit box with a placeholder text and the four texts
// that describe a saved game. Main thread only.
#include "gui/GuiBase.h"

#include <ctime>
#include <functional>
#include <memory>
#include <string>

class CompoundButton;
class MenuState;
struct GameInfo;
namespace MyGUI {
class Widget;
class EditBox;
class TextBox;
} // namespace MyGUI

class MainMenuSubMenu : public GuiBase {
public:
  explicit MainMenuSubMenu(MenuState* pMenuState);
  ~MainMenuSubMenu() override;

  void initialize() override;
  void shutdown() override;
  bool open() override;
  bool close() override;
  bool onKeyEvent(const InputEvent& event) override;

  virtual void build() = 0;
  virtual void clear() = 0;
  // Back to the main panel by default.
  virtual void back();

  MenuState* getMenuState() const { return m_pMenuState; }

protected:
  void onBackClicked(MyGUI::Widget* pSender);

  bool m_bOpenFlag = false;
  MenuState* m_pMenuState;
  std::shared_ptr<CompoundButton> m_pBackButton;
};

// An edit box ("EditText") with a placeholder text ("DefaultText") shown while it is empty and
// unfocused.
class FancyEditBox {
public:
  void bind(MyGUI::Widget* pParent);
  void setText(const std::string& sText);
  std::string getText() const;
  void clear();
  void unbind();
  MyGUI::EditBox* getEditBox() const { return m_pEdit; }
  std::function<void(FancyEditBox&)> onChanged;

private:
  void onKeySetFocus(MyGUI::Widget* pSender, MyGUI::Widget* pOld);
  void onKeyLostFocus(MyGUI::Widget* pSender, MyGUI::Widget* pNew);
  void onTextChanged(MyGUI::EditBox* pSender);

  MyGUI::TextBox* m_pPlaceholder = nullptr;
  MyGUI::EditBox* m_pEdit = nullptr;
};

// The name, play time, time and date of one saved game.
class SaveInfoPanel {
public:
  void bind(MyGUI::Widget* pPanel);
  void setVisible(bool bVisible);
  // localTime: the last write broken down, month 1-12 and the full year.
  void fill(const std::string& sName, const std::tm& localTime, const GameInfo& info);
  void unbind();
  static std::string formatPlayTime(uint32_t uGameTick);
  static std::string twoDigits(int iValue);

private:
  MyGUI::TextBox* m_pName = nullptr;
  MyGUI::TextBox* m_pPlayTime = nullptr;
  MyGUI::TextBox* m_pTime = nullptr;
  MyGUI::TextBox* m_pDate = nullptr;
};
