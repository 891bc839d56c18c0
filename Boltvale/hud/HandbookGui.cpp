/*
 * Shows an in-game book of chapters read from a JSON document, one page layout at a time, and
 * keeps the player's handbook tool in step with the window. Picking a chapter goes through
 * selectChapter, which copies that chapter's pages and hands over to showPage; showPage settles
 * the page index and loadPage rebuilds the page widgets from it. initialize has to run before
 * anything is visible, since it builds the window and wires its events. Clicks on the page's own
 * turn buttons are stored and carried out by update, while arrow keys turn the page at once.
 */
#include "Boltvale/hud/HandbookGui.h"

#include "Boltvale/game/GameHooks.h"
#include "Boltvale/hud/InGameGuiManager.h"
#include "Boltvale/items/InteractableGuiBase.h"
#include "Boltvale/options/KeyBindings.h"
#include "Boltvale/player/ClientTool.h"
#include "Boltvale/player/MyPlayer.h"
#include "core/Util.h"
#include "core/UuidConstants.h"
#include "core/input/KeyCodes.h"
#include "effect/AudioManager.h"
#include "gameplay/Tool.h"
#include "gameplay/ToolManagerBase.h"
#include "gui/GuiSystemManager.h"
#include "platform/steam/SteamApi.h"
#include "platform/steam/SteamFriends.h"

#include <MyGUI.h>
#include <MyGUI_ToolTipManager.h>

#include <algorithm>
#include <functional>
#include <utility>

namespace {

// A failed load gives a null value, so whatever the loader may have left in the document is
// dropped and the isObject checks elsewhere treat the book as empty.
Json::Value readDocument() {
  Json::Value document;
  if (!loadJsonFile(HandbookGui::kDocument, document)) return Json::Value();
  return document;
}

// Accepts a null widget or one that is not an ImageBox and then does nothing, so callers can pass
// a findWidget result straight in.
void setTexture(MyGUI::Widget* pWidget, const std::string& sTexture) {
  if (auto* pImage = pWidget != nullptr ? pWidget->castType<MyGUI::ImageBox>(false) : nullptr)
    pImage->setImageTexture(sTexture);
}

// Visits the widget itself first and then its children, depth first.
void forEachBelow(MyGUI::Widget* pWidget, const std::function<void(MyGUI::Widget*)>& action) {
  if (pWidget == nullptr) return;
  action(pWidget);
  for (size_t u = 0; u < pWidget->getChildCount(); ++u)
    forEachBelow(pWidget->getChildAt(u), action);
}

// The press and release handlers swap the picture on the clicked widget itself, so one pair serves
// any number of video links on a page.
void onVideoPressed(MyGUI::Widget* pSender, int, int, MyGUI::MouseButton) {
  setTexture(pSender, "VideoButtonPressed.png");
}

void onVideoReleased(MyGUI::Widget* pSender, int, int, MyGUI::MouseButton) {
  setTexture(pSender, "VideoButton.png");
}

// A video link opens its page through the platform; without the platform's services it does
// nothing (the platform refuses a link that is no web address).
void onVideoClicked(MyGUI::Widget* pSender) {
  SteamFriends* pFriends = g_rigworkSteamApi != nullptr ? g_rigworkSteamApi->getFriends() : nullptr;
  if (pSender == nullptr || pFriends == nullptr) return;
  pFriends->activateGameOverlayToWebPage(pSender->getUserString("Link"));
}

// The page layout's root under the page area ("MainPanel").
MyGUI::Widget* pageRoot(MyGUI::Widget* pPageArea) {
  if (pPageArea == nullptr) return nullptr;
  // Only direct children are compared, so a widget of the same name deeper inside a page is not
  // mistaken for its root.
  for (size_t u = 0; u < pPageArea->getChildCount(); ++u)
    if (pPageArea->getChildAt(u)->getName() == "MainPanel") return pPageArea->getChildAt(u);
  return nullptr;
}

} // namespace

HandbookGui::HandbookGui() : HandbookGui(readDocument()) {}

HandbookGui::HandbookGui(Json::Value document) : m_document(std::move(document)) {
  // Looking up a string key is only valid on an object or null value, hence the check; a missing
  // chapter yields null, which loadPage treats as having no page.
  if (m_document.isObject()) m_chapterPages = m_document["HowToPlay"];
}

void HandbookGui::playSound(const char* szEvent) {
  if (g_rigworkAudioManager != nullptr) g_rigworkAudioManager->playEvent(szEvent, 0xffff);
}

