#pragma once
// A group of buttons of which at most one is selected: a click selects the clicked one and clears
// the others, and the selection callback runs when the selection changed. update settles a group
// whose states were set from outside: the first selected button stays, the others are cleared, and
// with none selected the first one's click is raised. A set without a callback changes its buttons
// all the same. Main thread only.
#include <functional>
#include <memory>
#include <vector>

namespace MyGUI {
class Button;
class Widget;
} // namespace MyGUI

class RadioButtonSet {
public:
  using Callback = std::function<void(MyGUI::Button*)>;

  explicit RadioButtonSet(std::vector<MyGUI::Button*> vecButtons = {}, Callback onSelected = nullptr);
  // Widgets of a layout: each must be a button; one that is not is logged and left out.
  RadioButtonSet(const std::vector<MyGUI::Widget*>& vecWidgets, Callback onSelected);
  ~RadioButtonSet();
  RadioButtonSet(const RadioButtonSet&) = delete;
  RadioButtonSet& operator=(const RadioButtonSet&) = delete;

  void addButton(MyGUI::Button* pButton);
  void setCallback(Callback onSelected) { m_onSelected = std::move(onSelected); }
  // Selects one (null clears all) and runs the callback when it changed.
  void select(MyGUI::Button* pButton);
  void update();
  MyGUI::Button* getSelected() const { return m_pSelected; }
  const std::vector<MyGUI::Button*>& getButtons() const { return m_vecButtons; }
  void clear();

private:
  void onButtonClick(MyGUI::Widget* pSender);

  std::vector<MyGUI::Button*> m_vecButtons;
  Callback m_onSelected;
  MyGUI::Button* m_pSelected = nullptr;
};

std::shared_ptr<RadioButtonSet> makeRadioButtonSet(const char* szFile, int iLine,
                                                   std::vector<MyGUI::Button*> vecButtons);
