/*
 * Builds the overlay's widgets in code when it is asked for, keeps the invitation line in step
 * with the platform and passes pasted invitations on to it. show() creates the panel and hide()
 * destroys it, so a non-null m_pPanel is the shown state and the other widget pointers hold only
 * as long as it does. A click or key inside the widgets that should close the overlay just raises
 * m_bHidePending, and the next update() does the hiding. Keys the GUI did not take arrive through
 * onKeyPressed(), which can hide at once.
 */
#include "Boltvale/hud/FriendsOverlayGui.h"

#include "core/Log.h"
#include "core/input/InputEvent.h"
#include "core/input/KeyCodes.h"
#include "gui/GuiSystemManager.h"
#include "platform/steam/SteamApi.h"

#include <MyGUI.h>
#include <SDL2/SDL.h>

namespace {

constexpr int kWidth = 1160, kHeight = 330;
constexpr const char* kNoInvitation = "Host a game (Play in the menu) to invite a friend.";

// getOnlyText drops MyGUI's colour tags, so a copied "#FF0000Hello" reaches the desktop as
// "Hello".
void onClipboardChanged(const std::string& sType, const std::string& sData) {
  if (sType == "Text")
    SDL_SetClipboardText(MyGUI::TextIterator::getOnlyText(MyGUI::UString(sData)).asUTF8_c_str());
}

void onClipboardRequested(const std::string& sType, std::string& sData) {
  if (sType != "Text" || !SDL_HasClipboardText()) return;
  // SDL hands over a buffer the caller owns, hence the SDL_free after the copy. With no text on
  // the desktop's clipboard sData stays as it came in.
  if (char* szText = SDL_GetClipboardText()) {
    sData = szText;
    SDL_free(szText);
  }
}

// MyGUI's edit boxes copy and paste through the desktop's clipboard.
void useDesktopClipboard() {
  if (MyGUI::ClipboardManager::getInstancePtr() == nullptr) return;
  MyGUI::ClipboardManager& clipboard = MyGUI::ClipboardManager::getInstance();
  // Once per GUI, however often the overlay is built.
  clipboard.eventClipboardChanged -= MyGUI::newDelegate(&onClipboardChanged);
  clipboard.eventClipboardRequested -= MyGUI::newDelegate(&onClipboardRequested);
  // Removing a delegate that is not registered does nothing, so the first build passes through the
  // removals unharmed. Both handlers are free functions without a pointer to the overlay, so they
  // may stay registered after it is destroyed.
  clipboard.eventClipboardChanged += MyGUI::newDelegate(&onClipboardChanged);
  clipboard.eventClipboardRequested += MyGUI::newDelegate(&onClipboardRequested);
}

} // namespace

FriendsOverlayGui::~FriendsOverlayGui() {
  // Only its own registration is withdrawn: a different view set in the meantime stays.
  if (g_rigworkSteamApi != nullptr && g_rigworkSteamApi->getOverlayView() == this)
    g_rigworkSteamApi->setOverlayView(nullptr);
  hide();
}

// False means the request was not handled: another dialog, or no GUI to draw in. Calling it while
// shown builds nothing new, it only refreshes the line and gives the accept box the focus again.
bool FriendsOverlayGui::show(const std::string& sDialog) {
  if (sDialog != "Friends") return false;
  if (MyGUI::Gui::getInstancePtr() == nullptr) return false;
  if (m_pPanel == nullptr) build();
  refreshInvitation();
  focusAcceptBox();
  return true;
}

void FriendsOverlayGui::hide() {
  if (m_pPanel == nullptr) return;
  // Destroying the panel destroys its children too, so every pointer into it is reset below. If
  // the GUI is already gone there is nothing to destroy and the pointers are just forgotten.
  if (MyGUI::Gui::getInstancePtr() != nullptr) MyGUI::Gui::getInstance().destroyWidget(m_pPanel);
  m_pPanel = nullptr;
  m_pInvitation = m_pAcceptBox = nullptr;
  m_pMessage = nullptr;
  m_pCopy = m_pJoin = m_pClose = nullptr;
  m_sInvitation.clear();
  // A close request left standing would shut the next opened overlay at its first update.
  m_bHidePending = false;
}

