/*
 * Runs the custom game part of the main menu as one panel with three pages: saved games (0), a new
 * game (1) and the mods of one save (2). Page changes go through setPage, which empties the three
 * lists, shows or hides the containers and refills what the page needs from the save list and the
 * active content. Clicks arrive in onButtonClicked, and content arriving or leaving comes in
 * through the listener calls; most of these end in setPage again. A save's content lives in its
 * GameInfo as one id list that mixes the custom game with its added mods, so the code tells them
 * apart by looking up each id's kind. Widgets are cached in m_arrWidgets by build and nulled by
 * clear, so they are tested for null before use.
 */
#include "Boltvale/menus/CustomGameModeMenu.h"

#include "Boltvale/game/FrontEndContent.h"
#include "Boltvale/game/GameStartupParams.h"
#include "Boltvale/menus/ChooseGameModeMenu.h"
#include "Boltvale/menus/MainMenuRootGui.h"
#include "Boltvale/menus/MenuState.h"
#include "core/Log.h"
#include "gui/GuiHelpersCommon.h"
#include "gui/GuiSystemManager.h"
#include "gui/PopUpManager.h"
#include "ugc/SteamWorkshopManager.h"
#include "ugc/UgcBase.h"

#include <MyGUI.h>

namespace {
constexpr const char* kGameItemLayout = "$GAME_DATA/Gui/Layouts/GameModeMenu/CustomGameItem.layout";
constexpr const char* kWideItemLayout = "$GAME_DATA/Gui/Layouts/GameModeMenu/ModItemWide.layout";
constexpr const char* kModItemLayout = "$GAME_DATA/Gui/Layouts/GameModeMenu/ModItem.layout";

// Picks the active contents of one kind, skipping null entries. Without a content manager the
// result is empty, which the pages treat the same as nothing installed.
std::vector<std::shared_ptr<UgcBase>> contentsOfKind(uint32_t uKind) {
  std::vector<std::shared_ptr<UgcBase>> vecOut;
  if (g_rigworkUgcManager == nullptr) return vecOut;
  for (const auto& pContent : g_rigworkUgcManager->getActiveContents())
    if (pContent != nullptr && pContent->m_uKind == uKind) vecOut.push_back(pContent);
  return vecOut;
}

// A null result covers both an id the manager does not return and having no manager, so callers
// must handle null.
std::shared_ptr<UgcBase> findContent(const UgcIdPair& id) {
  return g_rigworkUgcManager != nullptr ? g_rigworkUgcManager->getContent(id) : nullptr;
}

bool allowsMods(const UgcBase& content) { return getDescriptionBool(content, "allow_add_mods", true); }

// A custom game among the ids that forbids added mods.
bool forbidsMods(const std::vector<UgcIdPair>& vecIds) {
  // Ids that cannot be found are passed over, so a save whose custom game is not installed counts
  // as allowing mods. Blocks-and-parts mods in the list have no say, whatever their own
  // description holds.
  for (const UgcIdPair& id : vecIds)
    if (const auto pContent = findContent(id))
      if (pContent->m_uKind == UgcContentType::CustomGameMod && !allowsMods(*pContent)) return true;
  return false;
}

size_t countMods(const std::vector<UgcIdPair>& vecIds) {
  return g_rigworkUgcManager != nullptr ? size_t(g_rigworkUgcManager->countBlocksAndPartsMods(vecIds)) : 0;
}
} // namespace

// Content events may reach this object from here on, before build has run, so the handlers must
// cope with unbound boxes and null widgets.
CustomGameModeMenu::CustomGameModeMenu(MenuState* pMenuState) : MainMenuSubMenu(pMenuState) {
  if (g_rigworkUgcManager != nullptr) g_rigworkUgcManager->addListener(this);
}

// The listener is removed first, so that no content event can reach boxes that are already being
// released.
CustomGameModeMenu::~CustomGameModeMenu() {
  if (g_rigworkUgcManager != nullptr) g_rigworkUgcManager->removeListener(this);
  m_modBox.release();
  m_newGameName.unbind();
  m_customGameBox.release();
  m_gameList.release();
}

void CustomGameModeMenu::bindClick(MyGUI::Widget* pWidget) {
  if (pWidget != nullptr)
    pWidget->eventMouseButtonClick += MyGUI::newDelegate(this, &CustomGameModeMenu::onButtonClicked);
}

