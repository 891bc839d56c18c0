#pragma once
// The game window: creation, the message pump, keyboard and mouse input turned into the input
// manager's records, text input and the input method, focus and size changes, full screen and
// display modes, cursor clipping and hiding. One window per process; main thread only (the window
// library's event queue belongs to the thread that created the window).
#include "core/input/InputManager.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform {

struct WindowDesc {
  std::string sTitle = "Boltvale";
  int32_t iClientWidth = 1280;
  int32_t iClientHeight = 720;
  bool bHidden = false;    // created without being shown (tests, headless devices)
  bool bResizable = false; // the game window has a caption and a minimise box, no sizing border
};

struct DisplayMode {
  int32_t iWidth = 0;
  int32_t iHeight = 0;
  int32_t iRefreshRate = 0;   // Hz, 0 when unknown
  int32_t iBitsPerPixel = 32; // storage bits of a pixel (a 24-bit colour padded to 32 counts 32)
  bool operator==(const DisplayMode&) const = default;
};

struct CursorRect {
  int32_t iLeft = 0, iTop = 0, iRight = 0, iBottom = 0; // client-area pixels, right and bottom excluded
};

// What the window tells its owner besides input. Every call comes from inside pumpMessages.
class WindowListener {
public:
  virtual ~WindowListener() = default;
  // The client area changed to a non-zero size; minimising reports nothing.
  virtual void onWindowResized(uint32_t /*uWidth*/, uint32_t /*uHeight*/) {}
  // The window gained or lost the keyboard focus.
  virtual void onWindowFocusChanged(bool /*bActive*/) {}
  // The user asked the window to close; the pump reports the end of the loop right after.
  virtual void onWindowClosed() {}
  // Files were dropped on the window (only while it accepts drops): their paths in drop order and
  // the pointer's position in client coordinates when the drop ended.
  virtual void onFilesDropped(const std::vector<std::string>& /*vecPaths*/, int32_t /*iX*/, int32_t /*iY*/) {}
};

class Window final : public InputMethodSwitch {
public:
  struct Impl;

  // Initialises the video subsystem and creates the window centred on the primary display with the
  // requested client size. Null on failure, with the reason in *pError.
  static std::unique_ptr<Window> create(const WindowDesc& desc, std::string* pError = nullptr);
  ~Window() override;
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  // Input goes to this input manager (may be null: input is then dropped).
  void setInputManager(InputManager* pInputManager);
  void setListener(WindowListener* pListener);

  // Handles every queued message. False once the window was closed or the process asked to quit.
  bool pumpMessages();
  // How many messages the last pump handled (input, focus, size and the rest).
  uint32_t getPumpedCount() const;
  bool isQuitRequested() const;
  // Ends the loop as a closed window would: the next pump reports false.
  void postQuit();
  // A quit request was answered by staying open (a program that asks first): the window takes
  // further ones.
  void clearQuitRequest();

  bool hasFocus() const;
  void getClientSize(uint32_t& uWidth, uint32_t& uHeight) const;
  void setClientSize(uint32_t uWidth, uint32_t uHeight);
  // The smallest client size the user can drag the window to.
  void setMinimumClientSize(uint32_t uWidth, uint32_t uHeight);
  void getPosition(int32_t& iX, int32_t& iY) const;
  void setPosition(int32_t iX, int32_t iY);
  // With a caption and frame, or a bare popup (borderless window).
  void setBordered(bool bBordered);
  bool isBordered() const;
  // The frame around the client area (left + right, top + bottom); 0 where the system does not say.
  void getFrameSize(int32_t& iHorizontal, int32_t& iVertical) const;
  void raise();
  void setTitle(const std::string& sTitle);
  void show();
  void restore();
  void minimize();
  void maximize();
  bool isMinimized() const;
  // Whether files dropped on the window reach the listener; off at creation.
  void setAcceptDroppedFiles(bool bAccept);
  bool acceptsDroppedFiles() const;

  // Display modes of the window's display, largest first, without repeats.
  std::vector<DisplayMode> getDisplayModes() const;
  DisplayMode getDesktopMode() const;
  // Full screen in the given mode (the closest the display offers), or back to the window. True
  // when the switch succeeded.
  bool setFullscreen(bool bOn, const DisplayMode* pMode = nullptr);
  bool isFullscreen() const;

  // Keeps the cursor inside the rectangle while the window has the focus; null releases it.
  void setCursorClip(const CursorRect* pRect);
  bool isCursorClipped() const;
  void setCursorVisible(bool bVisible);
  bool isCursorVisible() const;
  // A colour cursor from RGBA pixels, top row first; null when the system refuses it. The hot spot
  // is in pixels of the image.
  void* createCursor(const uint8_t* pRgba, int32_t iWidth, int32_t iHeight, int32_t iHotX, int32_t iHotY);
  // Shows the cursor (null: the system's arrow).
  void setCursor(void* pCursor);
  void destroyCursor(void* pCursor);
  void warpCursor(int32_t iX, int32_t iY);
  // Relative mouse: the pointer is hidden and held in place, and every move arrives as counts
  // (xrel/yrel) even where an absolute pointer would stop at the window's edge. Off gives the
  // pointer back where it was. isRelativeMouse answers what was asked; a driver without a relative
  // mode (offscreen, dummy) keeps the plain pointer and logs once.
  void setRelativeMouse(bool bRelative);
  bool isRelativeMouse() const;

  // InputMethodSwitch: text input and the platform's input method follow the GUI's key focus.
  bool hasWindow() const override { return true; }
  bool hasInputContext() const override;
  void cancelComposition() override;
  void setEnabled(bool bEnabled) override;

  Impl& impl() { return *m_pImpl; }
  const Impl& impl() const { return *m_pImpl; }

private:
  explicit Window(std::unique_ptr<Impl> pImpl);
  std::unique_ptr<Impl> m_pImpl;
};

enum class MessageBoxKind : int32_t { Error = 0, Warning = 1, Information = 2 };

// A modal box with one OK button over the window (or none). Without a display (the offscreen and
// dummy video drivers) the text goes to the standard error stream instead.
void showMessageBox(const std::string& sTitle, const std::string& sText,
                    MessageBoxKind eKind = MessageBoxKind::Error, Window* pParent = nullptr);

} // namespace platform
