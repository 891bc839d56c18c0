/*
 * A post function picks a layout kind and appends the request to m_deqPending under the mutex,
 * update moves it to m_deqDisplay, and show writes its texts into the widget tree that initialize
 * built for that kind. Button handlers and Escape run the request's callback and then closeOrNext,
 * which shows the next queued request or goes idle. A loading bar has no button handler and ends
 * when its progress callback returns false. m_bActive and m_current describe the shown request and
 * outlive the widgets, so a rebuild can show it again.
 */
#include "gui/PopUpManager.h"

#include "core/Assert.h"
#include "core/Log.h"
#include "gui/GuiHelpersCommon.h"
#include "gui/GuiSystemManager.h"
#include "gui/PopUpIds.h"

#include <MyGUI.h>

#include <cmath>

PopUpManager* PopUpManager::ms_pInstance = nullptr;
// A reference to the static member, so both names are one variable and both turn null when the
// manager is destroyed.
PopUpManager*& g_rigworkPopUpManager = PopUpManager::ms_pInstance;

namespace {

// Indexed by Kind, so the order must follow the enum: Kind_LoadingBar is 7 and entry 7 is the
// loading bar's layout.
const char* const kLayouts[PopUpManager::Kind_Count] = {
    "$GAME_DATA/Gui/Layouts/PopUp/PopUp.layout",
    "$GAME_DATA/Gui/Layouts/PopUp/PopUp_NoTitle.layout",
    "$GAME_DATA/Gui/Layouts/PopUp/PopUp_Dynamic.layout",
    "$GAME_DATA/Gui/Layouts/PopUp/PopUp_YN.layout",
    "$GAME_DATA/Gui/Layouts/PopUp/PopUp_YN_NoTitle.layout",
    "$GAME_DATA/Gui/Layouts/PopUp/PopUp_YNC.layout",
    "$GAME_DATA/Gui/Layouts/PopUp/PopUp_YNC_NoTitle.layout",
    "$GAME_DATA/Gui/Layouts/PopUp/PopUp_LoadingBar.layout",
    "$GAME_DATA/Gui/Layouts/PopUp/PopUp_TextInput.layout",
};

struct TitleKey {
  const char* szKey;
  const char* szTitle;
  const char* szMessage; // null: the request's message
};
// Searched before the ids whose text depends on the posted message. An empty message differs from
// a null one: CONNECTION_FAILED has "", so its pop-up shows a blank message and drops the posted
// one. The #{...} tags stay in the text until setCaptionWithReplacing translates them.
const TitleKey kTitleKeys[] = {
    {"WARNING_TUNNELING", "#{WARNING_TUNNELING_TITLE}",
     "#{WARNING_TUNNELING_LINE1}\n#{WARNING_TUNNELING_LINE2}"},
    {PopUpId::kVersionMismatch, "#{ERRMSG_TITLE_FAILED_TO_LOAD_WORLD}",
     "#{ERRMSG_VERSION_MISMATCH_LINE1}\n#{ERRMSG_VERSION_MISMATCH_LINE2}"},
    {PopUpId::kConnectionFailed, "#{ERRMSG_TITLE_CONNECTION_FAILED}", ""},
    {PopUpId::kConnectionTimeout, "#{ERRMSG_TITLE_CONNECTION_FAILED}",
     "#{ERRMSG_CONNECTION_TIMEOUT_LINE1}\n#{ERRMSG_CONNECTION_TIMEOUT_LINE2}"},
    {PopUpId::kConnectionLost, "#{ERRMSG_TITLE_CONNECTION_LOST}",
     "#{ERRMSG_CONNECTION_LOST_LINE1}\n#{ERRMSG_CONNECTION_LOST_LINE2}"},
    {PopUpId::kServerShutdown, "#{ERRMSG_TITLE_CONNECTION_LOST}", "#{ERRMSG_SERVER_SHUTDOWN_LINE1}"},
    {PopUpId::kKickedFromServer, "#{ERRMSG_TITLE_CONNECTION_LOST}",
     "#{ERRMSG_KICKED_FROM_SERVER_LINE1}\n#{ERRMSG_KICKED_FROM_SERVER_LINE2}"},
    {PopUpId::kUnloadMod, "#{ERRMSG_TITLE_WARNING}",
     "#{ERRMSG_UNLOAD_MOD_LINE1}\n#{ERRMSG_UNLOAD_MOD_LINE2}\n#{ERRMSG_UNLOAD_MOD_LINE3}"},
};

// What an INVALID_SHAPE_ID message's uuid names: the content that defines the shape.
std::function<std::string(const std::string&)> s_fnShapeContentName;

} // namespace

