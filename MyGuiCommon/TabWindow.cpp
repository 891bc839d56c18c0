/*
 * Keeps a set of named pages in an editor window and lets its menu bar switch between them. One
 * table maps names to pages, a list holds the menu order, and the current name decides which page
 * is visible and which entry is disabled. A click on an entry reaches pick, which either raises
 * the host's flag and leaves the update to the host, or changes the pages and the bar itself.
 */
#include "MyGuiCommon/TabWindow.h"

#include "MyGuiCommon/EditorWindow.h"

#include <MyGUI.h>

#include <algorithm>

TabWindow::TabWindow(EditorWindow* pWindow, bool* pRefreshRequest)
    : mWindow(pWindow), mRefreshRequest(pRefreshRequest) {
  // With a null window the object stays inert; the other methods test for it before they touch the
  // window.
  if (mWindow == nullptr) return;
  mWindow->mClosable = true;
  if (MyGUI::Widget* pClose = mWindow->getCloseButton()) pClose->setVisible(true);
  mWindow->eventCloseRequested += MyGUI::newDelegate(this, &TabWindow::onCloseRequested);
  mContainer = mWindow->findWidget("TabContainer");
  rebuildMenu();
}

TabWindow::~TabWindow() {
  // The window's event holds a pointer to this object, so the delegate has to go with it. A window
  // that was given must therefore still exist here.
  if (mWindow != nullptr)
    mWindow->eventCloseRequested -= MyGUI::newDelegate(this, &TabWindow::onCloseRequested);
}

void TabWindow::onCloseRequested(EditorWindow* /*pWindow*/) {
  // The handler runs first and so still finds the window visible.
  if (onClose) onClose();
  if (mWindow != nullptr) mWindow->setVisible(false);
}

void TabWindow::addTab(const std::string& sName, MyGUI::Widget* pPage) {
  if (pPage == nullptr || mWindow == nullptr) return;
  auto found = mTabs.find(sName);
  // Adding the same page again under its name must not destroy it, hence the comparison.
  if (found != mTabs.end() && found->second != pPage)
    MyGUI::WidgetManager::getInstance().destroyWidget(found->second);
  if (found == mTabs.end()) mOrder.push_back(sName);
  if (mContainer != nullptr) {
    pPage->attachToWidget(mContainer, MyGUI::WidgetStyle::Child, "");
    const MyGUI::IntSize size = mWindow->getSize();
    pPage->setCoord(10, 10, size.width - 20, size.height - 20);
    pPage->setAlign(MyGUI::Align::Stretch);
  }
  mTabs[sName] = pPage;
  updateTabVisibility();
  rebuildMenu();
}

MyGUI::Widget* TabWindow::getTab(const std::string& sName) const {
  auto found = mTabs.find(sName);
  return found != mTabs.end() ? found->second : nullptr;
}

void TabWindow::setVisible(bool bVisible) {
  if (bVisible) {
    updateTabVisibility();
    // The bar needs its entries before fitToMenu measures how far they reach.
    rebuildMenu();
    fitToMenu();
  }
  if (mWindow != nullptr) mWindow->setVisible(bVisible);
}

void TabWindow::fitToMenu() {
  EditorMenu* pBar = mWindow != nullptr ? mWindow->getMenuBar() : nullptr;
  if (pBar == nullptr) return;
  int iEntries = 0;
  // Entries ending at 520 in a bar of 400 are 120 short: a window 410 wide at 300 becomes 530 wide
  // at 240, if the area has the room.
  for (size_t u = 0; u < pBar->getChildCount(); ++u)
    iEntries = std::max(iEntries, pBar->getChildAt(u)->getRight());
  const int iShort = iEntries - pBar->getWidth();
  if (iShort <= 0) return;
  // Widened about its middle, as far as the screen (or the window's parent) allows.
  const MyGUI::IntSize area = mWindow->getParent() != nullptr
                                  ? mWindow->getParent()->getSize()
                                  : MyGUI::RenderManager::getInstance().getViewSize();
  const int iWidth = std::min(mWindow->getWidth() + iShort, area.width);
  // The width was capped at the area's, so the upper bound of the clamp cannot fall below zero.
  const int iLeft =
      std::clamp(mWindow->getLeft() - (iWidth - mWindow->getWidth()) / 2, 0, area.width - iWidth);
  mWindow->setCoord(iLeft, mWindow->getTop(), iWidth, mWindow->getHeight());
}

void TabWindow::updateTabVisibility() {
  for (const auto& [sName, pPage] : mTabs)
    pPage->setVisible(sName == mCurrentTab);
}

void TabWindow::pick(const std::string& sName) {
  if (sName == mCurrentTab) return;
  // The old name is copied before it is overwritten, since its entry has to be enabled again
  // below.
  const std::string sPrevious = mCurrentTab;
  mCurrentTab = sName;
  if (mRefreshRequest != nullptr) {
    *mRefreshRequest = true;
    return;
  }
  // The bar cannot be rebuilt from inside its own entry's click: its two entries change in place.
  updateTabVisibility();
  if (EditorMenu* pBar = mWindow != nullptr ? mWindow->getMenuBar() : nullptr) {
    // Before the first pick no page is current, and there is no entry to enable.
    if (!sPrevious.empty()) pBar->setEnabled(sPrevious, true);
    pBar->setEnabled(sName, false);
  }
}

void TabWindow::rebuildMenu() {
  if (mWindow == nullptr) return;
  EditorMenu::Item root;
  EditorMenu::Item::initBar(root);
  // Each entry keeps its own copy of the name, because it is called long after this loop has
  // ended.
  for (const std::string& sName : mOrder)
    root.addChild(EditorMenu::Item(
        sName, [this, sName] { pick(sName); }, sName != mCurrentTab));
  if (EditorMenu* pBar = mWindow->getMenuBar()) pBar->setItems(root);
}