void HandbookGui::initialize() {
  // A second call returns here because the panel already exists, so the widgets and their
  // delegates are set up only once.
  if (m_pMainPanel != nullptr || g_rigworkGuiSystemManager == nullptr ||
      MyGUI::Gui::getInstancePtr() == nullptr)
    return;
  GuiSystemManager& gui = *g_rigworkGuiSystemManager;
  m_pMainPanel = MyGUI::Gui::getInstance().createWidget<MyGUI::Widget>(
      "WhiteSkin",
      MyGUI::IntCoord(gui.getGuiOffsetX(), gui.getGuiOffsetY(), gui.getGuiWidth(), gui.getGuiHeight()),
      MyGUI::Align::Default, "Overlapped", "Handbook");
  // Black at 0.6 alpha dims the game behind the book; children inherit that alpha unless told
  // otherwise.
  m_pMainPanel->setColour(MyGUI::Colour::Black);
  m_pMainPanel->setAlpha(0.6f);
  gui.loadLayout(kLayout, m_pMainPanel);
  const int iWidth = int(gui.getViewWidth()), iHeight = int(gui.getViewHeight());
  // The layout is loaded while the panel has the GUI area's size; only then is the panel stretched
  // over the whole view, so that the dimming covers all of it.
  m_pMainPanel->setCoord(0, 0, iWidth, iHeight);
  m_pBook = m_pMainPanel->findWidget("MainPanel");
  if (m_pBook != nullptr) {
    // Centres the book: in a 1920 x 1080 view a 1200 x 800 book lands at (360, 140).
    m_pBook->setPosition((iWidth - m_pBook->getWidth()) / 2, (iHeight - m_pBook->getHeight()) / 2);
    // The book itself is not dimmed with the screen behind it.
    m_pBook->setInheritsAlpha(false);
  } else {
    logWidgetNotFound(__FILE__, __LINE__, "MainPanel");
  }
  m_pPageArea = m_pMainPanel->findWidget("Page");
  if (m_pPageArea == nullptr) logWidgetNotFound(__FILE__, __LINE__, "Page");
  m_pToolTipPanel = m_pMainPanel->findWidget("ToolTipPanel");
  if (m_pToolTipPanel != nullptr) m_pToolTipPanel->setInheritsAlpha(false);
  // Tab widgets are named after their chapter keys, which lets the handlers use the sender's name
  // as a key. A chapter without a tab is skipped and can still be reached by turning pages.
  for (const char* szKey : kChapters) {
    MyGUI::Widget* pTab = m_pMainPanel->findWidget(szKey);
    if (pTab == nullptr) continue;
    pTab->eventMouseButtonClick += MyGUI::newDelegate(this, &HandbookGui::onTabClicked);
    pTab->eventMouseSetFocus += MyGUI::newDelegate(this, &HandbookGui::onHover);
    pTab->eventMouseLostFocus += MyGUI::newDelegate(this, &HandbookGui::onHoverLost);
    // MyGUI raises eventToolTip only for widgets that ask for tooltips.
    pTab->setNeedToolTip(true);
    pTab->eventToolTip += MyGUI::newDelegate(this, &HandbookGui::onToolTip);
  }
  if (MyGUI::Widget* pClose = m_pMainPanel->findWidget("Close")) {
    pClose->eventMouseButtonClick += MyGUI::newDelegate(this, &HandbookGui::onCloseClicked);
    pClose->eventMouseSetFocus += MyGUI::newDelegate(this, &HandbookGui::onHover);
    pClose->eventMouseLostFocus += MyGUI::newDelegate(this, &HandbookGui::onHoverLost);
  }
  // Comes after the page area has been looked up, because loadPage gives up without one. The index
  // is clamped to the last chapter before it is used.
  selectChapter(kChapters[std::min<size_t>(m_uChapter, kChapters.size() - 1)]);
  m_pMainPanel->setVisible(false);
  if (m_pToolTipPanel != nullptr) m_pToolTipPanel->setVisible(false);
}

// Always starts the chapter at its first page. The pages are copied into m_chapterPages, so later
// page turns no longer consult m_document.
void HandbookGui::selectChapter(const std::string& sKey) {
  m_iPage = 0;
  m_chapterPages = m_document.isObject() ? m_document[sKey] : Json::Value();
  // Puts back the plain picture, since a tab that was just clicked still shows the " on" picture
  // set by onHover.
  if (m_pMainPanel != nullptr) setTexture(m_pMainPanel->findWidget(sKey), sKey + ".png");
  const auto it = std::find(kChapters.begin(), kChapters.end(), sKey);
  if (it != kChapters.end()) m_uChapter = uint32_t(it - kChapters.begin());
  playSound("Handbook - Turn page");
  // An empty button name loads the current page without moving or playing a second sound.
  showPage("");
}

