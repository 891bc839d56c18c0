#pragma once
// The base of the game's windows and menus: opened and closed, ticked and updated once a frame, and
// offered the input the GUI toolkit did not take.
#include "core/input/InputEvent.h"

class GuiBase {
public:
  virtual ~GuiBase() = default;
  virtual void initialize() {}
  virtual void shutdown() {}
  virtual bool open() {
    m_bActive = true;
    return true;
  }
  virtual void close() { m_bActive = false; }
  virtual void tick(float /*fDt*/) {}
  virtual void update(float /*fDt*/) {}
  virtual bool isActive() const { return m_bActive; }
  // The player or the game asks the window to close; a window that first asks something back
  // (a question, a save) overrides it.
  virtual void closeRequested() { close(); }
  virtual bool onKeyEvent(const InputEvent& /*event*/) { return false; }
  virtual bool onKeyReleased(const InputEvent& /*event*/) { return false; }
  virtual bool onMouseButtonPressed(const InputEvent& /*event*/) { return false; }
  virtual bool onMouseButtonReleased(const InputEvent& /*event*/) { return false; }
  virtual bool onMouseWheel(const InputEvent& /*event*/) { return false; }
  virtual bool onMouseMove(const InputEvent& /*event*/) { return false; }
  // A window with a search field has it focused by Ctrl+F while it is the exclusive window.
  virtual bool hasSearchField() const { return false; }
  virtual void focusSearchField() {}
  // Opens (and shows the interface again) while the player has hidden the interface.
  virtual bool opensWhileHidden() const { return false; }
  // An overlapped window (HUD-like, any number open at once) rather than an exclusive one, which
  // holds the keyboard alone.
  virtual bool isOverlapped() const { return false; }
  // An exclusive window that may replace an open pause menu.
  virtual bool opensOverPauseMenu() const { return false; }
  // Asked once a frame of the exclusive window and of every overlapped one: whether the HUD's
  // hotbar and the overlapped windows are to hide while this one shows.
  virtual bool hidesHudHotbar() const { return false; }
  virtual bool hidesOverlappedGuis() const { return false; }
  // An overlapped window is told each frame whether the interface hides it.
  virtual void setHidden(bool /*bHidden*/) {}
  // An exclusive window closed when the player's character goes down.
  virtual bool closesWhenDowned() const { return false; }

protected:
  bool m_bActive = false;
};
