/*
 * Runs a chat window: typed text gathers in m_sInput, sendLine turns it into a command or a record
 * for the host, and tick collects what has come in. Received records and the lines waiting in
 * m_deqPending go through addMessage into m_deqMessages, from which rebuildLog makes the log's raw
 * and shown texts. The members hold the state and showOnWidgets copies it to the widgets; these
 * pointers may be null, before initialize as well as after shutdown, and are tested before use.
 */
#include "Boltvale/hud/ChatGui.h"

#include "Boltvale/hud/InGameGuiManager.h"
#include "Boltvale/options/KeyBindings.h"

#include "core/Assert.h"
#include "core/Log.h"
#include "core/blob/BlobData.h"
#include "core/blob/BlobDataManager.h"
#include "core/io/BitStream.h"
#include "gameplay/ChatCommandManager.h"
#include "gui/GuiSystemManager.h"
#include "platform/steam/SteamApi.h"

#include <MyGUI.h>

#include <algorithm>
#include <cctype>

#include <ctime>
#include <regex>
#include <vector>

namespace {

// The keys the input line handles itself (send, cancel, history, completion), whether they come
// through its edit box or as the game's key events.
bool isLineKey(int32_t iKey) {
  switch (iKey) {
  case ScanCode::Enter:
  case ScanCode::NumpadEnter:
  case ScanCode::Escape:
  case ScanCode::Up:
  case ScanCode::Down:
  case ScanCode::Tab:
    return true;
  default:
    return false;
  }
}

// The text without its colour codes ("#" and six hexadecimal digits).
std::string plainText(const std::string& sText) {
  // Static, so that the expression is compiled only on the first call.
  static const std::regex kColour("#[A-Fa-f0-9]{6}");
  return std::regex_replace(sText, kColour, "");
}

// A player's text as the log shows it: its colour codes ("#" and six hexadecimal digits) and
// escaped hashes ("##") as they are, every other "#" escaped, so that nothing in it reads as a
// tag or as a malformed code that swallows the characters after it.
std::string shownAsText(const std::string& sText) {
  std::string sOut;
  sOut.reserve(sText.size());
  for (size_t u = 0; u < sText.size(); ++u) {
    if (sText[u] != '#') {
      sOut += sText[u];
      continue;
    }
    // A pair is taken whole before a colour code is looked for, so the second hash cannot start
    // one. For example "a#b##c#ff0000d" becomes "a##b##c#ff0000d": only the lone hash before the b
    // is doubled.
    if (u + 1 < sText.size() && sText[u + 1] == '#') {
      sOut += "##";
      ++u;
      continue;
    }
    // u + 6 is the index of the sixth digit, so a hash at 0 needs a text of at least 7 characters.
    // Only the hash is written here; the digits follow as ordinary characters in the next rounds.
    bool bColour = u + 6 < sText.size();
    for (size_t v = u + 1; bColour && v <= u + 6; ++v)
      bColour = std::isxdigit(static_cast<unsigned char>(sText[v])) != 0;
    sOut += bColour ? "#" : "##";
  }
  return sOut;
}

// How many UTF-16 units the UTF-8 text takes (a four-byte character takes two).
size_t utf16Length(const std::string& sText) {
  size_t uUnits = 0;
  for (unsigned char c : sText) {
    // Continuation bytes (binary 10xxxxxx) are skipped, so a character counts once, at its lead
    // byte. One character each of one, two and four bytes makes 7 bytes but 1 + 1 + 2 = 4 units.
    if ((c & 0xC0) == 0x80) continue;
    uUnits += (c >= 0xF0) ? 2 : 1;
  }
  return uUnits;
}

} // namespace

ChatGui::ChatGui() {
  // Without the Steam API the name keeps its default from the class.
  if (g_rigworkSteamApi != nullptr) m_sLocalName = g_rigworkSteamApi->getPersonaName();
  if (g_rigworkChatCommandManager != nullptr)
    g_rigworkChatCommandManager->registerCommand(
        "/time", {},
        // The window of the running game (the command outlives no game, but may outlive a window).
        [](const ChatCommandManager::Arguments&) {
          if (g_rigworkInGameGuiManager != nullptr)
            g_rigworkInGameGuiManager->getChatGui().toggleTimestamps();
          return std::string();
        },
        "Toggles timestamps in chat", false);
}

