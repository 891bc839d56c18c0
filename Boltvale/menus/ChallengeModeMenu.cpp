/*
 * Drives the challenge menu as three pages in one main panel, with setPage as the one place that
 * switches, empties and refills them. build finds the widgets and hooks the buttons, open starts
 * at the packs, and content changes, removals and finished uploads call setPage again, which reads
 * the level lists from disk anew. The current pack is kept as an id and looked up at each use,
 * since it may go while a question is on screen. One handle stands for the running upload; the
 * loading bar polls it, and another upload is refused until it is zero again.
 */
#include "Boltvale/menus/ChallengeModeMenu.h"

#include "Boltvale/game/FrontEndContent.h"
#include "Boltvale/game/GameStartupParams.h"
#include "Boltvale/hud/ChallengeGuis.h"
#include "Boltvale/menus/ChallengePack.h"
#include "Boltvale/menus/ChooseGameModeMenu.h"
#include "Boltvale/menus/MainMenuRootGui.h"
#include "Boltvale/menus/MenuState.h"
#include "core/Log.h"
#include "core/RigworkException.h"
#include "gui/GuiHelpersCommon.h"
#include "gui/GuiSystemManager.h"
#include "gui/PopUpManager.h"
#include "ugc/ProgressionManager.h"
#include "ugc/SteamWorkshopManager.h"
#include "ugc/UgcBase.h"

#include <MyGUI.h>

namespace {
// The result holds shared pointers of its own, so the packs stay alive while setPage reads their
// files. It is empty without a content manager.
std::vector<std::shared_ptr<UgcBase>> challengePacks() {
  std::vector<std::shared_ptr<UgcBase>> vecOut;
  if (g_rigworkUgcManager == nullptr) return vecOut;
  for (const auto& pContent : g_rigworkUgcManager->getActiveContents())
    if (pContent != nullptr && pContent->m_uKind == UgcContentType::ChallengePack) vecOut.push_back(pContent);
  return vecOut;
}

bool isCompleted(const Uuid& pack, const Uuid& level) {
  return g_rigworkProgressionManager != nullptr && g_rigworkProgressionManager->isLevelCompleted(pack, level);
}

// Without a progression manager the count is 0, which leaves just the first row of a pack open,
// since a row is locked when this count is below its index.
size_t completedIn(const Uuid& pack) {
  return g_rigworkProgressionManager != nullptr ? g_rigworkProgressionManager->getCompletedCount(pack) : 0;
}

// castType with false gives null for a widget of another type instead of throwing, so a layout
// that lacks the text or uses another widget for it merely shows no caption. Tags such as
// "#{SHARE}" in the text are replaced by their translation.
void setCaption(MyGUI::Widget* pWidget, const std::string& sText) {
  if (auto* pText = pWidget != nullptr ? pWidget->castType<MyGUI::TextBox>(false) : nullptr)
    pText->setCaptionWithReplacing(sText);
}

// A file id of 0 marks a pack without a workshop item; getUploadProgress fills the id in when an
// upload completes.
bool hasWorkshopItem(const UgcBase& pack) { return pack.m_idPair.m_uFileId != 0; }

// The pack format a shared pack must have.
constexpr uint32_t kPackFormatVersion = 1;

// Logged when entryUuid throws for a level entry: setPage then keeps the rows it has added so far,
// and startPack gives up.
void logUuidError() {
  RW_LOG_ERROR("bad lexical cast: source type value could not be interpreted as target");
}
} // namespace

ChallengeModeMenu::ChallengeModeMenu(MenuState* pMenuState)
    : MainMenuSubMenu(pMenuState), m_builder(pMenuState) {
  if (g_rigworkUgcManager != nullptr) g_rigworkUgcManager->addListener(this);
  // A pack's workshop item changes its row (the author, Share or Update) without the pack coming or
  // going: the workshop tells of it.
  if (g_rigworkSteamWorkshopManager != nullptr)
    m_uItemListener = g_rigworkSteamWorkshopManager->addItemListener(
        [this](uint64_t, const SteamWorkshopManager::WorkshopItem& item) {
          if (item.pContent != nullptr && item.pContent->m_uKind == UgcContentType::ChallengePack)
            onChallengePacksChanged();
        });
}

