/*
 * Runs the challenge builder page: a list of levels, an info panel for the selected one and a
 * dimming overlay with two panels for packs. build creates everything hidden, setActive fills the
 * list, and onLevelSelected brings the info panel in line with the selected row. Button clicks
 * arrive in onButtonClicked, which goes by the panel that is open and by the sender. Play and
 * Build fill the menu state's start description and request the game state; adding to a pack leads
 * through showPackChooser and onPackActivated to a yes/no question. m_bBeaten, set on selection,
 * decides whether the level may go into a pack.
 */
#include "Boltvale/menus/NewChallengeBuilderMenu.h"

#include "Boltvale/game/FrontEndContent.h"
#include "Boltvale/game/GameStartupParams.h"
#include "Boltvale/hud/ChallengeGuis.h"
#include "Boltvale/menus/ChallengePack.h"
#include "Boltvale/menus/MenuState.h"
#include "core/Assert.h"
#include "core/Log.h"
#include "core/RigworkException.h"
#include "gui/GuiHelpersCommon.h"
#include "gui/GuiSystemManager.h"
#include "gui/PopUpManager.h"
#include "ugc/ProgressionManager.h"
#include "ugc/UgcBase.h"
#include "ugc/UgcContentKinds.h"
#include "ugc/UgcManager.h"

#include <MyGUI.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>

namespace {
// Accepts 1 to 32 bytes, as std::string counts them, so a letter that takes two bytes uses up two.
bool nameFits(const std::string& sName) { return !sName.empty() && sName.size() <= 32; }

// The level's large menu picture (the missing-icon picture while it has none).
std::string levelIcon(const UgcBase& level) {
  // A content that is no challenge level gets the missing-icon picture as well, since the cast
  // then gives null.
  const auto* pLevel = dynamic_cast<const UgcChallengeLevel*>(&level);
  return pLevel != nullptr && !pLevel->m_sLargeIcon.empty()
             ? pLevel->m_sLargeIcon
             : std::string(UgcChallengeLevel::kMissingLargeIcon);
}
} // namespace

NewChallengeBuilderMenu::NewChallengeBuilderMenu(MenuState* pMenuState) : m_pMenuState(pMenuState) {}

NewChallengeBuilderMenu::~NewChallengeBuilderMenu() { clear(); }