// Accepts a slot whose widget the layout did not supply, which lets the page code switch slots
// without testing each one.
void CustomGameModeMenu::show(WidgetSlot e, bool bVisible) const {
  if (m_arrWidgets[e] != nullptr) m_arrWidgets[e]->setVisible(bVisible);
}

// Loads the layout and fills the widget slots, parents before children, since each inner lookup
// starts from the panel found above it. Many widgets start hidden; setPage decides later what is
// seen. The positions read here are the layout's own, and the alternatives are computed from them
// once, so later moves pick between two fixed points and never add up.
void CustomGameModeMenu::build() {
  if (g_rigworkGuiSystemManager == nullptr) return;
  GuiSystemManager& gui = *g_rigworkGuiSystemManager;
  namespace H = GuiHelpersCommon;
  MyGUI::Widget** W = m_arrWidgets;
  const float fHeight = float(gui.getGuiHeight());
  gui.loadLayout("$GAME_DATA/Gui/Layouts/GameModeMenu/CustomGameModeMenu.layout", m_pMainPanel);
  W[W_LoadGamePanel] = H::findWidget(m_pMainPanel, "LoadGamePanel");
  if (MyGUI::Widget* pLoad = W[W_LoadGamePanel]) {
    W[W_GameListContainer] = H::findWidget(pLoad, "GameListContainer");
    if (MyGUI::Widget* p = W[W_GameListContainer]) {
      m_gameList.setup(H::findWidget<MyGUI::ItemBox>(p, "GameList"),
                       H::findWidget<MyGUI::ScrollBar>(p, "GameScroll"), kGameItemLayout, 680, 90);
      p->setVisible(false);
    }
    W[W_NoGameContainer] = H::findAndHideWidget(pLoad, "NoGameContainer");
    m_loadPanelHome = pLoad->getPosition();
    // The alternative x is a fraction of the GUI height while the top stays as laid out;
    // refreshGameList uses this position when there are no saves to list.
    m_loadPanelAlone = {int32_t(0.5083333f * fHeight), m_loadPanelHome.top};
  }
  W[W_GameInfoPanel] = H::findWidget(m_pMainPanel, "GameInfoPanel");
  if (MyGUI::Widget* p = W[W_GameInfoPanel]) {
    m_infoPanel.bind(p);
    // Set only when the info panel exists, since showing a save's details is all that this
    // callback is for.
    m_gameList.onSelected = [this](const ItemListBox::ItemData* pItem) { onGameSelected(pItem); };
    W[W_Delete] = H::findWidget(p, "Delete");
    W[W_Play] = H::findWidget(p, "Play");
    bindClick(W[W_Delete]);
    bindClick(W[W_Play]);
  }
  W[W_NewGame] = H::findWidget(m_pMainPanel, "NewGame");
  W[W_DownloadGames] = H::findWidget(m_pMainPanel, "DownloadGames");
  bindClick(W[W_NewGame]);
  bindClick(W[W_DownloadGames]);
  W[W_GamePanel] = H::findAndHideWidget(m_pMainPanel, "ModBoxPanel");
  if (MyGUI::Widget* p = W[W_GamePanel]) {
    W[W_GameBoxContainer] = H::findAndHideWidget(p, "ModBoxContainer");
    if (MyGUI::Widget* pBox = W[W_GameBoxContainer])
      m_customGameBox.init(H::findWidget<MyGUI::ItemBox>(pBox, "ModList"),
                           H::findWidget<MyGUI::ScrollBar>(pBox, "ModScroll"), kWideItemLayout, 680, 90);
    W[W_NoGamesContainer] = H::findAndHideWidget(p, "NoModsContainer");
    W[W_NewGamePlay] = H::findAndHideWidget(p, "NewGamePlay");
    W[W_DownloadGamesPanel] = H::findAndHideWidget(p, "DownloadGames");
    bindClick(W[W_NewGamePlay]);
    bindClick(W[W_DownloadGamesPanel]);
    W[W_NewGameName] = H::findAndHideWidget(p, "NewGameName");
    if (W[W_NewGameName] != nullptr) {
      m_newGameName.bind(W[W_NewGameName]);
      // Caps the typed name at 32 characters; startNewGame still checks its validity and whether
      // it is taken.
      if (m_newGameName.getEditBox() != nullptr) m_newGameName.getEditBox()->setMaxTextLength(32);
    }
  }
  m_customGameBox.onChanged = [this] { onCustomGameChosen(); };
  W[W_ModPanel] = H::findAndHideWidget(m_pMainPanel, "BlocksAndPartsModBoxPanel");
  if (MyGUI::Widget* p = W[W_ModPanel]) {
    W[W_ModBoxContainer] = H::findAndHideWidget(p, "ModBoxContainer");
    if (MyGUI::Widget* pBox = W[W_ModBoxContainer])
      m_modBox.init(H::findWidget<MyGUI::ItemBox>(pBox, "ModList"),
                    H::findWidget<MyGUI::ScrollBar>(pBox, "ModScroll"), kModItemLayout, 420, 90);
    if (W[W_GamePanel] != nullptr) {
      m_gamePanelHome = W[W_GamePanel]->getPosition();
      // Used by setPage when blocks-and-parts mods are installed and the mod panel shares the
      // page. At a GUI height of 1080 the x is 0.075 * 1080 = 81.
      m_gamePanelShifted = {int32_t(0.075f * fHeight), m_gamePanelHome.top};
    }
    // This button sits in the info panel of the saves page, not in the mod panel, but it is looked
    // up here because the page it opens needs the mod panel.
    W[W_Mods] = H::findWidget<MyGUI::Button>(W[W_GameInfoPanel], "Mods");
    bindClick(W[W_Mods]);
    W[W_EnableAll] = H::findWidget(p, "EnableAll");
    W[W_DisableAll] = H::findWidget(p, "DisableAll");
    bindClick(W[W_EnableAll]);
    bindClick(W[W_DisableAll]);
    W[W_SelectedModsText] = H::findWidget<MyGUI::TextBox>(p, "SelectedModsText");
    show(W_SelectedModsText, false);
    W[W_SelectedModsButton] = H::findWidget<MyGUI::Button>(p, "SelectedModsButton");
    bindClick(W[W_SelectedModsButton]);
    show(W_SelectedModsButton, false);
    W[W_NoModsContainer] = H::findAndHideWidget(p, "NoModsContainer");
    W[W_NoModsAllowedContainer] = H::findAndHideWidget(p, "NoModsAllowedContainer");
    W[W_BrowseMods] = H::findAndHideWidget(p, "BrowseMods");
    bindClick(W[W_BrowseMods]);
    m_modPanelHome = p->getPosition();
    m_modPanelShifted = {int32_t(0.4527778f * fHeight), m_modPanelHome.top};
    m_modBox.onChanged = [this] { updateSelectedModsText(); };
  }
}

