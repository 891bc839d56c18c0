#pragma once
// The in-game GUI manager of a game: so far it owns the chat window's display options.
class ChatGui {
public:
  bool isShowingTimestamps() const { return m_bShowTimestamps; }
  void toggleTimestamps() { m_bShowTimestamps = !m_bShowTimestamps; }

private:
  bool m_bShowTimestamps = false;
};

class InGameGuiManager {
public:
  InGameGuiManager();
  ~InGameGuiManager();
  InGameGuiManager(const InGameGuiManager&) = delete;
  InGameGuiManager& operator=(const InGameGuiManager&) = delete;

  ChatGui& getChatGui() { return m_chatGui; }

private:
  ChatGui m_chatGui;
};

extern InGameGuiManager* g_rigworkInGameGuiManager;
