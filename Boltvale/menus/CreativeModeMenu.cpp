/*
 * Drives the creative menu as one panel with three pages: the saved games, the new world form and
 * the mods of one save. setPage() does the page changes: it empties the lists, shows the widgets
 * of the page and fills the lists again. Clicks arrive in onButtonClicked(), which looks at the
 * current page first and then starts, opens, deletes or edits a game through the menu state. The
 * menu also listens to the content manager, so mods and worlds that come or go update the page on
 * screen. build() must have filled the widget slots before a page can show anything.
 */
#include "Boltvale/menus/CreativeModeMenu.h"

#include "Boltvale/game/FrontEndContent.h"
#include "Boltvale/game/GameStartupParams.h"
#include "Boltvale/menus/ChooseGameModeMenu.h"
#include "Boltvale/menus/MainMenuRootGui.h"
#include "Boltvale/menus/MenuState.h"
#include "core/Log.h"
#include "core/io/DirectoryManager.h"
#include "gui/GuiHelpersCommon.h"
#include "gui/GuiSystemManager.h"
#include "gui/PopUpManager.h"
#include "ugc/SteamWorkshopManager.h"
#include "ugc/UgcBase.h"
#include "ugc/UgcContentKinds.h"

#include <MyGUI.h>
#include <json/json.h>

#include <filesystem>

namespace {
constexpr const char* kGameItemLayout = "$GAME_DATA/Gui/Layouts/GameModeMenu/GameItem.layout";
constexpr const char* kWorldItemLayout = "$GAME_DATA/Gui/Layouts/GameModeMenu/NewWorldItem.layout";
constexpr const char* kModItemLayout = "$GAME_DATA/Gui/Layouts/GameModeMenu/ModItem.layout";

// The list is gathered anew on each call and holds shared pointers, so the contents stay alive
// while a caller walks it. Without a content manager it is empty.
std::vector<std::shared_ptr<UgcBase>> contentsOfKind(uint32_t uKind) {
  std::vector<std::shared_ptr<UgcBase>> vecOut;
  if (g_rigworkUgcManager == nullptr) return vecOut;
  for (const auto& pContent : g_rigworkUgcManager->getActiveContents())
    if (pContent != nullptr && pContent->m_uKind == uKind) vecOut.push_back(pContent);
  return vecOut;
}

// The id must belong to content of the mod kind; a world or other content with that id does not
// count.
bool isInstalledMod(const UgcIdPair& id) {
  if (g_rigworkUgcManager == nullptr) return false;
  const std::shared_ptr<UgcBase> pContent = g_rigworkUgcManager->getContent(id);
  return pContent != nullptr && pContent->m_uKind == UgcContentType::BlocksAndPartsMod;
}
} // namespace

// The destructor takes this listener off again, so the manager does not keep a pointer to a
// destroyed menu.
CreativeModeMenu::CreativeModeMenu(MenuState* pMenuState) : MainMenuSubMenu(pMenuState) {
  if (g_rigworkUgcManager != nullptr) g_rigworkUgcManager->addListener(this);
}

CreativeModeMenu::~CreativeModeMenu() {
  if (g_rigworkUgcManager != nullptr) g_rigworkUgcManager->removeListener(this);
  m_modBox.release();
  m_newGameName.unbind();
  m_worldList.release();
  m_gameList.release();
}

void CreativeModeMenu::bindClick(MyGUI::Widget* pWidget) {
  if (pWidget != nullptr)
    pWidget->eventMouseButtonClick += MyGUI::newDelegate(this, &CreativeModeMenu::onButtonClicked);
}