void FriendsOverlayGui::build() {
  useDesktopClipboard();
  const MyGUI::IntSize view = MyGUI::RenderManager::getInstance().getViewSize();
  // Centred in the view: at 1920 x 1080 the left edge is (1920 - 1160) / 2 = 380 and the top (1080
  // - 330) / 2 = 375.
  m_pPanel = MyGUI::Gui::getInstance().createWidget<MyGUI::Widget>(
      "WhiteSkin", MyGUI::IntCoord((view.width - kWidth) / 2, (view.height - kHeight) / 2, kWidth, kHeight),
      MyGUI::Align::Center, "Info", "FriendsOverlay");
  // Dark and opaque over whatever the game shows, so that its light texts read.
  m_pPanel->setColour(MyGUI::Colour(0.08f, 0.1f, 0.14f));
  auto text = [&](const MyGUI::IntCoord& coord, const std::string& sCaption) {
    MyGUI::TextBox* pText = m_pPanel->createWidget<MyGUI::TextBox>("TextBox", coord, MyGUI::Align::Default);
    pText->setCaption(sCaption);
    pText->setTextColour(MyGUI::Colour::White);
    return pText;
  };
  // Every button reports to the one onClick, which tells them apart by comparing the sender with
  // the stored pointers.
  auto button = [&](const MyGUI::IntCoord& coord, const std::string& sName, const std::string& sCaption) {
    auto* pButton = m_pPanel->createWidget<MyGUI::Button>("FlatButton", coord, MyGUI::Align::Default, sName);
    pButton->setCaption(sCaption);
    pButton->eventMouseButtonClick += MyGUI::newDelegate(this, &FriendsOverlayGui::onClick);
    return pButton;
  };
  text(MyGUI::IntCoord(20, 14, kWidth - 120, 32), "Friends");
  m_pClose = button(MyGUI::IntCoord(kWidth - 72, 14, 52, 32), "FriendsOverlayClose", "X");
  text(MyGUI::IntCoord(20, 56, kWidth - 40, 28), "Your invitation: send this line to a friend");
  m_pInvitation = m_pPanel->createWidget<MyGUI::EditBox>("Field", MyGUI::IntCoord(20, 88, kWidth - 180, 36),
                                                         MyGUI::Align::Default, "FriendsOverlayInvitation");
  m_pInvitation->setEditReadOnly(true);
  m_pCopy = button(MyGUI::IntCoord(kWidth - 150, 88, 130, 36), "FriendsOverlayCopy", "Copy");
  text(MyGUI::IntCoord(20, 146, kWidth - 40, 28), "Accept an invitation: paste a friend's line here");
  m_pAcceptBox = m_pPanel->createWidget<MyGUI::EditBox>("Field", MyGUI::IntCoord(20, 178, kWidth - 180, 36),
                                                        MyGUI::Align::Default, "FriendsOverlayAccept");
  m_pAcceptBox->setMaxTextLength(1024);
  m_pAcceptBox->eventKeyButtonPressed += MyGUI::newDelegate(this, &FriendsOverlayGui::onBoxKey);
  // Enter in the box takes the same path as the Join button, through onAccept to onClick.
  m_pAcceptBox->eventEditSelectAccept += MyGUI::newDelegate(this, &FriendsOverlayGui::onAccept);
  m_pJoin = button(MyGUI::IntCoord(kWidth - 150, 178, 130, 36), "FriendsOverlayJoin", "Join");
  m_pMessage = m_pPanel->createWidget<MyGUI::TextBox>("TextBox", MyGUI::IntCoord(20, 236, kWidth - 40, 72),
                                                      MyGUI::Align::Default, "FriendsOverlayMessage");
  m_pMessage->setTextColour(MyGUI::Colour(1.0f, 0.8f, 0.3f));
}