void ChatGui::initialize() {
  // m_pMainPanel is set once a layout has loaded and cleared by shutdown, so a second initialize
  // without a shutdown between them trips this.
  if (m_pMainPanel != nullptr) RW_ASSERT_TEXT("m_pMainPanel == nullptr");
  if (g_rigworkGuiSystemManager == nullptr || !g_rigworkGuiSystemManager->isCreated() ||
      MyGUI::Gui::getInstancePtr() == nullptr)
    return;
  const MyGUI::IntSize view = MyGUI::RenderManager::getInstance().getViewSize();
  // The root spans the whole view while the layout loads and is cut down to the panel's size
  // below, once that size is known.
  m_pRoot = MyGUI::Gui::getInstance().createWidget<MyGUI::Widget>(
      "", MyGUI::IntCoord(0, 0, view.width, view.height), MyGUI::Align::Left | MyGUI::Align::Top, "Back",
      "Chat");
  g_rigworkGuiSystemManager->loadLayout("Chat.layout", m_pRoot);
  m_pMainPanel = m_pRoot->findWidget("MainPanel");
  if (m_pMainPanel == nullptr) {
    // A layout without its panel leaves the chat without widgets rather than half of them.
    RW_LOG_ERROR("The chat layout 'Chat.layout' has no 'MainPanel'");
    // Destroying the root takes with it whatever children the layout did create.
    MyGUI::Gui::getInstance().destroyWidget(m_pRoot);
    m_pRoot = nullptr;
    return;
  }
  // The bottom-left corner of the view.
  const MyGUI::IntSize size = m_pMainPanel->getSize();
  // A panel 300 high in a view 1080 high puts the root's top at 780.
  m_pRoot->setCoord(0, view.height - size.height, size.width, size.height);
  // The panel's bottom alignment moved it up with the root's shrinking bottom edge: it fills the
  // root again.
  m_pMainPanel->setCoord(0, 0, size.width, size.height);
  m_pInputBackground = m_pRoot->findWidget("InputBackground");
  m_pBackground = m_pRoot->findWidget("Background");
  // With false, castType answers null for a widget of another type instead of throwing; the check
  // below then logs it like a missing one.
  if (MyGUI::Widget* p = m_pRoot->findWidget("Message")) m_pMessage = p->castType<MyGUI::EditBox>(false);
  if (MyGUI::Widget* p = m_pRoot->findWidget("ReceivedMessages"))
    m_pReceivedMessages = p->castType<MyGUI::EditBox>(false);
  if (m_pMessage == nullptr) RW_LOG_ERROR("The chat layout 'Chat.layout' has no edit box 'Message'");
  if (m_pReceivedMessages == nullptr)
    RW_LOG_ERROR("The chat layout 'Chat.layout' has no edit box 'ReceivedMessages'");
  if (m_pMessage != nullptr) {
    m_pMessage->eventKeyButtonPressed += MyGUI::newDelegate(this, &ChatGui::onMessageKey);
    m_pMessage->eventEditTextChange += MyGUI::newDelegate(this, &ChatGui::onMessageChanged);
  }
  if (m_pReceivedMessages != nullptr) {
    // The largest size there is: the edit box would otherwise hold the log to its default maximum
    // length.
    m_pReceivedMessages->setMaxTextLength(size_t(-1));
    m_pReceivedMessages->setEditReadOnly(true);
    m_pReceivedMessages->eventKeyButtonPressed += MyGUI::newDelegate(this, &ChatGui::onLogKey);
    m_pReceivedMessages->eventKeySetFocus += MyGUI::newDelegate(this, &ChatGui::onLogFocus);
  }
  // The layout's alphas have to be read before showOnWidgets below writes the current faded values
  // over them.
  if (m_pInputBackground != nullptr) m_fFullInputBackgroundAlpha = m_pInputBackground->getAlpha();
  if (m_pBackground != nullptr) m_fFullBackgroundAlpha = m_pBackground->getAlpha();
  // The chat may have been opened and may have gathered messages before it had widgets, so the new
  // ones are brought up to the present state here.
  setMouseEnabled(m_bOpen);
  rebuildLog();
  showOnWidgets();
}

