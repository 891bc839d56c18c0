#pragma once
// The in-app drawing of the platform's friends overlay ("Friends"), over whatever the game shows:
// this player's invitation while it hosts, with a Copy button (the desktop's clipboard), and a box
// to accept a friend's invitation with a Join button. Shift+Tab opens and closes it in any state,
// Escape or its close button closes it. Registered with the platform at start-up.
//
// Main thread only; the widgets exist while it is shown.
#include "platform/steam/SteamOverlay.h"

#include <string>

struct InputEvent;
#include <MyGUI_KeyCode.h>
#include <MyGUI_Types.h>

namespace MyGUI {
class Button;
class EditBox;
class TextBox;
class Widget;
} // namespace MyGUI

class FriendsOverlayGui : public SteamOverlayView {
public:
  FriendsOverlayGui() = default;
  ~FriendsOverlayGui() override;
  FriendsOverlayGui(const FriendsOverlayGui&) = delete;
  FriendsOverlayGui& operator=(const FriendsOverlayGui&) = delete;

  bool show(const std::string& sDialog) override;
  void hide() override;
  bool isShown() const override { return m_pPanel != nullptr; }

  // A key the GUI did not take: Shift+Tab toggles the overlay, Escape closes it; true when taken
  // (the game does not act on it as well).
  bool onKeyPressed(const InputEvent& event);
  // Once a frame after input: the invitation follows the host's state.
  void update();

  // What the overlay shows: the invitation line (or why there is none) and the last message.
  std::string getInvitationShown() const;
  std::string getMessageShown() const;
  MyGUI::Widget* getPanel() const { return m_pPanel; }
  MyGUI::EditBox* getAcceptBox() const { return m_pAcceptBox; }
  MyGUI::Button* getCopyButton() const { return m_pCopy; }
  MyGUI::Button* getJoinButton() const { return m_pJoin; }
  MyGUI::Button* getCloseButton() const { return m_pClose; }

  // Accepts the text as a friend's invitation (the Join button); a refused one is shown why.
  bool join(const std::string& sText);

private:
  void build();
  void refreshInvitation();
  void onClick(MyGUI::Widget* pSender);
  void onAccept(MyGUI::EditBox* pSender);
  void onBoxKey(MyGUI::Widget* pSender, MyGUI::KeyCode eKey, MyGUI::Char uChar);
  void focusAcceptBox();

  MyGUI::Widget* m_pPanel = nullptr;
  MyGUI::EditBox* m_pInvitation = nullptr;
  MyGUI::EditBox* m_pAcceptBox = nullptr;
  MyGUI::TextBox* m_pMessage = nullptr;
  MyGUI::Button* m_pCopy = nullptr;
  MyGUI::Button* m_pJoin = nullptr;
  MyGUI::Button* m_pClose = nullptr;
  std::string m_sInvitation;
  bool m_bHidePending = false;
};
