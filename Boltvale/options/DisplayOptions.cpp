/*
 * Decides which display modes the player can pick and puts the stored choice onto the window. init
 * must run first: it reads the desktop, filters the offered modes into m_vecResolutions and stores
 * a default when no size is set. Choosing a resolution or mode only writes the settings;
 * applySettings reads them back and resizes the window, using the default when the stored size is
 * not in the list. minimizeFullscreen and restoreFullscreen work as a pair through
 * m_bFullscreenRestorePending.
 */
#include "Boltvale/options/DisplayOptions.h"

#include "core/Assert.h"
#include "core/GameSettings.h"
#include "core/Log.h"
#include "core/RigworkException.h"

#include <algorithm>

DisplayOptions* g_rigworkDisplayOptions = nullptr;

namespace {
// The default is returned both without a settings object and when the key cannot be read, so
// callers need not tell the two apart.
int32_t storedInt(const char* szKey, int32_t iDefault) {
  int32_t iValue = iDefault;
  if (g_rigworkGameSettings == nullptr || !g_rigworkGameSettings->getInt(szKey, iValue)) return iDefault;
  return iValue;
}
// Tells a missing value from one that equals the default, which storedInt cannot do.
bool hasStored(const char* szKey) {
  int32_t iValue = 0;
  return g_rigworkGameSettings != nullptr && g_rigworkGameSettings->getInt(szKey, iValue);
}
void storeInt(const char* szKey, int32_t iValue) {
  if (g_rigworkGameSettings != nullptr) g_rigworkGameSettings->setInt(szKey, iValue);
}
} // namespace

DisplayOptions::DisplayOptions() {
  if (g_rigworkDisplayOptions != nullptr) RW_ASSERT_TEXT("g_rigworkDisplayOptions == nullptr");
  g_rigworkDisplayOptions = this;
}

// Clears the global only while it still points to this object, so another instance's registration
// is left alone.
DisplayOptions::~DisplayOptions() {
  if (g_rigworkDisplayOptions == this) g_rigworkDisplayOptions = nullptr;
}

// Keeps one mode per width and height, and only those of 32 bits and at least 1024 by 720. Every
// mode that is dropped or displaced goes to vecRejected, which init logs when nothing usable
// remains.
std::vector<GameDisplayMode> DisplayOptions::selectModes(const std::vector<GameDisplayMode>& vecOffered,
                                                         std::vector<GameDisplayMode>& vecRejected) {
  std::vector<GameDisplayMode> vecCandidates;
  for (const GameDisplayMode& mode : vecOffered) {
    if (mode.iBitsPerPixel != 32 || mode.iWidth < 1024 || mode.iHeight < 720) {
      vecRejected.push_back(mode);
      continue;
    }
    auto it = std::find_if(vecCandidates.begin(), vecCandidates.end(), [&](const GameDisplayMode& candidate) {
      return candidate.iWidth == mode.iWidth && candidate.iHeight == mode.iHeight;
    });
    if (it == vecCandidates.end()) {
      vecCandidates.push_back(mode);
      continue;
    }
    // The newcomer wins with fixed output 0, or with 1 against a held 2, and only if its refresh
    // rate is no lower. With 1920x1080 at 60 Hz held, the same size at 144 Hz and output 0 takes
    // its place; offered the other way round, the 60 Hz mode is rejected.
    const bool bBetterOutput = mode.iFixedOutput == 0 || (mode.iFixedOutput == 1 && it->iFixedOutput == 2);
    if (bBetterOutput && mode.iRefreshRate >= it->iRefreshRate) {
      vecRejected.push_back(*it);
      *it = mode;
    } else {
      vecRejected.push_back(mode);
    }
  }
  // Largest first, by width, then height. selectDefaultMode relies on this when it takes the last
  // entry as the smallest.
  std::stable_sort(vecCandidates.begin(), vecCandidates.end(),
                   [](const GameDisplayMode& a, const GameDisplayMode& b) {
                     if (a.iWidth != b.iWidth) return a.iWidth > b.iWidth;
                     if (a.iHeight != b.iHeight) return a.iHeight > b.iHeight;
                     return a.iRefreshRate > b.iRefreshRate;
                   });
  return vecCandidates;
}