void ChatGui::shutdown() {
  // The widgets are destroyed only while the GUI still exists, but the pointers are cleared either
  // way, so that later ticks do not reach into widgets that are gone. Messages, history and input
  // stay, and a new initialize shows them again.
  if (m_pRoot != nullptr && g_rigworkGuiSystemManager != nullptr && g_rigworkGuiSystemManager->isCreated() &&
      MyGUI::Gui::getInstancePtr() != nullptr)
    MyGUI::Gui::getInstance().destroyWidget(m_pRoot);
  m_pRoot = m_pMainPanel = m_pInputBackground = m_pBackground = nullptr;
  m_pMessage = m_pReceivedMessages = nullptr;
}

bool ChatGui::open() {
  // fade does not count this time down while the chat is open, so the log still has it after
  // closing.
  m_fDisplayTimeLeft = kDisplayTime;
  m_bOpen = true;
  setMouseEnabled(true);
  if (m_pMessage != nullptr && MyGUI::InputManager::getInstancePtr() != nullptr)
    MyGUI::InputManager::getInstance().setKeyFocusWidget(m_pMessage);
  return true;
}

bool ChatGui::close() {
  m_bOpen = false;
  m_sInput.clear();
  setMouseEnabled(false);
  if (m_pRoot != nullptr && MyGUI::InputManager::getInstancePtr() != nullptr) {
    MyGUI::InputManager& input = MyGUI::InputManager::getInstance();
    // The focus is given up only when one of the chat's own boxes has it; another widget's focus
    // is left alone.
    if (MyGUI::Widget* pFocus = input.getKeyFocusWidget())
      if (pFocus == m_pMessage || pFocus == m_pReceivedMessages) input.resetKeyFocusWidget();
  }
  showOnWidgets();
  return true;
}

void ChatGui::onMessageKey(MyGUI::Widget* /*pSender*/, MyGUI::KeyCode key, MyGUI::Char /*c*/) {
  if (!m_bOpen) return;
  const int32_t iKey = int32_t(key.getValue());
  if (!isLineKey(iKey)) return;
  // The box's text is fetched before the key is handled, because Enter sends m_sInput and the
  // history and completion keys start from it or replace it. showOnWidgets then carries the result
  // back into the box.
  if (m_pMessage != nullptr) m_sInput = m_pMessage->getCaption().asUTF8();
  onInputKey(iKey);
  showOnWidgets();
}

void ChatGui::onMessageChanged(MyGUI::EditBox* pSender) {
  // Without this copy the next showOnWidgets would find the box differing from m_sInput and put
  // the old text back.
  if (pSender != nullptr) m_sInput = pSender->getCaption().asUTF8();
}

void ChatGui::onLogKey(MyGUI::Widget* /*pSender*/, MyGUI::KeyCode key, MyGUI::Char /*c*/) {
  const int32_t iKey = int32_t(key.getValue());
  if (iKey == ScanCode::Escape || iKey == ScanCode::Enter || iKey == ScanCode::NumpadEnter) {
    // While the manager holds this window as its exclusive one, the closing goes through the
    // manager; otherwise the chat closes itself.
    if (g_rigworkInGameGuiManager != nullptr && g_rigworkInGameGuiManager->getExclusiveGui() == this)
      g_rigworkInGameGuiManager->closeActiveGui();
    else
      close();
  }
}

void ChatGui::onLogFocus(MyGUI::Widget* /*pSender*/, MyGUI::Widget* /*pOld*/) {
  if (m_pReceivedMessages == nullptr) return;
  const size_t uEnd = m_pReceivedMessages->getTextLength();
  // An empty selection at the end clears whatever was selected when the log gets the key focus.
  m_pReceivedMessages->setTextSelection(uEnd, uEnd);
  m_pReceivedMessages->setTextCursor(uEnd);
}