// Both registrations lead back to this object, so they must be undone before it goes. A manager
// that no longer exists is skipped, as is an item listener that was never added (0).
ChallengeModeMenu::~ChallengeModeMenu() {
  if (g_rigworkUgcManager != nullptr) g_rigworkUgcManager->removeListener(this);
  if (g_rigworkSteamWorkshopManager != nullptr && m_uItemListener != 0)
    g_rigworkSteamWorkshopManager->removeItemListener(m_uItemListener);
  m_packList.release();
  m_levelList.release();
}

// The buttons share onButtonClicked, which tells them apart by comparing the sender with the
// stored pointers. Null is accepted because a lookup in the layout may have found nothing.
void ChallengeModeMenu::bindClick(MyGUI::Widget* pWidget) {
  if (pWidget != nullptr)
    pWidget->eventMouseButtonClick += MyGUI::newDelegate(this, &ChallengeModeMenu::onButtonClicked);
}

// Both layouts go into the same main panel, and setPage decides later which of their panels are
// seen. A panel missing from a layout leaves its pointers null, which the rest of the menu tests
// for. The lists' handlers have to be in place before the first setPage, as that selects rows.
void ChallengeModeMenu::build() {
  if (g_rigworkGuiSystemManager == nullptr) return;
  GuiSystemManager& gui = *g_rigworkGuiSystemManager;
  namespace H = GuiHelpersCommon;
  gui.loadLayout("$GAME_DATA/Gui/Layouts/GameModeMenu/ChallengeModeMenuPack.layout", m_pMainPanel);
  m_pPackPanel = H::findAndHideWidget(m_pMainPanel, "ChallengePackPanel");
  if (m_pPackPanel != nullptr) {
    m_packList.setup(H::findWidget<MyGUI::ItemBox>(m_pPackPanel, "ChallengePackList"),
                     H::findWidget<MyGUI::ScrollBar>(m_pPackPanel, "ChallengePackScroll"),
                     "$GAME_DATA/Gui/Layouts/GameModeMenu/NewChallengePackItem.layout", 510, 90);
    m_pDeletePack = H::findWidget(m_pPackPanel, "DeleteChallengePack");
    m_pSelectPack = H::findWidget(m_pPackPanel, "SelectChallengePack");
    m_pSharePack = H::findWidget(m_pPackPanel, "ShareChallengePack");
    for (MyGUI::Widget* p : {m_pDeletePack, m_pSelectPack, m_pSharePack})
      bindClick(p);
    // The visibility of Share and Delete is set nowhere but in this handler.
    m_packList.onSelected = [this](const ItemListBox::ItemData* pItem) { onPackSelected(pItem); };
  }
  m_pBuilderPanel = H::findAndHideWidget(m_pMainPanel, "ChallengeBuilderPanel");
  m_pBuilderButton = H::findWidget(m_pBuilderPanel, "ChallengeBuilder");
  m_pModBrowserPanel = H::findAndHideWidget(m_pMainPanel, "ModBrowserPanel");
  m_pBrowseMods = H::findWidget(m_pModBrowserPanel, "BrowseMods");
  bindClick(m_pBuilderButton);
  bindClick(m_pBrowseMods);
  gui.loadLayout("$GAME_DATA/Gui/Layouts/GameModeMenu/ChallengeModeMenuPlay.layout", m_pMainPanel);
  m_pLevelPanel = H::findAndHideWidget(m_pMainPanel, "ChallengePanel");
  if (m_pLevelPanel != nullptr) {
    m_levelList.setup(H::findWidget<MyGUI::ItemBox>(m_pLevelPanel, "ChallengesList"),
                      H::findWidget<MyGUI::ScrollBar>(m_pLevelPanel, "ChallengesScroll"),
                      "$GAME_DATA/Gui/Layouts/GameModeMenu/NewChallengeItem.layout", 440, 90);
    m_pLeftValue = H::findWidget(m_pMainPanel, "LeftValue");
    m_pRightValue = H::findWidget(m_pMainPanel, "RightValue");
  }
  m_pInfoPanel = H::findAndHideWidget(m_pMainPanel, "ChallengeInfoPanel");
  if (m_pInfoPanel != nullptr) {
    m_pLevelName = H::findWidget<MyGUI::TextBox>(m_pInfoPanel, "ChallengeName");
    m_pRecordContainer = H::findWidget(m_pInfoPanel, "RecordContainer");
    m_pRecordTime = H::findWidget<MyGUI::TextBox>(m_pRecordContainer, "RecordTime");
    m_pPlay = H::findWidget(m_pInfoPanel, "Play");
    m_pRemove = H::findAndHideWidget(m_pInfoPanel, "Remove");
    bindClick(m_pPlay);
    bindClick(m_pRemove);
    // Hooked only when the info panel exists, because that panel's widgets are all the handler
    // changes.
    m_levelList.onSelected = [this](const ItemListBox::ItemData* pItem) { onLevelSelected(pItem); };
  }
  m_builder.build(m_pMainPanel);
}