// Failure is reported by the exception, not by the return value, which is 0 whenever the method
// returns. With a null window the list comes down to the single 1280x720 fallback mode, and that
// also becomes the desktop size.
int DisplayOptions::init(GameWindow* pWindow) {
  m_pWindow = pWindow;
  const GameDisplayMode desktop = pWindow != nullptr ? pWindow->getDesktopMode() : GameDisplayMode{};
  m_iDesktopWidth = desktop.iWidth;
  m_iDesktopHeight = desktop.iHeight;
  m_iDesktopRefreshRate = desktop.iRefreshRate;
  RW_LOG(UTILS::LogFlag::Default, "Desktop resolution: ", m_iDesktopWidth, "x", m_iDesktopHeight, " - ",
         m_iDesktopRefreshRate, "Hz");
  std::vector<GameDisplayMode> vecOffered =
      pWindow != nullptr ? pWindow->getDisplayModes() : std::vector<GameDisplayMode>{};
  // A mode without a size is none the display could show.
  vecOffered.erase(
      std::remove_if(vecOffered.begin(), vecOffered.end(),
                     [](const GameDisplayMode& mode) { return mode.iWidth <= 0 || mode.iHeight <= 0; }),
      vecOffered.end());
  if (vecOffered.empty()) {
    // A display that lists no modes (an off-screen or headless video driver) still shows the window
    // at the size it was made with.
    uint32_t uWidth = 0, uHeight = 0;
    if (pWindow != nullptr) pWindow->getClientSize(uWidth, uHeight);
    const GameDisplayMode window{int32_t(uWidth > 0 ? uWidth : 1280), int32_t(uHeight > 0 ? uHeight : 720), 0,
                                 32, 0};
    RW_LOG_WARNING("The display lists no modes; the window's ", window.iWidth, "x", window.iHeight,
                   " is offered");
    vecOffered.push_back(window);
    // Such a display's desktop is the window.
    m_iDesktopWidth = window.iWidth;
    m_iDesktopHeight = window.iHeight;
  }
  std::vector<GameDisplayMode> vecRejected;
  m_vecResolutions.clear();
  // A mode that fails the window's own test is left out without joining vecRejected, so the error
  // lines below do not list it.
  for (const GameDisplayMode& mode : selectModes(vecOffered, vecRejected))
    if (pWindow == nullptr || pWindow->testDisplayMode(mode)) m_vecResolutions.push_back(mode);
  m_vecResolutions.shrink_to_fit();
  if (m_vecResolutions.empty()) {
    RW_ASSERT_TEXT("!m_vecResolutions.empty()");
    for (const GameDisplayMode& mode : vecRejected)
      RW_LOG_ERROR(mode.iWidth, "x", mode.iHeight, " bpp: ", mode.iBitsPerPixel, " dfo: ", mode.iFixedOutput);
    throw RigworkException("No display settings found!");
  }
  // On a first start one of the two sizes is missing, and the desktop's size is stored together
  // with borderless mode. A complete stored size is left for applySettings to check.
  if (!hasStored("Width") || !hasStored("Height")) selectDefaultMode();
  return 0;
}

std::string DisplayOptions::getResolution(int32_t iIndex) const {
  // The cast turns a negative index into a huge unsigned number, so one comparison catches both
  // ends: -1 becomes 18446744073709551615.
  if (uint64_t(int64_t(iIndex)) >= uint64_t(getResolutionCount())) {
    RW_ASSERT_TEXT("uIdx < getResolutionCount()");
    return {};
  }
  const GameDisplayMode& mode = m_vecResolutions[size_t(iIndex)];
  return std::to_string(mode.iWidth) + "x" + std::to_string(mode.iHeight);
}