// Moves one page and crosses into the neighbouring chapter at either end. Returns false, with
// nothing changed, only for "Prev" on the first page of the first chapter or "Next" at the end of
// the last one.
bool HandbookGui::showPage(const std::string& sButton) {
  const int32_t iLast = int32_t(kChapters.size()) - 1;
  if (sButton == "Next") {
    if (m_iPage < getPageCount() - 1) {
      ++m_iPage;
    } else if (int32_t(m_uChapter) < iLast) {
      selectChapter(kChapters[m_uChapter + 1]);
    } else {
      return false;
    }
  } else if (sButton == "Prev") {
    if (m_iPage > 0) {
      --m_iPage;
    } else if (m_uChapter > 0) {
      selectChapter(kChapters[m_uChapter - 1]);
      // Must follow selectChapter, which resets the page to 0 and changes the page count. Going
      // back into a chapter of 4 pages gives index 3; an empty chapter would give -1 and is held
      // at 0. The loadPage below then replaces the page selectChapter loaded.
      m_iPage = std::max(0, getPageCount() - 1);
    } else {
      return false;
    }
  }
  if (!sButton.empty()) playSound("Handbook - Turn page");
  // True while this chapter has a further page: with 3 pages, indices 0 and 1 blink and index 2
  // does not.
  m_bBlink = m_iPage + 1 < getPageCount();
  loadPage();
  return true;
}

void HandbookGui::loadPage() {
  // The toggle lives inside the page about to be destroyed, so the pointer is cleared before any
  // early return can leave it dangling.
  m_pPageToggle = nullptr;
  if (m_pPageArea == nullptr || g_rigworkGuiSystemManager == nullptr) return;
  // The old root goes first; otherwise pageRoot would find it again below instead of the newly
  // loaded one.
  if (MyGUI::Widget* pOld = pageRoot(m_pPageArea)) MyGUI::Gui::getInstance().destroyWidget(pOld);
  const Json::Value& page = m_chapterPages.isArray() && m_iPage >= 0 && m_iPage < getPageCount()
                                ? m_chapterPages[Json::ArrayIndex(m_iPage)]
                                : Json::Value::nullSingleton();
  // A page with no layout name leaves the page area empty and m_pPageToggle null.
  if (!page.isObject() || !page["layout"].isString()) return;
  g_rigworkGuiSystemManager->loadLayout(page["layout"].asString(), m_pPageArea);
  MyGUI::Widget* pRoot = pageRoot(m_pPageArea);
  m_pPageToggle = pRoot != nullptr ? pRoot->findWidget("PageToggle") : nullptr;
  if (m_pPageToggle != nullptr) {
    for (const char* szButton : {"Prev", "Next"})
      if (MyGUI::Widget* pButton = m_pPageToggle->findWidget(szButton))
        pButton->eventMouseButtonClick += MyGUI::newDelegate(this, &HandbookGui::onTurnClicked);
    // The tracker counts from 1, so index 2 of 5 pages reads "3/5".
    if (MyGUI::Widget* pTracker = m_pPageToggle->findWidget("Tracker"))
      if (auto* pText = pTracker->castType<MyGUI::TextBox>(false))
        pText->setCaption(std::to_string(m_iPage + 1) + "/" + std::to_string(getPageCount()));
  }
  // Video links show their pressed state and open their "Link" when clicked.
  forEachBelow(pRoot, [](MyGUI::Widget* pWidget) {
    // Walking the whole page wires every widget of this name, where findWidget would return just
    // one.
    if (pWidget->getName() != "Video") return;
    pWidget->eventMouseButtonClick += MyGUI::newDelegate(&onVideoClicked);
    pWidget->eventMouseButtonPressed += MyGUI::newDelegate(&onVideoPressed);
    pWidget->eventMouseButtonReleased += MyGUI::newDelegate(&onVideoReleased);
  });
}

void HandbookGui::update(float fDt) {
  // The pending name is emptied as it is taken, so one click turns one page; of several clicks
  // between two updates, the last one counts.
  if (!m_sPendingTurn.empty()) showPage(std::exchange(m_sPendingTurn, std::string()));
  if (!m_bBlink) {
    m_fBlinkTime = 0.0f;
    return;
  }
  m_fBlinkTime += fDt;
  if (m_fBlinkTime <= 1.0f) return;
  // Subtracting keeps the remainder, so 1.25 s carries 0.25 s over and the button keeps toggling
  // about once a second whatever the frame rate.
  m_fBlinkTime -= 1.0f;
  MyGUI::Widget* pNext = m_pPageToggle != nullptr ? m_pPageToggle->findWidget("Next") : nullptr;
  if (auto* pButton = pNext != nullptr ? pNext->castType<MyGUI::Button>(false) : nullptr)
    pButton->setStateSelected(!pButton->getStateSelected());
}

