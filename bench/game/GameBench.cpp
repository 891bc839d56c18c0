// Frames per second of the game's menu state (window pump, input, state update, GUI draw, present)
// against the least a frame can cost on the same window system and driver: an SDL window whose
// OpenGL 4.5 context only clears and swaps. Run on SDL's offscreen driver (or Xvfb); compare the
// two "fps" counters.
#include "Boltvale/game/GameState.h"
#include "Boltvale/game/GameWindow.h"
#include "Boltvale/program/GameProgram.h"
#include "Boltvale/shell/Rigwork.h"

#include "BenchGlWindow.h"

#include <SDL.h>
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

void useOffscreenDriverByDefault() {
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  setenv("SDL_AUDIODRIVER", "dummy", 0);
}

void BM_MenuStateFrames(benchmark::State& state) {
  useOffscreenDriverByDefault();
  const fs::path root = fs::temp_directory_path() / ("rigwork-bench-game-" + std::to_string(::getpid()));
  fs::create_directories(root / "user" / "User" / "DefaultUser");
  // The highest cap the loop allows, so that the pacing does not hide the cost of a frame.
  std::ofstream(root / "user" / "User" / "DefaultUser" / "settings.json") << "{ \"FrameRateCap\" : 1000 }";
  setenv("RIGWORK_USER_DIR", (root / "user").c_str(), 1);
  setenv("RIGWORK_LOG_DIR", (root / "logs").c_str(), 1);
  if (std::getenv("RIGWORK_INSTALL_DIR") == nullptr) setenv("RIGWORK_INSTALL_DIR", RIGWORK_SOURCE_DIR, 1);

  int64_t iFrames = 0;
  int iWarmUp = 0;
  bool bStarted = false;
  GameProgramHooks hooks;
  hooks.onFrame = [&](Rigwork& game) {
    if (game.getCurrentStateType() != GameStateType::Menu) return;
    if (iWarmUp < 10) { // the font and the layout are built on the first frames
      ++iWarmUp;
      return;
    }
    // Each benchmark iteration is one menu frame.
    if (!bStarted)
      bStarted = true;
    else
      ++iFrames;
    if (!state.KeepRunning()) game.getWindow()->postQuit();
  };
  const char* arrArgs[] = {"Boltvale", "-window"};
  runGameProgram(2, arrArgs, hooks);
  state.counters["fps"] = benchmark::Counter(double(iFrames), benchmark::Counter::kIsRate);
  std::error_code error;
  fs::remove_all(root, error);
}
BENCHMARK(BM_MenuStateFrames)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(300);

void BM_ClearAndSwapBaseline(benchmark::State& state) {
  useOffscreenDriverByDefault();
  BenchGlWindow window(state, "Boltvale", 1280, 720, 0);
  if (!window.isOpen()) return;
  SDL_Window* pWindow = window.getWindow();
  int64_t iFrames = 0;
  for (auto _ : state) {
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
    }
    glViewport(0, 0, 1280, 720);
    glClearColor(0.25f, 0.25f, 0.75f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    SDL_GL_SwapWindow(pWindow);
    // Waits for the frame, as a presented frame is waited for by the next one.
    glFinish();
    ++iFrames;
  }
  state.counters["fps"] = benchmark::Counter(double(iFrames), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ClearAndSwapBaseline)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(300);

} // namespace
