#pragma once
// A group of buttons of which at most one is selected: a click selects the clicked one and clears
// the others, and the selection callback runs when the selection changed. refresh settles a group
// whose states were set from outside: the first selected button stays, the others are cleared, and
// with none selected the first one's click is raised. Main thread only.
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
  ~RadioButtonSet();
  RadioButtonSet(const RadioButtonSet&) = delete;
  RadioButtonSet& operator=(const RadioButtonSet&) = delete;

  void addButton(MyGUI::Button* pButton);
  void setCallback(Callback onSelected) { m_onSelected = std::move(onSelected); }
  // Selects one (null clears all) and runs the callback when it changed.
  void select(MyGUI::Button* pButton);
  void refresh();
  MyGUI::Button* getSelected() const { return m_pSelected; }
  const std::vector<MyGUI::Button*>& getButtons() const { return m_vecButtons; }
  void clear();

private:
  void onClick(MyGUI::Widget* pSender);

  std::vector<MyGUI::Button*> m_vecButtons;
  Callback m_onSelected;
  MyGUI::Button* m_pSelected = nullptr;
};

std::shared_ptr<RadioButtonSet> makeRadioButtonSet(const char* szFile, int iLine,
                                                   std::vector<MyGUI::Button*> vecButtons);