// Fills the widget slots by name from the layout. Most panels start hidden and wait for setPage()
// to show them. A panel missing from the layout leaves its slots null, and the code that uses the
// slots later checks for that. The Play, Mods and Delete buttons live in the game info panel, so
// they are looked up only when it exists.
void CreativeModeMenu::build() {
  if (g_rigworkGuiSystemManager == nullptr) return;
  GuiSystemManager& gui = *g_rigworkGuiSystemManager;
  namespace H = GuiHelpersCommon;
  MyGUI::Widget** W = m_arrWidgets;
  gui.loadLayout("$GAME_DATA/Gui/Layouts/GameModeMenu/CreativeModeMenu.layout", m_pMainPanel);
  W[W_LoadPanel] = H::findWidget(m_pMainPanel, "LoadPanel");
  if (MyGUI::Widget* pLoad = W[W_LoadPanel]) {
    W[W_GameTitleContainer] = H::findAndHideWidget(pLoad, "GameTitleContainer");
    W[W_WorldTitleContainer] = H::findAndHideWidget(pLoad, "WorldTitleContainer");
    W[W_GameListContainer] = H::findAndHideWidget(pLoad, "GameListContainer");
    if (MyGUI::Widget* p = W[W_GameListContainer])
      m_gameList.setup(H::findWidget<MyGUI::ItemBox>(p, "GameList"),
                       H::findWidget<MyGUI::ScrollBar>(p, "GameScroll"), kGameItemLayout, 680, 90);
    W[W_WorldListContainer] = H::findAndHideWidget(pLoad, "WorldListContainer");
    if (MyGUI::Widget* p = W[W_WorldListContainer])
      m_worldList.setup(H::findWidget<MyGUI::ItemBox>(p, "WorldList"),
                        H::findWidget<MyGUI::ScrollBar>(p, "WorldScroll"), kWorldItemLayout, 175, 175);
    W[W_NoGameContainer] = H::findAndHideWidget(pLoad, "NoGameContainer");
    W[W_CreateNewGameContainer] = H::findAndHideWidget(pLoad, "CreateNewGameContainer");
    if (MyGUI::Widget* p = W[W_CreateNewGameContainer]) {
      W[W_CreateNewGame] = H::findWidget(p, "CreateNewGame");
      bindClick(W[W_CreateNewGame]);
      if (MyGUI::Widget* pName = H::findWidget(p, "NewGameName")) {
        m_newGameName.bind(pName);
        // Caps typed names at 32 characters; startNewGame() still checks the finished name.
        if (m_newGameName.getEditBox() != nullptr) m_newGameName.getEditBox()->setMaxTextLength(32);
      }
    }
    W[W_NewGameButtonContainer] = H::findAndHideWidget(pLoad, "NewGameButtonContainer");
    if (MyGUI::Widget* p = W[W_NewGameButtonContainer]) {
      W[W_GoToNewGame] = H::findWidget(p, "GoToNewGame");
      bindClick(W[W_GoToNewGame]);
    }
  }
  W[W_GameInfoPanel] = H::findAndHideWidget(m_pMainPanel, "GameInfoPanel");
  if (MyGUI::Widget* p = W[W_GameInfoPanel]) {
    m_infoPanel.bind(p);
    W[W_Delete] = H::findWidget(p, "Delete");
    W[W_Mods] = H::findWidget<MyGUI::Button>(p, "Mods");
    W[W_Play] = H::findWidget(p, "Play");
    for (WidgetSlot e : {W_Delete, W_Mods, W_Play})
      bindClick(W[e]);
    // Ties the save list to the info panel: a selected save fills it and decides whether Play can
    // be pressed.
    m_gameList.onSelected = [this](const ItemListBox::ItemData* pItem) { onGameSelected(pItem); };
  }
  W[W_PlotsmithPanel] = H::findAndHideWidget(m_pMainPanel, "PlotsmithPanel");
  W[W_Plotsmith] = H::findWidget(W[W_PlotsmithPanel], "Plotsmith");
  W[W_MapwrightPanel] = H::findAndHideWidget(m_pMainPanel, "MapwrightPanel");
  W[W_Mapwright] = H::findWidget(W[W_MapwrightPanel], "Mapwright");
  W[W_ModBrowserPanel] = H::findAndHideWidget(m_pMainPanel, "ModBrowserPanel");
  W[W_BrowseModsWorkshop] = H::findWidget<MyGUI::Button>(W[W_ModBrowserPanel], "BrowseMods");
  for (WidgetSlot e : {W_Plotsmith, W_Mapwright, W_BrowseModsWorkshop})
    bindClick(W[e]);
  W[W_ModBoxPanel] = H::findAndHideWidget(m_pMainPanel, "ModBoxPanel");
  if (MyGUI::Widget* p = W[W_ModBoxPanel]) {
    W[W_ModBoxContainer] = H::findAndHideWidget(p, "ModBoxContainer");
    if (MyGUI::Widget* pBox = W[W_ModBoxContainer])
      m_modBox.init(H::findWidget<MyGUI::ItemBox>(pBox, "ModList"),
                    H::findWidget<MyGUI::ScrollBar>(pBox, "ModScroll"), kModItemLayout, 420, 90);
    W[W_NoModsContainer] = H::findAndHideWidget(p, "NoModsContainer");
    W[W_EnableAll] = H::findWidget(p, "EnableAll");
    W[W_DisableAll] = H::findWidget(p, "DisableAll");
    W[W_SelectedModsButton] = H::findWidget<MyGUI::Button>(p, "SelectedModsButton");
    W[W_BrowseMods] = H::findWidget<MyGUI::Button>(p, "BrowseMods");
    for (WidgetSlot e : {W_EnableAll, W_DisableAll, W_SelectedModsButton, W_BrowseMods})
      bindClick(W[e]);
    for (WidgetSlot e : {W_SelectedModsButton, W_BrowseMods})
      if (W[e] != nullptr) W[e]->setVisible(false);
    W[W_SelectedModsText] = H::findWidget<MyGUI::TextBox>(p, "SelectedModsText");
    if (W[W_SelectedModsText] != nullptr) W[W_SelectedModsText]->setVisible(false);
    // Keeps the shown count in step with the player's picks in the mod box.
    m_modBox.onChanged = [this] { updateSelectedModsText(); };
    m_iModPanelHomeX = p->getLeft();
    m_iModPanelHomeY = p->getTop();
    // The shifted position scales with the gui's height, not its width: at a height of 1080 it is
    // about 490. Only x differs from the home position, which is read from the layout before
    // setPage() moves the panel.
    m_iModPanelShiftedX = int32_t(0.4537037f * float(gui.getGuiHeight()));
    m_iModPanelShiftedY = m_iModPanelHomeY;
  }
}

