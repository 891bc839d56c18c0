#pragma once
// The base of every object that receives input (the main game object, the game states, the
// local player). Each operation takes the event and returns whether it consumed it.
#include "core/input/InputEvent.h"

class InputTarget {
public:
  virtual ~InputTarget() = default;
  virtual bool onKeyPressed(const InputEvent& event);
  virtual bool onKeyReleased(const InputEvent& event);
  virtual bool onMousePressed(const InputEvent& event);
  virtual bool onMouseReleased(const InputEvent& event);
  virtual bool onMouseWheel(const InputEvent& event);
  virtual bool onMouseMoved(const InputEvent& event);
};
