/*
 * Wraps an SDL window and turns SDL's event queue into calls on an input manager and a listener.
 * pumpMessages polls the queue and hands the events to Impl::handle, which sorts them into key,
 * text, mouse, window and drop handlers. SDL reports a key press and the text it types as two
 * events, so a press is held in pendingKeyDown until its text or another event releases it, at the
 * latest at the end of the pump. Many Window methods are thin calls on the SDL window, while Impl
 * keeps what events or earlier requests have set.
 */
#include "platform/window/Window.h"

#include "core/Log.h"
#include "platform/window/KeyTranslation.h"
#include "platform/window/internal/SdlWindow.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>

namespace platform {
namespace {

// Decodes zero-terminated UTF-8 to code points. The lead byte gives the first bits and the number
// of bytes to follow, and each of those adds six bits: E2 82 AC starts with 2, grows to 0x82 and
// ends as 0x20AC, the euro sign.
std::u32string decodeUtf8(const char* pText) {
  std::u32string sOut;
  const auto* p = reinterpret_cast<const unsigned char*>(pText);
  while (*p) {
    char32_t c = *p;
    int iMore = 0;
    if (c >= 0xF0) {
      c &= 0x07;
      iMore = 3;
    } else if (c >= 0xE0) {
      c &= 0x0F;
      iMore = 2;
    } else if (c >= 0xC0) {
      c &= 0x1F;
      iMore = 1;
    } else if (c >= 0x80) {
      // A continuation byte with no lead before it becomes the replacement character.
      c = 0xFFFD;
    }
    ++p;
    for (; iMore > 0; --iMore) {
      // A sequence that breaks off becomes one replacement character. The byte that broke it is
      // not consumed: it is decoded anew as a start, and if it is the terminating zero the outer
      // loop ends there, so nothing past the end is read.
      if ((*p & 0xC0) != 0x80) {
        c = 0xFFFD;
        break;
      }
      c = (c << 6) | (*p & 0x3F);
      ++p;
    }
    sOut.push_back(c);
  }
  return sOut;
}

// The first UTF-16 unit of a text: the character itself or its high surrogate.
uint16_t firstUtf16Unit(const std::u32string& sText) {
  // Zero tells flushPendingKey to leave the key's own character as it is.
  if (sText.empty()) return 0;
  const char32_t c = sText[0];
  if (c < 0x10000) return static_cast<uint16_t>(c);
  // For U+1F600 the offset is 0xF600, its upper part 0x3D, and the result 0xD83D.
  return static_cast<uint16_t>(0xD800 + ((c - 0x10000) >> 10));
}

// SDL's masks cover the left and right key together, so the side is lost here. Caps Lock and Num
// Lock are not passed on.
int32_t modifiersOf(uint16_t uSdlMod) {
  int32_t iModifiers = 0;
  if (uSdlMod & KMOD_SHIFT) iModifiers |= InputModifier::Shift;
  if (uSdlMod & KMOD_CTRL) iModifiers |= InputModifier::Control;
  if (uSdlMod & KMOD_ALT) iModifiers |= InputModifier::Alt;
  return iModifiers;
}

// The window library's buttons 1 left, 2 middle, 3 right, 4 and 5 the side buttons.
int engineButtonOf(uint8_t uSdlButton) {
  // The engine counts left, right, middle, so SDL's 2 and 3 change places. Buttons beyond the
  // fifth give -1, which onMouse drops.
  switch (uSdlButton) {
  case SDL_BUTTON_LEFT:
    return 0;
  case SDL_BUTTON_RIGHT:
    return 1;
  case SDL_BUTTON_MIDDLE:
    return 2;
  case SDL_BUTTON_X1:
    return 3;
  case SDL_BUTTON_X2:
    return 4;
  default:
    return -1;
  }
}

// SDL's offscreen and dummy drivers run without showing anything. The driver name is null while
// video is not initialised, which counts as no display.
bool hasRealDisplay() {
  const char* pDriver = SDL_GetCurrentVideoDriver();
  return pDriver && std::strcmp(pDriver, "offscreen") != 0 && std::strcmp(pDriver, "dummy") != 0;
}

} // namespace

// The window's state and its event handlers. The input manager and the listener are borrowed and
// may be null, so the handlers test them before a call.
struct Window::Impl {
  SDL_Window* pWindow = nullptr;
  uint32_t uWindowId = 0;
  InputManager* pInput = nullptr;
  WindowListener* pListener = nullptr;
  bool bQuit = false;
  // Follows the focus events and gates key and mouse input.
  bool bFocused = false;
  // True from the Start phase sent to the input manager until the matching Result, or until the
  // composition is cancelled or input is switched off.
  bool bComposing = false;
  bool bCursorClipped = false;
  bool bRelativeMouse = false;
  bool bRelativeRefusedLogged = false;
  bool bAcceptDrops = false;
  uint32_t uPumped = 0;                      // messages the last pump handled
  std::vector<std::string> vecDropped;       // paths of the drop in progress
  std::optional<RawKeyInput> pendingKeyDown; // waits for the text the key types
  uint16_t uPendingKeyText = 0;              // what the pending key types on the US layout