// Boxes and panels let go of their widgets before the slots are nulled. After this, show() and the
// null tests turn page changes into no-ops on widgets until build runs again.
void CustomGameModeMenu::clear() {
  m_gameList.release();
  m_infoPanel.unbind();
  m_newGameName.unbind();
  m_customGameBox.release();
  m_modBox.release();
  for (MyGUI::Widget*& p : m_arrWidgets)
    p = nullptr;
  m_sSelectedSaveName.clear();
}

// Asks for the saves page each time the menu opens; with no saves, setPage goes to the new-game
// page instead.
bool CustomGameModeMenu::open() {
  refreshGameList();
  setPage(Page_Saves);
  m_bOpenFlag = true;
  if (m_pMainPanel != nullptr) m_pMainPanel->setVisible(true);
  return true;
}

// Leaves m_iPage as it is, which is why the content handlers test m_bOpenFlag as well as the page.
bool CustomGameModeMenu::close() {
  m_gameList.clearItems();
  m_gameList.redraw();
  m_customGameBox.clearSelection();
  m_customGameBox.clearItems();
  m_bOpenFlag = false;
  if (m_pMainPanel != nullptr) m_pMainPanel->setVisible(false);
  return true;
}

// A true result also proves that m_pMenuState is not null; refreshGameList and setPage rely on
// this when they use the pointer without a test of their own.
bool CustomGameModeMenu::hasSaves() const {
  return m_pMenuState != nullptr && !m_pMenuState->getSaves(SaveKind::Custom).empty();
}

