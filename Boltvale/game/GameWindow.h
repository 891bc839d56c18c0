#pragma once
// What the main game object needs of its window and of the renderer's device. The program entry
// hands it implementations over the platform layers; tests hand it their own.
#include <cstdint>
#include <string>
#include <vector>

class GuiCursorBackend;
namespace gpu {
class Device;
}
namespace rend {
class Renderer;
}

// One mode the display offers.
struct GameDisplayMode {
  int32_t iWidth = 0;
  int32_t iHeight = 0;
  int32_t iRefreshRate = 0;
  int32_t iBitsPerPixel = 32;
  // How the display fills the screen with a smaller mode: 0 its default, 1 stretched, 2 centred.
  int32_t iFixedOutput = 0;
};

// How the window meets the display.
enum class GameWindowStyle : int32_t { Windowed = 0, Borderless = 1, Fullscreen = 2 };

class GameWindow {
public:
  virtual ~GameWindow() = default;
  // The display's modes and its desktop mode; none without a display.
  virtual std::vector<GameDisplayMode> getDisplayModes() const { return {}; }
  virtual GameDisplayMode getDesktopMode() const { return {}; }
  // Whether the display would take the mode (checked without switching).
  virtual bool testDisplayMode(const GameDisplayMode& /*mode*/) const { return true; }
  // A captioned window, a bare popup, or exclusive full screen in the mode; the client area
  // becomes uWidth x uHeight at (iX, iY). False when the display refused full screen (the window
  // then stays a popup of that size at (0, 0)).
  virtual bool applyWindowStyle(GameWindowStyle /*eStyle*/, int32_t /*iX*/, int32_t /*iY*/,
                                uint32_t /*uWidth*/, uint32_t /*uHeight*/) {
    return true;
  }
  // The size of the outer frame around the client area of a captioned window.
  virtual void getFrameSize(int32_t& iHorizontal, int32_t& iVertical) const {
    iHorizontal = 0;
    iVertical = 0;
  }
  virtual void getClientSize(uint32_t& uWidth, uint32_t& uHeight) const {
    uWidth = 0;
    uHeight = 0;
  }
  // Where the GUI's cursors come from; null keeps the system's.
  virtual GuiCursorBackend* getCursorBackend() { return nullptr; }
  virtual void minimize() {}
  virtual void restore() {}
  virtual void bringToFront() {}
  // Delivers every waiting window message (size, focus, input, close) to the main object and the
  // input manager; false when a quit message arrived, which ends the pumping at once.
  virtual bool pumpMessages() = 0;
  // Whether the last pump delivered any message: a player acted on the window, or it changed.
  virtual bool hadMessages() const { return false; }
  virtual bool hasKeyboardFocus() const = 0;
  // Confines the cursor to the client area, or releases it.
  virtual void confineCursor(bool bConfine) = 0;
  virtual void setCursorVisible(bool bVisible) = 0;
  // Whether mouse moves come as relative counts with the pointer hidden and held (play, no window
  // showing a pointer), so the view turns on past the window's edge.
  virtual bool isMouseRelative() const { return false; }
  // Moves the system cursor to a point of the client area (nothing without a window).
  virtual void warpCursor(int32_t /*iX*/, int32_t /*iY*/) {}
  virtual void showMessageBox(const std::string& sText, const std::string& sCaption) = 0;
  // Leaves exclusive full screen for the desktop mode.
  virtual void restoreDesktopDisplayMode() = 0;
  // Asks the loop to end as a closed window would.
  virtual void postQuit() = 0;
};

class GameRenderDevice {
public:
  virtual ~GameRenderDevice() = default;
  // 0 on success, else a start-up error code (5 to 17).
  virtual int create(uint32_t uWidth, uint32_t uHeight) = 0;
  virtual void clearBackBuffer(float fRed, float fGreen, float fBlue, float fAlpha) = 0;
  virtual void bindBackBuffer() = 0;
  // 1 on success, any other value is the failure code.
  virtual int present() = 0;
  virtual void resize(uint32_t uWidth, uint32_t uHeight) = 0;
  virtual uint32_t getBackBufferWidth() const = 0;
  virtual uint32_t getBackBufferHeight() const = 0;
  virtual void setViewport(float fX, float fY, float fWidth, float fHeight) = 0;
  // The graphics device the GUI draws with; null without one.
  virtual gpu::Device* getGpuDevice() { return nullptr; }
  // The renderer that owns the device, handed to the render state manager; null without one.
  virtual rend::Renderer* getRenderer() { return nullptr; }
  // The back buffer's pixels, RGBA, top row first; false when they cannot be read.
  virtual bool readBackBuffer(std::vector<uint8_t>& /*vecPixels*/) { return false; }
};