// With the pointers null, setPage and the selection handlers skip the widgets until build has run
// again.
void ChallengeModeMenu::clear() {
  m_pPackPanel = m_pDeletePack = m_pSelectPack = m_pSharePack = nullptr;
  m_pBuilderPanel = m_pBuilderButton = m_pModBrowserPanel = m_pBrowseMods = nullptr;
  m_pLevelPanel = m_pLeftValue = m_pRightValue = m_pInfoPanel = m_pLevelName = nullptr;
  m_pRecordContainer = m_pRecordTime = m_pPlay = m_pRemove = nullptr;
  m_packList.release();
  m_levelList.release();
  m_builder.clear();
}

bool ChallengeModeMenu::open() {
  // A menu left on a pack's levels or in the builder opens at the packs again, and the current
  // pack is forgotten.
  setPage(Page_Packs);
  m_bOpenFlag = true;
  if (m_pMainPanel != nullptr) m_pMainPanel->setVisible(true);
  return true;
}

// Undoes one step at a time: the pack name panel returns to the pack chooser, the chooser closes
// to the builder, the builder and the levels return to the packs, and the packs return to the
// root's chooser. An overlay that is neither of those two panels does not hold the player back:
// the builder is left at once.
void ChallengeModeMenu::back() {
  if (m_uPage == Page_Builder) {
    if (m_builder.isOverlayShown()) {
      if (m_builder.isPackNamePanelShown()) {
        m_builder.showPackChooser();
        return;
      }
      if (m_builder.isPackChooserShown()) {
        m_builder.closePopups();
        return;
      }
    }
    setPage(Page_Packs);
  } else if (m_uPage == Page_Levels) {
    setPage(Page_Packs);
  } else if (MainMenuRootGui* pRoot = m_pMenuState != nullptr ? m_pMenuState->getRootGui() : nullptr) {
    pRoot->showSubMenu(pRoot->getChooser());
  }
}