// The slots are nulled so that later calls skip widgets that may no longer exist, and the lists
// let go of theirs.
void CreativeModeMenu::clear() {
  for (MyGUI::Widget*& p : m_arrWidgets)
    p = nullptr;
  m_gameList.release();
  m_worldList.release();
  m_infoPanel.unbind();
  m_newGameName.unbind();
  m_modBox.release();
}

// Asks for the saves page, though setPage() turns that into the new world page when there are no
// saves. The content callbacks do nothing until the open flag is set.
bool CreativeModeMenu::open() {
  setPage(Page_Saves);
  m_bOpenFlag = true;
  if (m_pMainPanel != nullptr) m_pMainPanel->setVisible(true);
  return true;
}

bool CreativeModeMenu::hasSaves() const {
  return m_pMenuState != nullptr && !m_pMenuState->getSaves(SaveKind::Creative).empty();
}

// The mods page asks before it is left, as its changes are not written yet. The new world page
// returns to the saves only when there are some; without that check setPage() would lead straight
// back to it and the player could not leave.
void CreativeModeMenu::back() {
  MainMenuRootGui* pRoot = m_pMenuState != nullptr ? m_pMenuState->getRootGui() : nullptr;
  if (m_iPage == Page_SaveMods) {
    confirmModChanges();
  } else if (m_iPage == Page_NewWorld && hasSaves()) {
    setPage(Page_Saves);
  } else if (pRoot != nullptr) {
    pRoot->showSubMenu(pRoot->getChooser());
  }
}

std::string CreativeModeMenu::worldScriptData(const std::string& sWorldFile) {
  // The path goes in as it is (the game script reads the member back the same way), written by the
  // JSON writer: a folder whose name holds a quote or a backslash still gives valid data.
  Json::Value data(Json::objectValue);
  data["worldFile"] = sWorldFile;
  Json::StreamWriterBuilder builder;
  // An empty indentation puts the data on one line, and emitUTF8 writes non-ASCII letters as they
  // are instead of as escapes. The path "a/b" gives {"worldFile":"a/b"}.
  builder["indentation"] = "";
  builder["emitUTF8"] = true;
  return Json::writeString(builder, data);
}

// The two built-in terrains come first, with language tags as names, empty script data and no
// content ids. Installed worlds follow with game mode 4, their path in the script data and their
// content id. The first entry is the one setPage() selects.
void CreativeModeMenu::rebuildWorldEntries() {
  m_vecWorldEntries.clear();
  m_vecWorldEntries.push_back({"#{MENU_NEW_TERRAIN}", true, 7, "{}", UgcIdPair{}, UgcIdPair{}});
  m_vecWorldEntries.push_back({"#{MENU_NEW_FLAT}", true, 1, "{}", UgcIdPair{}, UgcIdPair{}});
  for (const auto& pContent : contentsOfKind(UgcContentType::World)) {
    CreativeWorldEntry entry;
    entry.sName = getDescriptionString(*pContent, "name");
    entry.uGameMode = 4;
    // Content of the world kind that is not a UgcWorld object gives an empty path rather than a
    // bad cast.
    const auto* pWorld = dynamic_cast<const UgcWorld*>(pContent.get());
    entry.sScriptData = worldScriptData(pWorld != nullptr ? pWorld->getWorldPath() : std::string());
    entry.worldContent = pContent->m_idPair;
    m_vecWorldEntries.push_back(std::move(entry));
  }
}

