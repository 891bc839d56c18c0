/*
 * Loads the main menu's layout and passes its button clicks on to the MenuState. initialize
 * creates the widgets hidden, open and close switch their visibility, and shutdown destroys them
 * and resets the state, after which initialize may run again; MenuState uses this to rebuild the
 * GUI around the same object.
 */
#include "Boltvale/MainMenuRootGui.h"

#include "Boltvale/MenuState.h"
#include "core/Assert.h"
#include "gui/GuiSystemManager.h"
#include "gui/PopUpManager.h"

#include <MyGUI.h>

MainMenuRootGui::MainMenuRootGui(MenuState* pMenuState) : m_pMenuState(pMenuState) {}

// A virtual call in a destructor runs this class's own version. After an earlier shutdown it finds
// no widgets left.
MainMenuRootGui::~MainMenuRootGui() { shutdown(); }

void MainMenuRootGui::initialize() {
  if (m_bMainPanel) RW_ASSERT_TEXT("m_pMainPanel == nullptr");
  // Set before the GUI check, so it records that initialize has run, not that widgets exist.
  m_bMainPanel = true;
  if (g_rigworkGuiSystemManager == nullptr || !g_rigworkGuiSystemManager->isCreated()) return;
  m_vecWidgets = g_rigworkGuiSystemManager->loadLayout("MainMenu.layout");
  // A layout can have several roots, so each is searched for every button; a button that is not
  // found is simply not wired.
  for (MyGUI::Widget* pRoot : m_vecWidgets) {
    pRoot->setVisible(false);
    if (MyGUI::Widget* pPlay = pRoot->findWidget("PlayButton"))
      pPlay->eventMouseButtonClick += MyGUI::newDelegate(this, &MainMenuRootGui::onPlayClicked);
    if (MyGUI::Widget* pQuit = pRoot->findWidget("QuitButton"))
      pQuit->eventMouseButtonClick += MyGUI::newDelegate(this, &MainMenuRootGui::onQuitClicked);
    if (MyGUI::Widget* pPlotsmith = pRoot->findWidget("PlotsmithButton"))
      pPlotsmith->eventMouseButtonClick += MyGUI::newDelegate(this, &MainMenuRootGui::onPlotsmithClicked);
    if (MyGUI::Widget* pMapwright = pRoot->findWidget("MapwrightButton"))
      pMapwright->eventMouseButtonClick += MyGUI::newDelegate(this, &MainMenuRootGui::onMapwrightClicked);
  }
}

void MainMenuRootGui::shutdown() {
  if (g_rigworkGuiSystemManager != nullptr) g_rigworkGuiSystemManager->destroyWidgets(m_vecWidgets);
  // The widgets are gone, so the pointers must go too: open and close walk this list without
  // further checks.
  m_vecWidgets.clear();
  m_bMainPanel = false;
  m_pOpenSubMenu = nullptr;
  m_bActive = false;
}

bool MainMenuRootGui::open() {
  for (MyGUI::Widget* pRoot : m_vecWidgets)
    pRoot->setVisible(true);
  m_bActive = true;
  return true;
}

void MainMenuRootGui::close() {
  for (MyGUI::Widget* pRoot : m_vecWidgets)
    pRoot->setVisible(false);
  m_bActive = false;
}

void MainMenuRootGui::update(float /*fDt*/) {}

void MainMenuRootGui::openQuitQuestion() {
  if (g_rigworkPopUpManager == nullptr) return;
  // The answer comes later, so the callback takes a copy of the pointer instead of this object;
  // the MenuState itself still has to exist when yes is chosen.
  MenuState* pMenuState = m_pMenuState;
  g_rigworkPopUpManager->postQuestion(
      "#{MENU_INGAME_EXIT}", "#{MENU_YN_MESSAGE_CONFIRM}", [pMenuState] { pMenuState->requestQuit(); },
      nullptr);
}

void MainMenuRootGui::onQuitClicked(MyGUI::Widget* /*pSender*/) { openQuitQuestion(); }

void MainMenuRootGui::onPlayClicked(MyGUI::Widget* /*pSender*/) {
  if (m_pMenuState != nullptr) m_pMenuState->startNewCreativeGame();
}

void MainMenuRootGui::onPlotsmithClicked(MyGUI::Widget* /*pSender*/) {
  if (m_pMenuState != nullptr) m_pMenuState->openEditor(GameStateType::Plotsmith);
}

void MainMenuRootGui::onMapwrightClicked(MyGUI::Widget* /*pSender*/) {
  if (m_pMenuState != nullptr) m_pMenuState->openEditor(GameStateType::Mapwright);
}