// Rebuilds the page even when it is the one already shown, which is how the lists are refreshed.
// Staying on the packs or the levels keeps the current pack, going from the packs to the levels
// takes the pack selected in the list, and any other move forgets it. Asking for the levels from
// the builder therefore ends at the packs, as no pack is current then.
void ChallengeModeMenu::setPage(uint32_t uPage) {
  if (m_uPage == uPage && (uPage == Page_Packs || uPage == Page_Levels)) {
    // A pack removed since the last call leaves a nil id, and the test further down then turns a
    // refresh of its levels into the pack page.
    if (ChallengePack::findChallengePack(m_currentPackId) == nullptr) m_currentPackId = Uuid{};
  } else {
    // Copied now, because the list that holds the selection is emptied below.
    const Uuid selected = m_uPage == Page_Packs && m_packList.getSelectedData() != nullptr
                              ? m_packList.getSelectedData()->id
                              : Uuid{};
    m_currentPackId = Uuid{};
    if (uPage == Page_Levels && m_uPage == Page_Packs) m_currentPackId = selected;
  }
  if (uPage == Page_Levels && m_currentPackId.isNil()) uPage = Page_Packs;
  // Set before the lists are filled: onPackSelected and onLevelSelected ignore a selection that
  // does not belong to the current page.
  m_uPage = uPage;
  m_packList.clearItems();
  m_packList.redraw();
  m_levelList.clearItems();
  m_levelList.redraw();
  for (MyGUI::Widget* p : {m_pPackPanel, m_pBuilderPanel, m_pModBrowserPanel})
    if (p != nullptr) p->setVisible(uPage == Page_Packs);
  for (MyGUI::Widget* p : {m_pInfoPanel, m_pLevelPanel})
    if (p != nullptr) p->setVisible(uPage == Page_Levels);
  if (m_pRemove != nullptr) m_pRemove->setVisible(false);

  if (uPage == Page_Packs) {
    for (const auto& pPack : challengePacks()) {
      ItemListBox::ItemData item;
      item.sTitle = getDescriptionString(*pPack, "name");
      const std::string sAuthor = getContentAuthor(*pPack);
      // A pack with a workshop item names its author when one is known, and a built-in pack
      // without an item names the game. The player's own unshared pack gets no subtitle.
      if (hasWorkshopItem(*pPack) && !sAuthor.empty())
        item.sSubtitle = "#{STEAM_WORKSHOP_BY} " + sAuthor;
      else if (!hasWorkshopItem(*pPack) && ChallengePack::isBuiltIn(*pPack))
        item.sSubtitle = "#{STEAM_WORKSHOP_BY} #{BOLTVALE}";
      item.sImage = ChallengePack::previewOf(*pPack);
      item.bHasWorkshopItem = hasWorkshopItem(*pPack);
      item.uCompleted = uint32_t(completedIn(pPack->getLocalId()));
      // Read for its length alone; a pack file that cannot be read gives an empty array and so a
      // count of 0.
      Json::Value list;
      ChallengePack::readLevelList(*pPack, list);
      item.uLevelCount = list.size();
      item.id = pPack->getLocalId();
      m_packList.addItem(item, false);
    }
    m_packList.redraw();
    // A refresh goes back to the first row, whichever was selected before.
    if (m_packList.getItemCount() > 0) m_packList.select(0);
    m_packList.updateScrollBar();
  }
  const std::shared_ptr<UgcBase> pPack = ChallengePack::findChallengePack(m_currentPackId);
  if (uPage == Page_Levels && pPack != nullptr) {
    const bool bOwn = isUserContent(*pPack);
    if (m_pRemove != nullptr) m_pRemove->setVisible(bOwn);
    const size_t uDone = completedIn(pPack->getLocalId());
    Json::Value list;
    ChallengePack::readLevelList(*pPack, list);
    setCaption(m_pLeftValue, std::to_string(uDone));
    setCaption(m_pRightValue, std::to_string(list.size()));
    if (!list.empty()) {
      m_levelList.setVisible(true);
      // The row to select at the end; it stays 0 when no row is both open and uncompleted.
      size_t uSelect = 0;
      try {
        for (Json::ArrayIndex i = 0; i < list.size(); ++i) {
          const Uuid id = ChallengePack::entryUuid(list[i]);
          if (id.isNil()) continue;
          ItemListBox::ItemData item;
          item.sTitle = list[i]["name"].isString() ? list[i]["name"].asString() : std::string();
          item.sImage = ChallengePack::largeIconOf(*pPack, list[i]);
          item.bCompleted = isCompleted(pPack->getLocalId(), id);
          // A row opens once as many of the pack's levels are completed as there are rows above
          // it, no matter which ones. With 2 completed, row 2 is open (2 < 2 is false) and row 3
          // is locked (2 < 3). A completed row is open whatever the count.
          item.bLocked = !item.bCompleted && uDone < i;
          // Own packs show no lock, yet the row still counts as locked: onLevelSelected goes by
          // bLocked when it enables Play.
          item.bLockShown = item.bLocked && !bOwn;
          item.id = id;
          m_levelList.addItem(item, i == 0 || i + 1 == list.size());
          // The last such row wins: with rows 0 and 3 completed, rows 1 and 2 are open and row 2
          // is selected. The position comes from the list's count and not from i, because entries
          // with a nil uuid get no row.
          if (!item.bCompleted && !item.bLocked) uSelect = m_levelList.getItemCount() - 1;
        }
      } catch (const BadUuidException&) {
        // A malformed uuid ends the filling, but the rows before it stay and one of them is still
        // selected below.
        logUuidError();
      }
      if (m_levelList.getItemCount() > 0) m_levelList.select(uSelect);
      m_levelList.updateScrollBar();
    } else {
      // With no rows there is no selection to react to, so the info panel is brought here into the
      // state onLevelSelected gives it for no item.
      m_levelList.setVisible(false);
      setCaption(m_pLevelName, "");
      if (m_pRecordContainer != nullptr) m_pRecordContainer->setVisible(false);
      if (m_pPlay != nullptr) m_pPlay->setEnabled(false);
      if (m_pRemove != nullptr && m_pRemove->getVisible()) m_pRemove->setEnabled(false);
    }
  }
  // Called for each page, so the builder is told when it is left as well as when it is entered.
  m_builder.setActive(uPage == Page_Builder);
}