bool PopUpManager::hasShapeContentNameLookup() { return bool(s_fnShapeContentName); }

// The lookup is static and not guarded by the mutex, so it belongs to the main thread like the
// showing that reads it. An empty function brings back the fallback name for an unknown shape.
void PopUpManager::setShapeContentNameLookup(std::function<std::string(const std::string&)> fnLookup) {
  s_fnShapeContentName = std::move(fnLookup);
}

PopUpManager::PopUpManager() {
  // One manager at a time: the static pointer holds a single instance, and the destructor expects
  // to find itself there.
  if (ms_pInstance != nullptr) RW_ASSERT_TEXT("ms_pInstance == nullptr");
  ms_pInstance = this;
}

PopUpManager::~PopUpManager() {
  destroyWidgets();
  if (ms_pInstance != this) RW_ASSERT_TEXT("ms_pInstance == this");
  ms_pInstance = nullptr;
}

// Table entries win, then the three ids that build on the posted message, and a title that matches
// none passes through with its message unchanged. "Save failed" therefore shows as written, while
// ERROR_MESSAGE shows the general error title over the posted text.
void PopUpManager::resolveTitleKey(const std::string& sTitle, const std::string& sMessage,
                                   std::string& sShownTitle, std::string& sShownMessage) {
  for (const TitleKey& key : kTitleKeys) {
    if (sTitle != key.szKey) continue;
    sShownTitle = key.szTitle;
    sShownMessage = key.szMessage != nullptr ? key.szMessage : sMessage;
    return;
  }
  if (sTitle == PopUpId::kInvalidShapeId) {
    sShownTitle = "#{ERRMSG_TITLE_ERROR}";
    // Here the message is the shape's uuid, not text for the player. Without a lookup, or when it
    // returns an empty name, the unknown-mod tag stands in, so the line never ends after the
    // colon.
    std::string sName = s_fnShapeContentName ? s_fnShapeContentName(sMessage) : std::string();
    if (sName.empty()) sName = "#{UNKNOWN_MOD}";
    sShownMessage = "#{ERRMSG_INVALID_SHAPE_ID}\n#{ERRMSG_REQUIRED_MOD}: " + sName;
  } else if (sTitle == PopUpId::kErrorMessage) {
    sShownTitle = "#{ERRMSG_TITLE_ERROR}";
    sShownMessage = sMessage;
  } else if (sTitle == PopUpId::kDatabaseErrorMessage) {
    sShownTitle = "#{ERRMSG_TITLE_ERROR}";
    sShownMessage = "#{ERRMSG_DATABASE_ISSUE}: \n" + sMessage;
  } else {
    sShownTitle = sTitle;
    sShownMessage = sMessage;
  }
}

// The first 4.5% of the width is a fixed start, and progress is spread over the rest. With a width
// of 200 the start is 9, so 1 of 4 done gives 0.25 * 191 + 9 = 56.75, cut to 56. A total of 0
// returns early, which also avoids the division by zero.
int32_t PopUpManager::loadingBarPosition(int32_t iWidth, uint64_t uTotal, uint64_t uDone) {
  const float m = float(iWidth) * 0.045f;
  if (uTotal == 0 || uDone >= uTotal) return 0;
  return int32_t(double(uDone) / double(uTotal) * double(float(iWidth) - m) + double(m));
}