  // Delivers the held key press, if there is one. A character other than 0 replaces the one stored
  // with the key; 0 keeps what onKey put there.
  void flushPendingKey(uint16_t uCharacter) {
    if (!pendingKeyDown) return;
    RawKeyInput key = *pendingKeyDown;
    // Emptied before the input manager is called, so that a handler which comes back into this
    // window does not deliver the same press twice.
    pendingKeyDown.reset();
    if (uCharacter != 0) key.uCharacter = uCharacter;
    if (pInput) pInput->onRawKey(key);
  }

  // A press is held back for its text, while a release goes out at once since no text follows it.
  void onKey(const SDL_KeyboardEvent& event) {
    // An earlier press still waiting got no text; it goes out first so that keys arrive in the
    // order they were struck.
    flushPendingKey(0);
    if (!bFocused) return;
    const EngineKey engineKey = translateKey(event.keysym.scancode);
    if (engineKey.iMakeCode == 0) return;
    RawKeyInput key;
    key.bReleased = event.type == SDL_KEYUP;
    key.iVirtualKey = engineKey.iVirtualKey;
    key.iMakeCode = engineKey.iMakeCode;
    key.bExtended = engineKey.bExtended;
    key.iModifiers = modifiersOf(event.keysym.mod);
    if (key.bReleased) {
      if (pInput) pInput->onRawKey(key);
      return;
    }
    // With text input on, the typed character arrives as the next message; without it (and for
    // keys that type control characters) the US layout gives it.
    const uint16_t uFallback = characterForKey(event.keysym.sym, (event.keysym.mod & KMOD_SHIFT) != 0,
                                               (event.keysym.mod & KMOD_CAPS) != 0);
    // With text input on, a printable key starts without a character and gets it from onTextInput.
    // Enter, Tab, Backspace and Escape bring no text event, so their control character is set now.
    // The US character is remembered either way, for onTextEditing.
    if (!SDL_IsTextInputActive() || uFallback < 0x20) key.uCharacter = uFallback;
    pendingKeyDown = key;
    uPendingKeyText = uFallback;
  }

  // Committed text has three possible sources, tested in this order: the end of a composition, the
  // key press that is waiting, or neither.
  void onTextInput(const char* pText) {
    const std::u32string sText = decodeUtf8(pText);
    if (bComposing) {
      bComposing = false;
      // The press that confirmed the composition goes out without the text, which belongs to the
      // result and would otherwise be typed twice.
      flushPendingKey(0);
      if (pInput) pInput->onImeText(ImePhase::Result, sText);
      return;
    }
    if (pendingKeyDown) {
      flushPendingKey(firstUtf16Unit(sText));
      return;
    }
    // A commit without a preceding composition or key.
    if (pInput) {
      pInput->onImeText(ImePhase::Start, {});
      pInput->onImeText(ImePhase::Result, sText);
    }
  }

