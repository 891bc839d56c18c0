#pragma once
// An editor window with named pages: each page is a widget in the window's "TabContainer", at
// most one is shown (the current one; none at first), and the window's menu bar lists the pages
// in the order they were first added, the current one disabled, so that the user switches
// between them. A click on another page's entry makes it current and asks the host for a GUI
// refresh (its refresh flag, when it gave one, else at once), whose refresh shows the page and
// rebuilds the bar. Closing the window runs onClose and hides it; the pages stay. Main thread.
#include "MyGuiCommon/EditorMenu.h"

#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

class EditorWindow;
namespace MyGUI {
class Widget;
}

class TabWindow {
public:
  // pRefreshRequest: the host's GUI refresh flag, set when the user picks a page (the host then
  // calls updateTabVisibility and rebuildMenu); null to apply the pick at once.
  explicit TabWindow(EditorWindow* pWindow, bool* pRefreshRequest = nullptr);
  ~TabWindow();
  TabWindow(const TabWindow&) = delete;
  TabWindow& operator=(const TabWindow&) = delete;

  // Moves the page into the container, stretched inside a 10-pixel margin; a page already under
  // that name is destroyed and replaced (keeping its place in the menu).
  void addTab(const std::string& sName, MyGUI::Widget* pPage);
  // Showing refreshes the pages and the bar first, and widens the window (up to its parent's
  // width) where the bar's entries would run past it.
  void setVisible(bool bVisible);
  void updateTabVisibility();
  // Hands the bar its entries; the bar rebuilds only when they changed.
  void rebuildMenu();
  void setCurrentTab(const std::string& sName) { mCurrentTab = sName; }
  const std::string& getCurrentTab() const { return mCurrentTab; }
  MyGUI::Widget* getTab(const std::string& sName) const;
  MyGUI::Widget* getContainer() const { return mContainer; }
  EditorWindow* getWindow() const { return mWindow; }

  std::function<void()> onClose;

private:
  void onCloseRequested(EditorWindow* pWindow);
  void pick(const std::string& sName);
  void fitToMenu();

  EditorWindow* mWindow;
  MyGUI::Widget* mContainer = nullptr;
  bool* mRefreshRequest;
  std::unordered_map<std::string, MyGUI::Widget*> mTabs;
  // The names in the order they were first added: the menu's order.
  std::vector<std::string> mOrder;
  std::string mCurrentTab;
};
