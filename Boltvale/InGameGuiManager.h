#pragma once
// The in-game GUI manager of a game: its HUD and chat window (made with the manager, taken down by
// shutdown in the game instance's cleanup), the exclusive window (one that holds the player's whole
// attention, such as an inventory) while one is open, and the windows' per-frame steps in the game
// instance's order: update (the frame update, while the world tasks run), tick (the update, once
// a frame) and postTick (after the frame's tasks, when the HUD takes over what the logic task
// wrote). Main thread only.
#include "Boltvale/ChatGui.h"
#include "Boltvale/HudGui2.h"
#include "gui/GuiBase.h"

#include <cstdint>

class InGameGuiManager {
public:
  InGameGuiManager();
  ~InGameGuiManager();
  InGameGuiManager(const InGameGuiManager&) = delete;
  InGameGuiManager& operator=(const InGameGuiManager&) = delete;

  ChatGui& getChatGui() { return m_chatGui; }
  HudGui2& getHud() { return m_hud; }

  GuiBase* getExclusiveGui() const { return m_pExclusiveGui; }
  // Opens a window as the exclusive one: refused while another is open, and while the player
  // hides the interface unless the window opens anyway (which shows the interface again); true
  // when it opened.
  bool openGui(GuiBase* pGui);
  // The GUI key actions: HideGui hides or shows the interface; Chat opens the chat (Cancel's pause
  // menu and the handbook do not exist yet). True when the action was taken.
  bool handleAction(int iAction);
  bool isHiddenByPlayer() const { return m_bHiddenByPlayer; }
  void setExclusiveGui(GuiBase* pGui) { m_pExclusiveGui = pGui; }
  // An exclusive window is open and takes the mouse (it answers a mouse move).
  bool isMouseTakenByExclusiveGui() const;
  // The lift window, asked for by the local player using its own lift. The least of it so far: the
  // lift it was opened for (-1 while closed); it has no widgets yet and nothing closes it but
  // closeLiftGui and shutdown.
  void openLiftGui(uint32_t uLiftId) { m_iLiftGuiId = int64_t(uLiftId); }
  void closeLiftGui() { m_iLiftGuiId = -1; }
  int64_t getLiftGuiId() const { return m_iLiftGuiId; }

  // The windows' widgets, once the play state's load reaches its GUI step.
  void initialize();
  void update(float fDt);
  void tick(float fDt);
  void postTick();
  // Closes what is open and forgets the exclusive window; the windows take no further steps.
  void shutdown();
  bool isShutDown() const { return m_bShutDown; }
  // Frames the windows have been ticked (for the program's checks).
  uint32_t getTickCount() const { return m_uTicks; }

private:
  HudGui2 m_hud;
  ChatGui m_chatGui;
  GuiBase* m_pExclusiveGui = nullptr;
  bool m_bHiddenByPlayer = false;
  int64_t m_iLiftGuiId = -1;
  bool m_bShutDown = false;
  uint32_t m_uTicks = 0;
};

extern InGameGuiManager* g_rigworkInGameGuiManager;