// Takes the preview path, or the icon path when the preview path is empty, and returns it only if
// it names a regular file on disk. In other cases the generic custom terrain picture is used.
std::string CreativeModeMenu::getWorldThumbnail(const CreativeWorldEntry& entry) const {
  if (g_rigworkUgcManager != nullptr)
    if (const std::shared_ptr<UgcBase> pContent = g_rigworkUgcManager->getContent(entry.worldContent)) {
      const std::string sPreview =
          pContent->getPreviewPath().empty() ? pContent->getIconPath() : pContent->getPreviewPath();
      // With the error code overload a failed lookup counts as no file instead of throwing.
      std::error_code error;
      if (!sPreview.empty() &&
          std::filesystem::is_regular_file(DirectoryManager::resolvePath(sPreview), error))
        return sPreview;
    }
  return "tumb_terrain_custom.png";
}

// Also used to refresh the current page, by asking for the page already shown. The order matters:
// the name of the selected save is taken while the list still holds it, then the lists are
// emptied, then visibility is set, and last the lists are filled for the new page.
void CreativeModeMenu::setPage(int32_t iRequested) {
  namespace H = GuiHelpersCommon;
  MyGUI::Widget** W = m_arrWidgets;
  const bool bSaves = hasSaves();
  // Without saves any request ends on the new world page. Deleting the last save and asking for
  // the saves page therefore lands there.
  if (!bSaves || iRequested == Page_NewWorld) {
    rebuildWorldEntries();
    iRequested = Page_NewWorld;
  }
  const bool bHasMods = !contentsOfKind(UgcContentType::BlocksAndPartsMod).empty();
  std::string sPrevious;
  // Coming back from the mods page, the save's name is kept aside before the next step clears it,
  // so the same save can be selected again.
  if (m_iPage == Page_SaveMods && iRequested == Page_Saves) sPrevious = m_sSelectedSaveName;
  // A refresh of the mods page keeps the name, since the save being edited has not changed.
  if (!(m_iPage == Page_SaveMods && iRequested == Page_SaveMods)) m_sSelectedSaveName.clear();
  // Must run before clearItems() below, because the title is read from the list's own item.
  if (m_iPage == Page_Saves && iRequested == Page_SaveMods && bSaves &&
      m_gameList.getSelectedData() != nullptr)
    m_sSelectedSaveName = m_gameList.getSelectedData()->sTitle;
  m_iPage = iRequested;
  m_gameList.clearItems();
  m_gameList.redraw();
  m_worldList.clearItems();
  m_worldList.redraw();
  m_modBox.clearSelection();
  m_modBox.clearItems();
  m_newGameName.clear();

  const int32_t P = m_iPage;
  auto show = [&](WidgetSlot e, bool bVisible) {
    if (W[e] != nullptr) W[e]->setVisible(bVisible);
  };
  // Page 0 shows the games with their info, page 1 the worlds with the name box, and page 2 only
  // the mod box.
  show(W_LoadPanel, P == 0 || P == 1);
  show(W_GameTitleContainer, P == 0);
  show(W_WorldTitleContainer, P == 1);
  show(W_GameListContainer, P == 0 && bSaves);
  show(W_NoGameContainer, P == 0 && !bSaves);
  show(W_WorldListContainer, P == 1);
  show(W_NewGameButtonContainer, P == 0);
  show(W_CreateNewGameContainer, P == 1);
  for (WidgetSlot e : {W_GameInfoPanel, W_PlotsmithPanel, W_MapwrightPanel, W_ModBrowserPanel})
    show(e, P == 0);
  show(W_ModBoxPanel, P == 1 || P == 2);
  if (MyGUI::Widget* pPanel = W[W_ModBoxPanel]) {
    // The mod box sits at its home place beside the world list, and moves to the shifted place on
    // page 2, where the load panel is hidden.
    if (P == 1) pPanel->setPosition(m_iModPanelHomeX, m_iModPanelHomeY);
    if (P == 2) pPanel->setPosition(m_iModPanelShiftedX, m_iModPanelShiftedY);
    // With no mods installed, the list and its two buttons give way to a notice and a button for
    // the workshop. The count is a plain text on page 1 and part of the confirm button on page 2.
    for (WidgetSlot e : {W_ModBoxContainer, W_EnableAll, W_DisableAll})
      show(e, bHasMods);
    show(W_NoModsContainer, !bHasMods);
    show(W_BrowseMods, !bHasMods);
    show(W_SelectedModsText, P == 1 && bHasMods);
    show(W_SelectedModsButton, bHasMods && P != 1);
  }

  if (P == Page_Saves && bSaves) {
    // The first save is selected unless the one just edited is found: coming back from the third
    // save's mods sets this to 2.
    size_t uSelect = 0;
    const std::vector<SaveEntry>& saves = m_pMenuState->getSaves(SaveKind::Creative);
    for (size_t u = 0; u < saves.size(); ++u) {
      ItemListBox::ItemData item;
      item.sTitle = saves[u].m_strName;
      item.sSubtitle = H::formatTimeSince(saves[u].m_lastWriteTime);
      item.localTime = saves[u].m_localTime;
      m_gameList.addItem(item, false);
      if (!sPrevious.empty() && saves[u].m_strName == sPrevious) uSelect = u;
    }
    m_gameList.redraw();
    m_gameList.select(uSelect);
    m_gameList.updateScrollBar();
  }
  if (P == Page_NewWorld) {
    for (const CreativeWorldEntry& entry : m_vecWorldEntries) {
      ItemListBox::ItemData item;
      item.sTitle = entry.sName;
      item.bTitleIsTag = entry.bNameIsTag;
      // Mode 1 is the flat world and mode 4 an installed one with its own picture; what is left,
      // mode 7, gets the terrain picture.
      item.sImage = entry.uGameMode == 1   ? std::string("tumb_flat.png")
                    : entry.uGameMode == 4 ? getWorldThumbnail(entry)
                                           : std::string("tumb_terrain.png");
      m_worldList.addItem(item, false);
    }
    m_worldList.redraw();
    if (m_worldList.getItemCount() > 0) m_worldList.select(0);
    m_worldList.updateScrollBar();
  }
  if (P == Page_NewWorld || P == Page_SaveMods) {
    for (const auto& pContent : contentsOfKind(UgcContentType::BlocksAndPartsMod))
      m_modBox.addMod(pContent->m_idPair);
    m_modBox.updateScrollBar();
  }
  // Marks the mods the save already uses. A non-empty name implies that saves were found, so the
  // menu state is not null here.
  if (P == Page_SaveMods && !m_sSelectedSaveName.empty()) {
    GameInfo info;
    if (m_pMenuState->getCreativeGameInfo(m_sSelectedSaveName, info) && m_modBox.getItemBox() != nullptr) {
      m_modBox.clearSelection();
      // Ids the save uses but the box does not list are passed over here; applyModChanges() puts
      // them back when writing.
      for (const UgcIdPair& id : info.m_vecUsedUgcIdPairs)
        for (size_t u = 0; u < m_modBox.getItemCount(); ++u)
          if (ModBox::sameId(m_modBox.getItemData(u)->id, id)) {
            m_modBox.selection().push_back(id);
            break;
          }
      m_modBox.redraw();
    }
  }
  if (P == Page_NewWorld || P == Page_SaveMods) updateSelectedModsText();
}

