#pragma once
// A collapsed line that shows the selected option and opens an overlapping panel with a scrolling
// list of the options ("$GAME_DATA/Gui/Layouts/Options/DropDown_Options_*.layout"). The first
// option added becomes the selection. Main thread only; it attaches to a host widget of a loaded
// layout and owns only the panel it makes.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <MyGUI_Any.h>
#include <MyGUI_KeyCode.h>

class CompoundButton;
class RadioButtonSet;
class VerticalStackBox;
namespace MyGUI {
class Widget;
class Button;
} // namespace MyGUI

class DropDown {
public:
  using OnSelect = std::function<void(const std::string&)>;

  // Panel size in 720-line units.
  DropDown(MyGUI::Widget* pHost, int32_t iPanelWidth, int32_t iPanelHeight, size_t uMaxVisibleItems,
           OnSelect onSelect);
  ~DropDown();
  DropDown(const DropDown&) = delete;
  DropDown& operator=(const DropDown&) = delete;

  // The new row's item widget (the loaded item layout's root).
  MyGUI::Widget* addItem(const std::string& sText, const MyGUI::Any& data);
  // Selects the item whose shown text equals the text after tag replacement (the first item when
  // none does) and scrolls it into the middle of the list.
  void setSelectedItem(const std::string& sText);
  void expand();
  void collapse();
  bool isExpanded() const;
  // The data of the selected item, or null.
  const MyGUI::Any* getSelectedData() const;
  std::string getSelectedText() const;
  size_t getItemCount() const { return m_vecItems.size(); }
  MyGUI::Widget* getItem(size_t u) const { return u < m_vecItems.size() ? m_vecItems[u] : nullptr; }
  MyGUI::Widget* getPanel() const { return m_pPanel; }
  MyGUI::Widget* getHost() const { return m_pHost; }

private:
  void onItemSelected(MyGUI::Button* pItem);
  void onExpandClicked(MyGUI::Widget* pSender);
  void onCollapseClicked(MyGUI::Widget* pSender);
  void onLostKeyFocus(MyGUI::Widget* pSender, MyGUI::Widget* pNew);
  void onKeyPressed(MyGUI::Widget* pSender, MyGUI::KeyCode key, unsigned int uChar);
  void onHostWheel(MyGUI::Widget* pSender, int iDelta);
  void onItemWheel(MyGUI::Widget* pSender, int iDelta);
  void settle();

  MyGUI::Widget* m_pHost;
  MyGUI::Widget* m_pPanel = nullptr;
  MyGUI::Widget* m_pPanelButton = nullptr;
  size_t m_uMaxVisibleItems;
  std::unique_ptr<VerticalStackBox> m_pList;
  int32_t m_iListWidth = 0;
  int32_t m_iListHeight = 0;
  std::shared_ptr<RadioButtonSet> m_pButtonGroup;
  std::vector<std::shared_ptr<CompoundButton>> m_vecItemButtons;
  std::vector<MyGUI::Widget*> m_vecItems;
  std::map<MyGUI::Widget*, MyGUI::Any> m_mapItemData;
  MyGUI::Widget* m_pSelected = nullptr;
  OnSelect m_onSelect;
};
