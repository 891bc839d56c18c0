/*
 * Keeps the display state as plain flags: minimizing while in full screen records a pending
 * restore, and restoreFullscreen logs that flag before clearing it.
 */
#include "Boltvale/DisplayOptions.h"

#include "Boltvale/GameWindow.h"
#include "core/GameSettings.h"
#include "core/Log.h"

int DisplayOptions::init(GameWindow* pWindow) {
  m_pWindow = pWindow;
  // The single entry makes index 0 valid; until this runs the list is empty and m_iSelectedMode is
  // -1.
  m_vecModes = {Mode{1280, 720}};
  m_iSelectedMode = 0;
  return 0;
}

void DisplayOptions::applySettings() {
  m_bPendingChange = false;
  int32_t iDisplayMode = 0;
  if (g_rigworkGameSettings != nullptr) g_rigworkGameSettings->getInt("DisplayMode", iDisplayMode);
  // Full screen is not switched yet: the game keeps its window.
  m_bInFullscreen = false;
}

void DisplayOptions::restoreFullscreen() {
  RW_LOG(UTILS::LogFlag::Default, "DisplayOptions::restoreFullscreen pending fullscreen restore: ",
         m_bPendingFullscreenRestore ? "yes" : "no", ", in fullscreen: ", m_bInFullscreen ? "yes" : "no");
  m_bPendingFullscreenRestore = false;
}

void DisplayOptions::minimizeFullscreen() {
  if (m_bInFullscreen) m_bPendingFullscreenRestore = true;
}