// Without a GUI system or a root nothing is built and the widget pointers stay null, which is why
// the other methods test them. Call clear before building again: the overlay is created anew each
// time and its pointer overwritten.
void NewChallengeBuilderMenu::build(MyGUI::Widget* pRoot) {
  if (g_rigworkGuiSystemManager == nullptr || pRoot == nullptr) return;
  GuiSystemManager& gui = *g_rigworkGuiSystemManager;
  namespace H = GuiHelpersCommon;
  // Takes null, so a button the layout lacks simply gets no handler.
  auto click = [this](MyGUI::Widget* p) {
    if (p != nullptr)
      p->eventMouseButtonClick += MyGUI::newDelegate(this, &NewChallengeBuilderMenu::onButtonClicked);
  };
  gui.loadLayout("$GAME_DATA/Gui/Layouts/GameModeMenu/ChallengeBuilder.layout", pRoot);
  m_pMainPanel = H::findAndHideWidget(pRoot, "ChallengeBuilderMainPanel");
  if (m_pMainPanel != nullptr) {
    m_levelList.setup(H::findWidget<MyGUI::ItemBox>(m_pMainPanel, "ChallengeBuilderLevelList"),
                      H::findWidget<MyGUI::ScrollBar>(m_pMainPanel, "ChallengeBuilderLevelScroll"),
                      "$GAME_DATA/Gui/Layouts/GameModeMenu/ChallengeBuilderLevelItem.layout", 175, 108);
    m_levelList.onSelected = [this](const ItemListBox::ItemData* pItem) { onLevelSelected(pItem); };
  }
  m_pInfoPanel = H::findAndHideWidget(pRoot, "ChallengeBuilderInfoPanel");
  if (m_pInfoPanel != nullptr) {
    m_pIcon = H::findWidget<MyGUI::ImageBox>(m_pInfoPanel, "ChallengeIcon");
    if (MyGUI::Widget* p = H::findWidget(m_pInfoPanel, "ChallengeName")) {
      m_nameEdit.bind(p);
      // The edit limits go with the tests made later: 32 in nameFits, and 200 for the description
      // in onButtonClicked.
      if (m_nameEdit.getEditBox() != nullptr) m_nameEdit.getEditBox()->setMaxTextLength(32);
      m_nameEdit.onChanged = [this](FancyEditBox&) { onNameChanged(); };
    }
    if (MyGUI::Widget* p = H::findWidget(m_pInfoPanel, "ChallengeDescription")) {
      m_descriptionEdit.bind(p);
      if (m_descriptionEdit.getEditBox() != nullptr) m_descriptionEdit.getEditBox()->setMaxTextLength(200);
    }
    m_pAddToPack = H::findWidget(m_pInfoPanel, "AddToChallengePack");
    m_pDelete = H::findWidget(m_pInfoPanel, "Delete");
    m_pPlay = H::findWidget(m_pInfoPanel, "Play");
    m_pBuild = H::findWidget(m_pInfoPanel, "Build");
    for (MyGUI::Widget* p : {m_pAddToPack, m_pDelete, m_pPlay, m_pBuild})
      click(p);
    m_pHaveToBeat = H::findWidget(m_pInfoPanel, "HaveToBeatText");
    m_pHaveToBeat2 = H::findWidget(m_pInfoPanel, "HaveToBeatText2");
    m_pRecordContainer = H::findWidget(m_pInfoPanel, "RecordContainer");
    m_pRecordTime = H::findWidget<MyGUI::TextBox>(m_pRecordContainer, "RecordTime");
  }
  const MyGUI::IntSize view = MyGUI::RenderManager::getInstance().getViewSize();
  // The overlay is a root widget of its own on the "Info" layer and not a child of pRoot, so it
  // does not go away with the page's root; clear has to destroy it.
  m_pOverlay = MyGUI::Gui::getInstance().createWidget<MyGUI::Widget>(
      "WhiteSkin", MyGUI::IntCoord(0, 0, view.width, view.height), MyGUI::Align::Stretch, "Info",
      "ChallengeBuilder");
  m_pOverlay->setColour(MyGUI::Colour(0.0f, 0.0f, 0.0f));
  m_pOverlay->setAlpha(0.6f);
  m_pOverlay->setVisible(false);
  gui.loadLayout("$GAME_DATA/Gui/Layouts/GameModeMenu/ChallengeBuilderPopups.layout", m_pOverlay);
  // The overlay starts at 0, 0 and has the view's size, so view coordinates serve as positions in
  // it: a panel 800 wide in a view of 1920 lands at x 560.
  auto centre = [&](MyGUI::Widget* p) {
    if (p != nullptr) {
      p->setPosition((view.width - p->getWidth()) / 2, (view.height - p->getHeight()) / 2);
      // The dimming is the overlay's own; its panels draw at full strength.
      p->setInheritsAlpha(false);
    }
  };
  m_pPackPanel = H::findAndHideWidget(m_pOverlay, "ChallengeBuilderPackPanel");
  centre(m_pPackPanel);
  if (m_pPackPanel != nullptr) {
    m_pPackListContainer = H::findWidget(m_pPackPanel, "ChallengeBuilderPackListContainer");
    if (m_pPackListContainer != nullptr) {
      m_packList.setup(H::findWidget<MyGUI::ItemBox>(m_pPackListContainer, "ChallengeBuilderPackList"),
                       H::findWidget<MyGUI::ScrollBar>(m_pPackListContainer, "ChallengeBuilderPackScroll"),
                       "$GAME_DATA/Gui/Layouts/GameModeMenu/ChallengeBuilderPackItem.layout", 490, 90);
      // Activating a pack starts the adding at once; the chooser has no confirming button, as the
      // yes/no question plays that part.
      m_packList.onActivated = [this](const ItemListBox::ItemData* pItem) { onPackActivated(pItem); };
    }
    m_pNoPackContainer = H::findWidget(m_pPackPanel, "ChallengeBuilderNoPackContainer");
    m_pNewPack = H::findWidget(m_pPackPanel, "NewChallengePack");
    m_pPackCancel = H::findWidget(m_pPackPanel, "Cancel");
    click(m_pNewPack);
    click(m_pPackCancel);
  }
  m_pPackNamePanel = H::findAndHideWidget(m_pOverlay, "ChallengeBuilderPackNamePanel");
  centre(m_pPackNamePanel);
  if (m_pPackNamePanel != nullptr) {
    if (MyGUI::Widget* p = H::findWidget(m_pPackNamePanel, "ChallengePackName")) {
      m_packNameEdit.bind(p);
      if (m_packNameEdit.getEditBox() != nullptr) m_packNameEdit.getEditBox()->setMaxTextLength(32);
      m_packNameEdit.onChanged = [this](FancyEditBox&) { onPackNameChanged(); };
    }
    m_pOk = H::findWidget(m_pPackNamePanel, "Ok");
    m_pNameCancel = H::findWidget(m_pPackNamePanel, "Cancel");
    click(m_pOk);
    click(m_pNameCancel);
  }
}

