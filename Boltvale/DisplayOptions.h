#pragma once
// The display options: windowed or full screen, the display mode and its pending changes. Applied
// through the game window. Main thread only.
#include <cstdint>
#include <vector>

class GameWindow;

class DisplayOptions {
public:
  struct Mode {
    uint32_t uWidth = 1280;
    uint32_t uHeight = 720;
  };

  DisplayOptions() = default;
  // 0 on success, else a start-up error code (21: no usable mode).
  int init(GameWindow* pWindow);
  // Applies "DisplayMode" (0 windowed, 1 full screen) and clears the pending change.
  void applySettings();
  void restoreFullscreen();
  void minimizeFullscreen();

  int32_t m_iSelectedMode = -1;
  std::vector<Mode> m_vecModes;
  bool m_bPendingFullscreenRestore = false;
  bool m_bInFullscreen = false;
  bool m_bPendingChange = false;

private:
  GameWindow* m_pWindow = nullptr;
};