// Returns false for the movement keys and the logbook key, and true for everything else, including
// events that are not keys.
bool HandbookGui::onKeyEvent(const InputEvent& event) {
  if (event.eKind != InputEventKind::Key) return true;
  switch (InteractableGuiBase::keyAction(event)) {
  case KeyBindings::kActionCancel:
  case KeyBindings::kActionHandbook:
    close();
    return true;
  case KeyBindings::kActionForward:
  case KeyBindings::kActionBackward:
  case KeyBindings::kActionStrafeLeft:
  case KeyBindings::kActionStrafeRight:
  case KeyBindings::kActionJump:
  case KeyBindings::kActionCrawl:
  case KeyBindings::kActionSprint:
  case KeyBindings::kActionLogbook:
    return false;
  case KeyBindings::kActionInventory:
    if (g_rigworkInGameGuiManager != nullptr) g_rigworkInGameGuiManager->closeActiveGui();
    if (g_rigworkMyPlayer != nullptr) g_rigworkMyPlayer->getInventory().setGuiOpen(true);
    return true;
  case 0:
    // Arrow keys turn pages only when keyAction reports 0 for them; an arrow bound to an action
    // takes that action's case. Turning at once is fine here, as no widget of the page is in the
    // middle of its own event.
    if (event.key.iVirtualKey == VirtualKey::Right) showPage("Next");
    if (event.key.iVirtualKey == VirtualKey::Left) showPage("Prev");
    return true;
  default:
    return true;
  }
}

bool HandbookGui::open() {
  // Refused without a player or while the character is downed, before any state has been touched.
  if (g_rigworkMyPlayer == nullptr || g_rigworkMyPlayer->isCharacterDowned()) return false;
  // Zero delay makes tab tips appear immediately; the setting belongs to the shared
  // ToolTipManager, not to this window alone.
  if (MyGUI::ToolTipManager::getInstancePtr() != nullptr)
    MyGUI::ToolTipManager::getInstance().setDelayVisible(0.0f);
  // The book opens under the pointer: the cursor goes to the middle of the view.
  if (getGameHooks().fnWarpCursor && g_rigworkGuiSystemManager != nullptr)
    getGameHooks().fnWarpCursor(int32_t(g_rigworkGuiSystemManager->getViewWidth() / 2),
                                int32_t(g_rigworkGuiSystemManager->getViewHeight() / 2));
  if (m_pMainPanel != nullptr) m_pMainPanel->setVisible(true);
  playSound("Handbook - Open");
  // The book in the hand opens with the window: the held handbook is raised to read, and while
  // another item is held the handbook is taken out for the time the window is open.
  if (const std::shared_ptr<Tool> pBook = playersHandbook()) {
    const MyPlayer::HeldItem held = g_rigworkMyPlayer->getHeldItem();
    // Both the item type and the instance must match, so holding a different handbook still takes
    // the queueEquip path.
    if (held.uuid == UidHandbookTool && held.uInstance == pBook->getId())
      sendBookEvent(pBook, "use");
    else
      g_rigworkMyPlayer->queueEquip(int32_t(pBook->getId()), "equip_use");
  }
  return true;
}

// A non-null result also means g_rigworkMyPlayer is set, which close relies on when it uses the
// player without checking.
std::shared_ptr<Tool> HandbookGui::playersHandbook() {
  if (g_rigworkMyPlayer == nullptr || g_rigworkToolManager == nullptr) return nullptr;
  return g_rigworkToolManager->findPlayerTool(UidHandbookTool, g_rigworkMyPlayer->getPlayerId());
}

// Needs a non-null tool; an implementation that is not a ClientTool is passed over silently.
void HandbookGui::sendBookEvent(const std::shared_ptr<Tool>& pBook, const char* szEvent) {
  if (const std::shared_ptr<ClientTool> pImplementation =
          std::dynamic_pointer_cast<ClientTool>(pBook->getToolImplementation()))
    pImplementation->sendEvent(szEvent);
}

