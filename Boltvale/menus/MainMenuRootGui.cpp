/*
 * Builds the main panel and its tinted backdrop, owns the sub-menus and switches between them. The
 * constructor only allocates the sub-menus; initialize() creates the widgets once the GUI exists
 * and then initializes the sub-menus, and shutdown() takes both down again. The rest hangs on
 * m_pActiveSubMenu: null means the main panel shows, showSubMenu() sets it and open() clears it.
 * Each tick() turns it into a camera mode for the menu scene, and update() reads that scene's
 * progress back to set the strength of the tint.
 */
#include "Boltvale/menus/MainMenuRootGui.h"

#include "Boltvale/game/GameStartupParams.h"
#include "Boltvale/menus/ChallengeModeMenu.h"
#include "Boltvale/menus/CharacterCustomizationMenu.h"
#include "Boltvale/menus/ChooseGameModeMenu.h"
#include "Boltvale/menus/CreativeModeMenu.h"
#include "Boltvale/menus/CustomGameModeMenu.h"
#include "Boltvale/menus/MenuScene.h"
#include "Boltvale/menus/MenuState.h"
#include "Boltvale/menus/SurvivalModeMenu.h"
#include "Boltvale/options/OptionsMenu.h"
#include "core/memory/MemoryManager.h"
#include "gui/CompoundButton.h"
#include "gui/GuiHelpersCommon.h"
#include "gui/GuiSystemManager.h"
#include "gui/PopUpManager.h"

#include <MyGUI.h>

#ifndef RIGWORK_VERSION_STRING
#define RIGWORK_VERSION_STRING "0"
#endif

namespace {
constexpr int kBuildNumber = 1;
}

MainMenuRootGui::MainMenuRootGui(MenuState* pMenuState) : m_pMenuState(pMenuState) {
  m_pChooser = RW_NEW(ChooseGameModeMenu, pMenuState);
  m_pSurvivalMenu = RW_NEW(SurvivalModeMenu, pMenuState);
  m_pCreativeMenu = RW_NEW(CreativeModeMenu, pMenuState);
  m_pChallengeMenu = RW_NEW(ChallengeModeMenu, pMenuState);
  m_pCustomGameMenu = RW_NEW(CustomGameModeMenu, pMenuState);
  m_pCharacterMenu = RW_NEW(CharacterCustomizationMenu, pMenuState);
  m_pOptionsMenu = RW_NEW(OptionsMenu, this, false);
  // A sub-menu whose allocation failed stays out of the list.
  for (GuiBase* pMenu :
       std::initializer_list<GuiBase*>{m_pChooser, m_pSurvivalMenu, m_pCreativeMenu, m_pChallengeMenu,
                                       m_pCustomGameMenu, m_pCharacterMenu, m_pOptionsMenu})
    if (pMenu != nullptr) m_vecSubMenus.push_back(pMenu);
}

// Widgets go first, while the sub-menus still exist to shut their own down. The click delegates
// hold a plain pointer to this object, so no button may outlive it.
MainMenuRootGui::~MainMenuRootGui() {
  shutdown();
  for (GuiBase* pMenu : m_vecSubMenus)
    delete pMenu;
  m_vecSubMenus.clear();
}

