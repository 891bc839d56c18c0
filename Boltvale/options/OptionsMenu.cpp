/*
 * Builds a centred panel with tab buttons and a row of pages stored by tab name, and sends
 * opening, closing, ticking and keys to the one current page. The tab name ties it together: it is
 * the widget's name in the layout, the key in m_mapPages and the value of m_sCurrentTab. Pages
 * exist from construction, get their widgets in initialize, and become visible when open or
 * selectTab opens one. Back and the Cancel key both end in back(), which closes this window, saves
 * the settings and opens the owner.
 */
#include "Boltvale/options/OptionsMenu.h"

#include "Boltvale/options/AudioOptionsMenu.h"
#include "Boltvale/options/ControlOptionsMenu.h"
#include "Boltvale/options/DisplayOptionsMenu.h"
#include "Boltvale/options/GameplayOptionsMenu.h"
#include "Boltvale/options/GraphicsOptionsMenu.h"
#include "Boltvale/options/KeyBindings.h"
#include "core/Assert.h"
#include "core/GameSettings.h"
#include "core/input/InputEvent.h"
#include "core/memory/MemoryManager.h"
#include "gui/CompoundButton.h"
#include "gui/GuiHelpersCommon.h"
#include "gui/GuiSystemManager.h"
#include "gui/RadioButtonSet.h"

#include <MyGUI.h>

namespace {
// Left-to-right order of the buttons, which initialize relies on when it shifts them. The strings
// have to match both the page keys and the widget names in the layouts.
const char* const kTabs[] = {"Gameplay", "Controls", "Audio", "Display", "Graphics"};
}

// Creates the pages without any widgets. If the first tab's page could not be allocated,
// m_sCurrentTab still names it while m_pCurrentPage is null, which is why the routing methods test
// the pointer.
OptionsMenu::OptionsMenu(GuiBase* pOwner, bool bWithGameplay)
    : m_pOwner(pOwner), m_bWithGameplay(bWithGameplay) {
  if (bWithGameplay)
    m_mapPages["Gameplay"] = MemoryManager::allocateShared<GameplayOptionsMenu>(__FILE__, __LINE__);
  m_mapPages["Controls"] = MemoryManager::allocateShared<ControlOptionsMenu>(__FILE__, __LINE__);
  m_mapPages["Audio"] = MemoryManager::allocateShared<AudioOptionsMenu>(__FILE__, __LINE__);
  m_mapPages["Display"] = MemoryManager::allocateShared<DisplayOptionsMenu>(__FILE__, __LINE__);
  m_mapPages["Graphics"] = MemoryManager::allocateShared<GraphicsOptionsMenu>(__FILE__, __LINE__);
  // A page whose allocation failed is left out.
  for (auto it = m_mapPages.begin(); it != m_mapPages.end();)
    it = it->second == nullptr ? m_mapPages.erase(it) : std::next(it);
  m_sCurrentTab = bWithGameplay ? "Gameplay" : "Controls";
  // getPage is asked first because operator[] on a missing name would insert a null page, and the
  // loops over m_mapPages call through the pointers unchecked.
  m_pCurrentPage = getPage(m_sCurrentTab) != nullptr ? m_mapPages[m_sCurrentTab] : nullptr;
}

OptionsMenu::~OptionsMenu() {
  // The current page is a second reference to an entry of the map, so both have to be dropped
  // before that page is destroyed.
  m_pCurrentPage.reset();
  m_mapPages.clear();
}

OptionsSubMenuBase* OptionsMenu::getPage(const std::string& sName) const {
  const auto it = m_mapPages.find(sName);
  return it == m_mapPages.end() ? nullptr : it->second.get();
}