// The lists and edits let go first, because the pack list and the pack name edit work on widgets
// inside the overlay destroyed below. The destructor calls this too, so the overlay pointer is set
// to null to keep a second run from destroying it again.
void NewChallengeBuilderMenu::clear() {
  m_levelList.release();
  m_packList.release();
  m_nameEdit.unbind();
  m_descriptionEdit.unbind();
  m_packNameEdit.unbind();
  // After a rebuild the icon is a new widget without a texture; a remembered path would make
  // onLevelSelected skip loading it for the same level.
  m_sShownIcon.clear();
  // When MyGUI's widget manager is already gone, the overlay went with it.
  if (m_pOverlay != nullptr && MyGUI::WidgetManager::getInstancePtr() != nullptr)
    MyGUI::WidgetManager::getInstance().destroyWidget(m_pOverlay);
  m_pOverlay = nullptr;
  m_pMainPanel = m_pInfoPanel = m_pAddToPack = m_pDelete = m_pPlay = m_pBuild = nullptr;
  m_pIcon = nullptr;
  m_pHaveToBeat = m_pHaveToBeat2 = m_pRecordContainer = m_pRecordTime = nullptr;
  m_pPackPanel = m_pPackListContainer = m_pNoPackContainer = m_pNewPack = m_pPackCancel = nullptr;
  m_pPackNamePanel = m_pOk = m_pNameCancel = nullptr;
}

void NewChallengeBuilderMenu::setEnabled(MyGUI::Widget* pWidget, bool bEnabled) {
  if (pWidget != nullptr) pWidget->setEnabled(bEnabled);
}

bool NewChallengeBuilderMenu::isOverlayShown() const {
  return m_pOverlay != nullptr && m_pOverlay->getVisible();
}
bool NewChallengeBuilderMenu::isPackChooserShown() const {
  return m_pPackPanel != nullptr && m_pPackPanel->getVisible();
}
bool NewChallengeBuilderMenu::isPackNamePanelShown() const {
  return m_pPackNamePanel != nullptr && m_pPackNamePanel->getVisible();
}

