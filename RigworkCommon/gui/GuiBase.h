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
  virtual bool closeRequested() const { return false; }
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

protected:
  bool m_bActive = false;
};
