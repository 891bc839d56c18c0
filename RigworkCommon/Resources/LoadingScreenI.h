#pragma once
// What the resource manager drives of the loading screen while textures reload: the program's
// loading screen implements it and hands itself over at start-up. Main thread.
#include <cstdint>

class LoadingScreenI {
public:
  virtual ~LoadingScreenI() = default;
  virtual bool isVisible() const = 0;
  // Kind 3 keeps the current picture.
  virtual void show(uint8_t uKind, bool bShowHint) = 0;
  virtual void hide(bool bFade) = 0;
  virtual void setProgress(float fProgress) = 0;
};