// Shows, hides and refreshes the page. The reset comes before the bShow test, so a hidden page
// keeps no rows or texts; the delete question calls this with true to rebuild the list.
void NewChallengeBuilderMenu::setActive(bool bShow) {
  m_bBeaten = false;
  m_levelList.clearItems();
  m_levelList.redraw();
  m_nameEdit.clear();
  m_descriptionEdit.clear();
  m_packList.clearItems();
  m_packList.redraw();
  m_packNameEdit.clear();
  setEnabled(m_pOk, false);
  if (m_pMainPanel != nullptr) m_pMainPanel->setVisible(bShow);
  if (m_pInfoPanel != nullptr) m_pInfoPanel->setVisible(bShow);
  if (m_pOverlay != nullptr) m_pOverlay->setVisible(false);
  if (m_pPackPanel != nullptr) m_pPackPanel->setVisible(false);
  if (!bShow) return;
  // Holds each file time beside its level, so that the disk is read once per level and not in
  // every comparison of the sort.
  struct Level {
    std::shared_ptr<UgcBase> pLevel;
    std::filesystem::file_time_type time;
  };
  std::vector<Level> vecLevels;
  if (g_rigworkUgcManager != nullptr)
    for (const auto& pContent : g_rigworkUgcManager->getActiveContents())
      if (pContent != nullptr && pContent->m_uKind == UgcContentType::ChallengeLevel) {
        // Pictures taken while building replace the ones the menu showed before.
        if (auto* pLevel = dynamic_cast<UgcChallengeLevel*>(pContent.get())) pLevel->refreshIcons();
        // With an error code last_write_time does not throw; a level whose file cannot be read
        // gets the smallest time and sorts last.
        std::error_code error;
        vecLevels.push_back(
            {pContent, std::filesystem::last_write_time(
                           pContent->m_sFolderPath + "/" + ChallengePack::kLevelFile, error)});
      }
  // Newest first; levels with equal times keep the order the content manager gave them.
  std::stable_sort(vecLevels.begin(), vecLevels.end(),
                   [](const Level& a, const Level& b) { return a.time > b.time; });
  // The row for a new challenge comes before the sorted levels and is therefore the one selected
  // by index 0 below. Levels written at 10:00 and 12:00 give the rows new, 12:00, 10:00.
  ItemListBox::ItemData newRow;
  newRow.sTitle = "#{CHALLENGE_BUILDER_NEW_CHALLENGE}";
  newRow.bNewChallenge = true;
  newRow.bTitleIsTag = true;
  m_levelList.addItem(newRow, false);
  for (const Level& level : vecLevels) {
    ItemListBox::ItemData row;
    row.sTitle = getDescriptionString(*level.pLevel, "name");
    row.sImage = levelIcon(*level.pLevel);
    // The row keeps the id and not the level, so selectedLevel looks the level up afresh and
    // notices when it is gone.
    row.id = level.pLevel->getLocalId();
    m_levelList.addItem(row, false);
  }
  m_levelList.redraw();
  if (m_levelList.getItemCount() > 0) m_levelList.select(0);
  m_levelList.updateScrollBar();
}

// Null has several causes: no selection, the new-challenge row, a nil id or a level that can no
// longer be found. Callers have to test for it.
std::shared_ptr<UgcBase> NewChallengeBuilderMenu::selectedLevel() const {
  const ItemListBox::ItemData* pItem = m_levelList.getSelectedData();
  if (pItem == nullptr || pItem->bNewChallenge || pItem->id.isNil()) return nullptr;
  return ChallengePack::findChallengeLevel(pItem->id);
}