// Does nothing until the GUI is created. After an earlier build, shutdown() has to run first,
// because the widget pointers are overwritten here without destroying what they held.
void MainMenuRootGui::initialize() {
  if (g_rigworkGuiSystemManager == nullptr || !g_rigworkGuiSystemManager->isCreated()) return;
  GuiSystemManager& gui = *g_rigworkGuiSystemManager;
  const MyGUI::IntSize view = MyGUI::RenderManager::getInstance().getViewSize();
  const int32_t W = view.width, H = view.height;
  const MyGUI::IntCoord area(gui.getGuiOffsetX(), gui.getGuiOffsetY(), gui.getGuiWidth(), gui.getGuiHeight());
  m_pBlurredBackground = MyGUI::Gui::getInstance().createWidget<MyGUI::Widget>(
      "BlurryBackgroundSkin", MyGUI::IntCoord(0, 0, W, H), MyGUI::Align::Left | MyGUI::Align::Top, "Back",
      "BlurryBackground");
  // A dimming stand-in for the blur: the scene stays in sight behind the sub-menus.
  m_pBlurredBackground->setColour(MyGUI::Colour(0.03f, 0.05f, 0.08f, 1.0f));
  m_pBlurredBackground->setVisible(true);
  // The backdrop spans the whole view, so without these two calls it could take the mouse and key
  // focus from the game's other widgets.
  m_pBlurredBackground->setNeedMouseFocus(false);
  m_pBlurredBackground->setNeedKeyFocus(false);
  // Visible but fully transparent from the start; from here on only the alpha set in update()
  // decides how much of it is seen.
  m_pBlurredBackground->setAlpha(0.0f);
  m_pPanel = MyGUI::Gui::getInstance().createWidget<MyGUI::Widget>(
      "PanelEmpty", area, MyGUI::Align::Left | MyGUI::Align::Top, "Back", "MainMenu");
  m_pPanel->setPosition((W - m_pPanel->getWidth()) / 2, (H - m_pPanel->getHeight()) / 2);
  for (const char* szLayout : {"$GAME_DATA/Gui/Layouts/MainMenu/MainMenu.layout",
                               "$GAME_DATA/Gui/Layouts/MainMenu/MainMenu_Bottom.layout",
                               "$GAME_DATA/Gui/Layouts/MainMenu/MainMenu_Logo.layout"})
    gui.loadLayout(szLayout, m_pPanel);
  if (MyGUI::Widget* pButtons = GuiHelpersCommon::findWidget(m_pPanel, "ButtonPanel")) {
    pButtons->setPosition(0, pButtons->getTop() + area.top);
    struct Binding {
      const char* szName;
      void (MainMenuRootGui::*handler)(MyGUI::Widget*);
      bool bCompound;
    };
    for (const Binding& binding : {Binding{"Play", &MainMenuRootGui::onPlayClicked, false},
                                   Binding{"Character", &MainMenuRootGui::onCharacterClicked, true},
                                   Binding{"Options", &MainMenuRootGui::onOptionsClicked, true},
                                   Binding{"Exit", &MainMenuRootGui::onExitClicked, true}}) {
      // A button absent from the layout is skipped and the others are still bound.
      MyGUI::Widget* pButton = GuiHelpersCommon::findWidget(pButtons, binding.szName);
      if (pButton == nullptr) continue;
      pButton->eventMouseButtonClick += MyGUI::newDelegate(this, binding.handler);
      if (binding.bCompound)
        if (auto pCompound = makeCompoundButton(__FILE__, __LINE__, pButton))
          m_vecCompoundButtons.push_back(pCompound);
    }
  }
  // The in-memory menu creation game has no button in our layout.
  if (MyGUI::Widget* pEdit = m_pPanel->findWidget("Edit"))
    pEdit->eventMouseButtonClick += MyGUI::newDelegate(this, &MainMenuRootGui::onEditClicked);
  if (MyGUI::Widget* pLogo = GuiHelpersCommon::findWidget(m_pPanel, "LogoPanel")) pLogo->setPosition(0, 0);
  if (MyGUI::Widget* pBottom = GuiHelpersCommon::findWidget(m_pPanel, "BottomPanel")) {
    // The panel is stretched to the view further down, so this top edge is measured from the top
    // of the view: with a view 1080 high and a bottom panel 100 high it is 980, flush with the
    // lower edge.
    pBottom->setPosition(pBottom->getLeft() + area.left, H - pBottom->getHeight());
    // The #{...} tags are replaced by MyGUI's language strings, which a plain setCaption() would
    // not do. With the fallback version the middle of the line reads "0 Build 1."
    if (auto* pVersion = GuiHelpersCommon::findWidget<MyGUI::TextBox>(pBottom, "Version"))
      pVersion->setCaptionWithReplacing(std::string("#{MENU_MAIN_VERSION} ") + RIGWORK_VERSION_STRING +
                                        " Build " + std::to_string(kBuildNumber) +
                                        ". #{MENU_MAIN_COPYRIGHT}");
  }
  // The layouts were loaded at the size of the GUI area; now the panel covers the view from its
  // top left corner. The area offsets added to the button and bottom panels above make up for that
  // move.
  m_pPanel->setCoord(0, 0, W, H);
  // shutdown() leaves m_pActiveSubMenu alone, so when the widgets are rebuilt under an open
  // sub-menu the main panel stays hidden.
  m_pPanel->setVisible(m_pActiveSubMenu == nullptr);
  for (GuiBase* pMenu : m_vecSubMenus)
    pMenu->initialize();
}

// Can be called repeatedly, since the pointers are nulled at the end. The compound buttons are
// released before the widgets they were made for are destroyed.
void MainMenuRootGui::shutdown() {
  for (GuiBase* pMenu : m_vecSubMenus)
    pMenu->shutdown();
  m_vecCompoundButtons.clear();
  // When MyGUI is already gone its widgets went with it, so the pointers are only dropped.
  if (MyGUI::WidgetManager::getInstancePtr() != nullptr) {
    if (m_pPanel != nullptr) MyGUI::WidgetManager::getInstance().destroyWidget(m_pPanel);
    if (m_pBlurredBackground != nullptr)
      MyGUI::WidgetManager::getInstance().destroyWidget(m_pBlurredBackground);
  }
  m_pPanel = nullptr;
  m_pBlurredBackground = nullptr;
}