  // Keeps the phases in order for the input manager: one Start, then a Composition for each
  // change, then a Result, which comes from here when the text becomes empty or from onTextInput
  // when it is committed.
  void onTextEditing(const char* pText) {
    const std::u32string sText = decodeUtf8(pText);
    // The key that opens a composition types its character into the box first; the composition
    // then starts one character back and replaces it, as the input manager expects.
    flushPendingKey(!bComposing && !sText.empty() ? uPendingKeyText : 0);
    if (!bComposing) {
      // An empty text while nothing is being composed must not open a composition.
      if (sText.empty()) return;
      bComposing = true;
      if (pInput) pInput->onImeText(ImePhase::Start, {});
    }
    if (pInput) pInput->onImeText(ImePhase::Composition, sText);
    if (sText.empty()) {
      // The composition was abandoned: end it with an empty result.
      bComposing = false;
      if (pInput) pInput->onImeText(ImePhase::Result, {});
    }
  }

  void onMouse(const SDL_Event& event) {
    // A key struck before the click or movement must reach the input manager before it.
    flushPendingKey(0);
    if (!bFocused || !pInput) return;
    RawMouseInput mouse;
    // Mouse events carry no modifiers in SDL, so the current keyboard state is asked for.
    mouse.iModifiers = modifiersOf(static_cast<uint16_t>(SDL_GetModState()));
    switch (event.type) {
    case SDL_MOUSEMOTION:
      mouse.iMotionX = event.motion.xrel;
      mouse.iMotionY = event.motion.yrel;
      mouse.iCursorX = event.motion.x;
      mouse.iCursorY = event.motion.y;
      break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      const int iButton = engineButtonOf(event.button.button);
      if (iButton < 0) return;
      mouse.uButtonFlags =
          event.type == SDL_MOUSEBUTTONDOWN ? RawMouseButton::down(iButton) : RawMouseButton::up(iButton);
      break;
    }
    case SDL_MOUSEWHEEL: {
      int32_t iNotches = event.wheel.y;
      // With a reversed scroll direction set in the system, SDL flags the event as flipped;
      // negating it gives the same sign for the same wheel movement on both settings.
      if (event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) iNotches = -iNotches;
      // A purely horizontal scroll has no vertical notches and is dropped.
      if (iNotches == 0) return;
      mouse.bWheel = true;
      // The delta is stored in 16 bits, so it is limited first; a bare cast of a larger value
      // would wrap and could turn the direction round.
      mouse.iWheelDelta = static_cast<int16_t>(std::clamp(iNotches * kWheelDeltaPerNotch, -32768, 32767));
      break;
    }
    default:
      return;
    }
    pInput->onRawMouse(mouse);
  }

  // Modifier keys already down as the window gets the focus went down while another window had
  // it: their presses never came here, and the programs forget held keys when the focus moves, so
  // they are reported now (Shift held, then a click into the window, then Ctrl+S is Ctrl+Shift+S).
  void reportHeldModifiers() {
    if (!pInput) return;
    const uint16_t uMod = static_cast<uint16_t>(SDL_GetModState());
    struct Held {
      uint16_t uBit;
      SDL_Scancode eScancode;
    };
    static constexpr Held arrModifiers[] = {
        {KMOD_LSHIFT, SDL_SCANCODE_LSHIFT}, {KMOD_RSHIFT, SDL_SCANCODE_RSHIFT},
        {KMOD_LCTRL, SDL_SCANCODE_LCTRL},   {KMOD_RCTRL, SDL_SCANCODE_RCTRL},
        {KMOD_LALT, SDL_SCANCODE_LALT},     {KMOD_RALT, SDL_SCANCODE_RALT},
    };
    for (const Held& held : arrModifiers) {
      // Left and right have separate bits, so the press is reported for the key that is really
      // down. With Shift and Control held, two presses go out, and both carry both modifiers.
      if (!(uMod & held.uBit)) continue;
      const EngineKey engineKey = translateKey(held.eScancode);
      RawKeyInput key;
      key.iVirtualKey = engineKey.iVirtualKey;
      key.iMakeCode = engineKey.iMakeCode;
      key.bExtended = engineKey.bExtended;
      key.iModifiers = modifiersOf(uMod);
      pInput->onRawKey(key);
    }
  }