void ChatGui::setMouseEnabled(bool bEnabled) {
  // The casts give the braced list a single element type, which the loop needs in order to
  // compile.
  for (MyGUI::Widget* p :
       {m_pRoot, m_pInputBackground, m_pBackground, static_cast<MyGUI::Widget*>(m_pMessage),
        static_cast<MyGUI::Widget*>(m_pReceivedMessages)})
    if (p != nullptr) p->setNeedMouseFocus(bEnabled);
}

void ChatGui::fade(float fDt) {
  // Moves a value toward its target from either side and stops at it, so a long tick cannot
  // overshoot.
  auto toward = [](float fValue, float fTarget, float fStep) {
    return fValue < fTarget ? std::min(fTarget, fValue + fStep) : std::max(fTarget, fValue - fStep);
  };
  if (m_bOpen) {
    // The step is a share of the full alpha, so the fade takes kFadeInTime whatever that alpha is:
    // for a full alpha of 0.6 and a tick of 0.05 s it is 0.6 / 0.15 * 0.05 = 0.2, three ticks in
    // all.
    m_fInputBackgroundAlpha = toward(m_fInputBackgroundAlpha, m_fFullInputBackgroundAlpha,
                                     m_fFullInputBackgroundAlpha / kFadeInTime * fDt);
    m_fBackgroundAlpha =
        toward(m_fBackgroundAlpha, m_fFullBackgroundAlpha, m_fFullBackgroundAlpha / kFadeInTime * fDt);
    m_fLogAlpha = toward(m_fLogAlpha, 1.0f, fDt / kFadeInTime);
  } else {
    m_fDisplayTimeLeft = std::max(0.0f, m_fDisplayTimeLeft - fDt);
    // The seconds left serve directly as the alpha, cut at 1: with 3 s left the log is at 1, with
    // 0.4 s left at 0.4. The value is set outright, so a restarted display time brings the log
    // back without a fade.
    m_fLogAlpha = std::min(m_fDisplayTimeLeft, 1.0f);
    m_fInputBackgroundAlpha =
        toward(m_fInputBackgroundAlpha, 0.0f, m_fFullInputBackgroundAlpha / kFadeOutTime * fDt);
    m_fBackgroundAlpha = toward(m_fBackgroundAlpha, 0.0f, m_fFullBackgroundAlpha / kFadeOutTime * fDt);
  }
}

void ChatGui::showOnWidgets() {
  if (m_pRoot == nullptr) return;
  if (m_pInputBackground != nullptr) m_pInputBackground->setAlpha(m_fInputBackgroundAlpha);
  if (m_pBackground != nullptr) m_pBackground->setAlpha(m_fBackgroundAlpha);
  if (m_pReceivedMessages != nullptr) m_pReceivedMessages->setAlpha(m_fLogAlpha);
  // Dividing by the full alpha lets the text go from 0 to 1 while its background goes from 0 to
  // its own full value: 0.3 of 0.6 gives 0.5. The small lower bound keeps a full alpha of 0 from
  // dividing by zero.
  if (m_pMessage != nullptr) {
    // The input line shows only while open, and fades with its background.
    m_pMessage->setAlpha(m_bOpen ? m_fInputBackgroundAlpha / std::max(m_fFullInputBackgroundAlpha, 1e-6f)
                                 : 0.0f);
    const std::string sShown = m_pMessage->getCaption().asUTF8();
    // Written only when the texts differ: setting it each tick would throw the cursor to the end
    // while the player edits in the middle of the line.
    if (sShown != m_sInput) {
      m_pMessage->setCaption(MyGUI::UString(m_sInput));
      m_pMessage->setTextCursor(m_pMessage->getTextLength());
    }
  }
}