// The way back to the main panel, also taken by the sub-menus' default back(). It closes the shown
// sub-menu itself, so a sub-menu need not close before calling it.
bool MainMenuRootGui::open() {
  if (m_pPanel != nullptr) m_pPanel->setVisible(true);
  m_bOpenFlag = true;
  if (m_pActiveSubMenu != nullptr && m_pActiveSubMenu->isActive()) m_pActiveSubMenu->close();
  m_pActiveSubMenu = nullptr;
  return true;
}

// A null sub-menu changes nothing, so the current screen stays up. The old one closes before the
// new one opens, which lets the same menu be shown again: it closes and reopens. m_pActiveSubMenu
// still names the old menu while open() runs.
void MainMenuRootGui::showSubMenu(GuiBase* pSubMenu) {
  if (pSubMenu == nullptr) return;
  if (m_pPanel != nullptr) m_pPanel->setVisible(false);
  if (m_pActiveSubMenu != nullptr) m_pActiveSubMenu->close();
  pSubMenu->open();
  m_pActiveSubMenu = pSubMenu;
}

void MainMenuRootGui::tick(float fDt) {
  // Ticked before the mode is chosen: if the sub-menu goes back during its tick, the camera
  // already follows the main panel in this same call.
  if (m_pActiveSubMenu != nullptr) m_pActiveSubMenu->tick(fDt);
  MenuCameraMode eMode = MenuCameraMode::Scene;
  if (m_pActiveSubMenu == nullptr)
    eMode = MenuCameraMode::Scene;
  else if (m_pActiveSubMenu == m_pOptionsMenu)
    eMode = MenuCameraMode::Options;
  else if (m_pActiveSubMenu == m_pCharacterMenu)
    eMode = MenuCameraMode::Customize;
  else
    eMode = MenuCameraMode::Play;
  // Set on every tick, so the scene needs no notice when the menu changes. The final else covers
  // the chooser and the game mode menus alike.
  if (g_rigworkMenuScene != nullptr) g_rigworkMenuScene->setCameraMode(eMode);
}

void MainMenuRootGui::update(float /*fDt*/) {
  // The flat tint that stands in for the blur darkens the scene at most this far, so that the
  // scene stays in sight behind the sub-menus.
  constexpr float kMostTint = 0.62f;
  // The tint follows the scene's camera progress instead of switching with the menu: a progress of
  // 0.5 gives an alpha of 0.31. Without a scene the alpha keeps its last value.
  if (m_pBlurredBackground != nullptr && g_rigworkMenuScene != nullptr)
    m_pBlurredBackground->setAlpha(kMostTint * g_rigworkMenuScene->getPlayMoveProgress());
}

void MainMenuRootGui::confirmExit() {
  if (g_rigworkPopUpManager == nullptr) return;
  // Copied so that the callback does not capture this; the answer comes later and needs only the
  // MenuState, which must still exist by then.
  MenuState* pMenuState = m_pMenuState;
  g_rigworkPopUpManager->postYesNo(
      "#{MENU_INGAME_EXIT}", "#{MENU_YN_MESSAGE_CONFIRM}",
      [pMenuState] {
        if (pMenuState != nullptr) pMenuState->requestQuit();
      },
      nullptr);
}

void MainMenuRootGui::onEditClicked(MyGUI::Widget* /*pSender*/) {
  if (m_pMenuState == nullptr) return;
  // The state change is requested only when the start parameters could be created; otherwise the
  // menu stays as it is.
  if (GameStartupParams::create(":memory:", 8, "{}", UgcIdPair{}, UgcIdPair{}, {},
                                m_pMenuState->getStartRequest()))
    m_pMenuState->requestState(GameStateType::Game);
}

// A sub-menu whose allocation failed is null here, and showSubMenu() then leaves the main panel
// up.
void MainMenuRootGui::onPlayClicked(MyGUI::Widget* /*pSender*/) { showSubMenu(m_pChooser); }
void MainMenuRootGui::onCharacterClicked(MyGUI::Widget* /*pSender*/) { showSubMenu(m_pCharacterMenu); }
void MainMenuRootGui::onOptionsClicked(MyGUI::Widget* /*pSender*/) { showSubMenu(m_pOptionsMenu); }
void MainMenuRootGui::onExitClicked(MyGUI::Widget* /*pSender*/) { confirmExit(); }