// Share and Delete are offered for the player's own packs only. The pack is looked up by the row's
// id, and one that has gone counts as not owned, which hides both buttons. An own pack that has a
// workshop item already shows Update in place of Share.
void ChallengeModeMenu::onPackSelected(const ItemListBox::ItemData* pItem) {
  if (m_uPage != Page_Packs) return;
  const std::shared_ptr<UgcBase> pPack =
      pItem != nullptr ? ChallengePack::findChallengePack(pItem->id) : nullptr;
  const bool bOwn = pPack != nullptr && isUserContent(*pPack);
  if (bOwn)
    if (auto* pButton = m_pSharePack != nullptr ? m_pSharePack->castType<MyGUI::Button>(false) : nullptr)
      pButton->setCaptionWithReplacing(hasWorkshopItem(*pPack) ? "#{STEAM_WORKSHOP_UPDATE}" : "#{SHARE}");
  if (m_pSharePack != nullptr) m_pSharePack->setVisible(bOwn);
  if (m_pDeletePack != nullptr) m_pDeletePack->setVisible(bOwn);
}

// Brings the info panel in line with the row: the name cut to the width of its text, the record
// time when the level is completed, and Play when the row is not locked. No row empties the name,
// hides the record and disables Play.
void ChallengeModeMenu::onLevelSelected(const ItemListBox::ItemData* pItem) {
  if (m_uPage != Page_Levels) return;
  if (pItem != nullptr) {
    if (auto* pName = m_pLevelName != nullptr ? m_pLevelName->castType<MyGUI::TextBox>(false) : nullptr)
      pName->setCaption(GuiHelpersCommon::fitTextWithEllipsis(pItem->sTitle, pName));
    const bool bRecord = ChallengePack::findChallengePack(m_currentPackId) != nullptr &&
                         isCompleted(m_currentPackId, pItem->id);
    if (m_pRecordContainer != nullptr) m_pRecordContainer->setVisible(bRecord);
    // A true bRecord implies a progression manager, since isCompleted returns false without one,
    // so the pointer needs no test here.
    if (bRecord)
      setCaption(m_pRecordTime,
                 formatChallengeTime(g_rigworkProgressionManager->getLevelTime(m_currentPackId, pItem->id)));
    if (m_pPlay != nullptr) m_pPlay->setEnabled(!pItem->bLocked);
  } else {
    setCaption(m_pLevelName, "");
    if (m_pRecordContainer != nullptr) m_pRecordContainer->setVisible(false);
    if (m_pPlay != nullptr) m_pPlay->setEnabled(false);
  }
  if (m_pRemove != nullptr && m_pRemove->getVisible()) m_pRemove->setEnabled(pItem != nullptr);
}