// The entry with the desktop's size gets the default tag, the same one that selectDefaultMode
// would pick. An index out of range gives an empty name without a tag.
std::string DisplayOptions::getResolutionName(int32_t iIndex) const {
  std::string sName = getResolution(iIndex);
  if (!sName.empty() && findResolutionIndex(m_iDesktopWidth, m_iDesktopHeight, 0) == iIndex)
    sName += " [#{MENU_OPTION_DEFAULT}]";
  return sName;
}

// Stores the size only; the window and m_iCurrentResolution change with the next applySettings. An
// index out of range is ignored.
void DisplayOptions::setResolution(int32_t iIndex) {
  if (iIndex < 0 || size_t(iIndex) >= m_vecResolutions.size()) return;
  storeInt("Width", m_vecResolutions[size_t(iIndex)].iWidth);
  storeInt("Height", m_vecResolutions[size_t(iIndex)].iHeight);
}

// A refresh rate of 0 matches any rate. Gives -1 when no mode fits, which callers must check
// before using it as an index.
int32_t DisplayOptions::findResolutionIndex(int32_t iWidth, int32_t iHeight, int32_t iRefreshRate) const {
  for (size_t u = 0; u < m_vecResolutions.size(); ++u) {
    const GameDisplayMode& mode = m_vecResolutions[u];
    if (mode.iWidth == iWidth && mode.iHeight == iHeight &&
        (iRefreshRate == 0 || mode.iRefreshRate == iRefreshRate))
      return int32_t(u);
  }
  return -1;
}

// Picks the desktop's size, or else the smallest mode. With a desktop of 1366x768 and a list of
// 1920x1080 and 1280x720 the result is index 1. The stored display mode is overwritten with
// borderless in both cases.
void DisplayOptions::selectDefaultMode() {
  m_iCurrentResolution = findResolutionIndex(m_iDesktopWidth, m_iDesktopHeight, 0);
  if (m_iCurrentResolution < 0) {
    if (m_vecResolutions.empty()) {
      RW_ASSERT_TEXT("!m_vecResolutions.empty()");
      return;
    }
    m_iCurrentResolution = int32_t(m_vecResolutions.size()) - 1;
    const GameDisplayMode& smallest = m_vecResolutions.back();
    RW_LOG_WARNING("Failed to find matching displaymode to default resolution (", m_iDesktopWidth, " x ",
                   m_iDesktopHeight, ") falling back to smallest (", smallest.iWidth, "x", smallest.iHeight,
                   ").");
  }
  const GameDisplayMode& mode = m_vecResolutions[size_t(m_iCurrentResolution)];
  storeInt("Width", mode.iWidth);
  storeInt("Height", mode.iHeight);
  storeInt("DisplayMode", int32_t(DisplayMode::BorderlessWindow));
}

