#pragma once
// What the main game object needs of its window and of the renderer's device. The program entry
// hands it implementations over the platform layers; tests hand it their own.
#include <cstdint>
#include <string>
#include <vector>

namespace gpu {
class Device;
}
namespace rend {
class Renderer;
}

class GameWindow {
public:
  virtual ~GameWindow() = default;
  // Delivers every waiting window message (size, focus, input, close) to the main object and the
  // input manager; false when a quit message arrived, which ends the pumping at once.
  virtual bool pumpMessages() = 0;
  virtual bool hasKeyboardFocus() const = 0;
  // Confines the cursor to the client area, or releases it.
  virtual void confineCursor(bool bConfine) = 0;
  virtual void setCursorVisible(bool bVisible) = 0;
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