std::string PopUpManager::limitUtf8(const std::string& sText, uint64_t uLimit) {
  std::string s = sText;
  while (s.size() > uLimit && !s.empty()) {
    // Drop the last whole character (its continuation bytes with it).
    size_t u = s.size() - 1;
    // Continuation bytes have the form 10xxxxxx, so stepping back over them finds the lead byte.
    // "aé" is 61 C3 A9; with a limit of 2 the walk goes from A9 to C3 and erases both, leaving "a"
    // rather than half a character.
    while (u > 0 && (uint8_t(s[u]) & 0xC0) == 0x80)
      --u;
    s.erase(u);
  }
  return s;
}

// ---- posting ----------------------------------------------------------------------------------

void PopUpManager::post(PopUpRequest request) {
  // Empty callbacks become harmless defaults before the request is queued. advanceLoadingBar calls
  // loadingProgress without a check, so an empty one would throw there; the default returns false
  // and closes the bar on its first advance.
  if (!request.onYes) request.onYes = [] {};
  if (!request.onNo) request.onNo = [] {};
  if (!request.onText) request.onText = [](const std::string&) {};
  if (!request.loadingProgress)
    request.loadingProgress = [](uint64_t&, uint64_t&, std::string&) { return false; };
  std::lock_guard lock(m_mutex);
  m_deqPending.push_back(std::move(request));
}

void PopUpManager::postMessage(const std::string& sTitle, const std::string& sMessage, bool bForceDynamic,
                               Action onYes) {
  PopUpRequest request;
  // The length is counted in bytes of the posted message, before any title key replaces it: 150
  // bytes still fit the fixed layout, 151 take the growing one. Forced or long messages use
  // Kind_Dynamic even when the title is empty.
  request.iKind = bForceDynamic || sMessage.size() > kMessageLimit ? Kind_Dynamic
                  : sTitle.empty()                                 ? Kind_MessageNoTitle
                                                                   : Kind_Message;
  request.sTitle = sTitle;
  request.sMessage = sMessage;
  request.onYes = std::move(onYes);
  post(std::move(request));
}

void PopUpManager::postYesNo(const std::string& sTitle, const std::string& sMessage, Action onYes,
                             Action onNo) {
  PopUpRequest request;
  request.iKind = sTitle.empty() ? Kind_YesNoNoTitle : Kind_YesNo;
  request.sTitle = sTitle;
  request.sMessage = sMessage;
  request.onYes = std::move(onYes);
  request.onNo = std::move(onNo);
  post(std::move(request));
}

// There is no callback for the third answer: Cancel closes the pop-up without running either
// action, so a caller isn't told of it.
void PopUpManager::postYesNoCancel(const std::string& sTitle, const std::string& sMessage, Action onYes,
                                   Action onNo) {
  PopUpRequest request;
  request.iKind = sTitle.empty() ? Kind_YesNoCancelNoTitle : Kind_YesNoCancel;
  request.sTitle = sTitle;
  request.sMessage = sMessage;
  request.onYes = std::move(onYes);
  request.onNo = std::move(onNo);
  post(std::move(request));
}

// The posted message is only a starting text, because each advance replaces it with the text the
// progress callback writes.
void PopUpManager::postLoadingBar(const std::string& sTitle, const std::string& sMessage, Progress progress) {
  PopUpRequest request;
  request.iKind = Kind_LoadingBar;
  request.sTitle = sTitle;
  request.sMessage = sMessage;
  request.loadingProgress = std::move(progress);
  post(std::move(request));
}

// No onNo is set, so cancelling runs the empty default and the caller hears nothing. A uMaxLength
// of 0 selects kDefaultInputLength when the input is shown.
void PopUpManager::postInput(const std::string& sTitle, TextAction onText, uint64_t uMaxLength) {
  PopUpRequest request;
  request.iKind = Kind_TextInput;
  request.sTitle = sTitle;
  request.uMaxLength = uMaxLength;
  request.onText = std::move(onText);
  post(std::move(request));
}

