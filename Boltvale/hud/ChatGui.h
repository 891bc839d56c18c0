#pragma once
// The in-game chat: the log of the last chat lines, which shows for a while after each new one,
// and the input line the player opens to type. A typed line goes to the host as a chat record
// (the host's chat service sends it on to every player, the sender included: a line shows when it
// comes back) or, when it starts with "/", runs as a local chat command whose reply shows here.
// The window's widgets come from "Chat.layout": the log and the input line are edit boxes (the log
// read-only) over their backgrounds; while closed the log shows at full alpha until a second before
// its display time runs out and then fades, the backgrounds fade out and the mouse passes through;
// opened, all of them fade in and the input line has the key focus: the GUI edits the typed text,
// and the line's Enter, Escape, Up, Down and Tab come here. Without a GUI (tests, a headless game)
// only the state is kept and the typed characters reach the line through onKeyEvent. Main thread
// only.
#include "core/input/KeyCodes.h"
#include "gameplay/ChatMessage.h"
#include "gui/GuiBase.h"

#include <MyGUI_KeyCode.h>
#include <MyGUI_Types.h>

namespace MyGUI {
class EditBox;
class Widget;
} // namespace MyGUI

#include <cstdint>
#include <deque>
#include <string>

class ChatGui : public GuiBase {
public:
  static constexpr float kDisplayTime = 10.0f;
  static constexpr size_t kMaxMessages = 50;
  static constexpr size_t kMaxHistory = 100;
  static constexpr float kFadeOutTime = 0.25f;
  static constexpr float kFadeInTime = 0.15f;

  // Takes the local player's name and registers "/time" (which replaces any earlier "/time").
  ChatGui();

  // The widgets of the layout, at the bottom-left corner of the view; their layout alphas are the
  // backgrounds' full alphas. Nothing without a GUI.
  void initialize() override;
  void shutdown() override;
  // Opening restarts the display time; closing empties the input line.
  bool open() override;
  bool close() override;
  bool isOpen() const { return m_bOpen; }
  bool isActive() const override { return m_bOpen; }
  // While open: the line's own keys (below) and typed characters go to the input line; the keys
  // of the Chat and Cancel actions close the chat. Every key is taken.
  bool onKeyEvent(const InputEvent& event) override;
  // The mouse is the chat's while it is open.
  bool onMouseButtonPressed(const InputEvent&) override { return m_bOpen; }
  bool onMouseButtonReleased(const InputEvent&) override { return m_bOpen; }
  bool onMouseWheel(const InputEvent&) override { return m_bOpen; }
  bool onMouseMove(const InputEvent&) override { return m_bOpen; }

  // Keys of the input line, by the GUI's scan codes (ScanCode): Enter sends the input line and
  // closes the chat, Escape closes it, Up and Down walk the history of sent lines (newest first;
  // past either end the line empties), Tab completes a command name.
  void onInputKey(int32_t iKey);
  // A line starting with "/" (or "/help " and a name) is completed from the visible commands: one
  // match takes its name and a blank (outside "/help " its help shows too); several show as a
  // list and the line grows to their longest common start; none changes nothing.
  void completeCommand();
  const std::string& getInputText() const { return m_sInput; }
  void setInputText(const std::string& sText) { m_sInput = sText; }

  // A line the player typed (see the head); an empty line does nothing.
  void sendLine(const std::string& sLine);
  // A line of this machine's own (a script's, a command's reply), shown from the next tick on.
  void addLocalMessage(const std::string& sText);
  // A line the host sent this player under a sender's name (a player's or "SYSTEM"; empty for the
  // game's own), stamped with the time it came and shown from the next tick on.
  void addServerMessage(const std::string& sSender, const std::string& sText);
  void addMessage(const ChatMessage& message);
  // The received chat records, then the local lines, into the log; the display time restarts when
  // anything came.
  void tick(float fDt) override;
  void rebuildLog();

  bool isShowingTimestamps() const { return m_bShowTimestamps; }
  void toggleTimestamps() { m_bShowTimestamps = !m_bShowTimestamps; }
  const std::string& getLocalName() const { return m_sLocalName; }
  void setLocalName(const std::string& sName) { m_sLocalName = sName; }
  const std::deque<ChatMessage>& getMessages() const { return m_deqMessages; }
  // The player's own lines, newest first.
  const std::deque<std::string>& getHistory() const { return m_deqHistory; }
  const std::string& getLogText() const { return m_sLogText; }
  // The log as the window shows it: the game's own lines (notices, command replies, script
  // messages) localised, a player's line exactly as it came, so its text names no tags.
  const std::string& getShownLogText() const { return m_sShownLogText; }
  float getDisplayTimeLeft() const { return m_fDisplayTimeLeft; }
  // What the fading has reached (the widgets show these when they exist).
  float getLogAlpha() const { return m_fLogAlpha; }
  float getBackgroundAlpha() const { return m_fBackgroundAlpha; }
  float getInputBackgroundAlpha() const { return m_fInputBackgroundAlpha; }
  float getFullBackgroundAlpha() const { return m_fFullBackgroundAlpha; }
  float getFullInputBackgroundAlpha() const { return m_fFullInputBackgroundAlpha; }
  bool hasWidgets() const { return m_pRoot != nullptr; }
  MyGUI::EditBox* getMessageBox() const { return m_pMessage; }
  MyGUI::EditBox* getLogBox() const { return m_pReceivedMessages; }

private:
  // The fading of one tick; the widgets take the alphas, the texts and the mouse.
  void fade(float fDt);
  void showOnWidgets();
  void setMouseEnabled(bool bEnabled);
  // The input line's and the log's own events.
  void onMessageKey(MyGUI::Widget* pSender, MyGUI::KeyCode key, MyGUI::Char c);
  void onMessageChanged(MyGUI::EditBox* pSender);
  void onLogKey(MyGUI::Widget* pSender, MyGUI::KeyCode key, MyGUI::Char c);
  void onLogFocus(MyGUI::Widget* pSender, MyGUI::Widget* pOld);

  MyGUI::Widget* m_pRoot = nullptr;
  MyGUI::Widget* m_pMainPanel = nullptr;
  MyGUI::Widget* m_pInputBackground = nullptr;
  MyGUI::Widget* m_pBackground = nullptr;
  MyGUI::EditBox* m_pMessage = nullptr;
  MyGUI::EditBox* m_pReceivedMessages = nullptr;
  float m_fFullInputBackgroundAlpha = 1.0f;
  float m_fFullBackgroundAlpha = 1.0f;
  float m_fInputBackgroundAlpha = 0.0f;
  float m_fBackgroundAlpha = 0.0f;
  float m_fLogAlpha = 0.0f;
  std::string m_sLocalName = "ME";
  bool m_bOpen = false;
  bool m_bShowTimestamps = false;
  float m_fDisplayTimeLeft = 0.0f;
  std::deque<ChatMessage> m_deqMessages;
  std::deque<ChatMessage> m_deqPending;
  std::deque<std::string> m_deqHistory;
  int32_t m_iHistoryIndex = -1;
  std::string m_sLogText;
  std::string m_sShownLogText;
  std::string m_sInput; // the input line, with colour markup
};
