#pragma once
// The game program's entry: the main thread's identity, the crash reporter, the command line, the
// game window and its graphics device, the main game object's whole run and the shutdown in its
// fixed order. main() is a thin call of runGameProgram.
#include <functional>

class Rigwork;

struct GameProgramHooks {
  // Called with every finished frame before it is presented.
  std::function<void(Rigwork&)> onFrame;
  // Called at the end of every frame, once its game task has finished and before its tick.
  std::function<void(Rigwork&)> onFrameEnded;
};

// 0 after a normal run (also after an error that ended the main loop); the start-up error code
// (1-21, shown and logged first) when start-up failed; 1 when the platform services or the window
// cannot be created.
int runGameProgram(int iArgc, const char* const* ppArgv, const GameProgramHooks& hooks = {});

// The start-up error text and title of a code; empty text for codes that show nothing.
struct StartupErrorText {
  const char* szText;
  const char* szTitle;
};
StartupErrorText getStartupErrorText(int iCode);