void NewChallengeBuilderMenu::onLevelSelected(const ItemListBox::ItemData* pItem) {
  m_bBeaten = false;
  // The level comes from the list's selection and not from pItem, so the list must have updated
  // its selection before it calls this.
  const std::shared_ptr<UgcBase> pLevel = selectedLevel();
  if (pItem == nullptr || pItem->bNewChallenge || pLevel == nullptr) {
    m_nameEdit.clear();
    m_descriptionEdit.clear();
    if (m_pIcon != nullptr) m_pIcon->setVisible(false);
    // Build is off here as well because the name is empty; on the new-challenge row onNameChanged
    // turns it on once a fitting name is typed.
    for (MyGUI::Widget* p : {m_pAddToPack, m_pDelete, m_pPlay, m_pBuild})
      setEnabled(p, false);
    for (MyGUI::Widget* p : {m_pHaveToBeat, m_pHaveToBeat2, m_pRecordContainer})
      if (p != nullptr) p->setVisible(false);
    return;
  }
  // Set before the texts are filled in, as onNameChanged reads it when the name changes.
  m_bBeaten = ChallengePack::isLevelBeaten(*pLevel);
  for (MyGUI::Widget* p : {m_pHaveToBeat, m_pHaveToBeat2})
    if (p != nullptr) p->setVisible(!m_bBeaten);
  const std::string sIcon = levelIcon(*pLevel);
  if (m_pIcon != nullptr) {
    m_pIcon->setVisible(!sIcon.empty());
    // Loads the texture only when the path differs from the last one shown; hiding the icon for
    // the new-challenge row does not forget it.
    if (sIcon != m_sShownIcon) m_pIcon->setImageTexture(sIcon);
    m_sShownIcon = sIcon;
  }
  setEnabled(m_pAddToPack, m_bBeaten);
  for (MyGUI::Widget* p : {m_pDelete, m_pPlay, m_pBuild})
    setEnabled(p, true);
  m_nameEdit.setText(getDescriptionString(*pLevel, "name"));
  m_descriptionEdit.setText(getDescriptionString(*pLevel, "description"));
  // Narrows the enabling above and must follow setText, since it tests the name now in the edit.
  setEnabled(m_pBuild, nameFits(m_nameEdit.getText()));
  // playLevel and buildLevel make the level's own id the current pack, so the record is asked for
  // with that id in both places.
  const bool bRecord =
      g_rigworkProgressionManager != nullptr &&
      g_rigworkProgressionManager->isLevelCompleted(pLevel->getLocalId(), pLevel->getLocalId());
  // A stored time alone is not enough; it shows only while the level also counts as beaten.
  if (m_pRecordContainer != nullptr) m_pRecordContainer->setVisible(bRecord && m_bBeaten);
  // The member is a plain Widget pointer, but build looked it up as a TextBox, which makes the
  // static cast valid.
  if (bRecord && m_pRecordTime != nullptr)
    static_cast<MyGUI::TextBox*>(m_pRecordTime)
        ->setCaption(formatChallengeTime(
            g_rigworkProgressionManager->getLevelTime(pLevel->getLocalId(), pLevel->getLocalId())));
}

// Build needs only a fitting name, while adding to a pack also needs an existing, beaten level:
// "Ramp" typed on the new-challenge row enables Build and leaves the other off. Changes made while
// the info panel is hidden are ignored.
void NewChallengeBuilderMenu::onNameChanged() {
  if (m_pInfoPanel == nullptr || !m_pInfoPanel->getVisible()) return;
  const bool bFits = nameFits(m_nameEdit.getText());
  setEnabled(m_pBuild, bFits);
  setEnabled(m_pAddToPack, bFits && selectedLevel() != nullptr && m_bBeaten);
}

void NewChallengeBuilderMenu::onPackNameChanged() {
  if (isPackNamePanelShown()) setEnabled(m_pOk, nameFits(m_packNameEdit.getText()));
}