  void onWindowEvent(const SDL_WindowEvent& event) {
    flushPendingKey(0);
    switch (event.event) {
    case SDL_WINDOWEVENT_SIZE_CHANGED:
      if (event.data1 > 0 && event.data2 > 0 && pListener)
        pListener->onWindowResized(static_cast<uint32_t>(event.data1), static_cast<uint32_t>(event.data2));
      break;
    case SDL_WINDOWEVENT_FOCUS_GAINED:
    case SDL_WINDOWEVENT_FOCUS_LOST: {
      const bool bActive = event.event == SDL_WINDOWEVENT_FOCUS_GAINED;
      // A repeated state is ignored. This includes the focus gain that arrives after create has
      // already found the window focused.
      if (bActive == bFocused) break;
      bFocused = bActive;
      if (pListener) pListener->onWindowFocusChanged(bActive);
      // Comes after the listener has heard of the focus, so a listener that clears its held keys
      // there does not wipe these presses.
      if (bActive) reportHeldModifiers();
      break;
    }
    case SDL_WINDOWEVENT_CLOSE:
      // The listener hears of a close once; further closes are silent until clearQuitRequest.
      if (!bQuit && pListener) pListener->onWindowClosed();
      bQuit = true;
      break;
    default:
      break;
    }
  }

  void handle(const SDL_Event& event) {
    switch (event.type) {
    case SDL_QUIT:
      flushPendingKey(0);
      bQuit = true;
      break;
    case SDL_WINDOWEVENT:
      // SDL has one queue for the whole process, so events of other windows are told apart by
      // their id.
      if (event.window.windowID == uWindowId) onWindowEvent(event.window);
      break;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
      onKey(event.key);
      break;
    case SDL_TEXTINPUT:
      onTextInput(event.text.text);
      break;
    case SDL_TEXTEDITING:
      onTextEditing(event.edit.text);
      break;
    case SDL_MOUSEMOTION:
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
    case SDL_MOUSEWHEEL:
      onMouse(event);
      break;
    case SDL_DROPBEGIN:
    case SDL_DROPFILE:
    case SDL_DROPCOMPLETE:
      onDrop(event.drop);
      break;
    case SDL_DROPTEXT:
      // Dropped text is not taken; its copy is ours to free.
      SDL_free(event.drop.file);
      break;
    default:
      break;
    }
  }

  // One drop is a begin, its files and a complete; a lone file (older drivers send no begin) is a
  // drop of its own when no complete follows in the same pump.
  void onDrop(const SDL_DropEvent& event) {
    if (event.type == SDL_DROPFILE && event.file != nullptr) {
      // The path is copied because SDL's string is freed next, which SDL 2 leaves to the receiver,
      // whether or not the drop is wanted.
      if (bAcceptDrops) vecDropped.emplace_back(event.file);
      SDL_free(event.file);
      return;
    }
    if (event.type == SDL_DROPCOMPLETE) finishDrop();
  }

  // Reports the gathered paths as one drop. It runs on a complete event and again at the end of a
  // pump, where an empty list means there is nothing left to report.
  void finishDrop() {
    if (vecDropped.empty()) return;
    std::vector<std::string> vecPaths;
    // The member is emptied before the listener runs, so the listener may switch dropping off,
    // which clears that list, while it reads the paths.
    vecPaths.swap(vecDropped);
    if (!bAcceptDrops || !pListener) return;
    int iGlobalX = 0, iGlobalY = 0, iWindowX = 0, iWindowY = 0;
    SDL_GetGlobalMouseState(&iGlobalX, &iGlobalY);
    SDL_GetWindowPosition(pWindow, &iWindowX, &iWindowY);
    // The drop events are not read for a position, so it is taken from the mouse: a pointer at
    // 900,500 on the desktop and a window at 300,200 give 600,300.
    pListener->onFilesDropped(vecPaths, iGlobalX - iWindowX, iGlobalY - iWindowY);
  }
};

// Hands out the raw handle; the Window still owns and destroys it.
SDL_Window* sdlWindowOf(Window& window) { return window.impl().pWindow; }

Window::Window(std::unique_ptr<Impl> pImpl) : m_pImpl(std::move(pImpl)) {}

