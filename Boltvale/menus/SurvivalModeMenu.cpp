/*
 * Runs the menu page that lists the survival saves, shows the details of the selected one, and
 * starts, opens or deletes games. build finds the widgets and wires the callbacks; open then calls
 * refresh, which fills the list from the menu state and picks the layout for some saves or none. A
 * selection change fills the info panel, and button clicks go through one handler to the menu
 * state. Widgets may be missing from the layout, so the code tests its pointers before use. The
 * row title doubles as the save's key when its details are read and when it is opened or deleted.
 */
#include "Boltvale/menus/SurvivalModeMenu.h"

#include "Boltvale/game/FrontEndContent.h"
#include "Boltvale/game/GameStartupParams.h"
#include "Boltvale/menus/ChooseGameModeMenu.h"
#include "Boltvale/menus/MainMenuRootGui.h"
#include "Boltvale/menus/MenuState.h"
#include "gui/GuiHelpersCommon.h"
#include "gui/GuiSystemManager.h"
#include "gui/PopUpManager.h"

#include <MyGUI.h>

namespace {
constexpr const char* kGameItemLayout = "$GAME_DATA/Gui/Layouts/GameModeMenu/GameItem.layout";
}

SurvivalModeMenu::SurvivalModeMenu(MenuState* pMenuState) : MainMenuSubMenu(pMenuState) {}

SurvivalModeMenu::~SurvivalModeMenu() {
  m_newGameName.onChanged = nullptr;
  m_gameList.release();
}

void SurvivalModeMenu::build() {
  if (g_rigworkGuiSystemManager == nullptr) return;
  GuiSystemManager& gui = *g_rigworkGuiSystemManager;
  gui.loadLayout("$GAME_DATA/Gui/Layouts/GameModeMenu/SurvivalModeMenu.layout", m_pMainPanel);
  m_pLoadPanel = GuiHelpersCommon::findWidget(m_pMainPanel, "LoadGamePanel");
  if (m_pLoadPanel != nullptr) {
    m_pListContainer = GuiHelpersCommon::findWidget(m_pLoadPanel, "GameListContainer");
    if (m_pListContainer != nullptr) {
      m_gameList.setup(GuiHelpersCommon::findWidget<MyGUI::ItemBox>(m_pListContainer, "GameList"),
                       GuiHelpersCommon::findWidget<MyGUI::ScrollBar>(m_pListContainer, "GameScroll"),
                       kGameItemLayout, 680, 90);
      // Both this container and the no-game one start hidden; refresh later shows exactly one of
      // them.
      m_pListContainer->setVisible(false);
    }
    m_pNoGameContainer = GuiHelpersCommon::findAndHideWidget(m_pLoadPanel, "NoGameContainer");
    m_iHomeX = m_pLoadPanel->getLeft();
    m_iHomeY = m_pLoadPanel->getTop();
    // The position without saves is derived from the GUI height, not its width: a height of 1000
    // gives x = 508 after truncation. y stays as the layout has it.
    m_iAloneX = int32_t(0.5083333f * float(gui.getGuiHeight()));
    m_iAloneY = m_iHomeY;
  }
  m_pInfoPanel = GuiHelpersCommon::findWidget(m_pMainPanel, "GameInfoPanel");
  if (m_pInfoPanel != nullptr) {
    m_infoPanel.bind(m_pInfoPanel);
    m_gameList.onSelected = [this](const ItemListBox::ItemData* pItem) { onSelectionChanged(pItem); };
    m_pDelete = GuiHelpersCommon::findWidget(m_pInfoPanel, "Delete");
    m_pPlay = GuiHelpersCommon::findWidget(m_pInfoPanel, "Play");
    for (MyGUI::Widget* p : {m_pDelete, m_pPlay})
      if (p != nullptr)
        p->eventMouseButtonClick += MyGUI::newDelegate(this, &SurvivalModeMenu::onButtonClicked);
  }
  if (MyGUI::Widget* pName = GuiHelpersCommon::findWidget(m_pMainPanel, "NewGameName")) {
    m_newGameName.bind(pName);
    if (m_newGameName.getEditBox() != nullptr) m_newGameName.getEditBox()->setMaxTextLength(32);
  }
  m_pNewGame = GuiHelpersCommon::findWidget(m_pMainPanel, "NewGame");
  if (m_pNewGame != nullptr)
    m_pNewGame->eventMouseButtonClick += MyGUI::newDelegate(this, &SurvivalModeMenu::onButtonClicked);
}

// Drops the widget pointers found by build, so the null tests elsewhere turn later calls on them
// into no-ops.
void SurvivalModeMenu::clear() {
  m_gameList.release();
  m_infoPanel.unbind();
  m_pDelete = m_pPlay = m_pNewGame = nullptr;
  m_newGameName.unbind();
  m_pListContainer = m_pNoGameContainer = m_pInfoPanel = m_pLoadPanel = nullptr;
}

// The list is rebuilt before the panel is shown, so saves added or removed while the page was
// closed are taken in.
bool SurvivalModeMenu::open() {
  refresh();
  m_bOpenFlag = true;
  if (m_pMainPanel != nullptr) m_pMainPanel->setVisible(true);
  return true;
}

bool SurvivalModeMenu::close() {
  m_gameList.clearItems();
  m_gameList.redraw();
  m_bOpenFlag = false;
  if (m_pMainPanel != nullptr) m_pMainPanel->setVisible(false);
  return true;
}