// The new-game page returns to the saves only if there are some; otherwise setPage would send the
// player straight back, so the chooser is shown. Leaving the mods page goes through the
// confirmation, so Back also offers to keep the changes.
void CustomGameModeMenu::back() {
  MainMenuRootGui* pRoot = m_pMenuState != nullptr ? m_pMenuState->getRootGui() : nullptr;
  if (m_iPage == Page_NewGame && hasSaves())
    setPage(Page_Saves);
  else if (m_iPage == Page_SaveMods)
    confirmModChanges();
  else if (pRoot != nullptr)
    pRoot->showSubMenu(pRoot->getChooser());
}

// Finds the action by comparing the sender with the cached slots. The null test on the sender
// matters here: an unfilled slot is null too and would otherwise match.
void CustomGameModeMenu::onButtonClicked(MyGUI::Widget* pSender) {
  if (pSender == nullptr || m_pMenuState == nullptr) return;
  MyGUI::Widget** W = m_arrWidgets;
  if (pSender == W[W_Delete]) {
    if (g_rigworkPopUpManager != nullptr && m_gameList.getSelectedData() != nullptr)
      g_rigworkPopUpManager->postYesNo(
          "#{MENU_YN_TITLE_ARE_YOU_SURE}", "#{MENU_YN_MESSAGE_DELETE_GAME}", [this] { onDeleteConfirmed(); },
          nullptr);
  } else if (pSender == W[W_DownloadGames] || pSender == W[W_DownloadGamesPanel]) {
    if (g_rigworkSteamWorkshopManager != nullptr)
      g_rigworkSteamWorkshopManager->openWorkshopBrowser("Custom Game");
    // Moves to the new-game page because that is where onContentAdded takes in a custom game that
    // arrives while the menu is open.
    setPage(Page_NewGame);
  } else if (pSender == W[W_Play]) {
    if (const ItemListBox::ItemData* pItem = m_gameList.getSelectedData())
      m_pMenuState->openCustomSave(pItem->sTitle);
  } else if (pSender == W[W_NewGamePlay]) {
    startNewGame();
  } else if (pSender == W[W_NewGame]) {
    setPage(Page_NewGame);
  } else if (pSender == W[W_Mods]) {
    setPage(Page_SaveMods);
  } else if (pSender == W[W_EnableAll]) {
    m_modBox.selectAll();
  } else if (pSender == W[W_DisableAll]) {
    m_modBox.clearSelection();
  } else if (pSender == W[W_SelectedModsButton]) {
    if (m_iPage == Page_SaveMods) confirmModChanges();
  } else if (pSender == W[W_BrowseMods]) {
    if (g_rigworkSteamWorkshopManager != nullptr)
      g_rigworkSteamWorkshopManager->openWorkshopBrowser("Blocks and Parts");
  }
}

// Runs when the player answers yes, possibly well after the click, so the selection is read and
// range-checked again rather than carried over from the click.
void CustomGameModeMenu::onDeleteConfirmed() {
  const int32_t iSelected = m_gameList.getSelectedIndex();
  if (iSelected < 0 || size_t(iSelected) >= m_gameList.getItemCount()) return;
  const ItemListBox::ItemData* pItem = m_gameList.getItemData(size_t(iSelected));
  if (pItem == nullptr) return;
  m_pMenuState->deleteCustomSave(pItem->sTitle);
  // Rebuilds the list after the deletion. If that was the last save, setPage switches to the
  // new-game page.
  setPage(m_iPage);
}