// The request on screen isn't counted, as it has already left the display queue. Call this on the
// main thread: the lock covers posting, but the display queue is also popped outside it.
size_t PopUpManager::getQueuedCount() const {
  std::lock_guard lock(m_mutex);
  return m_deqPending.size() + m_deqDisplay.size();
}

// ---- widgets ----------------------------------------------------------------------------------

void PopUpManager::initialize(bool bUseGuiArea) {
  m_bUseGuiArea = bUseGuiArea;
  destroyWidgets();
  // Without a created GUI the roots stay null. Requests can still be posted and even become
  // active, and appear once a later call builds the widgets.
  if (g_rigworkGuiSystemManager == nullptr || !g_rigworkGuiSystemManager->isCreated()) return;
  const MyGUI::IntSize view = MyGUI::RenderManager::getInstance().getViewSize();
  MyGUI::IntCoord area(0, 0, 1920, 1080);
  if (bUseGuiArea)
    area = MyGUI::IntCoord(
        g_rigworkGuiSystemManager->getGuiOffsetX(), g_rigworkGuiSystemManager->getGuiOffsetY(),
        g_rigworkGuiSystemManager->getGuiWidth(), g_rigworkGuiSystemManager->getGuiHeight());
  for (int32_t iKind = 0; iKind < Kind_Count; ++iKind) {
    MyGUI::Widget* pRoot = MyGUI::Gui::getInstance().createWidget<MyGUI::Widget>(
        "WhiteSkin", area, MyGUI::Align::Center, "Info", "PopUp");
    pRoot->setColour(MyGUI::Colour(0.0f, 0.0f, 0.0f, 1.0f));
    pRoot->setAlpha(0.6f);
    g_rigworkGuiSystemManager->loadLayout(kLayouts[iKind], pRoot);
    // The layout is loaded at the area's size, and only then is the root stretched over the view
    // so that its backdrop covers the whole screen. The panel is centred afterwards in view
    // coordinates, which match the root's own.
    pRoot->setCoord(0, 0, view.width, view.height);
    m_arrRoots[iKind] = pRoot;
    MyGUI::Widget* pPanel = pRoot->findWidget("BackPanel");
    if (pPanel == nullptr) {
      RW_ASSERT_TEXT("pBackPanel != nullptr");
    } else {
      pPanel->setPosition((view.width - pPanel->getWidth()) / 2, (view.height - pPanel->getHeight()) / 2);
      // The dimmed backdrop's alpha is the root's, not the panel's.
      pPanel->setInheritsAlpha(false);
    }
    // Layouts may lack a button: a name that isn't found is skipped, and that answer then has no
    // click handler.
    auto bind = [&](const char* szName, void (PopUpManager::*handler)(MyGUI::Widget*)) {
      if (MyGUI::Widget* pButton = pRoot->findWidget(szName))
        pButton->eventMouseButtonClick += MyGUI::newDelegate(this, handler);
    };
    switch (iKind) {
    case Kind_Message:
    case Kind_MessageNoTitle:
    case Kind_Dynamic:
      bind("Button", &PopUpManager::onYes);
      break;
    case Kind_YesNo:
    case Kind_YesNoNoTitle:
      bind("Yes", &PopUpManager::onYes);
      bind("No", &PopUpManager::onNo);
      break;
    case Kind_YesNoCancel:
    case Kind_YesNoCancelNoTitle:
      bind("Yes", &PopUpManager::onYes);
      bind("No", &PopUpManager::onNo);
      bind("Cancel", &PopUpManager::onCancel);
      break;
    case Kind_TextInput:
      bind("Ok", &PopUpManager::onAccept);
      // Cancel on a text input is wired to onNo, not onCancel, which gives it the same path as
      // Escape.
      bind("Cancel", &PopUpManager::onNo);
      if (auto* pInput = pRoot->findWidget("Input")
                             ? pRoot->findWidget("Input")->castType<MyGUI::EditBox>(false)
                             : nullptr) {
        // The Enter key takes the same path as the Ok button through onAccept, while each edit
        // passes through onInputChanged for the byte limit.
        pInput->eventEditSelectAccept += MyGUI::newDelegate(this, &PopUpManager::onInputAccept);
        pInput->eventEditTextChange += MyGUI::newDelegate(this, &PopUpManager::onInputChanged);
      }
      break;
    default:
      break;
    }
  }
  // The untouched layout's sizes are recorded once per build as the base for growing. This must
  // precede the show call below, which already reads them when the restored pop-up is a dynamic
  // one.
  if (MyGUI::Widget* pPanel = m_arrRoots[Kind_Dynamic]->findWidget("BackPanel")) {
    m_iDefaultPanelHeight = pPanel->getHeight();
    if (MyGUI::Widget* pMessage = pPanel->findWidget("Message"))
      m_iDefaultMessageHeight = pMessage->getHeight();
    if (MyGUI::Widget* pButton = pPanel->findWidget("Button")) m_iDefaultButtonTop = pButton->getTop();
  }
  for (MyGUI::Widget* pRoot : m_arrRoots)
    pRoot->setVisible(false);
  m_pCurrentRoot = nullptr;
  // A pop-up shown before a rebuild shows again on the new widgets.
  if (m_bActive) show(m_current);
}