// Tests everything again instead of relying on the state of Play: the pack may have gone and its
// file may list fewer levels than when the rows were made. The lock rule is that of setPage, so
// with 2 levels completed row 2 starts, while row 3 does so only if it is completed itself.
bool ChallengeModeMenu::startPack(int32_t iLevel) {
  const std::shared_ptr<UgcBase> pPack = ChallengePack::findChallengePack(m_currentPackId);
  if (pPack == nullptr || iLevel < 0 || m_pMenuState == nullptr) return false;
  const size_t uDone = completedIn(pPack->getLocalId());
  Json::Value list;
  ChallengePack::readLevelList(*pPack, list);
  if (Json::ArrayIndex(iLevel) >= list.size()) return false;
  try {
    const Uuid id = ChallengePack::entryUuid(list[Json::ArrayIndex(iLevel)]);
    if (!isCompleted(pPack->getLocalId(), id) && uDone < size_t(iLevel)) return false;
  } catch (const BadUuidException&) {
    logUuidError();
    return false;
  }
  // A pack that is not built in starts without its levels' "chestContents". Only this copy of the
  // list changes; the pack's file keeps the member.
  if (!ChallengePack::isBuiltIn(*pPack))
    for (Json::Value& entry : list)
      if (entry.isObject() && entry["data"].isObject()) entry["data"].removeMember("chestContents");
  if (g_rigworkProgressionManager != nullptr)
    g_rigworkProgressionManager->setCurrentPack(pPack->getLocalId());
  // The whole list is handed over with the start level counted from 1, so row 0 is passed as 1.
  // The game state is requested only after the parameters have been made.
  if (!GameStartupParams::create(":memory:", 5, ChallengePack::makePlayData(list, iLevel + 1), UgcIdPair{},
                                 UgcIdPair{}, {}, m_pMenuState->getStartRequest()))
    return false;
  m_pMenuState->requestState(GameStateType::Game);
  return true;
}