void FriendsOverlayGui::refreshInvitation() {
  if (m_pInvitation == nullptr) return;
  const std::string sText =
      g_rigworkSteamApi != nullptr ? g_rigworkSteamApi->getInvitationText() : std::string();
  // The text alone does not decide: in a new box without an invitation both strings are empty, yet
  // the hint still has to be written. Once the box has text, an unchanged invitation leaves it
  // untouched from frame to frame.
  if (sText == m_sInvitation && !m_pInvitation->getOnlyText().empty()) return;
  m_sInvitation = sText;
  m_pInvitation->setOnlyText(sText.empty() ? std::string(kNoInvitation) : sText);
  // m_sInvitation holds the real invitation and never the hint, so the hint cannot be copied by
  // the button.
  m_pCopy->setEnabled(!sText.empty());
}

void FriendsOverlayGui::focusAcceptBox() {
  if (m_pAcceptBox != nullptr && MyGUI::InputManager::getInstancePtr() != nullptr)
    MyGUI::InputManager::getInstance().setKeyFocusWidget(m_pAcceptBox);
}

bool FriendsOverlayGui::onKeyPressed(const InputEvent& event) {
  const bool bShift = (event.key.iModifiers & InputModifier::Shift) != 0;
  // Shift+Tab counts as taken even when no platform API is there to open anything. Opening goes
  // through the platform, not straight to show().
  if (event.key.iVirtualKey == VirtualKey::Tab && bShift) {
    if (isShown())
      hide();
    else if (g_rigworkSteamApi != nullptr)
      g_rigworkSteamApi->activateGameOverlay("Friends");
    return true;
  }
  // While the overlay is hidden Escape is left to the game.
  if (event.key.iVirtualKey == VirtualKey::Escape && isShown()) {
    hide();
    return true;
  }
  return false;
}

void FriendsOverlayGui::onBoxKey(MyGUI::Widget*, MyGUI::KeyCode eKey, MyGUI::Char) {
  // The accept box has the keys while it has the focus: the overlay's own keys are taken here.
  const bool bShift = MyGUI::InputManager::getInstance().isShiftPressed();
  if (eKey == MyGUI::KeyCode::Escape || (eKey == MyGUI::KeyCode::Tab && bShift)) m_bHidePending = true;
}

void FriendsOverlayGui::update() {
  if (!isShown()) return;
  // Runs outside the widgets' own events, so the panel can be destroyed here. The return skips a
  // refresh of widgets that no longer exist.
  if (m_bHidePending) {
    hide();
    return;
  }
  refreshInvitation();
}

std::string FriendsOverlayGui::getInvitationShown() const {
  return m_pInvitation != nullptr ? m_pInvitation->getOnlyText().asUTF8() : std::string();
}

std::string FriendsOverlayGui::getMessageShown() const {
  return m_pMessage != nullptr ? m_pMessage->getCaption().asUTF8() : std::string();
}

bool FriendsOverlayGui::join(const std::string& sText) {
  std::string sError;
  // A non-empty sError also keeps the next condition from calling through the null pointer.
  if (g_rigworkSteamApi == nullptr) sError = "the platform services are not running";
  if (sError.empty() && g_rigworkSteamApi->acceptInvitation(sText, sError)) {
    return true;
  }
  // The method is public and may be called while the overlay is hidden, when there is no message
  // line.
  if (m_pMessage != nullptr) m_pMessage->setCaption("This invitation cannot be used: " + sError);
  return false;
}

void FriendsOverlayGui::onAccept(MyGUI::EditBox* pSender) { onClick(pSender); }

void FriendsOverlayGui::onClick(MyGUI::Widget* pSender) {
  // The widgets go at the next update, not inside their own click.
  if (pSender == m_pClose) {
    m_bHidePending = true;
    return;
  }
  if (pSender == m_pCopy) {
    if (!m_sInvitation.empty()) {
      SDL_SetClipboardText(m_sInvitation.c_str());
      m_pMessage->setCaption("The invitation is copied.");
    }
  } else if (pSender == m_pJoin || pSender == m_pAcceptBox) {
    // join() leaves the overlay open; the hiding after a success is requested here.
    if (join(m_pAcceptBox->getOnlyText().asUTF8())) {
      m_bHidePending = true;
      return;
    }
  }
  // Reached after Copy and after a refused Join: the click took the key focus to the button, and
  // the player can go on typing or pasting.
  focusAcceptBox();
}