// Starts SDL video, sets the OpenGL attributes, creates the window and wraps it. On failure it
// logs the reason, copies it to pError if given, and returns null.
std::unique_ptr<Window> Window::create(const WindowDesc& desc, std::string* pError) {
  auto fail = [&](const char* pWhat) -> std::unique_ptr<Window> {
    const std::string sReason = std::string(pWhat) + ": " + SDL_GetError();
    RW_LOG_ERROR("Window creation failed. ", sReason);
    if (pError) *pError = sReason;
    return nullptr;
  };
  // Opening the display right after another window closed it fails now and then on X servers;
  // it succeeds a moment later.
  bool bVideo = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
  // Up to three attempts in all, with at most 120 ms of waiting on the calling thread.
  for (uint32_t uDelay : {20u, 100u}) {
    if (bVideo) break;
    SDL_Delay(uDelay);
    bVideo = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
  }
  if (!bVideo) return fail("SDL_InitSubSystem");

  uint32_t uFlags = SDL_WINDOW_OPENGL | (desc.bHidden ? SDL_WINDOW_HIDDEN : SDL_WINDOW_SHOWN);
  if (desc.bResizable) uFlags |= SDL_WINDOW_RESIZABLE;
  // The graphics layer asks for a 4.5 core context on this window.
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 4);
  // SDL reads the OpenGL attributes when the window is created, so they have to be set before
  // SDL_CreateWindow.
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 5);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
  SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);

  SDL_Window* pWindow =
      SDL_CreateWindow(desc.sTitle.c_str(), SDL_WINDOWPOS_CENTERED_DISPLAY(0),
                       SDL_WINDOWPOS_CENTERED_DISPLAY(0), desc.iClientWidth, desc.iClientHeight, uFlags);
  if (!pWindow) {
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return fail("SDL_CreateWindow");
  }
  auto pImpl = std::make_unique<Impl>();
  pImpl->pWindow = pWindow;
  pImpl->uWindowId = SDL_GetWindowID(pWindow);
  // The window may have the focus already; starting from false would drop input until the next
  // focus event.
  pImpl->bFocused = (SDL_GetWindowFlags(pWindow) & SDL_WINDOW_INPUT_FOCUS) != 0;
  // The input method starts switched off; the GUI turns it on for text boxes.
  SDL_StopTextInput();
  return std::unique_ptr<Window>(new Window(std::move(pImpl)));
}

