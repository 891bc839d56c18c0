#pragma once
// Makes a widget and its children behave as one button: the base widget's focus, press, release
// and click reach its "Button" children, and the others take the base button's text colour (unless
// their user string "Cmpnd_InheritColor" is "false"). The base widget's user data points to it.
// Main thread only.
#include <memory>

#include <MyGUI_MouseButton.h>

namespace MyGUI {
class Widget;
class Button;
} // namespace MyGUI

class CompoundButton {
public:
  explicit CompoundButton(MyGUI::Widget* pBaseWidget);
  ~CompoundButton();
  CompoundButton(const CompoundButton&) = delete;
  CompoundButton& operator=(const CompoundButton&) = delete;

  // Children take the base button's colour and selected state.
  void syncChildren();
  MyGUI::Widget* getBaseWidget() const { return m_pBaseWidget; }

private:
  void onSetFocus(MyGUI::Widget* pSender, MyGUI::Widget* pOld);
  void onLostFocus(MyGUI::Widget* pSender, MyGUI::Widget* pNew);
  void onPressed(MyGUI::Widget* pSender, int iLeft, int iTop, MyGUI::MouseButton button);
  void onReleased(MyGUI::Widget* pSender, int iLeft, int iTop, MyGUI::MouseButton button);
  void onClick(MyGUI::Widget* pSender);

  MyGUI::Widget* m_pBaseWidget;
  MyGUI::Button* m_pBaseButton;
};

// The checked allocation of a compound button; null (after the allocation failure line) when
// memory runs out.
std::shared_ptr<CompoundButton> makeCompoundButton(const char* szFile, int iLine, MyGUI::Widget* pWidget);