// The popups are modal: while one is open, only its own buttons are looked at and the early
// returns drop clicks meant for the page behind. The chooser is tested first, then the name panel,
// then the page.
void NewChallengeBuilderMenu::onButtonClicked(MyGUI::Widget* pSender) {
  if (pSender == nullptr) return;
  if (isOverlayShown() && isPackChooserShown()) {
    if (pSender == m_pNewPack) {
      m_packNameEdit.clear();
      setEnabled(m_pOk, false);
      m_packList.clearItems();
      m_packList.redraw();
      m_pPackPanel->setVisible(false);
      if (m_pPackNamePanel != nullptr) m_pPackNamePanel->setVisible(true);
    } else if (pSender == m_pPackCancel) {
      closePopups();
    }
    return;
  }
  if (isOverlayShown() && isPackNamePanelShown()) {
    if (pSender == m_pOk) {
      const std::string sName = m_packNameEdit.getText();
      if (!nameFits(sName)) return;
      ChallengePack::createPack(sName);
      // Opening the chooser again reads the packs anew, so a pack just created appears in it.
      showPackChooser();
    } else if (pSender == m_pNameCancel) {
      showPackChooser();
    }
    return;
  }
  if (isOverlayShown()) return;
  const ItemListBox::ItemData* pItem = m_levelList.getSelectedData();
  const std::string sName = m_nameEdit.getText();
  const std::string sDescription = m_descriptionEdit.getText();
  const bool bTextsFit = nameFits(sName) && sDescription.size() <= 200;
  // Play uses the level as stored; a name or description typed but not yet saved is written only
  // by Build and by adding to a pack.
  if (pSender == m_pPlay) {
    if (const auto pLevel = selectedLevel()) playLevel(*pLevel);
  } else if (pSender == m_pBuild) {
    if (pItem == nullptr || !bTextsFit) return;
    // A new level is created only after the texts have passed the test above, so a refused name
    // leaves no empty level behind.
    std::shared_ptr<UgcBase> pLevel = pItem->bNewChallenge ? ChallengePack::createLevel() : selectedLevel();
    if (pLevel == nullptr) return;
    ChallengePack::setDescriptionValue(*pLevel, "name", sName);
    ChallengePack::setDescriptionValue(*pLevel, "description", sDescription);
    buildLevel(*pLevel);
  } else if (pSender == m_pDelete) {
    const auto pLevel = selectedLevel();
    if (g_rigworkPopUpManager == nullptr || pLevel == nullptr) return;
    // Yes may come much later, so the question keeps the id and looks the level up again before
    // removing it.
    const Uuid id = pLevel->getLocalId();
    g_rigworkPopUpManager->postYesNo(
        "#{MENU_YN_TITLE_ARE_YOU_SURE}", "#{MENU_YN_MESSAGE_DELETE_CHALLENGE}",
        [this, id] {
          if (ChallengePack::findChallengeLevel(id) != nullptr && g_rigworkUgcManager != nullptr) {
            g_rigworkUgcManager->removeContent(id);
            setActive(true);
          }
        },
        nullptr);
  } else if (pSender == m_pAddToPack) {
    const auto pLevel = selectedLevel();
    // Repeats the conditions under which the button is enabled, here against the current texts and
    // selection.
    if (!bTextsFit || pLevel == nullptr || !m_bBeaten) return;
    // The later steps read the level's stored name, for instance for the text of the question, so
    // the typed one is stored first.
    ChallengePack::setDescriptionValue(*pLevel, "name", sName);
    ChallengePack::setDescriptionValue(*pLevel, "description", sDescription);
    showPackChooser();
  }
}

// Lists the user's own packs only, and swaps the list for the no-pack container when there are
// none. It sets the overlay and both panels explicitly, because it opens the popups from the page
// and also returns from the name panel.
void NewChallengeBuilderMenu::showPackChooser() {
  std::vector<std::shared_ptr<UgcBase>> vecOwn;
  if (g_rigworkUgcManager != nullptr)
    for (const auto& pContent : g_rigworkUgcManager->getActiveContents())
      if (pContent != nullptr && pContent->m_uKind == UgcContentType::ChallengePack &&
          isUserContent(*pContent))
        vecOwn.push_back(pContent);
  m_packList.clearItems();
  if (m_pPackListContainer != nullptr) m_pPackListContainer->setVisible(!vecOwn.empty());
  if (m_pNoPackContainer != nullptr) m_pNoPackContainer->setVisible(vecOwn.empty());
  for (const auto& pPack : vecOwn) {
    ItemListBox::ItemData row;
    row.sTitle = getDescriptionString(*pPack, "name");
    row.sImage = ChallengePack::previewOf(*pPack);
    row.id = pPack->getLocalId();
    m_packList.addItem(row, false);
  }
  m_packList.redraw();
  m_packList.updateScrollBar();
  if (m_pOverlay != nullptr) m_pOverlay->setVisible(true);
  if (m_pPackPanel != nullptr) m_pPackPanel->setVisible(true);
  if (m_pPackNamePanel != nullptr) m_pPackNamePanel->setVisible(false);
}

void NewChallengeBuilderMenu::closePopups() {
  for (MyGUI::Widget* p : {m_pOverlay, m_pPackPanel, m_pPackNamePanel})
    if (p != nullptr) p->setVisible(false);
}

void NewChallengeBuilderMenu::onPackActivated(const ItemListBox::ItemData* pItem) {
  if (!isPackChooserShown() || pItem == nullptr || pItem->id.isNil()) return;
  const auto pPack = ChallengePack::findChallengePack(pItem->id);
  // The page's list keeps its selection under the overlay, and that is the level to be added.
  const auto pLevel = selectedLevel();
  if (pPack == nullptr || pLevel == nullptr || !isUserContent(*pLevel)) return;
  addLevelToPack(pPack, pLevel);
}