void ChallengeModeMenu::onButtonClicked(MyGUI::Widget* pSender) {
  // Must come first: a button the layout lacks is a null pointer too, and a null sender would
  // match it.
  if (pSender == nullptr) return;
  PopUpManager* pPopUps = g_rigworkPopUpManager;
  if (m_uPage == Page_Levels) {
    if (pSender == m_pPlay && !m_currentPackId.isNil()) {
      startPack(m_levelList.getSelectedIndex());
    } else if (pSender == m_pRemove) {
      const auto pPack = ChallengePack::findChallengePack(m_currentPackId);
      const ItemListBox::ItemData* pItem = m_levelList.getSelectedData();
      if (pPopUps == nullptr || pPack == nullptr || !isUserContent(*pPack) || pItem == nullptr ||
          pItem->id.isNil())
        return;
      // The ids are copied for the answer. pItem points into the list, which a refresh may empty
      // while the question is still open.
      const Uuid packId = m_currentPackId, levelId = pItem->id;
      pPopUps->postYesNo(
          "#{MENU_YN_TITLE_ARE_YOU_SURE}", "#{MENU_YN_MESSAGE_REMOVE_CHALLENGE}",
          [this, packId, levelId] { removeLevelFromPack(packId, levelId); }, nullptr);
    }
    return;
  }
  if (m_uPage != Page_Packs) return;
  const ItemListBox::ItemData* pItem = m_packList.getSelectedData();
  const auto pSelected = pItem != nullptr ? ChallengePack::findChallengePack(pItem->id) : nullptr;
  if (pSender == m_pDeletePack) {
    // Checked when asking and once more in the answer, as the pack can go in between.
    if (pPopUps == nullptr || pSelected == nullptr || !isUserContent(*pSelected)) return;
    const Uuid id = pItem->id;
    pPopUps->postYesNo(
        "#{MENU_YN_TITLE_ARE_YOU_SURE}", "#{MENU_YN_MESSAGE_DELETE_CHALLENGE_PACK}",
        [this, id] {
          const auto pPack = ChallengePack::findChallengePack(id);
          if (pPack != nullptr && isUserContent(*pPack) && g_rigworkUgcManager != nullptr)
            g_rigworkUgcManager->removeContent(id);
          // Refreshes only if the player is still on the packs, so that the answer does not pull
          // them back from another page.
          if (m_uPage == Page_Packs) setPage(Page_Packs);
        },
        nullptr);
  } else if (pSender == m_pSelectPack) {
    // No id is passed: setPage itself takes the pack from this list's selection.
    if (pItem != nullptr) setPage(Page_Levels);
  } else if (pSender == m_pBrowseMods) {
    if (g_rigworkSteamWorkshopManager != nullptr)
      g_rigworkSteamWorkshopManager->openWorkshopBrowser("Challenge Pack");
  } else if (pSender == m_pBuilderButton) {
    setPage(Page_Builder);
  } else if (pSender == m_pSharePack) {
    // An upload under way refuses another before asking; uploadChallengePack tests the handle
    // again, because time passes until the answer.
    if (m_uUploadHandle != 0 || pPopUps == nullptr || pSelected == nullptr || !isUserContent(*pSelected))
      return;
    const Uuid id = pItem->id;
    // Chooses the texts alone. Whether an existing item is overwritten follows from the file id
    // that uploadChallengePack passes on.
    const bool bUpdate = hasWorkshopItem(*pSelected);
    pPopUps->postYesNo(
        "#{MENU_YN_TITLE_ARE_YOU_SURE}",
        bUpdate ? "#{MENU_YN_MESSAGE_UPDATE_CHALLENGE_PACK}" : "#{MENU_YN_MESSAGE_SHARE_CHALLENGE_PACK}",
        [this, id, bUpdate] {
          shareChallengePack(id, bUpdate ? "#{STEAM_WORKSHOP_UPDATING}" : "#{STEAM_WORKSHOP_SHARING}");
        },
        nullptr);
  }
}

// A pack that is gone, not the player's own or not valid ends the call without a message. One in
// the current format uploads at once; for any other version the player is asked first, and
// declining uploads nothing.
void ChallengeModeMenu::shareChallengePack(const Uuid& packId, const std::string& sTitle) {
  const auto pPack = ChallengePack::findChallengePack(packId);
  if (pPack == nullptr || !isUserContent(*pPack) || !pPack->validate()) return;
  if (pPack->getJsonVersion() == kPackFormatVersion) {
    uploadChallengePack(pPack, sTitle);
    return;
  }
  if (g_rigworkPopUpManager == nullptr) return;
  g_rigworkPopUpManager->postYesNo(
      "#{ERRMSG_TITLE_WARNING}",
      "Your challenge pack is out of date. Would you like to upgrade?\nSubscribers of this mod is required "
      "to "
      "have the same version.",
      [this, packId, sTitle] {
        const auto pFound = ChallengePack::findChallengePack(packId);
        if (pFound == nullptr || !isUserContent(*pFound)) return;
        // Upgrading writes the version number into the pack's description and changes nothing
        // else; if that write fails, the upload does not start.
        if (!pFound->setDescriptionUInt64("version", kPackFormatVersion)) return;
        uploadChallengePack(pFound, sTitle);
      },
      nullptr);
}