void SurvivalModeMenu::back() {
  if (MainMenuRootGui* pRoot = m_pMenuState != nullptr ? m_pMenuState->getRootGui() : nullptr)
    pRoot->showSubMenu(pRoot->getChooser());
}

void SurvivalModeMenu::refresh() {
  m_gameList.clearItems();
  m_gameList.redraw();
  // A half-typed name is lost on every refresh, also the one after a deletion.
  m_newGameName.clear();
  if (m_pMenuState == nullptr) return;
  const std::vector<SaveEntry>& saves = m_pMenuState->getSaves(SaveKind::Survival);
  if (saves.empty()) {
    if (m_pLoadPanel != nullptr) m_pLoadPanel->setPosition(m_iAloneX, m_iAloneY);
    if (m_pListContainer != nullptr) m_pListContainer->setVisible(false);
    if (m_pNoGameContainer != nullptr) m_pNoGameContainer->setVisible(true);
    if (m_pInfoPanel != nullptr) m_pInfoPanel->setVisible(false);
    return;
  }
  if (m_pLoadPanel != nullptr) m_pLoadPanel->setPosition(m_iHomeX, m_iHomeY);
  if (m_pListContainer != nullptr) m_pListContainer->setVisible(true);
  if (m_pNoGameContainer != nullptr) m_pNoGameContainer->setVisible(false);
  if (m_pInfoPanel != nullptr) m_pInfoPanel->setVisible(true);
  for (const SaveEntry& save : saves) {
    ItemListBox::ItemData item;
    item.sTitle = save.m_strName;
    item.sSubtitle = GuiHelpersCommon::formatTimeSince(save.m_lastWriteTime);
    item.localTime = save.m_localTime;
    m_gameList.addItem(item, false);
  }
  // Reached only with at least one save, so row 0 exists when it is selected.
  m_gameList.redraw();
  m_gameList.select(0);
  m_gameList.updateScrollBar();
}

// No selection and unreadable save details end the same way: panel hidden, Play disabled. The null
// test comes first because the title is read from the item.
void SurvivalModeMenu::onSelectionChanged(const ItemListBox::ItemData* pItem) {
  GameInfo info;
  if (pItem != nullptr && m_pMenuState != nullptr && m_pMenuState->getSurvivalGameInfo(pItem->sTitle, info)) {
    m_infoPanel.setVisible(true);
    m_infoPanel.fill(pItem->sTitle, pItem->localTime, info);
    if (m_pPlay != nullptr) m_pPlay->setEnabled(true);
  } else {
    m_infoPanel.setVisible(false);
    if (m_pPlay != nullptr) m_pPlay->setEnabled(false);
  }
}

void SurvivalModeMenu::onButtonClicked(MyGUI::Widget* pSender) {
  // A null sender must be turned away here, as it would compare equal to a button pointer that is
  // itself null.
  if (pSender == nullptr || m_pMenuState == nullptr) return;
  const ItemListBox::ItemData* pSelected = m_gameList.getSelectedData();
  if (pSender == m_pDelete) {
    // The question is asked only with a row selected. The callback carries no name: deleteSelected
    // looks up the selection again once the answer comes.
    if (g_rigworkPopUpManager != nullptr && pSelected != nullptr)
      g_rigworkPopUpManager->postYesNo(
          "#{MENU_YN_TITLE_ARE_YOU_SURE}", "#{MENU_YN_MESSAGE_DELETE_GAME}", [this] { deleteSelected(); },
          nullptr);
  } else if (pSender == m_pPlay) {
    if (pSelected != nullptr) m_pMenuState->openSurvivalSave(pSelected->sTitle);
  } else if (pSender == m_pNewGame) {
    startNewGame();
  }
}

// Needs a menu state, which onButtonClicked has checked. The name must be valid, then unused;
// either failure shows a message and keeps the typed text.
void SurvivalModeMenu::startNewGame() {
  if (m_newGameName.getEditBox() == nullptr) return;
  const std::string sName = m_newGameName.getText();
  if (!isValidWorldName(sName)) {
    if (g_rigworkPopUpManager != nullptr)
      g_rigworkPopUpManager->postMessage("ERROR_MESSAGE", "Invalid game name", false, nullptr);
    return;
  }
  if (!m_pMenuState->isSurvivalSaveNameFree(sName)) {
    if (g_rigworkPopUpManager != nullptr)
      g_rigworkPopUpManager->postMessage("ERROR_MESSAGE", "A save with that name already exists!", false,
                                         nullptr);
    return;
  }
  // A name such as "Camp" becomes "Camp.db". The game state is requested only if the startup
  // parameters were created; otherwise the menu stays.
  if (GameStartupParams::create(sName + ".db", 14, "", UgcIdPair{}, UgcIdPair{}, {},
                                m_pMenuState->getStartRequest()))
    m_pMenuState->requestState(GameStateType::Game);
}

void SurvivalModeMenu::deleteSelected() {
  const int32_t iSelected = m_gameList.getSelectedIndex();
  // The negative test must precede the cast, since -1 as size_t is a huge index.
  if (iSelected < 0 || size_t(iSelected) >= m_gameList.getItemCount() || m_pMenuState == nullptr) return;
  // A copy, so the name does not depend on the row while the save is deleted.
  const std::string sName = m_gameList.getItemData(size_t(iSelected))->sTitle;
  m_pMenuState->deleteSurvivalSave(sName);
  // The selection returns to the first row, or the no-game layout appears if that was the last
  // save.
  refresh();
}