// Writes the number of picked mods into both the text and the button, whichever is visible.
// castType(false) gives null for a widget of another type instead of throwing, so such a widget is
// left alone. The colour codes make the number yellow and the words after it white.
void CreativeModeMenu::updateSelectedModsText() {
  const std::string sCount = std::to_string(m_modBox.getSelection().size());
  if (auto* pText = m_arrWidgets[W_SelectedModsText] != nullptr
                        ? m_arrWidgets[W_SelectedModsText]->castType<MyGUI::TextBox>(false)
                        : nullptr)
    pText->setCaptionWithReplacing("#ffd44a" + sCount + "#ffffff #{MENU_MODS_SELECTED}");
  if (auto* pButton = m_arrWidgets[W_SelectedModsButton] != nullptr
                          ? m_arrWidgets[W_SelectedModsButton]->castType<MyGUI::Button>(false)
                          : nullptr)
    pButton->setCaptionWithReplacing("#{MENU_MODS_SELECT_MODS} [" + sCount + "]");
}

// False can mean two things, so callers must look at bRead first: when it is false the save's info
// could not be read and nothing is known about its content. Each used id is looked for among
// active contents of every kind, not just mods.
bool CreativeModeMenu::hasMissingContent(const ItemListBox::ItemData& item, bool& bRead) {
  GameInfo info;
  bRead = m_pMenuState != nullptr && m_pMenuState->getCreativeGameInfo(item.sTitle, info);
  if (!bRead) return false;
  const auto vecContents = g_rigworkUgcManager != nullptr ? g_rigworkUgcManager->getActiveContents()
                                                          : std::vector<std::shared_ptr<UgcBase>>{};
  for (const UgcIdPair& id : info.m_vecUsedUgcIdPairs) {
    bool bFound = false;
    for (const auto& pContent : vecContents)
      if (pContent != nullptr && ModBox::sameId(pContent->m_idPair, id)) bFound = true;
    if (!bFound) return true;
  }
  return false;
}

