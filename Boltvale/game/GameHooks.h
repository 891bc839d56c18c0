#pragma once
// What the game's lower folders (its windows, options pages and in-world labels) need of the main
// object and its play state, which sit at the top of the game. The translation unit that owns each
// service fills its hook before main runs (Rigwork.cpp, PlayState.cpp), so that whatever links the
// owner has it and whatever does not finds it empty, as it found no main object before; the hook
// table lists them. Main thread only.
#include <cstdint>
#include <functional>
#include <memory>

class GameState;

struct GameHooks {
  // The main object's current state; null without a main object.
  std::function<std::shared_ptr<GameState>()> fnCurrentState;
  // Puts the cursor at a point of the main object's window; nothing without a window.
  std::function<void(int32_t iX, int32_t iY)> fnWarpCursor;
  // Whether the main object's loading screen is shown.
  std::function<bool()> fnLoadingScreenShown;
  // The hosted game's listen server takes the "Multiplayer" setting again; nothing outside one.
  std::function<void()> fnApplyHostMultiplayerSetting;
};

GameHooks& getGameHooks();
