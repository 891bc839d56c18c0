#pragma once
// The game window's relation to the display: the display modes the game offers, and the stored
// "DisplayMode", "Width" and "Height" turned into a window style (captioned window, borderless
// window or exclusive full screen), its place and size, and the renderer's size; full screen is
// left when the window loses the focus and taken again when it returns. Applied through the game
// window. One instance (g_rigworkDisplayOptions); main thread only.
#include "Boltvale/game/GameWindow.h"

#include <cstdint>
#include <string>
#include <vector>

enum class DisplayMode : int32_t { Fullscreen = 1, Windowed = 2, BorderlessWindow = 3 };
enum class EVehicleCameraMode : int32_t { Free = 1, Follow = 2, StrictFollow = 3 };

class DisplayOptions {
public:
  DisplayOptions();
  ~DisplayOptions();
  DisplayOptions(const DisplayOptions&) = delete;
  DisplayOptions& operator=(const DisplayOptions&) = delete;

  // Builds the mode list; 0 on success. Throws RigworkException when the display offers no usable
  // mode.
  int init(GameWindow* pWindow);
  size_t getResolutionCount() const { return m_vecResolutions.size(); }
  // "1920x1080"; empty (asserted) for an index outside the list.
  std::string getResolution(int32_t iIndex) const;
  // The same, with " [#{MENU_OPTION_DEFAULT}]" after the desktop's resolution.
  std::string getResolutionName(int32_t iIndex) const;
  void setResolution(int32_t iIndex);
  int32_t findResolutionIndex(int32_t iWidth, int32_t iHeight, int32_t iRefreshRate) const;
  // The desktop resolution (else the smallest offered) as a borderless window, stored.
  void selectDefaultMode();
  void applySettings(bool bTryFullscreen = false);
  void minimizeFullscreen();
  void restoreFullscreen();
  const std::vector<GameDisplayMode>& getResolutions() const { return m_vecResolutions; }
  // Which modes the list keeps of what the display offers, in the list's order (largest first).
  static std::vector<GameDisplayMode> selectModes(const std::vector<GameDisplayMode>& vecOffered,
                                                  std::vector<GameDisplayMode>& vecRejected);

  GameWindow* m_pWindow = nullptr;
  std::vector<GameDisplayMode> m_vecResolutions;
  int32_t m_iCurrentResolution = -1;
  bool m_bInFullscreen = false;
  bool m_bFullscreenRestorePending = false;
  bool m_bFullscreenApplyPending = false;
  int32_t m_iDesktopWidth = 0;
  int32_t m_iDesktopHeight = 0;
  int32_t m_iDesktopRefreshRate = 0;
};

extern DisplayOptions* g_rigworkDisplayOptions;

// The stored display mode, BorderlessWindow when missing.
DisplayMode getDisplayMode();
void setDisplayMode(DisplayMode eMode);
std::string getDisplayModeName(DisplayMode eMode);
std::string getVehicleCameraModeName(EVehicleCameraMode eMode);
std::string getCurrentVehicleCameraModeName();
EVehicleCameraMode cycleVehicleCameraMode();