// Fills the info panel for the chosen save, or hides it and disables Play when nothing is chosen
// or the save's information cannot be read.
void CustomGameModeMenu::onGameSelected(const ItemListBox::ItemData* pItem) {
  GameInfo info;
  MyGUI::Widget** W = m_arrWidgets;
  if (pItem != nullptr && m_pMenuState != nullptr && m_pMenuState->getCustomGameInfo(pItem->sTitle, info)) {
    const bool bAllowed = !forbidsMods(info.m_vecUsedUgcIdPairs);
    const size_t uMods = countMods(info.m_vecUsedUgcIdPairs);
    m_infoPanel.setVisible(true);
    m_infoPanel.fill(pItem->sTitle, pItem->localTime, info);
    if (W[W_Play] != nullptr) W[W_Play]->setEnabled(true);
    // castType with false gives null instead of throwing when the widget is not a button. The
    // count is shown only if mods are allowed and there are some: three mods give "#{MODS}
    // #ffd44a[3]", where the first tag is replaced by its translation and the second colours the
    // number.
    if (auto* pMods = W[W_Mods] != nullptr ? W[W_Mods]->castType<MyGUI::Button>(false) : nullptr) {
      pMods->setEnabled(bAllowed);
      pMods->setCaptionWithReplacing(bAllowed && uMods > 0 ? "#{MODS} #ffd44a[" + std::to_string(uMods) + "]"
                                                           : std::string("#{MODS}"));
    }
  } else {
    m_infoPanel.setVisible(false);
    if (W[W_Play] != nullptr) W[W_Play]->setEnabled(false);
  }
}

// Reduces the box to a single choice and brings out the name field and play button. With A chosen
// and B clicked, the selection [A, B] becomes [B]. The last id is copied first, because clearing
// the selection would invalidate a reference into it.
void CustomGameModeMenu::onCustomGameChosen() {
  const bool bChosen = !m_customGameBox.getSelection().empty();
  show(W_NewGameName, bChosen);
  show(W_NewGamePlay, bChosen);
  if (bChosen) {
    // One custom game at a time: the newest click wins.
    const UgcIdPair last = m_customGameBox.getSelection().back();
    m_customGameBox.selection().clear();
    for (size_t u = 0; u < m_customGameBox.getItemCount(); ++u)
      if (ModBox::sameId(m_customGameBox.getItemData(u)->id, last)) {
        m_customGameBox.selection().push_back(last);
        break;
      }
    m_customGameBox.redraw();
  }
  // Comes last because areModsAllowed expects exactly one chosen game and would not look at the
  // game's own rule while two are selected.
  updateModPanel();
}

// Judges the game chosen on the new-game page. With no choice the answer is true; this also holds
// on the save-mods page, where setPage has emptied the custom game box.
bool CustomGameModeMenu::areModsAllowed() const {
  const auto& selection = m_customGameBox.getSelection();
  if (selection.size() != 1) return true;
  const auto pContent = findContent(selection.front());
  return pContent == nullptr || allowsMods(*pContent);
}

void CustomGameModeMenu::updateModPanel() {
  const bool bAllowed = areModsAllowed();
  // Asks the installed content, not m_modBox, because setPage calls this before it has refilled
  // the box.
  const bool bHasMods = !contentsOfKind(UgcContentType::BlocksAndPartsMod).empty();
  const int32_t P = m_iPage;
  // On the new-game page the panel appears only if there are mods to offer; on the save-mods page
  // it appears regardless, so that the browse button can be shown when there are none.
  show(W_ModPanel, P == 2 || (P == 1 && bHasMods));
  if (MyGUI::Widget* p = m_arrWidgets[W_ModPanel])
    p->setPosition(P == 1 ? m_modPanelHome : m_modPanelShifted);
  show(W_NoModsAllowedContainer, !bAllowed);
  // When the chosen game forbids mods, the box is hidden but its selection is kept, so choosing
  // another game brings the ticks back. startNewGame therefore has to test the rule itself.
  show(W_ModBoxContainer, bHasMods && bAllowed);
  show(W_SelectedModsText, bHasMods && P == 1 && bAllowed);
  show(W_SelectedModsButton, bHasMods && P != 1);
  show(W_BrowseMods, !bHasMods && bAllowed);
  show(W_EnableAll, bHasMods && bAllowed);
  show(W_DisableAll, bHasMods && bAllowed);
  show(W_NoModsContainer, false);
}