// Clip and relative mode are undone while the window still exists. SDL counts the starts of its
// video part, so the quit here balances the init in create and leaves other windows running.
Window::~Window() {
  if (m_pImpl->bCursorClipped) SDL_SetWindowMouseRect(m_pImpl->pWindow, nullptr);
  if (m_pImpl->bRelativeMouse) SDL_SetRelativeMouseMode(SDL_FALSE);
  SDL_DestroyWindow(m_pImpl->pWindow);
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

// The pointer is not owned: the manager must outlive the window or be replaced by null first. The
// same holds for the listener.
void Window::setInputManager(InputManager* pInputManager) { m_pImpl->pInput = pInputManager; }
void Window::setListener(WindowListener* pListener) { m_pImpl->pListener = pListener; }

// Handles the whole queue even when a quit is among the events, then returns false for as long as
// the quit request stands.
bool Window::pumpMessages() {
  SDL_Event event;
  m_pImpl->uPumped = 0;
  while (SDL_PollEvent(&event)) {
    m_pImpl->handle(event);
    ++m_pImpl->uPumped;
  }
  // The queue is empty, so a waiting press gets no text in this pump and goes out as it is; a drop
  // without a complete event is closed the same way.
  m_pImpl->flushPendingKey(0);
  m_pImpl->finishDrop();
  return !m_pImpl->bQuit;
}

uint32_t Window::getPumpedCount() const { return m_pImpl->uPumped; }

bool Window::isQuitRequested() const { return m_pImpl->bQuit; }

void Window::postQuit() {
  SDL_Event event{};
  event.type = SDL_QUIT;
  // A queued quit takes effect in the next pump, after the events before it. If SDL does not take
  // the event, the flag is set at once so the request is not lost.
  if (SDL_PushEvent(&event) != 1) m_pImpl->bQuit = true;
}
void Window::clearQuitRequest() { m_pImpl->bQuit = false; }

bool Window::hasFocus() const { return m_pImpl->bFocused; }

void Window::getClientSize(uint32_t& uWidth, uint32_t& uHeight) const {
  int iWidth = 0, iHeight = 0;
  SDL_GetWindowSize(m_pImpl->pWindow, &iWidth, &iHeight);
  uWidth = static_cast<uint32_t>(std::max(iWidth, 0));
  uHeight = static_cast<uint32_t>(std::max(iHeight, 0));
}

void Window::setClientSize(uint32_t uWidth, uint32_t uHeight) {
  SDL_SetWindowSize(m_pImpl->pWindow, static_cast<int>(uWidth), static_cast<int>(uHeight));
}

void Window::getPosition(int32_t& iX, int32_t& iY) const {
  SDL_GetWindowPosition(m_pImpl->pWindow, &iX, &iY);
}
void Window::setPosition(int32_t iX, int32_t iY) { SDL_SetWindowPosition(m_pImpl->pWindow, iX, iY); }
void Window::setBordered(bool bBordered) {
  SDL_SetWindowBordered(m_pImpl->pWindow, bBordered ? SDL_TRUE : SDL_FALSE);
}
void Window::getFrameSize(int32_t& iHorizontal, int32_t& iVertical) const {
  int iTop = 0, iLeft = 0, iBottom = 0, iRight = 0;
  // SDL may not know the borders, for instance where there is no window manager; the frame then
  // counts as 0. Borders of 8 left, 8 right, 31 top and 8 bottom give 16 and 39.
  if (SDL_GetWindowBordersSize(m_pImpl->pWindow, &iTop, &iLeft, &iBottom, &iRight) != 0)
    iTop = iLeft = iBottom = iRight = 0;
  iHorizontal = iLeft + iRight;
  iVertical = iTop + iBottom;
}
void Window::raise() { SDL_RaiseWindow(m_pImpl->pWindow); }
bool Window::isBordered() const {
  return (SDL_GetWindowFlags(m_pImpl->pWindow) & SDL_WINDOW_BORDERLESS) == 0;
}
void Window::setTitle(const std::string& sTitle) { SDL_SetWindowTitle(m_pImpl->pWindow, sTitle.c_str()); }
void Window::show() { SDL_ShowWindow(m_pImpl->pWindow); }
void Window::restore() { SDL_RestoreWindow(m_pImpl->pWindow); }
void Window::minimize() { SDL_MinimizeWindow(m_pImpl->pWindow); }
void Window::setMinimumClientSize(uint32_t uWidth, uint32_t uHeight) {
  SDL_SetWindowMinimumSize(m_pImpl->pWindow, int(uWidth), int(uHeight));
}
void Window::maximize() { SDL_MaximizeWindow(m_pImpl->pWindow); }

void Window::setAcceptDroppedFiles(bool bAccept) {
  m_pImpl->bAcceptDrops = bAccept;
  // Paths gathered so far are forgotten, so that switching dropping on again does not deliver
  // them.
  if (!bAccept) m_pImpl->vecDropped.clear();
  SDL_EventState(SDL_DROPFILE, bAccept ? SDL_ENABLE : SDL_DISABLE);
  SDL_EventState(SDL_DROPBEGIN, bAccept ? SDL_ENABLE : SDL_DISABLE);
  SDL_EventState(SDL_DROPCOMPLETE, bAccept ? SDL_ENABLE : SDL_DISABLE);
}
bool Window::acceptsDroppedFiles() const { return m_pImpl->bAcceptDrops; }
bool Window::isMinimized() const {
  return (SDL_GetWindowFlags(m_pImpl->pWindow) & SDL_WINDOW_MINIMIZED) != 0;
}

std::vector<DisplayMode> Window::getDisplayModes() const {
  std::vector<DisplayMode> vecModes;
  // SDL gives a negative index when it cannot tell the display; the first display is used then.
  const int iDisplay = std::max(SDL_GetWindowDisplayIndex(m_pImpl->pWindow), 0);
  const int iCount = SDL_GetNumDisplayModes(iDisplay);
  for (int i = 0; i < iCount; ++i) {
    SDL_DisplayMode mode{};
    if (SDL_GetDisplayMode(iDisplay, i, &mode) != 0) continue;
    // Depth is counted in whole bytes, so a format with 24 colour bits stored in four bytes reads
    // as 32.
    const DisplayMode ours{mode.w, mode.h, mode.refresh_rate, int32_t(SDL_BYTESPERPIXEL(mode.format)) * 8};
    // Different SDL pixel formats can end up as the same size, rate and depth; such a mode is
    // listed once.
    if (std::find(vecModes.begin(), vecModes.end(), ours) == vecModes.end()) vecModes.push_back(ours);
  }
  return vecModes;
}

DisplayMode Window::getDesktopMode() const {
  SDL_DisplayMode mode{};
  const int iDisplay = std::max(SDL_GetWindowDisplayIndex(m_pImpl->pWindow), 0);
  if (SDL_GetDesktopDisplayMode(iDisplay, &mode) != 0) return {};
  return {mode.w, mode.h, mode.refresh_rate, int32_t(SDL_BYTESPERPIXEL(mode.format)) * 8};
}

// Without pMode no display mode is chosen here, and SDL uses the one the window already has. A
// failure is logged and reported as false.
bool Window::setFullscreen(bool bOn, const DisplayMode* pMode) {
  SDL_Window* pWindow = m_pImpl->pWindow;
  if (!bOn) {
    if (SDL_SetWindowFullscreen(pWindow, 0) != 0) {
      RW_LOG_ERROR("Leaving full screen failed: ", SDL_GetError());
      return false;
    }
    return true;
  }
  if (pMode) {
    SDL_DisplayMode wanted{};
    wanted.w = pMode->iWidth;
    wanted.h = pMode->iHeight;
    wanted.refresh_rate = pMode->iRefreshRate;
    SDL_DisplayMode closest{};
    const int iDisplay = std::max(SDL_GetWindowDisplayIndex(pWindow), 0);
    // The mode is picked before entering full screen, so the switch goes straight to it. SDL looks
    // for the nearest mode it has, which may differ from the one asked for; the pixel format is
    // left at 0, which means no wish.
    if (!SDL_GetClosestDisplayMode(iDisplay, &wanted, &closest) ||
        SDL_SetWindowDisplayMode(pWindow, &closest) != 0) {
      RW_LOG_ERROR("No display mode for ", pMode->iWidth, "x", pMode->iHeight, ": ", SDL_GetError());
      return false;
    }
  }
  if (SDL_SetWindowFullscreen(pWindow, SDL_WINDOW_FULLSCREEN) != 0) {
    RW_LOG_ERROR("Entering full screen failed: ", SDL_GetError());
    return false;
  }
  return true;
}

bool Window::isFullscreen() const {
  return (SDL_GetWindowFlags(m_pImpl->pWindow) & SDL_WINDOW_FULLSCREEN) != 0;
}

void Window::setCursorClip(const CursorRect* pRect) {
  if (!pRect) {
    SDL_SetWindowMouseRect(m_pImpl->pWindow, nullptr);
    m_pImpl->bCursorClipped = false;
    return;
  }
  // Edges become a position and a size: left 100 and right 500 give a width of 400. Edges in the
  // wrong order give 0 instead of a negative size.
  const SDL_Rect rect{pRect->iLeft, pRect->iTop, std::max(pRect->iRight - pRect->iLeft, 0),
                      std::max(pRect->iBottom - pRect->iTop, 0)};
  // Records whether SDL accepted the clip, which the destructor relies on to undo it.
  m_pImpl->bCursorClipped = SDL_SetWindowMouseRect(m_pImpl->pWindow, &rect) == 0;
}

bool Window::isCursorClipped() const { return m_pImpl->bCursorClipped; }
void* Window::createCursor(const uint8_t* pRgba, int32_t iWidth, int32_t iHeight, int32_t iHotX,
                           int32_t iHotY) {
  if (pRgba == nullptr || iWidth <= 0 || iHeight <= 0) return nullptr;
  // The surface borrows the caller's pixels, four bytes each in rows without padding, so pRgba
  // must hold iWidth * iHeight * 4 bytes.
  SDL_Surface* pSurface = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint8_t*>(pRgba), iWidth, iHeight, 32,
                                                             iWidth * 4, SDL_PIXELFORMAT_RGBA32);
  if (pSurface == nullptr) return nullptr;
  SDL_Cursor* pCursor =
      SDL_CreateColorCursor(pSurface, std::clamp(iHotX, 0, iWidth - 1), std::clamp(iHotY, 0, iHeight - 1));
  // The surface is needed just for the creation. The cursor belongs to the caller, who gives it
  // back through destroyCursor; it is null if SDL failed.
  SDL_FreeSurface(pSurface);
  return pCursor;
}