// Without a created GUI system nothing is built and m_pMainPanel stays null, which shutdown takes
// as nothing to undo.
void OptionsMenu::initialize() {
  if (g_rigworkGuiSystemManager == nullptr || !g_rigworkGuiSystemManager->isCreated()) return;
  if (m_pMainPanel != nullptr) RW_ASSERT_TEXT("m_pMainPanel == nullptr");
  GuiSystemManager& gui = *g_rigworkGuiSystemManager;
  const MyGUI::IntSize view = MyGUI::RenderManager::getInstance().getViewSize();
  // Centres the GUI area in the view: a 1280x720 GUI in a 1920x1080 view starts at (320, 180).
  m_pMainPanel = MyGUI::Gui::getInstance().createWidget<MyGUI::Widget>(
      "PanelEmpty",
      MyGUI::IntCoord((view.width - gui.getGuiWidth()) / 2, (view.height - gui.getGuiHeight()) / 2,
                      gui.getGuiWidth(), gui.getGuiHeight()),
      MyGUI::Align::Left | MyGUI::Align::Top, "MainMenu", "OptionsMenu");
  gui.loadLayout("$GAME_DATA/Gui/Layouts/Common/MenuBackButton.layout", m_pMainPanel);
  gui.loadLayout(m_bWithGameplay ? "$GAME_DATA/Gui/Layouts/Options/Options_InGameMenu.layout"
                                 : "$GAME_DATA/Gui/Layouts/Options/Options_MainMenu.layout",
                 m_pMainPanel);
  if (MyGUI::Widget* pBack = GuiHelpersCommon::findWidget(m_pMainPanel, "Back")) {
    pBack->eventMouseButtonClick += MyGUI::newDelegate(this, &OptionsMenu::onBackClicked);
    m_pBackButton = makeCompoundButton(__FILE__, __LINE__, pBack);
  }
  std::vector<MyGUI::Button*> vecTabs;
  int32_t iGrowth = 0;
  for (const char* szTab : kTabs) {
    // Skipped to match the constructor, which creates no Gameplay page in this case.
    if (std::string(szTab) == "Gameplay" && !m_bWithGameplay) continue;
    MyGUI::Button* pTab = GuiHelpersCommon::findWidget<MyGUI::Button>(m_pMainPanel, szTab);
    if (pTab == nullptr) continue;
    pTab->setStateSelected(szTab == m_sCurrentTab);
    // Each tab widens by its caption and pushes the later ones along.
    const int32_t iText = pTab->getTextSize().width;
    // With caption widths of 60 and 40, the first tab grows by 60, the second moves right by 60
    // and grows by 40, and the third moves by 100. A tab missing from the layout adds nothing to
    // the shift.
    pTab->setCoord(pTab->getLeft() + iGrowth, pTab->getTop(), pTab->getWidth() + iText, pTab->getHeight());
    iGrowth += iText;
    vecTabs.push_back(pTab);
  }
  m_pTabs = makeRadioButtonSet(__FILE__, __LINE__, vecTabs);
  MyGUI::Widget* pHost = GuiHelpersCommon::findWidget(m_pMainPanel, "OptionsHostPanel");
  // All pages are built now, not just the current one, and they stay hidden until opened. A null
  // host is passed on as it is; the base page then builds nothing.
  for (auto& [sName, pPage] : m_mapPages)
    pPage->initialize(pHost);
  for (MyGUI::Button* pTab : vecTabs)
    pTab->eventMouseButtonClick += MyGUI::newDelegate(this, &OptionsMenu::onTabClicked);
  // Only the pages that hold changes back enable "Apply".
  if (MyGUI::Widget* pApply = GuiHelpersCommon::findWidget(m_pMainPanel, "Apply")) pApply->setEnabled(false);
  if (MyGUI::Widget* pDefault = GuiHelpersCommon::findWidget(m_pMainPanel, "Default"))
    pDefault->eventMouseButtonClick += MyGUI::newDelegate(this, &OptionsMenu::onDefaultClicked);
  m_pMainPanel->setVisible(m_bVisibleAtStart);
}

// Pages and button helpers are released before the base class shuts down, the reverse of the order
// in which initialize made them.
void OptionsMenu::shutdown() {
  if (m_pMainPanel == nullptr) return;
  for (auto& [sName, pPage] : m_mapPages)
    pPage->shutdown();
  m_pBackButton.reset();
  m_pTabs.reset();
  GuiBase::shutdown();
}

bool OptionsMenu::open() {
  GuiBase::open();
  if (m_pCurrentPage != nullptr) m_pCurrentPage->open();
  return true;
}

// Runs in the reverse order of open: page first, then window. The save happens on each close,
// whether or not a setting changed.
bool OptionsMenu::close() {
  if (m_pCurrentPage != nullptr) m_pCurrentPage->close();
  GuiBase::close();
  if (g_rigworkGameSettings != nullptr) g_rigworkGameSettings->save();
  return true;
}

void OptionsMenu::tick(float fDt) {
  if (m_pCurrentPage != nullptr) m_pCurrentPage->tick(fDt);
}

// The window closes first, so the settings are saved before the owner opens again. Without an
// owner this is a plain close.
void OptionsMenu::back() {
  close();
  if (m_pOwner != nullptr) m_pOwner->open();
}

bool OptionsMenu::onKeyEvent(const InputEvent& event) {
  // The page sees the key before the window does, so a page that consumes the Cancel key keeps the
  // window open.
  if (m_pCurrentPage != nullptr && m_pCurrentPage->onKeyEvent(event)) return true;
  if (g_rigworkKeyBindings != nullptr && event.eKind == InputEventKind::Key &&
      g_rigworkKeyBindings->getKeyAction(event.key.iVirtualKey, event.key.iModifiers) ==
          KeyBindings::kActionCancel) {
    back();
    return true;
  }
  return false;
}

bool OptionsMenu::onKeyReleased(const InputEvent& event) {
  return m_pCurrentPage != nullptr && m_pCurrentPage->onKeyReleased(event);
}

// Unknown names are ignored, and so is the current tab, so clicking it again does not close and
// reopen its page.
void OptionsMenu::selectTab(const std::string& sName) {
  const auto it = m_mapPages.find(sName);
  if (it == m_mapPages.end() || it->second == m_pCurrentPage) return;
  if (m_pCurrentPage != nullptr) m_pCurrentPage->close();
  m_pCurrentPage = it->second;
  m_sCurrentTab = sName;
  m_pCurrentPage->open();
  // Brings the buttons in line when the switch comes from code and not from a click. The set is
  // null before initialize and after shutdown, and then just the page changes.
  if (m_pTabs != nullptr)
    for (MyGUI::Button* pTab : m_pTabs->getButtons())
      if (pTab->getName() == sName) m_pTabs->select(pTab);
}

void OptionsMenu::onBackClicked(MyGUI::Widget* /*pSender*/) { back(); }

void OptionsMenu::onTabClicked(MyGUI::Widget* pSender) {
  if (pSender != nullptr) selectTab(pSender->getName());
}

// Applies to the page in view; the other pages are not asked to restore anything.
void OptionsMenu::onDefaultClicked(MyGUI::Widget* pSender) {
  if (m_pCurrentPage != nullptr) m_pCurrentPage->restoreDefaults(pSender);
}