bool ChatGui::onKeyEvent(const InputEvent& event) {
  // A key's release is left to others even while the chat is open; only presses are handled below.
  if (!m_bOpen || event.eKind != InputEventKind::Key || event.key.iReleased != 0) return false;
  if (isLineKey(event.key.iScanCode)) {
    onInputKey(event.key.iScanCode);
    return true;
  }
  // A typed character joins the line (as UTF-8; halves of surrogate pairs are left out).
  const uint32_t c = event.key.uCharacter & 0xFFFF;
  // Control characters and delete (0x7F) do not join the line; such keys go on to the action check
  // below.
  if (c >= 0x20 && c != 0x7F && (c < 0xD800 || c > 0xDFFF)) {
    if (c < 0x80) {
      m_sInput += char(c);
    } else if (c < 0x800) {
      // Two bytes: the upper bits go into the lead byte and the lower six into the continuation
      // byte, so 0xE9 becomes 0xC3 0xA9.
      m_sInput += char(0xC0 | (c >> 6));
      m_sInput += char(0x80 | (c & 0x3F));
    } else {
      m_sInput += char(0xE0 | (c >> 12));
      m_sInput += char(0x80 | ((c >> 6) & 0x3F));
      m_sInput += char(0x80 | (c & 0x3F));
    }
    return true;
  }
  // Only keys that typed nothing get this far, so an action bound to a letter key adds its letter
  // instead of closing the chat.
  if (g_rigworkKeyBindings != nullptr) {
    const int iAction = g_rigworkKeyBindings->getKeyAction(event.key.iVirtualKey, event.key.iModifiers);
    if (iAction == KeyBindings::kActionChat || iAction == KeyBindings::kActionCancel) close();
  }
  return true;
}

void ChatGui::onInputKey(int32_t iKey) {
  const int32_t iSize = int32_t(m_deqHistory.size());
  switch (iKey) {
  case ScanCode::Enter:
  case ScanCode::NumpadEnter: {
    // A copy, because sendLine works on a reference to the line while it runs commands, which
    // could change m_sInput. Sending has to come before close, which empties the input.
    const std::string sLine = m_sInput;
    sendLine(sLine);
    close();
    return;
  }
  case ScanCode::Escape:
    close();
    return;
  case ScanCode::Up:
    if (iSize == 0) return;
    // Index 0 is the newest line and -1 stands for the empty input. With three lines, repeated Up
    // gives 0, 1, 2, then -1 with an empty line, then 0 again.
    if (++m_iHistoryIndex >= iSize) {
      m_iHistoryIndex = -1;
      m_sInput.clear();
    } else {
      m_sInput = m_deqHistory[size_t(m_iHistoryIndex)];
    }
    return;
  case ScanCode::Down:
    if (iSize == 0) return;
    // The same ring walked the other way: from the empty input Down goes to the oldest line, so
    // three lines give 2, 1, 0 and then -1.
    m_iHistoryIndex = m_iHistoryIndex == -1 ? iSize - 1 : m_iHistoryIndex - 1;
    if (m_iHistoryIndex >= 0 && m_iHistoryIndex < iSize) {
      m_sInput = m_deqHistory[size_t(m_iHistoryIndex)];
    } else {
      m_sInput.clear();
      m_iHistoryIndex = -1;
    }
    return;
  case ScanCode::Tab:
    completeCommand();
    return;
  default:
    return;
  }
}