void Window::setCursor(void* pCursor) {
  // Null brings back the system's default cursor.
  SDL_SetCursor(pCursor != nullptr ? static_cast<SDL_Cursor*>(pCursor) : SDL_GetDefaultCursor());
}

void Window::destroyCursor(void* pCursor) {
  if (pCursor != nullptr) SDL_FreeCursor(static_cast<SDL_Cursor*>(pCursor));
}

void Window::setCursorVisible(bool bVisible) { SDL_ShowCursor(bVisible ? SDL_ENABLE : SDL_DISABLE); }
bool Window::isCursorVisible() const { return SDL_ShowCursor(SDL_QUERY) == SDL_ENABLE; }
void Window::warpCursor(int32_t iX, int32_t iY) { SDL_WarpMouseInWindow(m_pImpl->pWindow, iX, iY); }

void Window::setRelativeMouse(bool bRelative) {
  if (bRelative == m_pImpl->bRelativeMouse) return;
  // Holds what was asked for, not what SDL granted. Repeating the same request therefore returns
  // early, and a refusal is logged once per window.
  m_pImpl->bRelativeMouse = bRelative;
  if (SDL_SetRelativeMouseMode(bRelative ? SDL_TRUE : SDL_FALSE) != 0 && bRelative &&
      !m_pImpl->bRelativeRefusedLogged) {
    m_pImpl->bRelativeRefusedLogged = true;
    RW_LOG_WARNING("Relative mouse mode not available: ", SDL_GetError());
  }
}