// Without bTryFullscreen, a stored fullscreen mode is shown as a borderless window for now and
// noted in m_bFullscreenApplyPending. The settings themselves keep the fullscreen choice.
void DisplayOptions::applySettings(bool bTryFullscreen) {
  const int32_t iWidth = storedInt("Width", 1280);
  const int32_t iHeight = storedInt("Height", 720);
  m_iCurrentResolution = findResolutionIndex(iWidth, iHeight, 0);
  if (m_iCurrentResolution < 0) {
    RW_LOG_WARNING("Failed To find matching displaymode to resolution (", iWidth, " x ", iHeight,
                   ") falling back to default.");
    selectDefaultMode();
  }
  // Read after the resolution, because selectDefaultMode may just have stored borderless mode,
  // which must then be the one applied.
  const int32_t iMode = storedInt("DisplayMode", int32_t(DisplayMode::Windowed));
  uint32_t uWidth = 1280, uHeight = 720;
  if (m_iCurrentResolution >= 0) {
    uWidth = uint32_t(m_vecResolutions[size_t(m_iCurrentResolution)].iWidth);
    uHeight = uint32_t(m_vecResolutions[size_t(m_iCurrentResolution)].iHeight);
  }
  if (m_pWindow != nullptr) m_pWindow->bringToFront();
  RW_LOG_COLOUR(UTILS::LogColour::Done, UTILS::LogFlag::Default, "DisplayOptions::applySettings (", uWidth,
                "x", uHeight, ") mode:", iMode, " try fullscreen: ", bTryFullscreen ? "yes" : "no");
  m_bFullscreenApplyPending = iMode == int32_t(DisplayMode::Fullscreen) && !bTryFullscreen;
  if (m_pWindow == nullptr) {
    m_bInFullscreen = false;
    return;
  }
  // An unknown desktop size is replaced by the window's own, which puts a borderless window at 0,
  // 0.
  const int32_t iScreenWidth = m_iDesktopWidth > 0 ? m_iDesktopWidth : int32_t(uWidth);
  const int32_t iScreenHeight = m_iDesktopHeight > 0 ? m_iDesktopHeight : int32_t(uHeight);
  if (iMode == int32_t(DisplayMode::Fullscreen) && bTryFullscreen) {
    m_bInFullscreen = m_pWindow->applyWindowStyle(GameWindowStyle::Fullscreen, 0, 0, uWidth, uHeight);
    if (!m_bInFullscreen)
      RW_LOG_ERROR(
          "DisplayOptions:: Failed ChangeDisplaySettings to fullscreen at 'applySettings' with dimensions ",
          uWidth, " x ", uHeight);
  } else if (iMode == int32_t(DisplayMode::Fullscreen) || iMode == int32_t(DisplayMode::BorderlessWindow)) {
    // A 1280x720 window on a 1920x1080 desktop lands at 320, 180. One larger than the desktop
    // starts at 0 instead of a negative position.
    m_bInFullscreen = false;
    m_pWindow->applyWindowStyle(GameWindowStyle::Borderless,
                                std::max(0, (iScreenWidth - int32_t(uWidth)) / 2),
                                std::max(0, (iScreenHeight - int32_t(uHeight)) / 2), uWidth, uHeight);
  } else {
    m_bInFullscreen = false;
    int32_t iFrameWidth = 0, iFrameHeight = 0;
    m_pWindow->getFrameSize(iFrameWidth, iFrameHeight);
    // Centred by its outer size; the client area starts inside the frame.
    const int32_t iX = std::max(0, (iScreenWidth - (int32_t(uWidth) + iFrameWidth)) / 2);
    // With a frame height of 40, a client height of 720 on a 1080 desktop gives 1080 - 760 = 320,
    // halved to 160.
    const int32_t iY = std::max(0, (iScreenHeight - (int32_t(uHeight) + iFrameHeight)) / 2);
    m_pWindow->applyWindowStyle(GameWindowStyle::Windowed, iX, iY, uWidth, uHeight);
  }
}

// Does nothing outside fullscreen, so a second call cannot restore the desktop mode or minimize
// again. The pending flag it sets is what lets restoreFullscreen act later.
void DisplayOptions::minimizeFullscreen() {
  RW_LOG_COLOUR(UTILS::LogColour::Done, UTILS::LogFlag::Default,
                "DisplayOptions::minimizeFullscreen in fullscreen: ", m_bInFullscreen ? "yes" : "no");
  if (!m_bInFullscreen) return;
  m_bInFullscreen = false;
  m_bFullscreenRestorePending = true;
  if (m_pWindow != nullptr) {
    m_pWindow->restoreDesktopDisplayMode();
    m_pWindow->minimize();
  }
}