bool HandbookGui::close() {
  if (m_pMainPanel != nullptr) m_pMainPanel->setVisible(false);
  // The tip panel has its own visible flag, so a tip still up at closing would otherwise return
  // with the next opening.
  if (m_pToolTipPanel != nullptr) m_pToolTipPanel->setVisible(false);
  playSound("Handbook - Close");
  if (const std::shared_ptr<Tool> pBook = playersHandbook()) {
    // Taken out for the window, the book is put straight away and the hotbar's item comes back;
    // held from the hotbar, it is only closed.
    const std::shared_ptr<Tool>& pForced = g_rigworkMyPlayer->getForcedTool();
    if (pForced && pForced->getId() == pBook->getId()) {
      sendBookEvent(pBook, "close_unequip");
      g_rigworkMyPlayer->forceTool(nullptr);
    } else if (g_rigworkMyPlayer->getHeldItem().uuid == UidHandbookTool) {
      sendBookEvent(pBook, "close");
    }
  }
  return true;
}

// Tabs belong to the book's layout, not to the page being replaced, so the chapter can change
// right inside the click.
void HandbookGui::onTabClicked(MyGUI::Widget* pSender) { selectChapter(pSender->getName()); }

void HandbookGui::onTurnClicked(MyGUI::Widget* pSender) {
  // The button belongs to the page the turn replaces: the turn waits for the next update.
  m_sPendingTurn = pSender->getName();
}

void HandbookGui::onCloseClicked(MyGUI::Widget* /*pSender*/) {
  // closeActiveGui acts on whichever window is active, so it is used only when the manager's
  // exclusive window is this one.
  if (g_rigworkInGameGuiManager != nullptr && g_rigworkInGameGuiManager->getExclusiveGui() == this)
    g_rigworkInGameGuiManager->closeActiveGui();
  else
    closeRequested();
}

void HandbookGui::onHover(MyGUI::Widget* pSender, MyGUI::Widget* /*pOther*/) {
  const std::string& sName = pSender->getName();
  // The open chapter's tab gets neither highlight nor sound.
  if (m_uChapter < kChapters.size() && sName == kChapters[m_uChapter]) return;
  // Picture names are built from widget names, so "Close" switches to "Close on.png" here and back
  // to "Close.png" in onHoverLost.
  setTexture(pSender, sName + " on.png");
  playSound("Handbook - Highlight");
}

void HandbookGui::onHoverLost(MyGUI::Widget* pSender, MyGUI::Widget* /*pOther*/) {
  setTexture(pSender, pSender->getName() + ".png");
}

void HandbookGui::onToolTip(MyGUI::Widget* pSender, const MyGUI::ToolTipInfo& info) {
  if (m_pToolTipPanel == nullptr) return;
  // Other event types, such as a move, change no visibility but still refresh the text and
  // position below.
  if (info.type == MyGUI::ToolTipInfo::Show) m_pToolTipPanel->setVisible(true);
  if (info.type == MyGUI::ToolTipInfo::Hide) {
    m_pToolTipPanel->setVisible(false);
    return;
  }
  MyGUI::Widget* pTextWidget = m_pToolTipPanel->findWidget("Text");
  auto* pText = pTextWidget != nullptr ? pTextWidget->castType<MyGUI::TextBox>(false) : nullptr;
  if (pText == nullptr) return;
  const Json::Value& pages =
      m_document.isObject() ? m_document[pSender->getName()] : Json::Value::nullSingleton();
  // The tip comes from the chapter's first page; a chapter without pages or without that entry
  // gives an empty tip.
  const std::string sTip = pages.isArray() && !pages.empty() ? pages[0u].get("tooltip", "").asString() : "";
  pText->setCaptionWithReplacing("  " + sTip + "  ");
  // Measured after the caption is set, since replacing language tags can change the text's length.
  // The panel and the text box then both take this width.
  const int iTextWidth = pText->getTextSize().width;
  const int iHeight = m_pToolTipPanel->getHeight();
  m_pToolTipPanel->setSize(iTextWidth, iHeight);
  pText->setSize(iTextWidth, pText->getHeight());
  const int iBookLeft = m_pBook != nullptr ? m_pBook->getLeft() : 0;
  const int iBookTop = m_pBook != nullptr ? m_pBook->getTop() : 0;
  // Centres the tip on the tab: a tab at 100, 40 wide, with 120 of text gives 100 - 40 = 60, and
  // both centres fall at 120. The book's offset is added because a widget's left is relative to
  // its parent. A panel 30 high sits 45 above the book's top, leaving a gap of 15.
  m_pToolTipPanel->setPosition(iBookLeft + pSender->getLeft() - (iTextWidth - pSender->getWidth()) / 2,
                               iBookTop - int(1.5f * float(iHeight)));
}
