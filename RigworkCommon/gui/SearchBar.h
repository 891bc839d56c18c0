#pragma once
// An edit box that hands its text, lower-cased, to a callback whenever it changes and shows a
// placeholder (its caption when attached) while empty. The owner filters its own items. Main
// thread only.
#include <functional>
#include <string>

#include <MyGUI_UString.h>

namespace MyGUI {
class EditBox;
class Widget;
} // namespace MyGUI

class SearchBar {
public:
  explicit SearchBar(std::function<void(const std::string&)> onTextChanged);
  void attach(MyGUI::EditBox* pEdit);
  // The caption (empty while it is the placeholder), lower-cased unless that is switched off.
  std::string getSearchText() const;
  bool m_bLowerCase = true;

private:
  void onEditTextChanged(MyGUI::EditBox* pSender);
  void onClick(MyGUI::Widget* pSender);
  void onLostFocus(MyGUI::Widget* pSender, MyGUI::Widget* pNew);

  MyGUI::EditBox* m_pEdit = nullptr;
  MyGUI::UString m_placeholder;
  std::function<void(const std::string&)> m_onTextChanged;
};