void ChallengeModeMenu::uploadChallengePack(const std::shared_ptr<UgcBase>& pPack,
                                            const std::string& sTitle) {
  if (pPack == nullptr || g_rigworkSteamWorkshopManager == nullptr || m_uUploadHandle != 0) return;
  // The handle is also the workshop item's id: getUploadProgress stores it in the pack once the
  // copy is complete. Zero means the publishing did not start.
  m_uUploadHandle =
      g_rigworkSteamWorkshopManager->publishItem(*pPack, pPack->getDescription(), pPack->m_idPair.m_uFileId);
  if (m_uUploadHandle == 0) {
    if (g_rigworkPopUpManager != nullptr)
      g_rigworkPopUpManager->postMessage("#{ERRMSG_TITLE_WARNING}", "#{STEAM_WORKSHOP_SHARE_FAILED}", false,
                                         nullptr);
    return;
  }
  // Name and id are copied, so the progress and the result can be reported without keeping hold of
  // the pack.
  m_sUploadName = pPack->m_sName;
  m_uploadPackId = pPack->m_idPair.m_localId;
  // Polling does more than fill the bar: the call that finds the upload ended also stores its
  // result, clears the handle and returns false.
  if (g_rigworkPopUpManager != nullptr)
    g_rigworkPopUpManager->postLoadingBar(sTitle, m_sUploadName,
                                          [this](uint64_t& uTotal, uint64_t& uDone, std::string& sText) {
                                            return getUploadProgress(uTotal, uDone, sText);
                                          });
}

bool ChallengeModeMenu::getUploadProgress(uint64_t& uTotal, uint64_t& uDone, std::string& sText) {
  if (m_uUploadHandle == 0 || g_rigworkSteamWorkshopManager == nullptr) return false;
  const SteamWorkshopManager::DownloadState state =
      g_rigworkSteamWorkshopManager->getPublishState(m_uUploadHandle);
  if (state.uCode == SteamWorkshopManager::Downloading) {
    sText = m_sUploadName;
    // The percentage is given as a count out of 100 and loses its fraction, so 42.7 becomes 42.
    uTotal = 100;
    uDone = uint64_t(state.fPercent);
    return true;
  }
  if (state.uCode == SteamWorkshopManager::Complete) {
    // The pack knows its item from now on (its description already says so).
    if (const auto pPack = ChallengePack::findChallengePack(m_uploadPackId))
      pPack->m_idPair.m_uFileId = m_uUploadHandle;
    RW_LOG(UTILS::LogFlag::UGC, "The challenge pack '", m_sUploadName, "' is shared as workshop item ",
           m_uUploadHandle);
    // Runs after the id is stored, because the row's subtitle and the Share or Update caption
    // depend on it.
    if (m_bOpenFlag && m_uPage == Page_Packs) setPage(Page_Packs);
  } else if (g_rigworkPopUpManager != nullptr) {
    g_rigworkPopUpManager->postMessage("#{ERRMSG_TITLE_WARNING}", "#{STEAM_WORKSHOP_SHARE_FAILED}", false,
                                       nullptr);
  }
  // Cleared after success and failure alike, which is what allows the next upload.
  m_uUploadHandle = 0;
  return false;
}

// Runs from the answer to a question, so pack and ownership are checked afresh. The level page is
// rebuilt afterwards, since the removal shifts the rows and may change the completed count and the
// locks.
void ChallengeModeMenu::removeLevelFromPack(const Uuid& packId, const Uuid& levelId) {
  const auto pPack = ChallengePack::findChallengePack(packId);
  if (pPack == nullptr || !isUserContent(*pPack)) return;
  ChallengePack::removeLevelFromPack(*pPack, levelId);
  if (m_uPage == Page_Levels) setPage(Page_Levels);
}

// The builder page is left alone, as its contents do not come from these lists. If the pack whose
// levels are shown has gone, setPage falls back to the packs.
void ChallengeModeMenu::onChallengePacksChanged() {
  if (m_bOpenFlag && (m_uPage == Page_Packs || m_uPage == Page_Levels)) setPage(m_uPage);
}

// Other kinds of content are ignored, as they appear in neither list and a rebuild would reset the
// selection for nothing.
void ChallengeModeMenu::onContentAdded(const std::shared_ptr<UgcBase>& pContent) {
  if (pContent != nullptr && pContent->m_uKind == UgcContentType::ChallengePack) onChallengePacksChanged();
}

void ChallengeModeMenu::onContentRemoved(const std::shared_ptr<UgcBase>& pContent) {
  if (pContent != nullptr && pContent->m_uKind == UgcContentType::ChallengePack) onChallengePacksChanged();
}