// Only the widgets go; m_bActive, m_current and the queues are kept, which is what lets initialize
// restore the shown pop-up. When MyGUI's widget manager no longer exists, the pointers are simply
// dropped, since there is nothing left to destroy them with.
void PopUpManager::destroyWidgets() {
  for (MyGUI::Widget*& pRoot : m_arrRoots) {
    if (pRoot != nullptr && MyGUI::WidgetManager::getInstancePtr() != nullptr) {
      GuiHelpersCommon::releaseFocusInside(pRoot);
      MyGUI::WidgetManager::getInstance().destroyWidget(pRoot);
    }
    pRoot = nullptr;
  }
  m_pCurrentRoot = nullptr;
}

void PopUpManager::rebuild() { initialize(true); }

// Drops every request without running its callbacks, so callers waiting for an answer get none.
// The roots are gone too, and initialize or rebuild has to run before a pop-up can be seen again.
void PopUpManager::clear() {
  destroyWidgets();
  {
    std::lock_guard lock(m_mutex);
    m_deqPending.clear();
  }
  m_deqDisplay.clear();
  m_bActive = false;
  m_current = PopUpRequest{};
}

// ---- showing ----------------------------------------------------------------------------------

void PopUpManager::update() {
  {
    std::lock_guard lock(m_mutex);
    // The whole batch is moved in posting order, and the lock ends before any callback runs. The
    // mutex isn't recursive, so a progress callback that posted a pop-up while it was held would
    // deadlock.
    while (!m_deqPending.empty()) {
      m_deqDisplay.push_back(std::move(m_deqPending.front()));
      m_deqPending.pop_front();
    }
  }
  // Advancing comes before the queue is looked at: a bar that finishes here clears m_bActive, and
  // the next request appears in the same update without an idle frame.
  if (m_bActive && m_current.iKind == Kind_LoadingBar) advanceLoadingBar();
  if (!m_deqDisplay.empty() && !m_bActive) {
    PopUpRequest request = std::move(m_deqDisplay.front());
    m_deqDisplay.pop_front();
    show(std::move(request));
    // A bar shows the progress of the moment it appears, not an empty one for its first frame.
    if (m_bActive && m_current.iKind == Kind_LoadingBar) advanceLoadingBar();
  }
}