void ChatGui::completeCommand() {
  const std::string sText = plainText(m_sInput);
  if (sText.empty() || sText[0] != '/' || g_rigworkChatCommandManager == nullptr) return;
  static const std::string kHelp = "/help ";
  const bool bHelp = sText.rfind(kHelp, 0) == 0;
  // Command names carry their slash, so the part after "/help " gets one for the comparison:
  // "/help ti" looks for "/ti", and a single match "/time" makes the line "/help time ".
  const std::string sPrefix = bHelp ? "/" + sText.substr(kHelp.size()) : sText;
  std::vector<std::string> vecMatches;
  for (const std::string& sName : g_rigworkChatCommandManager->getVisibleCommandNames())
    if (sName.rfind(sPrefix, 0) == 0) vecMatches.push_back(sName);
  if (vecMatches.empty()) return;
  if (vecMatches.size() == 1) {
    const std::string sBare = vecMatches[0].substr(1);
    if (bHelp) {
      m_sInput = kHelp + sBare + " ";
    } else {
      // The help is queued in m_deqPending like the list below, so it reaches the log with the
      // next tick.
      m_deqPending.push_back(ChatMessage{0, "", g_rigworkChatCommandManager->getCommandHelp(sBare)});
      m_sInput = vecMatches[0] + " ";
    }
    return;
  }
  std::string sList = "#ffffffMatching commands:\n#cccccc";
  for (size_t i = 0; i < vecMatches.size(); ++i) {
    if (i > 0) sList += "\n";
    sList += bHelp ? vecMatches[i].substr(1) : vecMatches[i];
  }
  m_deqPending.push_back(ChatMessage{0, "", sList});
  // The matches are sorted: their common start is that of the first and the last.
  const std::string& sFirst = vecMatches.front();
  const std::string& sLast = vecMatches.back();
  size_t uCommon = 0;
  while (uCommon < sFirst.size() && uCommon < sLast.size() && sFirst[uCommon] == sLast[uCommon])
    ++uCommon;
  // The line changes only when the common start is longer than what was typed. "/t" with "/team"
  // and "/teleport" grows to "/te"; after "/help " the slash is dropped again, which gives "/help
  // te".
  if (uCommon > sPrefix.size())
    m_sInput = bHelp ? kHelp + sFirst.substr(1, uCommon - 1) : sFirst.substr(0, uCommon);
}

void ChatGui::sendLine(const std::string& sLine) {
  if (sLine.empty()) return;
  // Only the newest entry is compared: a line sent twice in a row is kept once, while older
  // repeats stay.
  if (m_deqHistory.empty() || m_deqHistory.front() != sLine) {
    m_deqHistory.push_front(sLine);
    if (m_deqHistory.size() > kMaxHistory) m_deqHistory.pop_back();
  }
  // The next Up starts from the newest line again.
  m_iHistoryIndex = -1;
  // Commands are recognised and run without their colours, so "#ff0000/time" counts as "/time".
  const std::string sPlain = plainText(sLine);
  if (!sPlain.empty() && sPlain[0] == '/') {
    // A time of 0 keeps the line free of a timestamp, since rebuildLog stamps only times above 0.
    m_deqMessages.push_back(ChatMessage{0, "", sPlain});
    std::string sReply;
    if (g_rigworkChatCommandManager != nullptr) g_rigworkChatCommandManager->execute(sPlain, sReply);
    if (!sReply.empty()) m_deqMessages.push_back(ChatMessage{0, "", sReply});
    // These lines went in without addMessage, so its limit is applied here, in a loop because a
    // command and its reply can make two too many.
    while (m_deqMessages.size() > kMaxMessages)
      m_deqMessages.pop_front();
    // Rebuilding reads the timestamp setting afresh for the whole log, so "/time" shows its effect
    // at once on old lines too.
    rebuildLog();
    return;
  }
  ChatMessage message;
  message.m_time = int64_t(std::time(nullptr));
  message.m_sSender = "#ff8000" + m_sLocalName;
  // The limit counts UTF-16 units, not bytes: 256 four-byte characters already reach 512, while a
  // line of 511 units is taken as it is.
  if (utf16Length(sLine) >= 512)
    truncateToCodePoints(sLine, message.m_sText);
  else
    message.m_sText = sLine;
  // A colour code the input line escaped ("##" and six digits) becomes a real one.
  static const std::regex kEscaped("##([A-Fa-f0-9]{6})");
  // One match is replaced per round because a replacement can form a new one: "###ff0000" becomes
  // "##ff0000" and then "#ff0000". Each round removes one hash, so the loop ends.
  while (std::regex_search(message.m_sText, kEscaped))
    message.m_sText =
        std::regex_replace(message.m_sText, kEscaped, "#$1", std::regex_constants::format_first_only);
  // The line is in the history by now, so it can be recalled even when there is no data manager to
  // send it.
  if (g_rigworkGenericDataManager == nullptr) return;
  BitStream stream;
  message.write(stream);
  g_rigworkGenericDataManager->sendToServer(BlobDataKey(ChatMessage::s_channelUuid, 0), ChatMessage::kWorldId,
                                            stream.GetData(), stream.GetNumberOfBytesUsed());
}