// Switches page, or rebuilds the current one when given the same number. The order matters: the
// save's name is taken before the game list is emptied, m_iPage is set before updateModPanel reads
// it, and the mod box is filled before a save's mods are ticked in it. A rebuild drops the
// selections in the boxes.
void CustomGameModeMenu::setPage(int32_t iRequested) {
  const auto vecMods = contentsOfKind(UgcContentType::BlocksAndPartsMod);
  const auto vecGames = contentsOfKind(UgcContentType::CustomGameMod);
  const bool bSaves = hasSaves();
  // Without saves, every request lands on the new-game page. So page 2 implies that saves exist,
  // and with them a valid m_pMenuState further down.
  const int32_t iPage = bSaves ? iRequested : int32_t(Page_NewGame);
  // The name survives only a rebuild of the save-mods page, as when content changes while it
  // shows; without that exception, the rebuilt page would no longer know which save it is editing.
  if (!(m_iPage == Page_SaveMods && iPage == Page_SaveMods)) m_sSelectedSaveName.clear();
  // The mods page is tied to the save selected at the moment of leaving the saves page. The name
  // is copied now, since clearItems below discards the entry it comes from.
  if (m_iPage == Page_Saves && iPage == Page_SaveMods && bSaves && m_gameList.getSelectedIndex() >= 0 &&
      size_t(m_gameList.getSelectedIndex()) < m_gameList.getItemCount())
    m_sSelectedSaveName = m_gameList.getSelectedData()->sTitle;
  m_gameList.clearItems();
  m_gameList.redraw();
  m_modBox.clearSelection();
  m_modBox.clearItems();
  m_customGameBox.clearSelection();
  m_customGameBox.clearItems();
  m_iPage = iPage;
  show(W_NoGamesContainer, iPage == 1 && vecGames.empty());
  show(W_GamePanel, iPage == 1);
  if (MyGUI::Widget* p = m_arrWidgets[W_GamePanel])
    p->setPosition(vecMods.empty() ? m_gamePanelHome : m_gamePanelShifted);
  show(W_GameBoxContainer, iPage == 1);
  show(W_LoadGamePanel, iPage == 0);
  show(W_GameInfoPanel, iPage == 0 && bSaves);
  show(W_NoGameContainer, iPage == 0 && !bSaves);
  show(W_DownloadGamesPanel, iPage == 1);
  // The saves page's own buttons: the new-game page has its find button in its panel.
  show(W_NewGame, iPage == 0);
  show(W_DownloadGames, iPage == 0);
  // No custom game is chosen after a rebuild, so the name field and play button stay hidden until
  // onCustomGameChosen shows them.
  show(W_NewGameName, false);
  show(W_NewGamePlay, false);
  if (m_arrWidgets[W_ModPanel] != nullptr) updateModPanel();
  if (iPage == 1 || iPage == 2) {
    for (const auto& pMod : vecMods)
      m_modBox.addMod(pMod->m_idPair);
    m_modBox.updateScrollBar();
  }
  if (iPage == 0 && bSaves) {
    refreshGameList();
    m_gameList.updateScrollBar();
  }
  if (iPage == 1) {
    for (const auto& pGame : vecGames)
      m_customGameBox.addMod(pGame->m_idPair);
    m_customGameBox.updateScrollBar();
  }
  // Ticks the mods that the save already uses. Ids with no row in the box, such as the custom game
  // itself or a mod that is not installed, get no tick; applyModChanges carries those over
  // separately. The break keeps an id from being ticked twice for one entry.
  if (iPage == 2 && !m_sSelectedSaveName.empty()) {
    GameInfo info;
    if (m_pMenuState->getCustomGameInfo(m_sSelectedSaveName, info) && m_modBox.getItemBox() != nullptr) {
      m_modBox.clearSelection();
      for (const UgcIdPair& id : info.m_vecUsedUgcIdPairs)
        for (size_t u = 0; u < m_modBox.getItemCount(); ++u)
          if (ModBox::sameId(m_modBox.getItemData(u)->id, id)) {
            m_modBox.selection().push_back(id);
            break;
          }
      m_modBox.redraw();
    }
  }
  updateSelectedModsText();
}

// The picture comes from the first custom game in the save's ids that is installed. A save with
// unreadable information, or with no such game, gets the placeholder.
std::string CustomGameModeMenu::getItemPreview(const std::string& sSaveName) {
  GameInfo info;
  if (m_pMenuState == nullptr || !m_pMenuState->getCustomGameInfo(sSaveName, info))
    return ModBox::kPreviewMissing;
  for (const UgcIdPair& id : info.m_vecUsedUgcIdPairs)
    if (const auto pContent = findContent(id))
      if (pContent->m_uKind == UgcContentType::CustomGameMod) return ModBox::previewOf(*pContent);
  return ModBox::kPreviewMissing;
}