void PopUpManager::advanceLoadingBar() {
  // Starting values for a callback that writes nothing: 0 of 1 done keeps the division valid and
  // puts the bar at its fixed start.
  uint64_t uTotal = 1, uDone = 0;
  std::string sText;
  m_bActive = m_current.loadingProgress(uTotal, uDone, sText);
  if (m_pCurrentRoot != nullptr) {
    m_pCurrentRoot->setVisible(m_bActive);
    auto* pBar = m_pCurrentRoot->findWidget("LoadingBar") != nullptr
                     ? m_pCurrentRoot->findWidget("LoadingBar")->castType<MyGUI::ProgressBar>(false)
                     : nullptr;
    if (auto* pMessage = m_pCurrentRoot->findWidget("Message") != nullptr
                             ? m_pCurrentRoot->findWidget("Message")->castType<MyGUI::TextBox>(false)
                             : nullptr)
      pMessage->setCaptionWithReplacing(sText);
    if (pBar != nullptr) {
      const int32_t iWidth = pBar->getWidth();
      // The range equals the bar's width, so the position is in pixels. The minimum of 1 keeps the
      // range from being zero for a bar without width.
      pBar->setProgressRange(size_t(std::max(iWidth, 1)));
      pBar->setProgressPosition(size_t(loadingBarPosition(iWidth, uTotal, uDone)));
    }
  }
}

// Takes the request by value, so initialize can pass m_current itself: the copy exists before
// m_current is overwritten. All roots are hidden first, which keeps one pop-up visible at a time.
void PopUpManager::show(PopUpRequest request) {
  m_bActive = true;
  for (MyGUI::Widget* pRoot : m_arrRoots)
    if (pRoot != nullptr) pRoot->setVisible(false);
  m_current = std::move(request);
  if (m_current.sTitle == "ERROR_MESSAGE") RW_LOG_ERROR(m_current.sMessage);
  m_pCurrentRoot = getRoot(m_current.iKind);
  // Without widgets the request still counts as active, and initialize shows it as soon as the
  // roots exist.
  if (m_pCurrentRoot == nullptr) return;
  // A text input shows its title as posted: only the other kinds go through resolveTitleKey.
  if (m_current.iKind == Kind_TextInput) {
    if (auto* pTitle = GuiHelpersCommon::findWidget<MyGUI::TextBox>(m_pCurrentRoot, "Title"))
      pTitle->setCaptionWithReplacing(m_current.sTitle);
    if (MyGUI::Widget* pWidget = m_pCurrentRoot->findWidget("Input"))
      if (auto* pInput = pWidget->castType<MyGUI::EditBox>(false)) {
        pInput->setMaxTextLength(
            size_t(m_current.uMaxLength != 0 ? m_current.uMaxLength : kDefaultInputLength));
        MyGUI::InputManager::getInstance().setKeyFocusWidget(pInput);
      }
  } else {
    std::string sTitle, sMessage;
    resolveTitleKey(m_current.sTitle, m_current.sMessage, sTitle, sMessage);
    if (MyGUI::Widget* pTitle = m_pCurrentRoot->findWidget("Title"))
      if (auto* pText = pTitle->castType<MyGUI::TextBox>(false)) pText->setCaptionWithReplacing(sTitle);
    MyGUI::Widget* pMessageWidget = m_pCurrentRoot->findWidget("Message");
    if (auto* pMessage =
            pMessageWidget != nullptr ? pMessageWidget->castType<MyGUI::TextBox>(false) : nullptr)
      pMessage->setCaptionWithReplacing(sMessage);
    if (m_current.iKind == Kind_Dynamic) {
      MyGUI::Widget* pPanel = m_pCurrentRoot->findWidget("BackPanel");
      auto* pMessage = pMessageWidget != nullptr ? pMessageWidget->castType<MyGUI::EditBox>(false) : nullptr;
      if (pPanel != nullptr && pMessage != nullptr) {
        const MyGUI::IntSize view = MyGUI::RenderManager::getInstance().getViewSize();
        // Growth is measured from the recorded layout height, not the current one, so it doesn't
        // add up from one pop-up to the next. With a default of 100, a text 160 high adds 60 to
        // the panel, the message and the button's top; a text 40 high adds 0, so the panel never
        // shrinks below its layout. The caption must already be set, as the text height depends on
        // it.
        const int32_t iGrowth =
            std::max(pMessage->getTextSize().height, m_iDefaultMessageHeight) - m_iDefaultMessageHeight;
        const int32_t iPanelHeight = m_iDefaultPanelHeight + iGrowth;
        pPanel->setCoord((view.width - pPanel->getWidth()) / 2, (view.height - iPanelHeight) / 2,
                         pPanel->getWidth(), iPanelHeight);
        pMessage->setSize(pMessage->getWidth(), m_iDefaultMessageHeight + iGrowth);
        pMessage->setHScrollPosition(0);
        if (MyGUI::Widget* pButton = pPanel->findWidget("Button"))
          pButton->setPosition(pButton->getLeft(), m_iDefaultButtonTop + iGrowth);
      }
    }
  }
  m_pCurrentRoot->setVisible(true);
  MyGUI::LayerManager::getInstance().upLayerItem(m_pCurrentRoot);
}