void ChatGui::addLocalMessage(const std::string& sText) {
  m_deqPending.push_back(ChatMessage{int64_t(std::time(nullptr)), "", sText});
}

void ChatGui::addServerMessage(const std::string& sSender, const std::string& sText) {
  m_deqPending.push_back(ChatMessage{int64_t(std::time(nullptr)), sSender, sText});
}

void ChatGui::addMessage(const ChatMessage& message) {
  // Dropping the oldest line before adding keeps the log within kMaxMessages.
  if (m_deqMessages.size() >= kMaxMessages) m_deqMessages.pop_front();
  m_deqMessages.push_back(message);
}

void ChatGui::tick(float fDt) {
  fade(fDt);
  bool bAdded = false;
  if (g_rigworkGenericDataManager != nullptr)
    BlobData::forEachReceived(*g_rigworkGenericDataManager, ChatMessage::s_channelUuid, BlobDataKey::AnyWorld,
                              [&](const BlobDataKey&, uint16_t, const uint8_t* pData, uint32_t uSize) {
                                // An empty record adds no line and does not restart the display
                                // time.
                                if (pData == nullptr || uSize == 0) return;
                                BitStream stream(pData, uSize, false);
                                ChatMessage message;
                                message.read(stream);
                                addMessage(message);
                                bAdded = true;
                              });
  while (!m_deqPending.empty()) {
    addMessage(m_deqPending.front());
    m_deqPending.pop_front();
    bAdded = true;
  }
  // The log is rebuilt once per tick, however many lines came in. fade has already run, so the
  // restarted time reaches the log's alpha on the next tick.
  if (bAdded) {
    rebuildLog();
    m_fDisplayTimeLeft = kDisplayTime;
  }
  // Needed even when nothing was added, since fade changes the alphas from tick to tick.
  showOnWidgets();
}

// Builds both log texts from scratch out of m_deqMessages, line by line in step: m_sLogText keeps
// the messages raw, m_sShownLogText is what the log box gets.
void ChatGui::rebuildLog() {
  m_sLogText.clear();
  m_sShownLogText.clear();
  const GuiSystemManager* pGui = g_rigworkGuiSystemManager;
  for (const ChatMessage& message : m_deqMessages) {
    std::string sLine;
    bool bStamped = false;
    if (m_bShowTimestamps && message.m_time > 0) {
      const std::time_t time = std::time_t(message.m_time);
      std::tm local{};
      localtime_r(&time, &local);
      // The time takes 8 characters and a terminator, which fits.
      char szTime[16];
      std::strftime(szTime, sizeof(szTime), "%H:%M:%S", &local);
      sLine += "#ffffff";
      sLine += szTime;
      sLine += ' ';
      bStamped = true;
    }
    // A stamped line from "#ff8000ME" saying "hi" reads "#ffffff12:30:05 #ff8000ME#ffffff: hi". A
    // line with neither sender nor stamp gets the white code itself, or it would go on in the last
    // colour of the line above.
    if (!message.m_sSender.empty())
      sLine += message.m_sSender + "#ffffff: ";
    else if (!bStamped)
      sLine += "#ffffff";
    if (!m_sLogText.empty()) {
      m_sLogText += '\n';
      m_sShownLogText += '\n';
    }
    m_sLogText += sLine + message.m_sText;
    // A player's line is another machine's text: a tag in it stays the text it is. Only the
    // lines without a sender are the game's own.
    if (!message.m_sSender.empty())
      m_sShownLogText += shownAsText(sLine + message.m_sText);
    else if (pGui == nullptr)
      m_sShownLogText += sLine + message.m_sText;
    else
      m_sShownLogText += pGui->localise(sLine + message.m_sText);
  }
  if (m_pReceivedMessages != nullptr) {
    m_pReceivedMessages->setCaption(MyGUI::UString(m_sShownLogText));
    // The newest lines in view, from the start of the line.
    m_pReceivedMessages->setTextCursor(m_pReceivedMessages->getTextLength());
    // This has to follow the cursor's move, which can scroll the box sideways when the last line
    // is long.
    m_pReceivedMessages->setHScrollPosition(0);
  }
}