bool Window::isRelativeMouse() const { return m_pImpl->bRelativeMouse; }

bool Window::hasInputContext() const { return SDL_IsTextInputActive() == SDL_TRUE; }

// Ends the composition without sending a Result to the input manager, so the caller has to drop
// its own composition text. A later text event starts afresh.
void Window::cancelComposition() {
  SDL_ClearComposition();
  m_pImpl->bComposing = false;
}

// Switches text input on or off. While it is off, onKey takes characters from characterForKey at
// once instead of waiting for a text event.
void Window::setEnabled(bool bEnabled) {
  if (bEnabled) {
    SDL_StartTextInput();
  } else {
    SDL_StopTextInput();
    // Without this, the next composition would be taken for a continuation and go out without its
    // Start.
    m_pImpl->bComposing = false;
  }
}

bool windowsShowPicture() { return SDL_WasInit(SDL_INIT_VIDEO) && hasRealDisplay(); }

void showMessageBox(const std::string& sTitle, const std::string& sText, MessageBoxKind eKind,
                    Window* pParent) {
  // Without a visible display, or if SDL cannot show the box, the text goes to stderr so the
  // message is not lost.
  if (SDL_WasInit(SDL_INIT_VIDEO) && hasRealDisplay()) {
    const uint32_t uFlags = eKind == MessageBoxKind::Error     ? SDL_MESSAGEBOX_ERROR
                            : eKind == MessageBoxKind::Warning ? SDL_MESSAGEBOX_WARNING
                                                               : SDL_MESSAGEBOX_INFORMATION;
    if (SDL_ShowSimpleMessageBox(uFlags, sTitle.c_str(), sText.c_str(),
                                 pParent ? pParent->impl().pWindow : nullptr) == 0)
      return;
  }
  std::fprintf(stderr, "%s: %s\n", sTitle.c_str(), sText.c_str());
}

} // namespace platform
