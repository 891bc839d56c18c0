#pragma once
// The in-game GUI manager of a game: so far it owns the chat window's display options and knows
// the exclusive window (one that holds the player's whole attention, such as an inventory) while
// one is open; the windows themselves come with the in-game HUD.
#include "gui/GuiBase.h"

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

  GuiBase* getExclusiveGui() const { return m_pExclusiveGui; }
  void setExclusiveGui(GuiBase* pGui) { m_pExclusiveGui = pGui; }
  // An exclusive window is open and takes the mouse (it answers a mouse move).
  bool isMouseTakenByExclusiveGui() const;

private:
  ChatGui m_chatGui;
  GuiBase* m_pExclusiveGui = nullptr;
};

extern InGameGuiManager* g_rigworkInGameGuiManager;