// Rebuilds the list of saves, or shows the no-games notice with the load panel in its other
// position. Each save's information is read once more for its preview, so the cost grows with the
// number of saves.
void CustomGameModeMenu::refreshGameList() {
  m_gameList.clearItems();
  m_gameList.redraw();
  if (!hasSaves()) {
    if (MyGUI::Widget* p = m_arrWidgets[W_LoadGamePanel]) p->setPosition(m_loadPanelAlone);
    show(W_GameListContainer, false);
    show(W_NoGameContainer, true);
    show(W_GameInfoPanel, false);
    return;
  }
  if (MyGUI::Widget* p = m_arrWidgets[W_LoadGamePanel]) p->setPosition(m_loadPanelHome);
  show(W_GameListContainer, true);
  show(W_NoGameContainer, false);
  show(W_GameInfoPanel, true);
  for (const SaveEntry& save : m_pMenuState->getSaves(SaveKind::Custom)) {
    ItemListBox::ItemData item;
    item.sTitle = save.m_strName;
    item.sSubtitle = GuiHelpersCommon::formatTimeSince(save.m_lastWriteTime);
    item.localTime = save.m_localTime;
    item.sImage = getItemPreview(save.m_strName);
    // Items are added with false and the box is redrawn once after the loop. Row 0 exists by then
    // because hasSaves was true.
    m_gameList.addItem(item, false);
  }
  m_gameList.redraw();
  m_gameList.select(0);
  m_gameList.updateScrollBar();
}

// Writes the same count into both widgets; updateModPanel shows the text on the new-game page and
// the button elsewhere. Two ticked mods give "[2]" on the button.
void CustomGameModeMenu::updateSelectedModsText() {
  const std::string sCount = std::to_string(m_modBox.getSelection().size());
  if (MyGUI::Widget* p = m_arrWidgets[W_SelectedModsText])
    if (auto* pText = p->castType<MyGUI::TextBox>(false))
      pText->setCaptionWithReplacing("#ffd44a" + sCount + "#ffffff #{MENU_MODS_SELECTED}");
  if (MyGUI::Widget* p = m_arrWidgets[W_SelectedModsButton])
    if (auto* pButton = p->castType<MyGUI::Button>(false))
      pButton->setCaptionWithReplacing("#{MENU_MODS_SELECT_MODS} [" + sCount + "]");
}

// Checks the name, then that it is free, then the content, and creates the startup parameters
// last, so a refusal leaves the menu as it was. The game state is requested only when create
// succeeds.
void CustomGameModeMenu::startNewGame() {
  const std::vector<UgcIdPair> vecChosen = m_customGameBox.getSelection();
  if (vecChosen.empty() || m_newGameName.getEditBox() == nullptr || m_pMenuState == nullptr) return;
  const std::string sName = m_newGameName.getText();
  if (!isValidWorldName(sName)) {
    if (g_rigworkPopUpManager != nullptr)
      g_rigworkPopUpManager->postMessage("ERROR_MESSAGE", "Invalid game name!", false, nullptr);
    return;
  }
  if (!m_pMenuState->isCustomSaveNameFree(sName)) {
    if (g_rigworkPopUpManager != nullptr)
      g_rigworkPopUpManager->postMessage("ERROR_MESSAGE", "A save with that name already exists!", false,
                                         nullptr);
    return;
  }
  const UgcIdPair game = vecChosen.back();
  const auto pGame = findContent(game);
  const bool bAllowed = pGame == nullptr || allowsMods(*pGame);
  // Ticks made before a mod-forbidding game was chosen are still in the box, though hidden, and
  // must not reach the new game.
  const std::vector<UgcIdPair> vecMods = bAllowed ? m_modBox.getSelection() : std::vector<UgcIdPair>{};
  // A package that cannot be used is not started: its check shows the player why.
  if (pGame != nullptr && !pGame->validate()) return;
  for (const UgcIdPair& mod : vecMods)
    if (const auto pMod = findContent(mod); pMod != nullptr && !pMod->validate()) return;
  // The typed name becomes the save file name: "Base" gives "Base.db".
  if (GameStartupParams::create(sName + ".db", 15, "", game, UgcIdPair{}, vecMods,
                                m_pMenuState->getStartRequest()))
    m_pMenuState->requestState(GameStateType::Game);
}