void DisplayOptions::restoreFullscreen() {
  RW_LOG_COLOUR(UTILS::LogColour::Done, UTILS::LogFlag::Default,
                "DisplayOptions::restoreFullscreen pending fullscreen restore: ",
                m_bFullscreenRestorePending ? "yes" : "no",
                ", in fullscreen: ", m_bInFullscreen ? "yes" : "no");
  // A resolution index of -1 must not reach the list access below. The pending flag is dropped in
  // this case too, so the request is not kept for a later call.
  if (m_iCurrentResolution < 0 || !m_bFullscreenRestorePending) {
    m_bFullscreenRestorePending = false;
    return;
  }
  m_bFullscreenRestorePending = false;
  const GameDisplayMode& mode = m_vecResolutions[size_t(m_iCurrentResolution)];
  // The window is brought back from its minimized state before the fullscreen style is applied to
  // it.
  if (m_pWindow != nullptr) m_pWindow->restore();
  m_bInFullscreen =
      m_pWindow != nullptr && m_pWindow->applyWindowStyle(GameWindowStyle::Fullscreen, 0, 0,
                                                          uint32_t(mode.iWidth), uint32_t(mode.iHeight));
  if (!m_bInFullscreen) {
    RW_LOG_ERROR("Failed ChangeDisplaySettings to fullscreen at 'restoreFullscreen' with dimensions ",
                 mode.iWidth, " x ", mode.iHeight);
    // Storing the default first replaces the fullscreen setting with borderless, so the following
    // call shows a borderless window and leaves no fullscreen attempt pending.
    selectDefaultMode();
    applySettings(false);
  }
}

// The stored number is cast without a range check, so a caller can receive a value outside the
// named modes; getDisplayModeName answers such a value with its fallback text.
DisplayMode getDisplayMode() {
  return DisplayMode(storedInt("DisplayMode", int32_t(DisplayMode::BorderlessWindow)));
}

void setDisplayMode(DisplayMode eMode) { storeInt("DisplayMode", int32_t(eMode)); }

std::string getDisplayModeName(DisplayMode eMode) {
  switch (eMode) {
  case DisplayMode::Fullscreen:
    return "#{MENU_OPTIONS_DISPLAY_DISPLAY_MODE_FULLSCREEN}";
  case DisplayMode::Windowed:
    return "#{MENU_OPTIONS_DISPLAY_DISPLAY_MODE_WINDOWED}";
  case DisplayMode::BorderlessWindow:
    return "#{MENU_OPTIONS_DISPLAY_DISPLAY_MODE_BORDERLESS_WINDOW}";
  }
  return "Select mode";
}

// Returns a localization tag for a known mode. A number outside the enumeration, which a stored
// setting can hold, falls through to the plain text at the end.
std::string getVehicleCameraModeName(EVehicleCameraMode eMode) {
  switch (eMode) {
  case EVehicleCameraMode::Free:
    return "#{MENU_OPTIONS_DISPLAY_VEHICLE_CAMERA_MODE_FREE}";
  case EVehicleCameraMode::Follow:
    return "#{MENU_OPTIONS_DISPLAY_VEHICLE_CAMERA_MODE_FOLLOW}";
  case EVehicleCameraMode::StrictFollow:
    return "#{MENU_OPTIONS_DISPLAY_VEHICLE_CAMERA_MODE_STRICT_FOLLOW}";
  }
  return "Select mode";
}

std::string getCurrentVehicleCameraModeName() {
  return getVehicleCameraModeName(
      EVehicleCameraMode(storedInt("VehicleCameraMode", int32_t(EVehicleCameraMode::Follow))));
}

// Steps 1, 2, 3 and back to 1. A missing setting counts as 0, so the first call stores 1. The new
// value is stored before it is returned, so getCurrentVehicleCameraModeName then names the same
// mode.
EVehicleCameraMode cycleVehicleCameraMode() {
  const int32_t iValue = storedInt("VehicleCameraMode", 0);
  const int32_t iNext = iValue == 3 ? 1 : iValue + 1;
  storeInt("VehicleCameraMode", iNext);
  return EVehicleCameraMode(iNext);
}