// One handler for all the buttons. The saves page is dealt with first and returns, so the mod box
// buttons below act only on the other two pages.
void CreativeModeMenu::onButtonClicked(MyGUI::Widget* pSender) {
  if (pSender == nullptr || m_pMenuState == nullptr) return;
  MyGUI::Widget** W = m_arrWidgets;
  PopUpManager* pPopUps = g_rigworkPopUpManager;
  if (m_iPage == Page_Saves) {
    const ItemListBox::ItemData* pSelected = m_gameList.getSelectedData();
    if (pSender == W[W_GoToNewGame]) {
      setPage(Page_NewWorld);
    } else if (pSender == W[W_Mods]) {
      if (pSelected == nullptr) return;
      bool bRead = false;
      const bool bMissing = hasMissingContent(*pSelected, bRead);
      if (!bRead) return;
      if (!bMissing)
        setPage(Page_SaveMods);
      else if (pPopUps != nullptr)
        pPopUps->postYesNo(
            "#{MENU_YN_TITLE_MODS_MISSING_WARNING}", "#{MENU_YN_MESSAGE_MODS_MISSING_WARNING}",
            [this] {
              // The answer comes after this handler has returned, so the page and the selection
              // are checked again rather than taken from the click.
              if (m_iPage == Page_Saves && m_gameList.getSelectedData() != nullptr) setPage(Page_SaveMods);
            },
            nullptr);
    } else if (pSender == W[W_Plotsmith]) {
      m_pMenuState->requestState(GameStateType::Plotsmith);
    } else if (pSender == W[W_Mapwright]) {
      m_pMenuState->requestState(GameStateType::Mapwright);
    } else if (pSender == W[W_Delete]) {
      if (pPopUps != nullptr && pSelected != nullptr)
        pPopUps->postYesNo(
            "#{MENU_YN_TITLE_ARE_YOU_SURE}", "#{MENU_YN_MESSAGE_DELETE_GAME}",
            [this] {
              // The selected item is fetched again when the player answers, since the pointer from
              // the click may be stale once the list has been refilled.
              if (const ItemListBox::ItemData* pItem = m_gameList.getSelectedData()) {
                // The title is used before setPage(), which empties the list that owns it.
                m_pMenuState->deleteCreativeSave(pItem->sTitle);
                setPage(Page_Saves);
              }
            },
            nullptr);
    } else if (pSender == W[W_BrowseModsWorkshop]) {
      if (g_rigworkSteamWorkshopManager != nullptr)
        g_rigworkSteamWorkshopManager->openWorkshopBrowser("Blocks and Parts");
    } else if (pSender == W[W_Play]) {
      if (pSelected == nullptr) return;
      bool bRead = false;
      const bool bMissing = hasMissingContent(*pSelected, bRead);
      if (!bRead) return;
      if (!bMissing)
        m_pMenuState->openCreativeSave(pSelected->sTitle);
      else if (pPopUps != nullptr)
        pPopUps->postYesNo(
            "UNLOAD_MOD", "",
            [this] {
              // As with the mods question, the save that is opened is the one selected at the time
              // of the answer.
              if (m_iPage == Page_Saves)
                if (const ItemListBox::ItemData* pItem = m_gameList.getSelectedData())
                  m_pMenuState->openCreativeSave(pItem->sTitle);
            },
            nullptr);
    }
    return;
  }
  if (m_iPage == Page_NewWorld && pSender == W[W_CreateNewGame]) {
    startNewGame();
  } else if (m_iPage == Page_SaveMods && pSender == W[W_SelectedModsButton]) {
    confirmModChanges();
  } else if (pSender == W[W_EnableAll]) {
    m_modBox.selectAll();
  } else if (pSender == W[W_DisableAll]) {
    m_modBox.clearSelection();
  } else if (pSender == W[W_BrowseMods]) {
    if (g_rigworkSteamWorkshopManager != nullptr)
      g_rigworkSteamWorkshopManager->openWorkshopBrowser("Blocks and Parts");
  }
}