// Returns to the saves without a question when there is nothing to decide: no mods in the box,
// unreadable save information, or a custom game that forbids mods. Otherwise yes writes the ticked
// mods and no drops them; both end on the saves page.
void CustomGameModeMenu::confirmModChanges() {
  GameInfo info;
  if (m_modBox.getItemBox() == nullptr || m_modBox.getItemCount() == 0 || m_pMenuState == nullptr ||
      !m_pMenuState->getCustomGameInfo(m_sSelectedSaveName, info) || forbidsMods(info.m_vecUsedUgcIdPairs)) {
    setPage(Page_Saves);
    return;
  }
  if (g_rigworkPopUpManager != nullptr)
    g_rigworkPopUpManager->postYesNo(
        "UNLOAD_MOD", "", [this] { applyModChanges(); }, [this] { setPage(Page_Saves); });
}

// Reads the save's information afresh and replaces just its id list, so its other fields are
// written back as read.
void CustomGameModeMenu::applyModChanges() {
  GameInfo info;
  if (!m_sSelectedSaveName.empty() && m_pMenuState != nullptr &&
      m_pMenuState->getCustomGameInfo(m_sSelectedSaveName, info)) {
    std::vector<UgcIdPair> vecIds = m_modBox.getSelection();
    // The box can speak only for installed blocks-and-parts mods, so all other ids are kept. If a
    // save uses game G, mod A and an uninstalled mod X, and only B is ticked, the list becomes B,
    // G, X: A was unticked and goes, while G and X had no row to untick.
    for (const UgcIdPair& id : info.m_vecUsedUgcIdPairs) {
      const auto pContent = findContent(id);
      if (pContent == nullptr || pContent->m_uKind != UgcContentType::BlocksAndPartsMod) vecIds.push_back(id);
    }
    info.m_vecUsedUgcIdPairs = vecIds;
    // A save that refused the write (read-only, or locked by another program) keeps its old mods:
    // the player is told rather than shown a change that did not happen.
    if (!m_pMenuState->writeCustomGameInfo(m_sSelectedSaveName, info) && g_rigworkPopUpManager != nullptr)
      g_rigworkPopUpManager->postMessage(
          "ERROR_MESSAGE", "The save could not be changed; its mods are as they were.", false, nullptr);
  }
  setPage(Page_Saves);
}

void CustomGameModeMenu::onContentAdded(const std::shared_ptr<UgcBase>& pContent) {
  if (pContent == nullptr) return;
  if (pContent->m_uKind == UgcContentType::CustomGameMod) {
    // A custom game matters at once only on the visible new-game page; the other pages read the
    // active content again when setPage next runs.
    if (!m_bOpenFlag || m_iPage != Page_NewGame) return;
    m_customGameBox.addMod(pContent->m_idPair);
    m_customGameBox.updateScrollBar();
    setPage(m_iPage);
  } else if (pContent->m_uKind == UgcContentType::BlocksAndPartsMod) {
    // Measured before the mod is added. The first mod changes the layout, since panels appear and
    // move, and needs a full setPage. Later ones just gain a row, which keeps the player's ticks
    // and chosen game.
    const bool bWasEmpty = m_modBox.getItemBox() == nullptr || m_modBox.getItemCount() == 0;
    if (m_bOpenFlag) {
      m_modBox.addMod(pContent->m_idPair);
      m_modBox.updateScrollBar();
    }
    if (bWasEmpty) setPage(m_iPage);
  }
}

// Mirrors onContentAdded: a mod loses its row, and the page is laid out again only once the mod
// box is empty.
void CustomGameModeMenu::onContentRemoved(const std::shared_ptr<UgcBase>& pContent) {
  if (pContent == nullptr) return;
  if (pContent->m_uKind == UgcContentType::CustomGameMod) {
    if (!m_bOpenFlag || m_iPage != Page_NewGame) return;
    m_customGameBox.removeMod(pContent->m_idPair);
    m_customGameBox.updateScrollBar();
    setPage(m_iPage);
  } else if (pContent->m_uKind == UgcContentType::BlocksAndPartsMod) {
    if (m_bOpenFlag) {
      m_modBox.removeMod(pContent->m_idPair);
      m_modBox.updateScrollBar();
    }
    if (m_modBox.getItemCount() == 0) setPage(m_iPage);
  }
}