// Only asks; the pack changes when the player answers yes. The result is true if the level is
// already in the pack and overwriting was offered. It is false both when adding was offered and
// when an argument or the pop-up manager is null.
bool NewChallengeBuilderMenu::addLevelToPack(const std::shared_ptr<UgcBase>& pPack,
                                             const std::shared_ptr<UgcBase>& pLevel) {
  if (pPack == nullptr || pLevel == nullptr || g_rigworkPopUpManager == nullptr) return false;
  Json::Value list;
  ChallengePack::readLevelList(*pPack, list);
  const std::string sId = pLevel->getLocalId().toString();
  int32_t iFound = -1;
  // Stops at the first entry with the level's id, and -1 means none. isObject comes first because
  // JsonCpp does not allow a lookup by name on a value such as a string or number.
  for (Json::ArrayIndex i = 0; i < list.size() && iFound < 0; ++i)
    if (list[i].isObject() && list[i]["uuid"].isString() && list[i]["uuid"].asString() == sId)
      iFound = int32_t(i);
  // Runs after the pack operation, when the player may have left the chooser; in that case
  // whatever is open now stays as it is.
  auto close = [this] {
    if (isOverlayShown() && isPackChooserShown()) closePopups();
  };
  if (iFound >= 0) {
    // The lambda holds shared pointers to the pack and the level, which keeps both alive until the
    // answer. The index is the one found before asking.
    g_rigworkPopUpManager->postYesNo(
        "#{MENU_YN_TITLE_ARE_YOU_SURE}",
        "The selected level is already in that pack\nOverwrite it with the current version?",
        [pPack, pLevel, iFound, close] {
          ChallengePack::replaceLevelInPack(*pPack, *pLevel, uint32_t(iFound), close);
        },
        nullptr);
    return true;
  }
  // A "#" with six hex digits sets MyGUI's text colour from there on, so the two names stand out
  // from the grey sentence: Add "Ramp" to "Mine"?
  const std::string sText = "#909292Add \"#ffd046" + getDescriptionString(*pLevel, "name") +
                            "#909292\" to \"#ffd046" + getDescriptionString(*pPack, "name") + "#909292\"?";
  g_rigworkPopUpManager->postYesNo(
      "#{MENU_YN_TITLE_ADD_CHALLENGE}", sText,
      [pPack, pLevel, close] { ChallengePack::appendLevelToPack(*pPack, *pLevel, close); }, nullptr);
  return false;
}

// Plays the level as a list with a single entry. ":memory:" is SQLite's name for a database held
// in memory, so the run leaves no save file.
void NewChallengeBuilderMenu::playLevel(const UgcBase& level) {
  if (m_pMenuState == nullptr) {
    RW_ASSERT_TEXT("m_pMenuState");
    return;
  }
  Json::Value list(Json::arrayValue);
  list.append(ChallengePack::makeSingleLevelEntry(level));
  // The level's own id stands in for a pack, matching the pair with which onLevelSelected asks for
  // the record.
  if (g_rigworkProgressionManager != nullptr) g_rigworkProgressionManager->setCurrentPack(level.getLocalId());
  // Fills the menu's start description in place; the game state is requested only if that
  // succeeds, otherwise the menu stays.
  if (GameStartupParams::create(":memory:", 5, ChallengePack::makePlayData(list, 1), UgcIdPair{}, UgcIdPair{},
                                {}, m_pMenuState->getStartRequest()))
    m_pMenuState->requestState(GameStateType::Game);
}

// Takes the same route as playLevel, but passes build data made from the level itself in place of
// a level list. onButtonClicked has stored the typed name and description in the level before this
// runs.
void NewChallengeBuilderMenu::buildLevel(const UgcBase& level) {
  if (m_pMenuState == nullptr) {
    RW_ASSERT_TEXT("m_pMenuState");
    return;
  }
  if (g_rigworkProgressionManager != nullptr) g_rigworkProgressionManager->setCurrentPack(level.getLocalId());
  if (GameStartupParams::create(":memory:", 6, ChallengePack::makeBuildData(level), UgcIdPair{}, UgcIdPair{},
                                {}, m_pMenuState->getStartRequest()))
    m_pMenuState->requestState(GameStateType::Game);
}