// A save whose info can be read fills the panel and enables Play. No selection, or info that
// cannot be read, hides the info and the Mods button and disables Play.
void CreativeModeMenu::onGameSelected(const ItemListBox::ItemData* pItem) {
  GameInfo info;
  MyGUI::Widget** W = m_arrWidgets;
  if (pItem != nullptr && m_pMenuState != nullptr && m_pMenuState->getCreativeGameInfo(pItem->sTitle, info)) {
    if (W[W_GameInfoPanel] != nullptr) W[W_GameInfoPanel]->setVisible(true);
    m_infoPanel.setVisible(true);
    m_infoPanel.fill(pItem->sTitle, pItem->localTime, info);
    // Only mods installed now are counted: a save that uses five mods, two of them gone, shows
    // [3].
    size_t uMods = 0;
    for (const UgcIdPair& id : info.m_vecUsedUgcIdPairs)
      if (isInstalledMod(id)) ++uMods;
    if (W[W_Play] != nullptr) W[W_Play]->setEnabled(true);
    if (auto* pMods = W[W_Mods] != nullptr ? W[W_Mods]->castType<MyGUI::Button>(false) : nullptr) {
      pMods->setVisible(true);
      pMods->setCaptionWithReplacing(uMods > 0 ? "#{MODS} #ffd44a[" + std::to_string(uMods) + "]"
                                               : std::string("#{MODS}"));
    }
  } else {
    m_infoPanel.setVisible(false);
    if (W[W_Mods] != nullptr) W[W_Mods]->setVisible(false);
    if (W[W_Play] != nullptr) W[W_Play]->setEnabled(false);
  }
}

// The checks run in order: a valid name, a name not yet taken, a chosen world, usable mods. Each
// failure returns before any startup parameters are made, so the player stays on the page with the
// input intact.
void CreativeModeMenu::startNewGame() {
  if (m_newGameName.getEditBox() == nullptr || m_pMenuState == nullptr) return;
  const std::string sName = m_newGameName.getText();
  if (!isValidWorldName(sName)) {
    if (g_rigworkPopUpManager != nullptr)
      g_rigworkPopUpManager->postMessage("ERROR_MESSAGE", "Invalid game name!", false, nullptr);
    return;
  }
  if (!m_pMenuState->isCreativeSaveNameFree(sName)) {
    if (g_rigworkPopUpManager != nullptr)
      g_rigworkPopUpManager->postMessage("ERROR_MESSAGE", "A save with that name already exists!", false,
                                         nullptr);
    return;
  }
  const ItemListBox::ItemData* pWorld = m_worldList.getSelectedData();
  if (pWorld == nullptr) return;
  const CreativeWorldEntry* pEntry = nullptr;
  for (const CreativeWorldEntry& entry : m_vecWorldEntries)
    if (entry.sName == pWorld->sTitle) pEntry = &entry;
  if (pEntry == nullptr) {
    RW_LOG_WARNING("Could not find world name : ", pWorld->sTitle);
    return;
  }
  // A chosen mod that cannot be used is not started with: its check shows the player why.
  const std::vector<UgcIdPair> vecMods = m_modBox.getSelection();
  if (g_rigworkUgcManager != nullptr)
    for (const UgcIdPair& mod : vecMods)
      if (const std::shared_ptr<UgcBase> pMod = g_rigworkUgcManager->getContent(mod);
          pMod && !pMod->validate())
        return;
  // The file extension is added here, so the name "Base" becomes "Base.db"; the checks above work
  // on the bare name. The game state is requested only once the parameters were created.
  if (GameStartupParams::create(sName + ".db", pEntry->uGameMode, pEntry->sScriptData, pEntry->gameModContent,
                                pEntry->worldContent, vecMods, m_pMenuState->getStartRequest()))
    m_pMenuState->requestState(GameStateType::Game);
}