// Looks only at the display queue: a pop-up posted by the callback that just ran is still pending
// and shows at the next update. With nothing queued, resetting m_current also releases whatever
// its callbacks had captured.
void PopUpManager::closeOrNext() {
  if (!m_deqDisplay.empty()) {
    PopUpRequest request = std::move(m_deqDisplay.front());
    m_deqDisplay.pop_front();
    show(std::move(request));
    return;
  }
  for (MyGUI::Widget* pRoot : m_arrRoots)
    if (pRoot != nullptr) pRoot->setVisible(false);
  m_bActive = false;
  m_current = PopUpRequest{};
}

void PopUpManager::onYes(MyGUI::Widget* /*pSender*/) {
  if (!m_bActive) return;
  // The action is copied because it may call clear, which replaces m_current and would destroy the
  // function while it runs.
  const Action onYes = m_current.onYes;
  if (onYes) onYes();
  closeOrNext();
}

void PopUpManager::onNo(MyGUI::Widget* /*pSender*/) {
  if (!m_bActive) return;
  const Action onNo = m_current.onNo;
  if (onNo) onNo();
  closeOrNext();
}

// Neither onYes nor onNo runs; the request is just dropped.
void PopUpManager::onCancel(MyGUI::Widget* /*pSender*/) {
  if (!m_bActive) return;
  closeOrNext();
}

void PopUpManager::onAccept(MyGUI::Widget* /*pSender*/) {
  if (!m_bActive) return;
  std::string sText;
  MyGUI::Widget* pInputWidget = m_pCurrentRoot != nullptr ? m_pCurrentRoot->findWidget("Input") : nullptr;
  auto* pInput = pInputWidget != nullptr ? pInputWidget->castType<MyGUI::EditBox>(false) : nullptr;
  // The text is read before the callback and the field is emptied after it, so an accepted text
  // isn't left standing in the input for the next request.
  if (pInput != nullptr) sText = pInput->getCaption().asUTF8();
  const TextAction onText = m_current.onText;
  if (onText) onText(sText);
  if (pInput != nullptr) pInput->setCaption("");
  closeOrNext();
}

void PopUpManager::onInputAccept(MyGUI::EditBox* /*pSender*/) { onAccept(); }

void PopUpManager::onInputChanged(MyGUI::EditBox* pSender) {
  if (pSender == nullptr) return;
  const std::string sText = pSender->getOnlyText().asUTF8();
  const uint64_t uLimit = pSender->getMaxTextLength();
  // The edit box counts characters, while this applies the same number to UTF-8 bytes. With a
  // limit of 4, "ééé" is three characters but six bytes and is cut to "éé".
  if (sText.size() > uLimit) pSender->setCaption(MyGUI::UString(limitUtf8(sText, uLimit)));
}

// Dynamic messages and loading bars get no answer from Escape, yet the key is still reported as
// taken. When idle, m_current has the default Kind_Message, and onYes returns at once because
// nothing is active.
bool PopUpManager::onEscape() {
  switch (m_current.iKind) {
  case Kind_Message:
  case Kind_MessageNoTitle:
    onYes();
    break;
  case Kind_YesNo:
  case Kind_YesNoNoTitle:
  case Kind_TextInput:
    onNo();
    break;
  case Kind_YesNoCancel:
  case Kind_YesNoCancelNoTitle:
    onCancel();
    break;
  default:
    break;
  }
  return true;
}