// Reached from both the back action and the confirm button of the mods page. With an empty mod box
// there is nothing to change, so it returns to the saves without asking. Answering no also returns
// there, and the save is not written.
void CreativeModeMenu::confirmModChanges() {
  if (m_modBox.getItemBox() == nullptr || m_modBox.getItemCount() == 0) {
    setPage(Page_Saves);
    return;
  }
  if (g_rigworkPopUpManager != nullptr)
    g_rigworkPopUpManager->postYesNo(
        "UNLOAD_MOD", "", [this] { applyModChanges(); }, [this] { setPage(Page_Saves); });
}

// Reads the save's info afresh and replaces only its list of used content before writing it back.
// The page returns to the saves whether or not the write worked.
void CreativeModeMenu::applyModChanges() {
  GameInfo info;
  if (!m_sSelectedSaveName.empty() && m_pMenuState != nullptr &&
      m_pMenuState->getCreativeGameInfo(m_sSelectedSaveName, info)) {
    std::vector<UgcIdPair> vecIds = m_modBox.getSelection();
    // Mods that are not installed cannot be picked in the box, so their absence from the selection
    // is no choice of the player's and they are kept. If a save uses A, B and C, C is not
    // installed and the player drops B, the list written is A, C.
    for (const UgcIdPair& id : info.m_vecUsedUgcIdPairs)
      if (!isInstalledMod(id)) vecIds.push_back(id);
    info.m_vecUsedUgcIdPairs = vecIds;
    // A save that refused the write (read-only, or locked by another program) keeps its old mods:
    // the player is told rather than shown a change that did not happen.
    if (!m_pMenuState->writeCreativeGameInfo(m_sSelectedSaveName, info) && g_rigworkPopUpManager != nullptr)
      g_rigworkPopUpManager->postMessage(
          "ERROR_MESSAGE", "The save could not be changed; its mods are as they were.", false, nullptr);
  }
  setPage(Page_Saves);
}

// Passes mods and worlds on to their own handlers; content of other kinds does not appear in this
// menu.
void CreativeModeMenu::onContentAdded(const std::shared_ptr<UgcBase>& pContent) {
  if (pContent == nullptr) return;
  if (pContent->m_uKind == UgcContentType::BlocksAndPartsMod) onModsAdded({pContent->m_idPair});
  if (pContent->m_uKind == UgcContentType::World) onWorldsChanged();
}

void CreativeModeMenu::onContentRemoved(const std::shared_ptr<UgcBase>& pContent) {
  if (pContent == nullptr) return;
  if (pContent->m_uKind == UgcContentType::BlocksAndPartsMod) onModsRemoved({pContent->m_idPair});
  if (pContent->m_uKind == UgcContentType::World) onWorldsChanged();
}

// Only the two pages with the mod box need this, and only while the menu is open; setPage() reads
// the installed mods anew whenever it enters one of them.
void CreativeModeMenu::onModsAdded(const std::vector<UgcIdPair>& vecContents) {
  if (!m_bOpenFlag || (m_iPage != Page_NewWorld && m_iPage != Page_SaveMods)) return;
  // Taken before the ids are added: going from no mods to some needs the notice swapped for the
  // list, which setPage() does. Later additions just extend the list and leave the picks alone.
  const bool bWasEmpty = m_modBox.getItemCount() == 0;
  for (const UgcIdPair& id : vecContents)
    m_modBox.addMod(id);
  m_modBox.updateScrollBar();
  if (bWasEmpty) setPage(m_iPage);
}

void CreativeModeMenu::onModsRemoved(const std::vector<UgcIdPair>& vecContents) {
  if (!m_bOpenFlag || (m_iPage != Page_NewWorld && m_iPage != Page_SaveMods)) return;
  for (const UgcIdPair& id : vecContents)
    m_modBox.removeMod(id);
  m_modBox.updateScrollBar();
  // Once the last mod is gone the page is set again, so that its widgets are chosen anew for the
  // mods that are left.
  if (m_modBox.getItemCount() == 0) setPage(m_iPage);
}

// Worlds are listed only on the new world page. The other pages can ignore the change, because
// setPage() rebuilds the entries when that page is entered.
void CreativeModeMenu::onWorldsChanged() {
  if (!m_bOpenFlag || m_iPage != Page_NewWorld) return;
  rebuildWorldEntries();
  setPage(m_iPage);
}
